// Stroking: IMMDStroke, the choice between 16.16 and float arithmetic, the
// outlines of straight segments, thin lines, the end of a subpath, the
// polygons handed to the scan converter and the merged-span mode.
#include "engine/core/stroke.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "engine/core/band_commands.h"
#include "engine/core/batching.h"
#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/paint_hooks.h"
#include "engine/core/path.h"

namespace immd {

namespace {

constexpr double kStrokeFixedMax = 16383.0;

inline int32_t Fix(double v) { return FixedHeld<int32_t>(v); }
inline double Unfix(int64_t v) { return static_cast<double>(v) / 65536.0; }

bool StrokeWhitePaint(const ImmdGState& g) {
  return g.rop == 0xFF || (g.rop == 0xF0 && (g.color1 & 0xFFFFFF) == 0xFFFFFF && !g.tile.data);
}

bool MergedRop(uint32_t rop) {
  switch (rop & 0xFF) {
    case 0xA5: case 0x5A: case 0x05: case 0x50: case 0x55: case 0x5F: case 0xF5: return true;
    default: return false;
  }
}

// Whether painting a pixel a second time with the operation changes nothing:
// for no pattern and source bit is the destination bit inverted.
bool RepeatableRop(uint32_t rop) {
  for (int ps = 0; ps < 4; ++ps) {
    const uint32_t d0 = (rop >> (2 * ps)) & 1, d1 = (rop >> (2 * ps + 1)) & 1;
    if (d0 == 1 && d1 == 0) return false;
  }
  return true;
}


template <class V>
void TrimList(V& v) {
  if (v.capacity() * sizeof(typename V::value_type) > (size_t{1} << 20)) V().swap(v);
}

void TrimWork(StrokeWork& w) {
  w.rowNodes.Release(size_t{1} << 20);
  TrimList(w.poly);
  TrimList(w.polyCut);
  TrimList(w.edges);
  TrimList(w.held);
  TrimList(w.dotEdges);
  TrimList(w.polyEnds);
  TrimList(w.order);
  TrimList(w.sorted);
  TrimList(w.rowSpans);
  TrimList(w.spans);
  TrimList(w.rowCounts);
  TrimList(w.overflow);
  TrimList(w.xs);
  TrimList(w.rowCount);
  TrimList(w.dotRowStart);
  TrimList(w.dotRowFill);
  TrimList(w.dotCross);
  TrimList(w.active);
  TrimList(w.dots);
  TrimList(w.pieces);
}

// Edge k with key f put in place among the n edges of places few[0..n) and
// keys keys[0..n), ordered by key (ties in the order they came); n grows.
inline void PlaceByKey(int32_t* keys, uint32_t* few, size_t* n, int32_t f, size_t k) {
  size_t j = (*n)++;
  while (j > 0 && keys[j - 1] > f) {
    keys[j] = keys[j - 1];
    few[j] = few[j - 1];
    --j;
  }
  keys[j] = f;
  few[j] = static_cast<uint32_t>(k);
}

}  // namespace

// Cuts a polygon to the rectangle [x0, x1] x [y0, y1] (all sides in turn).
void ClipPolygon(std::vector<double>& pts, double x0, double x1, double y0, double y1) {
  std::vector<double> out;
  ClipPolygon(pts, out, x0, x1, y0, y1);
}

void ClipPolygon(std::vector<double>& pts, std::vector<double>& out, double x0, double x1, double y0, double y1) {
  // The passes swap the two lists: each is kept as large as the other, so
  // that neither has to grow again for a polygon of a size already seen.
  if (out.capacity() < pts.capacity()) out.reserve(pts.capacity());
  for (int side = 0; side < 4 && pts.size() >= 6; ++side) {
    out.clear();
    const size_t n = pts.size() / 2;
    auto inside = [&](double x, double y) {
      switch (side) {
        case 0: return x >= x0;
        case 1: return x <= x1;
        case 2: return y >= y0;
        default: return y <= y1;
      }
    };
    auto cross = [&](double ax, double ay, double bx, double by) {
      double t;
      switch (side) {
        case 0: t = (x0 - ax) / (bx - ax); break;
        case 1: t = (x1 - ax) / (bx - ax); break;
        case 2: t = (y0 - ay) / (by - ay); break;
        default: t = (y1 - ay) / (by - ay); break;
      }
      out.push_back(side < 2 ? (side == 0 ? x0 : x1) : ax + t * (bx - ax));
      out.push_back(side >= 2 ? (side == 2 ? y0 : y1) : ay + t * (by - ay));
    };
    for (size_t i = 0; i < n; ++i) {
      const double ax = pts[2 * i], ay = pts[2 * i + 1];
      const double bx = pts[2 * ((i + 1) % n)], by = pts[2 * ((i + 1) % n) + 1];
      const bool ain = inside(ax, ay), bin = inside(bx, by);
      if (ain) {
        out.push_back(ax);
        out.push_back(ay);
        if (!bin) cross(ax, ay, bx, by);
      } else if (bin) {
        cross(ax, ay, bx, by);
      }
    }
    pts.swap(out);
  }
}

void DropRunsBeyondOneSide(const double* xy, int n, double x0, double x1, double y0, double y1,
                           std::vector<double>& out) {
  out.clear();
  // The side that the cut's passes (x0, x1, y0, y1 in turn) first find a
  // vertex beyond; 4 for none (a vertex not a number is never beyond).
  const auto beyond = [&](int i) {
    const double x = xy[2 * i], y = xy[2 * i + 1];
    return x < x0 ? 0 : x > x1 ? 1 : y < y0 ? 2 : y > y1 ? 3 : 4;
  };
  int i = 0;
  while (i < n) {
    const int side = beyond(i);
    int j = i;
    if (side < 4) {
      while (j + 1 < n && beyond(j + 1) == side) ++j;
    }
    out.push_back(xy[2 * i]);
    out.push_back(xy[2 * i + 1]);
    if (j > i) {
      out.push_back(xy[2 * j]);
      out.push_back(xy[2 * j + 1]);
    }
    i = j + 1;
  }
  // A single run (every vertex beyond one side) cuts to nothing.
  if (out.size() < 6) out.clear();
}

bool PolygonInsideBox(const double* xy, int n, double x0, double x1, double y0, double y1) {
  for (int i = 0; i < n; ++i) {
    const double x = xy[2 * i], y = xy[2 * i + 1];
    if (!(x >= x0 && x <= x1 && y >= y0 && y <= y1)) return false;
  }
  return true;
}

bool PolygonMissesBox(const double* xy, int n, double x0, double x1, double y0, double y1) {
  if (n < 1) return true;
  // The vertex nearest the box (none may lie in it); all coordinates finite.
  double best = -1, dx = 0, dy = 0, scale = std::max({std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)});
  int nearest = 0;
  for (int i = 0; i < n; ++i) {
    const double x = xy[2 * i], y = xy[2 * i + 1];
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    const double ex = std::clamp(x, x0, x1) - x, ey = std::clamp(y, y0, y1) - y;
    const double d2 = ex * ex + ey * ey;
    if (!(d2 > 0)) return false;
    if (best < 0 || d2 < best) {
      best = d2;
      dx = ex;
      dy = ey;
      nearest = i;
    }
    scale = std::max({scale, std::fabs(x), std::fabs(y)});
  }
  // Whether every vertex lies before every corner of the box along (ax, ay)
  // by more than the rounding of the products.
  const auto separates = [&](double ax, double ay) {
    double far = -HUGE_VAL;
    for (int i = 0; i < n; ++i) far = std::max(far, ax * xy[2 * i] + ay * xy[2 * i + 1]);
    const double near =
        std::min(std::min(ax * x0 + ay * y0, ax * x1 + ay * y0), std::min(ax * x0 + ay * y1, ax * x1 + ay * y1));
    return near - far > (std::fabs(ax) + std::fabs(ay)) * (scale * 1e-9 + 1e-9);
  };
  if (separates(dx, dy)) return true;
  // The nearest point may lie on an edge next to that vertex: their normals,
  // turned towards the box.
  const double vx = xy[2 * nearest], vy = xy[2 * nearest + 1];
  for (const int k : {(nearest + n - 1) % n, (nearest + 1) % n}) {
    double ax = xy[2 * k + 1] - vy, ay = vx - xy[2 * k];
    const double toward = ax * dx + ay * dy;
    if (toward == 0) continue;
    if (toward < 0) {
      ax = -ax;
      ay = -ay;
    }
    if (separates(ax, ay)) return true;
  }
  return false;
}

// ------------------------------------------------------------ vector length

uint32_t fixedVectorLength(int32_t x, int32_t y) {
  if (x == 0) return static_cast<uint32_t>(std::llabs(static_cast<int64_t>(y)));
  if (y == 0) return static_cast<uint32_t>(std::llabs(static_cast<int64_t>(x)));
  int64_t a = std::llabs(static_cast<int64_t>(x)), b = std::llabs(static_cast<int64_t>(y));
  if (a == b) return static_cast<uint32_t>((a * 92682) >> 16);
  if (a < b) std::swap(a, b);
  int k = 0;
  if (a >= (int64_t{1} << 29)) {
    a >>= 2;
    b >>= 2;
    k = -2;
  } else {
    // Shifted until bit 28 is set (0 < a < 2^29, b <= a).
    k = 28 - (63 - __builtin_clzll(static_cast<uint64_t>(a)));
    a <<= k;
    b <<= k;
  }
  for (int i = 0; i < 16; ++i) {
    // Towards b = 0: a += sb and b -= sa, both negated while b < 0.
    const int64_t sa = a >> i, sb = b >> i, neg = b >> 63;
    a += (sb ^ neg) - neg;
    b -= (sa ^ neg) - neg;
  }
  if (k > 0) {
    a = (a + (int64_t{1} << (k - 1))) >> k;
  } else if (k == -2) {
    a <<= 2;
  }
  const uint64_t ua = static_cast<uint64_t>(a);
  return static_cast<uint32_t>((ua >> 16) * 39797 + (((ua & 0xFFFF) * 39797) >> 16));
}

