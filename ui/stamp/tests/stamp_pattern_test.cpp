// The text repeated over the page and its drawing surfaces: the positions
// and line indices of every line the walk draws (recorded through the
// image's line hook), worked out by hand with the interface's fixed
// measurer (a character is a cell of the font's height and half that
// width).  A watermark of size 5 % has the font height 5 x 2000 / 100 =
// 100, so a two-character line is 100 x 100, half its average advance 25.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/dibtable.h"
#include "platform/gdi/measure.h"
#include "ui/stamp/stampimage.h"
#include "ui/stamp/stampmemorydc.h"

namespace stamp_pattern_test {

using namespace Stamp;

struct Drawn {
    int x, y, index;
    std::u16string line;
};

class Recorder : public CStampImage {
public:
    using CStampImage::CStampImage;
    std::vector<Drawn> drawn;
    BOOL DrawPatternLine(HDC dc, int x, int y, const std::u16string& line, int index) override {
        drawn.push_back({x, y, index, line});
        return CStampImage::DrawPatternLine(dc, x, y, line, index);
    }
};

struct Style {
    std::u16string text = u"AB\rCD\rEF";
    int size = 5, angle = 0, spacing = 0, step = 1, layout = 2, recordClass = kWatermark;
    COLORREF colour = RGB(0, 0, 0);
    int negative = 0;
};

COwnedStamp Record(const Style& s) {
    COwnedStamp r;
    r.SetValue(CStampDataValue(7), 1);
    r.SetValue(CStampDataValue(s.text), 5);
    r.SetValue(CStampDataValue(3), 9);
    r.SetValue(CStampDataValue(s.layout), 10);
    r.SetValue(CStampDataValue(s.size), 17);
    r.SetValue(CStampDataValue(100), 18);
    r.SetValue(CStampDataValue(s.angle), 20);
    r.SetValue(CStampDataValue(u"Arial"), 21);
    r.SetValue(CStampDataValue(int32_t(s.colour)), 22);
    r.SetValue(CStampDataValue(s.spacing), 28);
    r.SetValue(CStampDataValue(s.step), 33);
    r.SetValue(CStampDataValue(s.recordClass), 37);
    r.SetValue(CStampDataValue(s.negative), 41);
    return r;
}

struct Display {
    HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    ~Display() { DeleteDC(dc); }
};

class Pattern : public ::testing::Test {
protected:
    void SetUp() override { zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed); }
    // Draws the style on a page (print mode); 1 or 0.
    int Draw(const Style& s, int w, int h, int mode = kPrintMode, int bits = 1) {
        COwnedStamp r = Record(s);
        image_ = std::make_unique<Recorder>(r.data(), 904, nullptr, mode, bits);
        EXPECT_EQ(1, image_->SetImageSize(w, h));
        EXPECT_EQ(1, image_->SetPageSize(w, h));
        HBITMAP b = nullptr;
        return image_->CreateBitmap(&b, display_.dc, 0);
    }
    std::vector<int> RowStarts() const {
        std::vector<int> starts;
        int lastY = -1000000;
        for (const Drawn& d : image_->drawn)
            if (d.y != lastY) starts.push_back(d.index), lastY = d.y;
        return starts;
    }
    std::unique_ptr<Recorder> image_;
    Display display_;
};

// Angle 0 on 1000 x 400: rows at y 0, 100, 200, 300 (the text height, no
// gap), each from x 0 in steps of 100 + 25: eight lines a row.  The rows
// start with line 0, 1, 2, 0 at step 1, always 0 at step 0, and with step
// -1 go on with the line after the last of the previous row (eight lines:
// 0 1 2 0 1 2 0 1, then 2 0 1 2 0 1 2 0, then 1 ...).
TEST_F(Pattern, RowsAndLineSteps) {
    struct Row {
        int step;
        std::vector<int> starts;
    } rows[] = {{1, {0, 1, 2, 0}}, {0, {0, 0, 0, 0}}, {-1, {0, 2, 1, 0}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.step);
        ASSERT_EQ(1, Draw({.step = r.step}, 1000, 400));
        ASSERT_EQ(32u, image_->drawn.size());
        EXPECT_EQ(r.starts, RowStarts());
        for (size_t i = 0; i < 32; ++i) {
            EXPECT_EQ(int(i % 8) * 125, image_->drawn[i].x) << i;
            EXPECT_EQ(int(i / 8) * 100, image_->drawn[i].y) << i;
            // Within a row the lines follow in order.
            if (i % 8) {
                EXPECT_EQ((image_->drawn[i - 1].index + 1) % 3, image_->drawn[i].index) << i;
            }
        }
    }
    // Line spacing 10 %: a gap of 150 pixels, rows at 0 and 250.
    ASSERT_EQ(1, Draw({.spacing = 10}, 1000, 400));
    EXPECT_EQ(16u, image_->drawn.size());
    EXPECT_EQ(250, image_->drawn.back().y);
}

