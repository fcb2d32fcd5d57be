// The driver modules' read side of the model tables: reading a table file
// (and refusing a damaged one), the per-printer sub-folder, the XML fallback,
// the paper-orientation flag of a job, the paper-size lookup and the model
// strings.
#include <gtest/gtest.h>

#include <cstring>

#include "common/audf.h"
#include "common/cfgx.h"
#include "common/tests/cfgx_fixture.h"
#include "platform/base/endian.h"
#include "platform/base/memory.h"

using namespace cfgx_test;

namespace {

// Exercises the readers of the model tables against files that the tests build, damage, replace or
// remove. SetUp installs the sample XML and INI, BuildTables turns them into .bin files, and the
// tests then compare what the readers return with those files or with the XML fallback. A returned
// table is a global memory block that the caller owns; Block frees it when the scope ends. The
// printer tests also depend on the settings store, where MarkExtended records that a printer has
// its own folder.
struct Block {
  explicit Block(HGLOBAL h = nullptr) : h(h) {}
  ~Block() {
    if (h) GlobalFree(h);
  }
  // The handle itself serves as the data pointer, which holds for fixed global memory only.
  const uint8_t* p() const { return static_cast<const uint8_t*>(h); }
  // The length comes from GlobalSize, so comparing the result with a file also checks the size of
  // the allocation.
  std::vector<uint8_t> bytes() const { return h ? std::vector<uint8_t>(p(), p() + GlobalSize(h)) : std::vector<uint8_t>(); }
  HGLOBAL h;
};

class CfgxAccess : public CfgxFolders {
 protected:
  void SetUp() override {
    CfgxFolders::SetUp();
    std::error_code ec;
    // The settings store file lives in this folder too, so removing it drops the printer marks
    // that MarkExtended left in an earlier test.
    std::filesystem::remove_all(Host("C:\\ProgramData\\ZAVRO\\PRINTER"), ec);
    std::filesystem::create_directories(Host("C:\\ProgramData\\ZAVRO\\PRINTER"));
    InstallSample();
  }
  static void BuildTables() { ASSERT_EQ(BuildCfgxTables(kIniW, kModelW, nullptr), 1); }
  // Takes the key name in its converted form, such as ",,SRV,P1" and not "\\SRV\P1". The value's
  // text is deliberately no path: only its presence counts.
  static void MarkExtended(const char* keyName) {
    std::string path = std::string("SOFTWARE\\ZAVRO\\PRINTER\\") + kModel + "\\" + keyName;
    HKEY key = nullptr;
    ASSERT_EQ(ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_ALL_ACCESS, &key, nullptr), 0u);
    const char value[] = "ignored";
    ASSERT_EQ(ZVAUDFSetValueEx(key, "CONFIG_EXTFILE_PATH", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value),
              0u);
    ASSERT_EQ(ZVAUDFCloseKey(key), 0u);
  }
  // A job record as the spooler hook hands it: paper code, INI path,
  // printer name, the paper-id switch and the model name.
  static std::vector<BYTE> JobRecord(WORD paper, const char* printer, bool extendedPaper = false, WORD paper2 = 0) {
    // The zero fill ends each string copied in below and leaves unset fields at 0. The size must
    // reach past the model name at offset 5302.
    std::vector<BYTE> r(7000, 0);
    zv::le::put16(r.data(), 38, paper);
    std::memcpy(r.data() + 56, kIni, sizeof kIni);
    // At most 259 characters are copied, so the 260th byte of the field stays 0 and ends a long
    // name.
    std::strncpy(reinterpret_cast<char*>(r.data()) + 380, printer, 259);
    r[658] = extendedPaper ? 1 : 0;
    zv::le::put16(r.data(), 680, paper2);
    std::memcpy(r.data() + 5302, kModel, sizeof kModel);
    return r;
  }
};

}  // namespace

TEST_F(CfgxAccess, PrinterKeyNames) {
  struct Case {
    std::u16string in, out;
  } cases[] = {
      {u"\\\\SRV\\P1", u",,SRV,P1"},
      {u"Local Printer", u"Local Printer"},
      {u"P1,winspool,Ne00:", u"P1"},
      {u"\\\\SRV\\P1,x\\y", u",,SRV,P1"},
      {u"", u""},
  };
  for (Case c : cases) {
    // The name is cut at its first comma before backslashes become commas. In "\\SRV\P1,x\y" the
    // cut leaves "\\SRV\P1", which turns into ",,SRV,P1"; in the other order the new leading comma
    // would cut away everything.
    MakePrinterKeyName(c.in);
    EXPECT_EQ(c.in, c.out);
  }
}

