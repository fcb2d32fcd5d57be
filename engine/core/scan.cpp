// Scan conversion.
#include "engine/core/scan.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/core/batching.h"

namespace immd {
namespace {

// Exact floor((a * b + c) / d) and the remainder, for |a|, |b| < 2^33,
// |c| < 2^62 and 0 < d < 2^47, without relying on a 128-bit type.
struct U128 {
  uint64_t hi, lo;
};

U128 Mul64(uint64_t a, uint64_t b) {
  const uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32, b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
  const uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
  const uint64_t mid = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
  U128 r;
  r.lo = (mid << 32) | (p00 & 0xFFFFFFFFu);
  r.hi = p11 + (p01 >> 32) + (p10 >> 32) + (mid >> 32);
  return r;
}

U128 Add(U128 a, U128 b) {
  U128 r;
  r.lo = a.lo + b.lo;
  r.hi = a.hi + b.hi + (r.lo < a.lo ? 1 : 0);
  return r;
}

U128 Neg(U128 a) {
  U128 r{~a.hi, ~a.lo};
  return Add(r, U128{0, 1});
}

// Unsigned 128 / 64 with d < 2^47: base 2^16 long division.
void DivU(U128 n, uint64_t d, U128* q, uint64_t* rem) {
  uint64_t r = 0;
  uint16_t limbs[8];
  for (int i = 0; i < 4; ++i) limbs[7 - i] = static_cast<uint16_t>(n.hi >> (48 - 16 * i));
  for (int i = 0; i < 4; ++i) limbs[3 - i] = static_cast<uint16_t>(n.lo >> (48 - 16 * i));
  uint16_t out[8];
  for (int i = 7; i >= 0; --i) {
    const uint64_t cur = (r << 16) | limbs[i];
    out[i] = static_cast<uint16_t>(cur / d);
    r = cur % d;
  }
  q->hi = (static_cast<uint64_t>(out[7]) << 48) | (static_cast<uint64_t>(out[6]) << 32) |
          (static_cast<uint64_t>(out[5]) << 16) | out[4];
  q->lo = (static_cast<uint64_t>(out[3]) << 48) | (static_cast<uint64_t>(out[2]) << 32) |
          (static_cast<uint64_t>(out[1]) << 16) | out[0];
  *rem = r;
}

U128 SignedProduct(int64_t a, int64_t b) {
  const bool neg = (a < 0) != (b < 0);
  U128 prod = Mul64(static_cast<uint64_t>(a < 0 ? -a : a), static_cast<uint64_t>(b < 0 ? -b : b));
  return neg ? Neg(prod) : prod;
}

inline int64_t FloorDiv(int64_t a, int64_t b);

// Operands below this in size have products and sums that fit 64 bits.
constexpr int64_t kSmall = int64_t{1} << 31;

// floor((a*b + c*e) / d), remainder in [0, d).
void FloorMulDiv(int64_t a, int64_t b, int64_t c, int64_t e, int64_t d, int64_t* quotient, int64_t* remainder) {
  // Operands below 2^31 in size: both products and their sum fit in 64 bits,
  // and one native division gives the same quotient and remainder.
  if (a > -kSmall && a < kSmall && b > -kSmall && b < kSmall && c > -kSmall && c < kSmall && e > -kSmall &&
      e < kSmall) {
    const int64_t n = a * b + c * e;
    const int64_t q = FloorDiv(n, d);
    *quotient = q;
    *remainder = n - q * d;
    return;
  }
  U128 n = Add(SignedProduct(a, b), SignedProduct(c, e));
  const bool negative = static_cast<int64_t>(n.hi) < 0;
  if (negative) n = Neg(n);
  U128 q;
  uint64_t r;
  DivU(n, static_cast<uint64_t>(d), &q, &r);
  int64_t qq = static_cast<int64_t>(q.lo);
  int64_t rr = static_cast<int64_t>(r);
  if (negative) {
    qq = -qq;
    if (rr != 0) {
      qq -= 1;
      rr = d - rr;
    }
  }
  *quotient = qq;
  *remainder = rr;
}

inline int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

}  // namespace

void ScanConverter::RowRange(int32_t* first, int32_t* last) const {
  *first = rowMin_;
  *last = rowMax_;
}

// x at row r: Q = lx0 * dy + (16 r - ly0) * dx over D = 16 dy.
void ScanConverter::Setup(const ScanEdge& from, int32_t row, SteppedEdge* e) const {
  const int64_t dx = static_cast<int64_t>(from.lx1) - from.lx0, dy = static_cast<int64_t>(from.ly1) - from.ly0;
  e->D = 16 * dy;
  FloorMulDiv(16 * static_cast<int64_t>(row) - from.ly0, dx, from.lx0, dy, e->D, &e->q, &e->rem);
  e->s = FloorDiv(16 * dx, e->D);
  e->t = 16 * dx - e->s * e->D;
  e->lastRow = from.lastRow;
  e->dir = from.dir;
}

// The crossings of every edge gathered row by row (edge after edge, each
// stepped from its first row), then each row's crossings put in order of
// their columns and run through the rule. A pixel is inside when the
// crossings at or left of its column give it a winding (or parity) other
// than zero, whatever the order of crossings of one column, and touching
// spans of a row are joined: the spans are those of the active edge list.
// The stepping works on local copies (the crossings are stores the compiler
// could not otherwise keep apart from an edge's fields), the region's box,
// rows and rectangle flag are gathered on the way.
namespace {

// Floor division and remainder for d > 0; in 32 bits when both fit (most
// edges of glyphs and shapes), the same quotient and remainder.
inline void FloorDivPositive(int64_t n, int64_t d, int64_t* q, int64_t* r) {
  int64_t qq, rr;
  if (n >= INT32_MIN && n <= INT32_MAX && d <= INT32_MAX) {
    const int32_t n32 = static_cast<int32_t>(n), d32 = static_cast<int32_t>(d);
    qq = n32 / d32;
    rr = n32 % d32;
  } else {
    qq = n / d;
    rr = n - qq * d;
  }
  if (rr < 0) {
    --qq;
    rr += d;
  }
  *q = qq;
  *r = rr;
}

// A row crossing: its column (the smallest i > x when strict, else the
// smallest i >= x, x = q + rem / D with 0 <= rem < D) times 4, plus its
// direction bits. The column lies between its edge's 32-bit ends in 1/16
// pixel, within 2^27 + 1 of 0, so the limit of ScanConverter::Column never
// applies and the value fits 32 bits.
inline int32_t Crossing(int64_t q, int64_t rem, int64_t strict, int32_t dirBits) {
  return static_cast<int32_t>(q + (rem + strict > 0 ? 1 : 0)) * 4 + dirBits;
}

// Puts a and b in order without a branch.
inline void Exchange(int32_t& a, int32_t& b) {
  const int32_t lo = a < b ? a : b, hi = a < b ? b : a;
  a = lo;
  b = hi;
}

// Up to eight values in order, by fixed networks of exchanges (the fewest
// known for each count).
template <size_t N>
inline void Network(int32_t* c, const uint8_t (&pairs)[N][2]) {
  for (const auto& p : pairs) Exchange(c[p[0]], c[p[1]]);
}
inline void SortSmall(int32_t* c, size_t n) {
  static constexpr uint8_t k3[][2] = {{0, 1}, {1, 2}, {0, 1}};
  static constexpr uint8_t k4[][2] = {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {1, 2}};
  static constexpr uint8_t k5[][2] = {{0, 1}, {3, 4}, {2, 4}, {2, 3}, {0, 3}, {0, 2}, {1, 4}, {1, 3}, {1, 2}};
  static constexpr uint8_t k6[][2] = {{1, 2}, {4, 5}, {0, 2}, {3, 5}, {0, 1}, {3, 4},
                                      {1, 4}, {0, 3}, {2, 5}, {1, 3}, {2, 4}, {2, 3}};
  static constexpr uint8_t k7[][2] = {{1, 2}, {3, 4}, {5, 6}, {0, 2}, {3, 5}, {4, 6}, {0, 1}, {4, 5},
                                      {2, 6}, {0, 4}, {1, 5}, {0, 3}, {2, 5}, {1, 3}, {2, 4}, {2, 3}};
  static constexpr uint8_t k8[][2] = {{0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6},
                                      {3, 7}, {0, 1}, {2, 3}, {4, 5}, {6, 7}, {2, 4}, {3, 5},
                                      {1, 4}, {3, 6}, {1, 2}, {3, 4}, {5, 6}};
  switch (n) {
    case 2: Exchange(c[0], c[1]); break;
    case 3: Network(c, k3); break;
    case 4: Network(c, k4); break;
    case 5: Network(c, k5); break;
    case 6: Network(c, k6); break;
    case 7: Network(c, k7); break;
    case 8: Network(c, k8); break;
    default: break;
  }
}

// The spans of one row's crossings (in order) by the rule; returns the end
// of the spans written at sp.
template <int kRule>
inline PixelSpan* RowSpans(const int32_t* c, size_t n, PixelSpan* sp) {
  if (n == 2) {
    // Two crossings: one span between them when the second closes the
    // winding the first opened.
    const int32_t a = c[0] >> 2, b = c[1] >> 2;
    const bool closes = kRule == 0 || ((c[0] ^ c[1]) & 2) != 0;
    *sp = PixelSpan{a, b - 1};
    return sp + (closes && b > a ? 1 : 0);
  }
  PixelSpan* const rowStart = sp;
  // Under the even-odd rule, and under the non-zero rule when the two
  // crossings of every pair run in opposite directions (most rows of
  // glyphs), the winding opens at each even crossing and closes at the odd
  // one after it: the spans are the pairs', as the walk below makes them.
  bool pairs = true;
  if constexpr (kRule != 0) {
    int32_t same = 0;
    for (size_t u = 0; u + 1 < n; u += 2) same |= ~(c[u] ^ c[u + 1]);
    pairs = (same & 2) == 0;
  }
  if (pairs) {
    for (size_t u = 0; u + 1 < n; u += 2) {
      const int32_t a = c[u] >> 2, b = c[u + 1] >> 2;
      if (b <= a) continue;
      if (sp > rowStart && sp[-1].x1 + 1 >= a) {
        sp[-1].x1 = b - 1;  // touching spans of one row join
      } else {
        *sp++ = PixelSpan{a, b - 1};
      }
    }
    return sp;
  }
  int32_t w = 0, start = 0;
  for (size_t u = 0; u < n; ++u) {
    const int32_t col = c[u] >> 2;
    const int32_t before = w;
    w = kRule == 0 ? (w == 0 ? 1 : 0) : w + ((c[u] & 3) - 1);
    if (before == 0 && w != 0) {
      start = col;
    } else if (before != 0 && w == 0 && col > start) {
      if (sp > rowStart && sp[-1].x1 + 1 >= start) {
        sp[-1].x1 = col - 1;  // touching spans of one row join
      } else {
        *sp++ = PixelSpan{start, col - 1};
      }
    }
  }
  return sp;
}

}  // namespace

bool ScanConverter::RasterizeByRows(int rule, int32_t rowLo, int32_t rowHi, SpanRegion* out, size_t limit) {
  const size_t rows = static_cast<size_t>(static_cast<int64_t>(rowHi) - rowLo) + 1;
  if (rows > limit) return false;
  // Crossings per row (a difference table first), then their places.
  std::vector<int32_t>& at = rowCross_;
  at.assign(rows + 1, 0);
  size_t total = 0;
  for (const ScanEdge& e : edges_) {
    const int32_t a = std::max(e.firstRow, rowLo), b = std::min(e.lastRow, rowHi);
    if (a > b) continue;
    total += static_cast<size_t>(b - a) + 1;
    if (total > limit) return false;
    ++at[static_cast<size_t>(a - rowLo)];
    --at[static_cast<size_t>(b - rowLo) + 1];
  }
  int32_t count = 0, place = 0;
  for (size_t i = 0; i < rows; ++i) {
    count += at[i];
    at[i] = place;
    place += count;
  }
  at[rows] = place;
  std::vector<int32_t>& cross = cross_;
  cross.resize(total);
  int32_t* const cp = cross.data();
  int32_t* const ap = at.data();
  const int64_t strict = orientation_ == 1 || orientation_ == 2 ? 1 : 0;
  // Each crossing as its column (times 4) and its direction (0 up, 2 down).
  // x at row r: (lx0 * dy + (16 r - ly0) * dx) / (16 dy), stepped by the
  // exact quotient and remainder of dx / dy.
  for (const ScanEdge& e : edges_) {
    const int32_t a = std::max(e.firstRow, rowLo), b = std::min(e.lastRow, rowHi);
    if (a > b) continue;
    const int64_t dx = static_cast<int64_t>(e.lx1) - e.lx0, dy = static_cast<int64_t>(e.ly1) - e.ly0;
    const int32_t dirBits = e.dir > 0 ? 2 : 0;
    int32_t* slot = ap + (a - rowLo);
    if (dx == 0) {
      // A vertical edge (the stems of glyphs): x = lx0 / 16 on every row,
      // so the quotient is lx0 >> 4 and the remainder is zero exactly when
      // lx0 is a whole column; no division and no step.
      const int32_t c = ((e.lx0 >> 4) + ((e.lx0 & 15) != 0 || strict ? 1 : 0)) * 4 + dirBits;
      for (int32_t r = a; r <= b; ++r) cp[(*slot++)++] = c;
      continue;
    }
    const int64_t D = 16 * dy;
    const int64_t from = 16 * static_cast<int64_t>(a) - e.ly0;
    int64_t q, rem;
    if (from > -kSmall && from < kSmall && dx > -kSmall && dx < kSmall && dy < kSmall) {
      // The products and their sum fit 64 bits (the end's x is 32-bit).
      FloorDivPositive(from * dx + static_cast<int64_t>(e.lx0) * dy, D, &q, &rem);
    } else {
      FloorMulDiv(from, dx, e.lx0, dy, D, &q, &rem);
    }
    cp[(*slot++)++] = Crossing(q, rem, strict, dirBits);
    if (a == b) continue;
    int64_t step, t;
    FloorDivPositive(16 * dx, D, &step, &t);
    // The column itself is stepped: col = q + 1 (strict) or q + (rem > 0)
    // with a remainder left below it, left = D - 1 - rem or (D - rem) mod
    // D, in [0, D); a step takes t from it and carries one column when it
    // goes below 0 (for the strict rule exactly when rem + t reaches D).
    int64_t col = q + (rem + strict > 0 ? 1 : 0);
    int64_t left = strict ? D - 1 - rem : (rem > 0 ? D - rem : 0);
    for (int32_t r = a; r < b; ++r) {
      col += step;
      left -= t;
      if (left < 0) {
        left += D;
        col += 1;
      }
      cp[(*slot++)++] = static_cast<int32_t>(col) * 4 + dirBits;
    }
  }
  // The places were moved on by the filling: row i now ends where row i + 1
  // begins, and row 0 begins at 0. A row of n crossings has at most n / 2
  // spans.
  out->bottom = rowHi;
  out->offsets.resize(rows + 1);
  out->spans.resize(total / 2);
  uint32_t* const offsets = out->offsets.data();
  PixelSpan* const spanBase = out->spans.data();
  PixelSpan* sp = spanBase;
  offsets[0] = 0;
  RegionRows finish(rows);
  size_t begin = 0;
  for (size_t i = 0; i < rows; ++i) {
    const size_t end = static_cast<size_t>(ap[i]);
    int32_t* c = cp + begin;
    const size_t n = end - begin;
    // In order: up to eight crossings (most rows of glyphs) by a fixed
    // network of exchanges without branches; more by an insertion sort
    // (crossings mostly come near their order), or a full sort when that
    // would take long.
    if (n <= 8) {
      SortSmall(c, n);
    } else {
    size_t moves = 0;
    for (size_t u = 1; u < n && moves <= 8 * n; ++u) {
      const int32_t v = c[u];
      size_t k = u;
      while (k > 0 && c[k - 1] > v) {
        c[k] = c[k - 1];
        --k;
      }
      c[k] = v;
      moves += u - k;
    }
    if (moves > 8 * n) std::sort(c, c + n);
    }
    PixelSpan* const rowStart = sp;
    sp = rule == 0 ? RowSpans<0>(c, n, sp) : RowSpans<1>(c, n, sp);
    offsets[i + 1] = static_cast<uint32_t>(sp - spanBase);
    finish.Row(i, rowStart, sp, spanBase);
    begin = end;
  }
  out->spans.resize(static_cast<size_t>(sp - spanBase));
  finish.Finish(out);
  return true;
}

namespace {

// A span [start, col - 1] when the winding closes past its start, joined to
// the row's last span (ending at *lastEnd) where it touches it; written at
// out[*n] (or the join at out[*n - 1]) whether made or not, *n advancing
// only for a new span, so that no branch depends on the columns.
template <class L>
inline void CloseSpan(PixelSpan* out, size_t* n, L* lastEnd, bool closes, int32_t start, int32_t col) {
  const bool made = closes && col > start;
  const bool joined = made && *lastEnd + 1 >= start;
  const size_t at = joined ? *n - 1 : *n;
  const int32_t x0 = joined ? out[at].x0 : start;
  out[at] = PixelSpan{x0, made ? col - 1 : out[at].x1};
  *n += made && !joined ? 1 : 0;
  *lastEnd = made ? col - 1 : *lastEnd;
}

// One row's pass over the active edges (in column order): the row's spans by
// the rule (0 even-odd, 1 non-zero) appended to `spans`, touching spans of
// the row joined, and each edge stepped to the next row with its column
// there. The edges that end on row r are dropped (the others move down over
// them); *ordered tells whether the kept edges are still in column order.
// Returns the number kept. The step and the drop take no branch: remainders
// carry and edges end on no predictable rows.
template <int kRule, class Edge, class Column>
size_t StepRow(Edge* b, size_t m, int32_t r, Column column, std::vector<PixelSpan>* spans, bool* ordered) {
  using T = decltype(Edge::q);
  // A row of m crossings has at most m / 2 spans: room for them and one
  // more, where a span that is not made is written and not counted, so the
  // spans are made without a branch on the edges' columns (which thin
  // shapes make unpredictable).
  const size_t base = spans->size();
  spans->resize(base + m / 2 + 1);
  PixelSpan* const out = spans->data();
  size_t n = base;
  int32_t w = 0, start = 0;
  int64_t lastEnd = INT64_MIN;  // the last span of this row, its end
  int32_t last = INT32_MIN;
  bool inOrder = true;
  size_t k = 0;
  for (size_t i = 0; i < m; ++i) {
    Edge& e = b[i];
    const int32_t col = e.col;
    bool closes;
    if constexpr (kRule == 0) {
      closes = w != 0;
      start = closes ? start : col;
      w ^= 1;
    } else {
      const int32_t before = w;
      w += e.dir;
      start = before == 0 ? col : start;
      closes = before != 0 && w == 0;
    }
    CloseSpan(out, &n, &lastEnd, closes, start, col);
    const bool keep = e.lastRow > r;
    const T rem = e.rem + e.t;
    const T carry = static_cast<T>(rem >= e.D);
    e.q += e.s + carry;
    e.rem = rem - (e.D & -carry);
    e.col = column(e);
    inOrder = inOrder && (!keep || last <= e.col);
    last = keep ? e.col : last;
    // Only once an edge has been dropped do the others move (whole runs of
    // rows never do).
    if (k != i) b[k] = e;
    k += keep ? 1 : 0;
  }
  spans->resize(n);
  *ordered = inOrder;
  return k;
}

// Rows without edges from row r: empty, up to the next pending edge's first
// row; the row after them.
int32_t EmptyRows(const std::vector<const ScanEdge*>& pending, size_t next, int32_t r, int32_t rowHi,
                  SpanRegion* out) {
  const int32_t upto = next < pending.size() ? std::min(rowHi + 1, std::max(r, pending[next]->firstRow)) : rowHi + 1;
  for (; r < upto; ++r) out->offsets.push_back(static_cast<uint32_t>(out->spans.size()));
  return r;
}

// After row r of a fill painted in strips: the rows so far as one strip
// once they hold the strip's spans, the next strip starting on the next
// row. The paint's failing status.
ImmdStatus PaintStrip(SpanRegion* out, int32_t r, int32_t rowHi, const RegionStrips* strips) {
  if (!strips || out->spans.size() < strips->spans || r >= rowHi) return IMMD_OK;
  out->bottom = r;
  FinishRegion(out);
  if (ImmdStatus st = strips->paint(*out, strips->ctx)) return st;
  out->top = r + 1;
  out->bottom = rowHi;
  out->offsets.assign(1, 0);
  out->spans.clear();
  return IMMD_OK;
}

}  // namespace

// The next pending edge (from *next on) that enters on row r and covers
// it, set up there; false when none is left.
bool ScanConverter::NextEntering(size_t* next, int32_t r, SteppedEdge* e) const {
  while (*next < pending_.size() && pending_[*next]->firstRow <= r) {
    const ScanEdge* from = pending_[(*next)++];
    if (from->lastRow < r) continue;
    Setup(*from, r, e);
    return true;
  }
  return false;
}

// The active edges, kept by value in the order of their columns on the
// current row, so that every pass over them walks memory in order. Edges
// rarely change places from one row to the next: an insertion pass keeps the
// order cheaply at any number of edges. The order of edges of one column has
// no effect on the spans (a pixel is inside by the crossings at or left of
// its column). One pass over them gives the row's spans and steps each edge
// to the next row with its column there.
template <class T>
ImmdStatus ScanConverter::ActiveRows(int rule, int32_t rowLo, int32_t rowHi, SpanRegion* out,
                                     std::vector<ActiveEdgeOf<T>>* lists, const RegionStrips* strips) {
  using Edge = ActiveEdgeOf<T>;
  const T strict = orientation_ == 1 || orientation_ == 2 ? 1 : 0;
  // The column: the smallest i > x when strict, else the smallest i >= x
  // (far columns limited: spans are cut to the page).
  auto column = [strict](const Edge& e) -> int32_t {
    const T col = e.q + (e.rem + strict > 0 ? 1 : 0);
    if constexpr (sizeof(T) > 4) {
      if (col > (1 << 30)) return 1 << 30;
      if (col < -(1 << 30)) return -(1 << 30);
    }
    return static_cast<int32_t>(col);
  };
  std::vector<Edge>& active = lists[0];
  std::vector<Edge>& entering = lists[1];
  std::vector<Edge>& merged = lists[2];
  const std::vector<const ScanEdge*>& pending = pending_;
  active.clear();
  size_t next = 0;
  int32_t r = rowLo;
  bool ordered = true;  // the active edges in the order of their columns
  out->bottom = rowHi;
  auto byColumn = [](const Edge& a, const Edge& b) { return a.col < b.col; };
  while (r <= rowHi) {
    if (active.empty()) {
      r = EmptyRows(pending, next, r, rowHi, out);
      if (r > rowHi) break;
    }
    // The order of the row before restored for this row's columns (when
    // the stepping found two out of order).
    Edge* const a = active.data();
    const size_t n = ordered ? 0 : active.size();
    for (size_t i = 1; i < n; ++i) {
      if (a[i - 1].col <= a[i].col) continue;
      const Edge e = a[i];
      size_t j = i;
      for (; j > 0 && a[j - 1].col > e.col; --j) a[j] = a[j - 1];
      a[j] = e;
    }
    entering.clear();
    for (SteppedEdge wide; NextEntering(&next, r, &wide);) {
      const Edge e{static_cast<T>(wide.q), static_cast<T>(wide.rem), static_cast<T>(wide.D), static_cast<T>(wide.s),
                   static_cast<T>(wide.t), 0, wide.lastRow, wide.dir};
      entering.push_back(e);
      entering.back().col = column(e);
    }
    if (!entering.empty()) {
      std::sort(entering.begin(), entering.end(), byColumn);
      if (active.empty() || active.back().col <= entering.front().col) {
        active.insert(active.end(), entering.begin(), entering.end());
      } else if (entering.size() <= 16) {
        // A few edges merged in from the back: the active edges right of
        // each move once, as whole blocks.
        size_t i = active.size(), j = entering.size(), to = i + j;
        active.resize(to);
        Edge* const p = active.data();
        while (j > 0) {
          const Edge& e = entering[--j];
          const size_t lo = static_cast<size_t>(
              std::upper_bound(p, p + i, e, byColumn) - p);
          if (i > lo) std::memmove(static_cast<void*>(p + to - (i - lo)), p + lo, (i - lo) * sizeof(Edge));
          to -= i - lo;
          i = lo;
          p[--to] = e;
        }
      } else {
        merged.resize(active.size() + entering.size());
        std::merge(active.begin(), active.end(), entering.begin(), entering.end(), merged.begin(), byColumn);
        active.swap(merged);
      }
    }
    // The row's spans (touching spans of the row joined) by the rule, and
    // in the same pass each edge stepped to the next row with its column
    // there; those that end here are dropped.
    const size_t k = rule == 0 ? StepRow<0>(active.data(), active.size(), r, column, &out->spans, &ordered)
                               : StepRow<1>(active.data(), active.size(), r, column, &out->spans, &ordered);
    out->offsets.push_back(static_cast<uint32_t>(out->spans.size()));
    active.resize(k);
    if (ImmdStatus st = PaintStrip(out, r, rowHi, strips)) return st;
    ++r;
  }
  return IMMD_OK;
}

namespace {

// The 32-bit active edges as arrays of their fields (ActiveColumns).

// Room for `need` edges in every array (the edges in use kept).
void GrowColumns(ActiveColumns* a, size_t need) {
  if (need <= a->room) return;
  const size_t room = std::max(need, 2 * a->room);
  for (auto& f : a->fields) f.resize(room);
  a->room = room;
}

// Edge e's fields at place i.
inline void PutColumns(ActiveColumns* a, size_t i, const ActiveEdgeOf<int32_t>& e) {
  a->fields[0][i] = e.q;
  a->fields[1][i] = e.rem;
  a->fields[2][i] = e.D;
  a->fields[3][i] = e.s;
  a->fields[4][i] = e.t;
  a->fields[5][i] = e.lastRow;
  a->fields[6][i] = e.dir;
}

inline ActiveEdgeOf<int32_t> GetColumns(const ActiveColumns& a, size_t i) {
  ActiveEdgeOf<int32_t> e;
  e.q = a.fields[0][i];
  e.rem = a.fields[1][i];
  e.D = a.fields[2][i];
  e.s = a.fields[3][i];
  e.t = a.fields[4][i];
  e.col = e.q;
  e.lastRow = a.fields[5][i];
  e.dir = a.fields[6][i];
  return e;
}

// Whether the columns are in order.
bool ColumnsInOrder(const int32_t* col, size_t m) {
  size_t i = 0;
  bool inOrder = true;
#if defined(__SSE2__)
  __m128i disorder = _mm_setzero_si128();
  for (; i + 5 <= m; i += 4) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(col + i + 1));
    disorder = _mm_or_si128(disorder, _mm_cmpgt_epi32(c, d));
  }
  inOrder = _mm_movemask_epi8(disorder) == 0;
#endif
  for (; i + 1 < m; ++i) inOrder = inOrder && col[i] <= col[i + 1];
  return inOrder;
}

