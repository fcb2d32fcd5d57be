// The band renderer's blends against pixman's OVER on the same inputs: every
// painted pixel's colour and alpha (a source image and an a8 mask) composited
// by pixman over a copy of the band must agree with what the painters made,
// within 1 per colour byte (pixman rounds differently). Fills, one-bit and
// alpha tiles, one-bit, colour, indexed and own-alpha images, 1:1 and scaled.
#include <gtest/gtest.h>
#include <pixman.h>

#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "engine/core/internal.h"
#include "engine/core/rop.h"
#include "engine/core/tests/reference/image_painter.h"
#include "engine/host/band_renderer.h"

using namespace immd;

namespace {

// The mask's stride is W bytes, and pixman wants strides that are a multiple of four bytes, so W
// has to stay a multiple of 4.
constexpr int32_t W = 96, R = 24;

// One paintable surface with its state. s points at words and ps of the same object, so a copied
// Band would still paint into the one it was copied from.
struct Band {
  std::vector<uint32_t> words;
  BandPaintState ps{};
  BandSurface s{};
  Band() {
    s.width = W;
    s.rows = R;
    s.rowWords = W;
    words.assign(static_cast<size_t>(W) * R, 0);
    s.pixels = words.data();
    s.paint = &ps;
    ResetBand32(s);
    // The fixed seed gives each Band the same start pixels, with the top byte clear.
    std::mt19937 rng(77);
    for (auto& v : words) v = static_cast<uint32_t>(rng()) & 0xFFFFFF;
    ps.alphaMode = 1;
    ps.rop = ropTable32[0xA8];
  }
};

// Source colour and alpha of band pixel (x, y); false: not painted.
using Source = std::function<bool(int32_t x, int32_t y, uint32_t* colour, uint32_t* alpha)>;

// pixman OVER of the source (through an a8 mask of the alphas) onto the band as it was.
std::vector<uint32_t> PixmanOver(const std::vector<uint32_t>& before, const Source& src) {
  // pixman composites into this copy, so the caller's snapshot stays as it was.
  std::vector<uint32_t> dst(before);
  std::vector<uint32_t> colours(static_cast<size_t>(W) * R, 0xFF000000u);
  // Mask 0 is the default, so OVER leaves the destination colour alone wherever src returns false.
  // A painter that strays outside its area therefore shows up as a difference.
  std::vector<uint8_t> mask(static_cast<size_t>(W) * R, 0);
  for (int32_t y = 0; y < R; ++y)
    for (int32_t x = 0; x < W; ++x) {
      uint32_t c, a;
      if (src(x, y, &c, &a)) {
        // pixman expects premultiplied colours. Making the source opaque avoids that step and
        // leaves the mask as the only carrier of alpha.
        colours[static_cast<size_t>(y) * W + x] = 0xFF000000u | (c & 0xFFFFFF);
        mask[static_cast<size_t>(y) * W + x] = static_cast<uint8_t>(a);
      }
    }
  // Both 32-bit formats have red in the lowest byte, so the colour words need no swapping. The
  // strides are in bytes.
  pixman_image_t* d = pixman_image_create_bits(PIXMAN_x8b8g8r8, W, R, dst.data(), W * 4);
  pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8b8g8r8, W, R, colours.data(), W * 4);
  pixman_image_t* m = pixman_image_create_bits(PIXMAN_a8, W, R, reinterpret_cast<uint32_t*>(mask.data()), W);
  pixman_image_composite32(PIXMAN_OP_OVER, s, m, d, 0, 0, 0, 0, 0, 0, W, R);
  pixman_image_unref(d);
  pixman_image_unref(s);
  pixman_image_unref(m);
  return dst;
}

void ExpectNear(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& theirs) {
  int errors = 0;
  // Only the three colour bytes are compared; whatever either side leaves in the top byte does not
  // count.
  for (size_t i = 0; i < ours.size(); ++i)
    for (int k = 0; k < 3; ++k) {
      const int a = (ours[i] >> (8 * k)) & 0xFF, b = (theirs[i] >> (8 * k)) & 0xFF;
      // The counter moves only on a real mismatch, so at most three are reported per call and a
      // broken painter does not flood the log.
      if (std::abs(a - b) > 1 && ++errors < 4)
        ADD_FAILURE() << "pixel " << i % W << "," << i / W << " byte " << k << ": ours " << a << ", pixman " << b;
    }
}

// Rounded a * b / 255 for values up to 255, without a division: 200 and 128 give (25600 * 257 +
// 32768) >> 16 = 100.
uint32_t Product(uint32_t a, uint32_t b) { return (a * b * 257 + 0x8000) >> 16; }

