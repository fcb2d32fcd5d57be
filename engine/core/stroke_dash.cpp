// Dash patterns along stroked outlines, and the curves of a stroked path
// (cubics subdivided until flat, arc pieces stepped by forward differences)
// fed to the straight-segment stroker.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>

#include "engine/core/internal.h"
#include "engine/core/path.h"
#include "engine/core/stroke.h"

namespace immd {

namespace {

inline int64_t Round16(double v) { return RoundWhole(v * 65536.0); }
inline int32_t Trunc16(double v) { return static_cast<int32_t>(v * 65536.0); }
inline double Unfix64(int64_t v) { return static_cast<double>(v) / 65536.0; }

}  // namespace

// ------------------------------------------------------------------ dashes

ImmdStatus Stroker::DashPieceDraw(const SegmentOutline& o, double x0, double y0, double x1, double y1, int caps) {
  SegmentOutline piece = o;
  piece.p0x = x0;
  piece.p0y = y0;
  piece.p1x = x1;
  piece.p1y = y1;
  if (ImmdStatus st = Quad(piece)) return st;
  if (piece.thin) {
    if (ImmdStatus st = ThinCorner(piece)) return st;
  }
  if (caps == 0 || caps == 2) {
    if (ImmdStatus st = Cap(piece, 0)) return st;
  }
  if (caps == 1 || caps == 2) {
    if (ImmdStatus st = Cap(piece, 1)) return st;
  }
  return IMMD_OK;
}

namespace {

// The cursor walk of one segment of length L (16.16 integers or floats):
// hands every piece (its start and length along the segment, whether it is
// on, its cap code) to emit and leaves the cursor at the segment's end. Whole
// pattern cycles outside [skipFrom, skipTo] are passed over at once.
template <class T, class E, class F>
ImmdStatus WalkCursor(Stroker& k, T L, const E* elems, T cycle, T skipFrom, T skipTo, F&& emit) {
  const uint32_t count = k.dashCount;
  const bool odd = (count & 1) != 0;
  T rem;
  if constexpr (std::is_same_v<T, int64_t>) {
    rem = k.dashRemFixed;
  } else {
    rem = k.dashRem;
  }
  if (rem <= 0 && k.dashIndex >= count) {
    k.dashIndex = 0;
    k.dashOn = 1;
    rem = 0;
  }
  T item;
  if (rem == 0) {
    item = static_cast<T>(elems[k.dashIndex]);
    ++k.dashIndex;
  } else {
    item = rem;
  }
  int16_t on = k.dashOn;
  int32_t m = k.capCode;
  if (on && k.dashIndex == count && m != 0) m = m == 2 ? 0 : 3;
  T pos = 0;
  // Where the cycle under way began: in floating point a position so far out
  // that adding the pattern's lengths leaves it where it is walks every
  // later cycle's pieces in the same place.
  T cycleStart = pos;
  bool wholeCycle = false;  // cycleStart is a cycle's beginning
  ImmdStatus st = IMMD_OK;
  auto piece = [&](T t, int16_t drawn, int32_t caps) {
    if (st == IMMD_OK) st = emit(pos, t, drawn, caps);
  };
  for (;;) {
    const T t = std::min(L, item);
    if (L == item) {
      if (on && k.closing) m = (m == 1 || m == 3) ? 3 : 0;
      piece(t, on, m);
      if (k.dashIndex == count) {
        if (!on) {
          k.joinFlag = 0;
          k.capCode = 2;
        } else {
          k.joinFlag = 1;
          k.capCode = 1;
        }
        k.dashIndex = 0;
        on = 1;
      } else {
        if (!on) {
          k.joinFlag = 0;
          k.capCode = 2;
        } else {
          k.capCode = 3;
          k.joinFlag = k.closing;
        }
        on = on ? 0 : 1;
      }
      rem = 0;
      break;
    }
    if (L < item) {
      if (!on) {
        k.joinFlag = 0;
        k.capCode = 3;
      } else {
        m = (m == 1 || m == 3) ? 3 : 0;
        k.joinFlag = 1;
        k.capCode = 1;
      }
      piece(t, on, m);
      rem = item - L;
      break;
    }
    piece(t, on, m);
    L -= item;
    pos += item;
    if (k.dashIndex == count) {
      k.dashIndex = 0;
      on = 1;
      // The cursor is the same after every whole cycle. A whole cycle
      // walked without moving (a position past the precision of its
      // lengths) draws each later cycle's pieces as it drew its own, in the
      // same place: those cycles are passed over and the position stays.
      if (cycle > 0 && L > cycle) {
        T n = 0;
        const bool still = !std::is_same_v<T, int64_t> && wholeCycle && pos == cycleStart;
        if (k.covered || st != IMMD_OK || pos >= skipTo || still) {
          n = L / cycle - 1;
        } else if (pos + cycle <= skipFrom) {
          n = (skipFrom - pos) / cycle;
        }
        if constexpr (!std::is_same_v<T, int64_t>) n = std::floor(n);
        if (n > 0) {
          L -= n * cycle;
          if (!still) pos += n * cycle;
        }
      }
      cycleStart = pos;
      wholeCycle = true;
    } else {
      on = on ? 0 : 1;
    }
    item = static_cast<T>(elems[k.dashIndex]);
    ++k.dashIndex;
    if (on) m = k.dashIndex == count ? 0 : ((odd && k.dashIndex == 1) ? 1 : 2);
  }
  k.dashOn = on;
  if constexpr (std::is_same_v<T, int64_t>) {
    k.dashRemFixed = rem;
    k.dashRem = static_cast<double>(rem) / 65536.0;
  } else {
    k.dashRem = rem;
    // In 16.16 units for a later walk in fixed point. A remainder past what
    // those hold (a dash length far beyond any page) is held at 2^62, longer
    // than any segment that walk takes; no number gives 0.
    const double fixed = rem * 65536.0;
    constexpr int64_t kMost = int64_t(1) << 62;
    k.dashRemFixed = fixed >= 0x1p62 ? kMost : fixed <= -0x1p62 ? -kMost : fixed == fixed ? static_cast<int64_t>(fixed) : 0;
  }
  return st;
}

}  // namespace

// A pattern whose whole cycle is shorter than an eighth of a pixel on this
// segment cannot show its gaps: the segment is drawn as one piece when the
// pattern has any length on, and the cursor walks on without drawing.
ImmdStatus Stroker::FinePattern(const SegmentOutline& o) {
  bool anyOn = false;
  for (uint32_t i = 0; i < g.dashCount; i += 2) anyOn = anyOn || g.dash[i] > 0;
  if (!anyOn) return IMMD_OK;
  if (ImmdStatus st = Quad(o)) return st;
  if (o.thin) return ThinCorner(o);
  return IMMD_OK;
}

namespace {

// A segment's length in pen space, in 16.16 units, when the fixed-point walk
// can hold it: a singular or nearly singular pen matrix gives no length (or
// one past any position on the page), and such a segment draws nothing, as
// in the floating-point walk.
bool PenLength(double v, int64_t* L) {
  if (!(v >= 0 && v < 0x1p52)) return false;
  *L = static_cast<int64_t>(v);
  return true;
}

}  // namespace

namespace {

// The values of u for which p + u d meets a convex set, narrowed by one
// side of it at a time: w . (p + u d) <= c.
struct Stretch {
  double lo = -HUGE_VAL, hi = HUGE_VAL;
  bool Empty() const { return !(lo <= hi); }
  void SetEmpty() {
    lo = HUGE_VAL;
    hi = -HUGE_VAL;
  }
  void Below(double wp, double wd, double c) {
    if (wd > 0) {
      hi = std::min(hi, (c - wp) / wd);
    } else if (wd < 0) {
      lo = std::max(lo, (c - wp) / wd);
    } else if (wp > c) {
      SetEmpty();
    }
  }
  void Within(double lower, double upper) {
    lo = std::max(lo, lower);
    hi = std::min(hi, upper);
  }
  // The smallest stretch holding both.
  void Join(const Stretch& o) {
    if (o.Empty()) return;
    if (Empty()) {
      *this = o;
      return;
    }
    lo = std::min(lo, o.lo);
    hi = std::max(hi, o.hi);
  }
};

}  // namespace

bool Stroker::PieceReach(const SegmentOutline& o, double slack, double* u0, double* u1) {
  if (!wide || !clipRegion || clipRegion->Empty()) return false;
  const double px = o.p0x, py = o.p0y, dx = o.p1x - o.p0x, dy = o.p1y - o.p0y, nx = o.nx, ny = o.ny;
  const double scale = std::max({std::fabs(px), std::fabs(py), std::fabs(dx), std::fabs(dy), std::fabs(nx),
                                 std::fabs(ny), std::fabs(clipBox[0]), std::fabs(clipBox[1]), std::fabs(clipBox[2]),
                                 std::fabs(clipBox[3]), 1.0});
  if (!std::isfinite(scale) || !std::isfinite(slack) || !(slack >= 0)) return false;
  // Everything a piece paints lies in the clip's box; the box is grown by
  // what the polygons' cuts and roundings add (two pixels and some), by the
  // distance of the pieces' ends from their places, and by the rounding of
  // the arithmetic here.
  const double eps = 1e-12 * scale;
  const double grow = 3 + slack + eps;
  const double bx0 = clipBox[0] - grow, bx1 = clipBox[1] + grow, by0 = clipBox[2] - grow, by1 = clipBox[3] + grow;
  Stretch reach;
  reach.SetEmpty();
  // Bodies (and square caps): the piece from u = a to b is the
  // parallelogram p + u d + s n, a <= u <= b, |s| <= 1. A square cap adds
  // the end's side moved by e = alpha d + beta n: all within |s| <= 1 +
  // |beta|, and within |alpha| of the piece along d.
  {
    const double dlen = std::hypot(dx, dy), nlen = std::hypot(nx, ny);
    const double det = dx * ny - dy * nx;
    if (!(std::fabs(det) > 1e-9 * dlen * nlen) || !std::isfinite(det)) return false;
    double alpha = 0, beta = 0;
    if (g.lineCap == 2) {
      double ex = -ny, ey = nx;
      if (ex * dx + ey * dy < 0) {
        ex = -ex;
        ey = -ey;
      }
      alpha = (ex * ny - ey * nx) / det;
      beta = (dx * ey - dy * ex) / det;
    }
    // The grown box's corners in (u, s), in order around it.
    const double cxs[4] = {bx0, bx1, bx1, bx0}, cys[4] = {by0, by0, by1, by1};
    double cu[4], cs[4], qmax = 0;
    for (int i = 0; i < 4; ++i) {
      const double qx = cxs[i] - px, qy = cys[i] - py;
      qmax = std::max({qmax, std::fabs(qx), std::fabs(qy)});
      cu[i] = (qx * ny - qy * nx) / det;
      cs[i] = (dx * qy - dy * qx) / det;
      if (!std::isfinite(cu[i]) || !std::isfinite(cs[i])) return false;
    }
    // The rounding of the solutions (a few units in the last place of the
    // products before the division).
    const double errU = 1e-13 * qmax * nlen / std::fabs(det), errS = 1e-13 * qmax * dlen / std::fabs(det);
    const double S = 1 + std::fabs(beta) * (1 + 1e-12) + errS + 1e-12;
    Stretch body;
    body.SetEmpty();
    auto take = [&](double u) {
      body.lo = std::min(body.lo, u);
      body.hi = std::max(body.hi, u);
    };
    for (int i = 0; i < 4; ++i) {
      const int j = (i + 1) % 4;
      if (std::fabs(cs[i]) <= S) take(cu[i]);
      for (double level : {-S, S}) {
        if ((cs[i] - level) * (cs[j] - level) < 0) take(cu[i] + (cu[j] - cu[i]) * (level - cs[i]) / (cs[j] - cs[i]));
      }
    }
    if (!body.Empty()) {
      const double widen = std::fabs(alpha) * (1 + 1e-12) + errU;
      body.lo -= widen;
      body.hi += widen;
      reach.Join(body);
    }
  }
  // Round caps: the dots at the pieces' ends.
  if (g.lineCap == 1) {
    Stretch dots;
    dots.SetEmpty();
    if (circle) {
      // A table's dot lies within its widest half row and its top of the
      // centre.
      const double R = std::max(circle->widest, circle->top) / 16.0 + 1;
      Stretch near;
      near.Below(px, dx, bx1 + R);
      near.Below(-px, -dx, -(bx0 - R));
      near.Below(py, dy, by1 + R);
      near.Below(-py, -dy, -(by0 - R));
      dots.Join(near);
    } else {
      const double h = halfWidth;
      const double a = m.a, b = m.b, c = m.c, d = m.d;
      const double ex = h * std::sqrt(a * a + c * c), ey = h * std::sqrt(b * b + d * d);
      // Only dots far wider than the page need more than the pen's reach
      // (which the walk already keeps to).
      if (!(1.8 * std::max(ex, ey) > 16384.0)) return false;
      const int32_t count = DotVertices();
      if (count > 0) {
        // The dots whose pen ellipse (through the inverse matrix) holds every
        // corner of the clip's box grown by one are drawn as that box: a
        // corner within h' of the centre in pen space, h' covering the
        // centre's distance from its place and the rounding.
        const double i0 = m.inv[0], i1 = m.inv[1], i2 = m.inv[2], i3 = m.inv[3];
        const double inorm = std::sqrt(i0 * i0 + i1 * i1 + i2 * i2 + i3 * i3);
        const double hh = h * (1 + 1e-12) + inorm * (1.5 * (slack + eps) + 1e-12 * scale);
        const double wx = i0 * dx + i2 * dy, wy = i1 * dx + i3 * dy, ww = wx * wx + wy * wy;
        Stretch all;
        for (int i = 0; i < 4 && !all.Empty(); ++i) {
          const double X = clipBox[i & 1] + ((i & 1) ? 1 : -1) - px, Y = clipBox[2 + (i >> 1)] + ((i >> 1) ? 1 : -1) - py;
          const double ax = i0 * X + i2 * Y, ay = i1 * X + i3 * Y;
          if (!(ww > 0)) {
            if (!(ax * ax + ay * ay <= hh * hh)) all.SetEmpty();
            continue;
          }
          const double cross = ax * wy - ay * wx, disc = ww * hh * hh - cross * cross;
          if (!(disc >= 0)) {
            all.SetEmpty();
            continue;
          }
          const double mid = (ax * wx + ay * wy) / ww, half = std::sqrt(disc) / ww;
          const double err = 1e-7 * hh / std::sqrt(ww) + 1e-12 * std::fabs(mid);
          all.Within(mid - half - err, mid + half + err);
        }
        dots.Join(all);
        // The dots whose polygon (vertices v_k about the centre) reaches the
        // grown box: the centre lies in the box less the polygon, a convex
        // set bounded by the box's sides and the polygon's edges, each side
        // a direction w with w . centre <= the box's reach along w plus the
        // polygon's reach along -w.
        const double key[6] = {h, a, b, c, d, static_cast<double>(count)};
        if (!std::equal(key, key + 6, dotSidesOf)) {
          std::vector<double>& v = poly;
          v.resize(2 * static_cast<size_t>(count));
          double rmax = 0;
          for (int32_t k = 0; k < count; ++k) {
            const double ux = h * dotTrig[2 * k], uy = h * dotTrig[2 * k + 1];
            v[2 * k] = a * ux + c * uy;
            v[2 * k + 1] = b * ux + d * uy;
            rmax = std::max({rmax, std::fabs(v[2 * k]), std::fabs(v[2 * k + 1])});
          }
          dotSides.clear();
          auto side = [&](double w0, double w1) {
            const double len = std::hypot(w0, w1);
            if (!(len > 0) || !std::isfinite(len)) return;
            w0 /= len;
            w1 /= len;
            double pen = -HUGE_VAL;
            for (int32_t k = 0; k < count; ++k) pen = std::max(pen, -(w0 * v[2 * k] + w1 * v[2 * k + 1]));
            dotSides.push_back({w0, w1, pen});
          };
          side(1, 0);
          side(-1, 0);
          side(0, 1);
          side(0, -1);
          for (int32_t k = 0; k < count; ++k) {
            const int32_t j = (k + 1) % count;
            const double ex2 = v[2 * j] - v[2 * k], ey2 = v[2 * j + 1] - v[2 * k + 1];
            side(ey2, -ex2);
            side(-ey2, ex2);
          }
          dotSidesMax = rmax;
          std::copy(key, key + 6, dotSidesOf);
        }
        const double tol = 1e-12 * (scale + dotSidesMax) + eps;
        Stretch in;
        for (const DotSide& sd : dotSides) {
          if (in.Empty()) break;
          const double box = sd.w0 * (sd.w0 > 0 ? bx1 : bx0) + sd.w1 * (sd.w1 > 0 ? by1 : by0);
          in.Below(sd.w0 * px + sd.w1 * py, sd.w0 * dx + sd.w1 * dy, box + sd.pen + tol);
        }
        if (!in.Empty()) {
          in.lo -= 1e-12 * (1 + std::fabs(in.lo));
          in.hi += 1e-12 * (1 + std::fabs(in.hi));
        }
        dots.Join(in);
      }
    }
    reach.Join(dots);
  }
  if (reach.Empty()) {
    *u0 = 1;
    *u1 = 0;
    return true;
  }
  if (std::isnan(reach.lo) || std::isnan(reach.hi) || (!std::isfinite(reach.lo) && !std::isfinite(reach.hi)))
    return false;
  *u0 = reach.lo - 1e-12 * (1 + std::fabs(reach.lo));
  *u1 = reach.hi + 1e-12 * (1 + std::fabs(reach.hi));
  return true;
}

// The most dash pieces one segment walks. Pieces shorter than an eighth of a
// device pixel take the fine pattern instead, and the walk keeps to the
// stretch that can paint, so a page needs far fewer; a segment that would
// walk more (its visible stretch not found, a pattern of tiny lengths over
// a segment reaching far off the page) is refused rather than walked for
// minutes.
constexpr uint64_t kMostDashPieces = uint64_t{1} << 22;

ImmdStatus Stroker::DashWalk(const SegmentOutline& o) {
  uint64_t walked = 0;
  const double dx = o.p1x - o.p0x, dy = o.p1y - o.p0y;
  const bool fixed = o.mode == 0 && g.dashFixed;
  pieces.clear();
  // The stretch of the segment whose pieces can reach the clip: the clip
  // box projected on the segment, widened by what a cap adds along it.
  double u0 = 0, u1 = 1;
  const double dd = dx * dx + dy * dy;
  if (dd > 0) {
    const double capReach = (wide && g.lineCap != 0)
                                ? std::max({std::fabs(ext[0]), std::fabs(ext[1]), std::fabs(ext[2]), std::fabs(ext[3])})
                                : 0.0;
    u0 = 1e300;
    u1 = -1e300;
    for (int i = 0; i < 4; ++i) {
      const double cx = clipBox[i & 1] - o.p0x, cy = clipBox[2 + (i >> 1)] - o.p0y;
      const double u = (cx * dx + cy * dy) / dd;
      u0 = std::min(u0, u);
      u1 = std::max(u1, u);
    }
    // A body reaches along the segment as far as the pen's offset does
    // (a sheared pen's offset is not square to the segment), and a square
    // cap as far again: twice the offset's length bounds both.
    const double reach = (capReach + (wide ? 2 * std::hypot(o.nx, o.ny) : 0.0) + 2.0) / std::sqrt(dd);
    u0 -= reach;
    u1 += reach;
    // In user space the pen is a circle: everything a piece paints lies
    // within its radius of the line (times the square root of 2 for square
    // caps, whose corners stick out furthest; plus two device pixels). A cap
    // reaches along the line only as far as that radius allows at the clip's
    // distance from the line, so a huge or sheared pen passing beside the clip
    // walks no pieces that cannot touch it. Positions along the segment are
    // the same fractions in both spaces.
    const double a = m.a, b = m.b, c = m.c, d = m.d, det = a * d - b * c;
    const double p = a * a + b * b, q = c * c + d * d, s = a * c + b * d;
    const double stretch = std::sqrt((p + q) / 2 + std::sqrt((p - q) * (p - q) / 4 + s * s));
    const double radius = (wide ? std::fabs(halfWidth) * (g.lineCap == 2 ? std::sqrt(2.0) : 1.0) : 0.0) +
                          2.0 * stretch / std::fabs(det);
    const double ux = (d * dx - c * dy) / det, uy = (a * dy - b * dx) / det;
    const double udd = ux * ux + uy * uy;
    if (udd > 0 && std::isfinite(udd) && std::isfinite(radius)) {
      const double ulen = std::sqrt(udd);
      double v0 = 1e300, v1 = -1e300, nearest = 1e300, farthest = -1e300;
      for (int i = 0; i < 4; ++i) {
        const double X = clipBox[i & 1] - o.p0x, Y = clipBox[2 + (i >> 1)] - o.p0y;
        const double qx = (d * X - c * Y) / det, qy = (a * Y - b * X) / det;
        const double v = (qx * ux + qy * uy) / udd;
        v0 = std::min(v0, v);
        v1 = std::max(v1, v);
        const double side = (qx * uy - qy * ux) / ulen;
        nearest = std::min(nearest, side);
        farthest = std::max(farthest, side);
      }
      const double across = (nearest <= 0 && farthest >= 0) ? 0.0 : std::min(std::fabs(nearest), std::fabs(farthest));
      if (std::isfinite(v0) && std::isfinite(v1) && std::isfinite(across)) {
        if (across > radius) {
          u0 = 1e300;  // no piece or cap can reach the clip
          u1 = -1e300;
        } else {
          const double along = std::sqrt(radius * radius - across * across) / ulen;
          u0 = std::max(u0, v0 - along);
          u1 = std::min(u1, v1 + along);
        }
      }
    }
  }
  // A walk sure to pass its bound before any of its pieces could cover the
  // clip (which ends a walk's drawing) is refused before it draws: it drew
  // its first 2^22 pieces, each of them perhaps over every row of the clip,
  // only to be refused. Sure: whole cycles of the pattern within the
  // stretch walked hold more pieces than the bound, and no piece reaches
  // across the clip (the pen's extent across the segment, square caps'
  // corners and a margin included, is short of the clip's).
  const auto surelyRefused = [&](double from, double to, double cycle) {
    if (covered || !(cycle > 0) || !(to > from) || g.dashCount == 0 || !(dd > 0)) return false;
    const double cycles = std::floor((to - from) / cycle) - 2;
    if (!(cycles * g.dashCount > static_cast<double>(kMostDashPieces))) return false;
    const double len = std::sqrt(dd), nx = -dy / len, ny = dx / len;
    const double across = 2 * std::sqrt(2.0) * std::fabs(halfWidth) *
                              std::hypot(m.a * nx + m.b * ny, m.c * nx + m.d * ny) + 4.0;
    const double clip = (clipBox[1] - clipBox[0]) * std::fabs(nx) + (clipBox[3] - clipBox[2]) * std::fabs(ny);
    return std::isfinite(across) && across < clip;
  };
  const bool backward = o.p1x < o.p0x;
  if (fixed) {
    const int64_t DX = Round16(dx), DY = Round16(dy);
    int64_t L, sx, sy;
    auto steps = [&]() {
      sx = DX == 0 ? 0 : (L ? static_cast<int64_t>(std::trunc(static_cast<double>(DX) / static_cast<double>(L) * 65536.0)) : -1);
      sy = DY == 0 ? 0 : (L ? static_cast<int64_t>(std::trunc(static_cast<double>(DY) / static_cast<double>(L) * 65536.0)) : -1);
    };
    if (m.cls == 0) {
      const double Gx = m.metric[0], Gxy = m.metric[1], Gy = m.metric[2];
      const double fx = static_cast<double>(DX), fy = static_cast<double>(DY);
      if (!PenLength(std::sqrt(Gx * fx * fx - 2 * Gxy * fx * fy + Gy * fy * fy) / std::fabs(m.det), &L)) return IMMD_OK;
      steps();
    } else if (m.unitOrtho) {
      if (DX == 0 || DY == 0) {
        L = std::llabs(DX) + std::llabs(DY);
        sx = DX > 0 ? 0x10000 : (DX < 0 ? -0x10000 : 0);
        sy = DY > 0 ? 0x10000 : (DY < 0 ? -0x10000 : 0);
      } else {
        L = fixedVectorLength(static_cast<int32_t>(DX), static_cast<int32_t>(DY));
        steps();
      }
    } else if (DX == 0 || DY == 0) {
      const double entry = DY == 0 ? (m.cls == 1 ? m.a : m.c) : (m.cls == 1 ? m.d : m.b);
      const double ae = std::fabs(entry);
      if (!PenLength(std::fabs(static_cast<double>(DX + DY) / ae), &L)) return IMMD_OK;
      const int64_t sv = static_cast<int64_t>(ae * 65536.0);
      sx = DX > 0 ? sv : (DX < 0 ? -sv : 0);
      sy = DY > 0 ? sv : (DY < 0 ? -sv : 0);
    } else {
      const double Gx = m.metric[0], Gy = m.metric[2];
      const double fx = static_cast<double>(DX), fy = static_cast<double>(DY);
      if (!PenLength(std::sqrt(Gx * fx * fx + Gy * fy * fy) / std::fabs(m.det), &L)) return IMMD_OK;
      steps();
    }
    int64_t cycle = 0;
    for (uint32_t i = 0; i < g.dashCount; ++i) cycle += g.dashFixed[i];
    const double Lf = static_cast<double>(L);
    {
      // Where the stretch of the pieces that can paint is shown, it takes
      // the place of the bounds above. A piece's end lies within L / 2^32
      // pixels (the step's truncation) and a few 16.16 units of its place on
      // the segment.
      double w0, w1;
      if (PieceReach(o, Lf / 4294967296.0 + 4.0 / 65536.0, &w0, &w1)) {
        u0 = w0;
        u1 = w1;
      }
    }
    const bool fine = Lf > 0 && static_cast<double>(cycle) / Lf * std::sqrt(dd) < 0.125;
    if (fine) {
      if (ImmdStatus st = FinePattern(o)) return st;
    }
    const int64_t from = fine ? L : static_cast<int64_t>(std::max(0.0, std::min(Lf, u0 * Lf)));
    const int64_t to = (fine || u1 < u0) ? 0 : static_cast<int64_t>(std::max(0.0, std::min(Lf, u1 * Lf))) + 1;
    if (surelyRefused(static_cast<double>(from), static_cast<double>(to), static_cast<double>(cycle)))
      return IMMD_BAD_ARGUMENT;
    const int64_t P0X = Round16(o.p0x), P0Y = Round16(o.p0y), P1X = Round16(o.p1x), P1Y = Round16(o.p1y);
    // Forward pieces are measured from P0, backward ones from P1.
    auto at = [&](int64_t t, int64_t* x, int64_t* y) {
      if (backward) {
        *x = P1X - ((sx * (L - t)) >> 16);
        *y = P1Y - ((sy * (L - t)) >> 16);
      } else {
        *x = P0X + ((sx * t) >> 16);
        *y = P0Y + ((sy * t) >> 16);
      }
    };
    return WalkCursor<int64_t, int32_t>(*this, L, g.dashFixed, cycle, from, to,
                                        [&](int64_t start, int64_t t, int16_t on, int32_t caps) -> ImmdStatus {
                                          if (++walked > kMostDashPieces) return IMMD_BAD_ARGUMENT;
                                          if (work) ++work->dashPiecesWalked;
                                          if (recordPieces) pieces.push_back({0, t, on, static_cast<int16_t>(caps)});
                                          if (!on || covered || fine) return IMMD_OK;
                                          int64_t ax, ay, bx, by;
                                          at(start, &ax, &ay);
                                          at(start + t, &bx, &by);
                                          return DashPieceDraw(o, Unfix64(ax), Unfix64(ay), Unfix64(bx), Unfix64(by),
                                                               caps);
                                        });
  }
  // Float twin.
  double L;
  if (m.cls == 0) {
    const double Gx = m.metric[0], Gxy = m.metric[1], Gy = m.metric[2];
    L = std::sqrt(Gx * dx * dx - 2 * Gxy * dx * dy + Gy * dy * dy) / std::fabs(m.det);
  } else if (m.unitOrtho) {
    L = std::sqrt(dx * dx + dy * dy);
  } else if (dx == 0 || dy == 0) {
    const double entry = dy == 0 ? (m.cls == 1 ? m.a : m.c) : (m.cls == 1 ? m.d : m.b);
    L = std::fabs((dx + dy) / entry);
  } else {
    L = std::sqrt(m.metric[0] * dx * dx + m.metric[2] * dy * dy) / std::fabs(m.det);
  }
  if (!std::isfinite(L)) return IMMD_OK;
  const double sx = L > 0 ? dx / L : 0, sy = L > 0 ? dy / L : 0;
  double cycle = 0;
  for (uint32_t i = 0; i < g.dashCount; ++i) cycle += g.dash[i];
  {
    // Where the stretch of the pieces that can paint is shown, it takes the
    // place of the bounds above. A piece's end lies within the rounding of
    // its place on the segment.
    double w0, w1;
    const double far = std::fabs(o.p0x) + std::fabs(o.p0y) + std::fabs(o.p1x) + std::fabs(o.p1y);
    if (PieceReach(o, 1e-14 * far + 1e-9, &w0, &w1)) {
      u0 = w0;
      u1 = w1;
    }
  }
  const bool fine = L > 0 && cycle / L * std::sqrt(dd) < 0.125;
  if (fine) {
    if (ImmdStatus st = FinePattern(o)) return st;
  }
  const double from = fine ? L : std::max(0.0, std::min(L, u0 * L));
  const double to = (fine || u1 < u0) ? 0 : std::max(0.0, std::min(L, u1 * L)) + 1;
  // (Only where every cycle moves the walk's position: one that does not
  // ends the walk's drawing too.)
  if (cycle > to * 1e-12 && surelyRefused(from, to, cycle)) return IMMD_BAD_ARGUMENT;
  auto at = [&](double t, double* x, double* y) {
    if (backward) {
      *x = o.p1x - sx * (L - t);
      *y = o.p1y - sy * (L - t);
    } else {
      *x = o.p0x + sx * t;
      *y = o.p0y + sy * t;
    }
  };
  return WalkCursor<double, float>(*this, L, g.dash, cycle, from, to,
                                   [&](double start, double t, int16_t on, int32_t caps) -> ImmdStatus {
                                     if (++walked > kMostDashPieces) return IMMD_BAD_ARGUMENT;
                                     if (work) ++work->dashPiecesWalked;
                                     if (recordPieces) pieces.push_back({t, 0, on, static_cast<int16_t>(caps)});
                                     if (!on || covered || fine) return IMMD_OK;
                                     double ax, ay, bx, by;
                                     at(start, &ax, &ay);
                                     at(start + t, &bx, &by);
                                     return DashPieceDraw(o, ax, ay, bx, by, caps);
                                   });
}

// ------------------------------------------------------------------ curves

ImmdStatus Stroker::CubicFixed(const int32_t p[8], int depth) {
  auto mid = [](int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) + b) >> 1); };
  const int32_t ax = mid(p[0], p[2]), ay = mid(p[1], p[3]), bx = mid(p[2], p[4]), by = mid(p[3], p[5]);
  const int32_t cx = mid(p[4], p[6]), cy = mid(p[5], p[7]);
  const int32_t dx = mid(ax, bx), dy = mid(ay, by), ex = mid(bx, cx), ey = mid(by, cy);
  const int32_t fx = mid(dx, ex), fy = mid(dy, ey);
  const int64_t hx = (static_cast<int64_t>(p[0]) + p[6]) / 2, hy = (static_cast<int64_t>(p[1]) + p[7]) / 2;
  const int64_t devx = fx - hx, devy = fy - hy;
  const auto clamp = [](int64_t v) {
    return static_cast<int32_t>(std::max<int64_t>(-0x7FFFFFFF, std::min<int64_t>(0x7FFFFFFF, v)));
  };
  if (depth >= 20 ||
      (depth > 0 && fixedVectorLengthBelow(clamp(devy), clamp(devx), static_cast<uint32_t>(g.flatnessFixed))))
    return LineFixed(p[6], p[7], p[6] / 65536.0, p[7] / 65536.0);
  const int32_t l[8] = {p[0], p[1], ax, ay, dx, dy, fx, fy};
  const int32_t r[8] = {fx, fy, ex, ey, cx, cy, p[6], p[7]};
  if (ImmdStatus st = CubicFixed(l, depth + 1)) return st;
  return CubicFixed(r, depth + 1);
}

