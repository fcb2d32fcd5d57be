/*
 * Translates drawing into commands of one band's list. The sync methods compare the paint state
 * with what the list was last told and emit a state command only where the two differ. Spans,
 * column runs and rectangles collect in pending buffers, whose header holds a 16-bit entry count
 * at byte 2. A flush first syncs the state, then appends the entries as a single rectangle or as
 * one counted command that takes the buffer over. Errors come back as non-zero codes.
 */
#include "engine/mono/band_record.h"

#include <cstring>

namespace zvmono {

// top_ is the page row at which the band starts; phase() derives the tile offsets from it.
CBandRecordV::CBandRecordV(immd::Heap& heap, uint16_t index, int32_t bandHeight, uint32_t options)
    : heap_(heap), index_(index), bandHeight_(bandHeight), options_(options), top_(index * bandHeight) {}

// takeList() leaves list_ null, so a list that was handed over is not deleted here; pending runs
// that were never flushed go with their buffers.
CBandRecordV::~CBandRecordV() {
  heap_.Delete(list_);
  heap_.Free(spans_);
  heap_.Free(vruns_);
  heap_.Free(rects_);
}

uint16_t CBandRecordV::count(const uint8_t* b) {
  uint16_t n;
  std::memcpy(&n, b + 2, 2);
  return n;
}

void CBandRecordV::setCount(uint8_t* b, uint16_t n) { std::memcpy(b + 2, &n, 2); }

// The list is made on first need, so a band that needs no command has none. Each emitter calls
// this before it touches list_.
uint16_t CBandRecordV::ensureList() {
  if (list_) return 0;
  list_ = CBandListV::create(heap_, index_, bandHeight_, options_);
  return list_ ? 0 : 0xFF01;
}

// Gives the tile row that falls on the band's first row, so a pattern runs on unbroken from band
// to band. With bands of 100 rows, band 3 starts at row 300, and a 16-row tile starts there at 300
// % 16 = 12. The guard also avoids a division by zero.
uint16_t CBandRecordV::phase(int32_t rows) const {
  if (rows <= 0) return 0;
  return static_cast<uint16_t>(top_ % rows);
}

// rop_ changes only after the command was added, so a failed attempt is repeated by the next sync.
// It starts at 238, the default of PaintState, which therefore costs no command.
uint16_t CBandRecordV::syncRop(const PaintState& pc) {
  if (pc.rop != rop_) {
    uint16_t st = ensureList();
    if (!st) st = list_->addRopCommand(pc.rop);
    if (st) return st;
    rop_ = pc.rop;
  }
  return syncFill(pc);
}

// In plane mode 1 the two-plane tile is used when there is one; an id of -1 falls back to the
// ordinary fill tile. Each remembered value is updated only once its command is in the list.
uint16_t CBandRecordV::syncFill(const PaintState& pc) {
  uint16_t st;
  if (pc.planeMode == 1 && pc.fill2.id != -1) {
    if (pc.fill2.id != lastFill2_) {
      if ((st = ensureList()) || (st = list_->addTileSelect(kOpFillTile2, static_cast<uint16_t>(pc.fill2.id),
                                                             phase(pc.fill2.rows))))
        return st;
      lastFill2_ = pc.fill2.id;
    }
  } else if (pc.fill.id != lastFill_) {
    if ((st = ensureList()) ||
        (st = list_->addTileSelect(kOpFillTile, static_cast<uint16_t>(pc.fill.id), phase(pc.fill.rows))))
      return st;
    lastFill_ = pc.fill.id;
  }
  if (pc.fillOpacity != fillOpacity_) {
    if ((st = ensureList()) || (st = list_->addOpacityCommand(1, pc.fillOpacity))) return st;
    fillOpacity_ = pc.fillOpacity;
  }
  // The background tile is selected only while the fill opacity is 0. The test reads the member
  // just brought up to date, so the opacity step has to come first.
  if (fillOpacity_ == 0 && pc.background.id != lastBackground_) {
    if ((st = ensureList()) || (st = list_->addTileSelect(kOpBackgroundTile, static_cast<uint16_t>(pc.background.id),
                                                           phase(pc.background.rows))))
      return st;
    lastBackground_ = pc.background.id;
  }
  return 0;
}

uint16_t CBandRecordV::selectImageTile(const PaintState& pc) {
  uint16_t st;
  if (pc.planeMode == 1 && pc.fill2.id != -1) {
    if (pc.image2.id != lastImage2_) {
      if ((st = ensureList()) || (st = list_->addTileSelect(kOpImageTile2, static_cast<uint16_t>(pc.image2.id),
                                                             phase(pc.image2.rows))))
        return st;
      lastImage2_ = pc.image2.id;
    }
  } else if (pc.image.id != lastImage_) {
    if ((st = ensureList()) ||
        (st = list_->addTileSelect(kOpImageTile, static_cast<uint16_t>(pc.image.id), phase(pc.image.rows))))
      return st;
    lastImage_ = pc.image.id;
  }
  return 0;
}

// Sets source opacity 0 whatever the paint state asks for. Because the member records it, a later
// syncSourceMode() sees the difference and restores the wanted value.
uint16_t CBandRecordV::syncImageTile(const PaintState& pc) {
  uint16_t st = selectImageTile(pc);
  if (st) return st;
  if (sourceOpacity_ != 0) {
    if ((st = ensureList()) || (st = list_->addOpacityCommand(0, 0))) return st;
    sourceOpacity_ = 0;
  }
  return 0;
}

// Takes the opacity from the paint state, unlike syncImageTile(), and selects an image tile only
// when that opacity is 0.
uint16_t CBandRecordV::syncSourceMode(const PaintState& pc) {
  uint16_t st;
  if (pc.sourceOpacity != sourceOpacity_) {
    if ((st = ensureList()) || (st = list_->addOpacityCommand(0, pc.sourceOpacity))) return st;
    sourceOpacity_ = pc.sourceOpacity;
  }
  if (sourceOpacity_ == 0) return selectImageTile(pc);
  return 0;
}

uint16_t CBandRecordV::syncForBitmap(const PaintState& pc) {
  uint16_t st = syncRop(pc);
  return st ? st : syncImageTile(pc);
}

uint16_t CBandRecordV::syncForImage(const PaintState& pc) {
  uint16_t st = syncRop(pc);
  if (st) return st;
  int32_t& tile = pc.planeMode == 1 ? lastImage2_ : lastImage_;
  // Forgetting the tile makes the next selectImageTile() that uses this plane's tile emit its
  // selection again, even for the same id. The value 0x8000 is kept.
  if (tile != -1 && tile != 0x8000) tile = -1;
  if (sourceOpacity_ != 1) {
    if ((st = ensureList()) || (st = list_->addOpacityCommand(0, 1))) return st;
    sourceOpacity_ = 1;
  }
  return 0;
}

// ------------------------------------------------------------ pending runs
uint16_t CBandRecordV::addSpan(uint16_t x0, uint16_t x1, uint8_t row) {
  if (!spans_) spans_ = static_cast<uint8_t*>(heap_.Alloc(kPendingHeader + kPendingSpans * sizeof(SpanEntry)));
  if (!spans_) return 0xFF01;
  uint16_t n = count(spans_);
  // A full buffer is left untouched: with 64 entries the next span is refused until a flush has
  // emptied or given away the buffer.
  if (n >= kPendingSpans) return 0xFF02;  // the caller flushes first
  SpanEntry e{x0, x1, row, 0};
  std::memcpy(spans_ + kPendingHeader + n * sizeof e, &e, sizeof e);
  setCount(spans_, n + 1);
  return 0;
}

uint16_t CBandRecordV::addVRun(uint8_t first, uint8_t length, uint16_t x) {
  if (!vruns_) vruns_ = static_cast<uint8_t*>(heap_.Alloc(kPendingHeader + kPendingVRuns * sizeof(ColumnRunEntry)));
  if (!vruns_) return 0xFF01;
  uint16_t n = count(vruns_);
  if (n >= kPendingVRuns) return 0xFF02;
  ColumnRunEntry e{first, length, x};
  std::memcpy(vruns_ + kPendingHeader + n * sizeof e, &e, sizeof e);
  setCount(vruns_, n + 1);
  return 0;
}

uint16_t CBandRecordV::addRect(uint16_t x0, uint16_t x1, uint8_t first, uint8_t last) {
  if (!rects_) rects_ = static_cast<uint8_t*>(heap_.Alloc(kPendingHeader + kPendingRects * sizeof(RectEntry)));
  if (!rects_) return 0xFF01;
  uint16_t n = count(rects_);
  if (n >= kPendingRects) return 0xFF02;
  RectEntry e{x0, x1, first, last};
  std::memcpy(rects_ + kPendingHeader + n * sizeof e, &e, sizeof e);
  setCount(rects_, n + 1);
  return 0;
}

// The state is synced before the check for pending spans, so a flush with nothing pending can
// still add state commands and create the list.
uint16_t CBandRecordV::flushSpans(const PaintState& pc) {
  uint16_t st = syncRop(pc);
  if (st) return st;
  if (!spans_ || count(spans_) == 0) return 0;
  if ((st = ensureList())) return st;
  uint16_t n = count(spans_);
  // One span is a rectangle of a single row, which needs no entry buffer; the buffer stays here
  // for reuse.
  if (n == 1) {
    SpanEntry e;
    std::memcpy(&e, spans_ + kPendingHeader, sizeof e);
    setCount(spans_, 0);  // dropped even when the append fails
    return list_->addRectangleCommand(e.x0, e.x1, e.row, e.row);
  }
  size_t before = list_->commandCount();
  st = list_->addSpansCommand(n, spans_);
  // Ownership is read from the command count and not from st, as an error may come after the
  // append. Once the pointer is cleared, the next addSpan() allocates a new buffer.
  if (list_->commandCount() != before) spans_ = nullptr;  // the command has it
  return st;
}

// Joins consecutive runs of equal rows in neighbouring columns into rectangles and compacts the
// rest in place. Runs at x 10, 11 and 12 with first 4 and length 8 become one rectangle, x 10 to
// 12, rows 4 to 11. Needs at least one run and an existing list.
uint16_t CBandRecordV::mergeVRuns() {
  uint8_t* base = vruns_ + kPendingHeader;
  uint16_t n = count(vruns_);
  auto at = [&](uint16_t i) {
    ColumnRunEntry e;
    std::memcpy(&e, base + i * sizeof e, sizeof e);
    return e;
  };
  uint16_t kept = 0;
  ColumnRunEntry g = at(0);
  int32_t lo = g.x, hi = g.x;
  // Ends the current group: a group wider than one column goes to the list at once, a single
  // column is written back. kept never passes the read index, so no unread run is overwritten.
  auto close = [&]() -> uint16_t {
    if (lo < hi) return list_->addRectangleCommand(lo, hi, g.first, g.first + g.length - 1);
    ColumnRunEntry e{g.first, g.length, static_cast<uint16_t>(lo)};
    std::memcpy(base + kept * sizeof e, &e, sizeof e);
    ++kept;
    return 0;
  };
  uint16_t st = 0;
  for (uint16_t i = 1; i < n && !st; ++i) {
    ColumnRunEntry r = at(i);
    // The group can grow to the left or the right, and a column already inside it is absorbed. The
    // bounds are 32-bit, so lo - 1 is -1 at column 0 and does not wrap.
    if (r.first == g.first && r.length == g.length && lo - 1 <= r.x && r.x <= hi + 1) {
      if (r.x == lo - 1) lo = r.x;
      else if (r.x == hi + 1) hi = r.x;
      continue;
    }
    st = close();
    g = r;
    lo = hi = r.x;
  }
  if (!st) st = close();
  // After a failed rectangle only the runs kept so far remain; the failed group and the runs not
  // yet read are dropped.
  setCount(vruns_, kept);
  return st;
}

uint16_t CBandRecordV::flushVRuns(const PaintState& pc) {
  uint16_t st = syncRop(pc);
  if (st) return st;
  if (!vruns_ || count(vruns_) == 0) return 0;
  if ((st = ensureList())) return st;
  uint16_t n = count(vruns_);
  if (n == 1) {
    ColumnRunEntry e;
    std::memcpy(&e, vruns_ + kPendingHeader, sizeof e);
    setCount(vruns_, 0);
    return list_->addRectangleCommand(e.x, e.x, e.first, e.first + e.length - 1);
  }
  // Two runs go out as column runs even when they touch; merging is tried from three upwards.
  if (n > 2) {
    st = mergeVRuns();
    if (st) return st;
    n = count(vruns_);
    // Everything became rectangles, so no column-run command is needed and the empty buffer is
    // reused.
    if (n == 0) return 0;
  }
  size_t before = list_->commandCount();
  st = list_->addColumnRunsCommand(n, vruns_);
  if (list_->commandCount() != before) vruns_ = nullptr;
  return st;
}

// Follows the same steps as flushSpans(), including the single-entry rectangle and the ownership
// test.
uint16_t CBandRecordV::flushRects(const PaintState& pc) {
  uint16_t st = syncRop(pc);
  if (st) return st;
  if (!rects_ || count(rects_) == 0) return 0;
  if ((st = ensureList())) return st;
  uint16_t n = count(rects_);
  if (n == 1) {
    RectEntry e;
    std::memcpy(&e, rects_ + kPendingHeader, sizeof e);
    setCount(rects_, 0);
    return list_->addRectangleCommand(e.x0, e.x1, e.first, e.last);
  }
  size_t before = list_->commandCount();
  st = list_->addRectsCommand(n, rects_);
  if (list_->commandCount() != before) rects_ = nullptr;
  return st;
}

// Emits no state commands, so the caller must have synced the state. Only the x ranges are copied;
// the row fields of rects are ignored in favour of firstRow.
uint16_t CBandRecordV::addRunList(uint8_t firstRow, const RectEntry* rects, uint16_t n) {
  uint16_t st = ensureList();
  if (st) return st;
  auto* runs = static_cast<RowRunEntry*>(heap_.Alloc(n * sizeof(RowRunEntry)));
  if (!runs) return 0xFF01;
  for (uint16_t i = 0; i < n; ++i) runs[i] = {rects[i].x0, rects[i].x1};
  size_t before = list_->commandCount();
  st = list_->addRowRunsCommand(firstRow, n, runs);
  // An unchanged count means no command holds the runs, so they are freed here.
  if (list_->commandCount() == before) heap_.Free(runs);
  return st;
}

}  // namespace zvmono
