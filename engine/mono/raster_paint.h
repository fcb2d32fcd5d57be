// The band raster of a band that is painted on the host, and the painters
// that put shapes into it: seven dispatchers, one per operand shape, each
// choosing a byte-wise painter by the raster's paint state and raster
// operation. Painters never allocate, never fail and do not clip: callers
// give shapes inside the band (x1 < 8 x rowBytes, y1 < rows, x0 <= x1,
// y0 <= y1) and source rows long enough for the span.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/band_surface.h"

namespace zvmono {

// A tile: rows of rowBytes bytes, one bit a pixel, most significant bit
// first, repeating from band column 0; band row y uses tile row
// (y + phase) mod rows. A tile without bits reads as all zero.
struct RasterTile {
  const uint8_t* bits = nullptr;
  uint16_t phase = 0;
  uint16_t rows = 0;
  uint16_t rowBytes = 0;
};

struct BandRaster {
  uint8_t* bits = nullptr;
  int32_t lastX = 0;
  int32_t rows = 0;
  int32_t rowBytes = 0;
  int32_t one = 1;
  immd::Rop8 rop = nullptr;         // the band's current raster operation
  immd::Rop8 initialRop = nullptr;  // that of code 238
  RasterTile imageTile;
  int32_t sourceOpaque = 1;
  RasterTile backgroundTile;
  RasterTile fillTile;
  int32_t fillOpaque = 1;
  uint16_t sourceBitOffset = 0;
  uint16_t sourceFirstRow = 0;
};

struct SourceRows {
  const uint8_t* bits;
  uint16_t rowBytes;
  uint8_t y0, y1;
  uint16_t x0, x1;
};
struct SpanSetEntry {
  uint16_t x0, x1;
  uint8_t y;
};
struct SpanSet {
  uint16_t count;
  const SpanSetEntry* spans;
};
struct RunListEntry {
  uint16_t x0, x1;
};
struct RunList {
  const RunListEntry* spans;
  uint16_t count;
  uint8_t firstRow;
};
struct ColumnRun {
  uint8_t y0, length;
  uint16_t x;
};
struct ColumnRunList {
  uint8_t count;
  const ColumnRun* runs;
};
struct RectSetEntry {
  uint16_t x0, x1;
  uint8_t y0, y1;
};
struct RectSet {
  uint16_t count;
  const RectSetEntry* rects;
};
struct PaintRect {
  uint16_t x0, x1;
  uint8_t y0, y1;
};

void paintSourceRows(BandRaster& r, const SourceRows& s);
void paintMaskRows(BandRaster& r, const SourceRows& s);
void paintSpanSet(BandRaster& r, const SpanSet& s);
void paintRunList(BandRaster& r, const RunList& s);
void paintColumnRuns(BandRaster& r, const ColumnRunList& s);
void paintRectSet(BandRaster& r, const RectSet& s);
void paintRectangle(BandRaster& r, const PaintRect& s);

}  // namespace zvmono
