// The run and rectangle painters of the band renderer: four painters per band
// depth, chosen by the tile of the paint state, each running the band's raster
// operation over spans of pixels. Shared by the engine core (8-bit Rectset and
// Rectangle) and the band renderer.
#pragma once

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "engine/core/band_surface.h"
#include "engine/core/rop.h"

namespace immd::paint {

inline void Widen(BandBox& b, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  if (x0 < b.x0) b.x0 = x0;
  if (x1 > b.x1) b.x1 = x1;
  if (y0 < b.y0) b.y0 = y0;
  if (y1 > b.y1) b.y1 = y1;
}

// n copies of the word w from d on: the C library's wide-character fill where
// its characters are 32-bit words (it uses the widest stores the machine
// has), else a plain loop.
inline void FillWords(uint32_t* d, uint32_t w, int32_t n) {
  if (n <= 0) return;
  if constexpr (sizeof(wchar_t) == sizeof(uint32_t)) {
    wchar_t c;
    std::memcpy(&c, &w, sizeof c);
    std::wmemset(reinterpret_cast<wchar_t*>(d), c, static_cast<size_t>(n));
  } else {
    for (int32_t i = 0; i < n; ++i) d[i] = w;
  }
}

enum Kind { kPlain = 0, kMask = 1, kMaskOpaque = 2, kTile = 3 };

inline Kind KindOf(const BandPaintState& p) {
  if (p.tileKind == 0) return kPlain;
  if (p.tileKind == 1) return p.tileOpaque ? kMaskOpaque : kMask;
  return kTile;
}

inline int32_t Mod(int32_t a, int32_t m) {
  if (m <= 0) return 0;
  int32_t r = a % m;
  return r < 0 ? r + m : r;
}

// ------------------------------------------------------------------ 32-bit

template <Kind K>
struct Painter32 {
  uint32_t* pixels;
  int32_t rowWords;
  const BandPaintState& p;
  Rop32 rop;
  uint32_t S, A, fg, bg, copyWord, xorWord;
  bool copy, xorPat, white;

  explicit Painter32(BandSurface& s, const BandPaintState& ps)
      : pixels(s.pixels), rowWords(s.rowWords), p(ps), rop(ps.rop ? ps.rop : ropTable32[0xA8]) {
    S = p.imageColor & 0xFFFFFF;
    A = p.fillAttributeWord & 0xFF000000u;
    fg = p.patternColor & 0xFFFFFF;
    bg = p.patternBackColor & 0xFFFFFF;
    copy = rop == ropTable32[0xF0];
    xorPat = rop == ropTable32[0x5A];
    white = rop == ropTable32[0xFF];
    copyWord = A | fg;
    xorWord = fg;
  }

  // Tile bit of column x in tile row r (one-bit tiles: rows of 32-bit words,
  // most significant bit of each byte first).
  bool Bit(const uint8_t* row, int32_t col) const { return (row[col >> 3] >> (7 - (col & 7))) & 1; }

  void Span(int32_t x, int32_t len, int32_t y) {
    if (len <= 0) return;
    uint32_t* d = pixels + static_cast<size_t>(y) * rowWords + x;
    if constexpr (K == kPlain) {
      if (copy) {
        for (int32_t i = 0; i < len; ++i) d[i] = copyWord;
      } else if (xorPat) {
        for (int32_t i = 0; i < len; ++i) d[i] ^= xorWord;
      } else {
        for (int32_t i = 0; i < len; ++i) d[i] = rop(S, fg, d[i], A);
      }
    } else if constexpr (K == kMask || K == kMaskOpaque) {
      const int32_t tw = p.tileRowUnits * 32;
      const uint8_t* row = p.tileBits + static_cast<size_t>(Mod(y + p.tileRowOrigin, p.tileHeight)) * p.tileRowUnits * 4;
      int32_t col = Mod(x, tw);
      for (int32_t i = 0; i < len; ++i) {
        const bool bit = Bit(row, col);
        if (++col == tw) col = 0;
        if (K == kMask && !bit) continue;
        const uint32_t P = bit ? fg : bg;
        d[i] = copy ? (A | P) : rop(S, P, d[i], A);
      }
    } else {
      const int32_t tw = p.tileRowUnits;
      const uint8_t* rowb = p.tileBits + static_cast<size_t>(Mod(y + p.tileRowOrigin, p.tileHeight)) * p.tileRowUnits * 4;
      int32_t col = Mod(x, tw);
      for (int32_t i = 0; i < len; ++i) {
        uint32_t P;
        std::memcpy(&P, rowb + 4 * col, 4);
        if (++col == tw) col = 0;
        d[i] = copy ? (A | (P & 0xFFFFFF)) : rop(S, P, d[i], A);
      }
    }
  }