// Puts the edges in the order of their columns (an insertion pass: they
// are nearly in order).
void SortColumns(ActiveColumns* a) {
  int32_t* const col = a->col();
  for (size_t i = 1; i < a->size; ++i) {
    if (col[i - 1] <= col[i]) continue;
    const ActiveEdgeOf<int32_t> e = GetColumns(*a, i);
    size_t j = i;
    for (; j > 0 && col[j - 1] > e.q; --j)
      for (auto& f : a->fields) f[j] = f[j - 1];
    PutColumns(a, j, e);
  }
}

// Merges the entering edges (in column order) into the active ones, each
// after the active edges of its column. A few go in from the back, the
// active edges right of each moving once as blocks; more through `merged`.
void MergeColumns(ActiveColumns* a, ActiveColumns* merged, const std::vector<ActiveEdgeOf<int32_t>>& entering) {
  const size_t m = a->size, k = entering.size();
  if (k <= 16) {
    GrowColumns(a, m + k);
    size_t i = m, j = k, to = m + k;
    const int32_t* const col = a->col();
    while (j > 0) {
      const ActiveEdgeOf<int32_t>& e = entering[--j];
      const size_t lo = static_cast<size_t>(std::upper_bound(col, col + i, e.q) - col);
      if (i > lo) {
        for (auto& f : a->fields) std::memmove(f.data() + to - (i - lo), f.data() + lo, (i - lo) * sizeof(int32_t));
      }
      to -= i - lo;
      i = lo;
      PutColumns(a, --to, e);
    }
    a->size = m + k;
    return;
  }
  GrowColumns(merged, m + k);
  const int32_t* const col = a->col();
  size_t i = 0, j = 0, to = 0;
  while (i < m || j < k) {
    if (j == k || (i < m && col[i] <= entering[j].q)) {
      for (int f = 0; f < 7; ++f) merged->fields[f][to] = a->fields[f][i];
      ++i;
    } else {
      PutColumns(merged, to, entering[j++]);
    }
    ++to;
  }
  merged->size = to;
  for (int f = 0; f < 7; ++f) a->fields[f].swap(merged->fields[f]);
  std::swap(a->room, merged->room);
  a->size = to;
}

