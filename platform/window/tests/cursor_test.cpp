// Cursors: the standard ones by id, the shown one, the arrow again when
// mouse input is taken without a capture (kept under one), and the wait and
// "no" cursors drawn over a rendered window at the cursor position.
#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "platform/window/cursor.h"
#include "platform/window/render.h"
#include "platform/window/timer.h"

namespace {

// A grey that differs from the black and white the cursors are drawn in, so a pixel tells whether
// one covers it.
constexpr COLORREF kGround = RGB(200, 200, 200);

LRESULT GroundProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_PAINT) {
    HDC dc = GetDC(h);
    RECT r{};
    GetClientRect(h, &r);
    HBRUSH b = CreateSolidBrush(kGround);
    FillRect(dc, &r, b);
    DeleteObject(b);
    ReleaseDC(h, dc);
    return 0;
  }
  return DefWindowProcW(h, msg, w, l);
}

class Cursor : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW wc{};
    wc.lpfnWndProc = GroundProc;
    wc.lpszClassName = u"ZvCursorTest";
    RegisterClassW(&wc);
    // A borderless popup at (100, 50), so client coordinates are screen coordinates less that
    // corner.
    top_ = CreateWindowExW(0, u"ZvCursorTest", u"", WS_POPUP | WS_VISIBLE, 100, 50, 60, 50, nullptr, nullptr,
                           nullptr, nullptr);
    // The shown cursor outlives a window, so it is reset before and after each test.
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  }
  void TearDown() override {
    ReleaseCapture();
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    DestroyWindow(top_);
    UnregisterClassW(u"ZvCursorTest", nullptr);
  }
  // One mouse move at the screen point, taken by a message loop.
  void Move(POINT screen) {
    // The arrow comes back when the input is taken, not when it is posted, so the queue is emptied
    // here.
    zv::PostMouseInput(top_, WM_MOUSEMOVE, 0, screen);
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
  }
  // Renders again on each call, so a cursor set or moved since the last one is seen.
  COLORREF Pixel(int x, int y) {
    EXPECT_TRUE(zv::RenderWindow(top_));
    HDC dc = zv::CreateSurfaceDC(zv::WindowSurface(top_));
    const COLORREF c = GetPixel(dc, x, y);
    DeleteDC(dc);
    return c;
  }
  HWND top_ = nullptr;
};

TEST_F(Cursor, StandardCursorsByIdAndTheShownOne) {
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW), no = LoadCursorW(nullptr, IDC_NO),
                wait = LoadCursorW(nullptr, IDC_WAIT);
  EXPECT_EQ(zv::CursorId(arrow), 32512);
  EXPECT_EQ(zv::CursorId(wait), 32514);
  EXPECT_EQ(zv::CursorId(no), 32648);
  EXPECT_EQ(LoadCursorW(nullptr, IDC_ARROW), arrow) << "one handle per shape";
  EXPECT_EQ(LoadCursorW(nullptr, MAKEINTRESOURCEW(32513)), nullptr) << "no other shape";
  EXPECT_EQ(LoadCursorW(reinterpret_cast<HINSTANCE>(top_), IDC_ARROW), nullptr) << "no program cursors";
  EXPECT_EQ(GetCursor(), arrow);
  EXPECT_EQ(SetCursor(no), arrow);
  EXPECT_EQ(SetCursor(wait), no);
  EXPECT_EQ(GetCursor(), wait);
  // A null cursor is accepted and returns the previous one; its id then reads 0.
  EXPECT_EQ(SetCursor(nullptr), wait);
  EXPECT_EQ(zv::CursorId(GetCursor()), 0);
}

// The same kind of move is made twice; only the capture differs, so it alone decides whether the
// wait cursor stays.
TEST_F(Cursor, InputWithoutACaptureShowsTheArrowUnderOneTheCursorStays) {
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  SetCapture(top_);
  Move(POINT{110, 60});
  EXPECT_EQ(zv::CursorId(GetCursor()), 32514) << "the capture's holder owns the cursor";
  ReleaseCapture();
  Move(POINT{112, 60});
  EXPECT_EQ(zv::CursorId(GetCursor()), 32512);
}

TEST_F(Cursor, WaitAndNoDrawnAtTheCursorPositionTheArrowNot) {
  const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
  SetCursorPos(130, 75);  // client (30, 25)
  EXPECT_EQ(Pixel(30, 25), kGround) << "the arrow is not drawn";
  SetCursor(LoadCursorW(nullptr, IDC_NO));
  EXPECT_EQ(Pixel(30, 25), black) << "the slash crosses the centre";
  // Four pixels right of and above the centre, while the ring is met nine pixels to its left and
  // the ground again fourteen to its right.
  EXPECT_EQ(Pixel(34, 21), white) << "inside the ring, off the slash";
  EXPECT_EQ(Pixel(21, 25), black) << "the ring";
  EXPECT_EQ(Pixel(44, 25), kGround) << "outside the ring";
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  EXPECT_EQ(Pixel(30, 16), black) << "the top bar";
  EXPECT_EQ(Pixel(30, 20), white) << "inside the upper glass";
  EXPECT_EQ(Pixel(30, 25), black) << "the waist";
  EXPECT_EQ(Pixel(40, 25), kGround);
  // Screen (10, 10) is client (-90, -40), so no part of the wait cursor reaches the pixel that was
  // its waist.
  SetCursorPos(10, 10);  // outside the window
  EXPECT_EQ(Pixel(30, 25), kGround);
}

}  // namespace
