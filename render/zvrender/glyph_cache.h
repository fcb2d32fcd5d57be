// The per-document store of glyph bitmaps already sent: a pool of 2,001
// nodes whose ids (1 to 2,001) never change, a free list and three in-use
// lists chosen by bits 8-15 of the glyph handle, and an eviction rotor. The
// reader keeps a table of 2,001 slots indexed by id, so a glyph found here is
// sent as a reference to its id. A hash index over (glyph, font) finds a
// node without walking its list; the lists keep the order of use that
// eviction follows.
#pragma once

#include <cstdint>

namespace zvrender {

class GlyphCache {
 public:
  static constexpr int kNodes = 2001;
  static constexpr int kCapacity = 2000;
  static constexpr int kEvictMinimum = 256;  // a list gives up a node only above this

  GlyphCache();
  // All nodes free, counts 0, rotor 0.
  void Reset();
  // The id of the glyph when it is kept (moved to the front of its list), 0
  // when it is not.
  uint16_t Lookup(uint32_t glyph, uint32_t font);
  // Keeps a new glyph (evicting when the store is full); its id, or 0 when no
  // node could be had.
  uint16_t Add(uint32_t glyph, uint32_t font);

  // For tests: nodes in use, per list counts, the rotor, and a list's ids
  // from head to tail.
  int InUse() const { return inUse_; }
  int ListCount(int list) const { return lists_[list].count; }
  int Rotor() const { return rotor_; }
  int ListIds(int list, uint16_t* out, int max) const;
  static int ListOf(uint32_t glyph);

 private:
  struct Node {
    uint16_t id = 0;
    uint16_t next = 0;  // 0: none (ids are 1-based)
    uint16_t prev = 0;
    uint16_t chain = 0;  // the next node of the same hash bucket, 0: none
    uint32_t glyph = 0;
    uint32_t font = 0;
  };
  struct List {
    uint16_t head = 0, tail = 0, cursor = 0;
    int count = 0;
  };
  Node& N(uint16_t id) { return nodes_[id - 1]; }
  const Node& N(uint16_t id) const { return nodes_[id - 1]; }
  void Unlink(List& l, uint16_t id);
  void PushFront(List& l, uint16_t id);
  static uint32_t Bucket(uint32_t glyph, uint32_t font);
  void Index(uint16_t id);
  void Unindex(uint16_t id);

  static constexpr int kBuckets = 4096;

  Node nodes_[kNodes];
  uint16_t buckets_[kBuckets];  // the first node of each bucket, 0: none
  List free_;
  List lists_[3];
  int inUse_ = 0;
  int rotor_ = 0;
};

}  // namespace zvrender
