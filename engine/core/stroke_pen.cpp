// Stroke joins (bevel, miter, round), caps (square, round) and the round pen:
// circle tables of the device half width, stamped at the ends of lines.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/core/internal.h"
#include "engine/core/path.h"
#include "engine/core/stroke.h"

namespace immd {

namespace {

constexpr double kPenPi = 3.14159265358979323846;
// The largest coordinate of a polygon drawn in 16.16 (a polygon of a wider
// box is cut to the clip's box first).
constexpr double kPenFixedMax = 16383.0;

inline int64_t Fix64(double v) { return FixedHeld<int64_t>(v); }

// Angle of a vector in degrees, 0 to 360 (x to the right, y downward).
double Angle(double x, double y) {
  double a = std::atan2(y, x) * 180.0 / kPenPi;
  if (a < 0) a += 360.0;
  if (a >= 360.0) a -= 360.0;
  return a;
}

// The slices of a circle table's dot about (X, Y) (sixteenths) that reach
// a row's sample line, right side from the top down, then left side from
// the bottom up, each to edge(x0, y0, x1, y1); the others cover no row and
// make no edge. A slice reaches a sample line when a multiple of 16 lies in
// [ya + low, yb + low) (ya <= yb its ends). The table's y falls from entry
// to entry, so the slices' ends meet the sample lines in order: the next
// line is kept, and each slice costs one comparison.
template <class F>
void SampledSlices(int64_t X, int64_t Y, const int32_t* t, int32_t n, int64_t low, F&& edge) {
  if (n < 2) return;
  // Right side, y rising: the first sample line at or past the slice's top.
  int64_t line = (Y - t[1] + low + 15) & ~int64_t{15};
  for (int32_t i = 0; i + 1 < n; ++i) {
    const int64_t yb = Y - t[2 * i + 3];
    if (yb + low > line) {
      edge(X + t[2 * i], Y - t[2 * i + 1], X + t[2 * i + 2], yb);
      line = (yb + low + 15) & ~int64_t{15};
    }
  }
  // Left side, y falling: the last sample line before the slice's bottom.
  line = (Y - t[2 * n - 1] + low - 1) & ~int64_t{15};
  for (int32_t i = n - 1; i > 0; --i) {
    const int64_t ya = Y - t[2 * i - 1];
    if (line >= ya + low) {
      edge(X - t[2 * i], Y - t[2 * i + 1], X - t[2 * i - 2], ya);
      line = (ya + low - 1) & ~int64_t{15};
    }
  }
}

}  // namespace

void DotVertex(double px, double py, double h, const double M[4], const double* trig, int32_t count, int32_t k,
               double* x, double* y) {
  k = ((k % count) + count) % count;
  const double a = h * trig[2 * k], b = h * trig[2 * k + 1];
  *x = px + M[0] * a + M[2] * b;
  *y = py + M[1] * a + M[3] * b;
}

bool DotFanHoldsBox(double px, double py, double h, const double M[4], const double* trig, int32_t count, double x0,
                    double x1, double y0, double y1, int32_t* first, int32_t* many) {
  if (count < 16 || !(h > 0) || !std::isfinite(px) || !std::isfinite(py) || !std::isfinite(h)) return false;
  const double det = M[0] * M[3] - M[1] * M[2];
  if (!std::isfinite(det) || det == 0) return false;
  const double scale = std::max({std::fabs(px), std::fabs(py), h * (std::fabs(M[0]) + std::fabs(M[1]) + std::fabs(M[2]) + std::fabs(M[3])),
                                 std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)});
  if (!(scale < 1e300)) return false;  // every vertex finite, with room for the products below
  const double inv[4] = {M[3] / det, -M[1] / det, -M[2] / det, M[0] / det};
  const double cx[4] = {x0, x1, x1, x0}, cy[4] = {y0, y0, y1, y1};
  // The corners' angles about the centre in the pen's own space, where the
  // polygon's vertex k lies at angle 2 pi k / count (rounded: this only
  // chooses the run, which is checked on the page below).
  double base = 0, lo = 0, hi = 0;
  for (int i = 0; i < 4; ++i) {
    const double X = cx[i] - px, Y = cy[i] - py;
    const double qx = inv[0] * X + inv[2] * Y, qy = inv[1] * X + inv[3] * Y;
    if (!(qx * qx + qy * qy > 0) || !std::isfinite(qx) || !std::isfinite(qy)) return false;
    const double a = std::atan2(qy, qx);
    if (i == 0) {
      base = a;
      continue;
    }
    const double d = std::remainder(a - base, 2 * kPenPi);
    lo = std::min(lo, d);
    hi = std::max(hi, d);
  }
  if (!(hi - lo < kPenPi / 2)) return false;  // the centre in or near the box
  // The sides whose angles hold the corners', and one more on either side.
  const double turn = count / (2 * kPenPi);
  const int32_t k0 = static_cast<int32_t>(std::floor((base + lo) * turn)) - 1;
  const int32_t k1 = static_cast<int32_t>(std::floor((base + hi) * turn)) + 2;
  if (k1 - k0 > count / 4) return false;
  // On the page: each corner strictly inside the angle from the run's first
  // vertex to its last about the centre (turning the polygon's way), with a
  // margin far beyond the rounding of the differences and products.
  double ax, ay, bx, by;
  DotVertex(px, py, h, M, trig, count, k0, &ax, &ay);
  DotVertex(px, py, h, M, trig, count, k1, &bx, &by);
  ax -= px;
  ay -= py;
  bx -= px;
  by -= py;
  const double s = det > 0 ? 1 : -1;
  if (!(s * (ax * by - ay * bx) > 0)) return false;
  const double ra = std::fabs(ax) + std::fabs(ay), rb = std::fabs(bx) + std::fabs(by);
  for (int i = 0; i < 4; ++i) {
    const double X = cx[i] - px, Y = cy[i] - py, rc = std::fabs(X) + std::fabs(Y);
    if (!(s * (ax * Y - ay * X) > (ra + rc) * (scale * 1e-9 + 1e-9))) return false;
    if (!(s * (X * by - Y * bx) > (rb + rc) * (scale * 1e-9 + 1e-9))) return false;
  }
  *first = ((k0 % count) + count) % count;
  *many = k1 - k0 + 1;
  return true;
}

