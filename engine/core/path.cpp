// The page's node pool and current path: subpaths, lines, curves, rectangles,
// rounded rectangles, arcs, ellipses, pies and chords.
#include "engine/core/path.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/immd.h"
#include "engine/core/internal.h"

namespace immd {

// ----------------------------------------------------------------- node pool

void* PoolAlloc(Heap& heap, ImmdNodePool& pool, uint32_t n) {
  // Hands out n zeroed bytes, rounded up to a multiple of 8 (20 becomes 24). A request that does
  // not fit in the rest of the current block opens another block and leaves that rest unused; one
  // larger than a payload is refused, as it must lie in one block.
  n = (n + 7) & ~7u;
  if (n > sizeof(ImmdNodePool::Block::payload)) return nullptr;
  ImmdNodePool::Block* b = pool.current;
  if (!b || sizeof(b->payload) - b->used < n) {
    ImmdNodePool::Block* nb;
    if (pool.spare) {
      // A kept block stands for the fresh one it saves (the heap's budget
      // sees the same allocations).
      if (!heap.Admit()) return nullptr;
      nb = pool.spare;
      pool.spare = nb->next;
      --pool.spareCount;
      nb->used = 0;
    } else {
      nb = static_cast<ImmdNodePool::Block*>(heap.Alloc(sizeof(ImmdNodePool::Block)));
      if (!nb) return nullptr;
    }
    // next leads to the older block, so the chain runs from current back to first; PoolRelease and
    // ReleaseTo walk it that way.
    nb->next = b;
    if (!pool.first) pool.first = nb;
    pool.current = b = nb;
  }
  void* p = b->payload + b->used;
  b->used += n;
  ++pool.allocations;
  // Callers count on the zeroes: a new node has no next and no segments and is open without
  // Builder setting any of it.
  std::memset(p, 0, n);
  return p;
}

namespace {

// PoolAlloc for one T, its room taken and zeroed in line while the current
// block has room (the zeroing is of a size known here).
template <class T>
inline T* PoolTake(Heap& heap, ImmdNodePool& pool) {
  constexpr uint32_t n = (sizeof(T) + 7) & ~7u;
  static_assert(n <= sizeof(ImmdNodePool::Block::payload));
  ImmdNodePool::Block* b = pool.current;
  if (!b || sizeof(b->payload) - b->used < n) return static_cast<T*>(PoolAlloc(heap, pool, n));
  void* p = b->payload + b->used;
  b->used += n;
  ++pool.allocations;
  std::memset(p, 0, n);
  return static_cast<T*>(p);
}

struct PoolMark {
  ImmdNodePool::Block* block;
  uint64_t used;
  int32_t allocations;
};

PoolMark Mark(const ImmdNodePool& pool) {
  return {pool.current, pool.current ? pool.current->used : 0, pool.allocations};
}

// Undoes the allocations made since the mark by freeing the blocks opened after it and winding
// used back. For a mark taken on an empty pool block is null, so the walk frees the whole chain
// and nulls first on the way.
void ReleaseTo(Heap& heap, ImmdNodePool& pool, const PoolMark& m) {
  ImmdNodePool::Block* b = pool.current;
  while (b && b != m.block) {
    ImmdNodePool::Block* next = b->next;
    if (b == pool.first) pool.first = nullptr;
    heap.Free(b);
    b = next;
  }
  pool.current = m.block;
  if (m.block) m.block->used = m.used;
  pool.allocations = m.allocations;
}

}  // namespace

// Empties the pool but keeps room for the next path: the first block stays current with used at 0,
// and later blocks become spares until kMaxSpare is reached. Pointers into the pool are stale
// afterwards, so the owner must drop them.
void PoolRelease(Heap& heap, ImmdNodePool& pool) {
  ImmdNodePool::Block* b = pool.current;
  while (b && b != pool.first) {
    ImmdNodePool::Block* next = b->next;
    if (pool.spareCount < ImmdNodePool::kMaxSpare) {
      b->next = pool.spare;
      pool.spare = b;
      ++pool.spareCount;
    } else {
      heap.Free(b);
    }
    b = next;
  }
  pool.current = pool.first;
  if (pool.first) pool.first->used = 0;
  pool.allocations = 0;
}

void PoolDestroy(Heap& heap, ImmdNodePool* pool) {
  if (!pool) return;
  PoolRelease(heap, *pool);
  heap.Free(pool->first);
  for (ImmdNodePool::Block* b = pool->spare; b;) {
    ImmdNodePool::Block* next = b->next;
    heap.Free(b);
    b = next;
  }
  heap.Free(pool);
}

void EmptyPath(ImmdEngine* e) {
  ImmdPath* path = e->page->path;
  if (!path) return;
  // path->box is left as it was; Builder::Finish overwrites it when the first new subpath is
  // linked.
  path->head = path->tail = nullptr;
  if (path->pool) PoolRelease(e->heap, *path->pool);
}

ImmdPathNodeRec* PathHead(ImmdEngine* e) { return e->page && e->page->path ? e->page->path->head : nullptr; }
bool PathEmpty(ImmdEngine* e) { return PathHead(e) == nullptr; }

// ------------------------------------------------------------- path building

namespace {

constexpr float kPi = 3.1415927f;

// Truncation toward zero, limited to the int32 range (NaN gives 0).
int32_t TruncInt(float v) {
  // A NaN differs from itself and gives 0. 2147483520 is the largest float below 2^31, so the cast
  // at the end is not reached with values outside int32, for which it would be undefined.
  if (!(v == v)) return 0;
  if (v >= 2147483520.0f) return 2147483647;
  if (v <= -2147483648.0f) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}
int32_t ClampInt(int64_t v) {
  return v > 2147483647 ? 2147483647 : (v < -2147483647 - 1 ? -2147483647 - 1 : static_cast<int32_t>(v));
}

// Builds one change to the path as a transaction: an entry starts or continues a subpath, adds
// segments and calls Finish. Until then nothing is linked into the path or the open subpath, so a
// failed allocation is undone by winding the pool back to mark. Ready must hold before one is
// constructed, since the constructor reads path and pool.
struct Builder {
  ImmdEngine* e;
  ImmdPath* path;
  ImmdGState* g;
  PoolMark mark;
  ImmdPathNodeRec* node = nullptr;  // the subpath receiving segments
  bool fresh = false;               // node is new and not linked yet
  ImmdPathSegment* first = nullptr;
  ImmdPathSegment* last = nullptr;
  // The order is min x, max x, min y, max y. It is unset until NewSubpath or Continue fills it.
  float box[4];
  FPoint cur;
  bool failed = false;

