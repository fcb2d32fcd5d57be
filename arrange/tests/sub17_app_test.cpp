// The arranger's start-up and end against the hook's test machine and the
// test UI library: the argument's fields, the instance mutex, the work
// folder, index word 2, ZVMI.INI, the printer and the device capabilities.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "arrange/app/arranger_app.h"
#include "arrange/app/control_font.h"
#include "arrange/app/program_icons.h"
#include "platform/base/files.h"
#include "platform/base/ini.h"
#include "platform/base/strings.h"
#include "platform/window/htmlhelp.h"
#include "spool/job_store.h"
#include "spool/tests/spool_fixture.h"

namespace zv::arr::test {
namespace {

namespace fs = std::filesystem;

// A machine whose driver INI names the test UI library as its UserIFModule.
struct UiMachine {
  explicit UiMachine(const std::u16string& printer = u"ZV Test")
      : m(zv::spool::PortKind::File, u"FILE1:", u"", printer) {
    fs::copy_file(ZV_TEST_UILIB, m.driverFolder / "uilib.so");
    std::ofstream(m.driverFolder / "zv.ini", std::ios::app) << "UserIFModule=uilib.dll\r\n";
  }
  std::string Arg(const std::string& user = "me") const { return "ZV Test Driver," + U16ToMb(m.printerName) + "," + user; }
  spl::test::Machine m;
};

// One machine for the cases that need no machine of their own: each case
// gives back what it took (the store, the mutex).
struct ArrAppShared : ::testing::Test {
  static void SetUpTestSuite() { machine = new UiMachine; }
  static void TearDownTestSuite() {
    delete machine;
    machine = nullptr;
  }
  static UiMachine* machine;
};
UiMachine* ArrAppShared::machine = nullptr;

spl::JobStore StoreOf(const std::string& printer, const std::string& user) {
  spl::JobStore s;
  EXPECT_TRUE(spl::SplStorePaths(s, printer.c_str(), printer.size(), user.c_str()));
  return s;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ArrAppShared, ArgumentsThatEndStartUp) {
  for (const char* arg : {"ZV Test Driver,ZV Test", "ZV Test Driver,ZV Test,", ",ZV Test,me", ""}) {
    COrleskApp app;
    EXPECT_EQ(app.StartUp(arg), COrleskApp::Start::Ended) << arg;
    EXPECT_EQ(app.Store(), nullptr) << arg;
  }
}

// Without a UI library (the driver INI names none) start-up ends after the
// store was opened, and gives it back.
TEST(ArrApp, NoUiLibraryEndsAndGivesTheStoreBack) {
  spl::test::Machine bare(zv::spool::PortKind::File, u"FILE2:", u"", u"Bare");
  {
    COrleskApp app;
    EXPECT_EQ(app.StartUp("ZV Test Driver,Bare,me"), COrleskApp::Start::Ended);
  }
  EXPECT_EQ(spl::SplGetStoreArrangerWord(StoreOf("Bare", "me")), 0u);
}

TEST_F(ArrAppShared, OneCopyPerKeyPrinterAndUser) {
  UiMachine& u = *machine;
  COrleskApp first;
  ASSERT_EQ(first.StartUp(u.Arg("me")), COrleskApp::Start::Started);
  {
    COrleskApp second;
    EXPECT_EQ(second.StartUp(u.Arg("me")), COrleskApp::Start::SecondInstance);
    EXPECT_EQ(second.Store(), nullptr);
  }
  // The second copy gave nothing back: word 2 stays.
  EXPECT_EQ(spl::SplGetStoreArrangerWord(*first.Store()), 1u);
  COrleskApp other;
  EXPECT_EQ(other.StartUp(u.Arg("someone")), COrleskApp::Start::Started);
  // A user name that the store makes file-safe gives the same copy.
  COrleskApp same;
  EXPECT_EQ(same.StartUp("ZV Test Driver,ZV Test,some|one"), COrleskApp::Start::Started);
  COrleskApp again;
  EXPECT_EQ(again.StartUp("ZV Test Driver,ZV Test,some/one"), COrleskApp::Start::SecondInstance);
}

TEST_F(ArrAppShared, WordTwoWhileRunningAndTheStoreGivenBack) {
  UiMachine& u = *machine;
  const spl::JobStore s = StoreOf("ZV Test", "me");
  {
    COrleskApp app;
    ASSERT_EQ(app.StartUp(u.Arg()), COrleskApp::Start::Started);
    EXPECT_EQ(spl::SplGetStoreArrangerWord(s), 1u);
    ASSERT_TRUE(spl::SplSetTagReady(s));
    std::ofstream(MapPath(s.jobCombine) / "left.tmp") << "x";
  }
  EXPECT_EQ(spl::SplGetStoreArrangerWord(s), 0u);
  EXPECT_EQ(spl::SplGetStoreWord(s, 0), 0u);
  EXPECT_FALSE(fs::exists(MapPath(s.jobCombine) / "left.tmp"));
  // ZVMI.INI written at the end, in the common work folder.
  EXPECT_EQ(GetPrivateProfileIntA("ZVMI INFO", "VER", 0, (s.commonJobCombine + "\\ZVMI.INI").c_str()), 1u);
}

TEST_F(ArrAppShared, WorkFolderClearedButZvmiIniAndNoLinkFollowed) {
  UiMachine& u = *machine;
  spl::JobStore s;
  ASSERT_TRUE(spl::SplOpenJobStore(s, "ZV Test", 7, "me"));
  const fs::path work = MapPath(s.jobCombine);
  const fs::path outside = fs::path(std::getenv("ZV_ROOT")) / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "keep";
  std::ofstream(work / "ZVMI.INI") << "[ZVMI INFO]\r\nVER=1\r\n";
  std::ofstream(work / "job.emf") << "x";
  fs::create_directories(work / "sub");
  std::ofstream(work / "sub" / "ZVMI.INI") << "x";
  fs::create_directory_symlink(outside, work / "link");
  fs::create_symlink(outside / "keep.txt", work / "filelink");

  COrleskApp app;
  ASSERT_EQ(app.StartUp(u.Arg()), COrleskApp::Start::Started);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(work)) left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"ZVMI.INI"});
  EXPECT_EQ(ReadFile(outside / "keep.txt"), "keep");
}

