// The stamp image: its cache levels, the result bitmaps of print and
// preview mode, their colour tables and the placement.  Text is measured and
// drawn by the interface's fixed measurer (every character a cell of the
// font's height and half that width, drawn as a block), so sizes and
// positions are worked out by hand: "ABCD" at the reference width 1500 is
// 375 high, four cells of 188, 752 x 375.  On a 400 x 300 image at half the
// page width it is scaled by 200 / 752 into the box (100, 100)-(300, 200).
#include <gtest/gtest.h>

#include <memory>

#include "platform/gdi/dcstate.h"
#include "platform/gdi/dibtable.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/tests/rasterises.h"
#include "ui/stamp/stampimage.h"
#include "ui/stamp/stampmemorydc.h"

namespace stamp_image_test {

using namespace Stamp;

struct Style {
    std::u16string text = u"ABCD";
    int kind = 3, layout = 1, angle = 0, size = 50, density = 100;
    COLORREF colour = RGB(0, 0, 0);
    int recordClass = kWatermark;
    bool box = false, circle = false, negative = false;
};

COwnedStamp Record(const Style& s) {
    COwnedStamp r;
    r.SetValue(CStampDataValue(7), 1);
    r.SetValue(CStampDataValue(s.text), 5);
    r.SetValue(CStampDataValue(s.kind), 9);
    r.SetValue(CStampDataValue(s.layout), 10);
    r.SetValue(CStampDataValue::Pair(0, 0), 13);
    r.SetValue(CStampDataValue(s.size), 17);
    r.SetValue(CStampDataValue(s.density), 18);
    r.SetValue(CStampDataValue(s.angle), 20);
    r.SetValue(CStampDataValue(u"Arial"), 21);
    r.SetValue(CStampDataValue(int32_t(s.colour)), 22);
    r.SetValue(CStampDataValue(s.circle ? 1 : 0), 26);
    r.SetValue(CStampDataValue(s.box ? 1 : 0), 27);
    r.SetValue(CStampDataValue(s.recordClass), 37);
    r.SetValue(CStampDataValue(s.negative ? 1 : 0), 41);
    return r;
}

// A display DC, as the export and the previews draw with.
struct Display {
    HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    ~Display() { DeleteDC(dc); }
};

// A result bitmap selected into a DC of its own for reading; a DIB
// section's pixels are read from its rows (bottom-up) and its table.
struct Reader {
    CMemoryDC dc;
    HGDIOBJ old = nullptr;
    BITMAP bm{};
    RGBQUAD table[2]{};
    explicit Reader(HBITMAP b) {
        dc.Create(nullptr);
        GetObjectW(b, sizeof bm, &bm);
        old = SelectObject(dc, b);
        GdiFlush();
        if (bm.bmBits && bm.bmBitsPixel == 1) GetDIBColorTable(dc, 0, 2, table);
    }
    ~Reader() { SelectObject(dc, old); }
    COLORREF At(int x, int y) const {
        if (!bm.bmBits) return GetPixel(dc, x, y);
        const BYTE* row = static_cast<const BYTE*>(bm.bmBits) + size_t(bm.bmHeight - 1 - y) * size_t(bm.bmWidthBytes);
        if (bm.bmBitsPixel == 1) {
            const RGBQUAD& q = table[(row[x / 8] >> (7 - x % 8)) & 1];
            return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
        }
        const BYTE* p = row + size_t(x) * (bm.bmBitsPixel / 8);
        return RGB(p[2], p[1], p[0]);
    }
    bool Ink(int x, int y) const { return At(x, y) != RGB(255, 255, 255); }
    // Ink outside the rectangle.
    int InkOutside(const RECT& r) const {
        int n = 0;
        for (int y = 0; y < bm.bmHeight; ++y)
            for (int x = 0; x < bm.bmWidth; ++x)
                if ((x < r.left || x >= r.right || y < r.top || y >= r.bottom) && Ink(x, y)) ++n;
        return n;
    }
};

class StampImage : public ::testing::Test {
protected:
    void SetUp() override { zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed); }
    std::unique_ptr<CStampImage> Make(const Style& s, int mode = kPrintMode, int bits = 0) {
        COwnedStamp r = Record(s);
        auto image = std::make_unique<CStampImage>(r.data(), 904, nullptr, mode, bits);
        EXPECT_EQ(1, image->SetImageSize(400, 300));
        EXPECT_EQ(1, image->SetPageSize(400, 300));
        return image;
    }
    Display display_;
};

