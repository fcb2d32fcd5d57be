// Rendering dialogs: the flat look with the fixed measurer, pixels checked
// at places worked out from the template, owner draw through the parent,
// and the PNG read back by ImageMagick's identify.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/icon.h"
#include "platform/gdi/measure.h"
#include "platform/sync/sync.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/render.h"
#include "platform/window/treeview.h"
#include "platform/window/tests/template_writer.h"

namespace {

// Group box (4,4,92,50) = pixels (6,6)-(144,75); inside it a checked and an
// unchecked auto check box; a label; an empty edit; an owner-drawn list.
constexpr WORD kRGroup = 10, kROn = 11, kROff = 12, kRLabel = 13, kREdit = 14, kROwner = 15;

// A template written by hand (8-point dialog face: a dialog unit is 6/4
// pixel across and 11/8 pixel down).
std::vector<BYTE> MakeTemplate() {
  zv_window_test::TemplateWriter t;
  t.Header(DS_SETFONT | WS_POPUP, 6, 0, 0, 160, 80, u"Render");  // 240 x 110 pixels
  t.Item(BS_GROUPBOX, 4, 4, 92, 50, kRGroup, ATOM_BUTTON, {}, u"Group");
  t.Item(BS_AUTOCHECKBOX, 10, 16, 60, 10, kROn, ATOM_BUTTON, {}, u"On");     // (15,22) 90x14
  t.Item(BS_AUTOCHECKBOX, 10, 32, 60, 10, kROff, ATOM_BUTTON, {}, u"Off");   // (15,44) 90x14
  t.Item(SS_LEFT, 100, 4, 56, 8, kRLabel, ATOM_STATIC, {}, u"Label text");  // (150,6) 84x11
  t.Item(WS_BORDER, 4, 60, 60, 12, kREdit, ATOM_EDIT, {}, u"");              // (6,83) 90x17 (16.5)
  t.Item(LBS_OWNERDRAWFIXED, 100, 20, 56, 40, kROwner, ATOM_LISTBOX, {}, u"");  // (150,28) 84x55
  return t.Bytes();
}

std::vector<DRAWITEMSTRUCT> gDrawn;
INT_PTR RenderProc(HWND, UINT msg, WPARAM, LPARAM l) {
  if (msg == WM_MEASUREITEM) {
    reinterpret_cast<MEASUREITEMSTRUCT*>(l)->itemHeight = 15;
    return TRUE;
  }
  if (msg == WM_DRAWITEM) {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    gDrawn.push_back(*di);
    HBRUSH b = CreateSolidBrush(RGB(0, 200, 0));
    FillRect(di->hDC, &di->rcItem, b);
    DeleteObject(b);
    return TRUE;
  }
  return msg == WM_INITDIALOG;
}

class Rendering : public ::testing::Test {
 protected:
  void SetUp() override {
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
    gDrawn.clear();
    bytes_ = MakeTemplate();
    dlg_ = zv::CreateDialogFromBytes(nullptr, bytes_.data(), bytes_.size(), nullptr, RenderProc, 0);
    ASSERT_NE(nullptr, dlg_);
    CheckDlgButton(dlg_, kROn, BST_CHECKED);
    for (const char16_t* e : {u"one", u"two", u"three"})
      SendDlgItemMessageW(dlg_, kROwner, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e));
    ASSERT_TRUE(zv::RenderWindow(dlg_));
    dc_ = zv::CreateSurfaceDC(zv::WindowSurface(dlg_));
  }
  void TearDown() override {
    DeleteDC(dc_);
    DestroyWindow(dlg_);
  }
  COLORREF At(int x, int y) { return GetPixel(dc_, x, y); }
  RECT Rect(int id) {
    RECT r{};
    GetWindowRect(GetDlgItem(dlg_, id), &r);
    POINT p{r.left, r.top};
    ScreenToClient(dlg_, &p);
    return RECT{p.x, p.y, p.x + r.right - r.left, p.y + r.bottom - r.top};
  }
  std::vector<BYTE> bytes_;
  HWND dlg_ = nullptr;
  HDC dc_ = nullptr;
};

