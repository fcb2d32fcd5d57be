// Fills: the current path into scan-converter edges (curves and arcs
// flattened, lines cut at the outer range), IMMDFill and IMMDDotPaint.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

#include "engine/core/batching.h"
#include "engine/core/fill_regions.h"
#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/outline_edges.h"
#include "engine/core/paint_hooks.h"
#include "engine/core/path.h"
#include "engine/core/scan.h"

namespace immd {

namespace {

constexpr float kFixedMax = 16383.0f;
constexpr double kOuter = 134217728.0;  // 2^27

bool InFixed(float x, float y) { return x >= 0 && x <= kFixedMax && y >= 0 && y <= kFixedMax; }
int32_t ToFixed(float v) { return static_cast<int32_t>(v * 65536.0f); }

// A coordinate in 1/16 pixel with the limits beyond the outer range.
int32_t To16(double v) {
  if (std::isnan(v)) return 0;
  if (v < -kOuter) return -2147483647;
  if (v > kOuter) return 2147483647;
  const double s = v * 16.0;
  if (s >= 2147483647.0) return 2147483647;
  if (s <= -2147483647.0) return -2147483647;
  return static_cast<int32_t>(s);
}

int ClassOf(double v) { return v < -kOuter ? 0 : (v > kOuter ? 2 : 1); }

}  // namespace

void addSegmentEdge(ScanConverter& sc, FPoint P, FPoint Q) {
  if (std::isnan(P.x) || std::isnan(P.y) || std::isnan(Q.x) || std::isnan(Q.y)) return;
  const int cp = ClassOf(P.x) + 3 * ClassOf(P.y), cq = ClassOf(Q.x) + 3 * ClassOf(Q.y);
  const int32_t px = To16(P.x), py = To16(P.y), qx = To16(Q.x), qy = To16(Q.y);
  if (P.x == Q.x || P.y == Q.y || px == qx || py == qy || (cp == 4 && cq == 4)) {
    sc.Add16(px, py, qx, qy);
    return;
  }
  const double dx = static_cast<double>(Q.x) - P.x, dy = static_cast<double>(Q.y) - P.y;
  double m = dy / dx, im = dx / dy;
  if (std::fabs(m) > kOuter) {
    m = m > 0 ? kOuter : -kOuter;
    im = 0;
  }
  if (std::fabs(im) > kOuter) {
    im = im > 0 ? kOuter : -kOuter;
    m = 0;
  }
  // Where the line enters the outer square from an end outside it.
  auto entry = [&](int cls, int32_t* ex, int32_t* ey) {
    const int cx = cls % 3, cy = cls / 3;
    if (cx != 1) {
      const double bx = cx == 0 ? -kOuter : kOuter;
      const double y = static_cast<double>(P.y) + (bx - P.x) * m;
      if (cy == 1 || (y >= -kOuter && y <= kOuter)) {
        *ex = To16(bx);
        *ey = To16(y);
        return;
      }
    }
    const double by = cy == 0 ? -kOuter : kOuter;
    *ex = To16(static_cast<double>(P.x) + (by - P.y) * im);
    *ey = To16(by);
  };
  int32_t sx = px, sy = py, tx = qx, ty = qy;
  if (cp != 4) {
    entry(cp, &sx, &sy);
    sc.Add16(px, py, sx, sy);
  }
  if (cq != 4) entry(cq, &tx, &ty);
  sc.Add16(sx, sy, tx, ty);
  if (cq != 4) sc.Add16(tx, ty, qx, qy);
}

namespace {

struct Converter {
  ImmdEngine* e;
  ScanConverter& sc;
  float clipBox[4];  // min x, max x, min y, max y (pixels)
  bool unit;

  // --- lines
  void SegmentEdge(FPoint P, FPoint Q) { addSegmentEdge(sc, P, Q); }