TEST_F(ArrAppShared, ZvmiIni) {
  UiMachine& u = *machine;
  spl::JobStore s;
  ASSERT_TRUE(spl::SplOpenJobStore(s, "ZV Test", 7, "me"));
  const std::string ini = s.commonJobCombine + "\\ZVMI.INI";
  WCHAR docs[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, docs), S_OK);
  const std::u16string long261(261, u'x'), long260 = u"C:\\" + std::u16string(257, u'y');
  struct Case {
    const char* what;
    std::string file;  // empty: no file
    std::u16string path;
  } cases[] = {
      {"missing", "", docs},
      {"version 2", "[ZVMI INFO]\r\nVER=2\r\nPATH=C:\\old\r\n", docs},
      {"version 1", "[ZVMI INFO]\r\nVER=1\r\nPATH=C:\\archives\r\nDEF_PATH=C:\\d\r\n", u"C:\\archives"},
      {"no PATH", "[ZVMI INFO]\r\nVER=1\r\n", u""},
      {"PATH of 260", "[ZVMI INFO]\r\nVER=1\r\nPATH=" + U16ToMb(long260) + "\r\n", long260},
      {"PATH of 261 refused", "[ZVMI INFO]\r\nVER=1\r\nPATH=" + U16ToMb(long261) + "\r\n", u""},
  };
  for (const Case& c : cases) {
    fs::remove(MapPath(ini));
    if (!c.file.empty()) std::ofstream(MapPath(ini), std::ios::binary) << c.file;
    COrleskApp app;
    ASSERT_EQ(app.StartUp(u.Arg()), COrleskApp::Start::Started) << c.what;
    EXPECT_EQ(app.Ini().version, 1) << c.what;
    EXPECT_EQ(U16ToMb(app.Ini().path), U16ToMb(c.path)) << c.what;
    // The default folder is always the user's documents folder.
    EXPECT_EQ(U16ToMb(app.Ini().defPath), U16ToMb(docs)) << c.what;
    EXPECT_EQ(GetPrivateProfileIntA("ZVMI INFO", "VER", 0, ini.c_str()), 1u) << c.what;
  }
  // The folder a person chose is written back at the end.
  {
    COrleskApp app;
    ASSERT_EQ(app.StartUp(u.Arg()), COrleskApp::Start::Started);
    app.MutableIni().path = u"C:\\chosen";
  }
  char path[300] = {};
  GetPrivateProfileStringA("ZVMI INFO", "PATH", "", path, sizeof path, ini.c_str());
  EXPECT_STREQ(path, "C:\\chosen");
}

TEST(ArrApp, PrinterNameWithExclamationMark) {
  UiMachine u(u"A\"B");
  COrleskApp app;
  ASSERT_EQ(app.StartUp("ZV Test Driver,A!B,me"), COrleskApp::Start::Started);
  EXPECT_EQ(U16ToMb(app.Context().printerName), "A\"B");
  EXPECT_NE(app.Context().printer, nullptr);
  EXPECT_TRUE(app.Context().driverDataFile.ends_with("\\zv.ini")) << app.Context().driverDataFile;
  // The store's names are file-safe.
  EXPECT_EQ(app.Store()->printer, "A,B");
}

TEST_F(ArrAppShared, DeviceCapabilities) {
  UiMachine& u = *machine;
  struct Case {
    const char* language;
    uint32_t flag;
  } cases[] = {{"VKX/PageS", 8}, {"VKX/Page", 0}, {"VKX/PageSX", 0}, {"vkx/pages", 0}};
  for (const Case& c : cases) {
    ::setenv("ZV_UI_STUB_LANGUAGE", c.language, 1);
    COrleskApp app;
    ASSERT_EQ(app.StartUp(u.Arg()), COrleskApp::Start::Started) << c.language;
    EXPECT_EQ(app.GetLanguageFlag(), c.flag) << c.language;
    EXPECT_EQ(app.IsColorDevice(), 1u);
    EXPECT_EQ(app.IsDuplexCapable(), 1u);
    // Supported: A4, A3, B4, B5 (and A5, not one of the four); ready: A4, A3.
    const std::map<uint32_t, std::u16string> papers = {{8, u"A3"}, {9, u"A4"}};
    EXPECT_EQ(app.Context().supportedPaper, papers);
    EXPECT_NE(app.Ui(), nullptr);
    EXPECT_EQ(app.Context().ui, app.Ui());
  }
  ::unsetenv("ZV_UI_STUB_LANGUAGE");
}

