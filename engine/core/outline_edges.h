// The edges of whole-pixel curved subpaths kept by their shape for the page:
// a subpath of integer lines and cubics in the fixed range flattens to the
// same edges wherever it lies, moved by its start, so a shape met again (the
// same glyph outline at the same size and phase, mostly) takes its edges from
// here instead of being flattened once more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/kept_keys.h"
#include "engine/core/scan.h"

namespace immd {

struct ImmdPathNodeRec;

// The key of a subpath's shape: its segments (integer lines and cubics
// only) relative to (x, y), written at key[*length] on and mixed into
// *hash; *curved set when it holds a cubic. False (the key as it was) when
// a segment is of another kind or the key would pass `most` values (the
// room holds `most` and seven more).
bool AppendOutlineKey(const ImmdPathNodeRec& n, int32_t x, int32_t y, int32_t* key, size_t most, size_t* length,
                      uint64_t* hash, bool* curved);
// The hash made of the mixed values, its low bits taking every value.
uint64_t FinishOutlineHash(uint64_t h);
// The subpath's start, when it is a whole pixel.
bool WholePixelStart(const ImmdPathNodeRec& n, int32_t* x, int32_t* y);

class OutlineEdgeStore {
 public:
  // What a look-up found.
  enum class Found {
    kNone,     // not a shape the store keeps (its edges are made as usual)
    kEdges,    // the subpath's edges were appended to the converter
    kMissing,  // a shape it keeps, not yet kept: Keep() after flattening it
  };

  // Looks the subpath n (flattened in the fixed range) up for sc's
  // orientation; appends its edges to sc when the shape is kept.
  Found Append(const ImmdPathNodeRec& n, ScanConverter& sc);
  // After kMissing: keeps the edges sc got from `from` on (those of the
  // subpath just flattened) for the shape looked up last.
  void Keep(const ScanConverter& sc, size_t from);
  // Forgets every shape (at a page's end); the room is kept.
  void Clear();

  // Bounds of the room (made once, at the first look-up): when a shape
  // would not fit, every shape is forgotten first.
  static constexpr size_t kSlots = 16384;  // hash slots, twice the shapes
  static constexpr size_t kShapes = kSlots / 2;
  static constexpr size_t kKeyValues = size_t{1} << 19;
  static constexpr size_t kEdges = size_t{1} << 17;
  static constexpr size_t kMostKey = 4096;    // values of one shape's key
  static constexpr size_t kMostEdges = 2048;  // edges of one shape

  size_t Shapes() const { return shapes_.size(); }

 private:
  struct Shape {  // the edges of the kept key of the same index
    uint32_t edgeAt, edgeCount;
    int32_t firstRow, lastRow;  // rows the edges cover, relative
  };
  bool Ready();
  bool MakeKey(const ImmdPathNodeRec& n, int32_t orientation);

  bool ready_ = false, failed_ = false;
  KeptKeys keys_;
  std::vector<Shape> shapes_;
  std::vector<ScanEdge> edges_;  // relative to their subpath's start
  // The last look-up: its key, hash and start (pixels).
  std::vector<int32_t> key_;
  uint64_t hash_ = 0;
  size_t keyLength_ = 0;
  int32_t x_ = 0, y_ = 0;
};

// The engine's store, made at its first use (nullptr when memory fails);
// emptied at each page's end, deleted with the engine.
OutlineEdgeStore* EngineOutlineEdges(ImmdEngine* e);
void DeleteOutlineEdges(OutlineEdgeStore* s);

}  // namespace immd
