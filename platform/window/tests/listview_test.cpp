// The report list: its layout (header, rows as high as the font or the
// tallest image list, columns side by side), bounds, hit tests with and
// without full-row select, the top index and scrolling, the custom-draw
// stages and what the default drawing puts on the surface, the mouse's
// selection and drag, and a layout measured without the list's surface.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/guiresources.h"
#include "platform/gdi/measure.h"
#include "platform/sync/sync.h"
#include "platform/window/input.h"
#include "platform/window/listview.h"
#include "platform/window/render.h"

namespace {

struct Note {
  UINT code;
  DWORD stage;  // custom draw
  int item, sub;
};
std::vector<Note> gNotes;
bool gCustom = false;

LRESULT ParentProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg != WM_NOTIFY) return DefWindowProcW(h, msg, w, l);
  const auto* nm = reinterpret_cast<const NMHDR*>(l);
  if (nm->code == NM_CUSTOMDRAW) {
    const auto* cd = reinterpret_cast<const NMLVCUSTOMDRAW*>(l);
    if (!gCustom) return CDRF_DODEFAULT;
    const DWORD stage = cd->nmcd.dwDrawStage;
    gNotes.push_back({nm->code, stage, int(cd->nmcd.dwItemSpec), cd->iSubItem});
    if (stage == CDDS_PREPAINT) return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
    if (stage == CDDS_ITEMPREPAINT)
      return cd->nmcd.dwItemSpec == 0 ? CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT : CDRF_SKIPDEFAULT;
    // Column 1 asks for its own post-paint stage.
    if (stage == (CDDS_SUBITEM | CDDS_ITEMPREPAINT) && cd->iSubItem == 1) return CDRF_NOTIFYPOSTPAINT;
    return CDRF_DODEFAULT;
  }
  if (nm->code == LVN_ITEMCHANGED || nm->code == LVN_BEGINDRAG) {
    const auto* lv = reinterpret_cast<const NMLISTVIEW*>(l);
    gNotes.push_back({nm->code, lv->uNewState, lv->iItem, 0});
  } else if (nm->code == NM_CLICK || nm->code == NM_DBLCLK) {
    const auto* a = reinterpret_cast<const NMITEMACTIVATE*>(l);
    gNotes.push_back({nm->code, 0, a->iItem, a->iSubItem});
  }
  return 0;
}

class ReportList : public ::testing::Test {
 protected:
  void SetUp() override {
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
    gNotes.clear();
    gCustom = false;
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = u"ZvReportListParent";
    RegisterClassW(&wc);
    parent_ = CreateWindowExW(0, u"ZvReportListParent", u"", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                              nullptr);
    list_ = CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SHOWSELALWAYS, 10,
                            10, 200, 120, parent_, reinterpret_cast<HMENU>(uintptr_t(1000)), nullptr, nullptr);
    for (int width : {50, 60, 70}) {
      LVCOLUMNW c{};
      c.mask = LVCF_WIDTH | LVCF_TEXT;
      c.cx = width;
      c.pszText = const_cast<LPWSTR>(u"Column");
      SendMessageW(list_, LVM_INSERTCOLUMNW, 9, reinterpret_cast<LPARAM>(&c));
    }
    for (int i = 0; i < 20; ++i) {
      std::u16string text = u"Row " + std::u16string(1, char16_t(u'A' + i));
      LVITEMW it{};
      it.mask = LVIF_TEXT | LVIF_PARAM;
      it.iItem = i;
      it.lParam = 100 + i;
      it.pszText = text.data();
      SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&it));
      it.iSubItem = 2;
      SendMessageW(list_, LVM_SETITEMTEXTW, WPARAM(i), reinterpret_cast<LPARAM>(&it));
    }
    RECT header{};
    GetClientRect(reinterpret_cast<HWND>(SendMessageW(list_, LVM_GETHEADER, 0, 0)), &header);
    headerH_ = header.bottom;
  }
  void TearDown() override {
    DestroyWindow(parent_);
    UnregisterClassW(u"ZvReportListParent", nullptr);
    for (HIMAGELIST l : lists_) ImageList_Destroy(l);
  }
  RECT Item(int i, int kind) {
    RECT r{};
    r.left = kind;
    EXPECT_TRUE(SendMessageW(list_, LVM_GETITEMRECT, WPARAM(i), reinterpret_cast<LPARAM>(&r)));
    return r;
  }
  LVHITTESTINFO Hit(int x, int y, bool sub) {
    LVHITTESTINFO h{};
    h.pt = POINT{x, y};
    SendMessageW(list_, sub ? LVM_SUBITEMHITTEST : LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&h));
    return h;
  }
  HIMAGELIST Images(int cx, int cy) {
    HIMAGELIST l = ImageList_Create(cx, cy, ILC_COLOR32, 1, 1);
    HBITMAP b = CreateBitmap(cx, cy, 1, 32, nullptr);
    ImageList_Add(l, b, nullptr);
    DeleteObject(b);
    lists_.push_back(l);
    return l;
  }
  std::vector<int> Selected() {
    std::vector<int> out;
    for (int i = -1; (i = int(SendMessageW(list_, LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED))) >= 0;) out.push_back(i);
    return out;
  }
  bool Play(const std::string& script) {
    std::vector<zv::InputScript> s;
    std::string error;
    EXPECT_TRUE(zv::ParseInputScripts(script, &s, &error)) << error;
    bool ok = true;
    for (const auto& step : s[0].steps) ok = zv::PerformInputStep(parent_, step) && ok;
    return ok;
  }
  HWND parent_ = nullptr, list_ = nullptr;
  LONG headerH_ = 0;
  std::vector<HIMAGELIST> lists_;
};

