// The players' exports and their start and end on the recording engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "output/player/context.h"
#include "output/player/mono_job.h"
#include "output/tests/mono_parser.h"
#include "output/tests/player_fixture.h"
#include "output/tests/player_module.h"
#include "platform/base/proc_cast.h"

namespace {

using namespace player_test;
// Checks the exports of the three players and then runs zvoutw jobs from start to end. A MonoStart
// test adjusts the record, tables or ini, calls start, and finds the context in its tail slot;
// entry 1 of that context ends the job and entry 2 aborts it. The results are judged by the
// recording engine's log and, where pages are written, by parsing the captured output bytes.
// Environment variables make engine calls fail or supply page sections, and are removed again
// because they are process-wide.
TEST(PlayerExports, ByNameAndOrdinal) {
  for (const char* name : {"zvoutf", "zvoutw", "zvoutm"}) {
    Player p(name);
    ASSERT_NE(p.module, nullptr) << name;
    EXPECT_NE(p.start, nullptr);
    // MAKEINTRESOURCEA makes GetProcAddress look up an ordinal, so name and ordinal 1 must lead to
    // the same address.
    EXPECT_EQ(GetProcAddress(p.module, MAKEINTRESOURCEA(1)), reinterpret_cast<FARPROC>(p.start)) << name;
    FARPROC sink = GetProcAddress(p.module, "ZVDataOut");
    EXPECT_NE(sink, nullptr);
    EXPECT_EQ(GetProcAddress(p.module, MAKEINTRESOURCEA(1000)), sink) << name;
    bool mono = std::string(name) == "zvoutw";
    // Tested both ways: zvoutw must export all six names, and the other two players must export
    // none of them.
    for (const char* e : {"InitJob", "DestroyJob", "InitPage", "TerminatePage", "CreateStruct", "DestroyStruct"})
      EXPECT_EQ(GetProcAddress(p.module, e) != nullptr, mono) << name << " " << e;
    EXPECT_EQ(p.start(nullptr), 0);
  }
}

class MonoStart : public PlayerFixture {
 protected:
  Player w{"zvoutw"};
  using EndFn = int32_t (*)(uint8_t*);
  // Returns the entry without calling it, hence the doubled parentheses in Slot1()(Record()). The
  // slot must hold a context at that moment.
  EndFn Slot1() { return Slot(Record(), zvout::kTailSlotW)->head.entries[1]; }
  EndFn Slot2() { return Slot(Record(), zvout::kTailSlotW)->head.entries[2]; }
};

TEST_F(MonoStart, StartAndEndTrace) {
  ASSERT_EQ(w.start(Record()), 1);
  zvout::DsplContext* ctx = Slot(Record(), zvout::kTailSlotW);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->head.words[0], 500u);
  EXPECT_EQ(ctx->head.words[1], 0x500000u);
  EXPECT_EQ(ctx->head.words[3], 248u);
  int32_t window[4] = {};
  // This entry takes a window and a flag besides the record, so it has to be cast back to its own
  // type before the call.
  EXPECT_EQ(zv::ProcCast<zvout::DsplNextBand>(ctx->head.entries[5])(Record(), window, 1), 1);  // does nothing
  EXPECT_EQ(ctx->head.entries[22](Record()), 1);
  EXPECT_EQ(ctx->border, 20u);
  EXPECT_EQ(ctx->ordinalCount, 66u);
  EXPECT_EQ(ctx->ordinals[65], 1805u);
  // Page 4760 x 6814 plus a border of 20 on each side; printer memory
  // (64 MB >> 10) - 5 = 65,531 KB, passed as whole megabytes (63); the
  // 600 dpi value; record 0 of the screen directory.
  EXPECT_EQ(EngineLines(), (std::vector<std::string>{
                               "IMMDInit callback=ptr user=ptr mode=0 options=0x2BFF resolution=600 selection=1 "
                               "screenData=ptr screen=16x16/2 budget=63 value=2716000 last=8 geometry=4800x6854/64",
                               "IMMDSetImageCacheInfo 500 ptr"}));
  ClearEngineLog();
  ASSERT_EQ(Slot1()(Record()), 1);
  EXPECT_EQ(Slot(Record(), zvout::kTailSlotW), nullptr);
  EXPECT_EQ(EngineLines(), (std::vector<std::string>{"IMMDEnd ptr"}));
  // The job's last bytes: ESC 0x01 "@RKP " LF.
  EXPECT_NE(capture_.bytes.find("\x1b\x01@RKP \n"), std::string::npos);
  // End and abort on an empty slot.
  EXPECT_EQ(zvout::TailGet<void*>(Record(), zvout::kTailSlotW), nullptr);
}

