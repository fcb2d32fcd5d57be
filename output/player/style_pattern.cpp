/*
 * Turns pen kinds, hatch indexes and brush bitmaps into data the engine can draw with. Dash
 * lengths and hatch tiles grow with the resolution and are worked out from constants. Pattern
 * bitmaps take two steps: ParsePattern checks the record and fills a view, then one of the three
 * converters copies its pixels into a tightly packed tile. The converters do no bounds checks of
 * their own on rows, so they depend on a view that ParsePattern has accepted.
 */
#include "output/player/style_pattern.h"

#include <algorithm>

#include "output/player/colour_order.h"
#include "platform/base/endian.h"

namespace zvout {

std::vector<int32_t> DashPattern(uint32_t r, int32_t w, unsigned kind, bool dotPitch) {
  int32_t shortLen, longLen;
  if (r < 300) {
    // The lengths 300 dpi would give (300 / 24 and 300 / 8), held as a floor for lower
    // resolutions.
    shortLen = 12;
    longLen = 37;
  } else {
    shortLen = int32_t(r / 24);
    longLen = int32_t(r / 8);
    // Taking w off here cancels the addition below, so dot and gap ignore the pen width: at 600
    // dpi both come to 600 / 72 = 8.
    if (dotPitch && kind == 2) shortLen = int32_t(r / 72) - w;
  }
  // Both marks and gaps grow by the pen width. At 600 dpi with w = 5, short is 25 + 5 = 30 and
  // long is 75 + 5 = 80.
  shortLen += w;
  longLen += w;
  switch (kind) {
    case 1: return {longLen, shortLen};
    case 2: return {shortLen, shortLen};
    case 3: return {longLen, shortLen, shortLen, shortLen};
    case 4: return {longLen, shortLen, shortLen, shortLen, shortLen, shortLen};
    default: return {};
  }
}

namespace {

// The six base tiles, 16 x 16, two bytes a row.
constexpr uint16_t kHatch[6][16] = {
    {0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0xffff, 0xffff, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
     0x0000, 0x0000},
    {0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180,
     0x0180, 0x0180},
    {0xc000, 0x6000, 0x3000, 0x1800, 0x0c00, 0x0600, 0x0300, 0x0180, 0x00c0, 0x0060, 0x0030, 0x0018, 0x000c, 0x0006,
     0x0003, 0x8001},
    {0x0003, 0x0006, 0x000c, 0x0018, 0x0030, 0x0060, 0x00c0, 0x0180, 0x0300, 0x0600, 0x0c00, 0x1800, 0x3000, 0x6000,
     0xc000, 0x8001},
    {0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180, 0xffff, 0xffff, 0x0180, 0x0180, 0x0180, 0x0180, 0x0180,
     0x0180, 0x0180},
    {0xc001, 0x6003, 0x3006, 0x180c, 0x0c18, 0x0630, 0x0360, 0x01c0, 0x01c0, 0x0360, 0x0630, 0x0c18, 0x180c, 0x3006,
     0x6003, 0xc001},
};

// Whole-number enlargement of a base tile: 600 dpi gives 2, 1000 gives 3. Below 300 the division
// yields 0, and the floor of 1 keeps the tile from vanishing.
uint32_t Scale(uint32_t dpi) { return std::max<uint32_t>(1, dpi / 300); }

}  // namespace

uint32_t HatchTileSize(uint32_t resX, uint32_t resY) {
  // At 600 by 1200 dpi this is 32 wide and 64 high, packed as 0x00200040.
  return ((16 * Scale(resX)) << 16) | (16 * Scale(resY));
}

bool HatchTile(unsigned hatch, uint32_t resX, uint32_t resY, Tile* tile) {
  if (hatch > 5) return false;
  const uint32_t size = HatchTileSize(resX, resY);
  const uint32_t sx = Scale(resX), sy = Scale(resY);
  tile->width = int32_t(size >> 16);
  tile->height = int32_t(size & 0xFFFF);
  tile->rowBytes = int32_t(2 * sx);
  // Cleared first because the loops below only set bits.
  tile->bits.assign(size_t(tile->rowBytes) * uint32_t(tile->height), 0);
  for (uint32_t row = 0; row < 16; ++row) {
    for (uint32_t bit = 0; bit < 16; ++bit) {
      if (!(kHatch[hatch][row] & (0x8000u >> bit))) continue;
      for (uint32_t ry = 0; ry < sy; ++ry) {
        uint8_t* out = tile->bits.data() + size_t(row * sy + ry) * uint32_t(tile->rowBytes);
        for (uint32_t rx = 0; rx < sx; ++rx) {
          // Each base pixel becomes an sx by sy block. With sx = 2, bit 7 covers x = 14 and 15,
          // which are masks 0x02 and 0x01 of byte 1.
          uint32_t x = bit * sx + rx;
          out[x / 8] |= uint8_t(0x80u >> (x % 8));
        }
      }
    }
  }
  return true;
}

namespace {

// Bytes a source row of the format needs; 0 for formats without rows.
uint64_t RowNeed(uint16_t format, int32_t width) {
  // Widened to 64 bits so that 4 * w cannot wrap.
  uint64_t w = uint32_t(width);
  switch (format) {
    case 0: return (w + 7) / 8;
    case 1: return (w + 1) / 2;
    case 2:
    case 3: return w;
    case 5:
    case 6: return 3 * w;
    case 7: return 4 * w;
    default: return 0;
  }
}

}  // namespace

bool ParsePattern(const uint8_t* data, uint32_t size, PatternView* view) {
  // Must come before the subtractions of 24 below, which are unsigned and would wrap for a shorter
  // record.
  if (!data || size < 24) return false;
  PatternView p;
  p.base = data;
  p.size = size;
  p.format = zv::le::get16(data, 0);
  p.width = int32_t(zv::le::get32(data, 4));
  p.height = int32_t(zv::le::get32(data, 8));
  p.rowBytes = zv::le::get32(data, 12);
  p.paletteSize = zv::le::get32(data, 16);
  if (p.width <= 0 || p.height <= 0) return false;
  if (p.paletteSize > size - 24) return false;
  const uint64_t need = RowNeed(p.format, p.width);
  if (need) {
    // Format 7 rows are packed; the others are row bytes apart.
    const uint64_t stride = p.format == 7 ? need : p.rowBytes;
    if (stride < need) return false;
    // The last row needs only its pixels, not a full stride. Format 5, width 10, height 4 and 32
    // row bytes need 3 * 32 + 30 = 126 bytes. The 64-bit product cannot wrap at any accepted width
    // and height.
    const uint64_t rows = stride * uint64_t(uint32_t(p.height) - 1) + need;
    if (rows > uint64_t(size - 24 - p.paletteSize)) return false;
    // Row() steps by rowBytes, so the packed stride replaces whatever the header gave. The size
    // check above means it fits 32 bits.
    if (p.format == 7) p.rowBytes = uint32_t(need);
  }
  *view = p;
  return true;
}

namespace {

uint32_t Index(const PatternView& p, const uint8_t* row, int32_t x) {
  // The high nibble is the left pixel: byte 0x3A yields index 3 for even x and 10 for odd x.
  if (p.format == 1) return (x & 1) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4);
  return row[x];
}

}  // namespace

