// The list view (class "SysListView32") in its report layout: columns,
// rows with sub-item texts, images, states and item data, the extended
// styles full-row select and grid lines, image lists, hit tests, bounds,
// scrolling, the mouse's selection and drags, and custom draw.
//
// Layout. Every view is laid out as the report view: a header along the top
// (a "SysHeader32" child, LVM_GETHEADER; none with LVS_NOCOLUMNHEADER) of
// the font's cell height + 6 pixels, then one row per item. A row is
// max(cell height + 4, the small image list's image height, the state image
// list's image height) high, so a state image list of tall images makes tall
// rows. Columns lie side by side from x 0 in their order, less the
// horizontal scroll position (pixels); rows from the header down, from the
// top index on (LVM_GETTOPINDEX). In column 0 the state image (its width
// when a state image list is set) comes first, then the small image, then
// the label.
//
// Messages beyond the columns and items of controls.h:
// - LVM_GETITEMW / LVM_SETITEMW: text (per sub-item), image, state (by
//   stateMask) and item data; LVM_SETITEMSTATE (wParam -1: every item) and
//   LVM_GETITEMSTATE; a state change sends LVN_ITEMCHANGED to the parent.
// - LVM_GETNEXTITEM (LVNI_ALL, LVNI_SELECTED, LVNI_FOCUSED; from wParam + 1,
//   -1 to start), LVM_GETSELECTEDCOUNT, LVM_SETSELECTIONMARK /
//   LVM_GETSELECTIONMARK, LVM_DELETEITEM, LVM_DELETECOLUMN,
//   LVM_SETCOLUMNWIDTH, LVM_SETITEMTEXTW.
// - LVM_SETEXTENDEDLISTVIEWSTYLE (wParam the mask, 0 for all; the old
//   style), LVM_GETEXTENDEDLISTVIEWSTYLE; LVM_SETIMAGELIST (LVSIL_NORMAL,
//   LVSIL_SMALL, LVSIL_STATE; the old list; the list is the caller's) and
//   LVM_GETIMAGELIST; LVM_SETBKCOLOR / LVM_GETBKCOLOR.
// - LVM_HITTEST: the item under the point (client coordinates) or -1, with
//   LVHT_ONITEMSTATEICON, LVHT_ONITEMICON or LVHT_ONITEMLABEL; without
//   full-row select only column 0 is on the item (elsewhere in the row:
//   LVHT_NOWHERE); LVHT_ABOVE above the rows, LVHT_BELOW below the last,
//   LVHT_TORIGHT right of the columns. LVM_SUBITEMHITTEST also gives the
//   column under the point (iSubItem) and counts every column as the label.
// - LVM_GETITEMRECT (rc.left LVIR_BOUNDS: the whole row, LVIR_ICON,
//   LVIR_LABEL: column 0 after the images, LVIR_SELECTBOUNDS: the row with
//   full-row select, else icon and label); LVM_GETSUBITEMRECT (rc.top the
//   sub-item, rc.left the kind; sub-item 0 with LVIR_BOUNDS is the whole
//   row, as on the desktop); FALSE for an item or sub-item that does not
//   exist.
// - LVM_GETTOPINDEX, LVM_GETCOUNTPERPAGE (whole rows below the header),
//   LVM_SCROLL (dx pixels; dy pixels rounded to the nearest whole rows),
//   LVM_ENSUREVISIBLE, WM_VSCROLL (line and page), WM_HSCROLL (line);
//   positions stay inside what there is to scroll.
// - WM_SETREDRAW FALSE: painting draws nothing until TRUE.
// - LVM_CREATEDRAGIMAGE: the row's small image and label (column 0) drawn
//   on the window colour into a one-image list the caller destroys; the
//   POINT of lParam gets its top-left corner (client coordinates); NULL for
//   an item that does not exist.
//
// Mouse: a left press on an item selects it (alone, unless it is selected
// already; Ctrl toggles it), gives it the focus and the selection mark, and
// takes the capture while it waits: a move beyond the drag distance sends
// LVN_BEGINDRAG (NMLISTVIEW with the item and the press point), a release
// sends NM_CLICK (a plain click on one of several selected items then leaves
// it alone selected). A press beside the items clears the selection (not
// with Ctrl) and sends NM_CLICK with item -1. A double click sends NM_DBLCLK,
// a right press NM_RCLICK (selecting a not selected item alone first);
// NMITEMACTIVATE gives item, sub-item and point.
//
// Painting (WM_PAINT on the control's surface) with custom draw: NM_CUSTOMDRAW
// (NMLVCUSTOMDRAW) CDDS_PREPAINT; with CDRF_NOTIFYITEMDRAW each row in view
// gets CDDS_ITEMPREPAINT (rc its bounds, dwItemSpec its index, uItemState
// CDIS_SELECTED / CDIS_FOCUS, lItemlParam its data); with
// CDRF_NOTIFYSUBITEMDRAW each cell CDDS_SUBITEM | CDDS_ITEMPREPAINT
// (iSubItem), and when that answers CDRF_NOTIFYPOSTPAINT, CDDS_SUBITEM |
// CDDS_ITEMPOSTPAINT after the cell's drawing (rc the cell, iSubItem);
// CDRF_SKIPDEFAULT leaves out what that stage would draw; with
// CDRF_NOTIFYPOSTPAINT from the item's stage CDDS_ITEMPOSTPAINT after the
// row, and from the first stage CDDS_POSTPAINT at the end. The default
// drawing fills the selected row (full-row select) or label with the
// highlight colour, draws the images and texts, and with grid lines a line
// below each row and right of each column.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi/imagelist.h"
#include "platform/window/controls.h"
#include "platform/window/treeview.h"  // the NM_ codes

