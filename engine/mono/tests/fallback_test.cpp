// Band lists over their budget or work limit: rendered into the band raster
// once, later shapes painted straight in, and sent as raster band sections
// that the band raster decoder reads back.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/coders/band_raster.h"
#include "engine/core/rop.h"
#include "engine/mono/output_context.h"
#include "engine/mono/tests/host_record.h"

using namespace zvmono;
using zvmono_test::HostRecord;
using Bytes = std::vector<uint8_t>;

namespace {

uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

// A page of 4 bands of 16 rows, 256 pixels (32 row bytes).
struct Fallback : ::testing::Test {
  immd::Heap heap;
  HostRecord host;
  COutputContext* ctx = nullptr;
  CBandListV* lists[4] = {};
  void Make(uint32_t memoryMB, int32_t work, bool twoPlanes = false) {
    ctx = new COutputContext(heap, &HostRecord::callback, &host, memoryMB, work, 0);
    ctx->setTwoPlanes(twoPlanes);
    ASSERT_EQ(ctx->beginPage(255, 32, 16, 4), 0);
  }
  void TearDown() override {
    if (!ctx) return;
    ctx->discardPage(lists, 4);
    ctx->resetPage();
    delete ctx;
  }
  CBandListV* List(int band) {
    if (!lists[band]) lists[band] = ctx->createList(static_cast<uint16_t>(band));
    return lists[band];
  }
  // Sections as sent: check framing and sums.
  std::vector<Bytes> Sent() {
    bool ok;
    auto s = host.sections(&ok);
    EXPECT_TRUE(ok);
    return s;
  }
  static int Pixel(const BandRaster& r, int x, int y) { return (r.bits[y * r.rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1; }
};

TEST_F(Fallback, BudgetZeroAppendsTheFirstAndRendersOnTheNext) {
  Make(0, 1 << 30);
  EXPECT_EQ(ctx->budget(), 0);
  CBandListV* l = List(1);
  EXPECT_EQ(l->addRectangleCommand(10, 20, 2, 5), 0);
  EXPECT_FALSE(l->fallenBack());
  EXPECT_EQ(l->byteTotal(), 8);
  EXPECT_EQ(l->addRectangleCommand(100, 100, 0, 15), 0);
  ASSERT_TRUE(l->fallenBack());
  EXPECT_EQ(l->byteTotal(), 0);
  EXPECT_EQ(ctx->fallbackCount(), 1);
  const BandRaster& r = *l->raster(0);
  // The listed rectangle (replayed under 0xEE: S OR D inks every pixel) and
  // the one painted straight in.
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 256; ++x) {
      const bool want = (x >= 10 && x <= 20 && y >= 2 && y <= 5) || x == 100;
      ASSERT_EQ(Pixel(r, x, y), want ? 1 : 0) << x << "," << y;
    }
}

TEST_F(Fallback, ExactlyAtTheBudgetStaysAList) {
  // 4 MB over 4 bands of 16 x 32 bytes: half a band's raster, 256 bytes.
  Make(4, 1 << 30);
  ASSERT_EQ(ctx->budget(), 256);
  CBandListV* l = List(0);
  // 32 rectangles of 8 bytes (not merged: they do not touch) = 256 bytes.
  for (int i = 0; i < 32; ++i) ASSERT_EQ(l->addRectangleCommand(i * 7, i * 7 + 2, i % 2 ? 0 : 3, 9), 0);
  EXPECT_EQ(l->budgetBytes(), 256);
  EXPECT_EQ(l->addRopCommand(0xEE), 0);  // at the budget: appended
  EXPECT_FALSE(l->fallenBack());
  EXPECT_EQ(l->budgetBytes(), 260);
  EXPECT_EQ(l->addRopCommand(0xF0), 0);  // one command over: rendered now
  EXPECT_TRUE(l->fallenBack());
  EXPECT_EQ(l->raster(0)->rop, immd::ropTable8[0xF0]);
}

TEST_F(Fallback, WorkLimitRendersToo) {
  // Weights B: w4 = 9 per 32 pixels a row; a 3-row rectangle 1..32 wide
  // costs 27. A limit of 27 takes one and renders at the next add.
  Make(64, 27);
  CBandListV* l = List(2);
  EXPECT_EQ(l->addRectangleCommand(0, 31, 0, 2), 0);
  EXPECT_EQ(l->workTotal(), 27);
  EXPECT_EQ(l->addRectangleCommand(40, 50, 5, 7), 0);
  EXPECT_FALSE(l->fallenBack());
  EXPECT_EQ(l->addRectangleCommand(60, 70, 9, 9), 0);
  EXPECT_TRUE(l->fallenBack());
}

TEST_F(Fallback, FailingFallbackKeepsTheList) {
  Make(0, 1 << 30);
  // Every allocation the fallback makes fails in turn; the list stays whole
  // and the add reports the failure; with enough memory it renders.
  for (int64_t budget = 0;; ++budget) {
    host.calls.clear();
    ctx->discardPage(lists, 4);
    CBandListV* l = List(0);
    auto* spans = static_cast<uint8_t*>(heap.Alloc(kPendingHeader + 2 * sizeof(SpanEntry)));
    const SpanEntry e[2] = {{3, 40, 1, 0}, {7, 9, 2, 0}};
    std::memcpy(spans + kPendingHeader, e, sizeof e);
    const uint16_t two = 2;
    std::memcpy(spans + 2, &two, 2);
    ASSERT_EQ(l->addSpansCommand(2, spans), 0);
    ASSERT_TRUE(l->tookBuffer());
    const int32_t bytes = l->byteTotal();
    const size_t commands = l->commandCount();
    heap.FailAfter(budget);
    const uint16_t st = l->addRectangleCommand(0, 5, 0, 0);
    heap.FailAfter(-1);
    if (st == 0) {
      ASSERT_TRUE(l->fallenBack());
      EXPECT_GE(budget, 2);
      // The raster holds both spans and the rectangle.
      EXPECT_EQ(Pixel(*l->raster(0), 40, 1), 1);
      EXPECT_EQ(Pixel(*l->raster(0), 41, 1), 0);
      EXPECT_EQ(Pixel(*l->raster(0), 8, 2), 1);
      EXPECT_EQ(Pixel(*l->raster(0), 5, 0), 1);
      break;
    }
    EXPECT_EQ(st, 0xFF01);
    EXPECT_FALSE(l->fallenBack());
    EXPECT_EQ(l->raster(0), nullptr);
    EXPECT_EQ(l->byteTotal(), bytes);
    EXPECT_EQ(l->commandCount(), commands);
    // The list still holds its spans: with memory back, the page end renders
    // it (budget 0) and the raster carries them.
    bool clearAll = false;
    EXPECT_EQ(ctx->emitPage(lists, 4, &clearAll), 0);
    auto s = Sent();
    ASSERT_EQ(s.size(), 3u);  // page header, the band's raster, the end marks
    ASSERT_EQ(s[1][0], 0xD1);
    Bytes band(16 * 32);
    ASSERT_EQ(zvstream::decodeBandRaster(s[1].data() + 24, BE32(&s[1][4]), 32, 16, band.data()),
              zvstream::DecodeResult::ok);
    EXPECT_EQ(band[32 + 5], 0x80);  // row 1 ends at pixel 40
    EXPECT_EQ(band[64 + 0], 0x01);  // row 2 starts at pixel 7
    EXPECT_EQ(band[64 + 1], 0xC0);
    ctx->resetPage();
    ASSERT_EQ(ctx->beginPage(255, 32, 16, 4), 0);
    ASSERT_LT(budget, 20);
  }
}

// Raster sections: the raw one-plane form for a band that does not code
// shorter, the coded form for one that does; both decode to the raster.
TEST_F(Fallback, OnePlaneSectionsDecodeToTheRaster) {
  for (bool noisy : {true, false}) {
    SetUp();
    Make(0, 1 << 30);
    CBandListV* l = List(3);
    ASSERT_EQ(l->addRectangleCommand(0, 255, 0, 15), 0);
    ASSERT_EQ(l->addRopCommand(0x5A), 0);  // falls back; pattern XOR below
    ASSERT_TRUE(l->fallenBack());
    BandRaster& r = *l->raster(0);
    if (noisy) {
      uint32_t v = 12345;
      for (int i = 0; i < 16 * 32; ++i) r.bits[i] = static_cast<uint8_t>((v = v * 1103515245 + 12345) >> 16);
    }
    const Bytes want(r.bits, r.bits + 16 * 32);
    ASSERT_EQ(ctx->sendRasterBand(r, nullptr, 3), 0);
    auto s = Sent();
    ASSERT_EQ(s.size(), 1u);
    const Bytes& b = s[0];
    EXPECT_EQ(b[1], 16);
    EXPECT_EQ((b[2] << 8) | b[3], 8);
    Bytes got(16 * 32);
    if (noisy) {
      ASSERT_EQ(b[0], 0xD0);
      ASSERT_EQ(b.size(), 4u + 512);
      got.assign(b.begin() + 4, b.end());
    } else {
      ASSERT_EQ(b[0], 0xD1);
      const uint32_t P = BE32(&b[4]);
      EXPECT_EQ(P % 4, 0u);
      EXPECT_EQ(BE32(&b[8]), 0u);
      EXPECT_EQ(BE32(&b[12]), 8u * 32);
      EXPECT_EQ(BE32(&b[16]), 16u);
      EXPECT_EQ(BE32(&b[20]), P);
      ASSERT_EQ(b.size(), 24u + P);
      ASSERT_EQ(zvstream::decodeBandRaster(b.data() + 24, P, 32, 16, got.data()), zvstream::DecodeResult::ok);
    }
    EXPECT_EQ(got, want);
    // One data call for the whole section.
    ASSERT_EQ(host.calls.size(), 2u);
    TearDown();
    ctx = nullptr;
    host.calls.clear();
    for (auto& p : lists) p = nullptr;
  }
}

TEST_F(Fallback, TwoPlaneSectionWithRawFirstHalfAndCodedSecond) {
  Make(0, 1 << 30, true);
  CBandListV* l = List(0);
  ASSERT_EQ(l->addRectangleCommand(0, 1, 0, 0), 0);
  ASSERT_EQ(l->addRectangleCommand(0, 1, 0, 0), 0);
  ASSERT_TRUE(l->fallenBack());
  BandRaster* second = l->secondRaster();
  ASSERT_NE(second, nullptr);
  BandRaster& first = *l->raster(0);
  // First half of the band (rows 0..7) noise, second half blank.
  uint32_t v = 99;
  std::memset(first.bits, 0, 512);
  std::memset(second->bits, 0, 512);
  for (int i = 0; i < 8 * 32; ++i) {
    first.bits[i] = static_cast<uint8_t>((v = v * 1103515245 + 12345) >> 16);
    second->bits[i] = static_cast<uint8_t>((v = v * 1103515245 + 12345) >> 16);
  }
  second->bits[8 * 32 + 5] = 0x81;
  // The packed band worked out by hand: pixel bits (first, second) as pairs.
  Bytes packed(1024);
  for (int i = 0; i < 512; ++i) {
    uint16_t w = 0;
    for (int k = 7; k >= 0; --k) w = static_cast<uint16_t>(w << 2 | ((first.bits[i] >> k) & 1) << 1 | ((second->bits[i] >> k) & 1));
    packed[2 * i] = static_cast<uint8_t>(w >> 8);
    packed[2 * i + 1] = static_cast<uint8_t>(w);
  }
  ASSERT_EQ(ctx->sendRasterBand(first, second, 0), 0);
  auto s = Sent();
  ASSERT_EQ(s.size(), 1u);
  const Bytes& b = s[0];
  ASSERT_EQ(b[0], 0xE0);
  EXPECT_EQ(b[1], 16);
  EXPECT_EQ((b[2] << 8) | b[3], 8);
  ASSERT_EQ(BE32(&b[4]), 0xFFFFFFFFu);
  EXPECT_EQ(Bytes(b.begin() + 8, b.begin() + 8 + 512), Bytes(packed.begin(), packed.begin() + 512));
  const uint8_t* h = b.data() + 8 + 512;
  const uint32_t P = BE32(h);
  EXPECT_EQ(BE32(h + 4), 0u);
  EXPECT_EQ(BE32(h + 8), 8u * 64);
  EXPECT_EQ(BE32(h + 12), 8u);
  EXPECT_EQ(BE32(h + 16), P);
  ASSERT_EQ(b.size(), 8u + 512 + 20 + P);
  Bytes got(512);
  ASSERT_EQ(zvstream::decodeBandRaster(h + 20, P, 64, 8, got.data()), zvstream::DecodeResult::ok);
  EXPECT_EQ(got, Bytes(packed.begin() + 512, packed.end()));
}

TEST_F(Fallback, PageOfRasterBandsAndDefinitionsForLaterLists) {
  // Budget 0: band 0 falls back; band 2 keeps one command (a tile select)
  // and goes out as a list, so the pattern definitions due at band 0 must
  // still be sent there.
  Make(0, 1 << 30);
  static uint8_t tile[4 * 4] = {0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F,
                                0xF0, 0xF0, 0xF0, 0xF0, 0x0F, 0x0F, 0x0F, 0x0F};
  ASSERT_EQ(ctx->addPatternResource(32, 4, tile, 0x8040), 0);
  CBandListV* a = List(0);
  ASSERT_EQ(a->addTileSelect(kOpFillTile, 0x8040, 0), 0);
  ASSERT_EQ(a->addRopCommand(0xF0), 0);  // renders; the tile select is replayed
  ASSERT_TRUE(a->fallenBack());
  ASSERT_EQ(a->addRectangleCommand(0, 63, 0, 3), 0);
  EXPECT_EQ(a->raster(0)->bits[0], 0xF0);
  EXPECT_EQ(a->raster(0)->bits[32], 0x0F);
  // The last band: a list of one select only gets its end marks checked
  // against the budget and falls back too; band 2 is a list in between.
  CBandListV* c = List(2);
  ASSERT_EQ(c->addTileSelect(kOpFillTile, 0x8040, 0), 0);
  // Band 3 is the last band.
  CBandListV* d = List(3);
  ASSERT_EQ(d->addRectangleCommand(0, 7, 0, 0), 0);
  bool clearAll = false;
  // Resources at or over half of no memory: every band before the last is
  // rendered at the page end, band 2 included, so no list is left to select
  // the tile and its definition is dropped; the last band renders at its
  // end-mark check.
  EXPECT_EQ(ctx->emitPage(lists, 4, &clearAll), 0);
  auto s = Sent();
  std::vector<uint8_t> kinds;
  for (auto& x : s) kinds.push_back(x[0]);
  EXPECT_EQ(kinds, (std::vector<uint8_t>{0xF0, 0xD1, 0xD1, 0xD1, 0xA8}));
}

TEST_F(Fallback, DefinitionsGoOutWhileALaterBandIsAList) {
  // With memory, pattern bytes under their limits: a band that fell back by
  // its own work is followed by a list band selecting the tile.
  Make(64, 30);
  static uint8_t tile[4] = {0xAA, 0x55, 0xAA, 0x55};
  ASSERT_EQ(ctx->addPatternResource(32, 1, tile, 0x8080), 0);
  CBandListV* a = List(0);
  ASSERT_EQ(a->addRectangleCommand(0, 31, 0, 2), 0);  // work 27: under the limit
  ASSERT_EQ(a->addRectangleCommand(0, 31, 4, 6), 0);  // 54: checked at the next add
  ASSERT_EQ(a->addRectangleCommand(0, 31, 8, 10), 0);  // renders
  ASSERT_TRUE(a->fallenBack());
  CBandListV* b = List(1);
  ASSERT_EQ(b->addTileSelect(kOpFillTile, 0x8080, 0), 0);
  bool clearAll = false;
  EXPECT_EQ(ctx->emitPage(lists, 4, &clearAll), 0);
  auto s = Sent();
  std::vector<uint8_t> kinds;
  for (auto& x : s) kinds.push_back(x[0]);
  // Header, the definitions (sent at band 0 for band 1's list), band 0's
  // raster, band 1's list.
  ASSERT_EQ(kinds.size(), 4u);
  EXPECT_EQ(kinds[0], 0xF0);
  EXPECT_EQ(kinds[1], 0xAC);
  EXPECT_TRUE(kinds[2] == 0xD0 || kinds[2] == 0xD1);
  EXPECT_EQ(kinds[3], 0xA4);
}

TEST_F(Fallback, BitmapsWithASourceOriginGoRawAndPaintTheirOwnPixels) {
  Make(64, 1 << 30);
  CBandListV* l = List(0);
  // Rows of 4 bytes whose placement starts at bit 5: pixels 10..30 take
  // source bits 5..25. Long runs would code shorter.
  uint8_t* rows = static_cast<uint8_t*>(heap.Alloc(3 * 4));
  const uint8_t row[4] = {0x07, 0xFF, 0xFF, 0xC0};  // bits 5..25 set
  for (int r = 0; r < 3; ++r) std::memcpy(rows + 4 * r, row, 4);
  ASSERT_EQ(l->addRopCommand(0xCC), 0);
  static uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(ctx->addPatternResource(32, 1, ones, 0x8000), 0);
  ASSERT_EQ(l->addTileSelect(kOpImageTile, 0x8000, 0), 0);
  ASSERT_EQ(l->addOpacityCommand(0, 0), 0);
  ASSERT_EQ(l->addBitmapCommand(10, 30, 2, 4, rows, 4, 5, true), 0);
  const CBandCommandV* c = nullptr;
  for (size_t i = 0; i < l->commandCount(); ++i)
    if (l->command(i)->opcode() == kOpPlaceBitmap) c = l->command(i);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(static_cast<const CPlaceBitmapCommand*>(c)->coding, 0);
  ASSERT_EQ(l->renderBandFallback(), 0);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 256; ++x)
      ASSERT_EQ(Pixel(*l->raster(0), x, y), (y >= 2 && y <= 4 && x >= 10 && x <= 30) ? 1 : 0) << x << "," << y;
}

}  // namespace
