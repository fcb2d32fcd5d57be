// Sheet preparation for a print: one-up pages, N-up groups cut where the
// settings change, blank back sides, duplex marks, the table of linked pages
// of turned groups.
#include <gtest/gtest.h>

#include "arrange/engine/print_prep.h"
#include "arrange/engine/pooled_job.h"
#include "arrange/tests/print_fixture.h"

namespace zv::arr {
namespace {

namespace ss = zv::spoolstream;
namespace fs = std::filesystem;
using test::RecordHookState;

using test::ClipRects;
using test::PageSpec;
using test::PrintMachine;

struct Prepared {
  int result = 0;
  int duplexMarked = -1;
  CCombinedJob dest;
};

std::unique_ptr<Prepared> Prepare(PrintMachine& pm, const CCombinedJob& source) {
  auto out = std::make_unique<Prepared>();
  CPooledJob pool;
  test::CountingProgress progress;
  out->result = PreparePrintPages(pm.app, pm.folder, &pool, &source, &out->dest, &progress, &out->duplexMarked);
  return out;
}

std::vector<const CPageData*> Pages(const CCombinedJob& c) {
  std::vector<const CPageData*> out;
  for (const CPageData* p = c.GetFirstPage(); p; p = c.GetNextPage(p)) out.push_back(p);
  return out;
}

TEST(PreparePrintPages, BlankBackSides) {
  PrintMachine pm(nullptr, false);
  pm.app.key = u"ZV Test Driver";
  const PageSpec simplex{}, duplex{.duplex = 1};
  PageSpec linked = duplex;
  linked.pageFlags |= kPageLinked;
  {
    SCOPED_TRACE("a duplex page before a linked one: no blank");
    auto source = pm.Combined({simplex, duplex, linked});
    auto p = Prepare(pm, *source);
    EXPECT_EQ(p->result, 0);
    EXPECT_EQ(p->dest.GetNodeCount(), 3);
  }
  {
    SCOPED_TRACE("a single duplex page gets a blank back side");
    auto source = pm.Combined({duplex});
    auto p = Prepare(pm, *source);
    ASSERT_EQ(p->result, 0);
    const auto pages = Pages(p->dest);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0]->GetPageFlags(), 0x80u);  // only the paper index of A4
    EXPECT_EQ(pages[1]->GetPageFlags(), 0x80u | kPageLinked | kPageInsertedBack);
    EXPECT_EQ(pages[1]->GetPagesPerSheet(), 1u);
    EXPECT_EQ(pages[1]->FileNames().second.substr(0, 3), u"RSN");
    // The blank page: its head, a page start and a page end.
    EXPECT_EQ(pm.Read(pages[1]->FileNames().second).size(), 976u);
    EXPECT_EQ(CPooledJob::CountSpoolerPages(nullptr), 0u);
  }
}