TEST_F(Rendering, FixedMeasurerPixels) {
  const COLORREF frame = GetSysColor(COLOR_BTNSHADOW), face = GetSysColor(COLOR_BTNFACE),
                 ink = GetSysColor(COLOR_WINDOWTEXT), white = GetSysColor(COLOR_WINDOW);
  // The group box (6,6)-(144,75): its frame runs through the middle of the
  // 11-pixel caption line (y = 6 + 5), down both sides and along the
  // bottom; its inside keeps the dialog's face.
  EXPECT_EQ(frame, At(6, 40));
  EXPECT_EQ(frame, At(143, 40));
  EXPECT_EQ(frame, At(100, 11));
  EXPECT_EQ(frame, At(100, 74));
  EXPECT_EQ(face, At(100, 60));
  EXPECT_EQ(face, At(3, 3));
  // The caption "Group" at x = 14: 5 cells of 6 pixels over the frame line.
  EXPECT_NE(frame, At(20, 11));
  // Check boxes: a 13-pixel box at the left, vertically centred in the
  // 14-pixel height: (15,22) and (15,44), their marks 3 pixels in.
  EXPECT_EQ(frame, At(15, 22));
  EXPECT_EQ(ink, At(21, 28)) << "the checked box has its mark";
  EXPECT_EQ(white, At(21, 50)) << "the unchecked box has none";
  // The empty edit: white inside its frame, no ink.
  EXPECT_EQ(white, At(50, 92));
  EXPECT_EQ(frame, At(6, 83));

  // Every ink pixel lies inside a control with text.
  std::vector<RECT> withText;
  for (int id : {kRGroup, kROn, kROff, kRLabel}) withText.push_back(Rect(id));
  int inked = 0, stray = 0;
  RECT client{};
  GetClientRect(dlg_, &client);
  for (int y = 0; y < client.bottom; ++y)
    for (int x = 0; x < client.right; ++x) {
      if (At(x, y) != ink) continue;
      ++inked;
      bool inside = false;
      for (const RECT& r : withText) inside = inside || (x >= r.left && x < r.right && y >= r.top && y < r.bottom);
      if (!inside) ++stray;
    }
  EXPECT_GT(inked, 100);
  EXPECT_EQ(0, stray);
  // The label's first character: a block from one pixel in, standing on the
  // baseline (ascent 9 of the 11-pixel cell, its top a fifth down).
  EXPECT_EQ(ink, At(151, 6 + 2));
  EXPECT_EQ(face, At(150, 6 + 2)) << "one pixel in from the cell";
}

TEST_F(Rendering, OwnerDrawnListDrawsThroughItsParent) {
  ASSERT_EQ(3u, gDrawn.size());
  for (UINT i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(UINT(ODT_LISTBOX), gDrawn[i].CtlType);
    EXPECT_EQ(UINT(kROwner), gDrawn[i].CtlID);
    EXPECT_EQ(i, gDrawn[i].itemID);
    EXPECT_EQ(LONG(15 * i), gDrawn[i].rcItem.top);
    EXPECT_EQ(LONG(15 * (i + 1)), gDrawn[i].rcItem.bottom);
    EXPECT_EQ(84, gDrawn[i].rcItem.right);
    EXPECT_EQ(GetDlgItem(dlg_, kROwner), gDrawn[i].hwndItem);
  }
  // What the parent drew shows in the dialog at the list's place.
  EXPECT_EQ(RGB(0, 200, 0), At(150 + 10, 28 + 40));
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), At(150 + 10, 28 + 50)) << "below the last item";
}

