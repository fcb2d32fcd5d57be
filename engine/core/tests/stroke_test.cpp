// Stroking: vector lengths, the round pen, thin lines, caps and joins at small
// widths, miter against bevel, dash cursors and their merging, backward
// segments, degenerate input and failing allocations.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/batching.h"
#include "engine/core/path.h"
#include "engine/core/stroke.h"
#include "engine/core/tests/stroke_page.h"
#include "engine/host/band_renderer.h"

namespace {

using immd::fixedVectorLength;

constexpr int W = 200, H = 120, B = 64;

using stroke_page::Collect;
using stroke_page::Page;

// An engine with an open page under the identity matrix, black paint.
struct Engine {
  Page page{W, H, B};
  ImmdEngine* e = nullptr;
  explicit Engine(uint32_t options = 0) {
    e = stroke_page::OpenPage(&page, options);
    if (!e) return;
    const uint32_t black = 0;
    EXPECT_EQ(immd::IMMDSetColor(&black, 0, e), 0);
  }
  ~Engine() {
    if (e) immd::IMMDEnd(e);
  }
  void Pen(int32_t width, uint16_t cap, uint16_t join, int32_t miter = 10) {
    EXPECT_EQ(immd::IMMDSetLineWidth(width, e), 0);
    EXPECT_EQ(immd::IMMDSetLineCap(cap, e), 0);
    EXPECT_EQ(immd::IMMDSetLineJoin(join, e), 0);
    EXPECT_EQ(immd::IMMDSetMiterLimit(miter, e), 0);
  }
  void Poly(std::vector<int32_t> pts, bool close = false) {
    ASSERT_EQ(immd::IMMDMoveTo(pts[0], pts[1], e), 0);
    if (pts.size() > 2) {
      ASSERT_EQ(immd::IMMDLinesTo(pts.data() + 2, static_cast<uint32_t>(pts.size() / 2 - 1), e), 0);
    }
    if (close) {
      ASSERT_EQ(immd::IMMDClosePath(e), 0);
    }
  }
  ImmdStatus Stroke() { return immd::IMMDStroke(e); }
  Page& Finish() {
    EXPECT_EQ(immd::IMMDClosePage(e), 0);
    immd::IMMDEnd(e);
    e = nullptr;
    return page;
  }
};

Page Render(const std::function<void(Engine&)>& draw, uint32_t options = 0) {
  Engine k(options);
  draw(k);
  return k.Finish();
}

// ------------------------------------------------------------ vector length

TEST(StrokeVectorLength, WorkedValuesAndAccuracy) {
  struct Row {
    int32_t x, y;
    uint32_t want;
  };
  const Row rows[] = {
      {3 * 65536, 4 * 65536, 327680}, {65536, 65536, 92682}, {0, -7, 7},          {-7, 0, 7},
      {-3 * 65536, 4 * 65536, 327680}, {4 * 65536, -3 * 65536, 327680}, {0, 0, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(fixedVectorLength(r.x, r.y), r.want) << r.x << ", " << r.y;
  // Within a few parts in a hundred thousand of the true length, over the
  // whole 16.16 range, and never a crash at the extremes.
  uint32_t seed = 12345;
  for (int i = 0; i < 2000; ++i) {
    seed = seed * 1103515245u + 12345u;
    const int32_t x = static_cast<int32_t>(seed) >> (seed % 24);
    seed = seed * 1103515245u + 12345u;
    const int32_t y = static_cast<int32_t>(seed) >> (seed % 24);
    const double exact = std::hypot(static_cast<double>(x), static_cast<double>(y));
    if (exact >= 4294967295.0) continue;
    EXPECT_NEAR(fixedVectorLength(x, y), exact, exact * 4e-5 + 2) << x << ", " << y;
  }
  (void)fixedVectorLength(INT32_MIN, INT32_MIN);
  (void)fixedVectorLength(INT32_MIN, 1);
  (void)fixedVectorLength(INT32_MAX, INT32_MIN);
}

// The flatness test of curves asks only whether the length is below a
// limit: the answer must be the vectoring steps' answer, most of all for
// vectors whose length is within rounding of the limit.
TEST(StrokeVectorLength, BelowGivesTheStepsAnswer) {
  const uint32_t limits[] = {0, 1, 2, 17, 0x8000, 0xFFFF, 0x10000, 0x10001, 0x4C000, 1u << 24, 0x7FFFFFFF, 0xFFFFFFFF};
  uint32_t seed = 777;
  auto next = [&]() { return seed = seed * 1103515245u + 12345u; };
  size_t near = 0;
  for (const uint32_t lim : limits) {
    for (int i = 0; i < 4000; ++i) {
      // Lengths from a fifth of the limit to five times it, most within a
      // part in a thousand of it, every direction.
      const double spread = (i % 4 == 0) ? 2.0 : (i % 4 == 1 ? 1e-3 : 1e-5);
      const double u = (next() / 4294967296.0) * 2 - 1;
      const double len = std::max(0.0, lim * std::exp(u * spread * (spread > 1 ? 0.8 : 1)) + (static_cast<int32_t>(next() % 9) - 4));
      const double a = next() / 4294967296.0 * 6.283185307179586;
      const double fx = std::clamp(std::round(len * std::cos(a)), -2147483647.0, 2147483647.0);
      const double fy = std::clamp(std::round(len * std::sin(a)), -2147483647.0, 2147483647.0);
      const int32_t x = static_cast<int32_t>(fx), y = static_cast<int32_t>(fy);
      const uint32_t steps = fixedVectorLength(x, y);
      if (steps + 64 > lim && steps < lim + 64ull) ++near;
      ASSERT_EQ(immd::fixedVectorLengthBelow(x, y, lim), steps < lim) << x << ", " << y << " limit " << lim;
    }
    // Along the axes and the diagonal, at the limit and one either side.
    for (const int64_t d : {-1, 0, 1}) {
      const int64_t v = std::clamp<int64_t>(static_cast<int64_t>(lim) + d, 0, 0x7FFFFFFF);
      const int32_t w = static_cast<int32_t>(v), h = static_cast<int32_t>(v * 46341 / 65536);
      for (const auto& [x, y] : {std::pair{w, 0}, std::pair{0, -w}, std::pair{-h, h}, std::pair{h, -h}})
        EXPECT_EQ(immd::fixedVectorLengthBelow(x, y, lim), fixedVectorLength(x, y) < lim) << x << ", " << y;
    }
  }
  EXPECT_GT(near, 1000u);  // the table reaches the limit itself
}

// ------------------------------------------------------------ round pen

TEST(StrokeRoundPen, CircleSlicesAreSymmetricAndRound) {
  for (int32_t R : {0, 1, 4, 8, 13, 40, 200}) {
    std::vector<int32_t> t(2 * (2 * R + 8));
    int32_t widest = -1;
    const int32_t n = immd::buildCircleSpans(R, t.data(), static_cast<int32_t>(t.size() / 2), &widest);
    SCOPED_TRACE(R);
    ASSERT_EQ(n % 2, 1);
    const int32_t k = (n + 1) / 2;
    EXPECT_EQ(t[1], 2 * R);  // top
    EXPECT_EQ(t[2 * (k - 1) + 1], 0);
    EXPECT_EQ(t[2 * (k - 1)], 2 * R);  // widest at the middle
    EXPECT_EQ(widest, 2 * R);
    for (int32_t i = 0; i < n; ++i) {
      // Mirror image about y = 0, y strictly falling, on the circle.
      EXPECT_EQ(t[2 * i], t[2 * (n - 1 - i)]);
      EXPECT_EQ(t[2 * i + 1], -t[2 * (n - 1 - i) + 1]);
      if (i) {
        EXPECT_LT(t[2 * i + 1], t[2 * (i - 1) + 1]);
      }
      if (i && i < k) {
        EXPECT_GE(t[2 * i], t[2 * (i - 1)]);
      }
      const double r = std::hypot(t[2 * i], t[2 * i + 1]) / 2;
      EXPECT_NEAR(r, R, 1.0);
    }
  }
}

// Round caps are the pen of the device half width: after a change of scale
// the same line width gives a bigger dot, not the pen kept from before.
TEST(StrokeRoundPen, TablesFollowTheScale) {
  Page p = Render([](Engine& k) {
    k.Pen(6, 1, 2);
    k.Poly({20, 30, 20, 30});  // a dot: zero length under option 0x2000
    EXPECT_EQ(k.Stroke(), 0);
    EXPECT_EQ(immd::IMMDSetScale(2.0f, k.e), 0);
    k.Poly({40, 15, 40, 15});  // device (80, 30)
    EXPECT_EQ(k.Stroke(), 0);
  }, IMMD_OPT_ZERO_SEGMENTS);
  // Radius 3 at (20, 30), radius 6 at (80, 30).
  EXPECT_TRUE(p.Ink(22, 30));
  EXPECT_FALSE(p.Ink(24, 30));
  EXPECT_TRUE(p.Ink(85, 30));
  EXPECT_TRUE(p.Ink(80, 35));
  EXPECT_FALSE(p.Ink(87, 30));
  EXPECT_NEAR(p.Count(), M_PI * 9 + M_PI * 36, 14);
}

// Under a rotation that is not a quarter turn there is no circle table; the
// round cap is the image of the user-space circle.
TEST(StrokeRoundPen, RoundCapsUnderRotation) {
  Page p = Render([](Engine& k) {
    const int32_t rot[6] = {3, 4, -4, 3, 100, 60};  // 5 x rotation
    EXPECT_EQ(immd::IMMDSetMatrix(rot, k.e), 0);
    EXPECT_EQ(immd::IMMDSetScale(0.2f, k.e), 0);
    k.Pen(20, 1, 2);
    k.Poly({0, 0, 50, 0});  // from (100, 60) to (130, 100)
    EXPECT_EQ(k.Stroke(), 0);
  });
  // Behind the start and past the end, on the line's axis: inside the caps.
  EXPECT_TRUE(p.Ink(100 - 5, 60 - 7));
  EXPECT_TRUE(p.Ink(130 + 5, 100 + 6));
  EXPECT_FALSE(p.Ink(100 - 8, 60 - 11));
}

// ------------------------------------------------------------ thin lines

// A line of device width one is a one-pixel ribbon across its minor axis,
// without caps: one pixel per column from (0.5, 0.5) to (10.5, 3.5).
TEST(StrokeThin, DiagonalRibbon) {
  Page p = Render([](Engine& k) {
    EXPECT_EQ(immd::IMMDSetScale(0.5f, k.e), 0);
    k.Pen(2, 2, 2);  // device width 1, square caps (none for thin lines)
    k.Poly({1, 1, 21, 7});
    EXPECT_EQ(k.Stroke(), 0);
  });
  std::string want;
  for (int y = 0; y <= 5; ++y) {
    for (int x = 0; x <= 12; ++x) {
      bool in = false;
      if (x >= 1 && x <= 10) {
        const double c = 0.5 + 0.3 * (x - 0.5);
        in = y >= c - 0.5 && y < c + 0.5;
      }
      want += in ? '#' : '.';
    }
    want += '\n';
  }
  EXPECT_EQ(p.Rows(0, 0, 12, 5), want);
  EXPECT_EQ(p.Count(), 10);
}

TEST(StrokeThin, NoJoinsNoCaps) {
  // A thin polyline is the same with every cap and join.
  Page ref = Render([](Engine& k) {
    k.Pen(1, 0, 1);
    k.Poly({10, 10, 60, 30, 20, 80, 90, 90});
    EXPECT_EQ(k.Stroke(), 0);
  });
  for (uint16_t cap = 0; cap < 3; ++cap)
    for (uint16_t join = 0; join < 4; ++join) {
      Page p = Render([&](Engine& k) {
        k.Pen(1, cap, join);
        k.Poly({10, 10, 60, 30, 20, 80, 90, 90});
        EXPECT_EQ(k.Stroke(), 0);
      });
      EXPECT_TRUE(p == ref) << "cap " << cap << " join " << join;
    }
  EXPECT_GT(ref.Count(), 150);
}

// ------------------------------------------------------------ caps

TEST(StrokeCaps, WidthTwo) {
  struct Row {
    uint16_t cap;
    const char* rows;  // columns 8..22, rows 8..11
  };
  const Row rows[] = {
      {0, "...............\n"
          "..##########...\n"
          "..##########...\n"
          "...............\n"},
      {2, "...............\n"
          ".############..\n"
          ".############..\n"
          "...............\n"},
  };
  for (const Row& r : rows) {
    Page p = Render([&](Engine& k) {
      k.Pen(2, r.cap, 2);
      k.Poly({10, 10, 20, 10});
      EXPECT_EQ(k.Stroke(), 0);
    });
    EXPECT_EQ(p.Rows(8, 8, 22, 11), r.rows) << "cap " << r.cap;
  }
  // Round: a dot of radius one at each end, nothing further out.
  Page p = Render([](Engine& k) {
    k.Pen(2, 1, 2);
    k.Poly({10, 10, 20, 10});
    EXPECT_EQ(k.Stroke(), 0);
  });
  EXPECT_TRUE(p.Ink(9, 10) || p.Ink(9, 9));
  EXPECT_TRUE(p.Ink(20, 10) || p.Ink(20, 9));
  for (int y = 0; y < 20; ++y) {
    EXPECT_FALSE(p.Ink(8, y));
    EXPECT_FALSE(p.Ink(22, y));
  }
}

// A butt-capped line of width w along y = 10 covers the rows 10 - w/2 <= y <
// 10 + w/2 and, from x 4 to 20, the columns 4 to 19; the same turned for a
// vertical line. The graphics interface's rasteriser (the banding mode's)
// is held to the same pixels.
TEST(StrokeCaps, ButtWidthsOneToSevenAboutTheLine) {
  for (int32_t width = 1; width <= 7; ++width) {
    for (bool vertical : {false, true}) {
      Page p = Render([&](Engine& k) {
        k.Pen(width, 0, 2);
        k.Poly(vertical ? std::vector<int32_t>{10, 4, 10, 20} : std::vector<int32_t>{4, 10, 20, 10});
        EXPECT_EQ(k.Stroke(), 0);
      });
      const int first = 10 - width / 2, last = 10 + (width - 1) / 2;
      for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
          const int along = vertical ? y : x, across = vertical ? x : y;
          const bool in = along >= 4 && along < 20 && across >= first && across <= last;
          ASSERT_EQ(p.Ink(x, y), in) << "width " << width << (vertical ? " vertical " : " ") << x << "," << y;
        }
    }
  }
}

// ------------------------------------------------------------ joins

TEST(StrokeJoins, MiterAgainstBevel) {
  auto corner = [](uint16_t join, int32_t limit) {
    return Render([&](Engine& k) {
      k.Pen(10, 0, join, limit);
      k.Poly({50, 50, 100, 50, 100, 100});
      EXPECT_EQ(k.Stroke(), 0);
    });
  };
  const Page miter = corner(2, 10), bevel = corner(1, 10), limit1 = corner(2, 1);
  // The outer corner of a right angle: square under the miter, cut under the
  // bevel; miter limit 1 turns every join into a bevel.
  EXPECT_TRUE(miter.Ink(104, 45));
  EXPECT_FALSE(bevel.Ink(104, 45));
  EXPECT_TRUE(bevel.Ink(101, 47));
  EXPECT_TRUE(limit1 == bevel);
  EXPECT_FALSE(miter == bevel);

  // A turn with a ten-degree interior angle: the miter would reach half
  // width / sin 5 degrees, over ten half widths, so it is a bevel.
  auto sharp = [](uint16_t join) {
    return Render([&](Engine& k) {
      k.Pen(8, 0, join, 10);
      // From (20, 60) to (180, 60) and back at ten degrees.
      k.Poly({20, 60, 180, 60, 20, 60 - 28});
      EXPECT_EQ(k.Stroke(), 0);
    });
  };
  EXPECT_TRUE(sharp(2) == sharp(1));
  // At 90 degrees with limit 2 the miter is drawn without a length test.
  EXPECT_TRUE(corner(2, 2) == miter);
}

TEST(StrokeJoins, RoundZeroAndThreeAgreeCollinearHasNone) {
  auto path = [](uint16_t join, std::vector<int32_t> pts) {
    return Render([&](Engine& k) {
      k.Pen(12, 0, join);
      k.Poly(pts);
      EXPECT_EQ(k.Stroke(), 0);
    });
  };
  const std::vector<int32_t> zig = {20, 100, 60, 20, 100, 90, 180, 40};
  EXPECT_TRUE(path(0, zig) == path(3, zig));
  EXPECT_FALSE(path(3, zig) == path(1, zig));
  // Straight on: no join of any kind, the same pixels as one segment.
  const Page one = path(2, {20, 60, 180, 60});
  for (uint16_t j = 0; j < 4; ++j) EXPECT_TRUE(path(j, {20, 60, 100, 60, 180, 60}) == one) << j;
}

// Join style 0 is rewritten to 3 in the graphics state at the first join.
TEST(StrokeJoins, StyleZeroBecomesThree) {
  Engine k;
  k.Pen(8, 0, 0);
  k.Poly({10, 10, 50, 10, 50, 50});
  EXPECT_EQ(k.Stroke(), 0);
  EXPECT_EQ(immd::Top(k.e)->lineJoin, 3);
}

// ------------------------------------------------------------ dashes

// The pieces of one dash walk along a horizontal outline of the given
// length, from a cursor set by IMMDSetLineDash.
struct Walk {
  std::vector<immd::DashPiece> pieces;
  uint32_t index;
  int16_t on;
  double rem;
  int32_t caps;
  int16_t join;
};

Walk WalkOnce(Engine& k, std::vector<int32_t> dash, uint32_t offset, double length, bool open = true,
              double x0 = 10) {
  EXPECT_EQ(immd::IMMDSetLineDash(dash.data(), static_cast<uint32_t>(dash.size()), offset, k.e), 0);
  k.Poly({0, 0, 1, 0});  // StrokePath needs a path; only the walk is used
  immd::Stroker s(k.e);
  const immd::ImmdGState& g = *immd::Top(k.e);
  s.dashed = true;
  s.wide = true;
  s.recordPieces = true;
  s.halfWidth = 1;
  s.dashIndex = g.dashStart;
  s.dashOn = g.dashStartOn;
  s.dashCount = g.dashCount;
  s.dashRem = g.dashRemaining;
  s.dashRemFixed = g.dashRemainingFixed;
  s.capCode = open ? 2 : 1;
  immd::SegmentOutline o{};
  o.mode = 0;
  o.p0x = x0;
  o.p0y = 10;
  o.p1x = x0 + length;
  o.p1y = 10;
  o.ny = -1;
  EXPECT_EQ(s.DashWalk(o), 0);
  Walk w{s.pieces, s.dashIndex, s.dashOn, s.dashRem, s.capCode, s.joinFlag};
  immd::EmptyPath(k.e);
  return w;
}

TEST(StrokeDash, CursorFromOffset) {
  Engine k;
  struct Row {
    std::vector<int32_t> dash;
    uint32_t offset;
    uint32_t index;
    int16_t on;
    float rem;
  };
  const Row rows[] = {
      {{3, 2}, 0, 0, 1, 0.0f},  // index 0, on, nothing left: the next element in full
      {{3, 2}, 3, 0, 0, 2.0f},  // equal to the first: the second (off) at its full length
      {{3, 2}, 1, 1, 1, 2.0f},  // inside the first
      {{3, 2}, 11, 1, 1, 2.0f}, // modulo the pattern length
      {{3, 2, 1}, 5, 0, 1, 1.0f},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(immd::IMMDSetLineDash(r.dash.data(), static_cast<uint32_t>(r.dash.size()), r.offset, k.e), 0);
    const immd::ImmdGState& g = *immd::Top(k.e);
    EXPECT_EQ(g.dashStart, r.index) << r.offset;
    EXPECT_EQ(g.dashStartOn, r.on) << r.offset;
    EXPECT_EQ(g.dashRemaining, r.rem) << r.offset;
  }
  // Negative elements and patterns without length are refused.
  const int32_t bad1[2] = {3, -1}, bad2[2] = {0, 0};
  EXPECT_EQ(immd::IMMDSetLineDash(bad1, 2, 0, k.e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(immd::IMMDSetLineDash(bad2, 2, 0, k.e), IMMD_BAD_ARGUMENT);
}

// [3, 2, 1]: on 3, off 2, on 1, then on 3 again; the 1 and the following 3
// form one dash of 4 with no caps between them.
TEST(StrokeDash, OddPatternMerges) {
  Engine k;
  const Walk w = WalkOnce(k, {3, 2, 1}, 0, 15);
  struct Want {
    double len;
    int16_t on, caps;
  };
  const Want want[] = {{3, 1, 2}, {2, 0, 2}, {1, 1, 0}, {3, 1, 1}, {2, 0, 1}, {1, 1, 0}, {3, 1, 1}};
  ASSERT_EQ(w.pieces.size(), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_EQ(w.pieces[i].lengthFixed, static_cast<int64_t>(want[i].len * 65536)) << i;
    EXPECT_EQ(w.pieces[i].on, want[i].on) << i;
    if (want[i].on) {
      EXPECT_EQ(w.pieces[i].caps, want[i].caps) << i;
    }
  }
  // The walk ends exactly at the end of an element in the middle of the
  // pattern: the dash is closed there (no join), the next element is off.
  EXPECT_EQ(w.join, 0);
  EXPECT_EQ(w.on, 0);
  EXPECT_EQ(w.rem, 0.0);
  EXPECT_EQ(w.index, 1u);
  // Even patterns cap every dash at both ends.
  Engine k2;
  const Walk v = WalkOnce(k2, {3, 2}, 0, 10);
  for (const immd::DashPiece& p : v.pieces)
    if (p.on) {
      EXPECT_EQ(p.caps, 2);
    }
}

// A dash that runs past the end of a segment leaves the rest in the cursor,
// and a segment drawn towards smaller x gives the same pieces and cursor.
TEST(StrokeDash, CursorRunsOnAndBackwardSegments) {
  Engine k1, k2;
  const Walk fwd = WalkOnce(k1, {10, 5}, 0, 22);
  const Walk back = WalkOnce(k2, {10, 5}, 0, -22, true, 100);
  EXPECT_EQ(fwd.index, back.index);
  EXPECT_EQ(fwd.on, back.on);
  EXPECT_EQ(fwd.rem, back.rem);
  EXPECT_EQ(fwd.rem, 3.0);  // 22 = 10 + 5 + 7 of the second dash
  EXPECT_EQ(fwd.on, 1);
  EXPECT_EQ(fwd.join, 1);
  ASSERT_EQ(fwd.pieces.size(), back.pieces.size());
  for (size_t i = 0; i < fwd.pieces.size(); ++i) {
    EXPECT_EQ(fwd.pieces[i].lengthFixed, back.pieces[i].lengthFixed);
    EXPECT_EQ(fwd.pieces[i].caps, back.pieces[i].caps);
  }
  // On the page: a backward line shows the dashes measured from its start.
  Page p = Render([](Engine& k) {
    k.Pen(2, 0, 2);
    const int32_t d[2] = {10, 5};
    EXPECT_EQ(immd::IMMDSetLineDash(d, 2, 0, k.e), 0);
    k.Poly({100, 10, 20, 10});
    EXPECT_EQ(k.Stroke(), 0);
  });
  std::string want;
  for (int x = 15; x <= 105; ++x) {
    const int from = 100 - x;  // distance from the start, pixel x covers (x, x + 1)
    bool in = false;
    if (x >= 20 && x < 100) in = ((from - 1) % 15 + 15) % 15 < 10;
    want += in ? '#' : '.';
  }
  std::string got;
  for (int x = 15; x <= 105; ++x) got += p.Ink(x, 10) ? '#' : '.';
  EXPECT_EQ(got, want);
}

TEST(StrokeDash, SubpathsRestartAtTheOffset) {
  Page p = Render([](Engine& k) {
    k.Pen(2, 0, 2);
    const int32_t d[2] = {7, 4};
    EXPECT_EQ(immd::IMMDSetLineDash(d, 2, 3, k.e), 0);
    k.Poly({10, 10, 150, 10});
    k.Poly({10, 30, 150, 30});
    EXPECT_EQ(k.Stroke(), 0);
  });
  for (int x = 0; x < W; ++x) EXPECT_EQ(p.Ink(x, 10), p.Ink(x, 30)) << x;
  // The cursor in the graphics state is not moved by a stroke.
}

// A closed rectangle whose last dash runs through the start point gets a
// join there: the corner is mitred, not two capped dash ends.
TEST(StrokeDash, ClosedRectangleJoinsAtTheStart) {
  Page p = Render([](Engine& k) {
    k.Pen(6, 0, 2);
    const int32_t d[2] = {30, 10};
    EXPECT_EQ(immd::IMMDSetLineDash(d, 2, 0, k.e), 0);
    k.Poly({20, 20, 120, 20, 120, 90, 20, 90}, true);  // perimeter 340: the last dash covers 320..350
    EXPECT_EQ(k.Stroke(), 0);
  });
  EXPECT_TRUE(p.Ink(17, 17));  // the outer corner at the start point
  EXPECT_TRUE(p.Ink(17, 30));
  EXPECT_TRUE(p.Ink(30, 17));
}

// ------------------------------------------------------------ degenerate input

TEST(StrokeDegenerate, ZeroLengthAndZeroElementsNeverHang) {
  // Zero-length segments are skipped; under option 0x2000 they are drawn:
  // round caps give a dot, square caps nothing.
  Page skipped = Render([](Engine& k) {
    k.Pen(6, 1, 2);
    k.Poly({50, 50, 50, 50, 50, 50});
    EXPECT_EQ(k.Stroke(), 0);
  });
  EXPECT_EQ(skipped.Count(), 0);
  Page dot = Render([](Engine& k) {
    k.Pen(6, 1, 2);
    k.Poly({50, 50, 50, 50});
    EXPECT_EQ(k.Stroke(), 0);
    k.Pen(6, 2, 2);
    k.Poly({80, 50, 80, 50});
    EXPECT_EQ(k.Stroke(), 0);
  }, IMMD_OPT_ZERO_SEGMENTS);
  EXPECT_TRUE(dot.Ink(50, 50));
  EXPECT_FALSE(dot.Ink(80, 50));
  EXPECT_NEAR(dot.Count(), M_PI * 9, 8);

  // Zero-length elements (dots) and a zero-length segment in a dashed path.
  Page dots = Render([](Engine& k) {
    k.Pen(4, 1, 2);
    const int32_t d[2] = {0, 10};
    EXPECT_EQ(immd::IMMDSetLineDash(d, 2, 0, k.e), 0);
    k.Poly({10, 20, 10, 20, 110, 20});
    EXPECT_EQ(k.Stroke(), 0);
  }, IMMD_OPT_ZERO_SEGMENTS);
  // The walk ends with the gap that reaches the end point exactly, so the
  // last dot is at 100.
  for (int x = 10; x <= 100; x += 10) EXPECT_TRUE(dots.Ink(x, 20)) << x;
  EXPECT_FALSE(dots.Ink(110, 20));
  EXPECT_FALSE(dots.Ink(15, 20));

  // A tiny pattern along a line of four billion units ends at once.
  const auto t0 = std::chrono::steady_clock::now();
  Page far = Render([](Engine& k) {
    k.Pen(2, 0, 2);
    const int32_t d[2] = {1, 1};
    EXPECT_EQ(immd::IMMDSetLineDash(d, 2, 0, k.e), 0);
    k.Poly({-2000000000, 40, 2000000000, 40});
    EXPECT_EQ(k.Stroke(), 0);
  });
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  EXPECT_NEAR(far.Count(), W, 4);  // every other pixel of two rows

  // A pattern finer than the device can show draws the segment whole.
  auto fine = [](bool dashed) {
    return Render([&](Engine& k) {
      EXPECT_EQ(immd::IMMDSetScale(0.01f, k.e), 0);
      k.Pen(400, 0, 2);
      if (dashed) {
        const int32_t d[2] = {1, 1};
        EXPECT_EQ(immd::IMMDSetLineDash(d, 2, 0, k.e), 0);
      }
      k.Poly({1000, 5000, 15000, 5500});
      EXPECT_EQ(k.Stroke(), 0);
    });
  };
  EXPECT_TRUE(fine(true) == fine(false));
  EXPECT_GT(fine(true).Count(), 400);

  // A pen far wider than the page with a fine pattern: the first piece
  // covers the whole page and the rest are passed over.
  const auto t1 = std::chrono::steady_clock::now();
  Page wide = Render([](Engine& k) {
    k.Pen(200000, 2, 2);
    const int32_t d[2] = {5, 5};
    EXPECT_EQ(immd::IMMDSetLineDash(d, 2, 0, k.e), 0);
    k.Poly({-1000000, 50, 1000000, 70, 0, 3000000});
    EXPECT_EQ(k.Stroke(), 0);
  });
  EXPECT_LT(std::chrono::steady_clock::now() - t1, std::chrono::seconds(5));
  EXPECT_EQ(wide.Count(), W * H);
}

// A pen of two billion units with a fine pattern along a line that passes
// beside the page: the pieces near the page reach it only as far as the
// pen's radius allows across the gap, so pieces whose caps cannot touch the
// page are passed over instead of walked (these strokes once took minutes).
TEST(StrokeDash, HugePenBesideThePage) {
  struct Case {
    const char* what;
    uint16_t cap;
    std::vector<int32_t> line;
    int ink;
  };
  const Case cases[] = {
      // The line is 1.5e9 above the page, the pen's radius 1e9: nothing.
      {"round caps out of reach", 1, {-2000000000, -1500000000, 2000000000, -1500000000}, 0},
      {"square caps out of reach", 2, {-2000000000, -1500000000, 2000000000, -1500000000}, 0},
      // The line ends 5e8 left of and 5e8 above the page: the round cap of
      // the pieces at its end holds the whole page (farthest corner about
      // 7.1e8 from the end), the bodies none of it.
      {"round cap over the page", 1, {-2000000000, -500000000, -500000000, -500000000}, W * H},
  };
  for (const Case& c : cases) {
    for (bool dashed : {false, true}) {
      Page page = Render([&](Engine& k) {
        k.Pen(2000000000, c.cap, 2);
        if (dashed) {
          const int32_t d[2] = {3, 3};
          EXPECT_EQ(immd::IMMDSetLineDash(d, 2, 0, k.e), 0);
        }
        k.Poly(c.line);
        EXPECT_EQ(k.Stroke(), 0);
      });
      EXPECT_EQ(page.Count(), c.ink) << c.what << (dashed ? ", dashed" : ", solid");
    }
  }
}

// One dashed stroke on a fresh page under its own matrix (black paint, bevel
// joins): the stroke's status, the page closed, and the pieces its walk took.
struct DashedStroke {
  int32_t matrix[6];
  int32_t width;
  uint16_t cap;
  std::vector<int32_t> dash;
  int32_t offset;
  std::vector<int32_t> path;
  bool close;
};

ImmdStatus StrokeOnPage(Page& page, const DashedStroke& s, const char* what, uint64_t* walked) {
  ImmdEngine* e = stroke_page::OpenPage(&page);
  if (!e) {
    ADD_FAILURE() << what << ": no engine";
    return IMMD_NO_MEMORY;
  }
  const uint32_t black = 0;
  EXPECT_EQ(immd::IMMDSetColor(&black, 0, e), 0);
  EXPECT_EQ(immd::IMMDSetMatrix(s.matrix, e), 0) << what;
  EXPECT_EQ(immd::IMMDSetLineWidth(s.width, e), 0);
  EXPECT_EQ(immd::IMMDSetLineCap(s.cap, e), 0);
  EXPECT_EQ(immd::IMMDSetLineJoin(0, e), 0);
  EXPECT_EQ(immd::IMMDSetMiterLimit(10, e), 0);
  EXPECT_EQ(immd::IMMDSetLineDash(s.dash.data(), static_cast<uint32_t>(s.dash.size()), static_cast<uint32_t>(s.offset), e), 0);
  EXPECT_EQ(immd::IMMDMoveTo(s.path[0], s.path[1], e), 0);
  EXPECT_EQ(immd::IMMDLinesTo(s.path.data() + 2, static_cast<uint32_t>(s.path.size() / 2 - 1), e), 0);
  if (s.close) {
    EXPECT_EQ(immd::IMMDClosePath(e), 0);
  }
  const ImmdStatus st = immd::IMMDStroke(e);
  *walked = immd::EngineStrokeWork(e)->dashPiecesWalked;
  EXPECT_EQ(immd::IMMDClosePage(e), 0);
  immd::IMMDEnd(e);
  return st;
}

// Dashed strokes of sheared pens far wider than the page, whose ellipse
// reaches the page while most pieces' bodies, caps and dots (polygons of
// 256 vertices, inside the ellipse) pass it by: the walk keeps to the
// stretch of each segment where a piece can reach the page and passes over
// the rest in one step. The pixels are those of the piece-by-piece walk
// (pinned as the walk drew them before it was bounded); the work is
// counted in pieces walked. The first case came from the call fuzzer: its
// walk tested some billions of dots one by one, for minutes.
TEST(StrokeDash, ShearedPensWiderThanThePageWalkOnlyPiecesThatReachIt) {
  struct Case {
    const char* what;
    int w, h;
    DashedStroke stroke;
    uint64_t digest;
    uint64_t mostPieces;
  };
  const Case cases[] = {
      {"the fuzzer's round caps", 2, 2,
       {{-1, -1921133797, -972112303, -1, -1, -1}, 6, 1, {8, 8, 8, 33, 0, 8, 8}, 137,
        {3, 3, 87, 5, 60, 71, -2021161081, -2021161081, -2021161081, -2021161081}, true},
       0xb9790c856b6fdee7, 1000},
  };
  for (const Case& c : cases) {
    Page page{c.w, c.h, 1};
    uint64_t walked = 0;
    EXPECT_EQ(StrokeOnPage(page, c.stroke, c.what, &walked), 0) << c.what;
    EXPECT_EQ(page.Digest(), c.digest) << c.what;
    EXPECT_LE(walked, c.mostPieces) << c.what;
  }
}

// A dashed segment whose walk is sure to pass the bound of pieces before any
// piece could cover the page is refused before it draws: a needle pen (4.5
// units across, 1.35e8 pixels long) with square caps and a short pattern
// along a line below the page, whose pieces all reach over the page's rows
// (the call fuzzer's stroke of this kind drew 2^22 such pieces, minutes in
// the sanitizer build, only to be refused). A pen wide enough to cover the
// page with as many pieces is walked as before: a dot near the page covers
// it and the rest are passed over. Pieces walked are counted.
TEST(StrokeDash, WalksSureToPassTheBoundAreRefusedBeforeTheyDraw) {
  struct Case {
    const char* what;
    DashedStroke stroke;
    ImmdStatus status;
    int ink;
    uint64_t mostPieces;
  };
  std::vector<int32_t> dots(31, 0);
  dots.push_back(1);  // 32 pieces a unit
  const Case cases[] = {
      {"needle pen beside the page",
       {{1, 30000000, 0, 1, 0, 0}, 9, 2, {4, 0, 2}, 0, {-1, 100000000, -1, 2000000000}, false}, IMMD_BAD_ARGUMENT, 0, 0},
      {"pen over the page", {{1, 0, 0, 1, 0, 0}, 200000, 1, dots, 0, {-1000000, 90, 1000000, 90}, false}, IMMD_OK,
       200 * 180, 10000},
  };
  for (const Case& c : cases) {
    Page page{200, 180, 64};
    uint64_t walked = 0;
    EXPECT_EQ(StrokeOnPage(page, c.stroke, c.what, &walked), c.status) << c.what;
    EXPECT_EQ(page.Count(), c.ink) << c.what;
    EXPECT_LE(walked, c.mostPieces) << c.what;
  }
}

// Dotted strokes (zero-length dashes, round caps) of rotated, sheared and
// needle-thin pens far wider than the page, whose dots' sides cross it: each
// dot is cut to the page as the few vertices facing it, or as the ends of its
// runs of vertices far beside it, and the pixels must be those of the dots
// cut whole (pinned as the whole polygons drew them). The lines run so that
// the dots' envelope crosses the page along the line, so that the last dot's
// side ends it, and so that needles lie across the page or end in it. The
// call fuzzer's stroke of needles cost a quarter of a millisecond a dot in
// the sanitizer build.
TEST(StrokeDash, DotsFarWiderThanThePageCutAsTheirWholePolygons) {
  struct Case {
    const char* what;
    DashedStroke stroke;
    uint64_t digest;
  };
  const Case cases[] = {
      {"rotated pen, envelope along the page",
       {{2, 1, -1, 2, 0, 0}, 1000000, 1, {0, 10}, 0, {-123588, -497185, -323588, -397165}, false},
       0x921366ef3c6bca9b},
      {"sheared pen, envelope across the page",
       {{3, 1, 2, 1, 0, 0}, 500000, 1, {0, 10}, 0, {-30000, -248125, 30000, -368125}, false},
       0x8d8c2910867930c0},
      {"rotated pen, the last dot's side",
       {{2, 1, -1, 2, 0, 0}, 1000000, 1, {0, 1}, 0, {-453174, 211622, -447174, 223622}, false},
       0x2dec1db5c8b14333},
      // The call fuzzer's pen: needles some 8e9 pixels long and a pixel or
      // two across, each dot's sides (or its tip) crossing the page.
      {"needle pen, its sides across the page",
       {{-753162432, -1101928190, -1, -1, 0, 0}, 6, 1, {0, 1}, 0, {0, -321, 0, -21}, false},
       0xbb7686915d655dc5},
      // A needle 80,000 pixels long and 35 across, near enough for the float
      // transform to place it to the pixel, whose tips cross the page.
      {"needle pen, its tips across the page",
       {{-7531, -11019, -5, 3, 100, 90}, 6, 1, {0, 1}, 0, {-3, -20, -3, 20}, false},
       0x1e3639cffbdedcc0},
  };
  for (const Case& c : cases) {
    Page page{200, 180, 64};
    uint64_t walked = 0;
    EXPECT_EQ(StrokeOnPage(page, c.stroke, c.what, &walked), 0) << c.what;
    const int ink = page.Count();
    EXPECT_GT(ink, 200 * 180 / 10) << c.what;
    EXPECT_LT(ink, 200 * 180 * 9 / 10) << c.what;
    EXPECT_EQ(page.Digest(), c.digest) << c.what << std::hex << " 0x" << page.Digest();
  }
}

// A polygon shown to miss the clip's box is passed over before it is cut to
// the box: that must only happen where cutting leaves it no vertex. Thin,
// sheared round-pen dots (ellipses of 256 vertices) and few-vertex polygons
// passing the box's corners and sides at every distance, far-out ones, and
// ones that reach into the box or touch it.
TEST(StrokePolygons, PassedOverOnlyWhereTheCutLeavesNothing) {
  const double box[4] = {-2, 3, -2, 3};  // x0, x1, y0, y1
  uint32_t seed = 99;
  auto uni = [&](double lo, double hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * ((seed >> 8) / 16777216.0);
  };
  int missed = 0, cutToNothing = 0, total = 0;
  auto check = [&](const std::vector<double>& xy, const char* what) {
    const int n = static_cast<int>(xy.size() / 2);
    std::vector<double> cut = xy;
    immd::ClipPolygon(cut, box[0], box[1], box[2], box[3]);
    const bool misses = immd::PolygonMissesBox(xy.data(), n, box[0], box[1], box[2], box[3]);
    ++total;
    cutToNothing += cut.size() < 6;
    missed += misses;
    if (misses) {
      EXPECT_LT(cut.size(), 6u) << what << " #" << total;
    }
  };
  for (int i = 0; i < 3000; ++i) {
    // An ellipse: a circle of radius h under a random shear and scale,
    // centred so that its nearest side passes the box at distance gap.
    const double h = std::exp(uni(0, std::log(1e10)));
    const double a = uni(-1, 1), b = uni(-1, 1), c = uni(-1, 1), d = uni(-1, 1);
    const int n = (i % 3 == 0) ? 4 + i % 5 : 256;
    std::vector<double> xy(2 * static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      const double t = 6.283185307179586 * k / n;
      xy[2 * k] = h * (a * std::cos(t) + c * std::sin(t));
      xy[2 * k + 1] = h * (b * std::cos(t) + d * std::sin(t));
    }
    // Moved so that one vertex lands near a corner or a side of the box,
    // inside it or up to a few pixels or much farther out.
    const int k = static_cast<int>(uni(0, n));
    const double gap = (i % 4 == 0) ? uni(-1, 1) : (i % 4 == 1 ? uni(0, 8) : uni(0, 1e6));
    const double tx = (i % 2 ? box[1] : box[0]) + (i % 2 ? gap : -gap) - xy[2 * k];
    const double ty = (i % 8 < 4 ? box[3] : box[2]) + uni(-3, 3) - xy[2 * k + 1];
    for (int v = 0; v < n; ++v) {
      xy[2 * v] += tx;
      xy[2 * v + 1] += ty;
    }
    check(xy, n == 256 ? "ellipse" : "few vertices");
  }
  // The case that made the check worth having: a dot of a sheared pen some
  // 1e10 pixels wide whose side passes the box at about 1.8e7.
  std::vector<double> dot(512);
  for (int k = 0; k < 256; ++k) {
    const double t = 6.283185307179586 * k / 256;
    dot[2 * k] = 1.0122780e9 + 2.9163e9 * std::sin(t);
    dot[2 * k + 1] = -5.4050673e9 + 5.7634e9 * std::cos(t) + 0.9 * 2.9163e9 * std::sin(t) * 0.19;
  }
  EXPECT_TRUE(immd::PolygonMissesBox(dot.data(), 256, box[0], box[1], box[2], box[3]));
  // A vertex inside, one not a number, one infinite: never passed over.
  const double inside[6] = {0, 0, 100, 0, 0, 100};
  EXPECT_FALSE(immd::PolygonMissesBox(inside, 3, box[0], box[1], box[2], box[3]));
  const double nan[6] = {50, 50, std::nan(""), 60, 60, 70};
  EXPECT_FALSE(immd::PolygonMissesBox(nan, 3, box[0], box[1], box[2], box[3]));
  const double inf[6] = {50, 50, HUGE_VAL, 60, 60, 70};
  EXPECT_FALSE(immd::PolygonMissesBox(inf, 3, box[0], box[1], box[2], box[3]));
  // Most polygons that cut to nothing are seen to miss the box.
  EXPECT_GT(missed, cutToNothing * 8 / 10) << missed << " of " << cutToNothing << " (" << total << ")";
}

// Round dots of a sheared or rotated pen far wider than the page are passed
// over before their polygon is made where it is shown to miss the clip's
// box: only where cutting that polygon to the box would leave no vertex.
TEST(StrokePolygons, DotsPassedOverOnlyWhereTheCutLeavesNothing) {
  const double box[4] = {-2, 3, -2, 3};
  uint32_t seed = 4242;
  auto uni = [&](double lo, double hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * ((seed >> 8) / 16777216.0);
  };
  int missed = 0, cutToNothing = 0;
  auto check = [&](double px, double py, double h, const double M[4], int32_t count, const char* what) {
    std::vector<double> trig(2 * static_cast<size_t>(count)), xy(2 * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const double a = 2 * 3.14159265358979323846 * i / count;
      trig[2 * i] = std::cos(a);
      trig[2 * i + 1] = std::sin(a);
      const double ux = h * trig[2 * i], uy = h * trig[2 * i + 1];
      xy[2 * i] = px + M[0] * ux + M[2] * uy;
      xy[2 * i + 1] = py + M[1] * ux + M[3] * uy;
    }
    std::vector<double> cut = xy;
    immd::ClipPolygon(cut, box[0], box[1], box[2], box[3]);
    const bool misses = immd::DotMissesBox(px, py, h, M, trig.data(), count, box[0], box[1], box[2], box[3]);
    cutToNothing += cut.size() < 6;
    missed += misses;
    if (misses) {
      EXPECT_LT(cut.size(), 6u) << what << " at " << px << ", " << py;
    }
  };
  for (int i = 0; i < 4000; ++i) {
    // A pen of width 1 to 100 under a matrix of entries up to 2e9 (sheared,
    // rotated, nearly flat), its dot moved so that the side facing the box
    // passes it closely or reaches into it.
    const double h = uni(0.5, 50);
    const double big = std::exp(uni(std::log(1e4), std::log(2e9)));
    double M[4] = {uni(-1, 1) * big, uni(-1, 1) * big, uni(-1, 1) * big, uni(-1, 1) * big};
    if (i % 5 == 0) M[0] = M[3] = uni(-2, 2);  // a shear of small diagonal
    const int32_t count = (i % 4 == 0) ? 8 * (1 + i % 7) : 256;
    const double t = uni(0, 6.283185307179586);
    // The dot's extent towards direction t, then the centre placed so that
    // the polygon's extreme lies about gap beyond the box's corner or side.
    const double sx = M[0] * std::cos(t) + M[2] * std::sin(t), sy = M[1] * std::cos(t) + M[3] * std::sin(t);
    const double gap = (i % 3 == 0) ? uni(-2, 2) : uni(0, 1e6 * (i % 3));
    const double len = std::hypot(sx, sy);
    if (!(len > 0)) continue;
    // (Every sixth aims at a point inside the box instead of a corner.)
    const double ax = i % 6 == 0 ? uni(box[0], box[1]) : (i % 2 ? box[1] : box[0]);
    const double ay = i % 6 == 0 ? uni(box[2], box[3]) : (i % 4 < 2 ? box[3] : box[2]);
    const double px = ax - h * sx - gap * sx / len;
    const double py = ay - h * sy - gap * sy / len;
    check(px, py, h, M, count, count == 256 ? "dot" : "coarse dot");
  }
  // The dots that made the check worth having: a pen of half width 3 under
  // a matrix of entries near 2e9 and 1e9, dashed along a line whose dots
  // pass a small clip's corner at about 1e5 device pixels.
  const double M[4] = {-1, -1.92113e9, -9.72112e8, -1};
  for (int k = 0; k < 40; ++k) check(1012278010.4540863 - k * 4497384.6, -5405067290.6154661 - k * 410212.6, 3, M, 256, "dash dot");
  EXPECT_GT(missed, cutToNothing / 2) << missed << " of " << cutToNothing;
  // Never for a centre inside the box, a flat matrix or numbers that are not.
  const double unit[4] = {1e6, 0, 0, 1e6}, flat[4] = {1e6, 2e6, 1e6, 2e6};
  std::vector<double> trig(16);
  for (int i = 0; i < 8; ++i) {
    trig[2 * i] = std::cos(i * 0.7853981633974483);
    trig[2 * i + 1] = std::sin(i * 0.7853981633974483);
  }
  EXPECT_FALSE(immd::DotMissesBox(0, 0, 3, unit, trig.data(), 8, box[0], box[1], box[2], box[3]));
  EXPECT_FALSE(immd::DotMissesBox(1e9, 1e9, 3, flat, trig.data(), 8, box[0], box[1], box[2], box[3]));
  EXPECT_FALSE(immd::DotMissesBox(std::nan(""), 1e9, 3, unit, trig.data(), 8, box[0], box[1], box[2], box[3]));
  EXPECT_FALSE(immd::DotMissesBox(1e9, 1e9, HUGE_VAL, unit, trig.data(), 8, box[0], box[1], box[2], box[3]));
}

// A round dot far wider than the clip's box is cut as the fan of its centre
// and the few vertices facing the box: where that is chosen, the cut must be
// the whole polygon's cut, vertex for vertex (from another first vertex), so
// that the dot paints the same pixels. Sheared, rotated and flat pens some
// 1e4 to 1e10 pixels wide whose side crosses a page-sized box, passes it or
// holds it, and the cases where no fan may be chosen.
TEST(StrokePolygons, FarWiderDotsCutAsTheFanFacingTheBox) {
  const double box[4] = {-2, 202, -2, 182};
  uint32_t seed = 2718;
  auto uni = [&](double lo, double hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * ((seed >> 8) / 16777216.0);
  };
  // The two cuts as cycles: the same vertices in the same order.
  auto sameCycle = [](const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    const size_t n = a.size() / 2;
    if (n == 0) return true;
    for (size_t r = 0; r < n; ++r) {
      bool same = true;
      for (size_t i = 0; i < n && same; ++i)
        same = a[2 * i] == b[2 * ((i + r) % n)] && a[2 * i + 1] == b[2 * ((i + r) % n) + 1];
      if (same) return true;
    }
    return false;
  };
  int fans = 0, crossing = 0;
  auto check = [&](double px, double py, double h, const double M[4], int32_t count, const char* what) {
    std::vector<double> trig(2 * static_cast<size_t>(count)), xy(2 * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const double a = 2 * 3.14159265358979323846 * i / count;
      trig[2 * i] = std::cos(a);
      trig[2 * i + 1] = std::sin(a);
    }
    for (int32_t i = 0; i < count; ++i) immd::DotVertex(px, py, h, M, trig.data(), count, i, &xy[2 * i], &xy[2 * i + 1]);
    std::vector<double> whole = xy;
    immd::ClipPolygon(whole, box[0], box[1], box[2], box[3]);
    int32_t first = -1, many = -1;
    if (!immd::DotFanHoldsBox(px, py, h, M, trig.data(), count, box[0], box[1], box[2], box[3], &first, &many)) return;
    ++fans;
    crossing += whole.size() >= 6;
    ASSERT_TRUE(first >= 0 && first < count && many >= 3 && many <= count / 4 + 1) << what << ": " << first << ", " << many;
    std::vector<double> fan = {px, py};
    for (int32_t i = 0; i < many; ++i) {
      fan.push_back(xy[2 * ((first + i) % count)]);
      fan.push_back(xy[2 * ((first + i) % count) + 1]);
    }
    immd::ClipPolygon(fan, box[0], box[1], box[2], box[3]);
    EXPECT_TRUE(sameCycle(whole, fan)) << what << " at " << px << ", " << py << " h " << h << ": " << whole.size() / 2
                                       << " and " << fan.size() / 2 << " vertices";
  };
  for (int i = 0; i < 6000; ++i) {
    const double h = uni(0.5, 50);
    const double big = std::exp(uni(std::log(1e3), std::log(2e8)));
    double M[4] = {uni(-1, 1) * big, uni(-1, 1) * big, uni(-1, 1) * big, uni(-1, 1) * big};
    if (i % 5 == 0) M[0] = M[3] = uni(-2, 2);           // a shear of small diagonal
    if (i % 7 == 0) M[1] = M[2] = 0, M[3] = M[0];       // a plain scale
    if (i % 11 == 0) M[3] = M[2] * M[1] / M[0] * 1.001;  // nearly flat
    const int32_t count = (i % 4 == 0) ? 16 * (1 + i % 5) : 256;
    // The centre placed so that the polygon's extreme towards a point of the
    // box (a corner, a side, inside) lies about gap beyond that point.
    const double t = uni(0, 6.283185307179586);
    const double sx = M[0] * std::cos(t) + M[2] * std::sin(t), sy = M[1] * std::cos(t) + M[3] * std::sin(t);
    const double len = std::hypot(sx, sy);
    if (!(len > 0)) continue;
    const double gap = (i % 3 == 0) ? uni(-300, 300) : (i % 3 == 1 ? uni(-3, 3) : uni(-1e5, 1e5));
    const double ax = i % 6 == 0 ? uni(box[0], box[1]) : (i % 2 ? box[1] : box[0]);
    const double ay = i % 6 == 0 ? uni(box[2], box[3]) : (i % 4 < 2 ? box[3] : box[2]);
    check(ax - h * sx - gap * sx / len, ay - h * sy - gap * sy / len, h, M, count, count == 256 ? "dot" : "coarse dot");
  }
  // Most such dots take the fan, many of them crossing the box.
  EXPECT_GT(fans, 5000);
  EXPECT_GT(crossing, 1500);
  // No fan for a centre in the box or near it, a flat or not-a-number
  // matrix, or a pen of no width.
  std::vector<double> trig(512);
  for (int i = 0; i < 256; ++i) {
    trig[2 * i] = std::cos(i * 3.14159265358979323846 / 128);
    trig[2 * i + 1] = std::sin(i * 3.14159265358979323846 / 128);
  }
  const double unit[4] = {1e6, 0, 0, 1e6}, flat[4] = {1e6, 2e6, 1e6, 2e6}, nan[4] = {1e6, std::nan(""), 0, 1e6};
  struct Refused {
    const char* what;
    double px, py, h;
    const double* M;
  };
  const Refused refused[] = {
      {"centre in the box", 100, 90, 3, unit},     {"centre beside the box", -10, 90, 3, unit},
      {"flat matrix", 1e9, 1e9, 3, flat},          {"matrix not a number", -3e6, 90, 3, nan},
      {"no width", -3e6, 90, 0, unit},             {"centre not a number", std::nan(""), 90, 3, unit},
      {"width infinite", -3e6, 90, HUGE_VAL, unit},
  };
  for (const Refused& r : refused) {
    int32_t first = -1, many = -1;
    EXPECT_FALSE(immd::DotFanHoldsBox(r.px, r.py, r.h, r.M, trig.data(), 256, box[0], box[1], box[2], box[3], &first, &many))
        << r.what;
  }
  // A plain round pen of radius 3e6 whose centre lies 3e6 - 50 to the left
  // of the box: its side crosses the box, and the fan is the few vertices
  // about angle 0.
  int32_t first = -1, many = -1;
  ASSERT_TRUE(immd::DotFanHoldsBox(-3e6 + 50, 90, 3, unit, trig.data(), 256, box[0], box[1], box[2], box[3], &first, &many));
  EXPECT_TRUE(first >= 254 && many <= 6) << first << ", " << many;
}

// A far-out round dot that takes no fan makes only the ends of its runs of
// vertices far left and right of the box, found from the pen's ellipse: cut
// to the box, what is left must cut as the whole polygon does, vertex for
// vertex in the same order. Round, sheared and needle-thin pens of every
// width, their sides or ends across and about the box.
TEST(StrokePolygons, FarWiderDotsMakeOnlyTheEndsOfTheirFarRuns) {
  const double box[4] = {-2, 202, -2, 182};
  uint32_t seed = 1618;
  auto uni = [&](double lo, double hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * ((seed >> 8) / 16777216.0);
  };
  int fewer = 0, crossing = 0, total = 0;
  for (int i = 0; i < 5000; ++i) {
    const double h = uni(0.5, 50);
    const double big = std::exp(uni(std::log(1e2), std::log(2e9)));
    double M[4] = {uni(-1, 1) * big, uni(-1, 1) * big, uni(-1, 1) * big, uni(-1, 1) * big};
    if (i % 3 == 0) {  // a needle: a pixel or so across
      M[2] = M[0] * uni(-2, 2);
      M[3] = M[2] * M[1] / M[0] + uni(-1, 1) / h;
    }
    if (i % 7 == 0) M[1] = M[2] = 0, M[3] = M[0];  // a plain scale
    const int32_t count = (i % 4 == 0) ? 16 * (1 + i % 5) : 256;
    std::vector<double> trig(2 * static_cast<size_t>(count)), xy(2 * static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) {
      trig[2 * k] = std::cos(2 * 3.14159265358979323846 * k / count);
      trig[2 * k + 1] = std::sin(2 * 3.14159265358979323846 * k / count);
    }
    // The centre placed so that a vertex (or, for every third, a point
    // between two) lands about the box.
    const int32_t k = static_cast<int32_t>(uni(0, count));
    double vx, vy;
    immd::DotVertex(0, 0, h, M, trig.data(), count, k, &vx, &vy);
    if (i % 3 == 1) {
      double wx, wy;
      immd::DotVertex(0, 0, h, M, trig.data(), count, k + 1, &wx, &wy);
      const double f = uni(0, 1);
      vx += f * (wx - vx);
      vy += f * (wy - vy);
    }
    const double px = uni(box[0] - 100, box[1] + 100) - vx, py = uni(box[2] - 100, box[3] + 100) - vy;
    for (int32_t v = 0; v < count; ++v) immd::DotVertex(px, py, h, M, trig.data(), count, v, &xy[2 * v], &xy[2 * v + 1]);
    std::vector<double> left;
    immd::DotWithoutFarRuns(px, py, h, M, trig.data(), count, box[0], box[1], left);
    std::vector<double> whole = xy, cut = left;
    immd::ClipPolygon(whole, box[0], box[1], box[2], box[3]);
    immd::ClipPolygon(cut, box[0], box[1], box[2], box[3]);
    ++total;
    fewer += left.size() * 4 < xy.size();
    crossing += whole.size() >= 6;
    ASSERT_EQ(cut, whole) << "#" << i << " at " << px << ", " << py << " h " << h << " M " << M[0] << " " << M[1]
                          << " " << M[2] << " " << M[3] << ": " << left.size() / 2 << " of " << count << " left";
  }
  // Most dots make a quarter of their vertices or fewer; many cross the box.
  EXPECT_GT(fewer, total * 6 / 10) << fewer << " of " << total;
  EXPECT_GT(crossing, total / 3) << crossing << " of " << total;
  // A pen of no width or not a number: every vertex, in order.
  std::vector<double> trig(32), left;
  for (int k = 0; k < 16; ++k) {
    trig[2 * k] = std::cos(k * 3.14159265358979323846 / 8);
    trig[2 * k + 1] = std::sin(k * 3.14159265358979323846 / 8);
  }
  const double flat[4] = {0, 1e6, 0, 1e6}, nan[4] = {std::nan(""), 1e6, 0, 1e6};
  immd::DotWithoutFarRuns(-5e6, 0, 3, flat, trig.data(), 16, box[0], box[1], left);
  EXPECT_EQ(left.size(), 32u);
  immd::DotWithoutFarRuns(-5e6, 0, 3, nan, trig.data(), 16, box[0], box[1], left);
  EXPECT_EQ(left.size(), 32u);
}

// Before the cut, each run of vertices beyond one side (the first side the
// cut's passes find them beyond) keeps only its first and last vertex: the
// cut of what is left must be the polygon's cut, the same vertices in the
// same order. Ellipses of every width and thinness (as far-out pen dots),
// random polygons about the box with vertices on its sides, repeated and
// not convex, and vertices that are not numbers.
TEST(StrokePolygons, RunsBeyondOneSideDroppedBeforeTheCutLeaveTheSameCut) {
  const double box[4] = {-2, 202, -2, 182};
  uint32_t seed = 31337;
  auto uni = [&](double lo, double hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * ((seed >> 8) / 16777216.0);
  };
  int shorter = 0, crossing = 0, total = 0;
  auto check = [&](const std::vector<double>& xy, const char* what) {
    const int n = static_cast<int>(xy.size() / 2);
    std::vector<double> left;
    immd::DropRunsBeyondOneSide(xy.data(), n, box[0], box[1], box[2], box[3], left);
    ASSERT_LE(left.size(), xy.size()) << what;
    std::vector<double> whole = xy;
    immd::ClipPolygon(whole, box[0], box[1], box[2], box[3]);
    std::vector<double> cut = left;
    immd::ClipPolygon(cut, box[0], box[1], box[2], box[3]);
    ++total;
    shorter += left.size() < xy.size();
    crossing += whole.size() >= 6;
    ASSERT_EQ(cut.size(), whole.size()) << what << " #" << total;
    for (size_t i = 0; i < cut.size(); ++i) {
      // (Both not a number is the same vertex.)
      if (std::isnan(cut[i]) && std::isnan(whole[i])) continue;
      ASSERT_EQ(cut[i], whole[i]) << what << " #" << total << " coordinate " << i;
    }
  };
  for (int i = 0; i < 4000; ++i) {
    // An ellipse of 256 (or fewer) vertices under a random matrix, from a
    // round dot to a needle a pixel across, its side or end near the box.
    const double h = std::exp(uni(std::log(10), std::log(1e10)));
    double M[4] = {uni(-1, 1), uni(-1, 1), uni(-1, 1), uni(-1, 1)};
    if (i % 3 == 0) M[3] = M[2] * M[1] / M[0] * (1 + uni(-1e-9, 1e-9));  // a needle
    const int n = i % 4 == 0 ? 8 + i % 50 : 256;
    std::vector<double> xy(2 * static_cast<size_t>(n));
    for (int k = 0; k < n; ++k) {
      const double t = 6.283185307179586 * k / n;
      xy[2 * k] = h * (M[0] * std::cos(t) + M[2] * std::sin(t));
      xy[2 * k + 1] = h * (M[1] * std::cos(t) + M[3] * std::sin(t));
    }
    const int k = static_cast<int>(uni(0, n));
    const double tx = uni(box[0] - 50, box[1] + 50) - xy[2 * k], ty = uni(box[2] - 50, box[3] + 50) - xy[2 * k + 1];
    for (int v = 0; v < n; ++v) {
      xy[2 * v] += tx;
      xy[2 * v + 1] += ty;
    }
    check(xy, "ellipse");
  }
  for (int i = 0; i < 3000; ++i) {
    // Random polygons of 3 to 60 vertices: about the box, on its sides (whole
    // values) and a little beyond, some repeated.
    const int n = 3 + static_cast<int>(uni(0, 58));
    std::vector<double> xy(2 * static_cast<size_t>(n));
    for (int v = 0; v < n; ++v) {
      if (v > 0 && uni(0, 1) < 0.1) {
        xy[2 * v] = xy[2 * v - 2];
        xy[2 * v + 1] = xy[2 * v - 1];
        continue;
      }
      const double x = i % 2 ? std::round(uni(-6, 206)) : uni(-400, 600);
      const double y = i % 2 ? std::round(uni(-6, 186)) : uni(-400, 600);
      xy[2 * v] = uni(0, 1) < 0.2 ? (uni(0, 1) < 0.5 ? box[0] : box[1]) : x;
      xy[2 * v + 1] = uni(0, 1) < 0.2 ? (uni(0, 1) < 0.5 ? box[2] : box[3]) : y;
    }
    check(xy, i % 2 ? "polygon on the grid" : "polygon");
  }
  // Vertices not a number or infinite among runs beyond a side.
  check({-10, 0, -20, 50, std::nan(""), 60, -30, 70, -5, 90, 100, 100, 250, 10, 260, 20, HUGE_VAL, 30, 270, 40}, "not numbers");
  check({-10, -10, -20, -20, -30, -30}, "all beyond one side");
  EXPECT_GT(shorter, total / 2);
  EXPECT_GT(crossing, total / 3);
}

// A polygon with every vertex in the cut's box (sides included) is drawn
// without being cut: that must be exactly what the cut returns for it, every
// vertex in its order, duplicates and collinear ones kept. A table of such
// polygons, ones a hair outside that must be cut, and random ones.
TEST(StrokePolygons, InsideTheBoxTheCutKeepsThePolygonAsItIs) {
  const double box[4] = {-2, 3, -2, 3};  // x0, x1, y0, y1
  const double out = std::nextafter(3.0, 4.0), below = std::nextafter(-2.0, -3.0);
  struct Case {
    const char* what;
    std::vector<double> xy;
    bool inside;
  };
  const Case cases[] = {
      {"triangle", {0, 0, 1, 0, 0, 1}, true},
      {"the box itself, clockwise", {-2, -2, -2, 3, 3, 3, 3, -2}, true},
      {"the box itself, anticlockwise", {-2, -2, 3, -2, 3, 3, -2, 3}, true},
      {"vertices on every side", {0.5, -2, 3, 0.5, 0.5, 3, -2, 0.5}, true},
      {"repeated vertices", {0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 0, 2}, true},
      {"first vertex repeated last", {0, 0, 2, 0, 2, 2, 0, 0}, true},
      {"collinear vertices", {-2, -2, 0, -2, 1, -2, 3, -2, 3, 3}, true},
      {"no area", {-1, -1, 0, 0, 1, 1}, true},
      {"crossing itself", {-2, -2, 3, 3, 3, -2, -2, 3}, true},
      {"one point", {1, 1, 1, 1, 1, 1}, true},
      {"negative zero", {-0.0, 0, 1, -0.0, 1, 1}, true},
      {"a hair past the right side", {0, 0, out, 0, 0, 1}, false},
      {"a hair past the bottom side", {0, 0, 1, 0, 0, out}, false},
      {"a hair past the left side", {below, 0, 1, 0, 0, 1}, false},
      {"a hair past the top side", {0, below, 1, 0, 0, 1}, false},
      {"a vertex not a number", {0, 0, std::nan(""), 0, 0, 1}, false},
      {"an infinite vertex", {0, 0, 1, 0, 0, HUGE_VAL}, false},
  };
  for (const Case& c : cases) {
    const int n = static_cast<int>(c.xy.size() / 2);
    EXPECT_EQ(immd::PolygonInsideBox(c.xy.data(), n, box[0], box[1], box[2], box[3]), c.inside) << c.what;
    if (!c.inside) continue;
    std::vector<double> cut = c.xy;
    immd::ClipPolygon(cut, box[0], box[1], box[2], box[3]);
    EXPECT_EQ(cut, c.xy) << c.what;
  }
  // Random polygons of 3 to 40 vertices about the box, many of them on its
  // sides: where all vertices are in it the cut returns them unchanged.
  uint32_t seed = 7;
  auto pick = [&](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 8) % static_cast<uint32_t>(range));
  };
  int inside = 0;
  for (int i = 0; i < 2000; ++i) {
    const int n = 3 + pick(38);
    std::vector<double> xy(2 * static_cast<size_t>(n));
    // Quarter pixels from -2.5 to 3.5: the sides and a little beyond.
    const int spread = i % 2 ? 21 : 25;
    for (double& v : xy) v = -2.5 + 0.25 * (pick(spread) + (i % 2 ? 2 : 0));
    const bool in = immd::PolygonInsideBox(xy.data(), n, box[0], box[1], box[2], box[3]);
    std::vector<double> cut = xy;
    immd::ClipPolygon(cut, box[0], box[1], box[2], box[3]);
    if (in) {
      ++inside;
      EXPECT_EQ(cut, xy) << "random polygon #" << i;
    }
  }
  EXPECT_GT(inside, 500);
}

// The cut working in kept lists gives what a cut with lists of its own
// gives, whatever those lists held from earlier cuts (larger or smaller
// polygons, ones cut to nothing).
TEST(StrokePolygons, CutInKeptListsMatchesAFreshCut) {
  const double box[4] = {0, 10, 0, 8};
  uint32_t seed = 31;
  auto uni = [&](double lo, double hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + (hi - lo) * ((seed >> 8) / 16777216.0);
  };
  std::vector<double> kept, scratch;
  for (int i = 0; i < 1500; ++i) {
    const int n = (i % 7 == 0) ? 256 : 3 + static_cast<int>(uni(0, 30));
    std::vector<double> xy(2 * static_cast<size_t>(n));
    const double cx = uni(-6, 16), cy = uni(-6, 14), r = uni(0.5, 12);
    for (int k = 0; k < n; ++k) {
      // Star-like (not convex) or round, reaching over one or more sides.
      const double t = 6.283185307179586 * k / n, rr = (i % 3 == 0 && k % 2) ? r / 3 : r;
      xy[2 * k] = cx + rr * std::cos(t);
      xy[2 * k + 1] = cy + rr * std::sin(t);
    }
    std::vector<double> fresh = xy;
    immd::ClipPolygon(fresh, box[0], box[1], box[2], box[3]);
    kept.assign(xy.begin(), xy.end());
    immd::ClipPolygon(kept, scratch, box[0], box[1], box[2], box[3]);
    ASSERT_EQ(kept, fresh) << "polygon #" << i;
  }
}

TEST(StrokeDegenerate, EmptyPathSealedPathWhitePaint) {
  {
    // White paint before anything was painted: nothing recorded.
    Engine k;
    k.Pen(4, 0, 2);
    const uint32_t white = 0xFFFFFF;
    EXPECT_EQ(immd::IMMDSetColor(&white, 0, k.e), 0);
    k.Poly({10, 10, 100, 10});
    EXPECT_EQ(k.Stroke(), 0);
    EXPECT_TRUE(immd::PathEmpty(k.e));
    EXPECT_GT(immd::Ctx(k.e)->touchedFirst, immd::Ctx(k.e)->touchedLast);
  }
  Engine k;
  EXPECT_EQ(k.Stroke(), 0);  // no path
  k.Pen(4, 0, 2);
  k.Poly({10, 10, 100, 10});
  EXPECT_EQ(immd::IMMDSealedPath(k.e), 0);
  EXPECT_EQ(k.Stroke(), 0);
  EXPECT_FALSE(immd::PathEmpty(k.e));  // sealed: kept, the flag cleared
  EXPECT_EQ(immd::Top(k.e)->sealed, 0);
  EXPECT_EQ(k.Stroke(), 0);
  EXPECT_TRUE(immd::PathEmpty(k.e));
  EXPECT_GT(k.Finish().Count(), 100);
}

// ------------------------------------------------------------ merged spans

// Under PATINVERT the pieces of a wide polyline (bodies, joins, caps,
// dashes) invert every pixel once: the result is the same shape as the
// plain stroke.
TEST(StrokeMergedSpans, InvertOncePerPixel) {
  for (bool dashed : {false, true}) {
    auto draw = [&](uint16_t rop, uint32_t color) {
      return Render([&](Engine& k) {
        EXPECT_EQ(immd::IMMDSetColor(&color, 0, k.e), 0);
        EXPECT_EQ(immd::IMMDSetLogicalFunc(rop, k.e), 0);
        k.Pen(9, 2, 3);
        if (dashed) {
          const int32_t d[3] = {25, 6, 9};
          EXPECT_EQ(immd::IMMDSetLineDash(d, 3, 4, k.e), 0);
        }
        k.Poly({20, 100, 60, 15, 100, 100, 180, 60, 20, 60}, true);
        EXPECT_EQ(k.Stroke(), 0);
      });
    };
    const Page plain = draw(0xF0, 0x000000);
    const Page inverted = draw(0x5A, 0xFFFFFF);
    EXPECT_TRUE(plain == inverted) << (dashed ? "dashed" : "solid");
    EXPECT_GT(plain.Count(), 500);
  }
}

// ------------------------------------------------------------ polygons

// The rows a stroke polygon paints, caught at the span and rectangle sinks.
std::vector<std::vector<immd::PixelSpan>> gCaught;
ImmdStatus CatchSpan(int32_t x0, int32_t x1, int32_t row, ImmdPaintContext*) {
  gCaught[static_cast<size_t>(row)].push_back({x0, x1});
  return IMMD_OK;
}
ImmdStatus CatchRect(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext*) {
  for (int32_t r = y0; r <= y1; ++r) gCaught[static_cast<size_t>(r)].push_back({x0, x1});
  return IMMD_OK;
}
const immd::SpanSinks kCatchSinks = {CatchSpan, CatchRect};

// A row's spans in order with overlapping and touching ones joined.
std::vector<immd::PixelSpan> Joined(std::vector<immd::PixelSpan> v) {
  std::sort(v.begin(), v.end(), [](const immd::PixelSpan& a, const immd::PixelSpan& b) { return a.x0 < b.x0; });
  std::vector<immd::PixelSpan> out;
  for (const immd::PixelSpan& s : v) {
    if (!out.empty() && out.back().x1 + 1 >= s.x0) {
      out.back().x1 = std::max(out.back().x1, s.x1);
    } else {
      out.push_back(s);
    }
  }
  return out;
}

// The scan converter's even-odd fill of the edges added to sc, within the
// rows of want (one list of spans a row), added to those rows.
void AddFilledRows(immd::ScanConverter& sc, std::vector<std::vector<immd::PixelSpan>>& want) {
  int32_t r0, r1;
  sc.RowRange(&r0, &r1);
  immd::SpanRegion region;
  sc.Rasterize(0, std::max(r0, 0), std::min(r1, static_cast<int32_t>(want.size()) - 1), &region);
  for (int32_t r = region.top; r <= region.bottom; ++r) {
    uint32_t cnt;
    const immd::PixelSpan* sp = region.Row(r, &cnt);
    for (uint32_t k = 0; k < cnt; ++k) want[static_cast<size_t>(r)].push_back(sp[k]);
  }
}

// The scan converter's even-odd fill of each polygon (x, y pairs on whole
// sixteenths) under the orientation's rules, added to the rows of want.
void AddPolygonFills(const std::vector<std::vector<double>>& polys, int orientation,
                     std::vector<std::vector<immd::PixelSpan>>& want) {
  for (const std::vector<double>& p : polys) {
    immd::ScanConverter sc(orientation);
    const size_t n = p.size() / 2;
    for (size_t i = 0; i < n; ++i) {
      const size_t j = (i + 1) % n;
      sc.Add16(static_cast<int32_t>(p[2 * i] * 16), static_cast<int32_t>(p[2 * i + 1] * 16),
               static_cast<int32_t>(p[2 * j] * 16), static_cast<int32_t>(p[2 * j + 1] * 16));
    }
    AddFilledRows(sc, want);
  }
}

// An engine on a page of width x height pixels (unit matrix, the line width
// given) whose sinks catch the spans in gCaught (emptied), under the
// orientation's sample rules; nullptr when it could not be made. `unused`
// is its page and must outlive it.
ImmdEngine* CatchingEngine(int width, int height, int32_t lineWidth, int orientation, Page* unused) {
  ImmdInitInfo info{};
  info.callback = Collect;
  info.userData = unused;
  ImmdPageGeometry geometry{width - 1, height - 1, B};
  ImmdEngine* e = immd::CreateEngine(&info, &geometry, &zvband::kBandKernels);
  if (!e) return nullptr;
  const int32_t unit[6] = {1, 0, 0, 1, 0, 0};
  if (immd::IMMDNewPage(9, e) != 0 || immd::IMMDSetMatrix(unit, e) != 0 || immd::IMMDSetLineWidth(lineWidth, e) != 0) {
    immd::IMMDEnd(e);
    return nullptr;
  }
  ImmdPaintContext& pc = e->page->ctx;
  pc.orientation = orientation;
  pc.sinks = &kCatchSinks;
  gCaught.assign(static_cast<size_t>(height), {});
  return e;
}

// The polygons (16.16 form) painted by a stroker of e, one by one or, with
// asSet, gathered as one set (*began: the set was opened); the first
// failing status.
ImmdStatus PaintPolygons(ImmdEngine* e, const std::vector<std::vector<double>>& polys, bool asSet, bool* began) {
  immd::Stroker s(e);
  s.setAllowed = asSet;
  *began = asSet && s.BeginSet();
  ImmdStatus st = IMMD_OK;
  for (const std::vector<double>& p : polys)
    if (!st) st = s.Polygon(p.data(), static_cast<int>(p.size() / 2), 0);
  st = s.EndSet(*began, st);
  return st ? st : s.RasterizeEdges();
}

// The rows whose caught spans differ from want's (both joined), the first
// three reported; *painted counts the rows want paints, *crowded those of
// more than six spans.
size_t DifferingRows(const std::vector<std::vector<immd::PixelSpan>>& want, size_t* painted, size_t* crowded) {
  size_t differing = 0;
  *painted = *crowded = 0;
  for (size_t r = 0; r < want.size(); ++r) {
    const auto got = Joined(gCaught[r]), exp = Joined(want[r]);
    *painted += !exp.empty();
    *crowded += exp.size() > 6;
    bool same = got.size() == exp.size();
    for (size_t i = 0; same && i < got.size(); ++i) same = got[i].x0 == exp[i].x0 && got[i].x1 == exp[i].x1;
    if (!same && ++differing <= 3) {
      ADD_FAILURE() << "row " << r << " differs: " << got.size() << " spans " << (got.empty() ? 0 : got[0].x0) << "-"
                    << (got.empty() ? 0 : got.back().x1) << " against " << exp.size() << " "
                    << (exp.empty() ? 0 : exp[0].x0) << "-" << (exp.empty() ? 0 : exp.back().x1);
    }
  }
  return differing;
}

// The polygons (whole sixteenths) painted on a page of pw x ph pixels by
// the stroker, one by one or as one set, against the scan converter's
// union of each polygon's fill under the orientation's rules: the rows
// that differ (every row when the page or the painting fails).
size_t RowsPaintedOtherwise(const std::vector<std::vector<double>>& polys, int pw, int ph, int orientation,
                            bool asSet, size_t* painted, size_t* crowded) {
  Page unused{W, H, B};
  ImmdEngine* e = CatchingEngine(pw, ph, 1, orientation, &unused);
  if (!e) return static_cast<size_t>(ph);
  std::vector<std::vector<immd::PixelSpan>> want(static_cast<size_t>(ph));
  AddPolygonFills(polys, orientation, want);
  bool began = false;
  const ImmdStatus st = PaintPolygons(e, polys, asSet, &began);
  const size_t differing = st || began != asSet ? static_cast<size_t>(ph) : DifferingRows(want, painted, crowded);
  immd::IMMDEnd(e);
  return differing;
}

// The stroker's own rasteriser (one polygon, and the pieces of a set painted
// as their union) against the scan converter's even-odd fill of the same
// edges, under every orientation's sample rules, on a page tall and wide
// enough for: quads (two-edge stretches, thin and wide, steep and shallow),
// bow ties and stars (more crossings a row), polygons of more than eight
// edges over a few rows and over more than 4096 rows, and edges far to the
// right whose first crossing overflows 32 bits. Vertices are whole
// sixteenths, so both sides take the same edges.
TEST(StrokePolygons, PaintWhatTheScanConverterFills) {
  constexpr int PW = 30000, PH = 4400;
  using Poly = std::vector<double>;
  auto ngon = [](double cx, double cy, double rx, double ry, int n, double turn) {
    Poly p;
    for (int i = 0; i < n; ++i) {
      const double a = turn + 2 * M_PI * i / n;
      p.push_back(std::floor((cx + rx * std::cos(a)) * 16) / 16);
      p.push_back(std::floor((cy + ry * std::sin(a)) * 16) / 16);
    }
    return p;
  };
  std::vector<Poly> polys = {
      {100.5, 200, 5100.25, 260.75, 5100.25, 261.75, 100.5, 201},         // thin shallow body
      {300, 100.125, 301, 100.125, 420.0625, 3900.5, 419.0625, 3900.5},   // thin steep body
      {800, 800, 1400.5, 1100, 1380.25, 1140.75, 779.75, 840.75},         // wide turned body
      {2000, 300, 2600.5625, 310.5, 2010.25, 900.875},                    // triangle
      {3000, 100, 3400, 500, 3000, 500, 3400, 100},                       // bow tie
      {25000.25, 200.5, 29000.75, 3300.125, 28990, 3310, 24990.5, 210},   // far right, tall
      {24000, 3000, 24003, 3001, 24001, 3005},                            // a few rows only
  };
  polys.push_back(ngon(6000, 2200, 2150, 2150, 40, 0.1));   // > 8 edges, > 4096 rows
  polys.push_back(ngon(1200, 3000, 9, 7, 12, 0.3));         // > 8 edges, few rows
  // The edge order's two forms meet at eight edges crossing the rows.
  polys.push_back(ngon(9000, 1500, 300, 200, 8, 0.2));      // eight edges
  polys.push_back(ngon(9800, 1500, 300, 200, 9, 0.2));      // nine
  polys.push_back(ngon(11000, 4, 70, 50, 11, 0.05));        // eleven, at most eight crossing the page's rows
  Poly star;
  for (int i = 0; i < 10; ++i) {
    const double r = i % 2 ? 180 : 420, a = M_PI * i / 5;
    star.push_back(std::floor((15000 + r * std::cos(a)) * 16) / 16);
    star.push_back(std::floor((2000 + r * std::sin(a)) * 16) / 16);
  }
  polys.push_back(star);

  for (int orientation = 0; orientation < 4; ++orientation) {
    for (bool asSet : {false, true}) {
      SCOPED_TRACE("orientation " + std::to_string(orientation) + (asSet ? ", as one set" : ", one by one"));
      size_t rowsPainted = 0, crowded = 0;
      EXPECT_EQ(RowsPaintedOtherwise(polys, PW, PH, orientation, asSet, &rowsPainted, &crowded), 0u);
      EXPECT_GT(rowsPainted, 4200u);
    }
  }
}

// Sets of many small pieces crowded onto few columns, so that a row of the
// set holds from one span to more than its room of six (the joins with the
// row's one span and with one of several, spans that join several, places
// of their own and the list of those that do not fit): the union painted is
// the scan converter's union of each piece, under both column rules.
TEST(StrokePolygons, CrowdedSetsPaintTheUnionOfTheirPieces) {
  constexpr int PW = 400, PH = 300;
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  const auto next = [&seed] {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed;
  };
  // A value in [a, b) on the sixteenths.
  const auto uni = [&next](double a, double b) {
    return std::floor((a + (b - a) * static_cast<double>(next() % 1000000) / 1e6) * 16) / 16;
  };
  for (int pass = 0; pass < 12; ++pass) {
    // Pieces of a few pixels to some tens, spread over a narrow or a wide
    // stretch of columns: a row meets from a few to many of them.
    const double spread = pass % 3 == 0 ? 40 : pass % 3 == 1 ? 150 : 380;
    const double size = pass % 2 ? 6 : 25;
    std::vector<std::vector<double>> polys;
    for (int k = 0; k < 200; ++k) {
      const double cx = uni(5, 5 + spread), cy = uni(5, PH - 10);
      std::vector<double> p;
      const int n = 3 + static_cast<int>(next() % 2);  // triangles and quadrilaterals
      for (int i = 0; i < n; ++i) {
        p.push_back(std::min(std::max(uni(cx - size, cx + size), 0.0), PW - 1.0));
        p.push_back(std::min(std::max(uni(cy - size, cy + size), 0.0), PH - 1.0));
      }
      polys.push_back(p);
    }
    for (int orientation : {0, 1}) {
      SCOPED_TRACE("pass " + std::to_string(pass) + ", orientation " + std::to_string(orientation));
      size_t painted = 0, crowded = 0;
      EXPECT_EQ(RowsPaintedOtherwise(polys, PW, PH, orientation, true, &painted, &crowded), 0u);
      // The wide rounds of small pieces crowd rows beyond the room.
      if (spread > 300 && size < 10) {
        EXPECT_GT(crowded, 10u);
      }
    }
  }
}

// A polygon with a later vertex that is not a finite number (a corner past any
// page) paints nothing and fails nothing, in both coordinate modes, one by
// one and in a set; a sound polygon after it still paints.
TEST(StrokePolygons, VertexNotAFiniteNumberPaintsNothing) {
  const double bad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
  for (int32_t mode : {0, 1}) {
    for (bool asSet : {false, true}) {
      for (int slot = 1; slot < 6; ++slot) {
        for (double v : bad) {
          SCOPED_TRACE("mode " + std::to_string(mode) + (asSet ? ", set" : "") + ", slot " + std::to_string(slot) +
                       ", value " + std::to_string(v));
          ImmdInitInfo info{};
          info.callback = Collect;
          Page unused;
          info.userData = &unused;
          ImmdPageGeometry geometry{199, 99, B};
          ImmdEngine* e = immd::CreateEngine(&info, &geometry, &zvband::kBandKernels);
          ASSERT_NE(e, nullptr);
          ASSERT_EQ(immd::IMMDNewPage(9, e), 0);
          const int32_t unit[6] = {1, 0, 0, 1, 0, 0};
          ASSERT_EQ(immd::IMMDSetMatrix(unit, e), 0);
          e->page->ctx.sinks = &kCatchSinks;
          gCaught.assign(100, {});
          double broken[6] = {10, 10, 60, 12, 30, 50};
          broken[slot] = v;
          const double sound[6] = {120, 10, 180, 10, 150, 60};
          {
            immd::Stroker s(e);
            s.setAllowed = asSet;
            const bool began = asSet && s.BeginSet();
            ImmdStatus st = s.Polygon(broken, 3, mode);
            EXPECT_EQ(st, IMMD_OK);
            if (!st) st = s.Polygon(sound, 3, mode);
            EXPECT_EQ(s.EndSet(began, st), IMMD_OK);
            EXPECT_EQ(s.RasterizeEdges(), IMMD_OK);
          }
          size_t left = 0, right = 0;
          for (const auto& row : gCaught)
            for (const auto& sp : row) (sp.x0 < 100 ? left : right) += static_cast<size_t>(sp.x1 - sp.x0 + 1);
          EXPECT_EQ(left, 0u);
          EXPECT_GT(right, 1000u);
          immd::IMMDEnd(e);
        }
      }
    }
  }
}


// Round dots at one fraction of a pixel: the first is drawn from its edges,
// the later ones from the shape kept with the pen; every one must paint the
// first one's pixels moved by whole pixels, one by one and in a set, under
// every orientation, for a few pens and fractions.
TEST(StrokePolygons, DotsFromShapesPaintTheFirstDotMoved) {
  constexpr int PW = 1200, PH = 1200, kStep = 100, kDots = 9;
  for (int orientation = 0; orientation < 4; ++orientation) {
    for (int32_t width : {3, 8, 15, 41}) {
      for (int f : {0, 5 * 16 + 11, 255}) {
        for (bool asSet : {false, true}) {
          SCOPED_TRACE("orientation " + std::to_string(orientation) + ", width " + std::to_string(width) +
                       ", fraction " + std::to_string(f) + (asSet ? ", in a set" : ""));
          Page unused{W, H, B};  // never written: the test catches the spans
          ImmdEngine* e = CatchingEngine(PW, PH, width, orientation, &unused);
          ASSERT_NE(e, nullptr);
          {
            immd::Stroker s(e);
            ASSERT_EQ(s.GetCircleTable(), IMMD_OK);
            ASSERT_NE(s.circle, nullptr);
            s.setAllowed = asSet;
            const bool began = asSet && s.BeginSet();
            ImmdStatus st = IMMD_OK;
            for (int k = 0; k < kDots && !st; ++k) {
              immd::SegmentOutline o{};
              o.mode = 0;
              o.p0x = o.p1x = 40 + kStep * k + (f % 16) / 16.0;
              o.p0y = o.p1y = 40 + kStep * k + (f / 16) / 16.0;
              st = s.RoundDot(o, 0);
            }
            ASSERT_EQ(s.EndSet(began, st), IMMD_OK);
          }
          // Dot k's rows are those of dot 0 moved k steps down and right.
          size_t painted = 0;
          for (int k = 1; k < kDots; ++k)
            for (int r = 0; r < kStep; ++r) {
              std::vector<immd::PixelSpan> moved;
              for (const immd::PixelSpan& sp : gCaught[static_cast<size_t>(r)])
                moved.push_back({sp.x0 + kStep * k, sp.x1 + kStep * k});
              const auto want = Joined(moved), got = Joined(gCaught[static_cast<size_t>(r + kStep * k)]);
              painted += want.size();
              ASSERT_EQ(got.size(), want.size()) << "dot " << k << ", row " << r;
              for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].x0, want[i].x0) << "dot " << k << ", row " << r;
                EXPECT_EQ(got[i].x1, want[i].x1) << "dot " << k << ", row " << r;
              }
            }
          EXPECT_GE(painted, static_cast<size_t>(kDots - 1) * (width > 1 ? width - 1 : 1));
          immd::IMMDEnd(e);
        }
      }
    }
  }
}

