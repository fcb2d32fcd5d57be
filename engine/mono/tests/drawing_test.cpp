// Drawing in the monochrome engine: halftone tiles of grey levels, the
// raster operation reduced against the brush, fills and strokes through the
// core's scan converter into band commands (tall shapes as one row-run
// command a band, inverting strokes painting each pixel once, white painting
// only where lists exist), and allocation failures swept through a page.
// Pages are read back and painted by the transcript reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/mono/halftone.h"
#include "engine/mono/mono_frame.h"
#include "engine/mono/mono_paint.h"
#include "engine/mono/rop_polarity.h"
#include "tools/streamdump/mono_raster.h"
#include "tools/streamdump/mono_transcript.h"
#include "engine/mono/tests/mono_page.h"

using namespace zvmono;
using zvmono_test::Page;

namespace {

// ------------------------------------------------------------ tiles

int TileBit(const TileBitmap& t, int x, int y) { return (t.bits[y * t.rowBytes + x / 8] >> (7 - x % 8)) & 1; }

TEST(Halftone, GreyTilesFollowTheInkRuleWhateverTheMatrix) {
  struct Case {
    uint16_t w, h;
    int32_t widthBits;
  } cases[] = {{4, 4, 32}, {6, 3, 96}, {48, 2, 96}, {8, 8, 32}};
  immd::Heap heap;
  for (const Case& c : cases) {
    std::vector<uint8_t> cells(static_cast<size_t>(c.w) * c.h);
    for (size_t i = 0; i < cells.size(); ++i) cells[i] = static_cast<uint8_t>(i * 53 % 256);
    cells[0] = 255;  // a threshold of 255 still gives no ink for grey 255
    cells[1] = 0;
    const ThresholdMatrix m{c.w, c.h, cells.data()};
    for (int grey : {0, 1, 100, 254, 255}) {
      TileBitmap* t = makeGreyTile(heap, static_cast<uint8_t>(grey), m);
      ASSERT_NE(t, nullptr);
      EXPECT_EQ(t->widthBits, c.widthBits);
      EXPECT_EQ(t->rowBytes, c.widthBits / 8);
      EXPECT_EQ(t->rows, c.h);
      EXPECT_EQ(t->kind, 255);
      for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < t->widthBits; ++x) {
          const int th = cells[static_cast<size_t>(y * c.w + x % c.w)];
          const int want = grey == 0 ? 1 : grey == 255 ? 0 : th >= grey;
          ASSERT_EQ(TileBit(*t, x, y), want) << c.w << " grey " << grey << " at " << x << "," << y;
        }
      freeTile(heap, t);
    }
  }
}

TEST(Halftone, TwoPlaneTilesCountTheThresholdsOfACell) {
  immd::Heap heap;
  // 12 bytes across: 4 cells of three thresholds; 32-bit tiles.
  uint8_t cells[12 * 2];
  for (int i = 0; i < 24; ++i) cells[i] = static_cast<uint8_t>(i * 11);
  const ThresholdMatrix m{12, 2, cells};
  for (int grey : {0, 50, 120, 255}) {
    TileBitmap2* t = makeGreyTile2(heap, static_cast<uint8_t>(grey), m);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->widthBits, 32);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 32; ++x) {
        const uint8_t* cell = cells + y * 12 + 3 * (x % 4);
        const int n = grey == 0 ? 3 : grey == 255 ? 0 : (cell[0] >= grey) + (cell[1] >= grey) + (cell[2] >= grey);
        const int b0 = (t->bits[y * 4 + x / 8] >> (7 - x % 8)) & 1, b1 = (t->bits2[y * 4 + x / 8] >> (7 - x % 8)) & 1;
        ASSERT_EQ(b0 + 2 * b1, n) << grey << " " << x << "," << y;
      }
    freeTile(heap, t);
  }
}

TEST(Halftone, TileMakersFailCleanly) {
  immd::Heap heap;
  uint8_t cells[16] = {};
  const ThresholdMatrix m{4, 4, cells};
  for (int64_t n = 0; n < 3; ++n) {
    heap.FailAfter(n);
    TileBitmap* t = makeGreyTile(heap, 7, m);
    TileBitmap2* t2 = makeGreyTile2(heap, 7, ThresholdMatrix{12, 1, cells});
    heap.FailAfter(-1);
    if (n < 2) { EXPECT_EQ(t, nullptr); }
    if (n < 3) { EXPECT_EQ(t2, nullptr); }
    freeTile(heap, t);
    freeTile(heap, t2);
  }
}

