/*
 * Tests the arithmetic that accepts or refuses page parameters, and the context that gathers
 * images, patterns and band lists and sends them to the host. The fixture opens a page of ten
 * bands; tests add definitions and commands, call emitPage and check the sections that HostRecord
 * captured. resetPage keeps unreleased images for later pages, and tests that go on from there
 * call beginPage before adding more.
 */
#include "engine/mono/output_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/mono/frame_params.h"
#include "engine/mono/tests/host_record.h"

using namespace zvmono;
using zvmono_test::HostRecord;
using Bytes = std::vector<uint8_t>;

namespace {

TEST(FrameParams, GeometryAndInitChecks) {
  struct Row {
    MonoGeometry g;
    int32_t planeMode;
    uint32_t mw, mh;
    int32_t want;
  };
  const Row rows[] = {
      {{0, 100, 64}, 0, 8, 8, kBadGeometry},
      {{100, 100, -1}, 0, 8, 8, kBadGeometry},
      {{100, 0, 64}, 0, 8, 8, kBadGeometry},
      {{100, 100, 255}, 0, 8, 8, kInitOk},
      {{100, 100, 256}, 0, 8, 8, kBandTooHigh},
      {{100, 100, 63}, 1, 6, 8, kOddTwoPlaneBand},
      {{100, 100, 64}, 1, 6, 8, kInitOk},
      {{100, 100, 64}, 0, 0, 8, kEmptyMatrix},
      {{100, 100, 64}, 0, 8, 0, kEmptyMatrix},
      {{100, 100, 64}, 1, 2, 8, kTwoPlaneMatrixWidth},
      {{100, 100, 64}, 1, 7, 8, kTwoPlaneMatrixWidth},
      // lcm(255, 32) / 32 = 255 fits; lcm(257, 32) / 32 = 257 does not.
      {{100, 100, 64}, 0, 255, 1, kInitOk},
      {{100, 100, 64}, 0, 257, 1, kMatrixTileTooWide},
      {{100, 100, 64}, 1, 771, 1, kMatrixTileTooWide},  // 257 cells
      {{100, 100, 64}, 0, 8160, 9, kInitOk},  // 73,440 cells: a 32-bit product
  };
  for (const Row& r : rows)
    EXPECT_EQ(checkInit(r.g, r.planeMode, r.mw, r.mh, true), r.want) << r.g.bandHeight << " " << r.mw;
  EXPECT_EQ(matrixCells(8160, 9), 73440u);
  EXPECT_EQ(bandCountFor(100, 64), 2);
  EXPECT_EQ(bandCountFor(128, 64), 2);
  EXPECT_EQ(bandCountFor(129, 64), 3);
  EXPECT_EQ(bandRowBytes(65, 8), 16);
  EXPECT_EQ(bandRowBytes(65, 4), 12);
  // 4 MB / 200 = 20,971, but the result is 20,480, half of 64 x 640 = 40,960 bytes: the smaller
  // bound wins.
  EXPECT_EQ(bandBudget(4, 200, 64, 640), 20480);
  EXPECT_EQ(bandBudget(4, 400, 64, 640), 10485);  // 4 MB / 400 = 10,485.76
  EXPECT_EQ(bandBudget(0, 200, 64, 640), 0);
}

// heap and host are declared before ctx, which is built from them and so is destroyed first. A
// null slot in lists stands for a band with nothing drawn. TearDown resets the page after each
// test, so tests that reset it themselves finish with a new beginPage.
struct PageTest : ::testing::Test {
  immd::Heap heap;
  HostRecord host;
  COutputContext ctx{heap, &HostRecord::callback, &host, 4, 1 << 30, 0};
  CBandListV* lists[10] = {};
  void SetUp() override { ASSERT_EQ(ctx.beginPage(4960, 624, 64, 10), 0); }
  void TearDown() override {
    ctx.discardPage(lists, 10);
    ctx.resetPage();
  }
  uint8_t* rows(size_t n, uint8_t fill) {
    auto* p = static_cast<uint8_t*>(heap.Alloc(n));
    std::memset(p, fill, n);
    return p;
  }
  std::vector<Bytes> sections(std::vector<uint16_t>* ids = nullptr) {
    bool ok;
    auto s = host.sections(&ok);
    EXPECT_TRUE(ok);
    if (ids)
      for (auto& c : host.calls)
        if (c.announce) ids->push_back(c.id);
    return s;
  }
};

TEST_F(PageTest, OnlyBandThreeOfTenDrawn) {
  lists[3] = CBandListV::create(heap, 3, 64, 0);
  ASSERT_NE(lists[3], nullptr);
  uint8_t tile[8] = {0xAA, 0x55, 0xAA, 0x55, 1, 2, 3, 4};
  ASSERT_EQ(ctx.addPatternResource(32, 2, tile, 0x8010), 0);
  ASSERT_EQ(ctx.addImageResource(7, 8, 1, rows(1, 0x81)), 0);  // one row: raw
  lists[3]->addTileSelect(kOpFillTile, 0x8010, 0);
  lists[3]->addRectangleCommand(10, 20, 0, 5);
  lists[3]->addReleaseImageCommand(7);
  ctx.markImageResource(7, false);  // a second image would be pending; here 7 is marked by the command
  bool clearAll = true;
  EXPECT_EQ(ctx.emitPage(lists, 10, &clearAll), 0);
  // The flag went in as true, so a clear-all section was sent as s[0] and the flag was lowered.
  EXPECT_FALSE(clearAll);
  std::vector<uint16_t> ids;
  auto s = sections(&ids);
  ASSERT_EQ(s.size(), 6u);
  for (uint16_t id : ids) EXPECT_EQ(id, 3);
  EXPECT_EQ(s[0], (Bytes{0xAE, 0, 0, 0}));
  // 0x1360 is the page width, 4960.
  EXPECT_EQ(s[1], (Bytes{0xF0, 0, 0x13, 0x60}));
  // The single data byte 0x81 is padded with zeros to a multiple of four.
  EXPECT_EQ(s[2], (Bytes{0xAB, 8, 1, 0, 0, 7, 0, 0, 0x81, 0, 0, 0}));
  EXPECT_EQ(s[3], (Bytes{0xAC, 1, 0, 2, 0x80, 0x10, 0, 0, 0xAA, 0x55, 0xAA, 0x55, 1, 2, 3, 4}));
  EXPECT_EQ(s[4], (Bytes{0xA4, 0, 0x80, 0x10, 0xC6, 0, 0, 10, 0, 20, 5, 0, 0xAA, 0, 0, 7,
                         0xA9, 0, 0, 0, 0xA8, 0, 0, 0}));
  // Image 7 was marked pending before the list was sent: its release goes
  // out at the page end.
  EXPECT_EQ(s[5], (Bytes{0xAA, 0, 0, 7}));
  // emitPage consumed the list and cleared its slot, so discardPage in TearDown does not meet it a
  // second time.
  EXPECT_EQ(lists[3], nullptr);
}

TEST_F(PageTest, TwoPendingReleasesInOneSection) {
  ASSERT_EQ(ctx.addImageResource(1, 8, 1, rows(1, 1)), 0);
  ASSERT_EQ(ctx.addImageResource(2, 8, 1, rows(1, 2)), 0);
  ctx.markImageResource(1, false);
  ctx.markImageResource(2, false);
  lists[0] = CBandListV::create(heap, 0, 64, 0);
  lists[0]->addRectangleCommand(0, 1, 0, 1);
  host.calls.clear();
  EXPECT_EQ(ctx.emitPage(lists, 10, nullptr), 0);
  auto s = sections();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.back(), (Bytes{0xAA, 0, 0, 1, 0xAA, 0, 0, 2}));
  // The call before the last announces the section: two releases of 4 bytes each plus 4 bytes of
  // checksum.
  EXPECT_EQ(host.calls[host.calls.size() - 2].length, 12u);
}

