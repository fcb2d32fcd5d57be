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
  // The same for the subpaths from `from` up to `to` (excluded) of a path
  // inside the fixed range, keyed as a path of those subpaths alone.
  Found LookSubpaths(const ImmdPathNodeRec* from, const ImmdPathNodeRec* to, int rule, int32_t orientation);
  // After kRegion: the rows the path's edges cover.
  void Rows(int32_t* first, int32_t* last) const;
  // After kRegion: the region at the path's place.
  void Region(SpanRegion* out) const;
  // After kMissing: keeps the region made over all the rows first..last
  // that the path's edges cover.
  // False when it is too large to keep.
  bool Keep(const SpanRegion& region, int32_t first, int32_t last);
  // After kRegion, or after a Keep that kept: that region at the place
  // looked up, read in the store's room (valid until the store is emptied).
  RegionPiece Piece() const;
  // Forgets every region (at a page's end); the room is kept.
  void Clear();
  size_t Regions() const { return regions_.size(); }
  // How many times the store was emptied (pieces taken before are stale).
  size_t Clears() const { return clears_; }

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
  size_t clears_ = 0;
  KeptKeys keys_;
  std::vector<Kept> regions_;
  std::vector<uint32_t> rows_;  // the regions' row offsets
  std::vector<PixelSpan> spans_;
  // The last look-up.
  std::vector<int32_t> key_;
  size_t keyLength_ = 0, found_ = 0;
  int32_t x_ = 0, y_ = 0;
};

// A fill of many groups of subpaths apart in x (a line of glyphs as one
// path): each group apart from every other takes the region kept for its
// shape (made alone and kept when first met) and only the other subpaths
// are rasterized; the row's spans of all of them, in x order, touching ones
// joined, are the spans the whole path's edges give. kRegion: w.shape holds
// the region of the path's edges over their rows inside the clip's rows,
// the one ScanConverter::Rasterize makes of them; kNothing: no such rows;
// kNotGrouped: not such a fill (fewer than three groups apart, not of whole
// pixels in the fixed range, outside the clip box, or the store was emptied
// meanwhile), w.sc left empty.
enum class GroupedFill { kNotGrouped, kNothing, kRegion };
GroupedFill groupedFillRegion(ImmdEngine* e, FillWork& w, FillRegionStore& regions, int rule, const SpanRegion& clip,
                              const float clipBox[4]);

// The engine's store, made at its first use (nullptr when memory fails);
// emptied at each page's end, deleted with the engine.
FillRegionStore* EngineFillRegions(ImmdEngine* e);
void DeleteFillRegions(FillRegionStore* s);

}  // namespace immd