TEST(Brush, RopReducedAgainstTheBrush) {
  struct Row {
    uint8_t code;
    uint32_t tileClass;
    bool source;
    uint8_t want;
  } rows[] = {
      {0xF0, kTileNoInk, false, 0x00},  {0xF0, kTileAllInk, false, 0xFF}, {0xF0, kTileMixed, false, 0xF0},
      {0xCC, kTileMixed, false, 0x00},  {0xEE, kTileMixed, false, 0xAA},  {0xCC, kTileMixed, true, 0xCC},
      {0x5A, kTileAllInk, false, 0x55}, {0xB8, kTileNoInk, true, 0x88},
  };
  for (const Row& r : rows) EXPECT_EQ(reduceRop(r.code, r.tileClass, r.source), r.want) << int(r.code);
}

// --------------------------------------------------------- the engine

TEST(Drawing, SameGreyTwiceMakesAndRegistersItsTileOnce) {
  Page p(256, 128, 64, 64);
  p.Open();
  p.Rop(0xF0);
  p.Grey(100);
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(immd::IMMDRectPath(10 + 50 * i, 10, 20, 80, p.e), 0);
    ASSERT_EQ(MonoFill(1, p.e), 0);
  }
  // One 32 x 4 tile: 16 bytes and its 8-byte head.
  EXPECT_EQ(MonoStateOf(p.e)->output->pendingPatternBytes(), 24u);
  EXPECT_NE(MonoStateOf(p.e)->cache->levelTile(100), nullptr);
  EXPECT_EQ(p.Close(), 0);
}

TEST(Drawing, WhitePaintingReachesOnlyBandsWithLists) {
  Page p(256, 256, 64, 64);
  p.Open();
  // White (ink-polarity 0x00) on an untouched page: nothing at all.
  p.Rop(0x00);
  ASSERT_EQ(immd::IMMDRectPath(0, 0, 256, 256, p.e), 0);
  ASSERT_EQ(MonoFill(1, p.e), 0);
  // 0xF0 with a white brush too.
  p.Rop(0xF0);
  p.Grey(255);
  ASSERT_EQ(immd::IMMDRectPath(0, 0, 256, 256, p.e), 0);
  ASSERT_EQ(MonoFill(1, p.e), 0);
  EXPECT_FALSE(pageTouched(p.e));
  // Ink in band 1, then white over the whole page: only band 1 gets it.
  p.Grey(0);
  ASSERT_EQ(immd::IMMDRectPath(10, 70, 100, 20, p.e), 0);
  ASSERT_EQ(MonoFill(1, p.e), 0);
  p.Grey(255);
  ASSERT_EQ(immd::IMMDRectPath(0, 0, 256, 256, p.e), 0);
  ASSERT_EQ(MonoFill(1, p.e), 0);
  for (int b : {0, 2, 3}) EXPECT_EQ(p.List(b), nullptr) << b;
  ASSERT_NE(p.List(1), nullptr);
  EXPECT_EQ(p.Close(), 0);
  std::string error;
  auto pages = p.Read(&error);
  ASSERT_EQ(pages.size(), 1u) << error;
  for (uint8_t v : pages[0].levels) ASSERT_EQ(v, 0);  // the white fill covered the black one
}

TEST(Drawing, FillRulesAndSealedPaths) {
  Page p(128, 64, 64, 64);
  p.Open();
  p.Rop(0xF0);
  ASSERT_EQ(immd::IMMDRectPath(0, 0, 10, 10, p.e), 0);
  EXPECT_EQ(MonoFill(2, p.e), IMMD_BAD_ARGUMENT);
  // A sealed path stays for the next paint.
  ASSERT_EQ(immd::IMMDSealedPath(p.e), 0);
  ASSERT_EQ(MonoFill(1, p.e), 0);
  const size_t after = p.List(0)->commandCount();
  p.Rop(0x5A);
  ASSERT_EQ(MonoFill(0, p.e), 0);
  EXPECT_GT(p.List(0)->commandCount(), after);
  // Now consumed.
  ASSERT_EQ(MonoFill(0, p.e), 0);
  EXPECT_EQ(p.Close(), 0);
  std::string error;
  auto pages = p.Read(&error);
  ASSERT_EQ(pages.size(), 1u) << error;
  // Black, then its XOR: paper again.
  for (uint8_t v : pages[0].levels) ASSERT_EQ(v, 0);
}

// A trapezoid of 300 rows whose sides both move, starting at a band top.
void Triangle(ImmdEngine* e, int top) {
  const int32_t pts[6] = {220, top, 400, top + 300, 20, top + 300};
  ASSERT_EQ(immd::IMMDMoveTo(200, top, e), 0);
  ASSERT_EQ(immd::IMMDLinesTo(pts, 3, e), 0);
}

