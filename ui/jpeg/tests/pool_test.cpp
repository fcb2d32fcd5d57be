// The memory pool: first fit over 8-byte heads, the split rule, merging only
// when an allocation fails, on MmsLargestFree and at close, the holder slots.
#include <gtest/gtest.h>

#include "ui/jpeg/mms.h"
#include "ui/jpeg/tests/imgtest.h"

namespace zvimg {
namespace {

struct Pool {
  std::vector<uint8_t> mem = std::vector<uint8_t>(kMmsPoolSize);
  MmsPool pool;
  Pool() { pool.Init(mem.data(), kMmsPoolSize); }
};

TEST(ImgPool, WholePoolRequestAndOneByteMore) {
  Pool p;
  EXPECT_EQ(p.pool.Alloc(int64_t(kMmsPoolSize) - 8 + 1), nullptr);
  EXPECT_EQ(p.pool.Alloc(0), nullptr);
  void* a = p.pool.Alloc(kMmsPoolSize - 8);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, p.mem.data() + 8);
  EXPECT_EQ(p.pool.blocks(), 1);
  EXPECT_EQ(p.pool.Alloc(1), nullptr);
}

TEST(ImgPool, FirstFitAndSplitRule) {
  Pool p;
  auto* a = static_cast<uint8_t*>(p.pool.Alloc(100));
  auto* b = static_cast<uint8_t*>(p.pool.Alloc(50));
  auto* c = static_cast<uint8_t*>(p.pool.Alloc(200));
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(b, a + 100 + 8);  // no alignment: the next head follows the payload
  EXPECT_EQ(c, b + 50 + 8);
  EXPECT_EQ(p.pool.blocks(), 4);
  p.pool.Free(a);
  // Excess of 8 or more is split: 100 - 92 = 8.
  auto* d = static_cast<uint8_t*>(p.pool.Alloc(92));
  EXPECT_EQ(d, a);
  EXPECT_EQ(p.pool.PayloadOf(d), 92u);
  EXPECT_EQ(p.pool.blocks(), 5);
  // The split-off block has payload 0; a request of 1 skips it (first fit).
  p.pool.Free(b);
  auto* e = static_cast<uint8_t*>(p.pool.Alloc(44));  // excess 6 < 8: handed out whole
  EXPECT_EQ(e, b);
  EXPECT_EQ(p.pool.PayloadOf(e), 50u);
  EXPECT_EQ(p.pool.blocks(), 5);
}

TEST(ImgPool, MergingOnlyOnFailureLargestFreeAndClose) {
  Pool p;
  auto* a = p.pool.Alloc(1000);
  auto* b = p.pool.Alloc(1000);
  auto* rest = p.pool.Alloc(kMmsPoolSize - 2 * 1008 - 8);
  ASSERT_TRUE(a && b && rest);
  EXPECT_EQ(p.pool.blocks(), 3);
  p.pool.Free(a);
  p.pool.Free(b);
  EXPECT_EQ(p.pool.blocks(), 3);  // freeing does not merge
  // 1500 fits only in the merged pair: the failed walk merges, then succeeds.
  void* m = p.pool.Alloc(1500);
  EXPECT_EQ(m, a);
  EXPECT_EQ(p.pool.blocks(), 3);  // 1500 + split-off rest (2008 - 1500 - 8 = 500) + rest
  p.pool.Free(m);
  EXPECT_EQ(p.pool.blocks(), 3);
  EXPECT_EQ(p.pool.LargestFree(), 2008u);  // merges 1500 + 8 + 500
  EXPECT_EQ(p.pool.blocks(), 2);
  p.pool.ReleaseAll();
  EXPECT_EQ(p.pool.blocks(), 1);
  EXPECT_NE(p.pool.Alloc(kMmsPoolSize - 8), nullptr);
}

TEST(ImgPool, PointersOutsideThePoolAreIgnored) {
  Pool p;
  int outside = 0;
  p.pool.Free(&outside);
  p.pool.Free(nullptr);
  EXPECT_EQ(p.pool.LargestFree(), kMmsPoolSize - 8);
}

TEST(ImgPool, HoldersAndTheHundredSlots) {
  Pool p;
  MmsHolder h;
  EXPECT_EQ(p.pool.HolderAlloc(&h, 16), 0);
  EXPECT_EQ(h.state, kHolderHeld);
  EXPECT_EQ(h.size, 16u);
  h.state = kHolderBusy;  // release treats "in use by an operation" as held
  p.pool.HolderFree(&h);
  EXPECT_EQ(h.ptr, nullptr);
  EXPECT_EQ(h.size, 0u);
  EXPECT_EQ(h.state, kHolderEmpty);
  EXPECT_EQ(p.pool.HolderAlloc(&h, int64_t(kMmsPoolSize)), 1);
  EXPECT_EQ(h.state, kHolderEmpty);

  std::vector<MmsHolder*> held;
  for (int i = 0; i < kMmsHolderSlots; ++i) {
    MmsHolder* s = nullptr;
    ASSERT_EQ(p.pool.SlotAlloc(8, &s), 0) << i;
    held.push_back(s);
  }
  MmsHolder* none = nullptr;
  EXPECT_EQ(p.pool.SlotAlloc(8, &none), 1);
  EXPECT_EQ(none, nullptr);
  p.pool.SlotFree(held[42]);
  EXPECT_EQ(p.pool.SlotsUsed(), 99);
  MmsHolder* again = nullptr;
  EXPECT_EQ(p.pool.SlotAlloc(8, &again), 0);
  EXPECT_EQ(again, held[42]);
  // A failed allocation leaves the slot free.
  MmsHolder* big = nullptr;
  p.pool.SlotFree(held[0]);
  EXPECT_EQ(p.pool.SlotAlloc(int64_t(kMmsPoolSize), &big), 1);
  EXPECT_EQ(p.pool.SlotsUsed(), 99);
}

TEST(ImgPool, CloseEmptiesThePool) {
  test::Session s(test::Bmp24(test::Pattern(5, 3)));
  ASSERT_EQ(s.Open(), 0);
  ASSERT_EQ(s.Setup(), 0);
  s.ReadAll();
  EXPECT_EQ(s.lib.pool.Alloc(kMmsPoolSize - 8), nullptr);
  ASSERT_EQ(ImgClose(&s.dec), 0);
  EXPECT_NE(s.lib.pool.Alloc(kMmsPoolSize - 8), nullptr);
  EXPECT_EQ(s.lib.pool.blocks(), 1);
}

}  // namespace
}  // namespace zvimg