  // --- cubics
  void FixedCubic(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3,
                  int depth) {
    const bool flat = (std::llabs(static_cast<int64_t>(x0) - x1 - x2 + x3) +
                       std::llabs(static_cast<int64_t>(y0) - y1 - y2 + y3)) / 2 < 0x10000;
    if ((depth > 0 && flat) || depth > 32) {
      sc.AddFixed(x0, y0, x3, y3);
      return;
    }
    auto mid = [](int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) + b) >> 1); };
    const int32_t ax = mid(x0, x1), ay = mid(y0, y1), bx = mid(x1, x2), by = mid(y1, y2), cx = mid(x2, x3),
                  cy = mid(y2, y3);
    const int32_t dx = mid(ax, bx), dy = mid(ay, by), ex = mid(bx, cx), ey = mid(by, cy);
    const int32_t fx = mid(dx, ex), fy = mid(dy, ey);
    FixedCubic(x0, y0, ax, ay, dx, dy, fx, fy, depth + 1);
    FixedCubic(fx, fy, ex, ey, cx, cy, x3, y3, depth + 1);
  }

  void FixedCubicSmall(const int32_t p[8]) {
    // Curves within one pixel become their control polygon.
    int32_t pts[8];
    int n = 0;
    int32_t minx = p[0], maxx = p[0], miny = p[1], maxy = p[1];
    bool fits = true;
    for (int i = 0; i < 4 && fits; ++i) {
      const int32_t x = p[2 * i], y = p[2 * i + 1];
      if (n > 0 && pts[2 * (n - 1)] == x && pts[2 * (n - 1) + 1] == y) continue;
      minx = std::min(minx, x);
      maxx = std::max(maxx, x);
      miny = std::min(miny, y);
      maxy = std::max(maxy, y);
      if (static_cast<int64_t>(maxx) - minx > 0x10000 || static_cast<int64_t>(maxy) - miny > 0x10000) {
        fits = false;
        break;
      }
      pts[2 * n] = x;
      pts[2 * n + 1] = y;
      ++n;
    }
    if (fits) {
      for (int i = 0; i + 1 < n; ++i) sc.AddFixed(pts[2 * i], pts[2 * i + 1], pts[2 * i + 2], pts[2 * i + 3]);
      return;
    }
    FixedCubic(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 0);
  }

  void FloatCubic(FPoint a, FPoint b, FPoint c, FPoint d, int depth) {
    const float* k = clipBox;
    const bool beyond = (a.x < k[0] && b.x < k[0] && c.x < k[0] && d.x < k[0]) ||
                        (a.x > k[1] && b.x > k[1] && c.x > k[1] && d.x > k[1]) ||
                        (a.y < k[2] && b.y < k[2] && c.y < k[2] && d.y < k[2]) ||
                        (a.y > k[3] && b.y > k[3] && c.y > k[3] && d.y > k[3]);
    const float f = (std::fabs(a.x + d.x - b.x - c.x) + std::fabs(a.y + d.y - b.y - c.y)) * 0.5f;
    if (beyond || (depth > 0 && f < 1.0f) || depth > 40 || !(f == f)) {
      SegmentEdge(a, d);
      return;
    }
    auto mid = [](FPoint p, FPoint q) { return FPoint{(p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f}; };
    const FPoint ab = mid(a, b), bc = mid(b, c), cd = mid(c, d), abc = mid(ab, bc), bcd = mid(bc, cd),
                 m = mid(abc, bcd);
    FloatCubic(a, ab, abc, m, depth + 1);
    FloatCubic(m, bcd, cd, d, depth + 1);
  }

  // --- arcs in power form (kind 2)
  static void PowerToCubic(FPoint p0, const ImmdPathSegment& s, FPoint* p1, FPoint* p2, FPoint* p3) {
    const float Ax = s.f[0], Ay = s.f[1], Bx = s.f[2], By = s.f[3], Cx = s.f[4], Cy = s.f[5];
    *p1 = {p0.x + Cx / 3, p0.y + Cy / 3};
    *p2 = {p0.x + (2 * Cx + Bx) / 3, p0.y + (2 * Cy + By) / 3};
    *p3 = {p0.x + Ax + Bx + Cx, p0.y + Ay + By + Cy};
  }

  FPoint ForwardDifference(FPoint p0, const ImmdPathSegment& s, int32_t n) {
    auto fx = [](float v) { return static_cast<int64_t>(static_cast<double>(v) * 65536.0); };
    const int64_t C[2] = {fx(s.f[4]), fx(s.f[5])}, B[2] = {fx(s.f[2]), fx(s.f[3])}, A[2] = {fx(s.f[0]), fx(s.f[1])};
    const int64_t P0[2] = {fx(p0.x), fx(p0.y)};
    int64_t E[2], d1[2], d2[2], d3[2], P[2];
    for (int i = 0; i < 2; ++i) {
      E[i] = P0[i] + C[i] + B[i] + A[i];
      const int64_t c = C[i] / n, b = B[i] / (static_cast<int64_t>(n) * n), a = A[i] / (static_cast<int64_t>(n) * n * n);
      d1[i] = c + b + a;
      d2[i] = 2 * b + 6 * a;
      d3[i] = 6 * a;
      P[i] = P0[i];
    }
    auto clamp = [](int64_t v) {
      return static_cast<int32_t>(v > 0x7FFFFFFF ? 0x7FFFFFFF : (v < -0x7FFFFFFF ? -0x7FFFFFFF : v));
    };
    for (int32_t k = 0; k < n - 1; ++k) {
      const int64_t q[2] = {P[0] + d1[0], P[1] + d1[1]};
      sc.AddFixed(clamp(P[0]), clamp(P[1]), clamp(q[0]), clamp(q[1]));
      P[0] = q[0];
      P[1] = q[1];
      for (int i = 0; i < 2; ++i) {
        d1[i] += d2[i];
        d2[i] += d3[i];
      }
    }
    sc.AddFixed(clamp(P[0]), clamp(P[1]), clamp(E[0]), clamp(E[1]));
    return {static_cast<float>(E[0]) / 65536.0f, static_cast<float>(E[1]) / 65536.0f};
  }

  // Converts one subpath; fixed: the whole subpath lies in the fixed range.
  void Subpath(const ImmdPathNodeRec& n, bool fixed) {
    FPoint cur{n.sx, n.sy};
    const FPoint start = cur;
    for (const ImmdPathSegment* s = n.first; s; s = s->next) {
      switch (s->kind) {
        case 0:
        case 3: {
          const FPoint end = SegmentEnd(*s);
          if (fixed) {
            if (s->kind == 0) {
              sc.AddFixed(ToFixed(cur.x), ToFixed(cur.y), ToFixed(end.x), ToFixed(end.y));
            } else {
              sc.AddFixed(ToFixed(cur.x), ToFixed(cur.y), s->i[0] << 16, s->i[1] << 16);
            }
          } else if (!(end.x == cur.x && end.y == cur.y)) {
            if (InFixed(cur.x, cur.y) && InFixed(end.x, end.y)) {
              sc.AddFixed(ToFixed(cur.x), ToFixed(cur.y), ToFixed(end.x), ToFixed(end.y));
            } else {
              SegmentEdge(cur, end);
            }
          }
          cur = end;
          break;
        }
        case 1:
        case 4: {
          if (fixed && s->kind == 4) {
            // Whole pixels inside the fixed range: their 16.16 values are
            // the shifted integers (what the float round trip gives).
            const FPoint c0 = cur;
            const int32_t q[8] = {ToFixed(c0.x), ToFixed(c0.y), s->i[0] << 16, s->i[1] << 16,
                                  s->i[2] << 16, s->i[3] << 16, s->i[4] << 16, s->i[5] << 16};
            FixedCubicSmall(q);
            cur = FPoint{static_cast<float>(s->i[4]), static_cast<float>(s->i[5])};
            break;
          }
          FPoint p[3];
          for (int i = 0; i < 3; ++i)
            p[i] = s->kind == 1 ? FPoint{s->f[2 * i], s->f[2 * i + 1]}
                                : FPoint{static_cast<float>(s->i[2 * i]), static_cast<float>(s->i[2 * i + 1])};
          Cubic(cur, p[0], p[1], p[2], fixed);
          cur = p[2];
          break;
        }
        case 2: {
          FPoint p1, p2, p3;
          PowerToCubic(cur, *s, &p1, &p2, &p3);
          if (fixed && unit) {
            const int32_t count = arcSegmentCount(s->radius, s->sweep, 0x10000);
            if (count == -1) {
              Cubic(cur, p1, p2, p3, true);
            } else if (count >= 2) {
              p3 = ForwardDifference(cur, *s, count);
            } else {
              sc.AddFixed(ToFixed(cur.x), ToFixed(cur.y), ToFixed(p3.x), ToFixed(p3.y));
            }
          } else {
            Cubic(cur, p1, p2, p3, false);
          }
          cur = p3;
          break;
        }
        default: break;
      }
    }
    if (!(cur.x == start.x && cur.y == start.y)) {
      if (fixed || (InFixed(cur.x, cur.y) && InFixed(start.x, start.y))) {
        sc.AddFixed(ToFixed(cur.x), ToFixed(cur.y), ToFixed(start.x), ToFixed(start.y));
      } else {
        SegmentEdge(cur, start);
      }
    }
  }

  void Cubic(FPoint p0, FPoint p1, FPoint p2, FPoint p3, bool fixedForm) {
    if (fixedForm ||
        (InFixed(p0.x, p0.y) && InFixed(p1.x, p1.y) && InFixed(p2.x, p2.y) && InFixed(p3.x, p3.y))) {
      const int32_t p[8] = {ToFixed(p0.x), ToFixed(p0.y), ToFixed(p1.x), ToFixed(p1.y),
                            ToFixed(p2.x), ToFixed(p2.y), ToFixed(p3.x), ToFixed(p3.y)};
      if (fixedForm) {
        FixedCubicSmall(p);
      } else {
        FixedCubic(p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], 0);
      }
      return;
    }
    FloatCubic(p0, p1, p2, p3, 0);
  }
};