TEST_F(StampImage, CacheLevelsOfChanges) {
    auto image = Make({});
    HBITMAP first = nullptr;
    ASSERT_EQ(1, image->CreateBitmap(&first, display_.dc, 0));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(kUpToDate, image->CacheLevel());
    EXPECT_EQ(u"ABCD", image->ExpandedText());

    // A refused size keeps the cache; the same size changes nothing.
    EXPECT_EQ(0, image->SetImageSize(0, 10));
    EXPECT_EQ(0, image->SetPageSize(10, -1));
    EXPECT_EQ(1, image->SetImageSize(400, 300));
    EXPECT_EQ(kUpToDate, image->CacheLevel());
    HBITMAP again = nullptr;
    ASSERT_EQ(1, image->CreateBitmap(&again, display_.dc, 0));
    EXPECT_EQ(first, again);

    struct Step {
        int attribute;
        CStampDataValue value;
        int level;
    } steps[] = {
        {13, CStampDataValue::Pair(10, 0), kRebuildResult},  // position
        {18, CStampDataValue(60), kRebuildResult},           // density of a text
        {1, CStampDataValue(8), kUpToDate},                  // id: nothing drawn changes
        {20, CStampDataValue(450), kRebuildAll},             // angle of a text
        {27, CStampDataValue(1), kRebuildAll},               // box frame
        {5, CStampDataValue(u"ABCD\r\nEF"), kRebuildAll},    // text (its first line)
    };
    for (const Step& s : steps) {
        ASSERT_EQ(1, image->SetValue(s.value, s.attribute)) << s.attribute;
        EXPECT_EQ(s.level, image->CacheLevel()) << s.attribute;
        ASSERT_EQ(1, image->CreateBitmap(&again, display_.dc, 0)) << s.attribute;
        EXPECT_EQ(kUpToDate, image->CacheLevel());
    }
    EXPECT_EQ(u"ABCD", image->ExpandedText());
    // Changed field values show in the next result.
    ASSERT_EQ(1, image->SetFieldValues({}, {}));
    EXPECT_EQ(kUpToDate, image->CacheLevel());
    ASSERT_EQ(1, image->SetFieldValues({{kFieldUser, u"ABCD"}}, {}));
    EXPECT_EQ(kRebuildAll, image->CacheLevel());
    // An attribute id the record has not: refused, cache kept.
    ASSERT_EQ(1, image->CreateBitmap(&again, display_.dc, 0));
    EXPECT_EQ(0, image->SetValue(CStampDataValue(1), 46));
    EXPECT_EQ(kUpToDate, image->CacheLevel());
    // A new record rebuilds everything.
    COwnedStamp other = Record({.text = u"XY"});
    ASSERT_EQ(1, image->SetRecord(other.data()));
    EXPECT_EQ(kRebuildAll, image->CacheLevel());
    ASSERT_EQ(1, image->CreateBitmap(&again, display_.dc, 0));
    EXPECT_EQ(u"XY", image->ExpandedText());
}

// The cut result covers the box; asking for the other kind rebuilds.
TEST_F(StampImage, CutResultAndPlacement) {
    auto image = Make({.box = true});
    POINT corners[4];
    RECT box{};
    EXPECT_EQ(0, CStampImage(nullptr, 0, nullptr, kPrintMode, 0).GetPlacement(corners, &box, nullptr));
    ASSERT_EQ(1, image->GetPlacement(corners, &box, nullptr));
    EXPECT_EQ(100, box.left);
    EXPECT_EQ(100, box.top);
    EXPECT_EQ(300, box.right);
    EXPECT_EQ(200, box.bottom);
    EXPECT_EQ(300, corners[2].x);
    EXPECT_EQ(200, corners[2].y);
    const StampPlacement& unplaced = image->Placement(0);
    EXPECT_EQ(752, unplaced.frame[2].x);
    EXPECT_EQ(375, unplaced.frame[2].y);

    HBITMAP whole = nullptr, cut = nullptr;
    ASSERT_EQ(1, image->CreateBitmap(&whole, display_.dc, 0));
    {
        Reader r(whole);
        EXPECT_EQ(400, r.bm.bmWidth);
        EXPECT_EQ(300, r.bm.bmHeight);
        EXPECT_EQ(1, r.bm.bmBitsPixel);
        EXPECT_EQ(0, r.InkOutside(box));
        // The frame along the box's edges, the first block inside.
        EXPECT_TRUE(r.Ink(100, 150));
        EXPECT_TRUE(r.Ink(299, 150));
        EXPECT_TRUE(r.Ink(200, 100));
        EXPECT_TRUE(r.Ink(200, 199));
        EXPECT_TRUE(r.Ink(125, 150));
        EXPECT_FALSE(r.Ink(99, 150));
    }
    ASSERT_EQ(1, image->CreateBitmap(&cut, display_.dc, 1));
    EXPECT_EQ(kUpToDate, image->CacheLevel());
    {
        Reader r(cut);
        EXPECT_EQ(200, r.bm.bmWidth);
        EXPECT_EQ(100, r.bm.bmHeight);
        // Drawn in image coordinates moved to the box's corner.
        EXPECT_TRUE(r.Ink(0, 50));
        EXPECT_TRUE(r.Ink(199, 50));
        EXPECT_TRUE(r.Ink(25, 50));
    }
    // A box partly off the image is cut to the image.
    ASSERT_EQ(1, image->SetValue(CStampDataValue::Pair(45, 0), 13));
    ASSERT_EQ(1, image->CreateBitmap(&cut, display_.dc, 1));
    {
        Reader r(cut);
        EXPECT_EQ(400 - 280, r.bm.bmWidth);  // from x 280 to the image's edge
        EXPECT_EQ(100, r.bm.bmHeight);
    }
    // A box wholly off the image: no bitmap, success.
    ASSERT_EQ(1, image->SetValue(CStampDataValue::Pair(200, 0), 13));
    ASSERT_EQ(1, image->CreateBitmap(&cut, display_.dc, 1));
    EXPECT_EQ(nullptr, cut);
    // A repeated text has no single placement.
    ASSERT_EQ(1, image->SetValue(CStampDataValue(2), 10));
    EXPECT_EQ(0, image->GetPlacement(corners, &box, nullptr));
}

