// Colour conversion: curves, objects built from synthetic colour tables, LUT
// interpolation and band conversion. Expected values are worked out by hand
// from the curve and interpolation rules, or come from an independent
// per-pixel reference over the same band.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "engine/core/immd_api.h"
#include "output/player/colour_band.h"
#include "output/player/colour_convert.h"
#include "output/player/context.h"
#include "output/player/colour_curves.h"
#include "output/player/colour_object.h"
#include "output/tests/colour_fixture.h"

namespace {

using namespace zvout;
using namespace colour_test;

struct ObjectsDeleter {
  void operator()(ColorSetupParams* p) const {
    FreeColorTables(p->objects);
    delete p;
  }
};
using Params = std::unique_ptr<ColorSetupParams, ObjectsDeleter>;

Params ColourJob(const Bytes& t, bool* ok = nullptr) {
  Params p(new ColorSetupParams);
  p->colour = 1;
  p->groups[0] = {{0, 0, 0, 0, 0, 0}, 1, 2, 100};
  p->groups[1] = {{0, 0, 0, 0, 0, 0}, 2, 2, 100};
  p->groups[2] = {{0, 0, 0, 0, 0, 0}, 2, 3, 100};
  const bool built = BuildColorObjects(p.get(), t.data(), uint32_t(t.size()));
  if (ok) *ok = built;
  return p;
}

// ------------------------------------------------------------------ curves

TEST(ColourCurves, GammaIsTheExactPowerCurveFor150And220AndIdentityFor180) {
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(GammaCurve(v, 180), v);
    EXPECT_EQ(GammaCurve(v, 150), std::lround(255.0 * std::pow(v / 255.0, 150.0 / 180.0))) << v;
    EXPECT_EQ(GammaCurve(v, 220), std::lround(255.0 * std::pow(v / 255.0, 220.0 / 180.0))) << v;
  }
}

TEST(ColourCurves, FixedLogOfThePrimesAndTheirProducts) {
  const std::pair<uint32_t, int32_t> primes[] = {{2, 3466}, {3, 5493}, {5, 8047}, {7, 9730}, {11, 11989},
                                                 {13, 12825}, {17, 14166}, {19, 14722}, {23, 15677}};
  for (auto [p, v] : primes) EXPECT_EQ(FixedLog(p), v) << p;
  EXPECT_EQ(FixedLog(1), 0);
  EXPECT_EQ(FixedLog(510), 3466 + 5493 + 8047 + 14166);  // 2 x 3 x 5 x 17
  EXPECT_EQ(FixedLog(256), 8 * 3466);
  EXPECT_EQ(FixedLog(509), std::lround(5000.0 * std::log(509.0)));  // the largest prime below 512
}

TEST(ColourCurves, PowerCurveFollowsThePowerWithinOneStep) {
  for (int c : {33, 50, 83, 122, 200, 500}) {
    for (int v = 0; v < 256; ++v) {
      // Odd f with f / 510 <= (v / 255)^(c / 100), counted in double precision.
      const double bound = std::pow(v / 255.0, c / 100.0) * 510.0;
      int count = 0;
      for (int f = 1; f < 510; f += 2) count += f <= bound;
      if (v == 0) count = 0;
      if (v == 255) count = 255;
      EXPECT_NEAR(PowerCurve(v, c), count, 1) << "v " << v << " c " << c;
    }
  }
  EXPECT_EQ(PowerCurve(0, 33), 0);
  EXPECT_EQ(PowerCurve(255, 33), 255);
  EXPECT_EQ(PowerCurve(77, 100), 77);
  // (128 / 255)^0.5 x 510 = 361.3: the odd numbers 1 .. 361.
  EXPECT_EQ(PowerCurve(128, 50), 181);
}

