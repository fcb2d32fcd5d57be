// What a dialog object needs of the property-sheet protocol: the page
// description handed to the sheet, the page notifications, the callback
// functions of the common property-sheet host and their results.  The sheet
// host itself is not part of the framework: a page is handed to it through
// the host's callback or, without one, through the page-creation seam below.
#pragma once

#include "platform/base/types.h"
#include "platform/spool/printerui.h"  // PFNCOMPROPSHEET, the host's callback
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
static_assert(sizeof(void*) != 8 || sizeof(PROPSHEETPAGEW) == 104, "PROPSHEETPAGEW has the Windows x64 layout");

constexpr DWORD PSP_DLGINDIRECT = 0x1;
constexpr DWORD PSP_HASHELP = 0x20;

constexpr UINT PSN_FIRST = UINT(-200);
constexpr UINT PSN_SETACTIVE = PSN_FIRST - 0;
constexpr UINT PSN_KILLACTIVE = PSN_FIRST - 1;
constexpr UINT PSN_APPLY = PSN_FIRST - 2;
constexpr UINT PSN_HELP = PSN_FIRST - 5;
constexpr UINT PSN_QUERYCANCEL = PSN_FIRST - 9;
constexpr LONG_PTR PSNRET_NOERROR = 0;
constexpr LONG_PTR PSNRET_INVALID_NOCHANGEPAGE = 2;

// Functions of the host's callback (PFNCOMPROPSHEET).
constexpr UINT CPSFUNC_ADD_PROPSHEETPAGEW = 1;
constexpr UINT CPSFUNC_SET_HSTARTPAGE = 7;
constexpr UINT CPSFUNC_SET_RESULT = 9;
constexpr LPARAM CPSUI_OK = 1;

namespace UIProc {

// The page-creation seam: CreatePropertySheetPageW of the sheet host.  The
// host installs it; without it no page can be made outside a host callback.
using CreatePageFunction = HPROPSHEETPAGE (*)(const PROPSHEETPAGEW* page);
void SetCreatePageFunction(CreatePageFunction function);
HPROPSHEETPAGE CallCreatePropertySheetPage(const PROPSHEETPAGEW* page);

}  // namespace UIProc