// Whether fixedVectorLength(x, y) < limit, without the vectoring steps
// where the exact length decides it: the steps' result lies within a few
// parts in a hundred thousand of the exact length (plus two), far inside
// the margin taken here; near the limit the steps decide.
bool fixedVectorLengthBelow(int32_t x, int32_t y, uint32_t limit) {
  const double dx = x, dy = y;
  const double square = dx * dx + dy * dy;  // exact below 2^53, close above
  const double lim = limit;
  const double margin = lim * 1e-3 + 16;
  const double below = lim - margin, above = lim + margin;
  if (below > 0 && square < below * below) return true;
  if (square > above * above) return false;
  return fixedVectorLength(x, y) < limit;
}

// ------------------------------------------------------------------ stroker

Stroker::Stroker(ImmdEngine* engine)
    : e(engine), g(*Top(engine)), pc(engine->page->ctx), m(Top(engine)->matrix), sc(engine->page->ctx.orientation) {
  halfWidth = g.halfWidth;
  deviceHalfWidth = halfWidth * static_cast<double>(g.scale);
  wide = deviceHalfWidth > 0.5;
  nonOrtho = !m.unitOrtho;
  clipRegion = g.clip.region;
  if (clipRegion && !clipRegion->Empty()) {
    clipBox[0] = clipRegion->minX;
    clipBox[1] = clipRegion->maxX;
    clipBox[2] = clipRegion->top;
    clipBox[3] = clipRegion->bottom;
  }
  work = EngineStrokeWork(engine);
  if (work) {
    SwapWork(*work);
    // Nothing of the stroke before is read: the lists start empty (a set's
    // row room is read only up to each row's count).
    poly.clear();
    polyCut.clear();
    edges.clear();
    held.clear();
    dotEdges.clear();
    polyEnds.clear();
    order.clear();
    sorted.clear();
    spans.clear();
    rowCounts.clear();
    overflow.clear();
    xs.clear();
    rowCount.clear();
    dotRowStart.clear();
    dotRowFill.clear();
    dotCross.clear();
    active.clear();
    dots.clear();
    pieces.clear();
  }
}

Stroker::~Stroker() {
  DiscardRowSpans();
  if (work) {
    SwapWork(*work);
    // Lists grown beyond about a megabyte are given up.
    TrimWork(*work);
  }
}

void Stroker::SwapWork(StrokeWork& w) {
  poly.swap(w.poly);
  polyCut.swap(w.polyCut);
  edges.swap(w.edges);
  held.swap(w.held);
  dotEdges.swap(w.dotEdges);
  polyEnds.swap(w.polyEnds);
  order.swap(w.order);
  sorted.swap(w.sorted);
  rowSpans.swap(w.rowSpans);
  spans.swap(w.spans);
  rowCounts.swap(w.rowCounts);
  overflow.swap(w.overflow);
  xs.swap(w.xs);
  rowCount.swap(w.rowCount);
  dotRowStart.swap(w.dotRowStart);
  dotRowFill.swap(w.dotRowFill);
  dotCross.swap(w.dotCross);
  active.swap(w.active);
  dots.swap(w.dots);
  pieces.swap(w.pieces);
}

StrokeWork* EngineStrokeWork(ImmdEngine* e) {
  if (!e->strokeWork) e->strokeWork = new (std::nothrow) StrokeWork;
  return e->strokeWork;
}

void DeleteStrokeWork(StrokeWork* w) { delete w; }

bool Stroker::EndFits(double x, double y) const {
  return x + ext[0] >= 0 && x + ext[2] <= kStrokeFixedMax && y + ext[1] >= 0 && y + ext[3] <= kStrokeFixedMax;
}

ImmdStatus Stroker::StrokePath() {
  ImmdPath* path = e->page->path;
  // Pen extents: the pen square through the linear part of the matrix.
  const float h = static_cast<float>(halfWidth);
  FPoint corners[4];
  int nc;
  if (m.cls != 0) {
    corners[0] = m.vector(m, h, h);
    corners[1] = m.vector(m, -h, -h);
    nc = 2;
  } else {
    corners[0] = m.vector(m, h, h);
    corners[1] = m.vector(m, -h, -h);
    corners[2] = m.vector(m, h, -h);
    corners[3] = m.vector(m, -h, h);
    nc = 4;
  }
  ext[0] = ext[2] = corners[0].x;
  ext[1] = ext[3] = corners[0].y;
  for (int i = 1; i < nc; ++i) {
    ext[0] = std::min(ext[0], corners[i].x);
    ext[2] = std::max(ext[2], corners[i].x);
    ext[1] = std::min(ext[1], corners[i].y);
    ext[3] = std::max(ext[3], corners[i].y);
  }
  dashed = g.dashCount > 0 && g.dash;
  if (dashed) {
    joinFlag = 0;
  } else {
    dashOn = 1;
    joinFlag = wide ? 1 : 0;
  }
  if (wide && (g.lineCap == 1 || g.lineJoin == 0 || g.lineJoin == 3)) {
    if (ImmdStatus st = GetCircleTable()) return st;
  }
  fixedPen = g.halfWidthFixed != -1 && g.miterLimitFixed != -1 && g.flatnessFixed != -1 &&
             g.miterLengthFixed != -1 && (!dashed || (g.dashFixedValid && g.dashFixed));
  fixedPath = false;
  overlapping = false;
  if (fixedPen) {
    const double b0 = path->box[0] + ext[0], b1 = path->box[1] + ext[2];
    const double b2 = path->box[2] + ext[1], b3 = path->box[3] + ext[3];
    if (b0 >= 0 && b1 <= kStrokeFixedMax && b2 >= 0 && b3 <= kStrokeFixedMax) {
      fixedPath = true;
    } else if (!(b1 < 0 || b0 > kStrokeFixedMax || b3 < 0 || b2 > kStrokeFixedMax)) {
      overlapping = true;
    }
  }
  for (const ImmdPathNodeRec* n = path->head; n; n = n->next) {
    if (!n->first) continue;
    if (n->next && n->next->first == n->first) continue;
    if (ImmdStatus st = Subpath(*n)) return st;
  }
  return IMMD_OK;
}

ImmdStatus Stroker::Subpath(const ImmdPathNodeRec& n) {
  subFixed = fixedPath;
  if (overlapping) {
    subFixed = n.box[0] + ext[0] >= 0 && n.box[1] + ext[2] <= kStrokeFixedMax && n.box[2] + ext[1] >= 0 &&
               n.box[3] + ext[3] <= kStrokeFixedMax;
  }
  if (dashed) {
    dashIndex = g.dashStart;
    dashOn = g.dashStartOn;
    dashCount = g.dashCount;
    dashRem = g.dashRemaining;
    dashRemFixed = g.dashRemainingFixed;
    capCode = n.closed ? 1 : 2;
  }
  firstPending = 1;
  closing = 0;
  startOn = dashed ? dashOn : 1;
  curX = n.sx;
  curY = n.sy;
  prev = SegmentOutline{};
  if (subFixed || (fixedPen && EndFits(curX, curY))) {
    prev.mode = 0;
    prev.p1x = prev.p0x = Unfix(Fix(curX));
    prev.p1y = prev.p0y = Unfix(Fix(curY));
  } else {
    prev.mode = 1;
    prev.p1x = prev.p0x = curX;
    prev.p1y = prev.p0y = curY;
  }
  for (const ImmdPathSegment* s = n.first; s; s = s->next) {
    if (ImmdStatus st = Segment(*s)) return st;
    if (s == n.last) break;
  }
  if (firstPending) return IMMD_OK;
  return FinishSubpath(n);
}

ImmdStatus Stroker::Segment(const ImmdPathSegment& s) {
  if (covered) return IMMD_OK;  // nothing more can change a pixel
  switch (s.kind) {
    case 0:
      if (subFixed) return LineFixed(Fix(s.f[0]), Fix(s.f[1]), s.f[0], s.f[1]);
      return LineFloat(s.f[0], s.f[1]);
    case 3: {
      const double x = s.i[0], y = s.i[1];
      if (subFixed) {
        return LineFixed(static_cast<int32_t>(static_cast<uint32_t>(s.i[0]) << 16),
                         static_cast<int32_t>(static_cast<uint32_t>(s.i[1]) << 16), x, y);
      }
      return LineFloat(x, y);
    }
    case 1:
      return Cubic(s.f[0], s.f[1], s.f[2], s.f[3], s.f[4], s.f[5]);
    case 4:
      return Cubic(s.i[0], s.i[1], s.i[2], s.i[3], s.i[4], s.i[5]);
    case 2:
      return Arc(s);
    default:
      return IMMD_OK;
  }
}

// ------------------------------------------------------------------ outlines

