// The regions of whole-pixel fills kept by their path's shape.
//
// A move of the path by whole pixels moves its edges by as much (the
// outline store's reasoning: the flattening in 16.16 and the rows as
// floored sixteenths follow the move exactly), and a row's spans depend only
// on its crossings' columns and directions, which move with the edges: so
// the region made over all the edges' rows is the kept one, moved. The key
// holds the rule, the orientation code, each subpath's start relative to
// the first and its points relative to that.
#include "engine/core/fill_regions.h"

#include <algorithm>
#include <new>

#include "engine/core/outline_edges.h"
#include "engine/core/path.h"

namespace immd {

bool FillRegionStore::Ready() {
  if (ready_) return true;
  if (failed_) return false;
  try {
    keys_.Make(kSlots, kRegions, kKeyValues);
    regions_.reserve(kRegions);
    rows_.reserve(kRowValues);
    spans_.reserve(kSpans);
    key_.assign(kMostKey + 8, 0);
    ready_ = true;
  } catch (const std::bad_alloc&) {
    // Without its room the store stays off: fills are made as usual.
    failed_ = true;
    keys_.Free();
    std::vector<Kept>().swap(regions_);
    std::vector<uint32_t>().swap(rows_);
    std::vector<PixelSpan>().swap(spans_);
    std::vector<int32_t>().swap(key_);
  }
  return ready_;
}

FillRegionStore::Found FillRegionStore::Look(const ImmdPath& path, int rule, int32_t orientation) {
  const float* b = path.box;
  if (!path.head || !(b[0] >= 0 && b[1] <= 16383.0f && b[2] >= 0 && b[3] <= 16383.0f)) return Found::kNone;
  return LookSubpaths(path.head, nullptr, rule, orientation);
}

FillRegionStore::Found FillRegionStore::LookSubpaths(const ImmdPathNodeRec* from, const ImmdPathNodeRec* to, int rule,
                                                     int32_t orientation) {
  if (!Ready()) return Found::kNone;
  int32_t* const key = key_.data();
  key[0] = rule;
  key[1] = orientation;
  size_t length = 2;
  uint64_t h = (static_cast<uint64_t>(orientation) * 4 + static_cast<uint64_t>(rule)) * 0x9E3779B97F4A7C15ull;
  bool curved = false, first = true;  // (paths of lines alone are kept too)
  int32_t x0 = 0, y0 = 0;
  for (const ImmdPathNodeRec* n = from; n != to; n = n->next) {
    if (!n->first) continue;  // no edges
    int32_t x, y;
    if (!WholePixelStart(*n, &x, &y) || length > kMostKey) return Found::kNone;
    if (first) {
      x0 = x;
      y0 = y;
      first = false;
    }
    key[length] = 1;  // a subpath's start
    key[length + 1] = x - x0;
    key[length + 2] = y - y0;
    h = MixKeyPoint(h, x - x0, y - y0);
    length += 3;
    if (!AppendOutlineKey(*n, x0, y0, key, kMostKey, &length, &h, &curved)) return Found::kNone;
  }
  if (first) return Found::kNone;  // no subpath with edges
  keyLength_ = length;
  x_ = x0;
  y_ = y0;
  const size_t at = keys_.Find(FinishOutlineHash(h), key, length);
  if (at == KeptKeys::kMissing) return Found::kMissing;
  found_ = at;
  return Found::kRegion;
}

void FillRegionStore::Rows(int32_t* first, int32_t* last) const {
  const Kept& k = regions_[found_];
  *first = k.first + y_;
  *last = k.last + y_;
}

void FillRegionStore::Region(SpanRegion* out) const {
  const Kept& k = regions_[found_];
  out->top = k.top + y_;
  out->bottom = k.bottom + y_;
  out->rect = k.rect;
  out->offsets.assign(rows_.begin() + k.rowAt, rows_.begin() + k.rowAt + k.rowCount);
  out->spans.resize(k.spanCount);
  const PixelSpan* from = spans_.data() + k.spanAt;
  PixelSpan* to = out->spans.data();
  for (uint32_t i = 0; i < k.spanCount; ++i) to[i] = PixelSpan{from[i].x0 + x_, from[i].x1 + x_};
  // An empty region keeps the box its finish gave it.
  out->minX = k.spanCount ? k.minX + x_ : k.minX;
  out->maxX = k.spanCount ? k.maxX + x_ : k.maxX;
}

RegionPiece FillRegionStore::Piece() const {
  const Kept& k = regions_[found_];
  RegionPiece p;
  p.top = k.top + y_;
  p.bottom = k.spanCount ? k.bottom + y_ : p.top - 1;
  p.dx = x_;
  p.shared = k.rect && k.spanCount == 1;
  p.offsets = rows_.data() + k.rowAt;
  p.spans = spans_.data() + k.spanAt;
  return p;
}

bool FillRegionStore::Keep(const SpanRegion& region, int32_t first, int32_t last) {
  if (!ready_) return false;
  const size_t rows = region.offsets.size(), spans = region.spans.size(), length = keyLength_;
  if (rows > kMostRows || spans > kMostRows * 4) return false;
  if (!keys_.Fits(length) || rows_.size() + rows > kRowValues || spans_.size() + spans > kSpans) Clear();
  keys_.Add(key_.data(), length);
  const bool boxed = spans != 0;
  regions_.push_back(Kept{static_cast<uint32_t>(rows_.size()), static_cast<uint32_t>(rows),
                          static_cast<uint32_t>(spans_.size()), static_cast<uint32_t>(spans), region.top - y_,
                          region.bottom - y_, boxed ? region.minX - x_ : region.minX,
                          boxed ? region.maxX - x_ : region.maxX, first - y_, last - y_, region.rect});
  rows_.insert(rows_.end(), region.offsets.begin(), region.offsets.end());
  for (const PixelSpan& s : region.spans) spans_.push_back(PixelSpan{s.x0 - x_, s.x1 - x_});
  found_ = regions_.size() - 1;
  return true;
}

void FillRegionStore::Clear() {
  if (!ready_) return;
  ++clears_;
  keys_.Clear();
  regions_.clear();
  rows_.clear();
  spans_.clear();
}

FillRegionStore* EngineFillRegions(ImmdEngine* e) {
  if (!e->fillRegions) e->fillRegions = new (std::nothrow) FillRegionStore;
  return e->fillRegions;
}

void DeleteFillRegions(FillRegionStore* s) { delete s; }

}  // namespace immd