TEST_F(MonoStart, ScreenRecordAndSelection) {
  Ed().U16(jsr::kWord2814, 1);
  Ed().U16(jsr::kWord2870, 0x20);  // table selection off
  ASSERT_EQ(w.start(Record()), 1);
  // The default start logs a 16x16 screen with selection=1, so the width of 17 and the 0 show that
  // both words took effect.
  EXPECT_NE(EngineLines().at(0).find("selection=0 screenData=ptr screen=17x16/2"), std::string::npos);
  ASSERT_EQ(Slot2()(Record()), 1);
}

TEST_F(MonoStart, OptionWordsAndVersions) {
  struct Case {
    uint16_t version;
    uint16_t word;
    const char* magic;
    int started;
    const char* options;
  } cases[] = {{1024, 0x8006, "ZCTD", 1, "options=0x1F "}, {1024, 0x8001, "XXXX", 1, "options=0x1 "},
               {1024, 0x800B, "ZCTD", 0, nullptr},         {1024, 0xFFFF, "ZCTD", 0, nullptr},
               {768, 0, "ZCTD", 1, "options=0xF "},          {256, 0x8006, "ZCTD", 0, nullptr}};
  // The rules differ from those of zvoutf: here version 768 starts and 256 is refused, while
  // zvoutf does the reverse. Version 1024 ignores the magic but still refuses the words 0x800B and
  // 0xFFFF.
  for (const Case& c : cases) {
    TableSpec t;
    t.version = c.version;
    t.optionWord = int16_t(c.word);
    t.magic = c.magic;
    SetColourTable(t);
    ClearEngineLog();
    ASSERT_EQ(w.start(Record()), c.started) << c.version << " " << std::hex << c.word;
    if (c.started) {
      // The space at the end of each expected text matters: without it "options=0x1" would also
      // match "options=0x1F".
      EXPECT_NE(EngineLines().at(0).find(c.options), std::string::npos) << EngineLines().at(0);
      ASSERT_EQ(Slot1()(Record()), 1);
    } else {
      EXPECT_EQ(Slot(Record(), zvout::kTailSlotW), nullptr);
    }
  }
}

// One thing is broken at a time and put back before the next, since a leftover fault would make
// the later refusals pass for the wrong reason. The successful start at the end shows that
// everything was restored.
TEST_F(MonoStart, FailingStepsReleaseEverything) {
  // Each failure leaves no context behind (LeakSanitizer checks the rest).
  auto expectFail = [&](const char* what) {
    EXPECT_EQ(w.start(Record()), 0) << what;
    EXPECT_EQ(Slot(Record(), zvout::kTailSlotW), nullptr) << what;
  };
  setenv("ZV_RECENGINE_STATUS", "1000=1", 1);
  expectFail("IMMDInit null");
  setenv("ZV_RECENGINE_STATUS", "1800=65281", 1);
  expectFail("image cache");
  unsetenv("ZV_RECENGINE_STATUS");
  RemoveTable(kCfgxPpi5mm);
  expectFail("no PPI5MM and no XML");
  WriteTable(kCfgxPpi5mm, PaperSizeImage(SamplePapers()));
  RemoveTable(kCfgxPaperOri);
  expectFail("no PAPERORI");
  WriteTable(kCfgxPaperOri, PaperOriImage(9, {}));
  Ed().U16(jsr::kColorTableId, 2);
  expectFail("no colour table");
  Ed().U16(jsr::kColorTableId, 1);
  zvout::TailPut<OutputStream*>(Record(), zvout::kTailOutputRecord, nullptr);
  expectFail("no output record");
  zvout::TailPut<OutputStream*>(Record(), zvout::kTailOutputRecord, capture_.stream);
  Ed().U16(jsr::kResolutionY, 0);
  expectFail("resolution 0");
  Ed().U16(jsr::kResolutionY, 600);
  WriteIni("zvrecengine_noinit");
  expectFail("engine without IMMDInit");
  WriteIni("nonexistent");
  expectFail("engine missing");
  WriteIni("zvrecengine");
  // A table whose screen directory points outside the resource.
  Bytes bad = ColourTableBytes(TableSpec{});
  // Overwrites the 32-bit value at byte 88 of an otherwise valid table, so this field alone causes
  // the refusal.
  Put32(bad, 16 + 64 + 8, 100000);
  SetColourTableBytes({{1, bad}});
  expectFail("directory outside");
  SetColourTable(TableSpec{});
  ASSERT_EQ(w.start(Record()), 1);
  ASSERT_EQ(Slot2()(Record()), 1);
}

