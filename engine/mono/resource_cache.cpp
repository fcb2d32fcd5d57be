/*
 * Stores tile records in two parallel caches, one for records with a single bit plane and one for
 * records with two. An add secures a list slot first, then builds the item, sets its size and key,
 * and appends it, which fixes its id. The item class chosen there decides how the tile can be
 * found later: the plain classes never match by content, the Cmp classes do. Items take over the
 * caller's buffers without copying them, so these must come from the cache's heap. Clearing a
 * cache ends the life of every record, buffer and id it handed out.
 */
#include "engine/mono/resource_cache.h"

#include <cstring>

namespace zvmono {

// A zero or negative dimension gives 0, where the cast alone would turn a negative one into a huge
// count; sameBytes then reads neither buffer.
size_t tileBytes(int32_t rowBytes, int32_t rows) {
  if (rowBytes <= 0 || rows <= 0) return 0;
  return static_cast<size_t>(rowBytes) * static_cast<size_t>(rows);
}

// Levels 0x12 and 0x34 with third 5 give 0x12340005. The third value must fit in 16 bits, or it
// runs into the two levels and different inputs can share a key.
uint32_t resourceKey(uint8_t fg, uint8_t bg, uint32_t third) {
  return (static_cast<uint32_t>(fg) << 24) | (static_cast<uint32_t>(bg) << 16) | third;
}

namespace {

bool sameHeader(const CResourceItem& a, uint8_t kind, int32_t w, int32_t r, int32_t rb) {
  return a.kind() == kind && a.widthBits() == w && a.rows() == r && a.rowBytes() == rb;
}

bool sameBytes(const uint8_t* a, const uint8_t* b, size_t n) {
  if (n == 0) return true;
  // With bytes to compare, a null plane equals only another null plane, and memcmp never sees a
  // null pointer.
  if (!a || !b) return a == b;
  return std::memcmp(a, b, n) == 0;
}

// The item for keyed tiles. Both equality tests answer 0, so a content search passes over it even
// when the bytes are the same.
class CPatternResource : public CResourceItem {
 public:
  explicit CPatternResource(const TileBitmap* t) : rec_(t ? *t : TileBitmap{}) {}
  void setBits(uint8_t* p) override { rec_.bits = p; }
  void setBits2(uint8_t*) override {}
  uint8_t* bits() const override { return rec_.bits; }
  uint8_t* bits2() const override { return nullptr; }
  int32_t widthBits() const override { return rec_.widthBits; }
  int32_t rows() const override { return rec_.rows; }
  int32_t rowBytes() const override { return rec_.rowBytes; }
  uint8_t kind() const override { return rec_.kind; }
  TileBitmap* patternRecord() override { return &rec_; }
  TileBitmap2* imageRecord() override { return nullptr; }
  int equalsImage(const TileBitmap2&) const override { return 0; }
  int equalsPattern(const TileBitmap&) const override { return 0; }
  void freeBuffers(immd::Heap& heap) override {
    heap.Free(rec_.bits);
    rec_.bits = nullptr;
  }

 protected:
  TileBitmap rec_;
};

class CPatternResourceCmp : public CPatternResource {
 public:
  using CPatternResource::CPatternResource;
  int equalsPattern(const TileBitmap& t) const override {
    // The header check must come first: size was computed from this item's rows and rowBytes, and
    // only equal headers make it the right length for t.bits too. Whole rows are compared, so
    // tiles that differ only in padding bits past widthBits count as different.
    if (!sameHeader(*this, t.kind, t.widthBits, t.rows, t.rowBytes)) return 0;
    return sameBytes(rec_.bits, t.bits, size) ? 1 : 0;
  }
};

class CImageResource : public CResourceItem {
 public:
  explicit CImageResource(const TileBitmap2* t) : rec_(t ? *t : TileBitmap2{}) {}
  void setBits(uint8_t* p) override { rec_.bits = p; }
  void setBits2(uint8_t* p) override { rec_.bits2 = p; }
  uint8_t* bits() const override { return rec_.bits; }
  uint8_t* bits2() const override { return rec_.bits2; }
  int32_t widthBits() const override { return rec_.widthBits; }
  int32_t rows() const override { return rec_.rows; }
  int32_t rowBytes() const override { return rec_.rowBytes; }
  uint8_t kind() const override { return rec_.kind; }
  TileBitmap* patternRecord() override { return nullptr; }
  TileBitmap2* imageRecord() override { return &rec_; }
  int equalsImage(const TileBitmap2&) const override { return 0; }
  int equalsPattern(const TileBitmap&) const override { return 0; }
  void freeBuffers(immd::Heap& heap) override {
    heap.Free(rec_.bits);
    heap.Free(rec_.bits2);
    rec_.bits = rec_.bits2 = nullptr;
  }