std::vector<uint8_t> Draw(int bandHeight, uint32_t memory, int planeMode, std::vector<std::vector<int>>* ops,
                          std::string* error) {
  Page p(420, 400, bandHeight, memory, planeMode);
  p.Open();
  p.Rop(0xF0);
  p.Grey(planeMode ? 120 : 0);
  Triangle(p.e, 0);
  EXPECT_EQ(MonoFill(1, p.e), 0);
  if (ops) {
    ops->clear();
    for (int b = 0; b < 400 / bandHeight; ++b) ops->push_back(p.Opcodes(b));
  }
  EXPECT_EQ(p.Close(), 0);
  auto pages = p.Read(error);
  return pages.empty() ? std::vector<uint8_t>{} : pages[0].levels;
}

TEST(Drawing, TallTrapezoidsGoOutAsOneRowRunCommandABand) {
  std::vector<std::vector<int>> ops;
  std::string error;
  const auto page = Draw(64, 64, 0, &ops, &error);
  ASSERT_FALSE(page.empty()) << error;
  // Bands 0..3 lie wholly inside the 300 rows: each one row-run command (and
  // the select and raster operation of the first command in the band).
  for (int b = 0; b < 4; ++b) {
    int runs = 0;
    for (int op : ops[static_cast<size_t>(b)]) runs += op == kOpRowRuns;
    EXPECT_EQ(runs, 1) << b;
    for (int op : ops[static_cast<size_t>(b)]) EXPECT_TRUE(op == kOpRowRuns || op == kOpFillTile || op == kOpSetRop) << op;
  }
}

TEST(Drawing, BandsTallerThan64RowsTakeTallShapes64RowsAtATime) {
  for (int h : {65, 100, 200, 255}) {
    std::vector<std::vector<int>> ops;
    std::string error;
    const auto list = Draw(h, 64, 0, &ops, &error);
    ASSERT_FALSE(list.empty()) << h << ": " << error;
    // Band 0 in stretches of at most 64 rows: a row-run command each (a
    // stretch of one row, all its spans equal, is one rectangle).
    int stretches = 0;
    for (int op : ops[0]) stretches += op == kOpRowRuns || op == kOpRect;
    EXPECT_EQ(stretches, (h + 63) / 64) << h;
    // The raster path paints the same page.
    const auto raster = Draw(h, 0, 0, nullptr, &error);
    EXPECT_EQ(list, raster) << h << ": " << error;
    // Ink where the triangle is, at its middle row.
    EXPECT_EQ(list[static_cast<size_t>(150 * 420 + 210)], 1);
    EXPECT_EQ(list[static_cast<size_t>(150 * 420 + 5)], 0);
  }
  // Two planes as well (even band heights).
  std::string error;
  const auto a = Draw(200, 64, 1, nullptr, &error), b = Draw(200, 0, 1, nullptr, &error);
  ASSERT_FALSE(a.empty()) << error;
  EXPECT_EQ(a, b);
}

TEST(Drawing, InvertingStrokePaintsEveryPixelOnce) {
  // A wide stroke that crosses itself: painted with the inverting code it
  // must ink exactly what the plain black stroke inks (a pixel painted twice
  // would turn back to paper).
  auto run = [](uint8_t inkCode, std::string* error) {
    Page p(300, 200, 64, 64);
    p.Open();
    p.Rop(inkCode);
    p.Grey(0);
    EXPECT_EQ(immd::IMMDSetLineWidth(15, p.e), 0);
    const int32_t pts[6] = {280, 180, 280, 20, 20, 180};
    EXPECT_EQ(immd::IMMDMoveTo(20, 20, p.e), 0);
    EXPECT_EQ(immd::IMMDLinesTo(pts, 3, p.e), 0);
    EXPECT_EQ(MonoStroke(p.e), 0);
    EXPECT_EQ(p.Close(), 0);
    auto pages = p.Read(error);
    return pages.empty() ? std::vector<uint8_t>{} : pages[0].levels;
  };
  std::string error;
  const auto plain = run(0xF0, &error);
  ASSERT_FALSE(plain.empty()) << error;
  const auto inverted = run(0x5A, &error);
  ASSERT_FALSE(inverted.empty()) << error;
  EXPECT_EQ(inverted, plain);
  size_t ink = 0;
  for (uint8_t v : plain) ink += v;
  EXPECT_GT(ink, 1000u);
}

TEST(Drawing, EveryPageStartsWithListsAllowed) {
  Page p(128, 128, 64, 64);
  p.Open();
  p.Grey(0);
  p.Rop(0xF0);
  ASSERT_EQ(immd::IMMDRectPath(0, 0, 10, 10, p.e), 0);
  ASSERT_EQ(MonoFill(1, p.e), 0);
  p.Rop(0x00);  // white: lists may not be made
  ASSERT_EQ(immd::IMMDRectPath(0, 0, 10, 100, p.e), 0);
  ASSERT_EQ(MonoFill(1, p.e), 0);
  EXPECT_EQ(MonoStateOf(p.e)->paint.createLists, 0);
  ASSERT_EQ(p.Close(), 0);
  p.Open();
  EXPECT_EQ(MonoStateOf(p.e)->paint.createLists, 1);
  ASSERT_EQ(p.Close(), 0);
}

