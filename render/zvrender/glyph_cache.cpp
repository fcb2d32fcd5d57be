// The glyph store of a document.
#include "render/zvrender/glyph_cache.h"

namespace zvrender {

GlyphCache::GlyphCache() { Reset(); }

void GlyphCache::Reset() {
  free_ = List{};
  for (auto& l : lists_) l = List{};
  for (int i = 0; i < kNodes; ++i) nodes_[i] = Node{uint16_t(i + 1), 0, 0, 0, 0, 0};
  for (auto& b : buckets_) b = 0;
  // Free list in pool order: the first node taken is id 1.
  for (int i = kNodes; i >= 1; --i) PushFront(free_, uint16_t(i));
  inUse_ = 0;
  rotor_ = 0;
}

int GlyphCache::ListOf(uint32_t glyph) {
  const uint32_t b = (glyph >> 8) & 0xFF;
  return b <= 1 ? 0 : b == 2 ? 1 : 2;
}

void GlyphCache::Unlink(List& l, uint16_t id) {
  Node& n = N(id);
  if (n.prev) N(n.prev).next = n.next; else l.head = n.next;
  if (n.next) N(n.next).prev = n.prev; else l.tail = n.prev;
  if (l.cursor == id) l.cursor = 0;
  n.next = n.prev = 0;
  --l.count;
}

void GlyphCache::PushFront(List& l, uint16_t id) {
  Node& n = N(id);
  n.prev = 0;
  n.next = l.head;
  if (l.head) N(l.head).prev = id; else l.tail = id;
  l.head = id;
  ++l.count;
}

uint32_t GlyphCache::Bucket(uint32_t glyph, uint32_t font) {
  const uint32_t h = (glyph * 0x9E3779B1u) ^ (font * 0x85EBCA77u);
  return (h ^ (h >> 15)) & (kBuckets - 1);
}

// A node goes to the front of its bucket, so of two nodes with the same glyph
// and font (kept twice by two adds) the bucket finds the later one first:
// the one nearer its list's head, as only it is ever moved to the front.
void GlyphCache::Index(uint16_t id) {
  Node& n = N(id);
  uint16_t& head = buckets_[Bucket(n.glyph, n.font)];
  n.chain = head;
  head = id;
}

void GlyphCache::Unindex(uint16_t id) {
  Node& n = N(id);
  uint16_t* at = &buckets_[Bucket(n.glyph, n.font)];
  while (*at && *at != id) at = &N(*at).chain;
  if (*at) *at = n.chain;
  n.chain = 0;
}

uint16_t GlyphCache::Lookup(uint32_t glyph, uint32_t font) {
  for (uint16_t id = buckets_[Bucket(glyph, font)]; id; id = N(id).chain) {
    const Node& n = N(id);
    if (n.glyph == glyph && n.font == font) {
      List& l = lists_[ListOf(glyph)];
      if (l.head != id) {
        Unlink(l, id);
        PushFront(l, id);
      }
      return n.id;
    }
  }
  return 0;
}

uint16_t GlyphCache::Add(uint32_t glyph, uint32_t font) {
  // The rotor's order of lists: C, B, A.
  static constexpr int kOrder[3] = {2, 1, 0};
  while (inUse_ >= kCapacity) {
    for (int tries = 0; tries < 3; ++tries) {
      List& l = lists_[kOrder[rotor_]];
      const bool gives = l.count > kEvictMinimum;
      if (gives) {
        const uint16_t victim = l.tail;
        Unindex(victim);
        Unlink(l, victim);
        PushFront(free_, victim);
      }
      rotor_ = (rotor_ + 1) % 3;
      if (gives) break;
    }
    --inUse_;
  }
  if (!free_.head) return 0;
  const uint16_t id = free_.head;
  Unlink(free_, id);
  Node& n = N(id);
  n.glyph = glyph;
  n.font = font;
  Index(id);
  ++inUse_;
  PushFront(lists_[ListOf(glyph)], id);
  return n.id;
}

int GlyphCache::ListIds(int list, uint16_t* out, int max) const {
  int k = 0;
  for (uint16_t id = lists_[list].head; id && k < max; id = N(id).next) out[k++] = id;
  return k;
}

}  // namespace zvrender