// Removes the edges at the places given (in order).
void DropColumns(ActiveColumns* a, const std::vector<uint32_t>& dropped) {
  for (auto& f : a->fields) {
    int32_t* const p = f.data();
    size_t to = dropped[0];
    for (size_t j = 0; j < dropped.size(); ++j) {
      const size_t from = dropped[j] + size_t{1}, end = j + 1 < dropped.size() ? dropped[j + 1] : a->size;
      if (end > from) std::memmove(p + to, p + from, (end - from) * sizeof(int32_t));
      to += end - from;
    }
  }
  a->size -= dropped.size();
}

// The edges that ended on the row before (at the places `ends`, in order,
// their columns those of the edge left of them) dropped and the entering
// ones (in column order) merged in, each after the active edges of its
// column, in one edit: the edges between two changes move by the changes
// left of them, only where those do not cancel out (an edge ending where
// the next one enters leaves the others in place). More than 16 entering
// edges are merged through `merged`.
void EditColumns(ActiveColumns* a, ActiveColumns* merged, const std::vector<uint32_t>& ends,
                 const std::vector<ActiveEdgeOf<int32_t>>& entering) {
  const size_t m = a->size, nd = ends.size(), k = entering.size();
  if (k > 16 || k == 0) {
    if (nd > 0) DropColumns(a, ends);
    if (k > 0) MergeColumns(a, merged, entering);
    return;
  }
  GrowColumns(a, m + k);
  struct Block {
    size_t from, to;
    ptrdiff_t shift;
  };
  Block blocks[16 + 1 + 64];
  size_t slots[16];
  const int32_t* const col = a->col();
  size_t nb = 0, pos = 0, i = 0, j = 0;
  ptrdiff_t shift = 0;
  size_t place = k > 0 ? static_cast<size_t>(std::upper_bound(col, col + m, entering[0].q) - col) : SIZE_MAX;
  for (;;) {
    const size_t end = i < nd ? ends[i] : SIZE_MAX;
    const size_t at = std::min({place, end, m});
    if (at > pos) {
      if (nb == sizeof(blocks) / sizeof(blocks[0])) {
        // Many ends on one row: the plain way.
        DropColumns(a, ends);
        MergeColumns(a, merged, entering);
        return;
      }
      blocks[nb++] = Block{pos, at, shift};
    }
    if (place == SIZE_MAX && end == SIZE_MAX) break;
    if (place <= end) {
      // An entering edge before the edge at `place`.
      slots[j] = static_cast<size_t>(static_cast<ptrdiff_t>(place) + shift);
      ++shift;
      pos = place;
      place = ++j < k ? static_cast<size_t>(std::upper_bound(col + place, col + m, entering[j].q) - col) : SIZE_MAX;
    } else {
      --shift;
      pos = end + 1;
      ++i;
    }
  }
  for (auto& f : a->fields) {
    int32_t* const p = f.data();
    // Blocks moving left from the left, those moving right from the right,
    // so that none is written over before it moves.
    for (size_t b = 0; b < nb; ++b) {
      if (blocks[b].shift < 0)
        std::memmove(p + blocks[b].from + blocks[b].shift, p + blocks[b].from, (blocks[b].to - blocks[b].from) * sizeof(int32_t));
    }
    for (size_t b = nb; b-- > 0;) {
      if (blocks[b].shift > 0)
        std::memmove(p + blocks[b].from + blocks[b].shift, p + blocks[b].from, (blocks[b].to - blocks[b].from) * sizeof(int32_t));
    }
  }
  for (size_t e = 0; e < k; ++e) PutColumns(a, slots[e], entering[e]);
  a->size = m - nd + k;
}

