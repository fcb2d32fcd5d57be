// Rasterising through cairo, antialiasing off.
#include "platform/gdi/raster.h"

#include <cairo.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

namespace zv::gdi {

namespace {
// The first x from x on (before end) whose pixel is covered (any value but
// 0) when `covered` is false, clear (0) when it is true; end when none is.
// Sixteen pixels a step where the processor has SSE2 (always on x86-64 and
// in the 32-bit build), else eight where they are all clear or all covered
// (without antialiasing a pixel is 0 or 255).
int NextChange(const unsigned char* row, int x, int end, bool covered) {
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; x + 16 <= end; x += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    const unsigned clear = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
    if (const unsigned stop = covered ? clear : ~clear & 0xFFFFu) return x + std::countr_zero(stop);
  }
#else
  const uint64_t word = covered ? ~uint64_t(0) : 0;
  for (uint64_t v; x + 8 <= end; x += 8) {
    std::memcpy(&v, row + x, 8);
    if (v != word) break;
  }
#endif
  while (x < end && (row[x] != 0) == covered) ++x;
  return x;
}

// The rows, in pixels, of the parts of the path in the columns [x0, x1]:
// each line cut to the columns, each Bezier by the four points of its
// pieces in the columns (a curve lies in their hull), every sub-path closed (a fill closes it; a closing
// line only widens the rows). False when no part lies in the columns.
// Whatever a fill covers in those columns lies between parts of its outline
// in the same column, and whatever a stroke covers lies within the pen's
// reach of them, so these rows, widened by that reach, hold every pixel of
// the path in the columns.
struct Point {
  double x, y;
};
// A point in pixels; across: x and y swapped.
Point Pixels(const POINTFIX& p, bool across) {
  return across ? Point{p.y / 16.0, p.x / 16.0} : Point{p.x / 16.0, p.y / 16.0};
}

// across: the same with rows and columns swapped (the columns of the parts
// in the rows [x0, x1]).
bool RowsInColumns(const zv::ddi::Path& path, double x0, double x1, double* top, double* bottom, bool across) {
  double lo = HUGE_VAL, hi = -HUGE_VAL;
  auto take = [&](double y) {
    lo = std::min(lo, y);
    hi = std::max(hi, y);
  };
  auto line = [&](const POINTFIX& pa, const POINTFIX& pb) {
    const Point a = Pixels(pa, across), b = Pixels(pb, across);
    const double ax = a.x, ay = a.y, bx = b.x, by = b.y;
    if (std::max(ax, bx) < x0 || std::min(ax, bx) > x1) return;
    if (ax == bx) {
      take(ay);
      take(by);
      return;
    }
    double t0 = (x0 - ax) / (bx - ax), t1 = (x1 - ax) / (bx - ax);
    if (t0 > t1) std::swap(t0, t1);
    t0 = std::clamp(t0, 0.0, 1.0);
    t1 = std::clamp(t1, 0.0, 1.0);
    take(ay + t0 * (by - ay));
    take(ay + t1 * (by - ay));
  };
  // A Bezier by the four points of its pieces: halved (de Casteljau) where
  // its points reach across a side of the columns, up to 2^8 pieces.
  std::function<void(const Point*, int)> curve = [&](const Point* q, int depth) {
    double cx0 = HUGE_VAL, cx1 = -HUGE_VAL, cy0 = HUGE_VAL, cy1 = -HUGE_VAL;
    for (int k = 0; k < 4; ++k) {
      cx0 = std::min(cx0, q[k].x);
      cx1 = std::max(cx1, q[k].x);
      cy0 = std::min(cy0, q[k].y);
      cy1 = std::max(cy1, q[k].y);
    }
    if (cx1 < x0 || cx0 > x1) return;
    if ((cx0 >= x0 && cx1 <= x1) || depth == 8) {
      take(cy0);
      take(cy1);
      return;
    }
    auto mid = [](const Point& a, const Point& b) { return Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    const Point ab = mid(q[0], q[1]), bc = mid(q[1], q[2]), cd = mid(q[2], q[3]);
    const Point abc = mid(ab, bc), bcd = mid(bc, cd), m = mid(abc, bcd);
    const Point first[4] = {q[0], ab, abc, m}, second[4] = {m, bcd, cd, q[3]};
    curve(first, depth + 1);
    curve(second, depth + 1);
  };
  for (const auto& sp : path.SubPaths()) {
    const size_t n = sp.points.size();
    if (n == 0) continue;
    line(sp.points[0], sp.points[0]);
    for (size_t i = 1; i < n; ++i) {
      if (sp.bezier[i - 1] && i + 2 < n) {
        const Point q[4] = {Pixels(sp.points[i - 1], across), Pixels(sp.points[i], across),
                            Pixels(sp.points[i + 1], across), Pixels(sp.points[i + 2], across)};
        curve(q, 0);
        i += 2;
      } else {
        line(sp.points[i - 1], sp.points[i]);
      }
    }
    line(sp.points[n - 1], sp.points[0]);
  }
  if (lo > hi) return false;
  *top = lo;
  *bottom = hi;
  return true;
}

// The box of a path that is one rectangle with sides along the axes (four
// corners, the first again as a fifth or not, lines only): false for any
// other path.
bool AxisBox(const zv::ddi::Path& path, RECTFX* box) {
  const zv::ddi::Path::SubPath* only = nullptr;
  for (const auto& sp : path.SubPaths()) {
    if (sp.points.empty()) continue;
    if (only) return false;
    only = &sp;
  }
  if (!only) return false;
  const std::vector<POINTFIX>& p = only->points;
  const size_t n = p.size();
  if (n != 4 && !(n == 5 && p[4].x == p[0].x && p[4].y == p[0].y)) return false;
  for (size_t i = 0; i + 1 < n; ++i)
    if (only->bezier[i]) return false;
  const bool acrossFirst = p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x;
  const bool downFirst = p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y;
  if (!acrossFirst && !downFirst) return false;
  box->xLeft = std::min(p[0].x, p[2].x);
  box->xRight = std::max(p[0].x, p[2].x);
  box->yTop = std::min(p[0].y, p[2].y);
  box->yBottom = std::max(p[0].y, p[2].y);
  return true;
}

}  // namespace

bool RasterizePath(const zv::ddi::Path& path, bool winding, const StrokeStyle* stroke, std::vector<RECT>* out,
                   const RECTL* limit) {
  out->clear();
  if (path.Empty()) return true;
  const RECTFX b = path.Bounds();
  const double grow = stroke ? std::max(1.0, stroke->width * std::max(1.0, stroke->miterLimit)) + 2 : 1;
  double fx0 = std::floor(b.xLeft / 16.0 - grow), fy0 = std::floor(b.yTop / 16.0 - grow);
  double fx1 = std::ceil(b.xRight / 16.0 + grow), fy1 = std::ceil(b.yBottom / 16.0 + grow);
  if (limit) {
    if (fx1 <= limit->left || fx0 >= limit->right || fy1 <= limit->top || fy0 >= limit->bottom)
      return true;  // nothing of the path in the limit
    // cairo cuts a path at the surface's sides, and the pixels next to a
    // side where it cut are not always those of the uncut path (a column
    // too many beside the cut): the surface reaches a margin past the limit,
    // and only the pixels inside the limit are kept, so that a path's pixels
    // are the same wherever a band's edge falls.
    constexpr double kMargin = 2;
    fx0 = std::max(fx0, double(limit->left) - kMargin);
    fy0 = std::max(fy0, double(limit->top) - kMargin);
    fx1 = std::min(fx1, double(limit->right) + kMargin);
    fy1 = std::min(fy1, double(limit->bottom) + kMargin);
    // A tall limit (a band of 64 columns the page's height) holds a short
    // piece of a long stroke or fill: the surface takes only the rows that
    // the path's parts in its columns reach (and the margin beyond), not the
    // path's whole height. cairo's cut at a top or bottom side then runs
    // where the surface's columns hold nothing of the path.
    // How far the pen reaches from the path: half its width, a square
    // cap's corner half the width's diagonal, a miter join (where a
    // sub-path turns) at most the miter limit's times half the width.
    double reach = 1;
    if (stroke) {
      bool joins = false;
      for (const auto& sp : path.SubPaths()) joins = joins || sp.closed || sp.points.size() > 2;
      const double miter = joins && stroke->join == JOIN_MITER ? stroke->miterLimit : 1.0;
      reach = std::max(1.0, stroke->width) / 2 * std::max(std::sqrt(2.0), miter) + 2;
    }
    double top = 0, bottom = 0;
    if (!RowsInColumns(path, fx0 - reach, fx1 + reach, &top, &bottom, false)) return true;
    fy0 = std::max(fy0, std::floor(top - reach - kMargin));
    fy1 = std::min(fy1, std::ceil(bottom + reach + kMargin));
    if (fy1 <= fy0) return true;
    // The same across: a wide limit (a band of 64 rows the page's width)
    // takes only the columns the parts in those rows reach.
    double left = 0, right = 0;
    if (!RowsInColumns(path, fy0 - reach, fy1 + reach, &left, &right, true)) return true;
    fx0 = std::max(fx0, std::floor(left - reach - kMargin));
    fx1 = std::min(fx1, std::ceil(right + reach + kMargin));
    if (fx1 <= fx0) return true;
  }
  const double w = fx1 - fx0, h = fy1 - fy0;
  if (w <= 0 || h <= 0 || w * h > double(1 << 26) || w > 32767 || h > 32767) return false;
  // A filled rectangle along the axes (a page's boxes): the pixels whose
  // points lie in it (on its left or top side inside, on its right or bottom
  // side outside), which are the pixels cairo covers, without cairo: the
  // columns x with left <= 16 x < right in 28.4, the rows likewise.
  RECTFX box;
  if (!stroke && AxisBox(path, &box)) {
    auto first = [](FIX v) { return (int64_t(v) + 15) >> 4; };  // the first pixel at or after v
    int64_t x0 = first(box.xLeft), x1 = first(box.xRight), y0 = first(box.yTop), y1 = first(box.yBottom);
    if (limit) {
      x0 = std::max<int64_t>(x0, limit->left), x1 = std::min<int64_t>(x1, limit->right);
      y0 = std::max<int64_t>(y0, limit->top), y1 = std::min<int64_t>(y1, limit->bottom);
    }
    if (x0 < x1 && y0 < y1) out->push_back(RECT{LONG(x0), LONG(y0), LONG(x1), LONG(y1)});
    return true;
  }
  const int ox = int(fx0), oy = int(fy0);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, int(w), int(h));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  cairo_t* cr = cairo_create(s);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  // Pixel (x, y) is painted when the point (x, y) lies in the shape (the
  // pixel's centre on the device's grid, as the engines sample); cairo
  // samples pixel (x, y) at (x + 0.5, y + 0.5), so the path moves by half a
  // pixel. A point exactly on an edge counts as in the engines (on a left
  // or top edge inside, on a right or bottom edge outside): the path moves
  // a 256th of a pixel less across and three 256ths less down (cairo's
  // coordinates are 256ths), so that such a point lies just right of and
  // below the edge, and no edge of the path's 16ths passes through it
  // unless it runs one across for three down.
  cairo_translate(cr, 0.5 - 1.0 / 256 - ox, 0.5 - 3.0 / 256 - oy);
  for (const auto& sp : path.SubPaths()) {
    if (sp.points.empty()) continue;
    auto at = [&](size_t i) { return std::pair<double, double>(sp.points[i].x / 16.0, sp.points[i].y / 16.0); };
    cairo_move_to(cr, at(0).first, at(0).second);
    for (size_t i = 1; i < sp.points.size(); ++i) {
      if (sp.bezier[i - 1] && i + 2 < sp.points.size()) {
        auto [x1, y1] = at(i);
        auto [x2, y2] = at(i + 1);
        auto [x3, y3] = at(i + 2);
        cairo_curve_to(cr, x1, y1, x2, y2, x3, y3);
        i += 2;
      } else {
        cairo_line_to(cr, at(i).first, at(i).second);
      }
    }
    if (sp.closed) cairo_close_path(cr);
  }
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  if (stroke) {
    cairo_set_line_width(cr, std::max(1.0, stroke->width));
    cairo_set_line_cap(cr, stroke->cap == ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                           : stroke->cap == ENDCAP_BUTT ? CAIRO_LINE_CAP_BUTT
                                                        : CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, stroke->join == JOIN_BEVEL ? CAIRO_LINE_JOIN_BEVEL
                            : stroke->join == JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                                                         : CAIRO_LINE_JOIN_ROUND);
    cairo_set_miter_limit(cr, stroke->miterLimit);
    if (!stroke->dashes.empty()) cairo_set_dash(cr, stroke->dashes.data(), int(stroke->dashes.size()), 0);
    cairo_stroke(cr);
  } else {
    cairo_set_fill_rule(cr, winding ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
  }
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  // The rows and columns kept: the limit's, or all.
  const int kx0 = limit ? std::max(0, int(limit->left) - ox) : 0, kx1 = limit ? std::min(int(w), int(limit->right) - ox) : int(w);
  const int ky0 = limit ? std::max(0, int(limit->top) - oy) : 0, ky1 = limit ? std::min(int(h), int(limit->bottom) - oy) : int(h);
  // The covered runs of each row, banded as they are found: a row's runs
  // are its band (in a row they are sorted, apart and not touching), and a
  // row whose runs are those of the band just above it, which ends at the
  // row, grows that band. These are the bands BandRects makes of the rows'
  // runs, without gathering the runs first and sorting them again.
  std::vector<RECT> bands;
  size_t last = 0;  // where the last band's rectangles start in `bands`
  for (int y = ky0; y < ky1; ++y) {
    const unsigned char* row = data + size_t(y) * stride;
    const size_t start = bands.size();
    const LONG top = y + oy;
    int x = kx0;
    while (x < kx1) {
      x = NextChange(row, x, kx1, false);
      const int x0 = x;
      x = NextChange(row, x, kx1, true);
      if (x > x0) bands.push_back(RECT{x0 + ox, top, x + ox, top + 1});
    }
    const size_t n = bands.size() - start;
    if (!n) continue;
    bool grows = start > last && start - last == n && bands[last].bottom == top;
    for (size_t k = 0; grows && k < n; ++k)
      grows = bands[last + k].left == bands[start + k].left && bands[last + k].right == bands[start + k].right;
    if (grows) {
      for (size_t k = last; k < start; ++k) bands[k].bottom = top + 1;
      bands.resize(start);
    } else {
      last = start;
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  *out = std::move(bands);
  return true;
}

}  // namespace zv::gdi
