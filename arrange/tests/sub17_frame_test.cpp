// The arranger's frame: its style by the desktop's size, the store-name
// property, the status bar and its one status text, the title, tooltips,
// the UI flags and closing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "arrange/app/about_dlg.h"
#include "arrange/app/arranger_app.h"
#include "arrange/app/main_frame.h"
#include "platform/base/strings.h"
#include "platform/window/controls.h"
#include "platform/window/menu.h"
#include "arrange/app/job_list_view.h"
#include "arrange/app/orlesk_doc.h"
#include "platform/gdi/icon.h"
#include "platform/gdi/text.h"
#include "platform/module/resource.h"
#include "platform/window/dialog.h"
#include "platform/window/input.h"
#include "platform/window/statusbar.h"
#include "platform/window/toolbar.h"
#include "platform/window/toplevel.h"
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
  HWND toolbar = frame.ToolBar();
  EXPECT_EQ(Tip(h, toolbar, 10005), u"Text 10005");
  EXPECT_EQ(Tip(h, toolbar, 32775), u"");
  EXPECT_EQ(Tip(h, nullptr, 0), u"");
  app.Context().idDisplay = true;
  EXPECT_EQ(Tip(h, toolbar, 32775), u"CtrlID(StringID) = 32775");
  EXPECT_EQ(Tip(h, nullptr, 1013), u"DialogID = 101  CtrlID = 1013");
  app.Context().idDisplay = false;
}

