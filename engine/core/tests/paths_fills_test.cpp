// Paths, scan conversion, clipping and fills.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/core/band_commands.h"
#include "engine/core/batching.h"
#include "engine/core/engine.h"
#include "engine/core/fill_regions.h"
#include "engine/core/immd.h"
#include "engine/core/outline_edges.h"
#include "engine/core/path.h"
#include "engine/core/scan.h"
#include "engine/host/band_renderer.h"

using namespace immd;

namespace {

// ---------------------------------------------------------- scan conversion

std::vector<PixelSpan> RowSpans(const SpanRegion& r, int32_t row) {
  std::vector<PixelSpan> out;
  if (r.rect && r.spans.size() == 1 && row >= r.top && row <= r.bottom) return {r.spans[0]};
  uint32_t n = 0;
  const PixelSpan* s = r.Row(row, &n);
  for (uint32_t i = 0; i < n; ++i) out.push_back(s[i]);
  return out;
}

TEST(ImmdScan, SquareFollowsThePixelRuleOfTheOrientation) {
  struct Case {
    int32_t orientation;
    int32_t x0, x1, y0, y1;
  } cases[] = {{0, 0, 9, 0, 9}, {1, 1, 10, 0, 9}, {2, 1, 10, 1, 10}, {3, 0, 9, 1, 10}};
  for (const Case& c : cases) {
    ScanConverter sc(c.orientation);
    // The square (0, 0)-(10, 10) in 1/16 pixel, clockwise.
    sc.Add16(0, 0, 160, 0);
    sc.Add16(160, 0, 160, 160);
    sc.Add16(160, 160, 0, 160);
    sc.Add16(0, 160, 0, 0);
    SpanRegion r;
    sc.Rasterize(0, -5, 20, &r);
    EXPECT_EQ(r.top, c.y0) << c.orientation;
    EXPECT_EQ(r.bottom, c.y1);
    EXPECT_EQ(r.minX, c.x0);
    EXPECT_EQ(r.maxX, c.x1);
    EXPECT_TRUE(r.rect);
  }
}

TEST(ImmdScan, SixteenthCellsAndDegenerateEdges) {
  ScanConverter a(0);
  a.AddFixed(655, 0, 3276, 5 << 16);  // (0.01, 0) to (0.05, 5): one cell in x only
  EXPECT_FALSE(a.Empty());
  ScanConverter b(0);
  b.AddFixed(655, 655, 3276, 3276);  // within one 1/16 cell
  EXPECT_TRUE(b.Empty());
  ScanConverter c(0);
  c.Add16(0, 32, 320, 32);  // horizontal: no rows
  EXPECT_TRUE(c.Empty());
  // A square left of column 0 (exclusive end 0) paints nothing.
  ScanConverter d(0);
  d.Add16(-160, 0, 0, 0);
  d.Add16(0, 0, 0, 160);
  d.Add16(0, 160, -160, 160);
  d.Add16(-160, 160, -160, 0);
  SpanRegion r, page, out;
  d.Rasterize(0, 0, 20, &r);
  RectRegion(0, 99, 0, 99, &page);
  IntersectRegions(r, page, 100, &out);
  EXPECT_TRUE(out.Empty());
}

TEST(ImmdScan, SlopedEdgesStepExactly) {
  // A triangle (0,0)-(100,0)-(0,30) in pixels: row r covers columns 0 up to
  // the last column below x = 100 - 100 r / 30 (left edge in, right edge out).
  ScanConverter sc(0);
  sc.Add16(0, 0, 1600, 0);
  sc.Add16(1600, 0, 0, 480);
  sc.Add16(0, 480, 0, 0);
  SpanRegion r;
  sc.Rasterize(1, 0, 40, &r);
  for (int32_t row = 0; row < 30; ++row) {
    const auto spans = RowSpans(r, row);
    ASSERT_EQ(spans.size(), 1u) << row;
    const int64_t num = 100 * (30 - row);  // x = num / 30
    const int32_t lastCol = static_cast<int32_t>((num + 29) / 30) - 1;
    EXPECT_EQ(spans[0].x0, 0);
    EXPECT_EQ(spans[0].x1, lastCol) << row;
  }
  EXPECT_EQ(r.bottom, 29);
}

TEST(ImmdScan, HugeCoordinatesStayExact) {
  // An edge from far left: x crosses row 50 exactly at 1/2 of the way.
  ScanConverter sc(0);
  const int32_t far = -2000000000;
  sc.Add16(far, 0, 1600, 1600);     // (−125000000, 0) to (100, 100)
  sc.Add16(1600, 1600, far, 1600);  // back along the bottom
  sc.Add16(far, 1600, far, 0);
  SpanRegion r;
  sc.Rasterize(0, 0, 200, &r);
  // The right edge at row r: x = far16 + (1600 - far16) * r / 100, in 1/16.
  for (int32_t row : {1, 50, 99}) {
    const auto spans = RowSpans(r, row);
    ASSERT_FALSE(spans.empty()) << row;
    const double x16 = far + (1600.0 - far) * row / 100.0;
    EXPECT_EQ(spans.back().x1, static_cast<int32_t>(std::ceil(x16 / 16.0)) - 1) << row;
  }
}

// Spans of each row of a region, for comparison with hand-worked tables.
using RowTable = std::vector<std::vector<std::pair<int32_t, int32_t>>>;
RowTable Rows(const SpanRegion& r, int32_t first, int32_t last) {
  RowTable t;
  for (int32_t row = first; row <= last; ++row) {
    std::vector<std::pair<int32_t, int32_t>> v;
    for (const PixelSpan& s : RowSpans(r, row)) v.emplace_back(s.x0, s.x1);
    t.push_back(v);
  }
  return t;
}

void AddSquare(ScanConverter& sc, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool clockwise) {
  const int32_t a[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 4; ++i) {
    const int j = clockwise ? i : 3 - i, k = clockwise ? (i + 1) % 4 : (6 - i) % 4;
    sc.Add16(a[j][0] * 16, a[j][1] * 16, a[k][0] * 16, a[k][1] * 16);
  }
}

// A pixel model of the scan converter, worked out pixel by pixel from the
// rule: edge (in 1/16 pixel) covers row r when its sample line y = 16 r lies
// in [top, bottom) (orientations 0 and 1) or (top, bottom] (2 and 3); there
// it crosses at the exact x of its line, counting for the pixels from the
// smallest column i with 16 i > x (orientations 1 and 2) or 16 i >= x (0 and
// 3) on; a pixel is inside when the crossings counting for it wind (non-zero
// rule) or are odd in number (even-odd rule).
struct ModelEdge {
  int64_t x0, y0, x1, y1;
};

// Whether edge e covers the row by the rule of the orientation, and where
// it crosses it: x = n / d exactly (d > 0), measured in 1/16 pixel.
bool ModelCrossing(const ModelEdge& e, int orientation, int64_t row, int64_t* n, int64_t* d) {
  const int64_t y = 16 * row;
  if (e.y0 == e.y1) return false;
  const int64_t top = std::min(e.y0, e.y1), bottom = std::max(e.y0, e.y1);
  const bool covers = (orientation == 2 || orientation == 3) ? (top < y && y <= bottom) : (top <= y && y < bottom);
  if (!covers) return false;
  *n = e.x0 * (e.y1 - e.y0) + (y - e.y0) * (e.x1 - e.x0);
  *d = e.y1 - e.y0;
  if (*d < 0) {
    *n = -*n;
    *d = -*d;
  }
  return true;
}

// The model's pixels of columns colLo..colHi of one row.
std::vector<uint8_t> ModelRow(const std::vector<ModelEdge>& edges, int orientation, int rule, int64_t row, int32_t colLo,
                           int32_t colHi) {
  std::vector<int> winding(static_cast<size_t>(colHi - colLo + 1)), count(winding.size());
  for (const ModelEdge& e : edges) {
    int64_t n, d;
    if (!ModelCrossing(e, orientation, row, &n, &d)) continue;
    const bool strict = orientation == 1 || orientation == 2;
    for (int32_t col = colLo; col <= colHi; ++col) {
      // 16 i > x  <=>  16 i d > n;  16 i >= x  <=>  16 i d >= n.
      if (strict ? 16 * col * d > n : 16 * col * d >= n) {
        winding[static_cast<size_t>(col - colLo)] += e.y1 > e.y0 ? 1 : -1;
        ++count[static_cast<size_t>(col - colLo)];
      }
    }
  }
  std::vector<uint8_t> inside(winding.size());
  for (size_t i = 0; i < inside.size(); ++i) inside[i] = (rule == 0 ? (count[i] % 2) != 0 : winding[i] != 0) ? 1 : 0;
  return inside;
}

// Compares every pixel of rows (columns colLo..colHi) with the model.
void ExpectModel(const std::vector<ModelEdge>& edges, int orientation, int rule, int32_t rowLo, int32_t rowHi,
                 int32_t rowStep, int32_t colLo, int32_t colHi, const char* what) {
  ScanConverter sc(orientation);
  for (const ModelEdge& e : edges)
    sc.Add16(static_cast<int32_t>(e.x0), static_cast<int32_t>(e.y0), static_cast<int32_t>(e.x1),
             static_cast<int32_t>(e.y1));
  SpanRegion r;
  sc.Rasterize(rule, rowLo, rowHi, &r);
  int32_t minX = INT32_MAX, maxX = INT32_MIN;
  for (int32_t row = rowLo; row <= rowHi; row += rowStep) {
    const std::vector<PixelSpan> spans = RowSpans(r, row);
    for (size_t i = 1; i < spans.size(); ++i)
      ASSERT_GT(spans[i].x0, spans[i - 1].x1 + 1) << what << ": spans of a row apart and in order, row " << row;
    std::vector<uint8_t> painted(static_cast<size_t>(colHi - colLo + 1));
    for (const PixelSpan& s : spans) {
      for (int32_t col = std::max(s.x0, colLo); col <= std::min(s.x1, colHi); ++col)
        painted[static_cast<size_t>(col - colLo)] = 1;
      minX = std::min(minX, s.x0);
      maxX = std::max(maxX, s.x1);
    }
    ASSERT_EQ(painted, ModelRow(edges, orientation, rule, row, colLo, colHi))
        << what << ": orientation " << orientation << " rule " << rule << " row " << row;
  }
  if (rowStep == 1 && !r.Empty()) {
    EXPECT_EQ(r.minX, minX) << what;
    EXPECT_EQ(r.maxX, maxX) << what;
  }
}

// Glyph-sized shapes of one to three random contours (1/16-pixel corners,
// half of them on pixel lines, so crossings fall on columns exactly and
// meet), with two to a dozen crossings a row, under both rules and every
// orientation: the rows gathered crossing by crossing equal the model.
TEST(ImmdScan, SmallShapesMatchThePixelModel) {
  uint32_t seed = 12345;
  auto next = [&](uint32_t n) {
    seed = seed * 1664525u + 1013904223u;
    return (seed >> 8) % n;
  };
  for (int shape = 0; shape < 120; ++shape) {
    std::vector<ModelEdge> edges;
    const int contours = 1 + static_cast<int>(next(3));
    for (int c = 0; c < contours; ++c) {
      const int corners = 3 + static_cast<int>(next(7));
      std::vector<std::pair<int64_t, int64_t>> p;
      for (int k = 0; k < corners; ++k) {
        int64_t x = 160 + next(30 * 16), y = 160 + next(40 * 16);
        if (next(2)) {
          x &= ~int64_t{15};
          y &= ~int64_t{15};
        }
        p.emplace_back(x, y);
      }
      for (int k = 0; k < corners; ++k) {
        const auto& a = p[static_cast<size_t>(k)];
        const auto& b = p[static_cast<size_t>((k + 1) % corners)];
        edges.push_back({a.first, a.second, b.first, b.second});
      }
    }
    for (int orientation = 0; orientation < 4; ++orientation)
      for (int rule = 0; rule < 2; ++rule) ExpectModel(edges, orientation, rule, 5, 55, 1, 5, 45, "small shape");
    if (HasFatalFailure()) return;
  }
}

// Vertical edges at every sixteenth of a column (the glyphs' stems, whose
// crossing is their column on every row) and sloped edges starting at every
// sixteenth of a row (whose first crossing is worked out from the step),
// steep, shallow, one row high and reaching past the rows asked for (whose
// first rows are cut): under both rules and every orientation, on all rows
// and on rows cut into the shapes, the rows equal the model.
TEST(ImmdScan, StemsAndSlopesAtEverySixteenthMatchThePixelModel) {
  for (int64_t off = 0; off < 16; ++off) {
    const int64_t x = 160 + off, y = 160 + off;
    const std::vector<std::vector<std::pair<int64_t, int64_t>>> shapes = {
        {{x, y}, {x, y + 320}, {x + 250 + 3 * off, y + 330}, {x + 140, y - 9}},   // stem, slopes both ways
        {{x, y + 5}, {x + 16 * off + 3, y + 5 + off}, {x + 400, y + 11}, {x + 401, y + 600}, {x + 17, y + 590}},
        {{x + 40, y}, {x + 41, y + 500}, {x - 30, y + 501}, {x + 39, y + 1}},     // near-vertical and flat
    };
    std::vector<ModelEdge> edges;
    for (const auto& p : shapes)
      for (size_t k = 0; k < p.size(); ++k) {
        const auto& a = p[k];
        const auto& b = p[(k + 1) % p.size()];
        edges.push_back({a.first, a.second, b.first, b.second});
      }
    for (int orientation = 0; orientation < 4; ++orientation)
      for (int rule = 0; rule < 2; ++rule) {
        ExpectModel(edges, orientation, rule, 5, 55, 1, 0, 50, "stems and slopes");
        ExpectModel(edges, orientation, rule, 17, 40, 1, 0, 50, "stems and slopes, rows cut");
      }
    if (HasFatalFailure()) return;
  }
}

// Rows of four to sixteen crossings (up to 32 where two combs overlap)
// whose edges come in no column order: combs of two to eight teeth (a
// tooth's sides slanted, so crossings move from row to row), their edges
// added in a scrambled order, one comb overlapping a second running the
// other way, under both rules and every orientation: the rows equal the
// model.
TEST(ImmdScan, CombRowsMatchThePixelModel) {
  for (int teeth = 2; teeth <= 8; ++teeth) {
    for (int overlap = 0; overlap < 2; ++overlap) {
      std::vector<ModelEdge> edges;
      auto comb = [&](int64_t x, int64_t y, bool reverse) {
        std::vector<std::pair<int64_t, int64_t>> p;
        p.emplace_back(x, y + 40 * 16);
        for (int t = 0; t < teeth; ++t) {
          const int64_t left = x + t * 7 * 16;
          p.emplace_back(left + 3, y + 5);
          p.emplace_back(left + 4 * 16 + 9, y);
          p.emplace_back(left + 5 * 16, y + 30 * 16 + 7);
          p.emplace_back(left + 7 * 16 - 5, y + 30 * 16);
        }
        p.emplace_back(x + teeth * 7 * 16, y + 40 * 16 + 3);
        if (reverse) std::reverse(p.begin(), p.end());
        std::vector<ModelEdge> own;
        for (size_t k = 0; k < p.size(); ++k) {
          const auto& a = p[k];
          const auto& b = p[(k + 1) % p.size()];
          own.push_back({a.first, a.second, b.first, b.second});
        }
        // Scrambled: every third edge first, then the others backwards.
        for (size_t k = 0; k < own.size(); k += 3) edges.push_back(own[k]);
        for (size_t k = own.size(); k-- > 0;)
          if (k % 3) edges.push_back(own[k]);
      };
      comb(16 * 10, 16 * 8, false);
      if (overlap) comb(16 * 13 + 5, 16 * 20, true);
      for (int orientation = 0; orientation < 4; ++orientation)
        for (int rule = 0; rule < 2; ++rule) ExpectModel(edges, orientation, rule, 0, 70, 1, 0, 80, "comb");
      if (HasFatalFailure()) return;
    }
  }
}

// A shape over more than 2^18 rows goes through the list of active edges:
// it equals the model on rows spread over its height.
TEST(ImmdScan, TallShapeMatchesThePixelModel) {
  const int64_t H = 270000 * 16;
  const std::vector<ModelEdge> edges = {
      {0, 0, 40 * 16 + 5, H / 3},      {40 * 16 + 5, H / 3, 3 * 16, H},  {3 * 16, H, 0, 0},
      {20 * 16, 8, 30 * 16 + 9, H / 2}, {30 * 16 + 9, H / 2, 21 * 16, H}, {21 * 16, H, 20 * 16, 8},
  };
  for (int orientation = 0; orientation < 4; ++orientation)
    for (int rule = 0; rule < 2; ++rule) ExpectModel(edges, orientation, rule, 0, 270000, 997, -2, 44, "tall shape");
}

// The edges with a triangle reaching 2^24 pixels above and below: from
// (a, -2^28) down to (b, 2^28), back up to (c, y) (all in 1/16 pixel), so that
// the stepped values need 64 bits.
std::vector<ModelEdge> WithSliver(std::vector<ModelEdge> edges, int64_t a, int64_t b, int64_t c, int64_t y) {
  const int64_t far = int64_t{1} << 28;
  edges.push_back({a, -far, b, far});
  edges.push_back({b, far, c, y});
  edges.push_back({c, y, a, -far});
  return edges;
}

// Shapes of many crossings go through the list of active edges too: a
// self-intersecting star of 401 points (its edges cross one another and
// enter at every column), alone and with a triangle reaching 2^24 pixels
// above and below (the stepped values then need 64 bits), equal the model on
// rows spread over their height.
TEST(ImmdScan, ManyCrossingsMatchThePixelModel) {
  std::vector<ModelEdge> star;
  const int points = 401;
  for (int i = 0; i < points; ++i) {
    auto corner = [&](int k) {
      const double a = 2 * M_PI * ((k * 200) % points) / points;
      return std::pair<int64_t, int64_t>{static_cast<int64_t>(16 * (150 + 140 * std::cos(a))) + k % 7,
                                         static_cast<int64_t>(16 * (700 + 690 * std::sin(a))) + k % 5};
    };
    const auto a = corner(i), b = corner(i + 1);
    star.push_back({a.first, a.second, b.first, b.second});
  }
  const std::vector<ModelEdge> wide = WithSliver(star, 16 * 100, 16 * 130 + 5, 16 * 90, 16 * 700 + 3);
  // The orientations shared out between the two (each shape under two
  // pixel rules of the four).
  for (int rule = 0; rule < 2; ++rule) {
    for (int orientation : {0, 1}) ExpectModel(star, orientation, rule, 0, 1400, 97, -2, 300, "star");
    for (int orientation : {2, 3}) ExpectModel(wide, orientation, rule, 0, 1400, 113, -2, 300, "star and sliver");
    if (HasFatalFailure()) return;
  }
}

// The spans of one row by the rule from the model's crossings, worked out
// without stepping: each edge's column there from its line (as ModelRow
// counts it), the columns in order, and a pixel inside when the crossings at
// or left of its column wind (or are odd in number); maximal runs of such
// pixels are the row's spans.
std::vector<std::pair<int64_t, int64_t>> ModelSpans(const std::vector<ModelEdge>& edges, int orientation, int rule,
                                                    int64_t row, size_t* crossings) {
  std::vector<std::pair<int64_t, int>> cross;  // column, direction
  const bool strict = orientation == 1 || orientation == 2;
  auto floorDiv = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); };
  for (const ModelEdge& e : edges) {
    int64_t n, d;
    if (!ModelCrossing(e, orientation, row, &n, &d)) continue;
    // The smallest column i with 16 i d > n (strict) or >= n.
    const int64_t col = strict ? floorDiv(n, 16 * d) + 1 : -floorDiv(-n, 16 * d);
    cross.emplace_back(col, e.y1 > e.y0 ? 1 : -1);
  }
  std::sort(cross.begin(), cross.end());
  *crossings += cross.size();
  std::vector<std::pair<int64_t, int64_t>> spans;
  int winding = 0, count = 0;
  for (size_t i = 0; i < cross.size();) {
    const int64_t col = cross[i].first;
    for (; i < cross.size() && cross[i].first == col; ++i) {
      winding += cross[i].second;
      ++count;
    }
    const bool inside = rule == 0 ? count % 2 != 0 : winding != 0;
    if (!inside || i == cross.size()) continue;
    const int64_t end = cross[i].first - 1;
    if (!spans.empty() && spans.back().second + 1 == col) {
      spans.back().second = end;
    } else {
      spans.emplace_back(col, end);
    }
  }
  return spans;
}

