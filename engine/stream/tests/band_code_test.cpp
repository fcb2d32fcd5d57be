// zvrastc's band code: the writer's sections and blocks, the stream form of
// the commands, the page routines' order of output and their failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/band_commands.h"
#include "engine/core/engine.h"
#include "engine/stream/band_code.h"
#include "engine/stream/stream_engine.h"
#include "platform/base/debug_output.h"

namespace {

using namespace zvstream;
using Bytes = std::vector<uint8_t>;

struct Call {
  uint16_t kind, sub;
  uint32_t length;
  bool hasData;
  Bytes data;
};

struct Host {
  std::vector<Call> calls;
  int failAt = -1;      // fail the call with this index (0-based)
  bool failAll = false;
  static int32_t Callback(uint16_t kind, uint16_t sub, void* data, uint32_t length, void* user, int32_t*) {
    Host* h = static_cast<Host*>(user);
    Call c{kind, sub, length, data != nullptr, {}};
    if (data) c.data.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
    const int index = static_cast<int>(h->calls.size());
    h->calls.push_back(std::move(c));
    return (h->failAll || index == h->failAt) ? IMMD_HOST_FAILURE : 0;
  }
};

uint32_t Sum(const Bytes& b, size_t n) {
  uint32_t s = 0;
  for (size_t i = 0; i < n; ++i) s += b[i];
  return s;
}
uint32_t BE(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// The bytes of the sections of a transcript, each checked: blocks of 0x100
// are 2,048 bytes, the announced length (when not 4) matches, the checksum
// is the sum of the section's bytes.
struct Section {
  bool announced;
  uint16_t band;
  uint32_t announcedLength;
  Bytes bytes;  // without the checksum
};
std::vector<Section> Sections(const std::vector<Call>& calls) {
  std::vector<Section> out;
  Section cur{};
  bool open = false;
  for (const Call& c : calls) {
    if (c.kind == kAnnounce) {
      EXPECT_FALSE(open && !cur.bytes.empty()) << "announcement inside a section";
      cur = Section{true, c.sub, c.length, {}};
      open = true;
    } else if (c.kind == kBlockMore) {
      EXPECT_EQ(c.length, 2048u);
      if (!open) cur = Section{false, 0, 0, {}};
      open = true;
      cur.bytes.insert(cur.bytes.end(), c.data.begin(), c.data.end());
    } else if (c.kind == kBlockLast) {
      if (!open) cur = Section{false, 0, 0, {}};
      cur.bytes.insert(cur.bytes.end(), c.data.begin(), c.data.end());
      EXPECT_GE(cur.bytes.size(), 4u);
      const size_t n = cur.bytes.size() - 4;
      EXPECT_EQ(BE(&cur.bytes[n]), Sum(cur.bytes, n));
      if (cur.announced && cur.announcedLength != 4) {
        EXPECT_EQ(cur.announcedLength, n + 4);
      }
      cur.bytes.resize(n);
      out.push_back(cur);
      open = false;
    }
  }
  EXPECT_FALSE(open) << "section not closed";
  return out;
}

ImmdEngine* Make(Host& host, int32_t lastX, int32_t lastY, int32_t bandHeight, uint32_t options,
                 int64_t budget = -1) {
  ImmdInitInfo info{&Host::Callback, &host, 0, options, 600};
  ImmdPageGeometry g{lastX, lastY, bandHeight};
  return StreamInit(&info, &g, budget);
}

ImmdStatus NewPage(ImmdEngine* e, uint16_t kind, uint16_t space = 0) {
  if (ImmdStatus st = StreamNewPage(kind, e)) return st;
  if (space) {
    if (ImmdStatus st = StreamSelectSpace(space, e)) return st;
  }
  const int32_t identity[6] = {1, 0, 0, 1, 0, 0};
  return immd::IMMDSetMatrix(identity, e);
}

ImmdStatus FillRect(ImmdEngine* e, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (ImmdStatus st = immd::IMMDRectPath(x, y, w, h, e)) return st;
  return immd::IMMDFill(1, e);
}

Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes b;
  for (uint32_t w : words)
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(w >> s));
  return b;
}

// --------------------------------------------------------------- the writer

TEST(CodeWriter, SectionsAtTheBlockBoundary) {
  struct Case {
    uint32_t bytes;
    std::vector<std::pair<uint16_t, uint32_t>> blocks;
  };
  const Case cases[] = {
      {2044, {{kBlockLast, 2048}}},
      {2048, {{kBlockMore, 2048}, {kBlockLast, 4}}},
      {4, {{kBlockLast, 8}}},
  };
  for (const Case& c : cases) {
    Host host;
    immd::Heap heap;
    CodeWriter w;
    ASSERT_TRUE(OpenCodeWriter(w, heap, &Host::Callback, &host));
    Bytes data(c.bytes);
    for (uint32_t i = 0; i < c.bytes; ++i) data[i] = static_cast<uint8_t>(i * 7 + 1);
    ASSERT_EQ(PutCodeBytes(w, data.data(), c.bytes), 0);
    ASSERT_EQ(FlushCodeBlock(w, 2), 0);
    ASSERT_EQ(host.calls.size(), c.blocks.size()) << c.bytes;
    for (size_t i = 0; i < c.blocks.size(); ++i) {
      EXPECT_EQ(host.calls[i].kind, c.blocks[i].first) << c.bytes;
      EXPECT_EQ(host.calls[i].length, c.blocks[i].second) << c.bytes;
    }
    Bytes all;
    for (const Call& call : host.calls) all.insert(all.end(), call.data.begin(), call.data.end());
    EXPECT_EQ(BE(&all[c.bytes]), Sum(data, c.bytes));
    CloseCodeWriter(w);
    EXPECT_EQ(host.calls.size(), c.blocks.size()) << "an empty block is not sent at the end";
  }
}

