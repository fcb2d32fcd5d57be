// Colour correction: grey tables from cubic curves (the identity, end
// points, curves with flat ends that stop the slope at 0) checked against a
// model solved here in double precision; refusals; a table built once for
// the same curve; tables owned by the state level that made them; brushes
// through the table.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/mono/grey_table.h"
#include "engine/mono/mono_frame.h"
#include "engine/mono/mono_paint.h"
#include "engine/mono/rop_polarity.h"

using namespace zvmono;

namespace {

// y at x = u on the Bezier curve, by halving t in double precision.
int Model(const CorrectionCurve& c, int i) {
  const double u = i / 255.0;
  auto bez = [](double p0, double p1, double p2, double p3, double t) {
    const double s = 1 - t;
    return (s * s * s * p0 + 3 * s * s * t * p1 + 3 * s * t * t * p2 + t * t * t * p3) / 255.0;
  };
  auto byte = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
  if (u <= c.v[0] / 255.0) return byte(c.v[1]);
  if (u >= c.v[6] / 255.0) return byte(c.v[7]);
  double lo = 0, hi = 1;
  for (int k = 0; k < 60; ++k) {
    const double mid = (lo + hi) / 2;
    (bez(c.v[0], c.v[2], c.v[4], c.v[6], mid) < u ? lo : hi) = mid;
  }
  const double y = 255 * bez(c.v[1], c.v[3], c.v[5], c.v[7], (lo + hi) / 2);
  return static_cast<int>(std::fmin(255, std::fmax(0, std::trunc(y + 0.5))));
}

TEST(GreyTable, CurvesGiveTheTableOfTheModel) {
  struct Row {
    CorrectionCurve c;
    const char* what;
  } rows[] = {
      {{{0, 0, 85, 85, 170, 170, 255, 255}}, "identity"},
      {{{0, 40, 85, 100, 170, 200, 255, 255}}, "first point (0, 40)"},
      {{{0, 255, 85, 170, 170, 85, 255, 0}}, "inverting"},
      {{{30, 0, 30, 128, 200, 255, 200, 255}}, "x0 = x1 and x2 = x3: slope 0 at both ends"},
      {{{0, 0, 255, 0, 255, 255, 255, 255}}, "x1 = x2 = x3"},
      {{{50, 10, 60, 20, 180, 240, 220, 250}}, "inner range"},
      {{{-40, -30, 100, 300, 120, 100, 255, 290}}, "values outside the square clamped"},
  };
  for (const Row& r : rows) {
    ASSERT_TRUE(curveUsable(r.c)) << r.what;
    uint8_t t[256];
    buildGreyTable(r.c, nullptr, t);
    for (int i = 0; i < 256; ++i) ASSERT_NEAR(t[i], Model(r.c, i), 1) << r.what << " entry " << i;
  }
  uint8_t t[256];
  buildGreyTable(rows[0].c, nullptr, t);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i);
  buildGreyTable(rows[1].c, nullptr, t);
  EXPECT_EQ(t[0], 40);
  EXPECT_EQ(t[255], 255);
}

TEST(GreyTable, UnusableCurvesAreRefused) {
  const CorrectionCurve bad[] = {
      {{0, 0, 85, 85, 170, 170, 256, 255}},   // x3 = 256
      {{100, 0, 50, 85, 170, 170, 255, 255}},  // x0 > x1
      {{0, 0, 200, 85, 170, 170, 255, 255}},   // x1 > x2
      {{0, 0, 85, 85, 250, 170, 240, 255}},    // x2 > x3
      {{90, 0, 90, 85, 90, 170, 90, 255}},     // x0 = x3
  };
  for (const auto& c : bad) EXPECT_FALSE(curveUsable(c));
}

uint8_t g_cells[16] = {0, 128, 32, 160, 192, 64, 224, 96, 48, 176, 16, 144, 240, 112, 208, 80};

int32_t Ignore(uint16_t, uint16_t, void*, uint32_t, void*, int32_t*) { return 0; }

struct Engine {
  ImmdMonoScreen matrix{4, 4, 0, g_cells};
  uint8_t initial[256];
  ImmdMonoInitInfo info{&Ignore, nullptr, 0, 0x10, 600, 0, 0, 0, nullptr, &matrix, 64, 1 << 20, 4};
  ImmdPageGeometry geometry{255, 63, 32};
  ImmdEngine* e = nullptr;
  explicit Engine(bool withInitial) {
    for (int i = 0; i < 256; ++i) initial[i] = static_cast<uint8_t>(255 - i);
    if (withInitial) info.screenData = initial;
    e = MonoInit(&info, &geometry);
    EXPECT_EQ(MonoNewPage(0, e), 0);
    const int32_t unit[6] = {1, 0, 0, 1, 0, 0};
    EXPECT_EQ(immd::IMMDSetMatrix(unit, e), 0);
  }
  const uint8_t* Initial() { return MonoStateOf(e)->initialTable; }
  ~Engine() { MonoEnd(e); }
  const uint8_t* Table() { return MonoStateOf(e)->greyTable; }
};

