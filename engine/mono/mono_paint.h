// Drawing in the monochrome engine: the brush of a fill or stroke (a grey
// level's halftone tile, found again or made and registered once a page),
// the reduction of the raster operation against it, and the painters the
// core's scan converter calls, which turn rectangles, spans and columns
// into band commands through each band's record.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"
#include "engine/core/paint_hooks.h"
#include "engine/mono/band_record.h"
#include "engine/mono/halftone.h"

namespace zvmono {

struct MonoState;


struct MonoPaint {
  PaintState ps;              // what the band records emit (effective code)
  uint8_t requestedRop = 238;  // the code before reduction
  uint32_t tileClass = kTileMixed;
  // Whether painters may make band lists (0 while painting white).
  int32_t createLists = 1;
  int32_t spanFirst = 0x7FFF, spanLast = -1;  // bands with pending spans
  int32_t vrunFirst = 0x7FFF, vrunLast = -1;  // bands with pending column runs
  // The spans of an inverting stroke for one band, waiting for a command.
  uint8_t* invert = nullptr;
  int32_t invertBand = -1;
};

// The raster-operation codes that invert the page (ink polarity): strokes
// with them paint every pixel once.
bool invertingRop(uint8_t code);
// The code after the brush and source: without a source the S = 0 half
// stands for both; an all-ink or ink-free tile fixes P.
uint8_t reduceRop(uint8_t code, uint32_t tileClass, bool hasSource);

// The level tile of a grey (mapped through the grey table), made, cached
// and registered the first time in a page; its id is 0x8000 + mapped grey.
// *made (when given): whether it was made just now.
uint16_t levelTileOf(ImmdEngine* e, uint8_t grey, TileRef* tile, uint8_t* mapped, bool* made = nullptr);
// The brush of a fill or stroke: the foreground grey's tile, or the
// state's screen (a grey screen's tile; a transparent one-bit screen as the
// background tile over the foreground grey; an opaque one-bit screen as
// itself, inverted, or merged with the two greys' tiles).
uint16_t selectBrush(ImmdEngine* e, const immd::ImmdGState& g);
// The tile the set bits of a mask or one-bit image are painted with: the
// grey's level tile.
uint16_t selectImageTile(ImmdEngine* e, uint8_t grey);

// Painters (page coordinates, clipped to the page by the scan converter).
uint16_t fillRect(ImmdEngine* e, int32_t x0, int32_t x1, int32_t y0, int32_t y1);
uint16_t fillSpan(ImmdEngine* e, int32_t x0, int32_t x1, int32_t y);
uint16_t fillColumn(ImmdEngine* e, int32_t x, int32_t y0, int32_t y1);
// A stretch of rows of one band (count <= 64), {x0, x1} pairs.
uint16_t emitBandSpans(ImmdEngine* e, int32_t band, int32_t firstRow, const int32_t* spans, int32_t count);
uint16_t invertSpan(ImmdEngine* e, int32_t x0, int32_t x1, int32_t y);
// Pending spans, column runs and inverting spans become commands.
uint16_t flushPaint(ImmdEngine* e);
void dropPaint(ImmdEngine* e);

// The band record of a band, made on first use; null without memory.
CBandRecordV* recordOf(ImmdEngine* e, int32_t band);
bool pageTouched(ImmdEngine* e);

extern const immd::PaintHooks kMonoPaintHooks;

}  // namespace zvmono
