// The tint block: the builder over the stamp test module and the tint module
// stand-in, its pattern files and its guards, zvoutw's page overlay on the
// recording engine and zvoutf's band layer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "output/player/context.h"
#include "output/tests/tint_fixture.h"
#include "platform/base/proc_cast.h"
#include "platform/base/tests/shell_output.h"

namespace {

using namespace tint_test;
using zvout::TintBlockRequest;
using zvout::TintBlockResult;

// Stamp record fields.  The colour is stored blue, green, red (the order of a
// DIB colour-table entry): blue at 824, red at 826.
constexpr size_t kSizeKind = 740, kByte756 = 756, kBlue = 824, kRed = 826, kPattern = 846, kSizeCode = 864,
                 kFlags = 868;

class Tint : public TintFixture {
 protected:
  uint8_t* Build(TintBlockRequest req = {}, TintBlockResult* result = nullptr) {
    if (req.pageWidth == 0) {
      req.pageWidth = 100;
      req.pageHeight = 60;
    }
    TintBlockResult r;
    uint8_t* bits = zvout::CreateTintBlockBitmap(req, Stamp(), kIni, result ? result : &r, u"user", u"host");
    return bits;
  }
};

TEST_F(Tint, PatternPathFromTheTwelveCharacterModuleName) {
  char out[260];
  ASSERT_TRUE(zvout::BuildTintPatternPath(out, 3, kIni));
  EXPECT_STREQ(out, "C:\\PlDrv\\ZVTIN003.PTN");
  ASSERT_TRUE(zvout::BuildTintPatternPath(out, 0, kIni));
  EXPECT_STREQ(out, "C:\\PlDrv\\ZVTIN000.PTN");
  // Patterns outside the table, a name of another length, no tint module.
  for (int n : {7, 10, 1000, 1001, -1}) EXPECT_FALSE(zvout::BuildTintPatternPath(out, n, kIni)) << n;
  WriteTintIni("zvrecengine", "zvtint.dll", "");
  EXPECT_FALSE(zvout::BuildTintPatternPath(out, 1, kIni));
  EXPECT_STREQ(out, "");
  WriteIni("zvrecengine");
  EXPECT_FALSE(zvout::BuildTintPatternPath(out, 1, kIni));
}

TEST_F(Tint, RequestSizesByTheStampSizeKind) {
  WritePattern(0);
  struct Case {
    int16_t kind;
    uint16_t code;
    int32_t w, h;
  };
  const Case cases[] = {{2, 0, 100, 60}, {3, 1, 2048, 2048}, {3, 2, 3072, 3072}, {3, 7, 4096, 4096},
                        {1, 2, 2048, 2048}, {0, 0, 2048, 2048}};
  for (const Case& c : cases) {
    ClearLogs();
    StampU16(kSizeKind, uint16_t(c.kind));
    StampU16(kSizeCode, c.code);
    TintBlockResult r;
    uint8_t* bits = Build({}, &r);
    ASSERT_NE(bits, nullptr) << c.kind << " " << c.code;
    zvout::FreeTintBlockBitmap(bits);
    // Top-down rows: a negative height; the tint module sees the stamp's size.
    EXPECT_EQ(Lines(stampLog_), std::vector<std::string>{std::to_string(c.w) + " " + std::to_string(-c.h) + " 8"});
    const std::string params = Lines(tintLog_).at(0);
    EXPECT_EQ(params.substr(0, params.find(" 0 0 ")), std::to_string(c.w) + " " + std::to_string(c.h));
    EXPECT_EQ(params.back(), c.kind == 2 ? '1' : '0');
    EXPECT_EQ(r.width, uint32_t(c.w));
    EXPECT_EQ(r.height, uint32_t(c.h));
    EXPECT_EQ(r.bytes, uint32_t(c.h) * ((c.w + 7) / 8));
  }
}

TEST_F(Tint, ColourSelectionAndTheOtherParameterBytes) {
  WritePattern(0);
  struct Case {
    uint32_t monochrome;
    uint8_t red, blue, flags, byte756;
    const char* tail;  // notInverted colour byte756 pageSized
  };
  // Only the blue byte (824) selects blue (1), only the red byte (826) red
  // (0), neither of them no colour (3); blue wins over red.
  const Case cases[] = {{1, 255, 255, 0, 9, "1 3 9 0"}, {0, 255, 0, 0, 0, "1 0 0 0"}, {0, 255, 10, 8, 0, "0 1 0 0"},
                        {0, 0, 1, 0, 0, "1 1 0 0"},     {0, 0, 255, 0, 0, "1 1 0 0"}, {0, 0, 0, 0x48, 5, "0 3 5 0"}};
  for (const Case& c : cases) {
    ClearLogs();
    Stamp()[kRed] = c.red;
    Stamp()[kBlue] = c.blue;
    Stamp()[kFlags] = c.flags;
    Stamp()[kByte756] = c.byte756;
    TintBlockRequest req;
    req.monochrome = c.monochrome;
    uint8_t* bits = Build(req);
    ASSERT_NE(bits, nullptr);
    zvout::FreeTintBlockBitmap(bits);
    EXPECT_EQ(Lines(tintLog_).at(0), std::string("2048 2048 0 0 ") + c.tail);
  }
}

TEST_F(Tint, PatternFilesAndNumbers) {
  // Pattern 0 needs its file but reads nothing; 1 to 6 read 512 blocks.
  StampU16(kPattern, 0);
  EXPECT_EQ(Build(), nullptr);
  WritePattern(0, 0);
  uint8_t* bits = Build();
  EXPECT_NE(bits, nullptr);
  zvout::FreeTintBlockBitmap(bits);
  EXPECT_EQ(Lines(tintLog_).back(), "2048 2048 0 0 1 3 0 0");
  StampU16(kPattern, 4);
  EXPECT_EQ(Build(), nullptr);  // no file
  WritePattern(4, 512 * 512 - 1);  // one byte short
  EXPECT_EQ(Build(), nullptr);
  WritePattern(4);
  bits = Build();
  EXPECT_NE(bits, nullptr);
  zvout::FreeTintBlockBitmap(bits);
  EXPECT_EQ(Lines(tintLog_).back(), "2048 2048 512 512 1 3 0 0");
  // Numbers outside the pattern table fail, even with a file of that name.
  WritePattern(7);
  for (int16_t n : {7, 100, 1000, 1001, -1}) {
    StampU16(kPattern, uint16_t(n));
    EXPECT_EQ(Build(), nullptr) << n;
  }
  // A tint module whose name is not twelve characters long has no pattern file.
  StampU16(kPattern, 0);
  WriteTintIni("zvrecengine", "zvtint.dll", "");
  EXPECT_EQ(Build(), nullptr);
}

TEST_F(Tint, FailuresOfTheModulesAndAMisbehavingTintModuleMakeNoBlock) {
  WritePattern(1);
  StampU16(kPattern, 1);
  const char* sections[] = {"InitResult=1\r\n", "StartResult=3\r\n", "FreeResult=-2\r\n", "Misbehave=1\r\n",
                            "Misbehave=2\r\n",  "Misbehave=3\r\n"};
  for (const char* s : sections) {
    WriteTintIni("zvrecengine", "ZVTINT01.DLL", s);
    EXPECT_EQ(Build(), nullptr) << s;
  }
  WriteTintIni("zvrecengine", "ZVTINT01.DLL", "");
  uint8_t* bits = Build();
  EXPECT_NE(bits, nullptr);
  zvout::FreeTintBlockBitmap(bits);
  // The stamp drawing fails; no UI module; no tint module.
  setenv("ZV_STAMPTEST_FAIL", "1", 1);
  EXPECT_EQ(Build(), nullptr);
  unsetenv("ZV_STAMPTEST_FAIL");
  WriteIni("zvrecengine");
  EXPECT_EQ(Build(), nullptr);
}

TEST_F(Tint, OutputOfAKnownStampAndPatternReadBackAsPbm) {
  WritePattern(2);
  StampU16(kPattern, 2);
  StampU16(kSizeKind, 2);
  TintBlockRequest req;
  req.pageWidth = 4500;  // wider than one pattern block's 4,096 bits
  req.pageHeight = 700;
  TintBlockResult r;
  uint8_t* bits = Build(req, &r);
  ASSERT_NE(bits, nullptr);
  const uint32_t w = r.width, h = r.height, rowBytes = (w + 7) / 8;
  ASSERT_EQ(w, 4500u);
  ASSERT_EQ(h, 700u);
  // The stand-in's rule: stamp pixel not white (black where x < w / 2 and
  // y < h / 4, top row first) and the pattern bit of block y mod 512.
  auto expected = [&](uint32_t x, uint32_t y) {
    const uint32_t p = x % 4096;
    const bool pattern = (PatternByte(y % 512, p / 8) >> (7 - p % 8)) & 1;
    return x < w / 2 && y < h / 4 && pattern;
  };
  size_t set = 0;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const bool bit = (bits[y * rowBytes + x / 8] >> (7 - x % 8)) & 1;
      ASSERT_EQ(bit, expected(x, y)) << x << "," << y;
      set += bit;
    }
  EXPECT_GT(set, 1000u);
  const std::filesystem::path pbm = Host(kDriver) / "tint.pbm";
  {
    std::ofstream f(pbm, std::ios::binary);
    f << "P4\n" << w << " " << h << "\n";
    f.write(reinterpret_cast<const char*>(bits), std::streamsize(size_t(rowBytes) * h));
  }
  zvout::FreeTintBlockBitmap(bits);
  auto run = [](const std::string& cmd) { return zv_test::ShellOutput(cmd); };
  EXPECT_EQ(run("identify -format '%m %w %h' '" + pbm.string() + "'"), "PBM 4500 700");
  // Pixels probed by ImageMagick: set bits are black.
  for (auto [x, y] : {std::pair<uint32_t, uint32_t>{0, 0}, {3, 1}, {2200, 170}, {2300, 10}, {100, 300}, {4100, 5}}) {
    const std::string v =
        run("identify -format '%[fx:p{" + std::to_string(x) + "," + std::to_string(y) + "}]' '" + pbm.string() + "'");
    EXPECT_EQ(v, expected(x, y) ? "0" : "1") << x << "," << y;
  }
}

