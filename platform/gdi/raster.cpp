// Rasterising through cairo, antialiasing off.
#include "platform/gdi/raster.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace zv::gdi {

bool RasterizePath(const zv::ddi::Path& path, bool winding, const StrokeStyle* stroke, std::vector<RECT>* out,
                   const RECTL* limit) {
  out->clear();
  if (path.Empty()) return true;
  const RECTFX b = path.Bounds();
  const double grow = stroke ? std::max(1.0, stroke->width * std::max(1.0, stroke->miterLimit)) + 2 : 1;
  double fx0 = std::floor(b.xLeft / 16.0 - grow), fy0 = std::floor(b.yTop / 16.0 - grow);
  double fx1 = std::ceil(b.xRight / 16.0 + grow), fy1 = std::ceil(b.yBottom / 16.0 + grow);
  if (limit) {
    fx0 = std::max(fx0, double(limit->left));
    fy0 = std::max(fy0, double(limit->top));
    fx1 = std::min(fx1, double(limit->right));
    fy1 = std::min(fy1, double(limit->bottom));
    if (fx1 <= fx0 || fy1 <= fy0) return true;  // nothing of the path in the limit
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
  cairo_translate(cr, -ox, -oy);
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
  std::vector<RECT> spans;
  for (int y = 0; y < int(h); ++y) {
    const unsigned char* row = data + size_t(y) * stride;
    int x = 0;
    while (x < int(w)) {
      while (x < int(w) && !row[x]) ++x;
      int x0 = x;
      while (x < int(w) && row[x]) ++x;
      if (x > x0) spans.push_back(RECT{x0 + ox, y + oy, x + ox, y + oy + 1});
    }
  }
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  *out = zv::ddi::BandRects(spans);
  return true;
}

}  // namespace zv::gdi
