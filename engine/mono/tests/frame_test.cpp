// The engine frame behind zvrastv's entries: budgets and geometry, greys and
// raster operations in the graphics state, pages sent through the output
// context (read back by the transcript reader), host failures and
// allocation failures swept from the first allocation on.
#include "engine/mono/mono_frame.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/internal.h"
#include "engine/mono/tests/host_record.h"
#include "engine/mono/tests/host_transcript.h"
#include "tools/streamdump/mono_transcript.h"

using namespace zvmono;
using zvmono_test::HostRecord;
using zvmono_test::Transcript;

namespace {

// The transcript read and checked by the stream reader: "" or the reason.
std::string Check(const Transcript& host) {
  streamdump::MonoTranscript t;
  std::string error;
  if (!streamdump::ReadMonoTranscript(host.out.data(), host.out.size(), &t, &error)) return "read: " + error;
  if (!streamdump::CheckMonoTranscript(t, &error)) return "check: " + error;
  return "";
}

uint8_t g_cells[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

struct Frame : ::testing::Test {
  Transcript host;
  ImmdMonoScreen matrix{4, 4, 0, g_cells};
  uint8_t greys[256];
  ImmdMonoInitInfo info{&Transcript::callback, &host, 0, 0x10, 600, 0, 0, 0, nullptr, &matrix, 4, 1 << 20, 8};
  ImmdEngine* e = nullptr;
  ImmdPageGeometry geometry{};
  const ImmdPageGeometry* G(int32_t lastX, int32_t lastY, int32_t bandHeight) {
    geometry = ImmdPageGeometry{lastX, lastY, bandHeight};
    return &geometry;
  }
  void TearDown() override {
    if (e) MonoEnd(e);
  }
};

TEST_F(Frame, KeepsTheRecordAndSharesPrinterMemoryOverTheBands) {
  for (int i = 0; i < 256; ++i) greys[i] = static_cast<uint8_t>(255 - i);
  info.screenData = greys;
  // 200 bands of 64 rows, 640 row bytes (5,120 pixels, 64-bit rows).
  e = MonoInit(&info, G(5119, 12799, 64));
  ASSERT_NE(e, nullptr);
  MonoState& s = *MonoStateOf(e);
  EXPECT_EQ(s.matrixWidth, 4);
  EXPECT_EQ(s.matrixCells[5], 4);
  ASSERT_NE(s.greyTable, nullptr);
  greys[0] = 1;  // the engine keeps its own copy
  EXPECT_EQ(s.greyTable[0], 255);
  EXPECT_EQ(s.greyTable[255], 0);
  ASSERT_NE(s.cache, nullptr);
  EXPECT_EQ(s.cache2, nullptr);
  ASSERT_EQ(MonoNewPage(0, e), 0);
  // 4 MB / 200 = 20,971.52 against half a band's raster, 20,480.
  EXPECT_EQ(s.output->budget(), 20480);
  EXPECT_EQ(s.output->bandBitmapBytes(), 64 * 640 + 32);
  EXPECT_EQ(s.listCount, 200);
  EXPECT_EQ(MonoClosePage(e), 0);
  EXPECT_EQ(MonoEnd(e), 0);
  // No printer memory: every band would go as raster.
  info.bandBudgetKb = 0;
  info.tableSelection = 1;
  matrix = ImmdMonoScreen{6, 2, 0, g_cells};
  e = MonoInit(&info, G(5119, 12799, 64));
  ASSERT_NE(e, nullptr);
  EXPECT_NE(MonoStateOf(e)->cache2, nullptr);
  ASSERT_EQ(MonoNewPage(0, e), 0);
  EXPECT_EQ(MonoStateOf(e)->output->budget(), 0);
}

// The init record carries the printer memory in megabytes; a player that
// knows kilobytes converts them rounding down. 1 MB over 100 bands of 128
// rows by 1,000 row bytes: 10,485 bytes a band (less than half a band's
// raster, 64,000); 1,023 KB is less than a megabyte: no memory at all.
TEST_F(Frame, PrinterMemoryIsInMegabytes) {
  struct Case {
    int64_t kilobytes;
    int32_t budget;
  } cases[] = {{1024, 10485}, {2047, 10485}, {2048, 20971}, {1023, 0}, {0, 0}, {int64_t{1} << 40, 64000}};
  for (const Case& c : cases) {
    info.bandBudgetKb = ImmdPrinterMemoryMb(c.kilobytes);
    e = MonoInit(&info, G(7999, 12799, 128));
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(MonoNewPage(0, e), 0);
    EXPECT_EQ(MonoStateOf(e)->listCount, 100);
    EXPECT_EQ(MonoStateOf(e)->output->budget(), c.budget) << c.kilobytes;
    EXPECT_EQ(MonoEnd(e), 0);
    e = nullptr;
  }
}

TEST_F(Frame, GreysAndRasterOperationsLiveInTheGraphicsState) {
  e = MonoInit(&info, G(99, 99, 64));
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(MonoNewPage(3, e), 0);
  immd::ImmdGState& g = *immd::Top(e);
  EXPECT_EQ(ForegroundGrey(g), 0);
  EXPECT_EQ(BackgroundGrey(g), 255);
  EXPECT_EQ(g.rop, 0xEEu);
  EXPECT_EQ(g.rop2, 0xEEu);
  struct {
    uint8_t r, g, b, grey;
  } greyCases[] = {{10, 10, 10, 10}, {255, 0, 0, 76}, {0, 0, 255, 28}, {0, 255, 0, 150}, {200, 200, 201, 200}};
  for (auto c : greyCases) {
    uint32_t rgb = 0;
    std::memcpy(&rgb, &c, 3);
    ASSERT_EQ(MonoSetColor(&rgb, 0, e), 0);
    EXPECT_EQ(ForegroundGrey(*immd::Top(e)), c.grey) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    ASSERT_EQ(MonoSetColor(&rgb, -1, e), 0);
    EXPECT_EQ(BackgroundGrey(*immd::Top(e)), c.grey);
  }
  // Copy codes keep their value; 0x88 is held as 0xEE; above 255 refused.
  struct {
    uint16_t given;
    uint32_t held;
  } rops[] = {{0xCC, 0xCC}, {0xF0, 0xF0}, {0x88, 0xEE}, {0x00, 0xFF}, {0x66, 0x99}};
  for (auto r : rops) {
    ASSERT_EQ(MonoSetLogicalFunc(r.given, e), 0);
    EXPECT_EQ(immd::Top(e)->rop, r.held) << r.given;
  }
  EXPECT_EQ(MonoSetLogicalFunc(256, e), 0xFF02);
  EXPECT_EQ(immd::Top(e)->rop, 0x99u);
  ASSERT_EQ(MonoSetLogicalFunc2(0x88, e), 0);
  EXPECT_EQ(immd::Top(e)->rop2, 0xEEu);
  // A pushed state carries them; the pop brings the older ones back.
  ASSERT_EQ(immd::IMMDPushGState(e), 0);
  ASSERT_EQ(MonoSetLogicalFunc(0xCC, e), 0);
  ASSERT_EQ(MonoPopGState(e), 0);
  EXPECT_EQ(immd::Top(e)->rop, 0x99u);
  EXPECT_EQ(MonoPopGState(e), 0xFF05);
}

TEST_F(Frame, PageWithoutDrawingSendsNothing) {
  e = MonoInit(&info, G(99, 99, 64));
  ASSERT_NE(e, nullptr);
  const size_t before = host.out.size();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(MonoNewPage(static_cast<uint16_t>(i), e), 0);
    MonoStateOf(e)->clearAll = true;
    EXPECT_EQ(MonoClosePage(e), 0);
    // The clear-all flag waits for a page that sends something.
    EXPECT_TRUE(MonoStateOf(e)->clearAll);
  }
  EXPECT_EQ(host.out.size(), before);
}

// A page with one rectangle on band 3 of 10, as drawing will leave it in
// the band's list.
void DrawRectangle(ImmdEngine* e) {
  MonoState& s = *MonoStateOf(e);
  ASSERT_GT(s.listCount, 3);
  CBandListV*& l = s.lists[3];
  l = CBandListV::create(e->heap, 3, 64, 0x10);
  ASSERT_NE(l, nullptr);
  ASSERT_EQ(l->addRopCommand(0xEE), 0);
  ASSERT_EQ(l->addRectangleCommand(10, 20, 5, 40), 0);
}

TEST_F(Frame, ClosedPageIsATranscriptTheReaderAccepts) {
  host.note(1, {4960, 639, 64, 0});
  e = MonoInit(&info, G(4960, 639, 64));
  ASSERT_NE(e, nullptr);
  for (int page = 0; page < 2; ++page) {
    host.note(2, {0, 0});
    ASSERT_EQ(MonoNewPage(0, e), 0);
    DrawRectangle(e);
    MonoStateOf(e)->clearAll = page == 1;
    host.note(5, {});
    EXPECT_EQ(MonoClosePage(e), 0);
    host.note(8, {0});
    EXPECT_FALSE(MonoStateOf(e)->clearAll);
  }
  EXPECT_EQ(Check(host), "");
}

TEST_F(Frame, HostFailureIsReportedAfterTheWholePage) {
  Transcript good;
  for (Transcript* t : {&good, &host}) {
    t->note(1, {4960, 639, 64, 0});
    info.userData = t;
    e = MonoInit(&info, G(4960, 639, 64));
    ASSERT_NE(e, nullptr);
    t->note(2, {0, 0});
    ASSERT_EQ(MonoNewPage(0, e), 0);
    DrawRectangle(e);
    t->fail = t == &host ? 0 : -1;
    t->note(5, {});
    EXPECT_EQ(MonoClosePage(e), t == &host ? 0xFF07 : 0);
    t->note(8, {0});
    EXPECT_EQ(e->page, nullptr);
    MonoEnd(e);
    e = nullptr;
  }
  // The failing host still got every byte of the page.
  EXPECT_EQ(host.out, good.out);
}

TEST_F(Frame, AllocationFailuresLeaveNoEngineOrNoPage) {
  // Init: null or a whole engine.
  bool made = false;
  for (int64_t budget = 0; !made && budget < 400; ++budget) {
    ImmdPageGeometry g{4960, 639, 64};
    ImmdEngine* x = MonoInit(&info, &g, budget);
    if (x) {
      made = true;
      MonoEnd(x);
    }
  }
  EXPECT_TRUE(made);
  // New page: 0xFF01 with no page, or an open page; the default screen's own
  // result never decides (it cannot fail the page once the page exists).
  bool opened = false;
  for (int64_t budget = 0; !opened && budget < 400; ++budget) {
    ImmdPageGeometry g{4960, 639, 64};
    e = MonoInit(&info, &g);
    ASSERT_NE(e, nullptr);
    immd::SetAllocationBudget(e, budget);
    const ImmdStatus st = MonoNewPage(0, e);
    if (st == 0) {
      opened = true;
      EXPECT_NE(e->page, nullptr);
      immd::SetAllocationBudget(e, -1);
      DrawRectangle(e);
      EXPECT_EQ(MonoClosePage(e), 0);
    } else {
      EXPECT_EQ(st, 0xFF01);
      EXPECT_EQ(e->page, nullptr);
      EXPECT_EQ(MonoStateOf(e)->lists, nullptr);
    }
    immd::SetAllocationBudget(e, -1);
    // The engine stays usable.
    ASSERT_EQ(MonoNewPage(0, e), 0);
    EXPECT_EQ(MonoDisposePage(e), 0);
    MonoEnd(e);
    e = nullptr;
  }
  EXPECT_TRUE(opened);
}

}  // namespace
