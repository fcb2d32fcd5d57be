// The tree control (class "SysTreeView32") with the desktop control's
// messages, states and notifications.
//
// Items are keys: a handle is a number counted up from 1 in each process and
// never reused, so a deleted item's handle stays dead. States: TVIS_FOCUSED
// 0x1 (kept as given), TVIS_SELECTED 0x2, TVIS_DROPHILITED 0x8,
// TVIS_EXPANDED 0x20, TVIS_EXPANDEDONCE 0x40, the state image index in
// 0xF000. Setting TVIS_SELECTED with TVM_SETITEMW changes the state alone;
// TVM_SELECTITEM with TVGN_CARET moves the caret: it asks the parent
// (TVN_SELCHANGINGW, a non-zero answer refuses), deselects the old caret
// item, selects the new one and tells the parent (TVN_SELCHANGEDW); with no
// item it removes the caret. Collapsing an item whose descendant holds the
// caret moves the caret to that item.
//
// Layout: rows of the visible order (the roots, and the children of
// expanded items, depth first), TVM_GETITEMHEIGHT pixels each (16, or the
// normal image list's height when higher), from the first visible row (the
// vertical scroll position, in rows). An item of depth d starts at
// indent x (d + 1 with TVS_LINESATROOT) less the horizontal scroll position
// (pixels); the indent before it holds its button when it has children and
// the control TVS_HASBUTTONS; then the state icon (16 wide, TVS_CHECKBOXES),
// the normal image (its image list's width) and the label, the text's width
// and 2 pixels either side in the control's font.
//
// Every notification goes first to the control itself, reflected (OCM_NOTIFY
// with the same record), then to the parent as WM_NOTIFY; a non-zero answer
// of either counts.
//
// Mouse and keys without a subclass: a left press on a button expands or
// collapses, on an item moves the caret there; the up and down keys move the
// caret along the visible order.
#pragma once

#include <cstring>

#include "platform/gdi/imagelist.h"
#include "platform/window/window.h"

using HTREEITEM = struct ZvTreeItem*;
inline HTREEITEM const TVI_ROOT = reinterpret_cast<HTREEITEM>(intptr_t(-0x10000));
inline HTREEITEM const TVI_FIRST = reinterpret_cast<HTREEITEM>(intptr_t(-0x0FFFF));
inline HTREEITEM const TVI_LAST = reinterpret_cast<HTREEITEM>(intptr_t(-0x0FFFE));

constexpr DWORD TVS_HASBUTTONS = 0x1, TVS_HASLINES = 0x2, TVS_LINESATROOT = 0x4, TVS_EDITLABELS = 0x8,
                TVS_DISABLEDRAGDROP = 0x10, TVS_SHOWSELALWAYS = 0x20, TVS_CHECKBOXES = 0x100,
                TVS_FULLROWSELECT = 0x1000;
constexpr UINT TVIF_TEXT = 0x1, TVIF_IMAGE = 0x2, TVIF_PARAM = 0x4, TVIF_STATE = 0x8, TVIF_HANDLE = 0x10,
               TVIF_SELECTEDIMAGE = 0x20, TVIF_CHILDREN = 0x40;
constexpr UINT TVIS_FOCUSED = 0x1, TVIS_SELECTED = 0x2, TVIS_CUT = 0x4, TVIS_DROPHILITED = 0x8, TVIS_BOLD = 0x10,
               TVIS_EXPANDED = 0x20, TVIS_EXPANDEDONCE = 0x40, TVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT TVE_COLLAPSE = 0x1, TVE_EXPAND = 0x2, TVE_TOGGLE = 0x3, TVE_COLLAPSERESET = 0x8000;
constexpr UINT TVGN_ROOT = 0x0, TVGN_NEXT = 0x1, TVGN_PREVIOUS = 0x2, TVGN_PARENT = 0x3, TVGN_CHILD = 0x4,
               TVGN_FIRSTVISIBLE = 0x5, TVGN_NEXTVISIBLE = 0x6, TVGN_PREVIOUSVISIBLE = 0x7, TVGN_DROPHILITE = 0x8,
               TVGN_CARET = 0x9, TVGN_LASTVISIBLE = 0xA;
constexpr UINT TVSIL_NORMAL = 0, TVSIL_STATE = 2;
constexpr UINT TVHT_NOWHERE = 0x1, TVHT_ONITEMICON = 0x2, TVHT_ONITEMLABEL = 0x4, TVHT_ONITEMINDENT = 0x8,
               TVHT_ONITEMBUTTON = 0x10, TVHT_ONITEMRIGHT = 0x20, TVHT_ONITEMSTATEICON = 0x40,
               TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON, TVHT_ABOVE = 0x100,
               TVHT_BELOW = 0x200, TVHT_TORIGHT = 0x400, TVHT_TOLEFT = 0x800;
constexpr UINT TVC_UNKNOWN = 0x0, TVC_BYMOUSE = 0x1, TVC_BYKEYBOARD = 0x2;

constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1, TVM_EXPAND = TV_FIRST + 2, TVM_GETITEMRECT = TV_FIRST + 4,
               TVM_GETCOUNT = TV_FIRST + 5, TVM_GETINDENT = TV_FIRST + 6, TVM_SETINDENT = TV_FIRST + 7,
               TVM_GETIMAGELIST = TV_FIRST + 8, TVM_SETIMAGELIST = TV_FIRST + 9, TVM_GETNEXTITEM = TV_FIRST + 10,
               TVM_SELECTITEM = TV_FIRST + 11, TVM_GETEDITCONTROL = TV_FIRST + 15,
               TVM_GETVISIBLECOUNT = TV_FIRST + 16, TVM_HITTEST = TV_FIRST + 17,
               TVM_CREATEDRAGIMAGE = TV_FIRST + 18, TVM_ENSUREVISIBLE = TV_FIRST + 20,
               TVM_ENDEDITLABELNOW = TV_FIRST + 22, TVM_SETINSERTMARK = TV_FIRST + 26,
               TVM_SETITEMHEIGHT = TV_FIRST + 27, TVM_GETITEMHEIGHT = TV_FIRST + 28,
               TVM_GETITEMSTATE = TV_FIRST + 39, TVM_INSERTITEMW = TV_FIRST + 50, TVM_GETITEMW = TV_FIRST + 62,
               TVM_SETITEMW = TV_FIRST + 63, TVM_EDITLABELW = TV_FIRST + 65;

constexpr UINT TVN_FIRST = UINT(-400);
constexpr UINT TVN_SELCHANGINGW = TVN_FIRST - 50, TVN_SELCHANGEDW = TVN_FIRST - 51,
               TVN_ITEMEXPANDINGW = TVN_FIRST - 54, TVN_ITEMEXPANDEDW = TVN_FIRST - 55,
               TVN_BEGINDRAGW = TVN_FIRST - 56, TVN_BEGINRDRAGW = TVN_FIRST - 57, TVN_DELETEITEMW = TVN_FIRST - 58,
               TVN_BEGINLABELEDITW = TVN_FIRST - 59, TVN_ENDLABELEDITW = TVN_FIRST - 60;
constexpr UINT NM_CLICK = UINT(-2), NM_DBLCLK = UINT(-3), NM_RCLICK = UINT(-5), NM_SETFOCUS = UINT(-7),
               NM_KILLFOCUS = UINT(-8);
// A notification reflected to the control that sent it.
constexpr UINT OCM_NOTIFY = 0x2000 + WM_NOTIFY;

struct TVITEMW {
  UINT mask;
  HTREEITEM hItem;
  UINT state;
  UINT stateMask;
  LPWSTR pszText;
  int cchTextMax;
  int iImage;
  int iSelectedImage;
  int cChildren;
  LPARAM lParam;
};
struct TVINSERTSTRUCTW {
  HTREEITEM hParent;
  HTREEITEM hInsertAfter;
  TVITEMW item;
};
struct NMTREEVIEWW {
  NMHDR hdr;
  UINT action;
  TVITEMW itemOld;
  TVITEMW itemNew;
  POINT ptDrag;
};
struct NMTVDISPINFOW {
  NMHDR hdr;
  TVITEMW item;
};
struct TVHITTESTINFO {
  POINT pt;
  UINT flags;
  HTREEITEM hItem;
};

// TVM_INSERTITEMW: the new item (TVI_FIRST, TVI_LAST or a sibling to insert
// after; TVI_ROOT or null for a root), null for a parent or sibling that
// does not exist. TVM_DELETEITEM: the item and its descendants (TVI_ROOT or
// null: all), TVN_DELETEITEMW for each. TVM_EXPAND: TVN_ITEMEXPANDINGW (a
// non-zero answer refuses), the state, TVN_ITEMEXPANDEDW; FALSE for an item
// without children. TVM_GETITEMRECT: the row (wParam FALSE) or the label
// (TRUE) of the item lParam points at, client coordinates; FALSE when the
// item is inside a collapsed one. TVM_SETINSERTMARK: the mark before
// (wParam FALSE) or after the item (null: none). TVM_CREATEDRAGIMAGE: an
// image list of one image of the label's size, the item's image and text
// (the caller destroys it). TVM_EDITLABELW: TVN_BEGINLABELEDITW (non-zero
// refuses), then an edit over the label, which TVM_ENDEDITLABELNOW ends
// (wParam TRUE: cancelled) with TVN_ENDLABELEDITW (the text, or null when
// cancelled; a non-zero answer takes it). WM_VSCROLL and WM_HSCROLL scroll
// by a row or 8 pixels (SB_LINEUP / SB_LINEDOWN).

// TVM_GETITEMRECT as the desktop's macro sends it: the item in the rectangle.
inline BOOL TreeView_GetItemRect(HWND tree, HTREEITEM item, RECT* rect, BOOL textOnly) {
  if (!rect) return FALSE;
  std::memcpy(rect, &item, sizeof item);
  return SendMessageW(tree, TVM_GETITEMRECT, WPARAM(textOnly), reinterpret_cast<LPARAM>(rect)) ? TRUE : FALSE;
}

namespace zv::win {
LRESULT TreeViewProc(HWND, UINT, WPARAM, LPARAM);
}

namespace zv {
// Where the tree shows an insertion mark (null: none) and whether after it.
HTREEITEM TreeInsertMark(HWND tree, bool* after);
}  // namespace zv
