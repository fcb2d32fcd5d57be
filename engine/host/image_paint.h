// The image painters of the band renderer: one design for every band depth,
// tile kind, source format, mapping (1:1 or scaled) and raster-operation path.
// A painter is an instance of PaintImage<Depth, Kind, Source, Scaled, Path>;
// the entry points pick the instance once per command so that the pixel loops
// carry none of these decisions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

#include "engine/core/band_surface.h"
#include "engine/core/rop.h"
#include "engine/core/span_paint.h"
#include "engine/host/blend.h"

namespace zvband::image {

using immd::BandPaintState;
using immd::BandSurface;
using immd::ImagePaintArgs;
using immd::paint::Kind;
using immd::paint::Mod;

// ------------------------------------------------------------- scale mapping

// Source index of a device offset under a 16.16 scale: a device pixel moves on
// to the next source pixel only past the fraction 1 - 1/n of the current one.
// Products are 64-bit and the index is clamped to 0 .. count - 1, so sources of
// any width are read only inside their rows.
struct AxisMap {
  int64_t step = 0x10000;
  int64_t threshold = 0;
  int32_t last = 0;  // count - 1

  AxisMap(int32_t scale, int32_t count) {
    const int32_t s = std::max(scale, 3);
    step = static_cast<int32_t>((1.0f / (static_cast<float>(s) * (1.0f / 65536.0f))) * 65536.0f);
    int32_t n = s & ~0xFFFF;
    if (n < 0x7FFF0000) n += 0x10000;
    n = std::max(n, 0x20000);
    threshold = static_cast<int32_t>((1.0f - 1.0f / (static_cast<float>(n) / 65536.0f)) * 65536.0f);
    last = std::max(count - 1, 0);
  }
  int32_t FromPosition(int64_t p) const {
    int64_t idx = (p >> 16) + ((p & 0xFFFF) > threshold ? 1 : 0);
    if (idx < 0) idx = 0;
    return idx > last ? last : static_cast<int32_t>(idx);
  }
  int32_t Index(int64_t k) const { return FromPosition(step * k); }
};

// ------------------------------------------------------------- band depths

// 32-bit band: colour words with the attribute byte in bits 24-31.
struct Depth32 {
  using Pixel = uint32_t;
  static constexpr bool kWide = true;
  immd::Rop32 rop;
  uint32_t attr;  // attribute word of the painted object (bits 24-31)
  uint32_t fg, bg;

  Depth32(const BandPaintState& p, uint32_t attribute)
      : rop(p.rop ? p.rop : immd::ropTable32[0xA8]), attr(attribute & 0xFF000000u),
        fg(p.patternColor & 0xFFFFFF), bg(p.patternBackColor & 0xFFFFFF) {}
  static Pixel* Row(BandSurface& s, int32_t y) { return s.pixels + static_cast<size_t>(y) * s.rowWords; }
  bool IsCopy() const { return rop == immd::ropTable32[0xCC]; }
  bool IsXor() const { return rop == immd::ropTable32[0x66]; }
  bool IsAnd() const { return rop == immd::ropTable32[0x88]; }
  Pixel Copy(Pixel S) const { return attr | (S & 0xFFFFFF); }
  static Pixel Xor(Pixel S, Pixel D) { return D ^ (S & 0xFFFFFF); }
  Pixel And(Pixel S, Pixel D) const {
    return (S & 0xFFFFFF) == 0xFFFFFF ? D : attr | (S & D & 0xFFFFFF);
  }
  Pixel General(Pixel S, Pixel P, Pixel D) const { return rop(S, P, D, attr); }
  // Blending source: colour bytes 0-2 with the alpha in byte 3.
  Pixel Blend(uint32_t S, Pixel D) const { return blend::Pixel32(S, D, S >> 24, attr); }
  // One-bit tile rows: 32-bit big-endian words, that is bytes with their most
  // significant bit first, tileRowUnits words long.
  static int32_t MaskBits(const BandPaintState& p) { return p.tileRowUnits * 32; }
  static const uint8_t* TileRow(const BandPaintState& p, int32_t row) {
    return p.tileBits + static_cast<size_t>(row) * p.tileRowUnits * 4;
  }
  static int32_t PixelTileStart(const BandPaintState& p, int32_t x) {
    return Mod(Mod(x, p.tileWidth > 0 ? p.tileWidth : p.tileRowUnits), p.tileRowUnits);
  }
  static Pixel TilePixel(const uint8_t* row, int32_t col) {
    uint32_t v;
    std::memcpy(&v, row + 4 * static_cast<size_t>(col), 4);
    return v;
  }
};

// 8-bit band: one grey byte a pixel.
struct Depth8 {
  using Pixel = uint8_t;
  static constexpr bool kWide = false;
  immd::Rop8 rop;
  uint8_t fg, bg;