void Stroker::MakeOutline(SegmentOutline& o, int32_t mode, double x0, double y0, double x1, double y1) const {
  o.mode = mode;
  o.thin = 0;
  o.p0x = x0;
  o.p0y = y0;
  o.p1x = x1;
  o.p1y = y1;
  o.nx = o.ny = 0;
  const double dx = x1 - x0, dy = y1 - y0;
  if (dx == 0 && dy == 0) return;
  if (!wide) {
    const bool steep = std::fabs(dx) < std::fabs(dy);
    if (steep) {
      o.nx = 0.5;
    } else {
      o.ny = 0.5;
    }
    const int32_t code = steep ? (dy >= 0 ? 1 : 3) : (dx >= 0 ? 2 : 4);
    if (mode == 1) {
      o.thin = code;
    } else {
      const bool wholeX = (Fix(x0) & 0xFFFF) == 0, wholeY = (Fix(y0) & 0xFFFF) == 0;
      if (!wholeX && !wholeY) {
        o.thin = code;
      } else {
        const int32_t r = pc.orientation;
        bool ok = false;
        switch (code) {
          case 1: ok = r == 2 || r == 3; break;
          case 3: ok = r == 0 || r == 1; break;
          case 2: ok = r == 1 || r == 2; break;
          case 4: ok = r == 0 || r == 3; break;
        }
        if (ok) o.thin = code;
      }
    }
    return;
  }
  const double h = halfWidth;
  double nx, ny;
  if (m.cls == 0) {
    const double Gx = m.metric[0], Gxy = m.metric[1], Gy = m.metric[2];
    const double q = std::sqrt(Gx * dx * dx - 2 * Gxy * dx * dy + Gy * dy * dy);
    nx = h * (Gy * dy - Gxy * dx) / q;
    ny = h * (Gxy * dy - Gx * dx) / q;
  } else if (m.unitOrtho) {
    if (mode == 1) {
      const double len = std::sqrt(dx * dx + dy * dy);
      nx = h * dy / len;
      ny = -h * dx / len;
    } else {
      const int64_t H = g.halfWidthFixed;
      const int64_t DX = RoundWhole(dx * 65536.0);
      const int64_t DY = RoundWhole(dy * 65536.0);
      int64_t NX, NY;
      if (DX == 0) {
        NX = DY > 0 ? H : -H;
        NY = 0;
      } else if (DY == 0) {
        NX = 0;
        NY = DX > 0 ? -H : H;
      } else {
        const double q1 = std::trunc(static_cast<double>(DX < 0 ? DX - DY + 1 : DX) / static_cast<double>(DY));
        const double q2 = std::trunc(static_cast<double>(DY < 0 ? DY - DX + 1 : DY) / static_cast<double>(DX));
        const int64_t ax = DX < 0 ? -DX : DX, ay = DY < 0 ? -DY : DY;
        if (std::fabs(q1) >= 16 && H <= 0x20000) {
          NX = static_cast<int64_t>(std::trunc(static_cast<double>((H * DY) >> 16) / static_cast<double>(ax) * 65536.0));
          NY = DX > 0 ? -H : H;
        } else if (std::fabs(q2) >= 16 && H <= 0x20000) {
          NX = DY > 0 ? H : -H;
          NY = -static_cast<int64_t>(
              std::trunc(static_cast<double>((H * DX) >> 16) / static_cast<double>(ay) * 65536.0));
        } else {
          const uint32_t len = fixedVectorLength(static_cast<int32_t>(DX), static_cast<int32_t>(DY));
          const int64_t k =
              len ? static_cast<int64_t>(std::trunc(static_cast<double>(H) / static_cast<double>(len) * 65536.0)) : 0;
          NX = (DY * k) >> 16;
          NY = -((DX * k) >> 16);
        }
      }
      nx = Unfix(NX);
      ny = Unfix(NY);
      if (m.sign < 0) {
        nx = -nx;
        ny = -ny;
      }
      o.nx = nx;
      o.ny = ny;
      return;
    }
  } else {
    // Scaled or swapped axes (classes 1 and -1).
    const double Gx = m.metric[0], Gy = m.metric[2];
    if (dx == 0) {
      const double s = std::fabs(m.cls == 1 ? m.a : m.c);
      nx = dy < 0 ? -s * h : s * h;
      ny = 0;
    } else if (dy == 0) {
      const double s = std::fabs(m.cls == 1 ? m.d : m.b);
      nx = 0;
      ny = dx < 0 ? s * h : -s * h;
    } else {
      const double q = std::sqrt(Gx * dx * dx + Gy * dy * dy);
      nx = h * Gy * dy / q;
      ny = -h * Gx * dx / q;
    }
  }
  if (mode == 0) {
    nx = Unfix(Fix(nx));
    ny = Unfix(Fix(ny));
  }
  if (m.sign < 0) {
    nx = -nx;
    ny = -ny;
  }
  o.nx = nx;
  o.ny = ny;
}

// ------------------------------------------------------------------ segments

ImmdStatus Stroker::LineFixed(int32_t x, int32_t y, double fx, double fy) {
  double sx, sy;
  if (prev.mode == 0) {
    sx = prev.p1x;
    sy = prev.p1y;
  } else {
    sx = Unfix(Fix(curX));
    sy = Unfix(Fix(curY));
  }
  SegmentOutline o;
  MakeOutline(o, 0, sx, sy, Unfix(x), Unfix(y));
  return LineOutline(o, fx, fy);
}

ImmdStatus Stroker::LineFloat(double x, double y) {
  if (prev.mode == 0 && fixedPen && EndFits(x, y)) return LineFixed(Fix(x), Fix(y), x, y);
  SegmentOutline o;
  MakeOutline(o, 1, curX, curY, x, y);
  return LineOutline(o, x, y);
}

ImmdStatus Stroker::LineOutline(const SegmentOutline& o, double endX, double endY) {
  const bool zero = o.p0x == o.p1x && o.p0y == o.p1y;
  if (zero && !(pc.optionFlags & IMMD_OPT_ZERO_SEGMENTS)) {
    curX = endX;
    curY = endY;
    return IMMD_OK;
  }
  ImmdStatus st = IMMD_OK;
  if (firstPending) {
    first = o;
    prev = o;
    firstPending = 0;
  } else if (joinFlag == 1 && wide) {
    if ((st = Join(prev, o))) return st;
  }
  if (!zero) prev = o;
  if (dashed) {
    st = DashWalk(o);
  } else {
    st = Quad(o);
    if (!st && o.thin) st = ThinCorner(o);
  }
  curX = endX;
  curY = endY;
  return st;
}

ImmdStatus Stroker::FinishSubpath(const ImmdPathNodeRec& n) {
  ImmdStatus st;
  if (n.closed) {
    const double ddx = std::floor(8 * std::fabs(curX - n.sx)) / 8, ddy = std::floor(8 * std::fabs(curY - n.sy)) / 8;
    if (ddx != 0 || ddy != 0) {
      closing = 1;
      if (subFixed) {
        st = LineFixed(Fix(n.sx), Fix(n.sy), n.sx, n.sy);
      } else {
        st = LineFloat(n.sx, n.sy);
      }
      closing = 0;
      if (st) return st;
    }
    if (joinFlag == 1 && startOn == 1 && wide) {
      if ((st = Join(prev, first))) return st;
    }
    if (!dashed) return IMMD_OK;
    const bool odd = (dashCount & 1) != 0;
    const bool startCap = (!dashOn && dashRem > 0) || (dashOn && dashRem == 0 && !(odd && dashIndex == 0));
    if (startCap) return Cap(first, 0);
    return IMMD_OK;
  }
  if (!dashed) {
    if ((st = Cap(first, 0))) return st;
    return Cap(prev, 1);
  }
  const bool odd = (dashCount & 1) != 0;
  if ((dashOn && dashRem > 0) || (dashOn && dashRem == 0 && odd && dashIndex == 0) || (!dashOn && dashRem == 0))
    return Cap(prev, 1);
  return IMMD_OK;
}

// ------------------------------------------------------------------ polygons

ImmdStatus Stroker::Quad(const SegmentOutline& o) {
  const double q[8] = {o.p0x + o.nx, o.p0y + o.ny, o.p1x + o.nx, o.p1y + o.ny,
                       o.p1x - o.nx, o.p1y - o.ny, o.p0x - o.nx, o.p0y - o.ny};
  return Polygon(q, 4, o.mode);
}

ImmdStatus Stroker::ThinCorner(const SegmentOutline& o) {
  const double x = o.p0x, y = o.p0y;
  double t[6];
  switch (o.thin) {
    case 1: t[0] = x; t[1] = y - 0.5; t[2] = x - 0.5; t[3] = y; t[4] = x + 0.5; t[5] = y; break;
    case 2: t[0] = x - 0.5; t[1] = y; t[2] = x; t[3] = y - 0.5; t[4] = x; t[5] = y + 0.5; break;
    case 3: t[0] = x; t[1] = y + 0.5; t[2] = x - 0.5; t[3] = y; t[4] = x + 0.5; t[5] = y; break;
    case 4: t[0] = x + 0.5; t[1] = y; t[2] = x; t[3] = y - 0.5; t[4] = x; t[5] = y + 0.5; break;
    default: return IMMD_OK;
  }
  // The triangle is added in 16.16 when its box lies in the fixed range.
  return Polygon(t, 3, 1);
}