TEST_F(MonoStart, SecondStartOnAUsedRecordIsRefused) {
  ASSERT_EQ(w.start(Record()), 1);
  zvout::DsplContext* first = Slot(Record(), zvout::kTailSlotW);
  EXPECT_EQ(w.start(Record()), 0);
  // The refused start must leave the running job alone: the same context stays in the slot and can
  // still be aborted.
  EXPECT_EQ(Slot(Record(), zvout::kTailSlotW), first);
  ASSERT_EQ(Slot2()(Record()), 1);
}

TEST_F(MonoStart, EngineLackingAnExportStarts) {
  WriteIni("zvrecengine_no1105");
  ASSERT_EQ(w.start(Record()), 1);
  zvout::DsplContext* ctx = Slot(Record(), zvout::kTailSlotW);
  EXPECT_EQ(zvout::ImmdEntry(ctx, 1105), nullptr);
  EXPECT_NE(zvout::ImmdEntry(ctx, 1106), nullptr);
  ASSERT_EQ(Slot1()(Record()), 1);
}

TEST_F(MonoStart, EndWithAPageOpenDisposesItFirst) {
  ASSERT_EQ(w.start(Record()), 1);
  // Sets the open-page bit by hand, without starting a page on the engine; the end looks at this
  // bit to decide on the dispose call.
  Slot(Record(), zvout::kTailSlotW)->pageState |= 1;
  ClearEngineLog();
  ASSERT_EQ(Slot1()(Record()), 1);
  EXPECT_EQ(EngineLines(), (std::vector<std::string>{"IMMDDisposePage ptr", "IMMDEnd ptr"}));
}

TEST_F(MonoStart, EngineFailureAtEndKeepsTheContext) {
  ASSERT_EQ(w.start(Record()), 1);
  setenv("ZV_RECENGINE_STATUS", "1001=65282", 1);
  EXPECT_EQ(Slot1()(Record()), 0);
  // A return of 0 does not tell whether the context is gone. After an engine failure it stays in
  // the slot and the job can still be aborted, while after a stream failure, tested next, the slot
  // is already empty.
  EXPECT_NE(Slot(Record(), zvout::kTailSlotW), nullptr);
  unsetenv("ZV_RECENGINE_STATUS");
  EXPECT_EQ(Slot2()(Record()), 1);
}

TEST_F(MonoStart, StreamFailureIsReportedAtTheEnd) {
  ASSERT_EQ(w.start(Record()), 1);
  // Set after start has succeeded, so that the failing writes fall into the end of the job.
  capture_.failAfter = 0;
  EXPECT_EQ(Slot1()(Record()), 0);  // the job could not be written
  EXPECT_EQ(Slot(Record(), zvout::kTailSlotW), nullptr);  // but nothing is kept
}

TEST_F(MonoStart, ZeroSizedPageWordsAndPaperSubstitution) {
  // B4 (12) is substituted by A4 (9): the page takes A4's size.
  Ed().U16(jsr::kPaperCode, 12);
  WriteTable(kCfgxPaperOri, PaperOriImage(9, {{12, 0, 1}, {9, 0, 0}}));
  ASSERT_EQ(w.start(Record()), 1);
  EXPECT_NE(EngineLines().at(0).find("geometry=4800x6854/64"), std::string::npos) << EngineLines().at(0);
  ASSERT_EQ(Slot1()(Record()), 1);
}

}  // namespace