TEST(ColourCurves, BrightnessAndContrastAtTheEdgesOfTheirRange) {
  struct Case {
    int v, s, brightness, contrast;
  };
  // Worked out by hand from the integer rules.
  const Case cases[] = {
      {10, 50, 20, 0},     // b: 10 x 2000 / 1000; c: below t1 = 96, 1000 x 2000 / 27648 / 1000
      {100, 50, 188, 72},  // b: -3723 x 2000 / 110592 + 255; c: (100 - 128) x 2 + 128
      {150, 50, 235, 172},
      {200, 50, 252, 243},  // b: -166 x 2000 / 110592 + 255; c: -166 x 2000 / 27075 + 255
      {100, -50, 18, 114},  // b: 2000 x 10^6 / 109443000; c: (100 - 128) x 500 / 1000 + 128
      {150, -50, 61, 139},
      {200, -50, 145, 170},  // c: 255 - 175 x 184 x 184 / 68921 (power curves of 82 and 95)
      {30, -50, 0, 71},      // c: 144 x 185 x 185 / 68921 (power curves of 45 and 96)
      {100, 1, 101, 100},
      {200, 1, 202, 200},
      {100, -1, 98, 101},
      {200, -1, 199, 199},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BrightnessCurve(c.v, c.s), c.brightness) << c.v << " " << c.s;
    EXPECT_EQ(ContrastCurve(c.v, c.s), c.contrast) << c.v << " " << c.s;
  }
  for (int s = -50; s <= 50; ++s) {
    int lastB = 0, lastC = 0;
    for (int v = 0; v < 256; ++v) {
      const int b = BrightnessCurve(v, s), c = ContrastCurve(v, s);
      EXPECT_GE(b, lastB - 1) << v << " " << s;  // monotonic up to the truncations
      EXPECT_GE(c, lastC - 1) << v << " " << s;
      EXPECT_TRUE(b >= 0 && b <= 255 && c >= 0 && c <= 255) << v << " " << s;
      lastB = b;
      lastC = c;
    }
    EXPECT_EQ(BrightnessCurve(0, s), 0);
    EXPECT_EQ(BrightnessCurve(255, s), 255);
    EXPECT_EQ(ContrastCurve(255, s), 255);
  }
}

// --------------------------------------------------------------- objects

TEST(ColourObjects, InkPercentageScalesTheTablesAndRefusesValuesOutside80To120) {
  ColourDataSpec s = ClassSpec(9);
  s.blocks[0] = LutBlock(9, 0, [](int k, int r, int, int) { return uint8_t(k == 0 ? (r == 0 ? 250 : 100) : 0); });
  const Bytes t = ColourData(s);
  struct Case {
    int percent;
    uint8_t at250, at100;
  };
  for (const Case& c : {Case{120, 255, 120}, Case{130, 250, 100}, Case{100, 250, 100}, Case{80, 200, 80},
                        Case{79, 250, 100}}) {
    Params p(new ColorSetupParams);
    p->colour = 1;
    p->groups[0] = {{}, 1, 2, uint16_t(c.percent)};
    p->groups[1] = {{}, 2, 2, 100};
    p->groups[2] = {{}, 2, 3, 100};
    ASSERT_TRUE(BuildColorObjects(p.get(), t.data(), uint32_t(t.size())));
    const ColorConversionObject& o = *p->objects[0];
    EXPECT_EQ(o.Table(0)[0], c.at250) << c.percent;              // r index 0
    EXPECT_EQ(o.Table(0)[9 * 9 * 8], c.at100) << c.percent;      // r index 8
    EXPECT_EQ(o.inkPercent, (c.percent >= 80 && c.percent <= 120) ? c.percent : 100);
  }
  EXPECT_EQ(SetInkPercent(100, nullptr), 3);
}

TEST(ColourObjects, ObjectsTakeTheirLutByModeAndVariantAndGiveTheClassWords) {
  bool ok = false;
  Params p = ColourJob(ColourData(ClassSpec()), &ok);
  ASSERT_TRUE(ok);
  ASSERT_TRUE(p->objects[0] && p->objects[1] && p->objects[2] && p->objects[3]);
  EXPECT_EQ(p->classWords[0], 0x00);
  EXPECT_EQ(p->classWords[1], 0x40);
  EXPECT_EQ(p->classWords[2], 0x80);
  EXPECT_EQ(p->outputWord, 0x12345678u);
  EXPECT_EQ(p->objects[3]->mode, 129);
  EXPECT_EQ(p->objects[3]->variant, 5);
  EXPECT_EQ(p->objects[2]->mode, 1);
  // Settings outside -50..50 are not taken; a setting sets its flag bit.
  Params q(new ColorSetupParams);
  q->colour = 1;
  q->gamma = 220;
  q->groups[0] = {{10, -51, 20, 0, 0, 3}, 1, 2, 100};
  const Bytes t = ColourData(ClassSpec());
  ASSERT_TRUE(BuildColorObjects(q.get(), t.data(), uint32_t(t.size())));
  const ColorConversionObject& o = *q->objects[0];
  EXPECT_EQ(o.adjustments[0], 10);
  EXPECT_EQ(o.adjustments[1], 0);
  EXPECT_EQ(o.adjustments[2], 20);
  EXPECT_EQ(o.adjustments[5], 3);
  EXPECT_EQ(o.flags, 0x01 | 0x04 | 0x20 | 0x40);
  EXPECT_EQ(o.gamma, 220);
  EXPECT_TRUE(o.adjust);
}