  Depth8(const BandPaintState& p, uint32_t)
      : rop(p.rop8 ? p.rop8 : immd::ropTable8[0xA8]), fg(p.patternGrey), bg(p.patternBackGrey) {}
  static Pixel* Row(BandSurface& s, int32_t y) {
    return reinterpret_cast<uint8_t*>(s.pixels) + static_cast<size_t>(y) * s.rowWords * 4;
  }
  bool IsCopy() const { return rop == immd::ropTable8[0xCC]; }
  bool IsXor() const { return rop == immd::ropTable8[0x66]; }
  bool IsAnd() const { return rop == immd::ropTable8[0x88]; }
  static Pixel Copy(Pixel S) { return S; }
  static Pixel Xor(Pixel S, Pixel D) { return D ^ S; }
  static Pixel And(Pixel S, Pixel D) { return S == 255 ? D : static_cast<Pixel>(D & S); }
  Pixel General(Pixel S, Pixel P, Pixel D) const { return rop(S, P, D); }
  // Blending source: the grey in bits 0-7, the alpha in bits 8-15.
  static Pixel Blend(uint16_t S, Pixel D) { return static_cast<Pixel>(blend::Value(S & 0xFF, D, S >> 8)); }
  static int32_t MaskBits(const BandPaintState& p) { return p.tileRowUnits * 8; }
  static const uint8_t* TileRow(const BandPaintState& p, int32_t row) {
    return p.tileBits + static_cast<size_t>(row) * p.tileRowUnits;
  }
  static int32_t PixelTileStart(const BandPaintState& p, int32_t x) {
    return Mod(Mod(x, p.tileWidth > 0 ? p.tileWidth : p.tileRowUnits), p.tileRowUnits);
  }
  static Pixel TilePixel(const uint8_t* row, int32_t col) { return row[col]; }
};

// ------------------------------------------------------------------ sources

// A source yields, for a pixel of a row, whether it paints and its operand S.
// kOpaque: every pixel paints (the row-copy shortcut may be used).

// One-bit rows: a 1 bit paints the first image colour, a 0 bit the second one
// (opaque images) or nothing. Blending sources carry the alpha with the colour
// (P wider than the band pixel on 8-bit bands).
template <class D, bool Opaque, class P = typename D::Pixel>
struct OneBitSource {
  using Pixel = P;
  static constexpr bool kOpaque = Opaque;
  static constexpr bool kOneBit = true;
  const uint8_t* base;
  int32_t stride;  // bytes
  int32_t phase;   // bit of the first pixel (1:1 only)
  Pixel s1, s0;
  const uint8_t* Row(int32_t r) const { return base + static_cast<size_t>(r) * static_cast<size_t>(stride); }
  bool Get(const uint8_t* row, int32_t col, Pixel* S) const {
    const int32_t bit = phase + col;
    const bool b = (row[bit >> 3] >> (7 - (bit & 7))) & 1;
    *S = b ? s1 : s0;
    return Opaque || b;
  }
};

// Colour words (groups 0x40 and 0x50).
struct RgbSource {
  using Pixel = uint32_t;
  static constexpr bool kOpaque = true;
  static constexpr bool kOneBit = false;
  const uint8_t* base;
  int32_t stride;  // words
  const uint8_t* Row(int32_t r) const { return base + static_cast<size_t>(r) * static_cast<size_t>(stride) * 4; }
  bool Get(const uint8_t* row, int32_t col, Pixel* S) const {
    std::memcpy(S, row + 4 * static_cast<size_t>(col), 4);
    return true;
  }
};

// Bytes looked up in a table of 256 entries: indexed images (the palette made
// safe, see MakePalette).
template <class P>
struct TableSource {
  using Pixel = P;
  static constexpr bool kOpaque = true;
  static constexpr bool kOneBit = false;
  const uint8_t* base;
  int32_t stride;  // bytes
  const P* table;
  const uint8_t* Row(int32_t r) const { return base + static_cast<size_t>(r) * static_cast<size_t>(stride); }
  bool Get(const uint8_t* row, int32_t col, Pixel* S) const {
    *S = table[row[col]];
    return true;
  }
};

// Grey bytes (groups 0x20 and 0x30).
struct GreySource {
  using Pixel = uint8_t;
  static constexpr bool kOpaque = true;
  static constexpr bool kOneBit = false;
  const uint8_t* base;
  int32_t stride;  // bytes
  const uint8_t* Row(int32_t r) const { return base + static_cast<size_t>(r) * static_cast<size_t>(stride); }
  bool Get(const uint8_t* row, int32_t col, Pixel* S) const {
    *S = row[col];
    return true;
  }
};

// Blending sources of colour words and grey bytes: the alpha of a pixel is
// product(own alpha, k), k being kIn for colours inside the image alpha-blend
// table (Ranged only) and kOut otherwise; formats without an alpha of their
// own count it as 255, so that the alpha is k itself.
template <bool Own, bool Ranged>
struct RgbBlendSource {
  using Pixel = uint32_t;
  static constexpr bool kOpaque = true;
  static constexpr bool kOneBit = false;
  // Rows of it blend with RgbRowOver (one alpha factor for every pixel).
  static constexpr bool kRowOver = !Ranged;
  static constexpr bool kOwn = Own;
  const uint8_t* base;
  int32_t stride;  // words
  uint32_t kIn, kOut;
  immd::BlendDesc table;
  const uint8_t* Row(int32_t r) const { return base + static_cast<size_t>(r) * static_cast<size_t>(stride) * 4; }
  bool Get(const uint8_t* row, int32_t col, Pixel* S) const {
    uint32_t w;
    std::memcpy(&w, row + 4 * static_cast<size_t>(col), 4);
    const uint32_t c = w & 0xFFFFFF;
    const uint32_t k = Ranged && blend::Inside32(table, c) ? kIn : kOut;
    *S = c | ((Own ? blend::Product(w >> 24, k) : k) << 24);
    return true;
  }
};

// Grey bytes (groups 0x20, 0x30) or grey and alpha pairs (0xD0, Own).
template <bool Own, bool Ranged>
struct GreyBlendSource {
  using Pixel = uint16_t;
  static constexpr bool kOpaque = true;
  static constexpr bool kOneBit = false;
  const uint8_t* base;
  int32_t stride;  // bytes (as the engine passes it for every grey format)
  uint32_t kIn, kOut;
  immd::BlendDesc table;
  const uint8_t* Row(int32_t r) const { return base + static_cast<size_t>(r) * static_cast<size_t>(stride); }
  bool Get(const uint8_t* row, int32_t col, Pixel* S) const {
    const uint32_t g = row[(Own ? 2 : 1) * static_cast<size_t>(col)];
    const uint32_t k = Ranged && blend::Inside8(table, g) ? kIn : kOut;
    const uint32_t a = Own ? blend::Product(row[2 * static_cast<size_t>(col) + 1], k) : k;
    *S = static_cast<Pixel>(g | (a << 8));
    return true;
  }
};

// ------------------------------------------------------------------- paths

// kBlend: the source carries its alpha and is blended over the band pixel,
// whatever raster operation and tile the band holds.
enum Path { kGeneral = 0, kCopy = 1, kXor = 2, kAnd = 3, kBlend = 4 };

// ---------------------------------------------------------------- the walk

// Whether a blending source's rows go through blend::RgbRowOver.
template <class Src>
constexpr bool RowOver() {
  if constexpr (requires { Src::kRowOver; }) {
    return Src::kRowOver;
  } else {
    return false;
  }
}

template <class D, Kind K, class Src, bool Scaled, Path R>
struct ImagePainter {
  using Pixel = typename D::Pixel;
  const D& d;
  const Src& src;
  const BandPaintState& p;