ImmdStatus Stroker::Polygon(const double* xy, int n, int32_t mode) {
  if (n < 3 || !clipRegion || clipRegion->Empty() || covered) return IMMD_OK;
  double x0 = xy[0], x1 = xy[0], y0 = xy[1], y1 = xy[1];
  for (int i = 1; i < n; ++i) {
    x0 = std::min(x0, xy[2 * i]);
    x1 = std::max(x1, xy[2 * i]);
    y0 = std::min(y0, xy[2 * i + 1]);
    y1 = std::max(y1, xy[2 * i + 1]);
  }
  if (!(x1 >= clipBox[0] - 1 && x0 <= clipBox[1] + 1 && y1 >= clipBox[2] - 1 && y0 <= clipBox[3] + 1)) {
    return IMMD_OK;  // disjoint from the clip box (or not a number)
  }
  // The box above passes over a later vertex that is not a finite number; such
  // a polygon (a corner past any page) paints nothing rather than edges from
  // values no integer holds.
  for (int i = 0; i < 2 * n; ++i) {
    if (!std::isfinite(xy[i])) return IMMD_OK;
  }
  ClearEdges();
  const bool fixedForm = mode == 0 ? (x0 >= -16384 && x1 < 32767 && y0 >= -16384 && y1 < 32767)
                                   : (x0 >= 0 && x1 <= kStrokeFixedMax && y0 >= 0 && y1 <= kStrokeFixedMax);
  if (fixedForm) {
    // Each vertex converted once (16.16, then sixteenths of a pixel: within
    // 2^19 of 0, never far out), the last edge back to the first vertex.
    // The edges are made here as AddEdge makes them, and the rows they cover
    // taken as they come.
    const int32_t low = (pc.orientation == 2 || pc.orientation == 3) ? 1 : 0;
    const int32_t x16 = Fix(xy[0]) >> 12, y16 = Fix(xy[1]) >> 12;
    int32_t ax = x16, ay = y16;
    int32_t first = INT32_MAX, last = INT32_MIN;
    // Room for all n edges, written in place (one call a polygon, not one
    // an edge), then cut back to those that cover rows.
    const size_t base = edges.size();
    if (edges.capacity() - base < static_cast<size_t>(n)) edges.reserve(2 * base + n);
    edges.resize(base + static_cast<size_t>(n));
    PolyEdge* const out = edges.data() + base;
    size_t made = 0;
    for (int i = 1; i <= n; ++i) {
      const int32_t bx = i < n ? Fix(xy[2 * i]) >> 12 : x16, by = i < n ? Fix(xy[2 * i + 1]) >> 12 : y16;
      // (Equal ends, in 16.16 or in sixteenths, are a horizontal edge too.)
      PolyEdge& e = out[made];
      if (MakeEdge(ax, ay, bx, by, low, &e)) {
        first = std::min(first, e.firstRow);
        last = std::max(last, e.lastRow);
        ++made;
      }
      ax = bx;
      ay = by;
    }
    edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(base + made), edges.end());
    return RasterizeEdges(first, last);
  }
  return CutPolygon(xy, n);
}

ImmdStatus Stroker::CutPolygon(const double* xy, int n) {
  // A polygon whose vertices all lie beyond a line past the box (a sheared
  // round pen's thin dot passing a corner) cuts to nothing.
  const double bx0 = clipBox[0] - 2, bx1 = clipBox[1] + 2, by0 = clipBox[2] - 2, by1 = clipBox[3] + 2;
  // A polygon wholly in the box is its own cut (every vertex kept, in
  // order): its edges are made from it directly.
  const double* v = xy;
  size_t k = static_cast<size_t>(n);
  if (!PolygonInsideBox(xy, n, bx0, bx1, by0, by1)) {
    // Runs of vertices beyond one side are cut away whole: only their first
    // and last vertices matter to the cut.
    DropRunsBeyondOneSide(xy, n, bx0, bx1, by0, by1, poly);
    if (PolygonMissesBox(poly.data(), static_cast<int>(poly.size() / 2), bx0, bx1, by0, by1)) return IMMD_OK;
    ClipPolygon(poly, polyCut, bx0, bx1, by0, by1);
    v = poly.data();
    k = poly.size() / 2;
    if (k < 3) return IMMD_OK;
  }
  for (size_t i = 0; i < k; ++i) {
    const size_t j = (i + 1) % k;
    Edge16(static_cast<int32_t>(std::floor(v[2 * i] * 16)), static_cast<int32_t>(std::floor(v[2 * i + 1] * 16)),
           static_cast<int32_t>(std::floor(v[2 * j] * 16)), static_cast<int32_t>(std::floor(v[2 * j + 1] * 16)));
  }
  return RasterizeEdges();
}

void Stroker::ClearEdges() {
  // In a set the edges of the polygons already gathered stay.
  // (A shrinking erase: no call, no fill.)
  const size_t keep = gathering ? polyStart : 0;
  if (edges.size() > keep) edges.erase(edges.begin() + static_cast<std::ptrdiff_t>(keep), edges.end());
  bigEdges = false;
}

void Stroker::Edge16(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  if (y0 == y1) return;  // horizontal edges cover no rows
  constexpr int32_t kBig = 1 << 24;
  if (x0 > kBig || x0 < -kBig || x1 > kBig || x1 < -kBig || y0 > kBig || y0 < -kBig || y1 > kBig || y1 < -kBig)
    bigEdges = true;
  AddEdge(x0, y0, x1, y1);
}

void Stroker::AddEdge(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
  // Rows by the orientation code, as the scan converter takes them (the
  // arithmetic shift is the floored division by 16; ends within 2^24 of 0
  // leave room for the rounding in 32 bits).
  AddEdgeRows(x0, y0, x1, y1, (pc.orientation == 2 || pc.orientation == 3) ? 1 : 0);
}

// The end of a polygon: drawn at once, or kept in the set being gathered.
// A polygon with far-out coordinates, or one whose rows reach over every row
// of the clip (it may cover the clip, which ends the stroke's work), is drawn
// on its own after the set gathered so far.
ImmdStatus Stroker::RasterizeEdges() {
  int32_t first = INT32_MAX, last = INT32_MIN;
  if (gathering) {
    for (size_t i = polyStart; i < edges.size(); ++i) {
      first = std::min(first, edges[i].firstRow);
      last = std::max(last, edges[i].lastRow);
    }
  }
  return RasterizeEdges(first, last);
}

ImmdStatus Stroker::RasterizeEdges(int32_t first, int32_t last) {
  if (!gathering) {
    const ImmdStatus st = RasterizeSet(1);
    edges.clear();
    return st;
  }
  if (edges.size() == polyStart) return IMMD_OK;
  if (!bigEdges && !(first <= clipRegion->top && last >= clipRegion->bottom)) {
    ++polyCount;
    polyStart = edges.size();
    polyEnds.push_back({static_cast<uint32_t>(polyStart), first, last});
    if (polyCount >= kSetPolygons || edges.size() >= kSetEdges) return FlushSet();
    return IMMD_OK;
  }
  held.assign(edges.begin() + static_cast<std::ptrdiff_t>(polyStart), edges.end());
  edges.resize(polyStart);
  const bool big = bigEdges;
  if (ImmdStatus st = FlushSet()) return st;
  edges.swap(held);
  bigEdges = big;
  const ImmdStatus st = RasterizeSet(1);
  edges.clear();
  bigEdges = false;
  return st;
}

// Starts gathering the pieces of a curve into one set, where the paint allows
// it and no set is open; true when this call opened the set.
bool Stroker::BeginSet() {
  if (!setAllowed || gathering) return false;
  gathering = true;
  edges.clear();
  edges.reserve(kSetEdges + 512);
  polyEnds.clear();
  dots.clear();
  polyCount = 0;
  polyStart = 0;
  bigEdges = false;
  return true;
}

// Closes the set opened by BeginSet (began) and draws it; a failed curve
// drops what it gathered.
ImmdStatus Stroker::EndSet(bool began, ImmdStatus st) {
  if (!began) return st;
  if (st) {
    edges.clear();
    polyEnds.clear();
    dots.clear();
    polyCount = 0;
    polyStart = 0;
  }
  const ImmdStatus fs = FlushSet();
  gathering = false;
  return st ? st : fs;
}

// Draws the polygons and dots gathered so far as one set and empties it (a
// piece alone is drawn on its own).
ImmdStatus Stroker::FlushSet() {
  edges.resize(polyStart);
  const uint32_t n = polyCount;
  ImmdStatus st = IMMD_OK;
  if (n == 0 && dots.size() == 1) {
    st = PaintDot(*dots[0].shape, dots[0].x, dots[0].y);
  } else if (n > 0 || !dots.empty()) {
    bigEdges = false;
    st = RasterizeSet(n);
  }
  edges.clear();
  polyEnds.clear();
  dots.clear();
  polyCount = 0;
  polyStart = 0;
  return st;
}

// The rows r0 to r1 of a rasterising pass cut to the clip's rows, and what
// the pass needs of the paint and the clip. A pass over every row of the
// clip may cover the whole of a rectangular clip: every later piece of the
// stroke would then paint nothing new (painting is idempotent here, or
// merged per row), so they are passed over.
Stroker::PassRows Stroker::ClipRows(int32_t r0, int32_t r1) const {
  PassRows p;
  p.r0 = std::max(r0, clipRegion->top);
  p.r1 = std::min(r1, clipRegion->bottom);
  p.upperRule = pc.orientation == 1 || pc.orientation == 2;
  p.clipRect = clipRegion->rect && clipRegion->spans.size() == 1;
  p.mayCover = p.r0 == clipRegion->top && p.r1 == clipRegion->bottom;
  return p;
}