void DotWithoutFarRuns(double px, double py, double h, const double M[4], const double* trig, int32_t count,
                       double x0, double x1, std::vector<double>& out) {
  out.clear();
  // A vertex's x is the ellipse's X + R cos(t - phi) at its angle t, give
  // or take the rounding of making it (far below eps). On an arc that
  // leaves out the maximum at phi that cosine is never above its value at
  // the arc's two ends, and on one that leaves out the minimum never below.
  // So two vertices made below x0 - 2 eps bound an arc (through the
  // minimum, short of the maximum) whose every vertex lies below x0: a run
  // left of x0; and likewise right of x1.
  const double A = h * M[0], C = h * M[2];
  const double scale = std::fabs(px) + std::fabs(A) + std::fabs(C) + std::fabs(x0) + std::fabs(x1);
  const double eps = scale * 1e-12 + 1e-12;
  int32_t runFirst[2] = {0, 0}, runLength[2] = {0, 0};  // the runs found, by their first vertex
  if (count >= 16 && count % 4 == 0 && std::isfinite(scale) && scale < 1e300 && (A != 0 || C != 0)) {
    const double turn = count / (2 * kPenPi);
    const double phi = std::atan2(C, A);
    for (int side = 0; side < 2; ++side) {
      const auto holds = [&](int32_t k) {
        double vx, vy;
        DotVertex(px, py, h, M, trig, count, k, &vx, &vy);
        return side == 0 ? vx < x0 - 2 * eps : vx > x1 + 2 * eps;
      };
      // The vertex nearest the extreme that this side's run would hold (the
      // minimum for the left, the maximum for the right).
      const int32_t mid = static_cast<int32_t>(std::lround((phi + (side == 0 ? kPenPi : 0)) * turn));
      if (!holds(mid)) continue;
      // The farthest vertex on either side of it, short of half a turn, that
      // still holds (found by halving; only the ends are relied on, and each
      // was made and tested).
      int32_t reach[2];
      for (int dir = 0; dir < 2; ++dir) {
        const int32_t sign = dir ? 1 : -1;
        int32_t in = 0, beyond = count / 2 - 1;
        if (holds(mid + sign * beyond)) {
          in = beyond;
        } else {
          while (beyond - in > 1) {
            const int32_t step = in + (beyond - in) / 2;
            if (holds(mid + sign * step)) in = step;
            else beyond = step;
          }
        }
        reach[dir] = in;
      }
      runFirst[side] = ((mid - reach[0]) % count + count) % count;
      runLength[side] = reach[0] + reach[1] + 1;
    }
  }
  // Each run's inner vertices are left out; vertex 0 and the last stay (the
  // polygon's first vertex and its closing edge), splitting a run over them.
  // The inner vertices as stretches of indices from 1 to count - 2, in order.
  int32_t skipFrom[4], skipTo[4], skips = 0;
  for (int side = 0; side < 2; ++side) {
    if (runLength[side] < 3) continue;
    const int32_t a = runFirst[side] + 1, b = runFirst[side] + runLength[side] - 2;  // b - a < count
    const auto add = [&](int32_t lo, int32_t hi) {
      lo = std::max(lo, 1);
      hi = std::min(hi, count - 2);
      if (lo <= hi) {
        skipFrom[skips] = lo;
        skipTo[skips] = hi;
        ++skips;
      }
    };
    if (b < count) {
      add(a, b);
    } else if (a >= count) {
      add(a - count, b - count);
    } else {
      add(a, count - 1);
      add(0, b - count);
    }
  }
  for (int i = 1; i < skips; ++i) {
    for (int j = i; j > 0 && skipFrom[j] < skipFrom[j - 1]; --j) {
      std::swap(skipFrom[j], skipFrom[j - 1]);
      std::swap(skipTo[j], skipTo[j - 1]);
    }
  }
  int next = 0;
  for (int32_t k = 0; k < count; ++k) {
    if (next < skips && k == skipFrom[next]) {
      k = skipTo[next++];
      continue;
    }
    double vx, vy;
    DotVertex(px, py, h, M, trig, count, k, &vx, &vy);
    out.push_back(vx);
    out.push_back(vy);
  }
}