TEST(ColourObjects, GreyJobBlackCurveFollowsTheGreyDiagonalReversed) {
  ColourDataSpec s = ClassSpec(9);
  const uint8_t diagonal[9] = {0, 40, 80, 120, 160, 200, 230, 250, 255};
  s.blocks[3] = LutBlock(9, 0x01, [&](int k, int r, int g, int b) {
    return uint8_t(k == 3 && r == g && g == b ? diagonal[r] : 0);
  });
  const Bytes t = ColourData(s);
  Params p(new ColorSetupParams);
  p->colour = 0;
  p->selector = 1;  // variant 4: block 3
  ASSERT_TRUE(BuildColorObjects(p.get(), t.data(), uint32_t(t.size())));
  ASSERT_FALSE(p->objects[0]);
  const ColorConversionObject& g = *p->objects[3];
  EXPECT_EQ(p->classWords[0], 0x01);
  EXPECT_EQ(p->classWords[2], 0x01);
  // Entry i holds the curve at 255 - i; the curve is linear between the grid
  // inputs 0, 31, 63, ... 255, rounded half away from zero.
  struct Point {
    int input, value;
  };
  for (Point q : {Point{0, 0}, Point{15, 19}, Point{16, 21}, Point{31, 40}, Point{47, 60}, Point{63, 80},
                  Point{239, 253}, Point{255, 255}}) {
    EXPECT_EQ(g.greyToBlack[255 - q.input], q.value) << q.input;
    for (int c = 0; c < 4; ++c) EXPECT_EQ(g.toneTables[c][255 - q.input], q.value) << q.input;
  }
  // The grey object converts by its rule: black = mean XOR 0xFF.
  uint8_t ink[4];
  ConvertPixel(g, 30, 60, 90, ink);
  EXPECT_EQ(ink[3], 60 ^ 0xFF);
  EXPECT_EQ(ink[0] | ink[1] | ink[2], 0);
}