// Steps the m edges to the next row: err += frac, and a carry (col one
// more, err less den) when err passes 0. The places of the edges whose last
// row is r are added to `ends`. Returns whether the stepped columns are in
// order (of all edges, the ending ones too).
bool StepColumns(ActiveColumns* a, int32_t r, std::vector<uint32_t>* ends) {
  const size_t m = a->size;
  int32_t* const col = a->col();
  int32_t* const err = a->err();
  const int32_t* const den = a->den();
  const int32_t* const step = a->step();
  const int32_t* const frac = a->frac();
  const int32_t* const last = a->last();
  size_t i = 0;
  bool inOrder = true;
  int32_t before = INT32_MIN;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i nextRow = _mm_set1_epi32(r + 1);
  __m128i prev = _mm_set1_epi32(INT32_MIN);
  __m128i disorder = zero;
  for (; i + 4 <= m; i += 4) {
    __m128i* const cp = reinterpret_cast<__m128i*>(col + i);
    __m128i* const ep = reinterpret_cast<__m128i*>(err + i);
    __m128i e = _mm_add_epi32(_mm_loadu_si128(ep), _mm_loadu_si128(reinterpret_cast<const __m128i*>(frac + i)));
    const __m128i carry = _mm_cmpgt_epi32(e, zero);  // all ones where it carries
    const __m128i c = _mm_sub_epi32(
        _mm_add_epi32(_mm_loadu_si128(cp), _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + i))), carry);
    e = _mm_sub_epi32(e, _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(den + i)), carry));
    _mm_storeu_si128(cp, c);
    _mm_storeu_si128(ep, e);
    // Each column against the one before it.
    const __m128i left = _mm_or_si128(_mm_srli_si128(prev, 12), _mm_slli_si128(c, 4));
    disorder = _mm_or_si128(disorder, _mm_cmpgt_epi32(left, c));
    prev = c;
    const __m128i ending = _mm_cmpgt_epi32(nextRow, _mm_loadu_si128(reinterpret_cast<const __m128i*>(last + i)));
    if (const int lanes = _mm_movemask_ps(_mm_castsi128_ps(ending))) {
      for (int b = 0; b < 4; ++b)
        if ((lanes >> b) & 1) ends->push_back(static_cast<uint32_t>(i) + static_cast<uint32_t>(b));
    }
  }
  inOrder = _mm_movemask_epi8(disorder) == 0;
  if (i > 0) before = col[i - 1];