// Sixteen halvings bring any curve of 32-bit coordinates within a pixel of
// its chords (the deviation falls by four with each).
ImmdStatus Stroker::CubicFloat(const double p[8], int depth) {
  const double f = 0.5 * (std::fabs(p[0] + p[6] - p[2] - p[4]) + std::fabs(p[1] + p[7] - p[3] - p[5]));
  if ((depth > 0 && static_cast<double>(g.flatness) > f) || depth >= 16 || !std::isfinite(f))
    return LineFloat(p[6], p[7]);
  // A piece that cannot reach the clip, even with its pen, caps and miters,
  // is not flattened further: one chord without dashes; with dashes a
  // bounded number of chords, which keep the pattern's phase close.
  if (depth >= (dashed ? 10 : 1)) {
    const double reach = std::max({std::fabs(ext[0]), std::fabs(ext[1]), std::fabs(ext[2]), std::fabs(ext[3]),
                                   static_cast<float>(g.miterLength), 1.0f}) + 2.0;
    const double x0 = std::min({p[0], p[2], p[4], p[6]}), x1 = std::max({p[0], p[2], p[4], p[6]});
    const double y0 = std::min({p[1], p[3], p[5], p[7]}), y1 = std::max({p[1], p[3], p[5], p[7]});
    if (x1 < clipBox[0] - reach || x0 > clipBox[1] + reach || y1 < clipBox[2] - reach || y0 > clipBox[3] + reach)
      return LineFloat(p[6], p[7]);
  }
  auto mid = [](double a, double b) { return (a + b) * 0.5; };
  const double ax = mid(p[0], p[2]), ay = mid(p[1], p[3]), bx = mid(p[2], p[4]), by = mid(p[3], p[5]);
  const double cx = mid(p[4], p[6]), cy = mid(p[5], p[7]);
  const double dx = mid(ax, bx), dy = mid(ay, by), ex = mid(bx, cx), ey = mid(by, cy);
  const double fx = mid(dx, ex), fy = mid(dy, ey);
  const double l[8] = {p[0], p[1], ax, ay, dx, dy, fx, fy};
  const double r[8] = {fx, fy, ex, ey, cx, cy, p[6], p[7]};
  if (ImmdStatus st = CubicFloat(l, depth + 1)) return st;
  return CubicFloat(r, depth + 1);
}

