// Device-dependent bitmaps made from DIBs of 8, 24 and 32 bits, and a
// rectangle taken out of a memory DC's clip, checked pixel by pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/gdi/dibits.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/regionops.h"
#include "platform/gdi/tests/rasterises.h"

namespace {

// A 3 x 2 DIB (bottom-up) whose pixel (x, y from the top) is colour(x, y).
struct Dib {
  std::vector<uint8_t> info, bits;
  Dib(int bpp) {
    const int stride = (3 * (bpp / 8) + 3) / 4 * 4;
    info.assign(sizeof(BITMAPINFOHEADER) + (bpp == 8 ? 1024 : 0), 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    *h = {sizeof(BITMAPINFOHEADER), 3, 2, 1, WORD(bpp), BI_RGB, 0, 0, 0, 0, 0};
    bits.assign(size_t(stride) * 2, 0);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        uint8_t* p = bits.data() + stride * (1 - y) + x * (bpp / 8);
        const COLORREF c = Colour(x, y);
        if (bpp == 8) {
          const int i = 10 + 3 * y + x;
          RGBQUAD* t = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
          t[i] = {GetBValue(c), GetGValue(c), GetRValue(c), 0};
          p[0] = uint8_t(i);
        } else {
          p[0] = GetBValue(c);
          p[1] = GetGValue(c);
          p[2] = GetRValue(c);
        }
      }
  }
  static COLORREF Colour(int x, int y) { return RGB(40 * x + 10, 100 * y + 5, 7 * x + 3 * y); }
};

TEST(CreateDIBitmap, EightTwentyFourAndThirtyTwoBits) {
  HDC screen = CreateCompatibleDC(nullptr);
  HBITMAP colour = CreateBitmap(1, 1, 1, 32, nullptr);
  HGDIOBJ oldScreen = SelectObject(screen, colour);  // a colour DC to be compatible with
  for (int bpp : {8, 24, 32}) {
    SCOPED_TRACE(bpp);
    Dib d(bpp);
    auto* bmi = reinterpret_cast<const BITMAPINFO*>(d.info.data());
    HBITMAP b = CreateDIBitmap(screen, &bmi->bmiHeader, CBM_INIT, d.bits.data(), bmi, DIB_RGB_COLORS);
    ASSERT_NE(b, nullptr);
    BITMAP info{};
    GetObjectW(b, sizeof info, &info);
    EXPECT_EQ(info.bmWidth, 3);
    EXPECT_EQ(info.bmHeight, 2);
    EXPECT_EQ(info.bmBitsPixel, 32);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, b);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(GetPixel(mem, x, y), Dib::Colour(x, y)) << x << "," << y;
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(b);
  }
  // Without CBM_INIT: the size only; a bad header: none.
  BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 5, -4, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
  HBITMAP plain = CreateDIBitmap(screen, &h, 0, nullptr, nullptr, DIB_RGB_COLORS);
  ASSERT_NE(plain, nullptr);
  DeleteObject(plain);
  EXPECT_EQ(CreateDIBitmap(screen, &h, CBM_INIT, nullptr, nullptr, DIB_RGB_COLORS), nullptr);
  h.biWidth = 0;
  EXPECT_EQ(CreateDIBitmap(screen, &h, 0, nullptr, nullptr, DIB_RGB_COLORS), nullptr);
  EXPECT_EQ(CreateDIBitmap(screen, nullptr, 0, nullptr, nullptr, DIB_RGB_COLORS), nullptr);
  SelectObject(screen, oldScreen);
  DeleteObject(colour);
  DeleteDC(screen);
}

// A solid ellipse filled over a 20 x 20 surface whose clip lost the
// rectangle (5, 5)-(15, 10): inside it the surface stays as it was.
TEST(ExcludeClipRect, VectorFillsKeepOutOfTheRectangle) {
  if (sizeof(void*) == 4 && !zvtest::Rasterises()) GTEST_SKIP() << "no rasteriser in the 32-bit build";
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP b = CreateBitmap(20, 20, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  RECT all{0, 0, 20, 20};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255)), red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &all, white);
  EXPECT_EQ(ExcludeClipRect(dc, 5, 5, 15, 10), COMPLEXREGION);
  HGDIOBJ oldBrush = SelectObject(dc, red);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  ASSERT_TRUE(Ellipse(dc, 0, 0, 20, 20));
  for (int y = 0; y < 20; ++y)
    for (int x = 0; x < 20; ++x) {
      const double dx = x + 0.5 - 10, dy = y + 0.5 - 10;
      const bool inEllipse = dx * dx + dy * dy < 9.0 * 9.0;  // well inside the 10-pixel radius
      const bool outEllipse = dx * dx + dy * dy > 11.0 * 11.0;
      const bool excluded = x >= 5 && x < 15 && y >= 5 && y < 10;
      const COLORREF c = GetPixel(dc, x, y);
      if (excluded || outEllipse) {
        EXPECT_EQ(c, RGB(255, 255, 255)) << x << "," << y;
      } else if (inEllipse) {
        EXPECT_EQ(c, RGB(255, 0, 0)) << x << "," << y;
      }
    }
  EXPECT_EQ(ExcludeClipRect(nullptr, 0, 0, 1, 1), RGN_ERROR);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  SelectObject(dc, old);
  DeleteObject(red);
  DeleteObject(white);
  DeleteObject(b);
  DeleteDC(dc);
}

