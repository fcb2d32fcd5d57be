// Text stamps with a box or a circle frame drawn by the stamp image equal
// the same glyphs, quads and circle drawn by cairo (its FreeType backend
// over the same font file, antialiasing off) at the positions the stamp's
// placement gave, up to differences along the edges: the image draws the
// stamp at its reference size and shrinks it onto its box (keeping black),
// cairo draws it at the box's size directly.  Both are white outside the
// box.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/dibtable.h"
#include "platform/gdi/measure.h"
#include "ui/stamp/stampfont.h"
#include "ui/stamp/stampimage.h"
#include "ui/stamp/stampmemorydc.h"

namespace stamp_image_cairo_test {

using namespace Stamp;

constexpr int kWidth = 400, kHeight = 300;
const std::u16string kText = u"ABCDEFGH";

COwnedStamp Record(int angle, bool circle) {
    COwnedStamp r;
    r.SetValue(CStampDataValue(7), 1);
    r.SetValue(CStampDataValue(kText), 5);
    r.SetValue(CStampDataValue(3), 9);
    r.SetValue(CStampDataValue(1), 10);
    r.SetValue(CStampDataValue::Pair(0, 0), 13);
    r.SetValue(CStampDataValue(60), 17);
    r.SetValue(CStampDataValue(100), 18);
    r.SetValue(CStampDataValue(angle), 20);
    r.SetValue(CStampDataValue(u"ZV Box Test"), 21);
    r.SetValue(CStampDataValue(0), 22);
    r.SetValue(CStampDataValue(circle ? 1 : 0), 26);
    r.SetValue(CStampDataValue(circle ? 0 : 1), 27);
    r.SetValue(CStampDataValue(kWatermark), 37);
    return r;
}

using Ink = std::vector<uint8_t>;  // 1 = not white, row by row

// The stamp image's result as ink.
Ink ImageInk(HBITMAP b) {
    CMemoryDC dc;
    dc.Create(nullptr);
    BITMAP bm{};
    GetObjectW(b, sizeof bm, &bm);
    HGDIOBJ old = SelectObject(dc, b);
    GdiFlush();
    RGBQUAD table[2]{};
    if (bm.bmBitsPixel == 1) GetDIBColorTable(dc, 0, 2, table);
    Ink ink(size_t(bm.bmWidth) * size_t(bm.bmHeight));
    for (int y = 0; y < bm.bmHeight; ++y) {
        const BYTE* row = static_cast<const BYTE*>(bm.bmBits) + size_t(bm.bmHeight - 1 - y) * size_t(bm.bmWidthBytes);
        for (int x = 0; x < bm.bmWidth; ++x) {
            RGBQUAD q;
            if (bm.bmBitsPixel == 1) {
                q = table[(row[x / 8] >> (7 - x % 8)) & 1];
            } else {
                q = RGBQUAD{row[3 * x], row[3 * x + 1], row[3 * x + 2], 0};
            }
            ink[size_t(y) * size_t(bm.bmWidth) + size_t(x)] = q.rgbRed != 255 || q.rgbGreen != 255 || q.rgbBlue != 255;
        }
    }
    SelectObject(dc, old);
    return ink;
}

// What the text stamp's drawing puts where, at the reference size: the font,
// the text's reference point and the frames, as the stamp's own operations
// compute them.
struct Geometry {
    LOGFONTW lf{};
    SIZE extent{}, base{};
    int diagonal = 0, line = 0, ascent = 0;
    POINT start{};
    IntQuad inner{};
    POINT innerOffset{};
    std::vector<int> pens;  // each glyph's advance so far (FreeType's, rounded)
};

Geometry Measure(COwnedStamp& record, bool circle, FT_Face face) {
    Geometry g;
    CStampFont font(record.data());
    CMemoryDC dc;
    dc.Create(nullptr);
    SIZE d{};
    EXPECT_EQ(1, font.MeasureText(&g.extent, nullptr, &d, kText, dc, &g.lf));
    g.diagonal = d.cx;
    const int angle = TextAngle(record);
    HFONT f = CreateFontIndirectW(&g.lf);
    HGDIOBJ old = SelectObject(dc, f);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    g.ascent = tm.tmAscent;
    SelectObject(dc, old);
    DeleteObject(f);
    const int gain = font.RotatedDescentGain(g.lf, dc);
    EXPECT_EQ(0, gain);
    IntQuad text = {POINT{0, 0}, POINT{g.extent.cx, 0}, POINT{g.extent.cx, g.extent.cy - 2 * gain},
                    POINT{0, g.extent.cy - 2 * gain}};
    RotateCorners(text, angle);
    g.line = FrameLineWidth(g.extent);
    IntQuad outer;
    font.FrameQuads(&outer, &g.inner, g.extent, angle, g.line);
    const IntQuad square = {POINT{0, 0}, POINT{g.diagonal, 0}, POINT{g.diagonal, g.diagonal}, POINT{0, g.diagonal}};
    const IntQuad& shape = circle ? square : outer;
    POINT o;
    CStampFont::CentreOffset(&o, text, shape);
    g.start = POINT{text[0].x + o.x, text[0].y + o.y};
    CStampFont::CentreOffset(&g.innerOffset, g.inner, shape);
    if (circle) {
        g.base = SIZE{g.diagonal, g.diagonal};
    } else {
        const RECT r = RotatedRectBounds(RECT{0, 0, g.extent.cx, g.extent.cy}, angle);
        g.base = SIZE{r.right - r.left, r.bottom - r.top};
    }
    // FreeType's advances at the font's size, each rounded to a pixel.
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(g.lf.lfHeight));
    int pen = 0;
    for (char16_t c : kText) {
        g.pens.push_back(pen);
        EXPECT_EQ(0, FT_Load_Glyph(face, FT_Get_Char_Index(face, c), FT_LOAD_NO_BITMAP | FT_LOAD_TARGET_MONO));
        pen += int((face->glyph->advance.x + 32) >> 6);
    }
    g.pens.push_back(pen);
    return g;
}

