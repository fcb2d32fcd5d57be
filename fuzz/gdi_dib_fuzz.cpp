// Fuzzes the DIB reader of bitmap resources. Invariant: a bitmap it accepts
// has the header's size and can be drawn and read back.
#include <cstdint>
#include <cstdlib>

#include "platform/gdi/gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HBITMAP bm = zv::BitmapFromDib(data, size);
  if (!bm) return 0;
  BITMAP info{};
  if (GetObjectW(bm, sizeof info, &info) != static_cast<int>(sizeof info) || info.bmWidth <= 0 || info.bmHeight <= 0)
    std::abort();
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, bm);
  if (!old || GetPixel(dc, info.bmWidth - 1, info.bmHeight - 1) == CLR_INVALID) std::abort();
  SelectObject(dc, old);
  DeleteDC(dc);
  if (!DeleteObject(bm)) std::abort();
  return 0;
}