bool Disjoint(const float a[4], const float b[4]) { return a[0] > b[1] || b[2] > a[3] || a[2] > b[3] || b[0] > a[1]; }

bool WhitePaint(const ImmdGState& g) {
  return g.rop == 0xFF || (g.rop == 0xF0 && (g.color1 & 0xFFFFFF) == 0xFFFFFF && !g.tile.data);
}

}  // namespace

namespace {

// The subpaths from..to (excluded) of a path inside the fixed range as edges:
// a subpath whose shape was met before takes its edges moved from the
// outline store; one met for the first time is kept there.
void FixedSubpaths(Converter& c, const ImmdPathNodeRec* from, const ImmdPathNodeRec* to, OutlineEdgeStore* outlines) {
  ScanConverter& sc = c.sc;
  for (const ImmdPathNodeRec* n = from; n != to; n = n->next) {
    if (!n->first) continue;
    const OutlineEdgeStore::Found found = outlines ? outlines->Append(*n, sc) : OutlineEdgeStore::Found::kNone;
    if (found == OutlineEdgeStore::Found::kEdges) continue;
    const size_t at = sc.Edges().size();
    c.Subpath(*n, true);
    if (found == OutlineEdgeStore::Found::kMissing) outlines->Keep(sc, at);
  }
}

bool WithinFixed(const float b[4]) { return b[0] >= 0 && b[1] <= kFixedMax && b[2] >= 0 && b[3] <= kFixedMax; }

}  // namespace