TEST(GreyTable, StateLevelsOwnTheirTables) {
  Engine g(false);
  const CorrectionCurve lift{{0, 40, 85, 100, 170, 200, 255, 255}};
  const CorrectionCurve flat{{30, 0, 30, 128, 200, 255, 200, 255}};
  EXPECT_EQ(g.Table(), nullptr);
  const CorrectionCurve bad{{0, 0, 85, 85, 170, 170, 256, 255}};
  EXPECT_EQ(MonoSetColorCorrection(bad.v, g.e), IMMD_BAD_ARGUMENT);
  ASSERT_EQ(MonoSetColorCorrection(lift.v, g.e), 0);
  const uint8_t* base = g.Table();
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base[0], 40);
  // The same curve again keeps the table; a refused one too.
  ASSERT_EQ(MonoSetColorCorrection(lift.v, g.e), 0);
  EXPECT_EQ(g.Table(), base);
  EXPECT_EQ(MonoSetColorCorrection(bad.v, g.e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(g.Table(), base);
  // A pushed state uses its parent's table until it makes its own, which
  // its pop frees (the sanitizer build sees a leak or a double free).
  ASSERT_EQ(immd::IMMDPushGState(g.e), 0);
  EXPECT_EQ(g.Table(), base);
  ASSERT_EQ(MonoSetColorCorrection(flat.v, g.e), 0);
  EXPECT_NE(g.Table(), base);
  EXPECT_EQ(g.Table()[0], 0);
  ASSERT_EQ(immd::IMMDPushGState(g.e), 0);
  ASSERT_EQ(MonoSetColorCorrection(nullptr, g.e), 0);  // the initial table: none
  EXPECT_EQ(g.Table(), nullptr);
  ASSERT_EQ(MonoPopGState(g.e), 0);
  EXPECT_EQ(g.Table()[0], 0);
  ASSERT_EQ(MonoPopGState(g.e), 0);
  EXPECT_EQ(g.Table(), base);
  // The brush reads the grey through the table: grey 0 maps to 40.
  ASSERT_EQ(MonoSetLogicalFunc(convertRop(0xF0), g.e), 0);
  ASSERT_EQ(immd::IMMDRectPath(0, 0, 10, 10, g.e), 0);
  ASSERT_EQ(MonoFill(1, g.e), 0);
  EXPECT_EQ(MonoStateOf(g.e)->paint.ps.fill.id, 0x8000 + 40);
  EXPECT_EQ(MonoClosePage(g.e), 0);
  // The next page starts from the initial table.
  ASSERT_EQ(MonoNewPage(0, g.e), 0);
  EXPECT_EQ(g.Table(), nullptr);
}

TEST(GreyTable, TheInitialTableFeedsTheCurve) {
  // With an initial table the curve's input for entry i is initial[i].
  Engine g(true);
  ASSERT_NE(g.Initial(), nullptr);
  EXPECT_EQ(g.Table(), g.Initial());
  const CorrectionCurve identity{{0, 0, 85, 85, 170, 170, 255, 255}};
  ASSERT_EQ(MonoSetColorCorrection(identity.v, g.e), 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(g.Table()[i], 255 - i) << i;
  ASSERT_EQ(MonoSetColorCorrection(nullptr, g.e), 0);
  EXPECT_EQ(g.Table(), g.Initial());
}

TEST(GreyTable, FailuresKeepThePreviousTable) {
  const CorrectionCurve lift{{0, 40, 85, 100, 170, 200, 255, 255}};
  const CorrectionCurve flat{{30, 0, 30, 128, 200, 255, 200, 255}};
  bool done = false;
  for (int64_t budget = 0; budget < 2000 && !done; ++budget) {
    Engine g(false);
    ASSERT_EQ(MonoSetColorCorrection(lift.v, g.e), 0);
    const uint8_t* before = g.Table();
    ASSERT_EQ(immd::IMMDPushGState(g.e), 0);
    g.e->heap.FailAfter(budget);
    const ImmdStatus st = MonoSetColorCorrection(flat.v, g.e);
    g.e->heap.FailAfter(-1);
    if (st == IMMD_NO_MEMORY) {
      EXPECT_EQ(g.Table(), before);
      continue;
    }
    ASSERT_EQ(st, 0);
    EXPECT_EQ(g.Table()[0], 0);
    done = true;
  }
  EXPECT_TRUE(done);
}

}  // namespace