// Lines and ellipses on a DIB section reach its rows (as fills do).
TEST(ExcludeClipRect, EllipseOnADibSectionReachesItsRows) {
  if (sizeof(void*) == 4 && !zvtest::Rasterises()) GTEST_SKIP() << "no rasteriser in the 32-bit build";
  BITMAPINFO bi{};
  bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 10, -10, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  HDC dc = CreateCompatibleDC(nullptr);
  uint8_t* rows = nullptr;
  HBITMAP section = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&rows), nullptr, 0);
  ASSERT_NE(section, nullptr);
  HGDIOBJ old = SelectObject(dc, section);
  RECT all{0, 0, 10, 10};
  HBRUSH white = CreateSolidBrush(RGB(255, 255, 255)), blue = CreateSolidBrush(RGB(0, 0, 255));
  FillRect(dc, &all, white);
  HGDIOBJ oldBrush = SelectObject(dc, blue);
  ASSERT_TRUE(Ellipse(dc, 0, 0, 10, 10));
  GdiFlush();
  const uint8_t* centre = rows + (5 * 10 + 5) * 4;
  EXPECT_EQ(centre[0], 255);  // blue
  EXPECT_EQ(centre[2], 0);
  EXPECT_EQ(rows[0], 255);    // the corner stays white
  EXPECT_EQ(rows[2], 255);
  SelectObject(dc, oldBrush);
  SelectObject(dc, old);
  DeleteObject(blue);
  DeleteObject(white);
  DeleteObject(section);
  DeleteDC(dc);
}

// The halftone stretch between memory DCs: each pixel of a 4 x 2 -> 2 x 1
// reduction is the average of its 2 x 2 box.
TEST(HalftoneStretch, StretchBltAveragesTheBox) {
  HDC src = CreateCompatibleDC(nullptr), dst = CreateCompatibleDC(nullptr);
  HBITMAP sb = CreateBitmap(4, 2, 1, 32, nullptr), db = CreateBitmap(2, 1, 1, 32, nullptr);
  HGDIOBJ os = SelectObject(src, sb), od = SelectObject(dst, db);
  const COLORREF px[2][4] = {{RGB(255, 0, 0), RGB(0, 0, 255), RGB(255, 255, 255), RGB(0, 0, 0)},
                             {RGB(255, 0, 0), RGB(0, 0, 255), RGB(100, 100, 100), RGB(0, 0, 0)}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) SetPixel(src, x, y, px[y][x]);
  ASSERT_EQ(SetStretchBltMode(dst, HALFTONE), BLACKONWHITE);
  ASSERT_TRUE(StretchBlt(dst, 0, 0, 2, 1, src, 0, 0, 4, 2, SRCCOPY));
  EXPECT_EQ(GetPixel(dst, 0, 0), RGB(128, 0, 128));    // (255 + 0 + 255 + 0) / 4, rounded
  EXPECT_EQ(GetPixel(dst, 1, 0), RGB(89, 89, 89));     // (255 + 0 + 100 + 0) / 4 = 88.75
  SelectObject(src, os);
  SelectObject(dst, od);
  DeleteObject(sb);
  DeleteObject(db);
  DeleteDC(src);
  DeleteDC(dst);
}

// The preview's fit: a halftone stretch onto an 8-bit section with the grey
// table takes the grey nearest to each box's average.
TEST(HalftoneStretch, OntoAGreySection) {
  std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 1024, 0);
  auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
  *h = {sizeof(BITMAPINFOHEADER), 2, 1, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
  for (int i = 0; i < 256; ++i) std::memset(info.data() + sizeof(BITMAPINFOHEADER) + 4 * i, i, 3);
  HDC dc = CreateCompatibleDC(nullptr);
  uint8_t* rows = nullptr;
  HBITMAP section = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(info.data()), DIB_RGB_COLORS,
                                     reinterpret_cast<void**>(&rows), nullptr, 0);
  ASSERT_NE(section, nullptr);
  HGDIOBJ old = SelectObject(dc, section);
  SetStretchBltMode(dc, HALFTONE);
  Dib src(24);  // 3 x 2 of Dib::Colour
  auto* bmi = reinterpret_cast<const BITMAPINFO*>(src.info.data());
  ASSERT_EQ(StretchDIBits(dc, 0, 0, 2, 1, 0, 0, 2, 2, src.bits.data(), bmi, DIB_RGB_COLORS, SRCCOPY), 2);
  GdiFlush();
  // Box of column 0, rows 0 and 1: (10, 5, 0) and (10, 105, 3) -> (10, 55, 2):
  // the nearest grey is 22 ((10 - g)^2 + (55 - g)^2 + (2 - g)^2 is least at
  // the mean 22.3).
  EXPECT_EQ(rows[0], 22);
  // Column 1: (50, 5, 7), (50, 105, 10) -> (50, 55, 9): mean 38.
  EXPECT_EQ(rows[1], 38);
  SelectObject(dc, old);
  DeleteObject(section);
  DeleteDC(dc);
}

}  // namespace