// The active edges a[0..n) put in the order of their crossings x by
// insertion (they are nearly in order from the row before).
inline void Stroker::OrderByCrossing(ActiveEdge* a, size_t n) {
  for (size_t i = 1; i < n; ++i) {
    if (a[i - 1].x <= a[i].x) continue;
    const ActiveEdge v = a[i];
    size_t k = i;
    while (k > 0 && a[k - 1].x > v.x) {
      a[k] = a[k - 1];
      --k;
    }
    a[k] = v;
  }
}

// Spans of a set of polys polygons (their edges end at polyEnds), each under
// the even-odd rule, their union cut by the clip, to the paint: the crossings
// of each polygon are gathered row by row, edge after edge (with the scan
// converter's exact rule: x at the row's sample line, the orientation's
// column rule), paired under the polygon's own rule, and the spans of every
// polygon are joined per row. A set of one polygon is drawn on its own.
ImmdStatus Stroker::RasterizeSet(uint32_t polys) {
  if (polys <= 1 && dots.empty()) return RasterizePolygon();
  if ((edges.empty() && dots.empty()) || (!merged && !pc.sinks)) return IMMD_OK;
  int32_t r0 = INT32_MAX, r1 = INT32_MIN;
  for (uint32_t p = 0; p < polys; ++p) {
    r0 = std::min(r0, polyEnds[p].firstRow);
    r1 = std::max(r1, polyEnds[p].lastRow);
  }
  for (const DotPiece& d : dots) {
    r0 = std::min(r0, d.y + d.shape->first);
    r1 = std::max(r1, d.y + d.shape->first + d.shape->count - 1);
  }
  const PassRows pass = ClipRows(r0, r1);
  r0 = pass.r0;
  r1 = pass.r1;
  const bool upperRule = pass.upperRule, clipRect = pass.clipRect;
  bool fullRows = pass.mayCover;
  RowRuns runs{*this, pc.pageWidth};
  // The spans of row r (in `spans`) through the clip to the paint.
  auto rowOut = [&](int32_t r) { return runs.Row(r, spans, clipRect, &fullRows); };
  // A set: the crossings of each polygon are found row by row and paired
  // under the polygon's own even-odd rule; the spans of every polygon are
  // collected per row and joined.
  if (r0 > r1) return IMMD_OK;
  // Each row keeps its spans ordered and apart (joined as they come) in
  // room for kRowRoom of them; what does not fit waits in a list of its
  // own, joined with the row at its end.
  const size_t setRowCount = static_cast<size_t>(r1 - r0) + 1;
  // (Grown only: each row's room is read up to its count.)
  if (rowSpans.size() < setRowCount * kRowRoom) rowSpans.resize(setRowCount * kRowRoom);
  rowCounts.assign(setRowCount, 0);
  overflow.clear();
  // The rows' room and counts through pointers of their own: the stores into
  // them then need no reload of the lists' places.
  PixelSpan* const room = rowSpans.data();
  uint8_t* const counts = rowCounts.data();
  // The span [a, b] into row `row` of the set, whose room is list and whose
  // count is *count, where the row holds a span that is not the one span it
  // joins (addAt's other cases): the spans it reaches joined, or a place of
  // its own. Out of line, so that the rows' loops keep the common cases in
  // registers.
  auto addMore = [this](PixelSpan* list, uint8_t* count, size_t row, int32_t a, int32_t b) __attribute__((noinline)) {
    const uint32_t n = *count;
    uint32_t i = 0;
    while (i < n && list[i].x1 + 1 < a) ++i;
    if (i < n && list[i].x0 <= b + 1) {
      // Joins list[i] and every later span it reaches.
      list[i].x0 = std::min(list[i].x0, a);
      int32_t hi = std::max(list[i].x1, b);
      uint32_t j = i + 1;
      while (j < n && list[j].x0 <= hi + 1) hi = std::max(hi, list[j++].x1);
      list[i].x1 = hi;
      if (j > i + 1) {
        std::copy(list + j, list + n, list + i + 1);
        *count = static_cast<uint8_t>(n - (j - i - 1));
      }
      return;
    }
    if (n == kRowRoom) {
      overflow.push_back({static_cast<int32_t>(row), a, b});
      return;
    }
    std::copy_backward(list + i, list + n, list + n + 1);
    list[i] = {a, b};
    *count = static_cast<uint8_t>(n + 1);
  };
  // The span [a, b] into the row: the row's first span, or joined with its
  // one span (the rows of a curve's pieces mostly), in line; else addMore.
  auto addAt = [&addMore](PixelSpan* list, uint8_t* count, size_t row, int32_t a, int32_t b)
                   __attribute__((always_inline)) {
    const uint32_t n = *count;
    if (n == 0) {
      list[0] = {a, b};
      *count = 1;
      return;
    }
    if (n == 1 && list[0].x0 <= b + 1 && a <= list[0].x1 + 1) {
      list[0] = {std::min(list[0].x0, a), std::max(list[0].x1, b)};
      return;
    }
    addMore(list, count, row, a, b);
  };
  auto add = [room, counts, &addAt](size_t row, int32_t a, int32_t b) {
    addAt(room + row * kRowRoom, counts + row, row, a, b);
  };
  // The pieces' rows, with the orientation's column rule fixed in each
  // form of the loop.
  const auto pieces = [&](auto upper) {
    constexpr bool kUpper = decltype(upper)::value;
    const auto cross = [](const ActiveEdge& v) { return kUpper ? v.q + 1 : v.q + (v.rem > 0 ? 1 : 0); };
    size_t begin = 0;
    for (uint32_t p = 0; p < polys; ++p) {
      const size_t end = polyEnds[p].end;
      const int32_t pa = std::max(polyEnds[p].firstRow, r0), pb = std::min(polyEnds[p].lastRow, r1);
      if (pa > pb) {
        begin = end;
        continue;
      }
      // The polygon's rows by an active list of its edges, entered in the
      // order of their first rows; a stretch of rows crossed by the same two
      // edges (most of them) takes a loop of its own.
      const PolyEdge* const pe = edges.data();
      uint32_t few[8];
      size_t entering;
      const uint32_t* ord = few;
      if (end - begin <= 8 && pa == polyEnds[p].firstRow && pb == polyEnds[p].lastRow) {
        // A polygon of at most eight edges whose rows are all drawn (a
        // curve's piece mostly): each edge crosses its rows and enters on
        // its first row, put in place as it comes (ties in edge order, as
        // the general order has them).
        int32_t keys[8];
        size_t n = 0;
        for (size_t k = begin; k < end; ++k) PlaceByKey(keys, few, &n, pe[k].firstRow, k);
        entering = n;
      } else {
        ord = OrderEdges(begin, end, pa, pb, few, &entering);
      }
      // The active edges in the list's room (grown only), counted here: at
      // most every edge that enters is active at once.
      if (active.size() < entering) active.resize(entering);
      ActiveEdge* const act = active.data();
      size_t na = 0, next = 0;
      // The first row of the next edge to enter (none: past every row).
      int32_t nextRow = entering > 0 ? pe[ord[0]].firstRow : INT32_MAX;
      for (int32_t r = pa; r <= pb; ++r) {
        while (nextRow <= r) {
          const PolyEdge& e = pe[ord[next++]];
          SetUpEdge(e, r, std::min(e.lastRow, pb) > r, &act[na++]);
          nextRow = next < entering ? pe[ord[next]].firstRow : INT32_MAX;
        }
        if (na == 2) {
          // Rows r to stop (the last before another edge enters, or where
          // one of the two ends): one span a row; then the edges that end
          // there leave the list and the others step past it.
          int32_t stop = std::min({act[0].lastRow, act[1].lastRow, pb});
          if (nextRow != INT32_MAX) stop = std::min(stop, nextRow - 1);
          ActiveEdge a = act[0], b = act[1];
          // (The rows' room and counts walked in turn.)
          size_t row = static_cast<size_t>(r - r0);
          PixelSpan* list = room + row * kRowRoom;
          uint8_t* count = counts + row;
          for (;;) {
            {
              // The two edges' crossings in locals of the loop (the edges
              // themselves have their places taken), the rows counted by
              // the counts' pointer: rows r to stop.
              int32_t aq = a.q, arem = a.rem, bq = b.q, brem = b.rem;
              const int32_t aD = a.D, aStep = a.qStep1, aRest = a.rStepLessD;
              const int32_t bD = b.D, bStep = b.qStep1, bRest = b.rStepLessD;
              uint8_t* const last = count + (stop - r);
              for (;; list += kRowRoom, ++count) {
                const int32_t xa = kUpper ? aq + 1 : aq + (arem > 0 ? 1 : 0);
                const int32_t xb = kUpper ? bq + 1 : bq + (brem > 0 ? 1 : 0);
                const int32_t lo = std::min(xa, xb), hi = std::max(xa, xb);
                if (hi > lo) addAt(list, count, static_cast<size_t>(count - counts), lo, hi - 1);
                if (count == last) break;
                // StepEdge of each, written out.
                const int32_t ta = arem + aRest, ka = ta >> 31;
                aq += aStep + ka;
                arem = ta + (aD & ka);
                const int32_t tb = brem + bRest, kb = tb >> 31;
                bq += bStep + kb;
                brem = tb + (bD & kb);
              }
              a.q = aq;
              a.rem = arem;
              b.q = bq;
              b.rem = brem;
              r = stop;
              row = static_cast<size_t>(count - counts);
            }
            // Where one of the two ends here and one edge alone enters on
            // the next row (a side of a convex piece going on past its
            // corner), that edge takes the ended one's place and the
            // stretch goes on: the rows the active list would give.
            if (r == pb || nextRow != r + 1 || (a.lastRow == r) == (b.lastRow == r)) break;
            const int32_t after = next + 1 < entering ? pe[ord[next + 1]].firstRow : INT32_MAX;
            if (after == r + 1) break;
            const PolyEdge& e = pe[ord[next++]];
            nextRow = after;
            ++r;
            ++row;
            list += kRowRoom;
            ++count;
            const bool stepped = std::min(e.lastRow, pb) > r;
            if (a.lastRow == r - 1) {
              StepEdge(b);
              SetUpEdge(e, r, stepped, &a);
            } else {
              StepEdge(a);
              SetUpEdge(e, r, stepped, &b);
            }
            stop = std::min({a.lastRow, b.lastRow, pb});
            if (nextRow != INT32_MAX) stop = std::min(stop, nextRow - 1);
          }
          na = 0;
          if (a.lastRow != r) {
            StepEdge(a);
            act[na++] = a;
          }
          if (b.lastRow != r) {
            StepEdge(b);
            act[na++] = b;
          }
          continue;
        }
        // Row r: the crossings in order (the list is nearly in order from the
        // row before), paired under the even-odd rule.
        for (size_t i = 0; i < na; ++i) act[i].x = cross(act[i]);
        OrderByCrossing(act, na);
        const size_t row = static_cast<size_t>(r - r0);
        for (size_t u = 0; u + 1 < na; u += 2)
          if (act[u + 1].x > act[u].x) add(row, act[u].x, act[u + 1].x - 1);
        size_t keep = 0;
        for (size_t i = 0; i < na; ++i) {
          if (act[i].lastRow == r) continue;
          ActiveEdge a = act[i];
          StepEdge(a);
          act[keep++] = a;
        }
        na = keep;
      }
      begin = end;
    }
  };
  if (upperRule) {
    pieces(std::true_type{});
  } else {
    pieces(std::false_type{});
  }
  // The dots' rows from their shapes.
  for (const DotPiece& d : dots) {
    const int32_t top = d.y + d.shape->first;
    const int32_t a = std::max(top, r0), b = std::min(top + d.shape->count - 1, r1);
    for (int32_t r = a; r <= b; ++r) {
      const size_t k = static_cast<size_t>(r - top);
      for (uint32_t i = d.shape->offsets[k]; i < d.shape->offsets[k + 1]; ++i)
        add(static_cast<size_t>(r - r0), d.shape->spans[i].x0 + d.x, d.shape->spans[i].x1 + d.x);
    }
  }
  if (overflow.size() > 1) {
    std::sort(overflow.begin(), overflow.end(), [](const RowSpanEntry& a, const RowSpanEntry& b) {
      return a.row != b.row ? a.row < b.row : a.x0 < b.x0;
    });
  }
  size_t more = 0;
  // The one clip span of a rectangular clip, cut to the page.
  const int32_t cl = clipRect ? std::max(clipRegion->spans[0].x0, 0) : 0;
  const int32_t ch = clipRect ? std::min(clipRegion->spans[0].x1, runs.width - 1) : -1;
  for (int32_t r = r0; r <= r1; ++r) {
    const size_t row = static_cast<size_t>(r - r0);
    const PixelSpan* list = room + row * kRowRoom;
    const uint32_t n = counts[row];
    const bool waiting = more < overflow.size() && overflow[more].row == static_cast<int32_t>(row);
    if (n == 1 && clipRect && !waiting) {
      // One span through the one clip span (most rows), as the run
      // emitter's single-span step takes it, in line.
      const PixelSpan sp = list[0];
      if (fullRows && cl <= ch) fullRows = sp.x1 >= ch && sp.x0 <= cl;
      const int32_t x0 = std::max(sp.x0, cl), x1 = std::min(sp.x1, ch);
      if (x1 < x0) continue;
      if (runs.rows > 0 && runs.x0 == x0 && runs.x1 == x1 && runs.top + runs.rows == r) {
        ++runs.rows;
        continue;
      }
      if (ImmdStatus st = runs.Flush()) return st;
      runs.x0 = x0;
      runs.x1 = x1;
      runs.top = r;
      runs.rows = 1;
      continue;
    }
    if (n > 1 && clipRect && !waiting) {
      // Several spans (ordered and apart) through the one clip span, as
      // the run emitter's row step takes them, read from the row's room:
      // the covered-clip test against the span reaching the clip's end,
      // then each span's part within the clip and the page.
      if (fullRows && cl <= ch) {
        uint32_t k = 0;
        while (k < n && list[k].x1 < ch) ++k;
        fullRows = k < n && list[k].x0 <= cl;
      }
      // (The run emitter's step for a span of several: the run so far
      // flushed, once, then the span put out.)
      for (uint32_t k = 0; k < n; ++k) {
        const int32_t x0 = std::max(list[k].x0, cl), x1 = std::min(list[k].x1, ch);
        if (x0 > x1) continue;
        if (runs.rows > 0) {
          if (ImmdStatus st = runs.Flush()) return st;
        }
        if (ImmdStatus st = runs.Put(x0, x1, r)) return st;
      }
      continue;
    }
    spans.clear();
    // The row's spans and those that waited, in the order of their starts.
    uint32_t i = 0;
    for (;;) {
      const bool fromList =
          i < n && !(more < overflow.size() && overflow[more].row == static_cast<int32_t>(row) &&
                     overflow[more].x0 < list[i].x0);
      PixelSpan s;
      if (fromList) {
        s = list[i++];
      } else if (more < overflow.size() && overflow[more].row == static_cast<int32_t>(row)) {
        s = {overflow[more].x0, overflow[more].x1};
        ++more;
      } else {
        break;
      }
      if (!spans.empty() && spans.back().x1 + 1 >= s.x0) {
        spans.back().x1 = std::max(spans.back().x1, s.x1);
      } else {
        spans.push_back(s);
      }
    }
    if (spans.empty()) {
      fullRows = false;
      continue;
    }
    if (ImmdStatus st = rowOut(r)) return st;
  }
  if (fullRows) covered = true;
  return runs.Finish();
}

