// Windows as drawing needs them: parents, client rectangles, DCs on the
// window's surface, and what bad handles get.
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/ddi.h"
#include "platform/gdi/guiresources.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/text.h"
#include "platform/sync/sync.h"
#include "platform/window/window.h"

namespace {

TEST(Window, ParentsSurfacesAndDcs) {
  HWND top = zv::CreateTestWindow(nullptr, 8, 6, RGB(1, 2, 3));
  ASSERT_NE(nullptr, top);
  HWND child = zv::CreateTestWindow(top, 3, 2, RGB(4, 5, 6));
  ASSERT_NE(nullptr, child);
  EXPECT_EQ(top, GetParent(child));
  SetLastError(0);
  EXPECT_EQ(nullptr, GetParent(top));
  EXPECT_EQ(0u, GetLastError()) << "a top-level window has no parent; that is no error";
  RECT r{};
  ASSERT_TRUE(GetClientRect(child, &r));
  EXPECT_EQ(3, r.right);
  EXPECT_EQ(2, r.bottom);

  // Two DCs of one window draw on the same surface.
  HDC a = GetDC(top), b = GetDC(top);
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(RGB(1, 2, 3), GetPixel(a, 7, 5));
  EXPECT_EQ(CLR_INVALID, GetPixel(a, 8, 0));
  SetPixel(a, 2, 2, RGB(9, 9, 9));
  EXPECT_EQ(RGB(9, 9, 9), GetPixel(b, 2, 2));
  // A window DC is not a memory DC: no bitmap can be selected into it, but
  // its compatible bitmaps are colour bitmaps.
  HBITMAP bm = CreateCompatibleBitmap(a, 2, 2);
  BITMAP info{};
  ASSERT_NE(0, GetObjectW(bm, sizeof info, &info));
  EXPECT_EQ(32, info.bmBitsPixel);
  EXPECT_EQ(nullptr, SelectObject(a, bm));
  DeleteObject(bm);
  // A DC is released only by its own window, once.
  EXPECT_EQ(0, ReleaseDC(child, a));
  EXPECT_EQ(1, ReleaseDC(top, a));
  EXPECT_EQ(0, ReleaseDC(top, a));
  EXPECT_EQ(CLR_INVALID, GetPixel(a, 0, 0));

  // Destroying a window destroys its children and their DCs.
  HDC c = GetDC(child);
  EXPECT_TRUE(DestroyWindow(top));
  EXPECT_FALSE(IsWindow(top));
  EXPECT_FALSE(IsWindow(child));
  EXPECT_EQ(CLR_INVALID, GetPixel(b, 0, 0));
  EXPECT_EQ(CLR_INVALID, GetPixel(c, 0, 0));
  EXPECT_FALSE(DestroyWindow(top));
}

// The surface of a destroyed or resized window is kept for the next window
// of its size: that window finds its own fill in every pixel, whatever was
// drawn on the surface before, and making and destroying windows of many
// sizes keeps only a few surfaces.
TEST(Window, AKeptSurfaceComesBackFilledWhole) {
  auto draw = [](HWND w, COLORREF c) {
    HDC dc = GetDC(w);
    ASSERT_NE(nullptr, dc);
    RECT r{0, 0, 30, 30};
    HBRUSH b = CreateSolidBrush(c);
    FillRect(dc, &r, b);
    DeleteObject(b);
    SetPixel(dc, 0, 0, RGB(1, 1, 1));
    ReleaseDC(w, dc);
  };
  auto filled = [](HWND w, COLORREF c) {
    HDC dc = GetDC(w);
    RECT r{};
    GetClientRect(w, &r);
    int wrong = 0;
    for (int y = 0; y < r.bottom; ++y)
      for (int x = 0; x < r.right; ++x) wrong += GetPixel(dc, x, y) != c;
    ReleaseDC(w, dc);
    return wrong;
  };
  HWND first = zv::CreateTestWindow(nullptr, 30, 20, RGB(10, 20, 30));
  ASSERT_NE(nullptr, first);
  draw(first, RGB(200, 0, 0));
  ASSERT_TRUE(DestroyWindow(first));
  HWND second = zv::CreateTestWindow(nullptr, 30, 20, RGB(7, 8, 9));
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(0, filled(second, RGB(7, 8, 9)));
  // Resized, the window gets a surface of its new size, filled; its old one
  // (drawn on) is kept and comes back filled for a window of that size.
  draw(second, RGB(0, 200, 0));
  ASSERT_TRUE(SetWindowPos(second, nullptr, 0, 0, 20, 30, SWP_NOMOVE | SWP_NOZORDER));
  EXPECT_EQ(0, filled(second, RGB(7, 8, 9)));
  HWND third = zv::CreateTestWindow(nullptr, 30, 20, RGB(4, 5, 6));
  ASSERT_NE(nullptr, third);
  EXPECT_EQ(0, filled(third, RGB(4, 5, 6)));
  DestroyWindow(second);
  DestroyWindow(third);
  const DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  for (int n = 1; n <= 40; ++n) {
    HWND w = zv::CreateTestWindow(nullptr, 10 + n, 10, 0);
    ASSERT_NE(nullptr, w);
    DestroyWindow(w);
  }
  EXPECT_LE(GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS), before + 16);  // the spares kept
}

