// zvoutf and zvoutm start and end on the recording engine and the output
// module stand-in.
#include <gtest/gtest.h>

#include "output/player/context.h"
#include "output/tests/colour_fixture.h"
#include "output/tests/player_fixture.h"
#include "output/tests/player_module.h"

namespace {

using namespace player_test;
// Tests how the players zvoutf and zvoutm start and end a job. The job record, colour table and
// ini entries are prepared first, and then the player's exported start is called on the record. A
// successful start leaves a context in a tail slot of that record, whose fields are checked
// together with the lines logged by the recording engine. Entries 1 and 2 of the context end and
// abort the job, so they can be called only while the slot is filled. The zvoutm tests find their
// context in the same slot as zvoutf.
class ColourStart : public PlayerFixture {
 protected:
  Player f{"zvoutf"};
  zvout::DsplContext* Ctx(size_t slot = zvout::kTailSlotF) { return Slot(Record(), slot); }
  // The entry is read from the context itself, so this dereferences null after a refused start;
  // hence the ASSERT_EQ around the starts before it.
  int32_t End(size_t slot = zvout::kTailSlotF) { return Ctx(slot)->head.entries[1](Record()); }
  int32_t Abort(size_t slot = zvout::kTailSlotF) { return Ctx(slot)->head.entries[2](Record()); }
};

TEST_F(ColourStart, MonochromeJobTwoPlanes) {
  ASSERT_EQ(f.start(Record()), 1);
  zvout::DsplContext* ctx = Ctx();
  EXPECT_EQ(ctx->ordinalCount, 67u);
  EXPECT_EQ(ctx->pageKind, 9);
  EXPECT_EQ(ctx->border, 20u);
  EXPECT_EQ(ctx->engineW, 4801);
  // 4,808 is engineW, 4,801, rounded up to the next multiple of 8.
  EXPECT_EQ(ctx->rowBytes, 4808u);
  EXPECT_NE(ctx->plane[0], nullptr);
  EXPECT_NE(ctx->plane[4], nullptr);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(ctx->plane[i], nullptr);
  // Planes 0 and 4 are neighbours in memory although their indexes are four apart: the distance is
  // one plane of 64 rows, 307,712 bytes.
  EXPECT_EQ(ctx->plane[4] - ctx->plane[0], ptrdiff_t(64 * 4808));
  EXPECT_EQ(ctx->descriptors[0].id, 1);
  EXPECT_EQ(ctx->descriptors[4].id, 3);  // attribute-plane level, header word 26
  EXPECT_EQ(EngineLines(), (std::vector<std::string>{
                               "IMMDInit callback=ptr user=ptr mode=3 options=0x22BFF resolution=600 "
                               "geometry=4800x6854/64",
                               "IMMDGetPageResource ptr ptr ptr", "IMMDSetImageCacheInfo 500 ptr",
                               "IMMDColorAttribute 0 0 0 ptr"}));
  ClearEngineLog();
  ASSERT_EQ(End(), 1);
  EXPECT_EQ(Slot(Record(), zvout::kTailSlotF), nullptr);
  EXPECT_EQ(EngineLines(), (std::vector<std::string>{"IMMDEnd ptr"}));
}

TEST_F(ColourStart, ColourJobFivePlanesReversedOrder) {
  Ed().U16(jsr::kColor, 2);
  colour_test::HeaderWords h;
  h.word22 = 1;
  SetColourTableBytes({{1, colour_test::ColourTableResource(colour_test::ColourData(colour_test::ClassSpec()), h)}});
  ASSERT_EQ(f.start(Record()), 1);
  zvout::DsplContext* ctx = Ctx();
  // The five planes lie back to back in index order; the reversal shows in planeOrder and in the
  // descriptor ids, which start at 4 and reach 1 at index 3.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ctx->plane[i], ctx->planes + size_t(i) * ctx->planeSize);
  EXPECT_EQ(ctx->planeOrder, 1);
  EXPECT_EQ(ctx->descriptors[0].id, 4);
  EXPECT_EQ(ctx->descriptors[3].id, 1);
  ASSERT_EQ(Abort(), 1);
}

TEST_F(ColourStart, ColourAdjustmentClearsMonoBands) {
  Ed().U16(jsr::kColor, 2);
  Ed().U16(jsr::kWord2878, 5);
  const Bytes table = colour_test::ColourTableResource(colour_test::ColourData(colour_test::ClassSpec()));
  SetColourTableBytes({{1, table}});
  ASSERT_EQ(f.start(Record()), 1);
  EXPECT_EQ(Ctx()->optionFlags, 0x22BFFu);  // no adjustment resource: 0x80 stays
  ASSERT_EQ(End(), 1);
  zv::res::Builder b;
  std::string error;
  // The record's resource module is replaced below, so this file carries the colour table again
  // beside resource 531, which is 40 bytes of value 1.
  b.Add(zv::res::Key::Num(525), zv::res::Key::Num(1), 0, table, error);
  b.Add(zv::res::Key::Num(531), zv::res::Key::Num(1), 0, Bytes(40, 1), error);
  Bytes out;
  ASSERT_TRUE(b.Build(out, error));
  WriteFile(Host(kDriver) / "adjust.bin", out);
  HMODULE res = LoadLibraryExA((Host(kDriver) / "adjust.bin").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  zvout::TailPut<HMODULE>(Record(), zvout::kTailResourceModule, res);
  ASSERT_EQ(f.start(Record()), 1);
  // 0x22BFF with bit 0x80 cleared gives 0x22B7F; the other bits match the first start.
  EXPECT_EQ(Ctx()->optionFlags, 0x22B7Fu);
  ASSERT_EQ(End(), 1);
  FreeLibrary(res);
}

TEST_F(ColourStart, NoBorderWithFourMillimetreMargins) {
  Ed().U32(jsr::kJobOptions2760, 1u << 11);
  ASSERT_EQ(f.start(Record()), 1);
  EXPECT_EQ(Ctx()->border, 0u);
  // Without the border the geometry is the bare page: 4,800 - 2 x 20 = 4,760 wide and 6,854 - 2 x
  // 20 = 6,814 high.
  EXPECT_NE(EngineLines().at(0).find("geometry=4760x6814/64"), std::string::npos);
  ASSERT_EQ(End(), 1);
}

TEST_F(ColourStart, ColourTableVersionsAndMagic) {
  struct Case {
    uint16_t version;
    const char* magic;
    uint16_t word;
    int started;
    const char* options;
  } cases[] = {{256, "ZCTD", 0x8006, 1, "options=0x2001F "}, {256, "XXXX", 0x8006, 0, nullptr},
               {256, "ZCTD", 0x0000, 0, nullptr},  // a non-negative word reads +52 as 0
               {1024, "XXXX", 0x0000, 1, "options=0x22BFF "}, {768, "ZCTD", 0, 0, nullptr},
               {1024, "ZCTD", 0xFFFF, 0, nullptr}};
  // Version 256 needs both the magic and a negative option word (0x8006 is -32,762 as int16_t).
  // Version 1024 starts without either, yet refuses 0xFFFF, which is -1.
  for (const Case& c : cases) {
    TableSpec t;
    t.version = c.version;
    t.magic = c.magic;
    t.optionWord = int16_t(c.word);
    SetColourTable(t);
    ClearEngineLog();
    ASSERT_EQ(f.start(Record()), c.started) << c.version << " " << c.magic;
    if (c.started) {
      EXPECT_NE(EngineLines().at(0).find(c.options), std::string::npos) << EngineLines().at(0);
      ASSERT_EQ(End(), 1);
    } else {
      EXPECT_EQ(Ctx(), nullptr);
    }
  }
}

TEST_F(ColourStart, OutputModuleOrdinals) {
  WriteIni("zvrecengine", "zvvkxout_no2220");
  ASSERT_EQ(f.start(Record()), 1);
  // Ordinal 2220 is optional and leaves a null pointer behind, whereas the no2110 module and a
  // module that cannot be found make start return 0.
  EXPECT_EQ(Ctx()->om2220, nullptr);
  ASSERT_EQ(End(), 1);
  WriteIni("zvrecengine", "zvvkxout_no2110");
  EXPECT_EQ(f.start(Record()), 0);
  EXPECT_EQ(Ctx(), nullptr);
  WriteIni("zvrecengine", "nonexistent");
  EXPECT_EQ(f.start(Record()), 0);
}

TEST_F(ColourStart, PreviewLoadsOnlyThePreviewEngine) {
  Ed().U32(jsr::kJobFlags, 0x400);
  WriteIni("zvrecengine", "nonexistent");  // no output module is asked for
  ASSERT_EQ(f.start(Record()), 1);
  // Job flag 0x400 moves the context to the preview slot. The start succeeds although the ini
  // names a module that made the previous test's start fail.
  EXPECT_EQ(Ctx(), nullptr);
  zvout::DsplContext* ctx = Ctx(zvout::kTailSlotPreview);
  ASSERT_NE(ctx, nullptr);
  EXPECT_EQ(ctx->outputModule, nullptr);
  EXPECT_EQ(ctx->optionFlags, 0x43F7Fu);
  ASSERT_EQ(End(zvout::kTailSlotPreview), 1);
}

TEST_F(ColourStart, FailuresReleaseEverything) {
  // Each value has the form ordinal=status and makes one engine call fail, replacing the setting
  // before it, so the three starts fail at different steps. The variable is process-wide and must
  // be removed before the starts below.
  setenv("ZV_RECENGINE_STATUS", "1106=65282", 1);
  EXPECT_EQ(f.start(Record()), 0);
  setenv("ZV_RECENGINE_STATUS", "1800=65281", 1);
  EXPECT_EQ(f.start(Record()), 0);
  setenv("ZV_RECENGINE_STATUS", "1000=1", 1);
  EXPECT_EQ(f.start(Record()), 0);
  unsetenv("ZV_RECENGINE_STATUS");
  EXPECT_EQ(Ctx(), nullptr);
  // Long paper with a unit divisor of 0 is refused.
  WriteTable(kCfgxPaperOri, PaperOriImage(9, {{9, 0, 4}, {1, 0, 0}}));
  Bytes free(8);
  // The upper half of this word holds 7,200 and the lower half 0. With the divisor back at 600 the
  // page height comes out as 7,200 instead of 6,814.
  Put32(free, 0, 7200u << 16);
  WriteTable(kCfgxFreePaperSize, free);
  Ed().U16(jsr::kUnitDivisor, 0);
  EXPECT_EQ(f.start(Record()), 0);
  Ed().U16(jsr::kUnitDivisor, 600);
  ASSERT_EQ(f.start(Record()), 1);
  EXPECT_EQ(Ctx()->page.height, 7200);  // the long-paper minimum lengthened the page
  ASSERT_EQ(Abort(), 1);
}

TEST_F(ColourStart, EngineWithoutQuantizationStillStarts) {
  WriteIni("zvrecengine_no1105");
  TableSpec t;
  t.quantization = 1;
  SetColourTable(t);
  Ed().U32(jsr::kJobOptions2760, 1u << 6);
  ASSERT_EQ(f.start(Record()), 1);
  // Entry 1105 stays null, and start still goes on to IMMDSetQuantization, the last call logged.
  EXPECT_EQ(zvout::ImmdEntry(Ctx(), 1105), nullptr);
  EXPECT_EQ(EngineLines().back(), "IMMDSetQuantization ptr");
  ASSERT_EQ(End(), 1);
}

class PassStart : public PlayerFixture {
 protected:
  Player m{"zvoutm"};
  zvout::DsplContext* Ctx() { return Slot(Record(), zvout::kTailSlotF); }
};

TEST_F(PassStart, StartsWithoutEngineAndColourTable) {
  Ed().U16(jsr::kColorTableId, 0x8000);
  SetColourTableBytes({});
  ASSERT_EQ(m.start(Record()), 1);
  EXPECT_EQ(Ctx()->optionFlags, 0u);
  EXPECT_EQ(Ctx()->ordinalCount, 65u);
  EXPECT_EQ(Ctx()->ordinals[64], 1108u);
  EXPECT_TRUE(EngineLines().empty());  // the engine is made at the first page
  ASSERT_EQ(Ctx()->head.entries[1](Record()), 1);
  // Below 0x8000 the table is required; its option word is read whatever the version.
  Ed().U16(jsr::kColorTableId, 1);
  EXPECT_EQ(m.start(Record()), 0);
  TableSpec t;
  t.version = 1;
  t.optionWord = int16_t(0x8004);
  SetColourTable(t);
  ASSERT_EQ(m.start(Record()), 1);
  EXPECT_EQ(Ctx()->optionFlags, 0x7u);
  ASSERT_EQ(Ctx()->head.entries[2](Record()), 1);
}

}  // namespace
