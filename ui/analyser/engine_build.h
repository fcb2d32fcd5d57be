// The analyser's build of the engine: the engine core with a back end that
// paints at once into the page raster. The core's paint hooks hand every
// span of a fill or a stroke to the span painters here; strokes always come
// as merged row spans, so each pixel of a stroke is painted once.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/band_surface.h"
#include "engine/core/engine.h"
#include "ui/analyser/placement.h"

namespace zv::analyser {

struct PageRaster;

// The paint target of the span painters: the page raster and the extent of
// its pixels in device columns and rows (the page window within them).
struct PaintTarget {
  PageRaster* raster = nullptr;
  uint32_t* base = nullptr;  // the band-row address of band 0 (device row 0, column 0)
  const uint8_t* pixels = nullptr;  // the raster's pixels when the page was made
  int32_t width = 0;   // device columns that have pixels
  int32_t height = 0;  // device rows that have pixels
};

// Run records of the build (16-bit rows and columns; rows count from the
// raster's band-row address).
struct RectangleRecord16 {
  uint16_t y0, x0, y1, x1;
};
struct RectsetRecord16 {
  uint16_t x0, x1, y0, y1;
};

// The span painters (status 0 always). `pc` is the page's paint context.
uint16_t paintSpanRun(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc);
uint16_t paintSpan(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc);
uint16_t paintRectset(int32_t x0, int32_t x1, int32_t row0, int32_t row1, int32_t band, ImmdPaintContext* pc);
uint16_t paintRowSpan(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc);
uint16_t paintCmplset(uint16_t band, uint8_t row, const immd::CmplsetEntry* runs, uint16_t count,
                      ImmdPaintContext* pc);

// Counts of painter calls by family (for tests: which painter took a span).
struct PainterCounts {
  uint64_t spanRun = 0, rectset = 0, rowSpan = 0, cmplset = 0;
  uint64_t byKind[4] = {};  // plain, 1-bit tile, 1-bit opaque tile, colour tile
};

// The engine of one analysis run: the engine record and the records of the
// current page.
class AnalyserEngine {
 public:
  AnalyserEngine() = default;
  ~AnalyserEngine();
  AnalyserEngine(const AnalyserEngine&) = delete;
  AnalyserEngine& operator=(const AnalyserEngine&) = delete;

  // Frees the records of the previous page and makes those of a page of
  // `pageWidth` x `pageHeight` pixels (intersected with the raster's pixels
  // from its origin), page kind 9, the identity matrix and the whole-page
  // clip. 0; 0xFF01 when the records cannot be had, 0xFF02 when the page
  // has no pixels to draw on (no page either way: drawing does nothing).
  uint16_t Init(PageRaster* raster, int32_t pageWidth, int32_t pageHeight, int32_t rasterWidth, int32_t dpi);
  void Release();
  ImmdEngine* engine() { return engine_; }
  bool Ready() const { return engine_ && engine_->page; }
  const PaintTarget& target() const { return target_; }
  int32_t bandCount() const { return bandCount_; }

  // Test support: the allocations of the next pages' engines fail after
  // n more (negative: never); applied to the current engine at once.
  void SetAllocationBudget(int64_t n);
  PainterCounts counts;
  // The image being placed (its samplers' source and matrix).
  PlacedImage placed;
  std::vector<uint8_t> spread;  // a 4-bit source spread to a byte a pixel, or packed colours made words
  std::vector<uint8_t> sampleBuffer;  // the rows of a strip being sampled
  // The mask of a bitmap drawn through the placement path.
  ImmdImage mask;
  // Merged spans of the stroke being painted, waiting for one painter call.
  static constexpr uint32_t kRunBatch = 256;
  immd::LsetRun waitingRuns[kRunBatch];
  uint32_t waitingCount = 0;

 private:
  ImmdEngine* engine_ = nullptr;
  PaintTarget target_;
  int32_t bandCount_ = 0;
  int64_t budget_ = -1;
};

}  // namespace zv::analyser
