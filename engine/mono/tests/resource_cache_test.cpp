#include "engine/mono/resource_cache.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace zvmono;

namespace {

struct CacheTest : ::testing::Test {
  immd::Heap heap;
  uint8_t* buf(size_t n, uint8_t fill) {
    auto* p = static_cast<uint8_t*>(heap.Alloc(n));
    std::memset(p, fill, n);
    return p;
  }
  TileBitmap tile(uint8_t fill, int32_t rowBytes = 4, int32_t rows = 4, uint8_t kind = 255) {
    return {buf(static_cast<size_t>(rowBytes) * rows, fill), rowBytes * 8, rows, rowBytes, kind};
  }
  TileBitmap2 tile2(uint8_t fill, uint8_t fill2, bool second = true) {
    return {buf(16, fill), second ? buf(16, fill2) : nullptr, 32, 4, 4, 8};
  }
};

TEST_F(CacheTest, IdsShareOneCounterAcrossTheThreeRanges) {
  CResourceCache c(heap);
  c.findOrAdd(tile(1));
  c.findOrAdd(tile(2));
  ASSERT_EQ(c.addWithKey(tile(3), 10, 20, 5), 0);
  TileBitmap* f = c.findOrAddFlagged(tile(4));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(c.item(0)->id, 0);
  EXPECT_EQ(c.item(1)->id, 1);
  EXPECT_EQ(c.item(2)->id, 0x4002);
  EXPECT_EQ(c.item(3)->id, 0xC003);
  EXPECT_EQ(c.idOf(f->bits, nullptr), 0xC003);
}

TEST_F(CacheTest, SearchesFindOnlyWhatTheirRangeAllows) {
  CResourceCache c(heap);
  TileBitmap* flagged = c.findOrAddFlagged(tile(7));
  // A plain add of the same tile finds the flagged one and frees its buffer.
  uint8_t* again = c.findOrAdd(tile(7));
  EXPECT_EQ(again, flagged->bits);
  EXPECT_EQ(c.count(), 1);
  EXPECT_EQ(c.idOf(again, nullptr), 0xC000);
  // A keyed tile is never found by content, a content tile never by key.
  ASSERT_EQ(c.addWithKey(tile(9), 1, 2, 3), 0);
  uint8_t* byContent = c.findOrAdd(tile(9));
  EXPECT_EQ(c.idOf(byContent, nullptr), 2);
  EXPECT_NE(c.findByKey(1, 2, 3), nullptr);
  EXPECT_EQ(c.findByKey(1, 2, 4), nullptr);
  EXPECT_EQ(c.findByKey(0, 0, 0), nullptr);
  EXPECT_EQ(c.findByKey(1, 2, 3)->bits[0], 9);
}

TEST_F(CacheTest, HeaderFieldsMakeTilesDifferent) {
  CResourceCache c(heap);
  c.findOrAdd(tile(5, 4, 4, 255));
  c.findOrAdd(tile(5, 4, 4, 8));   // kind
  c.findOrAdd(tile(5, 2, 8, 255)); // same bytes, other shape
  TileBitmap w = tile(5, 4, 4, 255);
  w.widthBits = 31;
  c.findOrAdd(w);
  EXPECT_EQ(c.count(), 4);
}

// Tiles of more than 65,535 bytes that agree on their first bytes are
// different tiles.
TEST_F(CacheTest, LargeTilesAreComparedWhole) {
  CResourceCache c(heap);
  const int32_t rowBytes = 512, rows = 160;  // 81,920 bytes
  TileBitmap a = tile(0, rowBytes, rows);
  TileBitmap b = tile(0, rowBytes, rows);
  b.bits[rowBytes * rows - 1] = 1;
  uint8_t* pa = c.findOrAdd(a);
  uint8_t* pb = c.findOrAdd(b);
  EXPECT_NE(pa, pb);
  EXPECT_EQ(c.count(), 2);
}

TEST_F(CacheTest, TwoPlaneRules) {
  CResourceCache2 c(heap);
  TileBitmap2* withSecond = c.findOrAddFlagged(tile2(1, 2));
  // Same first plane without a second plane: a different tile.
  TileBitmap2* without = c.findOrAddFlagged(tile2(1, 0, false));
  EXPECT_NE(withSecond, without);
  EXPECT_EQ(c.count(), 2);
  // Different second plane: different tile; same both: found.
  c.findOrAddFlagged(tile2(1, 3));
  EXPECT_EQ(c.count(), 3);
  EXPECT_EQ(c.findOrAddFlagged(tile2(1, 2)), withSecond);
  EXPECT_EQ(c.count(), 3);

  // The plain add never searches: the same tile twice is stored twice.
  CResourceCache2 d(heap);
  uint8_t* p1 = d.findOrAdd(tile(4));
  uint8_t* p2 = d.findOrAdd(tile(4));
  EXPECT_NE(p1, p2);
  EXPECT_EQ(d.count(), 2);
  // Its items compare the first plane only: a flagged search with a second
  // plane finds one, frees both caller buffers and answers no second plane.
  TileBitmap2 probe{buf(16, 4), buf(16, 99), 32, 4, 4, 255};
  TileBitmap2* r = d.findOrAddFlagged(probe);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->bits, p1);
  EXPECT_EQ(r->bits2, nullptr);
  EXPECT_EQ(d.count(), 2);
  EXPECT_EQ(d.idOf(p2, nullptr), 1);
  EXPECT_EQ(d.idOf(p2, p1), kNoResourceId);
}