#endif
  for (; i < m; ++i) {
    const int32_t e = err[i] + frac[i];
    const int32_t carry = e > 0 ? 1 : 0;
    col[i] += step[i] + carry;
    err[i] = e - (den[i] & -carry);
    inOrder = inOrder && before <= col[i];
    before = col[i];
    if (last[i] <= r) ends->push_back(static_cast<uint32_t>(i));
  }
  return inOrder;
}

// The row's spans from the m columns in order (dir: the edges' directions,
// for the non-zero rule) by the rule, appended to `spans`, touching spans
// of the row joined. Room for the row's most spans and one more is made
// first, where a span that is not made is written and not counted, so that
// no branch depends on the columns (thin spikes close on their own start
// column, and spans touch, on rows no predictor learns).
template <int kRule>
void ColumnSpans(const int32_t* col, const int32_t* dir, size_t m, std::vector<PixelSpan>* spans) {
  const size_t base = spans->size();
  spans->resize(base + m / 2 + 1);
  PixelSpan* const out = spans->data();
  size_t n = base;
  int32_t lastEnd = INT32_MIN;  // the end of the row's last span
  if constexpr (kRule == 0) {
    // Even-odd: each pair of columns opens and closes.
    (void)dir;
    for (size_t i = 0; i + 1 < m; i += 2) {
      CloseSpan(out, &n, &lastEnd, true, col[i], col[i + 1]);
    }
  } else {
    int32_t w = 0, start = 0;
    for (size_t i = 0; i < m; ++i) {
      const int32_t c = col[i];
      const int32_t before = w;
      w += dir[i];
      start = before == 0 ? c : start;
      CloseSpan(out, &n, &lastEnd, before != 0 && w == 0, start, c);
    }
  }
  spans->resize(n);
}

}  // namespace

