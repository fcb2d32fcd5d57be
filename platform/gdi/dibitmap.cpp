// Device-dependent bitmaps made from a DIB (CreateDIBitmap): a bitmap of the
// DC's format, initialised by drawing the rows on it at their own size.
#include "platform/gdi/dibits.h"

HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* bmi,
                       UINT usage) {
  if (!header || header->biSize < sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 || header->biHeight == 0 ||
      header->biHeight == LONG(0x80000000) || (init & ~CBM_INIT) != 0)
    return nullptr;
  const int w = int(header->biWidth);
  const int h = int(header->biHeight < 0 ? -header->biHeight : header->biHeight);
  if (uint64_t(w) * uint64_t(h) > kMaxSurfacePixels) return nullptr;
  HBITMAP bitmap = CreateCompatibleBitmap(hdc, w, h);
  if (!bitmap || !(init & CBM_INIT)) return bitmap;
  if (!bits || !bmi) {
    DeleteObject(bitmap);
    return nullptr;
  }
  HDC mem = CreateCompatibleDC(hdc);
  HGDIOBJ old = mem ? SelectObject(mem, bitmap) : nullptr;
  const bool ok = old && SetDIBitsToDevice(mem, 0, 0, DWORD(w), DWORD(h), 0, 0, 0, UINT(h), bits, bmi, usage) > 0;
  if (old) SelectObject(mem, old);
  if (mem) DeleteDC(mem);
  if (!ok) {
    DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}