// One polygon (its edges all of `edges`): the spans of its rows under the
// even-odd rule, cut by the clip, to the paint.
ImmdStatus Stroker::RasterizePolygon() {
  if (edges.empty() || (!merged && !pc.sinks)) return IMMD_OK;
  if (bigEdges) {
    sc.Clear();
    for (const PolyEdge& e : edges) sc.Add16(e.x0, e.y0, e.x1, e.y1);
    int32_t r0, r1;
    sc.RowRange(&r0, &r1);
    r0 = std::max(r0, clipRegion->top);
    r1 = std::min(r1, clipRegion->bottom);
    if (r0 > r1) return IMMD_OK;
    sc.Rasterize(0, r0, r1, &shape);
    IntersectRegions(shape, *clipRegion, pc.pageWidth, &painted);
    return PaintPainted();
  }
  int32_t r0 = INT32_MAX, r1 = INT32_MIN;
  for (const PolyEdge& e : edges) {
    r0 = std::min(r0, e.firstRow);
    r1 = std::max(r1, e.lastRow);
  }
  const PassRows pass = ClipRows(r0, r1);
  r0 = pass.r0;
  r1 = pass.r1;
  const bool upperRule = pass.upperRule, clipRect = pass.clipRect;
  bool fullRows = pass.mayCover;
  RowRuns runs{*this, pc.pageWidth};
  // The active edges, kept in the order of their crossings: each steps from
  // row to row by the exact quotient and remainder of its slope (no division
  // per row), and enters at the first row it covers by one exact division.
  // Edges enter in the order of their first rows.
  uint32_t few[8];
  size_t entering;
  const uint32_t* const ord = OrderEdges(0, edges.size(), r0, r1, few, &entering);
  active.clear();
  size_t next = 0;
  while (next < entering && edges[ord[next]].lastRow < r0) ++next;
  for (int32_t r = r0; r <= r1; ++r) {
    xs.clear();
    // Edges whose rows begin here (or before the first row drawn).
    while (next < entering && edges[ord[next]].firstRow <= r) {
      const PolyEdge& e = edges[ord[next++]];
      if (e.lastRow < r) continue;
      ActiveEdge a;
      SetUpEdge(e, r, std::min(e.lastRow, r1) > r, &a);
      active.push_back(a);
    }
    // A stretch of rows crossed by the same two edges (most rows of a
    // segment body, dash piece or cap): one span a row, stepped without the
    // list. The stretch ends with the row where an edge ends or the last
    // before another enters; the edges that end there leave the list.
    if (active.size() == 2) {
      int32_t end = std::min({active[0].lastRow, active[1].lastRow, r1});
      if (next < entering) end = std::min(end, edges[ord[next]].firstRow - 1);
      if (ImmdStatus st = upperRule ? TwoEdgeRows<true>(runs, r, end + 1, clipRect, &fullRows)
                                    : TwoEdgeRows<false>(runs, r, end + 1, clipRect, &fullRows))
        return st;
      r = end;
      if (active[1].lastRow == end) active.pop_back();
      if (active[0].lastRow == end) active.erase(active.begin());
      continue;
    }
    // Crossings of this row, the list kept ordered by insertion (it is
    // nearly in order from the row before).
    for (ActiveEdge& a : active) a.x = upperRule ? a.q + 1 : a.q + (a.rem > 0 ? 1 : 0);
    OrderByCrossing(active.data(), active.size());
    size_t keep = 0;
    for (size_t i = 0; i < active.size(); ++i) {
      ActiveEdge& a = active[i];
      xs.push_back(a.x);
      if (a.lastRow == r) continue;
      StepEdge(a);
      if (keep != i) active[keep] = a;
      ++keep;
    }
    active.resize(keep);
    if (xs.size() < 2) {
      fullRows = false;
      continue;
    }
    // Spans of this row (touching ones joined).
    spans.clear();
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
      if (xs[i + 1] <= xs[i]) continue;
      if (!spans.empty() && spans.back().x1 + 1 >= xs[i]) {
        spans.back().x1 = xs[i + 1] - 1;
      } else {
        spans.push_back({xs[i], xs[i + 1] - 1});
      }
    }
    // Through the clip.
    if (ImmdStatus st = runs.Row(r, spans, clipRect, &fullRows)) return st;
  }
  if (fullRows) covered = true;
  return runs.Finish();
}