TEST(ColourObjects, TablesThatDoNotFitLeaveTheObjectOutAndAColourJobWithoutObject0Fails) {
  const Bytes good = ColourData(ClassSpec());
  bool ok = true;
  // No object data at all (the position of D past the end).
  Bytes t = good;
  zv::le::put32(t.data(), 16, uint32_t(t.size()));
  Params p = ColourJob(t, &ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(p->objects[0] || p->objects[3]);
  // Cut through the last LUT block: object 2's (and the grey job's) block.
  t.assign(good.begin(), good.end() - 100);
  p = ColourJob(t, &ok);
  EXPECT_TRUE(ok);
  EXPECT_TRUE(p->objects[0] && p->objects[1]);
  // The last block is the grey job's; object 2's lies before it.
  EXPECT_TRUE(p->objects[2]);
  // The LUT directory entry of object 0 pointing past the end: no object 0.
  t = good;
  const uint32_t dir = zv::le::get32(t.data(), 32 + 8);
  zv::le::put32(t.data(), dir + 4 * 4, 0xFFFFFF00u);  // entry (0, 0, 4)
  p = ColourJob(t, &ok);
  EXPECT_FALSE(ok);
  EXPECT_FALSE(p->objects[0] || p->objects[1] || p->objects[2] || p->objects[3]);
  // A grid size other than 9 and 17.
  ColourDataSpec s = ClassSpec();
  s.blocks[0][1] = 16;
  p = ColourJob(ColourData(s), &ok);
  EXPECT_FALSE(ok);
  // The tone directory past the end, and data shorter than its header.
  t = good;
  zv::le::put32(t.data(), 32 + 12, uint32_t(t.size() - 2));
  p = ColourJob(t, &ok);
  EXPECT_FALSE(ok);
  t.assign(good.begin(), good.begin() + 10);
  p = ColourJob(t, &ok);
  EXPECT_FALSE(ok);
}

// ----------------------------------------------------------- interpolation

TEST(ColourLut, GreyDiagonalMixesTwoGridPoints) {
  ColourDataSpec s = ClassSpec(17);
  s.blocks[0] = LutBlock(17, 0, [](int k, int r, int g, int b) { return uint8_t(r == g && g == b ? 15 * r + k : 7); });
  Params p = ColourJob(ColourData(s));
  uint8_t ink[4];
  // 100: cell 7, fraction (100 mod 16 + 1) x 4096 = 20480.
  LutInterpolate(*p->objects[0], 100, 100, 100, ink);
  EXPECT_EQ(ink[0], (90 * (65536 - 20480) + 105 * 20480) >> 16);
  EXPECT_EQ(ink[3], (93 * (65536 - 20480) + 108 * 20480) >> 16);
  // 10 (below the first grid input 15): fraction round(10 x 65536 / 15) = 43691.
  LutInterpolate(*p->objects[0], 10, 10, 10, ink);
  EXPECT_EQ(ink[0], (0 * (65536 - 43691) + 15 * 43691) >> 16);
  // The grid inputs themselves.
  for (int j = 0; j < 17; ++j) {
    const int v = j == 0 ? 0 : 16 * j - 1;
    LutInterpolate(*p->objects[0], v, v, v, ink);
    EXPECT_EQ(ink[1], 15 * j + 1) << v;
  }
}

TEST(ColourLut, TetrahedralOrdersWithTiesRedBeforeGreenBeforeBlue) {
  // Grid 9; the cube from (1, 1, 1) to (2, 2, 2) has distinct corners.
  auto corner = [](int r, int g, int b) { return uint8_t(r * 160 + g * 80 + b * 40 - (r & g & b) * 25); };
  ColourDataSpec s = ClassSpec(9);
  s.blocks[0] = LutBlock(9, 0, [&](int, int r, int g, int b) {
    if (r < 1 || r > 2 || g < 1 || g > 2 || b < 1 || b > 2) return uint8_t(0);
    return corner(r - 1, g - 1, b - 1);
  });
  Params p = ColourJob(ColourData(s));
  // Values 32..63 lie in cell 2 with fraction (v mod 32 + 1) x 2048.
  struct Case {
    int r, g, b;
    const char* path;  // axes in the order of the interpolation
  };
  const Case cases[] = {{60, 50, 40, "rgb"}, {60, 40, 50, "rbg"}, {50, 60, 40, "grb"}, {40, 60, 50, "gbr"},
                        {50, 40, 60, "brg"}, {40, 50, 60, "bgr"}, {50, 50, 40, "rgb"}, {40, 50, 50, "gbr"},
                        {50, 40, 50, "rbg"}};
  for (const Case& c : cases) {
    auto w = [](int v) { return uint32_t(v % 32 + 1) * 2048; };
    uint32_t x[3];
    int at[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
      const char a = c.path[i];
      x[i] = w(a == 'r' ? c.r : a == 'g' ? c.g : c.b);
    }
    uint32_t v[4];
    v[0] = corner(0, 0, 0);
    for (int i = 0; i < 3; ++i) {
      const char a = c.path[i];
      at[a == 'r' ? 0 : a == 'g' ? 1 : 2] = 1;
      v[i + 1] = corner(at[0], at[1], at[2]);
    }
    const uint32_t expected =
        ((65536 - x[0]) * v[0] + (x[0] - x[1]) * v[1] + (x[1] - x[2]) * v[2] + x[2] * v[3]) >> 16;
    uint8_t ink[4];
    LutInterpolate(*p->objects[0], c.r, c.g, c.b, ink);
    EXPECT_EQ(ink[0], expected) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(ink[3], expected);
  }
}

// ------------------------------------------------------------------- bands

constexpr uint32_t kWidth = 37;  // odd: a padding word per row, 3 bytes past the width in the planes
constexpr uint32_t kStride = (kWidth + 1) & ~1u, kRowBytes = (kWidth + 7) & ~7u, kRows = 64;

struct Band {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(size_t(kStride) * kRows, 0xFFFFFFu);
  std::vector<uint8_t> planes[5];
  int32_t flags[4] = {7, 7, 7, 7};
  Band() {
    for (auto& p : planes) p.assign(size_t(kRowBytes) * kRows, 0xEE);
  }
  uint32_t* Row(uint32_t y) { return pixels.data() + size_t(y) * kStride; }
  int32_t Convert(const ColorConversionRecord& rec, uint16_t kind, uint32_t bytes = UINT32_MAX) {
    return ZVCMRGBtoCMYK(kWidth, kRows, &rec, pixels.data(),
                         bytes == UINT32_MAX ? uint32_t(pixels.size() * 4) : bytes, planes[1].data(),
                         planes[2].data(), planes[3].data(), planes[4].data(), planes[0].data(), flags, kind);
  }
};

// Tags a run at x of n pixels the way the engine does.
void Tag(uint32_t* row, uint32_t x, uint32_t n) {
  if (n <= 3) {
    row[x] |= (n * 2) << 24;
  } else {
    row[x] |= 0x10u << 24;
    row[x + 1] = n;
  }
}

ColorConversionRecord RecordOf(const ColorSetupParams& p, uint32_t order = 0) {
  ColorConversionRecord r;
  r.order = order;
  for (int i = 0; i < 4; ++i) r.objects[i] = p.objects[i];
  return r;
}

TEST(ColourBand, WhiteRowsClassesAndTheBlackAndWhiteBand) {
  Params p = ColourJob(ColourData(ClassSpec()));
  Band band;
  // Row 0 white by bit 5; row 1 a run of 37 of class 0x40 (object 1); row 2
  // class 0x02 (no object has it: object 0).
  band.Row(0)[0] |= 0x20u << 24;
  for (uint32_t x = 0; x < kWidth; ++x) band.Row(1)[x] = 0x40102030u;
  Tag(band.Row(1), 0, kWidth);
  for (uint32_t x = 0; x < kWidth; ++x) band.Row(2)[x] = 0x41102030u;
  Tag(band.Row(2), 0, kWidth);
  for (uint32_t y = 3; y < kRows; ++y) band.Row(y)[0] |= 0x20u << 24;
  ASSERT_EQ(band.Convert(RecordOf(*p), IMMD_BAND_32), 0);
  for (int pl = 0; pl < 5; ++pl)
    for (uint32_t x = 0; x < kRowBytes; ++x) EXPECT_EQ(band.planes[pl][x], 0) << pl;
  uint8_t ink1[4], ink0[4];
  ConvertPixel(*p->objects[1], 0x30, 0x20, 0x10, ink1);
  ConvertPixel(*p->objects[0], 0x30, 0x20, 0x10, ink0);
  ASSERT_NE(ink0[0], ink1[0]);
  for (uint32_t x = 0; x < kWidth; ++x) {
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(band.planes[1 + k][kRowBytes + x], ink1[k]);
      EXPECT_EQ(band.planes[1 + k][2 * kRowBytes + x], ink0[k]);
    }
    EXPECT_EQ(band.planes[0][kRowBytes + x], 0);
    EXPECT_EQ(band.planes[0][2 * kRowBytes + x], 1);
  }
  // Past the width: no ink written; the attribute plane repeats the last class bit.
  EXPECT_EQ(band.planes[1][kRowBytes + kWidth], 0xEE);
  EXPECT_EQ(band.planes[0][2 * kRowBytes + kRowBytes - 1], 1);
  // Yellow, magenta, cyan, black; order 1: black, cyan, magenta, yellow.
  EXPECT_EQ(band.flags[0], ink0[2] || ink1[2] ? 0 : -1);
  EXPECT_EQ(band.flags[3], ink0[3] || ink1[3] ? 0 : -1);

  // A band with only white rows has no ink at all.
  Band white;
  for (uint32_t y = 0; y < kRows; ++y) white.Row(y)[0] |= 0x20u << 24;
  white.Convert(RecordOf(*p, 1), IMMD_BAND_32);
  for (int32_t f : white.flags) EXPECT_EQ(f, -1);

  // 0x900: one byte per pixel, the black plane inverted.
  Band mono;
  auto* bytes = reinterpret_cast<uint8_t*>(mono.pixels.data());
  for (uint32_t i = 0; i < kRowBytes * kRows; ++i) bytes[i] = uint8_t(i * 7);
  mono.Convert(RecordOf(*p, 1), IMMD_BAND_MONO, kRowBytes * kRows);
  for (uint32_t i = 0; i < kRowBytes * kRows; ++i) ASSERT_EQ(mono.planes[4][i], uint8_t(255 - uint8_t(i * 7)));
  EXPECT_EQ(mono.planes[0][0], p->objects[3]->ClassByte() & 1);
  EXPECT_EQ(mono.flags[0], 0);  // black first with order 1
  EXPECT_EQ(mono.flags[1], -1);
  EXPECT_EQ(mono.flags[2], -1);
  EXPECT_EQ(mono.flags[3], -1);
}