  explicit Builder(ImmdEngine* engine) : e(engine), path(engine->page->path), g(engine->page->top) {
    mark = Mark(*path->pool);
    cur = {g->curX, g->curY};
  }

  void Grow(float x, float y) {
    if (x < box[0]) box[0] = x;
    if (x > box[1]) box[1] = x;
    if (y < box[2]) box[2] = y;
    if (y > box[3]) box[3] = y;
  }

  // Starts a new subpath at p (device).
  bool NewSubpath(FPoint p) {
    node = PoolTake<ImmdPathNodeRec>(e->heap, *path->pool);
    if (!node) return Fail();
    fresh = true;
    node->sx = p.x;
    node->sy = p.y;
    box[0] = box[1] = p.x;
    box[2] = box[3] = p.y;
    cur = p;
    return true;
  }
  // Continues the open tail subpath, or starts one at the current point.
  bool Continue() {
    ImmdPathNodeRec* tail = path->tail;
    if (tail && !tail->closed) {
      node = tail;
      fresh = false;
      std::memcpy(box, tail->box, sizeof box);
      return true;
    }
    return NewSubpath(cur);
  }
  bool Fail() {
    failed = true;
    return false;
  }
  // Appends to the builder's own chain, not to the node's. kind tells how the data is held: 0
  // float line, 1 float cubic, 2 arc in power form, 3 integer line, 4 integer cubic.
  ImmdPathSegment* Seg(int32_t kind) {
    auto* s = PoolTake<ImmdPathSegment>(e->heap, *path->pool);
    if (!s) {
      Fail();
      return nullptr;
    }
    s->kind = kind;
    if (last) {
      last->next = s;
    } else {
      first = s;
    }
    last = s;
    return s;
  }
  bool Integer() const { return g->intTranslation != 0; }
  // A translation (the usual matrix of text) is worked out here, as its
  // transform would: the other classes go through the matrix's transform.
  FPoint Dev(float x, float y) const {
    const MatrixBlock& m = g->matrix;
    if (m.cls == 3) return {x + m.tx, y + m.ty};
    return m.point(m, x, y);
  }