// -------------------------------------------------------------- the commands

Bytes Encode(const immd::CBandCommand& c, int space = 0) {
  Host host;
  immd::Heap heap;
  CodeWriter w;
  EXPECT_TRUE(OpenCodeWriter(w, heap, &Host::Callback, &host));
  w.space = space;
  EXPECT_EQ(EncodeCommand(w, &c), 0);
  EXPECT_EQ(StreamSize(&c), w.used);
  Bytes b(w.block, w.block + w.used);
  w.used = 0;
  CloseCodeWriter(w);
  return b;
}

TEST(BandCommands, StreamWords) {
  immd::CPutPatternCommand longPattern(300, 5);
  EXPECT_EQ(Encode(longPattern), Words({0xB3000005, 0x0000012C}));
  immd::CPutPatternCommand shortPattern(17, 0xC003);
  EXPECT_EQ(Encode(shortPattern), Words({0xA311C003}));
  immd::BlendDesc d{{0x0B, 0x01, 0xFF}, {0x0A, 0x00, 0x00}, 7};
  immd::CAlphaBlendTableCommand table(false, d);
  EXPECT_EQ(Encode(table), Words({0xBD070B0A, 0x0100FF00}));
  immd::CColorCommand pattern2(186, 0x44332211);
  EXPECT_EQ(Encode(pattern2), Words({0xB7010100, 0x11223344}));
  immd::CColorCommand image1(166, 0x00332211);
  EXPECT_EQ(Encode(image1), Words({0xA6112233}));
  immd::CRectangleCommand full;
  full.shortForm = true;
  full.width = 100;
  full.x = 0x1234;
  EXPECT_EQ(Encode(full), Words({0x95641234}));
  immd::CRectangleCommand rect;
  rect.row = 3;
  rect.x = 10;
  rect.width = 300;
  rect.rows = 5;
  EXPECT_EQ(Encode(rect), Words({0x8503000A, 0x012C0500}));
  immd::CBackgroundCommand bg(-1, 0);
  EXPECT_EQ(Encode(bg), Words({0xA5FF0000}));
  immd::CPutIndexColorCommand index(0x8003);
  EXPECT_EQ(Encode(index, 0), Words({0xAB008003}));
  EXPECT_EQ(Encode(index, 1), Words({0xAB000003}));
  immd::CBitPhaseCommand mask1(5);
  EXPECT_EQ(Encode(mask1), Words({0xA1050000}));
  immd::CScalePhaseCommand mask2(0x12345678, 0x9ABC);
  EXPECT_EQ(Encode(mask2), Words({0xB1009ABC, 0x12345678}));
  immd::CAlphaBlendCommand alpha(1);
  EXPECT_EQ(Encode(alpha), Words({0xBB00FFFF}));
  immd::CConstAlphaBlendCommand constAlpha(0x80);
  EXPECT_EQ(Encode(constAlpha), Words({0xBC000080}));
  CClearIndexColorCommand clearIndex;
  EXPECT_EQ(Encode(clearIndex), Words({0xAC000000}));
}

TEST(BandCommands, RunSetsArePadded) {
  immd::Heap heap;
  auto* h = static_cast<immd::HorizontalRunBuffer*>(heap.Alloc(sizeof(immd::HorizontalRunBuffer)));
  h->runs[0] = {2, 0x0102, 300};
  immd::CLsetCommand lset(false, 1, h);
  lset.heap = &heap;
  EXPECT_EQ(Encode(lset), (Bytes{0x84, 0, 0, 1, 0x01, 0x02, 2, 0, 0x01, 0x2C, 0, 0}));
  auto* r = static_cast<immd::RectangleBuffer*>(heap.Alloc(sizeof(immd::RectangleBuffer)));
  r->rects[0] = {1, 2, 3, 4};
  immd::CRectsetCommand rectset(1, r);
  rectset.heap = &heap;
  EXPECT_EQ(Encode(rectset), (Bytes{0x8E, 0, 0, 1, 0, 1, 0, 2, 3, 4, 0, 0}));
  auto* entries = static_cast<immd::CmplsetEntry*>(heap.Alloc(sizeof(immd::CmplsetEntry) * 2));
  entries[0] = {0x10, 5};
  entries[1] = {0x11, 6};
  immd::CCMPLsetCommand compact(7, -2, entries);
  compact.heap = &heap;
  EXPECT_EQ(Encode(compact), (Bytes{0x9D, 7, 0, 2, 0, 0x10, 5, 0, 0x11, 6, 0, 0}));
}

// ------------------------------------------------------------ the engine

std::string Dump(const std::vector<Call>& calls) {
  std::string out;
  char buf[64];
  for (const Call& c : calls) {
    std::snprintf(buf, sizeof buf, "%03X/%u/%u:", c.kind, c.sub, c.length);
    out += buf;
    for (uint8_t b : c.data) {
      std::snprintf(buf, sizeof buf, " %02X", b);
      out += buf;
    }
    out += "\n";
  }
  return out;
}