TEST(ColourBand, OneObjectKindsAndMissingObjects) {
  Params p = ColourJob(ColourData(ClassSpec()));
  Band band;
  for (uint32_t y = 0; y < kRows; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) band.Row(y)[x] = 0x80000000u | (x * 5) | (y << 8);  // class 0x80, single pixels
  uint8_t ink[4];
  band.Convert(RecordOf(*p), IMMD_BAND_GRAPHICS);
  ConvertPixel(*p->objects[1], 20, 3, 0, ink);
  EXPECT_EQ(band.planes[1][3 * kRowBytes + 4], ink[0]);
  band.Convert(RecordOf(*p), IMMD_BAND_32);
  ConvertPixel(*p->objects[2], 20, 3, 0, ink);
  EXPECT_EQ(band.planes[1][3 * kRowBytes + 4], ink[0]);
  // Object 1 absent: a 0x700 band converts nothing and has no ink.
  ColorConversionRecord rec = RecordOf(*p);
  rec.objects[1] = nullptr;
  band.Convert(rec, IMMD_BAND_GRAPHICS);
  for (int32_t f : band.flags) EXPECT_EQ(f, -1);
  EXPECT_EQ(band.planes[0][100], 0);
  // Missing arguments.
  EXPECT_EQ(ZVCMRGBtoCMYK(kWidth, kRows, nullptr, band.pixels.data(), 4, band.planes[1].data(), band.planes[2].data(),
                          band.planes[3].data(), band.planes[4].data(), band.planes[0].data(), band.flags,
                          IMMD_BAND_32),
            -1);
}

