// The band raster painters against a per-pixel model of the ternary raster
// operations (bit k of the code is the result for P = bit 2, S = bit 1,
// D = bit 0 of k), and the edge cases of masks, tiles and realignment.
#include "engine/mono/raster_paint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/core/rop.h"

namespace zvmono {
namespace {

using immd::ropTable8;

// The three inputs form the bit index. For code 0xF0 with p = 1, s = 0 and d = 1 the index is 4 +
// 0 + 1 = 5; bit 5 of 0xF0 is set, so the result is 1, the value of P.
int ModelRop(uint8_t code, int s, int p, int d) { return (code >> ((p << 2) | (s << 1) | d)) & 1; }

// The highest bit of a byte is its leftmost pixel: x = 10 reads mask 0x20 of byte 1.
int Bit(const uint8_t* row, int x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
void SetBit(uint8_t* row, int x, int v) {
  const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
  row[x >> 3] = static_cast<uint8_t>(v ? (row[x >> 3] | m) : (row[x >> 3] & ~m));
}

// t.bits points into bits. Moving a Tile keeps the vector's buffer and with it the pointer, but a
// copy would go on pointing at the original's storage.
struct Tile {
  std::vector<uint8_t> bits;
  RasterTile t;
  // x and y are band coordinates, so the tile repeats from column 0 of the band and not from the
  // edge of the shape. With 4-byte rows, 5 rows and phase 298, pixel (37, 4) takes tile row 302 %
  // 5 = 2 and byte 4 % 4 = 0. A tile without bits reads as 0.
  int PixelAt(int x, int y) const {
    if (!t.bits) return 0;
    const uint8_t* row = t.bits + ((y + t.phase) % t.rows) * t.rowBytes;
    return (row[(x >> 3) % t.rowBytes] >> (7 - (x & 7))) & 1;
  }
};

Tile RandomTile(std::mt19937& g) {
  Tile tl;
  const int rb = (g() % 2 + 1) * 4;
  const int rows = g() % 5 + 1;
  tl.bits.resize(static_cast<size_t>(rb * rows));
  for (auto& b : tl.bits) b = static_cast<uint8_t>(g());
  // Phases run up to 299 while a tile has at most 5 rows, so a painter that does not reduce them
  // modulo the row count would read beyond the tile.
  tl.t = RasterTile{tl.bits.data(), static_cast<uint16_t>(g() % 300), static_cast<uint16_t>(rows),
                    static_cast<uint16_t>(rb)};
  return tl;
}

constexpr int kRows = 8, kRowBytes = 40, kWidth = kRowBytes * 8;

// r.bits points into this object's own vector, so a copied Band must have r.bits set again, as the
// span case of the model test does. The default code 238 is 0xEE, S OR D.
struct Band {
  std::vector<uint8_t> bits = std::vector<uint8_t>(kRows * kRowBytes);
  BandRaster r;
  Band() {
    r.bits = bits.data();
    r.rows = kRows;
    r.rowBytes = kRowBytes;
    r.lastX = kWidth - 1;
    r.rop = ropTable8[238];
    r.initialRop = ropTable8[238];
  }
  int At(int x, int y) const { return Bit(bits.data() + y * kRowBytes, x); }
};

// ------------------------------------------------------------ edge masks

TEST(RasterPaint, SpanEdgesTouchOnlyTheirPixels) {
  // In the case 6 to 17, pixels 6 and 7 give 0x03, pixels 8 to 15 give 0xFF, and pixels 16 and 17
  // give 0xC0.
  struct Case {
    uint16_t x0, x1;
    std::vector<uint8_t> expect;  // first three bytes of row 0 after painting on 0x00
  } cases[] = {
      {3, 5, {0x1C, 0x00, 0x00}},   // inside one byte
      {0, 7, {0xFF, 0x00, 0x00}},   // ends on a byte's last pixel: the next byte untouched
      {8, 9, {0x00, 0xC0, 0x00}},   // starts on pixel 0 of a byte
      {6, 17, {0x03, 0xFF, 0xC0}},  // across three bytes
  };
  for (const Case& c : cases) {
    Band b;
    b.r.rop = ropTable8[0xFF];
    const PaintRect pr{c.x0, c.x1, 0, 0};
    paintRectangle(b.r, pr);
    EXPECT_EQ(std::vector<uint8_t>(b.bits.begin(), b.bits.begin() + 3), c.expect) << c.x0 << ".." << c.x1;
    // The same through the general painter (0xEE: S OR D, S = 0xFF for fills).
    Band g;
    g.r.rop = ropTable8[0xEE];
    paintRectangle(g.r, pr);
    EXPECT_EQ(g.bits, b.bits) << c.x0 << ".." << c.x1;
    // A span inside ink changes only its own pixels when clearing.
    Band k;
    std::memset(k.bits.data(), 0xFF, k.bits.size());
    k.r.rop = ropTable8[0x00];
    paintRectangle(k.r, pr);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(k.bits[static_cast<size_t>(i)], static_cast<uint8_t>(~c.expect[static_cast<size_t>(i)]));
  }
}

TEST(RasterPaint, TileRepeatsFromColumnZeroWithRowPhase) {
  // 4-byte tile, 3 rows, phase 1: band row y uses tile row (y + 1) mod 3,
  // and pixel x tile byte (x >> 3) mod 4, whatever x0 is.
  uint8_t tile[12] = {0x11, 0x22, 0x33, 0x44, 0xA1, 0xA2, 0xA3, 0xA4, 0xF1, 0xF2, 0xF3, 0xF4};
  Band b;
  // Code 0xF0 yields P alone, so the band shows the tile unchanged.
  b.r.rop = ropTable8[0xF0];
  b.r.fillTile = RasterTile{tile, 1, 3, 4};
  // Columns 40 to 95 are the whole bytes 5 to 11. Band row 0 uses tile row 1 and band row 2 wraps
  // to tile row 0; byte 5 takes tile byte 5 % 4 = 1. Byte 4, just left of the rectangle, must stay
  // 0.
  paintRectangle(b.r, PaintRect{40, 95, 0, 3});
  for (int y = 0; y < 4; ++y)
    for (int c = 5; c < 12; ++c)
      EXPECT_EQ(b.bits[static_cast<size_t>(y * kRowBytes + c)], tile[((y + 1) % 3) * 4 + c % 4]) << y << "," << c;
  EXPECT_EQ(b.bits[4], 0);
}

TEST(RasterPaint, ConstantCodesReadNoTileAndEeInksEverything) {
  // A tile pointer that must not be read: the constant painters ignore it.
  RasterTile poison{reinterpret_cast<const uint8_t*>(1), 0, 1, 4};
  for (uint8_t code : {uint8_t{0x00}, uint8_t{0xFF}}) {
    Band b;
    std::memset(b.bits.data(), 0x5A, b.bits.size());
    b.r.rop = ropTable8[code];
    b.r.fillTile = poison;
    paintRectangle(b.r, PaintRect{0, kWidth - 1, 0, kRows - 1});
    for (uint8_t v : b.bits) EXPECT_EQ(v, code);
    ColumnRun run{0, kRows, 9};
    Band c;
    c.r.rop = ropTable8[code];
    c.r.fillTile = poison;
    // The band starts as the opposite of what the code writes, so the painted column shows: pixel
    // 9 is mask 0x40 of byte 1.
    std::memset(c.bits.data(), code ? 0 : 0xFF, c.bits.size());
    paintColumnRuns(c.r, ColumnRunList{1, &run});
    EXPECT_EQ(c.bits[1], code ? 0x40 : 0xBF);
  }
  uint8_t tile[4] = {0, 0, 0, 0};
  Band e;
  // The tile is empty, but fills take S as all ones, so S OR D inks each pixel without using P.
  e.r.rop = ropTable8[0xEE];
  e.r.fillTile = RasterTile{tile, 0, 1, 4};
  paintRectangle(e.r, PaintRect{0, kWidth - 1, 0, kRows - 1});
  for (uint8_t v : e.bits) EXPECT_EQ(v, 0xFF);
}

TEST(RasterPaint, TransparentFillOverEmptyBackgroundChangesNothing) {
  uint8_t zero[4] = {0, 0, 0, 0}, ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  std::vector<uint8_t> src(kRowBytes * kRows, 0xFF);
  Band b;
  std::mt19937 g(3);
  for (auto& v : b.bits) v = static_cast<uint8_t>(g());
  const std::vector<uint8_t> before = b.bits;
  // With fillOpaque 0 a pixel is painted only where the background tile has ink. This one has
  // none, so each painter must leave the band alone whatever the code, and one comparison after
  // the loop is enough.
  b.r.fillOpaque = 0;
  b.r.backgroundTile = RasterTile{zero, 0, 1, 4};
  b.r.fillTile = RasterTile{ones, 0, 1, 4};
  b.r.imageTile = RasterTile{ones, 0, 1, 4};
  for (uint8_t code : {uint8_t{0x00}, uint8_t{0xFF}, uint8_t{0xF0}, uint8_t{0x5A}, uint8_t{0xCC}}) {
    b.r.rop = ropTable8[code];
    paintRectangle(b.r, PaintRect{0, kWidth - 1, 0, kRows - 1});
    const SpanSetEntry sp{3, 50, 2};
    paintSpanSet(b.r, SpanSet{1, &sp});
    const ColumnRun run{0, kRows, 17};
    paintColumnRuns(b.r, ColumnRunList{1, &run});
    // SourceRows lists rows before columns (y0, y1, x0, x1), while PaintRect lists the columns
    // first.
    const SourceRows s{src.data(), kRowBytes, 0, kRows - 1, 0, kWidth - 1};
    paintSourceRows(b.r, s);
    paintMaskRows(b.r, s);
    b.r.sourceOpaque = 0;
    paintSourceRows(b.r, s);
    b.r.sourceOpaque = 1;
  }
  EXPECT_EQ(b.bits, before);
}

TEST(RasterPaint, OpaqueSourceWritesPaperAndMaskOnlyAddsInk) {
  uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  const uint8_t src[2] = {0xF0, 0x0F};
  Band a;
  std::memset(a.bits.data(), 0xFF, a.bits.size());
  // Code 0xCC yields S, so zero source bits write paper over the ink: the two bytes of 0xFF become
  // 0xF0 and 0x0F.
  a.r.rop = ropTable8[0xCC];
  paintSourceRows(a.r, SourceRows{src, 2, 0, 0, 0, 15});
  EXPECT_EQ(a.bits[0], 0xF0);
  EXPECT_EQ(a.bits[1], 0x0F);
  Band m;
  m.bits[0] = 0x0F;
  m.r.rop = ropTable8[0xCC];
  m.r.imageTile = RasterTile{ones, 0, 1, 4};
  // Here source bits select pixels, and the selected ones take S from the image tile, which is all
  // ink. Byte 0 starts as 0x0F and gains 0xF0, byte 1 gains 0x0F, and unselected pixels keep their
  // value.
  paintMaskRows(m.r, SourceRows{src, 2, 0, 0, 0, 15});
  EXPECT_EQ(m.bits[0], 0xFF);
  EXPECT_EQ(m.bits[1], 0x0F);
}

TEST(RasterPaint, SourceBitOffsetsRealign) {
  // Offset 5 at x0 = 0: pixel 0 takes source bit 5 (0x04 of the first byte).
  const uint8_t src[2] = {0x04, 0x00};
  Band a;
  a.r.rop = ropTable8[0xCC];
  a.r.sourceBitOffset = 5;
  paintSourceRows(a.r, SourceRows{src, 2, 0, 0, 0, 7});
  EXPECT_EQ(a.bits[0], 0x80);
  // Offset 0 at x0 = 3: source bit 0 lands on pixel 3 (0x10).
  const uint8_t src2[1] = {0x80};
  Band b;
  b.r.rop = ropTable8[0xCC];
  // Eight pixels from x = 3 straddle two band bytes, five in the first and three in the second,
  // though the source has only one byte.
  paintSourceRows(b.r, SourceRows{src2, 1, 0, 0, 3, 10});
  EXPECT_EQ(b.bits[0], 0x10);
  EXPECT_EQ(b.bits[1], 0x00);
}

TEST(RasterPaint, RealignedSourceEndingInItsLastByteReadsNothingAfter) {
  // One heap row of 2 bytes (so the sanitizer sees a read past it); the span
  // needs source bits 3..15 and the left shift would want a third byte.
  std::vector<uint8_t>* row = new std::vector<uint8_t>{0x1F, 0xFF};
  Band b;
  b.r.rop = ropTable8[0xCC];
  b.r.sourceBitOffset = 3;
  paintSourceRows(b.r, SourceRows{row->data(), 2, 0, 0, 0, 12});
  // Thirteen ones arrive: eight fill byte 0, and the other five leave 0xF8 in byte 1.
  EXPECT_EQ(b.bits[0], 0xFF);
  EXPECT_EQ(b.bits[1], 0xF8);
  delete row;
}

TEST(RasterPaint, CountsOfZeroChangeNothing) {
  Band b;
  // Code 0xFF would ink a pixel painted by mistake. The null arrays must not be read, and a run of
  // length 0 must not paint its first row.
  b.r.rop = ropTable8[0xFF];
  paintSpanSet(b.r, SpanSet{0, nullptr});
  paintRunList(b.r, RunList{nullptr, 0, 0});
  paintRectSet(b.r, RectSet{0, nullptr});
  paintColumnRuns(b.r, ColumnRunList{0, nullptr});
  const ColumnRun empty{0, 0, 5};
  paintColumnRuns(b.r, ColumnRunList{1, &empty});
  for (uint8_t v : b.bits) EXPECT_EQ(v, 0);
}

TEST(RasterPaint, SecondPlaneChangesOnlyItsOwnBits) {
  uint8_t t1[4] = {0xF0, 0xF0, 0xF0, 0xF0}, t2[4] = {0x0F, 0x0F, 0x0F, 0x0F};
  Band a, b;
  a.r.rop = b.r.rop = ropTable8[0xF0];
  a.r.fillTile = RasterTile{t1, 0, 1, 4};
  b.r.fillTile = RasterTile{t2, 0, 1, 4};
  const SpanSetEntry sp{0, 15, 1};
  paintSpanSet(a.r, SpanSet{1, &sp});
  const std::vector<uint8_t> afterA = a.bits;
  paintSpanSet(b.r, SpanSet{1, &sp});
  EXPECT_EQ(a.bits, afterA);
  EXPECT_EQ(a.bits[kRowBytes], 0xF0);
  EXPECT_EQ(b.bits[kRowBytes], 0x0F);
}

// ------------------------------------------------------ the per-pixel model

enum Shape { kSpans, kRuns, kColumns, kRects, kRect, kSource, kMask };

// Each trial paints one random shape and checks the whole band against values computed pixel by
// pixel. The seed is fixed, so failures repeat, but all trials share one generator: adding or
// removing a draw changes the trials after it.
TEST(RasterPaint, EveryPainterMatchesThePixelModelForAllCodes) {
  std::mt19937 g(20261217);
  for (int code = 0; code < 256; ++code) {
    for (int shape = kSpans; shape <= kMask; ++shape) {
      for (int trial = 0; trial < 3; ++trial) {
        Band b;
        for (auto& v : b.bits) v = static_cast<uint8_t>(g());
        const std::vector<uint8_t> before = b.bits;
        Tile fill = RandomTile(g), bg = RandomTile(g), img = RandomTile(g);
        if (g() % 4 == 0) std::fill(img.bits.begin(), img.bits.end(), 0xFF);  // the mask fast path
        b.r.rop = ropTable8[static_cast<size_t>(code)];
        b.r.fillTile = fill.t;
        b.r.backgroundTile = bg.t;
        b.r.imageTile = img.t;
        b.r.fillOpaque = g() % 2;
        b.r.sourceOpaque = g() % 2;
        // Expected value of each pixel, painted = whether the shape covers it.
        std::vector<int> expect(kRows * kWidth, -1);
        // Must run before the painter, since it reads D from b. A pixel may be covered only once,
        // because its value is computed from the original D. Fills use S = 1, and with fillOpaque
        // 0 a pixel over empty background keeps D.
        auto fillPixel = [&](int x, int y) {
          const int d = b.At(x, y);
          const int p = fill.PixelAt(x, y);
          int v = ModelRop(static_cast<uint8_t>(code), 1, p, d);
          if (!b.r.fillOpaque && !bg.PixelAt(x, y)) v = d;
          expect[static_cast<size_t>(y * kWidth + x)] = v;
        };
        std::vector<uint8_t> src;
        switch (shape) {
          case kSpans: {
            std::vector<SpanSetEntry> s(g() % 5);
            for (auto& e : s) {
              e.x0 = static_cast<uint16_t>(g() % kWidth);
              e.x1 = static_cast<uint16_t>(e.x0 + g() % (kWidth - e.x0));
              e.y = static_cast<uint8_t>(g() % kRows);
            }
            // Spans may overlap: the model paints them in order.
            Band m = b;
            // The copied raster still points into b; this makes m stand on its own.
            m.r.bits = m.bits.data();
            for (auto& e : s) {
              for (int x = e.x0; x <= e.x1; ++x) {
                const int d = m.At(x, e.y);
                int v = ModelRop(static_cast<uint8_t>(code), 1, fill.PixelAt(x, e.y), d);
                if (!b.r.fillOpaque && !bg.PixelAt(x, e.y)) v = d;
                SetBit(m.bits.data() + e.y * kRowBytes, x, v);
              }
            }
            paintSpanSet(b.r, SpanSet{static_cast<uint16_t>(s.size()), s.data()});
            ASSERT_EQ(b.bits, m.bits) << "spans code " << code;
            // Spans are compared directly and leave expect unfilled, so the shared check after the
            // switch must be skipped.
            continue;
          }
          case kRuns: {
            const uint8_t first = static_cast<uint8_t>(g() % kRows);
            // Entry j covers row first + j, so at most kRows - first entries fit; an empty list is
            // allowed.
            std::vector<RunListEntry> s(g() % (kRows - first + 1));
            for (size_t j = 0; j < s.size(); ++j) {
              s[j].x0 = static_cast<uint16_t>(g() % kWidth);
              s[j].x1 = static_cast<uint16_t>(s[j].x0 + g() % (kWidth - s[j].x0));
              for (int x = s[j].x0; x <= s[j].x1; ++x) fillPixel(x, first + static_cast<int>(j));
            }
            paintRunList(b.r, RunList{s.data(), static_cast<uint16_t>(s.size()), first});
            break;
          }
          case kColumns: {
            std::vector<ColumnRun> s;
            std::vector<bool> used(kWidth);
            for (int j = 0; j < 4; ++j) {
              ColumnRun c;
              c.x = static_cast<uint16_t>(g() % kWidth);
              // A column listed twice would be painted twice, while expect holds the result of one
              // pass: with code 0x55, NOT D, the second pass would undo the first.
              if (used[c.x]) continue;
              used[c.x] = true;
              c.y0 = static_cast<uint8_t>(g() % kRows);
              c.length = static_cast<uint8_t>(g() % (kRows - c.y0 + 1));
              for (int y = c.y0; y < c.y0 + c.length; ++y) fillPixel(c.x, y);
              s.push_back(c);
            }
            paintColumnRuns(b.r, ColumnRunList{static_cast<uint8_t>(s.size()), s.data()});
            break;
          }
          case kRects:
          case kRect: {
            RectSetEntry e;
            e.x0 = static_cast<uint16_t>(g() % kWidth);
            e.x1 = static_cast<uint16_t>(e.x0 + g() % (kWidth - e.x0));
            e.y0 = static_cast<uint8_t>(g() % kRows);
            e.y1 = static_cast<uint8_t>(e.y0 + g() % (kRows - e.y0));
            for (int y = e.y0; y <= e.y1; ++y)
              for (int x = e.x0; x <= e.x1; ++x) fillPixel(x, y);
            if (shape == kRects) paintRectSet(b.r, RectSet{1, &e});
            else paintRectangle(b.r, PaintRect{e.x0, e.x1, e.y0, e.y1});
            break;
          }
          case kSource:
          case kMask: {
            SourceRows s;
            s.x0 = static_cast<uint16_t>(g() % kWidth);
            s.x1 = static_cast<uint16_t>(s.x0 + g() % (kWidth - s.x0));
            s.y0 = static_cast<uint8_t>(g() % kRows);
            s.y1 = static_cast<uint8_t>(s.y0 + g() % (kRows - s.y0));
            b.r.sourceBitOffset = static_cast<uint16_t>(g() % 20);
            b.r.sourceFirstRow = static_cast<uint16_t>(g() % 2);
            const int needBits = b.r.sourceBitOffset + (s.x1 - s.x0) + 1;
            // Offset 19 with a single pixel needs 20 bits, so 3 bytes. The random extra byte
            // catches a painter that steps rows by the width of the data instead of rowBytes.
            s.rowBytes = static_cast<uint16_t>((needBits + 7) / 8 + g() % 2);
            src.resize(static_cast<size_t>(s.rowBytes) * (b.r.sourceFirstRow + s.y1 - s.y0 + 1));
            for (auto& v : src) v = static_cast<uint8_t>(g());
            s.bits = src.data();
            // paintSourceRows with sourceOpaque 0 must act as paintMaskRows does: clear source
            // bits leave the pixel alone, and set ones take S from the image tile.
            const bool maskMode = shape == kMask || !b.r.sourceOpaque;
            for (int y = s.y0; y <= s.y1; ++y) {
              const uint8_t* row = src.data() + (b.r.sourceFirstRow + y - s.y0) * s.rowBytes;
              for (int x = s.x0; x <= s.x1; ++x) {
                const int sb = Bit(row, b.r.sourceBitOffset + x - s.x0);
                const int d = b.At(x, y), p = fill.PixelAt(x, y);
                int v;
                if (maskMode) v = sb ? ModelRop(static_cast<uint8_t>(code), img.PixelAt(x, y), p, d) : d;
                else v = ModelRop(static_cast<uint8_t>(code), sb, p, d);
                // Applied last, so an empty background pixel overrides the source in both modes.
                if (!b.r.fillOpaque && !bg.PixelAt(x, y)) v = d;
                expect[static_cast<size_t>(y * kWidth + x)] = v;
              }
            }
            if (shape == kSource) paintSourceRows(b.r, s);
            else paintMaskRows(b.r, s);
            break;
          }
        }
        for (int y = 0; y < kRows; ++y)
          for (int x = 0; x < kWidth; ++x) {
            const int want = expect[static_cast<size_t>(y * kWidth + x)];
            const int was = Bit(before.data() + y * kRowBytes, x);
            // Pixels outside the shape still hold -1 in expect and must equal their value before
            // painting, so stray writes fail as well.
            ASSERT_EQ(b.At(x, y), want < 0 ? was : want)
                << "code " << code << " shape " << shape << " pixel " << x << "," << y << " fillOpaque "
                << b.r.fillOpaque << " sourceOpaque " << b.r.sourceOpaque;
          }
      }
    }
  }
}

}  // namespace
}  // namespace zvmono
