// The arranger's frame: its style by the desktop's size, the store-name
// property, the status bar and its one status text, the title, tooltips,
// the UI flags and closing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "arrange/app/arranger_app.h"
#include "arrange/app/main_frame.h"
#include "platform/base/strings.h"
#include "platform/window/controls.h"
#include "platform/window/menu.h"
#include "platform/window/statusbar.h"
#include "spool/tests/spool_fixture.h"

namespace zv::arr::test {
namespace {

namespace fs = std::filesystem;

TEST(ArrFrame, StyleByTheDesktop) {
  struct Case {
    SIZE desktop;
    bool sizable;
  } cases[] = {{{800, 600}, true}, {{1280, 1024}, false}, {{819, 1024}, true}, {{1280, 699}, true}, {{820, 700}, false}};
  for (const Case& c : cases) {
    const DWORD s = CMainFrame::FrameStyle(c.desktop);
    EXPECT_EQ((s & kSizingBorder) != 0, c.sizable) << c.desktop.cx << "x" << c.desktop.cy;
    EXPECT_EQ((s & kMaximizeBox) != 0, c.sizable) << c.desktop.cx << "x" << c.desktop.cy;
    EXPECT_TRUE(s & WS_BORDER);
  }
}

struct FrameTest : ::testing::Test {
  void SetUp() override {
    fs::copy_file(ZV_TEST_UILIB, m.driverFolder / "uilib.so");
    std::ofstream(m.driverFolder / "zv.ini", std::ios::app) << "UserIFModule=uilib.dll\r\n";
    ASSERT_EQ(app.StartUp("ZV Test Driver,ZV Test,me"), COrleskApp::Start::Started);
    TakeWindowEvents();
  }
  void TearDown() override { SetScreenSize(1920, 1080); }
  std::u16string Pane(HWND bar) {
    WCHAR buf[256] = {};
    SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(buf));
    return buf;
  }
  std::u16string Tip(HWND frame, HWND from, UINT_PTR id) {
    NMTTDISPINFOW w{};
    w.hdr = NMHDR{from, id, TTN_NEEDTEXTW};
    SendMessageW(frame, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&w));
    return w.lpszText ? std::u16string(w.lpszText) : u"(none)";
  }
  spl::test::Machine m;
  COrleskApp app;
};

TEST_F(FrameTest, PropertyStatusTextTitleAndTooltips) {
  SetScreenSize(800, 600);
  CMainFrame frame(app.Context(), app.Store()->storeName);
  ASSERT_TRUE(frame.Create());
  HWND h = frame.Hwnd();
  EXPECT_TRUE(GetWindowLongPtrW(h, GWL_STYLE) & kSizingBorder);
  // The hook finds the frame by the store's name.
  EXPECT_EQ(spl::FindStoreWindow(*app.Store()), h);
  EXPECT_EQ(GetPropW(h, MbToU16(app.Store()->storeName).c_str()), reinterpret_cast<HANDLE>(1));
  EXPECT_EQ(frame.UIFlags(), 0x7FF);
  EXPECT_FALSE(frame.IsCommand32807Enabled());
  frame.SetUIFlags(0x2000);
  EXPECT_TRUE(frame.IsCommand32807Enabled());
  WCHAR title[64] = {};
  GetWindowTextW(h, title, 64);
  EXPECT_EQ(std::u16string(title), u"Text 10000");
  SetWindowTextW(h, u"TEXT 10000");
  frame.UpdateTitle();
  GetWindowTextW(h, title, 64);
  EXPECT_EQ(std::u16string(title), u"TEXT 10000");  // equal but for case: kept
  // Each idle pass puts the title back.
  SetWindowTextW(h, u"something else");
  app.OnIdle(&frame);
  GetWindowTextW(h, title, 64);
  EXPECT_EQ(std::u16string(title), u"Text 10000");
  app.OnIdle(nullptr);
  // The status bar along the bottom; one status text.
  HWND bar = frame.StatusBar();
  ASSERT_EQ(GetDlgItem(h, 59393), bar);
  frame.SetStatusText(nullptr, u"x");
  EXPECT_EQ(Pane(bar), u"-");
  frame.SetStatusText(u"%s", nullptr);
  EXPECT_EQ(Pane(bar), u"-");
  frame.SetStatusText(u"%s", u"ZV Test");
  EXPECT_EQ(Pane(bar), u"ZV Test");
  EXPECT_EQ(frame.StatusText(), u"ZV Test");
  // A menu hover asks for the command's prompt: the status text stays; the
  // previous message id comes back.
  EXPECT_EQ(SendMessageW(h, WM_SETMESSAGESTRING, 57600, 0), 0);
  EXPECT_EQ(Pane(bar), u"ZV Test");
  EXPECT_EQ(SendMessageW(h, WM_SETMESSAGESTRING, 0, 0), 57600);
  // Tooltips: the library's text by control id, or the ids.
  HWND toolbar = CreateWindowExW(0, u"ToolbarWindow32", u"", WS_CHILD | WS_VISIBLE, 0, 0, 400, 24, h,
                                 reinterpret_cast<HMENU>(uintptr_t(kToolbarId)), nullptr, nullptr);
  EXPECT_EQ(Tip(h, toolbar, 10005), u"Text 10005");
  EXPECT_EQ(Tip(h, toolbar, 32775), u"");
  EXPECT_EQ(Tip(h, nullptr, 0), u"");
  app.Context().idDisplay = true;
  EXPECT_EQ(Tip(h, toolbar, 32775), u"CtrlID(StringID) = 32775");
  EXPECT_EQ(Tip(h, nullptr, 1013), u"DialogID = 101  CtrlID = 1013");
  app.Context().idDisplay = false;
}