TEST(ColourBand, RunsAreClampedAtTheRowEndAndShortBandsAreNotOverread) {
  Params p = ColourJob(ColourData(ClassSpec()));
  Band band;
  for (uint32_t y = 0; y < kRows; ++y) {
    uint32_t* row = band.Row(y);
    for (uint32_t x = 0; x < kWidth; ++x) row[x] = 0x00203040u;
    // A run near the end claiming 100,000 pixels, another claiming 0.
    Tag(row, 0, 30);
    row[30] = 0x00405060u | (0x10u << 24);
    row[31] = 100000;
    if (y == 5) row[1] = 0;  // a length word of 0 counts as 1
  }
  // Only 10 rows handed over: the rest are not read.
  const uint32_t bytes = kStride * 4 * 10;
  ASSERT_EQ(band.Convert(RecordOf(*p), IMMD_BAND_32, bytes), 0);
  uint8_t ink[4];
  ConvertPixel(*p->objects[0], 0x60, 0x50, 0x40, ink);
  for (uint32_t x = 30; x < kWidth; ++x) EXPECT_EQ(band.planes[1][x], ink[0]);
  EXPECT_EQ(band.planes[1][kWidth], 0xEE);  // past the width: untouched
  for (uint32_t y = 10; y < kRows; ++y) EXPECT_EQ(band.planes[1][y * kRowBytes], 0);
}