// Nothing to draw: an empty text, an invisible stamp.
TEST_F(StampImage, EmptyResults) {
    for (const Style& s : {Style{.text = u""}, Style{.text = u"\nABCD"}, Style{.density = 0}, Style{.size = 0}}) {
        auto image = Make(s);
        HBITMAP b = nullptr;
        ASSERT_EQ(1, image->CreateBitmap(&b, display_.dc, 0));
        ASSERT_NE(nullptr, b);
        EXPECT_EQ(0, Reader(b).InkOutside(RECT{0, 0, 0, 0}));
        ASSERT_EQ(1, image->CreateBitmap(&b, display_.dc, 1));
        EXPECT_EQ(nullptr, b);
    }
}

// Colour tables and bit counts of the results.
TEST_F(StampImage, OutputFormatsAndColours) {
    struct Case {
        const char* what;
        Style style;
        int mode, requested, bits;
        COLORREF ink;           // the text's pixels
        COLORREF entry0, entry1;  // a table's first two entries
    } cases[] = {
        {"print watermark red at 50", {.density = 50, .colour = RGB(255, 0, 0)}, kPrintMode, 0, 1,
         RGB(255, 127, 127), RGB(255, 127, 127), RGB(255, 255, 255)},
        {"print security text", {.colour = RGB(0, 0, 255), .recordClass = kSecurityText}, kPrintMode, 0, 1,
         RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255)},
        {"preview security text", {.colour = RGB(0, 0, 255), .recordClass = kSecurityText}, kPreviewMode, 1, 1,
         RGB(200, 200, 255), RGB(200, 200, 255), RGB(255, 255, 255)},
        {"preview negative security text",
         {.colour = RGB(0, 0, 255), .recordClass = kSecurityText, .negative = true}, kPreviewMode, 1, 1,
         RGB(255, 255, 255), RGB(255, 255, 255), RGB(200, 200, 255)},
        {"print 24 bits", {.density = 50, .colour = RGB(255, 0, 0)}, kPrintMode, 24, 24, RGB(255, 127, 127), 0, 0},
        {"preview on the display", {.colour = RGB(0, 128, 0)}, kPreviewMode, 0, 32, RGB(0, 128, 0), 0, 0},
    };
    for (const Case& c : cases) {
        auto image = Make(c.style, c.mode, c.requested);
        EXPECT_EQ(c.bits == 32 ? 0 : c.bits, image->OutputBitCount()) << c.what;
        HBITMAP b = nullptr;
        ASSERT_EQ(1, image->CreateBitmap(&b, display_.dc, 0)) << c.what;
        Reader r(b);
        EXPECT_EQ(c.bits, r.bm.bmBitsPixel) << c.what;
        EXPECT_EQ(c.ink, r.At(125, 150)) << c.what;
        if (c.bits == 1) {
            RGBQUAD t[2]{};
            ASSERT_EQ(2u, GetDIBColorTable(r.dc, 0, 2, t)) << c.what;
            EXPECT_EQ(c.entry0, RGB(t[0].rgbRed, t[0].rgbGreen, t[0].rgbBlue)) << c.what;
            EXPECT_EQ(c.entry1, RGB(t[1].rgbRed, t[1].rgbGreen, t[1].rgbBlue)) << c.what;
        }
    }
}

