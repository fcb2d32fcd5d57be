// Document events: a printer driver's configuration module hears of each
// printer DC's life through its export DrvDocumentEvent, and may replace the
// DEVMODE with which a DC is created or reset.
#pragma once

#include <functional>

#include "platform/base/types.h"

inline constexpr INT DOCUMENTEVENT_CREATEDCPRE = 1;
inline constexpr INT DOCUMENTEVENT_CREATEDCPOST = 2;
inline constexpr INT DOCUMENTEVENT_RESETDCPRE = 3;
inline constexpr INT DOCUMENTEVENT_RESETDCPOST = 4;
inline constexpr INT DOCUMENTEVENT_STARTDOC = 5;
inline constexpr INT DOCUMENTEVENT_STARTPAGE = 6;
inline constexpr INT DOCUMENTEVENT_ENDPAGE = 7;
inline constexpr INT DOCUMENTEVENT_ENDDOC = 8;
inline constexpr INT DOCUMENTEVENT_ABORTDOC = 9;
inline constexpr INT DOCUMENTEVENT_DELETEDC = 10;
inline constexpr INT DOCUMENTEVENT_ESCAPE = 11;
inline constexpr INT DOCUMENTEVENT_ENDDOCPOST = 12;
inline constexpr INT DOCUMENTEVENT_STARTDOCPOST = 13;
inline constexpr INT DOCUMENTEVENT_QUERYFILTER = 14;

inline constexpr INT DOCUMENTEVENT_UNSUPPORTED = 0;
inline constexpr INT DOCUMENTEVENT_SUCCESS = 1;
inline constexpr INT DOCUMENTEVENT_FAILURE = -1;

// pvIn of DOCUMENTEVENT_CREATEDCPRE; pvIn of RESETDCPRE points to the PDEVMODEW
// of the application's new DEVMODE. pvOut of both is a PDEVMODEW that receives
// the DEVMODE to use instead (null: keep the caller's); pvIn of the matching
// POST event points to that pointer, so the module can free what it handed
// out. pvIn of STARTDOCPOST points to the job id (a DWORD).
struct DOCEVENT_CREATEDCPRE {
  LPWSTR pszDriver;
  LPWSTR pszDevice;
  PDEVMODEW pdm;
  BOOL bIC;
};

// pvOut of DOCUMENTEVENT_QUERYFILTER (Windows' layout): the module may list
// the events it wants in aDocEventCall and set cElementsReturned; a filter it
// leaves untouched (cElementsReturned still 0xFFFFFFFF) delivers every event.
struct DOCEVENT_FILTER {
  UINT cbSize;
  UINT cElementsAllocated;
  UINT cElementsNeeded;
  UINT cElementsReturned;
  DWORD aDocEventCall[1];
};

// pvIn of DOCUMENTEVENT_ESCAPE (sent before ExtEscape reaches the printer's
// graphics module); pvOut and cbOut are the escape's output buffer.
struct DOCEVENT_ESCAPE {
  int iEscape;
  int cjInput;
  PVOID pvInData;
};

using PFN_DrvDocumentEvent = INT (*)(HANDLE hPrinter, HDC hdc, INT iEsc, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                                     PVOID pvOut);

namespace zv {
// For tools and tests: told of every document event a printer DC sends to
// its configuration module, with the module's answer (an event the module's
// filter leaves out is neither sent nor told). Null removes the observer.
using DocumentEventObserver = std::function<void(INT event, INT answer)>;
void SetDocumentEventObserver(DocumentEventObserver observer);
}  // namespace zv