TEST(PreparePrintPages, GroupsOfFourAndTheirBreaks) {
  PrintMachine pm(nullptr, false);
  const PageSpec four{.pagesPerSheet = 4, .layoutOrder = 0};
  PageSpec fourA3 = four;
  fourA3.paper = 8;
  fourA3.pageFlags = 0x00;
  fourA3.settings = {.width = 6776, .height = 9680};
  struct Case {
    const char* name;
    std::vector<PageSpec> pages;
    std::vector<size_t> perSheet;  // pages composed onto each destination sheet
    std::vector<uint32_t> paperBits;
  } cases[] = {
      {"six pages at four a sheet", {four, four, four, four, four, four}, {4, 2}, {0x80, 0x80}},
      {"the third page on A3 ends the first group", {four, four, fourA3, fourA3}, {2, 2}, {0x80, 0x00}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = pm.Combined(c.pages);
    auto p = Prepare(pm, *source);
    ASSERT_EQ(p->result, 0);
    const auto pages = Pages(p->dest);
    ASSERT_EQ(pages.size(), c.perSheet.size());
    for (size_t i = 0; i < pages.size(); ++i) {
      EXPECT_EQ(pages[i]->FileNames().second.substr(0, 3), u"CMB");
      EXPECT_EQ(ClipRects(pm.Read(pages[i]->FileNames().second)).size(), c.perSheet[i]) << "sheet " << i;
      EXPECT_EQ(pages[i]->GetPageFlags() & 0x3C0u, c.paperBits[i] | 0x300u) << "sheet " << i;
      EXPECT_EQ(pages[i]->GetPagesPerSheet(), 1u);
    }
  }
}

TEST(PreparePrintPages, RefusalsAndDuplexMarks) {
  PrintMachine pm(nullptr, false);
  {
    SCOPED_TRACE("three pages per sheet");
    auto source = pm.Combined({{.pagesPerSheet = 3}});
    ASSERT_EQ(source->GetFirstPage()->GetPagesPerSheet(), 3u);
    EXPECT_EQ(Prepare(pm, *source)->result, -1);
  }
  {
    SCOPED_TRACE("no source, an empty source");
    CCombinedJob empty, dest;
    EXPECT_EQ(PreparePrintPages(pm.app, pm.folder, nullptr, nullptr, &dest, nullptr, nullptr), -1);
    EXPECT_EQ(PreparePrintPages(pm.app, pm.folder, nullptr, &empty, &dest, nullptr, nullptr), -1);
  }
  {
    SCOPED_TRACE("language flag 8 with mixed duplex");
    pm.app.languageFlag = 8;
    auto source = pm.Combined({{}, {.duplex = 1}, {}});
    auto p = Prepare(pm, *source);
    EXPECT_EQ(p->result, 0);
    EXPECT_EQ(p->duplexMarked, 1);
    const auto pages = Pages(p->dest);
    ASSERT_FALSE(pages.empty());
    // The simplex pages carry a duplex tag now, and a blank back side each.
    EXPECT_NE(pages[0]->GetDuplex(), 0u);
    EXPECT_EQ(pages[0]->GetOptionByte(), 0u);
    pm.app.languageFlag = 0;
    auto plain = pm.Combined({{}, {.duplex = 1}, {}});
    auto q = Prepare(pm, *plain);
    EXPECT_EQ(q->duplexMarked, 0);
    EXPECT_EQ(Pages(q->dest)[0]->GetDuplex(), 0u);
  }
}

TEST(PreparePrintPages, LinkedPagesOfATurnedGroup) {
  // (a, o, d, groupPages, twoUp, s0, sheet orientation) -> flags.
  struct Case {
    bool a;
    uint32_t o, d, n;
    bool t, s0;
    uint32_t so, want;
  } cases[] = {
      {false, 2, 0, 4, false, true, 1, 0x400},  // Y: landscape, not two-up, s0
      {true, 2, 0, 4, true, false, 1, 0x400},   // Y: landscape two-up, a
      {false, 2, 0, 4, false, false, 2, 0x800}, // Y: neither, sheet landscape
      {true, 1, 0, 4, false, false, 1, 0x400},  // Y: portrait, a
      {false, 1, 0, 2, true, true, 2, 0x400},   // Y: portrait two-up, s0
      {true, 1, 0, 4, false, true, 1, 0x800},   // Y: portrait, a and s0, sheet portrait
      {true, 2, 1, 4, false, false, 1, 0x400},  // X: d 1 at four, a
      {false, 2, 2, 2, false, false, 2, 0x400}, // X: d 2 at two, sheet landscape
      {false, 2, 1, 4, true, false, 1, 0x800},  // X: two-up, sheet portrait
      {false, 1, 3, 2, false, true, 1, 0x400},  // X: portrait, s0
      {true, 1, 1, 4, true, false, 1, 0x400},   // X: portrait two-up, a
      {true, 1, 1, 4, true, true, 2, 0x800},    // X: portrait two-up, a and s0, sheet landscape
      {true, 3, 1, 4, true, true, 2, 0},        // other orientations add nothing
      {false, 1, 0, 4, false, false, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TurnedGroupLinkFlags(c.a, c.o, c.d, c.n, c.t, c.s0, c.so), c.want)
        << c.a << " " << c.o << " " << c.d << " " << c.n << " " << c.t << " " << c.s0 << " " << c.so;
}

}  // namespace
}  // namespace zv::arr
