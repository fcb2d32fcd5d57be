// The progress window in the status bar's pane: its place, the pane's
// caption while it shows, the text given back.
#include <gtest/gtest.h>

#include <string>

#include "arrange/app/progress_bar.h"
#include "platform/window/progress.h"
#include "platform/window/statusbar.h"

namespace zv::arr::test {
namespace {

struct Frame {
  explicit Frame(int width = 400) {
    main = CreateTestWindow(nullptr, width, 300, 0);
    bar = CreateWindowExW(0, u"msctls_statusbar32", u"", WS_CHILD | WS_VISIBLE | CCS_BOTTOM, 0, 0, 0, 0, main,
                          reinterpret_cast<HMENU>(uintptr_t(kStatusBarId)), nullptr, nullptr);
    SendMessageW(bar, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(u"ZV Test"));
  }
  ~Frame() { DestroyWindow(main); }
  std::u16string Pane() const {
    WCHAR buf[512] = {};
    SendMessageW(bar, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(buf));
    return buf;
  }
  HWND main = nullptr, bar = nullptr;
};

TEST(ArrProgress, PlaceInThePane) {
  Frame f;
  ASSERT_EQ(GetMainStatusBar(f.main), f.bar);
  {
    // An empty caption: from the pane's left edge, 18 % of 400 wide; the pane
    // 20 high from 2 below the bar's top, the control 16 high 2 below that.
    CProgressBar p(f.main, u"", 10);
    ASSERT_NE(p.Window(), nullptr);
    EXPECT_EQ(GetParent(p.Window()), f.bar);
    EXPECT_EQ(GetDlgCtrlID(p.Window()), 1);
    const RECT r = p.Rect();
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right - r.left, 72);
    EXPECT_EQ(r.top, 4);
    EXPECT_EQ(r.bottom - r.top, 16);
    EXPECT_EQ(f.Pane(), u"");
    PBRANGE range{};
    SendMessageW(p.Window(), PBM_GETRANGE, 0, reinterpret_cast<LPARAM>(&range));
    EXPECT_EQ(range.iHigh, 10);
    p.StepIt();
    p.StepIt();
    EXPECT_EQ(SendMessageW(p.Window(), PBM_GETPOS, 0, 0), 2);
    // No caption shows a single blank.
    p.SetText(nullptr);
    EXPECT_EQ(f.Pane(), u" ");
    EXPECT_GT(p.Rect().left, 0);
    // A caption: the control starts right of it and four blanks.
    p.SetText(u"Printing");
    RECT moved{};
    GetWindowRect(p.Window(), &moved);
    const LONG left = p.Rect().left;
    EXPECT_GT(left, 8);
    EXPECT_EQ(p.Rect().right - left, (400 - left) - 82 * (400 - left) / 100);
    EXPECT_EQ(f.Pane(), u"Printing");
    // A caption wider than the pane leaves no width.
    p.SetText(std::u16string(300, u'W'));
    EXPECT_EQ(p.Rect().right, p.Rect().left);
    // Hidden, a step shows it again.
    ShowWindow(p.Window(), SW_HIDE);
    p.Step();
    EXPECT_TRUE(IsWindowVisible(p.Window()));
  }
  // The pane's text from before.
  EXPECT_EQ(f.Pane(), u"ZV Test");
}

TEST(ArrProgress, FollowsTheBarOnEraseAndWorksAsIProgress) {
  Frame f;
  CProgressBar bar(f.main, u"", 100);
  IProgress& p = bar;
  p.SetRange(0, 4);
  p.Step();
  p.SetPosition(3);
  EXPECT_EQ(SendMessageW(bar.Window(), PBM_GETPOS, 0, 0), 3);
  EXPECT_EQ(SendMessageW(bar.Window(), PBM_GETRANGE, FALSE, 0), 4);
  p.SetText(u"");
  MoveWindow(f.main, 0, 0, 600, 300, TRUE);
  SendMessageW(f.bar, WM_SIZE, 0, 0);
  EXPECT_EQ(bar.Rect().right, 72);
  SendMessageW(bar.Window(), WM_ERASEBKGND, 0, 0);
  EXPECT_EQ(bar.Rect().right, 108);
}

TEST(ArrProgress, WithoutStatusBarNothingIsMade) {
  HWND main = CreateTestWindow(nullptr, 100, 100, 0);
  for (HWND w : {main, static_cast<HWND>(nullptr)}) {
    CProgressBar p(w, u"x", 5);
    EXPECT_EQ(p.Window(), nullptr);
    p.StepIt();
    p.SetText(u"y");
    p.SetPosition(2);
  }
  DestroyWindow(main);
}

}  // namespace
}  // namespace zv::arr::test
