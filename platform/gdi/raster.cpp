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
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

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

// Each covered run [x0, x1) of a row's pixels in [x, end), from left to right.
template <class Run>
void CoveredRuns(const unsigned char* row, int x, int end, Run&& run) {
  while (x < end) {
    x = NextChange(row, x, end, false);
    const int x0 = x;
    x = NextChange(row, x, end, true);
    if (x > x0) run(x0, x);
  }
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

// A Bezier's two halves (de Casteljau).
void HalveBezier(const Point* q, Point* first, Point* second) {
  auto mid = [](const Point& a, const Point& b) { return Point{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
  const Point ab = mid(q[0], q[1]), bc = mid(q[1], q[2]), cd = mid(q[2], q[3]);
  const Point abc = mid(ab, bc), bcd = mid(bc, cd), m = mid(abc, bcd);
  first[0] = q[0], first[1] = ab, first[2] = abc, first[3] = m;
  second[0] = m, second[1] = bcd, second[2] = cd, second[3] = q[3];
}

// The pieces of a Bezier in the columns [x0, x1]: halved where its points
// reach across a side of the columns, up to 2^8 pieces; `piece` gets the
// four points of each piece whose points reach into the columns.
template <class Piece>
void PiecesInColumns(const Point* q, double x0, double x1, int depth, Piece& piece) {
  double cx0 = HUGE_VAL, cx1 = -HUGE_VAL;
  for (int k = 0; k < 4; ++k) {
    cx0 = std::min(cx0, q[k].x);
    cx1 = std::max(cx1, q[k].x);
  }
  if (cx1 < x0 || cx0 > x1) return;
  if ((cx0 >= x0 && cx1 <= x1) || depth == 8) {
    piece(q);
    return;
  }
  Point first[4], second[4];
  HalveBezier(q, first, second);
  PiecesInColumns(first, x0, x1, depth + 1, piece);
  PiecesInColumns(second, x0, x1, depth + 1, piece);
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
  // A Bezier by the four points of its pieces in the columns.
  auto piece = [&](const Point* q) {
    for (int k = 0; k < 4; ++k) take(q[k].y);
  };
  for (const auto& sp : path.SubPaths()) {
    const size_t n = sp.points.size();
    if (n == 0) continue;
    line(sp.points[0], sp.points[0]);
    for (size_t i = 1; i < n; ++i) {
      if (sp.bezier[i - 1] && i + 2 < n) {
        const Point q[4] = {Pixels(sp.points[i - 1], across), Pixels(sp.points[i], across),
                            Pixels(sp.points[i + 1], across), Pixels(sp.points[i + 2], across)};
        PiecesInColumns(q, x0, x1, 0, piece);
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

// cairo's coverage of the path on a surface of w x h pixels whose top left
// pixel is (ox, oy): onto `data` (zeroed, `stride` bytes a row) when given,
// else onto a surface of its own. Null when cairo cannot make the surface.
cairo_surface_t* Cover(const zv::ddi::Path& path, bool winding, const StrokeStyle* stroke, int ox, int oy, int w,
                       int h, unsigned char* data, int stride) {
  cairo_surface_t* s = data ? cairo_image_surface_create_for_data(data, CAIRO_FORMAT_A8, w, h, stride)
                            : cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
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
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

// The covered runs of rows, banded as they are found: a row's runs are its
// band (in a row they are sorted, apart and not touching), and a row whose
// runs are those of the band just above it, which ends at the row, grows
// that band. These are the bands BandRects makes of the rows' runs, without
// gathering the runs first and sorting them again. They are written into
// the caller's list, emptied first (its memory kept).
class RowBands {
 public:
  explicit RowBands(std::vector<RECT>& out) : bands_(out) { bands_.clear(); }
  // A row's runs: Begin, Run for each from left to right, End.
  void Begin(LONG top) {
    start_ = bands_.size();
    top_ = top;
  }
  void Run(LONG x0, LONG x1) { bands_.push_back(RECT{x0, top_, x1, top_ + 1}); }
  void End() {
    const size_t n = bands_.size() - start_;
    if (!n) return;
    bool grows = start_ > last_ && start_ - last_ == n && bands_[last_].bottom == top_;
    for (size_t k = 0; grows && k < n; ++k)
      grows = bands_[last_ + k].left == bands_[start_ + k].left && bands_[last_ + k].right == bands_[start_ + k].right;
    if (grows) {
      for (size_t k = last_; k < start_; ++k) bands_[k].bottom = top_ + 1;
      bands_.resize(start_);
    } else {
      last_ = start_;
    }
  }

 private:
  std::vector<RECT>& bands_;
  size_t last_ = 0;  // where the last band's rectangles start
  size_t start_ = 0;
  LONG top_ = 0;
};

// How far the pen reaches from the path: half its width, a square cap's
// corner half the width's diagonal, a miter join (where a sub-path turns) at
// most the miter limit's times half the width; and two pixels more.
double PenReach(const zv::ddi::Path& path, const StrokeStyle& stroke) {
  bool joins = false;
  for (const auto& sp : path.SubPaths()) joins = joins || sp.closed || sp.points.size() > 2;
  const double miter = joins && stroke.join == JOIN_MITER ? stroke.miterLimit : 1.0;
  return std::max(1.0, stroke.width) / 2 * std::max(std::sqrt(2.0), miter) + 2;
}

// A path rasterised once in whole for a page's bands: the covered runs of
// each row of its box, in pixels from its base (the pixel of its first
// point), so that the same path moved by whole pixels (another band's
// origin) finds them too.
struct WholePath {
  bool held = false;  // false: too large, rasterised for each band
  int top = 0, rows = 0;
  std::vector<uint32_t> rowStart;  // rows + 1 places in `runs`
  std::vector<std::pair<int, int>> runs;
  // The columns the runs of each strip of kStrip rows cover, as the strip's
  // parts: the runs of its rows merged where they overlap or touch, left to
  // right (a strip's parts are stripPart[stripStart[s]] up to
  // stripPart[stripStart[s + 1]]), so that a band of columns looks only at
  // the rows of strips with a part in its columns. A curve's strip crossed
  // by it three times has three parts apart, where their span would take
  // in every band between them.
  std::vector<uint32_t> stripStart;
  std::vector<std::pair<int, int>> stripPart;
};

constexpr int kStrip = 16;

// The scope's paths, by their points from the base, the fill rule or the
// pen, and the pixels of the surface they are drawn on, kept from path to
// path. The pixels are not zeroed when made: each path zeroes the columns
// it reads (RasterizeWhole), so the pages of a large box that no strip
// reaches are never written and never faulted in.
struct WholeStore {
  std::unordered_map<std::string, WholePath> paths;
  std::string key;  // the key of the band's path, made in its memory
  std::unique_ptr<uint32_t[]> pixels;
  size_t pixelWords = 0;
  size_t runsHeld = 0, keyBytes = 0;
};

thread_local WholeStore* tWholeStore = nullptr;

// A whole path's box at most 2^24 pixels (16 MB of surface), the runs a
// scope holds at most 2^22 (32 MB), its keys at most 16 MB.
constexpr double kWholePixels = double(1 << 24);
constexpr size_t kWholeRuns = size_t(1) << 22;
constexpr size_t kWholeKeyBytes = size_t(1) << 24;

// The key of a path: its sub-paths' points from the base, their kinds and
// closings, and the pen or the fill rule. False for a path without points.
bool PathKey(const zv::ddi::Path& path, bool winding, const StrokeStyle* stroke, POINT* base, std::string* key) {
  const POINTFIX* first = nullptr;
  for (const auto& sp : path.SubPaths())
    if (!sp.points.empty()) {
      first = &sp.points[0];
      break;
    }
  if (!first) return false;
  *base = POINT{LONG(first->x >> 4), LONG(first->y >> 4)};
  const FIX bx = FIX(base->x) * 16, by = FIX(base->y) * 16;
  auto put = [&](const auto& v) { key->append(reinterpret_cast<const char*>(&v), sizeof v); };
  key->clear();
  if (stroke) {
    key->push_back('s');
    put(stroke->width);
    put(stroke->cap);
    put(stroke->join);
    put(stroke->miterLimit);
    put(stroke->dashes.size());
    for (double d : stroke->dashes) put(d);
  } else {
    key->push_back(winding ? 'w' : 'a');
  }
  for (const auto& sp : path.SubPaths()) {
    if (sp.points.empty()) continue;
    put(sp.points.size());
    put(sp.closed);
    for (size_t i = 0; i < sp.points.size(); ++i) {
      put(FIX(sp.points[i].x - bx));
      put(FIX(sp.points[i].y - by));
      key->push_back(i < sp.bezier.size() && sp.bezier[i] ? 'b' : 'l');
    }
  }
  return true;
}

// Rasterises the path in whole (`moved`: its points from the base) over its
// box widened by the pen's reach (a fill's: one pixel) and a margin of two,
// into the store's pixels.
void RasterizeWhole(WholeStore& store, const zv::ddi::Path& moved, bool winding, const StrokeStyle* stroke,
                    WholePath* out) {
  if (store.runsHeld >= kWholeRuns) return;
  const RECTFX b = moved.Bounds();
  const double reach = (stroke ? PenReach(moved, *stroke) : 1) + 2;
  const double fx0 = std::floor(b.xLeft / 16.0 - reach), fy0 = std::floor(b.yTop / 16.0 - reach);
  const double fx1 = std::ceil(b.xRight / 16.0 + reach), fy1 = std::ceil(b.yBottom / 16.0 + reach);
  const double w = fx1 - fx0, h = fy1 - fy0;
  if (w <= 0 || h <= 0 || w * h > kWholePixels || w > 32767 || h > 32767) return;
  const int ox = int(fx0), oy = int(fy0), width = int(w), height = int(h);
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, width);
  if (stride <= 0) return;
  const size_t bytes = size_t(stride) * size_t(height);
  if (store.pixelWords * 4 < bytes) {
    // Made once at the bound, which every box fits (an A8 row is at most
    // three bytes longer than its width), and not zeroed: only the pages
    // the strips below write are ever faulted in, and a larger box later
    // in the page finds those pages in place instead of a new block.
    constexpr size_t kWords = (size_t(kWholePixels) + size_t(3) * 32767 + 3) / 4;
    store.pixels.reset();
    store.pixelWords = 0;
    store.pixels.reset(new uint32_t[std::max(kWords, (bytes + 3) / 4)]);
    store.pixelWords = std::max(kWords, (bytes + 3) / 4);
  }
  // The surface is mostly empty (a long slanted line's box): it is zeroed
  // and read only in the columns each strip of kStrip rows needs, those the
  // path's parts in the strip's rows reach, widened by the reach. Nothing
  // the path covers lies outside them (a fill's pixels in a row lie between
  // its outline's parts in the row, a stroke's within the pen's reach of
  // its parts), so what cairo leaves there is never read, and the pixels
  // read are those of a surface zeroed whole.
  std::vector<std::pair<int, int>> strips;
  for (int y0 = 0; y0 < height; y0 += kStrip) {
    const int y1 = std::min(height, y0 + kStrip);
    double left = 0, right = 0;
    if (!RowsInColumns(moved, oy + y0 - reach, oy + y1 + reach, &left, &right, true)) {
      strips.push_back({0, 0});
      continue;
    }
    const int c0 = int(std::clamp(std::floor(left - reach) - ox, 0.0, double(width)));
    const int c1 = int(std::clamp(std::ceil(right + reach) - ox, double(c0), double(width)));
    strips.push_back({c0, c1});
  }
  unsigned char* data = reinterpret_cast<unsigned char*>(store.pixels.get());
  for (int y = 0; y < height; ++y) {
    const auto [c0, c1] = strips[size_t(y / kStrip)];
    if (c1 > c0) std::memset(data + size_t(y) * size_t(stride) + c0, 0, size_t(c1 - c0));
  }
  cairo_surface_t* s = Cover(moved, winding, stroke, ox, oy, width, height, data, stride);
  if (!s) return;
  out->top = oy;
  out->rows = height;
  out->rowStart.resize(size_t(height) + 1);
  for (int y = 0; y < height; ++y) {
    out->rowStart[size_t(y)] = uint32_t(out->runs.size());
    const unsigned char* row = data + size_t(y) * size_t(stride);
    const auto [c0, c1] = strips[size_t(y / kStrip)];
    CoveredRuns(row, c0, c1, [&](int x0, int x1) { out->runs.push_back({x0 + ox, x1 + ox}); });
  }
  out->rowStart[size_t(height)] = uint32_t(out->runs.size());
  // Each strip's parts: its rows' runs sorted by their left ends and merged.
  std::vector<std::pair<int, int>> strip;
  out->stripStart.assign(strips.size() + 1, 0);
  for (size_t k = 0; k < strips.size(); ++k) {
    out->stripStart[k] = uint32_t(out->stripPart.size());
    const size_t y0 = k * kStrip, y1 = std::min(size_t(height), y0 + kStrip);
    strip.assign(out->runs.begin() + out->rowStart[y0], out->runs.begin() + out->rowStart[y1]);
    std::sort(strip.begin(), strip.end());
    for (const auto& run : strip) {
      if (out->stripPart.size() > out->stripStart[k] && run.first <= out->stripPart.back().second)
        out->stripPart.back().second = std::max(out->stripPart.back().second, run.second);
      else
        out->stripPart.push_back(run);
    }
  }
  out->stripStart[strips.size()] = uint32_t(out->stripPart.size());
  cairo_surface_destroy(s);
  if (store.runsHeld + out->runs.size() > kWholeRuns) {
    *out = WholePath{};
    store.runsHeld = kWholeRuns;
    return;
  }
  store.runsHeld += out->runs.size();
  out->held = true;
}

// The store's raster of the path (rasterised when first seen) and the
// path's base, or null when the path is not held.
const WholePath* FindOrRasterize(WholeStore& store, const zv::ddi::Path& path, bool winding,
                                 const StrokeStyle* stroke, POINT* base) {
  std::string& key = store.key;
  if (!PathKey(path, winding, stroke, base, &key)) return nullptr;
  auto found = store.paths.find(key);
  if (found == store.paths.end()) {
    if (store.keyBytes + key.size() > kWholeKeyBytes) return nullptr;
    store.keyBytes += key.size();
    found = store.paths.try_emplace(key).first;
    const FIX bx = FIX(base->x) * 16, by = FIX(base->y) * 16;
    zv::ddi::Path moved;
    for (const auto& sp : path.SubPaths()) {
      if (sp.points.empty()) continue;
      auto at = [&](size_t i) { return POINTFIX{sp.points[i].x - bx, sp.points[i].y - by}; };
      moved.MoveTo(at(0));
      for (size_t i = 1; i < sp.points.size();) {
        if (sp.bezier[i - 1] && i + 2 < sp.points.size()) {
          moved.BezierTo(at(i), at(i + 1), at(i + 2));
          i += 3;
        } else {
          moved.LineTo(at(i));
          ++i;
        }
      }
      if (sp.closed) moved.Close();
    }
    try {
      RasterizeWhole(store, moved, winding, stroke, &found->second);
    } catch (const std::bad_alloc&) {
      found->second = WholePath{};
    }
  }
  return found->second.held ? &found->second : nullptr;
}

// The scope's whole raster of the path and the path's base, or null when
// there is no scope or the path is not held.
const WholePath* FindWhole(const zv::ddi::Path& path, bool winding, const StrokeStyle* stroke, POINT* base) {
  WholeStore* store = tWholeStore;
  if (!store) return nullptr;
  // Where memory fails the band is rasterised alone, as past the bounds.
  try {
    return FindOrRasterize(*store, path, winding, stroke, base);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

// A band's rectangles from a whole raster: the runs of its rows in the
// limit, cut to the limit's columns and banded. Strips none of whose parts
// reach into the limit's columns are passed over: every run of their rows
// lies in a part, so their rows add nothing.
void WholeInLimit(const WholePath& whole, POINT base, const RECTL& limit, std::vector<RECT>* out) {
  RowBands bands(*out);
  const LONG y0 = std::max<LONG>(limit.top - base.y - whole.top, 0);
  const LONG y1 = std::min<LONG>(limit.bottom - base.y - whole.top, whole.rows);
  const LONG left = limit.left - base.x, right = limit.right - base.x;  // from the base
  const auto* run = whole.runs.data();
  for (LONG r = y0; r < y1;) {
    const size_t s = size_t(r / kStrip);
    const LONG end = std::min<LONG>(y1, (r / kStrip + 1) * kStrip);
    bool crosses = false;
    for (uint32_t k = whole.stripStart[s]; !crosses && k < whole.stripStart[s + 1] && whole.stripPart[k].first < right;
         ++k)
      crosses = whole.stripPart[k].second > left;
    if (!crosses) {
      r = end;
      continue;
    }
    for (; r < end; ++r) {
      bands.Begin(LONG(r + base.y + whole.top));
      for (uint32_t k = whole.rowStart[size_t(r)], e = whole.rowStart[size_t(r) + 1]; k < e; ++k) {
        const LONG x0 = std::max<LONG>(run[k].first, left), x1 = std::min<LONG>(run[k].second, right);
        if (x0 < x1) bands.Run(x0 + base.x, x1 + base.x);
      }
      bands.End();
    }
  }
}

// Whether cairo's cut of the path at a surface side x = c (a band's column
// edge and its margin) leaves every pixel two or more columns inside it as
// the uncut path has it. cairo keeps an edge that crosses the side on its
// line but starts it at the row where it meets the side, rounded to a
// 256th: a pixel's winding changes only between the side and where the
// edge crosses the pixel's row, less than 1/256 / slope columns from the
// side, and never farther than the edge reaches across. So the cut keeps
// the pixels when every edge of the outline that crosses the side runs
// along the rows (cairo drops those) or rises at least one row in 64
// columns (a quarter of a column at most). A fill's edges are its lines and
// curves; a stroke's outline runs along its lines and curves, and its caps
// and joins (and dashes' ends) turn every way: a stroke keeps its pixels
// when no corner, end or dash lies within its pen's reach of the side and
// its parts there are steep lines or steep curves. A curve is looked at in
// the pieces of it near the side (halved up to 2^8 times): its tangents lie
// among its control points' edges, which must all be steep one way.
bool SideCutKeeps(const zv::ddi::Path& path, double c, double reach, const StrokeStyle* stroke) {
  const double x0 = c - reach - 1, x1 = c + reach + 1;
  auto steep = [](double dx, double dy) { return std::abs(dy) * 64 >= std::abs(dx); };
  auto near = [&](const Point& p) { return p.x >= x0 && p.x <= x1; };
  bool keeps = true;
  auto line = [&](const Point& a, const Point& b) {
    if (std::max(a.x, b.x) < x0 || std::min(a.x, b.x) > x1) return;
    if (stroke && (near(a) || near(b))) keeps = false;  // a cap or a join by the side
    if (a.y != b.y && !steep(b.x - a.x, b.y - a.y)) keeps = false;
  };
  // A curve's pieces by the side: their control points' edges steep one way.
  auto piece = [&](const Point* q) {
    int sign = 0;
    for (int k = 0; k < 3; ++k) {
      const double dx = q[k + 1].x - q[k].x, dy = q[k + 1].y - q[k].y;
      if (dx == 0 && dy == 0) continue;
      const int d = dy > 0 ? 1 : dy < 0 ? -1 : 0;
      if (!d || (sign && d != sign) || !steep(dx, dy)) keeps = false;
      sign = d;
    }
  };
  for (const auto& sp : path.SubPaths()) {
    const size_t n = sp.points.size();
    if (n == 0) continue;
    auto at = [&](size_t i) { return Pixels(sp.points[i], false); };
    if (stroke && near(at(0))) return false;  // a dot, a cap or a join by the side
    for (size_t i = 1; i < n && keeps; ++i) {
      if (sp.bezier[i - 1] && i + 2 < n) {
        const Point q[4] = {at(i - 1), at(i), at(i + 1), at(i + 2)};
        if (stroke && (near(q[0]) || near(q[3]))) return false;
        if (stroke && !stroke->dashes.empty() && std::max({q[0].x, q[1].x, q[2].x, q[3].x}) >= x0 &&
            std::min({q[0].x, q[1].x, q[2].x, q[3].x}) <= x1)
          return false;  // dashes' ends on a curve
        PiecesInColumns(q, x0, x1, 0, piece);
        i += 2;
      } else {
        const Point a = at(i - 1), b = at(i);
        // Dashes end anywhere on a line: their caps cross it, so the line
        // must be steep across as well (a butt or square cap's edges), and
        // round ends turn every way.
        if (stroke && !stroke->dashes.empty() && std::max(a.x, b.x) >= x0 && std::min(a.x, b.x) <= x1 &&
            (stroke->cap == ENDCAP_ROUND || (a.x != b.x && !steep(b.y - a.y, b.x - a.x))))
          return false;
        line(a, b);
      }
    }
    if (!stroke || sp.closed) line(at(n - 1), at(0));
    if (!keeps) return false;
  }
  return keeps;
}

}  // namespace

RasterPageScope::RasterPageScope() : previous_(tWholeStore) { tWholeStore = new WholeStore; }

RasterPageScope::~RasterPageScope() {
  delete tWholeStore;
  tWholeStore = static_cast<WholeStore*>(previous_);
}

size_t RasterPageScope::PathsHeld() const {
  size_t n = 0;
  for (const auto& [key, whole] : tWholeStore->paths) n += whole.held;
  return n;
}

bool RasterizePath(const zv::ddi::Path& path, bool winding, const StrokeStyle* stroke, std::vector<RECT>* out,
                   const RECTL* limit) {
  out->clear();
  if (path.Empty()) return true;
  const RECTFX b = path.Bounds();
  const double grow = stroke ? std::max(1.0, stroke->width * std::max(1.0, stroke->miterLimit)) + 2 : 1;
  double fx0 = std::floor(b.xLeft / 16.0 - grow), fy0 = std::floor(b.yTop / 16.0 - grow);
  double fx1 = std::ceil(b.xRight / 16.0 + grow), fy1 = std::ceil(b.yBottom / 16.0 + grow);
  // How far the pen reaches from the path (a fill's outline: a pixel), for
  // a limit's surface and the page store.
  const double reach = limit && stroke ? PenReach(path, *stroke) : 1;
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
  // The rows and columns kept, in the limit's pixels: the limit's, or all.
  const LONG kx0 = limit ? std::max<LONG>(ox, limit->left) : ox, kx1 = limit ? std::min<LONG>(ox + int(w), limit->right) : ox + int(w);
  const LONG ky0 = limit ? std::max<LONG>(oy, limit->top) : oy, ky1 = limit ? std::min<LONG>(oy + int(h), limit->bottom) : oy + int(h);
  // A page's bands (a scope on the thread): the path's rows from the path
  // rasterised once in whole, where its pixels in the limit are those of
  // the surface above. cairo cuts the whole path nowhere (its surface
  // reaches two pixels past the pen's reach); the surface above it cuts at
  // its top and bottom exactly (its edges' rows are cut, their columns
  // stay), and at a left or right side on the limit's margin only where
  // that cut keeps the pixels inside (SideCutKeeps); its other sides lie
  // past the reach of the path's parts in it, where cairo cuts nothing.
  if (limit && tWholeStore) {
    const bool cutLeft = ox == limit->left - 2, cutRight = ox + int(w) == limit->right + 2;
    if ((!cutLeft || SideCutKeeps(path, ox, reach, stroke)) &&
        (!cutRight || SideCutKeeps(path, ox + int(w), reach, stroke))) {
      POINT base{0, 0};
      if (const WholePath* whole = FindWhole(path, winding, stroke, &base)) {
        WholeInLimit(*whole, base, RECTL{kx0, ky0, kx1, ky1}, out);
        return true;
      }
    }
  }
  cairo_surface_t* s = Cover(path, winding, stroke, ox, oy, int(w), int(h), nullptr, 0);
  if (!s) return false;
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  RowBands bands(*out);
  for (LONG y = ky0; y < ky1; ++y) {
    const unsigned char* row = data + size_t(y - oy) * stride;
    bands.Begin(y);
    CoveredRuns(row, int(kx0 - ox), int(kx1 - ox), [&](int x0, int x1) { bands.Run(x0 + ox, x1 + ox); });
    bands.End();
  }
  cairo_surface_destroy(s);
  return true;
}

}  // namespace zv::gdi
