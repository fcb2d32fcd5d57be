// The font, measurement and frames of text stamps.  Measurements and
// drawings use the interface's fixed measurer (every character a cell of
// the font's height and half that width, drawn as a block from a fifth of
// the height down to the baseline at four fifths), so every value below is
// worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "platform/gdi/draw.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/tests/rasterises.h"
#include "ui/stamp/stampfont.h"

namespace stamp_font_test {

using namespace Stamp;

struct Style {
    int angle = 0;
    bool bold = false, italic = false, underline = false, circle = false, box = false;
    std::u16string face = u"Arial";
};

COwnedStamp Record(const Style& s) {
    COwnedStamp r;
    r.SetValue(CStampDataValue(7), 1);
    r.SetValue(CStampDataValue(3), 9);
    r.SetValue(CStampDataValue(1), 10);
    r.SetValue(CStampDataValue(s.angle), 20);
    r.SetValue(CStampDataValue(s.face), 21);
    r.SetValue(CStampDataValue(s.bold ? 1 : 0), 23);
    r.SetValue(CStampDataValue(s.italic ? 1 : 0), 24);
    r.SetValue(CStampDataValue(s.underline ? 1 : 0), 25);
    r.SetValue(CStampDataValue(s.circle ? 1 : 0), 26);
    r.SetValue(CStampDataValue(s.box ? 1 : 0), 27);
    return r;
}

struct Canvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = nullptr;
    HGDIOBJ old = nullptr;
    Canvas(int w, int h, int bits) {
        bm = CreateBitmap(w, h, 1, UINT(bits), nullptr);
        old = SelectObject(dc, bm);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        SetBkMode(dc, TRANSPARENT);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
    bool Ink(int x, int y) const { return GetPixel(dc, x, y) == RGB(0, 0, 0); }
};

using zvtest::Rasterises;

class StampFont : public ::testing::Test {
protected:
    void SetUp() override { zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed); }
};

TEST_F(StampFont, LogicalFont) {
    struct Case {
        Style style;
        LONG escapement;
    };
    // The multiples of 900 go a tenth further; angles fold first.
    const Case cases[] = {
        {{.angle = 0}, -1},      {{.angle = 900}, -901},   {{.angle = 450}, -450},   {{.angle = -900}, 899},
        {{.angle = 1800}, -1801}, {{.angle = 4500}, -901}, {{.angle = -1799}, 1799}, {{.angle = 1}, -1},
    };
    for (const Case& c : cases) {
        COwnedStamp r = Record(c.style);
        LOGFONTW lf;
        ASSERT_EQ(1, CStampFont(r.data()).BuildLogFont(&lf));
        EXPECT_EQ(c.escapement, lf.lfEscapement) << c.style.angle;
        EXPECT_EQ(c.escapement, lf.lfOrientation) << c.style.angle;
    }
    COwnedStamp styled = Record({.bold = true, .italic = true, .underline = true, .face = u"Century Gothic"});
    LOGFONTW lf;
    ASSERT_EQ(1, CStampFont(styled.data()).BuildLogFont(&lf));
    EXPECT_EQ(0, lf.lfHeight);
    EXPECT_EQ(0, lf.lfWidth);
    EXPECT_EQ(FW_BOLD, lf.lfWeight);
    EXPECT_EQ(1, lf.lfItalic);
    EXPECT_EQ(1, lf.lfUnderline);
    EXPECT_EQ(0, lf.lfStrikeOut);
    EXPECT_EQ(DEFAULT_CHARSET, lf.lfCharSet);
    EXPECT_EQ(8, lf.lfOutPrecision);
    EXPECT_EQ(0, lf.lfClipPrecision);
    EXPECT_EQ(0, lf.lfQuality);
    EXPECT_EQ(1, lf.lfPitchAndFamily);
    EXPECT_EQ(u"Century Gothic", std::u16string(lf.lfFaceName));
    COwnedStamp plain = Record({});
    ASSERT_EQ(1, CStampFont(plain.data()).BuildLogFont(&lf));
    EXPECT_EQ(FW_NORMAL, lf.lfWeight);
    EXPECT_EQ(0, lf.lfItalic | lf.lfUnderline);
    EXPECT_EQ(0, CStampFont(plain.data()).BuildLogFont(nullptr));
}