// The active edges of 32-bit steppers as arrays of their fields: each row
// its spans from the columns in order, then every edge stepped to the next
// row four at a time, the edges that ended dropped (the others moving down
// over them), the order restored by an insertion pass when the step found
// two columns out of order, and the entering edges merged in. The spans are
// those of ActiveRows: a row's spans depend only on its crossings' columns
// (and directions), not on the order of crossings of one column.
ImmdStatus ScanConverter::ActiveRowsNarrow(int rule, int32_t rowLo, int32_t rowHi, SpanRegion* out,
                                           const RegionStrips* strips) {
  const int64_t strict = orientation_ == 1 || orientation_ == 2 ? 1 : 0;
  ActiveColumns& active = narrow_;
  std::vector<ActiveEdgeOf<int32_t>>& entering = narrowEntering_;
  std::vector<uint32_t>& ends = narrowDropped_;
  const std::vector<const ScanEdge*>& pending = pending_;
  active.size = 0;
  ends.clear();
  size_t next = 0;
  int32_t r = rowLo;
  bool ordered = true;
  out->bottom = rowHi;
  auto byColumn = [](const ActiveEdgeOf<int32_t>& a, const ActiveEdgeOf<int32_t>& b) { return a.q < b.q; };
  while (r <= rowHi) {
    if (active.size == 0) {
      r = EmptyRows(pending, next, r, rowHi, out);
      if (r > rowHi) break;
    }
    if (!ordered) SortColumns(&active);
    entering.clear();
    for (SteppedEdge wide; NextEntering(&next, r, &wide);) {
      // The column of row r, and the error below it.
      const bool up = wide.rem + strict > 0;
      ActiveEdgeOf<int32_t> e;
      e.q = static_cast<int32_t>(wide.q + (up ? 1 : 0));
      e.rem = static_cast<int32_t>(up ? wide.rem - wide.D + strict : 0);
      e.D = static_cast<int32_t>(wide.D);
      e.s = static_cast<int32_t>(wide.s);
      e.t = static_cast<int32_t>(wide.t);
      e.col = e.q;
      e.lastRow = wide.lastRow;
      e.dir = wide.dir;
      entering.push_back(e);
    }
    if (!entering.empty()) std::sort(entering.begin(), entering.end(), byColumn);
    if (!entering.empty() || !ends.empty()) {
      EditColumns(&active, &narrowMerged_, ends, entering);
      ends.clear();
    }
    if (rule == 0) {
      ColumnSpans<0>(active.col(), active.dir(), active.size, &out->spans);
    } else {
      ColumnSpans<1>(active.col(), active.dir(), active.size, &out->spans);
    }
    out->offsets.push_back(static_cast<uint32_t>(out->spans.size()));
    ordered = StepColumns(&active, r, &ends);
    if (ends.size() == active.size) {
      active.size = 0;
      ends.clear();
    } else if (!ends.empty()) {
      // The edges that ended are dropped with the next row's entering ones;
      // till then each takes the column left of it, so that the columns
      // stay in order for the entering edges' places (the step's test
      // counted the ended ones' columns too). Out of order, they are dropped
      // now, before the order is restored.
      int32_t* const col = active.col();
      for (const uint32_t d : ends) col[d] = d > 0 ? col[d - 1] : INT32_MIN;
      if (!ordered) ordered = ColumnsInOrder(col, active.size);
      if (!ordered) {
        DropColumns(&active, ends);
        ends.clear();
      }
    }
    if (ImmdStatus st = PaintStrip(out, r, rowHi, strips)) return st;
    ++r;
  }
  return IMMD_OK;
}

void ScanConverter::Rasterize(int rule, int32_t rowLo, int32_t rowHi, SpanRegion* out) {
  RasterizeWith(rule, rowLo, rowHi, out, nullptr);
}

ImmdStatus ScanConverter::RasterizeInStrips(int rule, int32_t rowLo, int32_t rowHi, SpanRegion* out,
                                            const RegionStrips& strips) {
  if (ImmdStatus st = RasterizeWith(rule, rowLo, rowHi, out, &strips)) return st;
  return strips.paint(*out, strips.ctx);
}

