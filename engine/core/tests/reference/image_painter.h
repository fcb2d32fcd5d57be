// A plain per-pixel reference painter of the image commands: it walks the
// band lists of a page and paints Image, ScaledImage and Bitmap commands into
// a page of 32-bit pixels by the commands' mapping rules, one call of the
// raster-operation table per pixel. The band renderer's image painters are
// held against it; the engine's image placement is checked with it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/core/band_commands.h"
#include "engine/core/engine.h"
#include "engine/core/rop.h"

namespace immd::reference {

struct RefPage {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> px;  // colour in bits 0-23
  RefPage(int32_t w, int32_t h, uint32_t fill = 0xFFFFFF) : width(w), height(h), px(size_t(w) * h, fill) {}
  uint32_t& At(int32_t x, int32_t y) { return px[size_t(y) * width + x]; }
};

// Source index of device offset k under a 16.16 scale (the scaled mapping:
// a source pixel is left only past the last 1/n of it). The product is 64-bit
// and the index lies in 0 .. count - 1 for sources of any size.
inline int32_t ScaledIndex(int32_t scale, int64_t k, int32_t count) {
  const int32_t s = std::max(scale, 3);
  const int32_t step = static_cast<int32_t>((1.0f / (static_cast<float>(s) * (1.0f / 65536.0f))) * 65536.0f);
  int32_t n = s & ~0xFFFF;
  if (n < 0x7FFF0000) n += 0x10000;
  n = std::max(n, 0x20000);
  const int32_t thr = static_cast<int32_t>((1.0f - 1.0f / (static_cast<float>(n) / 65536.0f)) * 65536.0f);
  const int64_t p = static_cast<int64_t>(step) * k;
  const int64_t idx = (p >> 16) + ((p & 0xFFFF) > thr ? 1 : 0);
  return static_cast<int32_t>(std::clamp<int64_t>(idx, 0, count - 1));
}

// The palette entry of an index; white past the palette or without one.
inline uint32_t PaletteEntry(const uint32_t* palette, int32_t count, uint8_t index) {
  return palette && index < count ? palette[index] : 0xFFFFFF;
}

// ------------------------------------------------------- operand painter

// What an image painter of the band renderer paints, worked out pixel by pixel
// from its operands and the paint state: the source pixel by the 1:1 or the
// scaled mapping, the tile operand by band position, one call of the raster
// operation's table function per touched pixel (no inline paths).
enum class Source { kOneBit, kColour, kGrey, kIndexed, kBitmap };

template <bool Wide>
void PaintOperands(BandSurface& s, const BandPaintState& p, const ImagePaintArgs& a, Source f, bool scaled) {
  using Pixel = std::conditional_t<Wide, uint32_t, uint8_t>;
  auto bandPixel = [&](int32_t x, int32_t y) -> Pixel& {
    if constexpr (Wide) {
      return s.pixels[static_cast<size_t>(y) * s.rowWords + x];
    } else {
      return reinterpret_cast<uint8_t*>(s.pixels)[static_cast<size_t>(y) * s.rowWords * 4 + x];
    }
  };
  const int32_t tileKind = static_cast<int32_t>(p.tileKind);
  const int32_t attrWord = static_cast<int32_t>(
      (f == Source::kOneBit ? p.fillAttributeWord : f == Source::kBitmap ? p.bitmapAttributeWord : p.imageAttributeWord) &
      0xFF000000u);
  for (int32_t r = 0; r < a.deviceRows; ++r)
    for (int32_t c = 0; c < a.deviceWidth; ++c) {
      const int32_t x = a.bandX + c, y = a.bandRow + r;
      const int32_t sc = scaled ? ScaledIndex(p.scaleX, int64_t(a.firstX) - a.originX + c, a.sourceWidth)
                                : std::min(c, a.sourceWidth - 1);
      const int32_t sr = scaled ? ScaledIndex(p.scaleY, int64_t(a.firstY) - a.originY + r, a.sourceRows)
                                : std::min(r, a.sourceRows - 1);
      const size_t unit = (Wide && f == Source::kColour) ? 4 : 1;
      const uint8_t* row = a.sourcePixels + static_cast<size_t>(sr) * a.sourceStride * unit;
      // Tile: bit t (one-bit tiles) or pixel P.
      bool t = true;
      Pixel tileP = 0;
      const int32_t th = std::max(p.tileHeight, 1);
      const int32_t trow = ((y + p.tileRowOrigin) % th + th) % th;
      if (tileKind == 1) {
        const uint8_t* tr = p.tileBits + static_cast<size_t>(trow) * p.tileRowUnits * (Wide ? 4 : 1);
        const int32_t col = x % p.tileWidth;
        t = (tr[col >> 3] >> (7 - (col & 7))) & 1;
      } else if (tileKind != 0) {
        const uint8_t* tr = p.tileBits + static_cast<size_t>(trow) * p.tileRowUnits * (Wide ? 4 : 1);
        const int32_t col = x % p.tileWidth;
        if constexpr (Wide) {
          std::memcpy(&tileP, tr + 4 * col, 4);
        } else {
          tileP = tr[col];
        }
      }
      Pixel& D = bandPixel(x, y);
      if (f == Source::kBitmap) {
        const int32_t bit = (p.bitPhase & 7) + sc;
        const bool b = (row[bit >> 3] >> (7 - (bit & 7))) & 1;
        const bool masked = tileKind == 1 && p.tileOpaque == 0;
        if (b && (!masked || t)) {
          if constexpr (Wide) {
            D = static_cast<uint32_t>(attrWord) | (p.imageColor & 0xFFFFFF);
          } else {
            D = p.imageGrey;
          }
        }
        continue;
      }
      Pixel S;
      bool paints = true;
      if (f == Source::kOneBit) {
        const int32_t bit = (scaled ? 0 : (p.bitPhase & 7)) + sc;
        const bool b = (row[bit >> 3] >> (7 - (bit & 7))) & 1;
        if constexpr (Wide) {
          S = static_cast<uint32_t>(attrWord) | ((b ? p.imageColor : p.imageBackColor) & 0xFFFFFF);
        } else {
          S = b ? p.imageGrey : p.imageBackGrey;
        }
        paints = b || p.imageOpaque == 1;
      } else if (f == Source::kIndexed) {
        const uint32_t e = PaletteEntry(p.palette, p.paletteCount, row[sc]);
        S = static_cast<Pixel>(Wide ? e : (e & 0xFF));
      } else if constexpr (Wide) {
        std::memcpy(&S, row + 4 * static_cast<size_t>(sc), 4);
      } else {
        S = row[sc];
      }
      Pixel P;
      if constexpr (Wide) {
        P = p.patternColor & 0xFFFFFF;
      } else {
        P = p.patternGrey;
      }
      if (tileKind == 1) {
        if (p.tileOpaque == 0) {
          if (!t) continue;
        } else if (!t) {
          if constexpr (Wide) {
            P = p.patternBackColor & 0xFFFFFF;
          } else {
            P = p.patternBackGrey;
          }
        }
      } else if (tileKind != 0) {
        P = tileP;
      }
      if (!paints) continue;
      if constexpr (Wide) {
        D = p.rop(S, P, D, static_cast<uint32_t>(attrWord));
      } else {
        D = p.rop8(S, P, D);
      }
    }
}

struct BandState {
  uint8_t rop = 0xA8;
  uint32_t imageColor = 0x000000, imageBackColor = 0xFFFFFF;
  uint32_t patternColor = 0x000000;
  bool imageOpaque = true;
  int32_t bitPhase = 0;
  const uint32_t* palette = nullptr;
  int32_t paletteCount = 0;
};

class Painter {
 public:
  Painter(ImmdEngine* e, RefPage& page) : e_(e), page_(page) {}

