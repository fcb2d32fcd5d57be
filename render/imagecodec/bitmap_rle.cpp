/*
 * Builds bitmap files in memory, either around RLE data or around uncompressed rows. The RLE path
 * splits the stream at its row markers and joins the rows again from last to first; the plain path
 * copies row by row into padded lines. Both take their header from one helper that writes just the
 * fixed 54 bytes, so each caller must append masks, palette and pixels in the order the offset
 * assumes. Bad input gives an empty vector.
 */
#include "render/imagecodec/bitmap_rle.h"

#include <algorithm>
#include <cstring>

std::vector<uint8_t> ReverseBitmapRleRows(const std::vector<uint8_t>& data, int32_t height, int32_t bpp) {
  std::vector<std::vector<uint8_t>> rows;
  std::vector<uint8_t> cur;
  size_t pos = 0;
  bool ended = false;
  while (!ended) {
    // Running out of data before the 0 1 end marker also lands here.
    if (pos + 2 > data.size() || height <= 0) return {};
    const uint8_t a = data[pos], b = data[pos + 1];
    if (a > 0) {
      cur.insert(cur.end(), data.begin() + long(pos), data.begin() + long(pos + 2));
      pos += 2;
    } else if (b == 0 || b == 1) {
      // Markers are dropped here and written anew below. The end marker closes a row too, so 0 0
      // followed by 0 1 counts an extra, empty row.
      rows.push_back(cur);
      cur.clear();
      pos += 2;
      ended = b == 1;
    } else if (b == 2) {
      return {};  // offsets would move across rows
    } else {
      // Absolute mode: b pixels, padded to a 16-bit boundary.
      size_t bytes = bpp == 8 ? size_t(b) : (size_t(b) + 1) / 2;
      // Five pixels take 5 bytes at 8 bits, padded to 6; at 4 bits they take 3, padded to 4.
      bytes += bytes % 2;
      if (pos + 2 + bytes > data.size()) return {};
      cur.insert(cur.end(), data.begin() + long(pos), data.begin() + long(pos + 2 + bytes));
      pos += 2 + bytes;
    }
  }
  if (int32_t(rows.size()) != height) return {};
  std::vector<uint8_t> out;
  for (size_t i = rows.size(); i-- > 0;) {
    out.insert(out.end(), rows[i].begin(), rows[i].end());
    out.push_back(0);
    // The input's first row is written last and so gets the end marker.
    out.push_back(i == 0 ? 1 : 0);
  }
  return out;
}

namespace {

void Put16(std::vector<uint8_t>& v, uint32_t x) { v.push_back(uint8_t(x)); v.push_back(uint8_t(x >> 8)); }
void Put32(std::vector<uint8_t>& v, uint32_t x) { Put16(v, x & 0xFFFF); Put16(v, x >> 16); }

std::vector<uint8_t> GreyRamp(int32_t bpp) {
  std::vector<uint8_t> p;
  // At 4 bits the step is 255 / 15 = 17, so the ramp ends exactly at 255.
  const int n = 1 << bpp, step = 255 / (n - 1);
  for (int i = 0; i < n; ++i) {
    const uint8_t g = uint8_t(i * step);
    p.insert(p.end(), {g, g, g, 0});
  }
  return p;
}

std::vector<uint8_t> Header(int32_t width, int32_t height, int32_t bpp, uint32_t compression,
                            const std::vector<uint8_t>& palette, size_t extra, size_t dataSize) {
  std::vector<uint8_t> f;
  // With 256 palette entries and no masks: 14 + 40 + 1024 = 1078.
  const uint32_t offset = uint32_t(14 + 40 + extra + palette.size());
  f.push_back('B');
  f.push_back('M');
  Put32(f, uint32_t(offset + dataSize));
  Put32(f, 0);
  Put32(f, offset);
  Put32(f, 40);
  Put32(f, uint32_t(width));
  Put32(f, uint32_t(height));
  Put16(f, 1);
  Put16(f, uint32_t(bpp));
  Put32(f, compression);
  Put32(f, uint32_t(dataSize));
  Put32(f, 2835);
  Put32(f, 2835);
  Put32(f, uint32_t(palette.size() / 4));
  Put32(f, 0);
  return f;
}

}  // namespace

std::vector<uint8_t> RleBitmapFile(const std::vector<uint8_t>& data, int32_t width, int32_t height, int32_t bpp,
                                   const std::vector<uint8_t>& palette) {
  if ((bpp != 4 && bpp != 8) || width <= 0 || height <= 0) return {};
  const std::vector<uint8_t> rows = ReverseBitmapRleRows(data, height, bpp);
  if (rows.empty()) return {};
  const std::vector<uint8_t> pal = palette.empty() ? GreyRamp(bpp) : palette;
  std::vector<uint8_t> f = Header(width, height, bpp, bpp == 8 ? 1 : 2, pal, 0, rows.size());
  f.insert(f.end(), pal.begin(), pal.end());
  f.insert(f.end(), rows.begin(), rows.end());
  return f;
}

std::vector<uint8_t> PlainBitmapFile(const uint8_t* rows, size_t stride, int32_t width, int32_t height, int32_t bpp,
                                     const std::vector<uint8_t>& palette, const std::vector<uint32_t>& masks) {
  if (width <= 0 || height <= 0 || !rows) return {};
  // File rows fill whole 32-bit units: 5 pixels of 24 bits need 15 bytes and take 16.
  const size_t fileStride = ((size_t(width) * size_t(bpp) + 31) / 32) * 4;
  if (stride < (size_t(width) * size_t(bpp) + 7) / 8) return {};
  std::vector<uint8_t> pal;
  if (bpp <= 8) pal = palette.empty() ? GreyRamp(bpp) : palette;
  const bool fields = (bpp == 16 || bpp == 32) && masks.size() == 3;
  std::vector<uint8_t> f = Header(width, -height, bpp, fields ? 3 : 0, pal, fields ? 12 : 0, fileStride * size_t(height));
  if (fields)
    for (uint32_t m : masks) Put32(f, m);
  f.insert(f.end(), pal.begin(), pal.end());
  for (int32_t y = 0; y < height; ++y) {
    const size_t at = f.size();
    // Zero filling leaves defined padding when the source stride is shorter than the file's.
    f.resize(at + fileStride, 0);
    std::memcpy(f.data() + at, rows + stride * size_t(y), std::min(stride, fileStride));
  }
  return f;
}