  // Stores the result for source operand S at band pixel *px whose tile
  // operand is given by the tile cursor state.
  template <class SP>
  static inline void Store(const D& d, Pixel* px, SP S, Pixel P) {
    if constexpr (R == kBlend) {
      *px = d.Blend(S, *px);
    } else if constexpr (R == kCopy) {
      *px = d.Copy(S);
    } else if constexpr (R == kXor) {
      *px = D::Xor(S, *px);
    } else if constexpr (R == kAnd) {
      *px = d.And(S, *px);
    } else {
      *px = d.General(S, P, *px);
    }
  }

  // Paints one device row: band pixels out[0 .. width-1], source row srow,
  // tile row trow (K != kPlain), tile start column tcol.
  void RowPaint(Pixel* out, const uint8_t* srow, int32_t width, int32_t srcWidth, const AxisMap* mx, int64_t kx0,
                const int32_t* columns, const uint8_t* trow, int32_t tcol) const {
    int32_t tw = 0;
    if constexpr (K == immd::paint::kMask || K == immd::paint::kMaskOpaque) tw = D::MaskBits(p);
    if constexpr (K == immd::paint::kTile) tw = p.tileRowUnits;
    int32_t col = tcol;
    using SPixel = typename Src::Pixel;
    auto one = [&](int32_t c, SPixel S, bool paints) {
      Pixel P = d.fg;
      if constexpr (K == immd::paint::kMask || K == immd::paint::kMaskOpaque) {
        const bool t = (trow[col >> 3] >> (7 - (col & 7))) & 1;
        if (++col == tw) col = 0;
        if constexpr (K == immd::paint::kMask) {
          if (!t) return;
        } else {
          P = t ? d.fg : d.bg;
        }
      } else if constexpr (K == immd::paint::kTile) {
        P = D::TilePixel(trow, col);
        if (++col == tw) col = 0;
      }
      if (paints) Store(d, out + c, S, P);
    };
    if constexpr (Scaled) {
      if (columns) {
        if constexpr (K == immd::paint::kPlain && R == kCopy && Src::kOpaque) {
          const D dl = d;
          const Src sl = src;
          for (int32_t c = 0; c < width; ++c) {
            SPixel S;
            sl.Get(srow, columns[c], &S);
            out[c] = dl.Copy(S);
          }
        } else if constexpr (K == immd::paint::kPlain && R == kBlend && Src::kOpaque && RowOver<Src>()) {
          // The row's source words gathered a piece at a time, then blended as a 1:1 row.
          const D dl = d;
          const Src sl = src;
          uint32_t words[256];
          const auto* piece = reinterpret_cast<const uint8_t*>(words);
          for (int32_t c0 = 0; c0 < width; c0 += 256) {
            const int32_t m = std::min<int32_t>(256, width - c0);
            for (int32_t i = 0; i < m; ++i) std::memcpy(words + i, srow + 4 * static_cast<size_t>(columns[c0 + i]), 4);
            int32_t i = blend::RgbRowOver<Src::kOwn>(out + c0, piece, m, sl.kOut, dl.attr);
            for (; i < m; ++i) {
              SPixel S;
              sl.Get(piece, i, &S);
              out[c0 + i] = dl.Blend(S, out[c0 + i]);
            }
          }
        } else if constexpr (K == immd::paint::kPlain && R == kBlend && Src::kOpaque) {
          const D dl = d;
          const Src sl = src;
          for (int32_t c = 0; c < width; ++c) {
            SPixel S;
            sl.Get(srow, columns[c], &S);
            out[c] = dl.Blend(S, out[c]);
          }
        } else {
          for (int32_t c = 0; c < width; ++c) {
            SPixel S;
            const bool paints = src.Get(srow, columns[c], &S);
            one(c, S, paints);
          }
        }
      } else {
        int64_t pos = mx->step * kx0;
        for (int32_t c = 0; c < width; ++c, pos += mx->step) {
          SPixel S;
          const bool paints = src.Get(srow, mx->FromPosition(pos), &S);
          one(c, S, paints);
        }
      }
    } else {
      const int32_t n = std::min(srcWidth, width);
      int32_t c = 0;
      if constexpr (Src::kOneBit && K == immd::paint::kPlain && !Src::kOpaque) {
        // Transparent one-bit rows without a tile: whole bytes of 0 bits are skipped.
        const int32_t phase = src.phase;
        while (c < n) {
          const int32_t bit = phase + c;
          if ((bit & 7) == 0 && c + 8 <= n) {
            const uint8_t byte = srow[bit >> 3];
            if (byte == 0) {
              c += 8;
              continue;
            }
            for (int32_t i = 0; i < 8; ++i)
              if ((byte << i) & 0x80) Store(d, out + c + i, src.s1, d.fg);
            c += 8;
            continue;
          }
          SPixel S;
          const bool paints = src.Get(srow, c, &S);
          if (paints) Store(d, out + c, S, d.fg);
          ++c;
        }
      } else if constexpr (K == immd::paint::kPlain && R == kBlend && Src::kOpaque && !Src::kOneBit) {
        // Local copies, no branches: the blend loop vectorizes.
        const D dl = d;
        const Src sl = src;
        if constexpr (RowOver<Src>()) c = blend::RgbRowOver<Src::kOwn>(out, srow, n, sl.kOut, dl.attr);
        for (; c < n; ++c) {
          SPixel S;
          sl.Get(srow, c, &S);
          out[c] = dl.Blend(S, out[c]);
        }
      } else if constexpr (K == immd::paint::kPlain && R == kCopy && std::is_same_v<Src, GreySource>) {
        std::memcpy(out, srow, static_cast<size_t>(n));
        c = n;
      } else if constexpr (K == immd::paint::kPlain && R == kCopy && Src::kOpaque && !Src::kOneBit) {
        // Local copies: stores to the band cannot change them, so the loop vectorizes.
        const D dl = d;
        const Src sl = src;
        for (; c < n; ++c) {
          SPixel S;
          sl.Get(srow, c, &S);
          out[c] = dl.Copy(S);
        }
      } else {
        for (; c < n; ++c) {
          SPixel S;
          const bool paints = src.Get(srow, c, &S);
          one(c, S, paints);
        }
      }
      if (width > n) {
        // The row's last source pixel decides for the rest of the row.
        SPixel S;
        const bool paints = src.Get(srow, n - 1, &S);
        if constexpr (K == immd::paint::kPlain && R == kCopy) {
          if (paints) std::fill(out + n, out + width, d.Copy(S));
        } else {
          for (c = n; c < width; ++c) one(c, S, paints);
        }
      }
    }
  }