ImmdStatus ScanConverter::RasterizeWith(int rule, int32_t rowLo, int32_t rowHi, SpanRegion* out,
                                        const RegionStrips* strips) {
  out->top = rowLo;
  out->bottom = rowLo - 1;
  out->offsets.clear();
  out->offsets.push_back(0);
  if (rowHi < rowLo || edges_.empty()) {
    out->spans.clear();
    FinishRegion(out);
    return IMMD_OK;
  }
  // Fills whose edges cross few rows in all go row by row; others keep one
  // list of active edges. (The row-by-row gathering writes its spans over
  // the room of the last region's, growing it only beyond them, and reads
  // only what it wrote.)
  if (RasterizeByRows(rule, rowLo, rowHi, out, size_t{1} << 18)) return IMMD_OK;
  out->spans.clear();
  std::vector<const ScanEdge*>& pending = pending_;
  pending.clear();
  // Edges whose ends lie within 2^24 sixteenths keep every stepped value
  // within 32 bits (D < 2^29, 0 <= rem < D, the column within the ends).
  bool narrow = true;
  constexpr int32_t kNarrow = 1 << 24;
  for (const ScanEdge& e : edges_) {
    if (e.lastRow < rowLo || e.firstRow > rowHi) continue;
    pending.push_back(&e);
    narrow = narrow && e.lx0 > -kNarrow && e.lx0 < kNarrow && e.lx1 > -kNarrow && e.lx1 < kNarrow &&
             e.ly0 > -kNarrow && e.ly0 < kNarrow && e.ly1 > -kNarrow && e.ly1 < kNarrow;
  }
  std::sort(pending.begin(), pending.end(),
            [](const ScanEdge* a, const ScanEdge* b) { return a->firstRow < b->firstRow; });
  {
    // Room for the spans at once (a row of n crossings has at most n / 2),
    // up to a bound: growing a region of millions of spans copies it.
    uint64_t crossings = 0;
    for (const ScanEdge* e : pending)
      crossings += static_cast<uint64_t>(std::min(e->lastRow, rowHi)) - std::max(e->firstRow, rowLo) + 1;
    // Strips hold their spans and one row more.
    const uint64_t room = strips ? strips->spans + 4096
                                  : (sizeof(void*) > 4 ? uint64_t{1} << 24 : uint64_t{1} << 20);
    out->spans.reserve(static_cast<size_t>(std::min(crossings / 2, room)));
  }
  const ImmdStatus st = narrow ? ActiveRowsNarrow(rule, rowLo, rowHi, out, strips)
                               : ActiveRows<int64_t>(rule, rowLo, rowHi, out, wideLists_, strips);
  if (st) return st;
  FinishRegion(out);
  return IMMD_OK;
}

namespace {
template <class V>
void TrimVector(V& v) {
  if (v.capacity() * sizeof(typename V::value_type) > (size_t{1} << 20)) V().swap(v);
}
}  // namespace

void ScanConverter::Trim() {
  TrimVector(edges_);
  TrimVector(pending_);
  for (ActiveColumns* a : {&narrow_, &narrowMerged_}) {
    if (a->room * sizeof(int32_t) * 7 > (size_t{1} << 20)) *a = ActiveColumns();
  }
  TrimVector(narrowEntering_);
  TrimVector(narrowDropped_);
  for (auto& v : wideLists_) TrimVector(v);
  TrimVector(rowCross_);
  TrimVector(cross_);
}

FillWork* EngineFillWork(ImmdEngine* e) {
  if (!e->fillWork) e->fillWork = new (std::nothrow) FillWork;
  return e->fillWork;
}

void TrimFillWork(FillWork* w) {
  if (!w) return;
  w->sc.Trim();
  for (SpanRegion* r : {&w->shape, &w->painted}) {
    TrimVector(r->offsets);
    TrimVector(r->spans);
  }
  if (w->grouped) {
    w->grouped = false;
    w->part.Trim();
    TrimVector(w->groups);
    TrimVector(w->pieces);
    TrimVector(w->partShape.offsets);
    TrimVector(w->partShape.spans);
  }
}

void DeleteFillWork(FillWork* w) { delete w; }

void FinishRegion(SpanRegion* r) {
  r->minX = INT32_MAX;
  r->maxX = INT32_MIN;
  // Trim empty rows at both ends.
  const int32_t rows = r->bottom - r->top + 1;
  int32_t first = 0, last = rows - 1;
  while (first <= last && r->offsets[first] == r->offsets[first + 1]) ++first;
  while (last >= first && r->offsets[last] == r->offsets[last + 1]) --last;
  if (first > last) {
    r->bottom = r->top - 1;
    r->spans.clear();
    r->offsets.assign(1, 0);
    r->rect = false;
    r->maxX = -1;
    r->minX = 0;
    return;
  }
  if (first > 0 || last < rows - 1) {
    std::vector<uint32_t> off(r->offsets.begin() + first, r->offsets.begin() + last + 2);
    r->offsets = std::move(off);
    r->top += first;
    r->bottom = r->top + (last - first);
  }
  for (const PixelSpan& s : r->spans) {
    r->minX = std::min(r->minX, s.x0);
    r->maxX = std::max(r->maxX, s.x1);
  }
  bool rect = true;
  const uint32_t base = r->offsets.front();
  const int32_t n = r->bottom - r->top + 1;
  for (int32_t i = 0; i < n && rect; ++i) {
    const uint32_t a = r->offsets[i], b = r->offsets[i + 1];
    rect = b - a == 1 && r->spans[a].x0 == r->spans[base].x0 && r->spans[a].x1 == r->spans[base].x1;
  }
  r->rect = rect;
}

void RectRegion(int32_t x0, int32_t x1, int32_t y0, int32_t y1, SpanRegion* out) {
  out->top = y0;
  out->bottom = y1;
  out->spans.clear();
  out->offsets.clear();
  if (y1 < y0 || x1 < x0) {
    out->bottom = y0 - 1;
    out->offsets.push_back(0);
    out->rect = false;
    out->minX = 0;
    out->maxX = -1;
    return;
  }
  // A rectangle keeps one span shared by every row.
  out->spans.push_back({x0, x1});
  out->offsets.assign(static_cast<size_t>(y1 - y0) + 2, 1);
  out->offsets[0] = 0;
  // Rows 1.. point at the same span through Row().
  out->minX = x0;
  out->maxX = x1;
  out->rect = true;
}

namespace {
// Spans of a row, for regions where a rectangle shares one span.
const PixelSpan* RowOf(const SpanRegion& r, int32_t row, uint32_t* n) {
  if (row < r.top || row > r.bottom || r.spans.empty()) {
    *n = 0;
    return nullptr;
  }
  if (r.rect && r.spans.size() == 1) {
    *n = 1;
    return r.spans.data();
  }
  return r.Row(row, n);
}
}  // namespace

