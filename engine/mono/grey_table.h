// Colour correction of the monochrome engine: a 256-entry grey table made
// from a cubic curve (four control points on the 0..255 square), owned by
// the graphics-state level that made it and dropped by that level's pop.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"
#include "engine/core/heap.h"

namespace zvmono {

// x0, y0, x1, y1, x2, y2, x3, y3.
struct CorrectionCurve {
  int32_t v[8];
};

// Whether a curve can be used: x3 <= 255, x0 <= x1 <= x2 <= x3, x0 != x3.
bool curveUsable(const CorrectionCurve& c);
// Fills table[256] from a usable curve; base (may be null) is the engine's
// initial table, whose entries are the curve's inputs.
void buildGreyTable(const CorrectionCurve& c, const uint8_t* base, uint8_t* table);

// The tables of the state levels: each entry was set by the level depth
// (a table of its own, or the initial table again).
struct GreyTableLevel {
  GreyTableLevel* prev;
  int16_t depth;
  bool own;
  uint8_t* table;  // own: made here; else the initial table (may be null)
  CorrectionCurve curve;
};

ImmdStatus MonoSetColorCorrection(const void* curve, ImmdEngine* e);
// After a pop to depth: the levels above it are dropped (their tables freed).
void dropGreyTablesAbove(ImmdEngine* e, int16_t depth);

}  // namespace zvmono