TEST_F(Pattern, LinesAndTheirLengths) {
    // 70 characters: the first 63 are the line (3150 wide; 4000 - 3175 left
    // for one more).
    ASSERT_EQ(1, Draw({.text = std::u16string(70, u'A')}, 4000, 100));
    ASSERT_EQ(2u, image_->drawn.size());
    EXPECT_EQ(63u, image_->drawn[0].line.size());
    EXPECT_EQ(3175, image_->drawn[1].x);
    // 17 lines: the 17th is never drawn.
    std::u16string seventeen;
    for (char16_t c = u'A'; c < u'A' + 17; ++c) seventeen += std::u16string(1, c) + u"\r\n";
    ASSERT_EQ(1, Draw({.text = seventeen}, 1000, 1000));
    int highest = 0;
    for (const Drawn& d : image_->drawn) {
        EXPECT_NE(u"Q", d.line);
        highest = std::max(highest, d.index);
    }
    EXPECT_EQ(15, highest);
    // Wider than the page (175): "ABCDEFGH" keeps "ABCD", one character
    // more than the three (150) that fit.
    ASSERT_EQ(1, Draw({.text = u"ABCDEFGH"}, 175, 100));
    ASSERT_FALSE(image_->drawn.empty());
    EXPECT_EQ(u"ABCD", image_->drawn[0].line);
}

// Angles by hand on 1000 x 400 ("AB" 100 x 100, a = 25).
TEST_F(Pattern, Angles) {
    // 1800: the point reflection of 0: (1000 - x, 400 - y).
    ASSERT_EQ(1, Draw({.angle = 1800}, 1000, 400));
    ASSERT_EQ(32u, image_->drawn.size());
    EXPECT_EQ(1000, image_->drawn[0].x);
    EXPECT_EQ(400, image_->drawn[0].y);
    EXPECT_EQ(1000 - 125, image_->drawn[1].x);
    EXPECT_EQ(300, image_->drawn[8].y);
    // -1500 is 300 mirrored: x0 = sin 30 x 100 = 50, y0 = -tan 30 x 1000 =
    // -577.35, the first line at y = tan 30 x 50 - 577.35 = -548.48,
    // mirrored to (950, 948).
    ASSERT_EQ(1, Draw({.angle = -1500}, 1000, 400));
    ASSERT_FALSE(image_->drawn.empty());
    EXPECT_EQ(950, image_->drawn[0].x);
    EXPECT_EQ(948, image_->drawn[0].y);
    // -1350 is not mirrored: columns from (0, 400), x0 - (400 - y) / 1.
    ASSERT_EQ(1, Draw({.angle = -1350}, 1000, 400));
    ASSERT_FALSE(image_->drawn.empty());
    EXPECT_EQ(0, image_->drawn[0].x);
    EXPECT_EQ(400, image_->drawn[0].y);
    // The next line 100 x sin 45 + 25 x sin 45 = 88.39 higher: y 311.61,
    // x = -(400 - 311.61) = -88.39.
    EXPECT_EQ(311, image_->drawn[1].y);
    EXPECT_EQ(-88, image_->drawn[1].x);
    // -900: columns running upwards from the left edge, 125 apart along the
    // column, the columns 100 apart.
    ASSERT_EQ(1, Draw({.angle = -900}, 1000, 400));
    ASSERT_GE(image_->drawn.size(), 5u);
    EXPECT_EQ(0, image_->drawn[0].x);
    EXPECT_EQ(400, image_->drawn[0].y);
    EXPECT_EQ(0, image_->drawn[1].x);
    EXPECT_EQ(275, image_->drawn[1].y);
    const Drawn& second = *std::find_if(image_->drawn.begin(), image_->drawn.end(),
                                        [](const Drawn& d) { return d.x != 0; });
    EXPECT_EQ(100, second.x);
    EXPECT_EQ(400, second.y);
    // Beyond 180 degrees the drawing fails.
    EXPECT_EQ(0, Draw({.angle = 2700}, 1000, 400));
}

