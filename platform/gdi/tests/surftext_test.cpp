// Text, frames and stretched blits on memory surfaces, with the fixed
// measurer: every value below is worked out by hand from its rules (an
// 11-pixel font: cells 6 wide, ideographs 12; ascent 9; a block from one
// pixel in and two pixels down to the baseline).
#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/draw.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/printblt.h"

namespace {

class SurfaceText : public ::testing::Test {
 protected:
  void SetUp() override {
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
    bm_ = CreateBitmap(60, 40, 1, 32, nullptr);
    dc_ = CreateCompatibleDC(nullptr);
    SelectObject(dc_, bm_);
    RECT all{0, 0, 60, 40};
    FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    LOGFONTW lf{};
    lf.lfHeight = -11;
    font_ = CreateFontIndirectW(&lf);
    SelectObject(dc_, font_);
    SetBkMode(dc_, TRANSPARENT);
  }
  void TearDown() override {
    DeleteDC(dc_);
    DeleteObject(bm_);
    DeleteObject(font_);
  }
  bool Ink(int x, int y) { return GetPixel(dc_, x, y) == RGB(0, 0, 0); }
  HBITMAP bm_ = nullptr;
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
};

TEST_F(SurfaceText, ExtentsAndMetrics) {
  SIZE s{};
  ASSERT_TRUE(GetTextExtentPoint32W(dc_, u"ab\u4E2D", 3, &s));
  EXPECT_EQ(24, s.cx);
  EXPECT_EQ(11, s.cy);
  TEXTMETRICW tm{};
  ASSERT_TRUE(GetTextMetricsW(dc_, &tm));
  EXPECT_EQ(11, tm.tmHeight);
  EXPECT_EQ(9, tm.tmAscent);
  EXPECT_EQ(2, tm.tmDescent);
  EXPECT_EQ(6, tm.tmAveCharWidth);
  LOGFONTW lf{};
  lf.lfHeight = -16;
  EXPECT_EQ(8, zv::FontBaseUnits(lf).cx);
  EXPECT_EQ(16, zv::FontBaseUnits(lf).cy);
  EXPECT_EQ(u"DejaVu Sans", zv::InstalledFaceName(u"ms shell dlg"));
  EXPECT_EQ(u"Courier", zv::InstalledFaceName(u"Courier"));
}

TEST_F(SurfaceText, TextOutClippedAndOpaque) {
  ASSERT_TRUE(TextOutW(dc_, 10, 5, u"A B", 3));
  // 'A' at 10..16: ink 11..14, rows 7..13; the space draws nothing.
  EXPECT_FALSE(Ink(10, 10));
  EXPECT_TRUE(Ink(11, 7));
  EXPECT_TRUE(Ink(14, 13));
  EXPECT_FALSE(Ink(11, 14)) << "nothing below the baseline";
  EXPECT_FALSE(Ink(11, 6));
  EXPECT_FALSE(Ink(18, 10));
  EXPECT_TRUE(Ink(23, 10));
  // Clipped to a rectangle, opaque in it.
  SetBkColor(dc_, RGB(255, 0, 0));
  RECT clip{0, 20, 15, 40};
  ASSERT_TRUE(ExtTextOutW(dc_, 10, 20, ETO_CLIPPED | ETO_OPAQUE, &clip, u"WW", 2, nullptr));
  EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc_, 2, 30)) << "ETO_OPAQUE fills the rectangle";
  EXPECT_TRUE(Ink(14, 25));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc_, 17, 25)) << "clipped";
  // Advances from lpDx.
  const INT dx[] = {20, 20};
  ASSERT_TRUE(ExtTextOutW(dc_, 0, 30, 0, nullptr, u"II", 2, dx));
  EXPECT_TRUE(Ink(21, 35));
  EXPECT_FALSE(Ink(7, 35));
}

TEST_F(SurfaceText, DrawTextRules) {
  struct Case {
    const char16_t* text;
    UINT format;
    LONG width;
    LONG right, bottom;  // DT_CALCRECT from (0, 0)
  };
  const Case cases[] = {
      {u"one two three", DT_WORDBREAK, 50, 42, 22},  // "one two" (42) fits in 50, "three" below
      {u"one two three", DT_SINGLELINE, 50, 78, 11},
      {u"a\nbb\r\nccc", 0, 100, 18, 33},
      {u"&Save", 0, 100, 24, 11},
      {u"&&Save", 0, 100, 30, 11},
      {u"&Save", DT_NOPREFIX, 100, 30, 11},
      {u"unbreakableword", DT_WORDBREAK, 30, 90, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    RECT r{0, 0, c.width, 100};
    const int h = DrawTextW(dc_, c.text, -1, &r, c.format | DT_CALCRECT);
    EXPECT_EQ(c.bottom, h);
    EXPECT_EQ(c.right, r.right);
    EXPECT_EQ(c.bottom, r.bottom);
  }
  // The prefix underlines 'S' one pixel below the baseline.
  RECT r{0, 0, 60, 20};
  DrawTextW(dc_, u"&Save", -1, &r, DT_SINGLELINE);
  EXPECT_TRUE(Ink(0, 10));
  EXPECT_TRUE(Ink(5, 10));
  EXPECT_FALSE(Ink(7, 10));
  // An ellipsis keeps the line inside its rectangle.
  RECT e{0, 20, 30, 40};
  DrawTextW(dc_, u"abcdefghij", -1, &e, DT_SINGLELINE | DT_END_ELLIPSIS);
  for (int x = 30; x < 60; ++x) EXPECT_FALSE(Ink(x, 25)) << x;
  // "ab" (12) and "..." (18) fill the 30 pixels exactly.
  EXPECT_TRUE(Ink(7, 25)) << "'b'";
  EXPECT_TRUE(Ink(25, 25)) << "the last dot's cell";
}

TEST_F(SurfaceText, FrameRectAndStretch) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  RECT f{2, 2, 8, 6};
  EXPECT_EQ(1, FrameRect(dc_, &f, red));
  EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc_, 2, 2));
  EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc_, 7, 5));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc_, 4, 3)) << "inside stays";
  DeleteObject(red);
  // A 2 x 2 source doubled: each pixel becomes a 2 x 2 block; halved back.
  HBITMAP sb = CreateBitmap(2, 2, 1, 32, nullptr);
  HDC src = CreateCompatibleDC(nullptr);
  SelectObject(src, sb);
  SetPixel(src, 0, 0, RGB(1, 1, 1));
  SetPixel(src, 1, 0, RGB(2, 2, 2));
  SetPixel(src, 0, 1, RGB(3, 3, 3));
  SetPixel(src, 1, 1, RGB(4, 4, 4));
  ASSERT_TRUE(StretchBlt(dc_, 40, 0, 4, 4, src, 0, 0, 2, 2, SRCCOPY));
  const COLORREF want[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(want[y][x] * 0x010101u, GetPixel(dc_, 40 + x, y)) << x << "," << y;
  // Mirrored across: a negative destination width.
  ASSERT_TRUE(StretchBlt(dc_, 44, 10, -4, 2, src, 0, 0, 2, 2, SRCCOPY));
  EXPECT_EQ(RGB(2, 2, 2), GetPixel(dc_, 40, 10));
  EXPECT_EQ(RGB(1, 1, 1), GetPixel(dc_, 43, 10));
  EXPECT_FALSE(StretchBlt(dc_, 0, 0, 4, 4, src, 0, 0, 2, 2, SRCAND));
  EXPECT_EQ(DWORD(ERROR_NOT_SUPPORTED), GetLastError());
  DeleteDC(src);
  DeleteObject(sb);
}

}  // namespace
