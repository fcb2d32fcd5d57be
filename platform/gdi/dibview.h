// Reading and writing the pixels of device-independent bitmaps: the rows of
// a StretchDIBits source and of a DIB section, as colours.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/dibits.h"
#include "platform/gdi/zeroed.h"

namespace zv::gdi {

// The bits per pixel of an uncompressed (BI_RGB) or BI_BITFIELDS header the
// interface draws itself, 0 for another depth or compression.
int UncompressedDibBits(WORD bits, DWORD compression);

struct DibView {
  LONG width = 0;
  LONG rows = 0;
  int bpp = 0;
  bool topDown = false;
  size_t stride = 0;  // bytes a row, padded to 4
  BYTE* bits = nullptr;
  std::vector<COLORREF> palette;  // 1, 4 and 8 bits
  uint32_t mask[3] = {0, 0, 0};   // red, green, blue: 16 and 32 bits
  int shift[3] = {0, 0, 0};
  uint32_t top[3] = {0, 0, 0};    // the largest value of each field

  BYTE* Row(LONG yFromTop) const {
    return bits + stride * size_t(topDown ? yFromTop : rows - 1 - yFromTop);
  }
  // The colour of pixel (x, y), y counted from the top row.
  COLORREF Pixel(LONG x, LONG yFromTop) const;
  // Writes the colour (the nearest table colour at 8 bits or less).
  void Put(LONG x, LONG yFromTop, COLORREF c);
  void PutIndex(LONG x, LONG yFromTop, size_t index);  // 1, 4 and 8 bits
  size_t NearestIndex(COLORREF c) const;
};

// Whether two views hold their pixels alike: one bit count and one colour
// table (or one set of masks), so that the same bytes are the same colours.
bool SameFormat(const DibView& a, const DibView& b);

// The view of a header over `bits`: false with ERROR_INVALID_PARAMETER for a
// header the interface does not draw (also a size beyond kMaxSurfacePixels).
bool MakeDibView(const BITMAPINFO* bmi, const void* bits, DibView* v);

// The pixels of a DIB section: the caller's rows and their layout.
struct DibBits {
  DibView view;
  ZeroedBlock storage;  // the rows (view.bits points here)
};

}  // namespace zv::gdi