// Rasterizes the edges over rows 0..lastRow and asserts that every row
// equals the spans of the model's crossings; adds the spans and crossings.
void ExpectEveryRowOfTheModel(const std::vector<ModelEdge>& edges, int orientation, int rule, int32_t lastRow,
                              size_t* spans, size_t* crossings) {
  ScanConverter sc(orientation);
  for (const ModelEdge& e : edges)
    sc.Add16(static_cast<int32_t>(e.x0), static_cast<int32_t>(e.y0), static_cast<int32_t>(e.x1),
             static_cast<int32_t>(e.y1));
  SpanRegion r;
  sc.Rasterize(rule, 0, lastRow, &r);
  for (int32_t row = 0; row <= lastRow; ++row) {
    const auto model = ModelSpans(edges, orientation, rule, row, crossings);
    const std::vector<PixelSpan> got = RowSpans(r, row);
    ASSERT_EQ(got.size(), model.size()) << "rule " << rule << " orientation " << orientation << " row " << row;
    for (size_t i = 0; i < got.size(); ++i)
      ASSERT_TRUE(got[i].x0 == model[i].first && got[i].x1 == model[i].second)
          << "rule " << rule << " orientation " << orientation << " row " << row << " span " << i;
    *spans += got.size();
  }
}

// A star of thin spikes, as large fills have them: spikes under a pixel wide
// that open and close on one column, spans that touch and join, several
// edges entering and ending on most rows, alone and with a sliver reaching
// 2^24 pixels above and below (64-bit steppers). Every row of the active
// edge list equals the spans of the model's crossings, under both rules and
// both pixel rules of each width.
TEST(ImmdScan, ThinSpikesMatchTheModelOnEveryRow) {
  std::vector<ModelEdge> star;
  const int points = 3000;
  auto corner = [&](int i) {
    const double a = 2 * M_PI * i / points, r = (i % 2 ? 330 : 120) + 20 * std::sin(i * 0.05);
    return std::pair<int64_t, int64_t>{static_cast<int64_t>(16 * (400 + r * std::cos(a) * 0.7)) + i % 3,
                                       static_cast<int64_t>(16 * (400 + r * std::sin(a)))};
  };
  for (int i = 0; i < points; ++i) {
    const auto a = corner(i), b = corner((i + 1) % points);
    star.push_back({a.first, a.second, b.first, b.second});
  }
  const std::vector<ModelEdge> wide = WithSliver(star, 16 * 380, 16 * 395 + 5, 16 * 370, 16 * 400 + 3);
  for (int rule = 0; rule < 2; ++rule) {
    for (int orientation = 0; orientation < 4; ++orientation) {
      const std::vector<ModelEdge>& edges = orientation < 2 ? star : wide;
      size_t spans = 0, crossings = 0;
      ExpectEveryRowOfTheModel(edges, orientation, rule, 800, &spans, &crossings);
      if (HasFatalFailure()) return;
      // More crossings than the row-by-row gathering takes (2^18): the
      // active edge list made these rows.
      EXPECT_GT(crossings, size_t{1} << 18) << rule << " " << orientation;
      EXPECT_GT(spans, size_t{20000}) << rule << " " << orientation;
    }
  }
}

// Teeth that all begin on one row and cross their neighbours, as a large
// fill's first row and crossing edges have them: 120 edges entering the
// active list together, columns changing places on most rows, and teeth
// ending in pairs on rows of their own. Every row equals the model, under
// both rules and all four pixel rules, shared out between the rules (the
// stepped values within 32 bits).
TEST(ImmdScan, TeethEnteringTogetherMatchTheModelOnEveryRow) {
  std::vector<ModelEdge> teeth;
  for (int i = 0; i < 60; ++i) {
    const int64_t x = 16 * (20 + 5 * i) + i % 3, bottom = 16 * (2300 + 40 * (i / 2)) + i % 5;
    const int64_t top = 5, right = x + 16 * 40 + i, left = x + 16 * 3;
    teeth.push_back({x, top, right, bottom});
    teeth.push_back({right, bottom, left, bottom - 7});
    teeth.push_back({left, bottom - 7, x, top});
  }
  for (int rule = 0; rule < 2; ++rule) {
    for (int orientation : {rule, 3 - rule}) {
      size_t spans = 0, crossings = 0;
      ExpectEveryRowOfTheModel(teeth, orientation, rule, 3600, &spans, &crossings);
      if (HasFatalFailure()) return;
      EXPECT_GT(crossings, size_t{1} << 18) << rule << " " << orientation;
    }
  }
}

