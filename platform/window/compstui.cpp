// The common property-sheet UI over the window system's property sheet.
#include "platform/window/compstui.h"

#include <string>
#include <vector>

#include "platform/module/module.h"

namespace {

// Known to the loader under its system name (see compstui.h).
const bool kCompstuiKnown =
    zv::SubstituteModuleHolding("compstui", reinterpret_cast<const void*>(&CommonPropertySheetUIW));

struct Host {
  std::vector<HPROPSHEETPAGE> pages;
  UINT start = 0;
  LPARAM pageResult = CPSUI_CANCEL;
  PFNPROPSHEETUI caller = nullptr;
  PROPSHEETUI_INFO* info = nullptr;
  bool saved = false;
};

// The host of the sheet running on this thread (sheets nest no host).
thread_local Host* g_running = nullptr;

// After OK and after each Apply (every page applied) the caller is told the
// result: what it keeps is what was applied, never what a later Cancel
// threw away.
int SheetCallback(HWND, UINT msg, LPARAM button) {
  Host* host = g_running;
  if (!host || msg != PSCB_BUTTONPRESSED || (button != PBTN_OK && button != PBTN_APPLYNOW)) return 0;
  host->saved = true;
  SETRESULT_INFO result{};
  result.cbSize = sizeof result;
  result.Result = host->pageResult;
  host->info->Reason = PROPSHEETUI_REASON_SET_RESULT;
  host->caller(host->info, reinterpret_cast<LPARAM>(&result));
  return 0;
}

LONG_PTR HostCallback(HANDLE sheet, UINT function, LPARAM a, LPARAM b) {
  auto* host = static_cast<Host*>(sheet);
  if (!host) return 0;
  switch (function) {
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      HPROPSHEETPAGE page = CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(a));
      if (page) host->pages.push_back(page);
      return reinterpret_cast<LONG_PTR>(page);
    }
    case CPSFUNC_ADD_HPROPSHEETPAGE: {
      auto page = reinterpret_cast<HPROPSHEETPAGE>(a);
      if (!page) return 0;
      host->pages.push_back(page);
      return a;
    }
    case CPSFUNC_SET_HSTARTPAGE:
      for (size_t i = 0; i < host->pages.size(); ++i)
        if (reinterpret_cast<LPARAM>(host->pages[i]) == a) {
          host->start = UINT(i);
          return 1;
        }
      return 0;
    case CPSFUNC_SET_RESULT:
      host->pageResult = b;
      return 1;
  }
  return 0;
}

}  // namespace

extern "C" LONG CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam,
                                       LPDWORD pResult) {
  if (!pfnPropSheetUI) return SetLastError(ERROR_INVALID_PARAMETER), ERR_CPSUI_GETLASTERROR;
  Host host;
  host.caller = pfnPropSheetUI;
  PROPSHEETUI_INFO info{};
  host.info = &info;
  info.cbSize = sizeof info;
  info.Version = 0x100;
  info.hComPropSheet = &host;
  info.pfnComPropSheet = HostCallback;
  info.lParamInit = lParam;
  auto call = [&](WORD reason, LPARAM param) {
    info.Reason = reason;
    return pfnPropSheetUI(&info, param);
  };
  auto finish = [&](LONG answer, LPARAM destroyParam) {
    call(PROPSHEETUI_REASON_DESTROY, destroyParam);
    // Handles the sheet never took are the host's to free.
    for (HPROPSHEETPAGE p : host.pages) DestroyPropertySheetPage(p);
    host.pages.clear();
    if (pResult) *pResult = DWORD(info.Result);
    return answer;
  };
  if (call(PROPSHEETUI_REASON_INIT, lParam) <= 0 || host.pages.empty()) return finish(ERR_CPSUI_GETLASTERROR, 0);

  PROPSHEETUI_INFO_HEADER header{};
  header.cbSize = sizeof header;
  header.hWndParent = hWndOwner;
  std::u16string title;
  if (call(PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&header)) > 0 && header.pTitle)
    title = header.pTitle;

  PROPSHEETHEADERW sheet{};
  sheet.dwSize = sizeof sheet;
  sheet.dwFlags = (header.Flags & PSUIHDRF_PROPTITLE ? PSH_PROPTITLE : 0) |
                  (header.Flags & PSUIHDRF_NOAPPLYNOW ? PSH_NOAPPLYNOW : 0) | PSH_USECALLBACK;
  sheet.pfnCallback = SheetCallback;
  sheet.hwndParent = hWndOwner;
  sheet.hInstance = header.hInst;
  sheet.pszCaption = title.c_str();
  sheet.nPages = UINT(host.pages.size());
  sheet.nStartPage = host.start;
  sheet.phpage = host.pages.data();
  Host* outer = g_running;
  g_running = &host;
  const INT_PTR run = PropertySheetW(&sheet);
  g_running = outer;
  host.pages.clear();  // the sheet destroyed them
  if (run < 0) return finish(ERR_CPSUI_GETLASTERROR, 0);
  const bool saved = run > 0 && host.saved;
  return finish(saved ? LONG(CPSUI_OK) : LONG(CPSUI_CANCEL), saved ? 1 : 0);
}
