// The monochrome engine's store of halftone tiles for the current page: finds
// a tile again by content, by a key of two grey levels and a third value, or
// by its buffer; hands out the 16-bit ids the band commands name; keeps one
// ready-made tile per grey level.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/heap.h"

namespace zvmono {

// Buffers of tile records are allocated from the engine heap; an item owns
// them from the moment it is stored.
struct TileBitmap {
  uint8_t* bits;
  int32_t widthBits;
  int32_t rows;
  int32_t rowBytes;
  uint8_t kind;
};

struct TileBitmap2 {
  uint8_t* bits;
  uint8_t* bits2;
  int32_t widthBits;
  int32_t rows;
  int32_t rowBytes;
  uint8_t kind;
};

constexpr uint16_t kNoResourceId = 0xFFFF;
constexpr uint16_t kKeyedIdFlag = 0x4000;
constexpr uint16_t kFlaggedIdMark = 0xC000;
constexpr uint16_t kIdFlagMask = 0xC000;
constexpr uint32_t kMaxResourceItems = 0x4000;

// Sizes are held in size_t: a 16-bit product would let two different large
// tiles compare equal on a prefix.
size_t tileBytes(int32_t rowBytes, int32_t rows);
uint32_t resourceKey(uint8_t fg, uint8_t bg, uint32_t third);

class CResourceItem {
 public:
  virtual ~CResourceItem() = default;
  virtual void setBits(uint8_t* p) = 0;
  virtual void setBits2(uint8_t* p) = 0;
  virtual uint8_t* bits() const = 0;
  virtual uint8_t* bits2() const = 0;
  virtual int32_t widthBits() const = 0;
  virtual int32_t rows() const = 0;
  virtual int32_t rowBytes() const = 0;
  virtual uint8_t kind() const = 0;
  virtual TileBitmap* patternRecord() = 0;
  virtual TileBitmap2* imageRecord() = 0;
  virtual int equalsImage(const TileBitmap2& t) const = 0;
  virtual int equalsPattern(const TileBitmap& t) const = 0;
  // Frees the buffers of the stored record (the destructor does not: the
  // heap that made them is the cache's).
  virtual void freeBuffers(immd::Heap& heap) = 0;

  uint16_t id = 0;
  size_t size = 0;
  uint32_t key = 0;
};

// An item list in nodes of 50 pointers; id & 0x3FFF is the position.
class ResourceItemList {
 public:
  explicit ResourceItemList(immd::Heap& heap) : heap_(heap) {}
  ~ResourceItemList() { clear(); }
  ResourceItemList(const ResourceItemList&) = delete;
  ResourceItemList& operator=(const ResourceItemList&) = delete;

  uint16_t count() const { return count_; }
  bool full() const { return count_ >= kMaxResourceItems; }
  // Makes room for one more item; false when a node cannot be had.
  bool reserve();
  // Appends after a successful reserve; gives the item the id count | flags.
  void append(CResourceItem* item, uint16_t flags);
  CResourceItem* entry(uint16_t id) const;
  template <class F>
  CResourceItem* find(F&& match) const {
    for (Node* n = first_; n; n = n->next)
      for (uint16_t i = 0; i < n->used; ++i)
        if (match(*n->items[i])) return n->items[i];
    return nullptr;
  }
  void clear();

 private:
  struct Node {
    Node* next;
    uint16_t used;
    CResourceItem* items[50];
  };
  immd::Heap& heap_;
  uint16_t count_ = 0;
  Node* first_ = nullptr;
  Node* last_ = nullptr;
};

// One-plane tiles.
class CResourceCache {
 public:
  explicit CResourceCache(immd::Heap& heap) : heap_(heap), items_(heap) {}
  virtual ~CResourceCache();
  virtual TileBitmap* findByKey(uint8_t fg, uint8_t bg, uint32_t third);
  virtual uint16_t addWithKey(const TileBitmap& t, uint8_t fg, uint8_t bg, uint32_t third);
  virtual uint8_t* findOrAdd(const TileBitmap& t);
  virtual TileBitmap* findOrAddFlagged(const TileBitmap& t);
  virtual TileBitmap* levelTile(uint32_t level);
  virtual uint32_t setLevelTile(TileBitmap* t, uint32_t level);
  virtual uint16_t idOf(const uint8_t* bits, const uint8_t* bits2);
  virtual void clear();

  uint16_t count() const { return items_.count(); }
  CResourceItem* item(uint16_t id) const { return items_.entry(id); }
  CResourceItem* itemOf(const uint8_t* bits) const {
    return items_.find([&](const CResourceItem& i) { return i.bits() == bits; });
  }

 private:
  TileBitmap* addContent(const TileBitmap& t, uint16_t flags);
  immd::Heap& heap_;
  ResourceItemList items_;
  TileBitmap* levels_[256] = {};
};

// Two-plane tiles.
class CResourceCache2 {
 public:
  explicit CResourceCache2(immd::Heap& heap) : heap_(heap), items_(heap) {}
  virtual ~CResourceCache2();
  virtual TileBitmap2* findByKey(uint8_t fg, uint8_t bg, uint32_t third);
  virtual uint16_t addWithKey(const TileBitmap2& t, uint8_t fg, uint8_t bg, uint32_t third);
  virtual uint8_t* findOrAdd(const TileBitmap& t);
  virtual TileBitmap2* findOrAddFlagged(const TileBitmap2& t);
  virtual TileBitmap2* levelTile(uint32_t level);
  virtual uint32_t setLevelTile(TileBitmap2* t, uint32_t level);
  virtual uint16_t idOf(const uint8_t* bits, const uint8_t* bits2);
  virtual void clear();

  uint16_t count() const { return items_.count(); }
  CResourceItem* item(uint16_t id) const { return items_.entry(id); }
  // The stored item whose first plane is bits; null when none.
  CResourceItem* itemOf(const uint8_t* bits) const {
    return items_.find([&](const CResourceItem& i) { return i.bits() == bits; });
  }

 private:
  immd::Heap& heap_;
  ResourceItemList items_;
  TileBitmap2* levels_[256] = {};
};

}  // namespace zvmono
