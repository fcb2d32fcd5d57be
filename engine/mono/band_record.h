// One band of the page as drawing sees it: its command list (made by the
// first command), what it last put into the list (raster operation, tiles,
// opacity modes), and the runs drawing leaves pending until a flush turns
// them into the most compact command.
#pragma once

#include <cstdint>

#include "engine/core/heap.h"
#include "engine/mono/band_list.h"
#include "engine/mono/output_context.h"

namespace zvmono {

// The paint-context fields the state emitters read.
struct TileRef {
  int32_t id = -1;
  int32_t rows = 1;
};
struct PaintState {
  int32_t planeMode = 0;
  uint16_t fillOpacity = 1;
  uint16_t sourceOpacity = 1;
  TileRef fill, fill2, background, image, image2;
  uint8_t rop = 238;  // converted code
};

constexpr uint16_t kPendingSpans = 64;
constexpr uint16_t kPendingVRuns = 128;
constexpr uint16_t kPendingRects = 64;

class CBandRecordV {
 public:
  // out (may be null): the output context that makes this band's list, so
  // that the list can fall back to raster.
  CBandRecordV(immd::Heap& heap, uint16_t index, int32_t bandHeight, uint32_t options,
               COutputContext* out = nullptr);
  virtual ~CBandRecordV();

  uint16_t syncRop(const PaintState& pc);
  uint16_t syncFill(const PaintState& pc);
  uint16_t syncImageTile(const PaintState& pc);
  uint16_t syncSourceMode(const PaintState& pc);
  uint16_t syncForBitmap(const PaintState& pc);
  uint16_t syncForImage(const PaintState& pc);

  // Pending runs (rows within the band); 0xFF01 when no buffer can be had.
  uint16_t addSpan(uint16_t x0, uint16_t x1, uint8_t row);
  uint16_t addVRun(uint8_t first, uint8_t length, uint16_t x);
  uint16_t addRect(uint16_t x0, uint16_t x1, uint8_t first, uint8_t last);
  uint16_t flushSpans(const PaintState& pc);
  uint16_t flushVRuns(const PaintState& pc);
  uint16_t flushRects(const PaintState& pc);
  uint16_t addRunList(uint8_t firstRow, const RectEntry* rects, uint16_t count);

  CBandListV* list() const { return list_; }
  // Makes the band's list when it has none; 0xFF01 without memory.
  uint16_t createList() { return ensureList(); }
  uint16_t pendingSpanCount() const { return spans_ ? count(spans_) : 0; }
  uint16_t pendingVRunCount() const { return vruns_ ? count(vruns_) : 0; }
  // Drops the pending runs (a paint that failed).
  void dropPending();
  // Forgets which tiles the list last selected (their definitions are
  // gone): the next command selects its tiles again.
  void forgetTiles() { lastImage_ = lastImage2_ = lastFill_ = lastFill2_ = lastBackground_ = -1; }
  // Hands the list over (for sending); the record no longer holds it.
  CBandListV* takeList() {
    CBandListV* l = list_;
    list_ = nullptr;
    return l;
  }

 private:
  uint16_t ensureList();
  uint16_t phase(int32_t rows) const;
  uint16_t selectImageTile(const PaintState& pc);
  uint16_t mergeVRuns();
  static uint16_t count(const uint8_t* b);
  static void setCount(uint8_t* b, uint16_t n);

  immd::Heap& heap_;
  uint16_t index_;
  int32_t bandHeight_;
  uint32_t options_;
  COutputContext* out_;
  CBandListV* list_ = nullptr;
  int32_t rop_ = 238;
  uint8_t* spans_ = nullptr;
  uint8_t* vruns_ = nullptr;
  uint8_t* rects_ = nullptr;
  uint16_t fillOpacity_ = 1;
  uint16_t sourceOpacity_ = 1;
  int32_t top_;
  int32_t lastImage_ = -1, lastImage2_ = -1, lastFill_ = -1, lastFill2_ = -1, lastBackground_ = -1;
};

}  // namespace zvmono
