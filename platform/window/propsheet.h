// Property sheets: pages described by PROPSHEETPAGEW (dialog templates in
// memory), a sheet that shows one page at a time under a strip of tabs with
// OK, Cancel, Apply and Help, and the page notifications the sheet sends.
//
// A page's window is made at its first activation, as a child dialog of the
// sheet; a page never shown has no window, gets no WM_INITDIALOG and no
// PSN_APPLY. The sheet runs modally and takes its input from the input
// source (platform/window/input.h): by its caption, or as the first dialog
// that runs; the step "page N" selects the N-th page, and a step's control
// id names the sheet's own buttons first, then the controls of the page in
// view. Without a script PropertySheetW answers -1 at once.
#pragma once

#include <functional>
#include <string>

#include "platform/base/dialog_results.h"
#include "platform/window/window.h"

using HPROPSHEETPAGE = struct ZvPropSheetPage*;
struct PROPSHEETPAGEW;
using LPFNPSPCALLBACKW = UINT (*)(HWND hWnd, UINT msg, PROPSHEETPAGEW* page);

struct PROPSHEETPAGEW {
  DWORD dwSize;
  DWORD dwFlags;
  HINSTANCE hInstance;
  const void* pResource;  // with PSP_DLGINDIRECT: the in-memory template
  HANDLE hIcon;
  LPCWSTR pszTitle;
  DLGPROC pfnDlgProc;
  LPARAM lParam;
  LPFNPSPCALLBACKW pfnCallback;
  UINT* pcRefParent;
  LPCWSTR pszHeaderTitle;
  LPCWSTR pszHeaderSubTitle;
  HANDLE hActCtx;
  HANDLE hbmHeader;
};
using LPCPROPSHEETPAGEW = const PROPSHEETPAGEW*;
static_assert(sizeof(void*) != 8 || sizeof(PROPSHEETPAGEW) == 104, "PROPSHEETPAGEW has the Windows x64 layout");

constexpr DWORD PSP_DEFAULT = 0x0;
constexpr DWORD PSP_DLGINDIRECT = 0x1;
constexpr DWORD PSP_USETITLE = 0x8;
constexpr DWORD PSP_HASHELP = 0x20;
constexpr DWORD PSP_USEREFPARENT = 0x40;
constexpr DWORD PSP_USECALLBACK = 0x80;

// The page callback's messages.
constexpr UINT PSPCB_ADDREF = 0;
constexpr UINT PSPCB_RELEASE = 1;
constexpr UINT PSPCB_CREATE = 2;

using PFNPROPSHEETCALLBACK = int (*)(HWND hwnd, UINT msg, LPARAM lParam);

struct PROPSHEETHEADERW {
  DWORD dwSize;
  DWORD dwFlags;
  HWND hwndParent;
  HINSTANCE hInstance;
  HANDLE hIcon;
  LPCWSTR pszCaption;
  UINT nPages;
  union {
    UINT nStartPage;
    LPCWSTR pStartPage;
  };
  union {
    LPCPROPSHEETPAGEW ppsp;      // with PSH_PROPSHEETPAGE
    HPROPSHEETPAGE* phpage;      // otherwise
  };
  PFNPROPSHEETCALLBACK pfnCallback;
  HANDLE hbmWatermark;
  HANDLE hplWatermark;
  HANDLE hbmHeader;
};
static_assert(sizeof(void*) != 8 || sizeof(PROPSHEETHEADERW) == 96, "PROPSHEETHEADERW has the Windows x64 layout");

constexpr DWORD PSH_DEFAULT = 0x0;
constexpr DWORD PSH_PROPTITLE = 0x1;
constexpr DWORD PSH_PROPSHEETPAGE = 0x8;
constexpr DWORD PSH_USEPSTARTPAGE = 0x40;
constexpr DWORD PSH_NOAPPLYNOW = 0x80;
constexpr DWORD PSH_USECALLBACK = 0x100;
constexpr DWORD PSH_HASHELP = 0x200;
constexpr DWORD PSH_MODELESS = 0x400;

