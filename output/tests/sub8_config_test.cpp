// The players' configuration sources: paper tables from CFGXBIN or the model
// XML, and the trace switch and lines.
#include <gtest/gtest.h>


#include "common/audf.h"
#include "common/paper_tables.h"
#include "output/player/trace.h"
#include "output/tests/player_fixture.h"
#include "ui/core/settingsvalues.h"
#include "platform/base/tests/regex.h"

namespace {

using namespace player_test;

// Checks how the paper tables, the free paper size and the trace mode are found, and what a trace
// line looks like. The paper tests write a table file, or install a sample INI with its model XML
// files, and then read the result through the table getters. Tables come back as global memory
// handles, which Block frees at the end of the scope. The trace tests put a mode into the audit
// store first and read it back through ReadTraceMode, or look at the log file that PlayerTrace
// leaves.
struct Block {
  HGLOBAL h;
  // The handle is owned here, so a Block must not be copied: two copies would free the same memory
  // twice.
  ~Block() {
    if (h) GlobalFree(h);
  }
  // The handle itself is used as the address, which holds for fixed global memory; a movable block
  // would need GlobalLock first.
  const uint8_t* data() const { return static_cast<const uint8_t*>(h); }
  size_t size() const { return h ? GlobalSize(h) : 0; }
};

class ConfigSources : public PlayerFixture {
 protected:
  static constexpr char kSampleIni[] = "C:\\SampleDrv\\model.ini";
  // The INI is renamed to match kSampleIni, while the XML files keep their names beside it.
  // Without ZV_SOURCE_DIR the samples are looked up from the working directory.
  void InstallSample() {
    const char* src = std::getenv("ZV_SOURCE_DIR");
    std::filesystem::path root = std::filesystem::path(src ? src : ".") / "samples";
    std::filesystem::path dir = Host("C:\\SampleDrv");
    std::filesystem::create_directories(dir);
    std::filesystem::copy_file(root / "driver" / "ZVP4500.INI", dir / "model.ini",
                               std::filesystem::copy_options::overwrite_existing);
    for (const char* x : {"ZVP4500C.XML", "ZVP4500S.XML"})
      std::filesystem::copy_file(root / "model" / x, dir / x, std::filesystem::copy_options::overwrite_existing);
  }
};

TEST_F(ConfigSources, PaperOriFromFileNeverLoadsTheXml) {
  // The INI names no model documents at all: only the file can answer.
  Bytes image = PaperOriImage(5, {{12, 1, 1}});
  WriteTable(kCfgxPaperOri, image);
  Block t{GetPaperOriTable(kModel, "", kIni, 0)};
  ASSERT_NE(t.h, nullptr);
  EXPECT_EQ(Bytes(t.data(), t.data() + t.size()), image);
  Block sub{GetPaperOriTable(kModel, "", kIni, 9)};  // 9 keeps the table's own
  EXPECT_EQ(zv::le::get16(sub.data(), 2), 5);
  Block other{GetPaperOriTable(kModel, "", kIni, 12)};
  EXPECT_EQ(zv::le::get16(other.data(), 2), 12);
  // With the file gone the same call gives null, which shows that the tables above came from the
  // file.
  RemoveTable(kCfgxPaperOri);
  Block none{GetPaperOriTable(kModel, "", kIni, 0)};
  EXPECT_EQ(none.h, nullptr);
  EXPECT_EQ(GetPaperOriTable(nullptr, "", kIni, 0), nullptr);
  EXPECT_EQ(GetPaperOriTable(kModel, "", nullptr, 0), nullptr);
}

TEST_F(ConfigSources, TablesFromTheSampleModelXml) {
  InstallSample();
  const char* model = "ZVNOBIN";  // no CFGXBIN folder
  Block ori{GetPaperOriTable(model, "", kSampleIni, 0)};
  ASSERT_NE(ori.h, nullptr);
  EXPECT_EQ(zv::le::get16(ori.data(), 2), 9);
  // A 16-bit record count and a 16-bit number lead the table, then come 8-byte records: 3 records
  // would make 4 + 24 = 28 bytes.
  EXPECT_EQ(ori.size(), 4 + 8 * size_t(zv::le::get16(ori.data(), 0)));
  Block ori818{GetPaperOriTable(model, "", kSampleIni, 70)};
  EXPECT_EQ(zv::le::get16(ori818.data(), 2), 70);
  Block ppi5{GetPaperSizeTable(model, "", kSampleIni, FALSE)};
  Block ppi4{GetPaperSizeTable(model, "", kSampleIni, TRUE)};
  ASSERT_NE(ppi5.h, nullptr);
  ASSERT_NE(ppi4.h, nullptr);
  EXPECT_EQ(IsNonStandardPaper(ppi5.data(), ppi5.size(), 9), 0);  // A4 is listed
  EXPECT_EQ(IsNonStandardPaper(ppi5.data(), ppi5.size(), 256), 1);
  Block kind{GetPaperKindTable(model, "", kSampleIni)};
  ASSERT_NE(kind.h, nullptr);
  // This table has just the 16-bit count before its 32-byte records, so 2 records would make 66
  // bytes.
  EXPECT_EQ(kind.size(), 2 + 32 * size_t(zv::le::get16(kind.data(), 0)));
  DWORD a = 0, b = 0;
  EXPECT_EQ(GetFreePaperSize(model, "", kSampleIni, &a, &b), 1);
  EXPECT_NE(a, 0u);
}

TEST_F(ConfigSources, FreePaperSizeFromFile) {
  Bytes free(8);
  // Two different values, so that an exchange of the two results would show.
  Put32(free, 0, 0x1C2000AAu);
  Put32(free, 4, 0x12345678u);
  WriteTable(kCfgxFreePaperSize, free);
  DWORD a = 0, b = 0;
  ASSERT_EQ(GetFreePaperSize(kModel, "", kIni, &a, &b), 1);
  EXPECT_EQ(a, 0x1C2000AAu);
  EXPECT_EQ(b, 0x12345678u);
}

class TraceSwitch : public PlayerFixture {
 protected:
  static std::filesystem::path Log() { return Host("C:\\ProgramData\\ZAVRO\\PRINTER\\trace.log"); }
  // ASSERT_* in this helper returns from the helper alone; the calling test carries on after a
  // failure.
  void SetMode(long mode) {
    HKEY key = nullptr;
    ASSERT_EQ(ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZAVRO\\PRINTER", KEY_ALL_ACCESS, &key, nullptr), 0u);
    ZVAUDFCloseKey(key);
    DDI::CIFAUDF store;
    ASSERT_TRUE(store.SetTraceMode(mode));
  }
};

TEST_F(TraceSwitch, EmptyStoreReadsAsZero) {
  EXPECT_EQ(zvout::ReadTraceMode(), 0u);
  std::filesystem::create_directories(Host("C:\\ProgramData\\ZAVRO\\PRINTER"));
  WriteFile(Host("C:\\ProgramData\\ZAVRO\\PRINTER\\ZVAUDL01.AUD"), {});
  EXPECT_EQ(zvout::ReadTraceMode(), 0u);
}

TEST_F(TraceSwitch, BitsAndLines) {
  // 5 is 4 + 1. Mode 1 alone writes lines, so the bit of value 4 is what keeps the log from
  // appearing here.
  SetMode(5);
  EXPECT_EQ(zvout::ReadTraceMode(), 5u);
  zvout::PlayerTrace("DsplStartDoc");
  EXPECT_FALSE(std::filesystem::exists(Log()));
  SetMode(1);
  zvout::PlayerTrace("DsplStartDoc");
  zvout::PlayerTrace(std::string(300, 'x').c_str());
  std::string text = ReadText(Log());
  // Names are padded to 40 columns (12 letters and 28 spaces) and cut at 200, so the 300 letters
  // lose 100. The full match also proves that there are exactly two lines.
  zv_test::Regex line(R"(DsplStartDoc {28} ,\d\d::\d\d::\d\d\.\d{3},\d{4,},\d{4,}\r\n)"
                  R"(x{200} {0} ,\d\d::\d\d::\d\d\.\d{3},\d{4,},\d{4,}\r\n)");
  EXPECT_TRUE(line.FullMatch(text)) << text;
}

TEST_F(TraceSwitch, HexAndOctalModes) {
  // Creates the key that the plain open calls below depend on.
  SetMode(0);
  DDI::CIFAUDF store;
  // The value is text parsed with its own base.
  HKEY key = nullptr;
  ASSERT_EQ(ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZAVRO\\PRINTER", KEY_ALL_ACCESS, &key, nullptr), 0u);
  std::u16string hex = u"0x10";
  // The size is in bytes and counts the closing zero: (4 + 1) * 2 = 10.
  ZVAUDFSetValueEx(key, u"TraceMode", 0, REG_SZ, reinterpret_cast<const BYTE*>(hex.c_str()),
                   DWORD((hex.size() + 1) * 2));
  ZVAUDFCloseKey(key);
  EXPECT_EQ(zvout::ReadTraceMode(), 16u);
  ASSERT_EQ(ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\ZAVRO\\PRINTER", KEY_ALL_ACCESS, &key, nullptr), 0u);
  // The leading zero makes this octal, so 8 is expected where a decimal reading would give 10.
  std::u16string octal = u"010";
  ZVAUDFSetValueEx(key, u"TraceMode", 0, REG_SZ, reinterpret_cast<const BYTE*>(octal.c_str()),
                   DWORD((octal.size() + 1) * 2));
  ZVAUDFCloseKey(key);
  EXPECT_EQ(zvout::ReadTraceMode(), 8u);
}

}  // namespace