void IntersectRegions(const SpanRegion& a, const SpanRegion& b, int32_t width, SpanRegion* out) {
  out->spans.clear();
  out->offsets.clear();
  out->top = std::max(a.top, b.top);
  out->bottom = std::min(a.bottom, b.bottom);
  out->offsets.push_back(0);
  for (int32_t r = out->top; r <= out->bottom; ++r) {
    uint32_t na, nb;
    const PixelSpan* sa = RowOf(a, r, &na);
    const PixelSpan* sb = RowOf(b, r, &nb);
    uint32_t i = 0, j = 0;
    while (i < na && j < nb) {
      const int32_t lo = std::max({sa[i].x0, sb[j].x0, 0});
      const int32_t hi = std::min({sa[i].x1, sb[j].x1, width - 1});
      if (lo <= hi) out->spans.push_back({lo, hi});
      if (sa[i].x1 < sb[j].x1) {
        ++i;
      } else {
        ++j;
      }
    }
    out->offsets.push_back(static_cast<uint32_t>(out->spans.size()));
  }
  if (out->bottom < out->top) out->bottom = out->top - 1;
  FinishRegion(out);
}

namespace {

// A tall run of single-span rows whose sides both move: the rows of every
// complete band go to the band as one list of spans (or, with the rectangle
// option, as one rectangle when they are all equal); the other rows one by
// one. A band taller than 64 rows is handed over 64 rows at a time.
ImmdStatus PaintBatched(const SpanRegion& r, int32_t first, int32_t last, ImmdPaintContext* pc) {
  const int32_t H = pc->bandHeight;
  const int32_t chunk = std::min<int32_t>(H, 64);
  int32_t row = first;
  while (row <= last) {
    if (row % H != 0 || last - row + 1 < H) {
      uint32_t n;
      const PixelSpan* s = RowOf(r, row, &n);
      if (ImmdStatus st = pc->sinks->span(s[0].x0, s[0].x1, row, pc)) return st;
      ++row;
      continue;
    }
    const int32_t band = row / H;
    for (int32_t k = 0; k < H; k += chunk) {
      const int32_t count = std::min(chunk, H - k);
      bool equal = true;
      uint32_t n;
      const PixelSpan* s0 = RowOf(r, row + k, &n);
      for (int32_t i = 1; i < count && equal; ++i) {
        const PixelSpan* s = RowOf(r, row + k + i, &n);
        equal = s->x0 == s0->x0 && s->x1 == s0->x1;
      }
      ImmdStatus st;
      if (pc->sinks->bandRows) {
        int32_t spans[128];
        for (int32_t i = 0; i < count; ++i) {
          const PixelSpan* s = RowOf(r, row + k + i, &n);
          spans[2 * i] = s->x0;
          spans[2 * i + 1] = s->x1;
        }
        if ((st = pc->sinks->bandRows(band, k, spans, count, pc))) return st;
        continue;
      }
      if (equal && (pc->optionFlags & IMMD_OPT_RECTSET_SPANS)) {
        st = addBandRun(s0->x0, s0->x1, k, k + count - 1, band, pc);
      } else {
        auto* runs = static_cast<CmplsetEntry*>(pc->engine->heap.Alloc(sizeof(CmplsetEntry) * static_cast<size_t>(count)));
        if (!runs) return IMMD_NO_MEMORY;
        for (int32_t i = 0; i < count; ++i) {
          const PixelSpan* s = RowOf(r, row + k + i, &n);
          runs[i] = CmplsetEntry{static_cast<uint16_t>(s->x0), static_cast<uint16_t>(s->x1 - s->x0 + 1)};
        }
        st = appendBandSpanList(band, k, runs, count, pc);
      }
      if (st) return st;
    }
    row += H;
  }
  return IMMD_OK;
}

}  // namespace

ImmdStatus PaintRegion(const SpanRegion& r, ImmdPaintContext* pc) {
  if (r.Empty() || !pc->sinks) return IMMD_OK;
  const SpanSinks& sinks = *pc->sinks;
  // The row-run builders take whole bands of a tall shape at once.
  const bool batching = (sinks.span == addHorizontalRun || sinks.span == addRowRectangle || sinks.bandRows) &&
                        pc->bandHeight > 0 && pc->pageWidth <= 65536;
  // A rectangle sharing one span for every row.
  const bool shared = r.rect && r.spans.size() == 1;
  const uint32_t* const off = r.offsets.data();
  const PixelSpan* const spans = r.spans.data();
  auto rowSpans = [&](int32_t row, uint32_t* n) -> const PixelSpan* {
    if (shared) {
      *n = 1;
      return spans;
    }
    const size_t i = static_cast<size_t>(row - r.top);
    *n = off[i + 1] - off[i];
    return spans + off[i];
  };
  const bool runs = sinks.span == addHorizontalRun;
  int32_t row = r.top;
  while (row <= r.bottom) {
    uint32_t n;
    const PixelSpan* first = rowSpans(row, &n);
    if (batching && n == 1) {
      // A run of single-span rows: a tall one whose sides both move goes by
      // whole bands; otherwise equal rows are one rectangle.
      int32_t runEnd = row;
      bool leftMoves = false, rightMoves = false;
      while (runEnd + 1 <= r.bottom) {
        uint32_t m;
        const PixelSpan* s = rowSpans(runEnd + 1, &m);
        if (m != 1) break;
        leftMoves = leftMoves || s->x0 != first->x0;
        rightMoves = rightMoves || s->x1 != first->x1;
        ++runEnd;
      }
      if (runEnd - row >= 128 && leftMoves && rightMoves) {
        if (ImmdStatus st = PaintBatched(r, row, runEnd, pc)) return st;
      } else {
        for (int32_t k = row; k <= runEnd;) {
          uint32_t m;
          const PixelSpan* s = rowSpans(k, &m);
          int32_t end = k;
          while (end + 1 <= runEnd) {
            const PixelSpan* t = rowSpans(end + 1, &m);
            if (t->x0 != s->x0 || t->x1 != s->x1) break;
            ++end;
          }
          const ImmdStatus st = end == k ? sinks.span(s->x0, s->x1, k, pc) : sinks.rect(s->x0, s->x1, k, end, pc);
          if (st) return st;
          k = end + 1;
        }
      }
      row = runEnd + 1;
      continue;
    }
    // Rows of several spans (or none) go span by span.
    if (runs && !shared) {
      // With the run sink, the following rows that go span by span too go
      // in one call.
      int32_t end = row;
      while (end + 1 <= r.bottom) {
        const size_t i = static_cast<size_t>(end + 1 - r.top);
        if (batching && off[i + 1] - off[i] == 1) break;
        ++end;
      }
      if (ImmdStatus st = addHorizontalRunsOfRowRange(spans, off + (row - r.top), row, end, pc)) return st;
      row = end + 1;
      continue;
    }
    if (runs) {
      if (ImmdStatus st = addHorizontalRunsOfRow(first, n, row, pc)) return st;
    } else if (sinks.rowSpans && n > 1) {
      if (ImmdStatus st = sinks.rowSpans(first, n, row, pc)) return st;
    } else {
      for (uint32_t i = 0; i < n; ++i)
        if (ImmdStatus st = sinks.span(first[i].x0, first[i].x1, row, pc)) return st;
    }
    ++row;
  }
  return IMMD_OK;
}

}  // namespace immd
