// The analyser's filled figures against an independent renderer: the same
// figures drawn by cairo without antialiasing agree with the analyser's
// page except where a sample point lies on an outline. The analyser samples
// pixel (i, r) at (i, r) and cairo at (i + 0.5, r + 0.5), so cairo's
// geometry is moved by half a pixel; the pixels where the two tie rules may
// disagree are found with cairo itself (a 0.25-pixel stroke of the
// outlines, 2.25 pixels for curves, which the analyser flattens to within a
// pixel), and only they may differ.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/tests/analyser_test_util.h"
#include "ui/analyser/tests/figures.h"

namespace zv::analyser {
namespace {

constexpr int W = 201, H = 201;

struct Figure {
  const char* name;
  std::string list;                      // figure-list statements after "page 200 200"
  std::function<void(cairo_t*)> outline;  // the outlines (user space = device space)
  int rule;                               // cairo's fill rule of the outlines
  double tieWidth;
};

std::vector<uint8_t> AnalyserMask(const std::string& list) {
  figures::Output out;
  std::string error;
  EXPECT_TRUE(figures::Write("page 200 200\n" + list, &out, &error)) << error;
  CPrintDataAnalyzer a;
  test::RunBytes(a, out.vkx.substr(0, out.vkx.rfind('\x0c')));
  EXPECT_TRUE(a.CanDraw());
  std::vector<uint8_t> mask(static_cast<size_t>(W) * H);
  const PageRaster& r = *a.pageRaster;
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const int64_t at = (int64_t{y} + r.pageOriginY) * r.rowWords + x + r.pageOriginX;
      mask[static_cast<size_t>(y) * W + x] = (le::get32(r.pixels.data(), static_cast<size_t>(at) * 4) & 0xFFFFFF) != 0xFFFFFF;
    }
  return mask;
}

std::vector<uint8_t> CairoMask(const Figure& f, bool ties) {
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_translate(cr, 0.5, 0.5);
  f.outline(cr);
  if (ties) {
    cairo_set_line_width(cr, f.tieWidth);
    cairo_stroke(cr);
  } else {
    cairo_set_fill_rule(cr, f.rule ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  }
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

void Polygon(cairo_t* cr, std::initializer_list<double> pts) {
  const double* p = pts.begin();
  cairo_move_to(cr, p[0], p[1]);
  for (size_t i = 2; i < pts.size(); i += 2) cairo_line_to(cr, p[i], p[i + 1]);
  cairo_close_path(cr);
}
void Ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr);
  cairo_restore(cr);
}

TEST(AnalyserReference, FilledFiguresAgreeWithCairo) {
  const Figure figures[] = {
      {"rectangles", "rect 10 12 90 60\nrect 100 5 100 80\nrect 120 20 190 22",
       [](cairo_t* cr) {
         cairo_rectangle(cr, 10, 12, 81, 49);
         cairo_rectangle(cr, 100, 5, 1, 76);
         cairo_rectangle(cr, 120, 20, 71, 3);
       },
       0, 0.25},
      {"star even-odd", "polygon 100 5 40 190 190 60 10 60 160 190",
       [](cairo_t* cr) { Polygon(cr, {100, 5, 40, 190, 190, 60, 10, 60, 160, 190}); }, 0, 0.25},
      {"star winding", "rule winding\npolygon 100 5 40 190 190 60 10 60 160 190",
       [](cairo_t* cr) { Polygon(cr, {100, 5, 40, 190, 190, 60, 10, 60, 160, 190}); }, 1, 0.25},
      {"slanted quadrilaterals", "polygon 3 7 180 20 150 190 30 170\nrule winding\npolygon 70 60 120 40 140 130 60 110",
       [](cairo_t* cr) {
         Polygon(cr, {3, 7, 180, 20, 150, 190, 30, 170});
         Polygon(cr, {70, 60, 120, 40, 140, 130, 60, 110});
       },
       1, 0.25},
      {"ellipse", "ellipse 100 100 80 50", [](cairo_t* cr) { Ellipse(cr, 100, 100, 80, 50); }, 0, 2.25},
      {"tall ellipse", "ellipse 60 100 30 95", [](cairo_t* cr) { Ellipse(cr, 60, 100, 30, 95); }, 0, 2.25},
  };
  for (const Figure& f : figures) {
    const auto ours = AnalyserMask(f.list);
    const auto ref = CairoMask(f, false);
    const auto ties = CairoMask(f, true);
    size_t painted = 0, outside = 0, atTies = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      painted += ref[i];
      if (ours[i] == ref[i]) continue;
      if (ties[i]) {
        ++atTies;
      } else if (++outside <= 5) {
        ADD_FAILURE() << f.name << ": pixel (" << i % W << ", " << i / W << ") analyser " << int(ours[i]) << " cairo "
                      << int(ref[i]);
      }
    }
    EXPECT_EQ(outside, 0u) << f.name;
    EXPECT_GT(painted, 100u) << f.name;
    EXPECT_LT(atTies, painted / 10 + 10) << f.name;
  }
}

