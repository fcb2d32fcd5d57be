// The layout view: the sheet assembly (a table of page lists worked out by
// hand, and the same pages and sheets as the job list view's sheet-mark
// walk gives over seeded random combined jobs), and the view on the
// headless window system over the test UI library's form 102: the tree and
// the sheet list after the initial update, rows cut back, the cells drawn
// by the list's custom draw, clicks on thumbnails and in the tree with the
// sheet settings, the common values and the frame's command mask, the
// buttons' Tab table, Enter and enabling, the switch between the views;
// drags of thumbnails and tree items driven by the begin-drag notifications
// and the mouse: the drop flags from pointer positions, the insertion bar
// and slot frame in the list's pixels, the auto-scroll count, refused tree
// targets and cursors.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "arrange/tests/arranger_suite.h"
#include "arrange/tests/combined_fixture.h"
#include "arrange/app/arranger_app.h"
#include "arrange/app/job_list_view.h"
#include "arrange/app/layout_view.h"
#include "arrange/app/main_frame.h"
#include "arrange/app/orlesk_doc.h"
#include "arrange/engine/combined_job.h"
#include "arrange/engine/sheet_marks.h"
#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/gdi/draw.h"
#include "platform/window/controls.h"
#include "platform/window/cursor.h"
#include "platform/window/dragimage.h"
#include "platform/window/listview.h"
#include "platform/window/menu.h"
#include "platform/window/render.h"
#include "platform/window/timer.h"
#include "platform/window/treeview.h"
#include "spool/tests/spool_fixture.h"