// Walks that would never end: a negative line spacing (rows that go back
// up) ends the drawing with 0.
TEST_F(Pattern, WalksThatWouldNotAdvance) {
    EXPECT_EQ(0, Draw({.spacing = -200}, 1000, 400));
    EXPECT_EQ(0, Draw({.angle = -900, .spacing = -200}, 1000, 400));
    // An empty text draws nothing and succeeds, on a white surface (repeated
    // rows and tile alike, and a watermark of line breaks only, whose rows
    // end before they clear the page).
    struct Blank {
        const char16_t* text;
        int layout, recordClass;
    };
    for (const Blank& c : {Blank{u"", 2, kSecurityText}, Blank{u"", 3, kSecurityText}, Blank{u"\r\n", 2, kWatermark}}) {
        const int layout = c.layout;
        COwnedStamp r = Record({.text = c.text, .layout = layout, .recordClass = c.recordClass});
        CStampImage image(r.data(), 904, nullptr, kPrintMode, 8);
        image.SetImageSize(300, 200);
        image.SetPageSize(300, 200);
        HBITMAP b = nullptr;
        ASSERT_EQ(1, image.CreateBitmap(&b, display_.dc, 0)) << layout;
        BITMAP bm{};
        ASSERT_EQ(int(sizeof bm), GetObjectW(b, sizeof bm, &bm));
        GdiFlush();
        const BYTE* bits = static_cast<const BYTE*>(bm.bmBits);
        int dark = 0;
        for (size_t i = 0; i < size_t(bm.bmWidthBytes) * size_t(bm.bmHeight); ++i) dark += bits[i] != 255;
        EXPECT_EQ(0, dark) << layout;
    }
    EXPECT_EQ(1, Draw({.text = u"\r\n"}, 1000, 400));
    EXPECT_TRUE(image_->drawn.empty());
}

struct Pixels {
    CMemoryDC dc;
    HGDIOBJ old = nullptr;
    BITMAP bm{};
    RGBQUAD table[256]{};
    UINT entries = 0;
    explicit Pixels(HBITMAP b) {
        dc.Create(nullptr);
        GetObjectW(b, sizeof bm, &bm);
        old = SelectObject(dc, b);
        GdiFlush();
        if (bm.bmBitsPixel <= 8) entries = GetDIBColorTable(dc, 0, 256, table);
    }
    ~Pixels() { SelectObject(dc, old); }
    COLORREF At(int x, int y) const {
        const BYTE* row = static_cast<const BYTE*>(bm.bmBits) + size_t(bm.bmHeight - 1 - y) * size_t(bm.bmWidthBytes);
        if (bm.bmBitsPixel == 1) {
            const RGBQUAD& q = table[(row[x / 8] >> (7 - x % 8)) & 1];
            return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
        const BYTE* p = row + size_t(x) * (bm.bmBitsPixel / 8);
        return RGB(p[2], p[1], p[0]);
    }
};

TEST_F(Pattern, Surfaces) {
    // No requested bit count: one bit, (drawing colour, white).
    {
        COwnedStamp r = Record({.colour = RGB(255, 0, 0)});
        CStampImage image(r.data(), 904, nullptr, kPrintMode, 0);
        image.SetImageSize(300, 200);
        image.SetPageSize(300, 200);
        HBITMAP b = nullptr;
        ASSERT_EQ(1, image.CreateBitmap(&b, display_.dc, 0));
        Pixels p(b);
        EXPECT_EQ(1, p.bm.bmBitsPixel);
        ASSERT_EQ(2u, p.entries);
        EXPECT_EQ(255, p.table[0].rgbRed);
        EXPECT_EQ(0, p.table[0].rgbBlue);
        EXPECT_EQ(255, p.table[1].rgbBlue);
        // Print mode with the image of the page's size: the drawn surface
        // itself, "AB" at (0, 0).
        // (The fixed measurer's blocks fill the middle of their cells.)
        EXPECT_EQ(RGB(255, 0, 0), p.At(25, 50));
        EXPECT_EQ(nullptr, image.BaseBitmap());
    }
    // 24 bits: no table, the colour through the DC.
    {
        COwnedStamp r = Record({.colour = RGB(0, 0, 255)});
        CStampImage image(r.data(), 904, nullptr, kPrintMode, 24);
        image.SetImageSize(300, 200);
        image.SetPageSize(300, 200);
        HBITMAP b = nullptr;
        ASSERT_EQ(1, image.CreateBitmap(&b, display_.dc, 0));
        Pixels p(b);
        EXPECT_EQ(24, p.bm.bmBitsPixel);
        EXPECT_EQ(0u, p.entries);
        EXPECT_EQ(RGB(0, 0, 255), p.At(25, 50));
        EXPECT_EQ(RGB(255, 255, 255), p.At(112, 50));  // the gap
    }
    // Preview of a 2100 x 2970 page: the text surface is 210 x 297.
    {
        COwnedStamp r = Record({.size = 50});
        CStampImage image(r.data(), 904, nullptr, kPreviewMode, 0);
        image.SetImageSize(105, 148);
        image.SetPageSize(2100, 2970);
        HBITMAP b = nullptr;
        ASSERT_EQ(1, image.CreateBitmap(&b, display_.dc, 0));
        BITMAP bm{};
        ASSERT_EQ(int(sizeof bm), GetObjectW(image.BaseBitmap(), sizeof bm, &bm));
        EXPECT_EQ(210, bm.bmWidth);
        EXPECT_EQ(297, bm.bmHeight);
        ASSERT_EQ(int(sizeof bm), GetObjectW(b, sizeof bm, &bm));
        EXPECT_EQ(105, bm.bmWidth);
        EXPECT_EQ(148, bm.bmHeight);
    }
    // A black security text previews as (200, 200, 200); negative, inverted.
    // Size 0 %: font height 400 x 10 / 100 = 40 on the 300 x 200 preview
    // surface of a 3000 x 2000 page, "AB" in (0, 0)-(40, 40), the next line
    // from x 50.
    for (int negative : {0, 1}) {
        SCOPED_TRACE(negative);
        COwnedStamp r = Record({.size = 0, .recordClass = kSecurityText, .negative = negative});
        CStampImage image(r.data(), 904, nullptr, kPreviewMode, 0);
        image.SetImageSize(300, 200);
        image.SetPageSize(3000, 2000);
        HBITMAP b = nullptr;
        ASSERT_EQ(1, image.CreateBitmap(&b, display_.dc, 0));
        Pixels p(b);
        EXPECT_EQ(negative ? RGB(255, 255, 255) : RGB(200, 200, 200), p.At(10, 20));
        EXPECT_EQ(negative ? RGB(200, 200, 200) : RGB(255, 255, 255), p.At(45, 20));
    }
}

}  // namespace stamp_pattern_test