TEST_F(ArrAppShared, KeywordAndMakerFolder) {
  UiMachine& u = *machine;
  struct Case {
    const char* tail;
    bool idDisplay;
  } cases[] = {{"", false}, {",Eazfnfdfi", true}, {",EAZFNFDFI", false}, {",Eazfnfdfi ", false}};
  for (const Case& c : cases) {
    COrleskApp app;
    ASSERT_EQ(app.StartUp(u.Arg() + c.tail), COrleskApp::Start::Started) << c.tail;
    EXPECT_EQ(app.Context().idDisplay, c.idDisplay) << c.tail;
    EXPECT_EQ(U16ToMb(app.MakerFolder()), "C:\\ProgramData\\ZAVRO");
  }
}

TEST_F(ArrAppShared, HelpGoesToTheHelpEngine) {
  UiMachine& u = *machine;
  COrleskApp app;
  ASSERT_EQ(app.StartUp(u.Arg()), COrleskApp::Start::Started);
  TakeWindowEvents();
  app.OnHelp();
  app.ShowHelpTopic(u"print", u"copies");
  app.ShowHelpTopic(u"", u"x");
  const std::vector<WindowEvent> e = TakeWindowEvents();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0].style, HH_DISPLAY_TOC);
  EXPECT_EQ(U16ToMb(e[0].text), "C:\\Driver\\zvarrange.chm");
  EXPECT_EQ(e[1].style, HH_DISPLAY_TOPIC);
  EXPECT_EQ(U16ToMb(e[1].text), "C:\\Driver\\zvarrange.chm");
  EXPECT_EQ(U16ToMb(e[1].caption), "/html/print#copies");
  EXPECT_EQ(e[2].style, HH_DISPLAY_TOC);
}

TEST_F(ArrAppShared, ControlFonts) {
  struct Case {
    std::u16string text;
    const char16_t* face;
    int points, width;
  } cases[] = {
      {u"", u"MS Shell Dlg 2", 8, 20},
      {u"Arial,10,30", u"Arial", 10, 30},
      {u",0,0", u",0,0", 8, 20},  // a comma at the start splits nothing
      {u",", u",", 8, 20},
      {u"Arial,,-5", u"Arial", 8, 20},
      {u"Arial,12", u"Arial", 12, 20},
      {u"Arial, 9x,7", u"Arial", 9, 7},
  };
  for (const Case& c : cases) {
    const ControlFont f = ControlFontFromList(SplitDynamicText(c.text));
    EXPECT_EQ(U16ToMb(f.face), U16ToMb(c.face)) << U16ToMb(c.text);
    EXPECT_EQ(f.points, c.points) << U16ToMb(c.text);
    EXPECT_EQ(f.width, c.width) << U16ToMb(c.text);
  }
  // 8 points at 96 dpi: 10.67 pixels, rounded; the face cut to 31.
  EXPECT_EQ(ControlFontHeight(8, 96), -11);
  EXPECT_EQ(ControlFontHeight(9, 96), -12);
  EXPECT_EQ(ControlFontHeight(0x7FFFFFFF, 96), -32767);
  EXPECT_EQ(ControlFontFace({std::u16string(40, u'f'), 8, 20}).size(), 31u);
  // Through the library: a list it does not have gives the defaults.
  UiMachine& u = *machine;
  COrleskApp app;
  ASSERT_EQ(app.StartUp(u.Arg()), COrleskApp::Start::Started);
  const ControlFont none = GetControlFont(*app.Ui(), 32785);
  EXPECT_EQ(U16ToMb(none.face), "MS Shell Dlg 2");
  EXPECT_EQ(none.points, 8);
  EXPECT_EQ(none.width, 20);
  const ControlFont listed = GetControlFont(*app.Ui(), 1000);
  EXPECT_EQ(U16ToMb(listed.face), "MS Shell Dlg 2");
  EXPECT_EQ(listed.width, 9);
}

// The program's icons are loaded once and shared: the same handle each
// time, a whole icon (its picture readable) however often it is asked for,
// and none for an id the program has no icon of.
TEST(ArrProgramIcons, OneSharedIconPerId) {
  for (UINT id : {140u, 144u, 145u}) {
    SCOPED_TRACE(id);
    HICON first = ProgramIcon(id);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ProgramIcon(id), first);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(first, &info));
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
  }
  EXPECT_NE(ProgramIcon(140), ProgramIcon(141));
  EXPECT_EQ(ProgramIcon(9999), nullptr);
}

}  // namespace
}  // namespace zv::arr::test