TEST_F(StampFont, ExtentRules) {
    // Italic 300 x 50 with an average width of 15 gains 7.
    EXPECT_EQ(307, ItalicExtent({300, 50}, 15, true).cx);
    EXPECT_EQ(50, ItalicExtent({300, 50}, 15, true).cy);
    EXPECT_EQ(300, ItalicExtent({300, 50}, 15, false).cx);
    // 300 x 40: the diagonal 302.65 rounds to 303, the line 2 wide.
    EXPECT_EQ(303, ExtentDiagonal({300, 40}));
    EXPECT_EQ(2, FrameLineWidth({300, 40}));
    EXPECT_EQ(0, FrameLineWidth({300, 19}));
    EXPECT_EQ(0, ExtentDiagonal({0, 0}));
}

TEST_F(StampFont, Measurement) {
    Canvas c(8, 8, 1);
    struct Case {
        std::u16string text;
        Style style;
        LONG height;
        SIZE extent;
        int diagonal;
        SIZE outer;
    };
    // Height 1500 / n; the fixed cells are half as wide (rounded up).
    // 10 characters: 150 high, 75 wide: 750 x 150, diagonal 764.85.
    // 7: 214 high, 107 wide.  Italic adds half of the average width 75.
    const Case cases[] = {
        {u"CONFIDENT!", {}, 150, {750, 150}, 765, {750, 150}},
        {u"COPY 'A'", {}, 187, {752, 187}, 775, {752, 187}},
        {u"SAMPLE!", {}, 214, {749, 214}, 779, {749, 214}},
        {u"CONFIDENT!", {.italic = true}, 150, {787, 150}, 801, {787, 150}},
        {u"CONFIDENT!", {.circle = true}, 150, {750, 150}, 765, {765, 765}},
    };
    for (const Case& k : cases) {
        COwnedStamp r = Record(k.style);
        CStampFont font(r.data());
        SIZE extent{}, copy{}, diagonal{};
        LOGFONTW lf{};
        ASSERT_EQ(1, font.MeasureText(&extent, &copy, &diagonal, k.text, c.dc, &lf)) << k.height;
        EXPECT_EQ(k.height, lf.lfHeight);
        EXPECT_EQ(k.extent.cx, extent.cx) << k.height;
        EXPECT_EQ(k.extent.cy, extent.cy) << k.height;
        EXPECT_EQ(extent.cx, copy.cx);
        EXPECT_EQ(k.diagonal, diagonal.cx);
        EXPECT_EQ(k.diagonal, diagonal.cy);
        SIZE outer{}, text{};
        ASSERT_EQ(1, font.MeasureTextStamp(&outer, &text, k.text, c.dc));
        EXPECT_EQ(k.outer.cx, outer.cx);
        EXPECT_EQ(k.outer.cy, outer.cy);
        EXPECT_EQ(k.extent.cx, text.cx);
    }
    // The DC keeps its font: the measurement's font is selected out again.
    const HGDIOBJ mine = GetStockObject(DEFAULT_GUI_FONT);
    LOGFONTW lf{};
    lf.lfHeight = 20;
    HFONT own = CreateFontIndirectW(&lf);
    SelectObject(c.dc, own);
    COwnedStamp r = Record({});
    SIZE outer{}, text{};
    ASSERT_EQ(1, CStampFont(r.data()).MeasureTextStamp(&outer, &text, u"AB", c.dc));
    EXPECT_EQ(own, SelectObject(c.dc, mine));
    DeleteObject(own);
    // No text, no DC, no reference width.
    EXPECT_EQ(0, CStampFont(r.data()).MeasureTextStamp(&outer, &text, u"", c.dc));
    EXPECT_EQ(0, CStampFont(r.data()).MeasureTextStamp(&outer, &text, u"AB", nullptr));
    EXPECT_EQ(0, CStampFont(r.data(), 0).MeasureTextStamp(&outer, &text, u"AB", c.dc));
    // The fixed measurer keeps the descent when turned.
    LOGFONTW measured{};
    ASSERT_EQ(1, CStampFont(r.data()).MeasureText(nullptr, nullptr, nullptr, u"AB", c.dc, &measured));
    EXPECT_EQ(0, CStampFont(r.data()).RotatedDescentGain(measured, c.dc));
}

std::string Text(const IntQuad& q) {
    std::string s;
    for (const POINT& p : q) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}