namespace stamp_pattern_test {

// The tile's geometry for a text 100 high on the 2,048 tile (class 1),
// worked out from the rules: angle 0 has C = 1, S = 0, Tn = 0, L0 = 2048,
// M = (0, 1024 - 50), the inner lines 50 and the outer 100 beside it; at
// 45 degrees L0 = 2048 / cos 45 - 100 = 2796.3; -900 turns the lines
// upright from the bottom edge; 1350 folds to -450 and is reflected through
// the tile's centre; a spacing of 300 % (l = 2250) leaves the middle line
// alone.
TEST_F(Pattern, TileGeometry) {
    struct Row {
        int angle, spacing;
        int w[3];
        POINT M, A0, A1, B0, B1;
    } rows[] = {
        {0, 0, {2048, 2048, 2048}, {0, 974}, {0, 924}, {0, 1024}, {0, 874}, {0, 1074}},
        {450, 0, {2796, 2696, 2596}, {70, 0}, {141, 0}, {70, 70}, {212, 0}, {70, 141}},
        {-900, 0, {2048, 2048, 2048}, {974, 2048}, {924, 2048}, {1024, 2048}, {874, 2048}, {1074, 2048}},
        {1350, 0, {2796, 2696, 2596}, {2048, 71}, {2048, 142}, {1978, 71}, {2048, 213}, {1907, 71}},
        {0, 300, {2048, 0, 0}, {0, 974}, {0, 0}, {0, 0}, {0, 0}, {0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.angle) + " " + std::to_string(r.spacing));
        COwnedStamp rec = Record({.angle = r.angle, .spacing = r.spacing, .layout = 3, .recordClass = kSecurityText});
        rec.SetValue(CStampDataValue(1), 43);
        CStampImage image(rec.data(), 904, nullptr, kPrintMode, 1);
        EXPECT_EQ(2048, image.GetTileSize());
        CStampImage::TileLayout g;
        ASSERT_EQ(1, image.TileGeometry(SIZE{500, 100}, &g));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(r.w[i], g.w[i]) << i;
        auto eq = [](POINT a, POINT b) { return a.x == b.x && a.y == b.y; };
        EXPECT_TRUE(eq(r.M, g.M)) << g.M.x << "," << g.M.y;
        EXPECT_TRUE(eq(r.A0, g.A[0])) << g.A[0].x << "," << g.A[0].y;
        EXPECT_TRUE(eq(r.A1, g.A[1])) << g.A[1].x << "," << g.A[1].y;
        EXPECT_TRUE(eq(r.B0, g.B[0])) << g.B[0].x << "," << g.B[0].y;
        EXPECT_TRUE(eq(r.B1, g.B[1])) << g.B[1].x << "," << g.B[1].y;
    }
    COwnedStamp rec = Record({.layout = 3, .recordClass = kSecurityText});
    for (auto [cls, side] : {std::pair{1, 2048}, {2, 3072}, {0, 4096}, {7, 4096}}) {
        rec.SetValue(CStampDataValue(cls), 43);
        EXPECT_EQ(side, CStampImage(rec.data(), 904, nullptr, kPrintMode, 1).GetTileSize()) << cls;
    }
}

// The lines drawn on the tile (print mode, class 1, angle 0).
TEST_F(Pattern, TileLines) {
    auto tile = [&](const Style& s) {
        COwnedStamp r = Record(s);
        r.SetValue(CStampDataValue(1), 43);
        image_ = std::make_unique<Recorder>(r.data(), 904, nullptr, kPrintMode, 1);
        image_->SetImageSize(2048, 2048);
        image_->SetPageSize(2048, 2048);
        HBITMAP b = nullptr;
        return image_->CreateBitmap(&b, display_.dc, 0);
    };
    // No room beside the middle (spacing 300 %) and 63 characters: the font
    // goes down to 400 (cells 200 wide) and the middle line keeps the ten
    // characters (2,000) that fit its 2,048, centred by 24 at M = (0, 1024 -
    // 200).
    ASSERT_EQ(1, tile({.text = std::u16string(63, u'A'), .size = 0, .spacing = 300, .layout = 3,
                       .recordClass = kSecurityText}));
    ASSERT_EQ(1u, image_->drawn.size());
    EXPECT_EQ(std::u16string(10, u'A'), image_->drawn[0].line);
    EXPECT_EQ(24, image_->drawn[0].x);
    EXPECT_EQ(824, image_->drawn[0].y);
    // Two lines: the search ends at the largest height whose lines fit
    // beside the middle, 1,008 (r1 = 1024 - 1008 = 16); each 1,512 wide,
    // centred by (2048 - 1512) / 2 = 268 on its line at M.y -+ 504, M.y =
    // 1024 - 504.
    ASSERT_EQ(1, tile({.text = u"ABC\r\nDEF", .size = 100, .layout = 3, .recordClass = kSecurityText}));
    ASSERT_EQ(2u, image_->drawn.size());
    EXPECT_EQ(u"ABC", image_->drawn[0].line);
    EXPECT_EQ(268, image_->drawn[0].x);
    EXPECT_EQ(16, image_->drawn[0].y);
    EXPECT_EQ(u"DEF", image_->drawn[1].line);
    EXPECT_EQ(268, image_->drawn[1].x);
    EXPECT_EQ(1024, image_->drawn[1].y);
    // A text that fits the middle at once (size 0 %: 2000 scaled to 400):
    // one line at M, centred.
    ASSERT_EQ(1, tile({.text = u"AB", .size = 0, .layout = 3, .recordClass = kSecurityText}));
    ASSERT_EQ(1u, image_->drawn.size());
    EXPECT_EQ(u"AB", image_->drawn[0].line);
    EXPECT_EQ((2048 - 400) / 2, image_->drawn[0].x);
    EXPECT_EQ(1024 - 200, image_->drawn[0].y);
}

// In preview a tile of class 2 is 3072 x 10 / 100 = 307 pixels and is
// repeated over the preview page: on the 614 x 307 surface of a 6144 x 3072
// page the second tile repeats the first column for column.
TEST_F(Pattern, PreviewTilesRepeat) {
    COwnedStamp r = Record({.text = u"ZV", .size = 0, .layout = 3, .recordClass = kSecurityText});
    r.SetValue(CStampDataValue(2), 43);
    CStampImage image(r.data(), 904, nullptr, kPreviewMode, 24);
    ASSERT_EQ(3072, image.GetTileSize());
    image.SetImageSize(614, 307);
    image.SetPageSize(6144, 3072);
    HBITMAP b = nullptr;
    ASSERT_EQ(1, image.CreateBitmap(&b, display_.dc, 0));
    Pixels base(image.BaseBitmap());
    ASSERT_EQ(614, base.bm.bmWidth);
    ASSERT_EQ(307, base.bm.bmHeight);
    int ink = 0, differing = 0;
    for (int y = 0; y < 307; ++y)
        for (int x = 0; x < 307; ++x) {
            const COLORREF c = base.At(x, y);
            if (c != RGB(255, 255, 255)) ++ink;
            if (c != base.At(x + 307, y)) ++differing;
        }
    EXPECT_GT(ink, 20);
    EXPECT_EQ(0, differing);
}

}  // namespace stamp_pattern_test
