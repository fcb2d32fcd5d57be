// Pens, lines and ellipses on memory surfaces, text turned by its
// escapement there, and the previous object SelectObject answers; pixel
// values worked out by hand (a pixel is drawn when its point lies in the
// shape).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "platform/gdi/draw.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/tests/rasterises.h"
#include "platform/gdi/text.h"

namespace surfdraw_test {

struct Canvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm;
    HGDIOBJ old;
    int w, h;
    Canvas(int width, int height, int bits) : w(width), h(height) {
        bm = CreateBitmap(width, height, 1, UINT(bits), nullptr);
        old = SelectObject(dc, bm);
        RECT all{0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
    bool Ink(int x, int y) const { return GetPixel(dc, x, y) == RGB(0, 0, 0); }
    RECT InkBox() const {
        RECT r{w, h, -1, -1};
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (Ink(x, y)) r = {std::min<LONG>(r.left, x), std::min<LONG>(r.top, y), std::max<LONG>(r.right, x),
                                    std::max<LONG>(r.bottom, y)};
        return r;
    }
};

using zvtest::Rasterises;

TEST(SurfaceDraw, WidePenLineCentredWithRoundCaps) {
    if (sizeof(void*) == 4 && !Rasterises()) GTEST_SKIP() << "no rasteriser in the 32-bit build";
    for (int bits : {1, 32}) {
        Canvas c(60, 40, bits);
        const uint64_t made = zv::PensMade();
        HPEN pen = CreatePen(PS_SOLID, 5, RGB(0, 0, 0));
        EXPECT_EQ(made + 1, zv::PensMade());
        HGDIOBJ before = SelectObject(c.dc, pen);
        EXPECT_EQ(GetStockObject(BLACK_PEN), before);
        ASSERT_TRUE(MoveToEx(c.dc, 10, 20, nullptr));
        ASSERT_TRUE(LineTo(c.dc, 50, 20));
        // Rows 17.5 to 22.5: pixels 18-22; the round caps reach 7.5 and 52.5.
        for (int y = 15; y < 26; ++y) EXPECT_EQ(y >= 18 && y <= 22, c.Ink(30, y)) << bits << " row " << y;
        EXPECT_FALSE(c.Ink(7, 20));
        EXPECT_TRUE(c.Ink(8, 20));
        EXPECT_TRUE(c.Ink(52, 20));
        EXPECT_FALSE(c.Ink(53, 20));
        // The cap is round: the corner of its square stays white.
        EXPECT_FALSE(c.Ink(8, 18));
        EXPECT_EQ(pen, SelectObject(c.dc, before));
        DeleteObject(pen);
    }
}

TEST(SurfaceDraw, EllipseOutlineAndFill) {
    if (sizeof(void*) == 4 && !Rasterises()) GTEST_SKIP() << "no rasteriser in the 32-bit build";
    Canvas c(60, 60, 32);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(c.dc, pen);
    HGDIOBJ oldBrush = SelectObject(c.dc, GetStockObject(NULL_BRUSH));
    // Centre (30, 30), radius 20: the outline crosses the axes at 10 and 50.
    ASSERT_TRUE(Ellipse(c.dc, 10, 10, 50, 50));
    EXPECT_TRUE(c.Ink(30, 10));
    EXPECT_TRUE(c.Ink(10, 30));
    EXPECT_TRUE(c.Ink(50, 30));
    EXPECT_TRUE(c.Ink(30, 50));
    EXPECT_FALSE(c.Ink(30, 30));
    EXPECT_FALSE(c.Ink(12, 12));  // outside the circle, inside its square
    RECT box = c.InkBox();
    EXPECT_EQ(10, box.left);
    EXPECT_EQ(50, box.right);
    // A solid brush fills the inside.
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    ASSERT_TRUE(Ellipse(c.dc, 10, 10, 50, 50));
    EXPECT_TRUE(c.Ink(30, 30));
    EXPECT_FALSE(c.Ink(12, 12));
    SelectObject(c.dc, oldBrush);
    SelectObject(c.dc, oldPen);
    DeleteObject(pen);
    // Styled pens are not drawn on surfaces.
    HPEN dash = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
    SelectObject(c.dc, dash);
    EXPECT_FALSE(LineTo(c.dc, 5, 5));
    SelectObject(c.dc, oldPen);
    DeleteObject(dash);
}

TEST(SurfaceDraw, FontSelectionAnswersThePreviousFont) {
    Canvas c(8, 8, 32);
    LOGFONTW lf{};
    lf.lfHeight = 20;
    HFONT font = CreateFontIndirectW(&lf);
    const HGDIOBJ before = SelectObject(c.dc, font);
    EXPECT_EQ(GetStockObject(DEFAULT_GUI_FONT), before);
    EXPECT_EQ(font, SelectObject(c.dc, before));
    DeleteObject(font);
}

#ifdef ZV_BOX_FONT
// The box font: at 32 pixels every letter is a box 6 wide and 10 high, one
// pixel after its origin, advancing 8; ascent 25.6, descent 6.4.
TEST(SurfaceDraw, TextTurnedByItsEscapement) {
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fonts);
    ASSERT_TRUE(zv::AddPrivateFontFile(ZV_BOX_FONT));
    struct Case {
        LONG escapement;
        RECT ink;  // inclusive, within a pixel
    };
    // Upright from (10, 40): the baseline at 65.6, the boxes x 11-16 and
    // 19-24, y 55.6-65.6.  At 900 the baseline runs up from (10, 60)
    // with the glyphs' height pointing right: the baseline at x 35.6, the
    // boxes over x 25.6-35.6 and y 59-53 and 51-45.
    const Case cases[] = {
        {0, {11, 56, 24, 65}},
        {900, {26, 45, 35, 58}},
    };
    for (const Case& k : cases) {
        Canvas c(80, 100, 32);
        LOGFONTW lf{};
        lf.lfHeight = -32;
        lf.lfEscapement = lf.lfOrientation = k.escapement;
        std::memcpy(lf.lfFaceName, u"ZV Box Test", 12 * 2);
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(c.dc, font);
        SetBkMode(c.dc, TRANSPARENT);
        ASSERT_TRUE(TextOutW(c.dc, 10, k.escapement ? 60 : 40, u"AA", 2));
        const RECT ink = c.InkBox();
        EXPECT_NEAR(k.ink.left, ink.left, 1) << k.escapement;
        EXPECT_NEAR(k.ink.top, ink.top, 1) << k.escapement;
        EXPECT_NEAR(k.ink.right, ink.right, 1) << k.escapement;
        EXPECT_NEAR(k.ink.bottom, ink.bottom, 1) << k.escapement;
        SIZE extent{};
        ASSERT_TRUE(GetTextExtentPoint32W(c.dc, u"AAA", 3, &extent));
        EXPECT_EQ(24, extent.cx);
        SelectObject(c.dc, old);
        DeleteObject(font);
    }
}
#endif

}  // namespace surfdraw_test