TEST_F(ReportList, RowsColumnsAndBounds) {
  // The fixed measurer's default font: cell 11 (header 17, rows 15).
  EXPECT_EQ(headerH_, 17);
  const RECT row1 = Item(1, LVIR_BOUNDS);
  EXPECT_EQ(row1.top, 17 + 15);
  EXPECT_EQ(row1.bottom - row1.top, 15);
  EXPECT_EQ(row1.left, 0);
  EXPECT_EQ(row1.right, 180);
  RECT sub{};
  sub.top = 2;
  sub.left = LVIR_BOUNDS;
  ASSERT_TRUE(SendMessageW(list_, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&sub)));
  EXPECT_EQ(sub.left, 110);
  EXPECT_EQ(sub.right, 180);
  sub.top = 3;
  EXPECT_FALSE(SendMessageW(list_, LVM_GETSUBITEMRECT, 1, reinterpret_cast<LPARAM>(&sub)));
  RECT none{};
  EXPECT_FALSE(SendMessageW(list_, LVM_GETITEMRECT, 20, reinterpret_cast<LPARAM>(&none)));
  // Small images 16 x 16 come before the label; a state image list of
  // 12 x 150 comes first of all and makes the rows 150 high.
  SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(Images(16, 16)));
  EXPECT_EQ(Item(0, LVIR_BOUNDS).bottom - Item(0, LVIR_BOUNDS).top, 16);
  EXPECT_EQ(Item(0, LVIR_ICON).left, 0);
  EXPECT_EQ(Item(0, LVIR_LABEL).left, 16);
  SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(Images(12, 150)));
  EXPECT_EQ(Item(1, LVIR_BOUNDS).top, 17 + 150);
  EXPECT_EQ(Item(0, LVIR_ICON).left, 12);
  EXPECT_EQ(Item(0, LVIR_LABEL).left, 28);
  EXPECT_EQ(Item(0, LVIR_LABEL).right, 50);
  EXPECT_EQ(Item(0, LVIR_SELECTBOUNDS).right, 50);
  SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
  EXPECT_EQ(Item(0, LVIR_SELECTBOUNDS).right, 180);
  EXPECT_EQ(SendMessageW(list_, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0), LRESULT(LVS_EX_FULLROWSELECT));
}

TEST_F(ReportList, TheDragImageOfARow) {
  SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(Images(16, 16)));
  POINT at{};
  auto image = reinterpret_cast<HIMAGELIST>(SendMessageW(list_, LVM_CREATEDRAGIMAGE, 2, reinterpret_cast<LPARAM>(&at)));
  ASSERT_NE(image, nullptr);
  int cx = 0, cy = 0;
  ImageList_GetIconSize(image, &cx, &cy);
  EXPECT_EQ(cx, 50);  // the icon and the label of column 0
  EXPECT_EQ(cy, 16);
  EXPECT_EQ(at.x, 0);
  EXPECT_EQ(at.y, 17 + 2 * 16);
  ImageList_Destroy(image);
  EXPECT_EQ(SendMessageW(list_, LVM_CREATEDRAGIMAGE, 20, reinterpret_cast<LPARAM>(&at)), 0);
}

