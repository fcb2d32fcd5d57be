// Strokes against an independent non-antialiased renderer: every path is
// stroked by the engine (through the IMMD calls, as an engine host drives it)
// and by cairo with CAIRO_ANTIALIAS_NONE and the same matrix, width, caps,
// joins, miter limit and dashes, and the covered pixels must agree within one
// pixel at the edges.
//
// Sample points: the engine samples pixel (i, r) at (i, r), cairo at
// (i + 0.5, r + 0.5); cairo's matrix is moved by half a pixel so that both
// sample the same points.
//
// One pixel at the edges: a pixel on which the two disagree must lie on the
// boundary of both shapes, that is its 3 x 3 neighbourhood holds painted and
// unpainted pixels in the engine's result and in cairo's. A pixel missing
// inside a shape, or painted away from it, is a fault. Where the engine's pen
// model differs from cairo's by more than that, the case names the property
// and the band it is allowed in:
//  - thin lines (device half width at most half a pixel) are one-pixel
//    ribbons across the minor axis, without caps or joins, plus a half-pixel
//    corner behind the start of each piece;
//  - curves, round joins and round caps are flattened to one pixel (cairo to
//    a tenth), so curved outlines may differ by one more pixel;
//  - at the inside of a turn the engine paints the union of the two segment
//    bodies exactly; cairo's non-antialiased stroker also paints samples up
//    to about half a pixel outside both bodies near the crossing of their
//    inner edges (each segment stroked on its own it draws exactly), so
//    pixels that only cairo paints within three pixels of that crossing are
//    allowed;
//  - a dash pattern of odd length starts every cycle with its first element
//    on, so its last and first elements form one dash; cairo is given the
//    same pattern with a zero-length gap appended.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/immd.h"
#include "engine/host/band_renderer.h"

