// zvrender's model data: module table, the three tables with their XML
// fall-backs, the device-font table from fixture resources, the barcode font
// list and the settings store.
#include "render/zvrender/modeldata.h"

#include <cstdio>

#include "common/audf.h"
#include "common/cfgx.h"
#include "platform/base/memory.h"
#include "platform/base/tests/shell_output.h"
#include "platform/module/module.h"
#include "render/zvrender/devfonts.h"
#include "render/zvrender/tests/fixture.h"
#include "ui/core/cfxinfo.h"

namespace {

using namespace zvtest;

// Checks how the renderer gets a printer model's data: first from prebuilt binary tables in the
// model's CFGXBIN folder, otherwise from the XML beside the driver's INI. The fixture empties that
// folder before a test, so the loaders take the XML until the test writes a table there itself.
// Tables come back as global memory blocks with a size, which the tests read by byte offset and
// then free. Most cases follow a good input with a damaged or missing one and expect either the
// fall-back or a plain refusal, with nothing half built.
std::filesystem::path AppData() { return zv::MapPath(std::string_view("C:\\ProgramData")); }
std::filesystem::path CfgxBin() { return AppData() / "ZAVRO" / "ZV-P4500" / "CFGXBIN"; }

// A file that cannot be read gives an empty string, so it shows up as a failed size or content
// check in the calling test.
std::string FileBytes(const std::filesystem::path& p) { return zv::ReadWholeFile(p).value_or(""); }

class ModelData : public Machine {
 protected:
  void SetUp() override {
    Machine::SetUp();
    std::error_code ec;
    // Removes the settings store under PRINTER as well as the model's tables, so nothing one test
    // wrote can reach the next. The error code overload keeps a tree that does not exist yet from
    // being a failure.
    std::filesystem::remove_all(AppData() / "ZAVRO", ec);
    ASSERT_TRUE(zv::CreateDirectories(CfgxBin()));
  }
};

TEST_F(ModelData, ModuleTableKnowsNineCodes) {
  // The stream is a temporary, closed at the end of the statement, so the whole INI is on disk
  // before the first lookup.
  std::ofstream(folder_ / "TEST.INI") << "[User Mode Printer Driver Information]\n"
                                      << "ModelName=ZV-P4500\nDeviceID=MFG:ZAVRO;CMD:RKP,VKX;MDL:ZV-P4500;\n"
                                      << "UMDModule=zvcapture.dll\nUserIFModule=\nResourceModule=Error\n"
                                      << "JobConModule=zvjcmod.dll\nTintModule=..\\up.dll\nPane5Module=C:\\x.dll\n"
                                      << "SmallQKAPIModule=sub\\gsn.dll\n";
  const char* ini = iniWin_.c_str();
  char v[260];
  EXPECT_TRUE(GetModuleKeyValue(kCodeDeviceID, ini, v));
  EXPECT_STREQ("MFG:ZAVRO;CMD:RKP,VKX;MDL:ZV-P4500;", v);
  EXPECT_TRUE(GetModuleKeyValue(kCodeModelName, ini, v));
  EXPECT_STREQ("ZV-P4500", v);
  EXPECT_TRUE(GetModuleKeyValue(kCodeUserIFModule, ini, v));  // empty counts as found
  EXPECT_STREQ("", v);
  EXPECT_FALSE(GetModuleKeyValue(kCodeResourceModule, ini, v));  // "Error"
  EXPECT_FALSE(GetModuleKeyValue(kCodeUIResourceModule, ini, v));  // missing
  EXPECT_FALSE(GetModuleKeyValue(28, ini, v));  // JobConModule: not zvrender's
  char path[260];
  EXPECT_TRUE(GetModulePathFromIni(kCodeUMDModule, ini, path));
  EXPECT_EQ(zv::ToUtf8(zv::spool::DriverFolderWindows(kDriver)) + "\\zvcapture.dll", path);
  // Module files stay in the INI's folder.
  EXPECT_FALSE(GetModulePathFromIni(kCodeTintModule, ini, path));
  // An absolute path is refused just as the climbing one above, since both name a file outside the
  // INI's folder.
  EXPECT_FALSE(GetModulePathFromIni(kCodePane5Module, ini, path));
  // ModelName and DeviceID were found as plain values above, but they do not name modules, so no
  // path is built from them.
  EXPECT_FALSE(GetModulePathFromIni(kCodeModelName, ini, path));
  EXPECT_FALSE(GetModulePathFromIni(kCodeDeviceID, ini, path));
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, nullptr));
  // No INI is passed here: the lookup has to start from the open printer handle.
  EXPECT_TRUE(GetModulePath(h, kCodeUMDModule, path));
  ClosePrinter(h);
}

