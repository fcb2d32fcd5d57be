// zvoutf's colour set-up and output job start on the recording engine and the
// output module stand-in: the set-up record from the job record, the colour
// adjustment resource, the output start record and the colour block as the
// stand-in recorded them, and the tint block layer's colours.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "output/player/colour_setup.h"
#include "output/player/context.h"
#include "output/tests/colour_fixture.h"
#include "output/tests/tint_fixture.h"

namespace {

using namespace tint_test;
using zvout::ColorSetupParams;
namespace cf = zvout::colour_field;

// The stand-in's records in the captured output: tag and payload.
std::vector<std::pair<std::string, Bytes>> Records(const std::string& bytes) {
  // Walks records laid end to end: a 4-byte tag, a 4-byte little-endian payload length, then the
  // payload. Fewer than 8 bytes left over end the walk, and empty input gives an empty list.
  std::vector<std::pair<std::string, Bytes>> out;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    const auto* p = reinterpret_cast<const uint8_t*>(bytes.data()) + at;
    const uint32_t n = zv::le::get32(p, 4);
    out.push_back({std::string(bytes, at, 4), Bytes(p + 8, p + 8 + n)});
    // The length counts the payload only, so a 28-byte payload moves the walk on by 36.
    at += 8 + n;
  }
  return out;
}

class ColourStart : public TintFixture {
 protected:
  using StartFn = int32_t (*)(uint8_t*);
  // Stays null when loading fails; gtest runs TearDown even after a fatal failure in SetUp, hence
  // the check there.
  HMODULE f_ = nullptr;
  void SetUp() override {
    TintFixture::SetUp();
    Ed().U16(jsr::kStampMode, 0);
    f_ = LoadLibraryA((Modules() / "zvoutf.so").c_str());
    ASSERT_NE(f_, nullptr);
    // The default table carries colour data. Tests that need another one replace it before
    // Start().
    SetColourTableBytes({{1, colour_test::ColourTableResource(colour_test::ColourData(colour_test::ClassSpec()))}});
  }
  void TearDown() override {
    // The job is ended while zvoutf is still loaded and the base fixture still holds the record
    // and the capture.
    End();
    if (f_) FreeLibrary(f_);
    TintFixture::TearDown();
  }
  // The context pointer is kept in a tail slot of the job record; a refused start leaves it null.
  zvout::DsplContext* Ctx() { return zvout::TailGet<zvout::DsplContext*>(Record(), zvout::kTailSlotF); }
  int32_t Start() { return reinterpret_cast<StartFn>(GetProcAddress(f_, "DsplStartDoc"))(Record()); }
  void End() {
    // Ending goes through the context's own function table and is skipped when the slot is null,
    // so TearDown can call this after a start that failed.
    if (zvout::DsplContext* ctx = Ctx()) ctx->head.entries[1](Record());
  }
  std::vector<std::pair<std::string, Bytes>> Output() {
    // Flushed first, because records still buffered in the stream would be missing from the
    // captured bytes.
    OutputStreamFlush(capture_.stream);
    return Records(capture_.bytes);
  }
  Bytes Tagged(const char* tag) {
    // The first match wins, so a test that starts a second job clears the capture first or it
    // would read the earlier job's record. A missing tag and an empty payload both give empty
    // bytes; Has() tells them apart.
    for (auto& [t, p] : Output())
      if (t == tag) return p;
    return {};
  }
  bool Has(const char* tag) {
    for (auto& [t, p] : Output())
      if (t == tag) return true;
    return false;
  }
};

