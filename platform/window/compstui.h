// The common property-sheet UI: "compstui.dll" is a known system module of
// the loader (its name stands for the library that holds this code, never a
// file found in a folder). CommonPropertySheetUIW asks the caller's
// property-sheet function for its pages and header, runs the property sheet
// of platform/window/propsheet.h over them and tells the caller the result:
//
//   PROPSHEETUI_REASON_INIT             the caller adds its pages through the
//                                        host's callback (below)
//   PROPSHEETUI_REASON_GET_INFO_HEADER  the caller names the sheet
//   (the sheet runs)
//   PROPSHEETUI_REASON_SET_RESULT       after OK and after each Apply, once
//                                        every page applied
//   PROPSHEETUI_REASON_DESTROY          always, last
//
// The result the caller left in PROPSHEETUI_INFO.Result is stored in
// *pResult.
#pragma once

#include "platform/spool/printerui.h"
#include "platform/window/propsheet.h"

// The functions of the host's callback (PFNCOMPROPSHEET).
constexpr UINT CPSFUNC_ADD_HPROPSHEETPAGE = 0;
constexpr UINT CPSFUNC_ADD_PROPSHEETPAGEW = 1;
constexpr UINT CPSFUNC_SET_HSTARTPAGE = 7;
constexpr UINT CPSFUNC_SET_RESULT = 9;
// Results of the sheet and of a page.
constexpr LPARAM CPSUI_CANCEL = 0;
constexpr LPARAM CPSUI_OK = 1;
constexpr LONG ERR_CPSUI_GETLASTERROR = -1;

// PROPSHEETUI_REASON_GET_INFO_HEADER's record.
struct PROPSHEETUI_INFO_HEADER {
  WORD cbSize;
  WORD Flags;
  LPWSTR pTitle;
  HWND hWndParent;
  HINSTANCE hInst;
  union {
    HANDLE hIcon;
    ULONG_PTR IconID;
  };
};
static_assert(sizeof(void*) != 8 || sizeof(PROPSHEETUI_INFO_HEADER) == 40);
constexpr WORD PSUIHDRF_NOAPPLYNOW = 0x2;
constexpr WORD PSUIHDRF_PROPTITLE = 0x4;

// PROPSHEETUI_REASON_SET_RESULT's record.
struct SETRESULT_INFO {
  WORD cbSize;
  WORD wReserved;
  HANDLE hSetResult;
  LRESULT Result;
};
static_assert(sizeof(void*) != 8 || sizeof(SETRESULT_INFO) == 24);

// CPSUI_OK when the sheet closed with OK (or an Apply saved), CPSUI_CANCEL
// otherwise; ERR_CPSUI_GETLASTERROR when the caller's INIT failed, it added
// no page, or the sheet could not run (no input source among them).
extern "C" LONG CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                       LPDWORD pResult);