bool PatternTo1Bit(const PatternView& p, PatternTile* out) {
  if (p.format != 0) return false;
  out->width = p.width;
  out->height = p.height;
  out->rowBytes = (p.width + 7) / 8;
  out->format = 1;
  out->pixels.resize(size_t(out->rowBytes) * uint32_t(p.height));
  for (int32_t y = 0; y < p.height; ++y) {
    const uint8_t* src = p.Row(y);
    uint8_t* dst = out->pixels.data() + size_t(out->rowBytes) * uint32_t(y);
    // Copies only the bytes the width needs, dropping any row padding: a 20-pixel row takes 3
    // bytes. Unused bits of the last byte come along unchanged.
    std::copy(src, src + out->rowBytes, dst);
  }
  return true;
}

bool PatternTo8Bit(const PatternView& p, PatternTile* out) {
  if (p.format != 1 && p.format != 2 && p.format != 3) return false;
  out->width = out->rowBytes = p.width;
  out->height = p.height;
  out->format = 8;
  out->pixels.resize(size_t(uint32_t(p.width)) * uint32_t(p.height));
  for (int32_t y = 0; y < p.height; ++y) {
    const uint8_t* src = p.Row(y);
    uint8_t* dst = out->pixels.data() + size_t(uint32_t(p.width)) * uint32_t(y);
    for (int32_t x = 0; x < p.width; ++x) {
      if (p.format == 3) {
        dst[x] = src[x];
      } else {
        const uint8_t* e = p.Entry(Index(p, src, x));
        // An index past the palette becomes 0 instead of reading beyond the entries.
        dst[x] = e ? colour::PaletteGrey(e) : 0;
      }
    }
  }
  return true;
}

bool PatternTo32Bit(const PatternView& p, PatternTile* out) {
  if (p.format != 1 && p.format != 2 && p.format != 5 && p.format != 6 && p.format != 7) return false;
  out->width = p.width;
  out->height = p.height;
  out->rowBytes = 4 * p.width;
  // The screen format says 24 although each pixel occupies four bytes, so sizes must come from
  // rowBytes and not from this number.
  out->format = 24;
  out->pixels.resize(size_t(out->rowBytes) * uint32_t(p.height));
  for (int32_t y = 0; y < p.height; ++y) {
    const uint8_t* src = p.Row(y);
    uint8_t* dst = out->pixels.data() + size_t(out->rowBytes) * uint32_t(y);
    for (int32_t x = 0; x < p.width; ++x, dst += 4) {
      switch (p.format) {
        case 1:
        case 2: {
          const uint8_t* e = p.Entry(Index(p, src, x));
          // Stands in for a missing palette entry, so an index past the palette yields a zero
          // colour.
          const uint8_t zero[4] = {};
          colour::ReversedTriple(e ? e : zero, dst);
          break;
        }
        case 5: colour::ReversedTriple(src + 3 * x, dst); break;
        case 6: colour::KeptTriple(src + 3 * x, dst); break;
        case 7: colour::ReversedTriple(src + 4 * x, dst); break;
      }
    }
  }
  return true;
}

}  // namespace zvout