namespace {

constexpr int W = 400, H = 300, B = 64;

int32_t Collect(uint16_t kind, uint16_t band, void* bits, uint32_t, void* user, int32_t*) {
  auto* page = static_cast<std::vector<uint32_t>*>(user);
  if (kind != IMMD_BAND_32) return IMMD_HOST_FAILURE;
  const auto* px = static_cast<const uint32_t*>(bits);
  for (int r = 0; r < B && band * B + r < H; ++r)
    std::memcpy(&(*page)[static_cast<size_t>(band * B + r) * W], px + static_cast<size_t>(r) * W, 4u * W);
  return 0;
}

// The pen and the path of one case, for both renderers.
struct Pen {
  int32_t width = 10;
  int cap = 0;   // 0 flat, 1 round, 2 square
  int join = 2;  // 0 and 3 round, 1 bevel, 2 miter
  int32_t miter = 10;
  std::vector<int32_t> dash;
  uint32_t offset = 0;
};

// Path operations in user units: 'M' move, 'L' line, 'C' cubic (three
// points), 'Z' close, 'O' circle (centre and radius).
struct Op {
  char op;
  std::vector<int32_t> v;
};

struct Case {
  std::string name;
  int32_t matrix[6];
  float scale;
  Pen pen;
  std::vector<Op> path;
  int tolerance = 1;  // pixels at the edges
  int32_t cairoWidth = -1;  // the width cairo is given, when it differs
};

void EnginePath(ImmdEngine* e, const std::vector<Op>& path) {
  for (const Op& o : path) {
    switch (o.op) {
      case 'M': ASSERT_EQ(immd::IMMDMoveTo(o.v[0], o.v[1], e), 0); break;
      case 'L': ASSERT_EQ(immd::IMMDLinesTo(o.v.data(), static_cast<uint32_t>(o.v.size() / 2), e), 0); break;
      case 'C': ASSERT_EQ(immd::IMMDBezier3To(o.v.data(), e), 0); break;
      case 'Z': ASSERT_EQ(immd::IMMDClosePath(e), 0); break;
      case 'O': {
        const int32_t box[4] = {o.v[0] - o.v[2], o.v[1] - o.v[2], o.v[0] + o.v[2], o.v[1] + o.v[2]};
        ASSERT_EQ(immd::IMMDEllipsePath(box, e), 0);
        break;
      }
    }
  }
}

void CairoPath(cairo_t* cr, const std::vector<Op>& path) {
  for (const Op& o : path) {
    switch (o.op) {
      case 'M': cairo_move_to(cr, o.v[0], o.v[1]); break;
      case 'L':
        for (size_t i = 0; i + 1 < o.v.size(); i += 2) cairo_line_to(cr, o.v[i], o.v[i + 1]);
        break;
      case 'C': cairo_curve_to(cr, o.v[0], o.v[1], o.v[2], o.v[3], o.v[4], o.v[5]); break;
      case 'Z': cairo_close_path(cr); break;
      case 'O':
        cairo_new_sub_path(cr);
        cairo_arc(cr, o.v[0], o.v[1], o.v[2], 0, 2 * M_PI);
        cairo_close_path(cr);
        break;
    }
  }
}

std::vector<uint8_t> RenderEngine(const Case& c) {
  std::vector<uint32_t> page(static_cast<size_t>(W) * H, 0x00FFFFFF);
  ImmdInitInfo info{};
  info.callback = Collect;
  info.userData = &page;
  ImmdPageGeometry geo{W - 1, H - 1, B};
  ImmdEngine* e = immd::CreateEngine(&info, &geo, &zvband::kBandKernels);
  EXPECT_NE(e, nullptr);
  EXPECT_EQ(immd::IMMDColorAttribute(0, 0, 0, e), 0);
  EXPECT_EQ(immd::IMMDNewPage(9, e), 0);
  // The first unit-rotation matrix gives the page its orientation and clip.
  const int32_t unit[6] = {1, 0, 0, 1, 0, 0};
  EXPECT_EQ(immd::IMMDSetMatrix(unit, e), 0);
  EXPECT_EQ(immd::IMMDSetMatrix(c.matrix, e), 0);
  if (c.scale != 1.0f) {
    EXPECT_EQ(immd::IMMDSetScale(c.scale, e), 0);
  }
  const uint32_t black = 0;
  EXPECT_EQ(immd::IMMDSetColor(&black, 0, e), 0);
  EXPECT_EQ(immd::IMMDSetLogicalFunc(0xF0, e), 0);
  EXPECT_EQ(immd::IMMDSetLineWidth(c.pen.width, e), 0);
  EXPECT_EQ(immd::IMMDSetLineCap(static_cast<uint16_t>(c.pen.cap), e), 0);
  EXPECT_EQ(immd::IMMDSetLineJoin(static_cast<uint16_t>(c.pen.join), e), 0);
  EXPECT_EQ(immd::IMMDSetMiterLimit(c.pen.miter, e), 0);
  if (!c.pen.dash.empty()) {
    EXPECT_EQ(immd::IMMDSetLineDash(c.pen.dash.data(), static_cast<uint32_t>(c.pen.dash.size()), c.pen.offset, e), 0);
  }
  EnginePath(e, c.path);
  EXPECT_EQ(immd::IMMDStroke(e), 0) << c.name;
  EXPECT_EQ(immd::IMMDClosePage(e), 0);
  immd::IMMDEnd(e);
  std::vector<uint8_t> mask(page.size());
  for (size_t i = 0; i < page.size(); ++i) mask[i] = (page[i] & 0xFFFFFF) != 0xFFFFFF;
  return mask;
}

// widen: the line width moved by that many pixels on each side (ties).
std::vector<uint8_t> RenderCairo(const Case& c, double widen = 0) {
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  const double f = c.scale;
  cairo_matrix_t m;
  cairo_matrix_init(&m, c.matrix[0] * f, c.matrix[1] * f, c.matrix[2] * f, c.matrix[3] * f, c.matrix[4] + 0.5,
                    c.matrix[5] + 0.5);
  cairo_set_matrix(cr, &m);
  CairoPath(cr, c.path);
  const double unit = std::sqrt(std::fabs(static_cast<double>(c.matrix[0]) * c.matrix[3] -
                                          static_cast<double>(c.matrix[1]) * c.matrix[2])) * c.scale;
  cairo_set_line_width(cr, std::max(0.0, (c.cairoWidth >= 0 ? c.cairoWidth : c.pen.width) + 2 * widen / unit));
  static const cairo_line_cap_t caps[3] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
  static const cairo_line_join_t joins[4] = {CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL, CAIRO_LINE_JOIN_MITER,
                                             CAIRO_LINE_JOIN_ROUND};
  cairo_set_line_cap(cr, caps[c.pen.cap]);
  cairo_set_line_join(cr, joins[c.pen.join]);
  cairo_set_miter_limit(cr, c.pen.miter);
  if (!c.pen.dash.empty()) {
    std::vector<double> d(c.pen.dash.begin(), c.pen.dash.end());
    if (d.size() % 2) d.push_back(0);  // every cycle starts with the first element on
    cairo_set_dash(cr, d.data(), static_cast<int>(d.size()), c.pen.offset);
  }
  cairo_stroke(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surf);
  std::vector<uint8_t> mask(static_cast<size_t>(W) * H);
  const unsigned char* data = cairo_image_surface_get_data(surf);
  const int stride = cairo_image_surface_get_stride(surf);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) mask[static_cast<size_t>(y) * W + x] = data[y * stride + x] != 0;
  cairo_surface_destroy(surf);
  return mask;
}

