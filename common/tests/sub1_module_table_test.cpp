// The driver INI's module table: key lookups, path joins, refused values and
// the ANSI/wide copies.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "common/module_table.h"
#include "platform/base/files.h"
#include "platform/base/memory.h"

namespace {

constexpr char kIni[] = "C:\\Drv\\model.ini";

class ModuleTable : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string text =
        "; driver INI\r\n"
        "[User Mode Printer Driver Information]\r\n"
        "ResourceModule=zvres.dll\r\n"
        "UserIFModule=zvui.dll\r\n"
        "IMMDModule=sub\\zvrastk.dll\r\n"
        "UMDModule=Error\r\n"
        "JobConModule=error\r\n"
        "OutputModuleI=Errors\r\n"
        "TintModule=\r\n"
        "ModelName=ZV-P4500\r\n"
        "PreviewJobEditExe=..\\..\\bin\\sh\r\n"
        "PreviewIMMDModule=C:\\Windows\\evil.dll\r\n"
        "DeviceID=\\evil.dll\r\n"
        "Pane5Module=sub\\..\\..\\x.dll\r\n"
        "SmallQKAPIModule=/usr/lib/evil.so\r\n"
        "UIResourceModule=" +
        std::string(300, 'L') + "\r\n";
    std::filesystem::create_directories(zv::MapPath(std::string_view("C:\\Drv")));
    ASSERT_TRUE(zv::ReplaceFileAtomic(zv::MapPath(std::string_view(kIni)), std::string_view(text)));
  }
};

}  // namespace

TEST_F(ModuleTable, KeyValues) {
  struct Case {
    DriverModuleCode code;
    int rc;
    const char* value;  // null: buffer untouched
  } cases[] = {
      {kResourceModule, 1, "zvres.dll"},
      {kModelName, 1, "ZV-P4500"},
      {kUMDModule, 0, "Error"},       // exactly "Error" counts as missing
      {kJobConModule, 1, "error"},    // other letter case is a value
      {kOutputModuleI, 1, "Errors"},  // so is a value that merely begins with it
      {kTintModule, 1, ""},
      {kPrnPageModule, 0, "Error"},   // missing key
      {3, 0, nullptr},                // not in the table
      {100, 0, nullptr},
      {-1, 0, nullptr},
  };
  for (const auto& c : cases) {
    char value[MAX_PATH];
    std::strcpy(value, "untouched");
    EXPECT_EQ(GetModuleKeyValue(c.code, kIni, value), c.rc) << c.code;
    EXPECT_STREQ(value, c.value ? c.value : "untouched") << c.code;
  }
  // A missing INI behaves as a missing key.
  char value[MAX_PATH];
  EXPECT_EQ(GetModuleKeyValue(kUserIFModule, "C:\\Drv\\none.ini", value), 0);
  // A long value is cut by the profile read to 259 characters.
  EXPECT_EQ(GetModuleKeyValue(kUIResourceModule, kIni, value), 1);
  EXPECT_EQ(std::strlen(value), 259u);
  // A caller's smaller buffer is respected.
  char small[8];
  EXPECT_EQ(GetModuleKeyValue(kUserIFModule, kIni, small, sizeof small), 1);
  EXPECT_STREQ(small, "zvui.dl");
}

TEST_F(ModuleTable, PathsInTheIniFolder) {
  struct Case {
    DriverModuleCode code;
    const char* path;  // null: refused, buffer untouched
  } cases[] = {
      {kUserIFModule, "C:\\Drv\\zvui.dll"},
      {kIMMDModule, "C:\\Drv\\sub\\zvrastk.dll"},
      {kTintModule, "C:\\Drv\\"},  // an empty value is the folder itself
      {kUMDModule, nullptr},
      {kUIResourceModule, nullptr},   // would not fit MAX_PATH
      {kPreviewJobEditExe, nullptr},  // climbs out with ".."
      {kPane5Module, nullptr},
      {kPreviewIMMDModule, nullptr},  // absolute with a drive
      {kDeviceID, nullptr},           // rooted
      {kSmallQKAPIModule, nullptr},   // a host path
  };
  for (const auto& c : cases) {
    char path[MAX_PATH];
    std::strcpy(path, "untouched");
    EXPECT_EQ(GetModulePath(c.code, path, kIni), c.path ? 1 : 0) << c.code;
    EXPECT_STREQ(path, c.path ? c.path : "untouched") << c.code;
  }
  char path[MAX_PATH] = "untouched";
  EXPECT_EQ(GetModulePath(kUserIFModule, path, "model.ini"), 0);  // no folder
  EXPECT_EQ(GetModulePath(kUserIFModule, nullptr, kIni), 0);
  EXPECT_EQ(LoadResourceModule("C:\\Drv\\none.ini"), nullptr);
  EXPECT_EQ(LoadResourceModule(kIni), nullptr);  // named, but no such file
}

TEST(ModuleTableText, AnsiAndWideCopies) {
  LPSTR a = WideToAnsiAlloc(u"caf\u00E9 \u20AC");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "caf\xE9 \x80");  // Windows-1252
  EXPECT_EQ(GlobalFree(a), nullptr);
  LPWSTR w = AnsiToWideAlloc("caf\xE9 \x80");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::u16string(w), u"caf\u00E9 \u20AC");
  EXPECT_EQ(GlobalFree(w), nullptr);
  EXPECT_EQ(WideToAnsiAlloc(u""), nullptr);
  EXPECT_EQ(AnsiToWideAlloc(""), nullptr);
  EXPECT_EQ(WideToAnsiAlloc(nullptr), nullptr);
  EXPECT_EQ(AnsiToWideAlloc(nullptr), nullptr);
}

#ifdef ZV_TEST_RESOURCE_MODULE
#include "platform/module/module.h"
#include "platform/module/resource.h"

TEST(ModuleTableResources, ResourceModuleLoadsAsDataAndItsBlockIsCopied) {
  auto folder = zv::MapPath(std::string_view("C:\\Res"));
  std::filesystem::create_directories(folder);
  std::filesystem::copy_file(ZV_TEST_RESOURCE_MODULE, folder / "zvres.so",
                             std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(zv::ReplaceFileAtomic(
      folder / "model.ini", std::string_view("[User Mode Printer Driver Information]\r\nResourceModule=ZVRES.DLL\r\n")));
  HMODULE module = LoadResourceModule("C:\\Res\\model.ini");
  ASSERT_NE(module, nullptr);
  HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(99), MAKEINTRESOURCEA(529));
  ASSERT_NE(found, nullptr);
  HGLOBAL copy = CopyResourceData(module, found);
  ASSERT_NE(copy, nullptr);
  auto expected = zv::ReadWholeFile(
      std::filesystem::path(std::getenv("ZV_SOURCE_DIR")) / "common/tests/data/block529.bin");
  ASSERT_TRUE(expected.has_value());
  EXPECT_EQ(GlobalSize(copy), expected->size());
  EXPECT_EQ(std::memcmp(copy, expected->data(), expected->size()), 0);
  EXPECT_EQ(GlobalFree(copy), nullptr);
  EXPECT_EQ(CopyResourceData(module, nullptr), nullptr);
  EXPECT_TRUE(FreeLibrary(module));
}
#endif