// A page of fills, strokes and a clip in several greys.
void Script(ImmdEngine* e, std::vector<ImmdStatus>* st) {
  auto grey = [&](uint8_t g) {
    const uint32_t rgb = g * 0x010101u;
    st->push_back(MonoSetColor(&rgb, 0, e));
  };
  st->push_back(MonoSetLogicalFunc(0xF0, e));
  grey(0);
  st->push_back(immd::IMMDRectPath(10, 10, 200, 100, e));
  st->push_back(MonoFill(1, e));
  grey(128);
  const int32_t box[4] = {50, 50, 300, 250};
  st->push_back(immd::IMMDEllipsePath(box, e));
  st->push_back(MonoFill(0, e));
  grey(200);
  st->push_back(immd::IMMDSetLineWidth(7, e));
  const int32_t pts[4] = {300, 250, 20, 240};
  st->push_back(immd::IMMDMoveTo(5, 5, e));
  st->push_back(immd::IMMDLinesTo(pts, 2, e));
  st->push_back(MonoStroke(e));
  grey(64);
  st->push_back(immd::IMMDRectPath(100, 100, 150, 100, e));
  st->push_back(immd::IMMDClip(1, 0, e));
  const int32_t box2[4] = {0, 0, 320, 260};
  st->push_back(immd::IMMDEllipsePath(box2, e));
  st->push_back(MonoFill(1, e));
}

TEST(Drawing, AllocationFailuresGiveOutOfMemoryOrTheCompletePage) {
  for (uint32_t memory : {64u, 0u}) {
    std::vector<uint8_t> reference;
    {
      Page p(320, 260, 32, memory);
      p.Open();
      std::vector<ImmdStatus> st;
      Script(p.e, &st);
      for (ImmdStatus s : st) ASSERT_EQ(s, 0);
      ASSERT_EQ(p.Close(), 0);
      std::string error;
      auto pages = p.Read(&error);
      ASSERT_EQ(pages.size(), 1u) << error;
      reference = pages[0].levels;
    }
    bool complete = false;
    for (int64_t budget = 0; !complete && budget < 2000; ++budget) {
      Page p(320, 260, 32, memory);
      p.Open();
      p.e->heap.FailAfter(budget);
      std::vector<ImmdStatus> st;
      Script(p.e, &st);
      bool failed = false;
      for (ImmdStatus s : st) {
        // (A line after a move that ran out of memory has no current point.)
        EXPECT_TRUE(s == 0 || s == IMMD_NO_MEMORY || s == IMMD_NO_CURRENT_POINT) << budget << ": " << s;
        failed = failed || s;
      }
      const ImmdStatus closed = p.Close();
      EXPECT_TRUE(closed == 0 || closed == IMMD_NO_MEMORY) << budget;
      p.e->heap.FailAfter(-1);
      std::string error;
      auto pages = p.Read(&error);
      ASSERT_EQ(pages.size(), 1u) << "budget " << budget << ": " << error;
      if (!failed && closed == 0) {
        // Every call succeeded: nothing may be missing.
        EXPECT_EQ(pages[0].levels, reference) << "memory " << memory << " budget " << budget;
        complete = true;
      }
    }
    EXPECT_TRUE(complete) << memory;
  }
}

uint64_t Fnv(const std::vector<uint8_t>& b) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t v : b) h = (h ^ v) * 1099511628211ull;
  return h;
}

// The transcripts of a drawn page are the same bytes in the 32-bit and the
// 64-bit builds (the values below were taken from the 64-bit build).
TEST(Drawing, TranscriptsAreTheSameInEveryBuild) {
  struct Case {
    uint32_t memory;
    int32_t planeMode;
    uint64_t want;
  } cases[] = {{64, 0, 0x585fab310d82845full},
               {0, 0, 0x6d0cc0694da14338ull},
               {64, 1, 0x7176838464b587d1ull},
               {0, 1, 0x29b5f3731cf0e56eull}};
  for (const Case& c : cases) {
    Page p(320, 260, 32, c.memory, c.planeMode);
    p.Open();
    std::vector<ImmdStatus> st;
    Script(p.e, &st);
    ASSERT_EQ(p.Close(), 0);
    EXPECT_EQ(Fnv(p.host.out), c.want) << c.memory << " " << c.planeMode;
  }
}

}  // namespace
