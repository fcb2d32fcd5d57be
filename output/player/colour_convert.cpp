/*
 * Converts a band of pixels into four ink planes and an attribute plane, one byte a pixel in each.
 * ZVCMRGBtoCMYK picks the path by band kind. ConvertBandPixels walks the 32-bit rows run by run: a
 * run is copied from the row above, takes the last inks again, or goes through InksOf to the
 * object's tables or pixel cache. The inks written are gathered in Planes::any, from which the ink
 * flags are made at the end.
 */
#include "output/player/colour_convert.h"

#include <algorithm>
#include <cstring>

#include "engine/core/immd_api.h"
#include "output/player/colour_object.h"

namespace zvout {

namespace {

enum Ink { kCyan, kMagenta, kYellow, kBlack };

struct Planes {
  uint8_t* ink[4];  // cyan, magenta, yellow, black
  uint8_t* attribute;
  uint32_t any = 0;  // the inks written, ORed (cyan in the low byte)
  bool NoInk(int k) const { return ((any >> (8 * k)) & 0xFF) == 0; }
};

// A conversion through the object's pixel cache (keyed by the colour).
void ConvertCached(ColorConversionObject& o, uint32_t colour, uint8_t ink[4]) {
  // The top 12 bits of the product pick a slot from 0 to 4095. Colours can share a slot, so the
  // entry's own colour is compared, and a different one replaces it.
  const uint32_t slot = (colour * 0x9E3779B1u) >> 20;
  PixelCacheEntry& e = o.cache[slot];
  const uint8_t r = uint8_t(colour), g = uint8_t(colour >> 8), b = uint8_t(colour >> 16);
  if (e.valid && e.r == r && e.g == g && e.b == b) {
    std::memcpy(ink, e.ink, 4);
    return;
  }
  ConvertPixel(o, r, g, b, ink);
  e.r = r;
  e.g = g;
  e.b = b;
  std::memcpy(e.ink, ink, 4);
  e.valid = 1;
}

// The inks of one run-start word with its object (null: no conversion).
void InksOf(ColorConversionObject* o, uint32_t word, uint8_t ink[4]) {
  const uint32_t colour = word & 0xFFFFFF;
  // White takes no ink and black takes the first entry of the four tables; both bypass the pixel
  // cache.
  if (!o || colour == 0xFFFFFF) {
    std::memset(ink, 0, 4);
  } else if (colour == 0) {
    for (int k = 0; k < 4; ++k) ink[k] = o->Table(k)[0];
  } else {
    ConvertCached(*o, colour, ink);
  }
}

// The length of the run that starts at x (at least 1, at most width - x).
uint32_t RunLength(const uint32_t* row, uint32_t x, uint32_t width, uint32_t stride) {
  // With bit 0x10 in the top byte the next word is the length, otherwise bits 1 and 2 are: 0x06
  // gives 3. A length of 0 counts as 1, so the walk moves on.
  const uint8_t attr = uint8_t(row[x] >> 24);
  uint32_t n;
  if (attr & 0x10) n = x + 1 < stride ? row[x + 1] : 1;
  else n = (attr >> 1) & 3;
  if (n == 0) n = 1;
  return std::min(n, width - x);
}

void ZeroRow(Planes& p, size_t o, uint32_t rowBytes) {
  for (uint8_t* plane : p.ink) std::memset(plane + o, 0, rowBytes);
  std::memset(p.attribute + o, 0, rowBytes);
}

void Fill(Planes& p, size_t o, uint32_t n, const uint8_t ink[4], uint8_t attribute) {
  p.any |= uint32_t(ink[0]) | uint32_t(ink[1]) << 8 | uint32_t(ink[2]) << 16 | uint32_t(ink[3]) << 24;
  if (n < 16) {
    for (uint32_t i = 0; i < n; ++i) {
      p.ink[0][o + i] = ink[0];
      p.ink[1][o + i] = ink[1];
      p.ink[2][o + i] = ink[2];
      p.ink[3][o + i] = ink[3];
      p.attribute[o + i] = attribute;
    }
    return;
  }
  for (int k = 0; k < 4; ++k) std::memset(p.ink[k] + o, ink[k], n);
  std::memset(p.attribute + o, attribute, n);
}

// objects: the three class objects; single: when set, every pixel takes it.
void ConvertBandPixels(uint32_t width, uint32_t rows, uint32_t fitRows, const uint32_t* pixels,
                       ColorConversionObject* const objects[3], ColorConversionObject* single, Planes& p) {
  // Source rows are padded to an even number of words, plane rows to a multiple of 8 bytes: width
  // 13 gives 14 and 16.
  const uint32_t stride = (width + 1) & ~1u;
  const uint32_t rowBytes = (width + 7) & ~7u;
  uint8_t classes[3];
  for (int i = 0; i < 3; ++i) classes[i] = objects[i] ? objects[i]->ClassByte() : 0;
  bool prevWhite = true;
  for (uint32_t y = 0; y < rows; ++y) {
    const size_t o = size_t(y) * rowBytes;
    if (y >= fitRows) {
      ZeroRow(p, o, rowBytes);
      prevWhite = true;
      continue;
    }
    const uint32_t* row = pixels + size_t(y) * stride;
    // Bit 0x20 in the top byte of the first word clears the whole row without a look at its other
    // pixels.
    if (row[0] & (0x20u << 24)) {
      ZeroRow(p, o, rowBytes);
      prevWhite = true;
      continue;
    }
    // At the top of the band and after a cleared row there are no converted runs above to copy.
    const uint32_t* above = prevWhite ? nullptr : row - stride;
    uint32_t aboveNext = 0;  // the first run start of the row above at or after x
    // A key has zeros under 0x3E000000, so it cannot equal this value and the first run is not
    // skipped.
    uint32_t lastKey = 0xFFFFFFFFu;
    uint8_t lastInk[4] = {};
    uint8_t lastBit = 0;
    for (uint32_t x = 0; x < width;) {
      const uint32_t word = row[x];
      const uint8_t attr = uint8_t(word >> 24);
      const uint32_t n = RunLength(row, x, width, stride);
      const uint8_t bit = attr & 1;
      lastBit = bit;
      if (above) {
        while (aboveNext < x) aboveNext += RunLength(above, aboveNext, width, stride);
        // Equal words over the run (and its length word) from an equal run
        // start give the bytes converted for the row above.
        const uint32_t compare = std::min(std::max(n, (attr & 0x10) ? 2u : 1u), stride - x);
        // Equal words are not enough: x must start a run above too, since a word inside a longer
        // run was not converted by itself.
        if (aboveNext == x && std::memcmp(row + x, above + x, compare * 4) == 0) {
          // The copied inks are already in p.any from the row above, so Fill is not needed.
          for (uint8_t* plane : p.ink) std::memcpy(plane + o + x, plane + o - rowBytes + x, n);
          std::memcpy(p.attribute + o + x, p.attribute + o - rowBytes + x, n);
          lastKey = word & 0xC1FFFFFFu;
          for (int k = 0; k < 4; ++k) lastInk[k] = p.ink[k][o + x];
          x += n;
          continue;
        }
      }
      // The key keeps the colour and the class bits and drops the length bits, so neighbouring
      // runs of different length share one conversion.
      const uint32_t key = word & 0xC1FFFFFFu;
      if (key != lastKey) {
        ColorConversionObject* object = single;
        if (!object) {
          const uint8_t cls = attr & 0xC1;
          // objects[0] also serves a class that none of the three matches.
          object = objects[0];
          for (int i = 0; i < 3; ++i)
            if (objects[i] && classes[i] == cls) {
              object = objects[i];
              break;
            }
        }
        InksOf(object, word, lastInk);
        lastKey = key;
      }
      Fill(p, o + x, n, lastInk, bit);
      x += n;
    }
    // The bytes past the band width: no ink; the attribute plane repeats the
    // row's last class bit.
    if (rowBytes > width) std::memset(p.attribute + o + width, lastBit, rowBytes - width);
    prevWhite = false;
  }
}

}  // namespace

int32_t ZVCMRGBtoCMYK(uint32_t pageWidth, uint32_t rows, const ColorConversionRecord* record, const void* pixels,
                      uint32_t pixelBytes, uint8_t* cyan, uint8_t* magenta, uint8_t* yellow, uint8_t* black,
                      uint8_t* attribute, int32_t inkFlags[4], uint16_t bandKind) {
  if (!record || !pixels || !cyan || !magenta || !yellow || !black || !attribute || !inkFlags || pageWidth == 0)
    return -1;
  Planes p{{cyan, magenta, yellow, black}, attribute};
  const uint32_t rowBytes = (pageWidth + 7) & ~7u;
  ColorConversionObject* const* objects = record->objects;
  switch (bandKind) {
    case IMMD_BAND_BITMAPS:
    case IMMD_BAND_GRAPHICS:
    case IMMD_BAND_IMAGES: {
      ColorConversionObject* single = objects[bandKind == IMMD_BAND_BITMAPS ? 2 : bandKind == IMMD_BAND_GRAPHICS ? 1 : 0];
      if (!single) {
        // Nothing is converted; the attribute plane is cleared so that no
        // stale class bits go out with the band.
        std::memset(attribute, 0, size_t(rows) * rowBytes);
        break;
      }
      const uint32_t stride = (pageWidth + 1) & ~1u;
      // Rows not wholly inside the data are cleared: width 5 takes 24 bytes a row, so 100 bytes
      // hold 4 rows.
      const uint32_t fit = std::min<uint64_t>(rows, pixelBytes / (uint64_t(stride) * 4));
      ConvertBandPixels(pageWidth, rows, fit, static_cast<const uint32_t*>(pixels), objects, single, p);
      break;
    }
    case IMMD_BAND_MONO: {
      const uint8_t bit = objects[3] ? (objects[3]->ClassByte() & 1) : 0;
      const uint32_t fit = std::min<uint64_t>(rows, pixelBytes / rowBytes);
      const auto* bytes = static_cast<const uint8_t*>(pixels);
      for (uint32_t y = 0; y < rows; ++y) {
        const size_t o = size_t(y) * rowBytes;
        if (y < fit)
          for (uint32_t x = 0; x < rowBytes; ++x) black[o + x] = uint8_t(255 - bytes[o + x]);
        else
          std::memset(black + o, 0, rowBytes);
      }
      std::memset(attribute, bit, size_t(rows) * rowBytes);
      // Black is reported as used without a look at its bytes; the other three planes are not
      // written and get -1.
      p.any |= 0xFF000000u;
      break;
    }
    default: {
      const uint32_t stride = (pageWidth + 1) & ~1u;
      const uint32_t fit = std::min<uint64_t>(rows, pixelBytes / (uint64_t(stride) * 4));
      ConvertBandPixels(pageWidth, rows, fit, static_cast<const uint32_t*>(pixels), objects, nullptr, p);
      break;
    }
  }
  const Ink order[4] = {record->order == 1 ? kBlack : kYellow, record->order == 1 ? kCyan : kMagenta,
                        record->order == 1 ? kMagenta : kCyan, record->order == 1 ? kYellow : kBlack};
  // Flags follow the descriptor order, not the plane order: with order 1 and ink in black alone
  // they are 0, -1, -1, -1.
  for (int i = 0; i < 4; ++i) inkFlags[i] = p.NoInk(order[i]) ? -1 : 0;
  return 0;
}

}  // namespace zvout
