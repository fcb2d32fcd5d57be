// Band commands, run batching, raster operations and band output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/band_commands.h"
#include "engine/core/batching.h"
#include "engine/core/engine.h"
#include "engine/core/immd.h"
#include "engine/core/scan.h"
#include "engine/core/internal.h"
#include "engine/core/layer.h"
#include "engine/core/output.h"
#include "engine/core/rop.h"
#include "engine/host/band_renderer.h"

using namespace immd;

namespace {

// ------------------------------------------------------------ ids and sizes

TEST(ImmdCommands, IdsAndSizes) {
  Heap h;
  HorizontalRunBuffer* shortRuns = static_cast<HorizontalRunBuffer*>(h.Alloc(sizeof(HorizontalRunBuffer)));
  shortRuns->count = 64;
  shortRuns->shortFlag = -1;
  HorizontalRunBuffer* longRuns = static_cast<HorizontalRunBuffer*>(h.Alloc(sizeof(HorizontalRunBuffer)));
  longRuns->count = 3;
  CLsetCommand lsetShort(true, 64, shortRuns), lsetLong(false, 3, longRuns);
  lsetShort.heap = lsetLong.heap = &h;
  CCMPLsetCommand cmpl3(0, -5, nullptr), cmpl4(0, 5, nullptr);
  CVsetCommand vset(5, nullptr);
  CRectsetCommand rectset(3, nullptr);
  CRectangleCommand rshort, rlong;
  rshort.shortForm = true;
  struct Case {
    const CBandCommand& c;
    int id, size;
  } cases[] = {
      {CColorCommand(169, 0), 169, 4},       {CColorCommand(186, 0), 186, 8},
      {CColorCommand(166, 0), 166, 4},       {CColorCommand(184, 0), 184, 8},
      {CPutPatternCommand(300, 1), 163, 8},  {CPutPatternCommand(255, 1), 163, 4},
      {lsetShort, 141, 260},                 {lsetLong, 132, 24},
      {cmpl3, 157, 20},                      {cmpl4, 148, 24},
      {vset, 139, 24},                       {rectset, 142, 24},
      {rshort, 149, 4},                      {rlong, 133, 8},
      {CLogicalFuncCommand(0xF0), 160, 4},   {CBackgroundCommand(-1, 0), 165, 4},
      {CPutIndexColorCommand(3), 171, 4},    {CAlphaBlendTableCommand(false, DefaultBlendDesc()), 189, 8},
      {CAlphaBlendTableCommand(true, DefaultBlendDesc()), 190, 8},
      {CBitPhaseCommand(3), 180, 4},         {CScalePhaseCommand(1, 2), 181, 12},
      {CClearPatternCommand(), 164, 4},      {CBandEndCommand(), 135, 4},
      {CCodeSeparatorCommand(), 208, 0},     {CAlphaBlendCommand(1), 187, 4},
      {CConstAlphaBlendCommand(9), 188, 4},  {CTerminationCommand(), 255, 0},
      {CPageSpaceCommand(), 174, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.c.Id(), c.id);
    EXPECT_EQ(c.c.Size(), c.size) << c.id;
  }
}

TEST(ImmdCommands, RectangleMergingAndForms) {
  Heap h;
  BandCommandList* l = CreateCommandList(h, 2, 0, 0);
  ASSERT_EQ(BuildRectangle(h, l, 0, 10, 20, 10, 64, 0), 0);
  ASSERT_EQ(BuildRectangle(h, l, 10, 10, 20, 10, 64, 0), 0);
  ASSERT_EQ(l->Count(), 1u);
  auto* r = static_cast<CRectangleCommand*>(l->At(0));
  EXPECT_EQ(r->row, 0);
  EXPECT_EQ(r->rows, 20);
  ASSERT_EQ(BuildRectangle(h, l, 0, 40, 5, 20, 64, 0), 0);  // same rows, not touching
  EXPECT_EQ(l->Count(), 2u);
  ASSERT_EQ(BuildRectangle(h, l, 0, 45, 5, 20, 64, 0), 0);  // touching on the right
  EXPECT_EQ(l->Count(), 2u);
  EXPECT_EQ(static_cast<CRectangleCommand*>(l->At(1))->width, 10);
  ASSERT_EQ(BuildRectangle(h, l, 2, 41, 3, 4, 64, 0), 0);  // covered
  EXPECT_EQ(l->Count(), 2u);
  ASSERT_EQ(BuildRectangle(h, l, 0, 30, 40, 30, 64, 0), 0);  // covers the last one
  EXPECT_EQ(l->Count(), 2u);
  EXPECT_EQ(static_cast<CRectangleCommand*>(l->At(1))->x, 30);
  EXPECT_EQ(static_cast<CRectangleCommand*>(l->At(1))->width, 40);
  // Another command ends merging.
  ASSERT_EQ(BuildLogicalFunc(h, l, 0x66), 0);
  ASSERT_EQ(BuildRectangle(h, l, 30, 30, 40, 5, 64, 0), 0);
  EXPECT_EQ(l->Count(), 4u);
  EXPECT_EQ(l->byteTotal, 8u * 3 + 4);
  DeleteCommandList(h, l);

  struct Form {
    uint16_t width, rows;
    uint32_t options;
    int id;
  } forms[] = {{200, 64, IMMD_OPT_SHORT_RECTANGLE, 149}, {300, 64, IMMD_OPT_SHORT_RECTANGLE, 133},
               {200, 63, IMMD_OPT_SHORT_RECTANGLE, 133}, {200, 64, 0, 133}};
  for (const Form& f : forms) {
    BandCommandList* fl = CreateCommandList(h, 2, 0, 0);
    ASSERT_EQ(BuildRectangle(h, fl, 0, 0, f.width, f.rows, 64, f.options), 0);
    EXPECT_EQ(fl->At(0)->Id(), f.id) << f.width << "x" << f.rows;
    DeleteCommandList(h, fl);
  }
  // Short forms extend to the right and the left within 255 pixels.
  BandCommandList* sl = CreateCommandList(h, 2, 0, 0);
  ASSERT_EQ(BuildRectangle(h, sl, 0, 100, 50, 64, 64, IMMD_OPT_SHORT_RECTANGLE), 0);
  ASSERT_EQ(BuildRectangle(h, sl, 0, 150, 50, 64, 64, IMMD_OPT_SHORT_RECTANGLE), 0);
  ASSERT_EQ(BuildRectangle(h, sl, 0, 60, 40, 64, 64, IMMD_OPT_SHORT_RECTANGLE), 0);
  EXPECT_EQ(sl->Count(), 1u);
  EXPECT_EQ(static_cast<CRectangleCommand*>(sl->At(0))->x, 60);
  EXPECT_EQ(static_cast<CRectangleCommand*>(sl->At(0))->width, 140);
  ASSERT_EQ(BuildRectangle(h, sl, 0, 200, 200, 64, 64, IMMD_OPT_SHORT_RECTANGLE), 0);  // would pass 255
  EXPECT_EQ(sl->Count(), 2u);
  DeleteCommandList(h, sl);
}

// ------------------------------------------------------- raster operations

TEST(ImmdRop, ColourBytesFollowTheTruthTable) {
  struct Named {
    uint8_t code;
    uint32_t (*f)(uint32_t s, uint32_t p, uint32_t d);
  } named[] = {
      {0xCC, [](uint32_t s, uint32_t, uint32_t) { return s; }},
      {0xF0, [](uint32_t, uint32_t p, uint32_t) { return p; }},
      {0x66, [](uint32_t s, uint32_t, uint32_t d) { return s ^ d; }},
      {0x88, [](uint32_t s, uint32_t, uint32_t d) { return s & d; }},
      {0xEE, [](uint32_t s, uint32_t, uint32_t d) { return s | d; }},
      {0x5A, [](uint32_t, uint32_t p, uint32_t d) { return p ^ d; }},
      {0xA0, [](uint32_t, uint32_t p, uint32_t d) { return p & d; }},
      {0x55, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
      {0x33, [](uint32_t s, uint32_t, uint32_t) { return ~s; }},
      {0xA8, [](uint32_t s, uint32_t p, uint32_t d) { return (s | p) & d; }},
      {0xB8, [](uint32_t s, uint32_t p, uint32_t d) { return (s & d) | (p & ~s); }},
  };
  const uint32_t S = 0xAB123456, P = 0xCD6789AB, D = 0x07F0F0F0, A = 0x09000000;
  for (const Named& n : named) {
    EXPECT_EQ(ropTable8[n.code](0x56, 0xAB, 0xF0), static_cast<uint8_t>(n.f(0x56, 0xAB, 0xF0))) << int(n.code);
    EXPECT_EQ(ropTable32[n.code](S, P, D, A) & 0xFFFFFF, n.f(S, P, D) & 0xFFFFFF) << int(n.code);
  }
  EXPECT_EQ(ropTable8[0](1, 2, 3), 0);
  EXPECT_EQ(ropTable8[0xFF](1, 2, 3), 255);
}

TEST(ImmdRop, AttributeByteExceptions) {
  const uint32_t A = 0x05000000, D = 0x07123456;
  EXPECT_EQ(ropTable32[0xAA](0xFF000000u, 0xFF000000u, D, A), D);
  EXPECT_EQ(ropTable32[0x00](0, 0, D, A), 0x05000000u);
  EXPECT_EQ(ropTable32[0xFF](0, 0, D, A), 0x05FFFFFFu);
  EXPECT_EQ(ropTable32[0x88](0x00FFFFFF, 0, D, A), D);
  EXPECT_EQ(ropTable32[0x88](0x00FFFFFE, 0, D, A), (0xFFFFFEu & D & 0xFFFFFF) | A);
  EXPECT_EQ(ropTable32[0x5A](0, 0x00FF00FF, D, A), (D ^ 0xFF00FF));
  EXPECT_EQ(ropTable32[0x1A](0x123456, 0x000000, D, A) >> 24, 0x05u);
  EXPECT_EQ(ropTable32[0xCC](0x77ABCDEF, 0, D, A), 0x05ABCDEFu);  // S's top byte never reaches the result
  EXPECT_EQ(ropTable32[0xF0](0, 0x77ABCDEF, D, A), 0x05ABCDEFu);
  // Exactly 28 codes ever keep the destination's attribute byte.
  const uint32_t operands[] = {0x000000, 0xFFFFFF, 0x123456};
  int keeping = 0;
  for (int c = 0; c < 256; ++c) {
    bool keeps = false;
    for (uint32_t s : operands)
      for (uint32_t p : operands) keeps |= (ropTable32[c](s, p, D, A) >> 24) == 0x07;
    keeping += keeps;
  }
  EXPECT_EQ(keeping, 28);
}

// Every entry of both tables against the truth table of its code, with the
// attribute byte kept from D exactly for the 28 listed cases: six codes
// always, the others only while their tested operand is plain black or white.
TEST(ImmdRop, EveryEntryAgainstItsTruthTable) {
  struct Keep {
    uint8_t code;
    char operand;  // 'A' always, 'P' or 'S'
    uint32_t value;
  };
  std::vector<Keep> keeps;
  for (uint8_t c : {0x55, 0x5A, 0x66, 0x99, 0xA5, 0xAA}) keeps.push_back({c, 'A', 0});
  for (uint8_t c : {0x05, 0xF5, 0x0A, 0xFA}) keeps.push_back({c, 'P', 0x000000});
  for (uint8_t c : {0x50, 0x5F, 0xA0, 0xAF}) keeps.push_back({c, 'P', 0xFFFFFF});
  for (uint8_t c : {0x11, 0x15, 0x1D, 0xDD, 0x22, 0xE2, 0xEA, 0xEE}) keeps.push_back({c, 'S', 0x000000});
  for (uint8_t c : {0x44, 0x47, 0x77, 0x88, 0xB8, 0xBB}) keeps.push_back({c, 'S', 0xFFFFFF});
  ASSERT_EQ(keeps.size(), 28u);
  auto truth = [](uint32_t code, uint32_t s, uint32_t p, uint32_t d) {
    uint32_t r = 0;
    for (int bit = 0; bit < 24; ++bit) {
      const uint32_t idx = (((p >> bit) & 1) << 2) | (((s >> bit) & 1) << 1) | ((d >> bit) & 1);
      r |= ((code >> idx) & 1) << bit;
    }
    return r;
  };
  const uint32_t operands[] = {0x000000, 0xFFFFFF, 0x123456, 0xFF00FF};
  const uint32_t D = 0x07A5C3E1, A = 0x05000000;
  for (uint32_t code = 0; code < 256; ++code) {
    for (uint32_t S : operands) {
      for (uint32_t P : operands) {
        bool keepD = false;
        for (const Keep& k : keeps)
          if (k.code == code)
            keepD |= k.operand == 'A' || (k.operand == 'P' && P == k.value) || (k.operand == 'S' && S == k.value);
        const uint32_t want = truth(code, S, P, D) | (keepD ? (D & 0xFF000000u) : A);
        // The top bytes of S and P never reach the result.
        EXPECT_EQ(ropTable32[code](S | 0xEE000000u, P | 0x99000000u, D, A), want)
            << std::hex << "code " << code << " S " << S << " P " << P;
        const uint8_t want8 = static_cast<uint8_t>(truth(code, S & 0xFF, P & 0xFF, D & 0xFF));
        EXPECT_EQ(ropTable8[code](static_cast<uint8_t>(S), static_cast<uint8_t>(P), static_cast<uint8_t>(D)), want8)
            << std::hex << "code " << code;
      }
    }
  }
}

TEST(ImmdRop, PaintRopFolding) {
  struct Case {
    uint32_t rop;
    int32_t cls;
    int16_t source;
    uint32_t effective;
  } cases[] = {{0xA8, 2, 0, 0xA0}, {0xA8, 0, 0, 0x00}, {0xA8, 1, 0, 0xAA}, {0xCC, 2, 0, 0x00},
               {0xCC, 2, 1, 0xCC}, {0xF0, 0, 0, 0x00}, {0xF0, 1, 0, 0xFF}, {0x5A, 2, 0, 0x5A}};
  for (const Case& c : cases) {
    ImmdPaintContext pc{};
    pc.colorClass = c.cls;
    setPaintRop(c.rop, &pc, c.source);
    EXPECT_EQ(pc.rop, c.effective) << std::hex << c.rop << " class " << c.cls;
    EXPECT_EQ(pc.requestedRop, c.rop);
  }
}

TEST(ImmdRop, PaintColourClasses) {
  struct Case {
    uint8_t format;
    int16_t mode;
    uint32_t c1, c2;
    uint8_t alpha;
    int32_t cls;
  } cases[] = {
      {1, 0, 0x000000, 0x123456, 0, 0}, {1, 0, 0xFFFFFF, 0x000000, 0, 1}, {1, 1, 0x000000, 0xFFFFFF, 0, 2},
      {1, 1, 0xFFFFFF, 0xFFFFFF, 0, 1}, {1, 0, 0x000000, 0, 1, 2},        {1, 0, 0x0000FF, 0, 0, 2},
      {0, 1, 0x000000, 0, 0, 2},        {24, 1, 0, 0, 0, 7},
  };
  for (const Case& c : cases) {
    ImmdGState g{};
    uint8_t bits[4] = {};
    g.tile = ImmdImageRecord{c.format ? bits : nullptr, 32, 4, 4, c.format};
    g.patternMode = c.mode;
    g.color1 = c.c1;
    g.color2 = c.c2;
    g.tileColorClass = 7;
    ImmdPaintContext pc{};
    pc.alphaMode = c.alpha;
    setPaintColor(g, &pc);
    EXPECT_EQ(pc.colorClass, c.cls) << int(c.format) << " " << std::hex << c.c1;
    EXPECT_EQ(pc.tileHeight, 4);
  }
}

// ----------------------------------------------------------- page fixtures

struct Band {
  uint16_t kind, number;
  std::vector<uint32_t> pixels;
  int32_t box[4];
};

struct Collector {
  std::vector<Band> bands;
  int failAt = -1;
  static int32_t Callback(uint16_t kind, uint16_t number, void* bits, uint32_t length, void* user, int32_t* box) {
    auto* c = static_cast<Collector*>(user);
    Band b{kind, number, {}, {box[0], box[1], box[2], box[3]}};
    b.pixels.assign(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + length / 4);
    c->bands.push_back(b);
    return static_cast<int>(c->bands.size()) - 1 == c->failAt ? IMMD_HOST_FAILURE : 0;
  }
};

struct Page {
  Collector host;
  ImmdInitInfo info{};
  ImmdPageGeometry geom{};
  ImmdEngine* e = nullptr;
  Page(int32_t width, int32_t height, int32_t band, uint32_t options = 0, int32_t outputMode = 0) {
    info.callback = Collector::Callback;
    info.userData = &host;
    info.optionFlags = options;
    info.outputMode = outputMode;
    geom = {width - 1, height - 1, band};
    e = CreateEngine(&info, &geom, &zvband::kBandKernels);
  }
  ~Page() {
    if (e) IMMDEnd(e);
  }
  ImmdPaintContext* pc() { return &e->page->ctx; }
  // Prepares a fill in the colour given with the ROP given.
  void Paint(uint32_t color, uint32_t rop) {
    ImmdGState& g = *e->page->top;
    g.color1 = color;
    pc()->createLists = 1;
    setPaintForFill(g, pc(), rop);
  }
  std::vector<int> Ids(int band) {
    std::vector<int> ids;
    CBandRecord* r = e->bands->GetRecord(band);
    if (r->list) r->list->ForEach([&](CBandCommand* c) { ids.push_back(c->Id()); });
    return ids;
  }
};

TEST(ImmdBatching, HorizontalRunsBecomeRectanglesAndLsets) {
  Page p(400, 128, 64, IMMD_OPT_COMPACT_FORMS);
  ASSERT_EQ(IMMDNewPage(2, p.e), 0);
  p.Paint(0x0000FF, 0xF0);
  ASSERT_EQ(addHorizontalRun(5, 9, 3, p.pc()), 0);
  ASSERT_EQ(finishPaint(p.pc()), 0);
  EXPECT_EQ(p.Ids(0), (std::vector<int>{160, 168, 133}));
  // 65 runs: the 65th flushes an Lset of 64 and starts a new buffer.
  for (int i = 0; i < 65; ++i) ASSERT_EQ(addHorizontalRun(0, 99, 64 + i % 64, p.pc()), 0);
  EXPECT_EQ(p.Ids(1).back(), 141);
  EXPECT_EQ(p.e->bands->GetRecord(1)->hruns->count, 1);
  ASSERT_EQ(finishPaint(p.pc()), 0);
  EXPECT_EQ(p.Ids(1), (std::vector<int>{160, 168, 141, 133}));
  // A long run turns the buffer to long runs.
  for (int i = 0; i < 10; ++i) ASSERT_EQ(addHorizontalRun(0, 99, i, p.pc()), 0);
  ASSERT_EQ(addHorizontalRun(0, 299, 20, p.pc()), 0);
  ASSERT_EQ(finishPaint(p.pc()), 0);
  EXPECT_EQ(p.Ids(0).back(), 132);
  EXPECT_EQ(IMMDDisposePage(p.e), 0);
}

TEST(ImmdBatching, RowRectanglesPackIntoRunSets) {
  Page p(400, 128, 64, IMMD_OPT_COMPACT_FORMS | IMMD_OPT_RECTSET_SPANS);
  ASSERT_EQ(IMMDNewPage(2, p.e), 0);
  p.Paint(0, 0xF0);
  // Five one-row rectangles on consecutive rows: one CMPLset of five entries.
  for (int y = 3; y <= 7; ++y) ASSERT_EQ(addRowRectangle(10 + y, 50 + y, y, p.pc()), 0);
  // Two more rows stay rectangles: a Rectset of two.
  ASSERT_EQ(addRowRectangle(100, 110, 20, p.pc()), 0);
  ASSERT_EQ(addRowRectangle(120, 130, 21, p.pc()), 0);
  ASSERT_EQ(finishPaint(p.pc()), 0);
  EXPECT_EQ(p.Ids(0), (std::vector<int>{160, 157, 142}));
  auto* run = static_cast<CCMPLsetCommand*>(p.e->bands->GetRecord(0)->list->At(1));
  EXPECT_EQ(run->Entries(), 5u);
  EXPECT_EQ(run->firstRow, 3);
  EXPECT_EQ(run->entries[4].x, 17);
  EXPECT_EQ(run->entries[4].length, 41);
  // Equal spans on following rows grow one entry: a single rectangle.
  for (int y = 64; y < 100; ++y) ASSERT_EQ(addRowRectangle(10, 20, y, p.pc()), 0);
  ASSERT_EQ(finishPaint(p.pc()), 0);
  EXPECT_EQ(p.Ids(1).back(), 133);
  // addBandRun absorbs touching rows.
  ASSERT_EQ(addBandRun(0, 9, 0, 5, 1, p.pc()), 0);
  ASSERT_EQ(addBandRun(0, 9, 6, 6, 1, p.pc()), 0);
  EXPECT_EQ(p.e->bands->GetRecord(1)->rects->count, 1);
  EXPECT_EQ(p.e->bands->GetRecord(1)->rects->rects[0].y1, 6);
  EXPECT_EQ(IMMDDisposePage(p.e), 0);
}

TEST(ImmdBatching, VerticalRunsSplitAtBandsAndMerge) {
  Page p(400, 256, 64);
  ASSERT_EQ(IMMDNewPage(2, p.e), 0);
  p.Paint(0, 0xF0);
  ASSERT_EQ(addVerticalRun(7, 60, 70, p.pc()), 0);
  const VerticalRunBuffer* b0 = p.e->bands->GetRecord(0)->vruns;
  const VerticalRunBuffer* b1 = p.e->bands->GetRecord(1)->vruns;
  ASSERT_TRUE(b0 && b1);
  EXPECT_EQ(b0->runs[0].firstRow, 60);
  EXPECT_EQ(b0->runs[0].rows, 4);
  EXPECT_EQ(b1->runs[0].firstRow, 0);
  EXPECT_EQ(b1->runs[0].rows, 7);
  ASSERT_EQ(finishPaint(p.pc()), 0);
  // Three neighbouring equal runs become one rectangle three pixels wide.
  for (int x : {10, 11, 12}) ASSERT_EQ(addVerticalRun(x, 130, 140, p.pc()), 0);
  ASSERT_EQ(addVerticalRun(50, 130, 140, p.pc()), 0);
  ASSERT_EQ(addVerticalRun(60, 131, 140, p.pc()), 0);
  ASSERT_EQ(finishPaint(p.pc()), 0);
  const std::vector<int> ids = p.Ids(2);
  ASSERT_GE(ids.size(), 2u);
  EXPECT_EQ(ids[ids.size() - 2], 133);
  EXPECT_EQ(ids.back(), 139);
  auto* r = static_cast<CRectangleCommand*>(p.e->bands->GetRecord(2)->list->At(static_cast<uint32_t>(ids.size() - 2)));
  EXPECT_EQ(r->x, 10);
  EXPECT_EQ(r->width, 3);
  EXPECT_EQ(r->rows, 11);
  EXPECT_EQ(IMMDDisposePage(p.e), 0);
}

// The create-lists flag: while it is 0 the sinks drop what falls into a band
// without a list; the row sinks make lists for any non-zero value, the column
// and rectangle sinks only for the value 1. A band that has a list always
// takes the runs.
TEST(ImmdBatching, CreateListsFlag) {
  struct Case {
    int sink;  // 0 horizontal run, 1 row rectangle, 2 band run, 3 vertical run, 4 paint rectangle
    int32_t flag;
    bool made;
  } cases[] = {
      {0, 0, false}, {0, 1, true}, {0, 2, true},  {1, 0, false}, {1, 2, true},  {2, 0, false},
      {2, 2, true},  {3, 0, false}, {3, 1, true}, {3, 2, false}, {4, 0, false}, {4, 1, true}, {4, 2, false},
  };
  for (const Case& c : cases) {
    for (int listBefore = 0; listBefore < 2; ++listBefore) {
      Page p(100, 128, 64);
      ASSERT_EQ(IMMDNewPage(2, p.e), 0);
      p.Paint(0x000000, 0xF0);
      if (listBefore) {
        ASSERT_EQ(p.e->bands->GetRecord(1)->CreateList(p.e->heap, 1, p.pc()), 0);
      }
      p.pc()->createLists = c.flag;
      ImmdStatus st = 0;
      switch (c.sink) {
        case 0: st = addHorizontalRun(1, 9, 70, p.pc()); break;
        case 1: st = addRowRectangle(1, 9, 70, p.pc()); break;
        case 2: st = addBandRun(1, 9, 6, 8, 1, p.pc()); break;
        case 3: st = addVerticalRun(5, 66, 70, p.pc()); break;
        default: st = addPaintRectangle(1, 9, 66, 70, p.pc()); break;
      }
      ASSERT_EQ(st, 0);
      ASSERT_EQ(finishPaint(p.pc()), 0);
      const CBandRecord* r = p.e->bands->GetRecord(1);
      const bool drawn = r->list && r->list->hasDrawing;
      EXPECT_EQ(drawn, c.made || listBefore) << "sink " << c.sink << " flag " << c.flag << " list " << listBefore;
      EXPECT_EQ(p.e->bands->GetRecord(0)->list, nullptr);
      EXPECT_EQ(IMMDDisposePage(p.e), 0);
    }
  }
}

// Bands taller than the 64-entry buffers: every buffer flushes when full.
TEST(ImmdBatching, TallBandsNeverOverflowTheBuffers) {
  Page p(600, 400, 200);
  ASSERT_EQ(IMMDNewPage(9, p.e), 0);
  p.Paint(0x00FF00, 0xF0);
  for (int y = 0; y < 200; ++y) {
    ASSERT_EQ(addHorizontalRun(y, y + 10, y, p.pc()), 0);
    ASSERT_EQ(addHorizontalRun(300, 310, y, p.pc()), 0);
    ASSERT_EQ(addVerticalRun(400 + y, 0, 199, p.pc()), 0);
    ASSERT_EQ(addBandRun(500, 500 + y % 50, y, y, 0, p.pc()), 0);
  }
  ASSERT_EQ(finishPaint(p.pc()), 0);
  EXPECT_EQ(IMMDClosePage(p.e), 0);
  ASSERT_EQ(p.host.bands.size(), 1u);
  const Band& b = p.host.bands[0];
  const int32_t rowWords = 600;
  EXPECT_EQ(b.pixels[199 * rowWords + 199] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(b.pixels[199 * rowWords + 209] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(b.pixels[199 * rowWords + 210] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(b.pixels[199 * rowWords + 310] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(b.pixels[150 * rowWords + 549] & 0xFFFFFF, 0x00FF00u);
  EXPECT_EQ(b.pixels[0 * rowWords + 599] & 0xFFFFFF, 0x00FF00u);
}

// A batch of runs gives the bands exactly what the same runs one call at a
// time give: runs going back and forth between bands, more than a buffer
// holds in one band, a long run among short ones, and runs the sink passes
// over (empty, above the page, below the last band, in a band the
// create-lists rule leaves without a list), a band whose buffer a flush
// left empty and that a long run begins again, with and without the compact
// forms. Under an inverting ROP a run lost or taken twice shows in the
// pixels.
TEST(ImmdBatching, RunsOfRowsMatchRunByRun) {
  std::vector<RowRun> runs;
  runs.push_back({0, 300, 140});
  for (int i = 0; i < 150; ++i) runs.push_back({(i * 37) % 300, (i * 37) % 300 + i % 20, (i * 13) % 64});
  for (int i = 0; i < 60; ++i) runs.push_back({i * 3, i * 3 + 1 + i % 4, i % 2 ? 5 + i : 130 + i % 60});
  runs.push_back({10, 5, 3});
  runs.push_back({0, 9, -1});
  runs.push_back({0, 9, 300});
  runs.push_back({0, 399, 70});
  for (int i = 0; i < 70; ++i) runs.push_back({i, i + 30, 64 + (i * 7) % 64});
  for (const uint32_t options : {static_cast<uint32_t>(IMMD_OPT_COMPACT_FORMS), 0u}) {
    for (int32_t createLists : {1, 0}) {
      Page one(400, 192, 64, options), batch(400, 192, 64, options);
      for (Page* p : {&one, &batch}) {
        ASSERT_EQ(IMMDNewPage(2, p->e), 0);
        p->Paint(0x0000FF, 0x5A);
        p->pc()->createLists = createLists;
        if (createLists == 0) {
          ASSERT_EQ(p->e->bands->GetRecord(1)->CreateList(p->e->heap, 1, p->pc()), 0);
        }
        // One run flushed alone leaves its band's buffer in place, empty.
        ASSERT_EQ(addHorizontalRun(20, 40, 150, p->pc()), 0);
        ASSERT_EQ(flushBandRuns(p->pc()), 0);
      }
      for (const RowRun& r : runs) ASSERT_EQ(addHorizontalRun(r.x0, r.x1, r.row, one.pc()), 0);
      ASSERT_EQ(addHorizontalRunsOfRows(runs.data(), static_cast<uint32_t>(runs.size()), batch.pc()), 0);
      for (int b = 0; b < 3; ++b) {
        const CBandRecord* r1 = one.e->bands->GetRecord(b);
        const CBandRecord* r2 = batch.e->bands->GetRecord(b);
        ASSERT_EQ(r1->hruns != nullptr, r2->hruns != nullptr) << b;
        if (r1->hruns) {
          EXPECT_EQ(r1->hruns->count, r2->hruns->count) << b;
          EXPECT_EQ(r1->hruns->shortFlag, r2->hruns->shortFlag) << b;
        }
      }
      EXPECT_EQ(one.pc()->hrunFirst, batch.pc()->hrunFirst);
      EXPECT_EQ(one.pc()->hrunLast, batch.pc()->hrunLast);
      ASSERT_EQ(finishPaint(one.pc()), 0);
      ASSERT_EQ(finishPaint(batch.pc()), 0);
      for (int b = 0; b < 3; ++b) {
        EXPECT_EQ(one.Ids(b), batch.Ids(b)) << "band " << b << " lists " << createLists << " options " << options;
      }
      EXPECT_EQ(IMMDClosePage(one.e), 0);
      EXPECT_EQ(IMMDClosePage(batch.e), 0);
      ASSERT_EQ(one.host.bands.size(), batch.host.bands.size());
      ASSERT_FALSE(one.host.bands.empty());
      for (size_t i = 0; i < one.host.bands.size(); ++i) {
        EXPECT_EQ(one.host.bands[i].number, batch.host.bands[i].number);
        EXPECT_TRUE(one.host.bands[i].pixels == batch.host.bands[i].pixels) << "band " << i << " lists " << createLists;
      }
    }
  }
}

// Rows of spans handed over as one range give the bands exactly what one
// call per row gives: rows with no span, one span or many (more than a
// buffer holds in one band), rows above the page and below the last band,
// across band boundaries, under both create-lists rules. Under an
// inverting ROP a run lost or taken twice shows in the pixels.
TEST(ImmdBatching, RowRangeMatchesRowByRow) {
  const int32_t row0 = -3, row1 = 200;
  std::vector<PixelSpan> spans;
  std::vector<uint32_t> offsets{0};
  for (int32_t row = row0; row <= row1; ++row) {
    const int n = row % 11 == 0 ? 0 : (row % 7 == 0 ? 1 : 2 + (row * 5) % 9);
    for (int k = 0; k < n; ++k) {
      const int32_t x0 = (row * 3 + k * 40) % 360;
      spans.push_back({x0, x0 + (row + k) % 25});
    }
    offsets.push_back(static_cast<uint32_t>(spans.size()));
  }
  for (int32_t createLists : {1, 0}) {
    Page one(400, 192, 64, IMMD_OPT_COMPACT_FORMS), range(400, 192, 64, IMMD_OPT_COMPACT_FORMS);
    for (Page* p : {&one, &range}) {
      ASSERT_EQ(IMMDNewPage(2, p->e), 0);
      p->Paint(0x0000FF, 0x5A);
      p->pc()->createLists = createLists;
      if (createLists == 0) {
        ASSERT_EQ(p->e->bands->GetRecord(1)->CreateList(p->e->heap, 1, p->pc()), 0);
      }
    }
    for (int32_t row = row0; row <= row1; ++row) {
      const size_t i = static_cast<size_t>(row - row0);
      ASSERT_EQ(addHorizontalRunsOfRow(spans.data() + offsets[i], offsets[i + 1] - offsets[i], row, one.pc()), 0);
    }
    ASSERT_EQ(addHorizontalRunsOfRowRange(spans.data(), offsets.data(), row0, row1, range.pc()), 0);
    EXPECT_EQ(one.pc()->hrunFirst, range.pc()->hrunFirst);
    EXPECT_EQ(one.pc()->hrunLast, range.pc()->hrunLast);
    ASSERT_EQ(finishPaint(one.pc()), 0);
    ASSERT_EQ(finishPaint(range.pc()), 0);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(one.Ids(b), range.Ids(b)) << "band " << b << " lists " << createLists;
    EXPECT_EQ(IMMDClosePage(one.e), 0);
    EXPECT_EQ(IMMDClosePage(range.e), 0);
    ASSERT_EQ(one.host.bands.size(), range.host.bands.size());
    ASSERT_FALSE(one.host.bands.empty());
    for (size_t i = 0; i < one.host.bands.size(); ++i) {
      EXPECT_EQ(one.host.bands[i].number, range.host.bands[i].number);
      EXPECT_TRUE(one.host.bands[i].pixels == range.host.bands[i].pixels) << "band " << i << " lists " << createLists;
    }
  }
}

// What a band list holds, command by command: the id, and a rectangle's
// place or a run list's length.
std::vector<std::string> ListOf(Page& p, int band) {
  std::vector<std::string> out;
  CBandRecord* r = p.e->bands->GetRecord(band);
  if (!r->list) return out;
  r->list->ForEach([&](CBandCommand* c) {
    std::string d = std::to_string(c->Id());
    if (auto* rect = dynamic_cast<CRectangleCommand*>(c)) {
      d += " " + std::to_string(rect->row) + "," + std::to_string(rect->x) + " " + std::to_string(rect->width) + "x" +
           std::to_string(rect->rows);
    } else if (auto* lset = dynamic_cast<CLsetCommand*>(c)) {
      d += " n" + std::to_string(lset->count);
    }
    out.push_back(d);
  });
  return out;
}

// A pass's rectangles beside its waiting runs give every band list what
// draining the runs before each rectangle gives: rectangles within a band
// whose buffer has room for the waiting runs or not, runs of the band and
// of the bands beside it, rectangles over two bands and below the last
// band, one pixel wide under the select-space option, in a
// band without a list under the create-lists rule that makes none, and
// passes of other colours (each pass starting with no band's state known).
// Under an inverting ROP a run lost or taken twice shows in the pixels.
TEST(ImmdBatching, StackRectanglesMatchDrainedRuns) {
  for (const uint32_t options : {static_cast<uint32_t>(IMMD_OPT_COMPACT_FORMS), static_cast<uint32_t>(IMMD_OPT_SELECT_SPACE)}) {
    for (int32_t createLists : {1, 0}) {
      Page drained(400, 192, 64, options), kept(400, 192, 64, options);
      for (Page* p : {&drained, &kept}) {
        ASSERT_EQ(IMMDNewPage(2, p->e), 0);
        p->Paint(0x0000FF, 0x5A);
        p->pc()->createLists = createLists;
        if (createLists == 0) {
          ASSERT_EQ(p->e->bands->GetRecord(1)->CreateList(p->e->heap, 1, p->pc()), 0);
          ASSERT_EQ(p->e->bands->GetRecord(2)->CreateList(p->e->heap, 2, p->pc()), 0);
        }
      }
      std::vector<RowRun> waitingD;
      RowRun waitingK[64];
      uint32_t n = 0;
      StackBand known;
      uint32_t seed = 12345;
      auto next = [&](uint32_t m) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % m;
      };
      int32_t row = 0;
      size_t rects = 0, keptRuns = 0;
      for (int step = 0; step < 3000; ++step) {
        if (step % 500 == 499) {
          // A pass of another colour.
          ASSERT_EQ(addHorizontalRunsOfRows(waitingD.data(), static_cast<uint32_t>(waitingD.size()), drained.pc()), 0);
          waitingD.clear();
          ASSERT_EQ(addHorizontalRunsOfRows(waitingK, n, kept.pc()), 0);
          n = 0;
          known = StackBand{};
          for (Page* p : {&drained, &kept}) {
            ASSERT_EQ(finishPaint(p->pc()), 0);
            p->Paint(0x00FF00 + static_cast<uint32_t>(step), 0x5A);
            p->pc()->createLists = createLists;
          }
          row = static_cast<int32_t>(next(180));
        }
        row += static_cast<int32_t>(next(3));
        if (row > 200) row = static_cast<int32_t>(next(40));
        const uint32_t kind = next(10);
        if (kind < 7) {
          const int32_t x0 = static_cast<int32_t>(next(380)), x1 = x0 + static_cast<int32_t>(next(18));
          const int32_t at = kind == 6 ? row + 64 * static_cast<int32_t>(next(3)) - 64 : row;
          waitingD.push_back({x0, x1, at});
          if (waitingD.size() == 64) {
            ASSERT_EQ(addHorizontalRunsOfRows(waitingD.data(), 64, drained.pc()), 0);
            waitingD.clear();
          }
          waitingK[n++] = {x0, x1, at};
          if (n == 64) {
            ASSERT_EQ(addHorizontalRunsOfRows(waitingK, 64, kept.pc()), 0);
            n = 0;
          }
          continue;
        }
        int32_t x0 = static_cast<int32_t>(next(390)), x1 = x0 + static_cast<int32_t>(next(9));
        if (next(4) == 0) x1 = x0;
        int32_t y0 = row, y1 = row + 1 + static_cast<int32_t>(next(kind == 9 ? 70 : 6));
        if (next(50) == 0) y0 = y1 = 200 + static_cast<int32_t>(next(10));
        ASSERT_EQ(addHorizontalRunsOfRows(waitingD.data(), static_cast<uint32_t>(waitingD.size()), drained.pc()), 0);
        waitingD.clear();
        ASSERT_EQ(addPaintRectangle(x0, x1, y0, y1, drained.pc()), 0);
        ASSERT_EQ(addStackRectangle(x0, x1, y0, y1, waitingK, &n, &known, kept.pc()), 0);
        keptRuns += n;
        ++rects;
        // A stack under the last one, which may merge with it.
        if (next(3) == 0) {
          ASSERT_EQ(addPaintRectangle(x0, x1, y1 + 1, y1 + 2, drained.pc()), 0);
          ASSERT_EQ(addStackRectangle(x0, x1, y1 + 1, y1 + 2, waitingK, &n, &known, kept.pc()), 0);
        }
        row = y1;
      }
      ASSERT_EQ(addHorizontalRunsOfRows(waitingD.data(), static_cast<uint32_t>(waitingD.size()), drained.pc()), 0);
      ASSERT_EQ(addHorizontalRunsOfRows(waitingK, n, kept.pc()), 0);
      ASSERT_EQ(finishPaint(drained.pc()), 0);
      ASSERT_EQ(finishPaint(kept.pc()), 0);
      // Both kinds of rectangle came: with runs kept waiting and drained.
      EXPECT_GT(keptRuns, 0u);
      EXPECT_GT(rects, 300u);
      for (int b = 0; b < 3; ++b) {
        // (Band 0 has no list under the rule that makes none.)
        EXPECT_EQ(ListOf(drained, b).empty(), createLists == 0 && b == 0);
        EXPECT_EQ(ListOf(drained, b), ListOf(kept, b)) << "band " << b << " lists " << createLists << " options " << options;
      }
      EXPECT_EQ(IMMDClosePage(drained.e), 0);
      EXPECT_EQ(IMMDClosePage(kept.e), 0);
      ASSERT_EQ(drained.host.bands.size(), kept.host.bands.size());
      for (size_t i = 0; i < drained.host.bands.size(); ++i) {
        EXPECT_TRUE(drained.host.bands[i].pixels == kept.host.bands[i].pixels) << "band " << i;
      }
    }
  }
}

// A rectangle or vertical run whose rows begin above the page paints what
// its rows on the page paint, and one wholly above the page paints nothing.
TEST(ImmdBatching, RowsAboveThePageAreCutOff) {
  for (const uint32_t options : {0u, static_cast<uint32_t>(IMMD_OPT_SELECT_SPACE)}) {
    Page above(200, 128, 64, options), onPage(200, 128, 64, options);
    for (Page* p : {&above, &onPage}) {
      ASSERT_EQ(IMMDNewPage(2, p->e), 0);
      p->Paint(0x0000FF, 0xF0);
    }
    struct Rect { int32_t x0, x1, y0, y1; } rects[] = {
        {10, 40, -7, 10}, {50, 50, -70, 70}, {60, 90, -200, -1}, {100, 100, -3, -1}, {120, 130, -64, 0}};
    for (const Rect& r : rects) {
      ASSERT_EQ(addPaintRectangle(r.x0, r.x1, r.y0, r.y1, above.pc()), 0);
      if (r.y1 >= 0) {
        ASSERT_EQ(addPaintRectangle(r.x0, r.x1, 0, r.y1, onPage.pc()), 0);
      }
    }
    for (Page* p : {&above, &onPage}) ASSERT_EQ(finishPaint(p->pc()), 0);
    for (int b = 0; b < 2; ++b) EXPECT_EQ(ListOf(above, b), ListOf(onPage, b)) << "band " << b << " options " << options;
    EXPECT_EQ(IMMDClosePage(above.e), 0);
    EXPECT_EQ(IMMDClosePage(onPage.e), 0);
    ASSERT_EQ(above.host.bands.size(), onPage.host.bands.size());
    for (size_t i = 0; i < above.host.bands.size(); ++i) {
      EXPECT_TRUE(above.host.bands[i].pixels == onPage.host.bands[i].pixels) << "band " << i;
    }
  }
}

// ----------------------------------------------------------------- output

TEST(ImmdOutput, WhiteSkipRule) {
  for (int32_t mode : {0, 4}) {
    Page p(100, 64, 64, 0, mode);
    ASSERT_EQ(IMMDNewPage(9, p.e), 0);
    p.Paint(0xFFFFFF, 0xF0);
    ASSERT_EQ(addRowRectangle(0, 50, 3, p.pc()), 0);
    ASSERT_EQ(addRowRectangle(0, 60, 9, p.pc()), 0);
    ASSERT_EQ(finishPaint(p.pc()), 0);
    // A white fill alone is never sent on a 32-bit band (its pixels are white).
    EXPECT_EQ(IMMDClosePage(p.e), 0);
    EXPECT_EQ(p.host.bands.size(), 0u) << mode;
  }
  // White drawn after black over it shows only with the output-mode exception
  // when the band was not painted before; on a painted band it always runs.
  Page p(100, 64, 64);
  ASSERT_EQ(IMMDNewPage(9, p.e), 0);
  p.Paint(0x000000, 0xF0);
  ASSERT_EQ(addPaintRectangle(0, 99, 0, 63, p.pc()), 0);
  ASSERT_EQ(finishPaint(p.pc()), 0);
  p.Paint(0xFFFFFF, 0xF0);
  ASSERT_EQ(addRowRectangle(10, 19, 5, p.pc()), 0);
  ASSERT_EQ(addRowRectangle(30, 39, 7, p.pc()), 0);
  ASSERT_EQ(finishPaint(p.pc()), 0);
  ASSERT_EQ(IMMDClosePage(p.e), 0);
  ASSERT_EQ(p.host.bands.size(), 1u);
  const auto& px = p.host.bands[0].pixels;
  EXPECT_EQ(px[5 * 100 + 15] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(px[5 * 100 + 25] & 0xFFFFFF, 0u);
  EXPECT_EQ(px[7 * 100 + 35], 0x01FFFFFFu);  // white with the fill attribute
}

// A band whose first drawing command is a rectangle over all of it: the band
// surface still holds the band before (black in its top-left corner), so a
// raster operation that reads the band shows whether it was made white first;
// the row padding right of the width stays white in every case.
TEST(ImmdOutput, BandCoveredByItsFirstRectangle) {
  struct Case {
    bool eightBit;
    uint8_t rop;
    uint32_t colour;
    uint32_t expect32;  // 32-bit: every pixel of the second band
  } cases[] = {
      {false, 0xF0, 0x0000FF, 0x010000FFu},  // copy: the colour with the fill attribute
      {false, 0x5A, 0x0000FF, 0x01FFFF00u},  // XOR onto white (onto the corner's black it would be 0x010000FF)
      {false, 0xF0, 0xFFFFFF, 0},            // white: nothing to send
      {true, 0xF0, 0x808080, 0},
      {true, 0x5A, 0x808080, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "8-bit " << c.eightBit << " rop " << int{c.rop} << " colour " << c.colour);
    Page p(102, 32, 16, c.eightBit ? IMMD_OPT_SELECT_SPACE : 0);  // bands 101 pixels wide
    ASSERT_EQ(IMMDNewPage(2, p.e), 0);
    if (c.eightBit) {
      ASSERT_EQ(IMMDSelectSpace(1, p.e), 0);
    }
    p.Paint(0x000000, 0xF0);
    ASSERT_EQ(addPaintRectangle(0, 9, 0, 3, p.pc()), 0);
    ASSERT_EQ(finishPaint(p.pc()), 0);
    p.Paint(c.colour, c.rop);
    ASSERT_EQ(addPaintRectangle(0, 100, 16, 31, p.pc()), 0);
    ASSERT_EQ(finishPaint(p.pc()), 0);
    ASSERT_EQ(IMMDClosePage(p.e), 0);
    const bool white = !c.eightBit && c.colour == 0xFFFFFF;
    ASSERT_EQ(p.host.bands.size(), white ? 1u : 2u);
    if (white) continue;
    const Band& b = p.host.bands[1];
    EXPECT_EQ(b.number, 1);
    if (!c.eightBit) {
      ASSERT_EQ(b.pixels.size(), 16u * 102);
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 101; ++x) ASSERT_EQ(b.pixels[y * 102 + x], c.expect32) << x << "," << y;
        EXPECT_EQ(b.pixels[y * 102 + 101] & 0xFFFFFF, 0xFFFFFFu) << y;
      }
    } else {
      const auto* bytes = reinterpret_cast<const uint8_t*>(b.pixels.data());
      ASSERT_EQ(b.pixels.size() * 4, 16u * 104);
      const uint8_t v = bytes[0];
      EXPECT_NE(v, 255);
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 101; ++x) ASSERT_EQ(bytes[y * 104 + x], v) << x << "," << y;
        for (int x = 101; x < 104; ++x) EXPECT_EQ(bytes[y * 104 + x], 255) << x << "," << y;
      }
      // The XOR of a grey onto white is the copy's grey turned over.
      if (c.rop == 0x5A) {
        Page q(102, 16, 16, IMMD_OPT_SELECT_SPACE);
        ASSERT_EQ(IMMDNewPage(2, q.e), 0);
        ASSERT_EQ(IMMDSelectSpace(1, q.e), 0);
        q.Paint(c.colour, 0xF0);
        ASSERT_EQ(addPaintRectangle(0, 100, 0, 15, q.pc()), 0);
        ASSERT_EQ(finishPaint(q.pc()), 0);
        ASSERT_EQ(IMMDClosePage(q.e), 0);
        ASSERT_EQ(q.host.bands.size(), 1u);
        EXPECT_EQ(v, 255 ^ reinterpret_cast<const uint8_t*>(q.host.bands[0].pixels.data())[0]);
      }
    }
  }
}

// Rectangles of one fill may merge in a band; rectangles of different fills
// never do. Under XOR a rectangle inside another one painted by the fill
// before (or around it, painted by the fill after) turns its pixels back to
// white: merged into one, the inner one would be lost. The fills touch
// different bands of the page in turn.
TEST(ImmdOutput, RectanglesOfDifferentFillsNeverMerge) {
  struct Rect {
    int32_t x0, x1, y0, y1;
  };
  const Rect outer{0, 29, 0, 47};                                       // bands 0 to 2
  const Rect inner[] = {{5, 14, 20, 27}, {5, 14, 36, 43}, {20, 29, 2, 9}};  // bands 1, 2, 0
  struct Case {
    const char* name;
    bool outerFirst;
  } cases[] = {{"outer then the inner ones", true}, {"the inner ones then outer", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page p(41, 48, 16);  // bands 40 pixels wide
    ASSERT_EQ(IMMDNewPage(2, p.e), 0);
    auto fill = [&](const Rect& r) {
      p.Paint(0x0000FF, 0x5A);
      ASSERT_EQ(addPaintRectangle(r.x0, r.x1, r.y0, r.y1, p.pc()), 0);
      ASSERT_EQ(finishPaint(p.pc()), 0);
    };
    if (c.outerFirst) fill(outer);
    for (const Rect& r : inner) fill(r);
    if (!c.outerFirst) fill(outer);
    ASSERT_EQ(IMMDClosePage(p.e), 0);
    ASSERT_EQ(p.host.bands.size(), 3u);
    for (const Band& b : p.host.bands) {
      const size_t stride = b.pixels.size() / 16;
      ASSERT_GE(stride, 40u);
      for (int y = 0; y < 16; ++y) {
        const int row = b.number * 16 + y;
        for (int x = 0; x < 40; ++x) {
          bool in = x <= outer.x1;
          for (const Rect& r : inner) in = in != (x >= r.x0 && x <= r.x1 && row >= r.y0 && row <= r.y1);
          const uint32_t v = b.pixels[static_cast<size_t>(y) * stride + static_cast<size_t>(x)];
          if (in) {
            ASSERT_EQ(v, 0x01FFFF00u) << x << "," << row;
          } else {
            ASSERT_EQ(v & 0xFFFFFF, 0xFFFFFFu) << x << "," << row;
          }
        }
      }
    }
  }
}

// Rectangles that end on a band's last row, start on its first, cross one
// boundary or two, lie below the last band or reach beyond it: each band gets
// exactly its rows. Painted one at a time under an inverting ROP, a pixel is
// painted where an odd number of them cover it, so a row lost, taken twice or
// put into the wrong band shows.
TEST(ImmdBatching, PaintRectanglesAtBandEdges) {
  struct Box {
    int32_t x0, x1, y0, y1;
  };
  const Box rects[] = {{0, 9, 0, 15},   {2, 11, 15, 15}, {4, 13, 15, 16}, {6, 15, 3, 18},  {8, 17, 16, 47},
                        {10, 19, 31, 32}, {12, 21, 47, 47}, {14, 23, 40, 60}, {16, 25, 50, 70}, {18, 27, 0, 47}};
  Page p(41, 48, 16);  // three bands of 16 rows
  ASSERT_EQ(IMMDNewPage(2, p.e), 0);
  for (const Box& r : rects) {
    p.Paint(0x0000FF, 0x5A);
    ASSERT_EQ(addPaintRectangle(r.x0, r.x1, r.y0, r.y1, p.pc()), 0);
    ASSERT_EQ(finishPaint(p.pc()), 0);
  }
  ASSERT_EQ(IMMDClosePage(p.e), 0);
  ASSERT_EQ(p.host.bands.size(), 3u);
  for (const Band& b : p.host.bands) {
    const size_t stride = b.pixels.size() / 16;
    for (int y = 0; y < 16; ++y) {
      const int row = b.number * 16 + y;
      for (int x = 0; x < 40; ++x) {
        bool in = false;
        for (const Box& r : rects) in = in != (x >= r.x0 && x <= r.x1 && row >= r.y0 && row <= r.y1);
        const uint32_t v = b.pixels[static_cast<size_t>(y) * stride + static_cast<size_t>(x)] & 0xFFFFFF;
        ASSERT_EQ(v != 0xFFFFFFu, in) << x << "," << row;
      }
    }
  }
}

// The white-skip rule, command by command on a band surface: a run command
// that would only copy plain white onto a band nothing has painted is not
// executed (except on 32-bit bands with output mode 4 or 5); a plain white
// Rectangle is skipped when it meets neither box of the band, painted or not.
enum Form { k32, k8, kMono };

struct SkipCase {
  Form form;
  int32_t outputMode;
  bool paintedBefore;
  uint32_t colour;  // 32-bit: pattern colour 0; 8-bit forms: pattern byte 0
  uint8_t rop;
  bool tile;
  uint8_t alpha;
  bool drawn;
};

// Runs one drawing command on a fresh band of the form given and tells
// whether it was executed (its area widened the painted box).
bool Executes(const SkipCase& c, int command, BandBox imageBox = {63, 0, 15, 0}) {
  Page p(64, 16, 16, IMMD_OPT_SELECT_SPACE, c.outputMode);
  EXPECT_EQ(IMMDNewPage(9, p.e), 0);
  if (c.form == k8) {
    EXPECT_EQ(IMMDSelectSpace(1, p.e), 0);
  }
  BandSurface& s = p.e->bands->surface;
  BandPaintState mono{};
  if (c.form == kMono) {
    s.paint = &mono;
    s.rowWords = ((s.width + 7) / 8) * 2;
  }
  if (c.form == k32) {
    ResetBand32(s);
  } else {
    ResetBand8(s);
  }
  BandPaintState& ps = *s.paint;
  static uint8_t tileBits[4] = {0xF0, 0xF0, 0xF0, 0xF0};
  if (c.tile) {
    ps.tileBits = tileBits;
    ps.tileKind = 1;
    ps.tileWidth = 32;
    ps.tileHeight = 1;
    ps.tileRowUnits = c.form == k32 ? 1 : 4;
  }
  ps.alphaMode = c.alpha;
  ps.imageBox = imageBox;
  if (c.form == k32) {
    ps.patternColor = c.colour;
    // Under an alpha mode the opaque alpha-form colour hands the command to
    // the raster-operation dispatcher, whose painted box shows it ran.
    ps.patternAlphaColor = 0xFF000000u | c.colour;
    ps.rop = ropTable32[c.rop];
  } else {
    ps.patternGrey = static_cast<uint8_t>(c.colour);
    ps.rop8 = ropTable8[c.rop];
  }
  if (c.paintedBefore) {
    s.painted = 1;
    ps.paintedBox = {50, 55, 10, 12};
  }
  Heap& h = p.e->heap;
  CBandCommand* cmd = nullptr;
  CRectangleCommand* rect = nullptr;
  switch (command) {
    case 0: {
      auto* b = static_cast<RectangleBuffer*>(h.Alloc(sizeof(RectangleBuffer)));
      b->count = 1;
      b->rects[0] = {0, 9, 0, 3};
      auto* r = h.New<CRectsetCommand>(1, b);
      r->heap = &h;
      cmd = r;
      break;
    }
    case 1: {
      auto* b = static_cast<HorizontalRunBuffer*>(h.Alloc(sizeof(HorizontalRunBuffer)));
      b->count = 1;
      b->runs[0] = {0, 0, 10};
      auto* l = h.New<CLsetCommand>(false, 1, b);
      l->heap = &h;
      cmd = l;
      break;
    }
    case 2: {
      auto* b = static_cast<VerticalRunBuffer*>(h.Alloc(sizeof(VerticalRunBuffer)));
      b->count = 1;
      b->runs[0] = {0, 4, 0};
      auto* v = h.New<CVsetCommand>(1, b);
      v->heap = &h;
      cmd = v;
      break;
    }
    case 3: {
      auto* e = static_cast<CmplsetEntry*>(h.Alloc(sizeof(CmplsetEntry)));
      e[0] = {0, 10};
      auto* m = h.New<CCMPLsetCommand>(0, 1, e);
      m->heap = &h;
      cmd = m;
      break;
    }
    default:
      rect = h.New<CRectangleCommand>();
      rect->x = 0;
      rect->width = 10;
      rect->row = 0;
      rect->rows = 4;
      cmd = rect;
  }
  const uint16_t st = c.form == k32 ? cmd->Exec32(s) : (c.form == k8 ? cmd->Exec8(s) : cmd->ExecMono(s));
  EXPECT_EQ(st, 0);
  const bool executed = ps.paintedBox.x0 == 0;
  EXPECT_EQ(s.painted != 0, executed || c.paintedBefore);
  h.Delete(cmd);
  s.paint = s.paintMain;
  s.rowWords = c.form == k8 ? ((64 + 7) & ~7) / 4 : 64;
  EXPECT_EQ(IMMDDisposePage(p.e), 0);
  return executed;
}

TEST(ImmdOutput, WhiteSkipRuleByCommand) {
  const uint32_t W = 0xFFFFFF;
  const SkipCase runCases[] = {
      {k32, 0, false, W, 0xF0, false, 0, false},
      {k32, 0, false, 0xAAFFFFFF, 0xF0, false, 0, false},  // only the colour bytes count
      {k32, 4, false, W, 0xF0, false, 0, true},
      {k32, 5, false, W, 0xF0, false, 0, true},
      {k32, 3, false, W, 0xF0, false, 0, false},
      {k32, 0, true, W, 0xF0, false, 0, true},
      {k32, 0, false, 0xFFFFFE, 0xF0, false, 0, true},
      {k32, 0, false, W, 0xFF, false, 0, true},  // whiteness is another operation
      {k32, 0, false, W, 0xF0, true, 0, true},
      {k32, 0, false, W, 0xF0, false, 1, true},
      {k8, 0, false, 255, 0xF0, false, 0, false},
      {k8, 4, false, 255, 0xF0, false, 0, false},  // no output-mode exception
      {k8, 0, false, 254, 0xF0, false, 0, true},
      {k8, 0, true, 255, 0xF0, false, 0, true},
      {k8, 0, false, 255, 0xF0, true, 0, true},
      {kMono, 5, false, 255, 0xF0, false, 0, false},
      {kMono, 0, false, 0, 0xF0, false, 0, true},
      {kMono, 0, true, 255, 0xF0, false, 0, true},
  };
  for (int command = 0; command < 4; ++command)
    for (const SkipCase& c : runCases)
      EXPECT_EQ(Executes(c, command), c.drawn)
          << "command " << command << " form " << c.form << " mode " << c.outputMode << " painted "
          << c.paintedBefore << " colour " << std::hex << c.colour << " rop " << int(c.rop);

  // Rectangles: the boxes decide, also on a painted band.
  const SkipCase rectCases[] = {
      {k32, 0, false, W, 0xF0, false, 0, false},
      {k32, 0, true, W, 0xF0, false, 0, false},  // painted elsewhere: still skipped
      {k32, 4, true, W, 0xF0, false, 0, true},
      {k32, 0, true, W, 0xF0, false, 1, true},
      {k32, 0, true, 0x000000, 0xF0, false, 0, true},
      {k8, 4, true, 255, 0xF0, false, 0, false},
      {k8, 0, false, 255, 0xFF, false, 0, true},
      {kMono, 0, true, 255, 0xF0, false, 0, false},
      {kMono, 0, true, 255, 0xF0, true, 0, true},
  };
  for (const SkipCase& c : rectCases)
    EXPECT_EQ(Executes(c, 4), c.drawn) << "rectangle form " << c.form << " mode " << c.outputMode << " painted "
                                       << c.paintedBefore << " rop " << int(c.rop);
  // A white rectangle that meets the painted box or the image box runs.
  SkipCase meets{k32, 0, true, W, 0xF0, false, 0, true};
  EXPECT_TRUE(Executes(meets, 4, BandBox{5, 20, 2, 9}));
  meets.paintedBefore = false;
  EXPECT_TRUE(Executes(meets, 4, BandBox{9, 9, 3, 3}));
  EXPECT_FALSE(Executes(meets, 4, BandBox{10, 20, 0, 15}));
}

// A band painted only in white is not sent as a 32-bit band (its pixels are
// white), but a black-and-white band goes out without that test.
TEST(ImmdOutput, WhiteBandsAreSentOnlyAsBlackAndWhiteBands) {
  for (uint32_t options : {0u, IMMD_OPT_MONO_BANDS}) {
    Page p(64, 16, 16, options);
    ASSERT_EQ(IMMDNewPage(9, p.e), 0);
    p.Paint(0x000000, 0xFF);  // whiteness
    ASSERT_EQ(addPaintRectangle(2, 9, 1, 4, p.pc()), 0);
    ASSERT_EQ(finishPaint(p.pc()), 0);
    EXPECT_EQ(IMMDClosePage(p.e), 0);
    if (!options) {
      EXPECT_TRUE(p.host.bands.empty());
      continue;
    }
    ASSERT_EQ(p.host.bands.size(), 1u);
    EXPECT_EQ(p.host.bands[0].kind, IMMD_BAND_MONO);
    const auto* bytes = reinterpret_cast<const uint8_t*>(p.host.bands[0].pixels.data());
    for (size_t i = 0; i < p.host.bands[0].pixels.size() * 4; ++i) ASSERT_EQ(bytes[i], 255) << i;
  }
}

// Band steps past the last band, and backwards, leave a window that paints
// nothing; the page still ends cleanly and no band goes out twice from one
// step or with a number outside the page.
TEST(ImmdOutput, BandStepsPastTheLastBand) {
  for (uint16_t kind : {2, 9}) {
    Page p(50, 256, 64);
    ASSERT_EQ(IMMDNewPage(kind, p.e), 0);
    const int32_t ident[6] = {1, 0, 0, 1, 0, 0};
    ASSERT_EQ(IMMDSetMatrix(ident, p.e), 0);
    auto fillPage = [&]() {
      EXPECT_EQ(IMMDRectPath(0, 0, 50, 256, p.e), 0);
      EXPECT_EQ(IMMDFill(0, p.e), 0);
    };
    fillPage();
    EXPECT_EQ(IMMDNextBand(1, p.e), 0);
    fillPage();
    EXPECT_EQ(IMMDNextBand(1000, p.e), 0);
    const size_t sentBeforeEnd = p.host.bands.size();
    fillPage();
    EXPECT_EQ(IMMDNextBand(1000, p.e), 0);
    EXPECT_EQ(IMMDNextBand(0x7FFF, p.e), 0);
    EXPECT_EQ(IMMDNextBand(-0x8000, p.e), 0);
    EXPECT_EQ(IMMDNextBand(-1, p.e), 0);
    fillPage();
    EXPECT_EQ(IMMDClosePage(p.e), 0);
    EXPECT_EQ(IMMDNextBand(1, p.e), IMMD_BAD_ARGUMENT);
    std::map<int, int> seen;
    for (const Band& b : p.host.bands) {
      EXPECT_LT(b.number, 4) << kind;
      ++seen[b.number];
    }
    for (int band = 0; band < 4; ++band) EXPECT_GE(seen[band], 1) << "kind " << kind << " band " << band;
    if (kind == 2) {
      // Painting before the first step and after the window left the page
      // reached no band.
      EXPECT_EQ(p.host.bands.size(), sentBeforeEnd + 3);
    }
  }
}

// PutPattern sets the tile with the row length of the band depth; a tile
// whose rows the band cannot walk inside its bits counts as missing.
TEST(ImmdCommands, PutPatternRowLengthsByBandDepth) {
  Page p(64, 16, 16);
  ASSERT_EQ(IMMDNewPage(9, p.e), 0);
  Heap& h = p.e->heap;
  auto tile = [&](uint8_t format, int32_t w, int32_t rowBytes) {
    ImmdImageRecord r{h.Alloc(static_cast<size_t>(rowBytes) * 2), w, 2, rowBytes, format};
    return p.e->patterns->FindOrAdd(&r);
  };
  const uint16_t wide = tile(1, 64, 8);     // two words a row
  const uint16_t narrow = tile(1, 8, 1);    // less than a word
  const uint16_t colour = tile(24, 3, 12);  // 0xC003
  ASSERT_EQ(wide, 1);
  ASSERT_EQ(narrow, 2);
  ASSERT_EQ(colour, 0xC003);
  struct Case {
    int form;  // 0 32-bit, 1 8-bit, 2 black-and-white
    uint16_t id;
    uint32_t kind;
    int32_t units;
  } cases[] = {
      {0, wide, 1, 2}, {0, narrow, 0, 0}, {0, colour, 24, 3}, {1, wide, 1, 8},
      {1, narrow, 1, 1}, {2, narrow, 1, 1}, {0, 0x3FF, 0, 0},  // no such entry
  };
  BandSurface& s = p.e->bands->surface;
  for (const Case& c : cases) {
    ResetBand32(s);
    CPutPatternCommand cmd(300, c.id);
    const uint16_t st = c.form == 0 ? cmd.Exec32(s) : (c.form == 1 ? cmd.Exec8(s) : cmd.ExecMono(s));
    EXPECT_EQ(st, 0);
    EXPECT_EQ(s.paint->tileKind, c.kind) << c.form << " " << std::hex << c.id;
    EXPECT_EQ(s.paint->tileRowUnits, c.units) << c.form << " " << std::hex << c.id;
    EXPECT_EQ(s.paint->tileRowOrigin, c.kind ? 300 : 0);
  }
  // Id 0 clears the tile.
  CPutPatternCommand set(1, wide), clear(0, 0);
  ASSERT_EQ(set.Exec32(s), 0);
  ASSERT_EQ(clear.Exec32(s), 0);
  EXPECT_EQ(s.paint->tileKind, 0u);
  EXPECT_EQ(s.paint->tileBits, nullptr);
  EXPECT_EQ(IMMDDisposePage(p.e), 0);
}

// ------------------------------------------------------------ image commands

// Kernels that record which painter a command chose and what it was given.
struct ImageCalls {
  std::vector<std::string> names;
  ImagePaintArgs args{};
  int32_t scaleX = 0, scaleY = 0;
  BandBox area{};
  int32_t quantization = 0;
};
ImageCalls g_calls;

#define RECORDING_KERNEL(name)                                                      \
  void Rec_##name(BandSurface&, BandPaintState& p, const ImagePaintArgs& a) {       \
    g_calls.names.push_back(#name);                                                 \
    g_calls.args = a;                                                               \
    g_calls.scaleX = p.scaleX;                                                      \
    g_calls.scaleY = p.scaleY;                                                      \
  }
RECORDING_KERNEL(image1Bit32)
RECORDING_KERNEL(image1BitBlend32)
RECORDING_KERNEL(imageRgb32)
RECORDING_KERNEL(imageRgbBlend32)
RECORDING_KERNEL(imageIndexed32)
RECORDING_KERNEL(imageIndexedBlend32)
RECORDING_KERNEL(imageIndexedAlpha32)
RECORDING_KERNEL(imageRgbaAlpha32)
RECORDING_KERNEL(bitmap32)
RECORDING_KERNEL(execBitmap32)
RECORDING_KERNEL(image1Bit8)
RECORDING_KERNEL(image1BitBlend8)
RECORDING_KERNEL(imageGray8)
RECORDING_KERNEL(imageGrayBlend8)
RECORDING_KERNEL(imageIndexed8)
RECORDING_KERNEL(imageIndexedBlend8)
RECORDING_KERNEL(imageIndexedAlpha8)
RECORDING_KERNEL(imageGrayAlpha8)
RECORDING_KERNEL(bitmapRows8)
RECORDING_KERNEL(execBitmap8)
#undef RECORDING_KERNEL
void Rec_smooth32(BandSurface&, BandPaintState&, const ImagePaintArgs& a, void* work) {
  g_calls.names.push_back(work ? "imageRgbSmooth32" : "no work buffer");
  g_calls.args = a;
}
void Rec_smooth8(BandSurface&, BandPaintState&, const ImagePaintArgs& a, void* work) {
  g_calls.names.push_back(work ? "imageGraySmooth8" : "no work buffer");
  g_calls.args = a;
}
void Rec_quantize32(BandSurface&, BandPaintState&, const BandBox& area, int32_t q) {
  g_calls.names.push_back("quantize32");
  g_calls.area = area;
  g_calls.quantization = q;
}
void Rec_quantize8(BandSurface&, BandPaintState&, const BandBox& area, int32_t q) {
  g_calls.names.push_back("quantize8");
  g_calls.area = area;
  g_calls.quantization = q;
}

BandKernels RecordingKernels() {
  BandKernels k = zvband::kBandKernels;
  k.image1Bit32 = Rec_image1Bit32;
  k.image1BitBlend32 = Rec_image1BitBlend32;
  k.imageRgb32 = Rec_imageRgb32;
  k.imageRgbBlend32 = Rec_imageRgbBlend32;
  k.imageIndexed32 = Rec_imageIndexed32;
  k.imageIndexedBlend32 = Rec_imageIndexedBlend32;
  k.imageIndexedAlpha32 = Rec_imageIndexedAlpha32;
  k.imageRgbaAlpha32 = Rec_imageRgbaAlpha32;
  k.imageRgbSmooth32 = Rec_smooth32;
  k.bitmap32 = Rec_bitmap32;
  k.execBitmap32 = Rec_execBitmap32;
  k.quantize32 = Rec_quantize32;
  k.image1Bit8 = Rec_image1Bit8;
  k.image1BitBlend8 = Rec_image1BitBlend8;
  k.imageGray8 = Rec_imageGray8;
  k.imageGrayBlend8 = Rec_imageGrayBlend8;
  k.imageIndexed8 = Rec_imageIndexed8;
  k.imageIndexedBlend8 = Rec_imageIndexedBlend8;
  k.imageIndexedAlpha8 = Rec_imageIndexedAlpha8;
  k.imageGrayAlpha8 = Rec_imageGrayAlpha8;
  k.imageGraySmooth8 = Rec_smooth8;
  k.bitmapRows8 = Rec_bitmapRows8;
  k.execBitmap8 = Rec_execBitmap8;
  k.quantize8 = Rec_quantize8;
  return k;
}

TEST(ImmdCommands, ImageCommandIdsAndSizes) {
  CImageCommand image;
  CScaledImageCommand scaled;
  CBitmapCommand bitmap;
  EXPECT_EQ(image.Id(), 130);
  EXPECT_EQ(image.Size(), 8);
  EXPECT_EQ(scaled.Id(), 146);
  EXPECT_EQ(scaled.Size(), 16);
  EXPECT_EQ(bitmap.Id(), 131);
  EXPECT_EQ(bitmap.Size(), 8);
  // The builders add the sizes, mark the list as drawing and end rectangle merging.
  Heap h;
  BandCommandList* l = CreateCommandList(h, 2, 0, 0);
  static const uint8_t pixels[64] = {};
  ASSERT_EQ(BuildRectangle(h, l, 0, 0, 10, 4, 64, 0), 0);
  l->hasDrawing = 0;
  ASSERT_EQ(BuildImage(h, l, 1, 2, 3, 4, ImageSource{pixels, 3, 4, 12}, 0x40), 0);
  EXPECT_EQ(l->hasDrawing, 1);
  EXPECT_EQ(l->lastRectangle, nullptr);
  ASSERT_EQ(BuildScaledImage(h, l, 0, 0, ScaledPlacement{}, 0x20000, 0x20000, ScaledSource{pixels, 4, 4, 4, 8}, 0x80),
            0);
  ASSERT_EQ(BuildBitmap(h, l, 0, 0, 8, 1, ImageSource{pixels, 8, 1, 1}), 0);
  EXPECT_EQ(l->byteTotal, 8u + 8 + 16 + 8);
  EXPECT_EQ(l->At(1)->Id(), 130);
  EXPECT_EQ(l->At(3)->Id(), 131);
  DeleteCommandList(h, l);
}

// Which painter each command chooses by band depth, format group and alpha
// mode, the status of groups a band cannot draw, and the content flags.
TEST(ImmdCommands, ImageCommandsByFormatGroup) {
  const BandKernels kernels = RecordingKernels();
  struct Case {
    Form form;
    int command;  // 0 Image, 1 ScaledImage, 2 Bitmap
    uint8_t format;
    int16_t alpha;
    uint16_t status;
    const char* painter;  // "" none
    int32_t content;
  } cases[] = {
      {k32, 0, 0x00, 0, 0, "image1Bit32", kContentGraphics},
      {k32, 0, 0x01, 2, 0, "image1BitBlend32", kContentGraphics},
      {k32, 0, 0x40, 0, 0, "imageRgb32", kContentImage},
      {k32, 0, 0x50, 1, 0, "imageRgbBlend32", kContentImage},
      {k32, 0, 0x80, 0, 0, "imageIndexed32", kContentImage},
      {k32, 0, 0x80, 1, 0, "imageIndexedBlend32", kContentImage},
      {k32, 0, 0x90, 1, 0, "imageIndexedAlpha32", kContentImage},
      {k32, 0, 0x90, 0, 0, "", kContentImage},  // drawn only with alpha mode 1
      {k32, 0, 0x90, 2, 0, "", kContentImage},
      {k32, 0, 0xB0, 1, 0, "imageRgbaAlpha32", kContentImage},
      {k32, 0, 0xB0, 0, 0, "", kContentImage},
      {k32, 0, 0x20, 0, IMMD_BAD_ARGUMENT, "", 0},
      {k32, 0, 0xD0, 1, IMMD_BAD_ARGUMENT, "", 0},
      {k32, 0, 0x60, 0, IMMD_BAD_ARGUMENT, "", 0},
      {k32, 1, 0x40, 0, 0, "imageRgb32", kContentImage},
      {k32, 1, 0x20, 0, IMMD_BAD_ARGUMENT, "", 0},
      {k32, 2, 0x00, 0, 0, "bitmap32", kContentBitmap},
      {k32, 2, 0x00, 1, 0, "execBitmap32", kContentBitmap},
      {k8, 0, 0x00, 0, 0, "image1Bit8", kContentGraphics},
      {k8, 0, 0x20, 0, 0, "imageGray8", kContentImage},
      {k8, 0, 0x30, 1, 0, "imageGrayBlend8", kContentImage},
      {k8, 0, 0x80, 0, 0, "imageIndexed8", kContentImage},
      {k8, 0, 0x90, 1, 0, "imageIndexedAlpha8", kContentImage},
      {k8, 0, 0xD0, 1, 0, "imageGrayAlpha8", kContentImage},
      {k8, 0, 0xD0, 0, 0, "", kContentImage},
      {k8, 0, 0x40, 0, IMMD_BAD_ARGUMENT, "", 0},
      {k8, 0, 0xB0, 1, IMMD_BAD_ARGUMENT, "", 0},
      {k8, 1, 0x50, 0, IMMD_BAD_ARGUMENT, "", 0},
      {k8, 1, 0x80, 1, 0, "imageIndexedBlend8", kContentImage},
      {k8, 2, 0x00, 0, 0, "bitmapRows8", kContent8},
      {k8, 2, 0x00, 1, 0, "execBitmap8", kContent8},
      {kMono, 0, 0x40, 0, 0, "", 0},  // images are not drawn on black-and-white bands
      {kMono, 1, 0x00, 0, 0, "", 0},
      {kMono, 2, 0x00, 1, 0, "bitmapRows8", kContent8},
  };
  static const uint8_t pixels[256] = {};
  for (const Case& c : cases) {
    Page p(64, 16, 16, IMMD_OPT_SELECT_SPACE);
    p.e->kernels = &kernels;
    ASSERT_EQ(IMMDNewPage(9, p.e), 0);
    if (c.form == k8) {
      ASSERT_EQ(IMMDSelectSpace(1, p.e), 0);
    }
    BandSurface& s = p.e->bands->surface;
    s.kernels = &kernels;
    BandPaintState mono{};
    if (c.form == kMono) s.paint = &mono;
    if (c.form == k32) {
      ResetBand32(s);
    } else {
      ResetBand8(s);
    }
    s.paint->alphaMode = c.alpha;
    g_calls = ImageCalls{};
    CImageCommand image;
    image.row = 2;
    image.x = 5;
    image.width = 6;
    image.rows = 3;
    image.sourceColumns = 6;
    image.sourceRows = 3;
    image.sourceRowBytes = 24;
    image.format = c.format;
    image.data = pixels;
    CScaledImageCommand scaled;
    scaled.format = c.format;
    scaled.data = pixels;
    scaled.place.deviceWidth = 4;
    scaled.place.deviceRows = 4;
    CBitmapCommand bitmap;
    bitmap.data = pixels;
    bitmap.width = 8;
    bitmap.rows = 1;
    CBandCommand* cmd = c.command == 0 ? static_cast<CBandCommand*>(&image)
                                       : (c.command == 1 ? static_cast<CBandCommand*>(&scaled) : &bitmap);
    const uint16_t st = c.form == k32 ? cmd->Exec32(s) : (c.form == k8 ? cmd->Exec8(s) : cmd->ExecMono(s));
    const std::string what = std::string("form ") + std::to_string(c.form) + " command " + std::to_string(c.command) +
                             " format " + std::to_string(c.format) + " alpha " + std::to_string(c.alpha);
    EXPECT_EQ(st, c.status) << what;
    EXPECT_EQ(g_calls.names, *c.painter ? std::vector<std::string>{c.painter} : std::vector<std::string>{}) << what;
    EXPECT_EQ(s.content, c.content) << what;
    EXPECT_EQ(s.painted, c.content ? 1 : 0) << what;
    if (c.command == 0 && *c.painter) {
      EXPECT_EQ(g_calls.args.bandRow, 2);
      EXPECT_EQ(g_calls.args.bandX, 5);
      EXPECT_EQ(g_calls.args.deviceWidth, 6);
      EXPECT_EQ(g_calls.args.deviceRows, 3);
      EXPECT_EQ(g_calls.args.sourceStride, (c.format & 0xF0) == 0x40 || (c.format & 0xF0) == 0x50 ||
                                                   (c.format & 0xF0) == 0xB0
                                               ? 6
                                               : 24);
    }
    s.paint = s.paintMain;
    EXPECT_EQ(IMMDDisposePage(p.e), 0);
  }
}

// ScaledImage: the scales hold only while it paints; interpolation and the
// smoothing pass follow the options, quantization, tile and scales.
TEST(ImmdCommands, ScaledImageScalesInterpolationAndSmoothing) {
  const BandKernels kernels = RecordingKernels();
  static const uint8_t pixels[256] = {};
  struct Case {
    Form form;
    uint32_t options;
    int32_t quantization;
    bool tile;
    uint8_t format;
    int32_t scale;
    uint8_t rop;
    std::vector<std::string> calls;
  } cases[] = {
      {k32, 0, 0, false, 0x40, 0x18000, 0xCC, {"imageRgb32"}},
      {k32, IMMD_OPT_SMOOTH_SCALING, 0, false, 0x40, 0x18000, 0xCC, {"imageRgbSmooth32"}},
      {k32, IMMD_OPT_SMOOTH_SCALING, 0, false, 0x50, 0x30000, 0xCC, {"imageRgbSmooth32"}},
      {k32, IMMD_OPT_SMOOTH_SCALING, 0, true, 0x40, 0x18000, 0xCC, {"imageRgb32"}},
      {k32, IMMD_OPT_SMOOTH_SCALING, 600, false, 0x40, 0x18000, 0xCC, {"imageRgb32", "quantize32"}},
      {k32, 0, 300, false, 0x50, 0x18000, 0xEE, {"imageRgb32", "quantize32"}},
      {k32, 0, 300, false, 0x50, 0x18000, 0xF0, {"imageRgb32"}},
      {k32, 0, 300, false, 0x40, 0x20000, 0xCC, {"imageRgb32"}},  // enlarged twice: no smoothing
      {k32, IMMD_OPT_SMOOTH_SCALING, 0, false, 0x80, 0x18000, 0xCC, {"imageIndexed32"}},
      {k8, IMMD_OPT_SMOOTH_SCALING, 0, false, 0x30, 0x18000, 0xCC, {"imageGraySmooth8"}},
      {k8, 0, 600, false, 0x20, 0x40000, 0x88, {"imageGray8", "quantize8"}},
      {k8, 0, 600, false, 0x30, 0x18000, 0x88, {"imageGray8"}},
  };
  for (const Case& c : cases) {
    Page p(64, 16, 16, IMMD_OPT_SELECT_SPACE | c.options);
    ASSERT_EQ(IMMDNewPage(9, p.e), 0);
    if (c.form == k8) {
      ASSERT_EQ(IMMDSelectSpace(1, p.e), 0);
    }
    BandSurface& s = p.e->bands->surface;
    s.kernels = &kernels;
    if (c.form == k32) {
      ResetBand32(s);
      s.paint->rop = ropTable32[c.rop];
    } else {
      ResetBand8(s);
      s.paint->rop8 = ropTable8[c.rop];
    }
    s.paint->quantization = c.quantization;
    static uint8_t tileBits[4] = {};
    if (c.tile) {
      s.paint->tileKind = 1;
      s.paint->tileBits = tileBits;
    }
    g_calls = ImageCalls{};
    CScaledImageCommand cmd;
    cmd.row = 1;
    cmd.x = 7;
    cmd.format = c.format;
    cmd.scaleX = cmd.scaleY = c.scale;
    cmd.data = pixels;
    cmd.place = ScaledPlacement{3, 4, 7, 5, 2, 1, 9, 5};
    cmd.sourceWidth = 8;
    cmd.sourceHeight = 8;
    cmd.sourceRowBytes = 32;
    const uint16_t st = c.form == k32 ? cmd.Exec32(s) : cmd.Exec8(s);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(g_calls.names, c.calls) << std::hex << int(c.format) << " options " << c.options;
    EXPECT_EQ(s.paint->scaleX, 0x10000);
    EXPECT_EQ(s.paint->scaleY, 0x10000);
    EXPECT_EQ(g_calls.args.firstSourceColumn, 2);
    EXPECT_EQ(g_calls.args.originX, 3);
    EXPECT_EQ(g_calls.args.firstY, 5);
    EXPECT_EQ(g_calls.args.deviceWidth, 9);
    if (g_calls.names.size() == 2) {
      EXPECT_EQ(g_calls.area.x0, 7);
      EXPECT_EQ(g_calls.area.x1, 15);
      EXPECT_EQ(g_calls.area.y0, 1);
      EXPECT_EQ(g_calls.area.y1, 5);
      EXPECT_EQ(g_calls.quantization, c.quantization);
    }
    if (c.calls[0] == "imageRgb32") {
      EXPECT_EQ(g_calls.scaleX, c.scale);  // in force while the painter ran
    }
    // Without memory for the interpolation buffer nothing is drawn.
    if (c.calls[0] == "imageRgbSmooth32") {
      g_calls = ImageCalls{};
      SetAllocationBudget(p.e, 0);
      EXPECT_EQ(cmd.Exec32(s), IMMD_NO_MEMORY);
      SetAllocationBudget(p.e, -1);
      EXPECT_TRUE(g_calls.names.empty());
      EXPECT_EQ(s.paint->scaleX, 0x10000);
    }
    EXPECT_EQ(IMMDDisposePage(p.e), 0);
  }
}

// The image appenders emit only the state that differs, clear the
// black-and-white flag as their kind requires and end with their command.
TEST(ImmdBandRecord, ImageAppenders) {
  Page p(64, 16, 16, IMMD_OPT_ALPHA);
  ASSERT_EQ(IMMDNewPage(9, p.e), 0);
  p.Paint(0x000000, 0xCC);
  Heap& h = p.e->heap;
  CBandRecord* r = p.e->bands->GetRecord(0);
  ASSERT_EQ(r->CreateList(h, 0, p.pc()), 0);
  static const uint8_t pixels[64] = {};
  const ImageSource src{pixels, 8, 2, 1};
  auto idsFrom = [&](size_t from) {
    std::vector<int> ids = p.Ids(0);
    return std::vector<int>(ids.begin() + static_cast<long>(from), ids.end());
  };
  // A bitmap in black and white keeps the band black-and-white.
  p.pc()->imageColor0 = 0x000000;
  p.pc()->imageColor1 = 0xFFFFFF;
  size_t n = p.Ids(0).size();
  ASSERT_EQ(AppendBitmap(h, r, 3, 0, 0, 8, 2, src, p.pc()), 0);
  EXPECT_EQ(idsFrom(n), (std::vector<int>{180, 160, 131}));
  EXPECT_EQ(r->monoFlag, 1);
  // A red one does not; the same bit phase is not sent again.
  p.pc()->imageColor0 = 0x0000FF;
  n = p.Ids(0).size();
  ASSERT_EQ(AppendBitmap(h, r, 3, 0, 0, 8, 2, src, p.pc()), 0);
  EXPECT_EQ(idsFrom(n), (std::vector<int>{166, 131}));
  EXPECT_EQ(r->monoFlag, 0);
  // One-bit images send both image colours every time.
  r->monoFlag = 1;
  n = p.Ids(0).size();
  ASSERT_EQ(AppendOneBitImage(h, r, 3, 0, 0, 8, 2, src, p.pc()), 0);
  EXPECT_EQ(idsFrom(n), (std::vector<int>{166, 167, 130}));
  EXPECT_EQ(r->monoFlag, 0);
  auto* img = static_cast<CImageCommand*>(r->list->At(static_cast<uint32_t>(p.Ids(0).size() - 1)));
  EXPECT_EQ(img->format, 0);
  // Scaled one-bit images add their scale phase when it changes.
  n = p.Ids(0).size();
  const ScaledSource ssrc{pixels, 8, 8, 1, 1};
  ASSERT_EQ(AppendOneBitScaledImage(h, r, 1, 2, 3, ssrc, 0, 0, ScaledPlacement{}, 0x20000, 0x20000, p.pc()), 0);
  EXPECT_EQ(idsFrom(n), (std::vector<int>{181, 166, 167, 146}));
  // Indexed images get their palette once; alpha mode 1 adds the image range.
  p.pc()->imageFormat = 8;
  p.pc()->paletteId = 4;
  n = p.Ids(0).size();
  ASSERT_EQ(AppendImageState(h, r, p.pc()), 0);
  ASSERT_EQ(AppendImageState(h, r, p.pc()), 0);
  EXPECT_EQ(idsFrom(n), (std::vector<int>{171}));
  ASSERT_EQ(IMMDAlphaBlend(1, p.e), 0);
  ASSERT_EQ(IMMDSetConstAlphaBlend(100, p.e), 0);
  const ImmdBlendRange range{{0x8000, 0xFF00, 0xFF00}};
  ASSERT_EQ(IMMDSetAlphaBlendTable(&range, 200, 1, p.e), 0);
  n = p.Ids(0).size();
  ASSERT_EQ(AppendScaledImageState(h, r, 1, 2, p.pc()), 0);
  const std::vector<int> ids = idsFrom(n);
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), 187);  // the alpha mode first
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 190), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 188), 1);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 181), 0);  // same phases
  n = p.Ids(0).size();
  ASSERT_EQ(AppendScaledImageState(h, r, 1, 2, p.pc()), 0);
  EXPECT_EQ(idsFrom(n), (std::vector<int>{}));
  // Without a list there is nothing to append to.
  CBandRecord* other = p.e->bands->GetRecord(0) + 0;
  other->FreeList(h);
  EXPECT_EQ(AppendImageState(h, other, p.pc()), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(IMMDDisposePage(p.e), 0);
}

