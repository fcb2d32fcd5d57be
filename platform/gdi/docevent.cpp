// Document events: the printer driver's configuration module hears of a
// printer DC's life.
#include <cstddef>
#include <cstring>

#include "platform/gdi/docevent_internal.h"
#include "platform/module/module.h"
#include "platform/spool/spool.h"

namespace zv::gdi {

namespace {

// The configuration module named by the printer's driver.
std::u16string ConfigPath(HANDLE printer) {
  DWORD need = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &need);
  if (need == 0 || need > (1u << 24)) return {};
  std::vector<BYTE> buf(need);
  if (!GetPrinterDriverW(printer, nullptr, 2, buf.data(), need, &need)) return {};
  auto* info = reinterpret_cast<DRIVER_INFO_2W*>(buf.data());
  return info->pConfigFile ? info->pConfigFile : u"";
}

}  // namespace

std::unique_ptr<DocumentEvents> DocumentEvents::Load(HANDLE printer) {
  DWORD saved = GetLastError();
  std::u16string path = ConfigPath(printer);
  std::unique_ptr<DocumentEvents> events;
  if (!path.empty()) {
    if (HMODULE h = LoadLibraryW(path.c_str())) {
      if (auto fn = reinterpret_cast<PFN_DrvDocumentEvent>(GetProcAddress(h, "DrvDocumentEvent")))
        events.reset(new DocumentEvents(h, fn));
      else
        FreeLibrary(h);
    }
  }
  // A printer without a configuration module prints all the same.
  SetLastError(saved);
  return events;
}

DocumentEvents::~DocumentEvents() { FreeLibrary(module_); }

INT DocumentEvents::Send(HANDLE printer, HDC hdc, INT event, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                         PVOID pvOut) const {
  return fn_(printer, hdc, event, cbIn, pvIn, cbOut, pvOut);
}

std::vector<BYTE> DocumentEvents::Copy(const DEVMODEW* dm) {
  if (!dm || dm->dmSize < offsetof(DEVMODEW, dmFields) + sizeof(DWORD)) return {};
  const BYTE* p = reinterpret_cast<const BYTE*>(dm);
  return std::vector<BYTE>(p, p + size_t(dm->dmSize) + dm->dmDriverExtra);
}

BOOL DocumentEvents::Pre(HANDLE printer, HDC hdc, bool reset, LPCWSTR device, std::vector<BYTE>& devmode,
                         PDEVMODEW* handed, PDEVMODEW* take) const {
  *handed = nullptr;
  *take = nullptr;
  PDEVMODEW dm = devmode.empty() ? nullptr : reinterpret_cast<PDEVMODEW>(devmode.data());
  INT r;
  if (reset) {
    r = Send(printer, hdc, DOCUMENTEVENT_RESETDCPRE, sizeof dm, &dm, sizeof *handed, handed);
  } else {
    std::u16string name = device ? device : u"";
    DOCEVENT_CREATEDCPRE in{nullptr, name.data(), dm, FALSE};
    r = Send(printer, hdc, DOCUMENTEVENT_CREATEDCPRE, sizeof in, &in, sizeof *handed, handed);
  }
  if (r == DOCUMENTEVENT_FAILURE) {
    // Whatever it handed out stays the module's: the caller's one POST event
    // gives it back to be freed.
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // An answer other than success hands nothing over: the DC keeps the
  // caller's DEVMODE, and what the pointer holds is the module's to free.
  if (r == DOCUMENTEVENT_SUCCESS) *take = *handed;
  return TRUE;
}

void DocumentEvents::Post(HANDLE printer, HDC hdc, bool reset, PDEVMODEW* handed) const {
  Send(printer, hdc, reset ? DOCUMENTEVENT_RESETDCPOST : DOCUMENTEVENT_CREATEDCPOST, sizeof *handed, handed, 0,
       nullptr);
}

}  // namespace zv::gdi