// cairo's drawing of the same stamp straight onto the image's box.
Ink CairoInk(const Geometry& g, const RECT& box, int angle, bool circle, cairo_font_face_t* face) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_translate(cr, box.left, box.top);
    cairo_scale(cr, double(box.right - box.left) / g.base.cx, double(box.bottom - box.top) / g.base.cy);
    // The text: the baseline turned by the escapement, the glyphs hanging
    // from the reference point by the ascent.
    cairo_save(cr);
    const double e = StampEscapement(angle) * M_PI / 1800.0;
    cairo_translate(cr, g.start.x, g.start.y);
    cairo_rotate(cr, -e);
    cairo_set_font_face(cr, face);
    cairo_set_font_size(cr, g.lf.lfHeight);
    cairo_font_options_t* opt = cairo_font_options_create();
    cairo_font_options_set_antialias(opt, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_metrics(opt, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, opt);
    cairo_font_options_destroy(opt);
    FT_Face ft = cairo_ft_scaled_font_lock_face(cairo_get_scaled_font(cr));
    std::vector<cairo_glyph_t> glyphs;
    for (size_t i = 0; i < kText.size(); ++i)
        glyphs.push_back(cairo_glyph_t{FT_Get_Char_Index(ft, kText[i]), double(g.pens[i]), double(g.ascent)});
    cairo_ft_scaled_font_unlock_face(cairo_get_scaled_font(cr));
    cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
    cairo_restore(cr);
    // The frame, a line of the frame's width centred on the outline.
    cairo_set_line_width(cr, g.line);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (circle) {
        const double h = g.line / 2, r = (g.diagonal - 2 * h) / 2.0;
        cairo_arc(cr, g.diagonal / 2.0, g.diagonal / 2.0, r, 0, 2 * M_PI);
    } else {
        const POINT o = g.innerOffset;
        cairo_move_to(cr, g.inner[3].x + o.x, g.inner[3].y + o.y);
        for (const POINT& p : g.inner) cairo_line_to(cr, p.x + o.x, p.y + o.y);
        cairo_close_path(cr);
    }
    cairo_stroke(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    Ink ink(size_t(kWidth) * kHeight);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint32_t px;
            std::memcpy(&px, data + size_t(y) * size_t(stride) + 4 * size_t(x), 4);
            ink[size_t(y) * kWidth + size_t(x)] = (px & 0xFFFFFF) != 0xFFFFFF;
        }
    cairo_surface_destroy(s);
    return ink;
}

