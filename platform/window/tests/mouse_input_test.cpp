// Mouse input of the input source as a person's hand gives it: clicks reach
// what lies under the point (nothing for a hidden or disabled control, whose
// parent gets the input), drags feed the loops their press starts under the
// capture, across windows, with time passing on the way; ticks; the
// toolbar's tips on hover; the script lines of drags, bands and ticks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/debug_output.h"
#include "platform/window/controls.h"
#include "platform/window/input.h"
#include "platform/window/timer.h"
#include "platform/window/toolbar.h"

namespace {

struct Seen {
  HWND hwnd;
  UINT msg;
  POINT at;   // client coordinates of hwnd
  WPARAM keys;
};
std::vector<Seen> gSeen;
std::vector<std::string> gDebug;
HWND gLoopOwner = nullptr;  // runs a capture loop on its left press

POINT At(LPARAM l) { return POINT{LONG(int16_t(LOWORD(l))), LONG(int16_t(HIWORD(l)))}; }

LRESULT Proc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_MOUSEMOVE || (msg >= WM_LBUTTONDOWN && msg <= WM_RBUTTONDBLCLK) || msg == WM_TIMER)
    gSeen.push_back({h, msg, msg == WM_TIMER ? POINT{} : At(l), w});
  if (msg == WM_COMMAND) gSeen.push_back({h, WM_COMMAND, POINT{LONG(LOWORD(w)), 0}, 0});
  if (msg == WM_LBUTTONDOWN && h == gLoopOwner) {
    // A drag loop as the tree's: capture, a 30 ms timer, pump until the
    // button goes up.
    SetCapture(h);
    SetTimer(h, 9, 30, nullptr);
    MSG m{};
    while (GetCapture() == h && GetMessageW(&m, nullptr, 0, 0)) {
      DispatchMessageW(&m);
      if (m.message == WM_LBUTTONUP) break;
    }
    KillTimer(h, 9);
    ReleaseCapture();
  }
  if (msg == WM_NOTIFY) {
    auto* nm = reinterpret_cast<NMHDR*>(l);
    if (nm->code == TTN_NEEDTEXTW) {
      auto* info = reinterpret_cast<NMTTDISPINFOW*>(l);
      const std::u16string text = u"Tip " + std::u16string(1, char16_t(u'0' + nm->idFrom % 10));
      std::copy(text.begin(), text.end(), info->szText);
      info->szText[text.size()] = 0;
      return 0;
    }
    if (nm->code == TTN_NEEDTEXTA) {
      static char text[] = "Narrow tip";
      reinterpret_cast<NMTTDISPINFOA*>(l)->lpszText = text;
      return 0;
    }
  }
  return DefWindowProcW(h, msg, w, l);
}

void Sink(const char* text, void*) { gDebug.emplace_back(text); }