bool DotMissesBox(double px, double py, double h, const double M[4], const double* trig, int32_t count, double x0,
                  double x1, double y0, double y1) {
  if (count < 8 || !(h > 0) || !std::isfinite(px) || !std::isfinite(py) || !std::isfinite(h)) return false;
  const double det = M[0] * M[3] - M[1] * M[2];
  if (!std::isfinite(det) || det == 0) return false;
  const double inv[4] = {M[3] / det, -M[1] / det, -M[2] / det, M[0] / det};
  // The box in the pen's own space (rounded: this only guides the choice
  // of the line), and its point nearest the centre.
  const double cx[4] = {x0, x1, x1, x0}, cy[4] = {y0, y0, y1, y1};
  double qx[4], qy[4];
  for (int i = 0; i < 4; ++i) {
    const double X = cx[i] - px, Y = cy[i] - py;
    qx[i] = inv[0] * X + inv[2] * Y;
    qy[i] = inv[1] * X + inv[3] * Y;
  }
  double best = HUGE_VAL, ux = 0, uy = 0;
  int side = 0;
  for (int i = 0; i < 4; ++i) {
    const int j = (i + 1) % 4;
    const double ax = qx[i], ay = qy[i], bx = qx[j] - ax, by = qy[j] - ay;
    const double len2 = bx * bx + by * by;
    const double t = len2 > 0 ? std::clamp(-(ax * bx + ay * by) / len2, 0.0, 1.0) : 0.0;
    const double nx = ax + t * bx, ny = ay + t * by, d2 = nx * nx + ny * ny;
    if (d2 < best) {
      best = d2;
      ux = nx;
      uy = ny;
    }
    const double turn = ax * by - ay * bx;  // the centre's side of this edge
    side += turn > 0 ? 1 : (turn < 0 ? -1 : 0);
  }
  if (side == 4 || side == -4 || !(best > 0) || !std::isfinite(best)) return false;  // the centre inside
  const auto vertex = [&](int32_t k, double* vx, double* vy) { DotVertex(px, py, h, M, trig, count, k, vx, vy); };
  const double scale = std::max({std::fabs(px), std::fabs(py), h * (std::fabs(M[0]) + std::fabs(M[1]) + std::fabs(M[2]) + std::fabs(M[3])),
                                 std::fabs(x0), std::fabs(x1), std::fabs(y0), std::fabs(y1)});
  // The polygon's edge facing that point, and those beside it: the normal
  // of each taken to the page, the polygon's reach along it (its vertices
  // around the edge, the farthest inside the window) against the box's
  // nearest corner.
  const int32_t facing = static_cast<int32_t>(std::floor(std::atan2(uy, ux) / (2 * kPenPi) * count));
  for (int32_t e = facing - 1; e <= facing + 1; ++e) {
    const double mid = 2 * kPenPi * (e + 0.5) / count, nx = std::cos(mid), ny = std::sin(mid);
    const double dx = inv[0] * nx + inv[1] * ny, dy = inv[2] * nx + inv[3] * ny;
    double reach = -HUGE_VAL;
    int32_t at = 0;
    for (int32_t k = e - 2; k <= e + 3; ++k) {
      double vx, vy;
      vertex(k, &vx, &vy);
      const double v = dx * vx + dy * vy;
      if (v > reach) {
        reach = v;
        at = k;
      }
    }
    if (at == e - 2 || at == e + 3) continue;  // the farthest may lie beyond the window
    double near = HUGE_VAL;
    for (int i = 0; i < 4; ++i) near = std::min(near, dx * cx[i] + dy * cy[i]);
    const double margin = (std::fabs(dx) + std::fabs(dy)) * (scale * 1e-9 + 1e-9);
    if (std::isfinite(reach) && std::isfinite(near) && near - reach > margin) return true;
  }
  return false;
}

namespace {

// Quantises a device normal component to 1/8 pixel, the sign kept.
double Eighth(double v) { return std::copysign(std::floor(8 * std::fabs(v)) / 8, v); }

// The miter factor: w = N1 + k (-N1.y, N1.x) meets both offset lines.
bool MiterFactor(double n1x, double n1y, double n2x, double n2y, double* k) {
  const double sx = n1x + n2x, sy = n1y + n2y;
  if (std::fabs(sx) > std::fabs(sy)) {
    *k = (n2y - n1y) / sx;
    return true;
  }
  if (sy == 0) return false;
  *k = (n1x - n2x) / sy;
  return true;
}

// Chords of an arc piece of `sweep` degrees on a circle of radius r pixels at
// a flatness of one pixel, for radii beyond the chord table.
int32_t WideArcChords(double r, double sweep) {
  const double c = 1.0 - 1.0 / r;
  const double step = 2.0 * std::acos(std::max(-1.0, std::min(1.0, c)));
  int32_t quarter = step > 0 ? static_cast<int32_t>(std::ceil((kPenPi / 2) / step)) : 256;
  quarter = std::min(quarter, 256);
  if (sweep >= 80.0) return quarter;
  return static_cast<int32_t>(quarter * sweep / 90.0);
}

}  // namespace

// ------------------------------------------------------------------ round pen