TEST_F(CacheTest, FullCacheRefusesAddsButStillFinds) {
  CResourceCache c(heap);
  // Keyed adds do not search, which keeps filling the cache quick; a few
  // content adds among them are found again by content.
  for (uint32_t i = 0; i < kMaxResourceItems; ++i) {
    TileBitmap t = tile(0, 4, 1);
    std::memcpy(t.bits, &i, 4);
    if (i % 4096 == 5) ASSERT_NE(c.findOrAdd(t), nullptr) << i;
    else ASSERT_EQ(c.addWithKey(t, 0, 0, i), 0) << i;
  }
  EXPECT_EQ(c.count(), 0x4000);
  EXPECT_EQ(c.item(0x3FFF)->id, 0x3FFF | kKeyedIdFlag);
  TileBitmap fresh = tile(0xEE, 4, 1);
  EXPECT_EQ(c.findOrAdd(fresh), nullptr);  // buffer freed: no leak under asan
  EXPECT_EQ(c.findOrAddFlagged(tile(0xEE, 4, 1)), nullptr);
  TileBitmap keyed = tile(0xEE, 4, 1);
  EXPECT_EQ(c.addWithKey(keyed, 0, 0, 0), 0xFF01);
  heap.Free(keyed.bits);  // not stored: still the caller's
  TileBitmap known = tile(0, 4, 1);
  uint32_t five = 4096 + 5;
  std::memcpy(known.bits, &five, 4);
  EXPECT_EQ(c.findOrAdd(known), c.item(4096 + 5)->bits());
  EXPECT_NE(c.findByKey(0, 0, 0x3FFF), nullptr);
  c.clear();
  EXPECT_EQ(c.count(), 0);
  EXPECT_EQ(c.item(0), nullptr);
  EXPECT_NE(c.findOrAdd(tile(1)), nullptr);
  EXPECT_EQ(c.item(0)->id, 0);
}

TEST_F(CacheTest, LevelTilesUseTheLowEightBitsAndAreFreedByClear) {
  CResourceCache c(heap);
  auto* rec = static_cast<TileBitmap*>(heap.Alloc(sizeof(TileBitmap)));
  *rec = tile(1);
  EXPECT_EQ(c.setLevelTile(rec, 0x1FF), 255u);
  EXPECT_EQ(c.levelTile(255), rec);
  EXPECT_EQ(c.levelTile(0xFF), rec);
  EXPECT_EQ(c.levelTile(0), nullptr);
  c.clear();
  for (uint32_t l = 0; l < 256; ++l) EXPECT_EQ(c.levelTile(l), nullptr);
}

TEST_F(CacheTest, OnePlaneIdOfRefusesASecondPointer) {
  CResourceCache c(heap);
  uint8_t* p = c.findOrAdd(tile(3));
  EXPECT_EQ(c.idOf(p, nullptr), 0);
  EXPECT_EQ(c.idOf(p, p), kNoResourceId);
  EXPECT_EQ(c.idOf(nullptr, nullptr), kNoResourceId);
}

// Out of memory: null or 0xFF01, the caller's buffers freed by the content
// adds, never a leak (checked by the sanitizer build).
TEST_F(CacheTest, AllocationFailuresLoseNothing) {
  for (int64_t budget = 0; budget < 4; ++budget) {
    CResourceCache c(heap);
    CResourceCache2 d(heap);
    TileBitmap a = tile(1), b = tile(2);
    TileBitmap2 e = tile2(3, 4);
    TileBitmap k = tile(5);
    heap.FailAfter(budget);
    uint8_t* ra = c.findOrAdd(a);
    TileBitmap* rb = c.findOrAddFlagged(b);
    TileBitmap2* re = d.findOrAddFlagged(e);
    uint16_t rk = c.addWithKey(k, 1, 1, 1);
    heap.FailAfter(-1);
    if (rk != 0) heap.Free(k.bits);
    if (budget == 0) {
      EXPECT_EQ(ra, nullptr);
      EXPECT_EQ(rb, nullptr);
      EXPECT_EQ(re, nullptr);
      EXPECT_EQ(rk, 0xFF01);
    }
  }
}

}  // namespace