TEST(ImmdOutput, PageKindsBoxesAndReverseOrder) {
  // Kinds 0 and 1 record but never send.
  for (uint16_t kind : {0, 1}) {
    Page p(100, 200, 64);
    ASSERT_EQ(IMMDNewPage(kind, p.e), 0);
    p.Paint(0, 0xF0);
    ASSERT_EQ(addPaintRectangle(0, 9, 0, 150, p.pc()), 0);
    ASSERT_EQ(finishPaint(p.pc()), 0);
    EXPECT_EQ(IMMDClosePage(p.e), 0);
    EXPECT_TRUE(p.host.bands.empty());
  }
  // Kind 2 sends the painted box as kind 0x1000.
  {
    Page p(100, 200, 64);
    ASSERT_EQ(IMMDNewPage(2, p.e), 0);
    p.Paint(0x112233, 0xF0);
    ASSERT_EQ(addPaintRectangle(10, 19, 70, 80, p.pc()), 0);
    ASSERT_EQ(finishPaint(p.pc()), 0);
    EXPECT_EQ(IMMDClosePage(p.e), 0);
    ASSERT_EQ(p.host.bands.size(), 1u);
    EXPECT_EQ(p.host.bands[0].kind, IMMD_BAND_BOXED);
    EXPECT_EQ(p.host.bands[0].number, 1);
    const int32_t box[4] = {10, 6, 19, 16};
    EXPECT_EQ(std::memcmp(p.host.bands[0].box, box, sizeof box), 0);
    EXPECT_EQ(p.host.bands[0].pixels.size(), 100u * 64);  // 99 pixels, rows padded to 8 bytes
  }
  // On a reverse side with 110 bands, band 0 goes out last as number 109.
  {
    Page p(200, 7016, 64);
    ASSERT_EQ(IMMDNewPage(9, p.e), 0);
    ASSERT_EQ(IMMDSetReverseSide(p.e), 0);
    p.Paint(0, 0xF0);
    ASSERT_EQ(addPaintRectangle(0, 0, 0, 7015, p.pc()), 0);
    ASSERT_EQ(finishPaint(p.pc()), 0);
    EXPECT_EQ(IMMDClosePage(p.e), 0);
    ASSERT_EQ(p.host.bands.size(), 110u);
    EXPECT_EQ(p.host.bands.front().number, 0);
    EXPECT_EQ(p.host.bands.back().number, 109);
    EXPECT_EQ(p.host.bands.back().kind, IMMD_BAND_32);
    const int32_t box[4] = {0, 0, 199, 63};
    EXPECT_EQ(std::memcmp(p.host.bands.back().box, box, sizeof box), 0);
  }
}