ImmdStatus Stroker::Cubic(double x1, double y1, double x2, double y2, double x3, double y3) {
  return CubicTo(x1, y1, x2, y2, x3, y3, subFixed);
}

ImmdStatus Stroker::CubicTo(double x1, double y1, double x2, double y2, double x3, double y3, bool fixedSet) {
  // The pieces of the flattened curve are painted as one set.
  const bool began = BeginSet();
  ImmdStatus st;
  auto fixedStart = [&](int32_t* sx, int32_t* sy) {
    if (prev.mode == 0) {
      *sx = Trunc16(prev.p1x);
      *sy = Trunc16(prev.p1y);
    } else {
      *sx = Trunc16(curX);
      *sy = Trunc16(curY);
    }
  };
  if (fixedSet) {
    int32_t p[8];
    fixedStart(&p[0], &p[1]);
    p[2] = Trunc16(x1);
    p[3] = Trunc16(y1);
    p[4] = Trunc16(x2);
    p[5] = Trunc16(y2);
    p[6] = Trunc16(x3);
    p[7] = Trunc16(y3);
    st = CubicFixed(p, 0);
  } else {
    double b0 = std::min({curX, x1, x2, x3}), b1 = std::max({curX, x1, x2, x3});
    double b2 = std::min({curY, y1, y2, y3}), b3 = std::max({curY, y1, y2, y3});
    b0 += ext[0];
    b1 += ext[2];
    b2 += ext[1];
    b3 += ext[3];
    if (fixedPen && b0 >= 0 && b1 <= 16383.0 && b2 >= 0 && b3 <= 16383.0) {
      int32_t p[8];
      fixedStart(&p[0], &p[1]);
      p[2] = Trunc16(x1);
      p[3] = Trunc16(y1);
      p[4] = Trunc16(x2);
      p[5] = Trunc16(y2);
      p[6] = Trunc16(x3);
      p[7] = Trunc16(y3);
      st = CubicFixed(p, 0);
    } else if (g.lineJoin != 2 &&
               (b1 < clipBox[0] - 1 || b0 > clipBox[1] + 1 || b3 < clipBox[2] - 1 || b2 > clipBox[3] + 1)) {
      st = LineFloat(x3, y3);
    } else {
      const double p[8] = {curX, curY, x1, y1, x2, y2, x3, y3};
      st = CubicFloat(p, 0);
    }
  }
  curX = x3;
  curY = y3;
  return EndSet(began, st);
}