// ------------------------------------------------------- zvoutw's overlay

class MonoTint : public TintFixture {
 protected:
  using StartFn = int32_t (*)(uint8_t*);
  HMODULE w_ = nullptr;
  void SetUp() override {
    TintFixture::SetUp();
    w_ = LoadLibraryA((Modules() / "zvoutw.so").c_str());
    ASSERT_NE(w_, nullptr);
    setenv("ZV_RECENGINE_DETAIL", "1", 1);
    WritePattern(0);
  }
  void TearDown() override {
    if (zvout::DsplContext* ctx = zvout::TailGet<zvout::DsplContext*>(Record(), zvout::kTailSlotW))
      ctx->head.entries[1](Record());
    if (w_) FreeLibrary(w_);
    unsetenv("ZV_RECENGINE_STATUS");
    TintFixture::TearDown();
  }
  void Start() {
    auto start = reinterpret_cast<StartFn>(GetProcAddress(w_, "DsplStartDoc"));
    ASSERT_EQ(start(Record()), 1);
    ClearEngineLog();
  }
  std::vector<std::string> Fill(int32_t w, int32_t h) {
    const std::string W = std::to_string(w), H = std::to_string(h);
    return {"IMMDNewPath ptr", "IMMDMoveTo 0 0 ptr",
            "IMMDLinesTo 3 (0," + H + ") (" + W + "," + H + ") (" + W + ",0)", "IMMDClosePath ptr"};
  }
  std::vector<std::string> Rest(const char* tint, const char* rop) {
    return {std::string("IMMDSetTintBlock ") + tint + " 0 0 1 ptr",
            "IMMDSetColor 0,0,0 0",
            "IMMDSetColor 255,255,255 1",
            "IMMDSetBackground 0 ptr",
            std::string("IMMDSetLogicalFunc ") + rop + " ptr",
            "IMMDFill 0 ptr",
            "IMMDSetBackground 1 ptr"};
  }
};