TEST(ImmdScan, OverlapsUnderBothRules) {
  // Squares (0, 0)-(10, 10) and (5, 5)-(15, 15): row 7 crosses both, row 2
  // only the first, row 12 only the second.
  using Spans = std::vector<std::pair<int32_t, int32_t>>;
  const Spans apart = {{0, 4}, {10, 14}}, joined = {{0, 14}};
  struct Case {
    const char* name;
    int rule;
    bool sameDirection;
    Spans row7;
  } cases[] = {
      {"even-odd, same direction", 0, true, apart},
      {"even-odd, opposite directions", 0, false, apart},
      {"non-zero, same direction", 1, true, joined},
      {"non-zero, opposite directions", 1, false, apart},
  };
  for (const Case& c : cases) {
    ScanConverter sc(0);
    AddSquare(sc, 0, 0, 10, 10, true);
    AddSquare(sc, 5, 5, 15, 15, c.sameDirection);
    SpanRegion r;
    sc.Rasterize(c.rule, 0, 20, &r);
    EXPECT_EQ(r.top, 0) << c.name;
    EXPECT_EQ(r.bottom, 14) << c.name;
    EXPECT_EQ(Rows(r, 7, 7)[0], c.row7) << c.name;
    EXPECT_EQ(Rows(r, 2, 2)[0], (Spans{{0, 9}})) << c.name;
    EXPECT_EQ(Rows(r, 12, 12)[0], (Spans{{5, 14}})) << c.name;
  }
}

// A region kept from fill to fill (as the engine keeps its fills' regions)
// holds the last fill's rows only, whatever the fill before left in it:
// shapes of many and of few spans in turn, an empty one, one past every
// row, and one over more than 2^18 rows (the active edge list's path)
// between them, each equal to the same shape rasterized into a fresh
// region.
TEST(ImmdScan, AReusedRegionHoldsOnlyTheLastFill) {
  struct Shape {
    const char* name;
    std::vector<std::array<int32_t, 4>> squares;  // pixel corners, all clockwise
    int32_t lastRow;
  };
  const std::vector<std::array<int32_t, 4>> many = {
      {0, 0, 3, 30}, {5, 0, 8, 30}, {10, 2, 13, 28}, {15, 4, 18, 26}, {20, 0, 40, 30}};
  const Shape shapes[] = {
      {"many spans", many, 40},
      {"one square", {{2, 3, 6, 5}}, 40},
      {"nothing", {}, 40},
      {"two rows of two", {{0, 0, 2, 2}, {4, 0, 6, 2}}, 40},
      {"below the rows", {{0, 100, 4, 104}}, 40},
      {"many spans", many, 40},
      {"tall", {{1, 0, 3, 270000}, {6, 5, 9, 269990}}, 270000},
      {"one square after the tall one", {{7, 1, 9, 2}}, 40},
      {"many spans after the tall one", many, 40},
  };
  SpanRegion kept;
  for (int rule = 0; rule < 2; ++rule) {
    for (const Shape& s : shapes) {
      ScanConverter sc(0);
      for (const auto& q : s.squares) AddSquare(sc, q[0], q[1], q[2], q[3], true);
      SpanRegion want;
      sc.Rasterize(rule, 0, s.lastRow, &kept);
      sc.Rasterize(rule, 0, s.lastRow, &want);
      EXPECT_EQ(kept.Empty(), want.Empty()) << s.name;
      if (want.Empty()) continue;
      EXPECT_EQ(kept.spans.size(), want.spans.size()) << s.name;
      EXPECT_EQ(Rows(kept, want.top, want.bottom), Rows(want, want.top, want.bottom)) << s.name;
      EXPECT_EQ(kept.minX, want.minX) << s.name;
      EXPECT_EQ(kept.maxX, want.maxX) << s.name;
      EXPECT_EQ(kept.rect, want.rect) << s.name;
    }
  }
}

TEST(ImmdScan, BowTieFillsTwoTrianglesUnderEitherRule) {
  // (0, 0) -> (20, 20) -> (20, 0) -> (0, 20): the sides cross at (10, 10).
  // Row r covers [0, min(r, 20 - r)) and [max(r, 20 - r), 20).
  for (int rule = 0; rule < 2; ++rule) {
    ScanConverter sc(0);
    sc.Add16(0, 0, 320, 320);
    sc.Add16(320, 320, 320, 0);
    sc.Add16(320, 0, 0, 320);
    sc.Add16(0, 320, 0, 0);
    SpanRegion r;
    sc.Rasterize(rule, 0, 19, &r);
    RowTable expect;
    for (int32_t row = 0; row < 20; ++row) {
      const int32_t a = std::min(row, 20 - row), b = std::max(row, 20 - row);
      std::vector<std::pair<int32_t, int32_t>> v;
      if (a == b) {
        v.emplace_back(0, 19);  // the triangles meet: one span
      } else {
        if (a > 0) v.emplace_back(0, a - 1);
        if (b < 20) v.emplace_back(b, 19);
      }
      expect.push_back(v);
    }
    EXPECT_EQ(Rows(r, 0, 19), expect) << rule;
  }
}

// A zigzag of thin spikes between two rows, as large fills have them: every
// edge crosses about 600 rows, so the fill goes through the active edge list.
void AddZigzag(ScanConverter& sc, int32_t count) {
  int32_t x = 16 * 10, y = 16 * 5;
  for (int32_t i = 1; i <= count; ++i) {
    const int32_t nx = 16 * 10 + i * 13, ny = i % 2 ? 16 * 600 : 16 * 5 + (i % 7) * 3;
    sc.Add16(x, y, nx, ny);
    x = nx;
    y = ny;
  }
  sc.Add16(x, y, 16 * 10, 16 * 5);
}

TEST(ImmdScan, StripsOfALargeRegionAreItsRows) {
  // Strip by strip (cut where a strip holds enough spans) the rows are
  // those of the region made whole, under both rules.
  for (int rule = 0; rule < 2; ++rule) {
    ScanConverter sc(0);
    AddZigzag(sc, 1200);
    SpanRegion whole;
    sc.Rasterize(rule, 0, 700, &whole);
    ASSERT_FALSE(whole.Empty());
    struct Seen {
      std::vector<SpanRegion> strips;
    } seen;
    const auto keep = [](const SpanRegion& part, void* ctx) -> ImmdStatus {
      static_cast<Seen*>(ctx)->strips.push_back(part);
      return IMMD_OK;
    };
    SpanRegion strip;
    ASSERT_EQ(sc.RasterizeInStrips(rule, 0, 700, &strip, {4000, keep, &seen}), IMMD_OK);
    ASSERT_GT(seen.strips.size(), 10u) << rule;
    size_t spans = 0;
    int32_t next = whole.top;
    for (size_t k = 0; k < seen.strips.size(); ++k) {
      const SpanRegion& part = seen.strips[k];
      ASSERT_FALSE(part.Empty()) << k;
      // Strips follow each other (rows without spans between them are
      // left out of both), and all but the last hold the strip's spans.
      EXPECT_GE(part.top, next) << k;
      if (k + 1 < seen.strips.size()) {
        EXPECT_GE(part.spans.size(), 4000u) << k;
      }
      for (int32_t row = next; row < part.top; ++row) EXPECT_TRUE(RowSpans(whole, row).empty()) << row;
      for (int32_t row = part.top; row <= part.bottom; ++row) {
        const std::vector<PixelSpan> a = RowSpans(whole, row), b = RowSpans(part, row);
        ASSERT_EQ(a.size(), b.size()) << "rule " << rule << " row " << row;
        for (size_t i = 0; i < a.size(); ++i) ASSERT_TRUE(a[i].x0 == b[i].x0 && a[i].x1 == b[i].x1) << row;
      }
      spans += part.spans.size();
      next = part.bottom + 1;
    }
    EXPECT_EQ(next, whole.bottom + 1);
    EXPECT_EQ(spans, whole.spans.size());
  }
  // The first failing strip ends the rasterizing with its status.
  ScanConverter sc(0);
  AddZigzag(sc, 1200);
  int calls = 0;
  const auto fail = [](const SpanRegion&, void* ctx) -> ImmdStatus {
    ++*static_cast<int*>(ctx);
    return IMMD_NO_MEMORY;
  };
  SpanRegion strip;
  EXPECT_EQ(sc.RasterizeInStrips(0, 0, 700, &strip, {4000, fail, &calls}), IMMD_NO_MEMORY);
  EXPECT_EQ(calls, 1);
  // A small fill (few crossings in all) is one strip.
  ScanConverter small(0);
  small.Add16(0, 0, 160, 0);
  small.Add16(160, 0, 160, 160);
  small.Add16(160, 160, 0, 160);
  small.Add16(0, 160, 0, 0);
  calls = 0;
  const auto count = [](const SpanRegion& part, void* ctx) -> ImmdStatus {
    EXPECT_TRUE(part.rect);
    ++*static_cast<int*>(ctx);
    return IMMD_OK;
  };
  EXPECT_EQ(small.RasterizeInStrips(0, 0, 20, &strip, {1, count, &calls}), IMMD_OK);
  EXPECT_EQ(calls, 1);
}

TEST(ImmdScan, OuterRangeCut) {
  struct Case {
    const char* name;
    FPoint p, q;
    std::vector<std::array<int32_t, 4>> edges;  // line ends (top first), 1/16 pixel
  } cases[] = {
      // Horizontal in float: one edge without cutting (and a horizontal edge
      // covers no rows).
      {"horizontal", {-1e9f, 5}, {100, 5}, {}},
      // Vertical beyond the range: one edge on the limit.
      {"vertical", {-1e9f, 0}, {-1e9f, 100}, {{-2147483647, 0, -2147483647, 1600}}},
      // Sloped: cut at x = -2^27 where y = 100 (1e9 - 2^27) / (1e9 + 100) =
      // 86.578 pixels (1385 sixteenths); the far part runs along the border.
      {"sloped", {-1e9f, 0}, {100, 100}, {{-2147483647, 0, -2147483647, 1385}, {-2147483647, 1385, 1600, 1600}}},
      // Both ends inside: one edge.
      {"inside", {-1000, 0}, {100, 100}, {{-16000, 0, 1600, 1600}}},
      // Beyond the range on the far side too: three edges, the cuts at
      // y = 100 (1e9 -+ 2^27) / 2e9 = 43.289 and 56.711 pixels.
      {"both ends", {-1e9f, 0}, {1e9f, 100}, {{-2147483647, 0, -2147483647, 692}, {-2147483647, 692, 2147483647, 907},
                                              {2147483647, 907, 2147483647, 1600}}},
  };
  for (const Case& c : cases) {
    ScanConverter sc(0);
    addSegmentEdge(sc, c.p, c.q);
    std::vector<std::array<int32_t, 4>> got;
    for (const ScanEdge& e : sc.Edges()) got.push_back({e.lx0, e.ly0, e.lx1, e.ly1});
    EXPECT_EQ(got, c.edges) << c.name;
  }
  // Coordinates that are not numbers add nothing; infinite ones are limited.
  ScanConverter sc(0);
  addSegmentEdge(sc, {std::nanf(""), 0}, {10, 10});
  EXPECT_TRUE(sc.Empty());
  addSegmentEdge(sc, {-INFINITY, 0}, {INFINITY, 100});
  addSegmentEdge(sc, {0, -INFINITY}, {100, INFINITY});
  for (const ScanEdge& e : sc.Edges()) EXPECT_LE(e.ly0, e.ly1);
}

// ------------------------------------------------------------------- paths

struct PageFixture {
  std::vector<std::vector<uint32_t>> bands;
  ImmdInitInfo info{};
  ImmdPageGeometry geom{199, 127, 64};
  ImmdEngine* e = nullptr;
  std::vector<uint16_t> bandNumbers;  // of each band handed over, in turn
  static int32_t Cb(uint16_t, uint16_t band, void* bits, uint32_t len, void* user, int32_t*) {
    auto* self = static_cast<PageFixture*>(user);
    self->bands.emplace_back(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + len / 4);
    self->bandNumbers.push_back(band);
    return 0;
  }
  explicit PageFixture(uint16_t kind = 9, bool orient = true) {
    info.callback = Cb;
    info.userData = this;
    e = CreateEngine(&info, &geom, &zvband::kBandKernels);
    EXPECT_EQ(IMMDNewPage(kind, e), 0);
    if (orient) {
      const int32_t m[6] = {1, 0, 0, 1, 0, 0};
      EXPECT_EQ(IMMDSetMatrix(m, e), 0);
    }
  }
  ~PageFixture() {
    if (e) IMMDEnd(e);
  }
  ImmdPathNodeRec* Head() { return e->page->path->head; }
  std::vector<int> Kinds() {
    std::vector<int> k;
    for (ImmdPathNodeRec* n = Head(); n; n = n->next)
      for (ImmdPathSegment* s = n->first; s; s = s->next) k.push_back(s->kind);
    return k;
  }
  bool Painted(int x, int y) {
    for (size_t b = 0; b < bands.size(); ++b) (void)b;
    const int band = y / 64;
    if (band >= static_cast<int>(bands.size())) return false;
    return (bands[band][static_cast<size_t>(y % 64) * 200 + x] & 0xFFFFFF) != 0xFFFFFF;
  }
  // The same by the band numbers handed over (bands left out are white).
  bool PaintedInBand(int x, int y) {
    for (size_t b = 0; b < bands.size(); ++b)
      if (bandNumbers[b] == y / 64) return (bands[b][static_cast<size_t>(y % 64) * 200 + x] & 0xFFFFFF) != 0xFFFFFF;
    return false;
  }
};

