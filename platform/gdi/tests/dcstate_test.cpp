// The display's information context, the window origin and the layout of
// memory DCs, StretchBlt with NOTSRCCOPY, the colour table of a DIB section,
// the average character width of a face and the bound of the font cache.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/gdi/dcstate.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/dibtable.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/fontface.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/printblt.h"
#include "platform/gdi/tests/rasterises.h"
#include "platform/gdi/text.h"

namespace dcstate_test {

struct Canvas {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm;
    HGDIOBJ old;
    Canvas(int w, int h, int bits) {
        bm = CreateBitmap(w, h, 1, UINT(bits), nullptr);
        old = SelectObject(dc, bm);
        RECT all{0, 0, w, h};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bm);
        DeleteDC(dc);
    }
};

TEST(DisplayDc, InformationContextAt96DotsPerInch) {
    for (auto [driver, device] : {std::pair<LPCWSTR, LPCWSTR>{u"DISPLAY", nullptr}, {nullptr, u"display"}}) {
        HDC dc = CreateDCW(driver, device, nullptr, nullptr);
        ASSERT_NE(nullptr, dc);
        EXPECT_EQ(96, GetDeviceCaps(dc, LOGPIXELSX));
        EXPECT_EQ(96, GetDeviceCaps(dc, LOGPIXELSY));
        EXPECT_EQ(32, GetDeviceCaps(dc, BITSPIXEL));
        EXPECT_EQ(zv::gdi::kDisplayHeight, GetDeviceCaps(dc, VERTRES));
        EXPECT_EQ(zv::gdi::kDisplayWidth, GetDeviceCaps(dc, HORZRES));
        // Bitmaps compatible with it (and with a memory DC made from it,
        // once such a bitmap is in) are colour bitmaps.
        HBITMAP b = CreateCompatibleBitmap(dc, 5, 3);
        BITMAP bm{};
        ASSERT_EQ(int(sizeof bm), GetObjectW(b, sizeof bm, &bm));
        EXPECT_EQ(32, bm.bmBitsPixel);
        // Fonts measure on it; it has nothing to draw on.
        SIZE s{};
        EXPECT_TRUE(GetTextExtentPoint32W(dc, u"ab", 2, &s));
        EXPECT_GT(s.cx, 0);
        RECT r{0, 0, 1, 1};
        SetLastError(0);
        EXPECT_EQ(0, FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
        EXPECT_EQ(DWORD(ERROR_NOT_SUPPORTED), GetLastError());
        DeleteObject(b);
        EXPECT_TRUE(DeleteDC(dc));
    }
}

// Every drawing call takes logical coordinates less the window origin.
TEST(WindowOrigin, DrawingMovesByTheOrigin) {
    for (int bits : {1, 32}) {
        Canvas c(20, 20, bits);
        POINT old{-1, -1};
        ASSERT_TRUE(SetWindowOrgEx(c.dc, 100, 50, &old));
        EXPECT_EQ(0, old.x);
        EXPECT_EQ(0, old.y);
        POINT now{};
        ASSERT_TRUE(GetWindowOrgEx(c.dc, &now));
        EXPECT_EQ(100, now.x);
        EXPECT_EQ(50, now.y);
        const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        RECT r{100, 50, 103, 52};
        ASSERT_EQ(1, FillRect(c.dc, &r, black));
        EXPECT_EQ(RGB(0, 0, 0), GetPixel(c.dc, 100, 50));
        EXPECT_EQ(RGB(0, 0, 0), GetPixel(c.dc, 102, 51));
        EXPECT_EQ(RGB(255, 255, 255), GetPixel(c.dc, 103, 51));
        EXPECT_EQ(CLR_INVALID, GetPixel(c.dc, 0, 0));  // left of the surface
        // A blit and a stretch into logical (110, 60): surface (10, 10).
        Canvas src(4, 4, bits);
        RECT all{0, 0, 4, 4};
        FillRect(src.dc, &all, black);
        ASSERT_TRUE(BitBlt(c.dc, 110, 60, 2, 2, src.dc, 0, 0, SRCCOPY));
        SetWindowOrgEx(c.dc, 0, 0, nullptr);
        EXPECT_EQ(RGB(0, 0, 0), GetPixel(c.dc, 0, 0));
        EXPECT_EQ(RGB(0, 0, 0), GetPixel(c.dc, 11, 11));
        EXPECT_EQ(RGB(255, 255, 255), GetPixel(c.dc, 12, 12));
        SetWindowOrgEx(c.dc, -5, 0, nullptr);  // logical x 0 at surface x 5
        ASSERT_TRUE(StretchBlt(c.dc, 0, 14, 6, 3, src.dc, 0, 0, 4, 4, SRCCOPY));
        SetWindowOrgEx(c.dc, 0, 0, nullptr);
        EXPECT_EQ(RGB(0, 0, 0), GetPixel(c.dc, 5, 14));
        EXPECT_EQ(RGB(0, 0, 0), GetPixel(c.dc, 10, 16));
        EXPECT_EQ(RGB(255, 255, 255), GetPixel(c.dc, 4, 14));
        EXPECT_EQ(RGB(255, 255, 255), GetPixel(c.dc, 11, 16));
        // The source DC's origin moves what is read: a black source pixel at
        // surface (0, 0) read as logical (7, 7).
        Canvas dot(3, 3, bits);
        SetPixel(dot.dc, 0, 0, RGB(0, 0, 0));
        SetWindowOrgEx(dot.dc, 7, 7, nullptr);
        ASSERT_TRUE(BitBlt(c.dc, 18, 0, 1, 1, dot.dc, 7, 7, SRCCOPY));
        EXPECT_EQ(RGB(0, 0, 0), GetPixel(c.dc, 18, 0));
        if (zvtest::Rasterises()) {
            // A one-pixel line along logical row 20 lands on surface row 19.
            SetWindowOrgEx(c.dc, 0, 1, nullptr);
            ASSERT_TRUE(MoveToEx(c.dc, 14, 20, nullptr));
            ASSERT_TRUE(LineTo(c.dc, 19, 20));
            SetWindowOrgEx(c.dc, 0, 0, nullptr);
            EXPECT_EQ(RGB(0, 0, 0), GetPixel(c.dc, 16, 19)) << bits;
            EXPECT_EQ(RGB(255, 255, 255), GetPixel(c.dc, 16, 18));
        }
    }
    EXPECT_FALSE(SetWindowOrgEx(nullptr, 1, 1, nullptr));
    // The farthest origins and coordinates, without overflow: drawing at the
    // opposite extreme lands far off the surface, a rectangle over every
    // coordinate covers it.
    Canvas c(8, 8, 32);
    for (int32_t org : {INT32_MIN, INT32_MAX}) {
        const int32_t far = org == INT32_MIN ? INT32_MAX : INT32_MIN;
        ASSERT_TRUE(SetWindowOrgEx(c.dc, org, org, nullptr));
        EXPECT_EQ(CLR_INVALID, GetPixel(c.dc, far, far));
        EXPECT_EQ(CLR_INVALID, SetPixel(c.dc, far, far, RGB(0, 0, 0)));
        EXPECT_TRUE(TextOutW(c.dc, far, far, u"x", 1));
        MoveToEx(c.dc, far, far, nullptr);
        LineTo(c.dc, far, org);
        Canvas src(2, 2, 32);
        EXPECT_TRUE(StretchBlt(c.dc, far, far, 3, 3, src.dc, 0, 0, 2, 2, SRCCOPY));
        EXPECT_TRUE(BitBlt(c.dc, far, far, 3, 3, src.dc, 0, 0, SRCCOPY));
        EXPECT_EQ(RGB(255, 255, 255), GetPixel(c.dc, org, org));
    }
    RECT all{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    ASSERT_TRUE(SetWindowOrgEx(c.dc, INT32_MIN, INT32_MIN, nullptr));
    EXPECT_EQ(1, FillRect(c.dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    SetWindowOrgEx(c.dc, 0, 0, nullptr);
    EXPECT_EQ(RGB(0, 0, 0), GetPixel(c.dc, 7, 7));
}

TEST(Layout, RecordedAndMirroringRefused) {
    Canvas c(4, 4, 32);
    EXPECT_EQ(0u, GetLayout(c.dc));
    EXPECT_EQ(0u, SetLayout(c.dc, LAYOUT_BITMAPORIENTATIONPRESERVED));
    EXPECT_EQ(LAYOUT_BITMAPORIENTATIONPRESERVED, GetLayout(c.dc));
    SetLastError(0);
    EXPECT_EQ(DWORD(GDI_ERROR), SetLayout(c.dc, LAYOUT_RTL));
    EXPECT_EQ(DWORD(ERROR_NOT_SUPPORTED), GetLastError());
    EXPECT_EQ(LAYOUT_BITMAPORIENTATIONPRESERVED, SetLayout(c.dc, 0));
    EXPECT_EQ(DWORD(GDI_ERROR), GetLayout(nullptr));
}

// A one-bit source of 8 x 2 with a black column at x 1, shrunk four times
// across: BLACKONWHITE keeps the black in the first column, COLORONCOLOR
// takes the pixel under the centre (x 2) and drops it; NOTSRCCOPY inverts.
TEST(StretchBltMemory, ShrinkModesAndInvertedCopy) {
    Canvas src(8, 2, 1);
    for (int y = 0; y < 2; ++y) SetPixel(src.dc, 1, y, RGB(0, 0, 0));
    struct Case {
        int mode;
        DWORD rop;
        COLORREF first, second;
    } cases[] = {
        {BLACKONWHITE, SRCCOPY, RGB(0, 0, 0), RGB(255, 255, 255)},
        {COLORONCOLOR, SRCCOPY, RGB(255, 255, 255), RGB(255, 255, 255)},
        {BLACKONWHITE, NOTSRCCOPY, RGB(255, 255, 255), RGB(0, 0, 0)},
        {COLORONCOLOR, NOTSRCCOPY, RGB(0, 0, 0), RGB(0, 0, 0)},
    };
    for (int bits : {1, 32})
        for (const Case& k : cases) {
            Canvas dst(2, 1, bits);
            ASSERT_NE(0, SetStretchBltMode(dst.dc, k.mode));
            ASSERT_TRUE(StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 8, 2, k.rop));
            EXPECT_EQ(k.first, GetPixel(dst.dc, 0, 0)) << bits << " " << k.mode << " " << k.rop;
            EXPECT_EQ(k.second, GetPixel(dst.dc, 1, 0)) << bits << " " << k.mode << " " << k.rop;
        }
    Canvas dst(2, 1, 32);
    SetLastError(0);
    EXPECT_FALSE(StretchBlt(dst.dc, 0, 0, 2, 1, src.dc, 0, 0, 8, 2, SRCAND));
    EXPECT_EQ(DWORD(ERROR_NOT_SUPPORTED), GetLastError());
}

// A one-bit DIB section: its table read and written; a changed entry changes
// the colour of the pixels of that index, not the bits.
TEST(DibColourTable, ReadWriteAndRecolour) {
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[2];
    } info{};
    info.h = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 16, 2, 1, 1, BI_RGB, 0, 0, 0, 0, 0};
    info.c[0] = RGBQUAD{0, 0, 0, 0};
    info.c[1] = RGBQUAD{255, 255, 255, 0};
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(nullptr, b);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    RECT all{0, 0, 16, 2};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetPixel(dc, 3, 0, RGB(0, 0, 0));
    RGBQUAD got[4]{};
    ASSERT_EQ(2u, GetDIBColorTable(dc, 0, 4, got));
    EXPECT_EQ(255, got[1].rgbGreen);
    EXPECT_EQ(1u, GetDIBColorTable(dc, 1, 4, got));
    EXPECT_EQ(0u, GetDIBColorTable(dc, 2, 1, got));
    const RGBQUAD red{0, 0, 255, 0};  // blue, green, red
    ASSERT_EQ(1u, SetDIBColorTable(dc, 0, 1, &red));
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 3, 0));
    EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 4, 0));
    // Bottom-up: the top row is the second in memory; pixel 3 is bit 4 of
    // its first byte, still index 0.
    const BYTE* row0 = static_cast<const BYTE*>(bits) + 4;
    EXPECT_EQ(0xEF, row0[0]);
    SelectObject(dc, old);
    // A DC without a DIB section has no table.
    EXPECT_EQ(0u, GetDIBColorTable(dc, 0, 2, got));
    DeleteObject(b);
    DeleteDC(dc);
}