// A new colour or density shows in the next result: through the table of a
// one-bit output, by redrawing the base of a colour one.
TEST_F(StampImage, ColourChangesRedrawWhatHoldsTheColour) {
    for (int bits : {1, 24, 0}) {
        auto image = Make({.colour = RGB(255, 0, 0)}, kPreviewMode, bits);
        HBITMAP b = nullptr;
        ASSERT_EQ(1, image->CreateBitmap(&b, display_.dc, 0));
        EXPECT_EQ(RGB(255, 0, 0), Reader(b).At(125, 150)) << bits;
        ASSERT_EQ(1, image->SetValue(CStampDataValue(int32_t(RGB(0, 0, 255))), 22));
        EXPECT_EQ(bits == 1 ? kRebuildResult : kRebuildAll, image->CacheLevel()) << bits;
        ASSERT_EQ(1, image->CreateBitmap(&b, display_.dc, 0));
        EXPECT_EQ(RGB(0, 0, 255), Reader(b).At(125, 150)) << bits;
        ASSERT_EQ(1, image->SetValue(CStampDataValue(50), 18));
        ASSERT_EQ(1, image->CreateBitmap(&b, display_.dc, 0));
        EXPECT_EQ(RGB(127, 127, 255), Reader(b).At(125, 150)) << bits;
    }
}

// The negative flag of a security text swaps a preview's two colours at
// once.
TEST_F(StampImage, NegativeFlagRedrawsThePreview) {
    auto image = Make({.colour = RGB(0, 0, 255), .recordClass = kSecurityText}, kPreviewMode, 1);
    HBITMAP b = nullptr;
    ASSERT_EQ(1, image->CreateBitmap(&b, display_.dc, 0));
    EXPECT_EQ(RGB(200, 200, 255), Reader(b).At(125, 150));
    ASSERT_EQ(1, image->SetValue(CStampDataValue(1), 41));
    EXPECT_EQ(kRebuildResult, image->CacheLevel());
    ASSERT_EQ(1, image->CreateBitmap(&b, display_.dc, 0));
    EXPECT_EQ(RGB(255, 255, 255), Reader(b).At(125, 150));
    EXPECT_EQ(RGB(200, 200, 255), Reader(b).At(5, 5));
}

// Content the image cannot draw in print mode (a built-in bitmap without
// the UI resources, a picture file that is not there, a security text's
// tile turned beyond 180 degrees), and missing preconditions: 0, no result.
TEST_F(StampImage, RefusedRequests) {
    HBITMAP b = reinterpret_cast<HBITMAP>(1);
    for (const Style& s : {Style{.kind = 1}, Style{.kind = 4}, Style{.layout = 3, .angle = 2700, .recordClass = kSecurityText}}) {
        auto image = Make(s);
        EXPECT_EQ(0, image->CreateBitmap(&b, display_.dc, 0));
        EXPECT_EQ(nullptr, b);
        // The steps before the failing one are done (a printed picture has
        // no base or faded bitmap to make).
        EXPECT_EQ(s.kind == 4 ? kRebuildResult : kRebuildAll, image->CacheLevel()) << s.kind;
    }
    COwnedStamp r = Record({});
    CStampImage unsized(r.data(), 904, nullptr, kPrintMode, 0);
    EXPECT_EQ(0, unsized.CreateBitmap(&b, display_.dc, 0));
    int64_t position = 0;
    EXPECT_EQ(0, unsized.PositionFromPreset(&position, kPresetTopLeft));
    auto image = Make({});
    EXPECT_EQ(0, image->CreateBitmap(&b, nullptr, 0));
    ASSERT_EQ(1, image->PositionFromPreset(&position, kPresetTopLeft));
    // The 200 x 100 box at the top left: its centre (100, 50) is -25 and
    // about -33 per cent from the image's centre.
    EXPECT_EQ(-25, int32_t(position & 0xFFFFFFFF));
    EXPECT_EQ(-33, int32_t(position >> 32));
    // Without a record the text cannot be expanded.
    CStampImage empty(nullptr, 0, nullptr, kPrintMode, 0);
    EXPECT_EQ(0, empty.SetValue(CStampDataValue(3), 9));
}

}  // namespace stamp_image_test