  void Rect(int32_t x0, int32_t x1, int32_t y0, int32_t y1, bool allowWhite) {
    const int32_t len = x1 - x0 + 1;
    if (len <= 0 || y1 < y0) return;
    if constexpr (K == kPlain) {
      if (copy || (allowWhite && white)) {
        // Every row filled with the word: stores only (a copy of the first
        // row would also read it back for every row).
        const uint32_t w = copy ? copyWord : (A | 0xFFFFFF);
        for (int32_t y = y0; y <= y1; ++y) FillWords(pixels + static_cast<size_t>(y) * rowWords + x0, w, len);
        return;
      }
    }
    for (int32_t y = y0; y <= y1; ++y) Span(x0, len, y);
  }

  void Column(int32_t x, int32_t y0, int32_t rows) {
    if constexpr (K == kPlain) {
      if (copy) {
        uint32_t* d = pixels + static_cast<size_t>(y0) * rowWords + x;
        for (int32_t i = 0; i < rows; ++i, d += rowWords) *d = copyWord;
        return;
      }
    }
    for (int32_t i = 0; i < rows; ++i) Span(x, 1, y0 + i);
  }
};

// ------------------------------------------------------------------- 8-bit

template <Kind K>
struct Painter8 {
  uint8_t* pixels;
  int32_t stride;
  const BandPaintState& p;
  Rop8 rop;
  uint8_t S, fg, bg;
  bool copy, xorPat, white, andPat;

  explicit Painter8(BandSurface& s, const BandPaintState& ps)
      : pixels(reinterpret_cast<uint8_t*>(s.pixels)), stride(s.rowWords * 4), p(ps),
        rop(ps.rop8 ? ps.rop8 : ropTable8[0xA8]) {
    S = p.imageGrey;
    fg = p.patternGrey;
    bg = p.patternBackGrey;
    copy = rop == ropTable8[0xF0];
    xorPat = rop == ropTable8[0x5A];
    white = rop == ropTable8[0xFF];
    andPat = rop == ropTable8[0xA0];
  }

  void Span(int32_t x, int32_t len, int32_t y) {
    if (len <= 0) return;
    uint8_t* d = pixels + static_cast<size_t>(y) * stride + x;
    if constexpr (K == kPlain) {
      if (copy) {
        std::memset(d, fg, static_cast<size_t>(len));
      } else if (xorPat) {
        for (int32_t i = 0; i < len; ++i) d[i] ^= fg;
      } else {
        for (int32_t i = 0; i < len; ++i) d[i] = rop(S, fg, d[i]);
      }
    } else if constexpr (K == kMask || K == kMaskOpaque) {
      const int32_t rowBytes = p.tileRowUnits;
      const int32_t tw = rowBytes * 8;
      const uint8_t* row = p.tileBits + static_cast<size_t>(Mod(y + p.tileRowOrigin, p.tileHeight)) * rowBytes;
      int32_t col = Mod(x, tw);
      for (int32_t i = 0; i < len; ++i) {
        const bool bit = (row[col >> 3] >> (7 - (col & 7))) & 1;
        if (++col == tw) col = 0;
        if (K == kMask && !bit) continue;
        const uint8_t P = bit ? fg : bg;
        d[i] = copy ? P : rop(S, P, d[i]);
      }
    } else {
      // A span starts at x modulo the tile width and walks the row's bytes
      // one by one (a tile of grey and alpha pairs is read as single bytes),
      // wrapping at the row length.
      const int32_t rowBytes = p.tileRowUnits;
      const uint8_t* row = p.tileBits + static_cast<size_t>(Mod(y + p.tileRowOrigin, p.tileHeight)) * rowBytes;
      int32_t col = Mod(Mod(x, p.tileWidth > 0 ? p.tileWidth : rowBytes), rowBytes);
      for (int32_t i = 0; i < len; ++i) {
        const uint8_t P = row[col];
        if (++col == rowBytes) col = 0;
        d[i] = copy ? P : rop(S, P, d[i]);
      }
    }
  }