TEST(ImmdOutput, KindsByContentAndMonoBands) {
  Page p(100, 64, 64, IMMD_OPT_KIND_BY_CONTENT);
  ASSERT_EQ(IMMDNewPage(9, p.e), 0);
  p.Paint(0x0000FF, 0xF0);
  ASSERT_EQ(addPaintRectangle(0, 9, 0, 9, p.pc()), 0);
  ASSERT_EQ(finishPaint(p.pc()), 0);
  EXPECT_EQ(IMMDClosePage(p.e), 0);
  ASSERT_EQ(p.host.bands.size(), 1u);
  EXPECT_EQ(p.host.bands[0].kind, IMMD_BAND_GRAPHICS);

  // A band of black only goes out as a black-and-white band of grey bytes.
  Page m(100, 64, 64, IMMD_OPT_MONO_BANDS);
  ASSERT_EQ(IMMDNewPage(9, m.e), 0);
  m.Paint(0x000000, 0xF0);
  ASSERT_EQ(addPaintRectangle(0, 9, 0, 9, m.pc()), 0);
  ASSERT_EQ(finishPaint(m.pc()), 0);
  EXPECT_EQ(IMMDClosePage(m.e), 0);
  ASSERT_EQ(m.host.bands.size(), 1u);
  EXPECT_EQ(m.host.bands[0].kind, IMMD_BAND_MONO);
  const int32_t rowWords = ((100 + 7) / 8) * 2;
  EXPECT_EQ(m.host.bands[0].box[2], rowWords - 1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(m.host.bands[0].pixels.data());
  EXPECT_EQ(bytes[9 * rowWords * 4 + 9], 0);
  EXPECT_EQ(bytes[9 * rowWords * 4 + 10], 255);
  EXPECT_EQ(m.host.bands[0].pixels.size(), static_cast<size_t>(rowWords) * 64);
}

TEST(ImmdOutput, HostFailureIsReportedAndTheRestStillGoesOut) {
  Page p(50, 256, 64);
  p.host.failAt = 1;
  ASSERT_EQ(IMMDNewPage(9, p.e), 0);
  p.Paint(0, 0xF0);
  ASSERT_EQ(addPaintRectangle(0, 9, 0, 255, p.pc()), 0);
  ASSERT_EQ(finishPaint(p.pc()), 0);
  EXPECT_EQ(IMMDClosePage(p.e), IMMD_HOST_FAILED);
  ASSERT_EQ(p.host.bands.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p.host.bands[i].number, i);
}

TEST(ImmdOutput, BandWindowStepsSendTouchedBands) {
  Page p(50, 256, 64);
  ASSERT_EQ(IMMDNewPage(9, p.e), 0);
  p.Paint(0, 0xF0);
  ASSERT_EQ(addPaintRectangle(0, 9, 0, 70, p.pc()), 0);
  ASSERT_EQ(finishPaint(p.pc()), 0);
  EXPECT_EQ(IMMDNextBand(2, p.e), 0);
  EXPECT_EQ(p.host.bands.size(), 2u);
  EXPECT_EQ(p.pc()->touchedFirst, 0x7FFF);
  EXPECT_EQ(p.e->bands->GetRecord(0)->list, nullptr);
  ASSERT_EQ(addPaintRectangle(0, 9, 200, 210, p.pc()), 0);
  ASSERT_EQ(finishPaint(p.pc()), 0);
  EXPECT_EQ(IMMDClosePage(p.e), 0);
  ASSERT_EQ(p.host.bands.size(), 3u);
  EXPECT_EQ(p.host.bands[2].number, 3);
}

// A band that ran at a band step and is drawn on again gets a new list that
// starts from the default state, like its run: the state it needs is sent
// again rather than taken as still in force.
TEST(ImmdOutput, ListsMadeAfterABandRanStartFromTheDefaults) {
  Page p(64, 128, 64);
  ASSERT_EQ(IMMDNewPage(9, p.e), 0);
  p.Paint(0x0000FF, 0xF0);
  ASSERT_EQ(addPaintRectangle(0, 9, 0, 9, p.pc()), 0);
  ASSERT_EQ(finishPaint(p.pc()), 0);
  ASSERT_EQ(IMMDNextBand(1, p.e), 0);
  ASSERT_EQ(p.host.bands.size(), 1u);
  p.Paint(0x0000FF, 0xF0);
  ASSERT_EQ(addPaintRectangle(20, 29, 0, 9, p.pc()), 0);
  ASSERT_EQ(finishPaint(p.pc()), 0);
  EXPECT_EQ(p.Ids(0), (std::vector<int>{208, 160, 168, 133}));
  ASSERT_EQ(IMMDClosePage(p.e), 0);
  ASSERT_EQ(p.host.bands.size(), 2u);
  EXPECT_EQ(p.host.bands[1].pixels[5 * 64 + 25], 0x010000FFu);
}

// A band that carries an alpha mode is no black-and-white band, whatever its
// colours: its alpha commands cannot run on one, and the page would stop there.
TEST(ImmdOutput, BandsWithAnAlphaModeAreNotBlackAndWhite) {
  Page p(64, 128, 64, IMMD_OPT_MONO_BANDS | IMMD_OPT_ALPHA);
  ASSERT_EQ(IMMDNewPage(9, p.e), 0);
  ASSERT_EQ(IMMDAlphaBlend(2, p.e), 0);
  p.Paint(0xFF000000, 0xF0);  // opaque black (an alpha byte of 0 would paint nothing)
  ASSERT_EQ(addPaintRectangle(0, 9, 0, 100, p.pc()), 0);
  ASSERT_EQ(finishPaint(p.pc()), 0);
  EXPECT_EQ(IMMDClosePage(p.e), 0);
  ASSERT_EQ(p.host.bands.size(), 2u);
  EXPECT_EQ(p.host.bands[0].kind, IMMD_BAND_32);
  EXPECT_EQ(p.host.bands[1].kind, IMMD_BAND_32);
}

TEST(ImmdOutput, EightBitBands) {
  Page p(100, 64, 64, IMMD_OPT_SELECT_SPACE);
  ASSERT_EQ(IMMDNewPage(9, p.e), 0);
  ASSERT_EQ(IMMDSelectSpace(1, p.e), 0);
  p.Paint(0x404040, 0xF0);
  ASSERT_EQ(addPaintRectangle(3, 7, 2, 4, p.pc()), 0);
  ASSERT_EQ(finishPaint(p.pc()), 0);
  EXPECT_EQ(p.Ids(0).front(), 208);
  EXPECT_EQ(p.Ids(0)[1], 174);  // PageSpace in space 1
  EXPECT_EQ(IMMDClosePage(p.e), 0);
  ASSERT_EQ(p.host.bands.size(), 1u);
  EXPECT_EQ(p.host.bands[0].kind, IMMD_BAND_32);
  const int32_t rowBytes = (100 + 7) & ~7;
  EXPECT_EQ(p.host.bands[0].box[2], rowBytes - 1);
  const auto* bytes = reinterpret_cast<const uint8_t*>(p.host.bands[0].pixels.data());
  EXPECT_EQ(bytes[3 * rowBytes + 5], 0x40);
  EXPECT_EQ(bytes[5 * rowBytes + 5], 255);
}

TEST(ImmdOutput, AttributeRunTags) {
  // 10 white pixels left of a box starting with 3 red ones.
  const int32_t W = 20;
  std::vector<uint32_t> px(static_cast<size_t>(W) * 3, 0x01FFFFFF);
  for (int x = 10; x < 13; ++x) px[static_cast<size_t>(W) + x] = 0x010000FF;
  EXPECT_EQ(tagAttributeRuns(W, 3, px.data(), 1, 1, 10, 14), -1);
  EXPECT_EQ(px[0] >> 24, 0x01u | 0x20u);            // a white row above the box
  EXPECT_EQ(px[2 * W] >> 24, 0x01u | 0x20u);        // and below it
  EXPECT_EQ(px[W] >> 24, 0x01u | 0x10u);            // 10 white pixels
  EXPECT_EQ(px[W + 1], 10u);                        // their length in the next pixel
  EXPECT_EQ(px[W + 10] >> 24, 0x01u | 6u);          // 3 red
  EXPECT_EQ(px[W + 13] >> 24, 0x01u | 0x10u);       // the white rest of the row
  EXPECT_EQ(px[W + 14], 7u);
  std::vector<uint32_t> white(static_cast<size_t>(W) * 2, 0x01FFFFFF);
  EXPECT_EQ(tagAttributeRuns(W, 2, white.data(), 0, 1, 0, 19), 0);
  EXPECT_EQ(white[0] >> 24, 0x21u);
}

TEST(ImmdOutput, AlphaArithmetic) {
  uint8_t a = 0;
  EXPECT_EQ(blendValue8(&a, 200, 128, 100, 255), 150);
  EXPECT_EQ(a, 255);
  EXPECT_EQ(blendValue8(&a, 200, 0, 100, 77), 100);
  EXPECT_EQ(a, 77);
  EXPECT_EQ(blendValue8(&a, 200, 90, 100, 0), 200);
  EXPECT_EQ(a, 90);
  // Partial destination alpha: h = (128*127*257 + 128*65535 + 0x8000) >> 16.
  const uint32_t h = (128u * 127 * 257 + 128u * 0xFFFF + 0x8000) >> 16;
  const uint32_t L = (127u * 100 + 200u * 128) * 257;
  EXPECT_EQ(blendValue8(&a, 200, 128, 100, 128), std::min(255u, ((L / h) * 255 + 0x8000) >> 16));
  EXPECT_EQ(a, h);
  EXPECT_EQ(blendPixel32(&a, 0x00C8C8C8, 128, 0x07646464, 255, 0x03000000), 0x03969696u);
  EXPECT_EQ(blendPixel32(&a, 0x00C8C8C8, 0, 0x07646464, 255, 0x03000000), 0x03646464u);
}

TEST(ImmdOutput, AlphaCallsOnlyTakeEffectWithTheirOption) {
  for (uint32_t options : {0u, IMMD_OPT_ALPHA}) {
    Page p(100, 64, 64, options);
    ASSERT_EQ(IMMDNewPage(9, p.e), 0);
    EXPECT_EQ(IMMDAlphaBlend(1, p.e), 0);
    EXPECT_EQ(p.pc()->alphaMode, options ? 1 : 0);
    EXPECT_EQ(p.e->alphaUsed, 1);
    EXPECT_EQ(p.e->bands->GetRecord(0)->monoFlag, 0);
    EXPECT_EQ(IMMDSetConstAlphaBlend(256, p.e), IMMD_BAD_ARGUMENT);
    EXPECT_EQ(IMMDSetConstAlphaBlend(77, p.e), 0);
    EXPECT_EQ(p.pc()->constAlpha, 77);
    const ImmdBlendRange r{{0x1000 | 0x20, 0xFF00, 0x8040}};
    EXPECT_EQ(IMMDSetAlphaBlendTable(&r, 9, 1, p.e), 0);
    EXPECT_EQ(p.pc()->imageRange.low[0], 0x20);
    EXPECT_EQ(p.pc()->imageRange.high[0], 0x10);
    EXPECT_EQ(p.pc()->imageRange.value, 9);
    EXPECT_EQ(IMMDSetAlphaBlendTable(nullptr, 9, 1, p.e), 0);
    EXPECT_EQ(p.pc()->imageRange.value, 255);
    EXPECT_EQ(p.pc()->imageRange.low[2], 0x40);
  }
}

// At page close the layer is turned into page orientation by the matrix in
// force, then repeated across the band from its column and row starts.
// Layer 8 x 2 with only its first pixel set; page 64 x 64, one band.
// The layer's pixel rule on 32-bit and 8-bit bands: which pixels a layer
// type selects, and what 1 and 0 bits make of dark and light pixels.
// Band of four pixels, layer bits 1 1 0 0.
TEST(ImmdOutput, BandLayerPixelRules) {
  static uint8_t bits[1] = {0xC0};
  const uint32_t dark = 0x01101010, light = 0x01FAFAFA, image = 0x03FAFAFA;  // sums 48, 750, 750
  const uint32_t c1 = 0x010000FF, c0 = 0x0100FF00;
  struct Case32 {
    int16_t type;
    uint32_t in[4];
    uint32_t out[4];
  } cases32[] = {
      // Type 1 takes every pixel: a dark pixel keeps its darkness under a 1 bit
      // and stays under a 0 bit; a light one becomes the layer colour.
      {1, {dark, light, dark, light}, {0x01000010, c1, dark, c0}},
      // Type 2 takes only pixels at least as light as the level.
      {2, {dark, light, dark, light}, {dark, c1, dark, c0}},
      // Type 0 also leaves pixels of the image attribute alone.
      {0, {image, light, image, light}, {image, c1, image, c0}},
  };
  for (const Case32& c : cases32) {
    CBandLayerEx layer;
    layer.caller = ImmdImageRecord{bits, 4, 1, 1, 1};
    layer.type = c.type;
    layer.level = 100;
    layer.level3 = 33;
    layer.color1 = c1;
    layer.color0 = c0;
    layer.pageHeight = 1;
    layer.bandHeight = 1;
    layer.bandCount = 1;
    uint32_t px[4];
    std::memcpy(px, c.in, sizeof px);
    BandBox box{};
    EXPECT_EQ(layer.Composite32(4, 1, 4, px, 0, &box), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(px[i], c.out[i]) << "type " << c.type << " pixel " << i;
    EXPECT_EQ(box.x0, 0);
    EXPECT_EQ(box.x1, 3);
    layer.caller = ImmdImageRecord{};  // the bits are not the layer's
  }
  struct Case8 {
    int16_t type;
    uint8_t out[4];
  } cases8[] = {{1, {0x40, 0x40, 0x50, 0xC0}}, {2, {0x50, 0x40, 0x50, 0xC0}}};
  for (const Case8& c : cases8) {
    CBandLayerEx layer;
    layer.caller = ImmdImageRecord{bits, 4, 1, 1, 1};
    layer.type = c.type;
    layer.level = 90;
    layer.level3 = 30;
    layer.value1 = 0x40;
    layer.value0 = 0xC0;
    layer.pageHeight = 1;
    layer.bandHeight = 1;
    layer.bandCount = 1;
    uint8_t px[4] = {0x50, 0xF0, 0x50, 0xF0};  // 0x50 darker than the level, 0xF0 lighter
    BandBox box{};
    EXPECT_EQ(layer.Composite8(4, 1, 1, px, 0, &box), 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(px[i], c.out[i]) << "type " << c.type << " pixel " << i;
    layer.caller = ImmdImageRecord{};
  }
}

TEST(ImmdOutput, BandLayerTurnsWithThePage) {
  struct Case {
    int32_t m[6];
    int32_t turnedW, turnedH;
    std::vector<std::pair<int, int>> set;  // pixels (x, y) in colour 1 within x < 16, y < 16
  } cases[] = {
      {{1, 0, 0, 1, 0, 0}, 8, 2, {{0, 0}, {8, 0}, {0, 2}, {8, 2}, {0, 4}, {8, 4}}},
      // Half turn: the pixel moves to (7, 1); class 2 starts columns at
      // 8 - 64 mod 8 = 8 (that is 0) and rows at 2 - 64 mod 2 (0).
      {{-1, 0, 0, -1, 63, 63}, 8, 2, {{7, 1}, {15, 1}, {7, 3}, {15, 3}}},
      // Quarter turn (class -3): 2 x 8, out(x, y) = src(y, 1 - x): pixel (1, 0).
      {{0, 1, -1, 0, 63, 0}, 2, 8, {{1, 0}, {3, 0}, {1, 8}, {15, 8}}},
      // The other quarter turn (class -2): out(x, y) = src(7 - y, x): pixel (0, 7).
      {{0, -1, 1, 0, 0, 63}, 2, 8, {{0, 7}, {2, 7}, {0, 15}, {14, 15}}},
      // A uniform scale keeps the bitmap as it is.
      {{2, 0, 0, 2, 0, 0}, 8, 2, {{0, 0}, {8, 2}}},
  };
  for (const Case& c : cases) {
    Page p(64, 64, 64, IMMD_OPT_BAND_LAYER);
    auto* bits = static_cast<uint8_t*>(p.e->heap.Alloc(2));
    bits[0] = 0x80;
    bits[1] = 0x00;
    ImmdImageRecord rec{bits, 8, 2, 1, 1};
    const ImmdLayerColors colors{0x000000FF, 0x00FFFFFF};
    ASSERT_EQ(IMMDSetBandLayerEx(&rec, &colors, 2, 255, p.e, 64, 64), 0);
    ASSERT_EQ(IMMDNewPage(9, p.e), 0);
    ASSERT_EQ(IMMDSetMatrix(c.m, p.e), 0);
    EXPECT_EQ(IMMDClosePage(p.e), 0);
    const CBandLayer* layer = p.e->bands->surface.layer;
    EXPECT_EQ(layer->turned.width, c.turnedW) << c.m[0] << c.m[1];
    EXPECT_EQ(layer->turned.height, c.turnedH) << c.m[0] << c.m[1];
    ASSERT_EQ(p.host.bands.size(), 1u);
    const auto& px = p.host.bands[0].pixels;
    std::vector<std::pair<int, int>> red;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        if ((px[static_cast<size_t>(y) * 64 + x] & 0xFFFFFF) == 0x0000FF) red.emplace_back(x, y);
    for (const auto& want : c.set)
      EXPECT_NE(std::find(red.begin(), red.end(), want), red.end())
          << "matrix " << c.m[0] << "," << c.m[1] << "," << c.m[2] << "," << c.m[3] << " pixel " << want.first << ","
          << want.second;
    EXPECT_EQ(red.size(), 16u * 16 / (c.turnedW * c.turnedH)) << c.m[0] << c.m[1];
  }
}

// A layer of its own size on a page of another shape: the caller gives the
// bitmap and the layer's width and height the way it draws the page (upright),
// and the page the engine turns takes all of them turned. Every device pixel
// of the 48 x 32 page is checked against the caller's bitmap at the point the
// page matrix takes it to, so the layer repeats at the bitmap's period over
// the whole page, from the page's origin, whatever the turn.
TEST(ImmdOutput, BandLayerOfItsOwnSizeTurnsWithThePage) {
  constexpr int32_t kBandWidth = 48, kPageRows = 32, kBandRows = 16;
  // An 8 x 4 tile with no symmetry: (0, 0), (1, 0), (0, 1) and (7, 3).
  const std::vector<uint8_t> tile = {0xC0, 0x80, 0x00, 0x01};
  struct Case {
    const char* name;
    int32_t m[6];
    int32_t userW, userH;  // the page as the caller draws it
    bool pageSized;        // a bitmap of the page's size, else the tile
  } cases[] = {
      {"upright tile", {1, 0, 0, 1, 0, 0}, 48, 32, false},
      {"upright page", {1, 0, 0, 1, 0, 0}, 48, 32, true},
      {"half turn tile", {-1, 0, 0, -1, 48, 32}, 48, 32, false},
      {"quarter turn tile", {0, 1, -1, 0, 48, 0}, 32, 48, false},
      {"quarter turn page", {0, 1, -1, 0, 48, 0}, 32, 48, true},
      {"other quarter turn tile", {0, -1, 1, 0, 0, 32}, 32, 48, false},
      {"other quarter turn page", {0, -1, 1, 0, 0, 32}, 32, 48, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t bw = c.pageSized ? c.userW : 8, bh = c.pageSized ? c.userH : 4, rowBytes = (bw + 7) / 8;
    std::vector<uint8_t> src(static_cast<size_t>(rowBytes) * bh, 0);
    auto bit = [&](int32_t x, int32_t y) { return (src[static_cast<size_t>(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1; };
    if (c.pageSized) {
      // A page with a diagonal and a slanted grid: no turn maps it onto itself.
      for (int32_t y = 0; y < bh; ++y)
        for (int32_t x = 0; x < bw; ++x)
          if (x == y || (x + 3 * y) % 7 == 0) src[static_cast<size_t>(y) * rowBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
    } else {
      src = tile;
    }
    Page p(kBandWidth, kPageRows, kBandRows, IMMD_OPT_BAND_LAYER);
    auto* bits = static_cast<uint8_t*>(p.e->heap.Alloc(src.size()));
    std::memcpy(bits, src.data(), src.size());
    ImmdImageRecord rec{bits, bw, bh, rowBytes, 1};
    const ImmdLayerColors colors{0x000000FF, 0x00FFFFFF};
    ASSERT_EQ(IMMDSetBandLayerEx(&rec, &colors, 2, 255, p.e, c.userW, c.userH), 0);
    ASSERT_EQ(IMMDNewPage(9, p.e), 0);
    ASSERT_EQ(IMMDSetMatrix(c.m, p.e), 0);
    EXPECT_EQ(IMMDClosePage(p.e), 0);
    ASSERT_EQ(p.host.bands.size(), 2u);
    int wrong = 0;
    for (const Band& b : p.host.bands) {
      ASSERT_EQ(b.pixels.size(), static_cast<size_t>(kBandWidth) * kBandRows);
      for (int32_t r = 0; r < kBandRows; ++r)
        for (int32_t X = 0; X < kBandWidth; ++X) {
          const int32_t Y = b.number * kBandRows + r;
          // The device pixel's centre taken back through the matrix (its
          // linear part is orthogonal: the inverse is its transpose).
          const double dx = X + 0.5 - c.m[4], dy = Y + 0.5 - c.m[5];
          const auto x = static_cast<int32_t>(std::floor(c.m[0] * dx + c.m[1] * dy));
          const auto y = static_cast<int32_t>(std::floor(c.m[2] * dx + c.m[3] * dy));
          ASSERT_TRUE(x >= 0 && x < c.userW && y >= 0 && y < c.userH) << X << "," << Y;
          const bool want = bit(x % bw, y % bh) != 0;
          const bool red = (b.pixels[static_cast<size_t>(r) * kBandWidth + X] & 0xFFFFFF) == 0x0000FF;
          if (red != want && ++wrong <= 4)
            ADD_FAILURE() << "device " << X << "," << Y << " (caller " << x << "," << y << ") is "
                          << (red ? "set" : "clear");
        }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(ImmdOutput, BandLayerIsCentredAndComposited) {
  Page p(400, 64, 64, IMMD_OPT_BAND_LAYER);
  // A layer 100 wide and 10 high of all 1 bits, in red.
  auto* bits = static_cast<uint8_t*>(p.e->heap.Alloc(13 * 10));
  std::memset(bits, 0xFF, 13 * 10);
  ImmdImageRecord rec{bits, 100, 10, 13, 1};
  const ImmdLayerColors colors{0x000000FF, 0x00FFFFFF};
  ASSERT_EQ(IMMDSetBandLayerEx(&rec, &colors, 2, 255, p.e, 100, 64), 0);
  ASSERT_EQ(IMMDNewPage(9, p.e), 0);
  EXPECT_EQ(IMMDClosePage(p.e), 0);
  ASSERT_EQ(p.host.bands.size(), 1u);
  const auto& px = p.host.bands[0].pixels;
  const int32_t rowWords = 400;
  EXPECT_EQ(px[0 * rowWords + 148] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(px[0 * rowWords + 149], 0x010000FFu);  // colour 1 with the fill attribute
  EXPECT_EQ(px[0 * rowWords + 248], 0x010000FFu);
  EXPECT_EQ(px[0 * rowWords + 249] & 0xFFFFFF, 0xFFFFFFu);
  // The layer's pixel tests.
  CBandLayer layer;
  layer.type = 0;
  layer.level = 30;
  layer.level3 = 10;
  EXPECT_EQ(layer.IsSelected32(0x01FAFAFA), 1);  // 750 >= 765 - 30
  EXPECT_EQ(layer.IsSelected32(0x01F0F0F0), 0);  // 720 is darker
  EXPECT_EQ(layer.IsSelected32(0x03FAFAFA), 0);  // the image attribute is never selected
  EXPECT_EQ(layer.IsSelected32(0x01101010), 0);
  EXPECT_EQ(layer.IsSelected8(245), 1);
  EXPECT_EQ(layer.IsSelected8(244), 0);
  CBandLayerEx ex;
  ex.type = 1;
  EXPECT_EQ(ex.IsSelected32(0x03000000), 1);
  EXPECT_EQ(IMMDSetBandLayer(nullptr, &colors, 0, 0, p.e), IMMD_BAD_ARGUMENT);
}

}  // namespace