TEST_F(ModelData, TablesFromTheirFilesElseFromTheXml) {
  const char* ini = iniWin_.c_str();
  // No CFGXBIN files: built from functions 909 and 221 of the sample XML.
  DWORD size = 0;
  HGLOBAL skl = GetFontSkeletonTable("ZV-P4500", ini, &size);
  ASSERT_NE(nullptr, skl);
  const BYTE* s = static_cast<const BYTE*>(skl);
  // The model's printer fonts: ids, face names and character sets.
  ASSERT_EQ(2u + 8 * 69, size);
  EXPECT_EQ(8, Word(s, 0));
  const WORD ids[] = {5, 6, 7, 8, 23, 24, 25, 26};
  // A record is 69 bytes after the leading count word: the id at 0, the face name at 4 as 32
  // UTF-16 units, and the character set at 4 + 64 = 68. Record 2 therefore starts at 2 + 138 =
  // 140.
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(ids[i], Word(s, 2 + 69 * i)) << i;
    EXPECT_EQ(0, s[2 + 69 * i + 68]) << i;
  }
  std::u16string third;
  // Stops at the terminator or after 31 units, so a name without a terminator cannot run into the
  // character set byte.
  for (int k = 0; k < 31 && Word(s, 2 + 69 * 2 + 4 + 2 * k); ++k) third += char16_t(Word(s, 2 + 69 * 2 + 4 + 2 * k));
  EXPECT_EQ(u"ZAVRO Sans serif", third);
  GlobalFree(skl);
  HGLOBAL mem = GetPrinterMemoryTable("ZV-P4500", ini, &size);
  ASSERT_NE(nullptr, mem);
  ASSERT_EQ(4u + 5 * 8, size);
  // The layout is a count of four bytes, then two DWORDs per entry. Entry i starts at 4 + 8 * i,
  // so offset 24 below is the second DWORD of entry 2.
  const BYTE* m = static_cast<const BYTE*>(mem);
  EXPECT_EQ(5u, Dword(m, 0));
  EXPECT_EQ(32u * 1024, Dword(m, 4));  // af x an
  EXPECT_EQ(1u, Dword(m, 4 + 20));     // ah
  GlobalFree(mem);
  // A CFGXBIN file wins; one whose count does not fit its size is refused and
  // the XML is used.
  std::string table(2 + 69, '\0');
  // The count and the ids are little-endian words, so setting the low byte is enough: one record,
  // whose id is 42.
  table[0] = 1;
  table[2] = 42;
  std::ofstream(CfgxBin() / "FONTSKL.bin", std::ios::binary) << table;
  skl = GetFontSkeletonTable("ZV-P4500", ini, &size);
  ASSERT_NE(nullptr, skl);
  EXPECT_EQ(42, Word(static_cast<const BYTE*>(skl), 2));
  GlobalFree(skl);
  // Nine records would need 2 + 9 * 69 = 623 bytes, but the file still has 71. The count of 8 read
  // below can therefore only come from the XML.
  table[0] = 9;
  std::ofstream(CfgxBin() / "FONTSKL.bin", std::ios::binary | std::ios::trunc) << table;
  skl = GetFontSkeletonTable("ZV-P4500", ini, &size);
  ASSERT_NE(nullptr, skl);
  EXPECT_EQ(8, Word(static_cast<const BYTE*>(skl), 0));
  GlobalFree(skl);
  // Neither: nothing.
  EXPECT_EQ(nullptr, GetPrinterMemoryTable("ZV-P4500", "C:\\nowhere\\X.INI", &size));
}