TEST(StreamEngine, Geometry) {
  Host host;
  EXPECT_EQ(Make(host, 0, 100, 64, 0), nullptr);
  EXPECT_EQ(Make(host, 99, 99, 0, 0), nullptr);
  EXPECT_EQ(Make(host, 99, 99, 256, 0), nullptr) << "rows within a band are bytes";
  EXPECT_EQ(Make(host, 65536, 99, 64, 0), nullptr) << "x is 16 bits";
  ImmdEngine* e = Make(host, 99, 99, 64, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->pageWidth, 100);
  EXPECT_EQ(e->pageHeight, 100);
  EXPECT_EQ(e->bandCount, 2);
  EXPECT_EQ(StreamEnd(e), 0);
  EXPECT_TRUE(host.calls.empty());
}

TEST(StreamEngine, PageWithoutDrawingSendsNothing) {
  for (uint16_t kind = 0; kind <= 9; ++kind) {
    Host host;
    ImmdEngine* e = Make(host, 99, 199, 64, IMMD_OPT_SELECT_SPACE);
    ASSERT_EQ(StreamNewPage(kind, e), 0);
    EXPECT_EQ(StreamClosePage(e), 0);
    EXPECT_EQ(StreamEnd(e), 0);
    EXPECT_TRUE(host.calls.empty()) << kind << "\n" << Dump(host.calls);
  }
}