// The sheet's callback (PSH_USECALLBACK): PSCB_BUTTONPRESSED once the
// button's work is done: after OK or Apply every page has applied, after
// Cancel the pages let the sheet go.
constexpr UINT PSCB_INITIALIZED = 1, PSCB_PRECREATE = 2, PSCB_BUTTONPRESSED = 3;
constexpr LPARAM PBTN_OK = 0, PBTN_APPLYNOW = 1, PBTN_CANCEL = 2, PBTN_CLOSE = 3;

// The page notifications (WM_NOTIFY to the page, NMHDR of a PSHNOTIFY).
struct PSHNOTIFY {
  NMHDR hdr;
  LPARAM lParam;  // PSN_APPLY: TRUE when OK was pressed, FALSE for Apply
};
constexpr UINT PSN_FIRST = UINT(-200);
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
constexpr UINT PSN_APPLY = PSN_FIRST - 2;
constexpr UINT PSN_RESET = PSN_FIRST - 3;
constexpr UINT PSN_HELP = PSN_FIRST - 5;
constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;
constexpr LONG_PTR PSNRET_NOERROR = 0;
constexpr LONG_PTR PSNRET_INVALID = 1;
constexpr LONG_PTR PSNRET_INVALID_NOCHANGEPAGE = 2;

// Messages to the sheet (the page's GetParent).
constexpr UINT PSM_SETCURSEL = WM_USER + 101;
constexpr UINT PSM_CHANGED = WM_USER + 104;
constexpr UINT PSM_UNCHANGED = WM_USER + 109;
constexpr UINT PSM_APPLY = WM_USER + 110;
constexpr UINT PSM_PRESSBUTTON = WM_USER + 113;
constexpr UINT PSM_GETCURRENTPAGEHWND = WM_USER + 118;
constexpr UINT PSM_GETTABCONTROL = WM_USER + 116;
constexpr int PSBTN_OK = 3, PSBTN_APPLYNOW = 4, PSBTN_CANCEL = 5, PSBTN_HELP = 6;

// The sheet's own controls.
constexpr int ID_APPLY_NOW = 0x3021;
constexpr int IDC_SHEET_TABS = 0x3020;

// A page handle holding a copy of the description (and of the template,
// which the sheet keeps until the handle is destroyed). NULL for a null
// argument, a dwSize below the 104 bytes or a page without PSP_DLGINDIRECT
// (there are no resource modules to load a template from) or template.
HPROPSHEETPAGE CreatePropertySheetPageW(LPCPROPSHEETPAGEW page);
// A handle no sheet took; a sheet destroys the handles it was given.
BOOL DestroyPropertySheetPage(HPROPSHEETPAGE page);
// Runs the sheet modally: 1 when OK or an Apply saved changes, 0 when the
// sheet was cancelled without, -1 for a bad header, no pages, a page that
// cannot be made, or no input source.
INT_PTR PropertySheetW(const PROPSHEETHEADERW* header);

namespace zv {
// Called after a page came into view (its PSN_SETACTIVE answered), with the
// sheet and the page's index; for renders of every page shown.
void SetPropertySheetObserver(std::function<void(HWND sheet, int page)> observer);
// Called as the page in view is about to be left, with the page as it was
// last seen: before it is asked to let another page take its place, before
// OK or Cancel asks it, and once as the sheet ends in any other way (a
// script's end step). A page that refuses to be left is reported again the
// next time.
void SetPropertySheetLeaveObserver(std::function<void(HWND sheet, int page)> observer);
// The caption a sheet runs under, as the input source sees it: the header's
// caption (with PSH_PROPTITLE, "<caption> Properties").
std::u16string PropertySheetCaption(const PROPSHEETHEADERW* header);
}  // namespace zv