ImmdStatus fillPath(ImmdEngine* e, const float box[4], ScanConverter& sc, OutlineEdgeStore* outlines) {
  ImmdPath* path = e->page->path;
  if (!path->head) return IMMD_OK;
  if (Disjoint(path->box, box)) return IMMD_OK;
  Converter c{e, sc, {box[0], box[1], box[2], box[3]}, e->page->top->matrix.unitOrtho != 0};
  if (WithinFixed(path->box)) {
    FixedSubpaths(c, path->head, nullptr, outlines);
    return IMMD_OK;
  }
  for (const ImmdPathNodeRec* n = path->head; n; n = n->next) {
    if (!n->first) continue;
    if (Disjoint(n->box, box)) continue;
    if (WithinFixed(n->box)) {
      FixedSubpaths(c, n, n->next, outlines);
    } else {
      c.Subpath(*n, false);
    }
  }
  return IMMD_OK;
}

namespace {

// A shape (or a strip of it) inside the clip, painted.
struct ClippedPaint {
  ImmdPaintContext* pc;
  const SpanRegion* clip;
  SpanRegion* painted;
};

ImmdStatus PaintClipped(const SpanRegion& shape, void* ctx) {
  const ClippedPaint& p = *static_cast<const ClippedPaint*>(ctx);
  const SpanRegion& c = *p.clip;
  // Inside a rectangular clip (and the page's columns) the shape is its own
  // intersection with the clip.
  if (!shape.Empty() && c.rect && c.spans.size() == 1 && shape.top >= c.top && shape.bottom <= c.bottom &&
      shape.minX >= std::max(c.spans[0].x0, 0) && shape.maxX <= std::min(c.spans[0].x1, p.pc->pageWidth - 1))
    return PaintRegion(shape, p.pc);
  IntersectRegions(shape, c, p.pc->pageWidth, p.painted);
  return PaintRegion(*p.painted, p.pc);
}

// Rasterizes the converter's edges inside the clip and paints them: the
// whole region, then its paint, unless stripSpans asks for strips.
ImmdStatus PaintEdgesInto(ImmdEngine* e, ScanConverter& sc, int rule, SpanRegion& shape, SpanRegion& painted,
                          size_t stripSpans = 0) {
  ImmdPaintContext& pc = e->page->ctx;
  const ClipRecord& clip = Top(e)->clip;
  if (sc.Empty()) return IMMD_OK;
  // Only the rows that both the edges and the clip cover.
  int32_t first, last;
  sc.RowRange(&first, &last);
  first = std::max(first, clip.region->top);
  last = std::min(last, clip.region->bottom);
  if (first > last) return IMMD_OK;
  ClippedPaint p{&pc, clip.region, &painted};
  if (stripSpans) return sc.RasterizeInStrips(rule, first, last, &shape, {stripSpans, PaintClipped, &p});
  sc.Rasterize(rule, first, last, &shape);
  return PaintClipped(shape, &p);
}

// A fill of many glyphs (a line of text as one path). A closed subpath's
// crossings of a row cancel in winding (and in count) left of their least
// column and from their greatest on; every crossing's column lies between
// its subpath box's least x and one past its greatest (x <= col < x + 1, or
// x < col <= x + 1), so the pixels it can change lie in [min x, max x - 1]
// (or [min x + 1, max x]). A group of subpaths whose x box overlaps no other
// subpath's (boxes may meet at one x) then paints, row by row, the pixels it
// paints when filled alone, and the fill's row is the union of its groups'
// rows: their spans in x order, touching ones joined, as the row's own walk
// joins them. Such groups take their regions from the region store (kept
// by their own shapes, as a glyph filled alone keeps its), and only the
// other subpaths' edges are rasterized.
constexpr size_t kFewestGroups = 3;

// The path's runs of subpaths whose x boxes overlap (more than at one x),
// in path order, each marked alone when its box overlaps no other run's;
// the count of runs alone.
size_t GroupSubpaths(const ImmdPath& path, std::vector<FillWork::Group>* groups) {
  groups->clear();
  for (const ImmdPathNodeRec* n = path.head; n; n = n->next) {
    if (!n->first) continue;
    if (!groups->empty() && n->box[0] < groups->back().maxX && n->box[1] > groups->back().minX) {
      FillWork::Group& g = groups->back();
      g.to = n->next;
      g.minX = std::min(g.minX, n->box[0]);
      g.maxX = std::max(g.maxX, n->box[1]);
      continue;
    }
    groups->push_back(FillWork::Group{n, n->next, n->box[0], n->box[1], true});
  }
  // Runs that overlap another one out of path order are not alone: a walk
  // of the runs by their least x finds them (each cluster of overlapping
  // boxes of more than one run).
  std::vector<FillWork::Group>& g = *groups;
  bool ordered = true;
  for (size_t i = 1; i < g.size() && ordered; ++i) ordered = g[i].minX >= g[i - 1].maxX;
  if (ordered) return g.size();
  std::vector<size_t> byX(g.size());
  for (size_t i = 0; i < g.size(); ++i) byX[i] = i;
  std::sort(byX.begin(), byX.end(), [&](size_t a, size_t b) { return g[a].minX < g[b].minX; });
  size_t alone = g.size();
  for (size_t i = 0; i < byX.size();) {
    size_t j = i + 1;
    float reach = g[byX[i]].maxX;
    while (j < byX.size() && g[byX[j]].minX < reach) {
      reach = std::max(reach, g[byX[j]].maxX);
      ++j;
    }
    if (j - i > 1) {
      for (size_t k = i; k < j; ++k) g[byX[k]].alone = false;
      alone -= j - i;
    }
    i = j;
  }
  return alone;
}

// The fill's groups apart in x found in the region store (or made alone and
// kept there) become w.pieces, in x order; the other subpaths' edges go to
// w.sc. first..last: the rows all the fill's edges cover. False when the
// store was emptied meanwhile (pieces taken before are then stale): the
// fill is made as usual.
bool GroupedEdges(ImmdEngine* e, FillWork& w, FillRegionStore& regions, int rule, const SpanRegion& clip,
                  int32_t* first, int32_t* last) {
  ImmdPaintContext& pc = e->page->ctx;
  OutlineEdgeStore* outlines = EngineOutlineEdges(e);
  const float all[4] = {0, kFixedMax, 0, kFixedMax};
  Converter rest{e, w.sc, {all[0], all[1], all[2], all[3]}, e->page->top->matrix.unitOrtho != 0};
  Converter alone{e, w.part, {all[0], all[1], all[2], all[3]}, rest.unit};
  const size_t clears = regions.Clears();
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  w.pieces.clear();
  // The store's region just found or kept, of rows a..b, as a piece.
  auto takePiece = [&](int32_t a, int32_t b) {
    const RegionPiece piece = regions.Piece();
    if (piece.bottom >= piece.top) w.pieces.push_back(piece);
    lo = std::min(lo, a);
    hi = std::max(hi, b);
  };
  for (const FillWork::Group& g : w.groups) {
    if (g.alone) {
      const FillRegionStore::Found found = regions.LookSubpaths(g.from, g.to, rule, pc.orientation);
      if (found == FillRegionStore::Found::kRegion) {
        int32_t a, b;
        regions.Rows(&a, &b);
        if (a >= clip.top && b <= clip.bottom) {
          takePiece(a, b);
          continue;
        }
      } else if (found == FillRegionStore::Found::kMissing) {
        w.part.Restart(pc.orientation);
        FixedSubpaths(alone, g.from, g.to, outlines);
        if (w.part.Empty()) continue;  // no crossings: nothing painted
        int32_t a, b;
        w.part.RowRange(&a, &b);
        if (a >= clip.top && b <= clip.bottom) {
          w.part.Rasterize(rule, a, b, &w.partShape);
          if (regions.Keep(w.partShape, a, b)) {
            takePiece(a, b);
            continue;
          }
        }
      }
    }
    FixedSubpaths(rest, g.from, g.to, outlines);
  }
  if (regions.Clears() != clears) return false;
  if (!w.sc.Empty()) {
    int32_t a, b;
    w.sc.RowRange(&a, &b);
    lo = std::min(lo, a);
    hi = std::max(hi, b);
  }
  *first = lo;
  *last = hi;
  // The groups came in path order; the pieces are wanted in x order.
  std::sort(w.pieces.begin(), w.pieces.end(), [](const RegionPiece& a, const RegionPiece& b) {
    return a.spans[0].x0 + a.dx < b.spans[0].x0 + b.dx;
  });
  return true;
}

// The region of rows first..last made of the rest's region and the pieces
// (in x order, apart in x from each other and from the rest's spans): each
// row's spans in x order, touching ones joined; finished as a rasterized
// region is.
void MergePieces(const SpanRegion& rest, const std::vector<RegionPiece>& pieces, int32_t first, int32_t last,
                 SpanRegion* out) {
  const size_t rows = static_cast<size_t>(static_cast<int64_t>(last) - first) + 1;
  size_t room = rest.spans.size() + (rest.rect && rest.spans.size() == 1 ? rows : 0);
  for (const RegionPiece& p : pieces) {
    const size_t n = static_cast<size_t>(p.bottom - p.top + 1);
    room += p.shared ? n : p.offsets[n] - p.offsets[0];
  }
  out->top = first;
  out->bottom = last;
  out->offsets.resize(rows + 1);
  out->spans.resize(room);
  uint32_t* const offsets = out->offsets.data();
  PixelSpan* const base = out->spans.data();
  PixelSpan* sp = base;
  offsets[0] = 0;
  RegionRows finish(rows);
  for (size_t i = 0; i < rows; ++i) {
    const int32_t r = first + static_cast<int32_t>(i);
    PixelSpan* const rowStart = sp;
    auto put = [&](int32_t x0, int32_t x1) {
      if (sp > rowStart && sp[-1].x1 + 1 >= x0) {
        sp[-1].x1 = x1;
      } else {
        *sp++ = PixelSpan{x0, x1};
      }
    };
    uint32_t n;
    const PixelSpan* rs = rest.Row(r, &n);
    const PixelSpan* const re = rs + n;
    for (const RegionPiece& p : pieces) {
      if (r < p.top || r > p.bottom) continue;
      const PixelSpan* a = p.spans;
      const PixelSpan* b = p.spans + 1;
      if (!p.shared) {
        const size_t k = static_cast<size_t>(r - p.top);
        a = p.spans + p.offsets[k];
        b = p.spans + p.offsets[k + 1];
      }
      if (a == b) continue;
      const int32_t x0 = a->x0 + p.dx;
      while (rs != re && rs->x0 < x0) {
        put(rs->x0, rs->x1);
        ++rs;
      }
      for (; a != b; ++a) put(a->x0 + p.dx, a->x1 + p.dx);
    }
    for (; rs != re; ++rs) put(rs->x0, rs->x1);
    offsets[i + 1] = static_cast<uint32_t>(sp - base);
    finish.Row(i, rowStart, sp, base);
  }
  out->spans.resize(static_cast<size_t>(sp - base));
  finish.Finish(out);
}

}  // namespace