// A reference walk: every pixel converted from the word that starts its run.
void Reference(const ColorSetupParams& p, Band& band, std::vector<uint8_t> (&out)[5], int32_t noInk[4]) {
  for (auto& o : out) o.assign(size_t(kRowBytes) * kRows, 0xEE);
  for (int k = 0; k < 4; ++k) noInk[k] = 1;
  for (uint32_t y = 0; y < kRows; ++y) {
    const uint32_t* row = band.Row(y);
    const size_t o = size_t(y) * kRowBytes;
    if (row[0] >> 29 & 1) {
      for (auto& pl : out) std::fill(pl.begin() + o, pl.begin() + o + kRowBytes, 0);
      continue;
    }
    uint32_t x = 0;
    uint8_t bit = 0;
    while (x < kWidth) {
      const uint32_t w = row[x];
      const uint8_t attr = w >> 24;
      uint32_t n = attr & 0x10 ? row[x + 1] : (attr >> 1) & 3;
      n = std::min(std::max(n, 1u), kWidth - x);
      const uint8_t cls = attr & 0xC1;
      ColorConversionObject* obj = p.objects[0];
      for (int i = 0; i < 3; ++i)
        if (p.objects[i]->ClassByte() == cls) {
          obj = p.objects[i];
          break;
        }
      uint8_t ink[4] = {};
      const uint32_t c = w & 0xFFFFFF;
      if (c == 0) {
        for (int k = 0; k < 4; ++k) ink[k] = obj->Table(k)[0];
      } else if (c != 0xFFFFFF) {
        ConvertPixel(*obj, c & 0xFF, (c >> 8) & 0xFF, c >> 16, ink);
      }
      for (uint32_t i = 0; i < n; ++i) {
        for (int k = 0; k < 4; ++k) {
          out[1 + k][o + x + i] = ink[k];
          if (ink[k]) noInk[k] = 0;
        }
        out[0][o + x + i] = attr & 1;
      }
      bit = attr & 1;
      x += n;
    }
    for (uint32_t i = kWidth; i < kRowBytes; ++i) out[0][o + i] = bit;
  }
}

TEST(ColourBand, RunsPixelReuseAndRowCopiesEqualAPixelByPixelWalk) {
  std::mt19937 rng(29);
  for (uint8_t grid : {9, 17}) {
    ColourDataSpec spec = ClassSpec(grid);
    Params p(new ColorSetupParams);
    p->colour = 1;
    p->gamma = 150;
    p->groups[0] = {{10, -20, 30, 4, -5, 6}, 1, 2, 110};
    p->groups[1] = {{-50, 50, -50, 0, 0, 0}, 2, 2, 90};
    p->groups[2] = {{0, 0, 0, 0, 0, 0}, 2, 3, 100};
    const Bytes t = ColourData(spec);
    ASSERT_TRUE(BuildColorObjects(p.get(), t.data(), uint32_t(t.size())));
    const uint32_t palette[] = {0x000000, 0xFFFFFF, 0x102030, 0x807060, 0x00FF00, 0x123456};
    const uint8_t classes[] = {0x00, 0x40, 0x80, 0x01, 0xC1, 0x41};
    for (int round = 0; round < 40; ++round) {
      Band band;
      for (uint32_t y = 0; y < kRows; ++y) {
        uint32_t* row = band.Row(y);
        const int how = int(rng() % 6);
        if (y > 0 && how < 2) {  // the row above again (or with one word changed)
          std::copy(row - kStride, row, row);
          if (how == 1) row[rng() % kWidth] ^= 0x000100;
          continue;
        }
        if (how == 2) {
          row[0] |= 0x20u << 24;
          continue;
        }
        for (uint32_t x = 0; x < kWidth;) {
          uint32_t n = 1 + rng() % (rng() % 2 ? 3 : 12);
          n = std::min(n, kWidth - x);
          const uint32_t colour = rng() % 3 ? palette[rng() % 6] : (rng() & 0xFFFFFF);
          const uint32_t word = colour | uint32_t(classes[rng() % 6]) << 24;
          for (uint32_t i = 0; i < n; ++i) row[x + i] = word;
          if (n >= 4 || (n > 1 && rng() % 4 == 0)) {
            row[x] |= 0x10u << 24;
            row[x + 1] = n;
          } else {
            row[x] |= (n * 2) << 24;
          }
          x += n;
        }
      }
      std::vector<uint8_t> expected[5];
      int32_t noInk[4];
      Reference(*p, band, expected, noInk);
      ASSERT_EQ(band.Convert(RecordOf(*p), IMMD_BAND_32), 0);
      for (int pl = 0; pl < 5; ++pl) ASSERT_EQ(band.planes[pl], expected[pl]) << "plane " << pl << " round " << round;
      const int order[4] = {2, 1, 0, 3};  // yellow, magenta, cyan, black
      for (int i = 0; i < 4; ++i) EXPECT_EQ(band.flags[i], noInk[order[i]] ? -1 : 0);
    }
  }
}

