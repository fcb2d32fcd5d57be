// Run batching: the sinks through which fills and strokes deliver runs and
// rectangles, collected per band and turned into few band commands.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"

namespace immd {

struct PixelSpan;

ImmdStatus addHorizontalRun(int32_t x0, int32_t x1, int32_t row, ImmdPaintContext* pc);
// The n spans of one row, exactly as n calls of addHorizontalRun in order
// (the band's record is looked up once).
ImmdStatus addHorizontalRunsOfRow(const PixelSpan* spans, uint32_t n, int32_t row, ImmdPaintContext* pc);
// The spans of rows row0..row1, row r's being spans[offsets[r - row0]] up to
// spans[offsets[r - row0 + 1]], exactly as one addHorizontalRunsOfRow call
// per row in order (the band's record is looked up once for consecutive
// rows of one band).
ImmdStatus addHorizontalRunsOfRowRange(const PixelSpan* spans, const uint32_t* offsets, int32_t row0, int32_t row1,
                                       ImmdPaintContext* pc);
// One run of one row (x0..x1 of page row `row`).
struct RowRun {
  int32_t x0, x1, row;
};
// The n runs, exactly as n calls of addHorizontalRun in order (the band's
// record is looked up once for consecutive runs of one band).
ImmdStatus addHorizontalRunsOfRows(const RowRun* runs, uint32_t n, ImmdPaintContext* pc);
ImmdStatus addRowRectangle(int32_t x0, int32_t x1, int32_t row, ImmdPaintContext* pc);
ImmdStatus addBandRun(int32_t x0, int32_t x1, int32_t r0, int32_t r1, int32_t band, ImmdPaintContext* pc);
// Takes over runs (allocated from the engine heap), also when it fails.
ImmdStatus appendBandSpanList(int32_t band, int32_t firstRow, CmplsetEntry* runs, int32_t count,
                              ImmdPaintContext* pc);
ImmdStatus addVerticalRun(int32_t x, int32_t y0, int32_t y1, ImmdPaintContext* pc);
ImmdStatus addPaintRectangle(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc);
// A rasterising pass's rectangle (rows y0..y1, a stroke's stack of equal
// spans) after the *n runs waiting in runs (for addHorizontalRunsOfRows):
// every band list gets the commands of addHorizontalRunsOfRows(runs, *n)
// followed by addPaintRectangle, in the same order. The runs go first (and
// *n becomes 0) unless the rectangle lies within one band whose list exists
// and whose run buffer has room for all of them: then no run of theirs can
// reach that band's list before the rectangle (a buffer reaches its list
// only when a run finds it full), the other bands' lists do not see the
// rectangle, and they stay waiting. *known is the band whose fill state
// the pass brought up to date last (none at the pass's start): with the
// paint context unchanged within a pass, and every command of the pass
// bringing its band's state to the context's, that band's state is not
// compared again, and a rectangle within its rows takes its band and first
// row from the rows kept, with no division.
struct StackBand {
  CBandRecord* record = nullptr;  // with its list
  int32_t band = -1, top = 0, bottom = -1;
};
ImmdStatus addStackRectangle(int32_t x0, int32_t x1, int32_t y0, int32_t y1, const RowRun* runs, uint32_t* n,
                             StackBand* known, ImmdPaintContext* pc);

ImmdStatus flushBandRuns(ImmdPaintContext* pc);
ImmdStatus flushVerticalRuns(ImmdPaintContext* pc);
ImmdStatus flushBandRectangles(ImmdPaintContext* pc);
void resetBandMergeState(ImmdPaintContext* pc);
// The three flushes in order and the merge reset: the end of a paint.
ImmdStatus finishPaint(ImmdPaintContext* pc);

// Band-record operations behind the sinks.
ImmdStatus flushHorizontalRuns(CBandRecord* r, ImmdPaintContext* pc);
ImmdStatus flushVerticalRunBuffer(CBandRecord* r, ImmdPaintContext* pc);
ImmdStatus flushRectangleBuffer(CBandRecord* r, ImmdPaintContext* pc);
void mergeVerticalRuns(CBandRecord* r, ImmdPaintContext* pc, ImmdStatus* status);
ImmdStatus PackRuns(CBandRecord* r, ImmdPaintContext* pc);

// The span sinks a paint installs (Part of the paint preparation).
struct SpanSinks {
  ImmdStatus (*span)(int32_t x0, int32_t x1, int32_t row, ImmdPaintContext* pc);
  ImmdStatus (*rect)(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc);
  // Optional: the rows of a band of a tall shape whose sides both move, at
  // most 64 at a time ({x0, x1} pairs, rows firstRow.. of the band).
  ImmdStatus (*bandRows)(int32_t band, int32_t firstRow, const int32_t* spans, int32_t count,
                         ImmdPaintContext* pc) = nullptr;
  // Optional: the n spans of one row of a region (in order, apart) at once,
  // for a row that would otherwise go span by span.
  ImmdStatus (*rowSpans)(const PixelSpan* spans, uint32_t n, int32_t row, ImmdPaintContext* pc) = nullptr;
};

// Paint preparation from the graphics state.
void setPaintColor(const ImmdGState& g, ImmdPaintContext* pc);
void setPaintRop(uint32_t rop, ImmdPaintContext* pc, int16_t hasSource);
void setPaintForFill(const ImmdGState& g, ImmdPaintContext* pc, uint32_t rop);

}  // namespace immd