// Painted and unpainted pixels both within distance d (Chebyshev) of (x, y).
bool AtEdge(const std::vector<uint8_t>& m, int x, int y, int d) {
  bool in = false, out = false;
  for (int j = y - d; j <= y + d; ++j)
    for (int i = x - d; i <= x + d; ++i) {
      const bool v = (i >= 0 && i < W && j >= 0 && j < H) ? m[static_cast<size_t>(j) * W + i] != 0 : false;
      (v ? in : out) = true;
    }
  return in && out;
}

void Dump(const std::string& name, const std::vector<uint8_t>& ours, const std::vector<uint8_t>& ref) {
  const char* dir = std::getenv("ZV_STROKE_DUMP");
  if (!dir) return;
  std::string file = std::string(dir) + "/" + name + ".ppm";
  for (char& ch : file)
    if (ch == ' ') ch = '_';
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return;
  std::fprintf(f, "P6\n%d %d\n255\n", W, H);
  for (size_t i = 0; i < ours.size(); ++i) {
    // Both: black; engine only: red; cairo only: blue.
    const unsigned char px[3] = {static_cast<unsigned char>(ref[i] && !ours[i] ? 0 : (ours[i] && ref[i] ? 0 : 255)),
                                 static_cast<unsigned char>(ours[i] || ref[i] ? 0 : 255),
                                 static_cast<unsigned char>(ours[i] && !ref[i] ? 0 : (ours[i] && ref[i] ? 0 : 255))};
    std::fwrite(px, 1, 3, f);
  }
  std::fclose(f);
}

// The crossings of the inner edges at the interior vertices of the
// polylines, in device pixels (conformal matrices).
std::vector<std::pair<double, double>> InnerCrossings(const Case& c) {
  std::vector<std::pair<double, double>> out;
  const double f = c.scale;
  auto dev = [&](double x, double y) {
    return std::make_pair(f * (c.matrix[0] * x + c.matrix[2] * y) + c.matrix[4],
                          f * (c.matrix[1] * x + c.matrix[3] * y) + c.matrix[5]);
  };
  const double unit = std::sqrt(std::fabs(static_cast<double>(c.matrix[0]) * c.matrix[3] -
                                          static_cast<double>(c.matrix[1]) * c.matrix[2])) * f;
  const double h = c.pen.width * unit / 2;
  std::vector<std::pair<double, double>> pts;
  auto flush = [&]() {
    for (size_t i = 1; i + 1 < pts.size(); ++i) {
      const double d1x = pts[i].first - pts[i - 1].first, d1y = pts[i].second - pts[i - 1].second;
      const double d2x = pts[i + 1].first - pts[i].first, d2y = pts[i + 1].second - pts[i].second;
      const double l1 = std::hypot(d1x, d1y), l2 = std::hypot(d2x, d2y);
      const double cross = d1x * d2y - d1y * d2x;
      if (l1 == 0 || l2 == 0 || cross == 0) continue;
      const double n1x = h * d1y / l1, n1y = -h * d1x / l1, n2x = h * d2y / l2, n2y = -h * d2x / l2;
      const double k = h * h / (h * h + n1x * n2x + n1y * n2y);
      const double sg = cross > 0 ? -1 : 1;
      out.push_back({pts[i].first + sg * k * (n1x + n2x), pts[i].second + sg * k * (n1y + n2y)});
    }
    pts.clear();
  };
  for (const Op& o : c.path) {
    if (o.op == 'M') {
      flush();
      pts.push_back(dev(o.v[0], o.v[1]));
    } else if (o.op == 'L') {
      for (size_t i = 0; i + 1 < o.v.size(); i += 2) pts.push_back(dev(o.v[i], o.v[i + 1]));
    } else {
      flush();
    }
  }
  flush();
  return out;
}