 protected:
  TileBitmap2 rec_;
};

// Compares the first plane only.
class CImageResourceCmp : public CImageResource {
 public:
  using CImageResource::CImageResource;
  int equalsImage(const TileBitmap2& t) const override {
    if (!sameHeader(*this, t.kind, t.widthBits, t.rows, t.rowBytes)) return 0;
    return sameBytes(rec_.bits, t.bits, size) ? 1 : 0;
  }
};

// Compares both planes; one with a second plane never equals one without.
class CImageResourceCmp2 : public CImageResource {
 public:
  using CImageResource::CImageResource;
  int equalsImage(const TileBitmap2& t) const override {
    if (!sameHeader(*this, t.kind, t.widthBits, t.rows, t.rowBytes)) return 0;
    // Settles the case of one missing plane, so the check below only has to ask whether this item
    // has a second plane.
    if ((rec_.bits2 == nullptr) != (t.bits2 == nullptr)) return 0;
    if (!sameBytes(rec_.bits, t.bits, size)) return 0;
    if (rec_.bits2 && !sameBytes(rec_.bits2, t.bits2, size)) return 0;
    return 1;
  }
};

void freeRecord(immd::Heap& heap, TileBitmap* t) {
  if (!t) return;
  heap.Free(t->bits);
  heap.Free(t);
}

void freeRecord(immd::Heap& heap, TileBitmap2* t) {
  if (!t) return;
  heap.Free(t->bits);
  heap.Free(t->bits2);
  heap.Free(t);
}

}  // namespace

// ------------------------------------------------------------ item list
bool ResourceItemList::reserve() {
  // A new node is added only when the last one holds 50 items. Every earlier node is therefore
  // full, which entry relies on to find a position by division.
  if (last_ && last_->used < 50) return true;
  Node* n = static_cast<Node*>(heap_.Alloc(sizeof(Node)));
  if (!n) return false;
  if (last_) last_->next = n;
  else first_ = n;
  last_ = n;
  return true;
}

void ResourceItemList::append(CResourceItem* item, uint16_t flags) {
  // The id is taken before the count goes up, so it equals the item's position: the third item,
  // stored with the keyed flag, gets 0x4002. Callers check full() first, because position 0x4000
  // would spill into the flag bits.
  item->id = static_cast<uint16_t>(count_ | flags);
  last_->items[last_->used++] = item;
  ++count_;
}

CResourceItem* ResourceItemList::entry(uint16_t id) const {
  // Flags are masked off, so any flag variant of an id reaches the same item. Id 0x4078 is
  // position 120: two nodes on, slot 20.
  uint32_t pos = id & 0x3FFFu;
  if (pos >= count_) return nullptr;
  Node* n = first_;
  for (uint32_t k = pos / 50; k && n; --k) n = n->next;
  if (!n || pos % 50 >= n->used) return nullptr;
  return n->items[pos % 50];
}

void ResourceItemList::clear() {
  for (Node* n = first_; n;) {
    Node* next = n->next;
    for (uint16_t i = 0; i < n->used; ++i) {
      // Buffers go before the item, since its destructor leaves them allocated.
      n->items[i]->freeBuffers(heap_);
      heap_.Delete(n->items[i]);
    }
    heap_.Free(n);
    n = next;
  }
  first_ = last_ = nullptr;
  count_ = 0;
}

// ------------------------------------------------------------ one plane
CResourceCache::~CResourceCache() { clear(); }

TileBitmap* CResourceCache::findByKey(uint8_t fg, uint8_t bg, uint32_t third) {
  uint32_t key = resourceKey(fg, bg, third);
  CResourceItem* it = items_.find([&](const CResourceItem& i) {
    // The flag test is needed because items stored by content keep key 0, which is also the key of
    // levels 0 and 0 with third 0.
    return i.key == key && (i.id & kIdFlagMask) == kKeyedIdFlag;
  });
  return it ? it->patternRecord() : nullptr;
}

// Returns 0 when stored and 0xFF01 when the list is full or memory runs out; on failure the buffer
// is not freed and remains the caller's. Existing keys are not looked up, and findByKey returns
// the earliest of equal ones.
uint16_t CResourceCache::addWithKey(const TileBitmap& t, uint8_t fg, uint8_t bg, uint32_t third) {
  if (items_.full() || !items_.reserve()) return 0xFF01;
  CResourceItem* it = heap_.New<CPatternResource>(&t);
  if (!it) return 0xFF01;
  it->size = tileBytes(t.rowBytes, t.rows);
  it->key = resourceKey(fg, bg, third);
  items_.append(it, kKeyedIdFlag);
  return 0;
}

// Takes charge of t.bits whatever the outcome, so callers must go on with the returned record
// only. A match keeps the id flags it was first stored with: a tile added plain at position 3
// stays 0x0003 when asked for again with kFlaggedIdMark.
TileBitmap* CResourceCache::addContent(const TileBitmap& t, uint16_t flags) {
  CResourceItem* match = items_.find([&](const CResourceItem& i) { return i.equalsPattern(t) == 1; });
  if (match) {
    // The caller may pass the stored buffer itself; freeing it then would leave the item pointing
    // at freed memory.
    if (match->bits() != t.bits) heap_.Free(t.bits);
    return items_.entry(match->id)->patternRecord();
  }
  CResourceItem* it = nullptr;
  if (!items_.full() && items_.reserve()) it = heap_.New<CPatternResourceCmp>(&t);
  if (!it) {
    // The caller's buffer is neither stored nor left behind.
    heap_.Free(t.bits);
    return nullptr;
  }
  // Must be set before the item can be searched: with size 0 it would equal any tile with the same
  // header.
  it->size = tileBytes(t.rowBytes, t.rows);
  items_.append(it, flags);
  return it->patternRecord();
}

uint8_t* CResourceCache::findOrAdd(const TileBitmap& t) {
  TileBitmap* r = addContent(t, 0);
  return r ? r->bits : nullptr;
}

TileBitmap* CResourceCache::findOrAddFlagged(const TileBitmap& t) { return addContent(t, kFlaggedIdMark); }

TileBitmap* CResourceCache::levelTile(uint32_t level) { return levels_[level & 0xFF]; }

// Only the low 8 bits count, so level 0x105 lands in slot 5, and that slot is returned. The cache
// frees both record and buffer in clear, so a record must be a heap block of its own, set at one
// level only and never one that belongs to an item.
uint32_t CResourceCache::setLevelTile(TileBitmap* t, uint32_t level) {
  levels_[level & 0xFF] = t;
  return level & 0xFF;
}

uint16_t CResourceCache::idOf(const uint8_t* bits, const uint8_t* bits2) {
  // Items here have no second plane, so a request naming one cannot match.
  if (bits2) return kNoResourceId;
  CResourceItem* it = items_.find([&](const CResourceItem& i) { return i.bits() == bits; });
  return it ? it->id : kNoResourceId;
}

// The destructor runs this too; the list's own destructor then finds it already empty.
void CResourceCache::clear() {
  items_.clear();
  for (auto& l : levels_) {
    freeRecord(heap_, l);
    l = nullptr;
  }
}

// ------------------------------------------------------------ two planes
CResourceCache2::~CResourceCache2() { clear(); }

TileBitmap2* CResourceCache2::findByKey(uint8_t fg, uint8_t bg, uint32_t third) {
  uint32_t key = resourceKey(fg, bg, third);
  CResourceItem* it = items_.find([&](const CResourceItem& i) {
    return i.key == key && (i.id & kIdFlagMask) == kKeyedIdFlag;
  });
  return it ? it->imageRecord() : nullptr;
}

uint16_t CResourceCache2::addWithKey(const TileBitmap2& t, uint8_t fg, uint8_t bg, uint32_t third) {
  if (items_.full() || !items_.reserve()) return 0xFF01;
  CResourceItem* it = heap_.New<CImageResource>(&t);
  if (!it) return 0xFF01;
  it->size = tileBytes(t.rowBytes, t.rows);
  it->key = resourceKey(fg, bg, third);
  items_.append(it, kKeyedIdFlag);
  return 0;
}

// Makes no search: each successful call appends a new item with a null second plane and returns
// the caller's own buffer. On failure that buffer is freed and null returned.
uint8_t* CResourceCache2::findOrAdd(const TileBitmap& t) {
  TileBitmap2 t2{t.bits, nullptr, t.widthBits, t.rows, t.rowBytes, t.kind};
  CResourceItem* it = nullptr;
  if (!items_.full() && items_.reserve()) it = heap_.New<CImageResourceCmp>(&t2);
  if (!it) {
    heap_.Free(t.bits);
    return nullptr;
  }
  it->size = tileBytes(t.rowBytes, t.rows);
  items_.append(it, 0);
  return it->bits();
}

TileBitmap2* CResourceCache2::findOrAddFlagged(const TileBitmap2& t) {
  CResourceItem* match = items_.find([&](const CResourceItem& i) { return i.equalsImage(t) == 1; });
  if (match) {
    // Each plane is checked by itself, as the caller may share one buffer with the stored item and
    // not the other.
    if (match->bits() != t.bits) heap_.Free(t.bits);
    if (match->bits2() != t.bits2) heap_.Free(t.bits2);
    return items_.entry(match->id)->imageRecord();
  }
  CResourceItem* it = nullptr;
  if (!items_.full() && items_.reserve()) it = heap_.New<CImageResourceCmp2>(&t);
  if (!it) {
    heap_.Free(t.bits);
    heap_.Free(t.bits2);
    return nullptr;
  }
  it->size = tileBytes(t.rowBytes, t.rows);
  items_.append(it, kFlaggedIdMark);
  return it->imageRecord();
}

TileBitmap2* CResourceCache2::levelTile(uint32_t level) { return levels_[level & 0xFF]; }

uint32_t CResourceCache2::setLevelTile(TileBitmap2* t, uint32_t level) {
  levels_[level & 0xFF] = t;
  return level & 0xFF;
}

// Both pointers must match, so a null bits2 finds only items without a second plane. The id comes
// back with its flag bits.
uint16_t CResourceCache2::idOf(const uint8_t* bits, const uint8_t* bits2) {
  CResourceItem* it =
      items_.find([&](const CResourceItem& i) { return i.bits() == bits && i.bits2() == bits2; });
  return it ? it->id : kNoResourceId;
}

void CResourceCache2::clear() {
  items_.clear();
  for (auto& l : levels_) {
    freeRecord(heap_, l);
    l = nullptr;
  }
}

}  // namespace zvmono