// An icon static shows the icon it holds at its own size, where its mask
// lets it through; the rest stays the face colour.
TEST_F(Rendering, AnIconStaticDrawsItsIcon) {
  // A 4 x 4 icon, 32 bits, red; its mask clears the top-left pixel only.
  std::vector<BYTE> image(40 + 4 * 4 * 4 + 4 * 4, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) image[at + k] = BYTE(v >> (8 * k));
  };
  put32(0, 40);
  put32(4, 4);
  put32(8, 8);
  image[12] = 1;
  image[14] = 32;
  for (size_t p = 0; p < 16; ++p) put32(40 + 4 * p, 0x00FF0000);  // B G R: red
  // The top row comes last: its first pixel masked (and black, as icons are
  // where the mask lets the background through).
  put32(40 + 4 * 12, 0);
  image[40 + 64 + 3 * 4] = 0x80;
  HICON icon = zv::IconFromImage(image.data(), image.size(), 0, 0);
  ASSERT_NE(icon, nullptr);
  HWND s = CreateWindowExW(0, u"Static", u"", WS_CHILD | WS_VISIBLE | SS_ICON, 10, 10, 8, 8, dlg_,
                           reinterpret_cast<HMENU>(77), nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  SendMessageW(s, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  ASSERT_TRUE(zv::RenderWindow(dlg_));
  // The dialog's picture, the static at (10, 10).
  HDC dc = GetDC(dlg_);
  EXPECT_EQ(GetPixel(dc, 11, 11), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 13, 13), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 10, 10), COLORREF(GetSysColor(COLOR_BTNFACE))) << "masked";
  EXPECT_EQ(GetPixel(dc, 15, 15), COLORREF(GetSysColor(COLOR_BTNFACE))) << "beyond the icon";
  ReleaseDC(dlg_, dc);
  DestroyWindow(s);
  DestroyIcon(icon);
}

TEST_F(Rendering, PngReadBackAtTheDialogSize) {
  const auto png = std::filesystem::temp_directory_path() /
                   ("zv_render_" + std::to_string(GetCurrentProcessId()) + ".png");
  ASSERT_TRUE(zv::RenderWindowPng(dlg_, png));
  if (!std::filesystem::exists("/usr/bin/identify")) GTEST_SKIP() << "ImageMagick is not installed";
  FILE* p = popen(("/usr/bin/identify -format '%w %h' " + png.string()).c_str(), "r");
  ASSERT_NE(nullptr, p);
  char out[64] = {};
  ASSERT_NE(nullptr, fgets(out, sizeof out, p));
  pclose(p);
  EXPECT_EQ(std::string("240 110"), std::string(out));
  std::filesystem::remove(png);
}

TEST_F(Rendering, FontMeasurerRendersToo) {
  zv::SetTextMetricsKind(zv::TextMetricsKind::Fonts);
  std::vector<BYTE> b = MakeTemplate();
  HWND d = zv::CreateDialogFromBytes(nullptr, b.data(), b.size(), nullptr, RenderProc, 0);
  ASSERT_NE(nullptr, d);
  EXPECT_TRUE(zv::RenderWindow(d));
  RECT r{};
  GetClientRect(d, &r);
  EXPECT_GT(r.right, 0);
  DestroyWindow(d);
  zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
}

// An owner-drawn static and button keep no picture of an earlier paint:
// drawn green once, then drawing nothing, they show the dialog's face.
bool gDrawGreen = true;
INT_PTR SometimesDrawnProc(HWND, UINT msg, WPARAM, LPARAM l) {
  if (msg == WM_DRAWITEM && gDrawGreen) {
    auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    HBRUSH b = CreateSolidBrush(RGB(0, 200, 0));
    FillRect(di->hDC, &di->rcItem, b);
    DeleteObject(b);
    return TRUE;
  }
  return msg == WM_INITDIALOG || msg == WM_DRAWITEM;
}

TEST(OwnerDrawRendering, AControlThatDrawsNothingShowsTheFace) {
  zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
  zv_window_test::TemplateWriter t;
  t.Header(DS_SETFONT | WS_POPUP, 2, 0, 0, 80, 40, u"Pictures");
  t.Item(SS_OWNERDRAW | SS_NOTIFY, 4, 4, 20, 20, 21, ATOM_STATIC, {}, u"");    // (6,6) 30x27
  t.Item(BS_OWNERDRAW, 40, 4, 20, 20, 22, ATOM_BUTTON, {}, u"");              // (60,6) 30x27
  const std::vector<BYTE> bytes = t.Bytes();
  HWND d = zv::CreateDialogFromBytes(nullptr, bytes.data(), bytes.size(), nullptr, SometimesDrawnProc, 0);
  ASSERT_NE(nullptr, d);
  const COLORREF green = RGB(0, 200, 0), face = GetSysColor(COLOR_BTNFACE);
  for (const bool draw : {true, false}) {
    SCOPED_TRACE(draw);
    gDrawGreen = draw;
    ASSERT_TRUE(zv::RenderWindow(d));
    HDC dc = zv::CreateSurfaceDC(zv::WindowSurface(d));
    for (const POINT p : {POINT{20, 20}, POINT{75, 20}}) EXPECT_EQ(draw ? green : face, GetPixel(dc, p.x, p.y));
    DeleteDC(dc);
  }
  gDrawGreen = true;
  DestroyWindow(d);
}