void Compare(const Case& c) {
  SCOPED_TRACE(c.name);
  const std::vector<uint8_t> ours = RenderEngine(c);
  const std::vector<uint8_t> ref = RenderCairo(c);
  // Samples within a tenth of a pixel of the outline are ties, which the
  // engine's 1/16-pixel edges and cairo's may decide either way.
  const std::vector<uint8_t> wide = RenderCairo(c, 0.1), narrow = RenderCairo(c, -0.1);
  Dump(c.name, ours, ref);
  const std::vector<std::pair<double, double>> crossings = InnerCrossings(c);
  size_t painted = 0, ourPainted = 0, differ = 0, faults = 0;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const size_t i = static_cast<size_t>(y) * W + x;
      painted += ref[i];
      ourPainted += ours[i];
      if (ours[i] == ref[i]) continue;
      ++differ;
      if (ours[i] ? wide[i] : !narrow[i]) continue;
      if (!ours[i]) {
        bool notch = false;
        for (const auto& p : crossings) notch = notch || std::hypot(x - p.first, y - p.second) <= 3;
        if (notch) continue;
      }
      if (AtEdge(ours, x, y, c.tolerance) && AtEdge(ref, x, y, c.tolerance)) continue;
      if (++faults <= 5)
        ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ") engine " << int(ours[i]) << " cairo "
                      << int(ref[i]);
    }
  EXPECT_EQ(faults, 0u);
  EXPECT_GT(painted, 50u) << "the stroke must cover something";
  // The disagreement stays a thin seam along the outlines.
  EXPECT_LT(differ, painted / 2 + 20) << "engine " << ourPainted << " cairo " << painted;
}

const int32_t kIdentity[6] = {1, 0, 0, 1, 0, 0};
const int32_t kShift[6] = {1, 0, 0, 1, 3, 2};
const int32_t kHalfTurn[6] = {-1, 0, 0, -1, 397, 296};
const int32_t kQuarter[6] = {0, 1, -1, 0, 396, 4};
const int32_t kMirror[6] = {1, 0, 0, -1, 2, 297};

Op M(int32_t x, int32_t y) { return {'M', {x, y}}; }
Op L(std::vector<int32_t> v) { return {'L', std::move(v)}; }
Op Z() { return {'Z', {}}; }

Pen P(int32_t width, int cap, int join, int32_t miter = 10, std::vector<int32_t> dash = {}, uint32_t offset = 0) {
  Pen p;
  p.width = width;
  p.cap = cap;
  p.join = join;
  p.miter = miter;
  p.dash = std::move(dash);
  p.offset = offset;
  return p;
}

// A zigzag with a sharp (about 20 degrees) and a shallow (about 150 degrees)
// turn, and a right angle.
std::vector<Op> Zigzag() { return {M(40, 230), L({120, 60, 160, 230, 300, 200, 300, 80})}; }