namespace zv::arr::test {
namespace {

namespace fs = std::filesystem;

// A page of a test combined job.
struct P {
  int32_t pps = 1;
  int32_t duplex = 0;
  uint32_t paper = 9;
  uint32_t flags = 0;  // page flags: 0x02 turned sheet, 0x08 pinned to a back side
  int32_t orientation = 1;
  int32_t order = 4;
  int32_t colour = 2;
  int job = 0;  // pages with the same non-zero number form one job node
  const char16_t* preview = u"";  // the preview file's name in CMB_FOLDER
};

// A bitmap file of one colour, 24 bits, bottom-up.
std::vector<uint8_t> SolidBmp(int w, int h, COLORREF c) {
  const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
  std::vector<uint8_t> b(54 + stride * size_t(h), 0);
  auto put = [&](size_t at, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  b[0] = 'B';
  b[1] = 'M';
  put(2, uint32_t(b.size()), 4);
  put(10, 54, 4);
  put(14, 40, 4);
  put(18, uint32_t(w), 4);
  put(22, uint32_t(h), 4);
  put(26, 1, 2);
  put(28, 24, 2);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* px = b.data() + 54 + stride * size_t(y) + 3 * size_t(x);
      px[0] = GetBValue(c);
      px[1] = GetGValue(c);
      px[2] = GetRValue(c);
    }
  return b;
}

JobSettings SettingsOf(const P& p, int n) {
  JobSettings s;
  s.pagesPerSheet = p.pps;
  s.duplex = p.duplex;
  s.paperSize = p.paper;
  s.pageFlags = p.flags;
  s.orientation = p.orientation;
  s.layoutOrder = p.order;
  s.colorMode = p.colour;
  s.resolution = 600;
  s.pageNumber = n;
  s.documentName = u"page " + MbToU16(std::to_string(n));
  return s;
}

// Fills the combined job: consecutive pages with one job number make a job
// node, the others single page nodes.
void Fill(CCombinedJob* c, const std::vector<P>& pages) {
  CJobData* job = nullptr;
  int jobNumber = 0;
  for (size_t i = 0; i < pages.size(); ++i) {
    const P& p = pages[i];
    const JobSettings s = SettingsOf(p, int(i) + 1);
    const JobFileNames names{u"S.tmp", u"P.tmp", p.preview};
    if (p.job) {
      if (!job || p.job != jobNumber) {
        JobSettings js = s;
        js.documentName = u"job " + MbToU16(std::to_string(p.job));
        job = new CJobData(&js, &names);
        c->InsertNode(kJobNode, job, 0, true);
        jobNumber = p.job;
      }
      job->AppendPage(&s, &names);
    } else {
      job = nullptr;
      c->InsertNode(kPageNode, new CPageData(s, names), 0, true);
    }
  }
}

std::vector<CPageData*> Pages(const CCombinedJob& c) {
  std::vector<CPageData*> out;
  for (CPageData* p = c.GetFirstPage(); p; p = c.GetNextPage(p)) out.push_back(p);
  return out;
}

struct RowPapers : SheetRowSink {
  void CloseRow(int row, uint32_t paper) override {
    EXPECT_EQ(row, int(papers.size()));
    papers.push_back(paper);
  }
  std::vector<uint32_t> papers;
};

// What a page shows after the assembly: sheet row, back side, slot,
// orientation, turned mark.
struct Placed {
  int32_t sheet;
  bool back;
  uint32_t slot;
  int32_t orientation = 1;
  bool turned = false;
};

// ---- The sheet assembly, worked out by hand -----------------------------------

TEST(LayoutSheets, AssemblyTable) {
  const P a4{}, a4Duplex{.duplex = 1}, a3{.paper = 8};
  const P two{.pps = 2}, twoA3{.pps = 2, .paper = 8}, twoDuplexPinned{.pps = 2, .duplex = 1, .flags = 0x08};
  struct Case {
    const char* what;
    std::vector<P> pages;
    std::vector<uint32_t> rows;  // each row's paper
    std::vector<Placed> placed;
  } cases[] = {
      {"empty", {}, {}, {}},
      {"three one-sided pages: a row each", {a4, a4, a3}, {9, 9, 8}, {{0, false, 0}, {1, false, 0}, {2, false, 0}}},
      {"three two-sided pages: the third alone on sheet 2", {a4Duplex, a4Duplex, a4Duplex}, {9, 9},
       {{0, false, 0}, {0, true, 0}, {1, false, 0}}},
      {"four 2-up pages: two rows, slots 0 and 1", {two, two, two, two}, {9, 9},
       {{0, false, 0}, {0, false, 1}, {1, false, 0}, {1, false, 1}}},
      {"another paper closes the half sheet", {two, twoA3, two}, {9, 8, 9},
       {{0, false, 0}, {1, false, 0}, {2, false, 0}}},
      {"a pinned 2-up page on the back of a 1-up two-sided front", {a4Duplex, twoDuplexPinned}, {9},
       {{0, false, 0}, {0, true, 0}}},
      {"the same page not pinned starts a sheet", {a4Duplex, P{.pps = 2, .duplex = 1}}, {9, 9},
       {{0, false, 0}, {1, false, 0}}},
      {"a pinned page in a 2-up front leaves the rest empty",
       {P{.pps = 2, .duplex = 1}, P{.pps = 1, .duplex = 1, .flags = 0x08}}, {9},
       {{0, false, 0}, {0, true, 0}}},
      {"the turned-sheet bit at a sheet start gives landscape", {P{.flags = 0x02, .orientation = 1}}, {9},
       {{0, false, 0, 2, false}}},
      {"a joining page takes the sheet's orientation, turned",
       {P{.pps = 2, .orientation = 1}, P{.pps = 2, .flags = 0x02, .orientation = 2, .order = 6}}, {9},
       {{0, false, 0, 1, false}, {0, false, 1, 1, true}}},
      {"a job's pages and a single page share sheets",
       {P{.pps = 2, .job = 1}, P{.pps = 2, .job = 1}, P{.pps = 2, .job = 1}, two}, {9, 9},
       {{0, false, 0}, {0, false, 1}, {1, false, 0}, {1, false, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CCombinedJob combined;
    Fill(&combined, c.pages);
    RowPapers rows;
    EXPECT_EQ(AssembleSheets(&combined, &rows), int(c.rows.size()));
    EXPECT_EQ(rows.papers, c.rows);
    const std::vector<CPageData*> pages = Pages(combined);
    ASSERT_EQ(pages.size(), c.placed.size());
    for (size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(pages[i]->GetSheetNumber(), c.placed[i].sheet);
      EXPECT_EQ((pages[i]->GetPageFlags() & kPageLinked) != 0, c.placed[i].back);
      EXPECT_EQ(pages[i]->GetSheetPosition(), c.placed[i].slot);
      EXPECT_EQ(int32_t(pages[i]->GetOrientation()), c.placed[i].orientation);
      EXPECT_EQ((pages[i]->GetFlags() & kNodeTurned) != 0, c.placed[i].turned);
    }
  }
}

TEST(LayoutSheets, OrientationAndLayoutOrderFollowTheSheet) {
  // A landscape page (turned-sheet bit) starting a 1-up sheet: layout order
  // 6; a portrait 2-up page joining a landscape sheet: order 4 becomes 6.
  CCombinedJob combined;
  Fill(&combined, {P{.flags = 0x02, .orientation = 1, .order = 4},
                   P{.pps = 2, .flags = 0x02, .orientation = 2, .order = 6}, P{.pps = 2, .orientation = 1, .order = 4}});
  AssembleSheets(&combined, nullptr);
  const std::vector<CPageData*> p = Pages(combined);
  EXPECT_EQ(p[0]->GetLayoutOrder(), 6u);
  EXPECT_EQ(p[1]->GetOrientation(), 2u);
  EXPECT_EQ(p[2]->GetOrientation(), 2u);  // joined the landscape sheet
  EXPECT_EQ(p[2]->GetLayoutOrder(), 6u);
  EXPECT_TRUE(p[2]->GetFlags() & kNodeTurned);
  EXPECT_TRUE(p[2]->IsModified());
}

// The assembly and the job list view's sheet-mark walk place every page
// alike: sheet, side, slot, back-side pin, orientation, layout order and
// turned mark, over seeded random combined jobs of valid pages. (Both walks
// differ only for orientations other than 1 and 2, which the assembly
// treats as landscape for the 2-up layout order and the sheet-mark walk
// leaves alone, and which no page here has.)
TEST(LayoutSheets, SameSheetsAsTheSheetMarks) {
  std::mt19937 rng(20261220);
  auto pick = [&](std::initializer_list<int> v) { return *(v.begin() + std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)); };
  for (int round = 0; round < 300; ++round) {
    std::vector<P> pages(std::uniform_int_distribution<int>(0, 12)(rng));
    int job = 0;
    for (P& p : pages) {
      p.pps = pick({1, 2, 4});
      p.duplex = pick({0, 0, 1});
      p.paper = uint32_t(pick({9, 9, 9, 8}));
      p.flags = uint32_t(pick({0, 0x02, 0x08, 0x0A}));
      p.orientation = pick({1, 2});
      p.order = pick({0, 2, 4, 5, 6});
      p.colour = pick({2, 2, 1});
      if (pick({0, 1, 1})) job = pick({0, job, job + 1});
      p.job = job;
    }
    CCombinedJob a, b;
    Fill(&a, pages);
    Fill(&b, pages);
    const int rows = AssembleSheets(&a, nullptr);
    RecomputeSheetMarks(&b);
    const std::vector<CPageData*> pa = Pages(a), pb = Pages(b);
    ASSERT_EQ(pa.size(), pb.size());
    int32_t lastSheet = -1;
    for (size_t i = 0; i < pa.size(); ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + " page " + std::to_string(i));
      EXPECT_EQ(pa[i]->GetSheetNumber(), pb[i]->GetSheetNumber());
      EXPECT_EQ(pa[i]->GetPageFlags() & 0x39, pb[i]->GetPageFlags() & 0x39);
      EXPECT_EQ(pa[i]->GetOrientation(), pb[i]->GetOrientation());
      EXPECT_EQ(pa[i]->GetLayoutOrder(), pb[i]->GetLayoutOrder());
      EXPECT_EQ(pa[i]->GetFlags() & kNodeTurned, pb[i]->GetFlags() & kNodeTurned);
      lastSheet = pa[i]->GetSheetNumber();
    }
    // One row per sheet.
    EXPECT_EQ(rows, lastSheet + 1) << "round " << round;
  }
}

// ---- The view on the window system ----------------------------------------------

struct Calls : LayoutViewOperations {
  void ShowJobListView() override { calls.push_back("list"); }
  void Print() override { calls.push_back("print"); }
  void QuickSave(const std::u16string& folder, const std::u16string& name) override {
    calls.push_back("save " + U16ToMb(folder.substr(folder.rfind(u'\\') + 1)) + " " + U16ToMb(name));
  }
  void QuickLoad(const std::u16string&, const std::u16string& name) override { calls.push_back("load " + U16ToMb(name)); }
  std::vector<std::string> calls;
};

struct LayoutViewTest : ArrangerSuite {
  void SetUp() override {
    ASSERT_TRUE(started);
    SetScreenSize(1280, 1024);
    frame = std::make_unique<CMainFrame>(shared->Context(), shared->Store()->storeName);
    ASSERT_TRUE(frame->Create());
    doc = std::make_unique<COrleskDoc>(shared->Context(), nullptr);
    doc->OnNewDocument();
  }
  void TearDown() override {
    view.reset();
    frame.reset();
    SetScreenSize(1920, 1080);
  }
  void MakeView(const std::vector<P>& pages = {}) {
    Fill(doc->GetCombinedJob(), pages);
    view = std::make_unique<COrleskView2>(shared->Context(), doc.get(), frame.get());
    ASSERT_TRUE(view->CreateIn(frame->Hwnd()));
    view->SetOperations(&ops);
    view->OnInitialUpdate();
  }
  HWND Item(int id) { return GetDlgItem(view->Hwnd(), id); }
  int Rows() { return int(SendMessageW(view->List(), LVM_GETITEMCOUNT, 0, 0)); }
  std::string Cell(int row, int column) {
    WCHAR buf[64] = {};
    LVITEMW it{};
    it.iSubItem = column;
    it.pszText = buf;
    it.cchTextMax = 64;
    SendMessageW(view->List(), LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&it));
    return U16ToMb(buf);
  }
  RECT CellRect(int row, int column) {
    RECT r{};
    r.top = column;
    r.left = LVIR_BOUNDS;
    SendMessageW(view->List(), LVM_GETSUBITEMRECT, WPARAM(row), reinterpret_cast<LPARAM>(&r));
    return r;
  }
  // A left click in the list at a point of its client area, as the hand
  // gives it: the release waits in the queue for the press's loop.
  void ClickList(POINT pt) {
    const LPARAM at = MAKELPARAM(pt.x, pt.y);
    PostMessageW(view->List(), WM_LBUTTONUP, 0, at);
    SendMessageW(view->List(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  }
  // The tree's NM_CLICK for an item, as the multi-select tree sends it
  // after its own selection.
  void TreeClick(HTREEITEM item) {
    NMTREEVIEWW nm{};
    nm.hdr = NMHDR{view->Tree().Hwnd(), UINT_PTR(kLayoutTree), NM_CLICK};
    nm.itemNew.hItem = item;
    SendMessageW(view->Hwnd(), WM_NOTIFY, kLayoutTree, reinterpret_cast<LPARAM>(&nm));
  }
  void SelectOnly(std::initializer_list<HTREEITEM> items) {
    view->Tree().SelectAll(false);
    for (HTREEITEM i : items) view->Tree().SetItemState(i, TVIS_SELECTED, TVIS_SELECTED);
  }
  HTREEITEM Key(const CPageData* p) { return ItemOf(p->GetKey()); }
  COLORREF Pixel(POINT pt) {
    RenderWindow(view->List());
    HDC dc = CreateSurfaceDC(WindowSurface(view->List()));
    const COLORREF c = GetPixel(dc, pt.x, pt.y) & 0xFFFFFF;
    DeleteDC(dc);
    return c;
  }

  std::unique_ptr<CMainFrame> frame;
  std::unique_ptr<COrleskDoc> doc;
  std::unique_ptr<COrleskView2> view;
  Calls ops;
};

TEST_F(LayoutViewTest, AnEmptyCombinedJob) {
  MakeView();
  EXPECT_EQ(Rows(), 0);
  const HTREEITEM root = view->GetRootItem();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(view->Tree().GetRootItem(), root);
  EXPECT_EQ(SendMessageW(view->Tree().Hwnd(), TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)), 0);
  EXPECT_EQ(view->Tree().GetItemState(root, TVIS_SELECTED | TVIS_FOCUSED), UINT(TVIS_FOCUSED));
  EXPECT_EQ(doc->GetCombinedJob()->GetTreeRoot(), KeyOf(root));
  // The list: four columns, 150-pixel rows, the list's background.
  // Widths from the library's list 1004 ("1,,3": 1, then an empty piece
  // read whole), the columns' own where it gives none above 0.
  const std::vector<win::ListColumn> columns = win::ListColumns(view->List());
  ASSERT_EQ(columns.size(), 4u);
  EXPECT_EQ(columns[0].width, 1);
  EXPECT_EQ(columns[1].width, 80);
  EXPECT_EQ(columns[2].width, 210);
  EXPECT_EQ(columns[3].width, 210);
  EXPECT_EQ(U16ToMb(columns[3].text), "Text 10028");
  EXPECT_EQ(COLORREF(SendMessageW(view->List(), LVM_GETBKCOLOR, 0, 0)), kLayoutBackground);
  EXPECT_EQ(view->CurrentSheetSettings(), (SheetSettings{0, 0, -1, 0, 9}));
  // The frame is 820 x 700 on this desktop; the layout tools are shown.
  RECT f{};
  GetWindowRect(frame->Hwnd(), &f);
  EXPECT_EQ(f.right - f.left, 820);
  EXPECT_EQ(f.bottom - f.top, 700);
  EXPECT_TRUE(GetWindowLongPtrW(frame->Combo(0), GWL_STYLE) & WS_VISIBLE);
  // A desktop narrower than 820 or lower than 700: 800 x 600 at (0, 0).
  SetWindowPos(frame->Hwnd(), nullptr, 40, 30, 0, 0, SWP_NOZORDER | SWP_NOSIZE);
  SetScreenSize(1024, 680);
  view.reset();
  MakeView();
  GetWindowRect(frame->Hwnd(), &f);
  EXPECT_EQ(f.left, 0);
  EXPECT_EQ(f.top, 0);
  EXPECT_EQ(f.right - f.left, 800);
  EXPECT_EQ(f.bottom - f.top, 600);
  // The status line from text 10013.
  WCHAR status[64] = {};
  GetWindowTextW(Item(kLayoutStatus), status, 64);
  EXPECT_EQ(U16ToMb(status), "Text 10013");
}

TEST_F(LayoutViewTest, TreeRowsAndCutBack) {
  MakeView({P{.job = 1}, P{.job = 1}, P{}, P{}, P{}});
  // The tree: the job with its two pages, the three single pages.
  CMultiTree& t = view->Tree();
  const HTREEITEM root = view->GetRootItem();
  std::vector<HTREEITEM> top;
  for (HTREEITEM i = reinterpret_cast<HTREEITEM>(SendMessageW(t.Hwnd(), TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(root)));
       i; i = reinterpret_cast<HTREEITEM>(SendMessageW(t.Hwnd(), TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(i))))
    top.push_back(i);
  ASSERT_EQ(top.size(), 4u);
  EXPECT_TRUE(t.IsJobItem(top[0]));
  CCombinedJob* c = doc->GetCombinedJob();
  EXPECT_EQ(ItemOf(c->GetFirstNode()->GetKey()), top[0]);
  EXPECT_EQ(t.GetParentItem(Key(c->GetFirstPage())), top[0]);
  EXPECT_EQ(Rows(), 5);
  EXPECT_EQ(Cell(4, 0), "5");
  EXPECT_EQ(Cell(0, 1), "Text 10110");  // A4's name
  // Three single pages go: two rows stay, with their numbers.
  for (int i = 0; i < 3; ++i) c->DeleteNode(c->GetNextTopNode(c->GetFirstNode())->GetKey());
  view->RebuildSheetList();
  EXPECT_EQ(Rows(), 2);
  EXPECT_EQ(Cell(0, 0), "1");
  EXPECT_EQ(Cell(1, 0), "2");
}

TEST_F(LayoutViewTest, CellsDrawnAfterEachSubItem) {
  MakeView({P{}, P{.duplex = 1}});
  // The list's own paint: row 0 a one-sided sheet (a white A4 sheet in the
  // front cell), row 1 two-sided with an empty back (white, light grey inside).
  const RECT front = CellRect(0, 2), back = CellRect(1, 3);
  EXPECT_EQ(front.bottom - front.top, kSheetRowHeight);
  EXPECT_EQ(Pixel(POINT{front.left + 105, front.top + 75}), RGB(255, 255, 255));
  EXPECT_EQ(Pixel(POINT{front.left + 3, front.top + 3}), kLayoutBackground);
  EXPECT_EQ(Pixel(POINT{back.left + 105, back.top + 75}), kLayoutLightGrey);
  // A page with its preview: the thumbnail shows the preview's colour, in a
  // selection frame once the page is selected (the highlight refresh).
  const fs::path cmb = MapPath(doc->WorkFolderPath()) / "CMB_FOLDER";
  fs::create_directories(cmb);
  const std::vector<uint8_t> bmp = SolidBmp(21, 30, RGB(200, 40, 100));
  std::ofstream(cmb / "first.bmp", std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));
  CPageData* first = doc->GetCombinedJob()->GetFirstPage();
  JobFileNames names = first->FileNames();
  names.third = u"first.bmp";
  first->SetFileNames(&names);
  RECT thumb{};
  const POINT corner{front.left, front.top};
  GetPageThumbRect(&corner, &thumb, *first, *doc->GetCombinedJob(), 1);
  EXPECT_EQ(Pixel(POINT{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2}), RGB(200, 40, 100));
  view->Tree().SetItemState(Key(first), TVIS_SELECTED, TVIS_SELECTED);
  view->RedrawVisibleCells(false);
  EXPECT_TRUE(first->IsDrawnSelected());
  fs::remove_all(cmb);
  // A click never leaves a row selected.
  ClickList(POINT{front.left + 105, front.top + 75});
  EXPECT_EQ(SendMessageW(view->List(), LVM_GETSELECTEDCOUNT, 0, 0), 0);
}

TEST_F(LayoutViewTest, ClicksOnThumbnails) {
  MakeView({P{.pps = 2, .duplex = 0}, P{.pps = 2, .duplex = 0}, P{.paper = 8, .orientation = 1}});
  CCombinedJob* c = doc->GetCombinedJob();
  const std::vector<CPageData*> p = Pages(*c);
  // The second page's slot of the 2-up sheet: its thumbnail's centre.
  SheetHit hit;
  hit.position = 2;
  ASSERT_TRUE(FindPageAtCellPosition(c, 0, 2, &hit));
  RECT cell = CellRect(0, 2), slot{};
  POINT at{cell.left, cell.top};
  GetPageThumbRect(&at, &slot, *p[1], *c, 2);
  const POINT second{(slot.left + slot.right) / 2, (slot.top + slot.bottom) / 2};
  ClickList(second);
  EXPECT_TRUE(view->ListHasFocus());
  EXPECT_FALSE(view->CanMoveSelection());  // not while the list has the focus
  EXPECT_EQ(view->Tree().GetFirstSelectedItem(), Key(p[1]));
  EXPECT_EQ(view->Tree().GetSelectedCount(), 1);
  EXPECT_EQ(view->Tree().GetItemState(Key(p[1]), TVIS_FOCUSED), UINT(TVIS_FOCUSED));
  EXPECT_EQ(view->CurrentSheetSettings().pagesPerSheet, 2);
  EXPECT_EQ(view->CurrentSheetSettings().paperSize, 9);
  EXPECT_EQ(view->LastHitRow(), 0);
  EXPECT_EQ(view->LastHitColumn(), 2);
  // A page item: the document's mask without 0x3E, with 0x5B00 and 0x2000.
  EXPECT_EQ(frame->UIFlags(), int((doc->GetCommandMask(&view->Tree()) & ~0x3Eu) | 0x5B00 | 0x2000));
  EXPECT_TRUE(frame->IsCommand32807Enabled());
  EXPECT_EQ(frame->GetSecondComboData(), 2);
  // The empty back of the one-sided A3 sheet: no page, nothing selected.
  const RECT empty = CellRect(1, 3);
  ClickList(POINT{empty.left + 105, empty.top + 75});
  EXPECT_EQ(view->CurrentSheetSettings(), kNoSheetSettings);
  EXPECT_EQ(view->Tree().GetSelectedCount(), 0);
  EXPECT_EQ(frame->UIFlags(), 0);
  // Column 1 changes nothing.
  SendMessageW(view->List(), LVM_SETCOLUMNWIDTH, 0, 40);
  SendMessageW(view->List(), LVM_SETCOLUMNWIDTH, 1, 80);
  TreeClick(nullptr);
  view->Tree().SetItemState(Key(p[2]), TVIS_SELECTED, TVIS_SELECTED);
  const RECT paper = CellRect(1, 1);
  ClickList(POINT{paper.left + 5, paper.top + 5});
  EXPECT_EQ(view->Tree().GetFirstSelectedItem(), Key(p[2]));
}

TEST_F(LayoutViewTest, TreeClicksSettingsAndMasks) {
  MakeView({P{.pps = 1, .paper = 9}, P{.pps = 2, .paper = 8}, P{.pps = 2, .paper = 8, .job = 1},
            P{.pps = 2, .paper = 8, .job = 1}});
  CCombinedJob* c = doc->GetCombinedJob();
  const std::vector<CPageData*> p = Pages(*c);
  CMultiTree& t = view->Tree();
  const HTREEITEM jobItem = t.GetParentItem(Key(p[2]));
  SendMessageW(t.Hwnd(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(jobItem));
  EXPECT_TRUE(c->GetFirstNode()->GetNext()->GetNext()->GetFlags() & kNodeExpanded);
  // Two pages of different pages per sheet and papers: 32807 off, the
  // paper choice shows the mixed code (no entry chosen).
  SelectOnly({Key(p[0]), Key(p[1])});
  TreeClick(Key(p[1]));
  EXPECT_FALSE(frame->IsCommand32807Enabled());
  int32_t d = 4, n = -1, paper = 259;
  view->GetCommonSettings(&d, &n, &paper);
  EXPECT_EQ(paper, 257);
  EXPECT_EQ(n, -2);
  EXPECT_EQ(d, 0);
  EXPECT_EQ(frame->GetThirdComboData(), -1);
  // The first selected item's settings: all five of a top-level page.
  EXPECT_EQ(view->CurrentSheetSettings(), (SheetSettings{0, 1, 4, 1, 9}));
  // Two pages of one kind: 32807 on, the choices show their values.
  SelectOnly({Key(p[1]), Key(p[2])});
  TreeClick(Key(p[2]));
  EXPECT_TRUE(frame->IsCommand32807Enabled());
  EXPECT_EQ(frame->GetThirdComboData(), 8);
  EXPECT_EQ(frame->GetSecondComboData(), 2);
  // A page inside a job: duplex, pages per sheet and paper only.
  SelectOnly({Key(p[2])});
  TreeClick(Key(p[2]));
  EXPECT_EQ(view->CurrentSheetSettings(), (SheetSettings{0, 2, -1, 0, 8}));
  // Both pages of the job selected: the job item follows.
  SelectOnly({Key(p[2]), Key(p[3])});
  TreeClick(Key(p[3]));
  EXPECT_TRUE(t.GetItemState(jobItem, TVIS_SELECTED) & TVIS_SELECTED);
  // The root selects every top-level item.
  SelectOnly({view->GetRootItem()});
  TreeClick(view->GetRootItem());
  EXPECT_EQ(t.GetSelectedCount() - 1, 3 + 2);  // the root, three top-level items, the job's two pages
  EXPECT_TRUE(t.GetItemState(Key(p[0]), TVIS_SELECTED));
  EXPECT_TRUE(t.GetItemState(Key(p[3]), TVIS_SELECTED));
  // A collapsed job marks its pages as not drawn selected.
  p[2]->SetDrawnSelected(true);
  SendMessageW(t.Hwnd(), TVM_EXPAND, TVE_COLLAPSE, reinterpret_cast<LPARAM>(jobItem));
  EXPECT_FALSE(p[2]->IsDrawnSelected());
  EXPECT_FALSE(c->GetFirstNode()->GetNext()->GetNext()->GetFlags() & kNodeExpanded);
}

// A hand's click on the tree's root: the tree's notification names the
// clicked item, and the root selects every top-level item.
TEST_F(LayoutViewTest, ClickOnTheRootSelectsTheTopLevel) {
  MakeView({P{}, P{}});
  const HWND t = view->Tree().Hwnd();
  RECT r{};
  ASSERT_TRUE(TreeView_GetItemRect(t, view->GetRootItem(), &r, TRUE));
  const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  PostMessageW(t, WM_LBUTTONUP, 0, at);
  SendMessageW(t, WM_LBUTTONDOWN, MK_LBUTTON, at);
  EXPECT_EQ(view->Tree().GetSelectedCount(), 3);
  for (const CPageData* p : Pages(*doc->GetCombinedJob()))
    EXPECT_EQ(view->Tree().GetItemState(Key(p), TVIS_SELECTED), UINT(TVIS_SELECTED));
  EXPECT_FALSE(view->ListHasFocus());
}

TEST_F(LayoutViewTest, TabEnterAndButtons) {
  MakeView({P{}});
  auto tab = [&](int from, bool back) {
    SetFocus(Item(from));
    if (back) view->PreTranslateMessage(MSG{Item(from), WM_KEYDOWN, VK_SHIFT, 0, 0, {}});
    MSG m{Item(from), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    EXPECT_TRUE(view->PreTranslateMessage(m));
    if (back) view->PreTranslateMessage(MSG{Item(from), WM_KEYUP, VK_SHIFT, 0, 0, {}});
    return GetDlgCtrlID(GetFocus());
  };
  EXPECT_EQ(tab(kToListButton, false), kCurrentViewButton);
  EXPECT_EQ(tab(kLayoutPrint, false), kQuickSave);
  EXPECT_EQ(tab(kLayoutTree, false), kToListButton);
  EXPECT_EQ(tab(kToListButton, true), kQuickLoad);
  EnableWindow(Item(kQuickSave), FALSE);
  EXPECT_EQ(tab(kLayoutPrint, false), kQuickLoad);
  EnableWindow(Item(kQuickLoad), FALSE);
  EXPECT_EQ(tab(kLayoutPrint, false), kToListButton);
  EXPECT_EQ(tab(kToListButton, true), kLayoutPrint);
  EXPECT_EQ(tab(kQuickLoad, true), kLayoutPrint);
  // Enter: quick save runs and the key goes on; the switch consumes it.
  view->UpdateArchiveButtons();
  EXPECT_TRUE(IsWindowEnabled(Item(kQuickSave)));
  SetFocus(Item(kQuickSave));
  EXPECT_FALSE(view->PreTranslateMessage(MSG{Item(kQuickSave), WM_KEYDOWN, VK_RETURN, 0, 0, {}}));
  SetFocus(Item(kToListButton));
  EXPECT_TRUE(view->PreTranslateMessage(MSG{Item(kToListButton), WM_KEYDOWN, VK_RETURN, 0, 0, {}}));
  EXPECT_EQ(ops.calls, (std::vector<std::string>{"save ZVCJ zvCombinedJob", "list"}));
  // An arrow key in the tree: the next message refreshes the mask and is
  // consumed.
  NMTVKEYDOWN key{};
  key.hdr = NMHDR{view->Tree().Hwnd(), UINT_PTR(kLayoutTree), TVN_KEYDOWN};
  key.wVKey = 0x28;
  SendMessageW(view->Hwnd(), WM_NOTIFY, kLayoutTree, reinterpret_cast<LPARAM>(&key));
  frame->SetUIFlags(12345);
  EXPECT_TRUE(view->PreTranslateMessage(MSG{Item(kLayoutTree), WM_MOUSEMOVE, 0, 0, 0, {}}));
  EXPECT_EQ(frame->UIFlags(), int(doc->GetCommandMask(&view->Tree())));
  // F2 with only the root selected edits the root's label.
  view->Tree().SelectAll(false);
  view->Tree().SetItemState(view->GetRootItem(), TVIS_SELECTED, TVIS_SELECTED);
  key.wVKey = 0x71;
  SendMessageW(view->Hwnd(), WM_NOTIFY, kLayoutTree, reinterpret_cast<LPARAM>(&key));
  EXPECT_NE(SendMessageW(view->Tree().Hwnd(), TVM_GETEDITCONTROL, 0, 0), 0);
  SendMessageW(view->Tree().Hwnd(), TVM_ENDEDITLABELNOW, TRUE, 0);
  EXPECT_FALSE(view->PreTranslateMessage(MSG{Item(kLayoutTree), WM_MOUSEMOVE, 0, 0, 0, {}}));  // F2 is no arrow
  // Quick load stays disabled until the kept combined job exists.
  EXPECT_FALSE(IsWindowEnabled(Item(kQuickLoad)));
  const fs::path kept = MapPath(doc->WorkFolderPath()) / "ZVCJ";
  fs::create_directories(kept);
  view->UpdateArchiveButtons();
  EXPECT_FALSE(IsWindowEnabled(Item(kQuickLoad)));  // the folder alone
  std::ofstream(kept / "zvCombinedJob") << "kept";
  view->UpdateArchiveButtons();
  EXPECT_TRUE(IsWindowEnabled(Item(kQuickLoad)));
  fs::remove_all(kept);
  // Print: enabled with a node.
  view->UpdatePrintButton();
  EXPECT_TRUE(IsWindowEnabled(Item(kLayoutPrint)));
}

TEST_F(LayoutViewTest, BrushesLiveWithTheView) {
  MakeView();
  const HBRUSH background = view->Brushes()->background, black = view->BlackBrush();
  LOGBRUSH lb{};
  ASSERT_NE(GetObjectW(background, sizeof lb, &lb), 0);
  EXPECT_EQ(lb.lbColor, kLayoutBackground);
  ASSERT_NE(GetObjectW(black, sizeof lb, &lb), 0);
  EXPECT_EQ(lb.lbColor, RGB(0, 0, 0));
  view.reset();
  EXPECT_EQ(GetObjectW(background, sizeof lb, &lb), 0);
  EXPECT_EQ(GetObjectW(black, sizeof lb, &lb), 0);
}

// The whole program: 1012 of the job list view makes the layout view in the
// frame's first pane for the same document, 1011 of the layout view brings
// the job list view back.
TEST_F(LayoutViewTest, SwitchBothWays) {
  COrleskApp whole;
  ASSERT_EQ(whole.InitInstance("ZV Test Driver,ZV Test,switch"), COrleskApp::Start::Started);
  const HWND f = whole.MainFrame()->Hwnd();
  auto pump = [&] {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (whole.PreTranslateMessage(m)) continue;
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  };
  ASSERT_NE(whole.View(), nullptr);
  SendMessageW(whole.View()->Hwnd(), WM_COMMAND, MAKEWPARAM(kLayoutSwitch, BN_CLICKED), 0);
  pump();
  ASSERT_NE(whole.LayoutView(), nullptr);
  EXPECT_EQ(whole.View(), nullptr);
  EXPECT_EQ(GetDlgItem(f, int(kViewId)), whole.LayoutView()->Hwnd());
  EXPECT_TRUE(IsWindowVisible(whole.LayoutView()->Hwnd()));
  EXPECT_EQ(whole.ActiveView(), whole.LayoutView());
  // Again: nothing changes.
  const HWND layout = whole.LayoutView()->Hwnd();
  EXPECT_FALSE(whole.SwitchToView(true));
  // Back by the switch button.
  SendMessageW(layout, WM_COMMAND, MAKEWPARAM(kToListButton, BN_CLICKED), 0);
  pump();
  ASSERT_NE(whole.View(), nullptr);
  EXPECT_EQ(whole.LayoutView(), nullptr);
  EXPECT_FALSE(IsWindow(layout));
  EXPECT_EQ(GetDlgItem(f, int(kViewId)), whole.View()->Hwnd());
}


// ---- The setting choices and the page commands --------------------------------------

// The view with the frame's commands routed to it as the application does.
struct LayoutCommandsTest : LayoutViewTest {
  void Make(const std::vector<P>& pages) {
    MakeView(pages);
    frame->SetCommandHandler(
        [](void* v, UINT id, UINT code) { return static_cast<COrleskView2*>(v)->OnFrameCommand(id, code); },
        view.get());
    doc->GetCombinedJob()->SetModified(false);
  }
  // A choice made in the toolbar's combo box i: its entry chosen, its
  // selection change sent to the toolbar as the combo box sends it.
  void Choose(int i, int value) {
    const HWND combo = frame->Combo(i);
    if (i == 0) frame->SelectFirstCombo(value);
    if (i == 1) frame->SelectSecondCombo(value);
    if (i == 2) frame->SelectThirdCombo(value);
    SendMessageW(frame->ToolBar(), WM_COMMAND, MAKEWPARAM(32782 + i, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
  }
  void Command(UINT id) { SendMessageW(frame->Hwnd(), WM_COMMAND, MAKEWPARAM(id, 0), 0); }
  std::string Model() { return ModelText(doc->GetCombinedJob()); }
  bool Modified() { return doc->GetCombinedJob()->IsModified(); }
  std::vector<CPageData*> All() { return Pages(*doc->GetCombinedJob()); }
};

TEST_F(LayoutCommandsTest, PagesPerSheetChoice) {
  Make({P{.pps = 2}, P{.pps = 2}, P{.pps = 1, .orientation = 2, .order = 6}});
  std::vector<CPageData*> p = All();
  // The value both selected pages have: nothing changes.
  SelectOnly({Key(p[0]), Key(p[1])});
  TreeClick(Key(p[1]));
  Choose(1, 2);
  EXPECT_FALSE(Modified());
  EXPECT_EQ(Rows(), 2);
  // 4 takes the combined job's 4-pages order ("Rev N Order" here).
  doc->GetCombinedJob()->SetFourPageOrder(2);
  Choose(1, 4);
  EXPECT_TRUE(Modified());
  for (int i : {0, 1}) {
    EXPECT_EQ(p[size_t(i)]->GetPagesPerSheet(), 4u);
    EXPECT_EQ(p[size_t(i)]->GetLayoutOrder(), 2u);
  }
  EXPECT_EQ(view->CurrentSheetSettings().layoutOrder, 2);
  EXPECT_TRUE(frame->IsCommand32807Enabled());
  EXPECT_EQ(frame->GetSecondComboData(), 4);
  // 1 for the landscape page: order 6 by the sheet settings' orientation.
  SelectOnly({Key(p[2])});
  TreeClick(Key(p[2]));
  Choose(1, 2);
  EXPECT_EQ(p[2]->GetPagesPerSheet(), 2u);
  const SheetSettings now = view->CurrentSheetSettings();
  EXPECT_EQ(now.pagesPerSheet, 2);
  EXPECT_EQ(now.layoutOrder, now.orientation == 2 ? 6 : 4);
  // No entry chosen: the choices show the selection again.
  SendMessageW(frame->Combo(1), CB_SETCURSEL, WPARAM(-1), 0);
  SendMessageW(frame->ToolBar(), WM_COMMAND, MAKEWPARAM(32783, CBN_SELCHANGE), reinterpret_cast<LPARAM>(frame->Combo(1)));
  EXPECT_EQ(frame->GetSecondComboData(), 2);
}

TEST_F(LayoutCommandsTest, DuplexAndPaperChoices) {
  Make({P{}, P{}, P{.job = 1}, P{.job = 1}});
  std::vector<CPageData*> p = All();
  EXPECT_EQ(Rows(), 4);
  SelectOnly({Key(p[0]), Key(p[1])});
  TreeClick(Key(p[1]));
  Choose(0, 1);
  EXPECT_EQ(p[0]->GetDuplex(), 1u);
  EXPECT_EQ(p[1]->GetDuplex(), 1u);
  EXPECT_EQ(Rows(), 3);  // the two pages on one two-sided sheet
  EXPECT_EQ(frame->GetFirstComboData(), 1);
  // A3 for one page of the job: the job is separated (each page with a copy
  // of the job's files), its other page keeps A4.
  const fs::path cmb = MapPath(doc->WorkFolderPath()) / "CMB_FOLDER";
  fs::create_directories(cmb);
  for (const char* f : {"S.tmp", "P.tmp"}) std::ofstream(cmb / f) << f;
  SendMessageW(view->Tree().Hwnd(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(view->Tree().GetParentItem(Key(p[2]))));
  SelectOnly({Key(p[2])});
  TreeClick(Key(p[2]));
  Choose(2, 8);
  EXPECT_EQ(Model(), "page 1 page 2 page 3 page 4");
  p = All();
  ASSERT_EQ(p.size(), 4u);
  EXPECT_EQ(p[2]->GetPaperSize(), 8u);
  EXPECT_EQ(p[3]->GetPaperSize(), 9u);
  EXPECT_EQ(Cell(2, 1), "Text 10110");  // A4's name on the fourth page's row
  EXPECT_NE(Cell(1, 1), Cell(2, 1));    // A3's on the third's
  EXPECT_EQ(view->Tree().GetSelectedCount(), 1);
  EXPECT_EQ(frame->GetThirdComboData(), 8);
  fs::remove_all(cmb);
}

TEST_F(LayoutCommandsTest, Delete) {
  // Deleting a job's last page deletes its item; the root stays.
  Make({P{.job = 1}, P{}, P{}});
  std::vector<CPageData*> p = All();
  const HTREEITEM job = view->Tree().GetParentItem(Key(p[0]));
  SendMessageW(view->Tree().Hwnd(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(job));
  SelectOnly({Key(p[0])});
  Command(32773);
  EXPECT_EQ(Model(), "page 2 page 3");
  RECT gone{};
  EXPECT_FALSE(TreeView_GetItemRect(view->Tree().Hwnd(), job, &gone, TRUE));
  EXPECT_EQ(SendMessageW(view->Tree().Hwnd(), TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(view->GetRootItem())),
            reinterpret_cast<LRESULT>(Key(p[1])));
  EXPECT_EQ(Rows(), 2);
  EXPECT_TRUE(Modified());
  EXPECT_EQ(view->Tree().GetSelectedCount(), 0);
  // The root with the others (menu 129's Delete): all but the root go.
  SelectOnly({view->GetRootItem(), Key(p[1]), Key(p[2])});
  Command(32789);
  EXPECT_EQ(Model(), "");
  EXPECT_EQ(view->Tree().GetRootItem(), view->GetRootItem());
  EXPECT_EQ(Rows(), 0);
  EXPECT_EQ(frame->UIFlags(), 0);  // an empty combined job enables nothing
}

TEST_F(LayoutCommandsTest, MovesKeepOrderAndNeedAContiguousSelection) {
  Make({P{}, P{}, P{}, P{}, P{}});
  std::vector<CPageData*> p = All();
  struct Case {
    std::vector<int> selected;
    UINT command;
    const char* model;
  };
  const Case cases[] = {
      // Three pages to the front keep their order.
      {{2, 3, 4}, 32775, "page 3 page 4 page 5 page 1 page 2"},
      // A gap moves nothing.
      {{0, 2}, 32777, "page 1 page 2 page 3 page 4 page 5"},
      {{0, 1, 3, 4}, 32778, "page 1 page 2 page 3 page 4 page 5"},
      // Two to the end, one back, one forward (the menu's ids).
      {{0, 1}, 32793, "page 3 page 4 page 5 page 1 page 2"},
      {{1, 2}, 32791, "page 1 page 4 page 2 page 3 page 5"},
      {{1, 2, 3, 4}, 32790, "page 2 page 3 page 4 page 5 page 1"},
      // Nothing before the first.
      {{0}, 32776, "page 1 page 2 page 3 page 4 page 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    view.reset();
    doc->OnNewDocument();
    Make({P{}, P{}, P{}, P{}, P{}});
    p = All();
    view->Tree().SelectAll(false);
    for (int i : c.selected) view->Tree().SetItemState(Key(p[size_t(i)]), TVIS_SELECTED, TVIS_SELECTED);
    Command(c.command);
    EXPECT_EQ(Model(), c.model);
    EXPECT_EQ(view->Tree().GetSelectedCount(), int(c.selected.size()));
    const bool moved = std::string(c.model) != "page 1 page 2 page 3 page 4 page 5";
    EXPECT_EQ(Modified(), moved);
    // The rows follow the new order.
    EXPECT_EQ(All().front()->GetSheetNumber(), 0);
  }
}

TEST_F(LayoutCommandsTest, ContiguousSelection) {
  Make({P{}, P{}, P{}, P{}, P{}, P{}});
  const std::vector<CPageData*> p = All();
  const std::pair<std::vector<int>, bool> cases[] = {
      {{3}, true},          {{1, 2}, true},       {{1, 3}, false},       {{0, 1, 2}, true},
      {{0, 2, 3}, false},   {{0, 1, 3}, false},   {{1, 2, 3, 4}, true},  {{0, 1, 2, 4}, false},
      {{0, 2, 3, 4}, false}, {{0, 1, 2, 3, 4, 5}, true}, {{0, 1, 2, 3, 5}, false},
  };
  for (const auto& [selected, contiguous] : cases) {
    view->Tree().SelectAll(false);
    for (int i : selected) view->Tree().SetItemState(Key(p[size_t(i)]), TVIS_SELECTED, TVIS_SELECTED);
    EXPECT_EQ(view->IsContiguousSelection(view->Tree().GetFirstSelectedItem(), view->Tree().GetLastSelectedItem()),
              contiguous)
        << selected.size() << " items from " << selected.front();
  }
}

TEST_F(LayoutCommandsTest, RotationsComeBack) {
  Make({P{}, P{.job = 1}, P{.job = 1}});
  const std::vector<CPageData*> p = All();
  const uint32_t flag = p[0]->GetRotationFlag();
  SelectOnly({Key(p[0])});
  std::vector<int32_t> right;
  for (int i = 0; i < 4; ++i) {
    Command(i % 2 ? 32802 : 32781);
    right.push_back(int32_t(p[0]->GetRotation()));
  }
  EXPECT_EQ(right, (std::vector<int32_t>{90, 180, -90, 0}));
  EXPECT_EQ(p[0]->GetRotationFlag(), flag);
  EXPECT_TRUE(Modified());
  // Left from 0: -90, then 180; a selected job turns all its pages.
  SelectOnly({view->Tree().GetParentItem(Key(p[1]))});
  Command(32780);
  EXPECT_EQ(int32_t(p[1]->GetRotation()), -90);
  EXPECT_EQ(int32_t(p[2]->GetRotation()), -90);
  Command(32806);
  EXPECT_EQ(int32_t(p[2]->GetRotation()), 180);
  EXPECT_EQ(int32_t(p[0]->GetRotation()), 0);
}

TEST_F(LayoutCommandsTest, SeparateAndContextMenus) {
  Make({P{.job = 1}, P{.job = 1}, P{}});
  std::vector<CPageData*> p = All();
  const HTREEITEM job = view->Tree().GetParentItem(Key(p[0]));
  // The job's files, which each separated page gets a copy of.
  const fs::path cmb = MapPath(doc->WorkFolderPath()) / "CMB_FOLDER";
  fs::create_directories(cmb);
  for (const char* f : {"S.tmp", "P.tmp"}) std::ofstream(cmb / f) << f;
  // The tree's context menu on the job: menu 129 owned by the main window;
  // its "Separate to each page" comes back to the view through the frame.
  SelectOnly({job});
  (void)TakeWindowEvents();
  QueueMenuAnswer(10);  // the tenth item
  NMHDR nm{view->Tree().Hwnd(), UINT_PTR(kLayoutTree), NM_RCLICK};
  SendMessageW(view->Hwnd(), WM_NOTIFY, kLayoutTree, reinterpret_cast<LPARAM>(&nm));
  const std::vector<WindowEvent> events = TakeWindowEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].owner, frame->Hwnd());
  EXPECT_EQ(events[0].style, UINT(TPM_RIGHTBUTTON));
  ASSERT_EQ(events[0].items.size(), 14u);
  EXPECT_EQ(U16ToMb(events[0].items[9]).substr(0, 6), "32794 ");
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  EXPECT_EQ(Model(), "page 1 page 2 page 3");
  EXPECT_EQ(view->Tree().GetSelectedCount(), 2);
  EXPECT_TRUE(Modified());
  EXPECT_EQ(Rows(), 3);
  // The list's context menu selects the page under the pointer first.
  p = All();
  const RECT cell = CellRect(2, 2);
  const LPARAM at = MAKELPARAM(cell.left + 105, cell.top + 75);
  QueueMenuAnswer(0);
  PostMessageW(view->List(), WM_RBUTTONUP, 0, at);
  SendMessageW(view->List(), WM_RBUTTONDOWN, MK_RBUTTON, at);
  EXPECT_TRUE(view->ListHasFocus());
  EXPECT_EQ(view->Tree().GetFirstSelectedItem(), Key(p[2]));
  EXPECT_EQ(view->Tree().GetSelectedCount(), 1);
  EXPECT_EQ(TakeWindowEvents().size(), 1u);
  fs::remove_all(cmb);
}


// ---- Drag and drop ---------------------------------------------------------------

namespace dnd {

// Where a drop lands in a slot: its left or right, upper or lower half, or
// its middle.
enum class Half { Left, Right, Upper, Lower, Middle };

struct LayoutDragTest : LayoutViewTest {
  // The rectangle of position 1 to 4 of a sheet side, as the cells draw it
  // (an empty back side takes its front's layout).
  RECT Slot(int row, int column, int position) {
    SheetHit h;
    h.position = -1;
    CCombinedJob* c = doc->GetCombinedJob();
    if (!FindPageAtCellPosition(c, row, column, &h)) {
      EXPECT_TRUE(FindPageAtCellPosition(c, row, 2, &h));
    }
    const RECT cell = CellRect(row, column);
    const POINT at{cell.left, cell.top};
    RECT r{};
    GetPageThumbRect(&at, &r, *h.page, *c, position);
    return r;
  }
  static POINT In(const RECT& r, Half half) {
    const LONG w = r.right - r.left, h = r.bottom - r.top, mx = (r.left + r.right) / 2, my = (r.top + r.bottom) / 2;
    switch (half) {
      case Half::Left: return POINT{r.left + w / 4, my};
      case Half::Right: return POINT{r.right - w / 4, my};
      case Half::Upper: return POINT{mx, r.top + h / 4};
      case Half::Lower: return POINT{mx, r.bottom - h / 4};
      case Half::Middle: break;
    }
    return POINT{mx, my};
  }
  // The middle of a page's own slot.
  POINT On(const CPageData* p) {
    return In(Slot(p->GetSheetNumber(), (p->GetPageFlags() & kPageLinked) ? 3 : 2, int(p->GetSheetPosition()) + 1),
              Half::Middle);
  }
  CPageData* Page(int i) { return Pages(*doc->GetCombinedJob())[size_t(i)]; }
  // The list's begin-drag notification at a point of its client area.
  void BeginThumbnailDrag(POINT pt) {
    NMLISTVIEW nm{};
    nm.hdr = NMHDR{view->List(), UINT_PTR(kSheetList), LVN_BEGINDRAG};
    LVHITTESTINFO hit{};
    hit.pt = pt;
    SendMessageW(view->List(), LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit));
    nm.iItem = hit.iItem;
    nm.ptAction = pt;
    SendMessageW(view->Hwnd(), WM_NOTIFY, kSheetList, reinterpret_cast<LPARAM>(&nm));
  }
  // A mouse message to the view (which holds the capture) at a point of a
  // child's client area.
  void Mouse(UINT msg, HWND child, POINT pt) {
    ClientToScreen(child, &pt);
    ScreenToClient(view->Hwnd(), &pt);
    SendMessageW(view->Hwnd(), msg, msg == WM_MOUSEMOVE ? MK_LBUTTON : 0, MAKELPARAM(WORD(pt.x), WORD(pt.y)));
  }
  void MoveInList(POINT pt) { Mouse(WM_MOUSEMOVE, view->List(), pt); }
  void DropInList(POINT pt) { Mouse(WM_LBUTTONUP, view->List(), pt); }
  // The list's own picture as it stands, without painting it again.
  COLORREF Shown(POINT pt) {
    HDC dc = CreateSurfaceDC(WindowSurface(view->List()));
    const COLORREF c = GetPixel(dc, pt.x, pt.y) & 0xFFFFFF;
    DeleteDC(dc);
    return c;
  }
  int TopRow() { return int(SendMessageW(view->List(), LVM_GETTOPINDEX, 0, 0)); }
  void MakeShownView(const std::vector<P>& pages) {
    MakeView(pages);
    ShowWindow(frame->Hwnd(), SW_SHOW);
    UpdateWindow(frame->Hwnd());
  }
};

constexpr P kOne{}, kOneDuplex{.duplex = 1}, kTwo{.pps = 2}, kTwoDuplex{.pps = 2, .duplex = 1};
constexpr int kRoot = -1, kNoDrop = -2;

TEST_F(LayoutDragTest, DropFlagsFromThePointer) {
  struct Case {
    const char* what;
    std::vector<P> pages;
    int dragged;
    int row, column, position;
    Half half;
    uint32_t flags;  // 0: nothing handed to the document
    int target;      // the target page, kRoot or kNoDrop
  } cases[] = {
      {"behind a page (its right half)", {kOne, kOne, kOne}, 2, 0, 2, 1, Half::Right, 0x02, 0},
      {"before the first page of a front side", {kOne, kOne, kOne}, 2, 1, 2, 1, Half::Left, 0x22, 0},
      {"before the first page of the first sheet: behind the root", {kOne, kOne, kOne}, 2, 0, 2, 1, Half::Left,
       0x22, kRoot},
      {"before the first page of a back side", {kOneDuplex, kOneDuplex, kOneDuplex, kOneDuplex}, 0, 1, 3, 1,
       Half::Left, 0x2A, 2},
      {"before the second page of a sheet", {kTwo, kTwo, kTwo, kTwo}, 0, 1, 2, 2, Half::Left, 0x02, 2},
      {"an empty slot of a front side", {kTwo, kTwo, kTwo}, 0, 1, 2, 2, Half::Middle, 0x06, 2},
      {"an empty slot of a back side", {kTwoDuplex, kTwoDuplex, kTwoDuplex}, 0, 0, 3, 2, Half::Middle, 0x0E, 2},
      {"an empty back side", {kOneDuplex, kOneDuplex, kOneDuplex}, 0, 1, 3, 1, Half::Middle, 0x1E, 2},
      {"a 4-up page in the reversed-N order: its lower half is behind it",
       {kOne, P{.pps = 4, .order = 2}, P{.pps = 4, .order = 2}, P{.pps = 4, .order = 2}}, 0, 1, 2, 1, Half::Lower,
       0x02, 1},
      {"its own place", {kOne, kOne, kOne}, 1, 1, 2, 1, Half::Left, 0, kNoDrop},
      {"outside the sheet's columns", {kOne, kOne, kOne}, 1, 0, 1, 1, Half::Middle, 0, kNoDrop},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    view.reset();
    doc = std::make_unique<COrleskDoc>(shared->Context(), nullptr);
    doc->OnNewDocument();
    MakeShownView(c.pages);
    const CPageData* dragged = Page(c.dragged);
    const HTREEITEM target = c.target == kRoot ? view->GetRootItem() : c.target >= 0 ? Key(Page(c.target)) : nullptr;
    BeginThumbnailDrag(On(dragged));
    ASSERT_TRUE(view->ThumbnailDragging());
    EXPECT_EQ(view->Tree().GetFirstSelectedItem(), Key(dragged)) << "the dragged page alone selected";
    const POINT at = c.column == 1 ? POINT{CellRect(c.row, 1).left + 5, CellRect(c.row, 1).top + 40}
                                   : In(Slot(c.row, c.column, c.position), c.half);
    MoveInList(at);
    DropInList(at);
    EXPECT_FALSE(view->ThumbnailDragging());
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(ImageList_GetDragImage(nullptr, nullptr), nullptr);
    EXPECT_EQ(view->LastDropFlags(), c.flags);
    EXPECT_EQ(view->LastDropTarget(), target);
  }
}

TEST_F(LayoutDragTest, DropBeforeTheFirstSheetMovesThePageToTheFront) {
  MakeShownView({kOne, kOne, kOne});
  CPageData *a = Page(0), *b = Page(1), *c = Page(2);
  BeginThumbnailDrag(On(c));
  const POINT at = In(Slot(0, 2, 1), Half::Left);
  MoveInList(at);
  DropInList(at);
  EXPECT_EQ(Pages(*doc->GetCombinedJob()), (std::vector<CPageData*>{c, a, b}));
  EXPECT_TRUE(doc->GetCombinedJob()->IsModified());
  EXPECT_EQ(Rows(), 3);
  EXPECT_EQ(c->GetSheetNumber(), 0);
  EXPECT_EQ(view->Tree().GetFirstSelectedItem(), ItemOf(c->GetKey())) << "the moved page selected again";
  EXPECT_EQ(CursorId(GetCursor()), 32512);
}

TEST_F(LayoutDragTest, TheSecondHalfOfThePageBeforeJoinsItsSheet) {
  // A 2-up page alone on its sheet, a 1-up page after it: dropped into the
  // right half of the 2-up page, the 1-up page takes its layout and joins
  // its sheet; nothing is moved.
  MakeShownView({kTwo, kOne});
  CPageData *a = Page(0), *b = Page(1);
  ASSERT_EQ(Rows(), 2);
  BeginThumbnailDrag(On(b));
  const POINT at = In(Slot(0, 2, 1), Half::Right);
  MoveInList(at);
  DropInList(at);
  EXPECT_EQ(view->LastDropFlags(), 0u);
  EXPECT_EQ(Pages(*doc->GetCombinedJob()), (std::vector<CPageData*>{a, b}));
  EXPECT_EQ(b->GetPagesPerSheet(), 2u);
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(b->GetSheetNumber(), 0);
  EXPECT_EQ(b->GetSheetPosition(), 1u);
  EXPECT_EQ(view->Tree().GetFirstSelectedItem(), ItemOf(b->GetKey()));
}

TEST_F(LayoutDragTest, InsertionBarAndSlotFrame) {
  MakeShownView({kOne, kOne, kOne});
  BeginThumbnailDrag(On(Page(2)));
  const RECT s = Slot(0, 2, 1);
  const LONG my = (s.top + s.bottom) / 2;
  // The right half: a 2-pixel bar just right of the slot, the arrow.
  MoveInList(In(s, Half::Right));
  EXPECT_EQ(view->ThumbnailDragState().targetKey, Page(0)->GetKey());
  EXPECT_TRUE(view->ThumbnailDragState().after);
  EXPECT_TRUE(view->ThumbnailDragState().beside);
  EXPECT_EQ(Shown(POINT{s.right + 1, my}), RGB(0, 0, 0));
  EXPECT_EQ(Shown(POINT{s.right + 2, my}), RGB(0, 0, 0));
  EXPECT_EQ(CursorId(GetCursor()), 32512);
  // The left half: that bar erased with the list's background (a 1-up
  // sheet), a new one left of the slot.
  MoveInList(In(s, Half::Left));
  EXPECT_FALSE(view->ThumbnailDragState().after);
  EXPECT_EQ(Shown(POINT{s.right + 1, my}), kLayoutBackground);
  EXPECT_EQ(Shown(POINT{s.left - 2, my}), RGB(0, 0, 0));
  // Over the row-number column: no target, the "no" cursor; the bar stays
  // until the list is drawn again.
  MoveInList(POINT{CellRect(0, 0).left + 5, my});
  EXPECT_EQ(CursorId(GetCursor()), 32648);
  EXPECT_EQ(Shown(POINT{s.left - 2, my}), RGB(0, 0, 0));
  DropInList(POINT{CellRect(0, 0).left + 5, my});
  EXPECT_EQ(view->LastDropFlags(), 0u);
  EXPECT_EQ(Pixel(POINT{s.left - 2, my}), kLayoutBackground);
}

TEST_F(LayoutDragTest, FourUpReversedNGivesAHorizontalBar) {
  MakeShownView({kOne, P{.pps = 4, .order = 2}, P{.pps = 4, .order = 2}, P{.pps = 4, .order = 2}});
  BeginThumbnailDrag(On(Page(0)));
  const RECT s = Slot(1, 2, 1);
  const LONG mx = (s.left + s.right) / 2;
  MoveInList(In(s, Half::Lower));
  EXPECT_FALSE(view->ThumbnailDragState().beside);
  EXPECT_TRUE(view->ThumbnailDragState().after);
  EXPECT_EQ(Shown(POINT{mx, s.bottom + 1}), RGB(0, 0, 0));
  MoveInList(In(s, Half::Upper));
  EXPECT_FALSE(view->ThumbnailDragState().after);
  EXPECT_EQ(Shown(POINT{mx, s.top - 2}), RGB(0, 0, 0));
  // The bar below erased with white: it lay on a sheet of several pages.
  EXPECT_EQ(Shown(POINT{mx, s.bottom + 1}), RGB(255, 255, 255));
  // The right half of the slot counts as before: the vertical half decides.
  MoveInList(POINT{s.right - 2, s.top + 2});
  EXPECT_FALSE(view->ThumbnailDragState().after);
  DropInList(POINT{s.right - 2, s.top + 2});
}

TEST_F(LayoutDragTest, EmptySlotFrameOnlyForTheSameColourMode) {
  // Row 0: a monochrome 2-up page with its second slot empty (an A3 page
  // closes the sheet); row 1 a colour one.
  for (int colour : {1, 2}) {
    SCOPED_TRACE(colour);
    view.reset();
    doc = std::make_unique<COrleskDoc>(shared->Context(), nullptr);
    doc->OnNewDocument();
    MakeShownView({P{.pps = 2, .colour = colour}, P{.pps = 2, .paper = 8, .colour = 2}});
    BeginThumbnailDrag(On(Page(1)));
    const RECT s = Slot(0, 2, 2);
    MoveInList(In(s, Half::Middle));
    EXPECT_EQ(view->ThumbnailDragState().targetKey, 0u) << "an empty slot";
    EXPECT_EQ(view->ThumbnailDragState().targetPerSheet, 2);
    EXPECT_EQ(CursorId(GetCursor()), 32512) << "a target all the same";
    const COLORREF edge = Shown(POINT{s.left - 1, (s.top + s.bottom) / 2});
    if (colour == 2)
      EXPECT_EQ(edge, RGB(0, 0, 0));
    else
      EXPECT_NE(edge, RGB(0, 0, 0));
    DropInList(In(s, Half::Middle));
  }
}

TEST_F(LayoutDragTest, AutoScrollOnEveryThirdMoveOutsideTheThreeRows) {
  MakeShownView(std::vector<P>(8, kOne));
  BeginThumbnailDrag(On(Page(0)));
  const LONG x = CellRect(0, 0).left + 5;
  auto below = [&] { return POINT{x, CellRect(TopRow(), 0).top + 3 * kSheetRowHeight + 5}; };
  auto inside = [&] { return POINT{x, CellRect(TopRow(), 0).top + kSheetRowHeight + 5}; };
  std::vector<int> tops;
  for (int i = 0; i < 6; ++i) {
    MoveInList(below());
    tops.push_back(TopRow());
  }
  EXPECT_EQ(tops, (std::vector<int>{0, 0, 1, 1, 1, 2}));
  EXPECT_EQ(CursorId(GetCursor()), 32648);
  // A move inside the rows starts the count again.
  MoveInList(below());
  MoveInList(below());
  MoveInList(inside());
  MoveInList(below());
  MoveInList(below());
  EXPECT_EQ(TopRow(), 2);
  MoveInList(below());
  EXPECT_EQ(TopRow(), 3);
  // Above the top row (over the header) it scrolls back up.
  for (int i = 0; i < 3; ++i) MoveInList(POINT{x, CellRect(TopRow(), 0).top - 5});
  EXPECT_EQ(TopRow(), 2);
  DropInList(inside());
}

TEST_F(LayoutDragTest, TreeDragRefusesSelectedItemsAndChildrenOfExpandedSelectedJobs) {
  MakeShownView({P{.job = 1}, P{.job = 1}, kOne, kOne});
  CCombinedJob* c = doc->GetCombinedJob();
  CMultiTree& t = view->Tree();
  const HTREEITEM job = ItemOf(c->GetFirstNode()->GetKey());
  const HTREEITEM pageA = Key(Page(0)), third = Key(Page(2)), fourth = Key(Page(3));
  SendMessageW(t.Hwnd(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(job));
  SelectOnly({job, pageA, Key(Page(1))});
  auto on = [&](HTREEITEM item) {
    RECT r{};
    EXPECT_TRUE(TreeView_GetItemRect(t.Hwnd(), item, &r, TRUE));
    return POINT{r.left + 4, (r.top + r.bottom) / 2};
  };
  NMTREEVIEWW nm{};
  nm.hdr = NMHDR{t.Hwnd(), UINT_PTR(kLayoutTree), TVN_BEGINDRAGW};
  nm.itemNew.hItem = job;
  nm.ptDrag = on(job);
  SendMessageW(view->Hwnd(), WM_NOTIFY, kLayoutTree, reinterpret_cast<LPARAM>(&nm));
  ASSERT_TRUE(view->TreeDragging());
  EXPECT_EQ(GetCapture(), view->Hwnd());
  auto drophilite = [&] {
    return reinterpret_cast<HTREEITEM>(SendMessageW(t.Hwnd(), TVM_GETNEXTITEM, TVGN_DROPHILITE, 0));
  };
  for (HTREEITEM refused : {job, pageA}) {
    Mouse(WM_MOUSEMOVE, t.Hwnd(), on(refused));
    EXPECT_EQ(view->TreeDropTarget(), nullptr);
    EXPECT_EQ(CursorId(GetCursor()), 32648);
    EXPECT_EQ(drophilite(), nullptr);
  }
  Mouse(WM_MOUSEMOVE, t.Hwnd(), on(third));
  EXPECT_EQ(view->TreeDropTarget(), third);
  EXPECT_EQ(CursorId(GetCursor()), 32512);
  EXPECT_EQ(drophilite(), third);
  bool after = false;
  EXPECT_EQ(TreeInsertMark(t.Hwnd(), &after), third);
  EXPECT_TRUE(after);
  Mouse(WM_LBUTTONUP, t.Hwnd(), on(third));
  EXPECT_FALSE(view->TreeDragging());
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(view->LastDropFlags(), 0x01u);
  EXPECT_EQ(view->LastDropTarget(), third);
  EXPECT_EQ(TreeInsertMark(t.Hwnd(), nullptr), nullptr);
  EXPECT_EQ(drophilite(), nullptr);
  EXPECT_EQ(CursorId(GetCursor()), 32512) << "the wait cursor only while the drop ran";
  // The job moved behind the third page and is selected again.
  ASSERT_EQ(c->GetFirstNode()->GetKey(), KeyOf(third));
  EXPECT_EQ(c->GetFirstNode()->GetNext()->GetType(), kJobNode);
  EXPECT_TRUE(t.GetItemState(ItemOf(c->GetFirstNode()->GetNext()->GetKey()), TVIS_SELECTED) & TVIS_SELECTED);
  EXPECT_EQ(c->GetFirstNode()->GetNext()->GetNext()->GetKey(), KeyOf(fourth));
}

TEST_F(LayoutDragTest, ARefusedMoveShowsItsTextAndChangesNothing) {
  MakeShownView({kOne, kOne, kOne});
  SelectOnly({Key(Page(0)), Key(Page(1))});
  doc->GetCombinedJob()->SetModified(false);
  (void)TakeWindowEvents();
  EXPECT_EQ(view->MoveSelectionTo(Key(Page(1)), kDropFromTree), 0);
  int boxes = 0;
  for (const WindowEvent& e : TakeWindowEvents()) {
    if (e.kind != WindowEvent::MessageBox) continue;
    ++boxes;
    EXPECT_EQ(e.text, shared->Context().ui->GetString(10004));
    EXPECT_EQ(e.caption, shared->Context().ui->GetString(10000));
    EXPECT_EQ(e.style & MB_ICONINFORMATION, UINT(MB_ICONINFORMATION));
  }
  EXPECT_EQ(boxes, 1);
  EXPECT_FALSE(doc->GetCombinedJob()->IsModified());
  EXPECT_EQ(view->Tree().GetSelectedCount(), 2);
}

TEST_F(LayoutDragTest, PrevPageItemAndSplittingTheFirstJob) {
  // Separating copies the files the pages name.
  const fs::path cmb = MapPath(doc->WorkFolderPath()) / "CMB_FOLDER";
  fs::create_directories(cmb);
  for (const char* f : {"S.tmp", "P.tmp"}) std::ofstream(cmb / f) << f;
  MakeShownView({P{.job = 1}, P{.job = 1}, kOne});
  CCombinedJob* c = doc->GetCombinedJob();
  const HTREEITEM job = ItemOf(c->GetFirstNode()->GetKey());
  // The first page: the item shown above it (its job's item when the job
  // is expanded); another page: the page before it; a job: none.
  SendMessageW(view->Tree().Hwnd(), TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(job));
  EXPECT_EQ(view->PrevPageItem(Page(0)->GetKey()), job);
  EXPECT_EQ(view->PrevPageItem(Page(2)->GetKey()), Key(Page(1)));
  EXPECT_EQ(view->PrevPageItem(KeyOf(job)), nullptr);
  // Dragging the single page before the first sheet separates the first
  // job, so the page can go in front of its first page.
  SelectOnly({Key(Page(2))});
  SheetHit hit;
  hit.page = Page(0);
  view->SplitFirstJobForDrop(&hit);
  ASSERT_EQ(c->GetNodeCount(), 3);
  EXPECT_NE(c->GetFirstNode()->GetType(), kJobNode);
  EXPECT_EQ(hit.page, c->GetFirstPage());
  EXPECT_EQ(view->PrevPageItem(hit.page->GetKey()), view->GetRootItem());
  // Not when the dragged page is one of the job's pages.
  view.reset();
  doc = std::make_unique<COrleskDoc>(shared->Context(), nullptr);
  doc->OnNewDocument();
  MakeShownView({P{.job = 1}, P{.job = 1}, kOne});
  SendMessageW(view->Tree().Hwnd(), TVM_EXPAND, TVE_EXPAND,
               reinterpret_cast<LPARAM>(ItemOf(doc->GetCombinedJob()->GetFirstNode()->GetKey())));
  SelectOnly({Key(Page(1))});
  hit.page = Page(0);
  view->SplitFirstJobForDrop(&hit);
  EXPECT_EQ(doc->GetCombinedJob()->GetFirstNode()->GetType(), kJobNode);
}

}  // namespace dnd

}  // namespace
}  // namespace zv::arr::test
