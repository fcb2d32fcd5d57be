// The help engine's stand-in against a CHM file that chmcmd (fp-utils)
// builds: topics found and shown in a window of the model that holds the
// topic, a window type's rectangle and its reused window, a missing file or
// topic showing nothing, every request recorded.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/sync/sync.h"
#include "platform/window/htmlhelp.h"

namespace {

namespace fs = std::filesystem;

class HelpStandIn : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = fs::temp_directory_path() / ("zv_help_" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(dir_ / "html");
    std::ofstream(dir_ / "html" / "00123.htm") << "<html><body>Topic 123</body></html>\n";
    // The help project defines the window type "main" (navigation style
    // 0xF52, buttons 0xD58, at 10,20 to 400,300).
    std::ofstream(dir_ / "t.hhp") << "[OPTIONS]\nCompiled file=t.chm\nDefault topic=html/00123.htm\nTitle=T\n\n"
                                     "[WINDOWS]\nmain=\"Cap\",\"\",\"\",\"html/00123.htm\",\"html/00123.htm\",,,,,"
                                     "0xF52,222,0xD58,[10,20,400,300],0x30000,0x200,1,,,,0\n\n"
                                     "[FILES]\nhtml/00123.htm\n";
    if (fs::exists("/usr/bin/chmcmd"))
      built_ = std::system(("cd " + dir_.string() + " && /usr/bin/chmcmd t.hhp >/dev/null 2>&1").c_str()) == 0 &&
               fs::exists(dir_ / "t.chm");
  }
  static void TearDownTestSuite() { fs::remove_all(dir_); }
  void SetUp() override {
#if !ZV_HAVE_CHMLIB
    GTEST_SKIP() << "built without chmlib (libchm-dev)";
#endif
    if (!built_) GTEST_SKIP() << "chmcmd (fp-utils) cannot build the help file";
    zv::TakeWindowEvents();
  }
  static std::u16string Chm() { return zv::ToU16((dir_ / "t.chm").string()); }
  static fs::path dir_;
  static bool built_;
};
fs::path HelpStandIn::dir_;
bool HelpStandIn::built_ = false;