GroupedFill groupedFillRegion(ImmdEngine* e, FillWork& w, FillRegionStore& regions, int rule, const SpanRegion& clip,
                              const float clipBox[4]) {
  const ImmdPath& path = *e->page->path;
  const int32_t orientation = e->page->ctx.orientation;
  w.groups.clear();
  if (orientation == -1 || w.stripSpans || !path.head || !WithinFixed(path.box) || Disjoint(path.box, clipBox) ||
      GroupSubpaths(path, &w.groups) < kFewestGroups)
    return GroupedFill::kNotGrouped;
  w.grouped = true;
  w.sc.Restart(orientation);
  int32_t first, last;
  if (!GroupedEdges(e, w, regions, rule, clip, &first, &last)) {
    w.sc.Restart(orientation);  // the store was emptied: the fill is made as usual
    return GroupedFill::kNotGrouped;
  }
  // The rows the fill's edges and the clip cover, as the fill's own
  // rasterizing takes them.
  first = std::max(first, clip.top);
  last = std::min(last, clip.bottom);
  if (first > last) return GroupedFill::kNothing;
  w.partShape.spans.clear();
  w.partShape.top = first;
  w.partShape.bottom = first - 1;
  if (w.pieces.empty()) {
    if (w.sc.Empty()) return GroupedFill::kNothing;
    w.sc.Rasterize(rule, first, last, &w.shape);  // no group taken whole: the fill's own region
    return GroupedFill::kRegion;
  }
  if (!w.sc.Empty()) w.sc.Rasterize(rule, first, last, &w.partShape);
  MergePieces(w.partShape, w.pieces, first, last, &w.shape);
  return GroupedFill::kRegion;
}

