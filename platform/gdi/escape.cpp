// Escapes on printer DCs: the configuration module hears DOCUMENTEVENT_ESCAPE,
// then the call goes to the module's DrvEscape with the
// DC's surface.
#include "platform/gdi/escape.h"

#include <vector>

#include "platform/gdi/ddi_internal.h"
#include "platform/gdi/docevent_internal.h"
#include "platform/gdi/internal.h"

using namespace zv::gdi;

int ExtEscape(HDC hdc, int nEscape, int cbInput, LPCSTR lpszInData, int cbOutput, LPSTR lpszOutData) {
  // The printer's configuration module hears of the escape first (outside
  // the lock: the module may call back into the graphics interface).
  std::shared_ptr<DocumentEvents> events;
  HANDLE printer = nullptr;
  {
    std::lock_guard<std::mutex> g(Lock());
    Dc* d = FindDc(hdc);
    if (!d) return Fail(ERROR_INVALID_HANDLE), -1;
    if (cbInput < 0 || cbOutput < 0) return Fail(ERROR_INVALID_PARAMETER), 0;
    if (d->kind == Dc::Printer && d->print) {
      events = d->print->events;
      printer = d->print->printer;
    }
  }
  if (events) {
    DOCEVENT_ESCAPE e{nEscape, cbInput, const_cast<LPSTR>(lpszInData)};
    events->Send(printer, hdc, DOCUMENTEVENT_ESCAPE, sizeof e, &e, lpszOutData ? ULONG(cbOutput) : 0, lpszOutData);
  }
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), -1;
  if (d->kind != Dc::Printer || !d->print || !d->print->driver) return 0;
  DriverDc& drv = *d->print->driver;
  auto escape = reinterpret_cast<PFN_DrvEscape>(reinterpret_cast<void*>(DriverHook(drv, INDEX_DrvEscape, 0)));
  SURFOBJ* so = DriverSurfaceObject(drv);
  if (!escape || !so) return 0;
  // The module gets a copy of the input: what it writes there (a custom
  // escape's session link) never reaches the caller's block, which may be
  // read-only.
  std::vector<char> in;
  if (lpszInData && cbInput > 0) in.assign(lpszInData, lpszInData + cbInput);
  ULONG r = escape(so, static_cast<ULONG>(nEscape), static_cast<ULONG>(in.size()), in.empty() ? nullptr : in.data(),
                   lpszOutData ? static_cast<ULONG>(cbOutput) : 0, lpszOutData);
  return static_cast<int>(r);
}

int Escape(HDC hdc, int nEscape, int cbInput, LPCSTR lpvInData, LPVOID lpvOutData) {
  int outSize = 0;
  if (lpvOutData) {
    switch (nEscape) {
      case 12:  // GETPHYSPAGESIZE
      case 13:  // GETPRINTINGOFFSET
        outSize = 8;
        break;
      case 17:  // SETCOPYCOUNT
        outSize = 4;
        break;
      default:
        break;
    }
  }
  return ExtEscape(hdc, nEscape, cbInput, lpvInData, outSize, static_cast<LPSTR>(lpvOutData));
}
