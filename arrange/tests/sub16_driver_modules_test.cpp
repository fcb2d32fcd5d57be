// Driver modules by code through the driver INI, the paper-orientation table
// with the caller's default value, the device property value, and the paper
// texts through the test UI library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "arrange/app/command_line.h"
#include "arrange/engine/driver_modules.h"
#include "arrange/engine/drv_ui_dll.h"
#include "arrange/engine/paper_names.h"
#include "arrange/engine/pooled_job.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "platform/sync/process.h"
#include "spool/tests/spool_fixture.h"

namespace zv::arr::test {
namespace {

namespace fs = std::filesystem;

TEST(ArrDriverModules, ModulePathsByCode) {
  spl::test::FreshRoot();
  const std::string ini = "C:\\Drv\\zv.ini";
  fs::create_directories(zv::MapPath(std::string_view("C:\\Drv")));
  std::ofstream(zv::MapPath(std::string_view(ini)))
      << "[User Mode Printer Driver Information]\r\nUserIFModule=zvui.dll\r\nResourceModule=\r\n"
         "UMDModule=Error\r\nJobConModule=..\\x.dll\r\nTintModule=C:\\abs.dll\r\nPreviewJobEditExe=zvarrange.exe\r\n";
  struct Case {
    DriverModuleCode code;
    const char* path;  // null: false
  } cases[] = {
      {kUserIFModule, "C:\\Drv\\zvui.dll"},
      {kPreviewJobEditExe, "C:\\Drv\\zvarrange.exe"},
      {kResourceModule, "C:\\Drv\\"},  // an empty value is present
      {kUMDModule, nullptr},           // "Error" is the absent key
      {3, nullptr},                    // no key for the code
      {kIMMDModule, nullptr},          // not in the INI
      {kJobConModule, nullptr},        // not a plain name in the INI's folder
      {kTintModule, nullptr},
  };
  for (const Case& c : cases) {
    char out[MAX_PATH] = "untouched";
    EXPECT_EQ(GetDriverModulePath(c.code, out, ini.c_str()), c.path != nullptr) << c.code;
    EXPECT_STREQ(out, c.path ? c.path : "untouched") << c.code;
  }
  char out[MAX_PATH];
  EXPECT_FALSE(GetDriverModulePath(kUserIFModule, nullptr, ini.c_str()));
  EXPECT_FALSE(GetDriverModulePath(kUserIFModule, out, "zv.ini"));  // no folder
  EXPECT_FALSE(GetDriverModulePath(kUserIFModule, out, nullptr));
}

TEST(ArrDriverModules, PaperOrientationTableWithTheCallersDefault) {
  spl::test::FreshRoot();
  const fs::path bin = zv::MapPath(std::string_view("C:\\ProgramData\\ZAVRO\\ZVMODEL\\CFGXBIN"));
  fs::create_directories(bin / "SUB");
  auto write = [](const fs::path& f, uint16_t count, uint16_t def, size_t records) {
    std::vector<uint8_t> b(4 + 8 * records, 0);
    le::put16(b.data(), 0, count);
    le::put16(b.data(), 2, def);
    for (size_t i = 0; i < records; ++i) {
      le::put16(b.data(), 4 + 8 * i, static_cast<uint16_t>(8 + i));
      le::put16(b.data(), 6 + 8 * i, static_cast<uint16_t>(0x30 + i));
    }
    std::ofstream(f, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  write(bin / "PAPERORI.bin", 2, 9, 2);
  write(bin / "SUB" / "PAPERORI.bin", 1, 7, 1);
  const char* ini = "C:\\NoDriver\\none.ini";  // no XML to fall back on
  struct Case {
    const char* sub;
    WORD def;
    uint16_t count, stored;
  } cases[] = {{"", 5, 2, 5}, {"", 9, 2, 9}, {"", 0, 2, 9}, {"SUB", 0, 1, 7}, {"SUB", 12, 1, 12}};
  for (const Case& c : cases) {
    HGLOBAL t = LoadPaperOrientationTable("ZVMODEL", c.sub, ini, c.def);
    ASSERT_NE(t, nullptr) << c.sub << c.def;
    EXPECT_EQ(le::get16(t, 0), c.count);
    EXPECT_EQ(le::get16(t, 2), c.stored) << c.sub << c.def;
    GlobalFree(t);
  }
  // A file whose size does not fit its count is not read: without the XML, no table.
  write(bin / "PAPERORI.bin", 3, 9, 2);
  EXPECT_EQ(LoadPaperOrientationTable("ZVMODEL", "", ini, 5), nullptr);
  EXPECT_EQ(LoadPaperOrientationTable(nullptr, "", ini, 5), nullptr);
  EXPECT_EQ(LoadPaperOrientationTable("ZVMODEL", "", nullptr, 5), nullptr);
}

TEST(ArrDriverModules, DevicePropertyValueUpTo953Bytes) {
  spl::test::Machine m;
  HANDLE admin = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  std::u16string printer = m.printerName;
  ASSERT_TRUE(OpenPrinterW(printer.data(), &admin, &all));
  struct Case {
    size_t size;
    uint32_t value;
  } cases[] = {{953, 0x12345678}, {954, 0}, {35, 0x12345678}, {20, 0}};
  for (const Case& c : cases) {
    std::vector<uint8_t> v(c.size, 0);
    if (c.size >= 35) le::put32(v.data(), 31, 0x12345678);
    std::u16string name = u"ZVDeviceProperty";
    ASSERT_EQ(SetPrinterDataW(admin, name.data(), 3, v.data(), static_cast<DWORD>(v.size())), 0u);
    EXPECT_EQ(CPooledJob::GetDevicePropertyValue(m.printer), c.value) << c.size;
  }
  EXPECT_EQ(CPooledJob::GetDevicePropertyValue(nullptr), 0u);
  ClosePrinter(admin);
}

TEST(ArrDriverModules, PaperTextsThroughTheLibrary) {
  spl::test::Machine m;
  fs::copy_file(ZV_TEST_UILIB, m.driverFolder / "uilib.so");
  std::ofstream(m.driverFolder / "zv.ini", std::ios::app) << "UserIFModule=uilib.dll\r\n";
  ArrangerContext app;
  app.driverDataFile = U16ToMb(zv::spool::DriverFolderWindows(u"ZV Test Driver")) + "\\zv.ini";
  app.printerName = m.printerName;
  app.key = u"ZV Test Driver";
  app.printer = m.printer;
  CDrvUIDll ui(app);
  ASSERT_TRUE(ui.Load());
  std::u16string text;
  EXPECT_EQ(GetPaperSizeName(&ui, &text, 9), u"Text 10110");
  EXPECT_EQ(text, u"Text 10110");
  EXPECT_EQ(GetPaperSizeName(&ui, nullptr, 4711), u"Text 10128");
  app.supportedPaper = {{13, u"B5"}, {8, u"A3"}, {11, u"A5"}};
  EXPECT_EQ(FormatSupportedPaperText(&ui, app.supportedPaper, &text),
            u"Combinable: Text 10113,Text 10112 (Text 10061, Text 10063)");
  // The combined job's name is text 10016.
  CCombinedJob c(&ui);
  EXPECT_EQ(c.GetName(), u"Text 10016");
  EXPECT_FALSE(c.IsModified());
}

TEST(ArrCommandLine, FieldsKeywordAndInstanceName) {
  struct Case {
    const char* text;
    bool ok;
    const char* printer;
    const char* user;
    bool idDisplay;
    const char* instance;
  } cases[] = {
      {"KEY,Printer,user", true, "Printer", "user", false, "KEY,Printer,user"},
      {"KEY,A!B,user", true, "A\"B", "user", false, "KEY,A,B,user"},
      {"KEY,\\\\srv\\p,user,Eazfnfdfi", true, "\\\\srv\\p", "user", true, "KEY,,,srv,p,user"},
      {"KEY,P,user,eazfnfdfi", true, "P", "user", false, "KEY,P,user"},
      {"KEY,P,user,Eazfnfdfix", true, "P", "user", false, "KEY,P,user"},
      {"KEY,P,us,er", true, "P", "us", false, "KEY,P,us"},  // the rest after a third comma is the keyword
      {"KEY,P", false, "", "", false, ""},
      {"KEY,P,", false, "", "", false, ""},
      {",P,u", false, "", "", false, ""},
      {"", false, "", "", false, ""},
  };
  for (const Case& c : cases) {
    ArrangerArgument a;
    ASSERT_EQ(ParseArrangerArgument(c.text, &a), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(a.printer, c.printer) << c.text;
    EXPECT_EQ(a.user, c.user) << c.text;
    EXPECT_EQ(a.idDisplay, c.idDisplay) << c.text;
    EXPECT_EQ(a.instanceName, c.instance) << c.text;
  }
}

// The line the utility page's job-arranger button starts: the program, then
// one argument "driver,printer,user" in which every double quote became "!",
// with the id keyword appended in the external mode. The arranger gets the
// driver and printer names back with their quotes; the user name keeps "!",
// which the store's file-safe rule treats as it treats a quote.
TEST(ArrCommandLine, TheLineTheUtilityPageWrites) {
  struct Case {
    std::u16string names;
    const char* key;
    const char* printer;
    const char* user;
    bool idDisplay;
    const char* instance;
  } cases[] = {
      {u"ZAVRO ZV-P4500 VKX,ZV-P4500,jo", "ZAVRO ZV-P4500 VKX", "ZV-P4500", "jo", false, "ZAVRO ZV-P4500 VKX,ZV-P4500,jo"},
      {u"ZAVRO ZV-P4500 VKX,my !fast! printer,jo,Eazfnfdfi", "ZAVRO ZV-P4500 VKX", "my \"fast\" printer", "jo", true,
       "ZAVRO ZV-P4500 VKX,my ,fast, printer,jo"},
      {u"A!B,P,o!brien", "A\"B", "P", "o!brien", false, "A,B,P,o,brien"},
  };
  for (const Case& c : cases) {
    std::u16string line;
    ASSERT_TRUE(zv::BuildCommandLine(u"C:\\Program Files\\ZAVRO\\zvarrange.exe", {c.names}, line));
    const std::vector<std::u16string> argv = zv::SplitCommandLine(line);
    ASSERT_EQ(argv.size(), 2u);
    ArrangerArgument a;
    ASSERT_TRUE(ParseArrangerArgument(zv::ToUtf8(argv[1]), &a)) << zv::ToUtf8(c.names);
    EXPECT_EQ(a.key, c.key);
    EXPECT_EQ(a.printer, c.printer);
    EXPECT_EQ(a.user, c.user);
    EXPECT_EQ(a.idDisplay, c.idDisplay);
    EXPECT_EQ(a.instanceName, c.instance);
  }
}

}  // namespace
}  // namespace zv::arr::test