TEST_F(CfgxAccess, ReadsTablesFromTheModelOrThePrinterFolder) {
  BuildTables();
  Block cmd(ReadCfgxBinTable(kCfgxCmdLevel, kModel, nullptr));
  // Little-endian words: a count of 2, then the records 1 and 2.
  EXPECT_EQ(cmd.bytes(), (std::vector<uint8_t>{2, 0, 1, 0, 2, 0}));
  Block same(ReadCfgxBinTable(kCfgxCmdLevel, kModel, ""));
  EXPECT_EQ(same.bytes(), cmd.bytes());
  EXPECT_EQ(ReadCfgxBinTable(12, kModel, nullptr), nullptr);
  EXPECT_EQ(ReadCfgxBinTable(-1, kModel, nullptr), nullptr);
  EXPECT_EQ(ReadCfgxBinTable(kCfgxCmdLevel, "OTHER", nullptr), nullptr);
  // A model or sub-folder name that climbs out with ".." yields null, just like an unknown model.
  EXPECT_EQ(ReadCfgxBinTable(kCfgxCmdLevel, "..", nullptr), nullptr);
  EXPECT_EQ(ReadCfgxBinTable(kCfgxCmdLevel, kModel, "..\\..\\x"), nullptr);

  // Without CONFIG_EXTFILE_PATH the printer reads the model's own folder.
  char name[260] = "\\\\SRV\\P1";
  // The buffer works both ways: the printer name goes in, and the sub-folder comes out, or an
  // empty string when the printer has none.
  EXPECT_EQ(GetModelDataSubfolder(kModel, name), 0);
  EXPECT_STREQ(name, "");
  // With it, the folder named by the key name, whatever the value says.
  MarkExtended(",,SRV,P1");
  std::strcpy(name, "\\\\SRV\\P1");
  EXPECT_EQ(GetModelDataSubfolder(kModel, name), 1);
  EXPECT_STREQ(name, ",,SRV,P1");
  // The low-level read does not fall back to the model's own table when the printer's folder lacks
  // one.
  EXPECT_EQ(ReadCfgxBinTable(kCfgxCmdLevel, kModel, name), nullptr) << "nothing there yet";
  std::filesystem::create_directories(BinFolder() / ",,SRV,P1");
  // The explicit length is needed because the bytes contain zeros, at which a plain C string would
  // end.
  Write(BinFolder() / ",,SRV,P1" / "CMDLEVEL.bin", std::string("\1\0\7\0", 4));
  Block own(ReadCfgxBinTable(kCfgxCmdLevel, kModel, name));
  EXPECT_EQ(own.bytes(), (std::vector<uint8_t>{1, 0, 7, 0}));
  std::strcpy(name, "\\\\SRV\\P2");
  EXPECT_EQ(GetModelDataSubfolder(kModel, name), 0);
  EXPECT_STREQ(name, "");
  std::strcpy(name, "P1");
  EXPECT_EQ(GetModelDataSubfolder(nullptr, name), 0);
  EXPECT_STREQ(name, "");
}