TEST_F(ModelData, Ppi5mmFromTheXmlEqualsItsCfgxbinFile) {
  std::u16string ini = zv::ToU16(iniWin_);
  // Has to run first: it writes the model's CFGXBIN files, and the next call needs one of them to
  // have something to compare with the XML form.
  ASSERT_EQ(1, BuildCfgxTables(ini.c_str(), u"ZV-P4500", nullptr));
  DWORD binSize = 0, xmlSize = 0;
  HGLOBAL bin = GetPPI5MMData("ZV-P4500", nullptr, iniWin_.c_str(), &binSize);
  HGLOBAL xml = BuildPPI5MMFromXml(iniWin_.c_str(), &xmlSize);
  ASSERT_TRUE(bin && xml);
  const DWORD count = Dword(static_cast<const BYTE*>(bin), 0);
  EXPECT_EQ(10u, count);
  EXPECT_EQ(4 + count * 42, binSize);
  // The XML form has one record of room more; the records are the same.
  EXPECT_EQ(count * 42 + 46, xmlSize);
  // Compares only the length of the file form, 4 + 10 * 42 = 424 bytes; the XML block is 466 bytes
  // long.
  EXPECT_EQ(0, std::memcmp(bin, xml, binSize));
  const BYTE* first = static_cast<const BYTE*>(xml) + 4;
  EXPECT_EQ(9, Word(first, 0));
  EXPECT_EQ(9, Word(first, 2));
  EXPECT_EQ(2100, Word(first, 6));
  EXPECT_STREQ("A4", reinterpret_cast<const char*>(first + 14));
  EXPECT_EQ(26u, Dword(first, 34));
  GlobalFree(bin);
  GlobalFree(xml);
  // xmllint counts the same children (on a copy without the default
  // namespace, which XPath 1.0 names cannot match).
  auto text = FileBytes(folder_ / "ZVP4500C.XML");
  size_t ns = text.find(" xmlns=\"");
  ASSERT_NE(std::string::npos, ns);
  // The search text is 8 characters long, so ns + 8 is the first character of the namespace value.
  // The erased range runs through the closing quote.
  text.erase(ns, text.find('"', ns + 8) + 1 - ns);
  auto plain = folder_ / "plain.xml";
  std::ofstream(plain) << text;
  std::string cmd = "xmllint --xpath \"//g/F[@a='200']/*\" '" + plain.string() + "' 2>&1";
  int status = -1;
  const std::string out = zv_test::ShellOutput(cmd, &status);
  ASSERT_EQ(0, status) << out;
  size_t children = 0;
  // Counts one opening bracket per child, which works because the entries are printed as empty
  // elements without closing tags.
  for (size_t at = out.find('<'); at != std::string::npos; at = out.find('<', at + 1)) ++children;
  EXPECT_EQ(count, children) << out;
}

TEST_F(ModelData, Ppi5mmChildrenThatAreNotEntriesStayZero) {
  auto text = FileBytes(folder_ / "ZVP4500C.XML");
  size_t at = text.find("<E a=\"1\" j=\"1201\"");
  ASSERT_NE(std::string::npos, at);
  // Placed directly before the second entry, so the stranger becomes child 1 and the entries after
  // it each move down one child.
  text.insert(at, "<X a=\"77\" j=\"1\"/>");
  std::ofstream(folder_ / "ZVP4500C.XML", std::ios::trunc) << text;
  DWORD size = 0;
  HGLOBAL h = BuildPPI5MMFromXml(iniWin_.c_str(), &size);
  ASSERT_NE(nullptr, h);
  const BYTE* b = static_cast<const BYTE*>(h);
  EXPECT_EQ(10u, Dword(b, 0));      // counted: the ten entries
  EXPECT_EQ(11u * 42 + 46, size);   // room: eleven children
  EXPECT_EQ(9, Word(b, 4));         // child 0
  for (int i = 0; i < 42; ++i) ASSERT_EQ(0, b[4 + 42 + i]);  // child 1, the stranger
  // A record's place follows the child's position and not the number of entries so far: the second
  // entry is found at 4 + 84 = 88, behind the zeroed slot.
  EXPECT_EQ(1, Word(b, 4 + 2 * 42));  // child 2
  GlobalFree(h);
}