TEST_F(FrameTest, ToolbarTipsOnHover) {
  CMainFrame frame(app.Context(), app.Store()->storeName);
  ASSERT_TRUE(frame.Create());
  HWND tips = reinterpret_cast<HWND>(SendMessageW(frame.ToolBar(), TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tips, nullptr);
  // A script's hover over a toolbar button: the toolbar asks the frame,
  // which answers with the library's text, or the ids with the id display;
  // the same through the ANSI request.
  auto hover = [&](const char* line) {
    std::vector<InputScript> s;
    std::string error;
    EXPECT_TRUE(ParseInputScripts(line, &s, &error)) << error;
    EXPECT_TRUE(PerformInputStep(frame.Hwnd(), s[0].steps[0])) << line;
    return TooltipShownText(tips);
  };
  app.Context().idDisplay = true;
  EXPECT_EQ(hover("hover 32776\n"), u"CtrlID(StringID) = 32776");
  SendMessageW(frame.ToolBar(), CCM_SETUNICODEFORMAT, FALSE, 0);
  EXPECT_EQ(hover("hover 32775\n"), u"CtrlID(StringID) = 32775");
  // The test library has no texts for the toolbar's commands.
  app.Context().idDisplay = false;
  EXPECT_EQ(hover("hover 32773\n"), u"");
  std::vector<InputScript> s;
  std::string error;
  ASSERT_TRUE(ParseInputScripts("hover 10005\n", &s, &error));
  EXPECT_FALSE(PerformInputStep(frame.Hwnd(), s[0].steps[0])) << "no button of that command";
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

std::u16string ComboText(HWND combo, int i) {
  WCHAR buf[64] = {};
  SendMessageW(combo, CB_GETLBTEXT, WPARAM(i), reinterpret_cast<LPARAM>(buf));
  return buf;
}

RECT ChildRect(HWND child) {
  RECT r{};
  GetWindowRect(child, &r);
  POINT p{r.left, r.top};
  ScreenToClient(GetParent(child), &p);
  return RECT{p.x, p.y, p.x + (r.right - r.left), p.y + (r.bottom - r.top)};
}

// Menu 128 and toolbar 139 of the program's resources; the combo boxes in
// the places of their buttons with the library's fonts and entries; the bars
// and the view laid out; hiding and enabling.
TEST_F(FrameTest, MenuToolbarAndComboBoxes) {
  CMainFrame frame(app.Context(), app.Store()->storeName);
  ASSERT_TRUE(frame.Create());
  HWND h = frame.Hwnd();
  ASSERT_NE(frame.Menu(), nullptr);
  EXPECT_EQ(GetMenu(h), frame.Menu());
  EXPECT_EQ(MenuText(frame.Menu(), 1), u"Text 10077");
  EXPECT_EQ(MenuText(GetSubMenu(frame.Menu(), 0), 4), u"Text 10076");
  EXPECT_EQ(GetMenuItemID(GetSubMenu(frame.Menu(), 1), 1), 57664u);
  HWND tb = frame.ToolBar();
  ASSERT_EQ(GetDlgItem(h, int(kToolbarId)), tb);
  const int order[] = {32773, 32774, 32797, 0,     32775, 32776, 32777, 32778, 0,    32779,
                       32785, 32782, 32786, 32783, 32788, 32784, 32808, 32780, 32781};
  ASSERT_EQ(SendMessageW(tb, TB_BUTTONCOUNT, 0, 0), 19);
  for (int i = 0; i < 19; ++i) {
    TBBUTTON b{};
    ASSERT_TRUE(SendMessageW(tb, TB_GETBUTTON, WPARAM(i), reinterpret_cast<LPARAM>(&b)));
    EXPECT_EQ(b.idCommand, order[i]) << i;
    // The gaps, the combo boxes' places and the resource's separators.
    const bool gap = order[i] == 0 || (order[i] >= 32782 && order[i] <= 32788) || order[i] == 32808;
    EXPECT_EQ((b.fsStyle & TBSTYLE_SEP) != 0, gap) << order[i];
  }
  // The test library's lists: 32782 ",7" (one face, the default width 20),
  // 32783 "1 A4,2 A3" (2 points, width 20), 32784 "9,8,12,13" (8 points,
  // width 12).
  struct Combo {
    UINT id;
    LONG width;
    const char16_t* face;
    LONG height;
    std::vector<std::pair<std::u16string, int>> entries;
  } combos[] = {{32782, 20, u",7", -11, {{u"Text 10031", 0}, {u"Text 10032", 1}, {u"Text 10034", 2}, {u"Text 10033", 3}}},
                {32783, 20, u"1 A4", -3, {{u"Text 10035", 1}, {u"Text 10036", 2}, {u"Text 10037", 4}}},
                {32784, 12, u"9", -11, {{u"A4", 9}, {u"A3", 8}}}};
  for (int i = 0; i < 3; ++i) {
    const Combo& c = combos[i];
    HWND combo = frame.Combo(i);
    ASSERT_EQ(GetDlgItem(tb, int(c.id)), combo) << c.id;
    RECT place{};
    SendMessageW(tb, TB_GETITEMRECT, WPARAM(SendMessageW(tb, TB_COMMANDTOINDEX, c.id, 0)), reinterpret_cast<LPARAM>(&place));
    const RECT r = ChildRect(combo);
    EXPECT_EQ(r.left, place.left) << c.id;
    EXPECT_EQ(r.right - r.left, c.width) << c.id;
    EXPECT_EQ(r.top, 1) << c.id;
    EXPECT_EQ(r.bottom, 151) << c.id;
    LOGFONTW lf{};
    ASSERT_TRUE(GetObjectW(reinterpret_cast<HGDIOBJ>(SendMessageW(combo, WM_GETFONT, 0, 0)), sizeof lf, &lf));
    EXPECT_EQ(std::u16string(lf.lfFaceName), c.face) << c.id;
    EXPECT_EQ(lf.lfHeight, c.height) << c.id;
    EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
    ASSERT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), LRESULT(c.entries.size())) << c.id;
    for (size_t e = 0; e < c.entries.size(); ++e) {
      EXPECT_EQ(ComboText(combo, int(e)), c.entries[e].first) << c.id;
      EXPECT_EQ(SendMessageW(combo, CB_GETITEMDATA, e, 0), c.entries[e].second) << c.id;
    }
  }
  EXPECT_EQ(frame.GetThirdComboData(), -1);
  frame.SelectThirdCombo(8);
  EXPECT_EQ(frame.GetThirdComboData(), 8);
  frame.SelectThirdCombo(13);  // B5 is not ready: no entry
  EXPECT_EQ(frame.GetThirdComboData(), -1);
  frame.SelectSecondCombo(4);
  EXPECT_EQ(frame.GetSecondComboData(), 4);
  // The bars along the bottom, the view between the menu bar and them.
  COrleskDoc doc(app.Context(), nullptr);
  doc.OnNewDocument();
  COrleskView1 view(app.Context(), &doc, &frame, nullptr, nullptr);
  ASSERT_TRUE(view.CreateIn(h));
  frame.RecalcLayout();
  RECT client{};
  GetClientRect(h, &client);
  const RECT bar = ChildRect(frame.StatusBar()), tools = ChildRect(tb), form = ChildRect(view.Hwnd());
  EXPECT_EQ(bar.bottom, client.bottom);
  EXPECT_EQ(tools.bottom, bar.top);
  EXPECT_EQ(tools.right, client.right);
  EXPECT_EQ(form.top, kMenuBarHeight);
  EXPECT_EQ(form.bottom, tools.top);
  EXPECT_EQ(GetDlgCtrlID(view.Hwnd()), int(kViewId));
  // The layout view's items and the combo boxes hidden and shown again.
  frame.ShowLayoutControls(true);
  for (UINT id : {32780u, 32781u, 32808u}) EXPECT_TRUE(SendMessageW(tb, TB_ISBUTTONHIDDEN, id, 0)) << id;
  EXPECT_FALSE(SendMessageW(tb, TB_ISBUTTONHIDDEN, 32773, 0));
  auto shown = [](HWND w) { return (GetWindowLongPtrW(w, GWL_STYLE) & WS_VISIBLE) != 0; };
  EXPECT_FALSE(shown(frame.Combo(1)));
  frame.ShowLayoutControls(false);
  EXPECT_FALSE(SendMessageW(tb, TB_ISBUTTONHIDDEN, 32780, 0));
  EXPECT_TRUE(shown(frame.Combo(1)));
  // Enabling from the flags and the view's answers.
  auto enabled = [&](UINT id) { return SendMessageW(tb, TB_ISBUTTONENABLED, id, 0) != 0; };
  const ToolbarViewAnswers answers{true, false, 2, false};
  frame.UpdateToolbarButtons(0x1 | 0x200 | 0x4000, &answers);
  EXPECT_TRUE(enabled(32773));
  EXPECT_TRUE(enabled(32774) && enabled(32797));
  EXPECT_FALSE(enabled(32775) || enabled(32778));
  EXPECT_TRUE(enabled(32779));
  EXPECT_TRUE(enabled(32780));
  EXPECT_FALSE(enabled(32781));
  EXPECT_FALSE(IsWindowEnabled(frame.Combo(0)));
  EXPECT_FALSE(IsWindowEnabled(frame.Combo(1)));
  EXPECT_TRUE(IsWindowEnabled(frame.Combo(2)));
  frame.UpdateToolbarButtons(0x1 | 0x1000, nullptr);
  EXPECT_FALSE(enabled(32773) || enabled(32774) || enabled(32779));
  EXPECT_TRUE(IsWindowEnabled(frame.Combo(1)));
}