TEST(StreamEngine, SecondNewPageIsRefused) {
  Host host;
  ImmdEngine* e = Make(host, 99, 99, 64, 0);
  ASSERT_EQ(StreamNewPage(0, e), 0);
  EXPECT_EQ(StreamNewPage(0, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(StreamNewPage(10, e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(StreamClosePage(e), 0);
  EXPECT_EQ(StreamClosePage(e), IMMD_BAD_ARGUMENT);
  EXPECT_EQ(StreamNextBand(1, e), IMMD_BAD_ARGUMENT);
  StreamEnd(e);
}

TEST(StreamEngine, FirstBandOfTheExample) {
  // Page kind 0 in space 1, a long-form rectangle in band 0 under ROP 0x55 (inverts the page).
  Host host;
  ImmdEngine* e = Make(host, 2000, 99, 64, IMMD_OPT_SELECT_SPACE);
  ASSERT_EQ(NewPage(e, 0, 1), 0);
  ASSERT_EQ(immd::IMMDSetLogicalFunc(0x55, e), 0);
  ASSERT_EQ(FillRect(e, 10, 2, 20, 5), 0);
  ASSERT_EQ(StreamClosePage(e), 0);
  StreamEnd(e);
  ASSERT_GE(host.calls.size(), 4u) << Dump(host.calls);
  // The page header, announced under the first pending band.
  EXPECT_EQ(host.calls[0].kind, kAnnounce);
  EXPECT_EQ(host.calls[0].sub, 0);
  EXPECT_EQ(host.calls[0].length, 8u);
  EXPECT_EQ(host.calls[1].data, (Bytes{0x8C, 0x00, 0x07, 0xD0, 0x00, 0x00, 0x01, 0x63}));
  // Band 0: 24 bytes in one last block.
  EXPECT_EQ(host.calls[2].kind, kAnnounce);
  EXPECT_EQ(host.calls[2].sub, 0);
  EXPECT_EQ(host.calls[2].length, 24u);
  ASSERT_EQ(host.calls[3].kind, kBlockLast);
  Bytes expect = Words({0xAE000000, 0xA0550000, 0x8502000A, 0x00140500, 0x87000000});
  const uint32_t sum = Sum(expect, expect.size());
  for (int s = 24; s >= 0; s -= 8) expect.push_back(static_cast<uint8_t>(sum >> s));
  EXPECT_EQ(host.calls[3].data, expect) << Dump(host.calls);
  // The final band: its opening commands, ClearIndexColor, no BandEnd.
  ASSERT_EQ(host.calls.size(), 6u) << Dump(host.calls);
  EXPECT_EQ(host.calls[4].sub, 1);
  Bytes last = Words({0xAE000000, 0xAC000000});
  const uint32_t s2 = Sum(last, last.size());
  for (int s = 24; s >= 0; s -= 8) last.push_back(static_cast<uint8_t>(s2 >> s));
  EXPECT_EQ(host.calls[5].data, last);
  Sections(host.calls);
}

// A page of two bands (0 and 1 of 64 rows) with a rectangle in each.
std::vector<Call> TwoBandPage(uint16_t kind, uint32_t options = 0) {
  Host host;
  ImmdEngine* e = Make(host, 99, 127, 64, options);
  EXPECT_EQ(NewPage(e, kind), 0);
  // The band window of the other kinds starts empty.
  if (kind != 0 && kind != 3 && kind != 5 && kind != 7 && kind != 9) {
    EXPECT_EQ(StreamNextBand(2, e), 0);
  }
  EXPECT_EQ(FillRect(e, 10, 2, 20, 5), 0);
  EXPECT_EQ(FillRect(e, 10, 70, 20, 5), 0);
  EXPECT_EQ(StreamClosePage(e), 0);
  StreamEnd(e);
  return host.calls;
}

TEST(StreamEngine, AnnouncementsByPageKind) {
  // Kinds 0 and 1 announce exact lengths, 8 and 9 announce the band's last
  // section as 4, 2 to 7 send the band unannounced.
  for (uint16_t kind = 0; kind <= 9; ++kind) {
    const std::vector<Call> calls = TwoBandPage(kind);
    const std::vector<Section> sections = Sections(calls);
    ASSERT_EQ(sections.size(), 2u) << kind << "\n" << Dump(calls);
    for (const Section& sec : sections) {
      if (kind <= 1) {
        EXPECT_TRUE(sec.announced);
        EXPECT_EQ(sec.announcedLength, sec.bytes.size() + 4);
      } else if (kind >= 8) {
        EXPECT_TRUE(sec.announced);
        EXPECT_EQ(sec.announcedLength, 4u);
      } else {
        EXPECT_FALSE(sec.announced) << kind;
      }
      // Each band ends with BandEnd (the final band: drawing reached it).
      ASSERT_GE(sec.bytes.size(), 4u);
      EXPECT_EQ(BE(&sec.bytes[sec.bytes.size() - 4]), 0x87000000u) << kind;
    }
    EXPECT_EQ(sections[1].band, kind >= 8 || kind <= 1 ? 1 : 0);
  }
}

TEST(StreamEngine, KindOneWithoutNextBandSendsNothing) {
  // The band window is empty: drawing reaches no band, and the final band
  // is not opened for an empty pending range.
  Host host;
  ImmdEngine* e = Make(host, 99, 127, 64, 0);
  ASSERT_EQ(NewPage(e, 1), 0);
  ASSERT_EQ(FillRect(e, 10, 2, 20, 5), 0);
  ASSERT_EQ(FillRect(e, 10, 70, 20, 5), 0);
  ASSERT_EQ(StreamClosePage(e), 0);
  StreamEnd(e);
  EXPECT_TRUE(host.calls.empty()) << Dump(host.calls);
}

TEST(StreamEngine, PageHeaderBeforeEachGroupOnKindOne) {
  Host host;
  ImmdEngine* e = Make(host, 99, 255, 64, IMMD_OPT_SELECT_SPACE);  // 4 bands
  ASSERT_EQ(NewPage(e, 1), 0);
  ASSERT_EQ(StreamNextBand(2, e), 0);  // window: bands 0 and 1
  ASSERT_EQ(FillRect(e, 10, 2, 20, 100), 0);
  ASSERT_EQ(StreamNextBand(1, e), 0);  // bands 0, 1 go out; window: band 2
  ASSERT_EQ(FillRect(e, 10, 130, 20, 100), 0);
  ASSERT_EQ(StreamClosePage(e), 0);  // band 2 goes out, then the final band 3
  StreamEnd(e);
  const std::vector<Section> sections = Sections(host.calls);
  std::vector<std::pair<uint16_t, bool>> seen;  // band, is a page header
  for (const Section& sec : sections) seen.push_back({sec.band, sec.bytes.size() == 4 && sec.bytes[0] == 0x8C});
  const std::vector<std::pair<uint16_t, bool>> expect = {{0, true}, {0, false}, {1, false},
                                                         {2, true}, {2, false}, {3, false}};
  EXPECT_EQ(seen, expect) << Dump(host.calls);
}

TEST(StreamEngine, FinalBandDrawnBeforeABandStepGoesOutAtThePageEnd) {
  // Drawing in both bands of a whole-page kind, then a band step: band 0
  // goes out at the step, the final band keeps its list until the page end.
  // Every call is band code (the host takes no band rasters, also with the
  // one-bit band option), and the sections equal those of the page without
  // the step.
  for (uint16_t kind : {0, 3, 9})
    for (uint32_t options : {0u, IMMD_OPT_MONO_BANDS}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " options " << options);
      std::vector<Section> pages[2];
      for (int step = 0; step < 2; ++step) {
        Host host;
        ImmdEngine* e = Make(host, 99, 127, 64, options);
        ASSERT_EQ(NewPage(e, kind), 0);
        ASSERT_EQ(FillRect(e, 10, 2, 20, 5), 0);
        ASSERT_EQ(FillRect(e, 10, 70, 20, 5), 0);
        if (step) { ASSERT_EQ(StreamNextBand(1, e), 0); }
        ASSERT_EQ(StreamClosePage(e), 0);
        StreamEnd(e);
        for (const Call& c : host.calls)
          EXPECT_TRUE(c.kind == kAnnounce || c.kind == kBlockMore || c.kind == kBlockLast) << std::hex << c.kind;
        pages[step] = Sections(host.calls);
      }
      EXPECT_EQ(pages[0].size(), 2u);
      EXPECT_EQ(pages[1].size(), 2u) << "the final band was lost at the band step";
      for (size_t i = 0; i < pages[0].size() && i < pages[1].size(); ++i) {
        EXPECT_EQ(pages[1][i].band, pages[0][i].band);
        EXPECT_EQ(pages[1][i].bytes, pages[0][i].bytes) << "section " << i;
      }
    }
}

TEST(StreamEngine, KindThreeWithWholeBands) {
  // 128 rows in bands of 64: the record array has a third record that is
  // never encoded; the final band is band 1.
  const std::vector<Call> calls = TwoBandPage(3);
  for (const Call& c : calls) EXPECT_LE(c.sub, 1);
}

TEST(StreamEngine, FullHeightRectangleWithOption10) {
  Host host;
  ImmdEngine* e = Make(host, 99, 63, 64, IMMD_OPT_SHORT_RECTANGLE);
  ASSERT_EQ(NewPage(e, 0), 0);
  ASSERT_EQ(FillRect(e, 0, 0, 100, 64), 0);
  ASSERT_EQ(StreamClosePage(e), 0);
  StreamEnd(e);
  const std::vector<Section> sections = Sections(host.calls);
  ASSERT_EQ(sections.size(), 1u);
  // The core sends the effective raster operation of a plain fill (0xA0).
  EXPECT_EQ(sections[0].bytes, Words({0xA0A00000, 0x95640000, 0xAC000000, 0x87000000}));
}

TEST(StreamEngine, RectanglesMergeUnlessStateComesBetween) {
  auto run = [](bool ropBetween) {
    Host host;
    ImmdEngine* e = Make(host, 99, 63, 64, 0);
    EXPECT_EQ(StreamNewPage(0, e), 0);
    immd::CBandRecord* r = e->bands->GetRecord(0);
    EXPECT_EQ(r->CreateList(e->heap, 0, &e->page->ctx), 0);
    EXPECT_EQ(immd::BuildRectangle(e->heap, r->list, 5, 10, 20, 3, 64, 0), 0);
    if (ropBetween) {
      EXPECT_EQ(immd::BuildLogicalFunc(e->heap, r->list, 0x55), 0);
    }
    EXPECT_EQ(immd::BuildRectangle(e->heap, r->list, 5, 30, 25, 3, 64, 0), 0);
    EXPECT_EQ(StreamClosePage(e), 0);
    StreamEnd(e);
    const std::vector<Section> sections = Sections(host.calls);
    EXPECT_EQ(sections.size(), 1u);
    return sections.empty() ? Bytes{} : sections[0].bytes;
  };
  EXPECT_EQ(run(false), Words({0x8505000A, 0x002D0300, 0xAC000000, 0x87000000}));
  EXPECT_EQ(run(true), Words({0x8505000A, 0x00140300, 0xA0550000, 0x8505001E, 0x00190300, 0xAC000000,
                              0x87000000}));
}

TEST(StreamEngine, SelectSpace) {
  Host host;
  ImmdEngine* e = Make(host, 99, 63, 64, 0);
  ASSERT_EQ(StreamNewPage(0, e), 0);
  EXPECT_EQ(StreamSelectSpace(1, e), 0);
  EXPECT_EQ(e->page->ctx.space, 0) << "without option 0x2 the space stays";
  StreamEnd(e);
  ImmdEngine* f = Make(host, 99, 63, 64, IMMD_OPT_SELECT_SPACE);
  ASSERT_EQ(StreamNewPage(0, f), 0);
  EXPECT_EQ(StreamSelectSpace(2, f), 0);
  EXPECT_EQ(f->page->ctx.space, 0);
  EXPECT_EQ(StateOf(f)->writer.space, 0);
  EXPECT_EQ(StreamSelectSpace(1, f), 0);
  EXPECT_EQ(f->page->ctx.space, 1);
  EXPECT_EQ(StateOf(f)->writer.space, 1);
  StreamEnd(f);
  EXPECT_TRUE(host.calls.empty());
}

TEST(StreamEngine, ListPastTheSegmentLimit) {
  // 25,700 long rectangles of 8 bytes after the separator: the first section
  // closes after the command that reaches 204,796 bytes (204,800).
  for (int32_t kind : {0, 2, 9}) {
    Host host;
    ImmdEngine* e = Make(host, 99, 63, 64, 0);
    ASSERT_EQ(StreamNewPage(static_cast<uint16_t>(kind), e), 0);
    immd::CBandRecord* r = e->bands->GetRecord(0);
    ASSERT_EQ(r->CreateList(e->heap, 0, &e->page->ctx), 0);
    for (int i = 0; i < 25700; ++i) {
      auto* c = e->heap.New<immd::CRectangleCommand>();
      c->row = 0;
      c->x = static_cast<uint16_t>(i % 90);
      c->width = 1;
      c->rows = 1;
      ASSERT_EQ(immd::AppendBandCommand(e->heap, r->list, c), 0);
    }
    ASSERT_EQ(EncodeBand(*StateOf(e), e, 0, r, kind), 0);
    r->FreeList(e->heap);
    ASSERT_EQ(StreamDisposePage(e), 0);
    StreamEnd(e);
    const std::vector<Section> sections = Sections(host.calls);
    ASSERT_EQ(sections.size(), 2u) << kind;
    EXPECT_EQ(sections[0].bytes.size(), 204800u);
    EXPECT_EQ(sections[1].bytes.size(), 100u * 8);
    if (kind == 0) {
      EXPECT_EQ(sections[0].announcedLength, 204804u);
      EXPECT_EQ(sections[1].announcedLength, 804u);
    } else if (kind == 9) {
      EXPECT_EQ(sections[0].announcedLength, 204804u);
      EXPECT_EQ(sections[1].announcedLength, 4u);
    } else {
      EXPECT_FALSE(sections[0].announced);
      EXPECT_EQ(sections[1].announcedLength, 4u);
    }
  }
}

TEST(StreamEngine, ResourceSectionWithOnePattern) {
  // One 8 x 8 one-bit pattern in the table: one record of 8 + 8 bytes,
  // announced as 20, before the only band. The table's empty entry 0 is not
  // written.
  Host host;
  ImmdEngine* e = Make(host, 99, 63, 64, 0);
  ASSERT_EQ(NewPage(e, 0), 0);
  const uint8_t tile[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
  uint8_t* bits = static_cast<uint8_t*>(e->heap.Alloc(8));
  std::memcpy(bits, tile, 8);
  ImmdImageRecord record{bits, 8, 8, 1, 1};
  ASSERT_EQ(e->patterns->FindOrAdd(&record), 1);
  ASSERT_EQ(FillRect(e, 10, 2, 20, 5), 0);
  ASSERT_EQ(StreamClosePage(e), 0);
  StreamEnd(e);
  const std::vector<Section> sections = Sections(host.calls);
  ASSERT_EQ(sections.size(), 2u) << Dump(host.calls);
  EXPECT_EQ(sections[0].announcedLength, 20u);
  ASSERT_EQ(sections[0].bytes.size(), 16u);
  EXPECT_EQ(BE(&sections[0].bytes[0]), 0xA2080008u);
  EXPECT_EQ(BE(&sections[0].bytes[4]), 0x00010000u);
  EXPECT_EQ(Bytes(sections[0].bytes.begin() + 8, sections[0].bytes.end()), Bytes(tile, tile + 8));
  // The band clears the table at its end.
  EXPECT_EQ(BE(&sections[1].bytes[sections[1].bytes.size() - 12]), 0xA4000000u);
}

TEST(StreamEngine, ScreenTileIsSentAndUsed) {
  // The core widens a one-bit screen to a 32-pixel row: record 0xA2 32 x 8.
  Host host;
  ImmdEngine* e = Make(host, 99, 63, 64, 0);
  ASSERT_EQ(NewPage(e, 0), 0);
  uint8_t* bits = static_cast<uint8_t*>(std::malloc(8));
  std::memset(bits, 0x5A, 8);
  ImmdImageRecord screen{bits, 8, 8, 1, 1};
  ASSERT_EQ(immd::IMMDSetScreen(&screen, 0, e), 0);
  std::free(bits);  // the engine keeps its own turned copy
  ASSERT_EQ(FillRect(e, 10, 2, 20, 5), 0);
  ASSERT_EQ(StreamClosePage(e), 0);
  StreamEnd(e);
  const std::vector<Section> sections = Sections(host.calls);
  ASSERT_EQ(sections.size(), 2u) << Dump(host.calls);
  EXPECT_EQ(sections[0].announcedLength, 8u + 32 + 4);
  EXPECT_EQ(BE(&sections[0].bytes[0]), 0xA2200008u);
  bool put = false;
  for (size_t i = 0; i + 4 <= sections[1].bytes.size(); i += 4)
    if (sections[1].bytes[i] == 0xA3 && sections[1].bytes[i + 3] == 1) put = true;
  EXPECT_TRUE(put) << Dump(host.calls);
}

// True when a section holds a PutPattern naming `id`.
bool PutsPattern(const Bytes& b, uint16_t id) {
  for (size_t i = 0; i + 4 <= b.size(); i += 4)
    if (b[i] == 0xA3 && b[i + 2] == (id >> 8) && b[i + 3] == (id & 0xFF)) return true;
  return false;
}

TEST(StreamEngine, ScreenSetAfterABandStepGoesOutBeforeItsBand) {
  // Two bands; a screen for each, the second set after band 0 went out. The
  // page's resource section carried only the first: the second follows in a
  // section of its own before band 1, which uses it.
  Host host;
  ImmdEngine* e = Make(host, 99, 127, 64, 0);
  ASSERT_EQ(NewPage(e, 0), 0);
  uint8_t first[8], second[8];
  std::memset(first, 0x5A, 8);
  std::memset(second, 0x33, 8);
  ImmdImageRecord a{first, 8, 8, 1, 1}, b{second, 8, 8, 1, 1};
  ASSERT_EQ(immd::IMMDSetScreen(&a, 0, e), 0);
  ASSERT_EQ(FillRect(e, 10, 2, 20, 5), 0);
  ASSERT_EQ(StreamNextBand(1, e), 0);
  ASSERT_EQ(immd::IMMDSetScreen(&b, 0, e), 0);
  ASSERT_EQ(FillRect(e, 10, 70, 20, 5), 0);
  ASSERT_EQ(StreamClosePage(e), 0);
  StreamEnd(e);
  const std::vector<Section> s = Sections(host.calls);
  ASSERT_EQ(s.size(), 4u) << Dump(host.calls);
  // Pattern records: A2 width height, id flag, then 32 x 8 bits.
  EXPECT_EQ(s[0].bytes.size(), 40u);
  EXPECT_EQ(BE(&s[0].bytes[0]), 0xA2200008u);
  EXPECT_EQ(BE(&s[0].bytes[4]), 0x00010000u);
  EXPECT_TRUE(PutsPattern(s[1].bytes, 1));
  EXPECT_EQ(s[2].band, 1);
  EXPECT_EQ(s[2].announcedLength, 8u + 32 + 4);
  ASSERT_EQ(s[2].bytes.size(), 40u) << "only the pattern stored since";
  EXPECT_EQ(BE(&s[2].bytes[0]), 0xA2200008u);
  EXPECT_EQ(BE(&s[2].bytes[4]), 0x00020000u);
  EXPECT_EQ(s[2].bytes[8], 0x33);
  EXPECT_TRUE(PutsPattern(s[3].bytes, 2)) << Dump(host.calls);
}

TEST(StreamEngine, SpaceSwitchAfterDrawingIsRefused) {
  // The switch would delete the patterns recorded commands name and mix
  // colour forms in one page: refused once a band has a list or went out.
  struct Case {
    const char* what;
    bool bandStep;
  };
  for (const Case c : {Case{"a list pending", false}, Case{"a band sent", true}}) {
    Host host;
    ImmdEngine* e = Make(host, 99, 127, 64, IMMD_OPT_SELECT_SPACE);
    ASSERT_EQ(NewPage(e, 0), 0);
    uint8_t bits[8];
    std::memset(bits, 0x5A, 8);
    ImmdImageRecord tile{bits, 8, 8, 1, 1};
    ASSERT_EQ(immd::IMMDSetScreen(&tile, 0, e), 0);
    ASSERT_EQ(FillRect(e, 10, 2, 20, 5), 0);
    if (c.bandStep) { ASSERT_EQ(StreamNextBand(1, e), 0); }
    EXPECT_EQ(StreamSelectSpace(1, e), IMMD_BAD_ARGUMENT) << c.what;
    EXPECT_EQ(e->page->ctx.space, 0) << c.what;
    EXPECT_EQ(StateOf(e)->writer.space, 0) << c.what;
    ASSERT_EQ(StreamClosePage(e), 0);
    StreamEnd(e);
    // The band's PutPattern names the pattern its resource section sent.
    bool sent = false, used = false;
    for (const Section& s : Sections(host.calls)) {
      if (!s.bytes.empty() && s.bytes[0] == 0xA2) sent = BE(&s.bytes[4]) == 0x00010000u;
      if (PutsPattern(s.bytes, 1)) used = sent;
    }
    EXPECT_TRUE(used) << c.what << "\n" << Dump(host.calls);
  }
}

TEST(StreamEngine, ScreenTileWiderThanItsHeaderIsRefusedWhereItIsMade) {
  // A one-bit screen 9 pixels wide is widened to 288: one byte of the short
  // pattern header cannot hold it, the long headers of the compact forms can.
  for (const uint32_t options : {0u, IMMD_OPT_COMPACT_FORMS}) {
    Host host;
    ImmdEngine* e = Make(host, 99, 63, 64, options);
    ASSERT_EQ(NewPage(e, 0), 0);
    uint8_t bits[16];
    std::memset(bits, 0xA5, sizeof bits);
    ImmdImageRecord screen{bits, 9, 8, 2, 1};
    const ImmdStatus st = immd::IMMDSetScreen(&screen, 0, e);
    ASSERT_EQ(FillRect(e, 10, 2, 20, 5), 0);
    ASSERT_EQ(StreamClosePage(e), 0);
    StreamEnd(e);
    const std::vector<Section> sections = Sections(host.calls);
    if (options == 0) {
      EXPECT_EQ(st, IMMD_BAD_ARGUMENT);
      ASSERT_EQ(sections.size(), 1u) << Dump(host.calls);  // the band only: no resource section
    } else {
      EXPECT_EQ(st, 0);
      ASSERT_EQ(sections.size(), 2u) << Dump(host.calls);
      EXPECT_EQ(sections[0].bytes[0], 0xB2);
      EXPECT_EQ(BE(&sections[0].bytes[4]) & 0xFFFF, 288u);
    }
  }
}

TEST(StreamEngine, StateIsSentAgainAfterNextBandButAlpha) {
  // Page kind 0: a band step sends band 0; drawing on it again opens a new
  // list that sends the raster operation again but not the alpha mode.
  Host host;
  ImmdEngine* e = Make(host, 99, 127, 64, IMMD_OPT_ALPHA);
  ASSERT_EQ(NewPage(e, 0), 0);
  ASSERT_EQ(immd::IMMDAlphaBlend(1, e), 0);
  ASSERT_EQ(immd::IMMDSetLogicalFunc(0x55, e), 0);
  ASSERT_EQ(FillRect(e, 10, 2, 20, 5), 0);
  ASSERT_EQ(StreamNextBand(1, e), 0);
  ASSERT_EQ(FillRect(e, 10, 12, 20, 5), 0);
  ASSERT_EQ(StreamClosePage(e), 0);
  StreamEnd(e);
  std::vector<Section> sections = Sections(host.calls);
  ASSERT_EQ(sections.size(), 3u) << Dump(host.calls);
  EXPECT_EQ(sections[0].band, 0);
  EXPECT_EQ(sections[1].band, 0);
  sections.pop_back();  // the final band
  auto has = [](const Bytes& b, uint8_t op) {
    for (size_t i = 0; i + 4 <= b.size(); i += 4)
      if (b[i] == op) return true;
    return false;
  };
  EXPECT_TRUE(has(sections[0].bytes, 0xBB));
  EXPECT_TRUE(has(sections[0].bytes, 0xA0));
  EXPECT_FALSE(has(sections[1].bytes, 0xBB)) << "the alpha mode is kept";
  EXPECT_TRUE(has(sections[1].bytes, 0xA0)) << "the raster operation is sent again";
}

TEST(StreamEngine, OnlyTheChangedPatternColourInAlphaMode) {
  // Alpha mode 1 with a one-bit screen: after the first fill only pattern
  // colour 2 changes, so the second fill is preceded by PatternColor 186
  // alone.
  Host host;
  ImmdEngine* e = Make(host, 99, 63, 64, IMMD_OPT_ALPHA);
  ASSERT_EQ(NewPage(e, 9), 0);
  ASSERT_EQ(immd::IMMDAlphaBlend(1, e), 0);
  // Two pattern colours are in use with a one-bit screen.
  uint8_t bits[8];
  std::memset(bits, 0x5A, 8);
  ImmdImageRecord screen{bits, 8, 8, 1, 1};
  ASSERT_EQ(immd::IMMDSetScreen(&screen, 0, e), 0);
  ASSERT_EQ(FillRect(e, 10, 2, 20, 5), 0);
  const uint32_t second = 0x00112233;
  ASSERT_EQ(immd::IMMDSetColor(&second, 1, e), 0);
  ASSERT_EQ(FillRect(e, 50, 20, 20, 5), 0);
  ASSERT_EQ(StreamClosePage(e), 0);
  StreamEnd(e);
  const std::vector<Section> sections = Sections(host.calls);
  ASSERT_EQ(sections.size(), 2u) << Dump(host.calls);  // the screen's tile, the band
  const Bytes& b = sections[1].bytes;
  const Bytes first = Words({0x85020000 | 10, 0x00140500});
  const Bytes tail = Words({0xB7010100, 0x33221100, 0x85140000 | 50, 0x00140500});
  auto at = std::search(b.begin(), b.end(), first.begin(), first.end());
  ASSERT_NE(at, b.end()) << Dump(host.calls);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), at + 8)) << Dump(host.calls);
  // The alpha mode's change sent the four colours the band held, in their
  // four-byte form: ImageColor 1 and 2, PatternColor 1 and 2.
  const Bytes head = Words({0xBB00FFFF, 0xB7000000, 0x00000000, 0xB7000100, 0xFFFFFF00, 0xB7010000, 0x00000000,
                            0xB7010100, 0xFFFFFF00});
  EXPECT_TRUE(std::equal(head.begin(), head.end(), b.begin())) << Dump(host.calls);
}

TEST(StreamEngine, HostFailuresAreReportedAfterEveryBandIsAttempted) {
  // A page of three bands with drawing in each; every call of the page is
  // made to fail in turn.
  auto run = [](int failAt, bool failAll, std::vector<Call>* calls) {
    Host host;
    host.failAt = failAt;
    host.failAll = failAll;
    ImmdEngine* e = Make(host, 99, 191, 64, IMMD_OPT_SELECT_SPACE);
    EXPECT_EQ(NewPage(e, 0), 0);
    for (int b = 0; b < 3; ++b) EXPECT_EQ(FillRect(e, 10, b * 64 + 2, 20, 5), 0);
    const ImmdStatus st = StreamClosePage(e);
    StreamEnd(e);
    *calls = host.calls;
    return st;
  };
  std::vector<Call> good;
  ASSERT_EQ(run(-1, false, &good), 0);
  for (size_t n = 0; n < good.size(); ++n) {
    std::vector<Call> calls;
    EXPECT_EQ(run(static_cast<int>(n), false, &calls), IMMD_HOST_FAILED) << n;
    int bands = 0;
    for (const Call& c : calls) bands += c.kind == kBlockLast;
    EXPECT_GE(bands, 3) << "every band (and the header) still ends its section: call " << n;
  }
  std::vector<Call> calls;
  EXPECT_EQ(run(-1, true, &calls), IMMD_HOST_FAILED);
  int announced = 0;
  for (const Call& c : calls) announced += c.kind == kAnnounce && c.length != 8;
  EXPECT_EQ(announced, 3) << "every band is attempted";
}

TEST(StreamEngine, AllocationFailuresLeaveNothingBehind) {
  auto script = [](ImmdEngine* e) -> ImmdStatus {
    if (ImmdStatus st = NewPage(e, 1)) return st;
    if (ImmdStatus st = StreamNextBand(1, e)) return st;
    if (ImmdStatus st = immd::IMMDSetLineWidth(3, e)) return st;
    if (ImmdStatus st = immd::IMMDRectPath(5, 5, 60, 40, e)) return st;
    if (ImmdStatus st = immd::IMMDClip(1, 0, e)) return st;
    if (ImmdStatus st = FillRect(e, 0, 0, 90, 90)) return st;
    if (ImmdStatus st = immd::IMMDMoveTo(0, 0, e)) return st;
    const int32_t pts[4] = {90, 100, 10, 120};
    if (ImmdStatus st = immd::IMMDLinesTo(pts, 2, e)) return st;
    if (ImmdStatus st = immd::IMMDStroke(e)) return st;
    if (ImmdStatus st = StreamNextBand(1, e)) return st;
    if (ImmdStatus st = FillRect(e, 20, 60, 50, 60)) return st;
    return StreamClosePage(e);
  };
  Host full;
  ImmdEngine* reference = Make(full, 99, 127, 64, 0);
  ASSERT_EQ(script(reference), 0);
  StreamEnd(reference);
  Sections(full.calls);
  bool complete = false;
  for (int64_t budget = 0; budget < 400 && !complete; ++budget) {
    Host host;
    ImmdEngine* e = Make(host, 99, 127, 64, 0, budget);
    if (!e) continue;
    const ImmdStatus st = script(e);
    EXPECT_TRUE(st == 0 || st == IMMD_NO_MEMORY) << budget << " " << st;
    if (st == 0) {
      complete = true;
    }
    StreamEnd(e);
    Sections(host.calls);
  }
  EXPECT_TRUE(complete);
}

TEST(StreamEngine, TraceNamesEveryEncodedCommandInOrder) {
  std::string trace;
  SetDebugOutputSink([](const char* text, void* user) { *static_cast<std::string*>(user) += text; }, &trace);
  Host host;
  ImmdEngine* e = Make(host, 2000, 63, 64, IMMD_OPT_SELECT_SPACE);
  ASSERT_EQ(NewPage(e, 0, 1), 0);
  ASSERT_EQ(immd::IMMDSetLogicalFunc(0x55, e), 0);
  ASSERT_EQ(FillRect(e, 10, 2, 20, 5), 0);
  ASSERT_EQ(StreamClosePage(e), 0);
  StreamEnd(e);
  SetDebugOutputSink(nullptr, nullptr);
  EXPECT_EQ(trace,
            "CodeSeparator\nPageSpace\nLogicalFunc\nRectangle\nClearIndexColor\nBandEnd\nTermination\n");
}

}  // namespace
