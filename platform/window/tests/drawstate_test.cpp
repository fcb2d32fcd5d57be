// DrawStateW: bitmaps and a caller's drawing, normal and disabled (embossed
// dark pixels, light ones leaving the destination), and what it refuses.
#include <gtest/gtest.h>

#include "platform/window/drawstate.h"

namespace drawstate_test {

struct Surface {
  Surface(int w, int h, COLORREF fill) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, w, h);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
    HBRUSH b = CreateSolidBrush(fill);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, b);
    DeleteObject(b);
  }
  ~Surface() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // Gives the bitmap away (selected out).
  HBITMAP Take() {
    SelectObject(dc, old);
    HBITMAP b = bitmap;
    bitmap = nullptr;
    return b;
  }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

// A 4 x 4 white image with one dark pixel at (1, 1) and one light grey at (2, 2).
HBITMAP Image() {
  Surface s(4, 4, RGB(255, 255, 255));
  SetPixel(s.dc, 1, 1, RGB(40, 40, 160));
  SetPixel(s.dc, 2, 2, RGB(220, 220, 220));
  return s.Take();
}

BOOL Cross(HDC dc, LPARAM, WPARAM, int, int) {
  SetPixel(dc, 0, 0, RGB(0, 0, 0));
  return TRUE;
}

TEST(DrawState, BitmapsNormalAndDisabled) {
  const COLORREF ground = RGB(100, 200, 100);
  HBITMAP image = Image();
  {
    Surface s(20, 20, ground);
    ASSERT_TRUE(DrawStateW(s.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(image), 0, 5, 5, 0, 0, DST_BITMAP));
    EXPECT_EQ(GetPixel(s.dc, 6, 6), RGB(40, 40, 160));
    EXPECT_EQ(GetPixel(s.dc, 5, 5), RGB(255, 255, 255));  // copied whole
  }
  {
    Surface s(20, 20, ground);
    ASSERT_TRUE(DrawStateW(s.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(image), 0, 5, 5, 0, 0,
                           DST_BITMAP | DSS_DISABLED));
    struct Case {
      int x, y;
      COLORREF want;
    } cases[] = {{6, 6, GetSysColor(COLOR_BTNSHADOW)},
                 {7, 7, GetSysColor(COLOR_BTNHIGHLIGHT)},
                 {5, 5, ground},   // white: left as it was
                 {8, 8, ground}};  // light grey: not dark
    for (const Case& c : cases) EXPECT_EQ(GetPixel(s.dc, c.x, c.y), c.want) << c.x << "," << c.y;
  }
  {
    // A caller's drawing, normal and disabled.
    Surface s(20, 20, ground);
    ASSERT_TRUE(DrawStateW(s.dc, nullptr, &Cross, 0, 0, 2, 3, 4, 4, DST_COMPLEX));
    EXPECT_EQ(GetPixel(s.dc, 2, 3), RGB(0, 0, 0));
    EXPECT_EQ(GetPixel(s.dc, 3, 3), RGB(255, 255, 255));
    ASSERT_TRUE(DrawStateW(s.dc, nullptr, &Cross, 0, 0, 10, 10, 4, 4, DST_COMPLEX | DSS_DISABLED));
    EXPECT_EQ(GetPixel(s.dc, 10, 10), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(GetPixel(s.dc, 11, 11), GetSysColor(COLOR_BTNHIGHLIGHT));
    // Refused: no image, text, a procedure without a size, mono.
    EXPECT_FALSE(DrawStateW(s.dc, nullptr, nullptr, 0, 0, 0, 0, 0, 0, DST_BITMAP));
    EXPECT_FALSE(DrawStateW(s.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(u"x"), 1, 0, 0, 0, 0, DST_TEXT));
    EXPECT_FALSE(DrawStateW(s.dc, nullptr, &Cross, 0, 0, 0, 0, 0, 0, DST_COMPLEX));
    EXPECT_FALSE(DrawStateW(s.dc, nullptr, nullptr, reinterpret_cast<LPARAM>(image), 0, 0, 0, 0, 0,
                            DST_BITMAP | DSS_MONO));
  }
  DeleteObject(image);
}

}  // namespace drawstate_test
