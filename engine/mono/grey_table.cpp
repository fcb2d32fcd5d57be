/*
 * Turns a cubic correction curve into a 256-entry grey table and keeps the tables as a stack of
 * levels, each tagged with the state depth that set it. The top level's table, or the initial
 * table when there is no level, is published in greyTable by Refresh(), which must follow a change
 * to the stack. A level's own flag tells whether its table is freed with it.
 */
#include "engine/mono/grey_table.h"

#include <cmath>
#include <cstring>

#include "engine/core/internal.h"
#include "engine/mono/mono_frame.h"

namespace zvmono {

// The values alternate x and y. Ordered x values keep x(t) from falling, and x0 != x3 rules out a
// curve of no width. The y values go unchecked because buildGreyTable() clamps its results.
bool curveUsable(const CorrectionCurve& c) {
  const int32_t x0 = c.v[0], x1 = c.v[2], x2 = c.v[4], x3 = c.v[6];
  return x3 <= 255 && x0 <= x1 && x1 <= x2 && x2 <= x3 && x0 != x3;
}

namespace {

// The Newton steps are bounded; past the bound, or where the slope is 0
// (x0 = x1 at t = 0, x2 = x3 at t = 1), x(t) = u is solved by halving
// [0, 1]: x(t) never falls on it under the checks.
constexpr int kNewtonSteps = 32;

// Finds t with x(t) = u, by Newton steps from t = u. For x values 0, 85, 170, 255 the curve is
// x(t) = t, so the first step is already 0.
float Solve(float ax, float bx, float cx, float dx, float u) {
  auto x = [&](float t) { return ((ax * t + bx) * t + cx) * t + dx; };
  float t = u, h = 0.0f;
  const float step = 1.0f / 255.0f;
  for (int i = 0; i < kNewtonSteps; ++i) {
    t = t + h;
    const float slope = (3.0f * ax * t + 2.0f * bx) * t + cx;
    h = -(x(t) - u) / slope;
    // A zero slope makes h infinite or NaN; leaving the loop here hands over to the halving.
    if (!std::isfinite(h)) break;
    if (std::fabs(h) < step) return t + h;
  }
  float lo = 0.0f, hi = 1.0f;
  for (int i = 0; i < 40 && hi - lo > 1e-7f; ++i) {
    const float mid = 0.5f * (lo + hi);
    if (x(mid) < u) lo = mid;
    else hi = mid;
  }
  return 0.5f * (lo + hi);
}

}  // namespace

// Without base, entry i is the curve at i / 255; with base, the curve is applied to base[i]. The
// coefficients are divided by 255 so that u and x(t) share the range 0 to 1.
void buildGreyTable(const CorrectionCurve& c, const uint8_t* base, uint8_t* table) {
  const float x0 = static_cast<float>(c.v[0]), x1 = static_cast<float>(c.v[2]), x2 = static_cast<float>(c.v[4]),
              x3 = static_cast<float>(c.v[6]);
  const float y0 = static_cast<float>(c.v[1]), y1 = static_cast<float>(c.v[3]), y2 = static_cast<float>(c.v[5]),
              y3 = static_cast<float>(c.v[7]);
  const float ax = (3.0f * (x1 - x2) + (x3 - x0)) / 255.0f, bx = 3.0f * (x0 - 2.0f * x1 + x2) / 255.0f,
              cx = 3.0f * (x1 - x0) / 255.0f, dx = x0 / 255.0f;
  const float ay = (3.0f * (y1 - y2) + (y3 - y0)) / 255.0f, by = 3.0f * (y0 - 2.0f * y1 + y2) / 255.0f,
              cy = 3.0f * (y1 - y0) / 255.0f, dy = y0 / 255.0f;
  auto clamp = [](float v) -> uint8_t {
    // Written as a negated test so that NaN also gives 0 and never reaches the cast.
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
  };
  float u = 0.0f;
  for (int i = 0; i < 256; ++i) {
    if (base) u = static_cast<float>(base[i]) / 255.0f;
    // Inputs outside x0 to x3 take the end values, so Solve() is called only for u strictly
    // between them.
    if (u <= x0 / 255.0f) {
      table[i] = clamp(y0);
    } else if (u >= x3 / 255.0f) {
      table[i] = clamp(y3);
    } else {
      const float t = Solve(ax, bx, cx, dx, u);
      table[i] = clamp(std::trunc(255.0f * (((ay * t + by) * t + cy) * t + dy) + 0.5f));
    }
    if (!base) u += 1.0f / 255.0f;
  }
}

namespace {

void Refresh(MonoState& s) { s.greyTable = s.greyLevels ? s.greyLevels->table : s.initialTable; }

// Needs a non-empty stack. greyTable may still point at the freed table afterwards, so the caller
// must call Refresh().
void DropTop(ImmdEngine* e, MonoState& s) {
  GreyTableLevel* l = s.greyLevels;
  s.greyLevels = l->prev;
  if (l->own) e->heap.Free(l->table);
  e->heap.Delete(l);
}

}  // namespace

// Levels set deeper than depth are popped; one set at depth itself stays in force.
void dropGreyTablesAbove(ImmdEngine* e, int16_t depth) {
  MonoState& s = *MonoStateOf(e);
  while (s.greyLevels && s.greyLevels->depth > depth) DropTop(e, s);
  Refresh(s);
}

ImmdStatus MonoSetColorCorrection(const void* curve, ImmdEngine* e) {
  if (!e || !e->page || !e->output) return IMMD_BAD_ARGUMENT;
  MonoState& s = *MonoStateOf(e);
  const int16_t depth = immd::Top(e)->depth;
  GreyTableLevel* top = s.greyLevels;
  // A second call at the same depth replaces its own level instead of pushing another.
  const bool mine = top && top->depth == depth;
  if (!curve) {
    // The initial table again, owned by nobody.
    if (!mine || top->own) {
      GreyTableLevel* l = mine ? top : e->heap.New<GreyTableLevel>();
      if (!l) return IMMD_NO_MEMORY;
      // When mine holds here, the condition above guarantees that the level owns its table, so the
      // shared initial table is never freed.
      if (mine) e->heap.Free(l->table);
      else *l = GreyTableLevel{s.greyLevels, depth, false, nullptr, {}};
      l->own = false;
      l->table = s.initialTable;
      l->curve = CorrectionCurve{{-1, -1, -1, -1, -1, -1, -1, -1}};
      s.greyLevels = l;
    }
    Refresh(s);
    return IMMD_OK;
  }
  CorrectionCurve c;
  std::memcpy(c.v, curve, sizeof c.v);
  if (!curveUsable(c)) return IMMD_BAD_ARGUMENT;
  // The same curve is already in force, perhaps from a shallower depth, so no level or table is
  // made.
  if (top && top->own && std::memcmp(top->curve.v, c.v, sizeof c.v) == 0) {
    Refresh(s);
    return IMMD_OK;
  }
  auto* table = static_cast<uint8_t*>(e->heap.Alloc(256));
  if (!table) return IMMD_NO_MEMORY;
  // Both allocations are done before the stack changes, so running out of memory leaves the
  // current table in use.
  GreyTableLevel* l = mine ? top : e->heap.New<GreyTableLevel>();
  if (!l) {
    e->heap.Free(table);
    return IMMD_NO_MEMORY;
  }
  // Built from the initial table and not from the current one, so successive corrections do not
  // add up.
  buildGreyTable(c, s.initialTable, table);
  if (mine) {
    if (l->own) e->heap.Free(l->table);
  } else {
    *l = GreyTableLevel{s.greyLevels, depth, false, nullptr, {}};
    s.greyLevels = l;
  }
  l->own = true;
  l->table = table;
  l->curve = c;
  Refresh(s);
  return IMMD_OK;
}

}  // namespace zvmono
