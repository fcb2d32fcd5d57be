// The job and page records: defaults, clamps, the page list of a job, and
// the settings round trips.
#include <gtest/gtest.h>

#include <memory>

#include "arrange/engine/job_data.h"

namespace zv::arr {
namespace {

// A job of pages numbered 1..n whose keys are 101..100+n.
std::unique_ptr<CJobData> MakeJob(int n) {
  JobSettings js;
  // The count has to be set here, because AppendPage links a page without raising it, and
  // DeletePage later counts down from this value.
  js.pageCount = n;
  JobFileNames names{u"list", u"settings", u"key"};
  auto job = std::make_unique<CJobData>(&js, &names);
  for (int i = 1; i <= n; ++i) {
    JobSettings s;
    s.pageNumber = i;
    s.pagesPerSheet = 1;
    JobFileNames pn{u"s", u"p", u""};
    EXPECT_EQ(job->AppendPage(&s, &pn), 0);
  }
  // Keys are given after the pages are linked, since building a page from settings does not take
  // the key. The walk follows list order, so page i gets key 100 + i.
  int k = 101;
  for (CPageData* p = job->GetFirstPage(); p; p = CJobData::Next(p)) p->SetKey(k++);
  return job;
}

// Writes the key less 100 for each page, so "1324" stands for keys 101, 103, 102, 104. A digit
// maps to one page as long as the job has at most nine.
std::string Keys(const CJobData& j) {
  std::string s;
  for (CPageData* p = j.GetFirstPage(); p; p = CJobData::Next(p)) s += std::to_string(p->GetKey() - 100);
  return s;
}

// Reads the stored page numbers, which DeletePage rewrites, while a key stays with its page.
// Compared with Keys, this tells renumbering from reordering.
std::string Numbers(const CJobData& j) {
  std::string s;
  for (CPageData* p = j.GetFirstPage(); p; p = CJobData::Next(p)) s += std::to_string(p->GetNumber());
  return s;
}

// Searches the linked pages alone and returns nullptr for an absent key. A page about to be
// unlinked must therefore be looked up before the unlinking.
CPageData* PageByKey(const CJobData& j, uint64_t key) {
  for (CPageData* p = j.GetFirstPage(); p; p = CJobData::Next(p))
    if (p->GetKey() == key) return p;
  return nullptr;
}

TEST(ArrModel, DefaultsOfJobsAndPages) {
  CJobData job(nullptr, nullptr);
  EXPECT_EQ(job.GetName(), u"XXX");
  JobSettings s;
  s.pageNumber = 77;  // a field a job does not keep stays as it was
  job.GetSettings(&s);
  EXPECT_EQ(s.dateText, u"01.01.00 00:00:00");
  EXPECT_EQ(s.paperSource, 263u);
  EXPECT_EQ(s.copies, 1);
  EXPECT_EQ(s.layoutOrder, 4);
  EXPECT_EQ(s.colorMode, 2);
  EXPECT_EQ(s.pageNumber, 77);
  EXPECT_EQ(job.GetType(), kJobNode);
  // CPooledJob hands out indexes from 1, so 0 marks a job that is in no pool.
  EXPECT_EQ(job.GetPoolIndex(), 0u);
  EXPECT_EQ(job.GetFirstPage(), nullptr);

  CPageData page;
  EXPECT_EQ(page.GetPaperSize(), 257u);
  EXPECT_EQ(page.GetOrientation(), 3u);
  EXPECT_EQ(page.GetPagesPerSheet(), 1u);
  EXPECT_EQ(page.GetNumber(), 0u);
  EXPECT_EQ(page.GetPageFlags(), 0u);
  EXPECT_EQ(page.GetName(), u"XXX");

  // Settings round trips: a job keeps its print parameters, a page its own.
  JobSettings full;
  full.documentName = u"doc";
  full.pagesPerSheet = 4;
  full.paperSize = 12;
  full.extraValue1 = 5;
  full.stampBlock[903] = 0xAB;
  full.storageBlock[0] = 7;
  full.ean128 = 1;
  full.nodeKey = 99;
  full.pageNumber = 3;
  full.pageFlags = 0x32;
  full.nodeFlags = kNodeTurned;
  full.rotation = 90;
  JobFileNames names{u"a", u"b", u"c"};
  CJobData j2(&full, &names);
  // A fresh record, so that a matching value must have come out of the job and a field the job
  // does not keep shows its default.
  JobSettings back;
  j2.GetSettings(&back);
  EXPECT_EQ(back.documentName, u"doc");
  EXPECT_EQ(back.stampBlock[903], 0xAB);
  EXPECT_EQ(back.storageBlock[0], 7);
  EXPECT_EQ(back.ean128, 1);
  EXPECT_EQ(back.nodeKey, 99u);
  EXPECT_EQ(back.pageNumber, 0);  // not kept by a job
  JobFileNames got;
  j2.GetFileNames(&got);
  EXPECT_EQ(got.third, u"c");
  // A null target is allowed and must simply return.
  j2.GetFileNames(nullptr);

  CPageData p2(full, names);
  EXPECT_EQ(p2.GetKey(), 0u);  // the constructor does not take the key
  EXPECT_EQ(p2.GetFlags(), kNodeTurned);
  EXPECT_EQ(p2.GetPreviewName(), u"c");
  JobSettings ps = p2.GetSettings();
  EXPECT_EQ(ps.pageFlags, 0x32u);
  EXPECT_EQ(ps.rotation, 90u);
  EXPECT_EQ(ps.extraValue1, 0);  // a page keeps no job-only parameters
  EXPECT_EQ(ps.stampBlock[903], 0);
  EXPECT_EQ(ps.pageCount, 0);
  // Both fields are changed to tell them apart afterwards: the key follows the record, the page
  // flags keep the value given at construction.
  ps.nodeKey = 5;
  ps.pageFlags = 0;
  p2.SetSettings(ps);
  EXPECT_EQ(p2.GetKey(), 5u);
  EXPECT_EQ(p2.GetPageFlags(), 0x32u);  // not taken by SetSettings
}

TEST(ArrModel, Clamps) {
  struct Case {
    // Pages per sheet keeps 1, 2 and 4 and turns other counts into 1, so 3 gives 1. Paper sizes 0
    // to 257 stand, and larger ones become 9: 257 stays, 258 does not.
    uint32_t given, pagesPerSheet, paper;
  } cases[] = {{1, 1, 1}, {2, 2, 2}, {3, 1, 3}, {4, 4, 4}, {0, 1, 0}, {257, 1, 257}, {258, 1, 9}, {70000, 1, 9}};
  for (const Case& c : cases) {
    CJobData j(nullptr, nullptr);
    CPageData p;
    j.SetPagesPerSheet(c.given);
    p.SetPagesPerSheet(c.given);
    j.SetPaperSize(c.given);
    p.SetPaperSize(c.given);
    EXPECT_EQ(j.GetPagesPerSheet(), c.pagesPerSheet) << c.given;
    EXPECT_EQ(p.GetPagesPerSheet(), c.pagesPerSheet) << c.given;
    EXPECT_EQ(j.GetPaperSize(), c.paper) << c.given;
    EXPECT_EQ(p.GetPaperSize(), c.paper) << c.given;
  }
  // A page of orientation 4 stores 1 whatever it is given.
  for (uint32_t given : {0u, 2u, 7u}) {
    JobSettings s;
    s.orientation = 4;
    CPageData p(s, JobFileNames{});
    p.SetOrientation(given);
    EXPECT_EQ(p.GetOrientation(), 1u) << given;
    // The first call replaced the 4 with 1, so the special case is over and this call stores the
    // value as given.
    p.SetOrientation(given);
    EXPECT_EQ(p.GetOrientation(), given) << given;
  }
  // Sheet orientation and duplex.
  struct Sheet {
    // Flag 2 swaps orientations 1 and 2, and two pages per sheet swaps them once more. With both,
    // the swaps cancel: {2, 2} gives 1 again.
    uint32_t pps, flags, orientation;
  } sheets[] = {{1, 0, 1}, {1, 2, 2}, {4, 0, 1}, {4, 2, 2}, {2, 0, 2}, {2, 2, 1}};
  for (const Sheet& c : sheets) {
    CPageData p;
    p.SetPagesPerSheet(c.pps);
    p.SetPageFlags(c.flags);
    EXPECT_EQ(p.GetSheetOrientation(), c.orientation) << c.pps << " " << c.flags;
  }
  for (uint32_t d = 0; d < 5; ++d) {
    CPageData p;
    p.SetDuplex(d);
    EXPECT_EQ(p.IsDuplex(), d >= 1 && d <= 3) << d;
  }
}

TEST(ArrModel, PageListOfAJob) {
  // AppendPage leaves the count; missing arguments do nothing.
  auto j = MakeJob(4);
  // Still the 4 that MakeJob put in the settings; had AppendPage counted as well, this would be 8.
  EXPECT_EQ(j->GetPageCount(), 4u);
  JobSettings s;
  // The result for missing names is 0, the same as for success, so the unchanged key list is what
  // shows that no page was added.
  EXPECT_EQ(j->AppendPage(&s, nullptr), 0);
  EXPECT_EQ(Keys(*j), "1234");

  // DeletePage renumbers the pages after the deleted one.
  j->DeletePage(2);
  EXPECT_EQ(Numbers(*j), "123");
  EXPECT_EQ(Keys(*j), "134");
  EXPECT_EQ(j->GetPageCount(), 3u);
  // No page has number 9, so neither the list nor the count may change.
  j->DeletePage(9);
  EXPECT_EQ(j->GetPageCount(), 3u);

  struct Move {
    const char* what;
    // `before` is the page in front of the one moved. The head has none, so its row passes the
    // head itself. `target` is the key behind which the page lands.
    uint64_t page, before, target;
    int result;
    const char* keys;
  } moves[] = {
      {"head behind 4", 101, 101, 104, 0, "2341"},
      {"middle behind 1", 103, 102, 101, 0, "1324"},
      {"to its own key", 102, 101, 102, -3, "1234"},
      {"unknown key", 102, 101, 999, -3, "1234"},
  };
  for (const Move& m : moves) {
    // A new job for each row, because `before` is right only for the starting order 1234.
    auto job = MakeJob(4);
    EXPECT_EQ(job->MovePage(PageByKey(*job, m.before), PageByKey(*job, m.page), m.target), m.result) << m.what;
    EXPECT_EQ(Keys(*job), m.keys) << m.what;
  }
  {
    auto job = MakeJob(3);
    EXPECT_EQ(job->MovePageToFront(PageByKey(*job, 102), PageByKey(*job, 103)), 0);
    EXPECT_EQ(Keys(*job), "312");
    // Page 103 is the head by now. MovePage accepts the page as its own predecessor for the head,
    // but MovePageToFront answers -3.
    EXPECT_EQ(job->MovePageToFront(PageByKey(*job, 103), PageByKey(*job, 103)), -3);
    EXPECT_EQ(job->MovePage(nullptr, PageByKey(*job, 103), 101), -3);
  }
  {
    // Unlink, link after, link at front: the count follows.
    auto job = MakeJob(3);
    // UnlinkPage does not free the page, so this pointer stays usable and the same page can be
    // linked in again below.
    CPageData* two = PageByKey(*job, 102);
    EXPECT_EQ(job->UnlinkPage(102), 0);
    EXPECT_EQ(Keys(*job), "13");
    EXPECT_EQ(job->GetPageCount(), 2u);
    EXPECT_EQ(job->UnlinkPage(102), -4);
    // With an unknown target the page stays unlinked, which is why the next call can still link
    // it.
    EXPECT_EQ(job->LinkPageAfter(two, 999), -5);
    EXPECT_EQ(job->LinkPageAfter(two, 103), 0);
    EXPECT_EQ(Keys(*job), "132");
    EXPECT_EQ(job->GetPageCount(), 3u);
    // The test takes over the old page 101 here, while the key can still be found; once unlinked
    // it no longer belongs to the job.
    std::unique_ptr<CPageData> unlinked(PageByKey(*job, 101));
    ASSERT_EQ(job->UnlinkPage(101), 0);
    // A different page under the same key takes the place of the old one. After linking, the job's
    // list holds it and the test does not free it.
    CPageData* one = new CPageData;
    one->SetKey(101);
    EXPECT_EQ(job->LinkPageAtFront(one), 0);
    EXPECT_EQ(job->LinkPageAtFront(nullptr), -5);
    EXPECT_EQ(Keys(*job), "132");
    EXPECT_TRUE(job->ContainsPage(one));
    job->DeleteAllPages();
    EXPECT_EQ(job->GetPageCount(), 0u);
    EXPECT_EQ(job->GetFirstPage(), nullptr);
  }
  {
    // A one-page job empties its list whatever the key.
    auto job = MakeJob(1);
    std::unique_ptr<CPageData> only(job->GetFirstPage());
    // The only key is 101, yet 555 succeeds and takes the page out. In a longer job an unknown key
    // gives -4 instead.
    EXPECT_EQ(job->UnlinkPage(555), 0);
    EXPECT_EQ(job->GetFirstPage(), nullptr);
    EXPECT_EQ(job->GetPageCount(), 0u);
    job->SetFirstPage(nullptr);  // ignored
    EXPECT_EQ(job->GetFirstPage(), nullptr);
  }
}

}  // namespace
}  // namespace zv::arr