TEST(StrokeReference, ThinLines) {
  const std::vector<Op> lines = {M(10, 10), L({390, 40}),  M(20, 290), L({60, 20}),  M(200, 150), L({390, 150}),
                                 M(100, 290), L({100, 200}), M(380, 280), L({220, 100}), M(300, 20), L({150, 120})};
  Compare({"thin width 1", {1, 0, 0, 1, 0, 0}, 1.0f, P(1, 0, 2), lines});
  // Width 0 is the thinnest line the device draws, the same as width 1;
  // cairo draws nothing for it and is given width 1.
  Case zero{"thin width 0", {1, 0, 0, 1, 0, 0}, 1.0f, P(0, 1, 1), lines};
  zero.cairoWidth = 1;
  Compare(zero);
  Compare({"thin polyline", {1, 0, 0, 1, 0, 0}, 1.0f, P(1, 2, 2), Zigzag()});
  Compare({"thin dashed", {1, 0, 0, 1, 0, 0}, 1.0f, P(1, 0, 2, 10, {9, 5}, 3), lines});
}

TEST(StrokeReference, JoinsAtSharpAndShallowAngles) {
  const char* names[4] = {"round (0)", "bevel", "miter", "round"};
  for (int join = 0; join < 4; ++join) {
    for (int32_t width : {3, 8, 20}) {
      const std::string n = std::string("join ") + names[join] + " width " + std::to_string(width);
      Compare({n, {1, 0, 0, 1, 0, 0}, 1.0f, P(width, 0, join), Zigzag()});
      Compare({n + " closed", {1, 0, 0, 1, 0, 0}, 1.0f, P(width, 0, join),
               {M(60, 60), L({340, 80, 200, 250}), Z()}});
    }
  }
  // Miter limit 1: every join a bevel; 30: the 20-degree turn is mitred.
  Compare({"miter limit 1", {1, 0, 0, 1, 0, 0}, 1.0f, P(12, 0, 2, 1), Zigzag()});
  Compare({"miter limit 30", {1, 0, 0, 1, 0, 0}, 1.0f, P(12, 0, 2, 30), Zigzag()});
}

TEST(StrokeReference, Caps) {
  const std::vector<Op> spokes = {M(100, 150), L({30, 150}),  M(100, 150), L({100, 40}), M(100, 150),
                                  L({160, 250}), M(250, 60), L({370, 110}), M(260, 250), L({330, 160})};
  for (int cap = 0; cap < 3; ++cap) {
    for (int32_t width : {2, 3, 9, 24}) {
      const std::string n = "cap " + std::to_string(cap) + " width " + std::to_string(width);
      Case c{n, {1, 0, 0, 1, 0, 0}, 1.0f, P(width, cap, 2), spokes};
      if (cap == 1) c.tolerance = 2;  // round pen flattened
      Compare(c);
    }
  }
}

TEST(StrokeReference, Dashes) {
  const std::vector<Op> rect = {M(40, 40), L({360, 40, 360, 260, 40, 260}), Z()};
  Compare({"dash 20 10", {1, 0, 0, 1, 0, 0}, 1.0f, P(6, 0, 2, 10, {20, 10}), Zigzag()});
  Compare({"dash 20 10 offset 7", {1, 0, 0, 1, 0, 0}, 1.0f, P(6, 2, 2, 10, {20, 10}, 7), Zigzag()});
  Compare({"dash offset equal to first", {1, 0, 0, 1, 0, 0}, 1.0f, P(6, 0, 1, 10, {20, 10}, 20), Zigzag()});
  Case round{"dash round caps", {1, 0, 0, 1, 0, 0}, 1.0f, P(8, 1, 3, 10, {16, 14}, 5), Zigzag()};
  round.tolerance = 2;
  Compare(round);
  Compare({"dash 3 2 1 odd", {1, 0, 0, 1, 0, 0}, 1.0f, P(5, 0, 2, 10, {30, 20, 10}), Zigzag()});
  Compare({"dash closed rectangle", {1, 0, 0, 1, 0, 0}, 1.0f, P(8, 2, 2, 10, {50, 30}, 10), rect});
  // The last dash runs through the start point (a join there), and every
  // other corner lies inside a dash.
  Compare({"dash closed rectangle through start", {1, 0, 0, 1, 0, 0}, 1.0f, P(8, 0, 2, 10, {55, 20}), rect});
  // Segments drawn towards smaller x are walked from their end.
  Compare({"dash backwards", {1, 0, 0, 1, 0, 0}, 1.0f, P(6, 2, 2, 10, {17, 9}, 4),
           {M(380, 60), L({30, 120, 370, 250, 20, 280})}});
  Compare({"dash two subpaths", {1, 0, 0, 1, 0, 0}, 1.0f, P(6, 0, 2, 10, {25, 10}, 12),
           {M(20, 50), L({380, 50}), M(20, 150), L({380, 150})}});
}

