// Page record transforms and bitmap turns: coordinates, pens, glyphs,
// hatches, rectangle lists, image parts and patterns, checked against values
// worked out by hand and against ImageMagick's own turn.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "arrange/engine/bitmap_turns.h"
#include "arrange/engine/page_transform.h"
#include "arrange/engine/record_walk.h"
#include "arrange/tests/page_files.h"
#include "render/imagecodec/bitmap_rle.h"
#include "render/spoolstream/reader.h"

namespace zv::arr {
namespace {

using testing::Records;
namespace ss = zv::spoolstream;

PageTransform Turn(double angle, double scale = 1, double dx = 0, double dy = 0) {
  PageTransform t;
  t.angle = angle;
  t.scale = scale;
  t.dx = dx;
  t.dy = dy;
  return t;
}

// The records rewritten by the transform (no page head), or empty on failure.
std::vector<uint8_t> Rewrite(const std::vector<uint8_t>& records, const PageTransform& t, bool* ok = nullptr) {
  SpoolRecordFile src(records), dst;
  const bool done = WalkRecords(src, [&](uint8_t kind, bool, SpoolRecordFile& s, size_t length) {
    return TransformPageRecords(kind, s, length, dst, t);
  });
  if (ok) *ok = done;
  return done ? dst.Finished() : std::vector<uint8_t>{};
}

TEST(PageTransformTest, PointsAndRectangles) {
  struct Row {
    double angle, scale, dx;
    SpoolPoint in, out;
  };
  for (const Row& r : std::vector<Row>{{90, 1, 0, {10, 20}, {-20, 10}},
                                       {-90, 1, 0, {10, 20}, {20, -10}},
                                       {180, 1, 0, {10, 20}, {-10, -20}},
                                       {-180, 1, 0, {10, 20}, {-10, -20}},
                                       {90.7, 1, 0, {10, 20}, {-20, 10}},  // compared after truncation
                                       {0, 0.5, 100, {7, 0}, {103, 100}},
                                       {0, 0.5, 100, {-7, 0}, {96, 100}},
                                       {30, 1, 0, {100, 0}, {86, 49}},  // 100 x sin 30 is 49.99...
                                       {0, 1, 40000, {0, 0}, {32767, 32767}}}) {  // held in 16 bits
    SCOPED_TRACE(r.angle);
    PageTransform t = Turn(r.angle, r.scale, r.dx, r.dx);
    const SpoolPoint p = TransformPoint(r.in, t, false);
    EXPECT_EQ(p.x, r.out.x);
    EXPECT_EQ(p.y, r.out.y);
  }
  struct RectRow {
    double angle, scale;
    std::array<int64_t, 4> in, out;
  };
  for (const RectRow& r : std::vector<RectRow>{
           {90, 1, {0, 0, 100, 50}, {-50, 0, 0, 100}},
           {-90, 1, {0, 0, 100, 50}, {0, -100, 50, 0}},
           {180, 1, {0, 0, 100, 50}, {-100, -50, 0, 0}},
           {0, 1, {5, 5, 5, 9}, {5, 5, 6, 9}},          // a degenerate rectangle grows by one
           {0, 0.5, {0, 0, 1, 1}, {0, 0, 1, 1}},        // closer than a pixel after the scale
           {0, 2, {0, 0, 10, 4}, {0, 0, 20, 8}}}) {
    std::array<int64_t, 4> v = r.in;
    TransformRect(v.data(), Turn(r.angle, r.scale), false);
    EXPECT_EQ(v, r.out) << r.angle;
  }
}

TEST(PageTransformTest, PenWidthsHatchesAndRectangleLists) {
  struct PenRow {
    int16_t width;
    double scale;
    uint16_t want;
  };
  for (const PenRow& r : std::vector<PenRow>{{3, 0.5, 2}, {1, 0.25, 1}, {0, 0.25, 1}, {0, 1, 0}, {10, 2, 20}}) {
    const auto out = Rewrite(Records([&](ss::SpoolStreamWriter& w) { w.Pen({.width = r.width, .dashes = {3, 1}}); }),
                             Turn(0, r.scale));
    ASSERT_EQ(out.size(), 16u + 4 + 8);
    EXPECT_EQ(le::get16(out.data(), 6), r.want) << r.width << " at " << r.scale;
  }
  struct HatchRow {
    double angle;
    uint8_t style, want;
  };
  for (const HatchRow& r : std::vector<HatchRow>{{90, 2, 3}, {-90, 0, 1}, {90, 3, 2}, {90, 5, 5}, {180, 2, 2}}) {
    const auto out = Rewrite(Records([&](ss::SpoolStreamWriter& w) { w.HatchBrush(r.style, 0xFF, 0); }), Turn(r.angle));
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out[3], r.want) << int(r.style) << " at " << r.angle;
  }
  // A list of rectangles as corner pairs stays ordered after the turn.
  const auto rects = Records([](ss::SpoolStreamWriter& w) {
    w.PathPoints(0, ss::kItemRectangles, std::vector<ss::Point>{{0, 0}, {10, 5}}, false);
  });
  const auto out = Rewrite(rects, Turn(90));
  ASSERT_EQ(out.size(), rects.size());
  EXPECT_EQ(static_cast<int16_t>(le::get16(out.data(), 8)), -5);
  EXPECT_EQ(static_cast<int16_t>(le::get16(out.data(), 10)), 0);
  EXPECT_EQ(static_cast<int16_t>(le::get16(out.data(), 12)), 0);
  EXPECT_EQ(static_cast<int16_t>(le::get16(out.data(), 14)), 10);
}

TEST(PageTransformTest, GlyphSizes) {
  // A 100 x 40 glyph: too small at 0.005, so it keeps its size; a quarter
  // turn exchanges the sides; a half scale halves them.
  std::vector<uint8_t> bits(13 * 40, 0);
  bits[0] = 0x80;  // the top-left pixel
  struct Row {
    double angle, scale;
    int w, h;
  };
  for (const Row& r : std::vector<Row>{{0, 0.005, 100, 40}, {90, 0.005, 40, 100}, {0, 0.5, 50, 20},
                                       {-90, 1, 40, 100}, {180, 1, 100, 40}, {30, 1, 66, 84}}) {
    SCOPED_TRACE(r.angle);
    const auto page = Records([&](ss::SpoolStreamWriter& w) { w.MonoBitmap(3, {10, 10}, 100, 40, bits); });
    const auto out = Rewrite(page, Turn(r.angle, r.scale));
    const auto recs = testing::ParseRecords(out);
    ASSERT_EQ(recs.size(), 1u);
    const auto& g = std::get<ss::MonoBitmapBody>(recs[0].body);
    EXPECT_EQ(g.width, r.w);
    EXPECT_EQ(g.height, r.h);
    EXPECT_EQ(g.objectId, 3);
    EXPECT_EQ(g.rows.size(), size_t(r.h) * ((r.w + 7) / 8));
    // Where the top-left pixel went.
    auto black = [&](int x, int y) { return (g.rows[size_t(y) * ((r.w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1; };
    if (r.angle == 90) {
      EXPECT_TRUE(black(r.w - 1, 0));
    } else if (r.angle == -90) {
      EXPECT_TRUE(black(0, r.h - 1));
    } else if (r.angle == 180) {
      EXPECT_TRUE(black(r.w - 1, r.h - 1));
    } else if (r.angle == 0) {
      EXPECT_TRUE(black(0, 0));
    }
  }
}

TEST(PageTransformTest, TextRunsMoveTheirPointsAndKeepTheirCodes) {
  ss::TextSpec t;
  t.background = {10, 20, 110, 40};
  t.bars = {{10, 38, 110, 39}};
  t.glyphOffset = {0, 16};
  t.glyphs = {{65, {10, 20}}, {66, {30, 20}}};
  const auto page = Records([&](ss::SpoolStreamWriter& w) { w.Text(t); });
  const auto recs = testing::ParseRecords(Rewrite(page, Turn(0, 0.5, 100, 200)));
  ASSERT_EQ(recs.size(), 1u);
  const auto& b = std::get<ss::TextBody>(recs[0].body);
  EXPECT_EQ(b.background, (ss::Rect{105, 210, 155, 220}));
  ASSERT_EQ(b.bars.size(), 1u);
  EXPECT_EQ(b.bars[0], (ss::Rect{105, 219, 155, 220}));
  EXPECT_EQ(b.glyphOffset, (ss::Point{0, 8}));  // an offset: scaled, not moved
  ASSERT_EQ(b.glyphs.size(), 2u);
  EXPECT_EQ(b.glyphs[0].code, 65);
  EXPECT_EQ(b.glyphs[0].pos, (ss::Point{105, 210}));
  EXPECT_EQ(b.glyphs[1].pos, (ss::Point{115, 210}));
}

RasterBitmap Bits(int32_t w, int32_t h, int bpp, std::initializer_list<uint8_t> bytes) {
  RasterBitmap b;
  EXPECT_TRUE(MakeBitmap(w, h, bpp, &b));
  std::copy(bytes.begin(), bytes.end(), b.bits.begin());
  return b;
}

TEST(BitmapTurnTest, SmallBitmapsByHand) {
  // 3 x 2 one-bit: row 0 = 1 0 1, row 1 = 0 1 1.
  const RasterBitmap one = Bits(3, 2, 1, {0xA0, 0, 0, 0, 0x60, 0, 0, 0});
  RasterBitmap r90, r180, twice;
  ASSERT_TRUE(RotateBitmap90(one, &r90));
  EXPECT_EQ(r90.width, 2);
  EXPECT_EQ(r90.height, 3);
  EXPECT_EQ(r90.rowBytes, 4u);
  // (c, h-1-r): row 0 col 2 lands at row 2 col 1.
  EXPECT_EQ(std::vector<uint8_t>(r90.bits.begin(), r90.bits.end()),
            (std::vector<uint8_t>{0x40, 0, 0, 0, 0x80, 0, 0, 0, 0xC0, 0, 0, 0}));
  ASSERT_TRUE(RotateBitmap180(one, &r180));
  EXPECT_EQ(r180.rowBytes, one.rowBytes);
  ASSERT_TRUE(RotateBitmap90(r90, &twice));
  EXPECT_EQ(twice.bits, r180.bits);
  RasterBitmap back;
  ASSERT_TRUE(RotateBitmapMinus90(r90, &back));
  EXPECT_EQ(back.bits, one.bits);

  // Four bits: nibbles 1 2 3 / 4 5 6 turned by -90: (w-1-c, r).
  const RasterBitmap nib = Bits(3, 2, 4, {0x12, 0x30, 0, 0, 0x45, 0x60, 0, 0});
  RasterBitmap n90;
  ASSERT_TRUE(RotateBitmapMinus90(nib, &n90));
  EXPECT_EQ(std::vector<uint8_t>(n90.bits.begin(), n90.bits.end()),
            (std::vector<uint8_t>{0x36, 0, 0, 0, 0x25, 0, 0, 0, 0x14, 0, 0, 0}));

  // 24 bits, width 5 (row bytes 16), height 3, by 90: 3 x 5, row bytes 12.
  RasterBitmap rgb;
  ASSERT_TRUE(MakeBitmap(5, 3, 24, &rgb));
  EXPECT_EQ(rgb.rowBytes, 16u);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 5; ++c)
      for (int k = 0; k < 3; ++k) rgb.bits[size_t(r) * 16 + size_t(c) * 3 + k] = uint8_t(r * 16 + c * 3 + k);
  RasterBitmap rgb90;
  ASSERT_TRUE(RotateBitmap90(rgb, &rgb90));
  EXPECT_EQ(rgb90.width, 3);
  EXPECT_EQ(rgb90.height, 5);
  EXPECT_EQ(rgb90.rowBytes, 12u);
  // Source (r=0, c=4) lands at (4, 2).
  EXPECT_EQ(rgb90.bits[4 * 12 + 2 * 3], 12);
}

TEST(BitmapTurnTest, StretchKeepsBlackWhenReducingAndReplicatesWhenEnlarging) {
  // A 8 x 8 glyph with a single black pixel at (5, 6), reduced to 2 x 2.
  RasterBitmap g;
  ASSERT_TRUE(MakeBitmap(8, 8, 1, &g));
  g.bits[6 * 4] = 0x04;
  RasterBitmap small;
  ASSERT_TRUE(StretchBitmap(g, 2, 2, &small));
  EXPECT_EQ(small.bits[0], 0x00);
  EXPECT_EQ(small.bits[4], 0x40);  // the box (4..7, 4..7) holds it
  // 2 x 1 "10" enlarged to 4 x 2: "1100" in both rows.
  const RasterBitmap two = Bits(2, 1, 1, {0x80, 0, 0, 0});
  RasterBitmap big;
  ASSERT_TRUE(StretchBitmap(two, 4, 2, &big));
  EXPECT_EQ(big.bits[0], 0xC0);
  EXPECT_EQ(big.bits[4], 0xC0);
}

// A one-bit bitmap from strings of '#' (black) and '.', row 0 first, and back.
RasterBitmap Picture(const std::vector<std::string>& rows) {
  RasterBitmap b;
  EXPECT_TRUE(MakeBitmap(int32_t(rows.empty() ? 0 : rows[0].size()), int32_t(rows.size()), 1, &b));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c] == '#') b.bits[r * b.rowBytes + c / 8] |= uint8_t(0x80 >> (c % 8));
  return b;
}
std::vector<std::string> Ink(const RasterBitmap& b) {
  std::vector<std::string> rows;
  for (int32_t r = 0; r < b.height; ++r) {
    std::string row;
    for (int32_t c = 0; c < b.width; ++c) row += (b.bits[size_t(r) * b.rowBytes + c / 8] >> (7 - c % 8)) & 1 ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// The stretch through a DIB section and StretchDIBits on a memory DC. A
// reduction's box of target pixel i is source pixels floor(i w / W) ..
// floor((i + 1) w / W) - 1; an enlargement takes the pixel under the target
// pixel's centre, floor((2 i + 1) w / (2 W)).
TEST(BitmapTurnTest, StretchOnMemoryDcs) {
  const struct {
    const char* name;
    std::vector<std::string> source;
    int32_t w, h;
    std::vector<std::string> want;
  } cases[] = {
      {"a lone pixel in the last box's corner", {"....", "....", "....", "...#"}, 2, 2, {"..", ".#"}},
      // 5 -> 2: boxes {0, 1} and {2, 3, 4}; every box with black stays black
      // where taking centres (columns 1 and 3) would lose the stems.
      {"thin stems kept", {"#...#", "#...#", "#...#"}, 2, 1, {"##"}},
      {"white stays white", {".....", "....."}, 2, 1, {".."}},
      // 9 -> 3 across a byte boundary: the last column's pixel lands in box 2.
      {"across a byte", {"........#"}, 3, 1, {"..#"}},
      {"the same size copies", {"#.#", ".#."}, 3, 2, {"#.#", ".#."}},
      // 2 -> 3 and 1 -> 2: centres 0, 1, 1 and 0, 0.
      {"enlarged by 1.5 and 2", {"#."}, 3, 2, {"#..", "#.."}},
      {"enlarged by 2", {"#.", ".#"}, 4, 4, {"##..", "##..", "..##", "..##"}},
      // Reduced across (4 -> 2), enlarged down (1 -> 3).
      {"reduced across, enlarged down", {".#.."}, 2, 3, {"#.", "#.", "#."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RasterBitmap out;
    ASSERT_TRUE(StretchBitmap(Picture(c.source), c.w, c.h, &out));
    EXPECT_EQ(out.width, c.w);
    EXPECT_EQ(out.rowBytes, PaddedRowBytes(c.w, 1));
    EXPECT_EQ(Ink(out), c.want);
  }
  // A target of no pixels is an empty bitmap; a target larger than the
  // platform's largest bitmap (2^29 pixels) fails the stretch.
  RasterBitmap none;
  ASSERT_TRUE(StretchBitmap(Picture({"#"}), 0, 3, &none));
  EXPECT_TRUE(none.bits.empty());
  RasterBitmap tooLarge;
  EXPECT_FALSE(StretchBitmap(Picture({"#"}), 1 << 15, 1 << 14, &tooLarge));
}

// Random glyphs reduced by the platform against the box rule worked out
// here on the bits.
TEST(BitmapTurnTest, StretchReductionsMatchTheBoxRule) {
  std::mt19937 rng(16);
  for (int n = 0; n < 40; ++n) {
    const int32_t w = 1 + int32_t(rng() % 40), h = 1 + int32_t(rng() % 30);
    const int32_t tw = 1 + int32_t(rng() % w), th = 1 + int32_t(rng() % h);
    RasterBitmap g;
    ASSERT_TRUE(MakeBitmap(w, h, 1, &g));
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c)
        if (rng() % 9 == 0) g.bits[size_t(r) * g.rowBytes + c / 8] |= uint8_t(0x80 >> (c % 8));
    RasterBitmap out;
    ASSERT_TRUE(StretchBitmap(g, tw, th, &out));
    for (int32_t y = 0; y < th; ++y)
      for (int32_t x = 0; x < tw; ++x) {
        bool black = false;
        for (int32_t r = y * h / th; r < (y + 1) * h / th; ++r)
          for (int32_t c = x * w / tw; c < (x + 1) * w / tw; ++c)
            black |= ((g.bits[size_t(r) * g.rowBytes + c / 8] >> (7 - c % 8)) & 1) != 0;
        ASSERT_EQ(black, ((out.bits[size_t(y) * out.rowBytes + x / 8] >> (7 - x % 8)) & 1) != 0)
            << w << "x" << h << " -> " << tw << "x" << th << " at " << x << "," << y;
      }
  }
}

std::vector<uint8_t> ImageRecord(const ss::ImagePartSpec& part, ss::Rect dest = {0, 0, 100, 100}) {
  ss::Rect source{0, 0, part.width, std::abs(part.height)};
  return Records([&](ss::SpoolStreamWriter& w) { w.Image(0xCCCC, dest, &source, &part); });
}

TEST(BitmapTurnTest, ImagePartsAndPatterns) {
  // A 24-bit image of width 5, height 3, turned by 90 in its record.
  std::vector<uint8_t> px(16 * 3, 0);
  for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(i);
  ss::ImagePartSpec part{.format = ss::kImage24Bgr, .width = 5, .height = 3, .stride = 16, .palette = {}, .data = px};
  auto recs = testing::ParseRecords(Rewrite(ImageRecord(part), Turn(90)));
  ASSERT_EQ(recs.size(), 1u);
  const auto& img = std::get<ss::ImageBody>(recs[0].body);
  EXPECT_EQ(img.sourcePart.width, 3);
  EXPECT_EQ(img.sourcePart.height, 5);
  EXPECT_EQ(img.sourcePart.stride, 12);
  EXPECT_EQ(img.sourcePart.dataBytes, 60u);
  EXPECT_EQ(img.sourcePart.partLength, 24u + 60);
  EXPECT_EQ(img.source, (ss::Rect{0, 0, 3, 5}));
  // Angle 0 keeps the pixels; 45 fails the record.
  recs = testing::ParseRecords(Rewrite(ImageRecord(part), Turn(0)));
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_TRUE(std::ranges::equal(std::get<ss::ImageBody>(recs[0].body).sourcePart.data, px));
  bool ok = true;
  Rewrite(ImageRecord(part), Turn(45), &ok);
  EXPECT_FALSE(ok);

  // A 16 x 8 one-bit pattern by 90: 8 x 16; under 45 it is kept.
  std::vector<uint8_t> tile(4 * 8, 0x55);
  const uint8_t pal[8] = {0, 0, 0, 0, 255, 255, 255, 0};
  ss::ImagePartSpec pat{.format = ss::kImage1Bit, .width = 16, .height = 8, .stride = 4, .palette = pal, .data = tile};
  for (double a : {90.0, 45.0}) {
    const auto out = testing::ParseRecords(Rewrite(Records([&](ss::SpoolStreamWriter& w) { w.PatternBrush(pat); }), Turn(a)));
    ASSERT_EQ(out.size(), 1u);
    const auto& b = std::get<ss::BrushBody>(out[0].body);
    EXPECT_EQ(b.pattern.width, a == 90 ? 8 : 16);
    EXPECT_EQ(b.pattern.height, a == 90 ? 16 : 8);
    EXPECT_EQ(b.pattern.paletteBytes, 8u);
  }
}

TEST(BitmapTurnTest, ACodedPartIsTurnedThroughItsDecoder) {
  // RLE8 rows from the top: row 0 = 7 7 7, row 1 = 1 1 2.
  const std::vector<uint8_t> rle = {3, 7, 0, 0, 2, 1, 1, 2, 0, 1};
  std::vector<uint8_t> pal(256 * 4, 0);
  ss::ImagePartSpec part{.format = ss::kImage8Bit, .compression = 1, .width = 3, .height = 2, .stride = 4,
                         .palette = pal, .data = rle};
  const auto recs = testing::ParseRecords(Rewrite(ImageRecord(part), Turn(90)));
  ASSERT_EQ(recs.size(), 1u);
  const auto& p = std::get<ss::ImageBody>(recs[0].body).sourcePart;
  EXPECT_EQ(p.compression, 0);
  EXPECT_EQ(p.width, 2);
  EXPECT_EQ(p.height, 3);
  EXPECT_EQ(p.paletteBytes, 1024u);
  EXPECT_EQ(std::vector<uint8_t>(p.data.begin(), p.data.end()),
            (std::vector<uint8_t>{1, 7, 0, 0, 1, 7, 0, 0, 2, 7, 0, 0}));
  // Data that does not decode fails the page instead of turning garbage.
  const std::vector<uint8_t> broken = {3, 7, 0, 5};
  part.data = broken;
  bool ok = true;
  Rewrite(ImageRecord(part), Turn(90), &ok);
  EXPECT_FALSE(ok);
}

TEST(BitmapTurnTest, CountsThatBreakThePartsRulesFailThePage) {
  std::vector<uint8_t> px(16 * 3, 1);
  struct Row {
    const char* name;
    int32_t width, stride;
  };
  for (const Row& r : std::vector<Row>{{"row bytes below the width", 6, 16}, {"rows beyond the pixel bytes", 5, 20}}) {
    ss::ImagePartSpec part{.format = ss::kImage24Bgr, .width = r.width, .height = 3, .stride = r.stride, .palette = {}, .data = px};
    bool ok = true;
    Rewrite(ImageRecord(part), Turn(90), &ok);
    EXPECT_FALSE(ok) << r.name;
  }
  // A glyph whose bits do not fit its byte count, and one larger than its record.
  auto glyph = Records([](ss::SpoolStreamWriter& w) {
    const uint8_t bits[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    w.MonoBitmap(1, {0, 0}, 16, 2, bits);
  });
  auto tooTall = glyph;
  le::put16(tooTall.data(), 8 + 6, 3);  // 3 rows of 2 bytes in 4
  auto pastRecord = glyph;
  le::put16(pastRecord.data(), 8 + 2, 200);  // byte count beyond the record
  for (const auto& g : {tooTall, pastRecord}) {
    bool ok = true;
    Rewrite(g, Turn(90), &ok);
    EXPECT_FALSE(ok);
  }
  bool ok = false;
  Rewrite(glyph, Turn(90), &ok);
  EXPECT_TRUE(ok);
}

// The turn of a 24-bit part equals ImageMagick's turn of the same pixels
// written out as a top-down bitmap file.
TEST(BitmapTurnTest, QuarterTurnMatchesImageMagick) {
  if (std::system("convert -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick convert not found";
  testing::ScratchFolder dir;
  const int w = 7, h = 4, stride = 24;
  std::vector<uint8_t> px(size_t(stride) * h, 0);
  std::mt19937 rng(7);
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w * 3; ++c) px[size_t(r) * stride + c] = uint8_t(rng());
  for (double a : {90.0, -90.0, 180.0}) {
    SCOPED_TRACE(a);
    ss::ImagePartSpec part{.format = ss::kImage24Bgr, .width = w, .height = h, .stride = stride, .palette = {}, .data = px};
    const auto recs = testing::ParseRecords(Rewrite(ImageRecord(part), Turn(a)));
    ASSERT_EQ(recs.size(), 1u);
    const auto& p = std::get<ss::ImageBody>(recs[0].body).sourcePart;
    testing::WriteFile(dir.path() / "in.bmp", PlainBitmapFile(px.data(), stride, w, h, 24));
    const std::string cmd = "convert " + (dir / "in.bmp") + " -rotate " + std::to_string(int(a)) + " -depth 8 rgb:" +
                            (dir / "out.rgb");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const auto theirs = testing::ReadFile(dir.path() / "out.rgb");
    ASSERT_EQ(theirs.size(), size_t(p.width) * p.height * 3);
    for (int r = 0; r < p.height; ++r)
      for (int c = 0; c < p.width; ++c) {
        const uint8_t* ours = p.data.data() + size_t(r) * p.stride + size_t(c) * 3;  // blue, green, red
        const uint8_t* m = theirs.data() + (size_t(r) * p.width + c) * 3;            // red, green, blue
        ASSERT_EQ(ours[2], m[0]) << r << "," << c;
        ASSERT_EQ(ours[1], m[1]);
        ASSERT_EQ(ours[0], m[2]);
      }
  }
}

}  // namespace
}  // namespace zv::arr