class MouseInput : public ::testing::Test {
 protected:
  void SetUp() override {
    gSeen.clear();
    gDebug.clear();
    zv::UseFakeWindowClock(true);
    SetDebugOutputSink(Sink, nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = u"ZvMouseInputTest";
    RegisterClassW(&wc);
    top_ = CreateWindowExW(0, u"ZvMouseInputTest", u"", WS_POPUP, 100, 50, 300, 200, nullptr, nullptr, nullptr,
                           nullptr);
    a_ = Child(1, 10, 10, 100, 80, WS_VISIBLE);
    b_ = Child(2, 150, 10, 100, 80, WS_VISIBLE);
  }
  void TearDown() override {
    gLoopOwner = nullptr;
    DestroyWindow(top_);
    UnregisterClassW(u"ZvMouseInputTest", nullptr);
    SetDebugOutputSink(nullptr, nullptr);
    zv::UseFakeWindowClock(false);
  }
  HWND Child(int id, int x, int y, int w, int h, DWORD style, const char16_t* cls = u"ZvMouseInputTest") {
    return CreateWindowExW(0, cls, u"", WS_CHILD | style, x, y, w, h, top_, reinterpret_cast<HMENU>(uintptr_t(id)),
                           nullptr, nullptr);
  }
  bool Play(const std::string& script) {
    std::vector<zv::InputScript> scripts;
    std::string error;
    EXPECT_TRUE(zv::ParseInputScripts(script, &scripts, &error)) << error;
    bool all = true;
    for (const auto& s : scripts)
      for (const auto& step : s.steps) all = zv::PerformInputStep(top_, step) && all;
    return all;
  }
  std::vector<UINT> MessagesOf(HWND h) {
    std::vector<UINT> out;
    for (const Seen& s : gSeen)
      if (s.hwnd == h) out.push_back(s.msg);
    return out;
  }
  HWND top_ = nullptr, a_ = nullptr, b_ = nullptr;
};

TEST_F(MouseInput, AClickGoesToWhatLiesUnderThePoint) {
  // A shown, enabled child gets the press and release at its centre.
  EXPECT_TRUE(Play("click 1\n"));
  ASSERT_EQ(MessagesOf(a_), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ(gSeen[0].at.x, 50);
  EXPECT_EQ(gSeen[0].at.y, 40);
  EXPECT_EQ(gSeen[0].keys, MK_LBUTTON);
  EXPECT_TRUE(gDebug.empty());
  POINT cursor{};
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, 100 + 10 + 50);  // the cursor moved to the click
  // A disabled child gets nothing: its parent gets the input, in its own
  // client coordinates, and the line tells it.
  gSeen.clear();
  EnableWindow(a_, FALSE);
  EXPECT_TRUE(Play("\n\nclick 1\n"));
  EXPECT_TRUE(MessagesOf(a_).empty());
  ASSERT_EQ(MessagesOf(top_), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP}));
  EXPECT_EQ(gSeen[0].at.x, 60);
  ASSERT_EQ(gDebug.size(), 1u);
  EXPECT_EQ(gDebug[0], "input: line 3: click on control 1, which is disabled: it gets nothing\n");
  // A hidden child gets nothing: what lies below it does (here a sibling
  // made after it, so below it in the z-order).
  gSeen.clear();
  gDebug.clear();
  EnableWindow(a_, TRUE);
  HWND under = Child(3, 10, 10, 100, 80, WS_VISIBLE);
  ShowWindow(a_, SW_HIDE);
  EXPECT_TRUE(Play("rightclick 1\nhover 1\n"));
  EXPECT_TRUE(MessagesOf(a_).empty());
  EXPECT_EQ(MessagesOf(under), (std::vector<UINT>{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_MOUSEMOVE}));
  ASSERT_EQ(gDebug.size(), 2u);
  EXPECT_EQ(gDebug[1], "input: line 2: hover on control 1, which is hidden: it gets nothing\n");
  // A group box lets the click through to the control below it.
  gSeen.clear();
  HWND group = CreateWindowExW(0, u"Button", u"Group", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 140, 0, 120, 100, top_,
                               reinterpret_cast<HMENU>(uintptr_t(4)), nullptr, nullptr);
  ASSERT_NE(group, nullptr);
  POINT centre{200, 50};
  ClientToScreen(top_, &centre);
  EXPECT_EQ(zv::MouseTargetAt(top_, centre), b_);
  EXPECT_EQ(WindowFromPoint(centre), nullptr) << "the top window itself is not shown";
  ShowWindow(top_, SW_SHOW);
  EXPECT_EQ(WindowFromPoint(centre), b_);
  // A window owned by the top window lies above it; input queued for a
  // window that is gone when it is taken is dropped.
  HWND owned = CreateWindowExW(0, u"ZvMouseInputTest", u"", WS_POPUP | WS_VISIBLE, centre.x - 5, centre.y - 5, 10, 10,
                               top_, nullptr, nullptr, nullptr);
  EXPECT_EQ(WindowFromPoint(centre), owned);
  zv::PostMouseInput(owned, WM_LBUTTONDOWN, MK_LBUTTON, centre);
  DestroyWindow(owned);
  MSG m{};
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(WindowFromPoint(centre), b_);
}

