// The window origin and the layout of window and memory DCs, and the
// display's information context.
#include "platform/gdi/dcstate.h"

#include <memory>
#include <mutex>

#include "platform/gdi/internal.h"

namespace zv::gdi {
namespace {

// The DC when it has a window origin and a layout of its own (not a printer
// DC); the error set otherwise.
Dc* StateDc(HDC hdc) {
  Dc* d = FindDc(hdc);
  if (!d) return Fail(ERROR_INVALID_HANDLE), nullptr;
  if (d->kind == Dc::Printer) return Fail(ERROR_NOT_SUPPORTED), nullptr;
  return d;
}

}  // namespace

bool IsDisplayName(LPCWSTR name) {
  if (!name) return false;
  static const char16_t kName[] = u"DISPLAY";
  size_t i = 0;
  for (; kName[i]; ++i) {
    char16_t c = name[i];
    if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
    if (c != kName[i]) return false;
  }
  return name[i] == 0;
}

HDC CreateDisplayDc() {
  std::lock_guard<std::mutex> g(Lock());
  auto d = std::make_unique<Dc>();
  d->kind = Dc::Surface;
  d->display = true;
  return AddDc(std::move(d));
}

}  // namespace zv::gdi

using namespace zv::gdi;

DWORD SetLayout(HDC hdc, DWORD layout) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = StateDc(hdc);
  if (!d) return DWORD(GDI_ERROR);
  if (layout & LAYOUT_RTL) return Fail(ERROR_NOT_SUPPORTED), DWORD(GDI_ERROR);
  const DWORD old = d->layout;
  d->layout = layout;
  return old;
}

DWORD GetLayout(HDC hdc) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = StateDc(hdc);
  return d ? d->layout : DWORD(GDI_ERROR);
}

BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = StateDc(hdc);
  if (!d) return FALSE;
  if (old) *old = d->windowOrg;
  d->windowOrg = POINT{x, y};
  return TRUE;
}

BOOL GetWindowOrgEx(HDC hdc, POINT* org) {
  std::lock_guard<std::mutex> g(Lock());
  Dc* d = StateDc(hdc);
  if (!d) return FALSE;
  if (!org) return Fail(ERROR_INVALID_PARAMETER);
  *org = d->windowOrg;
  return TRUE;
}