  // Paints the image commands of every band list of the engine's page.
  void PaintAll() {
    CBandTable* t = e_->bands;
    for (int32_t b = 0; b < t->recordCount; ++b) {
      CBandRecord* r = t->GetRecord(b);
      if (!r->list) continue;
      BandState st;
      const int32_t top = b * e_->bandHeight;
      r->list->ForEach([&](CBandCommand* c) { Command(c, st, top); });
    }
  }

 private:
  void Put(int32_t x, int32_t y, uint32_t S, const BandState& st) {
    if (x < 0 || y < 0 || x >= page_.width || y >= page_.height) return;
    uint32_t& D = page_.At(x, y);
    D = ropTable32[st.rop](S & 0xFFFFFF, st.patternColor, D, 0) & 0xFFFFFF;
  }
  static uint32_t Word(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  }
  // The source operand of pixel (column, row) of an image of format code f;
  // false for a 0 bit that leaves the band pixel alone.
  bool Source(uint8_t f, const uint8_t* data, int32_t stride, int32_t col, int32_t row, int32_t bitPhase,
              const BandState& st, uint32_t* S) const {
    const uint8_t* rowp = data + static_cast<size_t>(row) * static_cast<size_t>(stride);
    switch (f & 0xF0) {
      case 0x00: {
        const int32_t bit = bitPhase + col;
        if ((rowp[bit >> 3] >> (7 - (bit & 7))) & 1) {
          *S = st.imageColor;
          return true;
        }
        *S = st.imageBackColor;
        return st.imageOpaque;
      }
      case 0x80: *S = PaletteEntry(st.palette, st.paletteCount, rowp[col]); return true;
      default: *S = Word(rowp + 4 * static_cast<size_t>(col)); return true;
    }
  }

