// The regions of whole-pixel fills kept by their path's shape for the page:
// a fill whose path was filled before at another whole-pixel place (a glyph
// of the same outline, size and phase, filled on its own) with all its rows
// inside the clip takes the region moved, instead of its edges being made
// and rasterized again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/kept_keys.h"
#include "engine/core/scan.h"

namespace immd {

class FillRegionStore {
 public:
  enum class Found {
    kNone,     // not a path the store keeps
    kRegion,   // kept: Rows() and Region() give it at the path's place
    kMissing,  // a path it keeps, not yet kept: Keep() its region once made
  };

  // Looks the current path up for the rule and orientation code: a path
  // inside the fixed range whose subpaths start on whole pixels and hold
  // integer lines and cubics only.
  Found Look(const ImmdPath& path, int rule, int32_t orientation);
  // After kRegion: the rows the path's edges cover.
  void Rows(int32_t* first, int32_t* last) const;
  // After kRegion: the region at the path's place.
  void Region(SpanRegion* out) const;
  // After kMissing: keeps the region made over all the rows first..last
  // that the path's edges cover.
  void Keep(const SpanRegion& region, int32_t first, int32_t last);
  // Forgets every region (at a page's end); the room is kept.
  void Clear();
  size_t Regions() const { return regions_.size(); }

  // Bounds of the room (made at the first look-up): a region that would not
  // fit makes the store forget every one first.
  static constexpr size_t kSlots = 8192;
  static constexpr size_t kRegions = kSlots / 2;
  static constexpr size_t kKeyValues = size_t{1} << 19;
  static constexpr size_t kRowValues = size_t{1} << 18;
  static constexpr size_t kSpans = size_t{1} << 18;
  static constexpr size_t kMostKey = 4096;
  static constexpr size_t kMostRows = 4096;

 private:
  struct Kept {  // the region of the kept key of the same index
    uint32_t rowAt, rowCount, spanAt, spanCount;
    int32_t top, bottom, minX, maxX;  // relative to the path's first start
    int32_t first, last;              // the edges' rows, relative
    bool rect;
  };
  bool Ready();

  bool ready_ = false, failed_ = false;
  KeptKeys keys_;
  std::vector<Kept> regions_;
  std::vector<uint32_t> rows_;  // the regions' row offsets
  std::vector<PixelSpan> spans_;
  // The last look-up.
  std::vector<int32_t> key_;
  size_t keyLength_ = 0, found_ = 0;
  int32_t x_ = 0, y_ = 0;
};

// The engine's store, made at its first use (nullptr when memory fails);
// emptied at each page's end, deleted with the engine.
FillRegionStore* EngineFillRegions(ImmdEngine* e);
void DeleteFillRegions(FillRegionStore* s);

}  // namespace immd