TEST_F(StampFont, FrameQuadsAndCentring) {
    COwnedStamp r = Record({});
    CStampFont font(r.data());
    struct Case {
        SIZE extent;
        int angle, width;
        const char* outer;
        const char* inner;
    };
    // Turned about (50, 20): (x, y) -> (50 - (y - 20), 20 + (x - 50)) at 90
    // degrees; the inner box is 2 in from each side.
    const Case cases[] = {
        {{100, 40}, 0, 4, "(0,0)(100,0)(100,40)(0,40)", "(2,2)(98,2)(98,38)(2,38)"},
        {{100, 40}, 900, 4, "(70,-30)(70,70)(30,70)(30,-30)", "(68,-28)(68,68)(32,68)(32,-28)"},
        {{100, 40}, 0, 5, "(0,0)(100,0)(100,40)(0,40)", "(2,2)(98,2)(98,38)(2,38)"},
        {{100, 40}, 0, 1, "(0,0)(100,0)(100,40)(0,40)", "(0,0)(100,0)(100,40)(0,40)"},
    };
    for (const Case& c : cases) {
        IntQuad outer, inner;
        ASSERT_EQ(1, font.FrameQuads(&outer, &inner, c.extent, c.angle, c.width));
        EXPECT_EQ(c.outer, Text(outer)) << c.angle;
        EXPECT_EQ(c.inner, Text(inner)) << c.angle;
    }
    // A's box centre (50, 20) onto the centre of B's box moved to (0, 0):
    // B (10, 10)-(130, 130) has its centre at (60, 60) after the move.
    const IntQuad a = {POINT{0, 0}, POINT{100, 0}, POINT{100, 40}, POINT{0, 40}};
    const IntQuad b = {POINT{10, 10}, POINT{130, 10}, POINT{130, 130}, POINT{10, 130}};
    POINT o{};
    CStampFont::CentreOffset(&o, a, b);
    EXPECT_EQ(10, o.x);
    EXPECT_EQ(40, o.y);
    // Odd sums round up: A (0, 0)-(3, 3) has its centre at (2, 2).
    const IntQuad odd = {POINT{0, 0}, POINT{3, 0}, POINT{3, 3}, POINT{0, 3}};
    CStampFont::CentreOffset(&o, odd, a);
    EXPECT_EQ(48, o.x);
    EXPECT_EQ(18, o.y);
}

// "ABCD" at a reference width of 200: 50 high, cells 25 wide, 100 x 50;
// blocks from row 10 to 39, one pixel in from each cell side; frame line 2.
TEST_F(StampFont, DrawnTextAndFrames) {
    if (sizeof(void*) == 4 && !Rasterises()) GTEST_SKIP() << "no rasteriser in the 32-bit build";
    for (int bits : {1, 32}) {
        {
            // No frame: only the text, no pen.
            COwnedStamp r = Record({});
            Canvas c(100, 50, bits);
            const uint64_t pens = zv::PensMade();
            ASSERT_EQ(1, CStampFont(r.data(), 200).DrawTextStamp(u"ABCD", c.dc));
            EXPECT_EQ(pens, zv::PensMade());
            EXPECT_TRUE(c.Ink(1, 10));
            EXPECT_TRUE(c.Ink(23, 39));
            EXPECT_FALSE(c.Ink(0, 20));
            EXPECT_FALSE(c.Ink(24, 20));
            EXPECT_FALSE(c.Ink(10, 9));
            EXPECT_FALSE(c.Ink(10, 40));
            EXPECT_FALSE(c.Ink(50, 2));
        }
        {
            // Box frame: a 2-pixel line centred on the inner box (1, 1)-(99, 49).
            COwnedStamp r = Record({.box = true});
            Canvas c(100, 50, bits);
            const uint64_t pens = zv::PensMade();
            ASSERT_EQ(1, CStampFont(r.data(), 200).DrawTextStamp(u"ABCD", c.dc));
            EXPECT_EQ(pens + 1, zv::PensMade());
            EXPECT_TRUE(c.Ink(50, 0)) << bits;
            EXPECT_TRUE(c.Ink(50, 1));
            EXPECT_FALSE(c.Ink(50, 4));
            EXPECT_TRUE(c.Ink(0, 25));
            EXPECT_TRUE(c.Ink(98, 25));
            EXPECT_TRUE(c.Ink(50, 48));
            EXPECT_TRUE(c.Ink(1, 20));  // the text's block under the frame
            EXPECT_FALSE(c.Ink(24, 20));
        }
        {
            // Circle: the square 112 (the diagonal of 100 x 50); the text
            // centred in it at (6, 31); the circle of radius 55 about (56, 56)
            // with a 2-pixel pen touches the square's sides.
            COwnedStamp r = Record({.circle = true});
            Canvas c(112, 112, bits);
            ASSERT_EQ(1, CStampFont(r.data(), 200).DrawTextStamp(u"ABCD", c.dc));
            EXPECT_TRUE(c.Ink(56, 0)) << bits;
            EXPECT_TRUE(c.Ink(0, 56));
            EXPECT_TRUE(c.Ink(111, 56));
            EXPECT_TRUE(c.Ink(56, 111));
            EXPECT_FALSE(c.Ink(1, 1));
            EXPECT_FALSE(c.Ink(56, 5));
            EXPECT_TRUE(c.Ink(7, 41));    // the first block's top-left pixel
            EXPECT_FALSE(c.Ink(6, 41));
            EXPECT_FALSE(c.Ink(7, 40));
            EXPECT_TRUE(c.Ink(104, 70));  // the last block's bottom-right pixel
            EXPECT_FALSE(c.Ink(104, 71));
        }
    }
    // No DC, or no text: nothing is drawn.
    COwnedStamp r = Record({.box = true});
    Canvas c(100, 50, 1);
    const uint64_t pens = zv::PensMade();
    EXPECT_EQ(0, CStampFont(r.data(), 200).DrawTextStamp(u"ABCD", nullptr));
    EXPECT_EQ(0, CStampFont(r.data(), 200).DrawTextStamp(u"", c.dc));
    EXPECT_EQ(pens, zv::PensMade());
}