namespace {

ImmdStatus PaintEdges(ImmdEngine* e, ScanConverter& sc, int rule) {
  SpanRegion shape, painted;
  return PaintEdgesInto(e, sc, rule, shape, painted);
}

}  // namespace

ImmdStatus IMMDFill(uint16_t rule, ImmdEngine* e) {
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
  if (rule > 1) return IMMD_BAD_ARGUMENT;
  const PaintHooks* hooks = e->paintHooks;
  const bool white = hooks ? hooks->whitePaint(e, g) : WhitePaint(g);
  const bool touched = hooks ? hooks->pageTouched(e) : pc.touchedFirst <= pc.touchedLast;
  if (white && !touched) {
    consume();
    return IMMD_OK;
  }
  pc.createLists = white ? 0 : 1;
  ImmdStatus st = IMMD_OK;
  FillWork* work = EngineFillWork(e);
  try {
    // Buffers of the fill's own only when the engine has none (a fill
    // otherwise makes and frees no empty lists).
    std::optional<FillWork> local;
    FillWork& w = work ? *work : local.emplace();
    w.sc.Restart(pc.orientation);
    // A path of whole pixels filled before at another place, with
    // all its rows inside the clip's, takes its region moved from the store.
    const SpanRegion& clip = *g.clip.region;
    const ImmdPath& path = *e->page->path;
    FillRegionStore* regions = work && !w.stripSpans ? EngineFillRegions(e) : nullptr;
    const FillRegionStore::Found kept = regions ? regions->Look(path, rule, pc.orientation) : FillRegionStore::Found::kNone;
    // A path the store does not keep whole (a line of glyphs, its key too
    // long) of many groups of subpaths apart in x takes the kept regions of
    // those groups and rasterizes the rest.
    const GroupedFill grouped = regions && kept == FillRegionStore::Found::kNone
                                    ? groupedFillRegion(e, w, *regions, rule, clip, g.clip.fbox)
                                    : GroupedFill::kNotGrouped;
    bool stored = false;
    if (kept == FillRegionStore::Found::kRegion && !Disjoint(path.box, g.clip.fbox)) {
      int32_t first, last;
      regions->Rows(&first, &last);
      stored = first >= clip.top && last <= clip.bottom;
    }
    if (!stored && grouped == GroupedFill::kNotGrouped) st = fillPath(e, g.clip.fbox, w.sc, EngineOutlineEdges(e));
    if (st == IMMD_OK) {
      if (hooks) st = hooks->prepare(e, g, &pc, false, nullptr);
      else setPaintForFill(g, &pc, g.rop);
      if (st == IMMD_OK && pc.rop != 0xAA && pc.orientation != -1) {
        if (grouped != GroupedFill::kNotGrouped) {
          ClippedPaint p{&pc, &clip, &w.painted};
          if (grouped == GroupedFill::kRegion) st = PaintClipped(w.shape, &p);
        } else if (stored) {
          regions->Region(&w.shape);
          ClippedPaint p{&pc, &clip, &w.painted};
          st = PaintClipped(w.shape, &p);
        } else {
          // A path to keep is kept when its region is made over all its rows.
          int32_t first = 0, last = -1;
          bool whole = false;
          if (kept == FillRegionStore::Found::kMissing && !w.sc.Empty()) {
            w.sc.RowRange(&first, &last);
            whole = first >= clip.top && last <= clip.bottom;
          }
          st = PaintEdgesInto(e, w.sc, rule, w.shape, w.painted, w.stripSpans);
          if (st == IMMD_OK && whole) regions->Keep(w.shape, first, last);
        }
      }
    }
  } catch (const std::bad_alloc&) {
    st = IMMD_NO_MEMORY;
  }
  TrimFillWork(work);
  if (st != IMMD_OK) {
    EmptyPath(e);
    if (hooks) hooks->abandon(e, &pc);
  } else {
    consume();
    if (hooks) {
      st = hooks->finish(e, &pc);
    } else {
      st = flushBandRuns(&pc);
      if (!st) st = flushVerticalRuns(&pc);
      if (!st) st = flushBandRectangles(&pc);
    }
  }
  resetBandMergeState(&pc);
  return st;
}