  bool Line(FPoint p, bool allowInteger = true) {
    if (allowInteger && Integer()) {
      ImmdPathSegment* s = Seg(3);
      if (!s) return false;
      s->i[0] = TruncInt(p.x);
      s->i[1] = TruncInt(p.y);
      Grow(static_cast<float>(s->i[0]), static_cast<float>(s->i[1]));
    } else {
      ImmdPathSegment* s = Seg(0);
      if (!s) return false;
      s->f[0] = p.x;
      s->f[1] = p.y;
      Grow(p.x, p.y);
    }
    // cur keeps the point as it was before truncation: a line to x = 10.7 is stored as 10 in
    // integer form, yet the current point stays at 10.7.
    cur = p;
    return true;
  }
  bool Cubic(FPoint c1, FPoint c2, FPoint p) {
    if (Integer()) {
      ImmdPathSegment* s = Seg(4);
      if (!s) return false;
      const FPoint pts[3] = {c1, c2, p};
      for (int i = 0; i < 3; ++i) {
        s->i[2 * i] = TruncInt(pts[i].x);
        s->i[2 * i + 1] = TruncInt(pts[i].y);
        Grow(static_cast<float>(s->i[2 * i]), static_cast<float>(s->i[2 * i + 1]));
      }
    } else {
      ImmdPathSegment* s = Seg(1);
      if (!s) return false;
      const FPoint pts[3] = {c1, c2, p};
      for (int i = 0; i < 3; ++i) {
        s->f[2 * i] = pts[i].x;
        s->f[2 * i + 1] = pts[i].y;
        Grow(pts[i].x, pts[i].y);
      }
    }
    cur = p;
    return true;
  }
  // Under a translation by whole pixels of at most 2^23 (matrix class 3),
  // points of at most 2^23 move to integers below 2^24: the float sum of
  // Dev and its truncation are the integer sum, so the integer segments can
  // be made from the integers themselves. The translation in *dx, *dy.
  bool WholeShift(int32_t* dx, int32_t* dy) const {
    const MatrixBlock& m = g->matrix;
    if (!Integer() || m.cls != 3) return false;
    constexpr float kLimit = 8388608.0f;  // 2^23
    // Written as a negated conjunction so that a NaN translation is refused too. The comparison
    // after the casts turns away fractions: 12.5 casts to 12, which is not equal to it.
    if (!(m.tx >= -kLimit && m.tx <= kLimit && m.ty >= -kLimit && m.ty <= kLimit)) return false;
    *dx = static_cast<int32_t>(m.tx);
    *dy = static_cast<int32_t>(m.ty);
    return static_cast<float>(*dx) == m.tx && static_cast<float>(*dy) == m.ty;
  }
  // Integer segments of kind kKind (3 lines, 4 cubics of three points) from
  // count points moved by (dx, dy), all within WholeShift's limit; the same
  // segments, box and current point as Line and Cubic make from them.
  template <int32_t kKind, class T>
  bool WholeSegments(const T* pts, uint32_t count, int32_t dx, int32_t dy) {
    constexpr uint32_t kPer = kKind == 4 ? 3 : 1;
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    int32_t x = 0, y = 0;
    uint32_t i = 0;
    for (; i + kPer <= count; i += kPer) {
      ImmdPathSegment* s = Seg(kKind);
      if (!s) break;
      for (uint32_t k = 0; k < kPer; ++k) {
        x = static_cast<int32_t>(pts[2 * (i + k)]) + dx;
        y = static_cast<int32_t>(pts[2 * (i + k) + 1]) + dy;
        s->i[2 * k] = x;
        s->i[2 * k + 1] = y;
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
    }
    // With nothing added the extremes still hold INT32_MAX and INT32_MIN and must not reach the
    // box. Growing by the two extreme corners gives the same box as growing point by point.
    if (i > 0) {
      cur = {static_cast<float>(x), static_cast<float>(y)};
      Grow(static_cast<float>(minX), static_cast<float>(minY));
      Grow(static_cast<float>(maxX), static_cast<float>(maxY));
    }
    return !failed;
  }

  // Arc piece from cur: P1, P2, P3 device points, as power form under unit
  // rotations, else as a float cubic.
  bool ArcPiece(FPoint p1, FPoint p2, FPoint p3, bool unit, float r, float sweepDeg) {
    if (!unit) {
      ImmdPathSegment* s = Seg(1);
      if (!s) return false;
      const FPoint pts[3] = {p1, p2, p3};
      for (int i = 0; i < 3; ++i) {
        s->f[2 * i] = pts[i].x;
        s->f[2 * i + 1] = pts[i].y;
        Grow(pts[i].x, pts[i].y);
      }
      cur = p3;
      return true;
    }
    ImmdPathSegment* s = Seg(2);
    if (!s) return false;
    const FPoint p0 = cur;
    // Coefficients of t^3, t^2 and t for the offset from p0. With x values 0, 1, 2, 3 they are 0,
    // 0 and 3, a straight run of 3t; at t = 1 they add up to p3 - p0.
    s->f[0] = 3 * (p1.x - p2.x) + p3.x - p0.x;
    s->f[1] = 3 * (p1.y - p2.y) + p3.y - p0.y;
    s->f[2] = 3 * (p0.x - 2 * p1.x + p2.x);
    s->f[3] = 3 * (p0.y - 2 * p1.y + p2.y);
    s->f[4] = 3 * (p1.x - p0.x);
    s->f[5] = 3 * (p1.y - p0.y);
    s->radius = TruncInt(r * 65536.0f);
    // Degrees times 65536: a quarter, 90, becomes 0x5A0000, the value arcSegmentCount divides by.
    s->sweep = TruncInt(sweepDeg * 65536.0f);
    Grow(p1.x, p1.y);
    Grow(p2.x, p2.y);
    Grow(p3.x, p3.y);
    cur = p3;
    return true;
  }

  // Links what was built; on failure releases it. Returns the status.
  ImmdStatus Finish(bool close = false) {
    // One failed allocation throws away all that this builder took; head, tail, boxes and current
    // point are still those from before it.
    if (failed) {
      ReleaseTo(e->heap, *path->pool, mark);
      return IMMD_NO_MEMORY;
    }
    if (!node) return IMMD_OK;
    if (first) {
      if (node->last) {
        node->last->next = first;
      } else {
        node->first = first;
      }
      node->last = last;
    }
    std::memcpy(node->box, box, sizeof box);
    if (close) node->closed = 1;
    if (fresh) {
      if (path->tail) {
        path->tail->next = node;
      } else {
        path->head = node;
      }
      path->tail = node;
    }
    // The first subpath sets the path's box outright, since the old value may belong to a path
    // emptied before; later changes widen it.
    if (path->head == node && !node->next && fresh) {
      std::memcpy(path->box, box, sizeof box);
    } else {
      path->box[0] = std::fmin(path->box[0], box[0]);
      path->box[1] = std::fmax(path->box[1], box[1]);
      path->box[2] = std::fmin(path->box[2], box[2]);
      path->box[3] = std::fmax(path->box[3], box[3]);
    }
    g->curX = cur.x;
    g->curY = cur.y;
    return IMMD_OK;
  }
};

bool Ready(ImmdEngine* e) { return e && e->page && e->page->path && e->page->path->pool; }

// Angle in degrees of a point on the ellipse (signed radii rx, ry).
float PointAngle(float dx, float dy, float rx, float ry) {
  // The centre itself (dx and dy both 0) counts as 90 degrees. Points on the axes, and on the
  // diagonals of a circle, are answered with fixed values, so the rounding of the arc tangent
  // stays out of these common angles.
  if (dx == 0) return dy < 0 ? 270.0f : 90.0f;
  if (dy == 0) return dx < 0 ? 180.0f : 0.0f;
  if (rx == ry) {
    if (std::fabs(dx) == std::fabs(dy)) {
      if (dx < 0) return dy < 0 ? 225.0f : 135.0f;
      return dy < 0 ? 315.0f : 45.0f;
    }
    float a = std::atan2(dy, dx) * 180.0f / kPi;
    if (a < 0) a += 360.0f;
    return a;
  }
  // The angle is that on the circle of which the ellipse is a stretched copy: with rx = 20, ry =
  // 10 and the point (20, 10) the quotient is 200 / 200, so 45 degrees. atan covers half a turn;
  // the signs of dx and dy supply the rest.
  float t = std::atan(dy * rx / (dx * ry));
  if (dx < 0) {
    t += kPi;
  } else if (dy < 0) {
    t += 2 * kPi;
  }
  return t * 180.0f / kPi;
}

// Appends the arc of the circle (centre c, radius r, user space, under matrix
// m) from angle s to angle e; the start point must already be the builder's
// current point. Returns false on failure.
bool ArcCubics(Builder& b, const MatrixBlock& m, FPoint c, float r, float s, float e, int dir) {
  // The arc is split into quarters and one remainder: 225 degrees is two quarters and 45. dir 1
  // runs towards rising angles, 0 towards falling ones. The sweep is cut down to tenths of a
  // degree, so equal angles, or a sweep below a tenth, add nothing and succeed.
  float sweep = dir ? e - s : s - e;
  while (sweep < 0) sweep += 360.0f;
  sweep = std::floor(sweep * 10.0f) / 10.0f;
  if (sweep == 0) return true;
  const float sgn = dir ? 1.0f : -1.0f;
  const bool unit = m.unitOrtho != 0;
  const int n = static_cast<int>(sweep / 90.0f);
  float a = s * kPi / 180.0f;
  const FPoint dc = m.point(m, c.x, c.y);
  for (int q = 0; q < n && q < 4; ++q) {
    // Radius vector and tangent at a; quarter cubic with handles 0.5522848 r.
    const float rx = r * std::cos(a), ry = r * std::sin(a);
    const float tx = -ry * sgn, ty = rx * sgn;  // tangent (radius turned by 90 degrees)
    const float k = 0.5522848f;
    const FPoint R0 = m.vector(m, rx, ry);
    const FPoint T0 = m.vector(m, tx * k, ty * k);
    const FPoint R1 = m.vector(m, tx, ty);  // radius at the quadrant's end
    const FPoint T1 = m.vector(m, rx * k, ry * k);  // back along the end tangent
    const FPoint p0 = {dc.x + R0.x, dc.y + R0.y};
    const FPoint p3 = {dc.x + R1.x, dc.y + R1.y};
    const FPoint p1 = {p0.x + T0.x, p0.y + T0.y};
    const FPoint p2 = {p3.x + T1.x, p3.y + T1.y};
    if (!b.ArcPiece(p1, p2, p3, unit, r, 90.0f)) return false;
    a += sgn * kPi / 2;
  }
  const float theta = sweep - 90.0f * static_cast<float>(n);
  if (theta != 0) {
    // The end ray is taken from e itself rather than from a + theta, so this last piece ends where
    // asked although the sweep was cut to tenths.
    const float ea = e * kPi / 180.0f;
    const float half = theta * kPi / 360.0f;
    // Handle length as a share of the radius; half is half of theta in radians. At 90 degrees it
    // would be 4 * 0.2929 / (3 * 0.7071) = 0.5523, the constant of the quarters. theta is not 0
    // here, so neither is the sine.
    const float k = 4 * (1 - std::cos(half)) / (3 * std::sin(half));
    const float rx0 = r * std::cos(a), ry0 = r * std::sin(a);
    const float rx1 = r * std::cos(ea), ry1 = r * std::sin(ea);
    const FPoint R0 = m.vector(m, rx0, ry0);
    const FPoint R1 = m.vector(m, rx1, ry1);
    const FPoint T0 = m.vector(m, -ry0 * sgn * k, rx0 * sgn * k);
    const FPoint T1 = m.vector(m, ry1 * sgn * k, -rx1 * sgn * k);
    const FPoint p0 = {dc.x + R0.x, dc.y + R0.y};
    const FPoint p3 = {dc.x + R1.x, dc.y + R1.y};
    const FPoint p1 = {p0.x + T0.x, p0.y + T0.y};
    const FPoint p2 = {p3.x + T1.x, p3.y + T1.y};
    if (!b.ArcPiece(p1, p2, p3, unit, r, theta)) return false;
  }
  return true;
}

// An elliptical arc (centre c, signed radii rx, ry) from angle s to angle e.
// Fills *start with the device start point when asked.
bool EllipseArc(Builder& b, FPoint c, float rx, float ry, float s, float e, int dir, bool moveToStart,
                bool lineToStart, FPoint* startOut = nullptr) {
  // Draws the ellipse as a circle under a changed copy of the matrix. For rx = 20 and ry = 10, f
  // is 0.5: the matrix's y axis is halved, the centre's y is doubled to land on the same spot, and
  // the circle gets radius 20.
  MatrixBlock m = b.g->matrix;
  float r = rx;
  FPoint cc = c;
  if (rx != ry) {
    if (rx > ry) {
      const float f = ry / rx;
      m.c *= f;
      m.d *= f;
      cc.y /= f;
      r = rx;
    } else {
      const float f = rx / ry;
      m.a *= f;
      m.b *= f;
      cc.x /= f;
      r = ry;
    }
    // ArcCubics reads unitOrtho and the transforms from m, so what is derived from a to d has to
    // be brought up to date first.
    m.det = m.a * m.d - m.b * m.c;
    DeriveMatrix(m);
  }
  const float sa = s * kPi / 180.0f;
  const FPoint start = m.point(m, cc.x + r * std::cos(sa), cc.y + r * std::sin(sa));
  if (startOut) *startOut = start;
  if (moveToStart) {
    if (!b.NewSubpath(start)) return false;
  } else if (lineToStart) {
    if (b.cur.x != start.x || b.cur.y != start.y) {
      if (!b.Line(start, false)) return false;
    }
  }
  b.cur = start;
  return ArcCubics(b, m, cc, r, s, e, dir);
}

}  // namespace

// ------------------------------------------------------------------ entries

ImmdStatus IMMDNewPath(ImmdEngine* e) {
  if (!Ready(e)) return IMMD_BAD_ARGUMENT;
  EmptyPath(e);
  return IMMD_OK;
}

namespace {
ImmdStatus MoveTo(ImmdEngine* e, float x, float y) {
  if (!Ready(e)) return IMMD_BAD_ARGUMENT;
  // A move makes a subpath without segments at once, so a following LinesTo finds an open tail to
  // continue. Moves in a row each leave a node.
  Builder b(e);
  b.NewSubpath(b.Dev(x, y));
  return b.Finish();
}

// Every one of the n coordinates within 2^23 (Builder::WholeShift).
template <class T>
bool WithinShiftLimit(const T* v, size_t n) {
  uint32_t out = 0;
  // The unsigned wrap tests both ends in one comparison: -8388608 becomes 0 and passes, -8388609
  // becomes 4294967295 and fails, as does 8388609.
  for (size_t i = 0; i < n; ++i) out |= static_cast<uint32_t>(static_cast<int32_t>(v[i])) + 8388608u > 16777216u;
  return out == 0;
}

template <class T>
ImmdStatus LinesTo(ImmdEngine* e, const T* pts, uint32_t count) {
  if (!Ready(e)) return IMMD_BAD_ARGUMENT;
  if (count == 0 || !pts) return IMMD_BAD_ARGUMENT;
  if (PathEmpty(e)) return IMMD_NO_CURRENT_POINT;
  Builder b(e);
  if (!b.Continue()) return b.Finish();
  int32_t dx, dy;
  if (b.WholeShift(&dx, &dy) && WithinShiftLimit(pts, 2 * static_cast<size_t>(count))) {
    b.WholeSegments<3>(pts, count, dx, dy);
    return b.Finish();
  }
  for (uint32_t i = 0; i < count; ++i)
    if (!b.Line(b.Dev(static_cast<float>(pts[2 * i]), static_cast<float>(pts[2 * i + 1])))) break;
  return b.Finish();
}

template <class T>
ImmdStatus BeziersTo(ImmdEngine* e, const T* pts, uint32_t count) {
  if (!Ready(e)) return IMMD_BAD_ARGUMENT;
  if (PathEmpty(e) || !pts) return IMMD_NO_CURRENT_POINT;
  Builder b(e);
  if (!b.Continue()) return b.Finish();
  int32_t dx, dy;
  if (b.WholeShift(&dx, &dy) && WithinShiftLimit(pts, 2 * static_cast<size_t>(count))) {
    b.WholeSegments<4>(pts, count, dx, dy);
    return b.Finish();
  }
  for (uint32_t i = 0; i + 2 < count + 0 && i < count; i += 3) {
    auto P = [&](uint32_t k) { return b.Dev(static_cast<float>(pts[2 * k]), static_cast<float>(pts[2 * k + 1])); };
    if (!b.Cubic(P(i), P(i + 1), P(i + 2))) break;
  }
  return b.Finish();
}
}  // namespace

ImmdStatus IMMDMoveTo(int32_t x, int32_t y, ImmdEngine* e) {
  return MoveTo(e, static_cast<float>(x), static_cast<float>(y));
}
ImmdStatus IMMDMoveTo16(int16_t x, int16_t y, ImmdEngine* e) {
  return MoveTo(e, static_cast<float>(x), static_cast<float>(y));
}
ImmdStatus IMMDLinesTo(const int32_t* pts, uint32_t count, ImmdEngine* e) { return LinesTo(e, pts, count); }
ImmdStatus IMMDLinesTo16(const int16_t* pts, uint32_t count, ImmdEngine* e) { return LinesTo(e, pts, count); }
ImmdStatus IMMDBezier3To(const int32_t* pts, ImmdEngine* e) { return BeziersTo(e, pts, 3); }
ImmdStatus IMMDBezier3To16(const int16_t* pts, ImmdEngine* e) { return BeziersTo(e, pts, 3); }

// A count that is not a multiple of three would read past the caller's array.
ImmdStatus IMMDGroupBezier3To(const int32_t* pts, uint32_t count, ImmdEngine* e) {
  if (!Ready(e)) return IMMD_BAD_ARGUMENT;
  if (count == 0 || count % 3) return IMMD_BAD_ARGUMENT;
  return BeziersTo(e, pts, count);
}
ImmdStatus IMMDGroupBezier3To16(const int16_t* pts, uint32_t count, ImmdEngine* e) {
  if (!Ready(e)) return IMMD_BAD_ARGUMENT;
  if (count == 0 || count % 3) return IMMD_BAD_ARGUMENT;
  return BeziersTo(e, pts, count);
}

ImmdStatus IMMDClosePath(ImmdEngine* e) {
  if (!Ready(e)) return IMMD_BAD_ARGUMENT;
  ImmdPathNodeRec* tail = e->page->path->tail;
  // Closing a closed or missing subpath succeeds and changes nothing. Otherwise the current point
  // returns to the subpath's start, and lines added next begin a new subpath there through
  // Continue.
  if (tail && !tail->closed) {
    tail->closed = 1;
    e->page->top->curX = tail->sx;
    e->page->top->curY = tail->sy;
  }
  return IMMD_OK;
}

namespace {
template <class T>
ImmdStatus ScanLines(ImmdEngine* e, const T* pairs, int32_t y, uint32_t count) {
  if (!Ready(e)) return IMMD_BAD_ARGUMENT;
  if (count == 0 || !pairs) return IMMD_BAD_ARGUMENT;
  // A builder per pair makes each pair an open subpath of its own and links it at once, so pairs
  // before a failed one stay in the path. The current point ends at the start of the last pair,
  // not at its end.
  for (uint32_t i = 0; i < count; ++i) {
    Builder b(e);
    const FPoint p0 = b.Dev(static_cast<float>(pairs[2 * i]), static_cast<float>(y));
    const FPoint p1 = b.Dev(static_cast<float>(pairs[2 * i + 1]), static_cast<float>(y));
    if (b.NewSubpath(p0)) b.Line(p1, false);
    b.cur = p0;
    if (ImmdStatus st = b.Finish()) return st;
  }
  return IMMD_OK;
}
}  // namespace

ImmdStatus IMMDScanLines(const int32_t* pairs, int32_t y, uint32_t count, ImmdEngine* e) {
  return ScanLines(e, pairs, y, count);
}
ImmdStatus IMMDScanLines16(const int16_t* pairs, int32_t y, uint32_t count, ImmdEngine* e) {
  return ScanLines(e, pairs, y, count);
}

ImmdStatus IMMDSealedPath(ImmdEngine* e) {
  if (!Ready(e)) return IMMD_BAD_ARGUMENT;
  e->page->top->sealed = 1;
  return IMMD_OK;
}

ImmdStatus IMMDRectPath(int32_t x, int32_t y, int32_t w, int32_t h, ImmdEngine* e) {
  if (!Ready(e)) return IMMD_BAD_ARGUMENT;
  if (w == 0 || h == 0) return IMMD_BAD_ARGUMENT;
  Builder b(e);
  const MatrixBlock& m = b.g->matrix;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const FPoint p0 = b.Dev(fx, fy);
  if (!b.NewSubpath(p0)) return b.Finish();
  const int32_t kind = e->page->ctx.pageKind;
  if (b.Integer() && kind != 3) {
    // The corner is truncated once and the whole sides are added to it, so the rectangle keeps its
    // size at any fraction: a corner at 10.7 with w = 5 gives 10 and 15. 64 bits hold the sums
    // until ClampInt limits them.
    const int64_t X = TruncInt(p0.x), Y = TruncInt(p0.y);
    int64_t c[3][2];
    // The class says how w and h lie on the page: 2 reverses both, while -3 and -2 put w on the y
    // axis and h on the x axis, with opposite signs. The corners keep their order, first along w,
    // then along h.
    switch (m.cls) {
      case 2: c[0][0] = X - w; c[0][1] = Y; c[1][0] = X - w; c[1][1] = Y - h; c[2][0] = X; c[2][1] = Y - h; break;
      case -3: c[0][0] = X; c[0][1] = Y + w; c[1][0] = X - h; c[1][1] = Y + w; c[2][0] = X - h; c[2][1] = Y; break;
      case -2: c[0][0] = X; c[0][1] = Y - w; c[1][0] = X + h; c[1][1] = Y - w; c[2][0] = X + h; c[2][1] = Y; break;
      default: c[0][0] = X + w; c[0][1] = Y; c[1][0] = X + w; c[1][1] = Y + h; c[2][0] = X; c[2][1] = Y + h; break;
    }
    for (auto& corner : c) {
      ImmdPathSegment* s = b.Seg(3);
      if (!s) break;
      s->i[0] = ClampInt(corner[0]);
      s->i[1] = ClampInt(corner[1]);
      b.Grow(static_cast<float>(s->i[0]), static_cast<float>(s->i[1]));
    }
  } else {
    FPoint c[3];
    const float W = static_cast<float>(w), Hh = static_cast<float>(h);
    if (kind == 3) {
      c[0] = b.Dev(fx + W, fy);
      c[1] = b.Dev(fx + W, fy + Hh);
      c[2] = b.Dev(fx, fy + Hh);
    } else if (m.cls >= 1) {
      // With the sides parallel to the page's axes, coordinates are carried over from corner to
      // corner instead of being worked out again, so the sides between these corners are exactly
      // level or upright.
      c[0] = {p0.x + W * m.a, p0.y};
      c[1] = {c[0].x, c[0].y + Hh * m.d};
      c[2] = {p0.x, c[1].y};
    } else if (m.cls <= -1) {
      c[0] = {p0.x, p0.y + W * m.b};
      c[1] = {c[0].x + Hh * m.c, c[0].y};
      c[2] = {c[1].x, p0.y};
    } else {
      c[0] = {p0.x + W * m.a, p0.y + W * m.b};
      c[1] = {c[0].x + Hh * m.c, c[0].y + Hh * m.d};
      c[2] = {c[1].x - W * m.a, c[1].y - W * m.b};
    }
    for (const FPoint& p : c)
      if (!b.Line(p, false)) break;
  }
  b.cur = p0;
  return b.Finish(true);
}

ImmdStatus IMMDRoundRectPath(int32_t x, int32_t y, int32_t w, int32_t h, int32_t rx, int32_t ry, ImmdEngine* e) {
  if (!Ready(e)) return IMMD_BAD_ARGUMENT;
  if (w == 0 || h == 0 || rx <= 0 || ry <= 0) return IMMD_BAD_ARGUMENT;
  // 64 bits let the lowest int32 be negated too. The halves are truncated: a width of 5 allows an
  // rx of up to 2.
  const int64_t hw = std::abs(static_cast<int64_t>(w)) / 2, hh = std::abs(static_cast<int64_t>(h)) / 2;
  if (hw < rx || hh < ry) return IMMD_BAD_ARGUMENT;
  Builder b(e);
  const float X = static_cast<float>(x), Y = static_cast<float>(y), W = static_cast<float>(w),
              H = static_cast<float>(h);
  // The corner offsets follow the signs of w and h. dir flips when just one of them is negative,
  // since that mirrors the outline and its corners must then turn the other way.
  const float rxs = w < 0 ? -static_cast<float>(rx) : static_cast<float>(rx);
  const float rys = h < 0 ? -static_cast<float>(ry) : static_cast<float>(ry);
  const float frx = static_cast<float>(rx), fry = static_cast<float>(ry);
  const int dir = ((w < 0) == (h < 0)) ? 1 : 0;
  float a = h >= 0 ? 270.0f : 90.0f;
  const float step = dir ? 90.0f : -90.0f;
  if (!b.NewSubpath(b.Dev(X + rxs, Y))) return b.Finish();
  const FPoint lines[4] = {{X + W - rxs, Y}, {X + W, Y + H - rys}, {X + rxs, Y + H}, {X, Y + rys}};
  const FPoint centres[4] = {{X + W - rxs, Y + rys}, {X + W - rxs, Y + H - rys}, {X + rxs, Y + H - rys},
                             {X + rxs, Y + rys}};
  FPoint endCurrent{};
  for (int i = 0; i < 4 && !b.failed; ++i) {
    if (!b.Line(b.Dev(lines[i].x, lines[i].y), false)) break;
    // The current point is left at the end of the last straight side, before the last corner, and
    // not at the subpath's start.
    if (i == 3) endCurrent = b.cur;
    if (!EllipseArc(b, centres[i], frx, fry, a, a + step, dir, false, false)) break;
    a += step;
  }
  b.cur = endCurrent;
  return b.Finish(true);
}

namespace {

struct ArcGeom {
  FPoint c;
  float rx, ry;
  float s, e;
};

bool ArcOf(const ImmdArcSpec& a, ArcGeom* g) {
  // A box without width or height has no ellipse; the callers then return IMMD_OK and leave the
  // path alone. A box given right to left or bottom to top yields negative radii, which PointAngle
  // and EllipseArc accept.
  if (a.left == a.right || a.top == a.bottom) return false;
  g->c = {(static_cast<float>(a.left) + static_cast<float>(a.right)) / 2,
          (static_cast<float>(a.top) + static_cast<float>(a.bottom)) / 2};
  g->rx = (static_cast<float>(a.right) - static_cast<float>(a.left)) / 2;
  g->ry = (static_cast<float>(a.bottom) - static_cast<float>(a.top)) / 2;
  g->s = PointAngle(static_cast<float>(a.startX) - g->c.x, static_cast<float>(a.startY) - g->c.y, g->rx, g->ry);
  g->e = PointAngle(static_cast<float>(a.endX) - g->c.x, static_cast<float>(a.endY) - g->c.y, g->rx, g->ry);
  return true;
}

}  // namespace

ImmdStatus IMMDArcTo(const ImmdArcSpec* spec, ImmdEngine* e) {
  if (!Ready(e) || !spec) return IMMD_BAD_ARGUMENT;
  ArcGeom a;
  if (!ArcOf(*spec, &a)) return IMMD_OK;
  Builder b(e);
  ImmdPathNodeRec* tail = b.path->tail;
  if (!tail) {
    if (!EllipseArc(b, a.c, a.rx, a.ry, a.s, a.e, 0, true, false)) return b.Finish();
  } else {
    if (!b.Continue()) return b.Finish();
    EllipseArc(b, a.c, a.rx, a.ry, a.s, a.e, 0, false, true);
  }
  return b.Finish();
}

ImmdStatus IMMDEllipsePath(const int32_t* box, ImmdEngine* e) {
  if (!Ready(e) || !box) return IMMD_BAD_ARGUMENT;
  ImmdArcSpec spec{box[0], box[1], box[2], box[3], 0, 0, 0, 0};
  ArcGeom a;
  if (!ArcOf(spec, &a)) return IMMD_OK;
  Builder b(e);
  // The angles are given as 0 and 360 because the start and end from ArcOf are equal here, a sweep
  // of 0, for which ArcCubics adds nothing.
  if (EllipseArc(b, a.c, a.rx, a.ry, 0.0f, 360.0f, 1, true, false)) b.cur = {b.node->sx, b.node->sy};
  return b.Finish(true);
}

namespace {
ImmdStatus PieOrChord(const ImmdArcSpec* spec, ImmdEngine* e, bool pie) {
  if (!Ready(e) || !spec) return IMMD_BAD_ARGUMENT;
  ArcGeom a;
  if (!ArcOf(*spec, &a)) return IMMD_OK;
  Builder b(e);
  if (EllipseArc(b, a.c, a.rx, a.ry, a.s, a.e, 0, true, false)) {
    // For a pie the line to the centre is one side and the closing edge the other; without it the
    // closing edge alone joins the arc's ends.
    if (pie) b.Line(b.Dev(a.c.x, a.c.y), false);
    if (!b.failed) b.cur = {b.node->sx, b.node->sy};
  }
  return b.Finish(true);
}
}  // namespace

ImmdStatus IMMDFanPath(const ImmdArcSpec* spec, ImmdEngine* e) { return PieOrChord(spec, e, true); }
ImmdStatus IMMDBowPath(const ImmdArcSpec* spec, ImmdEngine* e) { return PieOrChord(spec, e, false); }

// ------------------------------------------------------------ arc chords

int32_t arcSegmentCount(int32_t radius, int32_t sweep, int32_t flatness) {
  static const int32_t kChords[20] = {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40};
  static const int32_t kThreshold[20] = {7055, 1781, 793, 446, 286, 198, 146, 112, 88, 71,
                                         59,   50,   42,  36,  32,  28,  25,  22,  20, 18};
  if (radius == 0) return -1;
  // Flatness as a share of the radius, times 65536. The smaller it is, the more chords are needed,
  // so the thresholds fall as the counts rise; below 18 the table has no row and the answer is -1,
  // as for radius 0.
  const double qd = static_cast<double>(flatness) / static_cast<double>(radius) * 65536.0;
  if (!(qd < 2147483647.0) || !(qd > -2147483647.0)) return qd > 0 ? 2 : -1;
  const int32_t q = static_cast<int32_t>(qd);
  if (q >= 7055) return 2;
  if (q < 18) return -1;
  int32_t lo = 0, hi = 19;
  int32_t row = -1;
  // Looks for the first row whose threshold is not above q. For q = 500, hi goes to 9 and 4, lo to
  // 2, then hi to 3 (446 is below 500, 793 above), and row 3 gives 8 chords.
  while (hi - lo > 1) {
    const int32_t mid = (lo + hi) / 2;
    if (q == kThreshold[mid]) {
      row = mid;
      break;
    }
    if (q > kThreshold[mid]) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  if (row < 0) row = hi;
  int32_t count = kChords[row];
  // The counts are those of a quarter, 0x5A0000 being 90 degrees. Sweeps below 80 degrees get
  // their share, truncated: 45 degrees turns 8 into 4. Larger ones keep the full count.
  if (sweep < 0x500000) count = static_cast<int32_t>(static_cast<int64_t>(count) * sweep / 0x5A0000);
  return count;
}

}  // namespace immd