// Rows r0 to end - 1 of the two active edges, which both cross every one of
// them and step past each: the span between their crossings (none where they
// meet) through the clip.
template <bool upperRule>
ImmdStatus Stroker::TwoEdgeRows(RowRuns& runs, int32_t r0, int32_t end, bool clipRect, bool* fullRows) {
  ActiveEdge a = active[0], b = active[1];
  const auto cross = [](const ActiveEdge& v) { return upperRule ? v.q + 1 : v.q + (v.rem > 0 ? 1 : 0); };
  ImmdStatus st = IMMD_OK;
  if (clipRect) {
    const PixelSpan c = clipRegion->spans[0];
    const int32_t cl = std::max(c.x0, 0), ch = std::min(c.x1, runs.width - 1);
    for (int32_t r = r0; r < end; ++r) {
      const int32_t xa = cross(a), xb = cross(b);
      StepEdge(a);
      StepEdge(b);
      const int32_t lo = std::min(xa, xb), hi = std::max(xa, xb) - 1;
      if (hi < lo) {
        if (cl <= ch) *fullRows = false;
        continue;
      }
      if (*fullRows && cl <= ch) *fullRows = hi >= ch && lo <= cl;
      // The run emitter's single-span step, in line: the span through the
      // clip and the page's columns lengthens the run or starts one.
      const int32_t x0 = std::max(lo, cl), x1 = std::min(hi, ch);
      if (x1 < x0) continue;
      if (runs.rows > 0 && runs.x0 == x0 && runs.x1 == x1 && runs.top + runs.rows == r) {
        ++runs.rows;
        continue;
      }
      if ((st = runs.Flush())) break;
      runs.x0 = x0;
      runs.x1 = x1;
      runs.top = r;
      runs.rows = 1;
    }
  } else {
    for (int32_t r = r0; r < end; ++r) {
      const int32_t xa = cross(a), xb = cross(b);
      StepEdge(a);
      StepEdge(b);
      spans.clear();
      if (xa != xb) spans.push_back({std::min(xa, xb), std::max(xa, xb) - 1});
      if ((st = runs.Row(r, spans, false, fullRows))) break;
    }
  }
  active[0] = a;
  active[1] = b;
  return st;
}

// The edges begin to end that cross rows pa to pb, by the row where they
// enter (their first row, pa for those that begin above it): in `few` when
// at most eight cross them, else in `order`. The order of edges entering on
// one row does not matter: each row puts its crossings in order. Up to eight
// edges are put in place one by one (ties in edge order); more (round dots
// and arcs, whose sides come in opposite orders) are counted out by row.
const uint32_t* Stroker::OrderEdges(size_t begin, size_t end, int32_t pa, int32_t pb, uint32_t* few,
                                    size_t* count) {
  order.clear();
  *count = 0;
  if (pa > pb) return few;
  // Up to eight edges crossing the rows (segment bodies, joins, caps):
  // their keys and places side by side, each put in place as it comes.
  int32_t keys[8];
  size_t n = 0;
  size_t k = begin;
  for (; k < end; ++k) {
    const PolyEdge& e = edges[k];
    if (e.lastRow < pa || e.firstRow > pb) continue;
    if (n == 8) break;
    PlaceByKey(keys, few, &n, std::max(e.firstRow, pa) - pa, k);
  }
  if (k == end) {
    *count = n;
    return few;
  }
  for (k = begin; k < end; ++k)
    if (edges[k].lastRow >= pa && edges[k].firstRow <= pb) order.push_back(static_cast<uint32_t>(k));
  n = order.size();
  const auto key = [&](uint32_t i) { return std::max(edges[i].firstRow, pa) - pa; };
  const int64_t rows = static_cast<int64_t>(pb) - pa + 1;
  if (rows > 4096) {
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
    *count = n;
    return order.data();
  }
  rowCount.assign(static_cast<size_t>(rows) + 1, 0);
  for (uint32_t v : order) ++rowCount[static_cast<size_t>(key(v)) + 1];
  for (size_t i = 1; i < rowCount.size(); ++i) rowCount[i] += rowCount[i - 1];
  sorted.resize(n);
  for (uint32_t v : order) sorted[static_cast<size_t>(rowCount[static_cast<size_t>(key(v))]++)] = v;
  order.swap(sorted);
  *count = n;
  return order.data();
}

ImmdStatus Stroker::PaintPainted() {
  if (!merged) return PaintRegion(painted, &pc);
  if (painted.Empty()) return IMMD_OK;
  for (int32_t r = painted.top; r <= painted.bottom; ++r) {
    uint32_t cnt;
    const PixelSpan* s = painted.Row(r, &cnt);
    for (uint32_t i = 0; i < cnt; ++i)
      if (ImmdStatus st = AddRowSpan(s[i].x0, s[i].x1, r)) return st;
  }
  return IMMD_OK;
}

// --------------------------------------------------------- merged-span mode

ImmdStatus Stroker::RowRuns::FlushRun() {
  if (rows == 0) return IMMD_OK;
  const int32_t t = top, n = rows;
  rows = 0;
  if (s.merged) {
    for (int32_t r = t; r < t + n; ++r)
      if (ImmdStatus st = s.AddRowSpan(x0, x1, r)) return st;
    return IMMD_OK;
  }
  if (n == 1) return batch ? Wait(x0, x1, t) : s.pc.sinks->span(x0, x1, t, &s.pc);
  if (stacks) return addStackRectangle(x0, x1, t, t + n - 1, pending, &waiting, &known, &s.pc);
  if (ImmdStatus st = Drain()) return st;
  return s.pc.sinks->rect(x0, x1, t, t + n - 1, &s.pc);
}

ImmdStatus Stroker::RowRuns::Drain() {
  if (waiting == 0) return IMMD_OK;
  const uint32_t n = waiting;
  waiting = 0;
  return addHorizontalRunsOfRows(pending, n, &s.pc);
}

ImmdStatus Stroker::RowRuns::Finish() {
  if (ImmdStatus st = Flush()) return st;
  return Drain();
}

ImmdStatus Stroker::RowRuns::Emit(int32_t a, int32_t b, int32_t row, bool single) {
  a = std::max(a, 0);
  b = std::min(b, width - 1);
  if (b < a) return IMMD_OK;
  if (single && rows > 0 && x0 == a && x1 == b && top + rows == row) {
    ++rows;
    return IMMD_OK;
  }
  if (ImmdStatus st = Flush()) return st;
  if (single) {
    x0 = a;
    x1 = b;
    top = row;
    rows = 1;
    return IMMD_OK;
  }
  return Put(a, b, row);
}

ImmdStatus Stroker::RowRuns::Row(int32_t r, const std::vector<PixelSpan>& spans, bool clipRect, bool* fullRows) {
  if (clipRect && spans.size() == 1) {
    // One span through the one clip span (the common row).
    const PixelSpan c = s.clipRegion->spans[0];
    const int32_t cl = std::max(c.x0, 0), ch = std::min(c.x1, width - 1);
    const PixelSpan sp = spans[0];
    if (*fullRows && cl <= ch) *fullRows = sp.x1 >= ch && sp.x0 <= cl;
    const int32_t a = std::max(sp.x0, cl), b = std::min(sp.x1, ch);
    if (b < a) return IMMD_OK;
    if (rows > 0 && x0 == a && x1 == b && top + rows == r) {
      ++rows;
      return IMMD_OK;
    }
    if (ImmdStatus st = Flush()) return st;
    x0 = a;
    x1 = b;
    top = r;
    rows = 1;
    return IMMD_OK;
  }
  uint32_t nc;
  const PixelSpan* cs;
  if (clipRect) {
    nc = 1;
    cs = s.clipRegion->spans.data();
  } else {
    cs = s.clipRegion->Row(r, &nc);
  }
  const bool single = spans.size() == 1 && nc == 1;
  if (*fullRows) {
    // Every clip span of the row inside one of the polygon's spans.
    size_t a = 0;
    for (uint32_t c = 0; c < nc && *fullRows; ++c) {
      const int32_t lo = std::max(cs[c].x0, 0), hi = std::min(cs[c].x1, width - 1);
      if (hi < lo) continue;
      while (a < spans.size() && spans[a].x1 < hi) ++a;
      *fullRows = a < spans.size() && spans[a].x0 <= lo;
    }
  }
  uint32_t i = 0, j = 0;
  while (i < spans.size() && j < nc) {
    const int32_t lo = std::max(spans[i].x0, cs[j].x0), hi = std::min(spans[i].x1, cs[j].x1);
    if (lo <= hi) {
      if (ImmdStatus st = Emit(lo, hi, r, single)) return st;
    }
    if (spans[i].x1 < cs[j].x1) {
      ++i;
    } else {
      ++j;
    }
  }
  return IMMD_OK;
}

