/*
 * Tiles a one-bit bitmap in two colours over an area centred on the page, one band of rows at a
 * time. Prepare has to run first: it classifies the matrix, turns the bitmap and leaves inUse
 * pointing at the pixels that the compositing calls then only read. Both pixel depths go through
 * Composite, which works out area, tile phase and clipping, and calls back a pixel test and a
 * colour rule.
 */
#include "ui/analyser/band_layer.h"

#include <cstring>
#include <new>

#include "engine/stream/bitmap_turns.h"
#include "ui/analyser/page_raster.h"

namespace zv::analyser {

// Comparisons are exact, so a quarter turn whose zero terms come out as 1e-8 gives 0. The specific
// matrices must be tested before the general ones: the identity also meets the test for 1, and (0,
// 1, -1, 0) the one for -1.
int32_t OrientationCode(float m11, float m12, float m21, float m22) {
  if (m11 == 1 && m12 == 0 && m21 == 0 && m22 == 1) return 3;
  if (m11 == -1 && m12 == 0 && m21 == 0 && m22 == -1) return 2;
  if (m12 == 0 && m21 == 0) return 1;
  if (m11 == 0 && m12 == 1 && m21 == -1 && m22 == 0) return -3;
  if (m11 == 0 && m12 == -1 && m21 == 1 && m22 == 0) return -2;
  if (m11 == 0 && m22 == 0) return -1;
  return 0;
}

bool TransformLayerBitmap(const LayerBitmap& source, const float (&m)[4], Bytes& bits, LayerBitmap& result) {
  const int32_t w = source.width, h = source.height;
  if (!source.bits || w <= 0 || h <= 0 || source.rowBytes < (w + 7) / 8) return false;
  const int32_t code = OrientationCode(m[0], m[1], m[2], m[3]);
  if (code != 3 && code != 2 && code != -3 && code != -2) return false;
  // The engine's turns take packed rows.
  const size_t packedRow = (static_cast<size_t>(w) + 7) / 8;
  Bytes packed;
  const bool turnsSides = code == -3 || code == -2;
  const size_t outRow = turnsSides ? (static_cast<size_t>(h) + 7) / 8 : packedRow;
  // Turned output gets room for w rounded up to 8 rows, though the result reports only w: 13 by 10
  // pixels give outRow 2 and outRows 16, with width 10 and height 13.
  const size_t outRows = turnsSides ? (static_cast<size_t>(w) + 7) / 8 * 8 : static_cast<size_t>(h);
  try {
    packed.resize(packedRow * static_cast<size_t>(h));
    bits.assign(outRow * outRows, 0);
  } catch (const std::bad_alloc&) {
    bits.clear();
    return false;
  }
  for (int32_t y = 0; y < h; ++y)
    std::memcpy(packed.data() + static_cast<size_t>(y) * packedRow,
                source.bits + static_cast<size_t>(y) * static_cast<size_t>(source.rowBytes), packedRow);
  switch (code) {
    case -3: zvstream::transposeBitmap1Mirrored(w, h, packed.data(), bits.data()); break;
    case -2: zvstream::transposeBitmap1(w, h, packed.data(), bits.data()); break;
    case 2: zvstream::reverseBitmap1(w, h, packed.data(), bits.data()); break;
    default: bits.assign(packed.begin(), packed.end()); break;
  }
  // The result borrows from bits, so it holds only while bits is neither changed nor freed.
  result.bits = bits.data();
  result.width = turnsSides ? h : w;
  result.height = turnsSides ? w : h;
  result.rowBytes = static_cast<int32_t>(outRow);
  result.format = source.format;
  return true;
}

void BandLayer::Prepare(int32_t bandCount, int32_t pageHeight, const float (&m)[4]) {
  layer.bandCount = bandCount;
  layer.pageHeight = pageHeight;
  layer.bandHeight = kBandRows;
  layer.matrixClass = OrientationCode(m[0], m[1], m[2], m[3]);
  turned.clear();
  // If the turn is refused, as for codes 1 and -1, the source stays in use unturned while
  // matrixClass keeps the code. As inUse only points at its pixels, turned and the source must
  // stay unchanged until the last band.
  inUse = source;
  LayerBitmap result;
  if (TransformLayerBitmap(source, m, turned, result)) inUse = result;
}

template <class Pixel, class Select, class Paint>
int BandLayer::Composite(int32_t pageWidth, int32_t rowUnits, Pixel* bits, int32_t band, int32_t availableRows,
                         immd::BandBox* box, Select&& select, Paint&& paint) const {
  const LayerBitmap& bm = inUse;
  if (!bits || !bm.bits || bm.width <= 0 || bm.height <= 0 || pageWidth <= 0 || band < 0) return 0;
  const int64_t c = layer.width > 0 ? layer.width : pageWidth;
  const int64_t d = layer.height > 0 ? layer.height : layer.pageHeight;
  // Centres the area: page width 1000 and area width 400 give (1000 - 400 - 1) / 2 = 299. An area
  // wider than the page starts at 0.
  int64_t left = c == pageWidth ? 0 : (pageWidth - c - 1) / 2;
  if (left < 0) left = 0;
  int64_t o = d == layer.pageHeight ? 0 : (layer.pageHeight - d - 1) / 2;
  if (o < 0) o = 0;
  const int64_t top = int64_t{band} * kBandRows;
  int64_t first = 0, end = kBandRows;
  if (o == 0) {
    if (band + 1 == layer.bandCount && layer.pageHeight % kBandRows) end = layer.pageHeight % kBandRows;
  } else {
    // With page height 1000 and area height 200, o is 399: band 6 (top 384) starts at row 15, and
    // band 9 (top 576) ends at 23. A band ending exactly at o passes this test but gets first =
    // end = 64, so nothing is painted and 0 is returned.
    if ((band + 1) * int64_t{kBandRows} < o || top >= o + d) return 0;
    first = o - top > 0 ? o - top : 0;
    end = o + d - top < kBandRows ? o + d - top : kBandRows;
  }
  const int32_t code = layer.matrixClass;
  int64_t hp = 0, vp = 0;
  // Shifts the tiling so that the bitmap's last column falls on the area's right edge: c = 100 and
  // width 32 give hp = 28, and column 99 reads (28 + 99) % 32 = 31. vp does the same for the
  // bottom edge.
  if ((code == -3 || code == 2) && c != bm.width) hp = bm.width - c % bm.width;
  if ((code == 2 || code == -2) && d != bm.height) vp = bm.height - d % bm.height;
  const int64_t u = (o > 0 && top >= o) ? o : 0;
  box->x0 = static_cast<int32_t>(left);
  box->x1 = static_cast<int32_t>(left + c - 1);
  box->y0 = static_cast<int32_t>(first);
  box->y1 = static_cast<int32_t>(end - 1);
  // Only pixels of the raster change.
  const int64_t lastColumn = left + c - 1 < rowUnits - 1 ? left + c - 1 : int64_t{rowUnits} - 1;
  const int64_t rowsHere = end < availableRows ? end : availableRows;
  for (int64_t r = first, i = 0; r < rowsHere; ++r, ++i) {
    int64_t layerRow = (top + vp + i - u) % bm.height;
    if (layerRow < 0) layerRow += bm.height;
    const uint8_t* lrow = bm.bits + layerRow * bm.rowBytes;
    Pixel* row = bits + r * rowUnits;
    int64_t col = hp % bm.width;
    for (int64_t x = left; x <= lastColumn; ++x) {
      const bool bit = (lrow[col >> 3] >> (7 - (col & 7))) & 1;
      if (++col == bm.width) col = 0;
      if (select(row[x])) row[x] = paint(row[x], bit);
    }
  }
  return end > first ? 1 : 0;
}

namespace {
inline int32_t Sum(uint32_t p) { return static_cast<int32_t>((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)); }
}  // namespace

int BandLayer::CompositePage32(int32_t pageWidth, int32_t rowWords, uint32_t* bits, int32_t band,
                               int32_t availableRows, immd::BandBox* box) const {
  const immd::CBandLayer& l = layer;
  return Composite(
      pageWidth, rowWords, bits, band, availableRows, box, [&](uint32_t p) { return l.IsSelected32(p) != 0; },
      [&](uint32_t p, bool bit) -> uint32_t {
        // A pixel is light when its channel sum is within level of white: level 30 accepts sums
        // from 735 up. Type 1 leaves darker pixels alone under clear bits and ANDs them with
        // color1 under set bits, so page content stays visible; the top byte then comes from
        // color1.
        const bool light = l.level >= 765 - Sum(p);
        if (bit) {
          if (l.type == 1 && !light) return (l.color1 & p & 0xFFFFFF) | (l.color1 & 0xFF000000u);
          return l.color1;
        }
        if (l.type == 1 && !light) return p;
        return l.color0;
      });
}

int BandLayer::CompositePage8(int32_t pageWidth, int32_t rowBytes, uint8_t* bits, int32_t band,
                              int32_t availableRows, immd::BandBox* box) const {
  const immd::CBandLayer& l = layer;
  return Composite(
      pageWidth, rowBytes, bits, band, availableRows, box, [&](uint8_t v) { return l.IsSelected8(v) != 0; },
      [&](uint8_t v, bool bit) -> uint8_t {
        // The same rule on one channel: level3 = 10 makes values from 245 up light.
        const bool light = l.level3 >= 255 - v;
        if (bit) return (l.type == 1 && !light) ? static_cast<uint8_t>(v & l.value1) : l.value1;
        if (l.type == 1 && !light) return v;
        return l.value0;
      });
}

}  // namespace zv::analyser
