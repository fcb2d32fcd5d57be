// Hooks for engines that keep their own band output: a fill or stroke asks
// the engine for its brush and span sinks and hands the engine what the
// sinks left pending, instead of using the core's band lists. An engine
// without hooks (the default) paints through the core's run batching.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"

namespace immd {

struct PaintHooks {
  // Whether the state can only make pixels white.
  bool (*whitePaint)(ImmdEngine* e, const ImmdGState& g);
  // Whether any band of the open page has been drawn into.
  bool (*pageTouched)(ImmdEngine* e);
  // Brush, raster operation (pc->rop; 0xAA draws nothing) and sinks of a
  // fill or a stroke. For a stroke, *merged says whether its spans are to
  // be collected per row and merged so that every pixel is painted once.
  ImmdStatus (*prepare)(ImmdEngine* e, const ImmdGState& g, ImmdPaintContext* pc, bool stroke, bool* merged);
  // One merged span of a stroke, in row order.
  ImmdStatus (*mergedSpan)(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc);
  // The end of a successful paint: pending runs become output.
  ImmdStatus (*finish)(ImmdEngine* e, ImmdPaintContext* pc);
  // The end of a failed paint: pending runs are dropped.
  void (*abandon)(ImmdEngine* e, ImmdPaintContext* pc);
};

}  // namespace immd