TEST_F(HelpStandIn, TopicsWindowTypesAndRecords) {
  std::string html;
  ASSERT_TRUE(zv::ReadHelpTopic((dir_ / "t.chm").string(), "/html/00123.htm", &html));
  EXPECT_EQ("<html><body>Topic 123</body></html>\n", html);
  EXPECT_FALSE(zv::ReadHelpTopic((dir_ / "t.chm").string(), "/html/00124.htm", &html));

  // A window type with its rectangle; read back as kept.
  HH_WINTYPE t{};
  t.cbStruct = sizeof t;
  t.fUniCodeStrings = TRUE;
  t.pszType = u"ZVHelpType1";
  t.fsValidMembers = 0xF52;
  t.dwStyles = 0xD58;
  t.rcWindowPos = RECT{100, 50, 900, 650};
  for (int i = 0; i <= HH_MAX_TABS; ++i) t.tabOrder[i] = i < 5 ? BYTE(i) : 255;
  ASSERT_NE(nullptr, HtmlHelpW(nullptr, Chm().c_str(), HH_SET_WIN_TYPE, reinterpret_cast<DWORD_PTR>(&t)));
  HH_WINTYPE* got = nullptr;
  ASSERT_NE(nullptr, HtmlHelpW(nullptr, (Chm() + u">ZVHelpType1").c_str(), HH_GET_WIN_TYPE,
                               reinterpret_cast<DWORD_PTR>(&got)));
  ASSERT_NE(nullptr, got);
  EXPECT_EQ(0xF52u, got->fsValidMembers);
  EXPECT_EQ(0xD58u, got->dwStyles);
  EXPECT_EQ(255, got->tabOrder[7]);
  EXPECT_EQ(nullptr, HtmlHelpW(nullptr, (Chm() + u">other").c_str(), HH_GET_WIN_TYPE,
                               reinterpret_cast<DWORD_PTR>(&got)));
  // "main" as the help file defines it.
  HH_WINTYPE* main = nullptr;
  ASSERT_NE(nullptr, HtmlHelpW(nullptr, (Chm() + u">main").c_str(), HH_GET_WIN_TYPE,
                               reinterpret_cast<DWORD_PTR>(&main)));
  ASSERT_NE(nullptr, main);
  EXPECT_EQ(std::u16string(u"main"), main->pszType);
  EXPECT_EQ(std::u16string(u"Cap"), main->pszCaption);
  EXPECT_EQ(0xF52u, main->fsWinProperties);
  EXPECT_EQ(0xD58u, main->fsToolBarFlags);
  EXPECT_EQ(0x30000u, main->dwStyles);
  EXPECT_EQ(0x200u, main->dwExStyles);
  EXPECT_EQ(222, main->iNavWidth);
  EXPECT_EQ(20, main->rcWindowPos.top);
  EXPECT_EQ(400, main->rcWindowPos.right);
  EXPECT_EQ(std::u16string(u"html/00123.htm"), main->pszHome);

  // The topic in the type: a window of the model at the type's rectangle.
  HWND caller = zv::CreateTestWindow(nullptr, 10, 10, 0);
  const std::u16string topic = Chm() + u"::/html/00123.htm>ZVHelpType1";
  HWND w = HtmlHelpW(caller, topic.c_str(), HH_DISPLAY_TOPIC, 0);
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(u"/html/00123.htm", zv::HelpWindowTopic(w));
  RECT r{};
  GetWindowRect(w, &r);
  EXPECT_EQ(100, r.left);
  EXPECT_EQ(650, r.bottom);
  EXPECT_TRUE(IsWindowVisible(w));
  EXPECT_EQ(w, HtmlHelpW(caller, topic.c_str(), HH_DISPLAY_TOPIC, 0)) << "the type's window again";

  // Nothing shown for a missing topic or file; all of it recorded.
  EXPECT_EQ(nullptr, HtmlHelpW(caller, (Chm() + u"::/html/00999.htm>ZVHelpType1").c_str(), HH_DISPLAY_TOPIC, 0));
  EXPECT_EQ(nullptr, HtmlHelpW(caller, u"/nonexistent/x.chm::/html/00123.htm>ZVHelpType1", HH_DISPLAY_TOPIC, 0));
  std::vector<zv::WindowEvent> help;
  for (auto& e : zv::TakeWindowEvents())
    if (e.kind == zv::WindowEvent::Help) help.push_back(e);
  ASSERT_EQ(4u, help.size());
  EXPECT_EQ(Chm(), help[0].text);
  EXPECT_EQ(u"/html/00123.htm", help[0].caption);
  EXPECT_EQ(std::vector<std::u16string>{u"ZVHelpType1"}, help[0].items);
  EXPECT_EQ(900, help[0].rect.right);
  EXPECT_EQ(caller, help[0].owner);
  EXPECT_NE(0, help[0].result);
  EXPECT_EQ(0, help[2].result);
  EXPECT_EQ(0, help[3].result);
  HtmlHelpW(nullptr, nullptr, HH_CLOSE_ALL, 0);
  EXPECT_FALSE(IsWindow(w));
  DestroyWindow(caller);
}

}  // namespace

namespace {

// The help engine's module name is known to the loader: binding HtmlHelpW
// at run time finds the stand-in.
TEST(HelpModule, TheSystemModuleNameFindsTheStandIn) {
  HMODULE m = LoadLibraryW(u"hhctrl.ocx");
  ASSERT_NE(nullptr, m) << zv::ModuleErrorText();
  EXPECT_EQ(reinterpret_cast<void*>(&HtmlHelpW), reinterpret_cast<void*>(GetProcAddress(m, "HtmlHelpW")));
  EXPECT_TRUE(FreeLibrary(m));
}

}  // namespace
