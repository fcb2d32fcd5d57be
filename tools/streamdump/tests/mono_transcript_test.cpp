/*
 * Builds pages with the engine's output context, records its host calls in memory, and feeds the
 * bytes to the transcript reader and checker. The fixture owns the heap, the recorder and the
 * context. Its page helper opens a page, lets a test fill band lists, then emits, discards and
 * resets, and its check helper turns the reader's verdict into a string. Positive tests expect the
 * empty string; the others damage a good transcript or write records by hand and look for a phrase
 * of the message. The closing sweep repeats page building under a growing allocation budget.
 */
#include "tools/streamdump/mono_transcript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/mono/output_context.h"
#include "engine/mono/tests/host_transcript.h"

using namespace zvmono;
using Bytes = std::vector<uint8_t>;

namespace {

// Writes host calls as the engine host's transcript records (no call fails).
using TranscriptWriter = zvmono_test::Transcript;

struct MonoReader : ::testing::Test {
  immd::Heap heap;
  TranscriptWriter tw;
  // Declared after the heap and the recorder because it is built from both; members are destroyed
  // in reverse order, so it also goes first.
  COutputContext ctx{heap, &TranscriptWriter::callback, &tw, 4, 1 << 30, 0};

  // One page drawn by f on ten bands of 64 rows, 4,961 pixels wide.
  void page(const std::function<void(CBandListV**)>& f, bool clearAll = false) {
    // The sizes are highest coordinates: 624 means 625 rows, which need ten bands of 64 (nine hold
    // only 576).
    ASSERT_EQ(ctx.beginPage(4960, 624, 64, 10), 0);
    tw.note(2, {0, 0});
    CBandListV* lists[10] = {};
    f(lists);
    tw.note(5, {});
    ctx.emitPage(lists, 10, &clearAll);
    ctx.discardPage(lists, 10);
    ctx.resetPage();
    tw.note(8, {0});
  }
  // Creates a band's list on first use, so untouched bands stay null in the array passed to
  // emitPage.
  CBandListV* list(CBandListV** lists, int band) {
    if (!lists[band]) lists[band] = CBandListV::create(heap, static_cast<uint16_t>(band), 64, 0x10);
    return lists[band];
  }
  // The block comes from the fixture's heap and no test frees it; it is handed on to a resource or
  // a command.
  uint8_t* rows(size_t n, uint8_t fill) {
    auto* p = static_cast<uint8_t*>(heap.Alloc(n));
    std::memset(p, fill, n);
    return p;
  }
  // Returns an empty string on acceptance. The prefix tells whether parsing or the later
  // consistency check refused the bytes.
  std::string check(const Bytes& b) {
    streamdump::MonoTranscript t;
    std::string error;
    if (!streamdump::ReadMonoTranscript(b.data(), b.size(), &t, &error)) return "read: " + error;
    if (!streamdump::CheckMonoTranscript(t, &error)) return "check: " + error;
    return "";
  }
  // This opening note precedes every page of the fixture's recorder; a test with its own writer
  // must send one itself.
  void SetUp() override { tw.note(1, {4960, 6999, 64, 0}); }
};

uint8_t g_tile[32] = {0xF0};

void drawAll(MonoReader& m, CBandListV** lists) {
  m.ctx.addPatternResource(32, 8, g_tile, 0x8040);
  m.ctx.addImageResource(7, 64, 40, m.rows(8 * 40, 0));
  CBandListV* l = m.list(lists, 3);
  l->addRopCommand(0xEE);
  l->addTileSelect(kOpFillTile, 0x8040, 3);
  l->addTileSelect(kOpFillTile, 0x8040, 300);
  l->addOpacityCommand(1, 0);
  l->addRectangleCommand(10, 20, 0, 63);
  l->addRectangleCommand(100, 4960, 5, 9);
  // Columns 200 to 263 and rows 0 to 39 match the 64 x 40 image 7. The placement has to stay ahead
  // of the release below.
  l->addCachedImageCommand(200, 263, 0, 39, 7, 0, 0);
  // Block layout: the entry count sits at byte 2 and the entries start at byte 4. The count must
  // agree with the number passed to addSpansCommand.
  uint8_t* sp = static_cast<uint8_t*>(m.heap.Alloc(4 + 2 * sizeof(SpanEntry)));
  uint16_t n = 2;
  std::memcpy(sp + 2, &n, 2);
  SpanEntry e[2] = {{3, 700, 5, 0}, {10, 20, 6, 0}};
  std::memcpy(sp + 4, e, sizeof e);
  l->addSpansCommand(2, sp);
  uint8_t* cr = static_cast<uint8_t*>(m.heap.Alloc(4 + sizeof(ColumnRunEntry)));
  n = 1;
  std::memcpy(cr + 2, &n, 2);
  ColumnRunEntry c{0, 5, 40};
  std::memcpy(cr + 4, &c, sizeof c);
  l->addColumnRunsCommand(1, cr);
  l->addBitmapCommand(0, 63, 0, 39, m.rows(8 * 40, 0), 8, 0, true);
  l->addReleaseImageCommand(7);
  m.list(lists, 5)->addRectangleCommand(0, 4960, 0, 0);
}

TEST_F(MonoReader, AcceptsTheEnginesPages) {
  page([&](CBandListV** lists) { drawAll(*this, lists); }, true);
  page([&](CBandListV**) {});  // an empty page: nothing between its notes
  EXPECT_EQ(check(tw.out), "");
}

TEST_F(MonoReader, AcceptsALongListInSegments) {
  page([&](CBandListV** lists) {
    for (int i = 0; i < 60000; ++i) list(lists, 0)->addRectangleCommand(i % 4000, i % 4000, 0, i % 3);
  });
  EXPECT_EQ(check(tw.out), "");
}

// Hand-broken transcripts: each is refused with a message.
TEST_F(MonoReader, RefusesBrokenTranscripts) {
  page([&](CBandListV** lists) { drawAll(*this, lists); });
  const Bytes good = tw.out;
  ASSERT_EQ(check(good), "");
  // Offsets of the records in the good transcript.
  struct Rec {
    size_t at;
    uint16_t kind;
    uint32_t length;
    bool data;
  };
  std::vector<Rec> recs;
  // Skips the 8-byte file header, then steps over 12-byte record headers. A call without data
  // still states a length but has no payload, so adding its length would lose the record boundary.
  for (size_t at = 8; at < good.size();) {
    uint32_t len = good[at + 4] | good[at + 5] << 8 | good[at + 6] << 16 | uint32_t(good[at + 7]) << 24;
    bool data = good[at + 8] & 1;
    recs.push_back({at, static_cast<uint16_t>(good[at] | good[at + 1] << 8), len, data});
    at += 12 + (data ? len : 0);
  }
  // The list section of band 3: the data call whose first byte is 0xA0.
  size_t listCall = 0;
  // Index 0 can mean "not found" because the first record is the note from SetUp, never a data
  // call.
  for (size_t i = 0; i < recs.size(); ++i)
    if (recs[i].kind == 0 && recs[i].data && good[recs[i].at + 12] == 0xA0) listCall = i;
  ASSERT_NE(listCall, 0u);
  const size_t listBytes = recs[listCall].at + 12;
  // Recomputes the big-endian byte sum in the section's last four bytes (a sum of 0x1234 is stored
  // as 00 00 12 34). Without it an edited section would be refused for its checksum before the
  // intended rule is reached.
  auto fixSum = [&](Bytes& b, size_t rec) {
    size_t body = recs[rec].at + 12, n = recs[rec].length;
    uint32_t s = 0;
    for (size_t i = 0; i < n - 4; ++i) s += b[body + i];
    b[body + n - 4] = static_cast<uint8_t>(s >> 24);
    b[body + n - 3] = static_cast<uint8_t>(s >> 16);
    b[body + n - 2] = static_cast<uint8_t>(s >> 8);
    b[body + n - 1] = static_cast<uint8_t>(s);
  };
  struct Case {
    const char* want;
    std::function<void(Bytes&)> edit;
  };
  // The first edit leaves the sum stale on purpose. The last two alter the length stated by the
  // call just before the list data: four less makes the data too long, four more leaves the
  // section unfinished.
  const Case cases[] = {
      {"wrong checksum", [&](Bytes& b) { b[listBytes + 1] ^= 1; }},
      {"unknown opcode", [&](Bytes& b) { b[listBytes] = 0xBF; fixSum(b, listCall); }},
      {"non-zero reserved", [&](Bytes& b) { b[listBytes + 3] = 1; fixSum(b, listCall); }},
      {"tile id never defined", [&](Bytes& b) { b[listBytes + 7] ^= 1; fixSum(b, listCall); }},
      {"data calls longer", [&](Bytes& b) { b[recs[listCall - 1].at + 4] -= 4; }},
      {"open section", [&](Bytes& b) { b[recs[listCall - 1].at + 4] += 4; }},
  };
  for (const Case& c : cases) {
    // Each case edits a fresh copy, so one fault never hides another.
    Bytes b = good;
    c.edit(b);
    std::string e = check(b);
    EXPECT_NE(e.find(c.want), std::string::npos) << c.want << " / " << e;
  }
}

TEST_F(MonoReader, RefusesPlacementAfterRelease) {
  page([&](CBandListV** lists) {
    ctx.addImageResource(7, 8, 1, rows(1, 1));
    list(lists, 0)->addReleaseImageCommand(7);
    list(lists, 0)->addCachedImageCommand(0, 7, 0, 0, 7, 0, 0);
  });
  EXPECT_NE(check(tw.out).find("after its release"), std::string::npos);
}

TEST_F(MonoReader, RefusesLongCallsAndSplitRasterSections) {
  TranscriptWriter w;
  w.note(1, {4960, 100, 64, 0});
  w.note(2, {0, 0});
  Bytes d(3004, 0);
  // The stated and sent lengths agree at 3,004, leaving the size of the single data call as the
  // reason for refusal.
  w.record(0, 0, nullptr, 3004, 0);
  w.record(0, 0, d.data(), 3004, 1);
  w.note(8, {0});
  EXPECT_NE(check(w.out).find("over 2,052"), std::string::npos);

  TranscriptWriter r;
  r.note(1, {4960, 100, 64, 0});
  r.note(2, {0, 0});
  Bytes raster(44, 0);
  raster[0] = 0xD0;
  r.record(0, 0, nullptr, 44, 0);
  // 20 + 24 gives the announced 44 bytes, so only the split can be at fault.
  r.record(0, 0, raster.data(), 20, 1);
  r.record(0, 0, raster.data() + 20, 24, 1);
  r.note(8, {0});
  EXPECT_NE(check(r.out).find("one call"), std::string::npos);
}

}  // namespace