TEST_F(ColourStart, SetUpRecordFromTheJobRecord) {
  uint8_t header[64] = {};
  // Words 46 and 48 hold -9 and 12, values no case puts in the job record, so finding them in
  // item4 proves that they came from this header.
  zv::le::put16(header, 44, 1);
  zv::le::put16(header, 46, uint16_t(-9));
  zv::le::put16(header, 48, 12);
  struct Case {
    const char* name;
    std::function<void(jsr::Editor&)> set;
    std::function<void(const ColorSetupParams&, uint32_t flag)> check;
  };
  const std::vector<Case> cases = {
      {"defaults",
       [](jsr::Editor&) {},
       [](const ColorSetupParams& p, uint32_t flag) {
         // An all-zero record has gamma code 0, which gives 180; the other cases show codes 15, 18
         // and 22 giving ten times their value.
         EXPECT_EQ(p.gamma, 180);
         EXPECT_EQ(p.first, 0);
         EXPECT_EQ(p.colour, 0);
         EXPECT_EQ(p.groups[0].mode, 1);
         EXPECT_EQ(p.groups[1].mode, 2);
         EXPECT_EQ(p.groups[2].mode, 2);
         EXPECT_EQ(p.groups[0].subMode, 2);
         EXPECT_EQ(p.groups[1].subMode, 2);
         EXPECT_EQ(p.groups[2].subMode, 3);
         EXPECT_EQ(p.selector, 2);
         EXPECT_EQ(p.fourthPercentage, 100);
         EXPECT_EQ(flag, 0u);  // modes 1 and 2
       }},
      {"gamma 15, first, colour, settings, modes 3 and 4",
       [](jsr::Editor& e) {
         e.U16(cf::kGammaCode, 15);
         e.U16(jsr::kWord656, 4);
         e.U16(jsr::kColor, 2);
         // Six consecutive words hold -3 to 2 in two's complement, so settings[5] is 5 - 3 = 2.
         // item4 repeats the first two, -3 and -2.
         for (int i = 0; i < 6; ++i) e.U16(cf::kSettingsFirst + 2 * i, uint16_t(i - 3));
         // The stored words are not the modes themselves: 4 reads as mode 3 and 3 as mode 4.
         // Sub-mode words 2, 5 and 4 become 1, 4 and 2.
         e.U16(2832, 4), e.U16(2834, 2);  // first group: mode 3, sub-mode 1
         e.U16(2848, 3), e.U16(2850, 5);  // second: mode 4, sub-mode 4
         e.U16(2864, 4), e.U16(2866, 4);  // third: mode 3, sub-mode 2
       },
       [](const ColorSetupParams& p, uint32_t flag) {
         EXPECT_EQ(p.gamma, 150);
         EXPECT_EQ(p.first, 1);
         EXPECT_EQ(p.colour, 1);
         EXPECT_EQ(p.groups[0].settings[0], -3);
         EXPECT_EQ(p.groups[0].settings[5], 2);
         EXPECT_EQ(p.item4[0], -3);
         EXPECT_EQ(p.item4[1], -2);
         EXPECT_EQ(p.groups[0].mode, 3);
         EXPECT_EQ(p.groups[0].subMode, 1);
         EXPECT_EQ(p.groups[1].mode, 4);
         EXPECT_EQ(p.groups[1].subMode, 4);
         EXPECT_EQ(p.groups[2].mode, 3);
         EXPECT_EQ(p.groups[2].subMode, 2);
         EXPECT_EQ(flag, 1u);
       }},
      {"gamma 22 and the alternative settings",
       [](jsr::Editor& e) {
         e.U16(cf::kGammaCode, 22);
         e.U32(jsr::kDeviceFlags5394, 3);
         e.U16(cf::kAlternative, 1);
         e.U32(jsr::kJobOptions2760, 1u << 10);
         // Word 3 is mode 4 in all three groups, so the cleared flag cannot come from modes 1 and
         // 2 as it does in the defaults.
         e.U16(2832, 3), e.U16(2848, 3), e.U16(2864, 3);
       },
       [](const ColorSetupParams& p, uint32_t flag) {
         EXPECT_EQ(p.gamma, 220);
         EXPECT_EQ(p.item4[0], -9);
         EXPECT_EQ(p.item4[1], 12);
         EXPECT_EQ(p.selector, 1);
         EXPECT_EQ(flag, 0u);  // the selector rule
       }},
      {"gamma 18, alternative without +2760 bit 10", [](jsr::Editor& e) {
         e.U16(cf::kGammaCode, 18);
         // Device flags are 2 here instead of 3 and the option bit is unset: item4 then takes the
         // record's 7, not the header's -9, and the selector stays 2.
         e.U32(jsr::kDeviceFlags5394, 2);
         e.U16(cf::kAlternative, 1);
         e.U16(cf::kSettingsFirst, 7);
       },
       [](const ColorSetupParams& p, uint32_t) {
         EXPECT_EQ(p.gamma, 180);
         EXPECT_EQ(p.item4[0], 7);
         EXPECT_EQ(p.selector, 2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Zeroed for each case so that no field set by the previous one carries over.
    record_.assign(zvout::kJobRecordSize, 0);
    jsr::Editor e = Ed();
    c.set(e);
    ColorSetupParams p;
    // Starts at 1, so an expected 0 must have been written by the call.
    uint32_t flag = 1;
    zvout::FillColorSetupParams(zvout::RecordView(Record()), header, &p, &flag);
    c.check(p, flag);
  }
}

TEST_F(ColourStart, ColourAdjustmentRecordsByKeyKindAndResolutionClass) {
  // Records: key, kind, class, three flags.
  auto resource = [](uint16_t format, const std::vector<std::array<uint16_t, 6>>& records) {
    // A 4-byte head with format and count, then 16 bytes per record. The six words fill the first
    // 12 bytes and the last 4 stay zero; the second record's key lies at 4 + 16 = 20.
    Bytes b(4 + 16 * records.size());
    zv::le::put16(b.data(), 0, format);
    zv::le::put16(b.data(), 2, uint16_t(records.size()));
    for (size_t i = 0; i < records.size(); ++i)
      for (int k = 0; k < 6; ++k) zv::le::put16(b.data(), 4 + 16 * i + 2 * k, records[i][k]);
    return b;
  };
  struct Case {
    const char* name;
    uint16_t format;
    std::vector<std::array<uint16_t, 6>> records;
    uint16_t dpi;
    int16_t amount;
    int32_t result;
    uint16_t p0, p1, p2, fourth;
  };
  // Percentages start at 100 and the amount is added where a flag of the matching record is set:
  // flags 1, 0, 1 with 8 give 108, 100, 108. The fourth takes the amount even when no record
  // matches or the format is 0. In "first match ends" the kind 2 record is passed over and the
  // class 1 record matches at 300, so the last record's third flag has no effect.
  const Case cases[] = {
      {"class 2 at 600", 1, {{5, 0, 2, 1, 0, 1}}, 600, 8, 1, 108, 100, 108, 108},
      {"class 3 at 600", 1, {{5, 0, 3, 1, 1, 1}}, 600, 8, 1, 100, 100, 100, 108},
      {"class 0 any", 1, {{5, 1, 0, 0, 1, 0}}, 1200, -10, 1, 100, 90, 100, 90},
      {"first match ends", 1, {{4, 0, 0, 1, 1, 1}, {5, 2, 0, 1, 1, 1}, {5, 0, 1, 1, 0, 0}, {5, 0, 0, 0, 0, 1}}, 300,
       3, 1, 103, 100, 100, 103},
      {"format 0", 0, {{5, 0, 0, 1, 1, 1}}, 600, 8, 1, 100, 100, 100, 108},
      {"no amount", 1, {{5, 0, 0, 1, 1, 1}}, 600, 0, 0, 100, 100, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    zv::res::Builder b;
    std::string error;
    ASSERT_TRUE(b.Add(zv::res::Key::Num(531), zv::res::Key::Num(1), 0, resource(c.format, c.records), error));
    Bytes out;
    ASSERT_TRUE(b.Build(out, error));
    const auto file = Host(kDriver) / "adjust.bin";
    WriteFile(file, out);
    // Loaded as a data file, since only its resources are wanted and it holds no code to run.
    HMODULE res = LoadLibraryExA(file.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(res, nullptr);
    jsr::Editor e = Ed();
    e.U16(jsr::kColor, 2);
    e.U16(jsr::kWord2878, uint16_t(c.amount));
    e.U16(cf::kAdjustKey, 5);
    e.U16(cf::kAdjustResolution, c.dpi);
    ColorSetupParams p;
    p.colour = 1;
    // Only the groups are set here; fourthPercentage keeps its default, which the "no amount" case
    // shows to be 100.
    for (auto& g : p.groups) g.percentage = 100;
    EXPECT_EQ(zvout::ApplyColorResourceOverrides(res, zvout::RecordView(Record()), &p), c.result);
    EXPECT_EQ(p.groups[0].percentage, c.p0);
    EXPECT_EQ(p.groups[1].percentage, c.p1);
    EXPECT_EQ(p.groups[2].percentage, c.p2);
    EXPECT_EQ(p.fourthPercentage, c.fourth);
    // A grey job takes nothing.
    p.colour = 0;
    p.fourthPercentage = 100;
    EXPECT_EQ(zvout::ApplyColorResourceOverrides(res, zvout::RecordView(Record()), &p), 0);
    EXPECT_EQ(p.fourthPercentage, 100);
    // Released before the next case writes the same file again.
    FreeLibrary(res);
  }
}

TEST_F(ColourStart, OutputStartRecordByteForByte) {
  colour_test::HeaderWords h;
  // The header words differ from one another so that a swapped field or byte order shows in the
  // comparison.
  h.word2 = 0x0102;
  h.word22 = 1;
  h.word28 = 0x2828;
  h.word30 = 0x3030;
  h.u40 = 0xA1B2C3D4;
  h.word44 = 1;
  SetColourTableBytes({{1, colour_test::ColourTableResource(colour_test::ColourData(colour_test::ClassSpec()), h)}});
  Ed().U16(jsr::kColor, 2);
  Ed().U16(2832, 4), Ed().U16(2848, 3), Ed().U16(2864, 4);  // modes 3, 4, 3: the output flag stays 1
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(Ctx()->conversion.order, 1u);
  // Mode words 3, 4, 3 pick variants 6, 7, 6: the table's block 0 (class 0) for all three.
  EXPECT_EQ(Ctx()->colourWords[1], 0);
  ASSERT_TRUE(Ctx()->conversion.objects[0] && Ctx()->conversion.objects[3]);
  const Bytes job = Tagged("ZOJB");
  // The payload is the ordinal as a 4-byte number (2210 is 0x08A2) followed by the 24-byte start
  // record, 28 bytes in all.
  const Bytes expected = {0xA2, 0x08, 0, 0,                    // ordinal 2210
                          4,    0,    0x02, 0x01,              // method 4, header word 2
                          0x78, 0x56, 0x34, 0x12,              // the colour data's output word
                          0x28, 0x28, 0x30, 0x30,              // header words 28 and 30
                          0xD4, 0xC3, 0xB2, 0xA1,              // header u32 40
                          1,    0,    0,    0,                 // header word 22, then 0 (no alternative settings)
                          1,    0,    0,    0};                // the output flag
  EXPECT_EQ(job, expected);
  EXPECT_FALSE(Has("ZOCB"));  // a colour job without tail bit 28
  EXPECT_EQ(EngineLines().back(), "IMMDColorAttribute 0 0 0 ptr");
  End();
  // The alternative settings: header word 44 at +18, the output flag cleared.
  capture_.bytes.clear();
  Ed().U32(jsr::kDeviceFlags5394, 1);
  Ed().U16(cf::kAlternative, 1);
  ASSERT_EQ(Start(), 1);
  const Bytes alt = Tagged("ZOJB");
  ASSERT_EQ(alt.size(), 28u);
  // The added 4 skips the ordinal in front of the start record.
  EXPECT_EQ(zv::le::get16(alt.data(), 4 + 18), 1);
  EXPECT_EQ(zv::le::get32(alt.data(), 4 + 20), 0u);
}

TEST_F(ColourStart, ColourBlockForMonochromeJobsAndColourJobsThatAskForIt) {
  // Monochrome: the grey object's block.
  ASSERT_EQ(Start(), 1);
  Bytes block = Tagged("ZOCB");
  ASSERT_EQ(block.size(), 256u);
  ASSERT_NE(Ctx()->conversion.objects[3], nullptr);
  EXPECT_EQ(block, Bytes(Ctx()->conversion.objects[3]->greyToBlack, Ctx()->conversion.objects[3]->greyToBlack + 256));
  // Without this, two blocks of zeros would compare equal above and pass.
  EXPECT_NE(block, Bytes(256, 0));
  End();
  // Monochrome with a table without colour data: zeros.
  capture_.bytes.clear();
  // Unlike a colour job, a monochrome job still starts without colour data, and the block is sent
  // as zeros rather than left out.
  SetColourTable(TableSpec{});
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(Tagged("ZOCB"), Bytes(256, 0));
  End();
  // A colour job with tail bit 28.
  capture_.bytes.clear();
  SetColourTableBytes({{1, colour_test::ColourTableResource(colour_test::ColourData(colour_test::ClassSpec()))}});
  Ed().U16(jsr::kColor, 2);
  zvout::TailPut<uint32_t>(Record(), zvout::kTailJobFlags, 0x10000000);
  ASSERT_EQ(Start(), 1);
  EXPECT_EQ(Tagged("ZOCB").size(), 256u);
  End();
  // An output module without ordinal 2220 gets none.
  capture_.bytes.clear();
  WriteIni("zvrecengine", "zvvkxout_no2220");
  // Back to monochrome, a job that was sent the block above, so its absence here is down to the
  // module.
  Ed().U16(jsr::kColor, 1);
  ASSERT_EQ(Start(), 1);
  EXPECT_TRUE(Has("ZOJB"));
  EXPECT_FALSE(Has("ZOCB"));
}

TEST_F(ColourStart, AColourJobWithoutObject0OrFailingHandlesDoesNotStart) {
  Ed().U16(jsr::kColor, 2);
  SetColourTable(TableSpec{});  // screens only
  EXPECT_EQ(Start(), 0);
  // No context is left behind, so the next Start() needs no End() before it.
  EXPECT_EQ(Ctx(), nullptr);
  EXPECT_FALSE(Has("ZOJB"));
  // The output module refuses the job.
  SetColourTableBytes({{1, colour_test::ColourTableResource(colour_test::ColourData(colour_test::ClassSpec()))}});
  // Appended to the present settings, which still name the engine and output module. 2210 is the
  // ordinal that heads the output start record.
  std::string ini = ReadText(Host(kIni)) + "[zvvkxout]\r\nFailOrdinal=2210\r\nFailResult=-3\r\n";
  WriteFile(Host(kIni), Bytes(ini.begin(), ini.end()));
  EXPECT_EQ(Start(), 0);
  EXPECT_EQ(Ctx(), nullptr);
}

TEST_F(ColourStart, TintBlockLayerColours) {
  // Set before the starts so that the engine log lines carry the image and colour details compared
  // below.
  setenv("ZV_RECENGINE_DETAIL", "1", 1);
  WritePattern(0);
  Ed().U16(jsr::kStampMode, 2);
  Ed().U16(jsr::kStampOption, 1);
  struct Case {
    uint16_t colour;
    uint8_t b2550, b2548;
    uint32_t modeBits;
    const char* line;
  };
  // The first colour follows the two bytes for a colour job: FF FF gives FF00FF, 00 FF gives
  // FFFF00 and 00 00 gives 000000. A monochrome job gives black even with FF FF. The number after
  // the colours follows the mode bits: 0x20 gives 2, also together with 0x40; 0x40 alone gives 1
  // and neither gives 0.
  const Case cases[] = {
      {1, 0xFF, 0xFF, 0x20, "colours=80000000,80FFFFFF 2 15"},  // monochrome: black; the grey class
      {2, 0xFF, 0xFF, 0x40, "colours=40FF00FF,40FFFFFF 1 15"},
      {2, 0x00, 0xFF, 0x00, "colours=40FFFF00,40FFFFFF 0 15"},
      {2, 0x00, 0x00, 0x60, "colours=40000000,40FFFFFF 2 15"},
  };
  for (const Case& c : cases) {
    ClearEngineLog();
    Ed().U16(jsr::kColor, c.colour);
    Record()[2550] = c.b2550;
    Record()[2548] = c.b2548;
    Ed().U32(2592, c.modeBits);
    ASSERT_EQ(Start(), 1);
    EXPECT_EQ(EngineLines().back(),
              std::string("IMMDSetBandLayerEx image=2048x2048/256/1 ") + c.line + " ptr 4760 6814");
    End();
  }
  unsetenv("ZV_RECENGINE_DETAIL");
}

}  // namespace