// The band sink's converter fills the context's plane n with the ink of plane
// id n (1 yellow, 2 magenta, 3 cyan, 4 black), so the flag it returns for
// descriptor i tells whether the plane that descriptor sends has ink, in
// either plane order. A red band has magenta and yellow but no cyan: with
// the planes paired wrongly the yellow plane would go out as empty.
TEST(ColourBand, TheBandSinkConverterPairsEachDescriptorWithItsInk) {
  Params p = ColourJob(ColourData(ClassSpec()));
  for (uint32_t planeOrder : {0u, 1u}) {
    SCOPED_TRACE("plane order " + std::to_string(planeOrder));
    zvout::DsplContext ctx;
    ctx.engineW = kWidth;
    ctx.rowBytes = kRowBytes;
    ctx.bandHeight = kRows;
    Band direct, viaContext;
    for (uint32_t y = 0; y < kRows; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) direct.Row(y)[x] = viaContext.Row(y)[x] = 0x000000FFu;  // red
    for (int i = 0; i < 5; ++i) ctx.plane[i] = viaContext.planes[i].data();
    for (int i = 0; i < 4; ++i) ctx.conversion.objects[i] = p->objects[i];
    ctx.planeOrder = planeOrder;
    const uint16_t ids[4] = {uint16_t(planeOrder ? 4 : 1), uint16_t(planeOrder ? 3 : 2), uint16_t(planeOrder ? 2 : 3),
                             uint16_t(planeOrder ? 1 : 4)};
    int32_t flags[4];
    ASSERT_TRUE(ConvertColourBand(&ctx, IMMD_BAND_32, reinterpret_cast<const uint8_t*>(viaContext.pixels.data()),
                                  uint32_t(viaContext.pixels.size() * 4), flags));
    direct.Convert(RecordOf(*p, planeOrder), IMMD_BAND_32);  // planes 1-4: cyan, magenta, yellow, black
    EXPECT_EQ(viaContext.planes[0], direct.planes[0]);
    EXPECT_EQ(viaContext.planes[1], direct.planes[3]) << "id 1: yellow";
    EXPECT_EQ(viaContext.planes[2], direct.planes[2]) << "id 2: magenta";
    EXPECT_EQ(viaContext.planes[3], direct.planes[1]) << "id 3: cyan";
    EXPECT_EQ(viaContext.planes[4], direct.planes[4]) << "id 4: black";
    for (int i = 0; i < 4; ++i) {
      const auto& plane = viaContext.planes[ids[i]];
      bool ink = false;  // over the band's pixels (the bytes past the width are not written)
      for (uint32_t y = 0; y < kRows; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) ink |= plane[size_t(y) * kRowBytes + x] != 0;
      EXPECT_EQ(flags[i], ink ? 0 : -1) << "descriptor " << i << " (plane id " << ids[i] << ")";
    }
    EXPECT_EQ(flags[planeOrder ? 3 : 0], 0) << "yellow has ink";
    EXPECT_EQ(flags[planeOrder ? 1 : 2], -1) << "cyan has none";
    // A monochrome job's context has no ink planes 1 to 3: no conversion.
    ctx.plane[1] = nullptr;
    EXPECT_FALSE(ConvertColourBand(&ctx, IMMD_BAND_32, reinterpret_cast<const uint8_t*>(viaContext.pixels.data()),
                                   uint32_t(viaContext.pixels.size() * 4), flags));
    for (auto& o : ctx.conversion.objects) o = nullptr;  // owned by p
  }
}

}  // namespace
