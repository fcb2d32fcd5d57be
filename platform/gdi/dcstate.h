// The state of window and memory DCs that moves or mirrors their
// coordinates, and the display's information context.
//
// The window origin is the logical point drawn at the surface's top-left
// pixel: blits (source and destination), StretchBlt and StretchDIBits,
// FillRect, GetPixel and SetPixel, text, lines and ellipses all take
// logical coordinates less it. Printer DCs keep their own mapping and
// refuse it (ERROR_NOT_SUPPORTED).
//
// The layout is recorded as set; the interface draws every DC left to right,
// so LAYOUT_RTL (a mirrored DC) is refused with GDI_ERROR and
// ERROR_NOT_SUPPORTED rather than drawn unmirrored.
#pragma once

#include <cstdint>

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"

constexpr DWORD LAYOUT_RTL = 0x00000001;
constexpr DWORD LAYOUT_BITMAPORIENTATIONPRESERVED = 0x00000008;

// The previous layout, or GDI_ERROR (as a DWORD) for a bad handle or a
// layout the interface does not draw.
DWORD SetLayout(HDC hdc, DWORD layout);
DWORD GetLayout(HDC hdc);
// The previous origin into *old when given.
BOOL SetWindowOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetWindowOrgEx(HDC hdc, POINT* org);

namespace zv::gdi {

// A logical coordinate less the window origin, held to +-2^30 (far outside
// any surface) so that no origin makes it overflow.
inline LONG LessOrigin(LONG v, LONG origin) {
  const int64_t d = int64_t{v} - origin;
  return LONG(d < -(int64_t{1} << 30) ? -(int64_t{1} << 30) : d > (int64_t{1} << 30) ? (int64_t{1} << 30) : d);
}

// The display's information context: 96 dots per inch, 32 bits per pixel,
// kDisplayWidth x kDisplayHeight; no surface to draw on (drawing fails with
// ERROR_NOT_SUPPORTED), but fonts measure on it and CreateCompatibleBitmap
// gives colour bitmaps. Made by CreateDCW with the driver or device name
// "DISPLAY" (either case).
constexpr int kDisplayWidth = 1920;
constexpr int kDisplayHeight = 1080;
bool IsDisplayName(LPCWSTR name);
HDC CreateDisplayDc();

}  // namespace zv::gdi
