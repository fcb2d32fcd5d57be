// The renderer's integer arithmetic against values worked out by hand and
// against double-precision arithmetic, and Init's statuses.
#include <gtest/gtest.h>

#include <cmath>

#include <vector>

#include "resources/tests/modules.h"
#include "ui/jpeg/photoenhance.h"

namespace zvphoto {
namespace {

// The expected Lg values are the natural logarithm times 5000, rounded: ln 2 = 0.693147 gives
// 3466, ln 255 = 5.541264 gives 27706.
TEST(PhotoArithmetic, LogarithmAndExponentTable) {
  EXPECT_EQ(Lg(1), 0);
  EXPECT_EQ(Lg(2), 3466);
  EXPECT_EQ(Lg(3), 5493);
  EXPECT_EQ(Lg(5), 8047);
  EXPECT_EQ(Lg(7), 9730);
  EXPECT_EQ(Lg(255), 27706);
  uint8_t E[256];
  ExponentTable(100, E);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(E[i], i) << i;
  // Within 0.6 everywhere but four entries near the top (worst 0.63).
  int over = 0;
  // The 0.65 bound holds for each entry, while `over` keeps counting across all 101 exponents: at
  // most 4 of the 101 x 254 = 25,654 entries may be off by more than 0.6.
  for (int g = 50; g <= 150; ++g) {
    ExponentTable(g, E);
    for (int i = 1; i < 255; ++i) {
      const double d = std::fabs(E[i] - 255.45 * std::pow(i / 255.0, g / 100.0));
      EXPECT_LT(d, 0.65) << g << " " << i;
      over += d > 0.6;
    }
  }
  EXPECT_LE(over, 4);
  const int want[5] = {82, 97, 116, 97, 145};
  for (int mode = 0; mode < 5; ++mode) EXPECT_EQ(ModeExponent(mode, 122), want[mode]) << mode;
  // A mode outside 0..4 gets the exponent of modes 1 and 3.
  EXPECT_EQ(ModeExponent(9, 122), 97);
  EXPECT_EQ(ModeExponent(0, 200), 85);
}

TEST(PhotoArithmetic, CurvesOfTheModes) {
  // Curves are read from rows 1 to 3; row 0 is not looked at here.
  uint8_t c[4][256];
  ToneCurves(1, c);
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(c[k][64], 65);
    EXPECT_EQ(c[k][128], 132);
    EXPECT_EQ(c[k][192], 198);
    EXPECT_EQ(c[k][0], 0);
    EXPECT_EQ(c[k][255], 255);
  }
  ToneCurves(4, c);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(c[k][128], 95);
  // Mode 3 is the case where the rows part: curve 1 lifts the middle (128 to 162) and curve 3
  // lowers it (128 to 101).
  ToneCurves(3, c);
  EXPECT_EQ(c[1][128], 162);
  EXPECT_EQ(c[3][128], 101);
  EXPECT_EQ(c[1][192], 221);
  EXPECT_EQ(c[3][192], 174);
}

TEST(PhotoArithmetic, SplineThroughItsKnots) {
  const int64_t x[3] = {0, 192, 255}, y[3] = {0, 217, 255};
  EXPECT_EQ(Spline(x, y, 3, 0), 0);
  // The truncating divisions land a unit below the knots.
  EXPECT_NEAR(Spline(x, y, 3, 192), 217, 1);
  EXPECT_NEAR(Spline(x, y, 3, 255), 255, 1);
  // With its knots on the diagonal the spline must give back its argument, to within the same
  // unit.
  const int64_t yl[3] = {0, 192, 255};
  for (int a = 0; a <= 255; a += 17) EXPECT_NEAR(Spline(x, yl, 3, a), a, 1) << a;
}

TEST(PhotoArithmetic, BlurWeightsTextureCurveAndPalettes) {
  // The divisor n is the square of the weights' sum: 24 x 24 = 576, 11 x 11 = 121, 8 x 8 = 64. A
  // changed weight needs a new n. Strengths 7 and 10 share one kernel, whose centre weight is 0.
  const struct {
    int strength;
    int w[9];
    int n;
  } cases[] = {{0, {1, 2, 3, 4, 4, 4, 3, 2, 1}, 576}, {5, {1, 1, 1, 2, 1, 2, 1, 1, 1}, 121},
               {10, {1, 1, 1, 1, 0, 1, 1, 1, 1}, 64}, {7, {1, 1, 1, 1, 0, 1, 1, 1, 1}, 64}};
  for (const auto& c : cases) {
    int w[9], n;
    BlurWeights(c.strength, w, &n);
    for (int k = 0; k < 9; ++k) EXPECT_EQ(w[k], c.w[k]) << c.strength << " " << k;
    EXPECT_EQ(n, c.n);
  }
  // Strength 40: b = 409, f = 1,705, r = -(409 x 187 x 1705 / 1024) = -127,349.
  uint8_t T[256];
  TextureCurve(40, T);
  EXPECT_EQ(T[0], 0);
  EXPECT_EQ(T[74], 0);    // 74 x 1705 - 127349 < 0
  EXPECT_EQ(T[100], 42);  // (170500 - 127349) / 1024
  // (230 x 1705 - 127349) / 1024 = 258, held at 255.
  EXPECT_EQ(T[230], 255);

  uint8_t p[1024];
  BuildPalette(1, p);
  EXPECT_EQ(p[255 * 4 + 2], 224);  // red
  EXPECT_EQ(p[255 * 4 + 1], 224);
  EXPECT_EQ(p[255 * 4 + 0], 192);
  EXPECT_EQ(p[255 * 4 + 3], 0);
  BuildPalette(4, p);
  // Entry 255: e = (38 x 224 + 76 x 224 + 14 x 192) >> 7 = 220.
  EXPECT_EQ(p[255 * 4], 220);
  EXPECT_EQ(p[255 * 4 + 1], 220);
  EXPECT_EQ(p[255 * 4 + 2], 220);
  BuildPalette(3, p);
  EXPECT_EQ(p[255 * 4 + 2], 252);  // 220 + 32
  EXPECT_EQ(p[255 * 4 + 1], 220);
  // Blue is 16 below e here; at entry 0 the same step would go below zero, and the 0 expected
  // there rules out a wrap to 240.
  EXPECT_EQ(p[255 * 4 + 0], 204);
  EXPECT_EQ(p[0], 0);  // e = 0: blue 0, red 32
  EXPECT_EQ(p[2], 32);
}

TEST(PhotoEntry, InitAndProcessRefusals) {
  uint8_t px[12 * 4] = {};
  PhotoEnhanceImage im{4, 3, 24, 1, 8, 12, {}};
  void* st = nullptr;
  // These calls pass no module, which by itself gives 7, so the 13 and 4 expected here also show
  // that the arguments are checked before the textures are looked for.
  EXPECT_EQ(PhotoEnhanceInit(&im, nullptr, &st, nullptr), 13);
  EXPECT_EQ(PhotoEnhanceInit(&im, px, nullptr, nullptr), 13);
  PhotoEnhanceImage bad = im;
  bad.layout = 3;
  EXPECT_EQ(PhotoEnhanceInit(&bad, px, &st, nullptr), 4);
  // The unary plus turns each lambda into a plain function pointer, as the braced list needs one
  // element type. A stride of 11 is one byte short of 4 pixels x 3 bytes.
  for (auto f : {+[](PhotoEnhanceImage& i) { i.width = 0; }, +[](PhotoEnhanceImage& i) { i.height = -1; },
                 +[](PhotoEnhanceImage& i) { i.stride = 11; }}) {
    bad = im;
    f(bad);
    EXPECT_EQ(PhotoEnhanceInit(&bad, px, &st, nullptr), 13);
  }
  // No module with the textures: 7, and nothing handed out.
  EXPECT_EQ(PhotoEnhanceInit(&im, px, &st, nullptr), 7);
  EXPECT_EQ(st, nullptr);
  PhotoEnhanceSettings set{56, 1, 1, 0, 5, {}};
  EXPECT_EQ(PhotoEnhanceProcess(nullptr, &set, &im, px, nullptr), 13);
}

// Process over the textures of the built zvbmp.
TEST(PhotoEntry, ProcessWithTheModulesTextures) {
  HMODULE mod = zvtest::LoadDataModule("zvbmp");
  ASSERT_NE(mod, nullptr);
  // 140 columns are more than the 128 after which the fine texture repeats, so each row crosses
  // the wrap.
  const int W = 140, H = 3;
  // Builds the same colours for any layout: `pos` gives the byte offsets of red, green and blue in
  // a pixel. The spare fourth byte and the 4 bytes of row padding keep 0x5A, so a stray write can
  // be seen.
  auto picture = [&](int bytes, const int pos[3]) {
    std::vector<uint8_t> v(size_t(W * bytes + 4) * H, 0x5A);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        uint8_t* p = &v[size_t(y) * (W * bytes + 4) + size_t(x) * bytes];
        p[pos[0]] = uint8_t(x * 7 + y), p[pos[1]] = uint8_t(x * 3 + 50), p[pos[2]] = uint8_t(200 - x);
      }
    return v;
  };
  const struct {
    uint16_t layout;
    int bytes;
    int pos[3];
  } layouts[] = {{1, 3, {0, 1, 2}}, {2, 3, {2, 1, 0}}, {4, 4, {1, 2, 3}}, {8, 4, {2, 1, 0}}};
  const struct {
    int mode, effect, strength;
  } runs[] = {{-1, 0, 5}, {1, -1, 0}, {3, 1, 0}, {4, 2, 5}, {0, 3, 10}, {-1, 1, 5}, {2, 2, 0}};
  for (const auto& r : runs) {
    // One number names the run: mode 4, effect 2, strength 5 shows as 425, and mode -1, effect 0,
    // strength 5 as -95.
    SCOPED_TRACE(r.mode * 100 + r.effect * 10 + r.strength);
    std::vector<uint8_t> first;
    for (const auto& l : layouts) {
      // Process works in place, so each layout starts from a fresh picture and its own state.
      std::vector<uint8_t> px = picture(l.bytes, l.pos);
      const std::vector<uint8_t> before = px;
      PhotoEnhanceImage im{W, H, 24, l.layout, 8, W * l.bytes + 4, {}};
      void* st = nullptr;
      ASSERT_EQ(PhotoEnhanceInit(&im, px.data(), &st, mod), 0);
      PhotoEnhanceSettings set{56, 1, r.mode, r.effect, r.strength, {}};
      uint8_t pal[1024] = {};
      ASSERT_EQ(PhotoEnhanceProcess(st, &set, &im, px.data(), pal), 0);
      EXPECT_EQ(pal[255 * 4 + 3], 0);
      PhotoEnhanceFree(st);
      // With mode -1 and effect 0 the whole buffer must stay as it was, padding included, though
      // the strength is 5.
      if (r.mode == -1 && r.effect == 0) { EXPECT_TRUE(px == before); }
      // The corrected picture as R, G, B, the same in every layout; other bytes kept.
      std::vector<uint8_t> rgb;
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const uint8_t* p = &px[size_t(y) * (W * l.bytes + 4) + size_t(x) * l.bytes];
          for (int c = 0; c < 3; ++c) rgb.push_back(p[l.pos[c]]);
          if (l.bytes == 4) { EXPECT_EQ(p[l.layout == 4 ? 0 : 3], 0x5A); }
        }
      // The first layout's result is the reference for the other three; `first` starts empty again
      // in each run.
      if (first.empty()) first = rgb;
      EXPECT_TRUE(rgb == first) << l.layout;
    }
  }
  // The fine texture wraps at 128 columns: a flat picture takes the same
  // offset at columns 2 and 130.
  std::vector<uint8_t> flat(size_t(W) * 3 * H, 128);
  PhotoEnhanceImage im{W, H, 24, 1, 8, W * 3, {}};
  void* st = nullptr;
  ASSERT_EQ(PhotoEnhanceInit(&im, flat.data(), &st, mod), 0);
  PhotoEnhanceSettings tex{56, 1, -1, 2, 5, {}};
  ASSERT_EQ(PhotoEnhanceProcess(st, &tex, &im, flat.data(), nullptr), 0);
  for (int y = 0; y < H; ++y) EXPECT_EQ(flat[size_t(y) * W * 3 + 2 * 3], flat[size_t(y) * W * 3 + 130 * 3]);
  // Statuses: an effect outside -1..3 touches nothing; layouts 6 and 17.
  const std::vector<uint8_t> kept = flat;
  // The 7 is a mark that must survive. Mode 1 is in range, yet the bad effect keeps its correction
  // from the picture too, and the status is still 0.
  uint8_t pal[1024] = {7};
  PhotoEnhanceSettings odd{56, 1, 1, 9, 5, {}};
  EXPECT_EQ(PhotoEnhanceProcess(st, &odd, &im, flat.data(), pal), 0);
  EXPECT_TRUE(flat == kept);
  EXPECT_EQ(pal[0], 7);
  PhotoEnhanceImage other = im;
  // Layout 5 is refused as such with 6. Layout 2 is a valid one but differs from the layout 1 this
  // state was set up with, hence 17.
  other.layout = 5;
  EXPECT_EQ(PhotoEnhanceProcess(st, &tex, &other, flat.data(), pal), 6);
  other.layout = 2;
  EXPECT_EQ(PhotoEnhanceProcess(st, &tex, &other, flat.data(), pal), 17);
  // Starting again from `im` restores the layout, so the stride, 3 against the 420 bytes of a row,
  // is all that is wrong.
  other = im;
  other.stride = 3;
  EXPECT_EQ(PhotoEnhanceProcess(st, &tex, &other, flat.data(), pal), 13);
  PhotoEnhanceFree(st);
  // The module goes last, after the state that was set up from it has been freed.
  FreeLibrary(mod);
}

}  // namespace
}  // namespace zvphoto
