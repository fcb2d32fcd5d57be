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
  }
  const double w = fx1 - fx0, h = fy1 - fy0;
  if (w <= 0 || h <= 0 || w * h > double(1 << 26) || w > 32767 || h > 32767) return false;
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
  std::vector<RECT> spans;
  for (int y = ky0; y < ky1; ++y) {
    const unsigned char* row = data + size_t(y) * stride;
    int x = kx0;
    while (x < kx1) {
      x = NextChange(row, x, kx1, false);
      const int x0 = x;
      x = NextChange(row, x, kx1, true);
      if (x > x0) spans.push_back(RECT{x0 + ox, y + oy, x + ox, y + oy + 1});
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  *out = zv::ddi::BandRects(spans);
  return true;
}

}  // namespace zv::gdi