ImmdStatus Stroker::Arc(const ImmdPathSegment& s) {
  const double Ax = s.f[0], Ay = s.f[1], Bx = s.f[2], By = s.f[3], Cx = s.f[4], Cy = s.f[5];
  const double x0 = curX, y0 = curY;
  const double x3 = x0 + Ax + Bx + Cx, y3 = y0 + Ay + By + Cy;
  const double x1 = x0 + Cx / 3, y1 = y0 + Cy / 3;
  const double x2 = x0 + (2 * Cx + Bx) / 3, y2 = y0 + (2 * Cy + By) / 3;
  if (!(subFixed && m.unitOrtho)) return CubicTo(x1, y1, x2, y2, x3, y3, false);
  const int32_t n = arcSegmentCount(s.radius, s.sweep, g.flatnessFixed);
  const bool began = BeginSet();
  ImmdStatus st = IMMD_OK;
  if (n == -1) {
    st = CubicTo(x1, y1, x2, y2, x3, y3, true);
  } else if (n <= 1) {
    st = LineFixed(Trunc16(x3), Trunc16(y3), x3, y3);
  } else {
    int64_t P[2];
    if (prev.mode == 0) {
      P[0] = Round16(prev.p1x);
      P[1] = Round16(prev.p1y);
    } else {
      P[0] = Trunc16(x0);
      P[1] = Trunc16(y0);
    }
    const int64_t A[2] = {Trunc16(Ax), Trunc16(Ay)}, B[2] = {Trunc16(Bx), Trunc16(By)}, C[2] = {Trunc16(Cx), Trunc16(Cy)};
    const int64_t nn = n;
    int64_t d1[2], d2[2], d3[2];
    for (int i = 0; i < 2; ++i) {
      const int64_t c = C[i] / nn, b = B[i] / (nn * nn), a = A[i] / (nn * nn * nn);
      d1[i] = c + b + a;
      d2[i] = 2 * b + 6 * a;
      d3[i] = 6 * a;
    }
    for (int32_t k = 0; k < n - 1 && st == IMMD_OK; ++k) {
      P[0] += d1[0];
      P[1] += d1[1];
      const int32_t px = static_cast<int32_t>(P[0]), py = static_cast<int32_t>(P[1]);
      st = LineFixed(px, py, px / 65536.0, py / 65536.0);
      for (int i = 0; i < 2; ++i) {
        d1[i] += d2[i];
        d2[i] += d3[i];
      }
    }
    if (st == IMMD_OK) st = LineFixed(Trunc16(x3), Trunc16(y3), x3, y3);
  }
  curX = x3;
  curY = y3;
  return EndSet(began, st);
}

}  // namespace immd