int32_t buildCircleSpans(int32_t R, int32_t* entries, int32_t capacity, int32_t* widest) {
  int32_t x = 0, y = R, err = 2 - 2 * R, delta = 0;
  int32_t k = 0;
  *widest = 0;
  for (;;) {
    const int32_t ex = 2 * x, ey = 2 * y;
    if (k == 0 || entries[2 * (k - 1) + 1] != ey) {
      if (k >= capacity) break;
      entries[2 * k] = ex;
      entries[2 * k + 1] = ey;
      ++k;
    } else if (ex > entries[2 * (k - 1)]) {
      entries[2 * (k - 1)] = ex;
    }
    *widest = std::max(*widest, ex);
    if (y <= 0) break;
    const int32_t e0 = err;
    if (e0 < 0) {
      delta = 2 * (e0 + y) - 1;
    } else if (e0 > 0) {
      delta = 2 * (e0 - x) - 1;
    }
    if (e0 >= 0 || delta > 0) {
      y -= 1;
      err += 1 - 2 * y;
    }
    if (e0 <= 0 || delta <= 0) {
      x += 1;
      err += 2 * x + 1;
    }
  }
  // The lower half: the upper entries but the last, in reverse, y negated.
  int32_t count = k;
  for (int32_t i = k - 2; i >= 0 && count < capacity; --i) {
    entries[2 * count] = entries[2 * i];
    entries[2 * count + 1] = -entries[2 * i + 1];
    ++count;
  }
  return count;
}

void FreeCircleTables(Heap& heap, ImmdPaintContext* pc) {
  CircleTable* t = static_cast<CircleTable*>(pc->roundPens);
  while (t) {
    CircleTable* next = t->next;
    delete t->shapes;
    heap.Free(t);
    t = next;
  }
  pc->roundPens = nullptr;
}

ImmdStatus Stroker::GetCircleTable() {
  circle = nullptr;
  if (g.halfWidthFixed == -1 || g.halfWidthFixed >= 0x10000000 || m.cls == 0) return IMMD_OK;
  // Tables are kept by the device half width, so that a changed scale factor
  // never reuses the pen of another size.
  const double dev = g.scale == 1.0f ? static_cast<double>(g.halfWidthFixed)
                                     : std::trunc(static_cast<double>(g.halfWidthFixed) * g.scale);
  if (!(dev > 0 && dev < 0x10000000)) return IMMD_OK;
  const int32_t key = static_cast<int32_t>(dev);
  for (CircleTable* t = static_cast<CircleTable*>(pc.roundPens); t; t = t->next) {
    if (t->key == key) {
      circle = t;
      return IMMD_OK;
    }
  }
  const int32_t capacity = 16 * ((key + 0xFFFF) >> 16) + 8;
  const size_t bytes = sizeof(CircleTable) + sizeof(int32_t) * 2 * static_cast<size_t>(capacity);
  auto* t = static_cast<CircleTable*>(e->heap.Alloc(bytes));
  if (!t) return IMMD_NO_MEMORY;
  t->entries = reinterpret_cast<int32_t*>(t + 1);
  t->shapes = nullptr;
  t->capacity = capacity;
  t->key = key;
  const int32_t R = key >> 13;
  t->count = buildCircleSpans(R, t->entries, capacity, &t->widest);
  t->top = 2 * R;
  t->next = static_cast<CircleTable*>(pc.roundPens);
  pc.roundPens = t;
  circle = t;
  return IMMD_OK;
}

int32_t Stroker::DotVertices() {
  const double r = halfWidth * std::sqrt(static_cast<double>(m.a) * m.a + static_cast<double>(m.b) * m.b +
                                         static_cast<double>(m.c) * m.c + static_cast<double>(m.d) * m.d);
  if (!(r > 0) || !std::isfinite(r)) return 0;
  int32_t count = 4 * std::max<int32_t>(2, WideArcChords(std::max(r, 1.0), 90.0));
  count = std::min<int32_t>(count, 256);
  if (dotCount != count) {
    dotTrig.resize(2 * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
      const double a = 2 * kPenPi * i / count;
      dotTrig[2 * i] = std::cos(a);
      dotTrig[2 * i + 1] = std::sin(a);
    }
    dotCount = count;
  }
  return count;
}