TEST_F(CfgxAccess, DamagedTablesAreRefusedAndTheXmlIsUsed) {
  BuildTables();
  // Kept before the loop overwrites the file, as the reference for the table rebuilt from the XML.
  std::vector<uint8_t> good = Bytes(TableFile(kCfgxCmdLevel));
  // A count that promises more records than the file holds, and an empty file.
  for (const std::string& damaged : {std::string("\x40\x00\x01\x00", 4), std::string()}) {
    Write(TableFile(kCfgxCmdLevel), damaged);
    EXPECT_EQ(ReadCfgxBinTable(kCfgxCmdLevel, kModel, nullptr), nullptr);
    Block table(GetCmdLevelTable(kModel, nullptr, kIni));
    EXPECT_EQ(table.bytes(), good) << "built from the XML";
  }
  // A missing file takes the same route to the XML as a damaged one.
  std::filesystem::remove(TableFile(kCfgxPaperOri));
  Block ori(GetPaperOriTable(kModel, "", kIni));
  ASSERT_NE(ori.h, nullptr);
  // The word at offset 0 is the record count, and the first record starts at offset 2 with its
  // paper id.
  EXPECT_EQ(zv::le::get16(ori.p(), 0), 10);
  EXPECT_EQ(zv::le::get16(ori.p(), 2), 9);
  EXPECT_EQ(GetCmdLevelTable(nullptr, nullptr, kIni), nullptr);
  EXPECT_EQ(GetCmdLevelTable(kModel, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetPaperOriTable("OTHER", nullptr, "C:\\CfgxDrv\\none.ini"), nullptr);
}

TEST_F(CfgxAccess, PaperOrientationFlagOfAJob) {
  BuildTables();
  // Envelopes (N = 3) have the flag, A4 (N = 1) has not.
  struct Case {
    WORD paper;
    // When set, paper2 is looked up in place of paper: {9, true, 28} gives 1 although 9 alone
    // gives 0, and {20, true, 9} gives 0 although 20 alone gives 1.
    bool extended;
    WORD paper2;
    int flag;
  } cases[] = {
      {20, false, 0, 1}, {9, false, 0, 0}, {27, false, 0, 1}, {9, true, 28, 1}, {20, true, 9, 0}, {4242, false, 0, 0},
  };
  std::vector<uint8_t> table = Bytes(TableFile(kCfgxPaperOri));
  for (const Case& c : cases) {
    // Written again for each case, since the previous pass removed the file to prove that the
    // cache answers.
    Write(TableFile(kCfgxPaperOri), std::string(table.begin(), table.end()));
    std::vector<BYTE> job = JobRecord(c.paper, "ZV-P4500", c.extended, c.paper2);
    // Must start as null so that the first call loads the table; the caller frees what is left in
    // it.
    HGLOBAL cache = nullptr;
    EXPECT_EQ(TestPaperOriFlag(job.data(), &cache), c.flag) << c.paper << "/" << c.paper2;
    EXPECT_NE(cache, nullptr) << "the table stays cached";
    // The cached table answers the next call.
    std::filesystem::remove(TableFile(kCfgxPaperOri));
    EXPECT_EQ(TestPaperOriFlag(job.data(), &cache), c.flag);
    GlobalFree(cache);
  }
  // A printer with its own model folder and a table there.
  MarkExtended("P9");
  std::filesystem::create_directories(BinFolder() / "P9");
  std::vector<uint8_t> own = {1, 0, 9, 0, 9, 0, 0, 0, 2, 0, 0, 0};  // A4 with the flag
  Write(BinFolder() / "P9" / "PAPERORI.bin", std::string(own.begin(), own.end()));
  std::vector<BYTE> job = JobRecord(9, "P9");
  HGLOBAL cache = nullptr;
  // Paper 9 gave 0 from the model's table above, so a 1 here can only come from the printer's own
  // table.
  EXPECT_EQ(TestPaperOriFlag(job.data(), &cache), 1);
  GlobalFree(cache);
  // No table and no XML: 0, and nothing cached.
  std::vector<BYTE> lost = JobRecord(20, "ZV-P4500");
  // Twelve bytes are the 11 characters and the terminator, which cuts off the rest of the longer
  // path already there.
  std::memcpy(lost.data() + 56, "C:\\none.ini", 12);
  std::filesystem::remove(TableFile(kCfgxPaperOri));
  cache = nullptr;
  EXPECT_EQ(TestPaperOriFlag(lost.data(), &cache), 0);
  EXPECT_EQ(cache, nullptr);
  EXPECT_EQ(TestPaperOriFlag(nullptr, &cache), 0);
}

TEST_F(CfgxAccess, PaperSizeLookup) {
  // Two records of paper 9 (the first answers) and one of paper 5.
  std::vector<uint8_t> img(4 + 3 * 42, 0);
  zv::le::put32(img.data(), 0, 3);
  // Fills one record: seven words at offsets 0 to 12, two strings of up to 9 characters at 14 and
  // 24, and two 32-bit values at 34 and 38.
  auto rec = [&](size_t k, WORD id, WORD j, WORD w, WORD h, WORD pw, WORD ph, const char* l, const char* m, int32_t y,
                 int32_t jj) {
    uint8_t* r = img.data() + 4 + 42 * k;
    zv::le::put16(r, 0, id);
    zv::le::put16(r, 2, id);
    zv::le::put16(r, 4, j);
    zv::le::put16(r, 6, w);
    zv::le::put16(r, 8, h);
    zv::le::put16(r, 10, pw);
    zv::le::put16(r, 12, ph);
    std::strcpy(reinterpret_cast<char*>(r + 14), l);
    std::strcpy(reinterpret_cast<char*>(r + 24), m);
    zv::le::put32(r, 34, static_cast<uint32_t>(y));
    zv::le::put32(r, 38, static_cast<uint32_t>(jj));
  };
  rec(0, 9, 1209, 4961, 7016, 4800, 6800, "A4", "A4", 26, -1);
  rec(1, 9, 1, 1, 1, 1, 1, "X", "X", 0, 0);
  rec(2, 5, 1205, 5100, 8400, 4900, 8200, "LG", "LEGAL", 3, 7);
  const uint8_t* base = img.data();
  struct Case {
    WORD paper;
    int selector;
    // Only selector 2 is shown to scale, relative to 600: at 1200 the stored 4800 by 6800 becomes
    // 9600 by 13600, and at 300 it becomes 2400 by 3400.
    DWORD resolution;
    // Pairs carry the width in the high word and the height in the low word. Selectors 3, 4 and 5
    // return addresses inside the image, so it must outlive the result. The stored -1 of selector
    // 8 comes back as 0xFFFFFFFF, not sign-extended to 64 bits. An unknown selector or paper gives
    // 0.
    ULONG_PTR want;
  } cases[] = {
      {9, 0, 600, (4961u << 16) | 7016u},
      {9, 1, 600, 1209},
      {9, 2, 600, (4800u << 16) | 6800u},
      {9, 2, 1200, (9600u << 16) | 13600u},
      {9, 2, 300, (2400u << 16) | 3400u},
      {9, 3, 600, reinterpret_cast<ULONG_PTR>(base + 4 + 14)},
      {9, 4, 600, reinterpret_cast<ULONG_PTR>(base + 4 + 24)},
      {9, 5, 600, reinterpret_cast<ULONG_PTR>(base + 4)},
      {9, 6, 600, 9},
      {9, 7, 600, 26},
      {9, 8, 600, 0xFFFFFFFFu},
      {5, 8, 600, 7},
      {5, 4, 600, reinterpret_cast<ULONG_PTR>(base + 4 + 84 + 24)},
      {9, 9, 600, 0},
      {7, 0, 600, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FindPaperSizeRecord(base, img.size(), c.paper, c.selector, c.resolution), c.want)
        << c.paper << " selector " << c.selector << " at " << c.resolution;
  EXPECT_EQ(FindPaperSizeRecord(nullptr, 0, 9, 0, 600), 0u);
  // One byte short of what the count of 3 requires; the lookup fails even though the wanted record
  // is the first and is complete.
  EXPECT_EQ(FindPaperSizeRecord(base, img.size() - 1, 9, 0, 600), 0u) << "a short image is refused";

  // The image built from the XML is the 4 mm table.
  BuildTables();
  CfgxDocuments docs;
  ASSERT_EQ(LoadCfgxDocuments(&docs, kIniW), 1);
  EXPECT_EQ(docs.comInitialised, TRUE);
  EXPECT_TRUE(docs.modelName.empty());
  Block built(CfgxBuildPaperSizeTable(&docs));
  // The built image is a block of its own and is still read after the documents are released.
  ReleaseCfgxDocuments(&docs);
  EXPECT_EQ(built.bytes(), Bytes(TableFile(kCfgxPpi4mm)));
  EXPECT_EQ(FindPaperSizeRecord(built.p(), GlobalSize(built.h), 9, 0, 600), (2100u << 16) | 2970u);
  const char* l = reinterpret_cast<const char*>(FindPaperSizeRecord(built.p(), GlobalSize(built.h), 20, 4, 600));
  ASSERT_NE(l, nullptr);
  EXPECT_STREQ(l, "COM10");
}

TEST_F(CfgxAccess, ModelStrings) {
  WCHAR out[1024];
  // The result is the length without the terminator, 10 for "Paper Size"; 0 stands for failure.
  EXPECT_EQ(GetCfgxModelString(kIni, 1200, out), 10);
  EXPECT_EQ(std::u16string(out), u"Paper Size");
  EXPECT_EQ(GetCfgxModelString(kIni, 4242, out), 0);
  EXPECT_EQ(GetCfgxModelString(nullptr, 1200, out), 0);
  EXPECT_EQ(GetCfgxModelString("C:\\CfgxDrv\\none.ini", 1200, out), 0);
  // Texts of up to 1,023 characters fit; 1,024 do not.
  std::string longText(1023, 'x');
  Install("<n/>", "<y><F a='0x409' A='l'><E a='1' w='" + longText + "'/><E a='2' w='" + longText + "x'/></F></y>");
  EXPECT_EQ(GetCfgxModelString(kIni, 1, out), 1023);
  // With its terminator this text needs 1,025 units, one more than the buffer has.
  EXPECT_EQ(GetCfgxModelString(kIni, 2, out), 0);

  std::u16string w = u"old";
  // The literal is split because a hex escape takes in every hex digit that follows, and the "e"
  // would become part of \xDF.
  EXPECT_EQ(AnsiToWString("Gr\xFC\xDF" "e", &w), 1);
  EXPECT_EQ(w, u"Grüße");
  // A null input reports 0 and leaves the previous content of the string in place.
  EXPECT_EQ(AnsiToWString(nullptr, &w), 0);
  EXPECT_EQ(w, u"Grüße");
}