  void Command(CBandCommand* c, BandState& st, int32_t top) {
    switch (c->Id()) {
      case 160: st.rop = static_cast<CLogicalFuncCommand*>(c)->code; break;
      case 165: {
        auto* b = static_cast<CBackgroundCommand*>(c);
        if (b->selector == 0) st.imageOpaque = b->flag != 0;
        break;
      }
      case 166: st.imageColor = static_cast<CColorCommand*>(c)->color & 0xFFFFFF; break;
      case 167: st.imageBackColor = static_cast<CColorCommand*>(c)->color & 0xFFFFFF; break;
      case 168: st.patternColor = static_cast<CColorCommand*>(c)->color & 0xFFFFFF; break;
      case 180: st.bitPhase = static_cast<CBitPhaseCommand*>(c)->phase & 7; break;
      case 171: {
        const auto* entry = FindImageTableEntry(*e_->imageTable, static_cast<CPutIndexColorCommand*>(c)->paletteId);
        st.palette = entry ? entry->values : nullptr;
        st.paletteCount = entry ? entry->count : 0;
        break;
      }
      case 130: {  // 1:1: the last source column and row repeat
        auto* m = static_cast<CImageCommand*>(c);
        const int32_t stride = m->sourceRowBytes;
        for (int32_t r = 0; r < m->rows; ++r)
          for (int32_t x = 0; x < m->width; ++x) {
            uint32_t S;
            if (Source(m->format, m->data, stride, std::min<int32_t>(x, m->sourceColumns - 1),
                       std::min<int32_t>(r, m->sourceRows - 1), st.bitPhase, st, &S))
              Put(m->x + x, top + m->row + r, S, st);
          }
        break;
      }
      case 131: {  // Bitmap: the 1 bits in the image colour
        auto* m = static_cast<CBitmapCommand*>(c);
        for (int32_t r = 0; r < m->rows; ++r)
          for (int32_t x = 0; x < m->width; ++x) {
            const int32_t bit = st.bitPhase + std::min<int32_t>(x, m->sourceColumns - 1);
            const uint8_t* rowp = m->data + static_cast<size_t>(std::min<int32_t>(r, m->sourceRows - 1)) * m->sourceRowBytes;
            if ((rowp[bit >> 3] >> (7 - (bit & 7))) & 1) Put(m->x + x, top + m->row + r, st.imageColor, st);
          }
        break;
      }
      case 146: {
        auto* m = static_cast<CScaledImageCommand*>(c);
        const ScaledPlacement& p = m->place;
        for (int32_t r = 0; r < p.deviceRows; ++r) {
          const int32_t sy = ScaledIndex(m->scaleY, p.firstY - p.originY + r, m->sourceHeight);
          for (int32_t x = 0; x < p.deviceWidth; ++x) {
            const int32_t sx = ScaledIndex(m->scaleX, p.firstX - p.originX + x, m->sourceWidth);
            uint32_t S;
            if (Source(m->format, m->data, m->sourceRowBytes, sx, sy, 0, st, &S)) Put(m->x + x, top + m->row + r, S, st);
          }
        }
        break;
      }
      default: break;
    }
  }

  ImmdEngine* e_;
  RefPage& page_;
};

}  // namespace immd::reference