std::u16string MenuText(HMENU m, int position) {
  WCHAR buf[64] = {};
  GetMenuStringW(m, UINT(position), buf, 64, MF_BYPOSITION);
  return buf;
}

TEST_F(FrameTest, MenuTexts) {
  // Menu 128: File (New, Open, Save, Save as, Exit) and Help (Help, About).
  HMENU top = CreatePopupMenu(), file = CreatePopupMenu(), help = CreatePopupMenu();
  for (UINT id : {57600, 57601, 57603, 57604, 57665}) AppendMenuW(file, MF_STRING, id, u"x");
  for (UINT id : {32799, 57664}) AppendMenuW(help, MF_STRING, id, u"x");
  AppendMenuW(top, MF_POPUP, reinterpret_cast<UINT_PTR>(file), u"&File");
  // Without the second pop-up nothing changes.
  LoadMenuTexts(top, app.Ui());
  EXPECT_EQ(MenuText(top, 0), u"&File");
  AppendMenuW(top, MF_POPUP, reinterpret_cast<UINT_PTR>(help), u"&Help");
  LoadMenuTexts(top, app.Ui());
  EXPECT_EQ(MenuText(top, 0), u"Text 10071");
  EXPECT_EQ(MenuText(top, 1), u"Text 10077");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(MenuText(file, i), MbToU16("Text " + std::to_string(10072 + i)));
  EXPECT_EQ(MenuText(help, 0), u"Text 10078");
  EXPECT_EQ(MenuText(help, 1), u"Text 10079");
  EXPECT_FALSE(SetMenuItemText(help, 7, 10078, app.Ui()));
  for (HMENU m : {file, help, top}) DestroyMenu(m);
}

TEST_F(FrameTest, FixedOnLargeDesktopsAndClosing) {
  SetScreenSize(1280, 1024);
  bool running = true;
  {
    CMainFrame frame(app.Context(), app.Store()->storeName);
    ASSERT_TRUE(frame.Create());
    EXPECT_FALSE(GetWindowLongPtrW(frame.Hwnd(), GWL_STYLE) & (kSizingBorder | kMaximizeBox));
    frame.SetRunningFlag(&running);
    // A document that wants to keep the window keeps it.
    frame.SetCloseQuery([](void*) { return false; }, nullptr);
    SendMessageW(frame.Hwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(frame.Hwnd()));
    EXPECT_TRUE(running);
    // Without changes closing asks nothing.
    frame.SetCloseQuery(nullptr, nullptr);
    HWND h = frame.Hwnd();
    SendMessageW(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_FALSE(running);
    EXPECT_TRUE(TakeWindowEvents().empty());
    EXPECT_EQ(spl::FindStoreWindow(*app.Store()), nullptr);
  }
}

}  // namespace
}  // namespace zv::arr::test