TEST_F(ModelData, DeviceFontTableFromTheFixtureResources) {
  std::ofstream(CfgxBin() / "FONTSKL.bin", std::ios::binary) << FontSkl();
  zv::SetAnsiCodePage(932);
  auto p = std::make_unique<RenderPDEV>();
  std::memset(p.get(), 0, sizeof *p);
  std::strcpy(p->iniPath, iniWin_.c_str());
  // Page 932 and character set 128 are the Japanese pair. They agree with the system code page set
  // above, which is what lets the Mincho face into the table.
  p->codePage = 932;
  p->charSet = 128;
  // The library lies beside the INI, so its path is the INI's path cut at the last backslash. It
  // is loaded as data, for its resources, and none of its code runs.
  p->resourceModule = LoadLibraryExA((iniWin_.substr(0, iniWin_.rfind('\\')) + "\\zvfonts.dll").c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(nullptr, p->resourceModule);
  auto dm = MakeDevmode();
  // Three fonts give four entries: Mincho appears twice, the second time as the vertical form,
  // with the same font id and a resource id 2000 higher (3 and 2003).
  ASSERT_EQ(4, SetupDeviceFonts(p.get(), Block(dm)));
  const DeviceFontTable& t = p->fonts;
  EXPECT_EQ(4u, t.count);
  EXPECT_EQ(4u, t.countCopy);
  struct Expected {
    WORD fontId, resourceId;
    DWORD vertical, height;
    WORD metricsWord, byteCount;
    const char16_t* face;
  } expected[] = {
      // Height: 600 x etmMaxScale / dfVertRes (300).
      {1, 1, 0, 8400, 1, 28, u"Fixture Mono"},
      {2, 2, 0, 4000, 0, 28, u"Fixture Sans"},
      {3, 3, 0, 3000, 0, 30, u"Fixture Mincho"},
      {3, 2003, 1, 3000, 0, 30, u"Fixture Mincho"},
  };
  const std::filesystem::path data = std::filesystem::path(ZV_SOURCE_DIR_FOR_TESTS) / "render/zvrender/tests/data";
  for (int i = 0; i < 4; ++i) {
    const DeviceFontEntry& e = t.entries[i];
    const Expected& x = expected[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(DWORD(i + 1), e.index);
    EXPECT_EQ(x.fontId, e.fontId);
    EXPECT_EQ(x.resourceId, e.resourceId);
    EXPECT_EQ(x.vertical, e.vertical);
    EXPECT_EQ(x.height, e.height);
    EXPECT_EQ(x.metricsWord, e.metricsWord);
    EXPECT_EQ(x.byteCount, e.byteCount);
    EXPECT_EQ(0x1D, e.bytes[0]);
    EXPECT_EQ(std::u16string(x.face), std::u16string(e.faceName));
    // The description is a copy of the resource file of its id.
    std::string file = FileBytes(data / ("font" + std::to_string(x.resourceId) + ".519"));
    ASSERT_NE(nullptr, e.widthTable);
    ASSERT_EQ(file.size(), e.widthTableSize);
    EXPECT_EQ(0, std::memcmp(file.data(), e.widthTable, file.size()));
  }
  // The system code page changed since the PDEV was made: the faces of its
  // character set are left out.
  zv::SetAnsiCodePage(1252);
  // Runs on the same PDEV, so the new result replaces the table of four. Both Mincho entries go,
  // and entry 1 is still font 2.
  ASSERT_EQ(2, SetupDeviceFonts(p.get(), Block(dm)));
  EXPECT_EQ(2u, p->fonts.entries[1].fontId);
  // A face without metrics fails the whole table and keeps nothing.
  std::string skl = FontSkl();
  // Low byte of the second record's id, at offset 71. No metrics exist for font 99, while the
  // first font is still good.
  skl[2 + 69 * 1] = 99;
  std::ofstream(CfgxBin() / "FONTSKL.bin", std::ios::binary | std::ios::trunc) << skl;
  EXPECT_EQ(0, SetupDeviceFonts(p.get(), Block(dm)));
  EXPECT_EQ(0u, p->fonts.count);
  EXPECT_EQ(nullptr, p->fonts.entries[0].widthTable);
  FreeDeviceFonts(p.get());
  FreeLibrary(p->resourceModule);
  // The code page is shared by the whole process, so it is put back for the tests that run later.
  zv::SetAnsiCodePage(0);
}

TEST(FontMetrics, DamagedResourcesAreRefused) {
  const std::filesystem::path data = std::filesystem::path(ZV_SOURCE_DIR_FOR_TESTS) / "render/zvrender/tests/data";
  std::string font = FileBytes(data / "font2.517");
  FontMetrics m;
  ASSERT_TRUE(ReadFontMetrics(reinterpret_cast<const BYTE*>(font.data()), DWORD(font.size()), &m));
  EXPECT_EQ(4000u, m.height);
  // Every shorter copy: refused or read within its bounds, never past them.
  for (size_t n = 0; n < font.size(); ++n) {
    // Each copy has an allocation of exactly n bytes, so a read past the end leaves the block and
    // does not quietly find the rest of the font. The first round passes no bytes.
    std::vector<BYTE> cut(font.begin(), font.begin() + n);
    ReadFontMetrics(cut.data(), DWORD(n), &m);
    EXPECT_LE(m.byteCount, 100);
  }
  // A metrics unit of 0 gives height 0, not a division by it.
  std::string zero = font;
  // The metrics unit is the word at offset 4, so both of its bytes are cleared.
  zero[4] = zero[5] = 0;
  ASSERT_TRUE(ReadFontMetrics(reinterpret_cast<const BYTE*>(zero.data()), DWORD(zero.size()), &m));
  EXPECT_EQ(0u, m.height);
}

TEST_F(ModelData, BarcodeFontListFromTheCachedTables) {
  UICore::FunctionInfo2 f;
  UICore::AttributeInfo2 a;
  UICore::StringInfo s;
  // Three tables are chained: an item id has an attribute j, whose value is a string id, and the
  // string table gives the face name per language.
  for (DWORD item : {1u, 2u, 3u}) f.AddItemId(990, item);
  a.SetAttributeInt(990, 1, u"j", 5001);
  a.SetAttributeInt(990, 3, u"j", 5003);
  a.SetAttributeInt(990, 2, u"j", 5002);
  s.AddString(1033, 5001, u"ZAVRO Code39");
  s.AddString(1033, 5002, u"");
  s.AddString(1033, 5003, u"ZAVRO EAN");
  // A second language for the same string id; the list must still hold the 1033 text.
  s.AddString(1031, 5001, u"ZAVRO Code39 DE");
  // The file name comes from the table's own tag name, which is how the loader finds it; the
  // string table becomes StrInfo.bin.
  auto write = [&](const UICore::ICFXClassInfo& t) {
    auto image = t.SaveBinary();
    std::ofstream(CfgxBin() / (zv::ToUtf8(t.GetTagName()) + ".bin"), std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
  };
  write(f);
  write(a);
  write(s);
  BarcodeFontList* list = BuildBarcodeFontList(u"ZV-P4500");
  ASSERT_NE(nullptr, list);
  // The count covers the unnamed item too, so callers have to expect null names among the entries.
  ASSERT_EQ(3, list->count);
  EXPECT_EQ(1, list->itemIds[0]);
  EXPECT_EQ(std::u16string(u"ZAVRO Code39"), list->faceNames[0]);
  EXPECT_EQ(0, list->itemIds[1]);  // no name: the entry stays empty
  EXPECT_EQ(nullptr, list->faceNames[1]);
  EXPECT_EQ(3, list->itemIds[2]);
  EXPECT_EQ(std::u16string(u"ZAVRO EAN"), list->faceNames[2]);
  FreeBarcodeFontList(list);
  // A model name that is no folder name, a missing or a damaged table: none.
  EXPECT_EQ(nullptr, BuildBarcodeFontList(u"..\\ZV-P4500"));
  std::ofstream(CfgxBin() / "StrInfo.bin", std::ios::binary | std::ios::trunc) << std::string(7, '\x7f');
  EXPECT_EQ(nullptr, BuildBarcodeFontList(u"ZV-P4500"));
  std::filesystem::remove(CfgxBin() / "StrInfo.bin");
  EXPECT_EQ(nullptr, BuildBarcodeFontList(u"ZV-P4500"));
}

TEST_F(ModelData, CreatingAKeyOverADamagedStoreKeepsItAside) {
  auto store = AppData() / "ZAVRO" / "PRINTER" / "ZVAUDL01.AUD";
  ASSERT_TRUE(zv::CreateDirectories(store.parent_path()));
  std::string damaged(100, '\xEE');
  std::ofstream(store, std::ios::binary) << damaged;
  HKEY key = nullptr;
  ASSERT_EQ(0u, OpenSettingsKey("SOFTWARE\\ZAVRO\\PRINTER", true, &key));
  const BYTE one[] = "1";
  // The size of 2 includes the terminating zero of the string.
  EXPECT_EQ(0u, ZVAUDFSetValueEx(key, "SerialData", 0, REG_SZ, one, 2));
  EXPECT_EQ(0u, ZVAUDFCloseKey(key));
  EXPECT_EQ(damaged, FileBytes(store.string() + ".bad"));
  // Opened again without the create flag, so the value must have been kept in the store when the
  // first key was closed.
  ASSERT_EQ(0u, OpenSettingsKey("SOFTWARE\\ZAVRO\\PRINTER", false, &key));
  char value[8] = {};
  DWORD size = sizeof value;
  EXPECT_EQ(0u, ZVAUDFQueryValueEx(key, "SerialData", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size));
  EXPECT_STREQ("1", value);
  ZVAUDFCloseKey(key);
  // 2 is the system's code for file not found: without the create flag an absent key is reported
  // and not made.
  EXPECT_EQ(2u, OpenSettingsKey("SOFTWARE\\ZAVRO\\OTHER", false, &key));
}

}  // namespace