namespace {

// With the heap failing after n allocations, building a page either reports
// out of memory or gives a complete page that the reader accepts; nothing
// leaks (sanitizer build) and nothing crashes.
TEST(MonoAllocationSweep, OutOfMemoryOrACompletePage) {
  int complete = 0;
  for (int64_t budget = 0; budget < 120; ++budget) {
    immd::Heap heap;
    TranscriptWriter tw;
    tw.note(1, {4960, 6999, 64, 0});
    {
      COutputContext ctx(heap, &TranscriptWriter::callback, &tw, 4, 1 << 30, 0);
      // Set after the context is constructed, so the budget counts from beginPage on.
      heap.FailAfter(budget);
      uint16_t failed = ctx.beginPage(4960, 624, 64, 10);
      tw.note(2, {0, 0});
      CBandListV* lists[10] = {};
      static uint8_t tile[32] = {1};
      // Keeps the first non-zero status; later successes don't clear it.
      auto keep = [&](uint16_t st) {
        if (st && !failed) failed = st;
      };
      if (!failed) {
        keep(ctx.addPatternResource(32, 8, tile, 0x8001));
        auto* img = static_cast<uint8_t*>(heap.Alloc(8 * 40));
        keep(img ? ctx.addImageResource(4, 64, 40, img) : 0xFF01);
        for (int band : {2, 3, 7}) {
          lists[band] = CBandListV::create(heap, static_cast<uint16_t>(band), 64, 0x10);
          if (!lists[band]) {
            keep(0xFF01);
            // A band without a list is skipped, but the remaining bands are still tried, which
            // exercises building after a failure.
            continue;
          }
          keep(lists[band]->addTileSelect(kOpFillTile, 0x8001, 0));
          for (int i = 0; i < 30; ++i) keep(lists[band]->addRectangleCommand(i * 40, i * 40 + 10, 0, i % 64));
          keep(lists[band]->addCachedImageCommand(0, 63, 0, 39, 4, 0, 0));
          auto* bm = static_cast<uint8_t*>(heap.Alloc(8 * 20));
          if (bm) keep(lists[band]->addBitmapCommand(100, 163, 0, 19, bm, 8, 0, true));
          else keep(0xFF01);
        }
      }
      tw.note(5, {});
      if (!failed) {
        bool clearAll = false;
        // The allocation limit still applies here, so a budget that suffices for building must
        // also suffice for emission.
        EXPECT_EQ(ctx.emitPage(lists, 10, &clearAll), 0);
      }
      // Runs after failures too, when some lists may be null or only partly filled.
      ctx.discardPage(lists, 10);
      ctx.resetPage();
      tw.note(8, {0});
      heap.FailAfter(-1);
      if (!failed) {
        streamdump::MonoTranscript t;
        std::string error;
        ASSERT_TRUE(streamdump::ReadMonoTranscript(tw.out.data(), tw.out.size(), &t, &error)) << budget << error;
        ASSERT_TRUE(streamdump::CheckMonoTranscript(t, &error)) << budget << error;
        ASSERT_EQ(t.pages.size(), 1u);
        ++complete;
      } else {
        // A failed build may report only 0xFF01; its transcript is not read.
        EXPECT_EQ(failed, 0xFF01);
      }
    }
  }
  // Guards against a sweep in which every budget fails and no page is ever checked.
  EXPECT_GT(complete, 0);
}

}  // namespace