bool At(const Ink& ink, int x, int y) {
    return x >= 0 && y >= 0 && x < kWidth && y < kHeight && ink[size_t(y) * kWidth + size_t(x)];
}

// The reference's edge pixels: ink with a white 4-neighbour.
int EdgePixels(const Ink& ink) {
    int n = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (At(ink, x, y) && !(At(ink, x - 1, y) && At(ink, x + 1, y) && At(ink, x, y - 1) && At(ink, x, y + 1))) ++n;
    return n;
}

// Whether both colours of the reference lie within `reach` pixels.
bool NearEdge(const Ink& ink, int x, int y, int reach) {
    bool ink1 = false, white = false;
    for (int v = y - reach; v <= y + reach; ++v)
        for (int u = x - reach; u <= x + reach; ++u) (At(ink, u, v) ? ink1 : white) = true;
    return ink1 && white;
}

class StampCairo : public ::testing::Test {
protected:
    void SetUp() override {
        zv::SetTextMetricsKind(zv::TextMetricsKind::Fonts);
        ASSERT_TRUE(zv::AddPrivateFontFile(ZV_BOX_FONT));
        ASSERT_EQ(0, FT_Init_FreeType(&lib_));
        // One face for the measurements, one for cairo (which sets its own
        // size and transform on the face it draws with).
        ASSERT_EQ(0, FT_New_Face(lib_, ZV_BOX_FONT, 0, &face_));
        ASSERT_EQ(0, FT_New_Face(lib_, ZV_BOX_FONT, 0, &cairoFt_));
        cairoFace_ = cairo_ft_font_face_create_for_ft_face(cairoFt_, 0);
        display_ = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        DeleteDC(display_);
        cairo_font_face_destroy(cairoFace_);
        FT_Done_Face(cairoFt_);
        FT_Done_Face(face_);
        FT_Done_FreeType(lib_);
    }
    FT_Library lib_ = nullptr;
    FT_Face face_ = nullptr, cairoFt_ = nullptr;
    cairo_font_face_t* cairoFace_ = nullptr;
    HDC display_ = nullptr;
};

TEST_F(StampCairo, FramedTextEqualsCairo) {
    for (bool circle : {false, true})
        for (int angle : {0, 450})
            for (int bits : {1, 24}) {
                SCOPED_TRACE(testing::Message() << (circle ? "circle" : "box") << " angle " << angle << " bits " << bits);
                COwnedStamp record = Record(angle, circle);
                const Geometry g = Measure(record, circle, face_);
                // The interface measures the text as FreeType advances it.
                EXPECT_EQ(g.pens.back(), g.extent.cx);
                CStampImage image(record.data(), 904, nullptr, kPrintMode, bits);
                ASSERT_EQ(1, image.SetImageSize(kWidth, kHeight));
                POINT corners[4];
                RECT box{};
                ASSERT_EQ(1, image.GetPlacement(corners, &box, display_));
                HBITMAP result = nullptr;
                ASSERT_EQ(1, image.CreateBitmap(&result, display_, 0));
                const Ink ours = ImageInk(result);
                const Ink theirs = CairoInk(g, box, angle, circle, cairoFace_);
                int differing = 0, far = 0, outside = 0;
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x) {
                        const bool a = At(ours, x, y);
                        if (a && (x < box.left || x >= box.right || y < box.top || y >= box.bottom)) ++outside;
                        if (a == At(theirs, x, y)) continue;
                        ++differing;
                        if (!NearEdge(theirs, x, y, 1)) ++far;
                    }
                const int edges = EdgePixels(theirs);
                ASSERT_GT(edges, 500);
                // Every difference lies within one pixel of an edge of
                // cairo's drawing, and there are fewer of them than cairo
                // has edge pixels (the shrink thickens every outline by less
                // than a pixel on average): 570 to 681 differing pixels
                // against 1090 to 2152 edge pixels for these eight.  Text
                // moved by a pixel and a half already fails.
                EXPECT_EQ(0, far);
                EXPECT_LT(differing, edges) << "differing " << differing << " of " << edges << " edge pixels";
                EXPECT_EQ(0, outside);
                RecordProperty(std::string(circle ? "circle_" : "box_") + std::to_string(angle) + "_" +
                                   std::to_string(bits),
                               std::to_string(differing) + " of " + std::to_string(edges));
            }
}

}  // namespace stamp_image_cairo_test