TEST_F(ReportList, HitTestsWithAndWithoutFullRowSelect) {
  SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(Images(16, 16)));
  const int y = 17 + 16 + 5;  // in row 1
  struct Case {
    int x, y;
    bool full, sub;
    int item, subItem;
    UINT flags;
  } cases[] = {
      {20, y, false, false, 1, 0, LVHT_ONITEMLABEL},
      {5, y, false, false, 1, 0, LVHT_ONITEMICON},
      {80, y, false, false, -1, 0, LVHT_NOWHERE},  // column 1 is not the item
      {80, y, true, false, 1, 0, LVHT_ONITEMLABEL},
      {80, y, false, true, 1, 1, LVHT_ONITEMLABEL},
      {150, y, true, true, 1, 2, LVHT_ONITEMLABEL},
      {20, 5, true, false, -1, 0, LVHT_ABOVE},
      {190, y, true, true, -1, 0, LVHT_TORIGHT},
      {20, 17 + 16 * 20 + 1, true, false, -1, 0, LVHT_BELOW},
  };
  for (const Case& c : cases) {
    SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, c.full ? LVS_EX_FULLROWSELECT : 0);
    const LVHITTESTINFO h = Hit(c.x, c.y, c.sub);
    EXPECT_EQ(h.iItem, c.item) << c.x << "," << c.y;
    EXPECT_EQ(h.iSubItem, c.subItem) << c.x << "," << c.y;
    EXPECT_EQ(h.flags, c.flags) << c.x << "," << c.y;
  }
  // The state icon, when a state image list is set.
  SendMessageW(list_, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(Images(8, 8)));
  EXPECT_EQ(Hit(3, y, false).flags, LVHT_ONITEMSTATEICON);
}

TEST_F(ReportList, TopIndexAndScrolling) {
  // 120 high: (120 - 17) / 15 = 6 whole rows in view.
  EXPECT_EQ(SendMessageW(list_, LVM_GETCOUNTPERPAGE, 0, 0), 6);
  EXPECT_EQ(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0), 0);
  // 52 pixels round to the nearest whole rows: 3.
  SendMessageW(list_, LVM_SCROLL, 0, 52);
  EXPECT_EQ(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0), 3);
  EXPECT_EQ(Item(3, LVIR_BOUNDS).top, 17);
  EXPECT_EQ(Item(1, LVIR_BOUNDS).top, 17 - 2 * 15);
  EXPECT_EQ(Hit(20, 17 + 2, false).iItem, 3);
  SendMessageW(list_, LVM_ENSUREVISIBLE, 19, FALSE);
  EXPECT_EQ(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0), 14);
  SendMessageW(list_, WM_VSCROLL, SB_PAGEDOWN, 0);  // never past the last page
  EXPECT_EQ(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0), 14);
  SendMessageW(list_, LVM_ENSUREVISIBLE, 2, FALSE);
  EXPECT_EQ(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0), 2);
  SendMessageW(list_, LVM_SCROLL, 0, -1000);
  EXPECT_EQ(SendMessageW(list_, LVM_GETTOPINDEX, 0, 0), 0);
  // Horizontally by pixels, as far as the columns reach past the client area.
  MoveWindow(list_, 10, 10, 100, 120, FALSE);
  SendMessageW(list_, LVM_SCROLL, 500, 0);
  EXPECT_EQ(Item(0, LVIR_BOUNDS).left, -80);
}

TEST_F(ReportList, CustomDrawStagesAndTheDefaultDrawing) {
  gCustom = true;
  MoveWindow(list_, 10, 10, 200, 17 + 2 * 15, FALSE);  // rows 0 and 1 in view, 2 in part
  zv::RenderWindow(parent_);
  const std::vector<std::pair<DWORD, int>> want = {
      {CDDS_PREPAINT, 0},
      {CDDS_ITEMPREPAINT, 0},
      {CDDS_SUBITEM | CDDS_ITEMPREPAINT, 0},
      {CDDS_SUBITEM | CDDS_ITEMPREPAINT, 0},
      {CDDS_SUBITEM | CDDS_ITEMPOSTPAINT, 0},
      {CDDS_SUBITEM | CDDS_ITEMPREPAINT, 0},
      {CDDS_ITEMPOSTPAINT, 0},
      {CDDS_ITEMPREPAINT, 1},
      {CDDS_ITEMPREPAINT, 2},
      {CDDS_POSTPAINT, 0},
  };
  ASSERT_EQ(gNotes.size(), want.size());
  for (size_t n = 0; n < want.size(); ++n) {
    EXPECT_EQ(gNotes[n].stage, want[n].first) << n;
    EXPECT_EQ(gNotes[n].item, want[n].second) << n;
  }
  EXPECT_EQ(gNotes[3].sub, 1);
  EXPECT_EQ(gNotes[5].sub, 2);
  // The default drawing: a selected row fills its label with the highlight
  // colour, the whole row with full-row select; grid lines below the rows.
  gCustom = false;
  LVITEMW sel{};
  sel.state = sel.stateMask = LVIS_SELECTED;
  SendMessageW(list_, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&sel));
  auto pixel = [&](int x, int y) {
    zv::RenderWindow(list_);
    HDC dc = zv::CreateSurfaceDC(zv::WindowSurface(list_));
    const COLORREF c = GetPixel(dc, x, y) & 0xFFFFFF;
    DeleteDC(dc);
    return c;
  };
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT), window = GetSysColor(COLOR_WINDOW);
  EXPECT_EQ(pixel(48, 17 + 1), highlight);
  EXPECT_EQ(pixel(80, 17 + 1), window);  // column 1 holds no text
  SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  EXPECT_EQ(pixel(80, 17 + 1), highlight);
  EXPECT_EQ(pixel(150, 17 + 15 + 14), GetSysColor(COLOR_BTNFACE));  // the line below row 1
  EXPECT_EQ(pixel(109, 17 + 15 + 5), GetSysColor(COLOR_BTNFACE));   // right of column 1
  // Without redrawing nothing is painted.
  SendMessageW(list_, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list_, LVM_SETBKCOLOR, 0, RGB(187, 187, 179));
  EXPECT_EQ(pixel(80, 17 + 15 + 5), window);
  SendMessageW(list_, WM_SETREDRAW, TRUE, 0);
  EXPECT_EQ(pixel(80, 17 + 15 + 5), RGB(187, 187, 179));
}

