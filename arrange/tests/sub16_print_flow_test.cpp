// The print flow over prepared sheets: print sections and their settings as
// the pool holds them after the print through the recording hook, the
// progress, and the job-language comments.
#include <gtest/gtest.h>

#include "arrange/engine/hook_print.h"
#include "arrange/engine/print_flow.h"
#include "arrange/engine/pooled_job.h"
#include "arrange/tests/print_fixture.h"

namespace zv::arr {
namespace {

namespace ss = zv::spoolstream;
namespace fs = std::filesystem;
using test::RecordHookState;

using test::PageSpec;
using test::PrintMachine;

// A run is handed around by pointer because Sections returns raw pointers into pool; the FlowRun
// has to stay alive for as long as that list is used.
struct FlowRun {
  int result = 0;
  CPooledJob pool;
  test::CountingProgress progress;
};

// Prints the combined job into a fresh pool with its own progress counter, so nothing but pm
// carries over between runs. The calls made to the print hook are read back through pm, the rest
// through the returned run.
std::unique_ptr<FlowRun> RunFlow(PrintMachine& pm, const CCombinedJob& combined, const PrintSettings& u) {
  auto r = std::make_unique<FlowRun>();
  le::put16(r->pool.Devmode().data(), 68, 220);
  r->result = PrintCombinedJobFlow(pm.app, &r->pool, &combined, u, &r->progress);
  return r;
}

// Walks the pool's linked list from the first job, so index i is the i-th print section in list
// order. GetNext yields a less specific type, hence the cast. The pointers are borrowed from the
// pool.
std::vector<const CJobData*> Sections(const CPooledJob& pool) {
  std::vector<const CJobData*> out;
  for (const CJobData* j = pool.GetFirstJob(); j; j = static_cast<const CJobData*>(j->GetNext())) out.push_back(j);
  return out;
}

// Runs the whole flow and reads it from three sides: the jobs left in the pool, the calls the hook
// recorded and the progress. A change of paper starts a new section, so A4, A4, A3 gives sections
// of 2 and 1 pages on papers 9 and 8.
TEST(PrintFlow, SectionsOfSheets) {
  const PageSpec a4{};
  PageSpec a3{.paper = 8, .pageFlags = 0x00};
  a3.settings = {.width = 6776, .height = 9680};
  struct Case {
    const char* name;
    std::vector<PageSpec> pages;
    std::vector<uint32_t> sectionPages, sectionPaper;
  } cases[] = {
      {"three equal A4 sheets", {a4, a4, a4}, {3}, {9}},
      {"A4, A4, A3", {a4, a4, a3}, {2, 1}, {9, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintMachine pm;
    auto combined = pm.Combined(c.pages);
    PrintSettings u;
    u.colorMode = 2;
    u.copies = 2;
    auto run = RunFlow(pm, *combined, u);
    EXPECT_EQ(run->result, 0);
    const auto sections = Sections(run->pool);
    // Asserted rather than expected: the loop below uses the section index to read the expected
    // lists.
    ASSERT_EQ(sections.size(), c.sectionPages.size());
    for (size_t i = 0; i < sections.size(); ++i) {
      EXPECT_EQ(sections[i]->GetPageCount(), c.sectionPages[i]) << i;
      EXPECT_EQ(sections[i]->GetPaperSize(), c.sectionPaper[i]) << i;
      // Each section prints from a merged settings file of its own.
      EXPECT_EQ(sections[i]->FileNames().second.substr(0, 3), u"RSN") << i;
      EXPECT_EQ(sections[i]->GetName(), u"PRINTJOB");
      JobSettings s;
      sections[i]->GetSettings(&s);
      EXPECT_EQ(s.copies, 2);
    }
    // One settings record a section, one page a sheet.
    size_t records = 0, pages = 0;
    for (const test::HookCall& h : pm.Calls()) {
      // A Write whose first byte is 0x11 or 0x12 counts as a settings record; the emptiness test
      // has to come first because it guards the read of that byte. A4, A4, A3 must give 2 such
      // records and 3 StartPage calls.
      records += h.name == "Write" && !h.bytes.empty() && (h.bytes[0] == 0x11 || h.bytes[0] == 0x12);
      pages += h.name == "StartPage";
    }
    EXPECT_EQ(records, c.sectionPages.size());
    EXPECT_EQ(pages, c.pages.size());
    // Two steps a sheet in all; the bar is left with one step a sheet after the preparation.
    ASSERT_EQ(run->progress.ranges.size(), 2u);
    // For three sheets the first range is (0, 6) and the single position set is 3. Of the second
    // range only its presence is checked.
    EXPECT_EQ(run->progress.ranges[0], std::make_pair(0, 2 * static_cast<int>(c.pages.size())));
    EXPECT_EQ(run->progress.positions, std::vector<int>{static_cast<int>(c.pages.size())});
  }
}

// The blocks share one PrintMachine, so a block that changes pm.app must put it back or be the
// last one.
TEST(PrintFlow, DialogValuesOverTheSheets) {
  PrintMachine pm;
  {
    SCOPED_TRACE("an empty combined job");
    CCombinedJob empty;
    auto run = RunFlow(pm, empty, PrintSettings{});
    // An empty job is turned down before anything visible happens: no progress range is set and
    // the hook sees no call.
    EXPECT_EQ(run->result, -1);
    EXPECT_TRUE(run->progress.ranges.empty());
    EXPECT_EQ(pm.Sequence(), "");
  }
  {
    SCOPED_TRACE("the dialog's monochrome on colour sheets");
    auto combined = pm.Combined({{}, {}});
    PrintSettings u;
    u.colorMode = 1;
    auto run = RunFlow(pm, *combined, u);
    ASSERT_EQ(run->result, 0);
    // The dialog's value has to reach the sections themselves, so it is read from the jobs in the
    // pool and not from the settings passed in.
    for (const CJobData* j : Sections(run->pool)) EXPECT_EQ(j->GetColorMode(), 1u);
  }
  {
    SCOPED_TRACE("duplex marks: sections of pages that are not duplex themselves lose values 3 and 4");
    pm.app.languageFlag = 8;
    // With language flag 8, one duplex sheet beside a plain one is the mix that gets duplex marks.
    // The option byte still tells them apart: 1 for sheets that are duplex themselves.
    auto combined = pm.Combined({{.duplex = 1}, {}});
    PrintSettings u;
    u.colorMode = 2;
    u.extraValue3 = 33;
    u.extraValue4 = 44;
    u.extraValue5 = 55;
    auto run = RunFlow(pm, *combined, u);
    EXPECT_EQ(run->result, 0);
    const auto sections = Sections(run->pool);
    // Both kinds of section must be there, or one of the two flags below could not become true.
    ASSERT_GE(sections.size(), 2u);
    bool kept = false, cleared = false;
    for (const CJobData* j : sections) {
      JobSettings s;
      j->GetSettings(&s);
      EXPECT_EQ(s.extraValue5, 55);
      if (j->GetOptionByte() == 1) {
        // One matching section of a kind is enough to set its flag, while value 5 is checked on
        // every section and must survive in both kinds.
        kept = kept || (s.extraValue3 == 33 && s.extraValue4 == 44);
      } else {
        cleared = cleared || (s.extraValue3 == 0 && s.extraValue4 == 0);
      }
    }
    EXPECT_TRUE(kept);
    EXPECT_TRUE(cleared);
    pm.app.languageFlag = 0;
  }
  {
    SCOPED_TRACE("no main window");
    auto combined = pm.Combined({{}});
    pm.app.mainWindow = nullptr;
    EXPECT_EQ(RunFlow(pm, *combined, PrintSettings{})->result, 2);
  }
}

// Changes one setting at a time against a common base, so a wrong answer points at the field that
// caused it. The N-up rows pin down which bits of pageFlags count: 0x100 makes a break, whereas
// 0x8FF, which leaves bits 8 to 10 clear, does not.
TEST(PrintFlow, SectionBreakRule) {
  PrintSettings a;
  a.pagesPerSheet = 2;
  a.layoutOrder = 4;
  a.paperSize = 9;
  a.orientation = 1;
  a.colorMode = 2;
  struct Case {
    const char* name;
    std::function<void(PrintSettings&)> edit;
    // Raises the base to four pages a sheet, where the layout order matters; at two a sheet a
    // different order makes no break.
    bool both4;
    bool want;
  } cases[] = {
      {"equal", [](PrintSettings&) {}, false, false},
      {"layout order at two a sheet", [](PrintSettings& b) { b.layoutOrder = 5; }, false, false},
      {"layout order at four a sheet", [](PrintSettings& b) { b.layoutOrder = 1; }, true, true},
      {"duplex", [](PrintSettings& b) { b.duplex = 1; }, false, true},
      {"paper", [](PrintSettings& b) { b.paperSize = 8; }, false, true},
      {"N-up code", [](PrintSettings& b) { b.pageFlags = 0x100; }, false, true},
      {"N-up code's neighbours", [](PrintSettings& b) { b.pageFlags = 0x8FF; }, false, false},
      {"pages per sheet", [](PrintSettings& b) { b.pagesPerSheet = 1; }, false, true},
      {"colour", [](PrintSettings& b) { b.colorMode = 1; }, false, true},
      {"orientation", [](PrintSettings& b) { b.orientation = 2; }, false, true},
  };
  for (const Case& c : cases) {
    PrintSettings x = a;
    if (c.both4) x.pagesPerSheet = 4;
    // Copied after the raise to four, so both sides have the same pages per sheet and the edit is
    // the sole difference.
    PrintSettings b = x;
    c.edit(b);
    EXPECT_EQ(IsSectionBreak(b, x), c.want) << c.name;
  }
}

// A pool of jobs with the given paper, orientation, duplex, copies, colour
// and pages; the page flags of each job's first page.
struct CommentJob {
  uint32_t paper = 9;
  int32_t orientation = 1, duplex = 0, copies = 1, colorMode = 2;
  uint8_t collate = 0;
  int pages = 1;
  // Goes to the first page alone; 0x1 there marks the job as linked to the one before it.
  uint32_t firstFlags = 0;
};

// Builds the pool directly, without a print, so the comment rules can be tested on job and page
// settings alone. A CommentJob with pages = 0 leaves a job with no page in the pool, which is a
// case of its own.
void FillPool(CPooledJob& pool, const std::vector<CommentJob>& jobs) {
  for (const CommentJob& c : jobs) {
    JobSettings s;
    s.paperSize = c.paper;
    s.orientation = c.orientation;
    s.duplex = c.duplex;
    s.copies = static_cast<int16_t>(c.copies);
    s.colorMode = c.colorMode;
    s.collate = c.collate;
    const JobFileNames n;
    const int index = pool.AddJob(&s, &n);
    CJobData* j = pool.FindJobByIndex(static_cast<uint32_t>(index));
    for (int p = 0; p < c.pages; ++p) {
      JobSettings ps = s;
      ps.pageFlags = p == 0 ? c.firstFlags : 0;
      j->AppendPage(&ps, &n);
    }
  }
}

// Jobs with equal settings share a comment and their pages add up: 2 + 3 gives PG 5, and the A3
// job gets a second comment. The duplex value depends on the orientation: kind 2 becomes DU 3 in
// portrait but DU 2 in landscape. The linked job has orientation 1 itself, takes 2 from its
// predecessor, and its duplex kind 1 then gives DU 3, as in the landscape row.
TEST(PrintFlow, Comments) {
  using C = tagRKPCOMMENT;
  struct Case {
    const char* name;
    std::vector<CommentJob> jobs;
    int result;
    // Lists just the fields a case is about; a field left out is not compared, apart from the
    // fixed values checked for every comment.
    std::vector<std::vector<std::pair<int, uint16_t>>> want;  // per comment: (field, value)
  } cases[] = {
      {"equal jobs merge",
       {{.pages = 2}, {.pages = 3}, {.paper = 8, .pages = 1}},
       1,
       {{{C::PS, 9}, {C::PL, 2970}, {C::PW, 2100}, {C::PG, 5}}, {{C::PS, 8}, {C::PL, 4200}, {C::PW, 2970}, {C::PG, 1}}}},
      {"letter paper", {{.paper = 1}}, 0, {}},
      {"landscape duplex kind 2", {{.orientation = 2, .duplex = 2}}, 1, {{{C::OR, 2}, {C::DU, 2}}}},
      {"landscape duplex kind 1", {{.orientation = 2, .duplex = 1}}, 1, {{{C::OR, 2}, {C::DU, 3}}}},
      {"portrait duplex kinds 2 and 3", {{.duplex = 2}, {.duplex = 3, .copies = 4}}, 1,
       {{{C::DU, 3}}, {{C::DU, 2}, {C::CP, 4}}}},
      {"B4 and B5, monochrome, collated", {{.paper = 12, .colorMode = 1}, {.paper = 13, .collate = 1}}, 1,
       {{{C::PL, 3640}, {C::PW, 2570}, {C::CR, 1}, {C::CL, 0}}, {{C::PL, 2570}, {C::PW, 1820}, {C::CR, 2}, {C::CL, 1}}}},
      // A job whose first page is linked takes the orientation of the job before.
      {"a linked job", {{.orientation = 2}, {.orientation = 1, .duplex = 1, .firstFlags = 0x1}}, 1,
       {{{C::OR, 2}}, {{C::OR, 2}, {C::DU, 3}}}},
      {"a linked first job", {{.firstFlags = 0x1}}, 0, {}},
      {"a job without pages", {{.pages = 0}}, 0, {}},
      {"duplex value 4", {{.duplex = 4}}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPooledJob pool;
    FillPool(pool, c.jobs);
    std::vector<tagRKPCOMMENT> comments;
    EXPECT_EQ(CollectRKPComments(&pool, &comments), c.result);
    // On result 0 the list's content is not looked at, so these rows leave want empty.
    if (c.result == 0) continue;
    ASSERT_EQ(comments.size(), c.want.size());
    for (size_t i = 0; i < comments.size(); ++i) {
      for (auto [field, value] : c.want[i]) EXPECT_EQ(comments[i].v[field], value) << "comment " << i << " field " << field;
      // The fixed values.
      EXPECT_EQ(comments[i].v[C::TA], 1);
      EXPECT_EQ(comments[i].v[C::RE], 600);
      EXPECT_EQ(comments[i].v[C::ZZ], 100);
      EXPECT_EQ(comments[i].v[C::ZP], 9);
      EXPECT_EQ(comments[i].v[C::ZF], 3);
      EXPECT_EQ(comments[i].v[C::MT], 1);
    }
  }
  std::vector<tagRKPCOMMENT> none;
  EXPECT_EQ(CollectRKPComments(nullptr, &none), 0);
  CPooledJob empty;
  // An empty pool succeeds with no comments, unlike a null pool or a pool holding a job without
  // pages, which both give 0.
  EXPECT_EQ(CollectRKPComments(&empty, &none), 1);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace zv::arr