// The whole start-up: the frame shown with its view and the printer's
// name, the running flag; the application's commands; closing clears the
// flag.
TEST_F(FrameTest, InitInstanceShowsTheFrame) {
  COrleskApp whole;
  ASSERT_EQ(whole.InitInstance("ZV Test Driver,ZV Test,other"), COrleskApp::Start::Started);
  CMainFrame* frame = whole.MainFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(IsWindowVisible(frame->Hwnd()));
  EXPECT_EQ(whole.Context().mainWindow, frame->Hwnd());
  EXPECT_EQ(Pane(frame->StatusBar()), u"ZV Test");
  EXPECT_TRUE(whole.IsRunning());
  ASSERT_NE(whole.View(), nullptr);
  EXPECT_EQ(GetParent(whole.View()->Hwnd()), frame->Hwnd());
  EXPECT_EQ(GetDlgItem(frame->Hwnd(), int(kViewId)), whole.View()->Hwnd());
  // About (57664) from the menu: template 100 over the main window.
  InputScript about;
  about.templateId = 100;
  InputStep end;
  end.op = InputStep::End;
  end.value = 1;
  about.steps.push_back(end);
  UINT opened = 0;
  HWND owner = nullptr;
  SetModalDialogObserver([&](HWND dlg, UINT id) {
    opened = id;
    owner = GetParent(dlg);
  });
  SetDialogInput(about);
  SendMessageW(frame->Hwnd(), WM_COMMAND, 57664, 0);
  SetModalDialogObserver(nullptr);
  ClearInput();
  EXPECT_EQ(opened, 100u);
  EXPECT_EQ(owner, frame->Hwnd());
  // The program's version block (its resources, here this program's) as
  // the About box reads it.
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_VERSION);
  ASSERT_NE(res, nullptr);
  std::u16string version, legal;
  ASSERT_TRUE(AboutVersionTexts(u"Version ", LockResource(LoadResource(nullptr, res)), SizeofResource(nullptr, res),
                                &version, &legal));
  EXPECT_EQ(version, u"Version 1.0.0.1");
  EXPECT_EQ(legal, u"Copyright (C) Zavro.");
  // Help (32799) goes to the help engine; Exit (57665) closes.
  TakeWindowEvents();
  SendMessageW(frame->Hwnd(), WM_COMMAND, 32799, 0);
  bool help = false;
  for (const WindowEvent& e : TakeWindowEvents()) help = help || e.kind == WindowEvent::Help;
  EXPECT_TRUE(help);
  HWND h = frame->Hwnd();
  SendMessageW(h, WM_COMMAND, 57665, 0);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(whole.IsRunning());
}

