// The job intake over a store stand-in that counts its reads: the idle tick,
// jobs taken into the pool with their pages, the hand-back of index word 0,
// the mappings from a page's settings summary, the page names and dates,
// the busy state while the hook writes, and a job whose first page cannot
// be read (never taken twice, the pass ends, later jobs are taken).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "arrange/app/job_intake.h"
#include "arrange/tests/intake_fake.h"
#include "platform/base/strings.h"
#include "render/spoolstream/job_settings.h"

namespace zv::arr::test {
namespace {

namespace jsr = spoolstream::jsr;

struct FakeView : IntakeView {
  void ShowStatus(UINT id) override { calls.push_back("status " + std::to_string(id)); }
  void SetReady(int ready, bool cursor) override {
    calls.push_back("ready " + std::to_string(ready) + (cursor ? " cursor" : ""));
  }
  int JobListCount() override { return rows; }
  void JobsAdded() override { calls.push_back("added"); }
  void HookIdle() override { calls.push_back("idle"); }
  std::vector<std::string> calls;
  int rows = 0;
};

void FixedClock(SYSTEMTIME* t) {
  *t = SYSTEMTIME{};
  t->wYear = 2026;
  t->wMonth = 12;
  t->wDay = 9;
  t->wHour = 7;
  t->wMinute = 5;
  t->wSecond = 3;
}

struct IntakeTest : ::testing::Test {
  void SetUp() override { intake.SetClock(&FixedClock); }
  std::string Keys() {
    std::string s;
    for (const CJobData* j = pool.GetFirstJob(); j; j = CJobData::NextJob(j))
      s += (s.empty() ? "" : " ") + U16ToMb(j->FileNames().third);
    return s;
  }
  FakeStore store;
  FakeView view;
  CPooledJob pool;
  JobIntake intake{store, view, pool, true, u"Page"};
};

using Calls = std::vector<std::string>;

TEST_F(IntakeTest, IdleTickReadsTheIndexTwiceAndFollowsTheList) {
  intake.PollJobStore();
  EXPECT_EQ(store.indexReads, 2);
  EXPECT_EQ(store.stateWrites, 0);
  EXPECT_EQ(view.calls, Calls{"ready 0"});
  view.rows = 1;
  store.state = 2;  // anything but 1
  intake.PollJobStore();
  EXPECT_EQ(store.indexReads, 4);
  EXPECT_EQ(view.calls, (Calls{"ready 0", "ready 1"}));
}

TEST_F(IntakeTest, ThreeStoreJobsIntoAnEmptyPool) {
  store.jobs = {Job("K1", 2, "one"), Job("K2", 1, "two"), Job("K3", 3, "three")};
  store.state = 1;
  intake.PollJobStore();
  EXPECT_EQ(store.state, 0u);
  EXPECT_EQ(view.calls, (Calls{"status 10015", "ready 0 cursor", "added", "status 10012", "idle", "ready 1 cursor"}));
  ASSERT_EQ(pool.GetJobCount(), 3);
  int index = 1;
  for (const CJobData* j = pool.GetFirstJob(); j; j = CJobData::NextJob(j), ++index) {
    EXPECT_EQ(j->GetPoolIndex(), uint32_t(index));
    const FakeJob& f = store.jobs[size_t(index) - 1];
    EXPECT_EQ(U16ToMb(j->GetName()), f.document);
    EXPECT_EQ(j->FileNames().first, MbToU16(f.pageList));
    EXPECT_EQ(j->FileNames().second, MbToU16(f.key + "S1"));
    EXPECT_EQ(j->FileNames().third, MbToU16(f.key));
    EXPECT_EQ(j->GetPageCount(), f.pages.size());
    JobSettings s;
    j->GetSettings(&s);
    EXPECT_EQ(s.dateText, u"07:05:03 12/09/26");
    int number = 1;
    for (const CPageData* p = j->GetFirstPage(); p; p = CJobData::Next(p), ++number) {
      EXPECT_EQ(p->GetNumber(), uint32_t(number));
      EXPECT_EQ(p->FileNames().first, MbToU16(f.key + "S" + std::to_string(number)));
      EXPECT_EQ(p->FileNames().second, MbToU16(f.key + "P" + std::to_string(number)));
      EXPECT_EQ(p->FileNames().third, u"");
    }
    EXPECT_EQ(number - 1, int(f.pages.size()));
  }
}

TEST_F(IntakeTest, WordZeroWithoutANewJob) {
  store.jobs = {Job("K1", 1)};
  store.state = 1;
  intake.PollJobStore();
  view.calls.clear();
  store.state = 1;
  intake.PollJobStore();
  EXPECT_EQ(store.state, 0u);
  EXPECT_EQ(pool.GetJobCount(), 1);
  // No refill, no preview reset.
  EXPECT_EQ(view.calls, (Calls{"status 10015", "ready 0 cursor", "status 10012", "idle", "ready 1 cursor"}));
}

TEST_F(IntakeTest, MixedPaperAndOrientation) {
  FakeJob j = Job("K1", 2);
  j.pages[0].info = Info(9, 1);   // A4 portrait
  j.pages[1].info = Info(13, 2);  // B5 landscape
  store.jobs = {j};
  store.state = 1;
  intake.PollJobStore();
  const CJobData* job = pool.GetFirstJob();
  ASSERT_TRUE(job);
  EXPECT_EQ(job->GetPaperSize(), 257u);
  EXPECT_EQ(job->GetOrientation(), 3u);
  const CPageData* a = job->GetFirstPage();
  const CPageData* b = CJobData::Next(a);
  EXPECT_EQ(a->GetPaperSize(), 9u);
  EXPECT_EQ(b->GetPaperSize(), 13u);
  EXPECT_EQ(a->GetOrientation(), 1u);
  EXPECT_EQ(b->GetOrientation(), 2u);
  EXPECT_EQ(a->GetPageFlags(), 0x80u);
  EXPECT_EQ(b->GetPageFlags(), 0xC2u);
}

TEST(IntakeMappings, PagesPerSheetAndDuplex) {
  const uint16_t nup = jsr::kLayoutPageLayout, dup = jsr::kLayoutDuplex;
  struct Case {
    uint16_t flags, nupKind, duplexKind;
    bool capable;
    int32_t pagesPerSheet, duplex;
  } cases[] = {
      {0, 3, 0, true, 1, 0},      // no layout bit: one page per sheet whatever the kind
      {nup, 3, 0, true, 4, 0},
      {nup, 1, 0, true, 2, 0},
      {nup, 2, 0, true, 2, 0},
      {nup, 0, 0, true, 0, 0},
      {nup, 7, 0, true, 0, 0},
      {dup, 0, 0, true, 1, 1},
      {dup, 0, 1, true, 1, 2},
      {dup, 0, 2, true, 1, 3},
      {dup, 0, 3, true, 1, 0},
      {dup, 0, 1, false, 1, 0},   // a printer without duplex
      {0, 0, 1, true, 1, 0},
  };
  for (const Case& c : cases) {
    const JobPageInfo i = Info(9, 1, c.flags, c.nupKind, 0, c.duplexKind);
    EXPECT_EQ(IntakePagesPerSheet(i), c.pagesPerSheet) << c.flags << " " << c.nupKind;
    EXPECT_EQ(IntakeDuplex(i, c.capable), c.duplex) << c.flags << " " << c.duplexKind << " " << c.capable;
  }
  for (auto [raw, mapped] : std::vector<std::pair<uint16_t, int32_t>>{
           {0, 0}, {1, 0}, {2, 2}, {3, 0}, {4, 4}, {5, 4}, {6, 6}, {7, -1}, {300, -1}})
    EXPECT_EQ(IntakeLayoutOrder(raw), mapped) << raw;
  for (auto [raw, mapped] : std::vector<std::pair<uint16_t, int32_t>>{{0, 0}, {1, 1}, {2, 2}, {3, 0}, {9, 0}})
    EXPECT_EQ(IntakeOrientation(raw), mapped) << raw;
  for (auto [paper, flags] : std::vector<std::pair<uint16_t, uint32_t>>{{9, 0x80}, {12, 0x40}, {13, 0xC0}, {8, 0}, {1, 0}})
    EXPECT_EQ(IntakePageFlags(1, paper), flags) << paper;
}

TEST_F(IntakeTest, SecondStepOfTheLayoutOrder) {
  const uint16_t nup = jsr::kLayoutPageLayout;
  FakeJob two = Job("K1", 2), four = Job("K2", 3);
  two.pages[0].info = Info(9, 1, nup, 1, 4);
  two.pages[1].info = Info(9, 1, nup, 1, 2);   // takes the job's 4
  four.pages[0].info = Info(9, 1, nup, 3, 2);
  four.pages[1].info = Info(9, 1, nup, 3, 5);  // takes the job's 2
  four.pages[2].info = Info(9, 1, nup, 3, 3);  // keeps its own, mapped: 0
  store.jobs = {two, four};
  store.state = 1;
  intake.PollJobStore();
  const CJobData* j = pool.GetFirstJob();
  ASSERT_TRUE(j && CJobData::NextJob(j));
  EXPECT_EQ(CJobData::Next(j->GetFirstPage())->GetLayoutOrder(), 4u);
  const CPageData* p = CJobData::NextJob(j)->GetFirstPage();
  EXPECT_EQ(p->GetLayoutOrder(), 2u);
  EXPECT_EQ(CJobData::Next(p)->GetLayoutOrder(), 2u);
  EXPECT_EQ(CJobData::Next(CJobData::Next(p))->GetLayoutOrder(), 0u);
  EXPECT_EQ(IntakePageLayoutOrder(7, 1, 4), -1);  // any other number keeps its own
}

TEST_F(IntakeTest, PageNamesAndAnUnreadableSummary) {
  FakeJob j = Job("K1", 3, "report");
  j.pages[1].info = Info(13, 2);
  j.pages[2].readable = false;  // keeps the values of the page before
  store.jobs = {j, Job("K2", 1, "")};
  store.state = 1;
  intake.PollJobStore();
  const CPageData* third = CJobData::Next(CJobData::Next(pool.GetFirstJob()->GetFirstPage()));
  EXPECT_EQ(third->GetName(), u"Page 3 (report)");
  EXPECT_EQ(third->GetPaperSize(), 13u);
  EXPECT_EQ(third->GetOrientation(), 2u);
  // No document name: an empty job name and empty parentheses.
  const CJobData* second = CJobData::NextJob(pool.GetFirstJob());
  EXPECT_EQ(second->GetName(), u"");
  EXPECT_EQ(second->GetFirstPage()->GetName(), u"Page 1 ()");
}

TEST_F(IntakeTest, BusyWhileTheHookWrites) {
  store.jobs = {Job("K1", 1)};
  store.spool = 1;
  for (int tick = 0; tick < 3; ++tick) intake.PollJobStore();
  EXPECT_EQ(pool.GetJobCount(), 0);
  EXPECT_EQ(store.stateWrites, 0);
  EXPECT_EQ(view.calls, (Calls{"status 10015", "ready 0 cursor", "status 10015", "ready 0 cursor", "status 10015",
                               "ready 0 cursor"}));
  // Jobs waiting while another is written: taken, but the view stays busy.
  view.calls.clear();
  store.state = 1;
  intake.PollJobStore();
  EXPECT_EQ(pool.GetJobCount(), 1);
  EXPECT_EQ(store.state, 0u);
  EXPECT_EQ(view.calls, (Calls{"status 10015", "ready 0 cursor", "added"}));
}

TEST_F(IntakeTest, AJobClosedDuringThePassIsTaken) {
  const FakeJob late = Job("K9", 1);
  store.jobs = {Job("K1", 1)};
  store.closeDuringPass = &late;
  store.state = 1;
  intake.PollJobStore();
  EXPECT_EQ(Keys(), "K1 K9");
}

TEST_F(IntakeTest, AJobWhoseFirstPageCannotBeReadIsNeverTakenTwice) {
  FakeJob bad = Job("K2", 2);
  bad.pages[0].readable = false;
  store.jobs = {Job("K1", 1), bad, Job("K3", 1)};
  store.state = 1;
  intake.PollJobStore();  // the pass ends, the later job is taken
  EXPECT_EQ(Keys(), "K1 K3");
  EXPECT_EQ(store.state, 0u);
  EXPECT_LE(store.passes, 2);
  // The next pass that finds jobs waiting tries it again; the others stay
  // taken once, also when the failing job is the store's last.
  store.jobs.push_back(bad);
  store.jobs.back().key = "K4";
  store.state = 1;
  intake.PollJobStore();
  EXPECT_EQ(Keys(), "K1 K3");
  store.jobs[1].pages[0].readable = true;
  store.state = 1;
  intake.PollJobStore();
  EXPECT_EQ(Keys(), "K1 K3 K2");
  store.state = 1;
  intake.PollJobStore();
  EXPECT_EQ(Keys(), "K1 K3 K2");
  // A store that lists one job twice: taken once.
  store.jobs.push_back(Job("K5", 1));
  store.jobs.push_back(Job("K5", 1));
  store.state = 1;
  intake.PollJobStore();
  EXPECT_EQ(Keys(), "K1 K3 K2 K5");
}

}  // namespace
}  // namespace zv::arr::test