ImmdStatus Stroker::RoundDot(const SegmentOutline& o, int end) {
  const double px = end ? o.p1x : o.p0x, py = end ? o.p1y : o.p0y;
  if (covered) return IMMD_OK;
  if (circle) {
    int64_t cx, cy;
    if (o.mode == 0) {
      cx = static_cast<int32_t>(Fix64(px)) >> 12;
      cy = static_cast<int32_t>(Fix64(py)) >> 12;
    } else {
      const double lim = 268435456.0;  // 2^28
      if (!(std::fabs(px * 16) + circle->widest < lim && std::fabs(py * 16) + circle->top < lim)) return IMMD_OK;
      cx = static_cast<int64_t>(px * 16);
      cy = static_cast<int64_t>(py * 16);
    }
    const int32_t* box = g.clip.box;
    if (cx + circle->widest < box[0] || cx - circle->widest > box[1] || cy + circle->top < box[2] ||
        cy - circle->top > box[3])
      return IMMD_OK;
    const int64_t low = (pc.orientation == 2 || pc.orientation == 3) ? 1 : 0;
    constexpr int64_t kBig = 1 << 24;
    const bool near = std::llabs(cx) + circle->widest <= kBig && std::llabs(cy) + circle->top <= kBig;
    const DotShape* shape =
        near && circle->top <= kDotShapeTop ? DotAt(static_cast<int32_t>(cx & 15), static_cast<int32_t>(cy & 15))
                                            : nullptr;
    if (shape) {
      // The dot's rows from the shape of its centre's fraction of a pixel.
      const DotShape& d = *shape;
      if (d.count == 0) return IMMD_OK;
      const int32_t x = static_cast<int32_t>(cx >> 4), y = static_cast<int32_t>(cy >> 4);
      if (!gathering) return PaintDot(d, x, y);
      if (!(y + d.first <= clipRegion->top && y + d.first + d.count - 1 >= clipRegion->bottom)) {
        dots.push_back({&d, x, y});
        if (polyCount + dots.size() >= kSetPolygons) return FlushSet();
        return IMMD_OK;
      }
      // A dot over every row of the clip (it may cover the clip) is drawn on
      // its own after the set gathered so far.
      if (ImmdStatus st = FlushSet()) return st;
      return PaintDot(d, x, y);
    }
    ClearEdges();
    const int32_t n = circle->count;
    const int32_t* t = circle->entries;
    // Right side from the top down, left side from the bottom up. The slices
    // are a few sixteenths tall: only those that reach a row's sample line
    // make an edge (the others cover no row), so the rest are not built
    // (unless the dot reaches the far-out coordinates that any of its
    // edges, row or not, sends to the scan converter).
    auto crosses = [&](int64_t ya, int64_t yb) {
      if (!near) return true;
      if (ya > yb) std::swap(ya, yb);
      return ya != yb && ((ya + 15 + low) >> 4) <= ((yb - 1 + low) >> 4);
    };
    // (A near dot's slices lie within 2^24 of 0: none is far out.)
    auto slice = [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
      if (near) {
        AddEdgeRows(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1),
                    static_cast<int32_t>(y1), static_cast<int32_t>(low));
      } else {
        Edge16(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1), static_cast<int32_t>(y1));
      }
    };
    if (near) {
      SampledSlices(cx, cy, t, n, low, slice);
    } else {
      for (int32_t i = 0; i + 1 < n; ++i) {
        if (!crosses(cy - t[2 * i + 1], cy - t[2 * i + 3])) continue;
        slice(cx + t[2 * i], cy - t[2 * i + 1], cx + t[2 * i + 2], cy - t[2 * i + 3]);
      }
      for (int32_t i = n - 1; i > 0; --i) {
        if (!crosses(cy - t[2 * i + 1], cy - t[2 * i - 1])) continue;
        slice(cx - t[2 * i], cy - t[2 * i + 1], cx - t[2 * i - 2], cy - t[2 * i - 1]);
      }
    }
    return RasterizeEdges();
  }
  // No table (a rotated or sheared matrix, or a pen too wide for one): the
  // pen is the image of the user-space circle, drawn as a polygon.
  const double h = halfWidth;
  const double r = h * std::sqrt(static_cast<double>(m.a) * m.a + static_cast<double>(m.b) * m.b +
                                 static_cast<double>(m.c) * m.c + static_cast<double>(m.d) * m.d);
  if (!(r > 0) || !std::isfinite(r)) return IMMD_OK;
  {
    // Beyond the clip box, or over all of it: no polygon needed.
    const double ex = h * std::sqrt(static_cast<double>(m.a) * m.a + static_cast<double>(m.c) * m.c);
    const double ey = h * std::sqrt(static_cast<double>(m.b) * m.b + static_cast<double>(m.d) * m.d);
    if (px + ex < clipBox[0] - 1 || px - ex > clipBox[1] + 1 || py + ey < clipBox[2] - 1 || py - ey > clipBox[3] + 1)
      return IMMD_OK;
    bool all = true;
    for (int i = 0; i < 4 && all; ++i) {
      const double X = clipBox[i & 1] + ((i & 1) ? 1 : -1) - px, Y = clipBox[2 + (i >> 1)] + ((i >> 1) ? 1 : -1) - py;
      const double ux = m.inv[0] * X + m.inv[2] * Y, uy = m.inv[1] * X + m.inv[3] * Y;
      all = ux * ux + uy * uy <= h * h;
    }
    if (all) {
      const double box[8] = {clipBox[0] - 1, clipBox[2] - 1, clipBox[1] + 1, clipBox[2] - 1,
                             clipBox[1] + 1, clipBox[3] + 1, clipBox[0] - 1, clipBox[3] + 1};
      return Polygon(box, 4, 1);
    }
  }
  const int32_t count = DotVertices();
  // A dot far wider than 16.16 coordinates reach: its polygon is cut to the
  // clip's box.
  const double M[4] = {m.a, m.b, m.c, m.d};
  bool huge = false;
  {
    // Such a dot whose polygon passes the box: nothing to cut.
    const double ex = h * std::sqrt(static_cast<double>(m.a) * m.a + static_cast<double>(m.c) * m.c);
    const double ey = h * std::sqrt(static_cast<double>(m.b) * m.b + static_cast<double>(m.d) * m.d);
    huge = 1.8 * std::max(ex, ey) > kPenFixedMax + 1;
    if (huge && DotMissesBox(px, py, h, M, dotTrig.data(), count, clipBox[0] - 2, clipBox[1] + 2, clipBox[2] - 2,
                             clipBox[3] + 2))
      return IMMD_OK;
  }
  // The dot's polygon is made in poly and drawn from its own list (the cut
  // works in poly).
  bool cut = false;
  if (huge && clipRegion && !clipRegion->Empty()) {
    // Far wider than the box, the polygon meets it only between the few
    // vertices facing it: the fan of the centre and those vertices cuts to
    // what the whole polygon cuts to, and costs a few vertices, not 256.
    int32_t first = 0, many = 0;
    if (DotFanHoldsBox(px, py, h, M, dotTrig.data(), count, clipBox[0] - 2, clipBox[1] + 2, clipBox[2] - 2,
                       clipBox[3] + 2, &first, &many)) {
      poly.resize(2 * static_cast<size_t>(many) + 2);
      poly[0] = px;
      poly[1] = py;
      for (int32_t i = 0; i < many; ++i)
        DotVertex(px, py, h, M, dotTrig.data(), count, first + i, &poly[2 * i + 2], &poly[2 * i + 3]);
      cut = true;
    } else if (std::isfinite(px) && std::isfinite(py) &&
               h * (std::fabs(M[0]) + std::fabs(M[1]) + std::fabs(M[2]) + std::fabs(M[3])) + std::fabs(px) +
                       std::fabs(py) < 1e300) {
      // Otherwise (a needle of a sheared pen across the box, say) the runs
      // of vertices far left and right of the box are found without making
      // them all, and only their ends are made.
      DotWithoutFarRuns(px, py, h, M, dotTrig.data(), count, clipBox[0] - 2, clipBox[1] + 2, poly);
      cut = true;
    }
  }
  if (!cut) {
    poly.resize(2 * static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
      DotVertex(px, py, h, M, dotTrig.data(), count, i, &poly[2 * i], &poly[2 * i + 1]);
  }
  std::vector<double> pts;
  pts.swap(poly);
  const int n = static_cast<int>(pts.size() / 2);
  ImmdStatus st;
  if (cut) {
    ClearEdges();
    st = CutPolygon(pts.data(), n);
  } else {
    st = Polygon(pts.data(), n, 1);
  }
  poly.swap(pts);
  return st;
}

