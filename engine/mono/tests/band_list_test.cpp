/*
 * Checks the command list of a band by what it sends and what it counts. Each list test fills a
 * CBandListV, and most serialise it through a CPacketWriter into a HostRecord, whose sections are
 * compared with literal bytes or sizes. Others follow the running byte, budget and work totals,
 * the merging of rectangles and the opening of new segments. Memory failures are forced with
 * heap.FailAfter, which the tests set back to -1 before they go on normally.
 */
#include "engine/mono/band_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/mono/rop_polarity.h"
#include "engine/mono/tests/host_record.h"

using namespace zvmono;
using zvmono_test::HostRecord;
using Bytes = std::vector<uint8_t>;

namespace {

// Holds one heap and the list under test. make() overwrites the pointer, so a test that needs a
// second list deletes the first; TearDown deletes the last one while the heap still exists.
struct ListTest : ::testing::Test {
  immd::Heap heap;
  CBandListV* list = nullptr;
  void make(uint32_t options = 0, int32_t bandHeight = 64) {
    list = CBandListV::create(heap, 3, bandHeight, options);
    ASSERT_NE(list, nullptr);
  }
  void TearDown() override { heap.Delete(list); }
  // The list's one section without its checksum.
  Bytes send() {
    HostRecord h;
    CPacketWriter w(&HostRecord::callback, &h);
    EXPECT_EQ(list->serialise(w), 0);
    bool ok;
    auto s = h.sections(&ok);
    EXPECT_TRUE(ok);
    Bytes all;
    for (auto& x : s) all.insert(all.end(), x.begin(), x.end());
    // Ties the running total to the wire: a command whose counted size differs from what it sends
    // fails in every test that calls send().
    EXPECT_EQ(static_cast<int32_t>(all.size()), list->byteTotal());
    return all;
  }
  template <class E>
  uint8_t* pending(const std::vector<E>& entries) {
    // Lays out a buffer as the list expects it: the 16-bit count at offset 2, the entries from
    // kPendingHeader on. It comes from the fixture's heap because the list takes it over once the
    // command is added.
    auto* b = static_cast<uint8_t*>(heap.Alloc(kPendingHeader + entries.size() * sizeof(E)));
    if (!b) return nullptr;
    uint16_t n = static_cast<uint16_t>(entries.size());
    std::memcpy(b + 2, &n, 2);
    std::memcpy(b + kPendingHeader, entries.data(), entries.size() * sizeof(E));
    return b;
  }
};

TEST(RopPolarity, ConversionIsItsOwnInverse) {
  // Both nibbles of 0x88 are 8, the table gives 14 for 8, and the swapped result is 0xEE. 0xCC and
  // 0xF0 map to themselves.
  EXPECT_EQ(convertRop(0x88), 0xEE);
  EXPECT_EQ(convertRop(0xCC), 0xCC);
  EXPECT_EQ(convertRop(0xF0), 0xF0);
  for (int c = 0; c < 256; ++c) {
    ASSERT_EQ(convertRop(convertRop(static_cast<uint8_t>(c))), c);
    for (int i = 0; i < 8; ++i)
      ASSERT_EQ((convertRop(static_cast<uint8_t>(c)) >> i) & 1, 1 - ((c >> (7 - i)) & 1));
  }
  EXPECT_EQ(greyOf(10, 10, 10), 10);
  // The sum is cut, not rounded: 0.3 * 255 = 76.5 gives 76 and 0.11 * 255 = 28.05 gives 28.
  EXPECT_EQ(greyOf(255, 0, 0), 76);
  EXPECT_EQ(greyOf(0, 0, 255), 28);
}

TEST_F(ListTest, StateOpcodesOnTheWire) {
  make();
  list->addRopCommand(0xEE);
  // The last argument picks the form: 255 still fits the single byte of the 4-byte command, 256
  // needs the 8-byte one with another opcode and a 32-bit value, high byte first.
  list->addTileSelect(kOpFillTile, 0x1234, 255);
  list->addTileSelect(kOpFillTile, 0x1234, 256);
  list->addOpacityCommand(1, 1);
  list->addOpacityCommand(0, 0);
  list->addTileSelect(kOpBackgroundTile, 5, 300);
  list->addReleaseImageCommand(7);
  list->addEndMark(kOpEndMarkB);
  list->addEndMark(kOpEndMarkA);
  // The rop goes in as 0xEE and out as 0x88, the converted polarity.
  EXPECT_EQ(send(), (Bytes{0xA0, 0x88, 0, 0, 0xA4, 0xFF, 0x12, 0x34, 0xB4, 0, 0x12, 0x34, 0, 0, 1, 0,
                           0xA3, 1, 0xFF, 0xFF, 0xA3, 0, 0, 0, 0xB2, 0, 0, 5, 0, 0, 0x01, 0x2C,
                           0xAA, 0, 0, 7, 0xA9, 0, 0, 0, 0xA8, 0, 0, 0}));
}

TEST_F(ListTest, ShapeOpcodesOnTheWire) {
  make();
  // A span takes 6 bytes on the wire, its second field sent last: 3, then 5 and 0, then 700 as
  // 0x02BC. Two spans make 4 + 12 = 16 bytes; one makes 10 and is padded to 12.
  list->addSpansCommand(2, pending<SpanEntry>({{3, 700, 5, 0}, {10, 20, 6, 0}}));
  list->addSpansCommand(1, pending<SpanEntry>({{3, 700, 5, 0}}));
  list->addRectsCommand(1, pending<RectEntry>({{1, 2, 3, 4}}));
  list->addColumnRunsCommand(1, pending<ColumnRunEntry>({{2, 9, 0x0102}}));
  auto* rr = static_cast<RowRunEntry*>(heap.Alloc(2 * sizeof(RowRunEntry)));
  rr[0] = {1, 2};
  rr[1] = {3, 4};
  list->addRowRunsCommand(8, 2, rr);
  // The sending order is not the argument order: the third argument follows the opcode, and the
  // fifth, 0x0A0B, comes last.
  list->addCachedImageCommand(16, 40, 2, 9, 0x0A0B, 3, 0x0102);
  Bytes want = {0xC5, 0, 0, 2, 0, 3, 5, 0, 2, 0xBC, 0, 0x0A, 6, 0, 0, 0x14,  // 16 bytes
                0xC5, 0, 0, 1, 0, 3, 5, 0, 2, 0xBC, 0, 0,                    // 12 bytes
                0xCC, 0, 0, 1, 0, 1, 0, 2, 3, 4, 0, 0,
                0xC8, 0, 0, 1, 2, 9, 1, 2,
                0xC9, 8, 0, 2, 0, 1, 0, 2, 0, 3, 0, 4,
                0xC7, 2, 0, 16, 0, 40, 9, 3, 1, 2, 0x0A, 0x0B};
  EXPECT_EQ(send(), want);
}

TEST_F(ListTest, RawBitmapIsTwelveBytesPlusPaddedData) {
  make();
  std::vector<uint8_t> rows(15);
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(0x5A ^ (i * 37));
  // Three rows of noise do not code shorter: raw.
  ASSERT_EQ(list->addBitmapCommand(100, 139, 0, 2, rows.data(), 5, 0, false), 0);
  EXPECT_EQ(list->byteTotal(), 28);
  Bytes got = send();
  ASSERT_EQ(got.size(), 28u);
  EXPECT_EQ(Bytes(got.begin(), got.begin() + 12), (Bytes{0xC0, 0, 0, 100, 0, 2, 0, 139, 0, 5, 0, 0}));
  EXPECT_EQ(Bytes(got.begin() + 12, got.begin() + 27), rows);
  EXPECT_EQ(got[27], 0);
}

TEST_F(ListTest, CodedBitmapCarriesItsLength) {
  make();
  auto* data = static_cast<uint8_t*>(heap.Alloc(8 * 40));  // 40 blank rows code short
  ASSERT_EQ(list->addBitmapCommand(0, 63, 0, 39, data, 8, 0, true), 0);
  Bytes got = send();
  ASSERT_GE(got.size(), 16u);
  EXPECT_EQ(got[4], 3);  // coding
  uint32_t L = (uint32_t(got[12]) << 24) | (uint32_t(got[13]) << 16) | (uint32_t(got[14]) << 8) | got[15];
  // The length field sits at offset 12 and counts itself, so a length of 21 would give 12 + 24 =
  // 36 bytes in all.
  EXPECT_EQ(got.size(), 12 + ((L + 3) / 4) * 4);
  EXPECT_LT(L, 8u * 40);
}

// Sizes and work of the add operations with weight set B and set A.
TEST_F(ListTest, SizesAndWork) {
  struct Row {
    const char* what;
    uint32_t options;
    int32_t bytes, work;
  };
  make();
  list->addRopCommand(0xEE);
  EXPECT_EQ(list->byteTotal(), 4);
  EXPECT_EQ(list->workTotal(), 10);
  list->addTileSelect(kOpFillTile2, 1, 300);
  EXPECT_EQ(list->byteTotal(), 12);
  EXPECT_EQ(list->workTotal(), 30);
  // Spans: 3..700 is (697 + 32) / 32 = 22 parts, 10..20 one part; w3 = 9.
  list->addSpansCommand(2, pending<SpanEntry>({{3, 700, 5, 0}, {10, 20, 6, 0}}));
  EXPECT_EQ(list->workTotal(), 30 + 23 * 9);
  // Column runs: w5 = 36 per row.
  list->addColumnRunsCommand(2, pending<ColumnRunEntry>({{0, 5, 10}, {0, 3, 40}}));
  // Two column runs add 4 + 2 * 4 = 12 bytes; their second fields, 5 and 3, make the 8 rows of the
  // work sum.
  EXPECT_EQ(list->byteTotal(), 12 + 16 + 12);
  EXPECT_EQ(list->workTotal(), 30 + 207 + 8 * 36);
  // Rects: w4 = 9; rows 3 x parts 2 (0..40) = 6.
  list->addRectsCommand(1, pending<RectEntry>({{0, 40, 1, 3}}));
  EXPECT_EQ(list->workTotal(), 30 + 207 + 288 + 54);
  // A cached image: budget bytes rows * ((x1 - x0 + 8) / 8) + 12.
  int32_t before = list->budgetBytes();
  list->addCachedImageCommand(0, 15, 0, 9, 1, 0, 0);
  EXPECT_EQ(list->budgetBytes() - before, 10 * 2 + 12);
  EXPECT_EQ(list->workTotal(), 30 + 207 + 288 + 54 + 4 * 10 * 1 * 21);

  heap.Delete(list);
  list = nullptr;
  make(kOptionWeightSetA | kOptionShortBandRects);
  // The rectangle fills the 64-row band from top to bottom, which allows the 4-byte form. Its
  // width is sent in a single byte, so the 301 pixels further down cannot use it.
  list->addRectangleCommand(0, 63, 0, 63);  // BandRect: w4 = 8, 2 parts, 64 rows
  EXPECT_EQ(list->byteTotal(), 4);
  EXPECT_EQ(list->workTotal(), 8 * 2 * 64);
  // A state command here keeps the two rectangles from being merged, so both are counted: 4 + 4 +
  // 8 = 16 bytes.
  list->addRopCommand(0x11);
  list->addRectangleCommand(0, 300, 0, 63);  // too wide: Rect
  EXPECT_EQ(list->byteTotal(), 16);
  EXPECT_EQ(list->workTotal(), 1024 + 10 + 8 * 64 * 10);
}

TEST_F(ListTest, RectangleMerges) {
  struct Step {
    int32_t x0, x1, f, l;
  };
  struct Row {
    std::vector<Step> steps;
    uint32_t options;
    Bytes wire;
  };
  // Each row gives the rectangles in order and the bytes left after merging. Equal columns with
  // touching rows join (0 to 5 and 6 to 9 become 0 to 9), and so do full-height neighbours from
  // either side: 10 to 20 and 21 to 30 become width 21 at 10. A gap, as from 21 to 39, keeps two
  // commands. A larger rectangle swallows a smaller one added just before it.
  const Row rows[] = {
      {{{10, 20, 0, 5}, {10, 20, 6, 9}}, 0, {0xC6, 0, 0, 10, 0, 20, 9, 0}},
      {{{10, 20, 0, 5}, {10, 20, 6, 9}, {5, 19, 0, 9}}, 0, {0xC6, 0, 0, 5, 0, 20, 9, 0}},
      {{{10, 20, 0, 5}, {10, 20, 6, 9}, {5, 15, 0, 9}}, 0,
       {0xC6, 0, 0, 10, 0, 20, 9, 0, 0xC6, 0, 0, 5, 0, 15, 9, 0}},
      {{{10, 20, 0, 63}, {21, 30, 0, 63}}, kOptionShortBandRects, {0xCD, 21, 0, 10}},
      {{{10, 20, 0, 63}, {21, 30, 0, 63}}, 0, {0xC6, 0, 0, 10, 0, 30, 63, 0}},
      {{{30, 40, 0, 63}, {20, 29, 0, 63}}, kOptionShortBandRects, {0xCD, 21, 0, 20}},
      {{{10, 20, 0, 63}, {40, 50, 0, 63}}, kOptionShortBandRects, {0xCD, 11, 0, 10, 0xCD, 11, 0, 40}},
      {{{12, 14, 2, 3}, {10, 20, 0, 5}}, 0, {0xC6, 0, 0, 10, 0, 20, 5, 0}},
  };
  for (const Row& r : rows) {
    heap.Delete(list);
    make(r.options);
    for (const Step& s : r.steps) ASSERT_EQ(list->addRectangleCommand(s.x0, s.x1, s.f, s.l), 0);
    EXPECT_EQ(send(), r.wire);
  }
  // A state command between two touching rectangles stops the merge.
  heap.Delete(list);
  make();
  list->addRectangleCommand(10, 20, 0, 5);
  list->addRopCommand(0xEE);
  list->addRectangleCommand(10, 20, 6, 9);
  // Two 8-byte rectangles and the 4-byte rop between them; a merge would have left 12 bytes.
  EXPECT_EQ(list->byteTotal(), 20);
}

TEST_F(ListTest, SegmentLimit) {
  make();
  // 51,199 rectangles of 4 bytes reach 204,796 bytes after the last one.
  for (int i = 0; i < 51199; ++i) {
    ASSERT_EQ(list->addRopCommand(static_cast<uint8_t>(i & 1 ? 0xEE : 0xCC)), 0);
  }
  EXPECT_EQ(list->byteTotal(), 204796);
  // The last command reached the limit, so a new segment already starts at 204,796, before
  // anything is added to it.
  EXPECT_EQ(list->segmentStart(), 204796);
  auto* first = dynamic_cast<CSegmentCommand*>(list->command(0));
  ASSERT_NE(first, nullptr);
  // The length is 4 bytes more than the 204,796 bytes of commands in the segment.
  EXPECT_EQ(first->length, 204800);
  EXPECT_NE(dynamic_cast<CSegmentCommand*>(list->command(list->commandCount() - 1)), nullptr);
  // The new segment stays empty: it is still sent, with its checksum.
  HostRecord h;
  CPacketWriter w(&HostRecord::callback, &h);
  EXPECT_EQ(list->serialise(w), 0);
  bool ok;
  auto s = h.sections(&ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(s.size(), 2u);
  EXPECT_EQ(s[0].size(), 204796u);
  EXPECT_EQ(s[1].size(), 0u);
  for (auto& c : h.calls)
    if (!c.announce) { EXPECT_LE(c.length, 2052u); }
}

// Every command keeps its fixed part inside one host call.
TEST_F(ListTest, FixedPartsNeverStraddleCalls) {
  make();
  // One round is 4 + 12 + 24 = 40 bytes, 24,000 in all, far more than a single host call takes, so
  // many call borders are tested.
  for (int i = 0; i < 600; ++i) {
    list->addRopCommand(0xEE);
    list->addCachedImageCommand(0, 10, 0, 1, 1, 0, 0);
    list->addSpansCommand(3, pending<SpanEntry>({{1, 2, 0, 0}, {3, 4, 1, 0}, {5, 6, 2, 0}}));
  }
  HostRecord h;
  CPacketWriter w(&HostRecord::callback, &h);
  EXPECT_EQ(list->serialise(w), 0);
  size_t pos = 0;
  for (auto& c : h.calls) {
    if (c.announce) continue;
    // A call that began in the middle of a command would show some other first byte than these
    // three opcodes.
    EXPECT_TRUE(c.bytes[0] == 0xA0 || c.bytes[0] == 0xC7 || c.bytes[0] == 0xC5) << "call " << pos;
    ++pos;
  }
}

// Allocation failures while building give 0xFF01 and lose nothing.
TEST_F(ListTest, AllocationSweep) {
  // Each pass lets a different number of allocations succeed, so the failure moves step by step
  // through creation, adding and serialising.
  for (int64_t budget = 0; budget < 40; ++budget) {
    heap.FailAfter(budget);
    CBandListV* l = CBandListV::create(heap, 0, 64, kOptionShortBandRects);
    if (l) {
      uint8_t* sp = pending<SpanEntry>({{1, 2, 0, 0}, {3, 4, 1, 0}});
      if (!sp) {
        heap.Delete(l);
        continue;
      }
      size_t before = l->commandCount();
      uint16_t st = l->addSpansCommand(2, sp);
      EXPECT_TRUE(st == 0 || st == 0xFF01);
      // The count decides who owns the buffer, not the status: a command can be kept although
      // 0xFF01 is returned, and freeing its entries then would free them twice.
      if (l->commandCount() == before) heap.Free(sp);  // not taken over
      l->addRectangleCommand(0, 10, 0, 63);
      auto* img = static_cast<uint8_t*>(heap.Alloc(8 * 10));
      if (img) l->addImageCommand(0, 63, 0, 9, img, 8);
      auto* bm = static_cast<uint8_t*>(heap.Alloc(8 * 10));
      if (bm) l->addBitmapCommand(0, 63, 0, 9, bm, 8, 0, true);
      HostRecord h;
      CPacketWriter w(&HostRecord::callback, &h);
      // The status is not checked; a list that is missing some commands only has to go through
      // sending and deletion.
      l->serialise(w);
      heap.Delete(l);
    }
    heap.FailAfter(-1);
  }
}

}  // namespace

namespace {

// Two planes: raw when the first does not code shorter; the first coded and
// the second raw when only the first codes; both coded otherwise. The size
// counts each plane padded separately and equals the bytes on the wire.
TEST_F(ListTest, TwoPlaneImages) {
  std::vector<uint8_t> area(64 * 64 + 24);
  struct Row {
    uint8_t fill1, fill2;
    bool noise1, noise2;
    uint8_t codings;
  };
  const Row rows[] = {{0, 0, true, false, 0x00}, {0, 0, false, true, 0x00}, {0, 0xFF, false, false, 0x88}};
  for (const Row& r : rows) {
    heap.Delete(list);
    make();
    list->setWorkArea(area.data(), static_cast<int32_t>(area.size()));
    // 48 pixels are 6 bytes a row, 60 bytes for ten rows. The planes come from the heap and are
    // not freed here, as the list takes them over.
    auto plane = [&](uint8_t fill, bool noise) {
      auto* p = static_cast<uint8_t*>(heap.Alloc(6 * 10));
      for (int i = 0; i < 60; ++i) p[i] = noise ? static_cast<uint8_t>(i * 97 + 13) : fill;
      return p;
    };
    ASSERT_EQ(list->addTwoPlaneImageCommand(0, 47, 0, 9, plane(r.fill1, r.noise1), plane(r.fill2, r.noise2), 6), 0);
    Bytes got = send();
    ASSERT_GE(got.size(), 8u);
    EXPECT_EQ(got[0], 0xC3);
    EXPECT_EQ(got[4], r.codings) << int(r.fill1) << " " << r.noise1 << r.noise2;
    // Raw planes of 60 bytes need no padding, so the whole command is 8 + 60 + 60 = 128 bytes.
    if (r.codings == 0) { EXPECT_EQ(got.size(), 8u + 60 + 60); }
  }
}

}  // namespace

namespace {

// Ending a page needs no memory: the end marks go out behind the commands.
TEST_F(ListTest, EndMarksWithoutMemory) {
  make();
  list->addRectangleCommand(10, 20, 0, 5);
  // No allocation can succeed from here on, yet both marks must be accepted and keep their order
  // behind the rectangle.
  heap.FailAfter(0);
  EXPECT_EQ(list->addEndMark(kOpEndMarkB), 0);
  EXPECT_EQ(list->addEndMark(kOpEndMarkA), 0);
  heap.FailAfter(-1);
  EXPECT_EQ(send(), (Bytes{0xC6, 0, 0, 10, 0, 20, 5, 0, 0xA9, 0, 0, 0, 0xA8, 0, 0, 0}));
}

// A segment that cannot be opened leaves the current one open: every byte
// stays inside an announced, summed section.
TEST_F(ListTest, SegmentThatCannotBeOpened) {
  make();
  for (int i = 0; i < 51198; ++i) ASSERT_EQ(list->addRopCommand(0xEE), 0);
  heap.FailAfter(1);  // the command, not the new segment
  // This command brings the segment to 204,796 bytes, where a new one is due. The error reports
  // the missing segment, but the command itself stays in the list.
  EXPECT_EQ(list->addRopCommand(0xEE), 0xFF01);
  heap.FailAfter(-1);
  EXPECT_EQ(list->segmentStart(), 0);
  ASSERT_EQ(list->addRopCommand(0xCC), 0);  // opens it now
  EXPECT_EQ(list->segmentStart(), 204800);
  Bytes all = send();
  // The 51,198 commands, the one that reported the error and the one after it make 51,200, so
  // nothing was lost.
  EXPECT_EQ(all.size(), 204800u);  // 51,200 commands of 4 bytes
}

}  // namespace