TEST_F(MonoTint, BuiltOnceWhenAskedAndTheKeptBlockFillsEveryPage) {
  Start();
  zvout::TailPut<uint32_t>(Record(), zvout::kTailTintRebuild, 1);
  ASSERT_EQ(zvout::ApplyTintBlock(Record(), 0), 1);
  EXPECT_EQ(zvout::TailGet<uint32_t>(Record(), zvout::kTailTintRebuild), 0u);
  std::vector<std::string> page = Fill(4760, 6814);
  for (auto& l : Rest("tint=2048x2048/256/1", "240")) page.push_back(l);
  EXPECT_EQ(EngineLines(), page);
  // Later pages (and the page-end mode) reuse the kept bitmap.
  ClearEngineLog();
  ASSERT_EQ(zvout::ApplyTintBlock(Record(), 1), 1);
  ASSERT_EQ(zvout::ApplyTintBlock(Record(), 0), 1);
  EXPECT_EQ(Lines(stampLog_).size(), 1u);
  const auto lines = EngineLines();
  ASSERT_EQ(lines.size(), 22u);
  EXPECT_EQ(lines[4], "IMMDSetTintBlock tint=2048x2048/256/1 0 0 1 ptr");
  EXPECT_EQ(lines[8], "IMMDSetLogicalFunc 160 ptr");
  EXPECT_EQ(lines[19], "IMMDSetLogicalFunc 240 ptr");
  zvout::DsplContext* ctx = zvout::TailGet<zvout::DsplContext*>(Record(), zvout::kTailSlotW);
  EXPECT_EQ(ctx->tintState.logicalFunc, 0xF0);
  EXPECT_EQ(ctx->tintState.patternKind, 3);
}