// Strokes within one pixel at the edges: a pixel on which the two disagree
// lies within a tenth of a pixel of cairo's outline (a tie), or on the
// boundary of both shapes (its 3 x 3 neighbourhood holds painted and
// unpainted pixels in each). Pens and turns are chosen where the engine's
// pen model and cairo's agree that closely (no thin lines, no sharp inner
// turns, dash patterns of even length).
struct StrokeCase {
  const char* name;
  std::string list;  // after "page 200 200" and "mode outline"
  std::vector<double> pts;
  double width;
  int cap, join;
  double miter;
  std::vector<double> dash;
  double dashOffset = 0;
};

std::vector<uint8_t> CairoStroke(const StrokeCase& c, double grow) {
  cairo_surface_t* surf = cairo_image_surface_create(CAIRO_FORMAT_A8, W, H);
  cairo_t* cr = cairo_create(surf);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_tolerance(cr, 0.05);
  cairo_translate(cr, 0.5, 0.5);
  static const cairo_line_cap_t caps[3] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_CAP_SQUARE};
  static const cairo_line_join_t joins[4] = {CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_JOIN_BEVEL, CAIRO_LINE_JOIN_MITER,
                                             CAIRO_LINE_JOIN_ROUND};
  cairo_set_line_width(cr, c.width + grow);
  cairo_set_line_cap(cr, caps[c.cap]);
  cairo_set_line_join(cr, joins[c.join]);
  cairo_set_miter_limit(cr, c.miter);
  cairo_set_dash(cr, c.dash.data(), static_cast<int>(c.dash.size()), c.dashOffset);
  cairo_move_to(cr, c.pts[0], c.pts[1]);
  for (size_t i = 2; i < c.pts.size(); i += 2) cairo_line_to(cr, c.pts[i], c.pts[i + 1]);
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

bool AtEdge(const std::vector<uint8_t>& m, int x, int y) {
  bool on = false, off = false;
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx) {
      const int u = x + dx, v = y + dy;
      const bool p = u >= 0 && v >= 0 && u < W && v < H && m[static_cast<size_t>(v) * W + u];
      (p ? on : off) = true;
    }
  return on && off;
}

TEST(AnalyserReference, StrokesAgreeWithCairoWithinAPixelAtTheEdges) {
  const StrokeCase cases[] = {
      {"butt caps, miter joins", "width 9 0 2\npolyline 20 180 20 20 180 20 180 150",
       {20, 180, 20, 20, 180, 20, 180, 150}, 9, 0, 2, 10, {}},
      {"square caps, bevel joins", "width 15 2 1\npolyline 20 150 100 60 180 150", {20, 150, 100, 60, 180, 150}, 15, 2, 1,
       10, {}},
      {"shallow turns", "width 11 0 2\npolyline 10 100 70 80 130 90 190 60", {10, 100, 70, 80, 130, 90, 190, 60}, 11, 0,
       2, 10, {}},
      // The corner lies inside a dash (10 into the pattern at its start).
      {"dashes", "width 7 0 2\ndash 10 20 10\npolyline 10 30 190 30 190 180", {10, 30, 190, 30, 190, 180}, 7, 0, 2, 10,
       {20, 10}, 10},
  };
  for (const StrokeCase& c : cases) {
    const auto ours = AnalyserMask("mode outline\n" + c.list);
    const auto ref = CairoStroke(c, 0), wide = CairoStroke(c, 0.2), narrow = CairoStroke(c, -0.2);
    size_t painted = 0, differ = 0, faults = 0;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const size_t i = static_cast<size_t>(y) * W + x;
        painted += ref[i];
        if (ours[i] == ref[i]) continue;
        ++differ;
        if (ours[i] ? wide[i] : !narrow[i]) continue;
        if (AtEdge(ours, x, y) && AtEdge(ref, x, y)) continue;
        if (++faults <= 5)
          ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ") analyser " << int(ours[i]) << " cairo "
                        << int(ref[i]);
      }
    EXPECT_EQ(faults, 0u) << c.name;
    EXPECT_GT(painted, 500u) << c.name;
    EXPECT_LT(differ, painted / 4 + 20) << c.name;
  }
}

}  // namespace
}  // namespace zv::analyser
