// Run and rectangle painting of the band renderer, checked pixel by pixel
// against values worked out by hand and against a plain per-pixel model.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/core/internal.h"
#include "engine/core/rop.h"
#include "engine/core/span_paint.h"
#include "engine/host/band_renderer.h"

using namespace immd;

namespace {

struct Band32 {
  std::vector<uint32_t> px;
  BandPaintState ps{};
  BandSurface s{};
  // The pixel memory is sized before the body runs, so the pointer handed to the surface stays
  // valid. The row length equals the width, without padding.
  Band32(int32_t width, int32_t rows) : px(static_cast<size_t>(width) * rows) {
    s.width = width;
    s.rows = rows;
    s.rowWords = width;
    s.pixels = px.data();
    s.paint = &ps;
    s.attributes[0] = 3;
    // The high byte 01 of untouched and filled pixels in the expected values below matches this
    // entry.
    s.attributes[1] = 1;
    s.attributes[2] = 2;
    ResetBand32(s);
  }
  uint32_t At(int x, int y) const { return px[static_cast<size_t>(y) * s.rowWords + x]; }
};

struct Band8 {
  std::vector<uint32_t> words;
  BandPaintState ps{};
  BandSurface s{};
  // Rows are rounded up to whole words: width 53 takes 14 words, or 56 bytes, and leaves three
  // padding bytes that painters must not touch.
  Band8(int32_t width, int32_t rows) : words(static_cast<size_t>((width + 3) / 4) * rows) {
    s.width = width;
    s.rows = rows;
    s.rowWords = (width + 3) / 4;
    s.pixels = words.data();
    s.paint = &ps;
    s.space = 1;
    ResetBand8(s);
  }
  uint8_t At(int x, int y) const {
    return reinterpret_cast<const uint8_t*>(words.data())[static_cast<size_t>(y) * s.rowWords * 4 + x];
  }
};

TEST(BandRenderer, EmptyOperandsPaintNothingButWidenTheBox) {
  Band32 b(32, 8);
  b.ps.rop = ropTable32[0xF0];
  const std::vector<uint32_t> before = b.px;
  // A count of 0 must be enough to stop the painter from reading the null list.
  zvband::rectsetRopDispatch32(b.s, b.ps, nullptr, 0);
  // A run is given as row, x and length, whereas a column below is first row, row count and x.
  const LsetRun run{3, 10, 0};
  zvband::lsetRopDispatch32(b.s, b.ps, &run, 1);
  const VsetRun v{2, 0, 20};
  zvband::vsetRopDispatch32(b.s, b.ps, &v, 1);
  EXPECT_EQ(b.px, before);
  // The right edge comes from the empty column at x = 20 and the bottom edge from the empty run on
  // row 3, so both operands widened the box.
  EXPECT_EQ(b.ps.paintedBox.x1, 20);
  EXPECT_EQ(b.ps.paintedBox.x0, 10);  // the zero-length run counts from its x
  EXPECT_EQ(b.ps.paintedBox.y0, 2);   // and the empty column from its first row
  EXPECT_EQ(b.ps.paintedBox.y1, 3);
}

// One-bit tiles: 32 pixels a row, rows of 32-bit words, bits from the most
// significant bit of each byte.
TEST(BandRenderer, OneBitTilesTransparentAndOpaque) {
  uint8_t tile[2 * 4] = {0xF0, 0x00, 0x00, 0x01,   // row 0: pixels 0-3 and 31 set
                         0x0F, 0x00, 0x00, 0x00};  // row 1: pixels 4-7 set
  for (int opaque = 0; opaque < 2; ++opaque) {
    Band32 b(40, 4);
    b.ps.tileBits = tile;
    b.ps.tileKind = 1;
    b.ps.tileWidth = 32;
    b.ps.tileHeight = 2;
    b.ps.tileRowUnits = 1;
    b.ps.tileOpaque = opaque;
    b.ps.tileRowOrigin = 1;
    b.ps.rop = ropTable32[0x5A];
    // Exclusive or on the white band gives FFFFFF ^ 0000FF = FFFF00 under 1 bits and FFFFFF ^
    // 00FF00 = FF00FF under the 0 bits of an opaque tile. The attribute 01 of the band stays.
    b.ps.patternColor = 0x0000FF;
    b.ps.patternBackColor = 0x00FF00;
    const LsetRun runs[2] = {{0, 0, 40}, {1, 0, 40}};
    zvband::lsetRopDispatch32(b.s, b.ps, runs, 2);
    // Band row 0 reads tile row 1 (origin 1), band row 1 tile row 0.
    EXPECT_EQ(b.At(4, 0), 0x01FFFF00u);                                 // 1 bit: XOR pattern colour
    EXPECT_EQ(b.At(0, 0), opaque ? 0x01FF00FFu : 0x01FFFFFFu);          // 0 bit: back colour or untouched
    EXPECT_EQ(b.At(0, 1), 0x01FFFF00u);
    EXPECT_EQ(b.At(31, 1), 0x01FFFF00u);
    EXPECT_EQ(b.At(32, 1), 0x01FFFF00u);                                // column 32 wraps to 0
    EXPECT_EQ(b.At(36, 1), opaque ? 0x01FF00FFu : 0x01FFFFFFu);
  }
}

TEST(BandRenderer, WholePixelTilesWrapAndTakeTheFillAttribute) {
  // The high byte AA marks the tile's own attribute. It must not reach the band: the copy puts the
  // fill attribute 01 in its place.
  uint32_t tile[2 * 4] = {0xAA000001, 0xAA000002, 0xAA000003, 0xAA000004,
                          0xAA000011, 0xAA000012, 0xAA000013, 0xAA000014};
  Band32 b(16, 6);
  b.ps.tileBits = reinterpret_cast<uint8_t*>(tile);
  b.ps.tileKind = 24;
  b.ps.tileWidth = 4;
  b.ps.tileHeight = 2;
  b.ps.tileRowUnits = 4;
  b.ps.rop = ropTable32[0xF0];
  // The run starts at x = 2, which is tile column 2 mod 4 = 2, so the first value is 3 and the
  // tile wraps after two pixels.
  const LsetRun run{0, 2, 6};
  zvband::lsetRopDispatch32(b.s, b.ps, &run, 1);
  const uint32_t want[6] = {3, 4, 1, 2, 3, 4};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(b.At(2 + i, 0), 0x01000000u | want[i]) << i;
  // A column keeps its tile column and steps tile rows.
  const VsetRun v{1, 4, 9};
  zvband::vsetRopDispatch32(b.s, b.ps, &v, 1);
  EXPECT_EQ(b.At(9, 1), 0x01000012u);
  EXPECT_EQ(b.At(9, 2), 0x01000002u);
  EXPECT_EQ(b.At(9, 4), 0x01000002u);
  // A CMPLset takes tile row (y + origin) mod height from its first row on.
  b.ps.tileRowOrigin = 1;
  // Entry i paints band row 3 + i. With origin 1, row 3 reads tile row (3 + 1) mod 2 = 0 and row 4
  // reads row 1.
  const CmplsetEntry e[2] = {{12, 1}, {12, 1}};
  zvband::cmplsetRopDispatch32(b.s, b.ps, 3, e, 2);
  EXPECT_EQ(b.At(12, 3), 0x01000001u);
  EXPECT_EQ(b.At(12, 4), 0x01000011u);
  // Through the table the whole tile word is the P operand: 0x5A keeps D's attribute.
  b.ps.rop = ropTable32[0x5A];
  // A rectangle operand lists first row, first column, last row and last column, with both ends
  // included, so this is the single pixel at x = 0 on row 5.
  const RectangleOperand o{5, 0, 5, 0};
  zvband::rectangleRopDispatch32(b.s, b.ps, o);
  EXPECT_EQ(b.At(0, 5), 0x01FFFFFFu ^ 0x000001u);  // tile row (5 + 1) mod 2 = 0
}

// Every painter and fast path against a per-pixel model of the same rules.
TEST(BandRenderer, PaintersMatchThePerPixelModel) {
  std::mt19937 rng(7);
  uint8_t mask[4 * 4];
  for (uint8_t& m : mask) m = static_cast<uint8_t>(rng());
  uint32_t colourTile[3 * 5];
  for (uint32_t& c : colourTile) c = rng();
  // The list mixes operations that ignore the pattern, such as 0xFF and 0x66, with ones that
  // combine it. 0xAA returns the band pixel, so that band must come out as it started.
  const uint8_t codes[] = {0xF0, 0x5A, 0xFF, 0xA8, 0x66, 0x00, 0xAA, 0xB8};
  // Kind 0 is the plain pattern colour, 1 a transparent one-bit tile, 2 an opaque one and 3 a tile
  // of whole pixels.
  for (int kind = 0; kind < 4; ++kind) {
    for (uint8_t code : codes) {
      Band32 b(50, 12);
      for (uint32_t& p : b.px) p = rng();
      const std::vector<uint32_t> start = b.px;
      if (kind == 1 || kind == 2) {
        b.ps.tileBits = mask;
        b.ps.tileKind = 1;
        b.ps.tileWidth = 32;
        b.ps.tileHeight = 4;
        b.ps.tileRowUnits = 1;
        b.ps.tileOpaque = kind == 2;
      } else if (kind == 3) {
        b.ps.tileBits = reinterpret_cast<uint8_t*>(colourTile);
        b.ps.tileKind = 24;
        b.ps.tileWidth = 5;
        b.ps.tileHeight = 3;
        b.ps.tileRowUnits = 5;
      }
      b.ps.tileRowOrigin = 2;
      b.ps.rop = ropTable32[code];
      b.ps.imageColor = 0x00123456;
      b.ps.patternColor = 0x00ABCDEF;
      b.ps.patternBackColor = 0x00FEDCBA;
      b.ps.fillAttributeWord = 0x05000000;
      // Rectset entries list first and last column, then first and last row, all inclusive:
      // columns 3 to 20 on rows 1 to 4.
      const RectsetEntry rects[2] = {{3, 20, 1, 4}, {30, 49, 6, 11}};
      zvband::rectsetRopDispatch32(b.s, b.ps, rects, 2);
      const LsetRun runs[2] = {{0, 0, 7}, {5, 21, 9}};
      zvband::lsetRopDispatch32(b.s, b.ps, runs, 2);
      const RectangleOperand o{8, 1, 10, 25};
      zvband::rectangleRopDispatch32(b.s, b.ps, o);
      const VsetRun cols[2] = {{2, 5, 40}, {0, 12, 41}};
      zvband::vsetRopDispatch32(b.s, b.ps, cols, 2);
      const CmplsetEntry steps[3] = {{10, 3}, {31, 17}, {0, 50}};
      zvband::cmplsetRopDispatch32(b.s, b.ps, 5, steps, 3);

      // The model.
      std::vector<uint32_t> m = start;
      auto pixel = [&](int x, int y, bool rectangle) {
        uint32_t& d = m[static_cast<size_t>(y) * 50 + x];
        uint32_t P = 0x00ABCDEF;
        if (kind == 1 || kind == 2) {
          const int ty = (y + 2) % 4, tx = x % 32;
          const bool bit = (mask[ty * 4 + tx / 8] >> (7 - tx % 8)) & 1;
          // A 0 bit of a transparent tile skips the operation itself, so even 0x00 and 0xFF leave
          // the pixel alone.
          if (!bit && kind == 1) return;
          P = bit ? 0x00ABCDEF : 0x00FEDCBA;
        } else if (kind == 3) {
          P = colourTile[((y + 2) % 3) * 5 + x % 5];
        }
        (void)rectangle;
        // The model calls the table function for each pixel, whatever the code, so a fast path is
        // held to the same result, attribute byte included.
        d = ropTable32[code](0x00123456, P, d, 0x05000000);
      };
      for (const RectsetEntry& r : rects)
        for (int y = r.y0; y <= r.y1; ++y)
          for (int x = r.x0; x <= r.x1; ++x) pixel(x, y, false);
      for (const LsetRun& r : runs)
        for (int x = r.x; x < r.x + r.length; ++x) pixel(x, r.row, false);
      for (int y = 8; y <= 10; ++y)
        for (int x = 1; x <= 25; ++x) pixel(x, y, true);
      for (const VsetRun& v : cols)
        for (int y = v.firstRow; y < v.firstRow + v.rows; ++y) pixel(v.x, y, false);
      for (int i = 0; i < 3; ++i)
        for (int x = steps[i].x; x < steps[i].x + steps[i].length; ++x) pixel(x, 5 + i, false);
      ASSERT_EQ(b.px, m) << "painter " << kind << " rop " << int(code);
    }
  }
}

// The 8-bit painters (and the engine core's 8-bit Rectset and Rectangle
// dispatchers) against the same per-pixel model, for every painter kind,
// the in-line operations and operations through the table.
TEST(BandRenderer, EightBitPaintersMatchThePerPixelModel) {
  std::mt19937 rng(11);
  uint8_t mask[3 * 2];
  for (uint8_t& m : mask) m = static_cast<uint8_t>(rng());
  uint8_t greyTile[4 * 7];
  for (uint8_t& g : greyTile) g = static_cast<uint8_t>(rng());
  const uint8_t codes[] = {0xF0, 0x5A, 0xFF, 0xA0, 0xA8, 0x66, 0x00, 0xAA, 0xB8, 0x1A};
  // The width is not a multiple of four, so each row ends in three padding bytes.
  const int32_t W = 53, R = 12;
  for (int kind = 0; kind < 5; ++kind) {
    for (uint8_t code : codes) {
      Band8 b(W, R);
      for (uint32_t& w : b.words) w = rng();
      const std::vector<uint32_t> start = b.words;
      int32_t tw = 0, th = 0, units = 0;
      const uint8_t* tile = nullptr;
      if (kind == 1 || kind == 2) {
        b.ps.tileKind = 1;
        tile = mask;
        tw = 16, th = 3, units = 2;
        b.ps.tileOpaque = kind == 2;
      } else if (kind == 3) {
        b.ps.tileKind = 8;
        tile = greyTile;
        tw = 7, th = 4, units = 7;
      } else if (kind == 4) {
        b.ps.tileKind = 254;  // read byte by byte, as pixels
        tile = greyTile;
        // The row holds six bytes although the stated width is 3. The width decides where a span
        // enters the row, and the row length decides where it wraps.
        tw = 3, th = 4, units = 6;
      }
      b.ps.tileBits = tile;
      b.ps.tileWidth = tw;
      b.ps.tileHeight = th;
      b.ps.tileRowUnits = units;
      b.ps.tileRowOrigin = 5;
      b.ps.rop8 = ropTable8[code];
      b.ps.imageGrey = 0x3C;
      b.ps.patternGrey = 0xC5;
      b.ps.patternBackGrey = 0x29;
      const RectsetEntry rects[2] = {{3, 20, 1, 4}, {30, 52, 6, 11}};
      // The Rectset and Rectangle dispatchers are called without the zvband qualifier; the other
      // 8-bit calls go to that namespace.
      rectsetRopDispatch8(b.s, b.ps, rects, 2);
      const LsetRun runs[3] = {{0, 0, 7}, {5, 21, 9}, {9, 2, 48}};
      zvband::lsetRopDispatch8(b.s, b.ps, runs, 3);
      const RectangleOperand o{8, 1, 10, 25};
      rectangleRopDispatch8(b.s, b.ps, o);
      const VsetRun cols[2] = {{2, 5, 40}, {0, 12, 41}};
      zvband::vsetRopDispatch8(b.s, b.ps, cols, 2);
      const CmplsetEntry steps[3] = {{10, 3}, {31, 17}, {0, 53}};
      zvband::cmplsetRopDispatch8(b.s, b.ps, 5, steps, 3);

      std::vector<uint32_t> mw = start;
      uint8_t* m = reinterpret_cast<uint8_t*>(mw.data());
      const int32_t stride = b.s.rowWords * 4;
      // xs: the first pixel of the span that paints the pixel; a whole-pixel
      // tile row is entered at xs mod the tile width and walked byte by byte.
      auto pixel = [&](int x, int y, int xs) {
        uint8_t& d = m[y * stride + x];
        uint8_t P = 0xC5;
        // Kind 0 has no tile and a height of 0, so the divisor falls back to 1 to avoid dividing
        // by zero.
        const int ty = (y + 5) % (th ? th : 1);
        if (kind == 1 || kind == 2) {
          const int tx = x % tw;
          const bool bit = (tile[ty * units + tx / 8] >> (7 - tx % 8)) & 1;
          if (!bit && kind == 1) return;
          P = bit ? 0xC5 : 0x29;
        } else if (kind >= 3) {
          // For kind 4 and a span from x = 1, pixel 4 reads byte (1 + 3) mod 6 = 4, not 4 mod 3 =
          // 1, and pixel 6 wraps to byte 0. For kind 3 the row length equals the width, so this
          // comes to x mod 7.
          P = tile[ty * units + (xs % tw + (x - xs)) % units];
        }
        d = ropTable8[code](0x3C, P, d);
      };
      for (const RectsetEntry& r : rects)
        for (int y = r.y0; y <= r.y1; ++y)
          for (int x = r.x0; x <= r.x1; ++x) pixel(x, y, r.x0);
      for (const LsetRun& r : runs)
        for (int x = r.x; x < r.x + r.length; ++x) pixel(x, r.row, r.x);
      for (int y = 8; y <= 10; ++y)
        for (int x = 1; x <= 25; ++x) pixel(x, y, 1);
      for (const VsetRun& v : cols)
        for (int y = v.firstRow; y < v.firstRow + v.rows; ++y) pixel(v.x, y, v.x);
      for (int i = 0; i < 3; ++i)
        for (int x = steps[i].x; x < steps[i].x + steps[i].length; ++x) pixel(x, 5 + i, steps[i].x);
      // The random padding bytes are compared as well, so a write past column 52 fails the test.
      ASSERT_EQ(b.words, mw) << "painter " << kind << " rop " << int(code);
      EXPECT_EQ(b.ps.paintedBox.x0, 0);
      EXPECT_EQ(b.ps.paintedBox.x1, 52);
      EXPECT_EQ(b.ps.paintedBox.y0, 0);
      EXPECT_EQ(b.ps.paintedBox.y1, 11);
    }
  }
}

TEST(BandRenderer, EightBitPainters) {
  uint8_t tile[2] = {0xA0, 0x05};  // row 0: pixels 0 and 2; row 1: pixels 5 and 7
  struct Case {
    // 0xFF takes no pattern operand, but a transparent tile still masks it: tile byte A0 lets
    // pixels 0 and 2 through. Exclusive or with 255 turns 100 into 155 there.
    uint8_t code;
    bool withTile;
    const char* row0;  // expected pixels 0..7 of band row 0: 'W' 255, '.' 100, 'X' inverted 100
  } cases[] = {
      {0xFF, true, "W.W....."},
      {0xFF, false, "WWWWWWWW"},
      {0x5A, true, "X.X....."},
  };
  for (const Case& c : cases) {
    Band8 b(8, 2);
    std::memset(b.words.data(), 100, b.words.size() * 4);
    if (c.withTile) {
      b.ps.tileBits = tile;
      b.ps.tileKind = 1;
      b.ps.tileWidth = 8;
      b.ps.tileHeight = 2;
      b.ps.tileRowUnits = 1;
      b.ps.tileOpaque = 0;
    }
    b.ps.rop8 = ropTable8[c.code];
    b.ps.patternGrey = 255;
    // The rectangle covers both band rows, while the check reads row 0, which uses tile row 0.
    const RectangleOperand o{0, 0, 1, 7};
    rectangleRopDispatch8(b.s, b.ps, o);
    for (int x = 0; x < 8; ++x) {
      const uint8_t want = c.row0[x] == 'W' ? 255 : (c.row0[x] == 'X' ? static_cast<uint8_t>(100 ^ 255) : 100);
      EXPECT_EQ(b.At(x, 0), want) << int(c.code) << " x " << x;
    }
  }
  // Runs, columns and run sets on an 8-bit band with the plain painter.
  Band8 b(16, 4);
  b.ps.rop8 = ropTable8[0xF0];
  b.ps.patternGrey = 7;
  // Columns 2 to 6 of row 1, so the checks at 6 and 7 sit on either side of the right edge; pixel
  // 7 keeps the white of the reset.
  const LsetRun run{1, 2, 5};
  zvband::lsetRopDispatch8(b.s, b.ps, &run, 1);
  const VsetRun col{0, 4, 15};
  zvband::vsetRopDispatch8(b.s, b.ps, &col, 1);
  // The two steps paint columns 0 and 1 on row 2 and columns 10 to 12 on row 3.
  const CmplsetEntry e[2] = {{0, 2}, {10, 3}};
  zvband::cmplsetRopDispatch8(b.s, b.ps, 2, e, 2);
  EXPECT_EQ(b.At(2, 1), 7);
  EXPECT_EQ(b.At(6, 1), 7);
  EXPECT_EQ(b.At(7, 1), 255);
  EXPECT_EQ(b.At(15, 3), 7);
  EXPECT_EQ(b.At(1, 2), 7);
  EXPECT_EQ(b.At(12, 3), 7);
  EXPECT_EQ(b.At(13, 3), 255);
  // The column at x = 15 alone spans rows 0 to 3 and sets the right, top and bottom edges; the
  // step at x = 0 sets the left one.
  EXPECT_EQ(b.ps.paintedBox.x0, 0);
  EXPECT_EQ(b.ps.paintedBox.x1, 15);
  EXPECT_EQ(b.ps.paintedBox.y0, 0);
  EXPECT_EQ(b.ps.paintedBox.y1, 3);
}

}  // namespace
