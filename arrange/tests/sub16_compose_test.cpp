// N-up sheet composition: cells and scales of two- and four-up sheets (read
// back from where each page's clip rectangle lands on the sheet, worked out
// by hand), the end-flag accumulator, the sheets as pages, the flattening.
#include <gtest/gtest.h>

#include <cmath>

#include "arrange/engine/sheet_compose.h"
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

// A group job of `n` pages laid out as `p`, its settings file the first page's.
std::unique_ptr<CJobData> ComposeGroup(PrintMachine& pm, const PageSpec& p, int n, uint32_t order) {
  JobSettings s = PrintMachine::Settings(p);
  s.layoutOrder = static_cast<int32_t>(order);
  JobFileNames first;
  auto group = std::make_unique<CJobData>(&s, &first);
  for (int i = 0; i < n; ++i) {
    const JobFileNames names = pm.MakeFiles(p, 100 + 10 * i);
    if (i == 0) {
      const JobFileNames g{u"RplyTag.tmp", names.first, u""};
      group->SetFileNames(&g);
    }
    JobSettings ps = PrintMachine::Settings(p);
    group->AppendPage(&ps, &names);
  }
  group->SetPageCount(static_cast<uint32_t>(n));
  return group;
}

// Where a page's clip rectangle (m, m, m + 1000, m + 1000) lands at scale s
// and offset (dx, dy).
ss::Rect Landed(int m, double s, int dx, int dy) {
  auto t = [&](int v, int d) { return static_cast<int32_t>(std::trunc(v * s + d)); };
  return {t(m, dx), t(m, dy), t(m + 1000, dx), t(m + 1000, dy)};
}