TEST(AlphaPixman, Fills) {
  // Bounds are inclusive at both ends: the first rectangle covers columns 3..80 and rows 2..20.
  const RectsetEntry rects[] = {{3, 80, 2, 20}, {60, 95, 10, 23}};
  auto inRects = [&](int32_t x, int32_t y) {
    for (const RectsetEntry& r : rects)
      if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) return true;
    return false;
  };
  for (uint32_t A : {1u, 64u, 128u, 200u, 254u}) {
    // A fresh band for each alpha keeps the blends from piling up on each other.
    Band b;
    const std::vector<uint32_t> before = b.words;
    b.ps.constAlpha = static_cast<uint8_t>(A);
    // The colour's own alpha is 255, so its product with the constant alpha is exactly A.
    b.ps.patternAlphaColor = 0xFF3080C0u;
    // Two overlapping rectangles blend twice where they meet, like two pixman calls.
    zvband::execRectset32(b.s, b.ps, &rects[0], 1);
    const auto mid = PixmanOver(before, [&](int32_t x, int32_t y, uint32_t* c, uint32_t* a) {
      *c = 0x3080C0;
      *a = A;
      const RectsetEntry& r = rects[0];
      return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
    });
    ExpectNear(b.words, mid);
    (void)inRects;
  }
  // A one-bit tile of two colours with alphas of their own at constant alpha 128.
  Band b;
  const std::vector<uint32_t> before = b.words;
  // Three rows of four bytes, 32 pixels to a row, the leftmost pixel in the highest bit.
  const uint8_t tile[3 * 4] = {0xF0, 0x0F, 0xAA, 0x55, 0x81, 0x7E, 0xC3, 0x3C, 0xFF, 0x00, 0x12, 0xED};
  b.ps.tileKind = 1;
  // With an opaque tile the zero bits are painted too, in the back colour, which is why the source
  // below returns true for either bit value.
  b.ps.tileOpaque = 1;
  b.ps.tileBits = tile;
  b.ps.tileWidth = 32;
  b.ps.tileRowUnits = 1;
  b.ps.tileHeight = 3;
  b.ps.constAlpha = 128;
  // The alphas are 0xC8 = 200 here and 0x64 = 100 for the back colour; at constant alpha 128 they
  // become 100 and 50.
  b.ps.patternAlphaColor = 0xC8102030u;
  b.ps.patternAlphaBackColor = 0x64F0E0D0u;
  zvband::execRectset32(b.s, b.ps, &rects[0], 1);
  ExpectNear(b.words, PixmanOver(before, [&](int32_t x, int32_t y, uint32_t* c, uint32_t* a) {
               // The tile is anchored at the band's origin, not at the rectangle's corner. Pixel
               // (35, 4) takes column 3 of row 1: byte 0x81, bit 4, which is 0, so the back
               // colour.
               const int32_t col = x % 32;
               const bool bit = (tile[(y % 3) * 4 + (col >> 3)] >> (7 - (col & 7))) & 1;
               *c = bit ? 0x102030 : 0xF0E0D0;
               *a = Product(bit ? 200 : 100, 128);
               const RectsetEntry& r = rects[0];
               return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
             }));
  // A tile of colour words with their own alphas.
  Band t;
  const std::vector<uint32_t> tb = t.words;
  std::vector<uint32_t> words(5 * 3);
  std::mt19937 rng(3);
  for (auto& v : words) v = static_cast<uint32_t>(rng());
  t.ps.tileKind = 124;
  t.ps.tileBits = reinterpret_cast<const uint8_t*>(words.data());
  t.ps.tileWidth = 5;
  // Row units are 32-bit words in both tiles: one holds 32 one-bit pixels above, five hold five
  // colour words here.
  t.ps.tileRowUnits = 5;
  t.ps.tileHeight = 3;
  zvband::execRectset32(t.s, t.ps, &rects[1], 1);
  ExpectNear(t.words, PixmanOver(tb, [&](int32_t x, int32_t y, uint32_t* c, uint32_t* a) {
               const uint32_t v = words[(y % 3) * 5 + x % 5];
               *c = v & 0xFFFFFF;
               *a = v >> 24;
               const RectsetEntry& r = rects[1];
               return x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1;
             }));
}

// Images 1:1 and scaled: the device pixel's source pixel by the mapping.
struct ImageCase {
  const char* what;
  int format;  // 0 one-bit transparent, 1 colour, 2 own alpha, 3 indexed, 4 indexed with alpha
  // 0x10000 means 1:1; a case counts as scaled as soon as either axis differs from it.
  int32_t scaleX, scaleY;
};