// The shape of the dots at (fx, fy) sixteenths into a pixel, made the second
// time one is asked for (a dot met once is drawn from its edges); null until
// then.
const DotShape* Stroker::DotAt(int32_t fx, int32_t fy) {
  if (circle->shapes && circle->shapes->orientation != pc.orientation) {
    delete circle->shapes;
    circle->shapes = nullptr;
  }
  if (!circle->shapes) {
    circle->shapes = new DotShapes;
    circle->shapes->orientation = pc.orientation;
  }
  DotShape& d = circle->shapes->shape[fy * 16 + fx];
  if (d.built) return &d;
  if (!d.seen) {
    d.seen = true;
    return nullptr;
  }
  d.built = true;
  // The slices' edges as RoundDot makes them, around (fx, fy), and each
  // row's crossings by the rasteriser's own set-up and steps.
  const int32_t n = circle->count;
  const int32_t* t = circle->entries;
  const int64_t low = (pc.orientation == 2 || pc.orientation == 3) ? 1 : 0;
  const bool upperRule = pc.orientation == 1 || pc.orientation == 2;
  std::swap(dotEdges, edges);
  edges.clear();
  // (Ends a few pixels from 0: never far out.)
  SampledSlices(fx, fy, t, n, low, [&](int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    AddEdgeRows(static_cast<int32_t>(x0), static_cast<int32_t>(y0), static_cast<int32_t>(x1), static_cast<int32_t>(y1),
                static_cast<int32_t>(low));
  });
  std::swap(dotEdges, edges);
  bigEdges = false;
  if (dotEdges.empty()) return &d;
  int32_t r0 = INT32_MAX, r1 = INT32_MIN;
  for (const PolyEdge& e : dotEdges) {
    r0 = std::min(r0, e.firstRow);
    r1 = std::max(r1, e.lastRow);
  }
  d.first = r0;
  d.count = r1 - r0 + 1;
  const size_t rows = static_cast<size_t>(d.count);
  // Crossings per row (counted, then placed), each row's put in order.
  dotRowStart.assign(rows + 1, 0);
  for (const PolyEdge& e : dotEdges)
    for (int32_t r = e.firstRow; r <= e.lastRow; ++r) ++dotRowStart[static_cast<size_t>(r - r0) + 1];
  for (size_t i = 0; i < rows; ++i) dotRowStart[i + 1] += dotRowStart[i];
  dotCross.resize(static_cast<size_t>(dotRowStart[rows]));
  dotRowFill.assign(dotRowStart.begin(), dotRowStart.end() - 1);
  for (const PolyEdge& e : dotEdges) {
    ActiveEdge a;
    SetUpEdge(e, e.firstRow, e.lastRow > e.firstRow, &a);
    for (int32_t r = e.firstRow;; ++r) {
      dotCross[static_cast<size_t>(dotRowFill[static_cast<size_t>(r - r0)]++)] =
          upperRule ? a.q + 1 : a.q + (a.rem > 0 ? 1 : 0);
      if (r == e.lastRow) break;
      StepEdge(a);
    }
  }
  d.offsets.assign(1, 0);
  d.crossed.resize(rows);
  for (size_t k = 0; k < rows; ++k) {
    int32_t* x = dotCross.data() + dotRowStart[k];
    const int32_t m = dotRowStart[k + 1] - dotRowStart[k];
    std::sort(x, x + m);
    d.crossed[k] = m >= 2 ? 1 : 0;
    // The row's spans as the rasteriser pairs them, touching ones joined.
    const size_t start = d.spans.size();
    for (int32_t i = 0; i + 1 < m; i += 2) {
      if (x[i + 1] <= x[i]) continue;
      if (d.spans.size() > start && d.spans.back().x1 + 1 >= x[i]) {
        d.spans.back().x1 = x[i + 1] - 1;
      } else {
        d.spans.push_back({x[i], x[i + 1] - 1});
      }
    }
    d.offsets.push_back(static_cast<uint32_t>(d.spans.size()));
  }
  return &d;
}

