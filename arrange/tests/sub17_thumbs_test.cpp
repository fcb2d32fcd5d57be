// The layout view's sheet cells on a memory DC: sheet and page rectangles
// worked out by hand, thumbnails turned and letterboxed, the paint of whole
// cells (pages, empty positions, backs) and the highlight refresh checked
// pixel by pixel; the hit tests and the page commands.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

#include "arrange/engine/combined_job.h"
#include "arrange/engine/job_data.h"
#include "arrange/engine/page_data.h"
#include "arrange/engine/thumb_hits.h"
#include "arrange/engine/thumb_layout.h"
#include "arrange/tests/page_files.h"
#include "platform/base/endian.h"
#include "platform/gdi/dibits.h"

namespace zv::arr {
namespace {

using testing::ScratchFolder;
using testing::WriteFile;

struct Page {
  int32_t pps = 1;
  uint32_t paper = 9;
  int32_t orientation = 1;
  int32_t order = 4;
  int32_t duplex = 0;
  uint32_t flags = 0;  // page flags
  int32_t sheet = 0;
  int32_t rotation = 0;
};

// A 24-bit bottom-up bitmap file, w x h, each pixel from `colour(x, y)`
// (y from the top).
template <class F>
std::vector<uint8_t> Bmp(int w, int h, F colour) {
  const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> b(54 + stride * size_t(h), 0);
  b[0] = 'B';
  b[1] = 'M';
  le::put32(b.data(), 2, uint32_t(b.size()));
  le::put32(b.data(), 10, 54);
  le::put32(b.data(), 14, 40);
  le::put32(b.data(), 18, uint32_t(w));
  le::put32(b.data(), 22, uint32_t(h));
  le::put16(b.data(), 26, 1);
  le::put16(b.data(), 28, 24);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const COLORREF c = colour(x, y);
      uint8_t* p = b.data() + 54 + stride * size_t(h - 1 - y) + 3 * size_t(x);
      p[0] = GetBValue(c);
      p[1] = GetGValue(c);
      p[2] = GetRValue(c);
    }
  return b;
}

class Sheets : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = WorkFolder(dir_.path().string());
    ASSERT_TRUE(folder_.Create());
  }
  // Pages as page nodes (keys 1, 2, ...), each with a preview of its own
  // colour; `job` puts them into one job node (key 100).
  void Build(const std::vector<Page>& pages, bool job = false) {
    CJobData* j = nullptr;
    if (job) {
      j = new CJobData(nullptr, nullptr);
      j->SetKey(100);
      combined_.InsertNode(kJobNode, j, 0, true);
    }
    CPageData* last = nullptr;
    for (size_t i = 0; i < pages.size(); ++i) {
      const Page& p = pages[i];
      JobSettings s;
      s.pagesPerSheet = p.pps;
      s.paperSize = p.paper;
      s.orientation = p.orientation;
      s.layoutOrder = p.order;
      s.duplex = p.duplex;
      s.pageFlags = p.flags;
      s.sheetNumber = p.sheet;
      s.rotation = uint32_t(p.rotation);
      s.colorMode = 2;
      const std::string name = "P" + std::to_string(i) + ".bmp";
      auto* page = new CPageData(s, JobFileNames{u"S.tmp", u"P.tmp", std::u16string(name.begin(), name.end())});
      page->SetKey(i + 1);
      WriteFile(dir_.path() / "CMB_FOLDER" / name, Bmp(20, 28, [&](int, int) { return Colour(i); }));
      if (j) {
        if (last) last->SetNext(page);
        else j->SetFirstPage(page);
        last = page;
      } else {
        combined_.InsertNode(kPageNode, page, 0, true);
      }
    }
  }
  static COLORREF Colour(size_t i) { return RGB(200 - 40 * int(i), 30 * int(i), 100); }
  CPageData* PageAt(size_t i) {
    CPageData* p = combined_.GetFirstPage();
    while (p && i--) p = combined_.GetNextPage(p);
    return p;
  }

  ScratchFolder dir_;
  WorkFolder folder_;
  CCombinedJob combined_;
};

