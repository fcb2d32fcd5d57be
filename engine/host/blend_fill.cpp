// Alpha blending of runs and rectangles: every operand becomes one box that a
// blend loop paints with the paint state's colour or tile at the alpha chosen
// once per command; commands that take no alpha go to the raster-operation
// dispatchers.
#include <algorithm>
#include <cstring>

#include "engine/host/band_renderer.h"
#include "engine/host/blend.h"
#include "engine/host/blend_select.h"
#include "engine/host/image_paint.h"

namespace zvband {

namespace {

using image::Depth32;
using image::Depth8;
using immd::paint::Mod;

// Corners are inclusive: a run of 5 pixels from x = 10 has x0 = 10 and x1 = 14, and x1 < x0 means
// empty.
struct FillBox {
  int32_t x0, y0, x1, y1;
};

// What the band stores for a colour (32-bit: bytes 0-2; 8-bit: the grey) at an alpha.
struct Put32 {
  // Must be zero in bits 0-23, because Pixel32 ORs it over the blended colour.
  uint32_t attr;
  void operator()(uint32_t* px, uint32_t c, uint32_t a) const { *px = blend::Pixel32(c, *px, a, attr); }
};
// Unlike Put32, which writes the attribute byte even at alpha 0, this leaves the pixel untouched
// at alpha 0, as a grey pixel has no attribute to set.
struct Put8 {
  void operator()(uint8_t* px, uint32_t c, uint32_t a) const {
    if (a) *px = static_cast<uint8_t>(blend::Value(c, *px, a));
  }
};

// The blend loop: Fetch(tileRow, column, &colour, &alpha) gives a pixel's source.
template <class D, class Put, class Fetch>
void Loop(BandSurface& s, BandPaintState& p, const FillBox& b, const Put& put, const Fetch& fetch, int32_t tileWrap,
          bool tiled) {
  // The box goes in before clipping, so paintedBox can reach past the band. The argument order is
  // both x values, then both y values, unlike FillBox.
  immd::paint::Widen(p.paintedBox, b.x0, b.x1, b.y0, b.y1);
  // Operands come from the band list; the loop stays inside the band all the same.
  const int32_t x0 = std::max(b.x0, 0), x1 = std::min(b.x1, s.width - 1);
  const int32_t y0 = std::max(b.y0, 0), y1 = std::min(b.y1, s.rows - 1);
  // Also catches boxes that lie wholly outside the band or came in empty.
  if (x0 > x1 || y0 > y1) return;
  for (int32_t y = y0; y <= y1; ++y) {
    typename D::Pixel* out = D::Row(s, y);
    const uint8_t* trow = nullptr;
    int32_t col = 0;
    if (tiled) {
      // The tile row follows from the band row and not from the box, so neighbouring boxes join
      // without a seam. Row units are 32-bit words in a 32-bit band and bytes in an 8-bit one,
      // hence the factor 4 or 1.
      trow = p.tileBits + static_cast<size_t>(Mod(y + p.tileRowOrigin, p.tileHeight)) * p.tileRowUnits *
                              static_cast<size_t>(D::kWide ? 4 : 1);
      // Taken from the clipped x0, so clipping at the left edge does not shift the pattern: with a
      // wrap of 32, painting from x = 70 starts at tile column 6.
      col = Mod(x0, tileWrap);
    }
    for (int32_t x = x0; x <= x1; ++x) {
      uint32_t c, a;
      fetch(trow, col, &c, &a);
      if (tiled && ++col == tileWrap) col = 0;
      put(out + x, c, a);
    }
  }
}

// What Entry needs to know of a band depth: where the colours and their alphas lie in the paint
// state, how wide a tile is and how a tile pixel is read. Both specializations must offer the same
// names.
template <class D>
struct FillDepth;

template <>
struct FillDepth<Depth32> {
  // The tile kinds that hold whole pixels at this depth. For kPlainKind Entry drops the alpha that
  // TilePixel returns; for kAlphaKind it blends by it.
  static constexpr uint32_t kPlainKind = 24, kAlphaKind = 124;
  static uint32_t Fg(const BandPaintState& p) { return p.patternAlphaColor & 0xFFFFFF; }
  static uint32_t Bg(const BandPaintState& p) { return p.patternAlphaBackColor & 0xFFFFFF; }
  static uint32_t FgAlpha(const BandPaintState& p) { return p.patternAlphaColor >> 24; }
  static uint32_t BgAlpha(const BandPaintState& p) { return p.patternAlphaBackColor >> 24; }
  static bool Inside(const BandPaintState& p, uint32_t c) { return blend::Inside32(p.fillAlphaTable, c); }
  // Columns in a one-bit tile row: each unit is a 32-bit word, so 2 units wrap after 64 columns.
  static int32_t MaskBits(const BandPaintState& p) { return p.tileRowUnits * 32; }
  static int32_t PixelWrap(const BandPaintState& p, uint32_t) {
    // A tile width of 0 or less means the whole stored row; a larger width is cut to the row so
    // that no column reads beyond it.
    return p.tileWidth > 0 ? std::min(p.tileWidth, p.tileRowUnits) : p.tileRowUnits;
  }
  static void TilePixel(const uint8_t* row, int32_t col, uint32_t* c, uint32_t* own) {
    uint32_t v;
    // The row is only a byte pointer, so the word is copied out and no alignment is assumed.
    std::memcpy(&v, row + 4 * static_cast<size_t>(col), 4);
    *c = v & 0xFFFFFF;
    *own = v >> 24;
  }
  static Put32 MakePut(const BandPaintState& p) { return Put32{p.fillAttributeWord & 0xFF000000u}; }
};

template <>
struct FillDepth<Depth8> {
  static constexpr uint32_t kPlainKind = 8, kAlphaKind = 254;
  static uint32_t Fg(const BandPaintState& p) { return p.patternAlphaGrey; }
  static uint32_t Bg(const BandPaintState& p) { return p.patternAlphaBackGrey; }
  // The first pattern grey of an 8-bit band always carries alpha 255 (whatever
  // the field holds before the band's first pattern colour command).
  static uint32_t FgAlpha(const BandPaintState&) { return 255; }
  static uint32_t BgAlpha(const BandPaintState& p) { return p.patternAlphaBackGreyA; }
  static bool Inside(const BandPaintState& p, uint32_t g) { return blend::Inside8(p.fillAlphaTable, g); }
  static int32_t MaskBits(const BandPaintState& p) { return p.tileRowUnits * 8; }
  static int32_t PixelWrap(const BandPaintState& p, uint32_t kind) {
    // Tiles with alpha store two bytes per pixel, so a row of 64 bytes holds 32 pixels. A row of
    // one byte gives 0, which Entry turns away before it can be used as a wrap.
    const int32_t units = kind == kAlphaKind ? p.tileRowUnits / 2 : p.tileRowUnits;
    return p.tileWidth > 0 ? std::min(p.tileWidth, units) : units;
  }
  // With pairs the grey comes first and its alpha second; without them the byte is the grey and
  // counts as opaque.
  static void TilePixel(const uint8_t* row, int32_t col, uint32_t* c, uint32_t* own, bool pairs) {
    if (pairs) {
      *c = row[2 * static_cast<size_t>(col)];
      *own = row[2 * static_cast<size_t>(col) + 1];
    } else {
      *c = row[col];
      *own = 255;
    }
  }
  // Gives the plain tile path of Entry the same four-argument call at both depths.
  static void TilePixel(const uint8_t* row, int32_t col, uint32_t* c, uint32_t* own) { TilePixel(row, col, c, own, false); }
  static Put8 MakePut(const BandPaintState&) { return Put8{}; }
};

// Calls paint(box) for every operand's box; Dispatch() hands the command over.
template <class D, class Boxes, class Dispatcher>
void Entry(BandSurface& s, BandPaintState& p, bool rectangle, const Boxes& boxes, const Dispatcher& dispatch) {
  using F = FillDepth<D>;
  // The order of the steps matters: tiles without data are dropped first, then solid colours and
  // one-bit tiles get their alphas from Choose, and only then are pixel tiles handled, whose alpha
  // can change from pixel to pixel.
  const auto put = F::MakePut(p);
  const uint32_t A = p.constAlpha;
  const bool tableOn = blend::On(p.fillAlphaTable);
  const uint32_t K = p.fillAlphaTable.value;
  const uint32_t kind = p.tileKind;
  // Such a command ends here without reaching the dispatcher. The test also keeps a zero height
  // out of the Mod in Loop.
  if (kind != 0 && (!p.tileBits || p.tileHeight <= 0 || p.tileRowUnits <= 0)) return;  // no tile to read
  if (kind == 0 || kind == 1) {
    const uint32_t fg = F::Fg(p), bg = F::Bg(p);
    // While the table is on it replaces the colour's own alpha byte: a colour inside the range
    // takes K, one outside counts as having no alpha of its own. With K = 128 and A = 128 a colour
    // inside blends at Product(128, 128) = 64, one outside at 128.
    const select::Colour one{tableOn ? F::Inside(p, fg) : F::FgAlpha(p) != 255, tableOn ? K : F::FgAlpha(p)};
    // Without a tile the second colour plays no part.
    const select::Colour zero = kind == 0 ? select::Colour{false, 255}
                                          : select::Colour{tableOn ? F::Inside(p, bg) : F::BgAlpha(p) != 255,
                                                           tableOn ? K : F::BgAlpha(p)};
    const bool opaque = kind == 1 && p.tileOpaque != 0;
    // The last argument sets single rectangles apart. An alpha of 1 under A = 100 combines to 0:
    // run and rectangle sets then paint nothing, while a rectangle still goes through the loop,
    // which in a 32-bit band writes the attribute byte.
    const select::Choice c = select::Choose(A, one, zero, kind == 1 && opaque, !rectangle);
    if (c.action == select::kHandOver) {
      // Must stay alive until dispatch() returns, since its destructor puts the plain colours
      // back. It restores nothing but colours, so other changes the dispatcher makes to p, such as
      // to paintedBox, remain.
      const select::PlainColours plain(p, false);
      dispatch();
      return;
    }
    if (c.action == select::kNothing) return;
    if (kind == 0) {
      const uint32_t a = c.alpha1;
      boxes([&](const FillBox& b) {
        // Not tiled: the fetch gets a null tile row and must not read it, and the wrap of 1 goes
        // unused.
        Loop<D>(s, p, b, put, [&](const uint8_t*, int32_t, uint32_t* cc, uint32_t* aa) { *cc = fg; *aa = a; }, 1, false);
      });
      return;
    }
    const uint32_t a1 = c.alpha1, a0 = c.alpha0;
    const auto fetch = [&](const uint8_t* t, int32_t col, uint32_t* cc, uint32_t* aa) {
      // The leftmost column is the top bit of each byte: column 10 is byte 1, shift 5.
      const bool bit = (t[col >> 3] >> (7 - (col & 7))) & 1;
      *cc = bit ? fg : bg;
      *aa = bit ? a1 : a0;
    };
    if (opaque) {
      boxes([&](const FillBox& b) { Loop<D>(s, p, b, put, fetch, F::MaskBits(p), true); });
    } else {
      // Transparent tile: its 0 bits leave the band pixel alone.
      const auto skip = [&](typename D::Pixel* px, uint32_t cc, uint32_t aa) {
        // 0x100 lies outside the 0 to 255 range of alphas and marks a pixel to skip. Alpha 0 could
        // not serve as the mark, because Put32 still writes the attribute byte for it.
        if (aa != 0x100) put(px, cc, aa);
      };
      const auto fetchMasked = [&](const uint8_t* t, int32_t col, uint32_t* cc, uint32_t* aa) {
        const bool bit = (t[col >> 3] >> (7 - (col & 7))) & 1;
        *cc = fg;
        *aa = bit ? a1 : 0x100;
      };
      // skip takes the place of put here; passing put would send the 0x100 mark into the blend
      // arithmetic.
      boxes([&](const FillBox& b) { Loop<D>(s, p, b, skip, fetchMasked, F::MaskBits(p), true); });
    }
    return;
  }
  const int32_t wrap = F::PixelWrap(p, kind);
  // A wrap of 0 would let the column run on past the row, since Loop resets it only on reaching
  // the wrap exactly.
  if (wrap <= 0) return;
  if (kind == F::kPlainKind) {
    const auto tile = [&](const uint8_t* t, int32_t col, uint32_t* cc) {
      uint32_t own;
      F::TilePixel(t, col, cc, &own);
    };
    // The range is tested for each tile pixel: colours inside blend at K, all others replace the
    // band pixel at 255. The constant alpha is not read on this branch.
    if (tableOn) {
      boxes([&](const FillBox& b) {
        Loop<D>(s, p, b, put,
                [&](const uint8_t* t, int32_t col, uint32_t* cc, uint32_t* aa) {
                  tile(t, col, cc);
                  *aa = F::Inside(p, *cc) ? K : 255;
                },
                wrap, true);
      });
    } else if (A != 255) {
      boxes([&](const FillBox& b) {
        Loop<D>(s, p, b, put,
                [&](const uint8_t* t, int32_t col, uint32_t* cc, uint32_t* aa) {
                  tile(t, col, cc);
                  *aa = A;
                },
                wrap, true);
      });
    } else {
      // Neither the table nor the constant alpha applies, so the raster operation paints the tile.
      // The pattern colours are not swapped as they are for solid colours.
      dispatch();
    }
    return;
  }
  // This kind never goes to the dispatcher, not even with the table off and A at 255, because each
  // tile pixel still brings its own alpha.
  if (kind == F::kAlphaKind) {
    const auto tile = [&](const uint8_t* t, int32_t col, uint32_t* cc, uint32_t* own) {
      // The branch has to be resolved at compile time: only the 8-bit FillDepth has the
      // five-argument TilePixel, so a plain if would not compile for 32 bits.
      if constexpr (D::kWide) {
        F::TilePixel(t, col, cc, own);
      } else {
        F::TilePixel(t, col, cc, own, true);
      }
    };
    boxes([&](const FillBox& b) {
      // The table takes precedence over the constant alpha. A pixel with alpha 128 inside the
      // range blends at Product(128, K), which is 64 for K = 128; outside the range it keeps 128.
      if (tableOn) {
        Loop<D>(s, p, b, put,
                [&](const uint8_t* t, int32_t col, uint32_t* cc, uint32_t* aa) {
                  uint32_t own;
                  tile(t, col, cc, &own);
                  *aa = F::Inside(p, *cc) ? blend::Product(own, K) : own;
                },
                wrap, true);
      } else if (A != 255) {
        Loop<D>(s, p, b, put,
                [&](const uint8_t* t, int32_t col, uint32_t* cc, uint32_t* aa) {
                  uint32_t own;
                  tile(t, col, cc, &own);
                  *aa = blend::Product(own, A);
                },
                wrap, true);
      } else {
        Loop<D>(s, p, b, put, [&](const uint8_t* t, int32_t col, uint32_t* cc, uint32_t* aa) { tile(t, col, cc, aa); },
                wrap, true);
      }
    });
  }
  // Any other tile kind paints nothing.
}

}  // namespace

// Wraps the operand loop in a generic lambda, because each branch of Entry hands in a painter of a
// different type. The loop runs only if Entry calls it, so a command handed over builds no boxes.
// Commas in the body must stay within parentheses, as braces do not protect them from the
// preprocessor.
#define ZV_BOXES(body) [&](const auto& each) { body }

// The boxes and the dispatcher lambda describe the same operands, and Entry uses at most one of
// them, so nothing is painted twice.
void execRectset32(BandSurface& s, BandPaintState& p, const immd::RectsetEntry* r, uint32_t count) {
  Entry<Depth32>(s, p, false, ZV_BOXES(for (uint32_t i = 0; i < count; ++i) each(FillBox{r[i].x0, r[i].y0, r[i].x1, r[i].y1});),
                 [&] { rectsetRopDispatch32(s, p, r, count); });
}
// The flag true marks a single rectangle, which is blended even when its combined alpha is 0.
void execRectangle32(BandSurface& s, BandPaintState& p, const immd::RectangleOperand& o) {
  Entry<Depth32>(s, p, true, ZV_BOXES(each(FillBox{o.x0, o.y0, o.x1, o.y1});),
                 [&] { rectangleRopDispatch32(s, p, o); });
}
// Runs of length 0 are left out here; their box would end at x - 1, and Loop would widen
// paintedBox by it before finding it empty.
void execLset32(BandSurface& s, BandPaintState& p, const immd::LsetRun* r, uint32_t count) {
  Entry<Depth32>(s, p, false,
                 ZV_BOXES(for (uint32_t i = 0; i < count; ++i) if (r[i].length) each(FillBox{r[i].x, r[i].row, r[i].x + r[i].length - 1, r[i].row});),
                 [&] { lsetRopDispatch32(s, p, r, count); });
}
// A vertical run is a box one pixel wide: first row 4 with 3 rows covers rows 4 to 6.
void execVset32(BandSurface& s, BandPaintState& p, const immd::VsetRun* r, uint32_t count) {
  Entry<Depth32>(s, p, false,
                 ZV_BOXES(for (uint32_t i = 0; i < count; ++i) if (r[i].rows) each(FillBox{r[i].x, r[i].firstRow, r[i].x, r[i].firstRow + r[i].rows - 1});),
                 [&] { vsetRopDispatch32(s, p, r, count); });
}
// An entry carries no row of its own; entry i lies on firstRow + i. An entry of length 0 paints
// nothing but still takes up its row, so the index must not be compacted.
void execCMPLset32(BandSurface& s, BandPaintState& p, uint32_t firstRow, const immd::CmplsetEntry* e, uint32_t count) {
  Entry<Depth32>(s, p, false,
                 ZV_BOXES(for (uint32_t i = 0; i < count; ++i) if (e[i].length) each(FillBox{e[i].x, static_cast<int32_t>(firstRow + i), e[i].x + e[i].length - 1, static_cast<int32_t>(firstRow + i)});),
                 [&] { cmplsetRopDispatch32(s, p, firstRow, e, count); });
}
// The rectangle dispatchers for 8 bits come from the immd namespace, whereas those for runs are
// the ones declared in zvband.
void execRectset8(BandSurface& s, BandPaintState& p, const immd::RectsetEntry* r, uint32_t count) {
  Entry<Depth8>(s, p, false, ZV_BOXES(for (uint32_t i = 0; i < count; ++i) each(FillBox{r[i].x0, r[i].y0, r[i].x1, r[i].y1});),
                [&] { immd::rectsetRopDispatch8(s, p, r, count); });
}
// At a combined alpha of 0 the rectangle still passes through Loop, but Put8 writes nothing, so
// only paintedBox changes.
void execRectangle8(BandSurface& s, BandPaintState& p, const immd::RectangleOperand& o) {
  Entry<Depth8>(s, p, true, ZV_BOXES(each(FillBox{o.x0, o.y0, o.x1, o.y1});),
                [&] { immd::rectangleRopDispatch8(s, p, o); });
}
void execLset8(BandSurface& s, BandPaintState& p, const immd::LsetRun* r, uint32_t count) {
  Entry<Depth8>(s, p, false,
                ZV_BOXES(for (uint32_t i = 0; i < count; ++i) if (r[i].length) each(FillBox{r[i].x, r[i].row, r[i].x + r[i].length - 1, r[i].row});),
                [&] { lsetRopDispatch8(s, p, r, count); });
}
void execVset8(BandSurface& s, BandPaintState& p, const immd::VsetRun* r, uint32_t count) {
  Entry<Depth8>(s, p, false,
                ZV_BOXES(for (uint32_t i = 0; i < count; ++i) if (r[i].rows) each(FillBox{r[i].x, r[i].firstRow, r[i].x, r[i].firstRow + r[i].rows - 1});),
                [&] { vsetRopDispatch8(s, p, r, count); });
}
// Rows are implied by position as in the 32-bit form, so the dispatcher needs firstRow along with
// the entries.
void execCMPLset8(BandSurface& s, BandPaintState& p, uint32_t firstRow, const immd::CmplsetEntry* e, uint32_t count) {
  Entry<Depth8>(s, p, false,
                ZV_BOXES(for (uint32_t i = 0; i < count; ++i) if (e[i].length) each(FillBox{e[i].x, static_cast<int32_t>(firstRow + i), e[i].x + e[i].length - 1, static_cast<int32_t>(firstRow + i)});),
                [&] { cmplsetRopDispatch8(s, p, firstRow, e, count); });
}

}  // namespace zvband
