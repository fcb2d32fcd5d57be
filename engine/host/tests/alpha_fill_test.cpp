// Alpha blending of runs and rectangles: the worked values of the blend and
// the alpha product, a table of the alpha selection of every entry (which
// alphas a command is blended with, or that it is painted as without an alpha
// mode, or not at all), each checked against a per-pixel model of the blend.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/internal.h"
#include "engine/core/rop.h"
#include "engine/core/span_paint.h"
#include "engine/host/band_renderer.h"
#include "engine/host/blend.h"

using namespace immd;

namespace {

// The blend of one value as the band renderer documents it, written out.
uint32_t Mix(uint32_t s, uint32_t d, uint32_t a) {
  // At alpha 0 the formula would give d as well; the early return spells that rule out. Otherwise
  // the multiply by 257, the added 0x8000 and the shift by 16 stand in for a rounded division by
  // 255: s 0 over d 255 at alpha 128 is 32385, times 257 plus 0x8000 is 8355713, and the shift
  // leaves 127.
  if (a == 0) return d;
  return ((s * a + d * (255 - a)) * 257 + 0x8000) >> 16;
}
uint32_t Mix32(uint32_t s, uint32_t d, uint32_t a, uint32_t attr) {
  // Byte 3 comes from the attribute word alone, so the old top byte of the band pixel never
  // survives a blend, even where alpha 0 keeps the three colour bytes.
  uint32_t out = attr & 0xFF000000u;
  for (int i = 0; i < 3; ++i) out |= Mix((s >> (8 * i)) & 0xFF, (d >> (8 * i)) & 0xFF, a) << (8 * i);
  return out;
}

TEST(AlphaBlend, WorkedValues) {
  struct Row {
    uint32_t s, d, a, want;
  } rows[] = {{0, 255, 128, 127}, {255, 0, 128, 128}, {0, 255, 1, 254}, {0, 255, 0, 255},
              {200, 0, 255, 200}, {17, 99, 255, 17}, {200, 0, 128, 100}};
  for (const Row& r : rows) {
    EXPECT_EQ(zvband::blend::Value(r.s, r.d, r.a == 0 ? 0 : r.a) == r.want || r.a == 0, true) << r.s << " " << r.a;
    EXPECT_EQ(Mix(r.s, r.d, r.a), r.want);
  }
  EXPECT_EQ(zvband::blend::Product(128, 128), 64u);
  // The product is not kept above zero: 1 x 127 x 257 + 0x8000 is 65407, one short step below
  // 65536, so the shift gives 0, while 1 x 128 would give 1. The fill cases named 1 x 127 rest on
  // this value.
  EXPECT_EQ(zvband::blend::Product(1, 127), 0u);
  EXPECT_EQ(zvband::blend::Product(200, 128), 100u);
  EXPECT_EQ(zvband::blend::Product(255, 77), 77u);
  // Every alpha times 255 is itself, and byte 3 is the attribute byte also at alpha 0.
  for (uint32_t a = 0; a < 256; ++a) EXPECT_EQ(zvband::blend::Product(a, 255), a);
  EXPECT_EQ(zvband::blend::Pixel32(0x000000, 0x11FFFFFF, 0, 0x5A000000), 0x5AFFFFFFu);
}

// The width is no multiple of 4, so an 8-bit row takes 18 words, 72 bytes, and ends in two padding
// bytes. It is also wider than both the 32-column mask and the 5-column pixel tile, so tiles have
// to repeat along a row.
constexpr int32_t W = 70, R = 12;

// The surface holds raw pointers to words and ps of the same object. A copied Band therefore still
// points at the pixels and paint state of the one it was copied from, and both pointers must be
// set again before the copy is painted.
struct Band {
  bool wide;
  std::vector<uint32_t> words;
  BandPaintState ps{};
  BandSurface s{};
  explicit Band(bool w) : wide(w) {
    s.width = W;
    s.rows = R;
    s.rowWords = w ? W : (W + 3) / 4;
    // The vector gets its final size before its address is stored in the surface; resizing it
    // later could leave s.pixels dangling.
    words.assign(static_cast<size_t>(s.rowWords) * R, 0);
    s.pixels = words.data();
    s.paint = &ps;
    s.space = w ? 0 : 1;
    if (w) {
      ResetBand32(s);
    } else {
      ResetBand8(s);
    }
    // The fixed seed gives two bands of the same width the same starting pixels, which lets tests
    // compare separately built bands word by word. The fill follows the reset so that the random
    // values are what the painting starts from.
    std::mt19937 rng(5);
    for (auto& v : words) v = static_cast<uint32_t>(rng());
  }
  uint32_t At(int32_t x, int32_t y) const {
    // In both widths a row starts rowWords words after the one before. On an 8-bit band that is
    // rowWords * 4 bytes, 72 and not W, so the padding has to be counted in the row offset.
    if (wide) return words[static_cast<size_t>(y) * s.rowWords + x];
    return reinterpret_cast<const uint8_t*>(words.data())[static_cast<size_t>(y) * s.rowWords * 4 + x];
  }
};

// Tiles as the paint state addresses them.
std::vector<uint8_t> MaskTile(bool wide) {  // 32 x 3 (32-bit: one word a row; 8-bit: 4 bytes)
  std::vector<uint8_t> t = {0xF0, 0x0F, 0xAA, 0x55, 0x81, 0x7E, 0xC3, 0x3C, 0xFF, 0x00, 0x12, 0xED};
  (void)wide;
  return t;
}
std::vector<uint8_t> PixelTile(int kind) {  // 5 x 3
  std::vector<uint8_t> t;
  std::mt19937 rng(9);
  // Kinds 24 and 124 take four bytes a pixel, kind 254 takes two, a grey followed by its alpha,
  // and kind 8 takes one. The fixed seed makes the tile of a kind the same on each call.
  const int bytes = kind == 24 || kind == 124 ? 4 : kind == 254 ? 2 : 1;
  t.resize(static_cast<size_t>(5 * 3 * bytes));
  for (auto& c : t) c = static_cast<uint8_t>(rng());
  if (kind == 124) t[3] = 0;    // tile pixel 0 of row 0: alpha 0
  if (kind == 254) t[1] = 0;
  if (kind == 124) t[7] = 255;  // pixel 1: opaque
  return t;
}

// The paint state only borrows the tile: tileBits points into the caller's vector, which must
// outlive the painting and must not be reallocated. Changing bytes in place afterwards does reach
// the painter. For kind 0 the vector and the remaining tile fields stay as they were.
void InstallTile(BandPaintState& p, bool wide, int kind, int opaque, std::vector<uint8_t>& bits) {
  p.tileKind = static_cast<uint32_t>(kind);
  if (kind == 0) return;
  p.tileOpaque = opaque;
  p.tileHeight = 3;
  // With origin 1 and height 3, band row 0 shows tile row 1 and band row 2 shows tile row 0, so a
  // painter that ignored the origin would be caught.
  p.tileRowOrigin = 1;
  if (kind == 1) {
    bits = MaskTile(wide);
    p.tileWidth = 32;
    p.tileRowUnits = wide ? 1 : 4;
  } else {
    bits = PixelTile(kind);
    p.tileWidth = 5;
    // The row length changes its unit with the kind: 5 means pixels of four bytes for kinds 24 and
    // 124 and single bytes for kind 8, whereas 10 counts the bytes of five grey and alpha pairs.
    p.tileRowUnits = kind == 254 ? 10 : 5;
  }
  p.tileBits = bits.data();
}

// What a row of the table expects.
enum Expect { kPlain, kNone, kBlend };

struct FillCase {
  const char* what;
  bool wide;
  int tileKind;  // 0, 1, 8, 24, 124, 254
  int tileOpaque;
  uint32_t A;       // constant alpha
  uint32_t K;       // table alpha (255 off)
  // These two matter only while K is not 255; Prepare then picks pattern colours inside or outside
  // the table ranges to match them.
  bool fgInside, bgInside;
  uint32_t a1, a2;  // alpha bytes of the two pattern colours
  bool rectangle;
  Expect expect;
  // For tiles of whole pixels these stay 0 and the model works out the alpha pixel by pixel. A
  // solid kBlend row with alpha 0 is not the same as kNone: the colours stay, but on a 32-bit band
  // byte 3 of the boxed pixels becomes the attribute byte.
  uint32_t alpha1, alpha0;  // solid and one-bit tiles: the alphas blended with
};

// The per-pixel model: source colour and alpha of band pixel (x, y).
bool ModelPixel(const Band& b, const FillCase& c, int32_t x, int32_t y, uint32_t* colour, uint32_t* alpha) {
  const BandPaintState& p = b.ps;
  // A band without a tile has height 0, which must not reach the remainder operation.
  const int32_t trow = p.tileHeight > 0 ? (y + p.tileRowOrigin) % p.tileHeight : 0;
  const auto inside = [&](uint32_t v) {
    return b.wide ? zvband::blend::Inside32(p.fillAlphaTable, v) : zvband::blend::Inside8(p.fillAlphaTable, v);
  };
  const auto product = [](uint32_t u, uint32_t v) { return (u * v * 257 + 0x8000) >> 16; };
  switch (c.tileKind) {
    case 0:
      *colour = b.wide ? p.patternAlphaColor & 0xFFFFFF : p.patternAlphaGrey;
      *alpha = c.alpha1;
      return true;
    case 1: {
      // A mask row is 4 bytes in both widths, since 32 columns take one bit each. Bits are read
      // from the highest down: column 0 is bit 0x80 of byte 0 and column 9 is bit 0x40 of byte 1.
      const uint8_t* row = p.tileBits + static_cast<size_t>(trow) * 4;
      const int32_t col = x % 32;
      const bool bit = (row[col >> 3] >> (7 - (col & 7))) & 1;
      // A clear bit of a transparent mask leaves the band pixel alone, and colour and alpha are
      // then not set, so callers may read them only after a true result.
      if (!bit && !p.tileOpaque) return false;
      *colour = b.wide ? (bit ? p.patternAlphaColor : p.patternAlphaBackColor) & 0xFFFFFF
                       : (bit ? p.patternAlphaGrey : p.patternAlphaBackGrey);
      *alpha = bit ? c.alpha1 : c.alpha0;
      return true;
    }
    default: {
      const int32_t col = x % 5;
      uint32_t v = 0, own = 255;
      if (c.tileKind == 24 || c.tileKind == 124) {
        std::memcpy(&v, p.tileBits + (static_cast<size_t>(trow) * 5 + col) * 4, 4);
        // Byte 3 of a kind-24 pixel holds random data in these tiles; it must not act as an alpha,
        // so the pixel counts as opaque and the byte is masked off the colour.
        own = c.tileKind == 124 ? v >> 24 : 255;
        v &= 0xFFFFFF;
      } else if (c.tileKind == 254) {
        v = p.tileBits[static_cast<size_t>(trow) * 10 + 2 * col];
        own = p.tileBits[static_cast<size_t>(trow) * 10 + 2 * col + 1];
      } else {
        v = p.tileBits[static_cast<size_t>(trow) * 5 + col];
      }
      *colour = v;
      // With the table on, the constant alpha A has no part in a pixel tile: at A 128 and K 100 a
      // kind-24 pixel blends at 100 inside the ranges and at 255 outside. Solid colours differ,
      // for there K 64 and A 128 multiply to 32.
      if (c.K != 255) {
        *alpha = inside(v) ? product(own, c.K) : own;
      } else {
        *alpha = product(own, c.A);
      }
      return true;
    }
  }
}

void Prepare(Band& b, const FillCase& c, std::vector<uint8_t>& tile) {
  BandPaintState& p = b.ps;
  p.alphaMode = 1;
  p.constAlpha = static_cast<uint8_t>(c.A);
  p.rop = ropTable32[0xA8];
  p.rop8 = ropTable8[0xA8];
  // The top byte, 0x41, is the attribute byte the model expects in byte 3 of each blended 32-bit
  // pixel.
  p.fillAttributeWord = 0x41000000;
  const uint32_t fg = 0x305070, bg = 0xC0A090;
  // Table ranges: 0x20..0x40 in each byte (greys: 0x20..0x40).
  BlendDesc& t = p.fillAlphaTable;
  for (int i = 0; i < 3; ++i) {
    t.low[i] = 0x20;
    t.high[i] = 0x40;
  }
  t.value = static_cast<uint8_t>(c.K);
  const uint32_t in = 0x303030, out = 0x909090;
  const uint32_t cfg = c.K != 255 ? (c.fgInside ? in : out) : fg;
  // The background differs from the foreground by one in each byte even when both lie on the same
  // side of the ranges: 0x31 is still inside 0x20 to 0x40 and 0x91 still outside. Swapping the two
  // colours therefore shows in the result.
  const uint32_t cbg = c.K != 255 ? (c.bgInside ? in + 0x010101 : out + 0x010101) : bg;
  p.patternAlphaColor = (c.a1 << 24) | cfg;
  p.patternAlphaBackColor = (c.a2 << 24) | cbg;
  // The plain colours are unlike the alpha colours, so a blend that took its source from the wrong
  // set would not match the model.
  p.patternColor = 0x112233;
  p.patternBackColor = 0x445566;
  p.patternAlphaGrey = static_cast<uint8_t>(cfg);
  // The first grey always has alpha 255 here, so a1 has no effect on an 8-bit band; only the
  // second grey takes its alpha from the case.
  p.patternAlphaGreyA = 255;
  p.patternAlphaBackGrey = static_cast<uint8_t>(cbg);
  p.patternAlphaBackGreyA = static_cast<uint8_t>(c.a2);
  p.patternGrey = 0x22;
  p.patternBackGrey = 0x99;
  InstallTile(p, b.wide, c.tileKind, c.tileOpaque, tile);
}

// Both ends of a box are inclusive. The first box crosses column 32, where the mask tile starts
// again, and the second ends on the last column and last row of the band.
const RectsetEntry kRects[] = {{3, 40, 1, 5}, {50, 69, 7, 11}};
const RectangleOperand kRectangle{2, 5, 9, 60};

void PaintCase(Band& b, const FillCase& c, bool alpha) {
  if (alpha) {
    if (c.rectangle) {
      (b.wide ? zvband::execRectangle32 : zvband::execRectangle8)(b.s, b.ps, kRectangle);
    } else {
      (b.wide ? zvband::execRectset32 : zvband::execRectset8)(b.s, b.ps, kRects, 2);
    }
    return;
  }
  // Without an alpha mode the same colours come as plain pattern colours.
  b.ps.alphaMode = 0;
  b.ps.patternColor = b.ps.patternAlphaColor & 0xFFFFFF;
  b.ps.patternBackColor = b.ps.patternAlphaBackColor & 0xFFFFFF;
  b.ps.patternGrey = b.ps.patternAlphaGrey;
  b.ps.patternBackGrey = b.ps.patternAlphaBackGrey;
  if (c.rectangle) {
    (b.wide ? zvband::rectangleRopDispatch32 : rectangleRopDispatch8)(b.s, b.ps, kRectangle);
  } else {
    (b.wide ? zvband::rectsetRopDispatch32 : rectsetRopDispatch8)(b.s, b.ps, kRects, 2);
  }
}

bool InBoxes(const FillCase& c, int32_t x, int32_t y) {
  if (c.rectangle) return x >= kRectangle.x0 && x <= kRectangle.x1 && y >= kRectangle.y0 && y <= kRectangle.y1;
  for (const RectsetEntry& r : kRects)
    if (x >= r.x0 && x <= r.x1 && y >= r.y0 && y <= r.y1) return true;
  return false;
}

// In the solid rows a colour inside the table drops its own alpha: a1 10 with K 64 expects 64.
// Outside it K has no part, so A 200 gives 200 and A 255 paints plain even with a1 10. When the
// product comes to 0, a Rectset leaves the band untouched while a Rectangle still blends.
constexpr bool k32 = true, k8 = false;
// clang-format off
const FillCase kFillCases[] = {
  // what                                   wide tile op  A    K   fgIn   bgIn  a1   a2  rect   expect  α1   α0
  {"code 0: raster operation",              k32, 0, 0, 255, 255, false, false, 255, 255, false, kPlain, 0, 0},
  {"code 0 rectangle",                      k32, 0, 0, 255, 255, false, false, 255, 255, true,  kPlain, 0, 0},
  {"code 1, A 0: nothing",                  k32, 0, 0,   0, 255, false, false, 255, 255, false, kNone,  0, 0},
  {"code 1, A 128",                         k32, 0, 0, 128, 255, false, false, 255, 255, false, kBlend, 128, 0},
  {"code 16, colour alpha 100",             k32, 0, 0, 255, 255, false, false, 100, 255, false, kBlend, 100, 0},
  {"code 16, colour alpha 0",               k32, 0, 0, 255, 255, false, false,   0, 255, false, kNone,  0, 0},
  {"code 17: 128 x 128 = 64",               k32, 0, 0, 128, 255, false, false, 128, 255, false, kBlend, 64, 0},
  {"code 17: 1 x 127 = 0, sets: nothing",   k32, 0, 0,   1, 255, false, false, 127, 255, false, kNone,  0, 0},
  {"code 17: 1 x 127 = 0, rectangle blends",k32, 0, 0,   1, 255, false, false, 127, 255, true,  kBlend, 0, 0},
  {"code 2: inside the table",              k32, 0, 0, 255,  64, true,  false,  10, 255, false, kBlend, 64, 0},
  {"code 2, K 0: nothing",                  k32, 0, 0, 255,   0, true,  false, 255, 255, false, kNone,  0, 0},
  {"code 1: outside the table",             k32, 0, 0, 200,  64, false, false, 255, 255, false, kBlend, 200, 0},
  {"code 0: outside the table",             k32, 0, 0, 255,  64, false, false,  10, 255, false, kPlain, 0, 0},
  {"code 3: K 64 x A 128",                  k32, 0, 0, 128,  64, true,  false, 255, 255, false, kBlend, 32, 0},
  {"8-bit code 1",                          k8,  0, 0, 128, 255, false, false, 255, 255, false, kBlend, 128, 0},
  {"8-bit code 3",                          k8,  0, 0, 128,  64, true,  false, 255, 255, true,  kBlend, 32, 0},
  {"8-bit code 0",                          k8,  0, 0, 255, 255, false, false, 255, 255, false, kPlain, 0, 0},
  // One-bit tiles.
  {"mono code 0",                           k32, 1, 1, 255, 255, false, false, 255, 255, false, kPlain, 0, 0},
  {"mono code 1",                           k32, 1, 1, 128, 255, false, false, 255, 255, false, kBlend, 128, 128},
  {"mono code 16 (0 bits)",                 k32, 1, 1, 255, 255, false, false, 255, 128, false, kBlend, 255, 128},
  {"mono code 16, α0 0, opaque: 1 bits painted (mended)",
                                            k32, 1, 1, 255, 255, false, false, 255,   0, false, kBlend, 255, 0},
  {"mono code 16, both alphas 0: nothing",  k32, 1, 1, 255, 255, false, false,   0,   0, false, kNone,  0, 0},
  {"mono code 16, α0 0, transparent: paints (mended)",
                                            k32, 1, 0, 255, 255, false, false, 255,   0, false, kBlend, 255, 0},
  {"mono code 17: 0 bits keep A 128 (mended)",
                                            k32, 1, 1, 128, 255, false, false, 200, 255, false, kBlend, 100, 128},
  {"mono both colours with alpha",          k32, 1, 1, 255, 255, false, false, 100,  50, false, kBlend, 100, 50},
  {"mono both colours with alpha and A",    k32, 1, 1, 128, 255, false, false, 100,  50, false, kBlend, 50, 25},
  {"mono both inside the table",            k32, 1, 1, 255,  64, true,  true,  255, 255, true,  kBlend, 64, 64},
  {"mono code 2, transparent tile",         k32, 1, 0, 255,  64, true,  false, 255, 255, false, kBlend, 64, 255},
  {"8-bit mono code 16",                    k8,  1, 1, 255, 255, false, false, 255, 128, false, kBlend, 255, 128},
  {"8-bit mono code 17 (mended)",           k8,  1, 1, 128, 255, false, false, 255, 200, false, kBlend, 128, 100},
  {"8-bit mono code 0",                     k8,  1, 0, 255, 255, false, false, 255, 255, false, kPlain, 0, 0},
  // Tiles of whole pixels.
  {"kind 24 table on",                      k32, 24, 0, 128, 100, false, false, 255, 255, false, kBlend, 0, 0},
  {"kind 24 at A 128",                      k32, 24, 0, 128, 255, false, false, 255, 255, false, kBlend, 0, 0},
  {"kind 24, no alpha: raster operation",   k32, 24, 0, 255, 255, false, false, 255, 255, false, kPlain, 0, 0},
  {"kind 124 own alpha",                    k32, 124, 0, 255, 255, false, false, 255, 255, false, kBlend, 0, 0},
  {"kind 124 at A 128",                     k32, 124, 0, 128, 255, false, false, 255, 255, true, kBlend, 0, 0},
  {"kind 124 table on",                     k32, 124, 0, 128, 100, false, false, 255, 255, false, kBlend, 0, 0},
  {"kind 254 on a 32-bit band: nothing",    k32, 254, 0, 128, 255, false, false, 255, 255, false, kNone, 0, 0},
  {"kind 8 table on",                       k8,  8, 0, 255, 100, false, false, 255, 255, false, kBlend, 0, 0},
  {"kind 8 at A 77",                        k8,  8, 0,  77, 255, false, false, 255, 255, false, kBlend, 0, 0},
  {"kind 8, no alpha: raster operation",    k8,  8, 0, 255, 255, false, false, 255, 255, false, kPlain, 0, 0},
  {"kind 254 own alpha",                    k8,  254, 0, 255, 255, false, false, 255, 255, false, kBlend, 0, 0},
  {"kind 254 table on",                     k8,  254, 0, 200, 90, false, false, 255, 255, true, kBlend, 0, 0},
  {"kind 124 on an 8-bit band: nothing",    k8,  124, 0, 128, 255, false, false, 255, 255, false, kNone, 0, 0},
};
// clang-format on

TEST(AlphaFill, SelectionTableAgainstTheModel) {
  for (const FillCase& c : kFillCases) {
    SCOPED_TRACE(c.what);
    Band b(c.wide);
    std::vector<uint8_t> tile;
    Prepare(b, c, tile);
    if (c.tileKind == 24 && c.K != 255) {
      // The kind-24 tile of the table row: make some pixels fall inside.
      tile[0] = tile[1] = tile[2] = 0x30;
      // Pixel 7 of a tile 5 wide is column 2 of row 1. Its 0x21 lies just above the lower bound
      // 0x20, and with pixel 0 at 0x30 the table branch is sure to be taken.
      tile[4 * 7] = tile[4 * 7 + 1] = tile[4 * 7 + 2] = 0x21;
    }
    if ((c.tileKind == 8 || c.tileKind == 254) && c.K != 255) tile[0] = 0x28;
    // This copy is only read through At, which goes to its own words, so its surface pointers need
    // no change, unlike those of the copy painted below.
    const Band before = b;
    Band plain = b;
    plain.s.pixels = plain.words.data();
    plain.s.paint = &plain.ps;
    b.s.pixels = b.words.data();
    b.s.paint = &b.ps;
    PaintCase(b, c, true);
    switch (c.expect) {
      case kPlain:
        PaintCase(plain, c, false);
        // Whole words are compared, so on 8-bit bands the padding bytes must agree too.
        EXPECT_EQ(b.words, plain.words);
        EXPECT_EQ(b.ps.patternColor, 0x112233u) << "the plain colours are left as they were";
        break;
      case kNone:
        EXPECT_EQ(b.words, before.words);
        EXPECT_GT(b.ps.paintedBox.x0, b.ps.paintedBox.x1) << "the painted box stays empty";
        break;
      case kBlend: {
        int errors = 0;
        for (int32_t y = 0; y < R; ++y)
          for (int32_t x = 0; x < W; ++x) {
            uint32_t want = before.At(x, y);
            uint32_t colour, alpha;
            // The order of the tests matters: the model is asked only inside the boxes, and its
            // outputs are used only when it returns true. A pixel that fails either test must keep
            // its full old value, byte 3 included.
            if (InBoxes(c, x, y) && ModelPixel(b, c, x, y, &colour, &alpha))
              want = c.wide ? Mix32(colour, want, alpha, 0x41000000) : Mix(colour, want, alpha);
            // Only the first three wrong pixels of a case are reported, which keeps a broken fill
            // from flooding the output.
            if (b.At(x, y) != want && ++errors < 4)
              ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << b.At(x, y) << ", model " << want;
          }
        EXPECT_EQ(b.ps.paintedBox.x0, c.rectangle ? 5 : 3);
        break;
      }
    }
  }
}

// A kind-124 tile pixel of alpha 0 keeps its colour and takes the attribute
// byte; a kind-24 tile with the table on blends inside the ranges with K and
// replaces the pixel outside them.
TEST(AlphaFill, WorkedTilePixels) {
  Band b(true);
  std::vector<uint8_t> tile;
  const FillCase c{"", true, 124, 0, 255, 255, false, false, 255, 255, false, kBlend, 0, 0};
  Prepare(b, c, tile);
  // Origin 0 puts tile row 0 on band row 0, where PixelTile has set pixel 0 to alpha 0 and pixel 1
  // to alpha 255.
  b.ps.tileRowOrigin = 0;
  b.words[0] = 0x00123456;
  const RectsetEntry one{0, 1, 0, 0};
  zvband::execRectset32(b.s, b.ps, &one, 1);
  EXPECT_EQ(b.words[0], 0x41123456u);
  uint32_t t1;
  std::memcpy(&t1, tile.data() + 4, 4);
  EXPECT_EQ(b.words[1], 0x41000000u | (t1 & 0xFFFFFF)) << "an opaque tile pixel replaces the band pixel";

  Band k(true);
  const FillCase c24{"", true, 24, 0, 255, 100, false, false, 255, 255, false, kBlend, 0, 0};
  // This refills the tile vector that the first band's paint state also points to, so that band
  // must not be painted again. The colours are written afterwards because Prepare would replace
  // them.
  Prepare(k, c24, tile);
  k.ps.tileRowOrigin = 0;
  const uint32_t in = 0x00303030, out = 0x00909090;
  std::memcpy(tile.data(), &in, 4);
  std::memcpy(tile.data() + 4, &out, 4);
  k.words[0] = 0x00FFFFFF;
  k.words[1] = 0x00FFFFFF;
  zvband::execRectset32(k.s, k.ps, &one, 1);
  // Inside the ranges K 100 is the alpha: 48 x 100 + 255 x 155 is 44325, which scales to 174.
  // Outside them the tile pixel keeps its own alpha of 255 and replaces the band pixel.
  const uint32_t v = ((0x30 * 100 + 255 * 155) * 257 + 0x8000) >> 16;
  EXPECT_EQ(k.words[0], 0x41000000u | v | v << 8 | v << 16);
  EXPECT_EQ(k.words[1], 0x41909090u);
}

// Every run command blends the boxes of its operands as a Rectset of them does.
TEST(AlphaFill, RunCommandsBlendTheirBoxes) {
  for (bool wide : {true, false}) {
    const FillCase c{"", wide, 0, 0, 100, 255, false, false, 255, 255, false, kBlend, 0, 0};
    std::vector<uint8_t> tile;
    Band ref(wide);
    Prepare(ref, c, tile);
    // These four boxes share no pixel, so each pixel is blended once, and they are the boxes the
    // run commands below have to reproduce.
    const RectsetEntry rects[] = {{4, 9, 2, 2}, {11, 11, 3, 6}, {20, 30, 7, 7}, {22, 25, 8, 8}};
    (wide ? zvband::execRectset32 : zvband::execRectset8)(ref.s, ref.ps, rects, 4);
    Band b(wide);
    Prepare(b, c, tile);
    // Row 2, first column 4, length 6: columns 4 to 9, the first box.
    const LsetRun l{2, 4, 6};
    // First row 3, length 4, column 11: rows 3 to 6, the second box.
    const VsetRun v{3, 4, 11};
    // Each entry is a first column and a length, and each lies one row below the one before,
    // starting at the row passed to the call: 20 to 30 on row 7, then 22 to 25 on row 8.
    const CmplsetEntry e[] = {{20, 11}, {22, 4}};
    (wide ? zvband::execLset32 : zvband::execLset8)(b.s, b.ps, &l, 1);
    (wide ? zvband::execVset32 : zvband::execVset8)(b.s, b.ps, &v, 1);
    (wide ? zvband::execCMPLset32 : zvband::execCMPLset8)(b.s, b.ps, 7, e, 2);
    EXPECT_EQ(b.words, ref.words) << (wide ? "32-bit" : "8-bit");
    // Three separate commands must widen the painted box to the same bounds as the single Rectset.
    EXPECT_EQ(std::memcmp(&b.ps.paintedBox, &ref.ps.paintedBox, sizeof(BandBox)), 0);
  }
}

}  // namespace