ImmdStatus IMMDDotPaint(int32_t x, int32_t y, ImmdEngine* e) {
  if (!e || !e->page) return IMMD_BAD_ARGUMENT;
  ImmdGState& g = *Top(e);
  ImmdPaintContext& pc = e->page->ctx;
  if (pc.orientation == -1 || ClipEmpty(g.clip)) return IMMD_OK;
  const FPoint p = g.matrix.point(g.matrix, static_cast<float>(x), static_cast<float>(y));
  const int32_t X = To16(p.x), Y = To16(p.y);
  const ClipRecord& c = g.clip;
  if (X < c.box[0] || X > c.box[1] || Y < c.box[2] || Y > c.box[3]) return IMMD_OK;
  // An engine with paint hooks sets up its own brush and painters, as for
  // a fill.
  const PaintHooks* hooks = e->paintHooks;
  pc.createLists = 1;
  ImmdStatus st = IMMD_OK;
  if (hooks) {
    st = hooks->prepare(e, g, &pc, false, nullptr);
    if (st != IMMD_OK || pc.rop == 0xAA) {
      if (st != IMMD_OK) hooks->abandon(e, &pc);
      resetBandMergeState(&pc);
      return st;
    }
  } else {
    setPaintForFill(g, &pc, g.rop);
  }
  try {
    ScanConverter sc(pc.orientation);
    const int64_t x1 = static_cast<int64_t>(X) + 32;
    const int32_t top = (pc.orientation == 2 || pc.orientation == 3) ? Y - 32 : Y;
    const int32_t xr = x1 > 2147483647 ? 2147483647 : static_cast<int32_t>(x1);
    const int64_t bottom64 = static_cast<int64_t>(top) + 32;
    const int32_t bottom = bottom64 > 2147483647 ? 2147483647 : static_cast<int32_t>(bottom64);
    sc.Add16(X, bottom, X, top);
    sc.Add16(xr, top, xr, bottom);
    st = PaintEdges(e, sc, 0);
  } catch (const std::bad_alloc&) {
    st = IMMD_NO_MEMORY;
  }
  if (hooks) {
    if (st == IMMD_OK) st = hooks->finish(e, &pc);
    else hooks->abandon(e, &pc);
  } else if (st == IMMD_OK) {
    st = flushBandRuns(&pc);
    if (!st) st = flushVerticalRuns(&pc);
    if (!st) st = flushBandRectangles(&pc);
  }
  resetBandMergeState(&pc);
  return st;
}

}  // namespace immd