// Round dots of a circle table (the first of a fraction drawn from the
// slices that reach a row's sample line, the later ones from the shape kept
// with the pen) against the scan converter's even-odd fill of every slice
// of the circle, under every orientation's sample rules, for pens whose
// slices meet the sample lines at every offset.
TEST(StrokePolygons, RoundDotsPaintWhatTheScanConverterFillsOfTheirCircle) {
  constexpr int PW = 400, PH = 400, kStep = 120, kDots = 3;
  for (int orientation = 0; orientation < 4; ++orientation) {
    for (int32_t width : {2, 3, 8, 15, 41}) {
      for (int f : {0, 1, 7 * 16 + 8, 5 * 16 + 11, 15 * 16 + 15}) {
        SCOPED_TRACE("orientation " + std::to_string(orientation) + ", width " + std::to_string(width) +
                     ", fraction " + std::to_string(f));
        Page unused{W, H, B};  // never written: the test catches the spans
        ImmdEngine* e = CatchingEngine(PW, PH, width, orientation, &unused);
        ASSERT_NE(e, nullptr);
        std::vector<std::vector<immd::PixelSpan>> want(PH);
        {
          immd::Stroker s(e);
          ASSERT_EQ(s.GetCircleTable(), IMMD_OK);
          ASSERT_NE(s.circle, nullptr);
          const int32_t n = s.circle->count;
          const int32_t* t = s.circle->entries;
          for (int k = 0; k < kDots; ++k) {
            const int32_t cx = (40 + kStep * k) * 16 + f % 16, cy = (40 + kStep * k) * 16 + f / 16;
            immd::ScanConverter sc(orientation);
            for (int32_t i = 0; i + 1 < n; ++i) {
              sc.Add16(cx + t[2 * i], cy - t[2 * i + 1], cx + t[2 * i + 2], cy - t[2 * i + 3]);
              sc.Add16(cx - t[2 * i + 2], cy - t[2 * i + 3], cx - t[2 * i], cy - t[2 * i + 1]);
            }
            AddFilledRows(sc, want);
            immd::SegmentOutline o{};
            o.mode = 0;
            o.p0x = o.p1x = cx / 16.0;
            o.p0y = o.p1y = cy / 16.0;
            ASSERT_EQ(s.RoundDot(o, 0), IMMD_OK);
          }
        }
        size_t painted = 0;
        for (int r = 0; r < PH; ++r) {
          const auto got = Joined(gCaught[static_cast<size_t>(r)]), exp = Joined(want[static_cast<size_t>(r)]);
          painted += exp.size();
          ASSERT_EQ(got.size(), exp.size()) << "row " << r;
          for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].x0, exp[i].x0) << "row " << r;
            EXPECT_EQ(got[i].x1, exp[i].x1) << "row " << r;
          }
        }
        EXPECT_GE(painted, static_cast<size_t>(kDots));
        immd::IMMDEnd(e);
      }
    }
  }
}

// ------------------------------------------------------------ failures

TEST(StrokeFailures, EveryAllocationFailureIsReported) {
  for (int64_t budget = 0; budget < 400; budget += 3) {
    Engine k;
    k.Pen(7, 1, 3);
    const int32_t d[2] = {12, 5};
    EXPECT_EQ(immd::IMMDSetLineDash(d, 2, 0, k.e), 0);
    EXPECT_EQ(immd::IMMDSetLogicalFunc(0x5A, k.e), 0);
    k.Poly({20, 100, 60, 15, 100, 100, 180, 60}, true);
    immd::SetAllocationBudget(k.e, budget);
    const ImmdStatus st = k.Stroke();
    immd::SetAllocationBudget(k.e, -1);
    ASSERT_TRUE(st == 0 || st == IMMD_NO_MEMORY) << budget;
    EXPECT_TRUE(immd::PathEmpty(k.e));
    if (st == 0) break;
  }
}

}  // namespace