// Forty-five separate quadrilaterals side by side, their edges entering on
// many different rows: in one path about ninety edges are active on a row.
// Filled as one path or one by one, they must paint the same pixels.
TEST(ImmdFill, ManyActiveEdgesPaintAsTheShapesAlone) {
  auto quad = [](int k, int32_t* pts) {
    const int32_t x = 4 * k + 1, top = 3 + (k * 7) % 40, bottom = 80 + (k * 13) % 40;
    const int32_t q[8] = {x, top, x + 3, top + k % 5, x + 3 - k % 2, bottom, x, bottom - k % 3};
    std::copy(q, q + 8, pts);
  };
  for (uint16_t rule : {0, 1}) {
    PageFixture together, alone;
    for (int k = 0; k < 45; ++k) {
      int32_t q[8];
      quad(k, q);
      for (PageFixture* f : {&together, &alone}) {
        ASSERT_EQ(IMMDMoveTo(q[0], q[1], f->e), 0);
        ASSERT_EQ(IMMDLinesTo(q + 2, 3, f->e), 0);
        ASSERT_EQ(IMMDClosePath(f->e), 0);
      }
      ASSERT_EQ(IMMDFill(rule, alone.e), 0);
    }
    ASSERT_EQ(IMMDFill(rule, together.e), 0);
    ASSERT_EQ(IMMDClosePage(together.e), 0);
    ASSERT_EQ(IMMDClosePage(alone.e), 0);
    int painted = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 200; ++x) {
        ASSERT_EQ(together.Painted(x, y), alone.Painted(x, y)) << x << "," << y << " rule " << rule;
        painted += together.Painted(x, y);
      }
    EXPECT_GT(painted, 45 * 3 * 70);
  }
}