// A dot drawn on its own: its rows through the clip, as the rasteriser
// draws a polygon.
ImmdStatus Stroker::PaintDot(const DotShape& d, int32_t x, int32_t y) {
  if (!merged && !pc.sinks) return IMMD_OK;
  const int32_t top = y + d.first;
  const int32_t r0 = std::max(top, clipRegion->top), r1 = std::min(top + d.count - 1, clipRegion->bottom);
  const bool clipRect = clipRegion->rect && clipRegion->spans.size() == 1;
  RowRuns runs{*this, pc.pageWidth};
  bool fullRows = r0 == clipRegion->top && r1 == clipRegion->bottom;
  for (int32_t r = r0; r <= r1; ++r) {
    const size_t k = static_cast<size_t>(r - top);
    if (!d.crossed[k]) {
      fullRows = false;
      continue;
    }
    spans.clear();
    for (uint32_t i = d.offsets[k]; i < d.offsets[k + 1]; ++i)
      spans.push_back({d.spans[i].x0 + x, d.spans[i].x1 + x});
    if (ImmdStatus st = runs.Row(r, spans, clipRect, &fullRows)) return st;
  }
  if (fullRows) covered = true;
  return runs.Finish();
}

// ------------------------------------------------------------------ caps

ImmdStatus Stroker::Cap(const SegmentOutline& o, int end) {
  if (!wide || g.lineCap == 0) return IMMD_OK;
  if (g.lineCap == 1) return RoundDot(o, end);
  // Square: the end's corners moved outward by the half width along the
  // segment.
  double ex = -o.ny, ey = o.nx;
  if (ex * (o.p1x - o.p0x) + ey * (o.p1y - o.p0y) < 0) {
    ex = -ex;
    ey = -ey;
  }
  if (ex == 0 && ey == 0) return IMMD_OK;
  double q[8];
  if (end) {
    const double bx = o.p1x + o.nx, by = o.p1y + o.ny, cx = o.p1x - o.nx, cy = o.p1y - o.ny;
    const double v[8] = {bx, by, bx + ex, by + ey, cx + ex, cy + ey, cx, cy};
    std::copy(v, v + 8, q);
  } else {
    const double ax = o.p0x + o.nx, ay = o.p0y + o.ny, dx = o.p0x - o.nx, dy = o.p0y - o.ny;
    const double v[8] = {ax - ex, ay - ey, ax, ay, dx, dy, dx - ex, dy - ey};
    std::copy(v, v + 8, q);
  }
  return Polygon(q, 4, o.mode);
}

// ------------------------------------------------------------------ joins