  void Run(BandSurface& s, const ImagePaintArgs& a) const {
    const int32_t width = a.deviceWidth, rows = a.deviceRows;
    if (width <= 0 || rows <= 0 || a.sourceWidth <= 0 || a.sourceRows <= 0 || !a.sourcePixels) return;
    // A row that writes every pixel from the source alone may be copied from
    // the band row above when it reads the same source row.
    constexpr bool kRowCopy = Src::kOpaque && K == immd::paint::kPlain && R == kCopy;
    const AxisMap mx(Scaled ? p.scaleX : 0x10000, a.sourceWidth);
    const AxisMap my(Scaled ? p.scaleY : 0x10000, a.sourceRows);
    const int64_t kx0 = static_cast<int64_t>(a.firstX) - a.originX;
    const int64_t ky0 = static_cast<int64_t>(a.firstY) - a.originY;
    int32_t trow = 0, tcol = 0;
    if constexpr (K != immd::paint::kPlain) {
      trow = Mod(a.bandRow + p.tileRowOrigin, p.tileHeight);
      tcol = K == immd::paint::kTile ? D::PixelTileStart(p, a.bandX) : Mod(a.bandX, D::MaskBits(p));
    }
    // The source column of every device column, worked out once per command
    // (without the memory, once per pixel).
    std::unique_ptr<int32_t[]> columns;
    if constexpr (Scaled) {
      columns.reset(new (std::nothrow) int32_t[static_cast<size_t>(width)]);
      if (columns) {
        int64_t pos = mx.step * kx0;
        for (int32_t c = 0; c < width; ++c, pos += mx.step) columns[c] = mx.FromPosition(pos);
      }
    }
    int32_t previous = -1;
    for (int32_t r = 0; r < rows; ++r) {
      const int32_t sr = Scaled ? my.Index(ky0 + r) : std::min(r, a.sourceRows - 1);
      Pixel* out = D::Row(s, a.bandRow + r) + a.bandX;
      if (kRowCopy && sr == previous) {
        std::memcpy(out, D::Row(s, a.bandRow + r - 1) + a.bandX, sizeof(Pixel) * static_cast<size_t>(width));
      } else {
        const uint8_t* tr = K != immd::paint::kPlain ? D::TileRow(p, trow) : nullptr;
        RowPaint(out, src.Row(sr), width, a.sourceWidth, &mx, kx0, columns.get(), tr, tcol);
      }
      previous = sr;
      if constexpr (K != immd::paint::kPlain) {
        if (++trow == p.tileHeight) trow = 0;
      }
    }
  }
};

// The tile kind the painters paint under p: a missing tile paints as none,
// and the copy path never forms the pattern operand, so an opaque one-bit
// tile or a tile of whole pixels paints as no tile.
inline Kind PaintedKind(const BandPaintState& p, bool copy) {
  Kind k = immd::paint::KindOf(p);
  if (k != immd::paint::kPlain && (!p.tileBits || p.tileHeight <= 0 || p.tileRowUnits <= 0)) k = immd::paint::kPlain;
  if (copy && (k == immd::paint::kMaskOpaque || k == immd::paint::kTile)) k = immd::paint::kPlain;
  return k;
}

// Picks the painter instance: tile kind (PaintedKind), scaled or not,
// raster-operation path. Exclusive or and and run inline without a tile (and
// for one-bit sources only).
template <class D, class Src, bool Scaled>
void PaintWithKind(BandSurface& s, const BandPaintState& p, const ImagePaintArgs& a, const D& d, const Src& src) {
  const bool copy = d.IsCopy();
  const Kind k = PaintedKind(p, copy);
  auto go = [&](auto kindTag, auto pathTag) {
    constexpr Kind KK = decltype(kindTag)::value;
    constexpr Path PP = decltype(pathTag)::value;
    ImagePainter<D, KK, Src, Scaled, PP>{d, src, p}.Run(s, a);
  };
  using KP = std::integral_constant<Kind, immd::paint::kPlain>;
  using KM = std::integral_constant<Kind, immd::paint::kMask>;
  using KO = std::integral_constant<Kind, immd::paint::kMaskOpaque>;
  using KT = std::integral_constant<Kind, immd::paint::kTile>;
  using PG = std::integral_constant<Path, kGeneral>;
  using PC = std::integral_constant<Path, kCopy>;
  switch (k) {
    case immd::paint::kPlain:
      if (copy) {
        go(KP{}, PC{});
      } else if (d.IsXor()) {
        go(KP{}, std::integral_constant<Path, kXor>{});
      } else if (Src::kOneBit && d.IsAnd()) {
        go(KP{}, std::integral_constant<Path, kAnd>{});
      } else {
        go(KP{}, PG{});
      }
      break;
    case immd::paint::kMask:
      if (copy) {
        go(KM{}, PC{});
      } else {
        go(KM{}, PG{});
      }
      break;
    case immd::paint::kMaskOpaque: go(KO{}, PG{}); break;
    case immd::paint::kTile: go(KT{}, PG{}); break;
  }
}

template <class D, class Src>
void Paint(BandSurface& s, const BandPaintState& p, const ImagePaintArgs& a, const D& d, const Src& src, bool scaled) {
  if (scaled) {
    PaintWithKind<D, Src, true>(s, p, a, d, src);
  } else {
    PaintWithKind<D, Src, false>(s, p, a, d, src);
  }
}

// Blends the source over the band: no tile, no raster operation.
template <class D, class Src>
void PaintBlend(BandSurface& s, const BandPaintState& p, const ImagePaintArgs& a, const D& d, const Src& src,
                bool scaled) {
  if (scaled) {
    ImagePainter<D, immd::paint::kPlain, Src, true, kBlend>{d, src, p}.Run(s, a);
  } else {
    ImagePainter<D, immd::paint::kPlain, Src, false, kBlend>{d, src, p}.Run(s, a);
  }
}

// A ScaledImage is painted by the scaled painters also at scale 1 (its
// sourcePixels addresses the image's first pixel); an Image command, always at
// scale 1, by the 1:1 painters.
inline bool Scaled(const BandPaintState& p, const ImagePaintArgs& a) {
  return a.scaledCommand != 0 || p.scaleX != 0x10000 || p.scaleY != 0x10000;
}

inline void Widen(immd::BandBox& b, const ImagePaintArgs& a) {
  immd::paint::Widen(b, a.bandX, a.bandX + a.deviceWidth - 1, a.bandRow, a.bandRow + a.deviceRows - 1);
}

}  // namespace zvband::image
