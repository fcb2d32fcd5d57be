// Band records, pattern tables, the palette table and the image cache.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/band_commands.h"
#include "engine/core/engine.h"
#include "engine/core/immd.h"

using namespace immd;

namespace {

ImmdImageRecord Tile(Heap& h, uint8_t format, int32_t w, int32_t hgt, uint8_t fill) {
  int32_t rowBytes = format == 1 ? ((w + 31) / 32) * 4 : (format == 8 ? w : (format == 254 ? 2 * w : 4 * w));
  auto* bits = static_cast<uint8_t*>(h.Alloc(static_cast<size_t>(rowBytes) * hgt));
  std::memset(bits, fill, static_cast<size_t>(rowBytes) * hgt);
  return ImmdImageRecord{bits, w, hgt, rowBytes, format};
}

TEST(ImmdPatternTable, IdsCarryKindMarks) {
  Heap h;
  CPatternTable t(h, 0);
  ImmdImageRecord a = Tile(h, 1, 32, 8, 0x55);
  ImmdImageRecord b = Tile(h, 24, 4, 4, 0x10);
  ImmdImageRecord c = Tile(h, 124, 4, 4, 0x10);
  EXPECT_EQ(t.FindOrAdd(&a), 1);
  EXPECT_EQ(t.FindOrAdd(&b), 0xC002);
  EXPECT_EQ(t.FindOrAdd(&c), 0x8003);
  ASSERT_NE(t.GetEntry(0x8003), nullptr);
  EXPECT_EQ(t.GetEntry(0x8003)->format, 124);
  EXPECT_EQ(t.GetEntry(4), nullptr);
  // The same one-bit tile again gets the same id; its bits are replaced by
  // the stored ones.
  ImmdImageRecord again = Tile(h, 1, 32, 8, 0x55);
  EXPECT_EQ(t.FindOrAdd(&again), 1);
  EXPECT_EQ(again.data, a.data);
  // A colour tile compares only the three colour bytes.
  ImmdImageRecord b2 = Tile(h, 24, 4, 4, 0x10);
  for (int i = 0; i < 16; ++i) static_cast<uint8_t*>(b2.data)[4 * i + 3] = 0x99;
  EXPECT_EQ(t.FindOrAdd(&b2), 0xC002);
  ImmdImageRecord c2 = Tile(h, 124, 4, 4, 0x10);
  static_cast<uint8_t*>(c2.data)[3] = 0x99;
  EXPECT_EQ(t.FindOrAdd(&c2), 0x8004);
  // Other formats are refused and their bits freed.
  ImmdImageRecord bad = Tile(h, 8, 4, 4, 0);
  EXPECT_EQ(t.FindOrAdd(&bad), 0);
  EXPECT_EQ(bad.data, nullptr);
  EXPECT_EQ(t.TotalBytes(), 8u + (32 * 8 / 8 + 8) + (64 + 8) + (64 + 8) + (64 + 8));
}

TEST(ImmdPatternTable, EightBitTableConvertsColourTiles) {
  Heap h;
  CPatternTable t(h, 1);
  ImmdImageRecord c = Tile(h, 24, 4, 2, 0);
  auto* px = static_cast<uint8_t*>(c.data);
  for (int i = 0; i < 8; ++i) px[4 * i] = static_cast<uint8_t>(10 * i);
  const uint16_t id = t.FindOrAdd(&c);
  EXPECT_EQ(id, 0x4001);
  EXPECT_EQ(c.format, 8);
  EXPECT_EQ(c.rowBytes, 4);
  EXPECT_EQ(static_cast<uint8_t*>(c.data)[5], 50);
  // The same colours as 8-bit values find the converted entry.
  ImmdImageRecord g = Tile(h, 8, 4, 2, 0);
  for (int i = 0; i < 8; ++i) static_cast<uint8_t*>(g.data)[i] = static_cast<uint8_t>(10 * i);
  EXPECT_EQ(t.FindOrAdd(&g), 0x4001);
  ImmdImageRecord two = Tile(h, 254, 4, 2, 7);
  EXPECT_EQ(t.FindOrAdd(&two), 0x8002);
  ImmdImageRecord refused = Tile(h, 124, 4, 2, 7);
  EXPECT_EQ(t.FindOrAdd(&refused), 0);
}

// Tile records that do not hold the rows their sizes promise are refused
// (their bits are freed) before any byte of them is compared or stored.
TEST(ImmdPatternTable, RecordsThatCannotHoldTheirRowsAreRefused) {
  Heap h;
  CPatternTable t(h, 0);
  struct Case {
    uint8_t format;
    int32_t width, height, rowBytes;
    bool withBits;
  } cases[] = {
      {1, 0, 8, 4, true},  {1, 32, 0, 4, true},  {1, 32, 8, 0, true},  {1, -8, 8, 4, true},
      {1, 33, 2, 4, true}, {24, 4, 4, 12, true}, {124, 2, 2, 7, true}, {1, 32, 8, 4, false},
  };
  for (const Case& c : cases) {
    ImmdImageRecord r{c.withBits ? h.Alloc(64) : nullptr, c.width, c.height, c.rowBytes, c.format};
    EXPECT_EQ(t.FindOrAdd(&r), 0) << int(c.format) << " " << c.width << "x" << c.height << "/" << c.rowBytes;
    EXPECT_EQ(r.data, nullptr);
  }
  EXPECT_EQ(t.Count(), 0);
  // Exactly the row length a format needs is enough; one-bit rows of 9 to 16
  // pixels fit in two bytes.
  ImmdImageRecord nine{h.Alloc(2 * 3), 9, 3, 2, 1};
  EXPECT_EQ(t.FindOrAdd(&nine), 1);
  CPatternTable t8(h, 1);
  ImmdImageRecord grey{h.Alloc(3 * 2), 3, 2, 3, 8};
  EXPECT_EQ(t8.FindOrAdd(&grey), 0x4001);
  ImmdImageRecord pairs{h.Alloc(5 * 2), 3, 2, 5, 254};
  EXPECT_EQ(t8.FindOrAdd(&pairs), 0);
}

TEST(ImmdPatternTable, SecondNodeAndLookupByData) {
  Heap h;
  CPatternTable t(h, 0);
  void* fiftieth = nullptr;
  for (int i = 1; i <= 60; ++i) {
    ImmdImageRecord r = Tile(h, 1, 32, 1, static_cast<uint8_t>(i));
    ASSERT_EQ(t.FindOrAdd(&r), i);
    if (i == 50) fiftieth = r.data;
  }
  EXPECT_EQ(t.IdOfData(fiftieth), 50);
  EXPECT_EQ(t.GetEntry(50)->data, fiftieth);
  EXPECT_EQ(t.IdOfData(&t), 0xFFFF);
  // Clearing into a band record hands every entry's bits to its deferred list.
  CBandRecord r;
  r.Init(0);
  ImmdPaintContext pc{};
  pc.touchedFirst = 0x7FFF;
  pc.touchedLast = -1;
  pc.pageKind = 9;
  ASSERT_EQ(r.CreateList(h, 0, &pc), 0);
  ASSERT_EQ(t.Clear(&r), 0);
  EXPECT_EQ(t.Count(), 0);
  EXPECT_EQ(r.list->At(r.list->Count() - 1)->Id(), 164);
  int deferred = 0;
  for (DeferredBlock* b = r.deferred; b; b = b->next) deferred += b->count;
  EXPECT_EQ(deferred, 60);
  r.FreeList(h);
  FreeBandBuffers(h, &r);
}

TEST(ImmdImageTable, PalettesAreSharedByValue) {
  Heap h;
  ImmdImageTable t;
  std::vector<uint32_t> pal(256);
  for (int i = 0; i < 256; ++i) pal[i] = static_cast<uint32_t>(i * 0x010101);
  EXPECT_EQ(FindImageTable(t, pal.data(), 256), 0xFFFF);
  const uint16_t id = AddImageTableEntry(h, t, pal.data(), 256);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(FindImageTable(t, pal.data(), 256), id);
  // Sixteen values equal to the first sixteen are another table.
  EXPECT_EQ(FindImageTable(t, pal.data(), 16), 0xFFFF);
  EXPECT_EQ(AddImageTableEntry(h, t, pal.data(), 16), 1);
  for (int i = 2; i < 30; ++i) ASSERT_EQ(AddImageTableEntry(h, t, pal.data(), 16), i);
  ASSERT_NE(FindImageTableEntry(t, 27), nullptr);
  EXPECT_EQ(FindImageTableEntry(t, 27)->count, 16);
  EXPECT_EQ(FindImageTableEntry(t, 30), nullptr);
  EXPECT_EQ(FindImageTableEntry(t, -1), nullptr);
  t.nextId = 0x7FFF;
  EXPECT_EQ(AddImageTableEntry(h, t, pal.data(), 16), IMMD_BAD_ARGUMENT);
  DeleteImageTable(h, t);
}

TEST(ImmdImageCache, SlotsSerialsAndRetirement) {
  ImmdInitInfo info{};
  ImmdPageGeometry g{99, 99, 64};
  ImmdEngine* e = IMMDInit(&info, &g);
  ASSERT_NE(e, nullptr);
  uint8_t bits[248 * 31] = {};
  ASSERT_EQ(IMMDNewPage(9, e), 0);
  EXPECT_EQ(IMMDSetImageCache(0, 8, 8, 0, bits, 0, e), IMMD_BAD_ARGUMENT);  // no slots yet
  EXPECT_EQ(IMMDClearImageCache(0, e), IMMD_BAD_ARGUMENT);
  ASSERT_EQ(IMMDSetImageCacheInfo(32, e), 0);
  EXPECT_EQ(IMMDSetImageCacheInfo(64, e), 0);
  EXPECT_EQ(e->imageCache->slotCount, 32);
  EXPECT_EQ(IMMDSetImageCache(0, 248, 248, 0, bits, 5, e), 0);
  EXPECT_EQ(IMMDSetImageCache(0, 249, 1, 0, bits, 5, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDSetImageCache(0, 0, 10, 0, bits, 5, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDSetImageCache(0, 8, 8, 0, bits, 32, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(e->imageCache->slots[5]->serial, 5);
  ASSERT_EQ(IMMDSetImageCache(0, 8, 8, 0, bits, 5, e), 0);
  EXPECT_EQ(e->imageCache->slots[5]->serial, 37);
  ASSERT_EQ(IMMDSetImageCache(0, 8, 8, 0, bits, 5, e), 0);
  EXPECT_EQ(e->imageCache->slots[5]->serial, 69);
  // Retired images stay alive while the page's bands may point at them.
  ASSERT_NE(e->imageCache->retiredFirst, nullptr);
  EXPECT_EQ(e->imageCache->retiredFirst->serial, 5);
  EXPECT_EQ(IMMDNextBand(1, e), 0);
  EXPECT_NE(e->imageCache->retiredFirst, nullptr);
  EXPECT_EQ(IMMDClearImageCache(5, e), 0);
  EXPECT_EQ(e->imageCache->slots[5], nullptr);
  EXPECT_EQ(IMMDClearImageCache(5, e), 0);
  EXPECT_EQ(IMMDClosePage(e), 0);
  EXPECT_EQ(e->imageCache->retiredFirst, nullptr);
  // Serials wrap back to the slot number.
  Heap& h = e->heap;
  auto make = [&]() { return static_cast<CachedImage*>(h.Alloc(sizeof(CachedImage))); };
  CachedImage* first = make();
  ASSERT_EQ(StoreCachedImage(h, *e->imageCache, first, 1, 1, 7), 0);
  first->serial = 65530;
  CachedImage* second = make();
  ASSERT_EQ(StoreCachedImage(h, *e->imageCache, second, 1, 1, 7), 0);
  EXPECT_EQ(second->serial, 7);
  EXPECT_EQ(IMMDEnd(e), 0);
}

// ----------------------------------------------------------- band records

struct RecordFixture {
  Heap h;
  CBandRecord r;
  ImmdPaintContext pc{};
  RecordFixture() {
    r.Init(128);
    pc.touchedFirst = 0x7FFF;
    pc.touchedLast = -1;
    pc.pageKind = 9;
    pc.rop = 168;
    pc.firstColor = 0;
    pc.secondColor = 0xFFFFFF;
    pc.imageColor1 = 0xFFFFFF;
    pc.patternMode = 1;
    pc.constAlpha = 255;
    pc.fillRange = DefaultBlendDesc();
    EXPECT_EQ(r.CreateList(h, 2, &pc), 0);
  }
  ~RecordFixture() {
    r.FreeList(h);
    FreeBandBuffers(h, &r);
  }
  std::vector<int> Ids() const {
    std::vector<int> ids;
    r.list->ForEach([&](CBandCommand* c) { ids.push_back(c->Id()); });
    return ids;
  }
};

TEST(ImmdBandRecord, ListSetUpByPageKind) {
  Heap h;
  struct Case {
    int32_t kind, space;
    std::vector<int> ids;
    uint32_t bytes;
  } cases[] = {{9, 0, {208}, 0}, {0, 1, {208, 174}, 4}, {2, 0, {}, 0}, {5, 1, {}, 0}};
  for (const Case& c : cases) {
    BandCommandList* l = CreateCommandList(h, c.kind, c.space, 3);
    ASSERT_NE(l, nullptr);
    std::vector<int> ids;
    l->ForEach([&](CBandCommand* cmd) { ids.push_back(cmd->Id()); });
    EXPECT_EQ(ids, c.ids) << c.kind;
    EXPECT_EQ(l->byteTotal, c.bytes);
    EXPECT_EQ(l->bandNumber, 3);
    DeleteCommandList(h, l);
  }
}

TEST(ImmdBandRecord, FillStateIsEmittedOnlyForWhatChanged) {
  RecordFixture f;
  EXPECT_EQ(f.pc.touchedFirst, 2);
  EXPECT_EQ(f.pc.touchedLast, 2);
  ASSERT_EQ(f.r.EmitFillState(f.h, &f.pc), 0);
  EXPECT_EQ(f.Ids(), (std::vector<int>{208}));
  f.pc.rop = 0xF0;
  f.pc.firstColor = 0x0000FF;
  ASSERT_EQ(f.r.EmitFillState(f.h, &f.pc), 0);
  EXPECT_EQ(f.Ids(), (std::vector<int>{208, 160, 168}));
  f.r.UpdateMonoFlag(&f.pc);
  EXPECT_EQ(f.r.monoFlag, 0);
  // A pattern with a transparent background compares only colour 0.
  f.pc.patternId = 3;
  f.pc.tileHeight = 48;
  f.pc.patternMode = 0;
  f.pc.secondColor = 0x00FF00;
  ASSERT_EQ(f.r.EmitFillState(f.h, &f.pc), 0);
  EXPECT_EQ(f.Ids(), (std::vector<int>{208, 160, 168, 163, 165}));
  auto* put = static_cast<CPutPatternCommand*>(f.r.list->At(3));
  EXPECT_EQ(put->phase, 128 % 48);
  // Alpha mode 1 carries the alpha forms, the constant alpha and the range.
  f.pc.alphaMode = 1;
  f.pc.constAlpha = 100;
  f.pc.fillRange.low[0] = 10;
  f.pc.patternMode = 1;
  ASSERT_EQ(f.r.EmitFillState(f.h, &f.pc), 0);
  EXPECT_EQ(f.Ids(), (std::vector<int>{208, 160, 168, 163, 165, 187, 165, 185, 186, 188, 189}));
  EXPECT_EQ(f.r.list->At(7)->Size(), 8);
  EXPECT_EQ(f.r.list->byteTotal, 4u * 7 + 8 * 3);
}

// When memory runs out part way through the state commands, the band keeps
// exactly the state of the commands that made it into its list: emitting
// again afterwards completes the list with what is missing and nothing twice.
TEST(ImmdBandRecord, FailedStateEmissionKeepsTheStateOfItsCommands) {
  auto prepare = [](RecordFixture& f) {
    f.pc.rop = 0x5A;
    f.pc.firstColor = 0x0000FF;
    f.pc.secondColor = 0x00FF00;
    f.pc.patternId = 1;
    f.pc.tileHeight = 8;
    f.pc.patternMode = 1;
    f.pc.alphaMode = 1;
    f.pc.constAlpha = 77;
    f.pc.fillRange.high[1] = 99;
  };
  std::vector<int> whole;
  {
    RecordFixture f;
    prepare(f);
    ASSERT_EQ(f.r.EmitFillState(f.h, &f.pc), 0);
    whole = f.Ids();
    // Separator, alpha mode, ROP, pattern, both colours, constant alpha, range.
    ASSERT_EQ(whole, (std::vector<int>{208, 187, 160, 163, 185, 186, 188, 189}));
  }
  for (int budget = 0; budget < 10; ++budget) {
    RecordFixture f;
    prepare(f);
    f.h.FailAfter(budget);
    const ImmdStatus first = f.r.EmitFillState(f.h, &f.pc);
    f.h.FailAfter(-1);
    EXPECT_TRUE(first == 0 || first == IMMD_NO_MEMORY) << budget;
    ASSERT_EQ(f.r.EmitFillState(f.h, &f.pc), 0);
    std::vector<int> ids = f.Ids();
    std::sort(ids.begin(), ids.end());
    std::vector<int> want = whole;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(ids, want) << "budget " << budget;
    // Nothing more is needed once the band is up to date.
    const size_t n = f.Ids().size();
    ASSERT_EQ(f.r.EmitFillState(f.h, &f.pc), 0);
    EXPECT_EQ(f.Ids().size(), n);
  }
}

TEST(ImmdBandRecord, PatternPhaseKeepsSixteenBitsOnlyWithCompactForms) {
  for (uint32_t options : {0u, IMMD_OPT_COMPACT_FORMS}) {
    RecordFixture f;
    f.r.topRow = 300;
    f.pc.optionFlags = options;
    f.pc.patternId = 0xC001;
    f.pc.tileHeight = 1000;
    ASSERT_EQ(f.r.EmitFillState(f.h, &f.pc), 0);
    auto* put = static_cast<CPutPatternCommand*>(f.r.list->At(1));
    EXPECT_EQ(put->phase, options ? 300 : 300 & 0xFF);
    EXPECT_EQ(put->Size(), options ? 8 : 4);
    f.r.UpdateMonoFlag(&f.pc);
    EXPECT_EQ(f.r.monoFlag, 0);
  }
}

TEST(ImmdBandRecord, ImageStateAndDeferredRelease) {
  RecordFixture f;
  ASSERT_EQ(f.r.EmitImageColors(f.h, &f.pc), 0);
  EXPECT_EQ(f.Ids(), (std::vector<int>{208}));
  f.pc.imageBackground = 0;
  ASSERT_EQ(f.r.EmitImageState(f.h, &f.pc), 0);
  EXPECT_EQ(f.Ids(), (std::vector<int>{208, 165, 166, 167}));
  for (int i = 0; i < 40; ++i) ASSERT_EQ(AddDeferredFree(f.h, &f.r, f.h.Alloc(8), i % 2 ? f.h.Alloc(4) : nullptr), 0);
  // A block of 8 pairs is taken when 16 cannot be had.
  Heap tight;
  CBandRecord r2;
  r2.Init(0);
  tight.FailAfter(0);
  EXPECT_EQ(AddDeferredFree(tight, &r2, nullptr, nullptr), IMMD_NO_MEMORY);
  tight.FailAfter(-1);
  // A failed builder leaves the list as it was.
  const uint32_t before = f.r.list->Count();
  f.h.FailAfter(0);
  EXPECT_EQ(BuildLogicalFunc(f.h, f.r.list, 0x66), IMMD_NO_MEMORY);
  f.h.FailAfter(-1);
  EXPECT_EQ(f.r.list->Count(), before);
}

}  // namespace
