/*
 * Collects the commands of one band in blocks of 1000 and keeps running totals of their bytes,
 * budget and work. Adding a shape or state change first compares the totals with the environment's
 * limits. When they are exceeded, the commands so far are executed into a raster and dropped, and
 * later shapes and state changes go straight into that raster. Otherwise the command is appended
 * and counted, and a new segment is opened once the current one holds enough bytes. Pixel data is
 * coded where that works, and its buffer is freed through a holder command or the placement
 * itself. At the end serialise sends the remaining commands in order.
 */
#include "engine/mono/band_list.h"

#include <cstring>
#include <new>

#include "engine/coders/bit_run.h"
#include "engine/coders/image_coder.h"
#include "engine/coders/plane_code.h"
#include "engine/core/rop.h"

namespace zvmono {

// The index decides what a weight applies to: 0 raw pixels, 1 bit run code, 2 plane code, 3 spans
// and row runs, 4 rectangles, 5 column runs, 6 state commands and marks. The option makes coded
// pixels much dearer (30 becomes 120, 20 becomes 85) and runs and rectangles slightly cheaper.
CostWeights costWeights(uint32_t optionFlags) {
  if (optionFlags & kOptionWeightSetA) return {{21, 120, 85, 8, 8, 36, 10}};
  return {{21, 30, 20, 9, 9, 36, 10}};
}

namespace {
// Number of 32 pixel parts needed for the inclusive range, rounded up and counted from x0: 0 to 31
// gives 1, 0 to 32 gives 2.
int32_t parts32(int32_t x0, int32_t x1) { return (x1 - x0 + 32) / 32; }

// The rows and columns a placement command covers.
template <class Command>
void setPlacement(Command& c, int32_t x0, int32_t x1, int32_t firstRow, int32_t lastRow) {
  // Rows are narrowed to 8 bits and columns to 16, so callers must pass band rows of at most 255.
  c.firstRow = static_cast<uint8_t>(firstRow);
  c.lastRow = static_cast<uint8_t>(lastRow);
  c.x0 = static_cast<uint16_t>(x0);
  c.x1 = static_cast<uint16_t>(x1);
}

// A coded buffer holding the len bytes of plane code in work; null when it
// cannot be allocated.
uint8_t* codedCopy(const uint8_t* work, int32_t len) {
  uint8_t* coded = zvstream::allocCodedBuffer(static_cast<size_t>(len) + 4);
  if (!coded) return nullptr;
  // The length includes the 4 byte header, as the execute methods expect when they subtract 4: 100
  // bytes of code are stored as 104.
  zvstream::setCodedLength(coded, static_cast<uint32_t>(len) + 4);
  std::memcpy(coded + 4, work, static_cast<size_t>(len));
  return coded;
}
}  // namespace

CBandListV::CBandListV(immd::Heap& heap, uint16_t bandIndex, int32_t bandHeight, uint32_t optionFlags,
                       CRasterEnv* env)
    : heap_(heap), bandIndex_(bandIndex), bandHeight_(bandHeight), options_(optionFlags),
      weights_(costWeights(optionFlags)), env_(env) {}

CBandListV* CBandListV::create(immd::Heap& heap, uint16_t bandIndex, int32_t bandHeight, uint32_t optionFlags,
                               CRasterEnv* env) {
  void* p = heap.Alloc(sizeof(CBandListV));
  if (!p) return nullptr;
  CBandListV* l = new (p) CBandListV(heap, bandIndex, bandHeight, optionFlags, env);
  // Every list starts with a segment command, so there is always one to take the length of the
  // first commands. The constructor cannot report a failed allocation, which is why this happens
  // here.
  if (l->addSegment() != 0) {
    heap.Delete(l);
    return nullptr;
  }
  return l;
}

void CBandListV::destroy(CBandCommandV* c) {
  // Buffers the command owns have to go before the object that points to them.
  c->release(heap_);
  heap_.Delete(c);
}

CBandListV::~CBandListV() {
  destroyCommands();
  freeRaster(raster_[0]);
  freeRaster(raster_[1]);
}

void CBandListV::destroyCommands() {
  for (Block* b = first_; b;) {
    Block* next = b->next;
    // The last block may be partly filled: 2500 commands leave 500 in it, and 2000 leave 1000,
    // where a plain remainder would give 0. With a count of 0 the subtraction wraps, so the next
    // line sets n to 0.
    size_t n = b == last_ ? (count_ - 1) % 1000 + 1 : 1000;
    if (count_ == 0) n = 0;
    for (size_t i = 0; i < n; ++i) destroy(b->items[i]);
    heap_.Free(b);
    b = next;
  }
  first_ = last_ = nullptr;
  count_ = 0;
}

void CBandListV::freeRaster(BandRaster*& r) {
  if (!r) return;
  heap_.Free(r->bits);
  heap_.Delete(r);
  r = nullptr;
}

// Made only when a command needs two planes. It starts as a full copy of the first raster, pixels
// and paint state alike, so everything painted earlier counts for both planes. Returns null when
// there is no first raster or no memory.
BandRaster* CBandListV::secondRaster() {
  if (raster_[1] || !raster_[0]) return raster_[1];
  const size_t bytes = static_cast<size_t>(raster_[0]->rows) * static_cast<size_t>(raster_[0]->rowBytes);
  BandRaster* r = heap_.New<BandRaster>(*raster_[0]);
  if (!r) return nullptr;
  // Replaces the pointer copied from the first raster before anything can free it. At least one
  // byte is requested, so null can only mean failure, even for an empty band.
  r->bits = static_cast<uint8_t*>(heap_.Alloc(bytes ? bytes : 1));
  if (!r->bits) {
    heap_.Delete(r);
    return nullptr;
  }
  std::memcpy(r->bits, raster_[0]->bits, bytes);
  raster_[1] = r;
  return r;
}

// Built anew for each use: the painted flag starts out false, and raster[1] stays null until a
// second raster exists.
ExecTarget CBandListV::target() {
  return ExecTarget{&heap_, env_, this, {raster_[0], raster_[1]}, bandHeight_, false};
}

uint16_t CBandListV::paint(CBandCommandV& c) {
  ExecTarget t = target();
  uint16_t st = c.execute(t);
  if (t.painted) painted_ = true;
  // The end of list status is not an error for a single command, so callers see 0.
  return st == kStatusEndOfList ? 0 : st;
}

// Turns the listed band into a raster by executing its commands in order. Does nothing if that has
// already happened, and fails without an environment, which supplies the raster's dimensions.
uint16_t CBandListV::renderBandFallback() {
  if (fallen_) return 0;
  if (!env_) return 0xFF01;
  BandRaster* r = heap_.New<BandRaster>();
  const int32_t rowBytes = env_->rasterRowBytes();
  const size_t bytes = static_cast<size_t>(bandHeight_) * static_cast<size_t>(rowBytes);
  if (!r) return 0xFF01;
  r->bits = static_cast<uint8_t*>(heap_.Alloc(bytes ? bytes : 1));
  if (!r->bits) {
    heap_.Delete(r);
    return 0xFF01;
  }
  r->lastX = env_->rasterLastX();
  r->rows = bandHeight_;
  r->rowBytes = rowBytes;
  r->rop = r->initialRop = immd::ropTable8[238];
  raster_[0] = r;
  ExecTarget t = target();
  uint16_t st = 0;
  size_t i = 0;
  for (Block* b = first_; b && i < count_ && !st; b = b->next)
    for (size_t k = 0; k < 1000 && i < count_ && !st; ++k, ++i) st = b->items[k]->execute(t);
  // Since the totals are not reset on failure, the next add that checks the limits tries the
  // fallback again.
  if (st && st != kStatusEndOfList) {
    // The list stays whole and goes out as a list; the raster goes.
    freeRaster(raster_[0]);
    freeRaster(raster_[1]);
    return st;
  }
  // Only now, with every command painted, may the commands and the buffers they hold go.
  destroyCommands();
  painted_ = t.painted;
  fallen_ = true;
  byteTotal_ = budgetBytes_ = workTotal_ = segmentStart_ = 0;
  // Both pointers refer to commands just destroyed. Left set, serialise would write a length into
  // freed memory and the next rectangle could merge into it.
  openSegment_ = nullptr;
  mergeCandidate_ = nullptr;
  trailerCount_ = 0;
  env_->countFallback();
  return 0;
}

// Runs before an add, so the command that crosses a limit is still listed and the fallback comes
// with the next one. A total exactly at the limit is still allowed.
uint16_t CBandListV::checkLimits() {
  if (fallen_ || !env_) return 0;
  if (budgetBytes_ > env_->bandBudgetBytes() || workTotal_ > env_->workLimitUnits()) return renderBandFallback();
  return 0;
}

CBandCommandV* CBandListV::command(size_t i) const {
  if (i >= count_) return nullptr;
  Block* b = first_;
  // Walks the block chain: index 2500 takes two steps and then item 500.
  for (size_t k = i / 1000; k; --k) b = b->next;
  return b->items[i % 1000];
}

bool CBandListV::append(CBandCommandV* c) {
  // A new block is needed exactly when the count is a multiple of 1000. The count changes only
  // after the allocation succeeded, so a failed append leaves the list as it was.
  if (count_ % 1000 == 0) {
    Block* b = static_cast<Block*>(heap_.Alloc(sizeof(Block)));
    if (!b) return false;
    if (last_) last_->next = b;
    else first_ = b;
    last_ = b;
  }
  last_->items[count_ % 1000] = c;
  ++count_;
  return true;
}

// Appends directly rather than through appendCounted, so segment commands do not enter the byte
// totals and opening one cannot trigger another.
uint16_t CBandListV::addSegment() {
  CSegmentCommand* s = heap_.New<CSegmentCommand>();
  if (!s) return 0xFF01;
  if (!append(s)) {
    heap_.Delete(s);
    return 0xFF01;
  }
  openSegment_ = s;
  return 0;
}

uint16_t CBandListV::checkSegmentLimit() {
  if (byteTotal_ - segmentStart_ < kSegmentLimit) return 0;
  CSegmentCommand* old = openSegment_;
  if (addSegment() != 0) {
    // The open segment stays open (and is tried again at the next add), so
    // every byte of the list stays inside an announced section.
    openSegment_ = old;
    return 0xFF01;
  }
  // The old segment's length is known only now. With a start of 1000 and a total of 9000 it
  // becomes 8004.
  if (old) old->length = byteTotal_ - segmentStart_ + 4;
  segmentStart_ = byteTotal_;
  return 0;
}

// Takes the result of New unchecked, so a null command is handled here. A 0xFF01 may also come
// from counted when a new segment could not be opened; the command is then already in the list and
// stays there.
uint16_t CBandListV::appendCounted(CBandCommandV* c, int64_t work, int32_t budgetExtra) {
  if (!c) return 0xFF01;
  if (!append(c)) {
    heap_.Delete(c);
    return 0xFF01;
  }
  return counted(c, work, budgetExtra);
}

uint16_t CBandListV::counted(CBandCommandV* c, int64_t work, int32_t budgetExtra) {
  int32_t sz = c->size();
  byteTotal_ += sz;
  // A negative budgetExtra means the command's own size is charged; otherwise the given value
  // replaces it.
  budgetBytes_ += budgetExtra >= 0 ? budgetExtra : sz;
  workTotal_ += static_cast<int32_t>(work);
  // Only directly successive rectangles may merge. Growing an earlier rectangle past another
  // command would change the order of painting, or the state it is painted with.
  if (c->opcode() != kOpRect && c->opcode() != kOpBandRect) mergeCandidate_ = nullptr;
  return checkSegmentLimit();
}

uint16_t CBandListV::addRopCommand(uint8_t convertedRop) {
  // Must come before the test of fallen_, because this check can itself turn the band into a
  // raster. The other add methods follow the same order.
  if (uint16_t st = checkLimits()) return st;
  if (fallen_) {
    CSetRopCommand c(convertedRop);
    return paint(c);
  }
  return appendCounted(heap_.New<CSetRopCommand>(convertedRop), weights_.w[6]);
}

uint16_t CBandListV::addOpacityCommand(uint8_t selector, uint16_t value) {
  if (uint16_t st = checkLimits()) return st;
  if (fallen_) {
    CSetOpacityCommand c(selector, value);
    return paint(c);
  }
  return appendCounted(heap_.New<CSetOpacityCommand>(selector, value), weights_.w[6]);
}

uint16_t CBandListV::addReleaseImageCommand(uint16_t imageId) {
  if (uint16_t st = checkLimits()) return st;
  if (fallen_) {
    CReleaseImageCommand c(imageId);
    return paint(c);
  }
  return appendCounted(heap_.New<CReleaseImageCommand>(imageId), weights_.w[6]);
}

uint16_t CBandListV::addEndMark(uint8_t op) {
  if (fallen_) return 0;  // a raster band's marks go out at the page end
  CEndMarkCommand* c = heap_.New<CEndMarkCommand>(op);
  if (c && append(c)) {
    counted(c, weights_.w[6]);
    return 0;  // a segment that could not be opened stays open
  }
  heap_.Delete(c);
  // There is room for two marks, so a third one without memory fails.
  if (trailerCount_ >= 2) return 0xFF01;
  // Ending a page never needs memory: the mark goes out behind the commands.
  trailer_[trailerCount_++] = op;
  // The totals grow as for a listed mark of 4 bytes, so the segment length set in serialise covers
  // the marks sent behind the commands.
  byteTotal_ += 4;
  budgetBytes_ += 4;
  workTotal_ += weights_.w[6];
  mergeCandidate_ = nullptr;
  return 0;
}

uint16_t CBandListV::addTileSelect(uint8_t op, uint16_t patternId, uint16_t phase) {
  if (uint16_t st = checkLimits()) return st;
  if (fallen_) {
    CTileSelectCommand c(op, phase, patternId);
    return paint(c);
  }
  // A selection for both planes sets two tiles and is charged twice.
  int64_t work = (op == kOpFillTile2 || op == kOpImageTile2) ? 2 * weights_.w[6] : weights_.w[6];
  return appendCounted(heap_.New<CTileSelectCommand>(op, phase, patternId), work);
}

template <class Command, class Entry, class EntryWork>
uint16_t CBandListV::addEntriesCommand(uint16_t count, uint8_t* buffer, int64_t weight, EntryWork entryWork) {
  // Tells the caller who has the buffer. While it is false, an error leaves the buffer with the
  // caller. Once true, the caller must not free it, even if the status is an error from opening a
  // segment.
  took_ = false;
  if (uint16_t st = checkLimits()) return st;
  if (fallen_) {
    Command c(buffer, count);
    uint16_t st = paint(c);
    // The shape is already in the raster and the temporary command is not listed, so nothing needs
    // the buffer any longer.
    heap_.Free(buffer);
    took_ = true;
    return st;
  }
  int64_t work = 0;
  for (uint16_t i = 0; i < count; ++i) {
    Entry e;
    // The entries follow a header of kPendingHeader bytes. Copying each one out avoids any demand
    // on the buffer's alignment.
    std::memcpy(&e, buffer + kPendingHeader + i * sizeof e, sizeof e);
    work += entryWork(e);
  }
  Command* c = heap_.New<Command>(buffer, count);
  if (!c) return 0xFF01;
  if (!append(c)) {
    c->buffer = nullptr;  // stays with the caller
    heap_.Delete(c);
    return 0xFF01;
  }
  took_ = true;
  return counted(c, work * weight);
}

uint16_t CBandListV::addSpansCommand(uint16_t count, uint8_t* buffer) {
  return addEntriesCommand<CSpansCommand, SpanEntry>(count, buffer, weights_.w[3],
                                                     [](const SpanEntry& e) { return int64_t{parts32(e.x0, e.x1)}; });
}

// Column runs cost by their length in rows, not by 32 pixel parts.
uint16_t CBandListV::addColumnRunsCommand(uint16_t count, uint8_t* buffer) {
  return addEntriesCommand<CColumnRunsCommand, ColumnRunEntry>(count, buffer, weights_.w[5],
                                                               [](const ColumnRunEntry& e) { return int64_t{e.length}; });
}

uint16_t CBandListV::addRectsCommand(uint16_t count, uint8_t* buffer) {
  return addEntriesCommand<CRectsCommand, RectEntry>(count, buffer, weights_.w[4], [](const RectEntry& e) {
    // Rows times parts: rows 2 to 5 over columns 0 to 40 give 4 * 2 = 8, which at weight 9 adds 72
    // units of work.
    return static_cast<int64_t>(e.last - e.first + 1) * parts32(e.x0, e.x1);
  });
}

// Hands over its array by the same took_ rule as addEntriesCommand, but runs points at the first
// entry, with no header before it.
uint16_t CBandListV::addRowRunsCommand(uint8_t firstRow, uint16_t count, RowRunEntry* runs) {
  took_ = false;
  if (uint16_t st = checkLimits()) return st;
  if (fallen_) {
    CRowRunsCommand c(firstRow, count, runs);
    uint16_t st = paint(c);
    heap_.Free(runs);
    took_ = true;
    return st;
  }
  int64_t work = 0;
  for (uint16_t i = 0; i < count; ++i) work += parts32(runs[i].x0, runs[i].x1);
  CRowRunsCommand* c = heap_.New<CRowRunsCommand>(firstRow, count, runs);
  if (!c) return 0xFF01;
  if (!append(c)) {
    c->array = nullptr;
    heap_.Delete(c);
    return 0xFF01;
  }
  took_ = true;
  return counted(c, work * weights_.w[3]);
}

uint16_t CBandListV::addRectangleCommand(int32_t x0, int32_t x1, int32_t firstRow, int32_t lastRow) {
  if (uint16_t st = checkLimits()) return st;
  if (fallen_) {
    CRectCommand c(static_cast<uint16_t>(x0), static_cast<uint16_t>(x1), static_cast<uint8_t>(firstRow),
                   static_cast<uint8_t>(lastRow));
    return paint(c);
  }
  // A result of 0 means the previous rectangle absorbed this one, so nothing is appended and the
  // totals stay as they are.
  if (mergeCandidate_ && mergeCandidate_->merge(x0, x1, firstRow, lastRow, bandHeight_) == 0) return 0;
  bool fullBand = firstRow == 0 && lastRow == bandHeight_ - 1;
  CBandCommandV* c;
  int64_t work;
  // The short form stores its width in 8 bits, hence at most 255 columns, and has no rows, hence
  // only the full band height.
  if (x1 - x0 + 1 < 256 && fullBand && (options_ & kOptionShortBandRects)) {
    c = heap_.New<CBandRectCommand>(static_cast<uint8_t>(x1 - x0 + 1), static_cast<uint16_t>(x0));
    work = static_cast<int64_t>(weights_.w[4]) * parts32(x0, x1) * bandHeight_;
  } else {
    c = heap_.New<CRectCommand>(static_cast<uint16_t>(x0), static_cast<uint16_t>(x1),
                                static_cast<uint8_t>(firstRow), static_cast<uint8_t>(lastRow));
    work = static_cast<int64_t>(weights_.w[4]) * (lastRow - firstRow + 1) * parts32(x0, x1);
  }
  if (!c) return 0xFF01;
  if (!append(c)) {
    heap_.Delete(c);
    return 0xFF01;
  }
  uint16_t st = counted(c, work);
  // Set after counting, once the command is really in the list, so that the next rectangle can try
  // to merge into it.
  mergeCandidate_ = c;
  return st;
}

// With owns set, data is used up on every path, including failures, and the caller must not touch
// it again. Without it, a raw placement keeps pointing at the caller's data, which then has to
// outlive the command.
uint16_t CBandListV::addBitmapCommand(int32_t x0, int32_t x1, int32_t firstRow, int32_t lastRow, uint8_t* data,
                                      int32_t rowBytes, uint16_t sourceX, bool owns) {
  if (uint16_t st = checkLimits()) {
    if (owns) heap_.Free(data);
    return st;
  }
  int32_t rows = lastRow - firstRow + 1;
  if (fallen_) {
    CPlaceBitmapCommand c;
    setPlacement(c, x0, x1, firstRow, lastRow);
    c.rowBytes = static_cast<uint16_t>(rowBytes);
    c.sourceX = sourceX;
    c.data = data;
    uint16_t st = paint(c);
    if (owns) heap_.Free(data);
    return st;
  }
  uint8_t* coded = nullptr;
  // The code covers the placement's width from bit 0 of each row: rows whose
  // placement starts further in go raw, so that no pixel is lost.
  if (rows > 1 && sourceX == 0) coded = zvstream::codeBitRunRows(x1 - x0 + 1, rows, rowBytes, data);
  CPlaceBitmapCommand* c = heap_.New<CPlaceBitmapCommand>();
  if (!c) {
    // Coded buffers go back through freeCodedBuffer and raw ones through the heap, so the two must
    // be kept apart on every path.
    zvstream::freeCodedBuffer(coded);
    if (owns) heap_.Free(data);
    return 0xFF01;
  }
  setPlacement(*c, x0, x1, firstRow, lastRow);
  c->rowBytes = static_cast<uint16_t>(rowBytes);
  c->sourceX = sourceX;
  uint8_t* held = nullptr;
  if (coded) {
    if (owns) heap_.Free(data);
    c->coding = 3;
    c->data = coded;
    held = coded;
  } else {
    c->coding = 0;
    c->data = data;
    held = owns ? data : nullptr;
  }
  // 16 raw rows over columns 0 to 63 cost 4 * 16 * 2 * 21 = 2688. The same area in bit run code
  // uses weight 30 and costs 3840.
  int64_t work = 4LL * rows * parts32(x0, x1) * (coded ? weights_.w[1] : weights_.w[0]);
  if (!append(c)) {
    c->owned = held;  // freed with the command
    destroy(c);
    return 0xFF01;
  }
  uint16_t st = counted(c, work);
  if (!held) return st;
  // The buffer belongs either to the holder or to the command's owned field, never to both, or it
  // would be freed twice. The holder stands behind the placement, so a walk in list order meets
  // the placement first.
  CBufferHolderCommand* h = heap_.New<CBufferHolderCommand>(held, coded != nullptr);
  if (!h || !append(h)) {
    // The command keeps its data alive and frees it with itself.
    heap_.Delete(h);
    c->owned = held;
    return 0xFF01;
  }
  return st ? st : checkSegmentLimit();
}

// Works like addBitmapCommand, but always takes over data and uses plane code instead of bit run
// code.
uint16_t CBandListV::addImageCommand(int32_t x0, int32_t x1, int32_t firstRow, int32_t lastRow, uint8_t* data,
                                     int32_t rowBytes) {
  if (uint16_t st = checkLimits()) {
    heap_.Free(data);
    return st;
  }
  int32_t rows = lastRow - firstRow + 1;
  if (fallen_) {
    CPlaceImagePlaneCommand c;
    setPlacement(c, x0, x1, firstRow, lastRow);
    c.rowBytes = static_cast<uint16_t>(rowBytes);
    c.data = data;
    uint16_t st = paint(c);
    heap_.Free(data);
    return st;
  }
  uint8_t* coded = codePlaneBuffer(data, rows, rowBytes);
  CPlaceImagePlaneCommand* c = heap_.New<CPlaceImagePlaneCommand>();
  if (!c) {
    zvstream::freeCodedBuffer(coded);
    heap_.Free(data);
    return 0xFF01;
  }
  setPlacement(*c, x0, x1, firstRow, lastRow);
  c->rowBytes = static_cast<uint16_t>(rowBytes);
  uint8_t* held;
  if (coded) {
    // The coded copy replaces the raw plane, which can go as soon as the command exists to carry
    // the copy.
    heap_.Free(data);
    c->coding = 8;
    held = coded;
  } else {
    c->coding = 0;
    held = data;
  }
  c->data = held;
  int64_t work = 4LL * rows * parts32(x0, x1) * (coded ? weights_.w[2] : weights_.w[0]);
  if (!append(c)) {
    c->owned = held;
    destroy(c);
    return 0xFF01;
  }
  uint16_t st = counted(c, work);
  CBufferHolderCommand* h = heap_.New<CBufferHolderCommand>(held, coded != nullptr);
  if (!h || !append(h)) {
    heap_.Delete(h);
    c->owned = held;
    return 0xFF01;
  }
  return st ? st : checkSegmentLimit();
}

// Returns a coded copy, or null when the plane should go raw: a single row, no work area, a raw
// size above the work area, or code that fails. The limit given to the coder is the raw size, 4000
// bytes for 40 rows of 100.
uint8_t* CBandListV::codePlaneBuffer(const uint8_t* data, int32_t rows, int32_t rowBytes) {
  if (rows <= 1 || !workArea_) return nullptr;
  int32_t len = 0;
  int32_t limit = rows * rowBytes;
  if (limit > workBytes_ || zvstream::codePlane(data, rowBytes, rows, workArea_, limit, &len) != 1) return nullptr;
  return codedCopy(workArea_, len);
}

uint16_t CBandListV::addTwoPlaneImageCommand(int32_t x0, int32_t x1, int32_t firstRow, int32_t lastRow,
                                             uint8_t* first, uint8_t* second, int32_t rowBytes) {
  if (uint16_t st = checkLimits()) {
    heap_.Free(first);
    heap_.Free(second);
    return st;
  }
  int32_t rows = lastRow - firstRow + 1;
  if (fallen_) {
    CPlaceImagePlanes2Command c;
    setPlacement(c, x0, x1, firstRow, lastRow);
    c.rowBytes = static_cast<uint16_t>(rowBytes);
    c.planes[0] = first;
    c.planes[1] = second;
    uint16_t st = paint(c);
    heap_.Free(first);
    heap_.Free(second);
    return st;
  }
  uint8_t* held[2] = {first, second};
  uint8_t codings = 0;
  // The result is a copy, which leaves the work area free for coding the second plane.
  if (uint8_t* c1 = codePlaneBuffer(first, rows, rowBytes)) {
    // The second plane is offered only when the first came out coded; when
    // it does not code shorter, both go raw.
    int32_t len = 0;
    int32_t limit = rows * rowBytes;
    bool secondShorter = limit <= workBytes_ &&
                         zvstream::codePlane(second, rowBytes, rows, workArea_, limit, &len) == 1;
    if (!secondShorter) {
      zvstream::freeCodedBuffer(c1);
    } else {
      // The raw first plane is kept until the second is known to code, because it is still needed
      // if both go raw.
      heap_.Free(first);
      held[0] = c1;
      codings |= 0x80;
      // If there is no memory for this copy, the second plane stays raw beside a coded first one,
      // and codings is just 0x80.
      if (uint8_t* c2 = codedCopy(workArea_, len)) {
        heap_.Free(second);
        held[1] = c2;
        codings |= 0x08;
      }
    }
  }
  CPlaceImagePlanes2Command* c = heap_.New<CPlaceImagePlanes2Command>();
  if (!c) {
    // A temporary command lends its release method, so both buffers are freed according to
    // codings, as they would be for a listed command.
    CPlaceImagePlanes2Command tmp;
    tmp.codings = codings;
    tmp.owned[0] = held[0];
    tmp.owned[1] = held[1];
    tmp.release(heap_);
    return 0xFF01;
  }
  setPlacement(*c, x0, x1, firstRow, lastRow);
  c->rowBytes = static_cast<uint16_t>(rowBytes);
  c->codings = codings;
  c->planes[0] = held[0];
  c->planes[1] = held[1];
  // The factor 8 is 4 for each of two planes. One coded plane is enough to charge both at the
  // coded weight.
  int64_t work = 8LL * rows * parts32(x0, x1) * (codings ? weights_.w[2] : weights_.w[0]);
  if (!append(c)) {
    c->owned[0] = held[0];
    c->owned[1] = held[1];
    destroy(c);
    return 0xFF01;
  }
  uint16_t st = counted(c, work);
  for (int p = 0; p < 2; ++p) {
    bool coded = codings & (p == 0 ? 0x80 : 0x08);
    CBufferHolderCommand* h = heap_.New<CBufferHolderCommand>(held[p], coded);
    if (!h || !append(h)) {
      // The command keeps what no holder took and frees it with itself.
      heap_.Delete(h);
      // Starts at p because earlier planes already belong to a holder: a failure at the second
      // leaves only that plane to the command.
      for (int q = p; q < 2; ++q) c->owned[q] = held[q];
      return 0xFF01;
    }
  }
  return st ? st : checkSegmentLimit();
}

uint16_t CBandListV::addCachedImageCommand(int32_t x0, int32_t x1, int32_t firstRow, int32_t lastRow,
                                           uint16_t imageId, uint8_t sourceRow, uint16_t sourceX) {
  if (uint16_t st = checkLimits()) return st;
  int32_t rows = lastRow - firstRow + 1;
  if (fallen_) {
    ImageLookup img{};
    // env_ needs no check here, as a band can only have become a raster with an environment.
    if (!env_->findImage(imageId, true, &img)) return 0xFF02;
    ExecTarget t = target();
    uint16_t st = paintCachedImage(t, img, static_cast<uint8_t>(firstRow), static_cast<uint8_t>(lastRow),
                                   static_cast<uint16_t>(x0), static_cast<uint16_t>(x1), sourceRow, sourceX);
    if (t.painted) painted_ = true;
    return st;
  }
  CPlaceCachedImageCommand* c = heap_.New<CPlaceCachedImageCommand>();
  if (!c) return 0xFF01;
  setPlacement(*c, x0, x1, firstRow, lastRow);
  c->sourceRow = sourceRow;
  c->sourceX = sourceX;
  c->imageId = imageId;
  // The budget is charged for the pixels placed, not for the small command: 16 rows over columns 0
  // to 19 give 16 * 3 + 12 = 60.
  int32_t budget = rows * ((x1 - x0 + 8) / 8) + 12;
  return appendCounted(c, 4LL * rows * parts32(x0, x1) * weights_.w[0], budget);
}

uint16_t CBandListV::addBufferHolder(uint8_t* buffer) {
  if (fallen_) {
    // In a raster band the shapes have already been painted, so no listed command can still refer
    // to the buffer.
    heap_.Free(buffer);
    return 0;
  }
  CBufferHolderCommand* h = heap_.New<CBufferHolderCommand>(buffer, false);
  if (!h) return 0xFF01;
  if (!append(h)) {
    // Detached so that the buffer stays with the caller when the holder goes.
    h->buffer = nullptr;
    heap_.Delete(h);
    return 0xFF01;
  }
  return checkSegmentLimit();
}

uint16_t CBandListV::serialise(CPacketWriter& writer, void (*markReleased)(void*, uint16_t), void* markCtx) {
  if (openSegment_) {
    // The last segment is still open and gets its length by the same sum as in checkSegmentLimit.
    // This must happen before the loop, which sends the segment command ahead of the commands it
    // covers.
    openSegment_->length = byteTotal_ - segmentStart_ + 4;
    openSegment_ = nullptr;
  }
  SerialiseTarget t{&writer, &heap_, bandIndex_, markReleased, markCtx};
  uint16_t first = 0;
  // The loop ends by the list's length: sending never needs memory.
  size_t i = 0;
  for (Block* b = first_; b && i < count_; b = b->next)
    for (size_t k = 0; k < 1000 && i < count_; ++k, ++i) {
      uint16_t st = b->items[k]->serialise(t);
      // A failure does not stop the sending: the remaining commands and marks still get their
      // turn, and the first error is what the caller sees.
      if (st && !first) first = st;
    }
  for (int i = 0; i < trailerCount_; ++i) {
    CEndMarkCommand mark(trailer_[i]);
    uint16_t st = mark.serialise(t);
    if (st && !first) first = st;
  }
  // The writer is flushed even after an error, but its status counts only if nothing failed
  // before.
  uint16_t st = writer.flushBlock();
  return first ? first : st;
}

}  // namespace zvmono
