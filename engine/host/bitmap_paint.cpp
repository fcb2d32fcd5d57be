// Bitmap painting: the 1 bits of one-bit rows in the image colour, without a
// raster operation; a transparent one-bit tile masks them.
#include <algorithm>
#include <cstring>

#include "engine/host/band_renderer.h"
#include "engine/host/image_paint.h"

namespace zvband {

using namespace image;

namespace {

// Paints the bitmap with paint value v; Masked: only where the tile bit is 1.
template <class D, bool Masked>
void BitmapRows(BandSurface& s, const BandPaintState& p, const ImagePaintArgs& a, typename D::Pixel v) {
  using Pixel = typename D::Pixel;
  const int32_t width = a.deviceWidth, rows = a.deviceRows;
  // An empty source or destination paints nothing; past this test n and m are at least 1, so the
  // "last row" and "last bit" indexes below cannot go negative.
  if (width <= 0 || rows <= 0 || a.sourceWidth <= 0 || a.sourceRows <= 0 || !a.sourcePixels) return;
  const int32_t n = std::min(a.sourceWidth, width);
  const int32_t m = std::min(a.sourceRows, rows);
  // The row's first pixel may sit inside its first byte, counted from the top bit: with phase 3,
  // pixel 0 is bit 3 (shift 4) and pixel 5 is the top bit of the next byte.
  const int32_t phase = p.bitPhase & 7;
  const int32_t tw = Masked ? D::MaskBits(p) : 0;
  int32_t trow = Masked ? Mod(a.bandRow + p.tileRowOrigin, p.tileHeight) : 0;
  const int32_t tcol0 = Masked ? Mod(a.bandX, tw) : 0;
  for (int32_t r = 0; r < rows; ++r) {
    // Band rows beyond the source repeat its last row: with m = 4, rows 4 and up read row 3.
    const uint8_t* srow = a.sourcePixels + static_cast<size_t>(std::min(r, m - 1)) * static_cast<size_t>(a.sourceStride);
    Pixel* out = D::Row(s, a.bandRow + r) + a.bandX;
    if constexpr (Masked) {
      const uint8_t* t = D::TileRow(p, trow);
      int32_t col = tcol0;
      // Each call also steps the tile column, so it must run exactly once per band pixel, in
      // order.
      auto tileBit = [&]() {
        const bool b = (t[col >> 3] >> (7 - (col & 7))) & 1;
        if (++col == tw) col = 0;
        return b;
      };
      for (int32_t k = 0; k < n; ++k) {
        const int32_t bit = phase + k;
        const bool b = (srow[bit >> 3] >> (7 - (bit & 7))) & 1;
        // tileBit() stands first so that && cannot skip it; a 0 source bit would otherwise leave
        // the tile one column behind.
        if (tileBit() && b) out[k] = v;
      }
      // Columns beyond the source repeat the row's last bit, so they are painted only if that bit
      // is 1.
      const int32_t lastBit = phase + n - 1;
      if (width > n && ((srow[lastBit >> 3] >> (7 - (lastBit & 7))) & 1)) {
        for (int32_t k = n; k < width; ++k)
          if (tileBit()) out[k] = v;
      }
      if (++trow == p.tileHeight) trow = 0;
    } else {
      // Leading pixels up to the first byte boundary, then whole bytes (0xFF
      // paints eight pixels, 0 skips eight), then the trailing pixels.
      int32_t k = 0;
      // Phase 3 gives 5 leading pixels and phase 0 gives none; a row that ends sooner stops at n.
      const int32_t lead = std::min(n, (8 - phase) & 7);
      for (; k < lead; ++k) {
        const int32_t bit = phase + k;
        if ((srow[bit >> 3] >> (7 - (bit & 7))) & 1) out[k] = v;
      }
      // Unless the row is already used up, phase + k is a multiple of 8 here, so each byte holds
      // exactly the next eight pixels.
      const uint8_t* bytes = srow + ((phase + k) >> 3);
      for (; k + 8 <= n; k += 8, ++bytes) {
        const uint8_t b = *bytes;
        if (b == 0) continue;
        if (b == 0xFF) {
          std::fill(out + k, out + k + 8, v);
          continue;
        }
        for (int32_t i = 0; i < 8; ++i)
          if ((b >> (7 - i)) & 1) out[k + i] = v;
      }
      for (; k < n; ++k) {
        const int32_t bit = phase + k;
        if ((srow[bit >> 3] >> (7 - (bit & 7))) & 1) out[k] = v;
      }
      const int32_t lastBit = phase + n - 1;
      if (width > n && ((srow[lastBit >> 3] >> (7 - (lastBit & 7))) & 1)) std::fill(out + n, out + width, v);
    }
  }
}

template <class D>
void Bitmap(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a, typename D::Pixel v) {
  Widen(p.paintedBox, a);
  // Any other tile, an opaque one-bit tile included, is ignored and the bitmap is painted
  // unmasked.
  const bool masked = p.tileKind == 1 && p.tileOpaque == 0 && p.tileBits && p.tileHeight > 0 && p.tileRowUnits > 0;
  if (masked) {
    BitmapRows<D, true>(s, p, a, v);
  } else {
    BitmapRows<D, false>(s, p, a, v);
  }
}

}  // namespace

void bitmap32(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) {
  // The top byte comes only from the attribute word; the colour is cut to 24 bits so that its own
  // top byte cannot mix in.
  Bitmap<Depth32>(s, p, a, (p.bitmapAttributeWord & 0xFF000000u) | (p.imageColor & 0xFFFFFF));
}

void bitmapRows8(BandSurface& s, BandPaintState& p, const ImagePaintArgs& a) { Bitmap<Depth8>(s, p, a, p.imageGrey); }

}  // namespace zvband
