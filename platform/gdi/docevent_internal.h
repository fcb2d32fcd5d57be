// The graphics interface's side of document events (platform/gdi/docevent.h):
// the printer's configuration module, loaded for the life of a printer DC.
#pragma once

#include <memory>
#include <vector>

#include "platform/gdi/docevent.h"

namespace zv::gdi {

class DocumentEvents {
public:
  // The configuration module of the printer's driver, when it exports
  // DrvDocumentEvent; null otherwise (the DC then hears no events).
  static std::unique_ptr<DocumentEvents> Load(HANDLE printer);
  ~DocumentEvents();
  DocumentEvents(const DocumentEvents&) = delete;
  DocumentEvents& operator=(const DocumentEvents&) = delete;

  INT Send(HANDLE printer, HDC hdc, INT event, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) const;
  // CREATEDCPRE or RESETDCPRE with the caller's DEVMODE (empty: none). FALSE
  // when the module fails the event. *handed is what the module put there; it
  // stays the module's until Post, which the caller sends exactly once after
  // the DC is made or reset, whether that worked or not (also after FALSE).
  // *take is the DEVMODE the DC is to use in place of the caller's: the
  // handed one when the module answered success, else null.
  BOOL Pre(HANDLE printer, HDC hdc, bool reset, LPCWSTR device, std::vector<BYTE>& devmode, PDEVMODEW* handed,
           PDEVMODEW* take) const;
  void Post(HANDLE printer, HDC hdc, bool reset, PDEVMODEW* handed) const;

  // A copy of a DEVMODE by its own size fields; empty when it has none.
  static std::vector<BYTE> Copy(const DEVMODEW* dm);

private:
  DocumentEvents(HMODULE module, PFN_DrvDocumentEvent fn) : module_(module), fn_(fn) {}
  // Asks the module for its filter (DOCUMENTEVENT_QUERYFILTER).
  void QueryFilter(HANDLE printer);
  HMODULE module_;
  PFN_DrvDocumentEvent fn_;
  bool filtered_ = false;
  std::vector<DWORD> wanted_;
};

}  // namespace zv::gdi
