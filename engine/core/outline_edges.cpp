// The edges of whole-pixel curved subpaths kept by their shape for the page.
//
// Why moved edges are the edges: in the fixed range a subpath of integer
// lines and cubics is flattened in 16.16 from its points shifted by 16. A
// move by whole pixels adds 65536 times an integer T to every value: the
// halving's midpoints (a + b) >> 1 gain exactly T (2T is even), the
// flatness and one-pixel tests take differences, the 1/16 coordinates
// (>> 12) gain 16 T and an edge's rows, floored sixteenths, gain T. So the
// same chords come out in the same order, moved; the key holds the
// orientation (it sets the rows) and every point relative to the start.
#include "engine/core/outline_edges.h"

#include <algorithm>
#include <new>

#include "engine/core/path.h"

namespace immd {

bool OutlineEdgeStore::Ready() {
  if (ready_) return true;
  if (failed_) return false;
  try {
    keys_.Make(kSlots, kShapes, kKeyValues);
    shapes_.reserve(kShapes);
    edges_.reserve(kEdges);
    key_.assign(kMostKey + 8, 0);
    ready_ = true;
  } catch (const std::bad_alloc&) {
    // Without its room the store stays off: subpaths are flattened as usual.
    failed_ = true;
    keys_.Free();
    std::vector<Shape>().swap(shapes_);
    std::vector<ScanEdge>().swap(edges_);
    std::vector<int32_t>().swap(key_);
  }
  return ready_;
}

bool AppendOutlineKey(const ImmdPathNodeRec& n, int32_t x, int32_t y, int32_t* key, size_t most, size_t* length,
                      uint64_t* hash, bool* curved) {
  // The hash takes the values two at a time (a point).
  uint64_t h = *hash;
  auto mix = [&h](int32_t a, int32_t b) { h = MixKeyPoint(h, a, b); };
  size_t at = *length;
  for (const ImmdPathSegment* s = n.first; s; s = s->next) {
    if (at > most) return false;
    int32_t* const to = key + at;
    if (s->kind == 3) {
      to[0] = 3;
      to[1] = s->i[0] - x;
      to[2] = s->i[1] - y;
      mix(to[1], to[2] ^ (3 << 24));
      at += 3;
    } else if (s->kind == 4) {
      *curved = true;
      to[0] = 4;
      to[1] = s->i[0] - x;
      to[2] = s->i[1] - y;
      to[3] = s->i[2] - x;
      to[4] = s->i[3] - y;
      to[5] = s->i[4] - x;
      to[6] = s->i[5] - y;
      mix(to[1], to[2] ^ (4 << 24));
      mix(to[3], to[4]);
      mix(to[5], to[6]);
      at += 7;
    } else {
      return false;
    }
  }
  if (at > most) return false;
  *length = at;
  *hash = h;
  return true;
}

uint64_t FinishOutlineHash(uint64_t h) {
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 32);
}

bool WholePixelStart(const ImmdPathNodeRec& n, int32_t* x, int32_t* y) {
  *x = static_cast<int32_t>(n.sx);
  *y = static_cast<int32_t>(n.sy);
  return static_cast<float>(*x) == n.sx && static_cast<float>(*y) == n.sy;
}

bool OutlineEdgeStore::MakeKey(const ImmdPathNodeRec& n, int32_t orientation) {
  int32_t x, y;
  if (!WholePixelStart(n, &x, &y)) return false;
  // Written in place: the key's room holds kMostKey values and one segment's.
  key_[0] = orientation;
  size_t length = 1;
  uint64_t h = static_cast<uint64_t>(orientation) * 0x9E3779B97F4A7C15ull;
  bool curved = false;
  // Subpaths of lines alone cost less to convert than to look up.
  if (!AppendOutlineKey(n, x, y, key_.data(), kMostKey, &length, &h, &curved) || !curved) return false;
  hash_ = FinishOutlineHash(h);
  keyLength_ = length;
  x_ = x;
  y_ = y;
  return true;
}

OutlineEdgeStore::Found OutlineEdgeStore::Append(const ImmdPathNodeRec& n, ScanConverter& sc) {
  if (!Ready() || !MakeKey(n, sc.Orientation())) return Found::kNone;
  const size_t at = keys_.Find(hash_, key_.data(), keyLength_);
  if (at == KeptKeys::kMissing) return Found::kMissing;
  const Shape& s = shapes_[at];
  sc.AddMoved(edges_.data() + s.edgeAt, s.edgeCount, x_, y_, s.firstRow, s.lastRow);
  return Found::kEdges;
}

void OutlineEdgeStore::Keep(const ScanConverter& sc, size_t from) {
  const std::vector<ScanEdge>& made = sc.Edges();
  if (!ready_ || from > made.size()) return;
  const size_t count = made.size() - from, length = keyLength_;
  if (count > kMostEdges) return;
  if (!keys_.Fits(length) || edges_.size() + count > kEdges) Clear();
  keys_.Add(key_.data(), length);
  shapes_.push_back(Shape{static_cast<uint32_t>(edges_.size()), static_cast<uint32_t>(count), INT32_MAX, INT32_MIN});
  Shape& shape = shapes_.back();
  const int32_t x16 = x_ * 16, y16 = y_ * 16;
  for (size_t i = from; i < made.size(); ++i) {
    ScanEdge e = made[i];
    e.lx0 -= x16;
    e.lx1 -= x16;
    e.ly0 -= y16;
    e.ly1 -= y16;
    e.top -= y16;
    e.bottom -= y16;
    e.firstRow -= y_;
    e.lastRow -= y_;
    shape.firstRow = std::min(shape.firstRow, e.firstRow);
    shape.lastRow = std::max(shape.lastRow, e.lastRow);
    edges_.push_back(e);
  }
}

OutlineEdgeStore* EngineOutlineEdges(ImmdEngine* e) {
  if (!e->outlineEdges) e->outlineEdges = new (std::nothrow) OutlineEdgeStore;
  return e->outlineEdges;
}

void DeleteOutlineEdges(OutlineEdgeStore* s) { delete s; }

void OutlineEdgeStore::Clear() {
  if (!ready_) return;
  keys_.Clear();
  shapes_.clear();
  edges_.clear();
}

}  // namespace immd
