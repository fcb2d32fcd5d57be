// The toolbar (class "ToolbarWindow32"): a row of buttons and separators
// with the messages of the desktop's control, kept along its parent's top
// or bottom (CCS_TOP / CCS_BOTTOM, the parent's width) unless CCS_NORESIZE or
// CCS_NOPARENTALIGN.
//
// Buttons are laid out from the left, kToolbarIndent pixels in (the
// gripper's room), kToolbarTop pixels below the bar's top: a button is the
// button size wide (23 x 22 by default, TB_SETBUTTONSIZE), a separator its
// own width (its iBitmap, or TBIF_SIZE; 8 when 0). Hidden items take no
// room. The bar's height is the button height and kToolbarTop above and
// below it.
//
// A click (press and release on the same enabled button) sends WM_COMMAND
// (the button's command, BN_CLICKED 0, the bar) to the bar's parent.
//
// A bar made with TBSTYLE_TOOLTIPS has a tooltip control (TB_GETTOOLTIPS;
// made with the bar, kept when TB_SETSTYLE later drops the style, destroyed
// with the bar; TB_SETTOOLTIPS gives it another).
// When the mouse comes onto a button (enabled or not) the bar asks its
// parent for the tip: WM_NOTIFY with TTN_NEEDTEXTW (TTN_NEEDTEXTA after
// CCM_SETUNICODEFORMAT FALSE) from the tooltip control, the button's
// command as the id, no flags; the answer (lpszText, or the record's
// szText) is what the tooltip shows (zv::TooltipShownText). Off the buttons
// it shows nothing.
#pragma once

#include <vector>

#include "platform/window/window.h"

struct TBBUTTON {
  int iBitmap;
  int idCommand;
  BYTE fsState;
  BYTE fsStyle;
#if UINTPTR_MAX > 0xFFFFFFFFu
  BYTE bReserved[6];
#else
  BYTE bReserved[2];
#endif
  uintptr_t dwData;
  intptr_t iString;
};
struct TBBUTTONINFOW {
  UINT cbSize;
  DWORD dwMask;
  int idCommand;
  int iImage;
  BYTE fsState;
  BYTE fsStyle;
  WORD cx;
  uintptr_t lParam;
  LPWSTR pszText;
  int cchText;
};

constexpr BYTE TBSTATE_CHECKED = 0x1, TBSTATE_PRESSED = 0x2, TBSTATE_ENABLED = 0x4, TBSTATE_HIDDEN = 0x8;
constexpr BYTE TBSTYLE_BUTTON = 0x0, TBSTYLE_SEP = 0x1, TBSTYLE_CHECK = 0x2;
constexpr DWORD TBSTYLE_TOOLTIPS = 0x100, TBSTYLE_WRAPABLE = 0x200, TBSTYLE_FLAT = 0x800, TBSTYLE_LIST = 0x1000;
constexpr DWORD TBSTYLE_EX_MIXEDBUTTONS = 0x8;
constexpr DWORD TBIF_IMAGE = 0x1, TBIF_TEXT = 0x2, TBIF_STATE = 0x4, TBIF_STYLE = 0x8, TBIF_LPARAM = 0x10,
                TBIF_COMMAND = 0x20, TBIF_SIZE = 0x40, TBIF_BYINDEX = 0x80000000;
constexpr UINT TB_ENABLEBUTTON = WM_USER + 1, TB_CHECKBUTTON = WM_USER + 2, TB_HIDEBUTTON = WM_USER + 4,
               TB_ISBUTTONENABLED = WM_USER + 9, TB_ISBUTTONHIDDEN = WM_USER + 12, TB_SETSTATE = WM_USER + 17,
               TB_GETSTATE = WM_USER + 18, TB_DELETEBUTTON = WM_USER + 22, TB_GETBUTTON = WM_USER + 23,
               TB_BUTTONCOUNT = WM_USER + 24, TB_COMMANDTOINDEX = WM_USER + 25, TB_GETITEMRECT = WM_USER + 29,
               TB_BUTTONSTRUCTSIZE = WM_USER + 30, TB_SETBUTTONSIZE = WM_USER + 31, TB_SETBITMAPSIZE = WM_USER + 32,
               TB_AUTOSIZE = WM_USER + 33, TB_SETSTYLE = WM_USER + 56, TB_GETSTYLE = WM_USER + 57,
               TB_GETBUTTONSIZE = WM_USER + 58, TB_GETBUTTONINFOW = WM_USER + 63, TB_SETBUTTONINFOW = WM_USER + 64,
               TB_ADDBUTTONSW = WM_USER + 68, TB_SETEXTENDEDSTYLE = WM_USER + 84,
               TB_GETEXTENDEDSTYLE = WM_USER + 85, TB_GETTOOLTIPS = WM_USER + 35, TB_SETTOOLTIPS = WM_USER + 36;
// The common controls' text format: Unicode (the default) or ANSI.
constexpr UINT CCM_SETUNICODEFORMAT = 0x2005, CCM_GETUNICODEFORMAT = 0x2006;
constexpr int kToolbarIndent = 4, kToolbarTop = 2, kToolbarSeparator = 8;

// TB_ADDBUTTONSW: wParam buttons from lParam, appended; TRUE.
// TB_GETBUTTON: button wParam (an index) into lParam; FALSE past the end.
// TB_COMMANDTOINDEX: the index of the first item of that command, -1.
// TB_ENABLEBUTTON, TB_HIDEBUTTON, TB_CHECKBUTTON: by command, the flag in
//   LOWORD(lParam); FALSE for a command the bar does not have.
// TB_ISBUTTONENABLED, TB_ISBUTTONHIDDEN, TB_GETSTATE: by command (-1 from
//   TB_GETSTATE for none); TB_SETSTATE: the state in LOWORD(lParam).
// TB_SETBUTTONINFOW / TB_GETBUTTONINFOW: by command (or by index with
//   TBIF_BYINDEX), the fields of dwMask (command, image, state, style, size,
//   lParam; text is not kept); the index, or -1 (FALSE for the setter).
// TB_GETITEMRECT: item wParam's rectangle in the bar's client coordinates;
//   FALSE past the end or for a hidden item.
// TB_SETBUTTONSIZE: LOWORD/HIWORD(lParam) (0 leaves that one); the bar is
//   laid out again. TB_GETBUTTONSIZE: MAKELPARAM(width, height).
// TB_SETSTYLE / TB_GETSTYLE: the bar's TBSTYLE_ bits (the window style's
//   low word); TB_SETEXTENDEDSTYLE: the previous extended style.
namespace zv {
// Appends the buttons of toolbar resource `id` (RT_TOOLBAR, 241: version 1,
// image width and height, item count, the items' commands, 0 a separator)
// of the module: buttons get the image numbers 0, 1, ... in order, enabled;
// the button size becomes the image size plus 7 by 7. FALSE (nothing
// added) when the resource is missing or malformed.
BOOL LoadToolBarResource(HWND toolbar, HMODULE module, UINT id);
}  // namespace zv

namespace zv::win {
LRESULT ToolbarProc(HWND, UINT, WPARAM, LPARAM);
// For the renderer: each item with its rectangle (hidden ones left out).
struct ToolbarItem {
  TBBUTTON button{};
  RECT rect{};
};
std::vector<ToolbarItem> ToolbarItems(HWND toolbar);
}  // namespace zv::win
