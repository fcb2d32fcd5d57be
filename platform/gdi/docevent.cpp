// Document events: the printer driver's configuration module hears of a
// printer DC's life.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <mutex>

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

std::mutex g_observerLock;
zv::DocumentEventObserver& Observer() {
  static zv::DocumentEventObserver observer;
  return observer;
}

// The events a filter can name (CREATEDCPRE to QUERYFILTER).
constexpr UINT kFilterEvents = 14;

}  // namespace

void DocumentEvents::QueryFilter(HANDLE printer) {
  std::vector<BYTE> buffer(offsetof(DOCEVENT_FILTER, aDocEventCall) + kFilterEvents * sizeof(DWORD), 0);
  auto* filter = reinterpret_cast<DOCEVENT_FILTER*>(buffer.data());
  filter->cbSize = UINT(buffer.size());
  filter->cElementsAllocated = kFilterEvents;
  filter->cElementsNeeded = 0xFFFFFFFFu;
  filter->cElementsReturned = 0xFFFFFFFFu;
  const INT r = Send(printer, nullptr, DOCUMENTEVENT_QUERYFILTER, 0, nullptr, ULONG(buffer.size()), filter);
  // A filter counts only when the module answered success and filled it
  // within what was allocated.
  if (r != DOCUMENTEVENT_SUCCESS || filter->cElementsReturned == 0xFFFFFFFFu ||
      filter->cElementsReturned > kFilterEvents)
    return;
  filtered_ = true;
  wanted_.assign(filter->aDocEventCall, filter->aDocEventCall + filter->cElementsReturned);
}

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
  if (events) events->QueryFilter(printer);
  // A printer without a configuration module prints all the same.
  SetLastError(saved);
  return events;
}

DocumentEvents::~DocumentEvents() { FreeLibrary(module_); }

INT DocumentEvents::Send(HANDLE printer, HDC hdc, INT event, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                         PVOID pvOut) const {
  // An event the module's filter leaves out is not sent: the DC goes on as
  // after success.
  if (filtered_ && std::find(wanted_.begin(), wanted_.end(), DWORD(event)) == wanted_.end())
    return DOCUMENTEVENT_SUCCESS;
  const INT r = fn_(printer, hdc, event, cbIn, pvIn, cbOut, pvOut);
  zv::DocumentEventObserver observer;
  {
    std::lock_guard<std::mutex> lock(g_observerLock);
    observer = Observer();
  }
  if (observer) observer(event, r);
  return r;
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

namespace zv {
void SetDocumentEventObserver(DocumentEventObserver observer) {
  std::lock_guard<std::mutex> lock(gdi::g_observerLock);
  gdi::Observer() = std::move(observer);
}
}  // namespace zv