TEST(ImmdPath, CurrentPointAndStatuses) {
  PageFixture f;
  ImmdEngine* e = f.e;
  const int32_t pts[4] = {10, 10, 20, 5};
  EXPECT_EQ(IMMDLinesTo(pts, 2, e), IMMD_NO_CURRENT_POINT);
  EXPECT_EQ(IMMDBezier3To(nullptr, e), IMMD_NO_CURRENT_POINT);
  EXPECT_EQ(IMMDLinesTo(nullptr, 2, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDMoveTo(1, 2, e), 0);
  EXPECT_EQ(IMMDLinesTo(pts, 0, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDLinesTo(pts, 2, e), 0);
  EXPECT_EQ(f.Kinds(), (std::vector<int>{3, 3}));  // integer mode under the first matrix
  EXPECT_EQ(IMMDClosePath(e), 0);
  EXPECT_EQ(e->page->top->curX, 1.0f);
  // After a closed subpath the next lines start a new one at its start point.
  EXPECT_EQ(IMMDLinesTo(pts, 1, e), 0);
  ASSERT_NE(f.Head()->next, nullptr);
  EXPECT_EQ(f.Head()->next->sx, 1.0f);
  EXPECT_EQ(f.Head()->next->sy, 2.0f);
  // After a scale the points are stored as floats.
  EXPECT_EQ(IMMDSetScale(1.5f, e), 0);
  EXPECT_EQ(IMMDLinesTo(pts, 1, e), 0);
  EXPECT_EQ(f.Kinds().back(), 0);
  const int32_t three[6] = {1, 1, 2, 2, 3, 3};
  EXPECT_EQ(IMMDGroupBezier3To(three, 3, e), 0);
  EXPECT_EQ(f.Kinds().back(), 1);
  EXPECT_EQ(IMMDGroupBezier3To(three, 2, e), IMMD_BAD_ARGUMENT);  // would read past the points
  EXPECT_EQ(IMMDGroupBezier3To(three, 0, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDNewPath(e), 0);
  EXPECT_EQ(f.Head(), nullptr);
}

TEST(ImmdPath, RectanglesAndRoundedRectangles) {
  PageFixture f;
  ImmdEngine* e = f.e;
  EXPECT_EQ(IMMDRectPath(10, 10, 0, 5, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDRectPath(50, 10, -20, 5, e), 0);
  ImmdPathSegment* s = f.Head()->first;
  EXPECT_EQ(s->kind, 3);
  EXPECT_EQ(s->i[0], 30);  // to the left of x
  EXPECT_EQ(f.Head()->closed, 1);
  EXPECT_EQ(IMMDNewPath(e), 0);
  EXPECT_EQ(IMMDRoundRectPath(0, 0, 21, 10, 10, 5, e), 0);  // rx = integer half of 21
  EXPECT_EQ(IMMDRoundRectPath(0, 0, 21, 10, 11, 5, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDRoundRectPath(0, 0, 21, 10, 0, 5, e), IMMD_BAD_ARGUMENT);
  // The current point is where the fourth line ends: (x, y + ry).
  EXPECT_EQ(e->page->top->curX, 0.0f);
  EXPECT_EQ(e->page->top->curY, 5.0f);
}

TEST(ImmdPath, ArcsAndEllipses) {
  PageFixture f;
  ImmdEngine* e = f.e;
  const int32_t box[4] = {0, 0, 100, 100};
  EXPECT_EQ(IMMDEllipsePath(box, e), 0);
  EXPECT_EQ(f.Kinds(), (std::vector<int>{2, 2, 2, 2}));  // four quadrants as arc pieces
  EXPECT_EQ(f.Head()->first->sweep, 0x5A0000);
  EXPECT_EQ(f.Head()->first->radius, 50 << 16);
  EXPECT_EQ(IMMDNewPath(e), 0);
  // 135 degrees: one quadrant and a 45-degree piece (towards decreasing angles
  // from 180 to 45).
  const ImmdArcSpec arc{0, 0, 100, 100, 0, 50, 100, 100};  // 180 down to 45 degrees
  EXPECT_EQ(IMMDMoveTo(0, 50, e), 0);
  EXPECT_EQ(IMMDArcTo(&arc, e), 0);
  // (A line to the arc's start comes first when the float start point differs
  // from the current point in the last bit.)
  const std::vector<int> kinds = f.Kinds();
  ASSERT_GE(kinds.size(), 2u);
  EXPECT_EQ(std::vector<int>(kinds.end() - 2, kinds.end()), (std::vector<int>{2, 2}));
  EXPECT_EQ(f.Head()->last->sweep, 45 << 16);
  // Same start and end angle: only the line to the start.
  EXPECT_EQ(IMMDNewPath(e), 0);
  EXPECT_EQ(IMMDMoveTo(10, 10, e), 0);
  const ImmdArcSpec none{0, 0, 100, 100, 100, 50, 90, 50};
  EXPECT_EQ(IMMDArcTo(&none, e), 0);
  EXPECT_EQ(f.Kinds(), (std::vector<int>{0}));
  const ImmdArcSpec flat{0, 0, 0, 100, 100, 50, 90, 50};
  EXPECT_EQ(IMMDArcTo(&flat, e), 0);
  EXPECT_EQ(f.Kinds().size(), 1u);
  // Under a general matrix the pieces are plain cubics.
  EXPECT_EQ(IMMDSetScale(2.0f, e), 0);
  EXPECT_EQ(IMMDNewPath(e), 0);
  EXPECT_EQ(IMMDEllipsePath(box, e), 0);
  EXPECT_EQ(f.Kinds(), (std::vector<int>{1, 1, 1, 1}));
}

// Under a translation by whole pixels the integer segments hold the float
// sum of each point and the translation, truncated: lines and cubics built
// from the integers themselves (within 2^23) and through floats (beyond,
// also for the rest of a call after a segment beyond) must give the same
// points, box and current point at and around the limit.
TEST(ImmdPath, TranslatedIntegerPointsAreTheirFloatSums) {
  constexpr int32_t kL = 8388608;  // 2^23
  const int32_t shifts[][2] = {{0, 0}, {7, -3}, {kL, -kL}, {-kL, kL - 1}, {kL + 1, 5}, {-kL - 3, -kL - 1}};
  const int32_t values[] = {0, 1, -1, 12345, -kL, kL, kL - 1, kL + 1, -kL - 1, 3 * kL + 1, -5 * kL - 3, 1 << 30};
  auto model = [](int32_t v, int32_t t) {
    return static_cast<int32_t>(static_cast<float>(v) + static_cast<float>(t));
  };
  for (const auto& t : shifts) {
    for (int32_t a : values) {
      for (int32_t b : values) {
        PageFixture f;
        ImmdEngine* e = f.e;
        const int32_t m[6] = {1, 0, 0, 1, t[0], t[1]};
        ASSERT_EQ(IMMDSetMatrix(m, e), 0);
        const int32_t line[6] = {a, b, b, -a, 1 << 30, 5};
        const int32_t curve[12] = {b, a, 3, -7, a, a, 1 << 30, 0, 2, -2, 4, a};
        ASSERT_EQ(IMMDMoveTo(2, 3, e), 0);
        ASSERT_EQ(IMMDLinesTo(line, 3, e), 0);
        ASSERT_EQ(IMMDGroupBezier3To(curve, 6, e), 0);
        ASSERT_EQ(f.Kinds(), (std::vector<int>{3, 3, 3, 4, 4}));
        const ImmdPathNodeRec* n = f.Head();
        std::vector<int32_t> got, want;
        float box[4] = {static_cast<float>(model(2, t[0])), static_cast<float>(model(2, t[0])),
                        static_cast<float>(model(3, t[1])), static_cast<float>(model(3, t[1]))};
        for (const ImmdPathSegment* s = n->first; s; s = s->next)
          for (int i = 0; i < (s->kind == 4 ? 6 : 2); ++i) got.push_back(s->i[i]);
        for (const int32_t* p : {line, line + 2, line + 4, curve, curve + 2, curve + 4, curve + 6, curve + 8, curve + 10}) {
          want.push_back(model(p[0], t[0]));
          want.push_back(model(p[1], t[1]));
          box[0] = std::min(box[0], static_cast<float>(want[want.size() - 2]));
          box[1] = std::max(box[1], static_cast<float>(want[want.size() - 2]));
          box[2] = std::min(box[2], static_cast<float>(want.back()));
          box[3] = std::max(box[3], static_cast<float>(want.back()));
        }
        EXPECT_EQ(got, want) << "shift " << t[0] << "," << t[1] << " points " << a << "," << b;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(n->box[i], box[i]) << i;
        EXPECT_EQ(e->page->top->curX, 4.0f + static_cast<float>(t[0]));
        EXPECT_EQ(e->page->top->curY, static_cast<float>(a) + static_cast<float>(t[1]));
      }
    }
  }
}

TEST(ImmdPath, PoolBlocksAndFailureRollBack) {
  PageFixture f;
  ImmdEngine* e = f.e;
  std::vector<int32_t> pts;
  for (int i = 0; i < 100; ++i) {
    pts.push_back(i);
    pts.push_back(i * 2 % 50);
  }
  EXPECT_EQ(IMMDMoveTo(0, 0, e), 0);
  EXPECT_EQ(IMMDLinesTo(pts.data(), 100, e), 0);
  ImmdNodePool* pool = e->page->path->pool;
  EXPECT_NE(pool->current, pool->first);
  EXPECT_EQ(IMMDNewPath(e), 0);
  EXPECT_EQ(pool->current, pool->first);
  EXPECT_EQ(pool->current->next, nullptr);
  // A failing call leaves the path as it was.
  EXPECT_EQ(IMMDMoveTo(0, 0, e), 0);
  const size_t before = f.Kinds().size();
  SetAllocationBudget(e, 0);
  EXPECT_EQ(IMMDLinesTo(pts.data(), 100, e), IMMD_NO_MEMORY);
  SetAllocationBudget(e, -1);
  EXPECT_EQ(f.Kinds().size(), before);
}

TEST(ImmdFill, ArcChordCounts) {
  EXPECT_EQ(arcSegmentCount(0x10000, 0x5A0000, 0x10000), 2);   // flatness = radius
  EXPECT_EQ(arcSegmentCount(100 << 16, 0x5A0000, 0x10000), 8);  // q = 655
  EXPECT_EQ(arcSegmentCount(100 << 16, 30 << 16, 0x10000), 2);
  EXPECT_EQ(arcSegmentCount(0, 0x5A0000, 0x10000), -1);
  EXPECT_EQ(arcSegmentCount(10000 << 16, 0x5A0000, 0x10000), -1);  // q = 6 < 18
  EXPECT_EQ(arcSegmentCount(static_cast<int32_t>(0x10000LL * 65536 / 446), 0x5A0000, 0x10000), 8);  // exact threshold
}

// The edges a fill makes of the current path.
std::vector<std::array<int32_t, 4>> PathEdges(ImmdEngine* e) {
  ScanConverter sc(0);
  const float box[4] = {0, 199, 0, 127};
  EXPECT_EQ(fillPath(e, box, sc), 0);
  std::vector<std::array<int32_t, 4>> v;
  for (const ScanEdge& s : sc.Edges()) v.push_back({s.lx0, s.ly0, s.lx1, s.ly1});
  return v;
}

// Whole-pixel cubics (under the usual matrix of text) give the edges that
// the same cubics given as floats give: small ones drawn as their control
// polygon, larger ones subdivided, near the end of the fixed range, and a
// subpath reaching beyond it.
TEST(ImmdFill, WholePixelCubicsMatchTheirFloatForm) {
  PageFixture f;
  ImmdEngine* e = f.e;
  const int32_t start[][2] = {{10, 10}, {16300, 16200}, {40, 90}};
  const int32_t curves[][12] = {
      {11, 10, 11, 11, 12, 11, 0, 0, 0},            // within a pixel
      {30, 5, 60, 80, 20, 100, 5, 60, 10, 10},       // subdivided
      {16383, 16250, 16383, 16383, 16250, 16383, 0, 0, 0},
      {20000, 90, 20000, 300, 40, 300, 0, 0, 0},    // beyond the fixed range
  };
  auto edges = [&] {
    ScanConverter sc(0);
    const float box[4] = {0, 30000, 0, 30000};
    EXPECT_EQ(fillPath(e, box, sc), 0);
    std::vector<std::array<int32_t, 4>> v;
    for (const ScanEdge& s : sc.Edges()) v.push_back({s.lx0, s.ly0, s.lx1, s.ly1});
    return v;
  };
  const int counts[] = {3, 6, 3, 3};
  const int startOf[] = {0, 0, 1, 2};
  for (int c = 0; c < 4; ++c) {
    ASSERT_EQ(IMMDNewPath(e), 0);
    ASSERT_EQ(IMMDMoveTo(start[startOf[c]][0], start[startOf[c]][1], e), 0);
    ASSERT_EQ(IMMDGroupBezier3To(curves[c], static_cast<uint32_t>(counts[c]), e), 0);
    ASSERT_EQ(IMMDClosePath(e), 0);
    ASSERT_EQ(f.Kinds(), std::vector<int>(static_cast<size_t>(counts[c] / 3), 4)) << c;
    const auto whole = edges();
    EXPECT_FALSE(whole.empty()) << c;
    for (ImmdPathNodeRec* n = f.Head(); n; n = n->next) {
      for (ImmdPathSegment* seg = n->first; seg; seg = seg->next) {
        float v[6];
        for (int k = 0; k < 6; ++k) v[k] = static_cast<float>(seg->i[k]);
        seg->kind = 1;
        std::memcpy(seg->f, v, sizeof v);
      }
    }
    EXPECT_EQ(edges(), whole) << "curve set " << c;
  }
}

// The edges a fill makes of the current path with the orientation given,
// through an outline store or without one.
std::vector<ScanEdge> EdgesOf(ImmdEngine* e, int32_t orientation, OutlineEdgeStore* store) {
  ScanConverter sc(orientation);
  const float box[4] = {0, 30000, 0, 30000};
  EXPECT_EQ(fillPath(e, box, sc, store), 0);
  return sc.Edges();
}

bool SameEdges(const std::vector<ScanEdge>& a, const std::vector<ScanEdge>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const ScanEdge& p = a[i];
    const ScanEdge& q = b[i];
    if (p.lx0 != q.lx0 || p.ly0 != q.ly0 || p.lx1 != q.lx1 || p.ly1 != q.ly1 || p.top != q.top ||
        p.bottom != q.bottom || p.dir != q.dir || p.firstRow != q.firstRow || p.lastRow != q.lastRow)
      return false;
  }
  return true;
}

// A glyph-like path of whole pixels at (x, y): one or two closed contours of
// cubics (from within a pixel to tens of pixels, so some are drawn as their
// control polygon and others halved several times) and lines.
struct OutlineShape {
  std::vector<std::vector<std::pair<int, std::vector<int32_t>>>> contours;  // (kind 3 or 4, relative points)
  void Draw(ImmdEngine* e, int32_t x, int32_t y) const {
    ASSERT_EQ(IMMDNewPath(e), 0);
    Add(e, x, y);
  }
  // Its contours added to the current path.
  void Add(ImmdEngine* e, int32_t x, int32_t y) const {
    for (const auto& contour : contours) {
      ASSERT_EQ(IMMDMoveTo(x, y, e), 0);
      for (const auto& [kind, rel] : contour) {
        std::vector<int32_t> pts(rel.size());
        for (size_t i = 0; i < rel.size(); ++i) pts[i] = rel[i] + (i % 2 ? y : x);
        const uint32_t n = static_cast<uint32_t>(pts.size() / 2);
        ASSERT_EQ(kind == 4 ? IMMDGroupBezier3To(pts.data(), n, e) : IMMDLinesTo(pts.data(), n, e), 0);
      }
      ASSERT_EQ(IMMDClosePath(e), 0);
    }
  }
};

OutlineShape RandomOutline(uint32_t* seed) {
  auto next = [seed](uint32_t n) {
    *seed = *seed * 1664525u + 1013904223u;
    return static_cast<int32_t>((*seed >> 8) % n);
  };
  OutlineShape shape;
  const int contours = 1 + next(2);
  for (int c = 0; c < contours; ++c) {
    std::vector<std::pair<int, std::vector<int32_t>>> contour;
    const int pieces = 1 + next(5);
    const int32_t reach = next(3) == 0 ? 2 : 40;  // some contours within a few pixels
    for (int k = 0; k < pieces; ++k) {
      const bool curve = next(3) != 0;
      std::vector<int32_t> rel;
      for (int p = 0; p < (curve ? 6 : 2); ++p) rel.push_back(next(static_cast<uint32_t>(reach)) - reach / 4);
      contour.push_back({curve ? 4 : 3, rel});
    }
    shape.contours.push_back(contour);
  }
  return shape;
}

// Curved outlines of whole pixels met again at other whole-pixel places take
// their edges from the store: the same edges, in the same order, as their
// own flattening gives there, under every orientation, at places near both
// ends of the fixed range too. Other paths are not kept.
TEST(ImmdFill, KeptOutlinesGiveTheEdgesOfTheirFlattening) {
  PageFixture f;
  ImmdEngine* e = f.e;
  OutlineEdgeStore store;
  uint32_t seed = 777;
  const int32_t places[][2] = {{300, 200}, {301, 200}, {300, 217}, {16, 16}, {16300, 16320}, {5003, 11}};
  size_t curved = 0;
  for (int s = 0; s < 60; ++s) {
    const OutlineShape shape = RandomOutline(&seed);
    bool hasCurve = false;
    for (const auto& contour : shape.contours)
      for (const auto& piece : contour) hasCurve = hasCurve || piece.first == 4;
    curved += hasCurve ? 1 : 0;
    for (int32_t orientation = 0; orientation < 4; ++orientation) {
      for (size_t place = 0; place < std::size(places); ++place) {
        const int32_t* at = places[place];
        shape.Draw(e, at[0], at[1]);
        const std::vector<ScanEdge> own = EdgesOf(e, orientation, nullptr);
        const size_t kept = store.Shapes();
        const std::vector<ScanEdge> stored = EdgesOf(e, orientation, &store);
        ASSERT_TRUE(SameEdges(stored, own)) << "shape " << s << " orientation " << orientation << " at " << at[0]
                                            << ", " << at[1];
        // Only the first place of a shape under an orientation may add its
        // contours (a small one may have been met in an earlier shape); the
        // lines-only ones are never kept.
        if (place != 0 || !hasCurve) {
          EXPECT_EQ(store.Shapes(), kept) << s;
        }
      }
    }
  }
  EXPECT_GT(curved, 40u);
  // A path off the pixel grid is not kept (the flattening of its moved
  // points need not be its moved flattening).
  const size_t kept = store.Shapes();
  ASSERT_EQ(IMMDNewPath(e), 0);
  ASSERT_EQ(IMMDSetScale(0.5f, e), 0);
  ASSERT_EQ(IMMDMoveTo(201, 201, e), 0);
  const int32_t c[6] = {260, 201, 260, 280, 201, 280};
  ASSERT_EQ(IMMDGroupBezier3To(c, 3, e), 0);
  ASSERT_EQ(IMMDClosePath(e), 0);
  EXPECT_TRUE(SameEdges(EdgesOf(e, 0, &store), EdgesOf(e, 0, nullptr)));
  EXPECT_EQ(store.Shapes(), kept);
  store.Clear();
  EXPECT_EQ(store.Shapes(), 0u);
}

// More shapes than the store holds: it forgets them all and starts again,
// and every fill keeps its own edges; a page's end empties the engine's.
TEST(ImmdFill, OutlineStoreBeyondItsRoomAndAtThePageEnd) {
  PageFixture f;
  ImmdEngine* e = f.e;
  OutlineEdgeStore store;
  const size_t shapes = OutlineEdgeStore::kShapes + 100;
  size_t most = 0;
  for (size_t s = 0; s < shapes; ++s) {
    // A distinct small curve for each s, drawn at two places.
    const int32_t a = static_cast<int32_t>(s % 97), b = static_cast<int32_t>(s / 97);
    for (int32_t at = 0; at < 2; ++at) {
      ASSERT_EQ(IMMDNewPath(e), 0);
      ASSERT_EQ(IMMDMoveTo(100 + at, 50, e), 0);
      const int32_t pts[6] = {100 + at + a, 50, 100 + at + a, 60 + b, 100 + at, 60 + b};
      ASSERT_EQ(IMMDGroupBezier3To(pts, 3, e), 0);
      ASSERT_EQ(IMMDClosePath(e), 0);
      ASSERT_TRUE(SameEdges(EdgesOf(e, 0, &store), EdgesOf(e, 0, nullptr))) << s;
    }
    most = std::max(most, store.Shapes());
  }
  EXPECT_EQ(most, OutlineEdgeStore::kShapes);
  EXPECT_LT(store.Shapes(), size_t{200});
  // The engine's own store, filled by a fill and emptied at the page's end.
  ASSERT_EQ(IMMDNewPath(e), 0);
  ASSERT_EQ(IMMDMoveTo(20, 20, e), 0);
  const int32_t c[6] = {40, 20, 40, 40, 20, 40};
  ASSERT_EQ(IMMDGroupBezier3To(c, 3, e), 0);
  ASSERT_EQ(IMMDClosePath(e), 0);
  ASSERT_EQ(IMMDFill(1, e), 0);
  ASSERT_NE(e->outlineEdges, nullptr);
  EXPECT_EQ(e->outlineEdges->Shapes(), 1u);
  ASSERT_EQ(IMMDClosePage(e), 0);
  EXPECT_EQ(e->outlineEdges->Shapes(), 0u);
  ASSERT_EQ(IMMDNewPage(9, e), 0);
}

// The region a fill makes of the current path over all its edges' rows,
// without any store.
SpanRegion RegionOf(ImmdEngine* e, int rule, int32_t orientation, int32_t* first, int32_t* last) {
  ScanConverter sc(orientation);
  const float box[4] = {0, 30000, 0, 30000};
  EXPECT_EQ(fillPath(e, box, sc, nullptr), 0);
  sc.RowRange(first, last);
  SpanRegion r;
  sc.Rasterize(rule, *first, *last, &r);
  return r;
}

void ExpectSameRegion(const SpanRegion& a, const SpanRegion& b, const char* what) {
  EXPECT_EQ(a.top, b.top) << what;
  EXPECT_EQ(a.bottom, b.bottom) << what;
  EXPECT_EQ(a.minX, b.minX) << what;
  EXPECT_EQ(a.maxX, b.maxX) << what;
  EXPECT_EQ(a.rect, b.rect) << what;
  EXPECT_EQ(a.offsets, b.offsets) << what;
  ASSERT_EQ(a.spans.size(), b.spans.size()) << what;
  for (size_t i = 0; i < a.spans.size(); ++i) {
    EXPECT_EQ(a.spans[i].x0, b.spans[i].x0) << what << " span " << i;
    EXPECT_EQ(a.spans[i].x1, b.spans[i].x1) << what << " span " << i;
  }
}

// A path of whole pixels kept with its region gives, at other
// whole-pixel places, the region (and rows) its own edges make there, under
// both rules and every orientation; the rule and the orientation are part
// of what is kept; beyond the store's room it starts again.
TEST(ImmdFill, KeptRegionsAreTheRegionsOfTheirPaths) {
  PageFixture f;
  ImmdEngine* e = f.e;
  FillRegionStore store;
  uint32_t seed = 4242;
  const int32_t places[][2] = {{300, 200}, {301, 200}, {300, 217}, {16, 16}, {16300, 16320}};
  for (int s = 0; s < 40; ++s) {
    const OutlineShape shape = RandomOutline(&seed);
    for (int rule = 0; rule < 2; ++rule) {
      for (int32_t orientation = 0; orientation < 4; ++orientation) {
        for (size_t place = 0; place < std::size(places); ++place) {
          shape.Draw(e, places[place][0], places[place][1]);
          int32_t first, last;
          const SpanRegion own = RegionOf(e, rule, orientation, &first, &last);
          const FillRegionStore::Found found = store.Look(*e->page->path, rule, orientation);
          ASSERT_NE(found, FillRegionStore::Found::kNone) << s;
          if (found == FillRegionStore::Found::kMissing) {
            ASSERT_EQ(place, 0u) << s;
            store.Keep(own, first, last);
            continue;
          }
          int32_t keptFirst, keptLast;
          store.Rows(&keptFirst, &keptLast);
          EXPECT_EQ(keptFirst, first);
          EXPECT_EQ(keptLast, last);
          SpanRegion kept;
          store.Region(&kept);
          ExpectSameRegion(kept, own, "kept region");
          if (HasFatalFailure()) return;
        }
      }
    }
  }
  EXPECT_GT(store.Regions(), 200u);
  // More paths than the room holds: the store forgets them all and goes on.
  store.Clear();
  size_t most = 0;
  for (size_t s = 0; s < FillRegionStore::kRegions + 50; ++s) {
    ASSERT_EQ(IMMDNewPath(e), 0);
    ASSERT_EQ(IMMDMoveTo(100, 50, e), 0);
    const int32_t a = static_cast<int32_t>(s % 97), b = static_cast<int32_t>(s / 97);
    const int32_t pts[6] = {100 + a, 50, 100 + a, 60 + b, 100, 60 + b};
    ASSERT_EQ(IMMDGroupBezier3To(pts, 3, e), 0);
    ASSERT_EQ(IMMDClosePath(e), 0);
    ASSERT_EQ(store.Look(*e->page->path, 1, 0), FillRegionStore::Found::kMissing) << s;
    int32_t first, last;
    store.Keep(RegionOf(e, 1, 0, &first, &last), first, last);
    most = std::max(most, store.Regions());
  }
  EXPECT_EQ(most, FillRegionStore::kRegions);
  EXPECT_LT(store.Regions(), size_t{100});
}

// Each pixel of the 200 x 128 page painted exactly where the model holds a
// non-zero value (the first difference is reported); the count painted.
int ExpectPaintedAsModel(PageFixture& page, const std::vector<uint8_t>& model) {
  int painted = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 200; ++x) {
      const bool ink = page.PaintedInBand(x, y);
      painted += ink;
      if (ink != (model[static_cast<size_t>(y) * 200 + static_cast<size_t>(x)] != 0)) {
        ADD_FAILURE() << "pixel " << x << ", " << y << (ink ? " painted" : " not painted");
        return painted;
      }
    }
  return painted;
}

// Glyph-like paths filled one by one at many places of a page, some of them
// again, one reaching beyond the page's last row (its region is then cut
// and neither kept nor taken), under both rules: the page is the one the
// fills paint each on a page of its own, with nothing kept before them.
TEST(ImmdFill, FillsOfKeptPathsPaintAsTheirOwnFills) {
  uint32_t seed = 99;
  const OutlineShape shapes[2] = {RandomOutline(&seed), RandomOutline(&seed)};
  struct Fill {
    int shape, rule;
    int32_t x, y;
  };
  const Fill fills[] = {{0, 1, 20, 20}, {1, 0, 70, 20}, {0, 1, 120, 21}, {1, 0, 30, 80}, {0, 0, 90, 75},
                        {0, 1, 150, 110}, {0, 1, 150, 60}, {1, 0, 110, 95}};
  const uint32_t black = 0;
  PageFixture all;
  ASSERT_EQ(IMMDSetColor(&black, 0, all.e), 0);
  std::vector<uint8_t> alone(200 * 128, 0);
  for (const Fill& fill : fills) {
    shapes[fill.shape].Draw(all.e, fill.x, fill.y);
    ASSERT_EQ(IMMDFill(static_cast<uint16_t>(fill.rule), all.e), 0);
    PageFixture own;
    ASSERT_EQ(IMMDSetColor(&black, 0, own.e), 0);
    shapes[fill.shape].Draw(own.e, fill.x, fill.y);
    ASSERT_EQ(IMMDFill(static_cast<uint16_t>(fill.rule), own.e), 0);
    ASSERT_EQ(IMMDClosePage(own.e), 0);
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 200; ++x) alone[static_cast<size_t>(y) * 200 + static_cast<size_t>(x)] |= own.PaintedInBand(x, y);
  }
  ASSERT_NE(all.e->fillRegions, nullptr);
  EXPECT_GT(all.e->fillRegions->Regions(), 0u);
  ASSERT_EQ(IMMDClosePage(all.e), 0);
  EXPECT_EQ(all.e->fillRegions->Regions(), 0u);
  EXPECT_GT(ExpectPaintedAsModel(all, alone), 200);
  ASSERT_EQ(IMMDNewPage(9, all.e), 0);
}

// A line of glyphs as one path, its glyphs placed after one another with
// gaps to the box before (< 0 overlapping; 0 meeting at one x, so that two
// stems' spans touch and join; 1 a column apart) and,
// when `back`, one more put back over the second glyph out of path order.
void AddLine(ImmdEngine* e, const std::vector<OutlineShape>& shapes, const std::vector<std::array<float, 2>>& spread,
             const std::vector<std::pair<int, int>>& line, int32_t x0, int32_t y, bool back) {
  ASSERT_EQ(IMMDNewPath(e), 0);
  float at = static_cast<float>(x0);
  std::vector<int32_t> placed;
  for (const auto& [k, gap] : line) {
    const int32_t x = static_cast<int32_t>(at + static_cast<float>(gap) - spread[static_cast<size_t>(k)][0]);
    shapes[static_cast<size_t>(k)].Add(e, x, y);
    placed.push_back(x);
    at = static_cast<float>(x) + spread[static_cast<size_t>(k)][1];
  }
  if (back) shapes[0].Add(e, placed[1] + 2, y + 3);
}

// Glyph shapes for lines: random outlines and a stem (a rectangle of lines,
// whose spans reach its box's columns), with
// each one's x box relative to its place.
std::vector<OutlineShape> LineShapes(ImmdEngine* e, std::vector<std::array<float, 2>>* spread) {
  uint32_t seed = 7;
  std::vector<OutlineShape> shapes;
  for (int i = 0; i < 4; ++i) shapes.push_back(RandomOutline(&seed));
  shapes.push_back(OutlineShape{{{{3, {0, 0, 4, 0, 4, 20, 0, 20}}}}});
  for (const OutlineShape& s : shapes) {
    s.Draw(e, 50, 50);
    const float* b = e->page->path->box;
    spread->push_back({b[0] - 50, b[1] - 50});
  }
  return shapes;
}

const std::vector<std::pair<int, int>> kLineOfGlyphs = {{0, 0}, {4, 1}, {4, 0}, {1, 1}, {4, 2}, {2, 5}, {4, 0},
                                                        {3, -3}, {0, 1}, {1, -1}, {4, 1}, {2, 1}, {3, 3}, {4, 1}};

// A line's region made of its groups' kept regions is the region its own
// edges give (no store) over their rows inside the clip's, field by field
// (the spans the band lists get), under both rules and every orientation:
// the line first met (its groups made alone and kept), met again at other
// whole-pixel places (found), with a glyph out of path order, and cut by
// the page's last row.
TEST(ImmdFill, GroupedLinesGiveTheRegionsOfTheirEdges) {
  PageFixture f;
  ImmdEngine* e = f.e;
  std::vector<std::array<float, 2>> spread;
  const std::vector<OutlineShape> shapes = LineShapes(e, &spread);
  const SpanRegion& clip = *e->page->top->clip.region;
  const int32_t saved = e->page->ctx.orientation;
  const int32_t places[][2] = {{3, 30}, {4, 30}, {3, 61}, {20, 110}};
  for (int rule = 0; rule < 2; ++rule) {
    for (int32_t orientation = 0; orientation < 4; ++orientation) {
      e->page->ctx.orientation = orientation;
      FillRegionStore store;
      FillWork w;
      for (int back = 0; back < 2; ++back) {
        for (size_t place = 0; place < std::size(places); ++place) {
          AddLine(e, shapes, spread, kLineOfGlyphs, places[place][0], places[place][1], back != 0);
          ScanConverter sc(orientation);
          const float all[4] = {0, 30000, 0, 30000};
          ASSERT_EQ(fillPath(e, all, sc, nullptr), 0);
          int32_t first, last;
          sc.RowRange(&first, &last);
          first = std::max(first, clip.top);
          last = std::min(last, clip.bottom);
          SpanRegion own;
          sc.Rasterize(rule, first, last, &own);
          ASSERT_EQ(groupedFillRegion(e, w, store, rule, clip, e->page->top->clip.fbox), GroupedFill::kRegion);
          ExpectSameRegion(w.shape, own, "grouped line");
          // Met before: its groups apart are found (fewer with the glyph
          // put back over the first ones).
          if (place == 1 || place == 2) {
            EXPECT_GE(w.pieces.size(), back ? 2u : 6u) << place;
          }
          if (HasFatalFailure()) return;
        }
      }
    }
  }
  e->page->ctx.orientation = saved;
  // Fewer than three groups apart: not a grouped fill.
  FillRegionStore store;
  FillWork w;
  AddLine(e, shapes, spread, {{0, 0}, {4, 2}}, 10, 30, false);
  EXPECT_EQ(groupedFillRegion(e, w, store, 1, clip, e->page->top->clip.fbox), GroupedFill::kNotGrouped);
  AddLine(e, shapes, spread, {{0, 0}, {4, 2}, {1, 2}}, 10, 30, false);
  EXPECT_EQ(groupedFillRegion(e, w, store, 1, clip, e->page->top->clip.fbox), GroupedFill::kRegion);
}

// Lines of glyphs, each line one path, filled on a page that keeps regions:
// glyphs apart from their neighbours (one column apart, so that their
// crossings share a column and their spans touch, or further), glyphs whose
// boxes touch or overlap (kerned pairs, under even-odd too), one put back
// over an earlier glyph out of path order, lines repeated at other places
// (their glyphs then found), one cut by the clip's rows and one by the
// page's last row: the page is the one the lines' own regions (no store)
// paint inside the clip.
TEST(ImmdFill, LinesOfGlyphsPaintAsTheirOwnRegions) {
  PageFixture box;
  std::vector<std::array<float, 2>> spread;
  const std::vector<OutlineShape> shapes = LineShapes(box.e, &spread);
  struct Line {
    int rule;
    int32_t x, y;
    bool back;  // a glyph put back over the second one
  };
  const Line lines[] = {{1, 2, 30, false}, {1, 2, 75, false}, {0, 3, 40, true}, {1, 5, 5, true},
                        {0, 3, 100, false}, {1, 2, 118, false}, {0, 3, 60, false}};
  const uint32_t black = 0;
  PageFixture all;
  ImmdEngine* e = all.e;
  ASSERT_EQ(IMMDSetColor(&black, 0, e), 0);
  ASSERT_EQ(IMMDRectPath(0, 10, 200, 128, e), 0);  // the clip leaves out the first ten rows
  ASSERT_EQ(IMMDClip(0, 0, e), 0);
  const int32_t orientation = e->page->ctx.orientation;
  std::vector<uint8_t> model(200 * 128, 0);
  // A contour of 1,500 lines right of the page makes each line's key too
  // long for the store to keep the line whole, as a line of text's is.
  std::vector<int32_t> zigzag;
  for (int32_t i = 0; i < 1500; ++i) {
    zigzag.push_back(400 + i % 2 * 3);
    zigzag.push_back(i % 40);
  }
  for (const Line& l : lines) {
    AddLine(e, shapes, spread, kLineOfGlyphs, l.x, l.y, l.back);
    ASSERT_EQ(IMMDMoveTo(400, l.y, e), 0);
    std::vector<int32_t> pts = zigzag;
    for (size_t i = 1; i < pts.size(); i += 2) pts[i] += l.y;
    ASSERT_EQ(IMMDLinesTo(pts.data(), 1500, e), 0);
    ASSERT_EQ(IMMDClosePath(e), 0);
    int32_t first, last;
    const SpanRegion own = RegionOf(e, l.rule, orientation, &first, &last);
    for (int32_t y = std::max(first, 10); y <= std::min(last, 127); ++y) {
      uint32_t n;
      const PixelSpan* sp = own.Row(y, &n);
      for (uint32_t i = 0; i < n; ++i)
        for (int32_t x = std::max(sp[i].x0, 0); x <= std::min(sp[i].x1, 199); ++x)
          model[static_cast<size_t>(y) * 200 + static_cast<size_t>(x)] = 1;
    }
    ASSERT_EQ(IMMDFill(static_cast<uint16_t>(l.rule), e), 0);
  }
  // The lines' runs apart were kept one by one (the seven lines whole
  // would be seven regions at most).
  ASSERT_NE(e->fillRegions, nullptr);
  EXPECT_GT(e->fillRegions->Regions(), 10u);
  ASSERT_EQ(IMMDClosePage(e), 0);
  EXPECT_GT(ExpectPaintedAsModel(all, model), 1000);
  ASSERT_EQ(IMMDNewPage(9, e), 0);
}

TEST(ImmdFill, CurvesBecomeChordsAndPolygons) {
  PageFixture f;
  ImmdEngine* e = f.e;
  // A circle of radius 100 at (200, 200) under the identity: q = 655, row 3
  // of the table, 8 chords per quarter.
  const int32_t circle[4] = {100, 100, 300, 300};
  ASSERT_EQ(IMMDEllipsePath(circle, e), 0);
  const auto chords = PathEdges(e);
  EXPECT_EQ(chords.size(), 32u);
  // Every chord end lies on the circle (within the 1/16 rounding).
  for (const auto& c : chords) {
    const double dx = c[0] / 16.0 - 200, dy = c[1] / 16.0 - 200;
    EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 100.0, 0.2);
  }
  // A smaller circle takes more of the flatness per chord: radius 40 gives
  // q = 1638, row 2, 6 chords per quarter.
  EXPECT_EQ(IMMDNewPath(e), 0);
  const int32_t small[4] = {60, 60, 140, 140};
  ASSERT_EQ(IMMDEllipsePath(small, e), 0);
  EXPECT_EQ(PathEdges(e).size(), 24u);
  // A cubic within one pixel is drawn as its control polygon, not
  // subdivided: (10, 9.5), (10.297, 10.406), (10.594, 9.594), (10.906,
  // 10.453) zig-zags across the sample line y = 10, so each of its three
  // sides and the closing line is an edge with a row (halving it once would
  // leave two).
  EXPECT_EQ(IMMDNewPath(e), 0);
  ASSERT_EQ(IMMDSetScale(1.0f / 64, e), 0);
  ASSERT_EQ(IMMDMoveTo(640, 608, e), 0);
  const int32_t tiny[6] = {659, 666, 678, 614, 698, 669};
  ASSERT_EQ(IMMDBezier3To(tiny, e), 0);
  EXPECT_EQ(PathEdges(e).size(), 4u);
}

TEST(ImmdFill, ScanLinesAloneCoverNothing) {
  PageFixture f;
  ImmdEngine* e = f.e;
  const uint32_t black = 0;
  EXPECT_EQ(IMMDSetColor(&black, 0, e), 0);
  const int32_t pairs[4] = {10, 50, 60, 90};
  EXPECT_EQ(IMMDScanLines(pairs, 20, 2, e), 0);
  EXPECT_EQ(IMMDFill(1, e), 0);
  EXPECT_EQ(e->page->ctx.touchedLast, -1);
  EXPECT_EQ(f.Head(), nullptr);
}

TEST(ImmdFill, PageKindsWithoutABandStepPaintNothing) {
  struct Case {
    uint16_t kind;
    bool paints;
  } cases[] = {{0, true}, {1, false}, {2, false}, {3, true}, {4, false},
               {5, true}, {6, false}, {7, true}, {8, false}, {9, true}};
  for (const Case& c : cases) {
    PageFixture f(c.kind);
    ImmdEngine* e = f.e;
    const uint32_t black = 0;
    EXPECT_EQ(IMMDSetColor(&black, 0, e), 0);
    EXPECT_EQ(IMMDRectPath(10, 10, 20, 20, e), 0);
    EXPECT_EQ(IMMDFill(0, e), 0);
    EXPECT_EQ(e->page->ctx.touchedLast >= 0, c.paints) << c.kind;
    EXPECT_EQ(f.Head(), nullptr) << c.kind;
    IMMDDisposePage(e);
  }
}

TEST(ImmdFill, DotCoversTwoByTwoPixels) {
  PageFixture f;
  ImmdEngine* e = f.e;
  const uint32_t black = 0;
  EXPECT_EQ(IMMDSetColor(&black, 0, e), 0);
  EXPECT_EQ(IMMDDotPaint(10, 10, e), 0);
  EXPECT_EQ(IMMDDotPaint(-1, 40, e), 0);   // left of the clip box: nothing
  EXPECT_EQ(IMMDDotPaint(199, 40, e), 0);  // the right half beyond the page is cut
  EXPECT_EQ(IMMDClosePage(e), 0);
  int count = 0;
  for (int y = 0; y < 128; ++y)
    for (int x = 0; x < 200; ++x) count += f.Painted(x, y);
  EXPECT_EQ(count, 6);
  for (auto [x, y] : {std::pair{10, 10}, {11, 10}, {10, 11}, {11, 11}, {199, 40}, {199, 41}}) EXPECT_TRUE(f.Painted(x, y));
}

TEST(ImmdFill, StatusesWhiteSealedAndInvisiblePaint) {
  PageFixture f;
  ImmdEngine* e = f.e;
  EXPECT_EQ(IMMDFill(2, e), 0);  // empty path
  EXPECT_EQ(IMMDRectPath(10, 10, 20, 20, e), 0);
  EXPECT_EQ(IMMDFill(2, e), IMMD_BAD_ARGUMENT);
  EXPECT_NE(f.Head(), nullptr);
  // White before anything is painted: nothing, and the path is consumed.
  const uint32_t white = 0xFFFFFF, red = 0x0000FF;
  EXPECT_EQ(IMMDSetLogicalFunc(0xFF, e), 0);
  EXPECT_EQ(IMMDFill(0, e), 0);
  EXPECT_EQ(f.Head(), nullptr);
  EXPECT_EQ(e->page->ctx.touchedLast, -1);
  // 0xAA paints nothing but consumes the path.
  EXPECT_EQ(IMMDSetLogicalFunc(0xAA, e), 0);
  EXPECT_EQ(IMMDRectPath(10, 10, 20, 20, e), 0);
  EXPECT_EQ(IMMDFill(0, e), 0);
  EXPECT_EQ(f.Head(), nullptr);
  EXPECT_EQ(e->page->ctx.touchedLast, -1);
  // A sealed path survives one fill.
  EXPECT_EQ(IMMDSetLogicalFunc(0xF0, e), 0);
  EXPECT_EQ(IMMDSetColor(&red, 0, e), 0);
  EXPECT_EQ(IMMDRectPath(10, 10, 20, 20, e), 0);
  EXPECT_EQ(IMMDSealedPath(e), 0);
  EXPECT_EQ(IMMDFill(0, e), 0);
  EXPECT_NE(f.Head(), nullptr);
  EXPECT_EQ(IMMDFill(0, e), 0);
  EXPECT_EQ(f.Head(), nullptr);
  // White now paints over the red.
  EXPECT_EQ(IMMDSetColor(&white, 0, e), 0);
  EXPECT_EQ(IMMDRectPath(15, 15, 5, 5, e), 0);
  EXPECT_EQ(IMMDFill(0, e), 0);
  EXPECT_EQ(IMMDDotPaint(100, 100, e), 0);
  EXPECT_EQ(IMMDSetColor(&red, 0, e), 0);
  EXPECT_EQ(IMMDDotPaint(50, 60, e), 0);
  EXPECT_EQ(IMMDClosePage(e), 0);
  EXPECT_TRUE(f.Painted(10, 10));
  EXPECT_TRUE(f.Painted(29, 29));
  EXPECT_FALSE(f.Painted(30, 29));
  EXPECT_FALSE(f.Painted(16, 16));
  // The dot covers (50..51, 60..61).
  EXPECT_TRUE(f.Painted(50, 60));
  EXPECT_TRUE(f.Painted(51, 61));
  EXPECT_FALSE(f.Painted(52, 61));
  EXPECT_FALSE(f.Painted(51, 62));
  EXPECT_FALSE(f.Painted(49, 60));
}

TEST(ImmdFill, HugeAndDegenerateCoordinates) {
  PageFixture f;
  ImmdEngine* e = f.e;
  const uint32_t black = 0;
  EXPECT_EQ(IMMDSetColor(&black, 0, e), 0);
  EXPECT_EQ(IMMDSetLogicalFunc(0xF0, e), 0);
  const int32_t big[6] = {2147483647, 2147483647, -2147483647, 50, 100, 100};
  EXPECT_EQ(IMMDMoveTo(-2147483647, 0, e), 0);
  EXPECT_EQ(IMMDLinesTo(big, 3, e), 0);
  EXPECT_EQ(IMMDFill(1, e), 0);
  EXPECT_EQ(IMMDSetScale(1e30f, e), 0);
  EXPECT_EQ(IMMDRectPath(-2147483647, -2147483647, 2147483647, 2147483647, e), 0);
  EXPECT_EQ(IMMDFill(0, e), 0);
  const int32_t box[4] = {-2147483647, -2147483647, 2147483647, 2147483647};
  EXPECT_EQ(IMMDEllipsePath(box, e), 0);
  EXPECT_EQ(IMMDFill(0, e), 0);
  EXPECT_EQ(IMMDSetScale(1e-30f, e), 0);
  EXPECT_EQ(IMMDEllipsePath(box, e), 0);
  EXPECT_EQ(IMMDFill(0, e), 0);
  EXPECT_EQ(IMMDClosePage(e), 0);
}

int32_t KeepBand(uint16_t, uint16_t, void*, uint32_t, void*, int32_t*) { return 0; }

TEST(ImmdFill, TallShapesGoToTheBandsABandAtATime) {
  // A parallelogram of 200 rows (30..229) with both sides sloped: the rows of
  // the complete bands go as one span list per band (per 64 rows when the
  // bands are taller), the other rows one by one.
  struct Case {
    int32_t bandHeight, height;
    int32_t top, rows;
    std::vector<int> batchedBands;  // bands with span lists
    size_t listsPerBand;
  } cases[] = {{64, 256, 30, 200, {1, 2}, 1}, {128, 512, 30, 400, {1, 2}, 2}, {64, 256, 30, 100, {}, 0}};
  for (const Case& c : cases) {
    ImmdInitInfo info{};
    info.callback = KeepBand;
    ImmdPageGeometry geom{399, c.height - 1, c.bandHeight};
    ImmdEngine* e = CreateEngine(&info, &geom, &zvband::kBandKernels);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(IMMDNewPage(9, e), 0);
    const int32_t m[6] = {1, 0, 0, 1, 0, 0};
    ASSERT_EQ(IMMDSetMatrix(m, e), 0);
    const uint32_t black = 0;
    ASSERT_EQ(IMMDSetColor(&black, 0, e), 0);
    const int32_t bottom = c.top + c.rows, shift = c.rows / 2;
    const int32_t quad[6] = {150, c.top, 150 + shift, bottom, 50 + shift, bottom};
    ASSERT_EQ(IMMDMoveTo(50, c.top, e), 0);
    ASSERT_EQ(IMMDLinesTo(quad, 3, e), 0);
    ASSERT_EQ(IMMDFill(0, e), 0);
    uint32_t covered = 0;
    for (int32_t band = 0; band * c.bandHeight < c.height; ++band) {
      std::vector<CCMPLsetCommand*> lists;
      CBandRecord* r = e->bands->GetRecord(band);
      if (r->list)
        r->list->ForEach([&](CBandCommand* cmd) {
          if (cmd->Id() == 148) lists.push_back(static_cast<CCMPLsetCommand*>(cmd));
        });
      const bool batched = std::find(c.batchedBands.begin(), c.batchedBands.end(), band) != c.batchedBands.end();
      EXPECT_EQ(lists.size(), batched ? c.listsPerBand : 0u) << band;
      for (size_t k = 0; k < lists.size(); ++k) {
        EXPECT_EQ(lists[k]->firstRow, 64 * k);
        ASSERT_EQ(lists[k]->Entries(), 64u);
        // Row y of the page: columns from x = 50 + (y - top) / 2 (in) to
        // 150 + (y - top) / 2 (out).
        for (uint32_t i = 0; i < 64; ++i) {
          const int32_t y = band * c.bandHeight + static_cast<int32_t>(64 * k + i);
          const int32_t x0 = 50 + (y - c.top + 1) / 2;
          EXPECT_EQ(lists[k]->entries[i].x, x0) << y;
          EXPECT_EQ(lists[k]->entries[i].length, 100) << y;
          ++covered;
        }
      }
    }
    EXPECT_EQ(covered, c.batchedBands.size() * static_cast<uint32_t>(c.bandHeight)) << c.bandHeight;
    IMMDEnd(e);
  }
}

struct BandCount {
  int32_t width = 0, rowWords = 0;
  uint32_t painted = 0;
};
int32_t CountBand(uint16_t, uint16_t, void* bits, uint32_t len, void* user, int32_t*) {
  auto* c = static_cast<BandCount*>(user);
  const auto* px = static_cast<const uint32_t*>(bits);
  for (uint32_t i = 0; i < len / 4; ++i)
    if (static_cast<int32_t>(i % static_cast<uint32_t>(c->rowWords)) < c->width && (px[i] & 0xFFFFFF) == 0) ++c->painted;
  return 0;
}

TEST(ImmdFill, PaintStaysInsideNarrowBandBitmaps) {
  // Kinds 0, 1, 8 and 9 have band bitmaps as wide as the page, the others
  // one pixel narrower: on a page 201 pixels wide a shape over the right edge
  // paints columns 190 to 200 or 190 to 199, never past the bitmap's rows
  // (200 pixels fill their rows without padding). (Bands of kinds
  // 0 and 1 are not run on the host.)
  for (uint16_t kind : {3, 5, 7, 9}) {
    for (uint32_t options : {0u, static_cast<uint32_t>(IMMD_OPT_RECTSET_SPANS)}) {
      BandCount count;
      ImmdInitInfo info{};
      info.callback = CountBand;
      info.userData = &count;
      info.optionFlags = options;
      ImmdPageGeometry geom{200, 199, 50};
      ImmdEngine* e = CreateEngine(&info, &geom, &zvband::kBandKernels);
      ASSERT_NE(e, nullptr);
      ASSERT_EQ(IMMDNewPage(kind, e), 0);
      const int32_t m[6] = {1, 0, 0, 1, 0, 0};
      ASSERT_EQ(IMMDSetMatrix(m, e), 0);
      const uint32_t black = 0;
      ASSERT_EQ(IMMDSetColor(&black, 0, e), 0);
      count.width = e->bands->surface.width;
      count.rowWords = e->bands->surface.rowWords;
      // A rectangle, and a tall slanted shape whose bands go as span lists.
      ASSERT_EQ(IMMDRectPath(190, 10, 30, 10, e), 0);
      ASSERT_EQ(IMMDFill(0, e), 0);
      const int32_t slant[6] = {150, 30, 260, 190, 210, 190};
      ASSERT_EQ(IMMDMoveTo(100, 30, e), 0);
      ASSERT_EQ(IMMDLinesTo(slant, 3, e), 0);
      ASSERT_EQ(IMMDFill(0, e), 0);
      ASSERT_EQ(IMMDClosePage(e), 0);
      const int32_t columns = kind == 9 ? 11 : 10, end = 190 + columns;
      // Row y of the slanted shape: columns from 100 + (y - 30) 110 / 160 (in)
      // to 150 + the same (out), cut at the bitmap's last column.
      uint32_t slanted = 0;
      for (int32_t y = 30; y < 190; ++y) {
        const int32_t step = ((y - 30) * 110 + 159) / 160;
        slanted += static_cast<uint32_t>(std::max(0, std::min(150 + step, end) - std::min(100 + step, end)));
      }
      EXPECT_EQ(count.painted, 10u * static_cast<uint32_t>(columns) + slanted) << kind << " " << options;
      IMMDEnd(e);
    }
  }
}

// ------------------------------------------------------------------- clips

TEST(ImmdClip, RectangleClipPaintsTheIntersection) {
  for (int turned = 0; turned < 2; ++turned) {
    PageFixture f(9, false);
    ImmdEngine* e = f.e;
    const int32_t up[6] = {1, 0, 0, 1, 0, 0}, half[6] = {-1, 0, 0, -1, 199, 127};
    ASSERT_EQ(IMMDSetMatrix(turned ? half : up, e), 0);
    const uint32_t black = 0;
    EXPECT_EQ(IMMDSetColor(&black, 0, e), 0);
    EXPECT_EQ(IMMDSetLogicalFunc(0xF0, e), 0);
    EXPECT_EQ(IMMDRectPath(20, 30, 40, 50, e), 0);
    EXPECT_EQ(IMMDClip(0, 0, e), 0);
    EXPECT_EQ(IMMDRectPath(0, 0, 100, 100, e), 0);
    EXPECT_EQ(IMMDFill(0, e), 0);
    EXPECT_EQ(IMMDClosePage(e), 0);
    int count = 0;
    for (int y = 0; y < 128; ++y)
      for (int x = 0; x < 200; ++x) count += f.Painted(x, y);
    EXPECT_EQ(count, 40 * 50);
    // Upright: x 20..59, y 30..79; half turn: the device rectangle of
    // x 139..179 and y 47..97, taken with right and bottom edges in.
    EXPECT_TRUE(f.Painted(turned ? 179 : 20, turned ? 97 : 30));
    EXPECT_FALSE(f.Painted(turned ? 139 : 60, turned ? 47 : 80));
  }
}

TEST(ImmdClip, OutOfMemoryLeavesTheClipAndFreesTheBuffer) {
  PageFixture f;
  ImmdEngine* e = f.e;
  EXPECT_EQ(IMMDRectPath(20, 20, 50, 50, e), 0);
  EXPECT_EQ(IMMDClip(0, 0, e), 0);
  SpanRegion* before = e->page->top->clip.region;
  EXPECT_EQ(IMMDRectPath(30, 30, 10, 10, e), 0);
  SetAllocationBudget(e, 0);
  EXPECT_EQ(IMMDClip(0, 1, e), IMMD_NO_MEMORY);
  SetAllocationBudget(e, -1);
  EXPECT_EQ(e->page->top->clip.region, before);
  EXPECT_EQ(f.Head(), nullptr);  // the path is emptied
  int busy = 0;
  for (auto& b : e->page->clips->cache->buffers) busy += b.state != 0;
  EXPECT_EQ(busy, 1);  // only the current clip's
  // A fill that runs out of memory reports it and empties the path.
  const uint32_t black = 0;
  EXPECT_EQ(IMMDSetColor(&black, 0, e), 0);
  EXPECT_EQ(IMMDRectPath(0, 0, 100, 100, e), 0);
  SetAllocationBudget(e, 0);
  EXPECT_EQ(IMMDFill(0, e), IMMD_NO_MEMORY);
  SetAllocationBudget(e, -1);
  EXPECT_EQ(f.Head(), nullptr);
  EXPECT_EQ(IMMDClosePage(e), 0);
}

TEST(ImmdClip, StackBuffersAndBandSteps) {
  PageFixture f(2, true);
  ImmdEngine* e = f.e;
  EXPECT_EQ(IMMDClip(7, 0, e), 0);  // empty path: 0 whatever the rule
  // Before the first band step nothing on this kind of page is painted.
  EXPECT_EQ(e->page->top->clip.region->Empty(), true);
  EXPECT_EQ(IMMDNextBand(1, e), 0);
  EXPECT_FALSE(e->page->top->clip.region->Empty());
  // The window ends at row (l + 1) x B: row 64 is inside too.
  EXPECT_EQ(e->page->top->clip.region->bottom, 64);
  // Ten pushes of ten different clips fill the stack.
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(IMMDRectPath(i, 0, 50, 50, e), 0);
    EXPECT_EQ(IMMDClip(0, 0, e), 0);
    EXPECT_EQ(IMMDPushClip(e), 0);
  }
  EXPECT_EQ(IMMDPushClip(e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(e->page->clips->count, 10);
  int busy = 0;
  for (auto& b : e->page->clips->cache->buffers) busy += b.state != 0;
  EXPECT_EQ(busy, 10);  // the saved clips; the current one is the tenth
  // Every buffer busy: the next clip is refused and the path stays.
  for (auto& b : e->page->clips->cache->buffers)
    if (b.state == 0) b.state = 1;
  EXPECT_EQ(IMMDRectPath(1, 1, 10, 10, e), 0);
  EXPECT_EQ(IMMDClip(0, 0, e), IMMD_BAD_ARGUMENT);
  EXPECT_NE(f.Head(), nullptr);
  // A band step frees everything and makes the clip the new window.
  EXPECT_EQ(IMMDNextBand(1, e), 0);
  EXPECT_EQ(e->page->clips->count, 0);
  for (auto& b : e->page->clips->cache->buffers) EXPECT_EQ(b.state, 0);
  EXPECT_EQ(e->page->top->clip.region->top, 64);
  // Two pushes of the same clip share one entry; two pops empty the stack.
  EXPECT_EQ(IMMDPushClip(e), 0);
  EXPECT_EQ(IMMDPushClip(e), 0);
  EXPECT_EQ(e->page->clips->count, 1);
  EXPECT_EQ(e->page->clips->entries[0].repeat, 1);
  EXPECT_EQ(IMMDPopClip(e), 0);
  EXPECT_EQ(IMMDPopClip(e), 0);
  EXPECT_EQ(e->page->clips->count, 0);
  EXPECT_EQ(IMMDPopClip(e), 0);
  // Intersecting with a disjoint path leaves an empty clip until cleared.
  EXPECT_EQ(IMMDRectPath(0, 0, 10, 10, e), 0);
  EXPECT_EQ(IMMDClip(0, 1, e), 0);
  EXPECT_TRUE(e->page->top->clip.region == nullptr || e->page->top->clip.region->Empty());
  EXPECT_EQ(IMMDRectPath(0, 70, 10, 10, e), 0);
  EXPECT_EQ(IMMDFill(0, e), 0);
  EXPECT_EQ(e->page->ctx.touchedLast, -1);
  EXPECT_EQ(IMMDClearClip(e), 0);
  EXPECT_FALSE(e->page->top->clip.region->Empty());
  // A popped graphics state takes the clip on top of the stack.
  EXPECT_EQ(IMMDRectPath(5, 70, 10, 10, e), 0);
  EXPECT_EQ(IMMDClip(0, 0, e), 0);
  EXPECT_EQ(IMMDPushClip(e), 0);
  EXPECT_EQ(IMMDPushGState(e), 0);
  EXPECT_EQ(IMMDClearClip(e), 0);
  EXPECT_EQ(IMMDPopGState(e), 0);
  EXPECT_EQ(e->page->top->clip.region->minX, 5);
  // Clearing the clip under a general matrix leaves new points as floats.
  const int32_t sheared[6] = {2, 1, 1, 2, 0, 0};
  EXPECT_EQ(IMMDSetMatrix(sheared, e), 0);
  EXPECT_EQ(IMMDClearClip(e), 0);
  EXPECT_EQ(IMMDNewPath(e), 0);
  const int32_t to[2] = {30, 10};
  EXPECT_EQ(IMMDMoveTo(10, 10, e), 0);
  EXPECT_EQ(IMMDLinesTo(to, 1, e), 0);
  EXPECT_EQ(f.Kinds(), (std::vector<int>{0}));
}

}  // namespace