// Another process's close request is the frame's close: a changed combined
// job is asked about (text 10001) first; Cancel keeps the program running,
// No ends it.
TEST_F(FrameTest, ACloseRequestAsksAboutAChangedCombinedJob) {
  COrleskApp whole;
  ASSERT_EQ(whole.InitInstance("ZV Test Driver,ZV Test,closing"), COrleskApp::Start::Started);
  const HWND h = whole.MainFrame()->Hwnd();
  whole.Document()->GetCombinedJob()->SetModified(true);
  auto pump = [] {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  };
  auto questions = [&] {
    int asked = 0;
    for (const WindowEvent& e : TakeWindowEvents())
      asked += e.kind == WindowEvent::MessageBox && e.text == whole.Ui()->GetString(10001);
    return asked;
  };
  EXPECT_FALSE(whole.TakeCloseRequest());  // none made
  TakeWindowEvents();
  for (int answer : {IDCANCEL, IDNO}) {
    QueueBoxAnswer(answer);
    ASSERT_TRUE(RequestWindowClose(h));
    EXPECT_TRUE(whole.TakeCloseRequest());
    pump();
    EXPECT_EQ(questions(), 1) << answer;
    EXPECT_EQ(IsWindow(h) != FALSE, answer == IDCANCEL) << answer;
    EXPECT_EQ(whole.IsRunning(), answer == IDCANCEL) << answer;
  }
  ClearAnswers();
}

// The views' images among the program's resources: bitmaps at their sizes
// with the transparent colour in their corner, icons of 16 and 32 pixels.
TEST(ArrResources, ImagesAtTheirSizes) {
  struct Image {
    UINT id;
    LONG w, h;
  } bitmaps[] = {{132, 32, 16}, {133, 32, 16}, {153, 32, 16}, {134, 32, 16}, {135, 16, 16}, {136, 16, 16},
                 {137, 16, 16}, {154, 16, 16}, {138, 16, 16}, {147, 32, 32}, {148, 32, 32}, {149, 32, 32},
                 {150, 32, 32}, {151, 32, 32}, {152, 32, 32}};
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  for (const Image& b : bitmaps) {
    HBITMAP bm = LoadBitmapW(nullptr, MAKEINTRESOURCEW(b.id));
    ASSERT_NE(bm, nullptr) << b.id;
    BITMAP info{};
    ASSERT_TRUE(GetObjectW(bm, sizeof info, &info)) << b.id;
    EXPECT_EQ(info.bmWidth, b.w) << b.id;
    EXPECT_EQ(info.bmHeight, b.h) << b.id;
    HGDIOBJ old = SelectObject(dc, bm);
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(0xCC, 0x66, 0xCC)) << b.id;
    EXPECT_NE(GetPixel(dc, b.w / 2, b.h / 2), RGB(0xCC, 0x66, 0xCC)) << b.id;
    SelectObject(dc, old);
    DeleteObject(bm);
  }
  DeleteDC(dc);
  for (UINT id = 140; id <= 146; ++id) {
    for (int size : {16, 32}) {
      HICON icon = static_cast<HICON>(LoadImageW(nullptr, MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
      ASSERT_NE(icon, nullptr) << id << " " << size;
      ICONINFO ii{};
      ASSERT_TRUE(GetIconInfo(icon, &ii));
      BITMAP info{};
      GetObjectW(ii.hbmColor, sizeof info, &info);
      EXPECT_EQ(info.bmWidth, size) << id;
      DeleteObject(ii.hbmColor);
      DeleteObject(ii.hbmMask);
      DestroyIcon(icon);
    }
  }
}

}  // namespace
}  // namespace zv::arr::test