TEST_F(Sheets, GeometryWorkedOutByHand) {
  Build({{.pps = 1}, {.pps = 2, .sheet = 1}, {.pps = 4, .sheet = 2}, {.pps = 1, .paper = 5, .sheet = 3}});
  const POINT at{0, 0};
  RECT r{};
  // A4 portrait one-up: 75 / 2 = 37 a side across, 53 down.
  EXPECT_EQ(GetPageThumbRect(&at, &r, *PageAt(0), combined_, 1), 110);
  EXPECT_EQ(r.left, 66); EXPECT_EQ(r.top, 20); EXPECT_EQ(r.right, 144); EXPECT_EQ(r.bottom, 130);
  EXPECT_EQ(GetSheetRect(&at, &r, PageAt(0)->GetSettings()), 110);
  EXPECT_EQ(r.left, 66); EXPECT_EQ(r.top, 20); EXPECT_EQ(r.right, 144); EXPECT_EQ(r.bottom, 130);
  // Two-up: a landscape sheet (52, 38)-(158, 112), the halves 4 apart.
  GetPageThumbRect(&at, &r, *PageAt(1), combined_, 1);
  EXPECT_EQ(r.left, 53); EXPECT_EQ(r.top, 39); EXPECT_EQ(r.right, 103); EXPECT_EQ(r.bottom, 111);
  GetPageThumbRect(&at, &r, *PageAt(1), combined_, 2);
  EXPECT_EQ(r.left, 107); EXPECT_EQ(r.top, 39); EXPECT_EQ(r.right, 157); EXPECT_EQ(r.bottom, 111);
  EXPECT_EQ(GetPageThumbRect(&at, &r, *PageAt(1), combined_, 5), 0);
  // Four-up A4 portrait: (68, 22)-(142, 128), centre (105, 75).
  GetPageThumbRect(&at, &r, *PageAt(2), combined_, 4);
  EXPECT_EQ(r.left, 107); EXPECT_EQ(r.top, 77); EXPECT_EQ(r.right, 141); EXPECT_EQ(r.bottom, 127);
  // A paper without extents: a portrait sheet 106 wide and 0 high.
  EXPECT_EQ(GetPageThumbRect(&at, &r, *PageAt(3), combined_, 1), 4);
  EXPECT_EQ(r.right - r.left, 110);
  EXPECT_EQ(GetPageThumbRect(nullptr, &r, *PageAt(0), combined_, 1), -1);
  EXPECT_EQ(GetSheetRect(&at, nullptr, PageAt(0)->GetSettings()), -1);
}

