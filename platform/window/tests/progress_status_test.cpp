// The progress control's range, position and steps; the status bar's parts,
// texts and place along its parent.
#include <gtest/gtest.h>

#include <string>

#include "platform/window/progress.h"
#include "platform/window/statusbar.h"
#include "platform/window/window.h"

namespace progress_status_test {

// The child has id 1 and starts at the parent's origin. It belongs to the parent's window tree, so
// the tests destroy only the top window.
HWND Child(HWND parent, const char16_t* cls, DWORD style, int w, int h) {
  return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 0, 0, w, h, parent,
                         reinterpret_cast<HMENU>(uintptr_t(1)), nullptr, nullptr);
}

TEST(Progress, RangeStepsAndWrap) {
  HWND top = zv::CreateTestWindow(nullptr, 200, 50, 0);
  HWND p = Child(top, u"msctls_progress32", 0, 100, 10);
  ASSERT_NE(p, nullptr);
  // The defaults: 0 to 100, step 10.
  EXPECT_EQ(SendMessageW(p, PBM_SETRANGE, 0, MAKELPARAM(0, 5)), MAKELPARAM(0, 100));
  // PBM_SETSTEP answers the step it replaces, which is how the default of 10 shows.
  EXPECT_EQ(SendMessageW(p, PBM_SETSTEP, 2, 0), 10);
  PBRANGE r{};
  EXPECT_EQ(SendMessageW(p, PBM_GETRANGE, FALSE, reinterpret_cast<LPARAM>(&r)), 5);
  // The flag picks which bound is returned, TRUE the lower and FALSE the upper. The structure is
  // optional.
  EXPECT_EQ(SendMessageW(p, PBM_GETRANGE, TRUE, 0), 0);
  EXPECT_EQ(r.iLow, 0);
  EXPECT_EQ(r.iHigh, 5);
  // Steps of 2 in 0..5: 2, 4, then past 5 it starts over (6 -> 1).
  struct Step {
    UINT msg;
    WPARAM w;
    // What the message itself returns: the position before it took effect.
    LRESULT previous;
    int after;
  } steps[] = {{PBM_STEPIT, 0, 0, 2}, {PBM_STEPIT, 0, 2, 4}, {PBM_STEPIT, 0, 4, 1},
               {PBM_SETPOS, 9, 1, 5},  {PBM_SETPOS, WPARAM(-3), 5, 0}, {PBM_DELTAPOS, 3, 0, 3}};
  // The order of the rows matters, since each starts from the position the last one left. Setting
  // a position clamps where stepping wraps: 9 becomes 5. The -3 travels in an unsigned WPARAM and
  // must be read back as signed, or it would clamp to 5 instead of 0.
  for (const Step& s : steps) {
    EXPECT_EQ(SendMessageW(p, s.msg, s.w, 0), s.previous) << s.msg;
    EXPECT_EQ(SendMessageW(p, PBM_GETPOS, 0, 0), s.after) << s.msg;
  }
  // A range of 16-bit bounds in PBM_SETRANGE, 32-bit in PBM_SETRANGE32.
  SendMessageW(p, PBM_SETRANGE32, 10, 70000);
  EXPECT_EQ(SendMessageW(p, PBM_GETRANGE, FALSE, 0), 70000);
  // The position was 3, below the new lower bound, so the range change pulls it up to 10.
  EXPECT_EQ(SendMessageW(p, PBM_GETPOS, 0, 0), 10);
  // An empty range keeps the position at its lower bound.
  SendMessageW(p, PBM_SETRANGE, 0, MAKELPARAM(3, 3));
  // The step is still 2, so this would reach 5 in a range with no width to wrap in.
  SendMessageW(p, PBM_STEPIT, 0, 0);
  EXPECT_EQ(SendMessageW(p, PBM_GETPOS, 0, 0), 3);
  DestroyWindow(top);
}

TEST(StatusBar, PartsTextsAndPlace) {
  HWND top = zv::CreateTestWindow(nullptr, 400, 300, 0);
  HWND sb = Child(top, u"msctls_statusbar32", CCS_BOTTOM, 10, 10);
  ASSERT_NE(sb, nullptr);
  RECT r{};
  GetWindowRect(sb, &r);
  RECT tr{};
  GetWindowRect(top, &tr);
  // Window rectangles are in screen coordinates, so the parent's top is subtracted. The 10 by 10
  // asked for at creation gives way to the parent's width and the bar's own height.
  EXPECT_EQ(r.bottom - tr.top, 300);
  EXPECT_EQ(r.bottom - r.top, kStatusBarHeight);
  EXPECT_EQ(r.right - r.left, 400);
  // One part across the bar, 20 high from 2 below its top.
  ASSERT_TRUE(SendMessageW(sb, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&r)));
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.right, 400);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.bottom, 22);
  EXPECT_FALSE(SendMessageW(sb, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&r)));
  // Right edges of the parts; -1 runs the last one to the bar's end, here 250 to 400.
  const int edges[] = {100, 250, -1};
  ASSERT_TRUE(SendMessageW(sb, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges)));
  int back[3] = {};
  EXPECT_EQ(SendMessageW(sb, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(back)), 3);
  EXPECT_EQ(back[1], 250);
  ASSERT_TRUE(SendMessageW(sb, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&r)));
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right, 250);
  ASSERT_TRUE(SendMessageW(sb, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&r)));
  EXPECT_EQ(r.left, 250);
  EXPECT_EQ(r.right, 400);
  EXPECT_TRUE(SendMessageW(sb, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(u"middle")));
  // Three parts make 2 the last valid index.
  EXPECT_FALSE(SendMessageW(sb, SB_SETTEXTW, 3, reinterpret_cast<LPARAM>(u"none")));
  WCHAR buf[32] = {};
  // The low word is the length and the high word the drawing type, so a plain 6 also means type 0.
  EXPECT_EQ(SendMessageW(sb, SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(buf)), 6);
  EXPECT_EQ(std::u16string(buf), u"middle");
  EXPECT_EQ(SendMessageW(sb, SB_GETTEXTLENGTHW, 0, 0), 0);
  // The bar follows its parent's size.
  MoveWindow(top, 0, 0, 500, 200, TRUE);
  // The message carries zeros, so the new width and place must come from the parent itself.
  SendMessageW(sb, WM_SIZE, 0, 0);
  GetWindowRect(sb, &r);
  GetWindowRect(top, &tr);
  EXPECT_EQ(r.right - r.left, 500);
  EXPECT_EQ(r.bottom - tr.top, 200);
  DestroyWindow(top);
}

}  // namespace progress_status_test