ImmdStatus Stroker::Join(const SegmentOutline& p, const SegmentOutline& q) {
  if (g.lineJoin == 0) g.lineJoin = 3;
  const int32_t mode = (p.mode == 0 && q.mode == 0) ? 0 : 1;
  const double jx = q.p0x, jy = q.p0y;
  const double ux = jx - p.p0x, uy = jy - p.p0y, vx = q.p1x - jx, vy = q.p1y - jy;
  double k = ux * vy - uy * vx;
  if (m.sign < 0) k = -k;
  if (k == 0) return IMMD_OK;
  const bool side2 = k > 0;
  const double s = side2 ? 1.0 : -1.0;
  const double pox = p.p1x + s * p.nx, poy = p.p1y + s * p.ny;
  const double nox = q.p0x + s * q.nx, noy = q.p0y + s * q.ny;
  // The joint is given by the two edges through it, the end of the previous
  // body (inner corner to outer corner) and the start of the next one, so
  // that the join meets both bodies on exactly the same edges and no sample
  // falls between them. Under the even-odd rule the polygon is the triangle
  // joint, outer corners, plus the one between the inner corners (which lies
  // inside the line).
  const double pix = p.p1x - s * p.nx, piy = p.p1y - s * p.ny;
  const double nix = q.p0x - s * q.nx, niy = q.p0y - s * q.ny;
  const double bevel[8] = {pix, piy, pox, poy, nox, noy, nix, niy};
  switch (g.lineJoin) {
    case 1:
      return Polygon(bevel, 4, mode);
    case 2: {
      if ((p.nx == 0 && p.ny == 0) || (q.nx == 0 && q.ny == 0)) return IMMD_OK;
      if (m.unitOrtho) {
        auto drop = [](double v) { return static_cast<double>(Fix64(v) & ~int64_t{0x1FFF}); };
        const double dot = drop(p.p0x - jx) * drop(q.p1x - jx) + drop(p.p0y - jy) * drop(q.p1y - jy);
        if (dot <= 0) {
          if (g.miterLimitFixed != -1 && g.miterLimitFixed < 0x16A08) return Polygon(bevel, 4, mode);
          double f;
          if (!MiterFactor(p.nx, p.ny, q.nx, q.ny, &f)) return IMMD_OK;
          const double kf = std::trunc(f * 65536.0) / 65536.0;
          const double wx = p.nx - kf * p.ny, wy = p.ny + kf * p.nx;
          const double miter[10] = {pix, piy, pox, poy, jx + s * wx, jy + s * wy, nox, noy, nix, niy};
          return Polygon(miter, 5, mode);
        }
      }
      // Quantised normals taken back to user space.
      const double a1x = Eighth(p.nx), a1y = Eighth(p.ny), a2x = Eighth(q.nx), a2y = Eighth(q.ny);
      const double n1x = m.inv[0] * a1x + m.inv[2] * a1y, n1y = m.inv[1] * a1x + m.inv[3] * a1y;
      const double n2x = m.inv[0] * a2x + m.inv[2] * a2y, n2y = m.inv[1] * a2x + m.inv[3] * a2y;
      double f;
      if (!MiterFactor(n1x, n1y, n2x, n2y, &f)) return IMMD_OK;
      const double wx = n1x - f * n1y, wy = n1y + f * n1x;
      const double len = (wx == 0 || wy == 0) ? std::fabs(wx) + std::fabs(wy) : std::sqrt(wx * wx + wy * wy);
      if (!(len <= static_cast<double>(g.miterLength))) return Polygon(bevel, 4, mode);
      const double dx = m.a * wx + m.c * wy, dy = m.b * wx + m.d * wy;
      const double miter[10] = {pix, piy, pox, poy, jx + s * dx, jy + s * dy, nox, noy, nix, niy};
      return Polygon(miter, 5, mode);
    }
    default: {
      if (ImmdStatus st = Polygon(bevel, 4, mode)) return st;
      const double r = deviceHalfWidth;
      // The joins of a curve mostly turn one way: the angle of one join's
      // end corner is then asked again, as the next one's start corner.
      const auto angle = [&](double x, double y) {
        if (x == angleX && y == angleY && std::signbit(x) == std::signbit(angleX) &&
            std::signbit(y) == std::signbit(angleY))
          return angleOf;
        angleX = x;
        angleY = y;
        return angleOf = Angle(x, y);
      };
      const double a0 = angle(pox - jx, poy - jy), a1 = angle(nox - jx, noy - jy);
      double sweep = std::floor(std::fabs(a1 - a0) * 10) / 10;
      // Corners whose angle is not a number (coordinates past any page) get
      // the bevel alone.
      if (!std::isfinite(sweep)) return IMMD_OK;
      bool shortWay = false;
      if (sweep > 180) {
        sweep = 360 - sweep;
        shortWay = true;
      }
      const double rf = r * 65536.0;
      const int32_t r16 = rf >= 2147483647.0 ? 2147483647 : static_cast<int32_t>(rf);
      const int32_t quads = static_cast<int32_t>(sweep / 90);
      const double rest = sweep - 90.0 * quads;
      int32_t per = arcSegmentCount(r16, 90 << 16, g.flatnessFixed);
      int32_t last = arcSegmentCount(r16, static_cast<int32_t>(rest * 65536.0), g.flatnessFixed);
      if (per < 0 || last < 0) {
        // Radii beyond the chord table: chords from the flatness directly.
        per = WideArcChords(r, 90.0);
        last = WideArcChords(r, rest);
      }
      const int32_t count = quads * per + last;
      if (count <= 0) return IMMD_OK;
      // From the corner of smaller angle towards increasing angle.
      double Sx = pox, Sy = poy, Lx = nox, Ly = noy;
      if (a1 < a0) {
        std::swap(Sx, Lx);
        std::swap(Sy, Ly);
      }
      if (shortWay) {
        std::swap(Sx, Lx);
        std::swap(Sy, Ly);
      }
      poly.resize(2 * (static_cast<size_t>(count) + 2));
      poly[0] = Lx;
      poly[1] = Ly;
      poly[2] = Sx;
      poly[3] = Sy;
      const float step = static_cast<float>(sweep / count * kPenPi / 180.0);
      // The rotation of the last join is kept: a curve's joins mostly share
      // their sweep and chord count.
      if (step != arcStep || !arcTrig) {
        arcStep = step;
        arcCos = std::cos(step);
        arcSin = std::sin(step);
        arcTrig = true;
      }
      const double c = arcCos, sn = arcSin;
      double vx2 = Sx - jx, vy2 = Sy - jy;
      for (int32_t i = 0; i < count; ++i) {
        const double nx = vx2 * c - vy2 * sn, ny = vx2 * sn + vy2 * c;
        vx2 = nx;
        vy2 = ny;
        poly[2 * (i + 2)] = jx + vx2;
        poly[2 * (i + 2) + 1] = jy + vy2;
      }
      std::vector<double> pts;
      pts.swap(poly);
      const ImmdStatus st = Polygon(pts.data(), count + 2, mode);
      poly.swap(pts);
      return st;
    }
  }
}

}  // namespace immd