TEST(StrokeReference, Curves) {
  Case c{"cubic", {1, 0, 0, 1, 0, 0}, 1.0f, P(9, 0, 2), {M(30, 250), {'C', {80, -40, 320, 380, 370, 60}}}};
  c.tolerance = 2;
  Compare(c);
  c = {"cubic round dashed", {1, 0, 0, 1, 0, 0}, 1.0f, P(7, 1, 3, 10, {30, 12}),
       {M(30, 250), {'C', {80, -40, 320, 380, 370, 60}}}};
  c.tolerance = 2;
  Compare(c);
  c = {"circle", {1, 0, 0, 1, 0, 0}, 1.0f, P(11, 0, 2), {{'O', {200, 150, 110}}}};
  c.tolerance = 2;
  Compare(c);
  c = {"circle scaled", {1, 0, 0, 1, 0, 0}, 0.5f, P(14, 0, 1), {{'O', {400, 300, 220}}}};
  c.tolerance = 2;
  Compare(c);
}

TEST(StrokeReference, Matrices) {
  struct M6 {
    const char* name;
    const int32_t* m;
    float scale;
  };
  const M6 ms[] = {{"shifted", kShift, 1.0f},  {"half turn", kHalfTurn, 1.0f}, {"quarter turn", kQuarter, 1.0f},
                   {"mirrored", kMirror, 1.0f}, {"scaled 0.3", kIdentity, 0.3f}};
  for (const M6& mm : ms) {
    const bool scaled = mm.scale != 1.0f;
    const auto k = [&](int32_t v) { return scaled ? static_cast<int32_t>(v / mm.scale) : v; };
    std::vector<Op> zig = {M(k(40), k(230)), L({k(120), k(60), k(160), k(230), k(300), k(200), k(300), k(80)})};
    Compare({std::string(mm.name) + " miter", {mm.m[0], mm.m[1], mm.m[2], mm.m[3], mm.m[4], mm.m[5]}, mm.scale,
             P(k(10), 2, 2), zig});
    Compare({std::string(mm.name) + " bevel dashed", {mm.m[0], mm.m[1], mm.m[2], mm.m[3], mm.m[4], mm.m[5]},
             mm.scale, P(k(7), 0, 1, 10, {k(30), k(12)}, static_cast<uint32_t>(k(5))), zig});
    Case r{std::string(mm.name) + " round", {mm.m[0], mm.m[1], mm.m[2], mm.m[3], mm.m[4], mm.m[5]}, mm.scale,
           P(k(12), 1, 3), zig};
    r.tolerance = 2;
    Compare(r);
  }
  // A rotation that is not a quarter turn: general outlines, and round caps
  // from the image of the user-space circle.
  const std::vector<Op> zig = {M(0, 0), L({150, -100, 200, 60, 330, 40})};
  Compare({"rotated miter", {3, 4, -4, 3, 60, 40}, 0.2f, P(40, 2, 2), zig});
  Case r{"rotated round", {3, 4, -4, 3, 60, 40}, 0.2f, P(50, 1, 3), zig};
  r.tolerance = 2;
  Compare(r);
  Compare({"rotated dashed", {3, 4, -4, 3, 60, 40}, 0.2f, P(30, 0, 1, 10, {70, 40}, 10), zig});
}

TEST(StrokeReference, OutsideTheFixedRange) {
  // Lines that start far outside the page are stroked in float.
  Compare({"far outside", {1, 0, 0, 1, 0, 0}, 1.0f, P(9, 2, 2),
           {M(-30000, 100), L({300, 160, 150, 40000}), M(200, -20000), L({210, 280})}});
  Compare({"far outside dashed", {1, 0, 0, 1, 0, 0}, 1.0f, P(5, 0, 1, 10, {20, 10}),
           {M(-30000, 100), L({300, 160, 150, 40000})}});
}

}  // namespace
