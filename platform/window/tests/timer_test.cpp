// Window timers on the fake clock, clock steps inside a message loop, and
// the mouse capture.
#include <gtest/gtest.h>

#include <vector>

#include "platform/window/timer.h"
#include "platform/window/window.h"

namespace timer_test {

// Drives window timers and the mouse capture and checks them by the messages that come out.
// FakeClock puts the window clock on fake time for its scope and back on real time after it; the
// tests that use it declare it before they make a window or a timer. They then move time with
// AdvanceWindowClock, or queue steps with PostClockStep, and read the outcome through PeekMessageW
// and GetMessageW. The capture test records WM_CAPTURECHANGED in a shared list through its own
// window procedure.
struct FakeClock {
  FakeClock() { zv::UseFakeWindowClock(true); }
  ~FakeClock() { zv::UseFakeWindowClock(false); }
};

TEST(WindowTimer, DueOnTheFakeClockOnceAPass) {
  FakeClock clock;
  HWND w = zv::CreateTestWindow(nullptr, 10, 10, 0);
  EXPECT_EQ(SetTimer(w, 1, 75, nullptr), 1u);
  // A timer without a window is refused here with 0; the Win32 call would make one and return a
  // new id.
  EXPECT_EQ(SetTimer(nullptr, 1, 75, nullptr), 0u);
  MSG m{};
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  // One millisecond short of the period; the next step reaches exactly 75, so the bound is
  // inclusive.
  zv::AdvanceWindowClock(74);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  zv::AdvanceWindowClock(1);
  // A look without taking leaves the tick for the next taker.
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.hwnd, w);
  EXPECT_EQ(m.wParam, 1u);
  // Three periods later it fires once.
  zv::AdvanceWindowClock(225);
  EXPECT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  // A posted message comes before a due timer.
  zv::AdvanceWindowClock(75);
  PostMessageW(w, WM_USER, 0, 0);
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_TRUE(GetMessageW(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_TRUE(KillTimer(w, 1));
  EXPECT_FALSE(KillTimer(w, 1));
  zv::AdvanceWindowClock(1000);
  EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
  // Destroying the window drops its timers.
  SetTimer(w, 2, 10, nullptr);
  EXPECT_EQ(zv::WindowTimerCount(w), 1u);
  DestroyWindow(w);
  // The count is asked with a handle already destroyed and has to answer 0.
  EXPECT_EQ(zv::WindowTimerCount(w), 0u);
}

TEST(WindowTimer, ClockStepsInTheQueueGiveTicksInPlace) {
  FakeClock clock;
  HWND w = zv::CreateTestWindow(nullptr, 10, 10, 0);
  SetTimer(w, 1, 75, nullptr);
  // As a modal loop sees them: a move, 75 ms (a tick), 50 ms (none), 25 ms
  // (a tick), the release.
  PostMessageW(w, WM_MOUSEMOVE, 0, 0);
  // The clock moves as the loop reaches each step, not when it is posted: 75 gives a tick, 125
  // none, 150 the second. The steps themselves do not come out as messages.
  zv::PostClockStep(w, 75);
  zv::PostClockStep(w, 50);
  zv::PostClockStep(w, 25);
  PostMessageW(w, WM_LBUTTONUP, 0, 0);
  std::vector<UINT> seen;
  MSG m{};
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) seen.push_back(m.message);
  EXPECT_EQ(seen, (std::vector<UINT>{WM_MOUSEMOVE, WM_TIMER, WM_TIMER, WM_LBUTTONUP}));
  // 75 + 50 + 25, which holds only if the fake clock starts from 0 when switched on, whatever an
  // earlier test added.
  EXPECT_EQ(zv::WindowClockMs(), 150u);
  DestroyWindow(w);
}

TEST(WindowTimer, RealClockWaits) {
  HWND w = zv::CreateTestWindow(nullptr, 10, 10, 0);
  SetTimer(w, 7, 10, nullptr);
  MSG m{};
  // With no FakeClock, GetMessageW has to wait for real time to pass; a timer that never came due
  // would hang the test, not fail it.
  ASSERT_TRUE(GetMessageW(&m, w, 0, 0));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 7u);
  DestroyWindow(w);
}

std::vector<std::pair<HWND, LPARAM>> gCaptureChanges;
LRESULT CaptureProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_CAPTURECHANGED) gCaptureChanges.emplace_back(h, lParam);
  return DefWindowProcW(h, msg, wParam, lParam);
}

TEST(WindowCapture, ChangesAreSent) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CaptureProc;
  wc.lpszClassName = u"ZvCaptureTest";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND a = CreateWindowExW(0, u"ZvCaptureTest", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  HWND b = CreateWindowExW(0, u"ZvCaptureTest", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(SetCapture(a), nullptr);
  EXPECT_EQ(GetCapture(), a);
  EXPECT_EQ(SetCapture(b), a);
  EXPECT_TRUE(ReleaseCapture());
  EXPECT_EQ(GetCapture(), nullptr);
  // Two, not three: the first SetCapture took the capture from no window, so nobody was told.
  ASSERT_EQ(gCaptureChanges.size(), 2u);
  EXPECT_EQ(gCaptureChanges[0], std::make_pair(a, reinterpret_cast<LPARAM>(b)));
  EXPECT_EQ(gCaptureChanges[1], std::make_pair(b, LPARAM(0)));
  SetCapture(a);
  DestroyWindow(a);
  EXPECT_EQ(GetCapture(), nullptr);
  DestroyWindow(b);
  UnregisterClassW(u"ZvCaptureTest", nullptr);
}

}  // namespace timer_test