TEST(Window, BadHandlesAndSizes) {
  int local = 0;
  HWND foreign = reinterpret_cast<HWND>(&local);
  SetLastError(0);
  EXPECT_EQ(nullptr, GetParent(foreign));
  EXPECT_EQ(ERROR_INVALID_WINDOW_HANDLE, GetLastError());
  EXPECT_EQ(nullptr, GetDC(foreign));
  // GetDC(NULL) is the virtual screen.
  HDC screen = GetDC(nullptr);
  ASSERT_NE(nullptr, screen);
  EXPECT_EQ(1920, GetDeviceCaps(screen, HORZRES));
  EXPECT_EQ(1080, GetDeviceCaps(screen, VERTRES));
  EXPECT_EQ(1, ReleaseDC(nullptr, screen));
  RECT r{};
  EXPECT_FALSE(GetClientRect(foreign, &r));
  EXPECT_EQ(0, ReleaseDC(foreign, nullptr));
  EXPECT_EQ(nullptr, zv::CreateTestWindow(foreign, 4, 4, 0));
  EXPECT_EQ(nullptr, zv::CreateTestWindow(nullptr, 0, 4, 0));
  EXPECT_EQ(nullptr, zv::CreateTestWindow(nullptr, -1, 4, 0));
  EXPECT_EQ(nullptr, zv::CreateTestWindow(nullptr, 1 << 30, 1 << 30, 0));
}

// Text measured on a screen DC with a window's font has the extents it has
// on the window's own DC (which makes the window's surface first), with
// either text measurer: what the controls that only measure rely on.
TEST(Window, ScreenDcMeasuresAsTheWindowsOwn) {
  const zv::TextMetricsKind kept = zv::TextMetricsInUse();
  HWND label = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 40, 12, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, label);
  HFONT font = CreateFontW(-15, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Tahoma");
  ASSERT_NE(nullptr, font);
  SendMessageW(label, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  for (zv::TextMetricsKind kind : {zv::TextMetricsKind::Fixed, zv::TextMetricsKind::Fonts}) {
    zv::SetTextMetricsKind(kind);
    for (const std::u16string text : {u"", u"W", u"Paper size: A4 (210 x 297 mm)", u"\u65e5\u672c\uff21"}) {
      HDC own = GetDC(label);
      HDC screen = GetDC(nullptr);
      ASSERT_NE(nullptr, own);
      ASSERT_NE(nullptr, screen);
      SelectObject(own, font);
      SelectObject(screen, font);
      SIZE a{}, b{};
      EXPECT_TRUE(GetTextExtentPoint32W(own, text.c_str(), int(text.size()), &a));
      EXPECT_TRUE(GetTextExtentPoint32W(screen, text.c_str(), int(text.size()), &b));
      EXPECT_EQ(a.cx, b.cx) << int(kind) << " " << text.size();
      EXPECT_EQ(a.cy, b.cy) << int(kind) << " " << text.size();
      TEXTMETRICW ma{}, mb{};
      GetTextMetricsW(own, &ma);
      GetTextMetricsW(screen, &mb);
      EXPECT_EQ(ma.tmAveCharWidth, mb.tmAveCharWidth) << int(kind);
      EXPECT_EQ(ma.tmHeight, mb.tmHeight) << int(kind);
      ReleaseDC(nullptr, screen);
      ReleaseDC(label, own);
    }
  }
  zv::SetTextMetricsKind(kept);
  DestroyWindow(label);
  DeleteObject(font);
}

}  // namespace