TEST_F(ReportList, TheMouseSelectsAndDrags) {
  SendMessageW(list_, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_FULLROWSELECT);
  const int row0 = 17 + 7, row2 = 17 + 30 + 7;
  // A click selects its row alone and gives it the focus; Ctrl adds one.
  EXPECT_TRUE(Play("drag 1000 80," + std::to_string(row0) + " 81," + std::to_string(row0) + "\n"));
  EXPECT_EQ(Selected(), std::vector<int>{0});
  EXPECT_EQ(SendMessageW(list_, LVM_GETITEMSTATE, 0, LVIS_FOCUSED), LRESULT(LVIS_FOCUSED));
  ASSERT_FALSE(gNotes.empty());
  EXPECT_EQ(gNotes.back().code, NM_CLICK);
  EXPECT_EQ(gNotes.back().sub, 1);
  EXPECT_TRUE(Play("hold Ctrl\ndrag 1000 20," + std::to_string(row2) + " 20," + std::to_string(row2) + "\n"));
  EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
  EXPECT_EQ(SendMessageW(list_, LVM_GETSELECTEDCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageW(list_, LVM_GETSELECTIONMARK, 0, 0), 2);
  // A drag from a selected row keeps both selected and begins the drag.
  gNotes.clear();
  EXPECT_TRUE(Play("drag 1000 20," + std::to_string(row0) + " 20," + std::to_string(row0 + 40) + "\n"));
  EXPECT_EQ(Selected(), (std::vector<int>{0, 2}));
  ASSERT_FALSE(gNotes.empty());
  EXPECT_EQ(gNotes.back().code, LVN_BEGINDRAG);
  EXPECT_EQ(gNotes.back().item, 0);
  // A plain click on one of them leaves it alone; one beside the rows
  // clears the selection.
  EXPECT_TRUE(Play("drag 1000 20," + std::to_string(row2) + " 20," + std::to_string(row2) + "\n"));
  EXPECT_EQ(Selected(), std::vector<int>{2});
  EXPECT_TRUE(Play("drag 1000 190," + std::to_string(row2) + " 190," + std::to_string(row2) + "\n"));
  EXPECT_TRUE(Selected().empty());
  EXPECT_EQ(gNotes.back().code, NM_CLICK);
  EXPECT_EQ(gNotes.back().item, -1);
}

}  // namespace

// The layout measures the list's font alone: a list made, sized and given a
// font, but not drawn, has no surface (a bitmap of its size that the
// window's own context would make, filled, at every size), and its header
// is as high as a line of the font on the list's own context, plus 6.
TEST_F(ReportList, TheLayoutMeasuresTheFontWithoutASurface) {
  const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  HWND list = CreateWindowExW(0, u"SysListView32", u"", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 150, 300, 100, parent_,
                              reinterpret_cast<HMENU>(uintptr_t(1001)), nullptr, nullptr);
  ASSERT_TRUE(list);
  LOGFONTW lf{};
  lf.lfHeight = -24;
  HFONT font = CreateFontIndirectW(&lf);
  const DWORD withFont = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  for (int width : {250, 320, 180}) SetWindowPos(list, nullptr, 0, 150, width, 90, SWP_NOZORDER);
  SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
  EXPECT_EQ(withFont - before, 1u);  // the font; the list itself holds nothing yet
  EXPECT_EQ(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), withFont);
  HDC dc = GetDC(list);
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  SelectObject(dc, old);
  ReleaseDC(list, dc);
  EXPECT_GT(tm.tmHeight, 11);
  RECT header{};
  GetClientRect(reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0)), &header);
  EXPECT_EQ(header.bottom, tm.tmHeight + 6);
  DestroyWindow(list);
  DeleteObject(font);
}
