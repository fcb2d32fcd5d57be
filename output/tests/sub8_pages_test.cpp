// The page and band sequence of the three players on the recording engine:
// page start and end, the not-drawn rule, zvoutw's page set-up, zvoutm's band
// windows and the settings change between pages.
#include <gtest/gtest.h>

#include <algorithm>

#include "output/player/page.h"
#include "output/tests/colour_fixture.h"
#include "output/tests/page_fixture.h"
#include "platform/base/proc_cast.h"
#include "platform/base/tests/shell_output.h"

namespace {

using namespace player_test;

class Pages : public PageFixture {};

// Bit 4 adds half a turn, exchanging 1 with 2 and 3 with 4. Rotate adds a quarter turn before
// that: orientation 1 goes from 1 to 3, and orientation 2 from 4 to 1.
TEST(RotationCode, ByRotateOrientationAndBit4) {
  struct Case {
    uint32_t rotate;
    uint16_t orientation, bit4, code;
  } cases[] = {{0, 1, 0, 1}, {0, 1, 1, 2}, {0, 2, 0, 4}, {0, 2, 1, 3},
               {1, 1, 0, 3}, {1, 1, 1, 4}, {1, 2, 0, 1}, {1, 2, 1, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(zvout::RotationCode(c.rotate, c.orientation, c.bit4), c.code)
        << c.rotate << " " << c.orientation << " " << c.bit4;
}

// The page matrix of each rotation code (A4 at 600 dpi: W 4760, H 6814, or
// swapped for orientation 2; border m = 20) and the band count along the
// band direction (Hj + m or Wj + m rows).
TEST_F(Pages, MonoMatricesOfTheFourCodes) {
  // The translation brings the turned page back onto the sheet. With code 3 the page's origin
  // lands at (6834, 20) and x runs down the engine's rows, so 4760 + 20 = 4780 rows count, and
  // 4780 / 64 rounds up to 75 bands. Codes 1 and 2 have 6834 rows, which round up to 107.
  struct Case {
    uint16_t orientation, layout;
    const char* matrix;
    uint32_t bands;
  } cases[] = {
      {1, 0x00, "IMMDSetMatrix 1 0 0 1 20 20", 107},          // code 1; 6834 rows
      {1, 0x10, "IMMDSetMatrix -1 0 0 -1 4780 6834", 107},     // code 2
      {2, 0x10, "IMMDSetMatrix 0 1 -1 0 6834 20", 75},         // code 3; 4780 rows
      {2, 0x00, "IMMDSetMatrix 0 -1 1 0 20 4780", 75},         // code 4: (0, -1, 1, 0, m, H + m)
  };
  for (const Case& c : cases) {
    // The record is edited before Start, and each case loads the player anew, so no orientation or
    // first-page state carries over from the case before.
    Ed().U16(jsr::kOrientation, c.orientation);
    Ed().U16(jsr::kLayoutFlags, c.layout);
    ASSERT_TRUE(Start("zvoutw")) << c.matrix;
    uint32_t info[2] = {};
    ASSERT_EQ(StartPage(info), 1);
    EXPECT_EQ(Take(), (Lines{"IMMDNewPage 0 ptr", "IMMDClearImageCacheAll ptr", c.matrix,
                             "IMMDSetColorCorrection null", "IMMDSetBackground 1 ptr"}));
    EXPECT_EQ(info[0], 64u);
    EXPECT_EQ(info[1], c.bands) << c.matrix;
    ASSERT_EQ(EndPage(), 1);
    EXPECT_EQ(Take(), (Lines{"IMMDClosePage ptr"}));
    // Entry 1 ends the job. It has to run before FreeLibrary, because its code lives in the
    // module, and the handle is then cleared for the next Start.
    ASSERT_EQ(Ctx()->head.entries[1](Record()), 1);
    FreeLibrary(module_);
    module_ = nullptr;
  }
}

TEST_F(Pages, BandInfoRoundsUpToWholeBands) {
  Ed().U32(jsr::kJobOptions2760, 1u << 11);  // no page border
  Ed().U32(jsr::kSheetWidth, 100);
  // The three heights sit around the edge of one band: 63 and 64 rows fit into one, while 65 needs
  // a second, which makes pageRows 2 x 64 = 128.
  for (uint32_t rows : {63u, 64u, 65u}) {
    Ed().U32(jsr::kSheetHeight, rows);
    ASSERT_TRUE(Start("zvoutw"));
    uint32_t info[2] = {};
    ASSERT_EQ(StartPage(info), 1);
    EXPECT_EQ(info[0], 64u);
    EXPECT_EQ(info[1], rows == 65 ? 2u : 1u) << rows;
    EXPECT_EQ(Ctx()->pageSeq.pageRows, rows == 65 ? 128u : 64u);
    ASSERT_EQ(EndPage(), 1);
    ASSERT_EQ(Ctx()->head.entries[1](Record()), 1);
    FreeLibrary(module_);
    module_ = nullptr;
  }
}

TEST_F(Pages, MonoClearsTheImageCacheOnItsFirstPageOnlyAndSendsToneRecords) {
  ASSERT_TRUE(Start("zvoutw"));
  // Level 3 is neutral and sends null. Levels 4 and 5 mirror 2 and 1 by exchanging the numbers of
  // each inner pair: 51 102 in level 1 becomes 102 51 in level 5.
  const struct {
    uint16_t level;
    const char* line;
  } tones[] = {{1, "IMMDSetColorCorrection 0 0 51 102 153 204 255 255"},
               {2, "IMMDSetColorCorrection 0 0 76 102 153 178 255 255"},
               {3, "IMMDSetColorCorrection null"},
               {4, "IMMDSetColorCorrection 0 0 102 76 178 153 255 255"},
               {5, "IMMDSetColorCorrection 0 0 102 51 204 153 255 255"}};
  bool first = true;
  for (const auto& t : tones) {
    // The level is changed between pages of one running job, so the player has to read the record
    // again at each page start.
    Ed().U16(2816, t.level);
    ASSERT_EQ(StartPage(), 1);
    Lines expected{"IMMDNewPage 0 ptr"};
    if (first) expected.push_back("IMMDClearImageCacheAll ptr");
    expected.insert(expected.end(), {"IMMDSetMatrix 1 0 0 1 20 20", t.line, "IMMDSetBackground 1 ptr"});
    EXPECT_EQ(Take(), expected) << t.level;
    ASSERT_EQ(EndPage(), 1);
    // This drops the close-page line, so the next comparison sees only the calls of its own page
    // start.
    Take();
    first = false;
  }
}

TEST_F(Pages, ColourPageStartAndEnd) {
  ASSERT_TRUE(Start("zvoutf"));
  uint32_t info[2] = {};
  ASSERT_EQ(StartPage(info), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDNewPage 9 ptr", "IMMDSelectSpace 1 ptr", "IMMDSetMatrix 1 0 0 1 20 20",
                           "IMMDGetPageInfo ptr"}));
  EXPECT_EQ(info[1], 107u);
  // The page band record: plane row bytes, band height, the engine's bands
  // and page (4801 x 6855), resolution / 6.
  const uint16_t* band = Ctx()->pageSeq.pageBand;
  // The 108 bands here come from the engine's 6855 rows, whereas info counts 107 from the page's
  // own 6834. The row bytes are the engine's 4801 pixels rounded up to a multiple of 8, 4808.
  EXPECT_EQ(std::vector<uint16_t>(band, band + 9), (std::vector<uint16_t>{4808, 64, 108, 4801, 6855, 100, 100, 0, 0}));
  EXPECT_EQ(Ctx()->pageSeq.pageFlags, 8u);
  ASSERT_EQ(EndPage(), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDClosePage ptr"}));
  // The output job's start sends a monochrome job's colour block.
  EXPECT_EQ(OutputTags(), (std::vector<std::string>{"ZOJB", "ZOCB", "ZOPG", "ZOPE"}));
}

TEST_F(Pages, ColourPageOfAColourJobWithDepthFiveAndNewPageFlag) {
  Ed().U16(jsr::kColor, 2);
  Ed().U16(jsr::kPlaybackFlags, 0x4);
  Ed().U16(jsr::kWord2870, 0x100);
  // A colour job needs a colour table with colour data.
  SetColourTableBytes({{1, colour_test::ColourTableResource(colour_test::ColourData(colour_test::ClassSpec()))}});
  ASSERT_TRUE(Start("zvoutf"));
  ASSERT_EQ(StartPage(), 1);
  Lines l = Take();
  ASSERT_GE(l.size(), 2u);
  EXPECT_EQ(l[0], "IMMDNewPage 32777 ptr");  // 9 | 0x8000
  EXPECT_EQ(l[1], "IMMDSelectSpace 0 ptr");
  EXPECT_EQ(Ctx()->pageSeq.pageFlags, 0x8005u);
  ASSERT_EQ(EndPage(), 1);
  // Bit 28 without bit 29 makes the page grey.
  SetJobFlags(1u << 28);
  Take();
  ASSERT_EQ(StartPage(), 1);
  EXPECT_EQ(Take().at(1), "IMMDSelectSpace 1 ptr");
  // The flag 0x8000 goes away along with colour: 0x8005 on the colour page becomes 5 on the grey
  // one, within the same job.
  EXPECT_EQ(Ctx()->pageSeq.pageFlags, 5u);
}

TEST_F(Pages, NotDrawnPageSkipsTheEngineButEndsThePageOnTheOutputSide) {
  ASSERT_TRUE(Start("zvoutf"));
  // With bit 18 set, the page start reports success but makes no engine call, and the handlers
  // must then do the same until the page ends.
  SetPageFlags(1u << 18);
  ASSERT_EQ(StartPage(), 1);
  EXPECT_EQ(Take(), Lines{});
  EXPECT_TRUE(Ctx()->pageSeq.notDrawn);
  // Every handler answers 1 without an engine call.
  EXPECT_EQ(PathBegin(), 1);
  EXPECT_EQ(Segments(0x0C, 6, 2, P16({0, 0, 10, 10})), 1);
  EXPECT_EQ(PathEnd(0x08), 1);
  EXPECT_EQ(FillRect(0, 0, 10, 10, 0), 1);
  EXPECT_EQ(ClipRect(1, 2, 3, 4), 1);
  EXPECT_EQ(SetOrigin(5, 5), 1);
  EXPECT_EQ(Pen(1, 1, 0), 1);
  EXPECT_EQ(Take(), Lines{});
  ASSERT_EQ(EndPage(), 1);
  EXPECT_EQ(Take(), Lines{});  // no IMMDClosePage
  EXPECT_EQ(OutputTags(), (std::vector<std::string>{"ZOJB", "ZOCB", "ZOPG", "ZOPE"}));  // ordinal 13 still called
  // Aborting after a page that was not drawn still ends the engine.
  ASSERT_EQ(Ctx()->head.entries[2](Record()), 1);
  EXPECT_EQ(Take(), Lines{"IMMDEnd ptr"});
}

// Among these cases, a page with bit 10 is drawn only if bits 14 and 15 are set too, the record
// has a tint layer and flag 0x100 is clear. Each later row takes one or two of these conditions
// away.
TEST_F(Pages, NotDrawnRuleOfBits10To15) {
  struct Case {
    uint32_t pageFlags;
    bool tintLayer;
    uint16_t flags700;
    bool drawn;
  } cases[] = {
      {0, false, 0, true},
      {1u << 18, false, 0, false},
      {(1u << 10) | (1u << 14) | (1u << 15), true, 0, true},
      {(1u << 10) | (1u << 14) | (1u << 15), true, 0x100, false},
      {(1u << 10) | (1u << 14) | (1u << 15), false, 0, false},
      {(1u << 10) | (1u << 14), true, 0, false},
      {1u << 10, true, 0, false},
  };
  for (const Case& c : cases) {
    // The tint layer needs both words together, mode 2 and option 1.
    Ed().U16(jsr::kStampMode, c.tintLayer ? 2 : 0);
    Ed().U16(jsr::kStampOption, c.tintLayer ? 1 : 0);
    Ed().U16(jsr::kPlaybackFlags, c.flags700);
    ASSERT_TRUE(Start("zvoutf"));
    Take();
    SetPageFlags(c.pageFlags);
    ASSERT_EQ(StartPage(), 1);
    const Lines l = Take();
    // Only the start of the line is compared, since the number after IMMDNewPage depends on the
    // page's mode.
    const bool drewPage = !l.empty() && l[0].rfind("IMMDNewPage", 0) == 0;
    EXPECT_EQ(drewPage, c.drawn) << std::hex << c.pageFlags << " tint " << c.tintLayer << " 700 " << c.flags700;
    ASSERT_EQ(EndPage(), 1);
    ASSERT_EQ(Ctx()->head.entries[1](Record()), 1);
    FreeLibrary(module_);
    module_ = nullptr;
    // The page flags are kept outside the module and outlive it, so they are put back to 0 for the
    // next case.
    SetPageFlags(0);
  }
}

TEST_F(Pages, ReverseSideOfADuplexBackPage) {
  Ed().U16(jsr::kLayoutFlags, 0x4);  // duplex
  // Page flag bit 0 marks the back page. In duplex such a page is sent as a reverse side with
  // bindings 0 and 2, but not with binding 1.
  struct Case {
    uint16_t binding;
    uint32_t pageFlags;
    bool reverse;
  } cases[] = {{0, 1, true}, {2, 1, true}, {1, 1, false}, {0, 0, false}};
  for (const Case& c : cases) {
    Ed().U16(jsr::kDuplexWord688, c.binding);
    ASSERT_TRUE(Start("zvoutf"));
    SetPageFlags(c.pageFlags);
    ASSERT_EQ(StartPage(), 1);
    Lines l = Take();
    const bool sent = std::find(l.begin(), l.end(), "IMMDSetReverseSide ptr") != l.end();
    EXPECT_EQ(sent, c.reverse) << c.binding << " " << c.pageFlags;
    EXPECT_EQ(Ctx()->pageSeq.reverseSide, c.reverse ? 1u : 0u);
    ASSERT_EQ(EndPage(), 1);
    ASSERT_EQ(Ctx()->head.entries[1](Record()), 1);
    FreeLibrary(module_);
    module_ = nullptr;
    SetPageFlags(0);
  }
}

// With duplex and +2760 bit 9, page flag 17 inverts the page's bit-4 flag:
// the page turns by 180 degrees (code 2).
TEST_F(Pages, MonoBackPageFlagTurnsThePage) {
  Ed().U16(jsr::kLayoutFlags, 0x4);
  Ed().U32(jsr::kJobOptions2760, 1u << 9);
  ASSERT_TRUE(Start("zvoutw"));
  SetPageFlags(1u << 17);
  ASSERT_EQ(StartPage(), 1);
  // The matrix is the third line here because a first page also clears the image cache; on the
  // second page below it is the second line.
  EXPECT_EQ(Take().at(2), "IMMDSetMatrix -1 0 0 -1 4780 6834");
  ASSERT_EQ(EndPage(), 1);
  SetPageFlags(0);
  Take();
  ASSERT_EQ(StartPage(), 1);
  EXPECT_EQ(Take().at(1), "IMMDSetMatrix 1 0 0 1 20 20");
}

TEST_F(Pages, EngineWithoutPageInfoFailsThePageWithoutCallingIt) {
  // The ini has to name this engine before Start. The missing call is noticed only at the page
  // start, after the engine's page has been opened, which is why the abort must dispose of that
  // page.
  WriteIni("zvrecengine_no1105");
  ASSERT_TRUE(Start("zvoutf"));
  EXPECT_EQ(StartPage(), 0);
  EXPECT_EQ(Take(), (Lines{"IMMDNewPage 9 ptr", "IMMDSelectSpace 1 ptr", "IMMDSetMatrix 1 0 0 1 20 20"}));
  // The open engine page is disposed of by the abort.
  ASSERT_EQ(Ctx()->head.entries[2](Record()), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDDisposePage ptr", "IMMDEnd ptr"}));
}

class BandWindows : public PageFixture {
 protected:
  // A step asks for n bands, where 0 means all that remain. The result is 1 for an ordinary band
  // and 2 when the last one is included; the window is in page coordinates, without the border.
  struct Step {
    int32_t n;
    std::vector<int32_t> window;
    int32_t result;
    const char* line;
  };
  void Run(uint16_t orientation, uint16_t layout, const std::vector<Step>& steps) {
    Ed().U16(jsr::kOrientation, orientation);
    Ed().U16(jsr::kLayoutFlags, layout);
    ASSERT_TRUE(Start("zvoutm"));
    ASSERT_EQ(StartPage(), 1);
    Take();
    for (const Step& s : steps) {
      // The odd starting values make a window that the player failed to fill show up in the
      // comparison.
      int32_t w[4] = {-9, -9, -9, -9};
      EXPECT_EQ(NextBand(w, s.n), s.result) << s.line;
      EXPECT_EQ(std::vector<int32_t>(w, w + 4), s.window) << s.line;
      EXPECT_EQ(Take(), Lines{s.line});
    }
    ASSERT_EQ(EndPage(), 1);
  }
};

// Hj 6814, Wj 4760, m 20; page rows 6848 (codes 1, 2) or 4800 (codes 3, 4).
TEST_F(BandWindows, Code1Down) {
  // The border takes 20 rows of the first band, so 64 - 20 = 44 page rows are left, and the second
  // band ends at 108. The page has 6848 / 64 = 107 bands, of which 105 remain after two. A call
  // past the end gives an empty window and result 1.
  Run(1, 0, {{1, {0, 0, 4760, 44}, 1, "IMMDNextBand 1 ptr"},
             {1, {0, 44, 4760, 108}, 1, "IMMDNextBand 1 ptr"},
             {0, {0, 108, 4760, 6814}, 2, "IMMDNextBand 105 ptr"},
             {1, {0, 0, 0, 0}, 1, "IMMDNextBand 0 ptr"}});
}
TEST_F(BandWindows, Code2Up) {
  // The page is upside down, so the first band holds its last rows: 6834 - 64 = 6770 up to the
  // page's end at 6814.
  Run(1, 0x10, {{1, {0, 6770, 4760, 6814}, 1, "IMMDNextBand 1 ptr"},
                {0, {0, 0, 4760, 6770}, 2, "IMMDNextBand 106 ptr"}});
}
TEST_F(BandWindows, Code3Right) {
  // The bands now run along x. The page has 4800 / 64 = 75 of them, so 74 are left after the
  // first.
  Run(2, 0x10, {{1, {0, 0, 44, 6814}, 1, "IMMDNextBand 1 ptr"},
                {0, {44, 0, 4760, 6814}, 2, "IMMDNextBand 74 ptr"}});
}
TEST_F(BandWindows, Code4Left) {
  // Here x runs backwards from 4780: the first band starts at 4780 - 64 = 4716 and is cut off at
  // the page's width of 4760.
  Run(2, 0, {{1, {4716, 0, 4760, 6814}, 1, "IMMDNextBand 1 ptr"},
             {0, {0, 0, 4716, 6814}, 2, "IMMDNextBand 74 ptr"}});
}
TEST_F(BandWindows, WholePageAtOnceIsTheLastBand) {
  Run(1, 0, {{0, {0, 0, 4760, 6814}, 2, "IMMDNextBand 107 ptr"}});
}

TEST_F(Pages, ModuleMakesItsEngineAtTheFirstPage) {
  ASSERT_TRUE(Start("zvoutm"));
  SetJobFlags(3u << 28);  // colour page: mode 3, space 0
  ASSERT_EQ(StartPage(), 1);
  // The geometry has the border on both sides: 4760 + 2 x 20 = 4800 and 6814 + 2 x 20 = 6854.
  EXPECT_EQ(Take(), (Lines{"IMMDInit callback=ptr user=ptr mode=2 options=0x2BFF resolution=600 geometry=4800x6854/64",
                           "IMMDSetImageCacheInfo 500 ptr", "IMMDNewPage 0 ptr", "IMMDSelectSpace 0 ptr",
                           "IMMDSetMatrix 1 0 0 1 20 20"}));
  ASSERT_EQ(EndPage(), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDClosePage ptr"}));
  // The second page uses the same engine.
  SetJobFlags(0);
  ASSERT_EQ(StartPage(), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDNewPage 0 ptr", "IMMDSetMatrix 1 0 0 1 20 20"}));
  ASSERT_EQ(EndPage(), 1);
  // The output mode reached ordinal 11: the last u32 of each page record.
  OutputStreamFlush(capture_.stream);
  const std::string& b = capture_.bytes;
  size_t first = b.find("ZOPG");
  ASSERT_NE(first, std::string::npos);
  // The 8 steps over the tag and the four bytes after it, and 26 is the offset of the value within
  // the record. The search finds the first page's record, which carries mode 3 from the two job
  // flag bits.
  EXPECT_EQ(zv::le::get32(reinterpret_cast<const uint8_t*>(b.data()), first + 8 + 26), 3u);
}

TEST_F(Pages, ModuleWithoutAnEngineGivesUpTheJob) {
  setenv("ZV_RECENGINE_STATUS", "1000=1", 1);
  // Start still succeeds, because this player makes its engine only at the first page; the refusal
  // therefore appears at StartPage, which gives up the whole job.
  ASSERT_TRUE(Start("zvoutm"));
  EXPECT_EQ(StartPage(), 0);
  EXPECT_EQ(Ctx(), nullptr);  // released, slot cleared
}

class SettingsChange : public PageFixture {
 protected:
  Bytes NewRecord() {
    Bytes r = record_;
    // The context pointer is stored inside the record, so a plain copy would hold the running job
    // as well. Clearing the slot keeps the rule that one record at a time owns the job.
    zvout::TailPut<void*>(r.data(), slot_, nullptr);
    return r;
  }
  int32_t Reset(Bytes& newRecord) {
    return SlotFn<int32_t (*)(uint8_t*, uint8_t*)>(23)(newRecord.data(), Record());
  }
  // A later change, from a record the job moved to.
  static int32_t Move(zvout::DsplContext* ctx, Bytes& to, Bytes& from) {
    // The entry is taken from the context, since after the first change the fixture's own record
    // no longer leads to the job.
    auto fn = zv::ProcCast<int32_t (*)(uint8_t*, uint8_t*)>(ctx->head.entries[23]);
    return fn(to.data(), from.data());
  }
  zvout::DsplContext* Ctx(Bytes& r) { return zvout::TailGet<zvout::DsplContext*>(r.data(), slot_); }
  using PageFixture::Ctx;
};

TEST_F(SettingsChange, TheJobMovesToTheNewRecordAndEndsOnce) {
  ASSERT_TRUE(Start("zvoutf"));
  zvout::DsplContext* ctx = Ctx();
  Bytes next = NewRecord();
  ASSERT_EQ(Reset(next), 1);
  EXPECT_EQ(Ctx(), nullptr);  // the old record no longer holds the job
  EXPECT_EQ(zvout::TailGet<zvout::DsplContext*>(next.data(), slot_), ctx);
  EXPECT_EQ(OutputTags().back(), "ZORS");
  // Ending the old record finds no job; the new one ends it (once).
  auto end = ctx->head.entries[1];
  EXPECT_EQ(end(Record()), 0);
  EXPECT_EQ(end(next.data()), 1);
  EXPECT_EQ(Take(), Lines{"IMMDEnd ptr"});
}

TEST_F(SettingsChange, AFailedChangeLeavesTheJobInTheOldRecord) {
  ASSERT_TRUE(Start("zvoutw"));
  Bytes next = NewRecord();
  // Without an output record the change must fail as a whole: the old record keeps the context and
  // the new slot stays null.
  zvout::TailPut<void*>(next.data(), zvout::kTailOutputRecord, nullptr);
  EXPECT_EQ(Reset(next), 0);
  EXPECT_NE(Ctx(), nullptr);
  EXPECT_EQ(zvout::TailGet<void*>(next.data(), slot_), nullptr);
}

TEST_F(SettingsChange, TwoOrientationChangesInADuplexJobReturnToTheFirst) {
  Ed().U16(jsr::kLayoutFlags, 0x4);
  Ed().U16(jsr::kDuplexWord688, 1);
  ASSERT_TRUE(Start("zvoutm"));
  zvout::DsplContext* ctx = Ctx();
  Bytes second = NewRecord();
  jsr::Editor(std::span<uint8_t>(second.data(), jsr::kSize)).U16(jsr::kOrientation, 2);
  ASSERT_EQ(Reset(second), 1);
  EXPECT_EQ(ctx->orientation, 2);
  // Bit 4 of the layout word is clear in all three records, so the 1 comes from the inversion
  // alone. Going back to the saved orientation undoes it.
  EXPECT_EQ(ctx->bit4of658, 1);  // inverted: saved orientation 1, binding 1
  Bytes third = record_;
  zvout::TailPut<void*>(third.data(), slot_, nullptr);
  ASSERT_EQ(Move(ctx, third, second), 1);
  EXPECT_EQ(ctx->orientation, 1);
  EXPECT_EQ(ctx->bit4of658, 0);
  // The job now lives in the third record.
  ASSERT_EQ(ctx->head.entries[1](third.data()), 1);
}

TEST_F(SettingsChange, MonoOutsideDuplexWritesTheOrientationCommand) {
  ASSERT_TRUE(Start("zvoutw"));
  OutputStreamFlush(capture_.stream);
  // The length is noted after a flush, so what follows is the output of the settings changes
  // alone. The first command takes 5 bytes, which is why the second is looked for at before + 5.
  const size_t before = capture_.bytes.size();
  Bytes next = NewRecord();  // same orientation
  ASSERT_EQ(Reset(next), 1);
  OutputStreamFlush(capture_.stream);
  EXPECT_EQ(capture_.bytes.substr(before), "\x1d" "0poE");
  Bytes landscape = next;
  zvout::TailPut<void*>(landscape.data(), slot_, nullptr);
  jsr::Editor(std::span<uint8_t>(landscape.data(), jsr::kSize)).U16(jsr::kOrientation, 2);
  jsr::Editor(std::span<uint8_t>(landscape.data(), jsr::kSize)).U16(jsr::kLayoutFlags, 0x10);
  ASSERT_EQ(Move(Ctx(next), landscape, next), 1);
  OutputStreamFlush(capture_.stream);
  EXPECT_EQ(capture_.bytes.substr(before + 5), "\x1d" "3poE");
  zvout::DsplContext* ctx = zvout::TailGet<zvout::DsplContext*>(landscape.data(), slot_);
  ASSERT_EQ(ctx->head.entries[1](landscape.data()), 1);
}

}  // namespace

namespace {

using namespace player_test;

class Preview : public PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    // The record exists only after the base SetUp, so the edits follow it. With the border of 20
    // on each side, the 200 x 100 sheet becomes an engine page of 240 x 140.
    Ed().U32(jsr::kJobFlags, 0x400);
    Ed().U32(jsr::kSheetWidth, 200);
    Ed().U32(jsr::kSheetHeight, 100);
  }
  static std::string Run(const std::string& command) { return zv_test::ShellOutput(command); }
  static std::vector<uint8_t> g_memory;
  static void* g_user;
  static int32_t g_rows;
  static uint32_t g_bpp;
  // The player fills the returned memory later, so it is kept in a static member that outlives the
  // call. It is zeroed first, so a byte that is not zero afterwards was written by the player.
  static void* Callback(uint32_t size, void* user, int32_t negativeRows, uint32_t bpp) {
    g_memory.assign(size, 0);
    g_user = user;
    g_rows = negativeRows;
    g_bpp = bpp;
    return g_memory.data();
  }
};
std::vector<uint8_t> Preview::g_memory;
void* Preview::g_user;
int32_t Preview::g_rows;
uint32_t Preview::g_bpp;

// A grey page without a page image is written white, as a top-down 8-bit
// bitmap of the whole engine page that ImageMagick reads back.
TEST_F(Preview, PageImageWrittenToTheNamedFile) {
  const std::string name = std::string(kDriver) + "\\page.bmp";
  // The extra byte copies the terminating zero along with the name.
  std::memcpy(Record() + zvout::kTailPreviewFile, name.c_str(), name.size() + 1);
  ASSERT_TRUE(Start("zvoutf"));
  ASSERT_EQ(StartPage(), 1);
  EXPECT_EQ(Take(), (Lines{"IMMDNewPage 9 ptr", "IMMDSelectSpace 1 ptr", "IMMDSetMatrix 1 0 0 1 20 20",
                           "IMMDGetPageInfo ptr"}));
  ASSERT_EQ(EndPage(), 1);
  EXPECT_EQ(Take(), Lines{"IMMDClosePage ptr"});
  const std::string file = Host(name).string();
  EXPECT_EQ(Run("identify -format '%w %h %[bit-depth] %[fx:mean]' " + file), "240 140 8 1");
  const std::string bytes = ReadText(Host(name));
  ASSERT_GE(bytes.size(), 54u);
  const auto* h = reinterpret_cast<const uint8_t*>(bytes.data());
  EXPECT_EQ(int32_t(zv::le::get32(h, 22)), -140);  // rows top-down
  // The pixels start after 14 + 40 header bytes and a palette of 256 x 4 = 1024. The width of 240
  // is a multiple of 4, so the rows need no padding.
  EXPECT_EQ(zv::le::get32(h, 10), 54u + 1024u);
  EXPECT_EQ(bytes.size(), 54u + 1024u + 240u * 140u);
}

TEST_F(Preview, ColourPageImageHandedToTheCallback) {
  Ed().U16(jsr::kColor, 2);
  zvout::TailPut<void*>(Record(), zvout::kTailPreviewCallback, reinterpret_cast<void*>(&Callback));
  zvout::TailPut<void*>(Record(), zvout::kTailPreviewUser, this);
  ASSERT_TRUE(Start("zvoutf"));
  ASSERT_EQ(StartPage(), 1);
  ASSERT_EQ(EndPage(), 1);
  EXPECT_EQ(g_user, this);
  EXPECT_EQ(g_rows, -140);
  EXPECT_EQ(g_bpp, 32u);
  // The callback's block has no 14-byte file header, so the info header starts at 0, with the
  // width at offset 4 and the bit count at 14.
  ASSERT_EQ(g_memory.size(), 40u + 240u * 4u * 140u);  // info header and rows, no palette
  EXPECT_EQ(zv::le::get32(g_memory.data(), 4), 240u);
  EXPECT_EQ(zv::le::get16(g_memory.data(), 14), 32u);
  EXPECT_EQ(g_memory.back(), 0xFF);
}

TEST_F(Preview, NoCallbackAndNoFileNameFailsThePage) {
  ASSERT_TRUE(Start("zvoutf"));
  ASSERT_EQ(StartPage(), 1);
  Take();
  EXPECT_EQ(EndPage(), 0);
  EXPECT_EQ(Take(), Lines{"IMMDClosePage ptr"});  // closed before the image write failed
}

}  // namespace