TEST_F(MouseInput, ADoubleClickIsTwoPressesTheSecondTheDoubleClickMessage) {
  // At a point of the control's client area, held keys in every message.
  EXPECT_TRUE(Play("hold Shift\ndblclick 1 7,9\n"));
  ASSERT_EQ(MessagesOf(a_), (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
  for (const Seen& s : gSeen) {
    EXPECT_EQ(s.at.x, 7);
    EXPECT_EQ(s.at.y, 9);
  }
  EXPECT_EQ(gSeen[2].keys, MK_LBUTTON | MK_SHIFT);
  EXPECT_EQ(gSeen[3].keys, WPARAM(MK_SHIFT));
  // Without a point at the centre; the right button's; a point outside the
  // control goes to what lies there (b, 150 to the right of a).
  gSeen.clear();
  EXPECT_TRUE(Play("rdblclick 2\ndblclick 1 155,20\n"));
  ASSERT_EQ(MessagesOf(b_), (std::vector<UINT>{WM_RBUTTONDOWN, WM_RBUTTONUP, WM_RBUTTONDBLCLK, WM_RBUTTONUP,
                                                WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
  EXPECT_EQ(gSeen[0].at.x, 50);
  EXPECT_EQ(gSeen[2].keys, WPARAM(MK_RBUTTON));
  EXPECT_EQ(gSeen[4].at.x, 15);
  // A disabled control's parent gets it, and the line tells it.
  gSeen.clear();
  EnableWindow(a_, FALSE);
  EXPECT_TRUE(Play("dblclick 1\n"));
  EXPECT_EQ(MessagesOf(top_).size(), 4u);
  ASSERT_EQ(gDebug.size(), 1u);
  EXPECT_EQ(gDebug[0], "input: line 1: double click on control 1, which is disabled: it gets nothing\n");
  // A control the window does not have plays nothing.
  gSeen.clear();
  EXPECT_FALSE(Play("dblclick 7\n"));
  EXPECT_TRUE(gSeen.empty());
}

TEST_F(MouseInput, ADragFeedsTheLoopItsPressStartsUnderTheCapture) {
  gLoopOwner = a_;
  // Press in a, a move into b, 70 ms held there, the release in b: the loop
  // of a takes them all, in a's coordinates, with its timer firing twice.
  EXPECT_TRUE(Play("hold Ctrl\ndrag 1 5,6 2 10,20 wait 70\n"));
  EXPECT_TRUE(MessagesOf(b_).empty());
  ASSERT_EQ(MessagesOf(a_), (std::vector<UINT>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_TIMER, WM_TIMER, WM_LBUTTONUP}));
  EXPECT_EQ(gSeen[0].keys, MK_LBUTTON | MK_CONTROL);
  EXPECT_EQ(gSeen[1].at.x, 150);  // b's (10, 20) in a's client area
  EXPECT_EQ(gSeen[1].at.y, 20);
  EXPECT_EQ(gSeen[4].keys, WPARAM(MK_CONTROL));
  EXPECT_EQ(GetCapture(), nullptr);
  // Without a capture each message goes where its point lies; the right
  // button's drag.
  gSeen.clear();
  gLoopOwner = nullptr;
  EXPECT_TRUE(Play("rightdrag 1 5,6 2 10,20\n"));
  EXPECT_EQ(MessagesOf(a_), (std::vector<UINT>{WM_RBUTTONDOWN}));
  EXPECT_EQ(MessagesOf(b_), (std::vector<UINT>{WM_MOUSEMOVE, WM_RBUTTONUP}));
  EXPECT_EQ(gSeen[1].keys, MK_RBUTTON);
  // A band: press, a move to a point outside the control, held there.
  gSeen.clear();
  gLoopOwner = b_;
  EXPECT_TRUE(Play("band 2 50,40 50,120 100\n"));
  ASSERT_EQ(MessagesOf(b_),
            (std::vector<UINT>{WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_TIMER, WM_TIMER, WM_TIMER, WM_LBUTTONUP}));
  EXPECT_EQ(gSeen[1].at.y, 120);
  // A drag naming a control the window does not have plays nothing.
  gSeen.clear();
  EXPECT_FALSE(Play("drag 1 5,5 7 1,1\n"));
  EXPECT_TRUE(gSeen.empty());
}

TEST_F(MouseInput, ATickFiresTheTimersThatCameDue) {
  SetTimer(a_, 5, 50, nullptr);
  EXPECT_TRUE(Play("tick 120\n"));
  EXPECT_EQ(MessagesOf(a_), (std::vector<UINT>{WM_TIMER, WM_TIMER}));  // at 50 and 100
  EXPECT_EQ(zv::WindowClockMs(), 120u);
  // On the steady clock a tick moves the window clock on as much.
  zv::UseFakeWindowClock(false);
  const uint64_t before = zv::WindowClockMs();
  EXPECT_TRUE(Play("tick 5000\n"));
  EXPECT_GE(zv::WindowClockMs(), before + 5000);
  KillTimer(a_, 5);
}

TEST_F(MouseInput, ToolbarButtonsAskTheirParentForTips) {
  ShowWindow(a_, SW_HIDE);
  ShowWindow(b_, SW_HIDE);
  HWND bar = CreateWindowExW(0, u"ToolbarWindow32", u"", WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS, 0, 0, 0, 0, top_,
                             reinterpret_cast<HMENU>(uintptr_t(59392)), nullptr, nullptr);
  TBBUTTON buttons[3]{};
  buttons[0].idCommand = 32773;
  buttons[0].fsState = TBSTATE_ENABLED;
  buttons[1].fsStyle = TBSTYLE_SEP;
  buttons[2].idCommand = 32775;
  SendMessageW(bar, TB_ADDBUTTONSW, 3, reinterpret_cast<LPARAM>(buttons));
  // The bar keeps its tooltip control when a later style leaves it out.
  SendMessageW(bar, TB_SETSTYLE, 0, 0);
  HWND tips = reinterpret_cast<HWND>(SendMessageW(bar, TB_GETTOOLTIPS, 0, 0));
  ASSERT_NE(tips, nullptr);
  // Hovering a button, disabled or not, shows its parent's answer.
  EXPECT_TRUE(Play("hover 32775\n"));
  EXPECT_EQ(zv::TooltipShownText(tips), u"Tip 5");
  EXPECT_TRUE(Play("hover 32773\n"));
  EXPECT_EQ(zv::TooltipShownText(tips), u"Tip 3");
  // The ANSI request after the bar is told to use it.
  SendMessageW(bar, CCM_SETUNICODEFORMAT, FALSE, 0);
  EXPECT_TRUE(Play("hover 32775\n"));
  EXPECT_EQ(zv::TooltipShownText(tips), u"Narrow tip");
  // Off the buttons nothing is shown.
  RECT sep{};
  SendMessageW(bar, TB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&sep));
  EXPECT_TRUE(Play("drag 59392 " + std::to_string(sep.left + 2) + ",5 " + std::to_string(sep.left + 3) + ",5\n"));
  EXPECT_EQ(zv::TooltipShownText(tips), u"");
  // A click on an enabled button by its command is a real press and release.
  gSeen.clear();
  EXPECT_TRUE(Play("click 32773\nclick 32775\n"));
  ASSERT_EQ(MessagesOf(top_), (std::vector<UINT>{WM_COMMAND}));
  EXPECT_EQ(gSeen[0].at.x, 32773);
  // A bar without the style has no tooltip control.
  HWND plain = CreateWindowExW(0, u"ToolbarWindow32", u"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, top_, nullptr, nullptr,
                               nullptr);
  EXPECT_EQ(SendMessageW(plain, TB_GETTOOLTIPS, 0, 0), 0);
}

TEST_F(MouseInput, BadDragBandTickAndDoubleClickLinesNameTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"drag 1 5,5\n", "line 1: 'drag' needs a control and at least two points"},
      {"drag\n", "line 1: 'drag' needs a control id"},
      {"drag 1 wait 5 5,5 6,6\n", "line 1: 'wait' needs a point before it and milliseconds (0 to 600000) after it"},
      {"drag 1 5,5 wait\n", "line 1: 'wait' needs a point before it and milliseconds (0 to 600000) after it"},
      {"drag 1 5,5 2\n", "line 1: 'drag' needs a point after control 2"},
      {"drag 1 5,5 wait 400000 wait 200001 6,6\n",
       "line 1: 'wait' needs a point before it and milliseconds (0 to 600000) after it"},
      {"drag 1 5,5 2 3 4,4\n", "line 1: '3' is neither a point X,Y nor a control id"},
      {"# a comment\ndrag 1 5;5 6,6\n", "line 2: '5;5' is neither a point X,Y nor a control id"},
      {"rightdrag 1 5,x 6,6\n", "line 1: '5,x' is not a point X,Y"},
      {"drag 1 5,5 40000,6\n", "line 1: '40000,6' is not a point X,Y"},
      {"band 1 5,5\n", "line 1: 'band' needs a control and two points"},
      {"band 1 5,5 6,6 7,7\n", "line 1: 'band' needs a control and two points"},
      {"band 1 5,5 6,6 -1\n", "line 1: '-1' is not the band's milliseconds (0 to 600000) after its two points"},
      {"band 1 5,5 6,6 75 more\n", "line 1: unexpected 'more'"},
      {"tick\n", "line 1: 'tick' needs milliseconds (1 to 600000)"},
      {"tick 0\n", "line 1: 'tick' needs milliseconds (1 to 600000)"},
      {"tick 5 6\n", "line 1: unexpected '6'"},
      {"dblclick\n", "line 1: 'dblclick' needs a control id"},
      {"dblclick 1 5\n", "line 1: '5' is not a point X,Y"},
      {"rdblclick 1 5,70000\n", "line 1: '5,70000' is not a point X,Y"},
      {"dblclick 1 5,5 6,6\n", "line 1: unexpected '6,6'"},
  };
  for (const auto& c : cases) {
    std::vector<zv::InputScript> s;
    std::string error;
    EXPECT_FALSE(zv::ParseInputScripts(c.text, &s, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
  std::vector<zv::InputScript> s;
  std::string error;
  ASSERT_TRUE(zv::ParseInputScripts("drag 1 5,-5 wait 20 2 6,6 wait 0 7,7\nband 1 1,1 2,2\ntick 75\n", &s, &error))
      << error;
  ASSERT_EQ(s[0].steps.size(), 3u);
  const auto& path = s[0].steps[0].path;
  ASSERT_EQ(path.size(), 3u);
  EXPECT_EQ(path[0].control, 1);
  EXPECT_EQ(path[0].at.y, -5);
  EXPECT_EQ(path[0].waitMs, 20);
  EXPECT_EQ(path[1].control, 2);
  EXPECT_EQ(path[2].control, 2);
  EXPECT_EQ(s[0].steps[1].op, zv::InputStep::Band);
  EXPECT_EQ(s[0].steps[2].value, 75);
}

}  // namespace