#ifdef ZV_BOX_FONT
// The box test font at a cell of 200 pixels (its em): every letter a box from
// 6.25 to 43.75 pixels along the baseline and up to 62.5 above it, advancing
// 50; the ascent 160.  "AB" measures 100 x 200 and its frame line is 10 wide.
TEST(StampFontTurned, BoxFontTextAndFrameAt45Degrees) {
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fonts);
    ASSERT_TRUE(zv::AddPrivateFontFile(ZV_BOX_FONT));
    for (int bits : {1, 32}) {
        COwnedStamp r = Record({.angle = 450, .box = true, .face = u"ZV Box Test"});
        CStampFont font(r.data(), 400);
        Canvas probe(8, 8, 1);
        SIZE extent{}, outer{};
        LOGFONTW lf{};
        ASSERT_EQ(1, font.MeasureText(&extent, nullptr, nullptr, u"AB", probe.dc, &lf));
        EXPECT_EQ(100, extent.cx);
        EXPECT_NEAR(200, extent.cy, 1);
        ASSERT_EQ(1, font.MeasureTextStamp(&outer, nullptr, u"AB", probe.dc));
        const RECT size = RotatedRectBounds({0, 0, extent.cx, extent.cy}, 450);
        const int w = size.right - size.left, h = size.bottom - size.top;
        Canvas c(w, h, bits);
        const uint64_t pens = zv::PensMade();
        ASSERT_EQ(1, font.DrawTextStamp(u"AB", c.dc));
        EXPECT_EQ(pens + 1, zv::PensMade());
        // The frame's corners, half a line inside the text box, centred.
        IntQuad o, inner;
        font.FrameQuads(&o, &inner, extent, 450, 10);
        POINT shift;
        CStampFont::CentreOffset(&shift, inner, o);
        for (const POINT& p : inner) EXPECT_TRUE(c.Ink(p.x + shift.x, p.y + shift.y)) << bits << " " << p.x;
        EXPECT_FALSE(c.Ink(0, 0));
        EXPECT_FALSE(c.Ink(w - 1, h - 1));
        // Inside the first letter and in the gap after it, along the baseline
        // turned clockwise by 45 degrees from the turned cell's corner.
        const int gain = font.RotatedDescentGain(lf, c.dc);
        ASSERT_GE(gain, 0);
        IntQuad text = {POINT{0, 0}, POINT{extent.cx, 0}, POINT{extent.cx, extent.cy - 2 * gain},
                        POINT{0, extent.cy - 2 * gain}};
        RotateCorners(text, 450);
        POINT at;
        CStampFont::CentreOffset(&at, text, o);
        auto cell = [&](double u, double v) {
            const double k = std::sqrt(0.5);
            return POINT{RoundCoordinate(text[0].x + at.x + (u - v) * k),
                         RoundCoordinate(text[0].y + at.y + (u + v) * k)};
        };
        const POINT inA = cell(25, 129), gap = cell(50, 129), above = cell(25, 90);
        EXPECT_TRUE(c.Ink(inA.x, inA.y)) << bits;
        EXPECT_FALSE(c.Ink(gap.x, gap.y)) << bits;
        EXPECT_FALSE(c.Ink(above.x, above.y)) << bits;
    }
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
}
#endif

}  // namespace stamp_font_test