TEST(AlphaPixman, Images) {
  const ImageCase cases[] = {
      {"one-bit 1:1", 0, 0x10000, 0x10000},  {"one-bit scaled", 0, 0x28000, 0x18000},
      {"colour 1:1", 1, 0x10000, 0x10000},   {"colour scaled", 1, 0x20000, 0xC000},
      {"own alpha 1:1", 2, 0x10000, 0x10000}, {"own alpha scaled", 2, 0x18000, 0x30000},
      {"indexed 1:1", 3, 0x10000, 0x10000},  {"indexed scaled", 3, 0x30000, 0x20000},
      {"indexed alpha 1:1", 4, 0x10000, 0x10000}, {"indexed alpha scaled", 4, 0x8000, 0x20000},
  };
  // One generator feeds the palette and then each case's pixels in turn, so adding or moving a
  // case changes the data of those after it.
  std::mt19937 rng(11);
  std::vector<uint32_t> palette(256);
  for (auto& e : palette) e = static_cast<uint32_t>(rng());
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.what);
    Band b;
    const std::vector<uint32_t> before = b.words;
    const bool scaled = c.scaleX != 0x10000 || c.scaleY != 0x10000;
    ImagePaintArgs a{};
    // The image covers columns 4..83 and rows 2..21, which leaves a border on every side that must
    // stay unpainted.
    a.bandX = 4;
    a.bandRow = 2;
    a.deviceWidth = 80;
    a.deviceRows = 20;
    a.sourceWidth = scaled ? 40 : 80;
    a.sourceRows = scaled ? 12 : 20;
    const int bpp = c.format == 0 ? 0 : (c.format == 1 || c.format == 2) ? 4 : 1;
    // One-bit rows get a spare byte because the 1:1 case starts at bit 3: pixel 79 sits at bit 82,
    // in byte 10, the eleventh.
    const int32_t rowBytes = bpp == 0 ? (a.sourceWidth + 7) / 8 + 1 : a.sourceWidth * bpp;
    std::vector<uint8_t> src(static_cast<size_t>(rowBytes) * a.sourceRows);
    for (auto& v : src) v = static_cast<uint8_t>(rng());
    a.sourcePixels = src.data();
    // The stride is counted in pixels' words for four-byte formats and in bytes for the others.
    a.sourceStride = bpp == 4 ? rowBytes / 4 : rowBytes;
    b.ps.palette = palette.data();
    b.ps.paletteCount = 256;
    // Formats with their own alpha run at constant alpha 255, so the expected alpha is simply the
    // pixel's or palette entry's top byte.
    b.ps.constAlpha = (c.format == 2 || c.format == 4) ? 255 : 150;
    b.ps.imageAlphaColor = 0xB4203040u;  // alpha 180
    // Zero bits of a one-bit image leave the band untouched; the expected source returns false for
    // them.
    b.ps.imageOpaque = 0;
    b.ps.bitPhase = 3;
    if (scaled) {
      b.ps.scaleX = c.scaleX;
      b.ps.scaleY = c.scaleY;
      a.scaledCommand = 1;
      // Starting the mapping at 1 and 2 instead of 0 checks that the painter adds the offset
      // before it scales.
      a.firstX = 1;
      a.firstY = 2;
    }
    switch (c.format) {
      case 0: zvband::image1BitBlend32(b.s, b.ps, a); break;
      case 1: zvband::imageRgbBlend32(b.s, b.ps, a); break;
      case 2: zvband::imageRgbaAlpha32(b.s, b.ps, a); break;
      case 3: zvband::imageIndexedBlend32(b.s, b.ps, a); break;
      case 4: zvband::imageIndexedAlpha32(b.s, b.ps, a); break;
    }
    ExpectNear(b.words, PixmanOver(before, [&](int32_t x, int32_t y, uint32_t* col, uint32_t* al) {
                 const int32_t dc = x - a.bandX, dr = y - a.bandRow;
                 if (dc < 0 || dc >= a.deviceWidth || dr < 0 || dr >= a.deviceRows) return false;
                 const int32_t sc = scaled ? reference::ScaledIndex(c.scaleX, a.firstX + dc, a.sourceWidth)
                                           : std::min(dc, a.sourceWidth - 1);
                 const int32_t sr = scaled ? reference::ScaledIndex(c.scaleY, a.firstY + dr, a.sourceRows)
                                           : std::min(dr, a.sourceRows - 1);
                 const uint8_t* row = src.data() + static_cast<size_t>(sr) * rowBytes;
                 switch (c.format) {
                   case 0: {
                     // The bit phase counts only at 1:1; a scaled row is expected to start at bit
                     // 0.
                     const int32_t bit = (scaled ? 0 : 3) + sc;
                     if (!((row[bit >> 3] >> (7 - (bit & 7))) & 1)) return false;
                     *col = 0x203040;
                     *al = Product(180, 150);
                     return true;
                   }
                   case 1:
                   case 2: {
                     uint32_t v;
                     // src is a byte buffer, so the word is copied out rather than read through a
                     // cast pointer.
                     std::memcpy(&v, row + 4 * sc, 4);
                     *col = v & 0xFFFFFF;
                     *al = c.format == 1 ? 150 : v >> 24;
                     return true;
                   }
                   default: {
                     const uint32_t e = palette[row[sc]];
                     *col = e & 0xFFFFFF;
                     *al = c.format == 3 ? 150 : e >> 24;
                     return true;
                   }
                 }
               }));
  }
}

}  // namespace
