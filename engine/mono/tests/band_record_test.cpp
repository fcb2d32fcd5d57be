#include "engine/mono/band_record.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/mono/tests/host_record.h"

using namespace zvmono;
using zvmono_test::HostRecord;
using Bytes = std::vector<uint8_t>;

namespace {

struct RecordTest : ::testing::Test {
  immd::Heap heap;
  CBandRecordV rec{heap, 2, 64, 0};
  PaintState pc;
  Bytes send() {
    HostRecord h;
    CPacketWriter w(&HostRecord::callback, &h);
    CBandListV* l = rec.takeList();
    if (!l) return {};
    EXPECT_EQ(l->serialise(w), 0);
    heap.Delete(l);
    bool ok;
    auto s = h.sections(&ok);
    EXPECT_TRUE(ok);
    Bytes all;
    for (auto& x : s) all.insert(all.end(), x.begin(), x.end());
    return all;
  }
};

TEST_F(RecordTest, StateGoesInOnlyWhenItChanges) {
  pc.fill = {0x8010, 24};        // phase: band top 128 mod 24 = 8
  pc.rop = 0xEE;
  ASSERT_EQ(rec.syncRop(pc), 0);   // rop unchanged, the fill tile is new
  ASSERT_EQ(rec.syncRop(pc), 0);   // nothing
  pc.background = {0x8020, 8};     // fill opaque: no background select
  ASSERT_EQ(rec.syncRop(pc), 0);
  pc.fillOpacity = 0;              // now masked: opacity, then the background
  pc.rop = 0xCC;
  ASSERT_EQ(rec.syncRop(pc), 0);
  ASSERT_EQ(rec.syncRop(pc), 0);
  EXPECT_EQ(send(), (Bytes{0xA4, 8, 0x80, 0x10, 0xA0, 0xCC, 0, 0, 0xA3, 1, 0, 0, 0xA2, 0, 0x80, 0x20}));
}

TEST_F(RecordTest, ImageTileAndSourceModes) {
  pc.image = {0x8001, 1};
  ASSERT_EQ(rec.syncForBitmap(pc), 0);  // image tile select, source becomes a mask
  ASSERT_EQ(rec.syncForBitmap(pc), 0);  // nothing more
  ASSERT_EQ(rec.syncForImage(pc), 0);   // tile forgotten, source opaque again
  ASSERT_EQ(rec.syncForBitmap(pc), 0);  // selected again
  EXPECT_EQ(send(), (Bytes{0xA5, 0, 0x80, 0x01, 0xA3, 0, 0, 0, 0xA3, 0, 0xFF, 0xFF,
                           0xA5, 0, 0x80, 0x01, 0xA3, 0, 0, 0}));
}

TEST_F(RecordTest, VerticalRunsMergeIntoARectangle) {
  pc.fill = {-1, 1};
  for (uint16_t x : {10, 11, 12, 40}) ASSERT_EQ(rec.addVRun(0, 5, x), 0);
  ASSERT_EQ(rec.flushVRuns(pc), 0);
  // One rectangle 10..12 over rows 0..4 and one column run at 40.
  EXPECT_EQ(send(), (Bytes{0xC6, 0, 0, 10, 0, 12, 4, 0, 0xC8, 0, 0, 1, 0, 5, 0, 40}));
}

TEST_F(RecordTest, TwoRunsAreSentWithoutMerging) {
  pc.fill = {-1, 1};
  ASSERT_EQ(rec.addVRun(0, 5, 10), 0);
  ASSERT_EQ(rec.addVRun(0, 5, 11), 0);
  ASSERT_EQ(rec.flushVRuns(pc), 0);
  EXPECT_EQ(send(), (Bytes{0xC8, 0, 0, 2, 0, 5, 0, 10, 0, 5, 0, 11}));
}

TEST_F(RecordTest, SingleShapesBecomeRectangles) {
  pc.fill = {-1, 1};
  ASSERT_EQ(rec.addSpan(3, 9, 7), 0);
  ASSERT_EQ(rec.flushSpans(pc), 0);
  ASSERT_EQ(rec.addSpan(1, 2, 8), 0);
  ASSERT_EQ(rec.addSpan(5, 6, 9), 0);
  ASSERT_EQ(rec.flushSpans(pc), 0);
  ASSERT_EQ(rec.addRect(100, 200, 1, 2), 0);
  ASSERT_EQ(rec.flushRects(pc), 0);
  RectEntry runs[3] = {{1, 2, 0, 0}, {3, 4, 1, 1}, {5, 6, 2, 2}};
  ASSERT_EQ(rec.addRunList(0, runs, 3), 0);
  EXPECT_EQ(send(), (Bytes{0xC6, 7, 0, 3, 0, 9, 7, 0,
                           0xC5, 0, 0, 2, 0, 1, 8, 0, 0, 2, 0, 5, 9, 0, 0, 6,
                           0xC6, 1, 0, 100, 0, 200, 2, 0,
                           0xC9, 0, 0, 3, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6}));
}

// A failed append leaves the record's state as it was: the command is tried
// again on the next sync.
TEST_F(RecordTest, FailedAppendIsRetried) {
  pc.fill = {0x8010, 1};
  heap.FailAfter(0);
  EXPECT_EQ(rec.syncRop(pc), 0xFF01);
  heap.FailAfter(-1);
  ASSERT_EQ(rec.syncRop(pc), 0);
  EXPECT_EQ(send(), (Bytes{0xA4, 0, 0x80, 0x10}));
  for (int64_t budget = 0; budget < 12; ++budget) {
    CBandRecordV r(heap, 0, 64, 0);
    PaintState p;
    p.fill = {5, 1};
    heap.FailAfter(budget);
    r.addVRun(0, 5, 10);
    r.addVRun(0, 5, 11);
    r.addVRun(0, 5, 30);
    r.flushVRuns(p);
    r.addSpan(1, 2, 3);
    r.addSpan(1, 2, 4);
    r.flushSpans(p);
    heap.FailAfter(-1);
  }
}

}  // namespace