TEST_F(PageTest, EmptyPageSendsNothingAndKeepsTheClearAllFlag) {
  bool clearAll = true;
  EXPECT_EQ(ctx.emitPage(lists, 10, &clearAll), 0);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_TRUE(clearAll);
}

TEST_F(PageTest, HostFailureStillSendsTheWholePageAndIsReported) {
  lists[1] = CBandListV::create(heap, 1, 64, 0);
  lists[1]->addRectangleCommand(0, 1, 0, 1);
  lists[2] = CBandListV::create(heap, 2, 64, 0);
  lists[2]->addRectangleCommand(0, 1, 0, 1);
  host.failCalls = {1};  // the page header's data
  EXPECT_EQ(ctx.emitPage(lists, 10, nullptr), kStatusHostFailed);
  auto s = sections();
  // emitPage got no clearAll flag, so no clear-all section is among these.
  ASSERT_EQ(s.size(), 3u);  // header, band 1, band 2
}

TEST_F(PageTest, ReleasedImageIsDroppedAndTheRestStaysResident) {
  ASSERT_EQ(ctx.addImageResource(7, 16, 2, rows(4, 0xF0)), 0);
  ASSERT_EQ(ctx.addImageResource(8, 16, 2, rows(4, 0x0F)), 0);
  lists[0] = CBandListV::create(heap, 0, 64, 0);
  lists[0]->addReleaseImageCommand(7);
  EXPECT_EQ(ctx.emitPage(lists, 10, nullptr), 0);
  ctx.resetPage();
  // Image 7 was released by the command in the list, so resetPage drops it and keeps only 8, now
  // as a resident image.
  EXPECT_EQ(ctx.pageImages().size(), 0u);
  ASSERT_EQ(ctx.residentImages().size(), 1u);
  EXPECT_NE(ctx.residentImages().find(8, true), nullptr);
  // Next page: the resident image is marked from the resident registry.
  ASSERT_EQ(ctx.beginPage(4960, 624, 64, 10), 0);
  ctx.markImageResource(8, false);
  // Memory failing at the page end loses no resident image: moving the
  // entries needs no allocation.
  ASSERT_EQ(ctx.addImageResource(9, 8, 1, rows(1, 9)), 0);
  heap.FailAfter(0);
  // Image 8 was marked above, so this reset drops it, and 9 is the one entry left to move.
  ctx.resetPage();
  heap.FailAfter(-1);
  ASSERT_EQ(ctx.residentImages().size(), 1u);
  EXPECT_NE(ctx.residentImages().find(9, true), nullptr);
  ASSERT_EQ(ctx.beginPage(4960, 624, 64, 10), 0);
}