constexpr UINT WM_SETREDRAW = 0x000B;
constexpr DWORD LVS_REPORT = 0x1, LVS_SINGLESEL = 0x4, LVS_SHOWSELALWAYS = 0x8, LVS_NOCOLUMNHEADER = 0x4000;
constexpr DWORD LVS_EX_GRIDLINES = 0x1, LVS_EX_FULLROWSELECT = 0x20;
constexpr UINT LVM_SETBKCOLOR = LVM_FIRST + 1, LVM_GETBKCOLOR = LVM_FIRST + 0, LVM_GETIMAGELIST = LVM_FIRST + 2,
               LVM_SETIMAGELIST = LVM_FIRST + 3, LVM_DELETEITEM = LVM_FIRST + 8, LVM_GETNEXTITEM = LVM_FIRST + 12,
               LVM_GETITEMRECT = LVM_FIRST + 14, LVM_HITTEST = LVM_FIRST + 18, LVM_ENSUREVISIBLE = LVM_FIRST + 19,
               LVM_SCROLL = LVM_FIRST + 20, LVM_DELETECOLUMN = LVM_FIRST + 28, LVM_SETCOLUMNWIDTH = LVM_FIRST + 30,
               LVM_GETHEADER = LVM_FIRST + 31, LVM_CREATEDRAGIMAGE = LVM_FIRST + 33, LVM_GETTOPINDEX = LVM_FIRST + 39,
               LVM_GETCOUNTPERPAGE = LVM_FIRST + 40, LVM_SETITEMSTATE = LVM_FIRST + 43,
               LVM_GETITEMSTATE = LVM_FIRST + 44, LVM_GETSELECTEDCOUNT = LVM_FIRST + 50,
               LVM_GETEXTENDEDLISTVIEWSTYLE = LVM_FIRST + 55, LVM_GETSUBITEMRECT = LVM_FIRST + 56,
               LVM_SUBITEMHITTEST = LVM_FIRST + 57, LVM_GETSELECTIONMARK = LVM_FIRST + 66,
               LVM_SETSELECTIONMARK = LVM_FIRST + 67, LVM_SETITEMTEXTW = LVM_FIRST + 116;