// A tree view shows its visible items: each label's text, a selected one
// on the highlight colour, a button box before an item with children, and
// nothing of the items inside a collapsed one.
TEST(TreeRendering, VisibleItemsWithTheirLabelsSelectionAndButtons) {
  zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
  HWND parent = zv::CreateTestWindow(nullptr, 200, 160, GetSysColor(COLOR_BTNFACE));
  ASSERT_NE(nullptr, parent);
  HWND tree = CreateWindowExW(0, u"SysTreeView32", u"", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES, 0, 0,
                              200, 160, parent, reinterpret_cast<HMENU>(uintptr_t(7)), nullptr, nullptr);
  ASSERT_NE(nullptr, tree);
  auto insert = [&](HTREEITEM under, const char16_t* text) {
    std::u16string t = text;
    TVINSERTSTRUCTW ins{};
    ins.hParent = under;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT;
    ins.item.pszText = t.data();
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  };
  const HTREEITEM root = insert(nullptr, u"Root");
  const HTREEITEM open = insert(root, u"Open"), shut = insert(root, u"Shut");
  const HTREEITEM leaf = insert(open, u"Leaf");
  const HTREEITEM hidden = insert(shut, u"Hidden");
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(root));
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(open));
  TVITEMW sel{};
  sel.mask = TVIF_HANDLE | TVIF_STATE;
  sel.hItem = leaf;
  sel.state = sel.stateMask = TVIS_SELECTED;
  SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&sel));
  ASSERT_TRUE(zv::RenderWindow(parent));
  HDC dc = zv::CreateSurfaceDC(zv::WindowSurface(parent));
  const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT), highlight = GetSysColor(COLOR_HIGHLIGHT),
                 white = GetSysColor(COLOR_WINDOW);
  auto count = [&](RECT r, COLORREF c) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += GetPixel(dc, x, y) == c;
    return n;
  };
  auto label = [&](HTREEITEM i) {
    RECT r{};
    EXPECT_TRUE(TreeView_GetItemRect(tree, i, &r, TRUE));
    return r;
  };
  // Every visible label carries ink; the selected one lies on the highlight.
  for (HTREEITEM i : {root, open, shut}) EXPECT_GT(count(label(i), ink), 5);
  const RECT l = label(leaf);
  EXPECT_GT(count(l, highlight), (l.right - l.left) * (l.bottom - l.top) / 3);
  EXPECT_EQ(count(label(open), highlight), 0);
  // The item inside the collapsed one has no place and nothing drawn below
  // the last visible row.
  RECT none{};
  EXPECT_FALSE(TreeView_GetItemRect(tree, hidden, &none, TRUE));
  RECT last{};
  ASSERT_TRUE(TreeView_GetItemRect(tree, shut, &last, FALSE));
  EXPECT_EQ(count(RECT{2, last.bottom + 1, 198, 158}, ink), 0);
  EXPECT_GT(count(RECT{2, last.bottom + 1, 198, 158}, white), 0);
  // A button box before each item with children below the root (Open,
  // Shut), none before the leaf, nor before the root without lines at the
  // root.
  auto before = [&](HTREEITEM i) {
    const RECT r = label(i);
    return count(RECT{std::max(LONG(0), LONG(r.left - 16)), r.top, r.left, r.bottom}, GetSysColor(COLOR_BTNSHADOW));
  };
  for (HTREEITEM i : {open, shut}) EXPECT_GT(before(i), 8);
  EXPECT_EQ(before(leaf), 0);
  EXPECT_EQ(before(root), 0);
  DeleteDC(dc);
  DestroyWindow(parent);
}

}  // namespace