TEST_F(PageTest, ManyResidentImagesSurviveInOrder) {
  for (uint16_t i = 0; i < 250; ++i) ASSERT_EQ(ctx.addImageResource(i, 8, 1, rows(1, 1)), 0);
  // Marks ids 0, 3 and so on to 249, 84 in all, so 166 of the 250 stay; with the 100 added later
  // the registry holds 266.
  for (uint16_t i = 0; i < 250; i += 3) ctx.markImageResource(i, true);
  ctx.resetPage();
  std::vector<uint16_t> kept;
  ctx.residentImages().forEach([&](ImageEntry& e) { kept.push_back(e.id); });
  std::vector<uint16_t> want;
  for (uint16_t i = 0; i < 250; ++i)
    if (i % 3) want.push_back(i);
  EXPECT_EQ(kept, want);
  ASSERT_EQ(ctx.beginPage(4960, 624, 64, 10), 0);
  for (uint16_t i = 1000; i < 1100; ++i) ASSERT_EQ(ctx.addImageResource(i, 8, 1, rows(1, 1)), 0);
  ctx.resetPage();
  EXPECT_EQ(ctx.residentImages().size(), want.size() + 100);
  ASSERT_EQ(ctx.beginPage(4960, 624, 64, 10), 0);
}

TEST_F(PageTest, DefinitionsReachingTheirLimitsZeroTheBudget) {
  EXPECT_EQ(ctx.budget(), bandBudget(4, 10, 64, 624));
  uint8_t tile[4] = {};
  // 64 x 624 = 39,936 bytes of band: tiles of 32 x 8 add 40 bytes each.
  int n = 0;
  // The bound of 2000 ends the loop even if the budget never falls to zero.
  while (ctx.budget() != 0 && n < 2000) {
    ASSERT_EQ(ctx.addPatternResource(32, 8, tile, static_cast<uint16_t>(n)), 0);
    ++n;
  }
  // 998 tiles make 39,920 bytes, still below 39,936; the 999th brings 39,960 and zeroes the
  // budget.
  EXPECT_EQ(n, 39936 / 40 + 1);
  EXPECT_GE(ctx.pendingPatternBytes(), 39936u);
  // Half the printer memory: a context of 0 MB reaches it with the first.
  COutputContext small(heap, &HostRecord::callback, &host, 0, 0, 0);
  ASSERT_EQ(small.beginPage(100, 16, 8, 1), 0);
  EXPECT_EQ(small.addImageResource(1, 8, 1, rows(1, 0)), 0);
  EXPECT_EQ(small.budget(), 0);
  // TearDown handles only ctx, so this context is reset here.
  small.resetPage();
}

TEST_F(PageTest, CodedImageDefinition) {
  ASSERT_EQ(ctx.addImageResource(5, 64, 40, rows(8 * 40, 0)), 0);  // blank: codes short
  lists[0] = CBandListV::create(heap, 0, 64, 0);
  lists[0]->addCachedImageCommand(0, 63, 0, 39, 5, 0, 0);
  EXPECT_EQ(ctx.emitPage(lists, 10, nullptr), 0);
  auto s = sections();
  ASSERT_GE(s.size(), 3u);
  const Bytes& d = s[1];
  EXPECT_EQ(d[0], 0xAB);
  // Byte 3 is 0 in the raw definition that the band-three test expects; 0x0F marks coded rows.
  EXPECT_EQ(d[3], 0x0F);
  // Bytes 8 to 11 hold the length L, high byte first. L counts from byte 8, so it includes its own
  // four bytes, and the section is padded to a multiple of 4: L = 21 would give 8 + 24 = 32 bytes.
  uint32_t L = (uint32_t(d[8]) << 24) | (uint32_t(d[9]) << 16) | (uint32_t(d[10]) << 8) | d[11];
  EXPECT_EQ(d.size(), 8 + (L + 3) / 4 * 4);
}

}  // namespace