constexpr int LVSIL_NORMAL = 0, LVSIL_SMALL = 1, LVSIL_STATE = 2;
constexpr UINT LVIS_FOCUSED = 0x1, LVIS_SELECTED = 0x2, LVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT LVNI_ALL = 0x0, LVNI_FOCUSED = 0x1, LVNI_SELECTED = 0x2;
constexpr int LVIR_BOUNDS = 0, LVIR_ICON = 1, LVIR_LABEL = 2, LVIR_SELECTBOUNDS = 3;
constexpr UINT LVHT_NOWHERE = 0x1, LVHT_ONITEMICON = 0x2, LVHT_ONITEMLABEL = 0x4, LVHT_ONITEMSTATEICON = 0x8,
               LVHT_ONITEM = 0xE, LVHT_ABOVE = 0x8, LVHT_BELOW = 0x10, LVHT_TORIGHT = 0x20, LVHT_TOLEFT = 0x40;
struct LVHITTESTINFO {
  POINT pt;
  UINT flags;
  int iItem;
  int iSubItem;
  int iGroup;
};

constexpr UINT LVN_FIRST = UINT(-100);
constexpr UINT LVN_ITEMCHANGED = LVN_FIRST - 1, LVN_BEGINDRAG = LVN_FIRST - 9,
               LVN_BEGINRDRAG = LVN_FIRST - 11, LVN_KEYDOWN = LVN_FIRST - 55;
constexpr UINT LVIF_STATE_CHANGED = 0x8;  // uChanged of LVN_ITEMCHANGED: the state
struct NMLISTVIEW {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
};
struct NMITEMACTIVATE {
  NMHDR hdr;
  int iItem;
  int iSubItem;
  UINT uNewState;
  UINT uOldState;
  UINT uChanged;
  POINT ptAction;
  LPARAM lParam;
  UINT uKeyFlags;
};

// Custom draw.
constexpr UINT NM_CUSTOMDRAW = UINT(-12);
constexpr DWORD CDDS_PREPAINT = 0x1, CDDS_POSTPAINT = 0x2, CDDS_ITEM = 0x10000, CDDS_SUBITEM = 0x20000,
                CDDS_ITEMPREPAINT = CDDS_ITEM | CDDS_PREPAINT, CDDS_ITEMPOSTPAINT = CDDS_ITEM | CDDS_POSTPAINT;
constexpr LRESULT CDRF_DODEFAULT = 0x0, CDRF_NEWFONT = 0x2, CDRF_SKIPDEFAULT = 0x4, CDRF_NOTIFYPOSTPAINT = 0x10,
                  CDRF_NOTIFYITEMDRAW = 0x20, CDRF_NOTIFYSUBITEMDRAW = 0x20;
constexpr UINT CDIS_SELECTED = 0x1, CDIS_FOCUS = 0x10;
struct NMCUSTOMDRAW {
  NMHDR hdr;
  DWORD dwDrawStage;
  HDC hdc;
  RECT rc;
  uintptr_t dwItemSpec;
  UINT uItemState;
  LPARAM lItemlParam;
};
struct NMLVCUSTOMDRAW {
  NMCUSTOMDRAW nmcd;
  COLORREF clrText;
  COLORREF clrTextBk;
  int iSubItem;
  DWORD dwItemType;
  COLORREF clrFace;
  int iIconEffect;
  int iIconPhase;
  int iPartId;
  int iStateId;
  RECT rcText;
  UINT uAlign;
};

namespace zv::win {
LRESULT ListViewProc(HWND, UINT, WPARAM, LPARAM);
// For the renderer: the columns' texts and widths of a list view (its
// header draws them).
struct ListColumn {
  std::u16string text;
  int width = 0;
};
std::vector<ListColumn> ListColumns(HWND list);
}  // namespace zv::win
