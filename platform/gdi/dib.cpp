// Bitmaps from DIB bytes: the RT_BITMAP resources of modules.
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gdi/internal.h"
#include "platform/module/resource.h"

namespace {

uint32_t U32(const BYTE* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
uint16_t U16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

constexpr uint32_t kDibRgb = 0;
constexpr uint32_t kDibRle8 = 1;
constexpr uint32_t kDibRle4 = 2;
constexpr uint64_t kMaxRlePixels = uint64_t{1} << 24;

// Expands run-length encoded bits (BI_RLE8 or BI_RLE4) into one palette
// index per pixel, row 0 being the bottom row. Pixels the data skip (by a
// delta or an early end of line) keep index 0. False when a run, an absolute
// run or a delta leaves the bitmap or the data end before the end-of-bitmap
// escape.
bool ExpandRle(const BYTE* data, size_t size, bool four, int64_t width, int64_t rows, std::vector<BYTE>& idx) {
  idx.assign(static_cast<size_t>(width * rows), 0);
  size_t at = 0;
  int64_t x = 0, y = 0;
  auto put = [&](BYTE v) { idx[static_cast<size_t>(y * width + x++)] = v; };
  while (true) {
    if (size - at < 2) return false;
    const BYTE n = data[at], b = data[at + 1];
    at += 2;
    if (n > 0) {  // encoded run
      if (y >= rows || x + n > width) return false;
      for (int i = 0; i < n; ++i) put(four ? ((i % 2) ? (b & 0xF) : (b >> 4)) : b);
      continue;
    }
    switch (b) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return true;
      case 2: {  // delta
        if (size - at < 2) return false;
        x += data[at];
        y += data[at + 1];
        at += 2;
        if (x > width || y > rows) return false;
        break;
      }
      default: {  // absolute run of b pixels, padded to a 16-bit boundary
        const size_t bytes = four ? (b + 1u) / 2 : b;
        const size_t padded = (bytes + 1) & ~size_t{1};
        if (y >= rows || x + b > width || size - at < bytes) return false;
        for (int i = 0; i < b; ++i) put(four ? ((i % 2) ? (data[at + i / 2] & 0xF) : (data[at + i / 2] >> 4)) : data[at + i]);
        at += std::min(padded, size - at);
        break;
      }
    }
  }
}

// Caller holds the lock.
HBITMAP Parse(const BYTE* b, size_t size) {
  using zv::gdi::Fail;
  if (!b || size < 40) return Fail(ERROR_INVALID_DATA), nullptr;
  const uint32_t hdr = U32(b);
  const int64_t width = static_cast<int32_t>(U32(b + 4));
  const int64_t height = static_cast<int32_t>(U32(b + 8));
  const uint16_t planes = U16(b + 12);
  const uint16_t bpp = U16(b + 14);
  const uint32_t compression = U32(b + 16);
  const uint32_t clrUsed = U32(b + 32);
  if (hdr < 40 || hdr > size || planes != 1) return Fail(ERROR_INVALID_DATA), nullptr;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return Fail(ERROR_INVALID_DATA), nullptr;
  // Run-length encoding: 8-bit data with RLE8, 4-bit with RLE4, bottom-up only.
  const bool rle = compression == kDibRle8 || compression == kDibRle4;
  if (!rle && compression != kDibRgb) return Fail(ERROR_INVALID_DATA), nullptr;
  if (rle && (bpp != (compression == kDibRle8 ? 8 : 4) || height < 0)) return Fail(ERROR_INVALID_DATA), nullptr;
  const int64_t rows = height < 0 ? -height : height;
  if (width <= 0 || rows <= 0 || static_cast<uint64_t>(width) * static_cast<uint64_t>(rows) > kMaxSurfacePixels)
    return Fail(ERROR_INVALID_DATA), nullptr;
  // Deeper DIBs may carry a colour table too (biClrUsed entries); the bits
  // follow it.
  uint64_t colors = clrUsed;
  if (bpp <= 8) {
    colors = clrUsed ? clrUsed : (1u << bpp);
    if (colors > (1u << bpp)) return Fail(ERROR_INVALID_DATA), nullptr;
  }
  const uint64_t stride = ((static_cast<uint64_t>(width) * bpp + 31) / 32) * 4;
  const uint64_t bitsAt = hdr + colors * 4;
  if (bitsAt > size) return Fail(ERROR_INVALID_DATA), nullptr;
  std::vector<BYTE> expanded;
  if (rle) {
    // Run-length data can describe a large bitmap in a few bytes (an early
    // end of bitmap leaves the rest at colour 0); such a bitmap is taken for
    // damage, not allocated.
    if (static_cast<uint64_t>(width) * static_cast<uint64_t>(rows) > kMaxRlePixels)
      return Fail(ERROR_INVALID_DATA), nullptr;
    if (!ExpandRle(b + bitsAt, size - bitsAt, compression == kDibRle4, width, rows, expanded))
      return Fail(ERROR_INVALID_DATA), nullptr;
  } else if (stride * static_cast<uint64_t>(rows) > size - bitsAt) {
    return Fail(ERROR_INVALID_DATA), nullptr;
  }
  const BYTE* palette = b + hdr;
  auto paletteColor = [&](uint32_t i) -> COLORREF {
    if (i >= colors) return RGB(0, 0, 0);
    return RGB(palette[i * 4 + 2], palette[i * 4 + 1], palette[i * 4]);
  };
  HBITMAP bm = zv::gdi::NewBitmap(static_cast<int>(width), static_cast<int>(rows), bpp == 1 ? 1 : 32);
  if (!bm) return nullptr;
  zv::gdi::Surface& s = *zv::gdi::FindObject(bm)->surface;
  for (int64_t r = 0; r < rows; ++r) {
    const BYTE* row = rle ? nullptr : b + bitsAt + stride * static_cast<uint64_t>(height > 0 ? rows - 1 - r : r);
    for (int64_t x = 0; x < width; ++x) {
      uint32_t v;
      if (rle) {
        s.at(static_cast<int>(x), static_cast<int>(r)) =
            paletteColor(expanded[static_cast<size_t>((rows - 1 - r) * width + x)]);
        continue;
      }
      switch (bpp) {
        case 1: {
          COLORREF c = paletteColor((row[x / 8] >> (7 - x % 8)) & 1u);
          v = (GetRValue(c) + GetGValue(c) + GetBValue(c)) >= 383 ? 1u : 0u;
          break;
        }
        case 4: v = paletteColor((row[x / 2] >> ((x % 2) ? 0 : 4)) & 0xFu); break;
        case 8: v = paletteColor(row[x]); break;
        case 24: v = RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
        default: v = RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]); break;
      }
      s.at(static_cast<int>(x), static_cast<int>(r)) = v;
    }
  }
  return bm;
}

}  // namespace

HBITMAP zv::BitmapFromDib(const void* data, size_t size) {
  std::lock_guard<std::mutex> g(zv::gdi::Lock());
  return Parse(static_cast<const BYTE*>(data), size);
}

HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName) {
  HRSRC r = FindResourceW(hInstance, lpBitmapName, RT_BITMAP);
  if (!r) return nullptr;
  HGLOBAL g = LoadResource(hInstance, r);
  const void* p = g ? LockResource(g) : nullptr;
  if (!p) return nullptr;
  return zv::BitmapFromDib(p, SizeofResource(hInstance, r));
}