void* RowNodePool::Take(Heap& heap) {
  if (!heap.Admit()) return nullptr;
  if (!free_) {
    auto* chunk = static_cast<Node*>(heap.AllocPoolChunk(kChunkNodes * sizeof(Node)));
    if (!chunk) return nullptr;
    chunk->next = chunks_;
    chunks_ = chunk;
    bytes_ += kChunkNodes * sizeof(Node);
    for (size_t i = kChunkNodes - 1; i >= 1; --i) {
      chunk[i].next = free_;
      free_ = &chunk[i];
    }
  }
  Node* n = free_;
  free_ = n->next;
  std::memset(static_cast<void*>(n), 0, sizeof(Node));
  return n;
}

void RowNodePool::Give(void* node) {
  if (!node) return;
  Node* n = static_cast<Node*>(node);
  n->next = free_;
  free_ = n;
}

void RowNodePool::Release(size_t above) {
  if (bytes_ <= above) return;
  while (chunks_) {
    Node* c = chunks_;
    chunks_ = c->next;
    std::free(c);
  }
  free_ = nullptr;
  bytes_ = 0;
}

template <class T>
T* Stroker::NewRowNode() {
  static_assert(sizeof(T) <= sizeof(RowRecord) && std::is_trivially_copyable_v<T>);
  if (work) return static_cast<T*>(work->rowNodes.Take(e->heap));
  return e->heap.New<T>();
}

void Stroker::FreeRowNode(void* node) {
  if (work) {
    work->rowNodes.Give(node);
  } else {
    e->heap.Free(node);
  }
}

ImmdStatus Stroker::AddRowSpan(int32_t x0, int32_t x1, int32_t y) {
  if (x1 < x0 || x0 < 0 || x1 > 0xFFFF || y < 0) return IMMD_OK;
  // Find the row, or its place, from the last row used when that lies above.
  RowRecord* before = nullptr;
  RowRecord* r = (finger && finger->y <= y) ? finger : rows;
  while (r && r->y < y) {
    before = r;
    r = r->next;
  }
  if (!r || r->y != y) {
    RowRecord* row = NewRowNode<RowRecord>();
    if (!row) return IMMD_NO_MEMORY;
    RowSpan* span = NewRowNode<RowSpan>();
    if (!span) {
      FreeRowNode(row);
      return IMMD_NO_MEMORY;
    }
    span->x0 = static_cast<uint16_t>(x0);
    span->x1 = static_cast<uint16_t>(x1);
    row->first = span;
    row->y = y;
    row->count = 1;
    if (before) {
      row->next = before->next;
      before->next = row;
    } else {
      row->next = rows;
      rows = row;
    }
    finger = row;
    return IMMD_OK;
  }
  finger = r;
  // Merge: every span overlapping or touching [x0, x1] joins the new one.
  RowSpan** link = &r->first;
  while (*link && static_cast<int32_t>((*link)->x1) + 1 < x0) link = &(*link)->next;
  RowSpan* s = *link;
  if (!s || static_cast<int32_t>(s->x0) > x1 + 1) {
    RowSpan* span = NewRowNode<RowSpan>();
    if (!span) return IMMD_NO_MEMORY;
    span->x0 = static_cast<uint16_t>(x0);
    span->x1 = static_cast<uint16_t>(x1);
    span->next = s;
    *link = span;
    ++r->count;
    return IMMD_OK;
  }
  s->x0 = static_cast<uint16_t>(std::min<int32_t>(s->x0, x0));
  int32_t hi = std::max<int32_t>(s->x1, x1);
  RowSpan* t = s->next;
  while (t && static_cast<int32_t>(t->x0) <= hi + 1) {
    hi = std::max<int32_t>(hi, t->x1);
    RowSpan* dead = t;
    t = t->next;
    FreeRowNode(dead);
    --r->count;
  }
  s->x1 = static_cast<uint16_t>(hi);
  s->next = t;
  return IMMD_OK;
}

void Stroker::DiscardRowSpans() {
  while (rows) {
    RowRecord* r = rows;
    rows = r->next;
    while (r->first) {
      RowSpan* s = r->first;
      r->first = s->next;
      FreeRowNode(s);
    }
    FreeRowNode(r);
  }
  finger = nullptr;
}

ImmdStatus Stroker::FlushRowSpans() {
  if (const PaintHooks* hooks = e->paintHooks) {
    // The engine takes the merged spans row by row, then flushes.
    ImmdStatus st = IMMD_OK;
    for (RowRecord* r = rows; r && !st; r = r->next)
      for (RowSpan* sp = r->first; sp && !st; sp = sp->next) st = hooks->mergedSpan(sp->x0, sp->x1, r->y, &pc);
    DiscardRowSpans();
    if (!st) st = hooks->finish(e, &pc);
    else hooks->abandon(e, &pc);
    return st;
  }
  Heap& heap = e->heap;
  const int32_t H = pc.bandHeight;
  ImmdStatus st = IMMD_OK;
  finger = nullptr;
  while (rows && st == IMMD_OK) {
    const int32_t band = rows->y / H;
    CBandRecord* rec = nullptr;
    if (band < pc.bandCount && band < pc.bands->recordCount) {
      rec = pc.bands->GetRecord(band);
      if (!rec->list && pc.createLists) st = rec->CreateList(heap, static_cast<uint16_t>(band), &pc);
      if (!rec->list) rec = nullptr;
    }
    HorizontalRunBuffer* buf = nullptr;
    auto append = [&]() -> ImmdStatus {
      if (!buf) return IMMD_OK;
      ImmdStatus s2 = rec->EmitFillState(heap, &pc);
      if (!s2) {
        rec->UpdateMonoFlag(&pc);
        s2 = BuildLset(heap, rec->list, buf);
      }
      if (s2) heap.Free(buf);
      buf = nullptr;
      return s2;
    };
    while (st == IMMD_OK && rows && rows->y / H == band) {
      RowRecord* r = rows;
      while (r->first) {
        RowSpan* s = r->first;
        r->first = s->next;
        if (rec && st == IMMD_OK) {
          if (!buf) {
            buf = static_cast<HorizontalRunBuffer*>(heap.Alloc(sizeof(HorizontalRunBuffer)));
            if (!buf) st = IMMD_NO_MEMORY;
          }
          if (buf) {
            buf->shortFlag = 0;
            buf->runs[buf->count++] = LsetRun{static_cast<uint16_t>(r->y - rec->topRow), s->x0,
                                              static_cast<uint16_t>(s->x1 - s->x0 + 1)};
            if (buf->count == 64) st = append();
          }
        }
        FreeRowNode(s);
      }
      rows = r->next;
      FreeRowNode(r);
    }
    if (st == IMMD_OK && buf) st = append();
    if (buf) heap.Free(buf);
  }
  DiscardRowSpans();
  return st;
}

// ------------------------------------------------------------------ entry

ImmdStatus IMMDStroke(ImmdEngine* e) {
  if (!e || !e->page) return IMMD_BAD_ARGUMENT;
  ImmdGState& g = *Top(e);
  ImmdPaintContext& pc = e->page->ctx;
  auto consume = [&]() {
    if (g.sealed) {
      g.sealed = 0;
    } else {
      EmptyPath(e);
    }
  };
  if (PathEmpty(e)) {
    g.sealed = 0;
    return IMMD_OK;
  }
  if (ClipEmpty(g.clip)) {
    consume();
    return IMMD_OK;
  }
  const PaintHooks* hooks = e->paintHooks;
  const bool white = hooks ? hooks->whitePaint(e, g) : StrokeWhitePaint(g);
  const bool touched = hooks ? hooks->pageTouched(e) : pc.touchedFirst <= pc.touchedLast;
  if (white && !touched) {
    consume();
    return IMMD_OK;
  }
  pc.createLists = white ? 0 : 1;
  ImmdStatus st = IMMD_OK;
  try {
    Stroker s(e);
    if (hooks) {
      bool merged = false;
      st = hooks->prepare(e, g, &pc, true, &merged);
      s.merged = merged;
    } else {
      setPaintForFill(g, &pc, g.rop);
      // Merged spans for the inverting operations as asked, and for any
      // operation that inverts once reduced (0x69 without a source): painted
      // run by run, the pieces' overlaps would be inverted twice.
      s.merged = MergedRop(g.rop) || !RepeatableRop(pc.rop) || pc.alphaMode == 1;
    }
    // Pieces of curves are painted as the union of their pixels where that
    // is what painting them one after the other gives: merged spans, or an
    // opaque operation that leaves a pixel it has painted as it is.
    s.setAllowed = !hooks && (s.merged || (pc.alphaMode == 0 && RepeatableRop(pc.rop)));
    if (!st && pc.rop != 0xAA && pc.orientation != -1) st = s.StrokePath();
    if (st) {
      // What was gathered for a merged paint is dropped with the failed stroke.
      s.DiscardRowSpans();
      if (hooks) hooks->abandon(e, &pc);
      EmptyPath(e);
      resetBandMergeState(&pc);
      return st;
    }
    consume();
    if (s.merged) {
      st = s.FlushRowSpans();
    } else if (hooks) {
      st = hooks->finish(e, &pc);
    } else {
      st = flushBandRuns(&pc);
      if (!st) st = flushVerticalRuns(&pc);
      if (!st) st = flushBandRectangles(&pc);
    }
  } catch (const std::bad_alloc&) {
    if (hooks) hooks->abandon(e, &pc);
    EmptyPath(e);
    st = IMMD_NO_MEMORY;
  }
  resetBandMergeState(&pc);
  return st;
}

}  // namespace immd