#ifdef ZV_BOX_FONT
// The OS/2 table's xAvgCharWidth of a font file, read from the file itself.
int FileAverageWidth(const char* path, int* unitsPerEm) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> f((std::istreambuf_iterator<char>(in)), {});
    auto u16 = [&](size_t o) { return int(f[o] << 8 | f[o + 1]); };
    auto u32 = [&](size_t o) { return size_t(f[o]) << 24 | size_t(f[o + 1]) << 16 | size_t(f[o + 2]) << 8 | f[o + 3]; };
    int avg = -1;
    for (int i = 0, n = u16(4); i < n; ++i) {
        const size_t rec = 12 + 16 * size_t(i);
        const std::string tag(reinterpret_cast<const char*>(&f[rec]), 4);
        if (tag == "OS/2") avg = int(int16_t(u16(u32(rec + 8) + 2)));
        if (tag == "head") *unitsPerEm = u16(u32(rec + 8) + 18);
    }
    return avg;
}

TEST(FaceMetrics, AverageCharWidthFromTheFace) {
    ASSERT_TRUE(zv::AddPrivateFontFile(ZV_BOX_FONT));
    zv::SetTextMetricsKind(zv::TextMetricsKind::Fonts);
    int upem = 0;
    const int avg = FileAverageWidth(ZV_BOX_FONT, &upem);
    ASSERT_GT(avg, 0);
    ASSERT_EQ(2048, upem);
    HDC dc = CreateCompatibleDC(nullptr);
    for (LONG em : {32L, 200L}) {
        LOGFONTW lf{};
        lf.lfHeight = -em;
        std::memcpy(lf.lfFaceName, u"ZV Box Test", 12 * 2);
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        TEXTMETRICW tm{};
        ASSERT_TRUE(GetTextMetricsW(dc, &tm));
        EXPECT_EQ(std::lround(double(avg) * em / upem), tm.tmAveCharWidth) << em;
        SelectObject(dc, old);
        DeleteObject(font);
    }
    DeleteDC(dc);
}

// The realisations kept are bounded; the one used longest ago goes first.
TEST(FontCache, KeepsTheMostRecentlyUsed) {
    ASSERT_TRUE(zv::AddPrivateFontFile(ZV_BOX_FONT));
    auto realise = [](LONG em) {
        LOGFONTW lf{};
        lf.lfHeight = -em;
        std::memcpy(lf.lfFaceName, u"ZV Box Test", 12 * 2);
        return zv::gdi::RealizeFont(lf, 96);
    };
    const auto first = realise(1001), kept = realise(1002);
    ASSERT_NE(nullptr, first);
    for (LONG em = 2000; em < 2300; ++em) {
        ASSERT_NE(nullptr, realise(em));
        if (em % 50 == 0) {
            EXPECT_EQ(kept, realise(1002));  // used again: stays
        }
        EXPECT_LE(zv::gdi::RealizedFontsKept(), 256u);
    }
    EXPECT_EQ(kept, realise(1002));
    // Dropped from the cache, the first is made afresh; the handed-out one
    // stays valid.
    EXPECT_NE(first, realise(1001));
    EXPECT_EQ(1001, first->emPixels);
}
#endif

}  // namespace dcstate_test