TEST_F(Sheets, PositionsOfTheIndexes) {
  struct Case {
    Page first;
    int want[4];
  } cases[] = {
      {{.pps = 4, .order = 0}, {1, 2, 3, 4}}, {{.pps = 4, .order = 1}, {2, 1, 4, 3}},
      {{.pps = 4, .order = 2}, {1, 3, 2, 4}},  // the second page bottom left, the third top right
      {{.pps = 4, .order = 3}, {2, 4, 1, 3}}, {{.pps = 2, .orientation = 1, .order = 5}, {2, 1, 0, 0}},
      {{.pps = 2, .orientation = 2, .order = 5}, {1, 2, 0, 0}}, {{.pps = 1}, {1, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    CPageData p;
    p.SetPagesPerSheet(uint32_t(c.first.pps));
    p.SetOrientation(uint32_t(c.first.orientation));
    p.SetLayoutOrder(uint32_t(c.first.order));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(PositionOfIndex(p, i), c.want[i]) << c.first.pps << "/" << c.first.order << " " << i;
  }
}

TEST_F(Sheets, BackRunAndLandscapeRule) {
  Build({{.pps = 2, .duplex = 1}, {.pps = 2, .duplex = 1, .flags = kPageLinked | 0x2},
         {.pps = 2, .duplex = 1, .flags = kPageLinked | 0x10}});
  EXPECT_EQ(FindBackRunStart(PageAt(2), &combined_), PageAt(1));
  EXPECT_EQ(FindBackRunStart(PageAt(0), &combined_), PageAt(0));
  EXPECT_EQ(FindBackRunStart(nullptr, &combined_), nullptr);
  // The run's start is turned: two-up gives a portrait back sheet; the page
  // itself (not turned) follows its run.
  EXPECT_FALSE(IsLandscapeSheet(*PageAt(2), combined_));
  EXPECT_TRUE(IsLandscapeSheet(*PageAt(0), combined_));
}

// A 32-bit DIB section of two cells side by side (columns 2 and 3, each 210
// x 150) standing in for the list.
class MemoryList : public ISheetList {
 public:
  MemoryList() {
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 420, -150, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateDIBSection(dc_, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
    old_ = SelectObject(dc_, bitmap_);
    RECT all{0, 0, 420, 150};
    HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
    FillRect(dc_, &all, b);
    DeleteObject(b);
  }
  ~MemoryList() override {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  bool GetCellRect(int, int column, RECT* out) const override {
    *out = column == 2 ? RECT{0, 0, 210, 150} : RECT{210, 0, 420, 150};
    return true;
  }
  bool GetHeaderRect(RECT* out) const override {
    *out = {0, 0, 420, 10};
    return true;
  }
  HDC GetDC() override { return dc_; }
  void ReleaseDC(HDC) override {}
  COLORREF At(int x, int y) const {
    GdiFlush();
    const uint8_t* p = bits_ + (size_t(y) * 420 + size_t(x)) * 4;
    return RGB(p[2], p[1], p[0]);
  }
  HDC dc() const { return dc_; }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ old_ = nullptr;
  uint8_t* bits_ = nullptr;
};

class Selection : public ITreeSelection {
 public:
  bool IsSelected(uint64_t key) const override { return keys.count(key) > 0; }
  std::set<uint64_t> keys;
};

TEST_F(Sheets, FullPaintOfOneUpAndFourUpCells) {
  LayoutBrushes brushes;
  MemoryList list;
  Selection tree;
  tree.keys = {1};
  Build({{.pps = 1}, {.pps = 4, .order = 0, .sheet = 1}, {.pps = 4, .order = 0, .flags = 0x10, .sheet = 1},
         {.pps = 4, .order = 0, .flags = 0x20, .sheet = 1}});
  const LayoutView view{&combined_, &folder_, nullptr, &brushes};
  DrawSheetCell(view, list, 0, 2, tree, true);
  // The page's rectangle (66, 20)-(144, 130): the preview inside, a black
  // border, the selection frame two pixels out; the cell's background.
  EXPECT_EQ(list.At(105, 75), Colour(0));
  EXPECT_EQ(list.At(66, 75), RGB(0, 0, 0));
  EXPECT_EQ(list.At(143, 129), RGB(0, 0, 0));
  EXPECT_EQ(list.At(65, 75), kLayoutSelection);
  EXPECT_EQ(list.At(64, 75), kLayoutSelection);
  EXPECT_EQ(list.At(63, 75), kLayoutBackground);
  EXPECT_EQ(list.At(1, 0), kLayoutBackground);
  EXPECT_EQ(list.At(0, 0), RGB(1, 2, 3));      // the cell's first column is left alone
  EXPECT_EQ(list.At(1, 149), RGB(1, 2, 3));    // and so is its last row
  EXPECT_TRUE(PageAt(0)->IsDrawnSelected());

  // Three pages on a four-up sheet: the fourth position (107, 77)-(141, 127)
  // is a dark grey dotted box, light grey inside; the others hold previews
  // framed in white.
  DrawSheetCell(view, list, 1, 2, tree, true);
  EXPECT_EQ(list.At(85, 50), Colour(1));
  EXPECT_EQ(list.At(124, 50), Colour(2));
  EXPECT_EQ(list.At(85, 100), Colour(3));
  EXPECT_EQ(list.At(124, 100), kLayoutLightGrey);
  // The left edge downwards from the top: dashes at 77, 78, 81, 82 ...
  for (int y = 77; y < 127; ++y)
    EXPECT_EQ(list.At(107, y), (y - 77) % 4 < 2 ? kLayoutDarkGrey : kLayoutWhite) << y;
  // The top edge leftwards from right - 1 = 140.
  for (int x = 140; x > 107; --x) EXPECT_EQ(list.At(x, 77), (140 - x) % 4 < 2 ? kLayoutDarkGrey : kLayoutWhite) << x;
  EXPECT_EQ(list.At(84, 76), kLayoutWhite);  // the second frame ring of an N-up page, between the pages
}

TEST_F(Sheets, BacksOfOneSidedAndTwoSidedSheets) {
  LayoutBrushes brushes;
  MemoryList list;
  Selection tree;
  Build({{.pps = 1}, {.pps = 1, .duplex = 1, .sheet = 1}});
  const LayoutView view{&combined_, &folder_, nullptr, &brushes};
  // One-sided: the placeholder's white dotted border around the sheet
  // rectangle (66, 20)-(144, 130) of the back cell, nothing filled.
  DrawSheetCell(view, list, 0, 3, tree, true);
  EXPECT_EQ(list.At(210 + 66, 20), kLayoutWhite);
  EXPECT_EQ(list.At(210 + 66, 22), kLayoutBackground);
  EXPECT_EQ(list.At(210 + 105, 75), kLayoutBackground);
  // Two-sided without back pages: grey inside a dark grey dotted border,
  // and the back side's binding marks on the right edge (duplex 1): circles
  // 7 wide at x = 144 - 9 = 135, tops at 20 + 96 / 3 = 52 and 20 + 64 + 7 = 91.
  DrawSheetCell(view, list, 1, 3, tree, true);
  EXPECT_EQ(list.At(210 + 100, 75), kLayoutLightGrey);
  EXPECT_EQ(list.At(210 + 66, 20), kLayoutDarkGrey);
  EXPECT_EQ(list.At(210 + 66, 22), kLayoutWhite);
  for (int top : {52, 91}) {
    EXPECT_EQ(list.At(210 + 138, top + 3), kLayoutWhite) << top;  // the circle's fill (white brush)
    EXPECT_EQ(list.At(210 + 138, top), RGB(0, 0, 0)) << top;      // its outline (black pen)
    EXPECT_EQ(list.At(210 + 138, top - 2), kLayoutLightGrey) << top;
  }
}

TEST_F(Sheets, HighlightRefreshRedrawsOnlyTheChangedPage) {
  LayoutBrushes brushes;
  MemoryList list;
  Selection tree;
  tree.keys = {1, 2};
  Build({{.pps = 2}, {.pps = 2, .flags = 0x10}});
  const LayoutView view{&combined_, &folder_, nullptr, &brushes};
  DrawSheetCell(view, list, 0, 2, tree, true);
  EXPECT_EQ(list.At(52, 75), kLayoutSelection);   // position 1 (53, 39)-(103, 111), frame ring 1 out
  EXPECT_EQ(list.At(105, 75), kLayoutSelection);  // position 2's ring 2 out at 105
  // Marks painted over both pages show which the refresh draws again.
  HBRUSH mark = CreateSolidBrush(RGB(9, 9, 9));
  RECT m1{70, 60, 72, 62}, m2{120, 60, 122, 62};
  FillRect(list.dc(), &m1, mark);
  FillRect(list.dc(), &m2, mark);
  DeleteObject(mark);
  tree.keys = {1};
  DrawSheetCell(view, list, 0, 2, tree, false);
  EXPECT_EQ(list.At(70, 60), RGB(9, 9, 9));       // page 1 untouched
  EXPECT_EQ(list.At(120, 60), Colour(1));         // page 2 redrawn
  EXPECT_EQ(list.At(106, 75), kLayoutWhite);      // with the normal (white) frame
  EXPECT_EQ(list.At(52, 75), kLayoutSelection);
  EXPECT_FALSE(PageAt(1)->IsDrawnSelected());
  EXPECT_TRUE(PageAt(0)->IsDrawnSelected());
}

// A page turned by 90: its 8 x 4 preview (left half red, right half blue)
// letterboxed into a 4 x 8 frame (drawn 4 x 2 at y = 3), then turned back by
// -90 into 8 x 4: columns 3 and 4 coloured, red above blue, white around.
TEST_F(Sheets, TurnedPageIsLetterboxedAndTurned) {
  Build({{.pps = 1, .rotation = 90}});
  const auto file = Bmp(8, 4, [](int x, int) { return x < 4 ? RGB(255, 0, 0) : RGB(0, 0, 255); });
  WriteFile(dir_.path() / "CMB_FOLDER" / "P0.bmp", file);
  MemoryList list;
  const auto framed = CLayoutBitmap::FitIntoTurnedFrame(list.dc(), file);
  ASSERT_FALSE(framed.empty());
  EXPECT_EQ(le::geti32(framed.data(), 18), 4);
  EXPECT_EQ(le::geti32(framed.data(), 22), 8);
  EXPECT_EQ(le::get32(framed.data(), 2), framed.size());
  CLayoutBitmap bitmap(&combined_, &folder_);
  ASSERT_TRUE(bitmap.CreateForPage(list.dc(), *PageAt(0)));
  HDC mem = CreateCompatibleDC(list.dc());
  HGDIOBJ old = SelectObject(mem, bitmap.Bitmap());
  BITMAP info{};
  GetObjectW(bitmap.Bitmap(), sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 8);
  EXPECT_EQ(info.bmHeight, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) {
      const COLORREF want = (x == 3 || x == 4) ? (y < 2 ? RGB(255, 0, 0) : RGB(0, 0, 255)) : RGB(255, 255, 255);
      EXPECT_EQ(GetPixel(mem, x, y), want) << x << "," << y;
    }
  SelectObject(mem, old);
  DeleteDC(mem);
  // A file that is not a bitmap gives no thumbnail.
  WriteFile(dir_.path() / "CMB_FOLDER" / "P0.bmp", {'X', 'M', 0, 0});
  EXPECT_FALSE(bitmap.CreateForPage(list.dc(), *PageAt(0)));
  EXPECT_TRUE(CLayoutBitmap::FitIntoTurnedFrame(list.dc(), {'X', 'M', 0, 0}).empty());
}

TEST_F(Sheets, HitTests) {
  // Sheet 0: a one-sided four-up sheet with order 1; sheet 1: a duplex page
  // with its back.
  Build({{.pps = 4, .order = 1}, {.pps = 4, .order = 1, .flags = 0x10}, {.pps = 4, .order = 1, .flags = 0x20},
         {.pps = 1, .duplex = 1, .sheet = 1}, {.pps = 1, .duplex = 1, .flags = kPageLinked, .sheet = 1}});
  EXPECT_EQ(FindPageKeyAtCell(&combined_, 0, 3), 3u);  // the back of a one-sided sheet: its last front page
  EXPECT_EQ(FindPageKeyAtCell(&combined_, 0, 2), 3u);
  EXPECT_EQ(FindPageKeyAtCell(&combined_, 1, 2), 4u);
  EXPECT_EQ(FindPageKeyAtCell(&combined_, 1, 3), 5u);
  EXPECT_EQ(FindPageKeyAtCell(&combined_, 7, 2), 0u);  // beyond the last sheet
  EXPECT_EQ(FindPageKeyAtCell(nullptr, 0, 2), 0u);

  struct Case {
    int row, column, position;
    int wantPage;  // index, -1 none
  } cases[] = {
      {0, 2, 1, 1},   // order 1: position 1 holds the second page
      {0, 2, 2, 0}, {0, 2, 4, 2}, {0, 2, 3, -1}, {0, 2, -1, 0}, {0, 3, -1, -1}, {1, 3, -1, 4},
      {1, 3, 1, 4},   {1, 2, 1, 3}, {1, 4, 1, -1}, {2, 2, -1, -1},
  };
  for (const Case& c : cases) {
    SheetHit hit;
    hit.position = c.position;
    const bool found = FindPageAtCellPosition(&combined_, c.row, c.column, &hit);
    EXPECT_EQ(found, c.wantPage >= 0) << c.row << "/" << c.column << "/" << c.position;
    if (found && c.wantPage >= 0) {
      EXPECT_EQ(hit.page, PageAt(size_t(c.wantPage)));
      EXPECT_EQ(hit.row, c.row);
      EXPECT_EQ(hit.settings.pagesPerSheet, 4 - 3 * (c.wantPage >= 3));
    }
  }

  // The four-up sheet rectangle at cell (0, 0): (66, 20)-(144, 130), middle
  // lines at x = 66 + 37 = 103 and y = 20 + 53 = 73.
  SheetHit hit;
  hit.position = -1;
  ASSERT_TRUE(FindPageAtCellPosition(&combined_, 0, 2, &hit));
  const RECT cell{0, 0, 210, 150};
  struct Point {
    POINT p;
    bool on;
    int position;
  } points[] = {{{80, 40}, true, 1}, {{120, 40}, true, 2}, {{80, 100}, true, 3}, {{120, 100}, true, 4},
                {{103, 100}, true, 1}, {{120, 73}, true, 1}, {{66, 20}, true, 1}, {{65, 20}, false, 0},
                {{144, 131}, false, 0}};
  for (const Point& pt : points) {
    RECT r{};
    const bool on = HitTestSheet(&combined_, cell, pt.p, &r, &hit);
    EXPECT_EQ(on, pt.on) << pt.p.x << "," << pt.p.y;
    if (on) {
      EXPECT_EQ(hit.position, pt.position) << pt.p.x << "," << pt.p.y;
      EXPECT_EQ(hit.sheet.left, 66);
      EXPECT_EQ(hit.sheet.bottom, 130);
    }
  }
}

TEST_F(Sheets, RotateAndClearMarks) {
  struct Turn {
    int32_t from;
    int step;
    int32_t want;
  } turns[] = {{180, 90, -90}, {-90, -90, 180}, {0, 90, 90}, {90, 90, 180}, {0, -90, -90}};
  for (const Turn& t : turns) EXPECT_EQ(TurnedRotation(t.from, t.step), t.want) << t.from << " " << t.step;

  Build({{.rotation = 180}, {.rotation = -90}}, true);
  Build({{}});  // a page node after the job (key 1 again: the job holds 1 and 2)
  Selection tree;
  tree.keys = {100};  // the job only
  RotateSelectedPages(&combined_, tree, combined_.GetFirstNode(), 90);
  EXPECT_EQ(int32_t(PageAt(0)->GetRotation()), -90);
  EXPECT_EQ(int32_t(PageAt(1)->GetRotation()), 0);
  EXPECT_EQ(PageAt(0)->GetRotationFlag(), 1);
  EXPECT_EQ(PageAt(2)->GetRotation(), 0u);  // not selected
  RotateSelectedPages(&combined_, tree, combined_.GetFirstNode(), -90);
  EXPECT_EQ(int32_t(PageAt(0)->GetRotation()), 180);
  EXPECT_EQ(PageAt(0)->GetRotationFlag(), 0);

  PageAt(0)->SetModified(1);
  PageAt(2)->SetModified(1);
  ClearPageModifiedMarks(&combined_);
  EXPECT_FALSE(PageAt(0)->IsModified());
  EXPECT_FALSE(PageAt(2)->IsModified());
}

}  // namespace
}  // namespace zv::arr