namespace {

TEST_F(MonoStart, TwoPageJobWithSections) {
  // Section 5 has 10 bytes, delivered as 6 and then 4; section 6 has 3 bytes in one piece.
  setenv("ZV_RECENGINE_SECTIONS", "5:10:6+4;6:3", 1);
  ASSERT_EQ(w.start(Record()), 1);
  zvout::DsplContext* ctx = Slot(Record(), zvout::kTailSlotW);
  auto newPage = zvout::Immd<PFN_IMMDNewPage>(ctx, 1100);
  auto closePage = zvout::Immd<PFN_IMMDClosePage>(ctx, 1101);
  ASSERT_TRUE(newPage && closePage);
  for (int page = 0; page < 2; ++page) {
    uint32_t word = 0;
    // The job's page calls enclose the engine's page calls. All four return 0 on success, unlike
    // start and the context entries, which return 1.
    ASSERT_EQ(zvout::MonoInitPage(ctx->job, &word), 0);
    ASSERT_EQ(newPage(0, ctx->engine), 0);
    ASSERT_EQ(closePage(ctx->engine), 0);
    ASSERT_EQ(zvout::MonoTerminatePage(ctx->job, 0), 0);
  }
  ASSERT_EQ(Slot1()(Record()), 1);
  unsetenv("ZV_RECENGINE_SECTIONS");
  // Every host call was accepted.
  for (const std::string& l : EngineLines())
    if (l.rfind("host", 0) == 0) { EXPECT_NE(l.find("-> 0"), std::string::npos) << l; }
  Parsed p = ParseMonoJob(capture_.bytes);
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_EQ(p.pages, 2);
  EXPECT_TRUE(p.jobEnd);
  ASSERT_EQ(p.sections.size(), 4u);
  int idCommands = 0;
  for (const std::string& c : p.commands) idCommands += c.find("lbaI") != std::string::npos;
  EXPECT_EQ(idCommands, 4);  // ids 5 and 6 on each page
  for (size_t k = 0; k < p.sections.size(); ++k) {
    unsigned id = k % 2 == 0 ? 5 : 6;
    const std::string& s = p.sections[k];
    ASSERT_EQ(s.size(), (id == 5 ? 10u : 3u) + 4);
    // Every section closes with the big-endian sum of its bytes.
    uint32_t sum = 0;
    // Stops before the four sum bytes: a section 5 of 14 bytes is added up over indexes 0 to 9.
    for (size_t i = 0; i + 4 < s.size(); ++i) {
      // Section 6, for example, holds 6, 13 and 20, so its last four bytes must read 39.
      EXPECT_EQ(uint8_t(s[i]), uint8_t(i * 7 + id)) << k << " " << i;
      sum += uint8_t(s[i]);
    }
    uint32_t tail = 0;
    for (size_t i = s.size() - 4; i < s.size(); ++i) tail = (tail << 8) | uint8_t(s[i]);
    EXPECT_EQ(tail, sum) << k;
  }
}

TEST_F(MonoStart, OverlongSectionKeepsTheFraming) {
  setenv("ZV_RECENGINE_SECTIONS", "5:10:6+8!", 1);  // announces 10 of 14 bytes
  ASSERT_EQ(w.start(Record()), 1);
  zvout::DsplContext* ctx = Slot(Record(), zvout::kTailSlotW);
  uint32_t word = 0;
  zvout::MonoInitPage(ctx->job, &word);
  zvout::Immd<PFN_IMMDNewPage>(ctx, 1100)(0, ctx->engine);
  zvout::Immd<PFN_IMMDClosePage>(ctx, 1101)(ctx->engine);
  zvout::MonoTerminatePage(ctx->job, 0);
  ASSERT_EQ(Slot1()(Record()), 1);
  unsetenv("ZV_RECENGINE_SECTIONS");
  std::vector<std::string> lines = EngineLines();
  // After 6 bytes only 4 of the announced 10 are left, so the piece of 8 is refused whole with the
  // lowest int32_t value.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "host data 5 8 -> -2147483648"), lines.end());
  Parsed p = ParseMonoJob(capture_.bytes);
  ASSERT_TRUE(p.ok) << p.error;
  ASSERT_EQ(p.sections.size(), 1u);
  // A complete section 5 has 14 bytes in the test above.
  EXPECT_EQ(p.sections[0].size(), 10u);
}

}  // namespace
