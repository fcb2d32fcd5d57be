// Sheet marks of the combined job: sheet numbers, positions, back sides,
// turns and layout orders from the walk, worked out by hand for each case;
// and the back-side start mark copied along each sheet.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "arrange/engine/combined_job.h"
#include "arrange/engine/sheet_marks.h"

namespace zv::arr {
namespace {

struct MarkPage {
  int32_t pps = 1;
  uint32_t paper = 9;
  int32_t duplex = 0;
  int32_t orientation = 1;
  uint32_t flags = 0;
  int32_t order = 4;
};

struct MarkResult {
  int32_t sheet;
  uint32_t position;
  bool back;
  bool turned;
  int32_t orientation;
  int32_t order;
};

std::unique_ptr<CCombinedJob> MarkJob(const std::vector<MarkPage>& pages) {
  auto c = std::make_unique<CCombinedJob>();
  for (const MarkPage& p : pages) {
    JobSettings s;
    s.pagesPerSheet = p.pps;
    s.paperSize = p.paper;
    s.duplex = p.duplex;
    s.orientation = p.orientation;
    s.pageFlags = p.flags;
    s.layoutOrder = p.order;
    s.colorMode = 2;
    c->InsertNode(kPageNode, new CPageData(s, JobFileNames{}), 0, true);
  }
  return c;
}

TEST(SheetMarks, Table) {
  const MarkPage simplex{}, duplex{.duplex = 1}, twoUp{.pps = 2}, fourUpDuplex{.pps = 4, .duplex = 1, .order = 0};
  MarkPage a3 = fourUpDuplex;
  a3.paper = 8;
  const MarkPage landscapeTwoUp{.pps = 2, .orientation = 2, .flags = 0x2, .order = 6};
  struct Case {
    const char* name;
    std::vector<MarkPage> pages;
    std::vector<MarkResult> want;
  } cases[] = {
      {"four one-up simplex", {simplex, simplex, simplex, simplex},
       {{0, 0, false, false, 1, 4}, {1, 0, false, false, 1, 4}, {2, 0, false, false, 1, 4}, {3, 0, false, false, 1, 4}}},
      {"four one-up duplex", {duplex, duplex, duplex, duplex},
       {{0, 0, false, false, 1, 4}, {0, 0, true, false, 1, 4}, {1, 0, false, false, 1, 4}, {1, 0, true, false, 1, 4}}},
      {"five two-up simplex", {twoUp, twoUp, twoUp, twoUp, twoUp},
       {{0, 0, false, false, 1, 4},
        {0, 1, false, false, 1, 4},
        {1, 0, false, false, 1, 4},
        {1, 1, false, false, 1, 4},
        {2, 0, false, false, 1, 4}}},
      {"an A3 page after two four-up duplex pages", {fourUpDuplex, fourUpDuplex, a3},
       {{0, 0, false, false, 1, 0}, {0, 1, false, false, 1, 0}, {1, 0, false, false, 1, 0}}},
      {"a landscape page turned onto a portrait two-up sheet", {twoUp, landscapeTwoUp},
       {{0, 0, false, false, 1, 4}, {0, 1, false, true, 1, 4}}},
      {"an empty job", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto job = MarkJob(c.pages);
    RecomputeSheetMarks(job.get());
    size_t i = 0;
    for (CPageData* p = job->GetFirstPage(); p; p = job->GetNextPage(p), ++i) {
      ASSERT_LT(i, c.want.size());
      const MarkResult& w = c.want[i];
      const JobSettings s = p->GetSettings();
      EXPECT_EQ(s.sheetNumber, w.sheet) << "page " << i;
      EXPECT_EQ(p->GetSheetPosition(), w.position) << "page " << i;
      EXPECT_EQ((p->GetPageFlags() & kPageLinked) != 0, w.back) << "page " << i;
      EXPECT_EQ((p->GetFlags() & kNodeTurned) != 0, w.turned) << "page " << i;
      EXPECT_EQ(s.orientation, w.orientation) << "page " << i;
      EXPECT_EQ(s.layoutOrder, w.order) << "page " << i;
    }
    EXPECT_EQ(i, c.want.size());
  }
  RecomputeSheetMarks(nullptr);
}

TEST(SheetMarks, AFrontPageTakesItsNaturalOrientationAndLosesItsTurn) {
  // A portrait-set page that is landscape by nature opens its sheet: it
  // becomes landscape, unturned, modified, with the landscape two-up order.
  auto job = MarkJob({{.pps = 2, .orientation = 1, .flags = 0x2 | 0x8 | 0x30, .order = 4}});
  job->GetFirstPage()->SetFlags(kNodeTurned);
  RecomputeSheetMarks(job.get());
  const CPageData* p = job->GetFirstPage();
  EXPECT_EQ(p->GetOrientation(), 2u);
  EXPECT_EQ(p->GetLayoutOrder(), 6u);
  EXPECT_TRUE(p->IsModified());
  EXPECT_EQ(p->GetFlags() & kNodeTurned, 0u);
  EXPECT_EQ(p->GetPageFlags(), 0x2u);  // position, sheet mark and back side cleared
}

TEST(SheetMarks, PropagationCopiesTheBackSideStartMarkAlongTheSheet) {
  auto job = MarkJob({{.pps = 2, .flags = 0x1 | 0x8},          // opens a back side with the mark
                      {.pps = 2, .flags = 0x1 | 0x10},         // continues it: takes the mark
                      {.pps = 1, .flags = 0x1 | 0x10},         // one up: left alone
                      {.pps = 2, .flags = 0x8},                // a front page loses the mark
                      {.pps = 2, .flags = 0x1},                // opens a side without the mark
                      {.pps = 2, .flags = 0x1 | 0x8 | 0x20}});  // continues it: loses the mark
  PropagateSheetMarks(job.get());
  std::vector<uint32_t> flags;
  for (CPageData* p = job->GetFirstPage(); p; p = job->GetNextPage(p)) flags.push_back(p->GetPageFlags());
  EXPECT_EQ(flags, (std::vector<uint32_t>{0x9, 0x19, 0x11, 0x0, 0x1, 0x21}));
}

}  // namespace
}  // namespace zv::arr