  void Rect(int32_t x0, int32_t x1, int32_t y0, int32_t y1, bool allowWhite) {
    const int32_t len = x1 - x0 + 1;
    if (len <= 0 || y1 < y0) return;
    if constexpr (K == kPlain) {
      if (copy || (allowWhite && white)) {
        const uint8_t v = copy ? fg : 255;
        for (int32_t y = y0; y <= y1; ++y)
          std::memset(pixels + static_cast<size_t>(y) * stride + x0, v, static_cast<size_t>(len));
        return;
      }
    }
    for (int32_t y = y0; y <= y1; ++y) Span(x0, len, y);
  }

  void Column(int32_t x, int32_t y0, int32_t rows) {
    if constexpr (K == kPlain) {
      if (copy) {
        uint8_t* d = pixels + static_cast<size_t>(y0) * stride + x;
        for (int32_t i = 0; i < rows; ++i, d += stride) *d = fg;
        return;
      }
    }
    for (int32_t i = 0; i < rows; ++i) Span(x, 1, y0 + i);
  }
};

// ---------------------------------------------------------- command walkers

// The walkers take the band commands' records and any record of the same
// fields with wider rows (an engine that paints a whole page at once).
template <class P, class R = RectsetEntry>
void RectsetWith(P& painter, BandPaintState& ps, const R* r, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    Widen(ps.paintedBox, r[i].x0, r[i].x1, r[i].y0, r[i].y1);
    painter.Rect(r[i].x0, r[i].x1, r[i].y0, r[i].y1, false);
  }
}
template <class P, class R = RectangleOperand>
void RectangleWith(P& painter, BandPaintState& ps, const R& o) {
  Widen(ps.paintedBox, o.x0, o.x1, o.y0, o.y1);
  painter.Rect(o.x0, o.x1, o.y0, o.y1, true);
}
template <class P, class R = LsetRun>
void LsetWith(P& painter, BandPaintState& ps, const R* r, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    Widen(ps.paintedBox, r[i].x, r[i].x + r[i].length - 1, r[i].row, r[i].row);
    painter.Span(r[i].x, r[i].length, r[i].row);
  }
}
template <class P>
void VsetWith(P& painter, BandPaintState& ps, const VsetRun* r, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    Widen(ps.paintedBox, r[i].x, r[i].x, r[i].firstRow, r[i].firstRow + r[i].rows - 1);
    painter.Column(r[i].x, r[i].firstRow, r[i].rows);
  }
}
template <class P>
void CmplsetWith(P& painter, BandPaintState& ps, uint32_t firstRow, const CmplsetEntry* e, uint32_t count) {
  if (count == 0) return;
  Widen(ps.paintedBox, ps.paintedBox.x0, ps.paintedBox.x1, static_cast<int32_t>(firstRow),
        static_cast<int32_t>(firstRow + count - 1));
  for (uint32_t i = 0; i < count; ++i) {
    Widen(ps.paintedBox, e[i].x, e[i].x + e[i].length - 1, ps.paintedBox.y0, ps.paintedBox.y1);
    painter.Span(e[i].x, e[i].length, static_cast<int32_t>(firstRow + i));
  }
}

// Runs Walk with the painter that the paint state selects.
template <template <Kind> class Painter, class Walk>
void Dispatch(BandSurface& s, BandPaintState& ps, Walk&& walk) {
  switch (KindOf(ps)) {
    case kPlain: { Painter<kPlain> p(s, ps); walk(p); break; }
    case kMask: { Painter<kMask> p(s, ps); walk(p); break; }
    case kMaskOpaque: { Painter<kMaskOpaque> p(s, ps); walk(p); break; }
    case kTile: { Painter<kTile> p(s, ps); walk(p); break; }
  }
}

}  // namespace immd::paint

namespace immd {
// The 8-bit Rectset and Rectangle dispatchers of the engine core.
void rectsetRopDispatch8(BandSurface& s, BandPaintState& ps, const RectsetEntry* r, uint32_t count);
void rectangleRopDispatch8(BandSurface& s, BandPaintState& ps, const RectangleOperand& o);
}  // namespace immd