TEST(ComposeSheets, CellsAndScales) {
  struct Case {
    const char* name;
    uint32_t n, order;
    testing::SettingsSpec record;
    int pages;
    std::vector<std::vector<std::pair<int, int>>> sheets;  // per sheet, the cell of each page
  } cases[] = {
      // 6,776 x 4,720 landscape: the second page sits beside the first.
      {"two portrait A4 pages on a landscape sheet", 2, 4, {.width = 6776, .height = 4720, .orientation = 2}, 2,
       {{{0, 0}, {3506, 0}}}},
      // On a portrait record the second cell lies below: trunc(6776 / 2) + 118.
      {"two pages on a portrait sheet", 2, 4, {.width = 4720, .height = 6776, .orientation = 1}, 2,
       {{{0, 0}, {0, 3506}}}},
      // Order 2 goes down first: W' = 2360 + 118, H' = 3388 + 118.
      {"four pages, order 2", 4, 2, {.width = 4720, .height = 6776}, 4,
       {{{0, 0}, {0, 3506}, {2478, 0}, {2478, 3506}}}},
      {"five pages at four a sheet", 4, 0, {.width = 4720, .height = 6776}, 5,
       {{{0, 0}, {2478, 0}, {0, 3506}, {2478, 3506}}, {{0, 0}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PrintMachine pm(nullptr, false);
    PageSpec p{.pagesPerSheet = static_cast<int32_t>(c.n), .layoutOrder = static_cast<int32_t>(c.order)};
    p.settings = c.record;
    auto group = ComposeGroup(pm, p, c.pages, c.order);
    std::vector<CPageData*> list;
    PrintSettings section;
    section.pages = &list;
    ASSERT_TRUE(ComposeSheets(pm.folder, group.get(), section, false, c.n == 2));
    EXPECT_EQ(section.pageCount, static_cast<int32_t>(c.sheets.size()));
    EXPECT_EQ(section.pageNumber, 1);
    EXPECT_EQ(section.pagesPerSheet, static_cast<int32_t>(c.n));
    EXPECT_EQ(section.settingsFile, group->FileNames().second);
    ASSERT_EQ(list.size(), c.sheets.size());
    const double scale = c.n == 2 ? 0.692107 : 0.47;
    EXPECT_NEAR(SheetScale(c.n), scale, 5e-7);
    int page = 0;
    for (size_t s = 0; s < list.size(); ++s) {
      EXPECT_EQ(list[s]->FileNames().first, group->FileNames().second);
      EXPECT_EQ(list[s]->FileNames().second.substr(0, 3), u"CMB");
      const auto sheet = pm.Read(list[s]->FileNames().second);
      const auto rects = ClipRects(sheet);
      ASSERT_EQ(rects.size(), c.sheets[s].size()) << "sheet " << s;
      for (size_t k = 0; k < rects.size(); ++k, ++page) {
        const auto [dx, dy] = c.sheets[s][k];
        EXPECT_EQ(rects[k], Landed(100 + 10 * page, SheetScale(c.n), dx, dy)) << "sheet " << s << " page " << k;
      }
      // One page: one head, one page-start record at its start and one
      // page-end record for the whole sheet at its end.
      EXPECT_EQ(std::memcmp(sheet.data(), ss::pagehead::kSignature, ss::pagehead::kSignatureSize), 0);
      size_t ends = 0, starts = 0;
      std::vector<uint8_t> body(sheet.begin() + ss::pagehead::kSize, sheet.end());
      for (const ss::SpoolRecord& r : testing::ParseRecords(body)) {
        ends += r.kind == ss::RecPageEnd;
        starts += r.kind == ss::RecPageStart;
      }
      EXPECT_EQ(ends, 1u);
      EXPECT_EQ(starts, 1u);
      EXPECT_EQ(body[0], ss::RecPageStart);
      EXPECT_EQ(sheet[sheet.size() - 4], ss::RecPageEnd);
    }
  }
}

TEST(ComposeSheets, EndFlagsOfASheet) {
  // 0x08 survives only when every page had it; the other bits are or-ed; the
  // third bytes add up.
  struct Case {
    std::vector<uint8_t> flags;
    uint8_t want;
  } cases[] = {{{0x0A, 0x08, 0x08, 0x08}, 0x0A}, {{0x0A, 0x08, 0x02, 0x08}, 0x02}, {{0x08}, 0x08}, {{0x02, 0x0C}, 0x06}};
  for (const Case& c : cases) {
    testing::ScratchFolder dir;
    SheetComposer composer;
    const std::string sheet = dir / "sheet.tmp";
    testing::WriteFile(sheet, {});
    for (size_t i = 0; i < c.flags.size(); ++i) {
      const auto records = testing::Records([&](ss::SpoolStreamWriter& w) {
        w.PageStart();
        w.PageEnd(c.flags[i]);
      });
      auto page = testing::PageFile(records);
      page[page.size() - 2] = 1;  // the third byte
      const std::string path = dir / ("p" + std::to_string(i));
      testing::WriteFile(path, page);
      const int close = i + 1 == c.flags.size() ? 1 : i == 0 ? 0 : -1;
      ASSERT_TRUE(composer.AppendPageToSheet(path, sheet, 0.47, 0, 0, close, 600));
    }
    const auto out = testing::ReadFile(sheet);
    ASSERT_EQ(out.size(), ss::pagehead::kSize + 4 + 4);  // the sheet's page start and page end
    EXPECT_EQ(out[out.size() - 4], ss::RecPageEnd);
    EXPECT_EQ(out[out.size() - 3], c.want) << int(c.flags[0]);
    EXPECT_EQ(out[out.size() - 2], c.flags.size());
  }
}

TEST(ComposeSheets, AppendSheetPagesMarksPaperAndNup) {
  CCombinedJob dest;
  JobSettings s;
  s.pagesPerSheet = 4;
  s.orientation = 1;
  s.rotation = 90;
  s.pageFlags = 0x3F | 0x80 | 0x300 | 0x1000;
  s.nodeFlags = kNodeTurned;
  CPageData a(s, JobFileNames{u"S", u"CMB1.tmp", u""}), b(s, JobFileNames{u"S", u"CMB2.tmp", u""});
  std::vector<CPageData*> list{&a, &b};
  EXPECT_EQ(AppendSheetPages(&dest, 2, 1, 13, &list), 0);
  ASSERT_EQ(dest.GetNodeCount(), 2);
  const CPageData* p = dest.GetFirstPage();
  EXPECT_EQ(p->GetPageFlags(), 0x3Fu | 0xC0u | 0x100u | 0x1000u);
  EXPECT_EQ(p->GetPaperSize(), 13u);
  EXPECT_EQ(p->GetPagesPerSheet(), 1u);
  EXPECT_EQ(p->GetOrientation(), 2u);  // a two-up sheet turns
  EXPECT_EQ(static_cast<int32_t>(p->GetLayoutOrder()), -1);
  EXPECT_EQ(p->GetRotation(), 0u);
  EXPECT_EQ(p->GetFlags(), 0u);
  EXPECT_EQ(p->FileNames().second, u"CMB1.tmp");
  // Four up keeps the orientation; a paper that is none of the four keeps the paper bits.
  CCombinedJob four;
  EXPECT_EQ(AppendSheetPages(&four, 4, 1, 1, &list), 0);
  EXPECT_EQ(four.GetFirstPage()->GetPageFlags() & 0x3C0u, 0xC0u | 0x300u);
  EXPECT_EQ(four.GetFirstPage()->GetOrientation(), 1u);
  std::vector<CPageData*> none;
  EXPECT_EQ(AppendSheetPages(&four, 4, 1, 9, &none), -1);
  EXPECT_EQ(AppendSheetPages(nullptr, 4, 1, 9, &list), -1);
}

TEST(ComposeSheets, FlattenKeepsTurnsAndCopiesDropThem) {
  CCombinedJob source, flat, copies;
  EXPECT_EQ(FlattenCombinedJob(&source, &flat), -1);  // empty
  JobSettings s;
  s.rotation = 90;
  s.rotationFlag = 1;
  s.nodeFlags = kNodeTurned;
  s.pageNumber = 1;
  const JobFileNames jobNames, one{u"a", u"1", u""}, two{u"a", u"2", u""};
  auto* job = new CJobData(&s, &jobNames);
  job->AppendPage(&s, &one);
  s.pageNumber = 2;
  job->AppendPage(&s, &two);
  source.InsertNode(kJobNode, job, 0, true);
  source.InsertNode(kPageNode, new CPageData(s, JobFileNames{u"b", u"3", u""}), 0, true);
  ASSERT_EQ(FlattenCombinedJob(&source, &flat), 0);
  ASSERT_EQ(flat.GetNodeCount(), 3);
  std::vector<std::u16string> order;
  for (COrleskData* n = flat.GetFirstNode(); n; n = n->GetNext()) {
    ASSERT_EQ(n->GetType(), kPageNode);
    auto* p = static_cast<CPageData*>(n);
    order.push_back(p->FileNames().second);
    EXPECT_EQ(p->GetRotation(), 90u);
    EXPECT_EQ(p->GetFlags(), kNodeTurned);
  }
  EXPECT_EQ(order, (std::vector<std::u16string>{u"1", u"2", u"3"}));
  ASSERT_EQ(AppendPageCopy(&copies, job), 0);
  EXPECT_EQ(copies.GetNodeCount(), 2);
  EXPECT_EQ(copies.GetFirstPage()->GetRotation(), 0u);
  EXPECT_EQ(copies.GetFirstPage()->GetFlags(), 0u);
  EXPECT_EQ(AppendPageCopy(&copies, nullptr), -1);
}

}  // namespace
}  // namespace zv::arr