// The page sequence lays the block under the page at its start, or over it
// at its end with +2592 bit 6; the caller's page flags 13 and 18 and a stamp
// without its option word suppress it.
TEST_F(MonoTint, PageSequenceLaysTheBlockUnderOrOverThePage) {
  using Page = int32_t (*)(uint8_t*, uint32_t*);
  using End = int32_t (*)(uint8_t*);
  struct Case {
    uint16_t option;
    uint32_t flags2592, pageFlags;
    const char* atStart;  // the logical function of the fill at page start, or none
    const char* atEnd;
  } cases[] = {
      {1, 0, 0, "240", nullptr},
      {1, 0x40, 0, nullptr, "160"},
      {1, 0, 1u << 13, nullptr, nullptr},
      {1, 0x40, 1u << 18, nullptr, nullptr},
      {0, 0, 0, nullptr, nullptr},
  };
  auto fillRop = [](const std::vector<std::string>& lines) -> std::string {
    for (const auto& l : lines)
      if (l.rfind("IMMDSetTintBlock", 0) == 0)
        for (const auto& m : lines)
          if (m.rfind("IMMDSetLogicalFunc ", 0) == 0) return m.substr(19, m.find(' ', 19) - 19);
    return "";
  };
  for (const Case& c : cases) {
    Ed().U16(jsr::kStampOption, c.option);
    Ed().U32(2592, c.flags2592);
    Start();
    zvout::TailPut<uint32_t>(Record(), zvout::kTailTintRebuild, 1);
    zvout::TailPut<uint32_t>(Record(), zvout::kTailPageFlags, c.pageFlags);
    zvout::DsplContext* ctx = zvout::TailGet<zvout::DsplContext*>(Record(), zvout::kTailSlotW);
    uint32_t info[2] = {};
    ASSERT_EQ(zv::ProcCast<Page>(ctx->head.entries[3])(Record(), info), 1);
    EXPECT_EQ(fillRop(EngineLines()), c.atStart ? c.atStart : "") << c.option << " " << c.flags2592;
    ClearEngineLog();
    ASSERT_EQ(zv::ProcCast<End>(ctx->head.entries[4])(Record()), 1);
    EXPECT_EQ(fillRop(EngineLines()), c.atEnd ? c.atEnd : "") << c.option << " " << c.flags2592;
    // The handlers' cache forgets what the block left in the engine.
    if (c.atStart || c.atEnd) { EXPECT_EQ(ctx->draw.cache.rop, -1); }
    ctx->head.entries[1](Record());
    ClearEngineLog();
  }
}

TEST_F(MonoTint, LongPaperIsFilledWhole) {
  Ed().U32(jsr::kSheetHeight, 40000);
  Start();
  zvout::TailPut<uint32_t>(Record(), zvout::kTailTintRebuild, 1);
  StampU16(kSizeKind, 0);
  ASSERT_EQ(zvout::ApplyTintBlock(Record(), 0), 1);
  EXPECT_EQ(EngineLines().at(2), "IMMDLinesTo 3 (0,40000) (4760,40000) (4760,0)");
}

TEST_F(MonoTint, FailuresLeaveThePageWithoutTheBlock) {
  Start();
  // Nothing built yet and no rebuild asked.
  EXPECT_EQ(zvout::ApplyTintBlock(Record(), 0), 0);
  // The build fails (no pattern file for pattern 5).
  StampU16(kPattern, 5);
  zvout::TailPut<uint32_t>(Record(), zvout::kTailTintRebuild, 1);
  EXPECT_EQ(zvout::ApplyTintBlock(Record(), 0), 0);
  EXPECT_EQ(zvout::TailGet<uint32_t>(Record(), zvout::kTailTintRebuild), 1u);
  // The engine refuses the block: it is released.
  StampU16(kPattern, 0);
  setenv("ZV_RECENGINE_STATUS", "1805=3", 1);
  EXPECT_EQ(zvout::ApplyTintBlock(Record(), 0), 0);
  zvout::DsplContext* ctx = zvout::TailGet<zvout::DsplContext*>(Record(), zvout::kTailSlotW);
  EXPECT_EQ(ctx->tintBitmap, nullptr);
  unsetenv("ZV_RECENGINE_STATUS");
  EXPECT_EQ(zvout::ApplyTintBlock(Record(), 0), 0);
  // A status of the fill path stops there.
  zvout::TailPut<uint32_t>(Record(), zvout::kTailTintRebuild, 1);
  setenv("ZV_RECENGINE_STATUS", "1601=1", 1);
  EXPECT_EQ(zvout::ApplyTintBlock(Record(), 0), 0);
  EXPECT_EQ(EngineLines().back(), "IMMDFill 0 ptr -> 1");
  // No job in the record.
  std::vector<uint8_t> empty(zvout::kJobRecordSize, 0);
  EXPECT_EQ(zvout::ApplyTintBlock(empty.data(), 0), 0);
}

}  // namespace
