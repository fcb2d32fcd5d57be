// Picture and built-in bitmap stamps: the colour table of bitmap files, the
// size of a picture on the image, missing and refused files, the fading by
// the density, the bit count of a printed picture, and a built-in bitmap of
// the UI resources.  Bitmap files are made by the test; values are worked
// out by hand (fading: 255 - ((255 - v) x d + 50) / 100).
#include <gtest/gtest.h>

#include <cstdlib>

#include <fstream>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/gdi/dibtable.h"
#include "platform/gdi/tests/bmp_file.h"
#include "platform/gdi/measure.h"
#include "ui/stamp/stampimage.h"
#include "ui/stamp/stampmemorydc.h"
#include "ui/stamp/stamppicture.h"
#include "ui/stamp/tests/stamp_fixture.h"

namespace stamp_picture_test {

using namespace Stamp;
namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;

using zv::test::BmpCore4;

// A bitmap file: 24 bits (colour of each pixel), bottom-up, at the pixels
// per metre given (0: none stated).
Bytes Bmp24(int w, int h, int perMetre, const std::function<COLORREF(int, int)>& colour) {
    const size_t stride = (size_t(w) * 3 + 3) / 4 * 4;
    Bytes b = zv::test::BmpFile(w, h, 24, 54, perMetre);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const COLORREF c = colour(x, h - 1 - y);
            BYTE* p = &b[54 + size_t(y) * stride + size_t(x) * 3];
            p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
        }
    return b;
}

// An 8-bit (or lower) info-header file with `stated` in biClrUsed and
// `entries` table entries (entry i = i, 2i, 3i).
Bytes BmpPalette(int bits, uint32_t stated, int entries) {
    Bytes b = zv::test::BmpFile(4, 2, bits, 54 + size_t(entries) * 4, 0, stated);
    for (int i = 0; i < entries; ++i) {
        b[54 + size_t(i) * 4] = BYTE(i), b[55 + size_t(i) * 4] = BYTE(2 * i), b[56 + size_t(i) * 4] = BYTE(3 * i);
    }
    return b;
}

TEST(StampPicture, BitmapFileColourTables) {
    struct Row {
        const char* what;
        Bytes file;
        bool ok;
        uint16_t bits;
        int32_t count;
    } rows[] = {
        {"8 bits, biClrUsed 0", BmpPalette(8, 0, 256), true, 8, 256},
        {"8 bits, biClrUsed 20", BmpPalette(8, 20, 20), true, 8, 20},
        {"core header, 4 bits", BmpCore4(), true, 4, 16},
        {"24 bits", Bmp24(2, 2, 0, [](int, int) { return RGB(1, 2, 3); }), true, 24, 0},
        {"not BM", [] { Bytes b = BmpPalette(8, 0, 256); b[0] = 'X'; return b; }(), false, 0, -1},
        {"table cut short", [] { Bytes b = BmpPalette(8, 0, 256); zv::le::put32(b.data(), 10, 54 + 100); return b; }(),
         false, 0, -1},
        // More entries stated than a table holds: the first 256 are kept.
        {"300 entries stated", BmpPalette(8, 300, 300), true, 8, 256},
        {"header longer than the block", [] { Bytes b = BmpPalette(8, 0, 256); zv::le::put32(b.data(), 14, 5000); return b; }(),
         false, 0, -1},
        {"bit count 3", [] { Bytes b = BmpPalette(8, 0, 256); zv::le::put16(b.data(), 28, 3); zv::le::put32(b.data(), 46, 0); return b; }(),
         false, 0, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        RGBQUAD table[256];
        uint16_t bits = 99;
        int32_t count = 99;
        EXPECT_EQ(r.ok, ReadBitmapColourTable(r.file.data(), r.file.size(), table, &bits, &count));
        EXPECT_EQ(r.bits, bits);
        EXPECT_EQ(r.count, count);
        if (r.count > 1 && r.bits == 8) {
            EXPECT_EQ(1, table[1].rgbBlue);
            EXPECT_EQ(2, table[1].rgbGreen);
            EXPECT_EQ(3, table[1].rgbRed);
            EXPECT_EQ(0, table[1].rgbReserved);
        }
        if (r.bits == 4) {
            EXPECT_EQ(16, table[1].rgbBlue);
            EXPECT_EQ(240, table[15].rgbRed);
        }
    }
    RGBQUAD table[256];
    uint16_t bits = 0;
    int32_t count = 0;
    EXPECT_FALSE(ReadBitmapColourTable(nullptr, 0, table, &bits, &count));
}

TEST(StampPicture, FadeValues) {
    EXPECT_EQ(127, FadeValue(0, 50));
    EXPECT_EQ(255, FadeValue(255, 50));
    EXPECT_EQ(0, FadeValue(0, 100));
    EXPECT_EQ(255, FadeValue(0, 0));
    // 16 bits: a 5-bit channel widened by 8, faded, narrowed: black to 15.
    EXPECT_EQ(15, FadeValue(0 << 3, 50) >> 3);
}

struct Display {
    HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
    ~Display() { DeleteDC(dc); }
};

class PictureStamps : public ::testing::Test {
protected:
    void SetUp() override {
        zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
        dir_ = zv::Root() / "stamp-picture-test";
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::u16string Write(const std::string& name, const Bytes& b) {
        const fs::path p = dir_ / name;
        EXPECT_TRUE(zv::ReplaceFileAtomic(p, std::span<const uint8_t>(b)));
        return zv::ToWindowsPath(p);
    }
    COwnedStamp Picture(const std::u16string& path, int density = 100, int size = 50) {
        COwnedStamp r;
        r.SetValue(CStampDataValue(7), 1);
        r.SetValue(CStampDataValue(path), 6);
        r.SetValue(CStampDataValue(4), 9);
        r.SetValue(CStampDataValue(1), 10);
        r.SetValue(CStampDataValue::Pair(0, 0), 13);
        r.SetValue(CStampDataValue(size), 17);
        r.SetValue(CStampDataValue(density), 18);
        r.SetValue(CStampDataValue(kWatermark), 37);
        return r;
    }
    std::unique_ptr<CStampImage> Image(const COwnedStamp& r, int mode, int bits, int w = 200, int h = 100) {
        auto image = std::make_unique<CStampImage>(r.data(), 904, nullptr, mode, bits);
        EXPECT_EQ(1, image->SetImageSize(w, h));
        EXPECT_EQ(1, image->SetPageSize(w, h));
        return image;
    }
    fs::path dir_;
    Display display_;
};

// Sizes on the image: 600 x 300 at 96 dots per inch in a 200 x 100 image is
// held to the diagonal, floor(sqrt(200^2 + 100^2) + 0.5) = 224, and 112
// high; a picture stating 3,780 pixels per metre (96 dots per inch) measures
// the same; 7,559 per metre (192 dpi) gives half the size.
TEST_F(PictureStamps, SizesOnTheImage) {
    const auto white = [](int, int) { return RGB(255, 255, 255); };
    struct Row {
        const char* what;
        Bytes file;
        SIZE expected;
    } rows[] = {
        {"96 dpi, none stated", Bmp24(600, 300, 0, white), {224, 112}},
        {"3780 per metre", Bmp24(600, 300, 3780, white), {224, 112}},
        {"small", Bmp24(40, 20, 0, white), {40, 20}},
        {"192 dpi", Bmp24(200, 100, 7559, white), {100, 50}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        auto image = Image(Picture(Write("p.bmp", r.file)), kPreviewMode, 0);
        SIZE size{-1, -1};
        EXPECT_EQ(1, image->MeasurePicture(&size, image->GetValue(6).StringValue()));
        EXPECT_EQ(r.expected.cx, size.cx);
        EXPECT_EQ(r.expected.cy, size.cy);
    }
}

// A picture that does not load is an empty stamp in preview and a failed
// drawing in print: missing, a pipe (refused at once, never waited on), a
// link, a file of another format (a metafile's bytes).
TEST_F(PictureStamps, PicturesThatDoNotLoad) {
    const fs::path fifo = dir_ / "pipe.bmp";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    const std::u16string real = Write("real.bmp", Bmp24(4, 4, 0, [](int, int) { return RGB(0, 0, 0); }));
    const fs::path link = dir_ / "link.bmp";
    fs::create_symlink(dir_ / "real.bmp", link);
    Bytes metafile = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::u16string paths[] = {zv::ToWindowsPath(dir_ / "missing.bmp"), zv::ToWindowsPath(fifo),
                                    zv::ToWindowsPath(link), Write("m.wmf", metafile), u""};
    for (const auto& path : paths) {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        auto preview = Image(Picture(path), kPreviewMode, 0);
        SIZE size{-1, -1};
        EXPECT_EQ(1, preview->MeasurePicture(&size, path));
        EXPECT_EQ(0, size.cx);
        HBITMAP result = nullptr;
        EXPECT_EQ(1, preview->CreateBitmap(&result, display_.dc, 0));
        EXPECT_NE(nullptr, result);
        HBITMAP cut = nullptr;
        EXPECT_EQ(1, preview->CreateBitmap(&cut, display_.dc, 1));
        EXPECT_EQ(nullptr, cut);
        auto print = Image(Picture(path), kPrintMode, 0);
        HBITMAP none = reinterpret_cast<HBITMAP>(1);
        EXPECT_EQ(0, print->CreateBitmap(&none, display_.dc, 0));
        EXPECT_EQ(nullptr, none);
    }
    // The real file loads (the link to it does not).
    auto ok = Image(Picture(real), kPrintMode, 0);
    HBITMAP result = nullptr;
    EXPECT_EQ(1, ok->CreateBitmap(&result, display_.dc, 0));
}

// PNG, JPEG and GIF pictures load through the platform's picture loader at
// the resolution they state: the sample documents' 64 x 48 photograph as a
// PNG without pHYs (and as a GIF made by ImageMagick) is taken at 96 dots
// per inch and fits a 200 x 100 image as it is; the JPEG files state 28
// dots per centimetre, so 64 pixels are 2,286 HIMETRIC and 86 pixels on the
// display (48: 1,714 and 65). Each prints; the PNG cut short does not load.
TEST_F(PictureStamps, PngJpegAndGifPicturesLoad) {
    const fs::path pictures = fs::path(std::getenv("ZV_SOURCE_DIR")) / "samples/documents/pictures";
    auto read = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const Bytes png = read(pictures / "photo.png");
    ASSERT_GT(png.size(), 100u);
    struct File {
        std::string name;
        Bytes bytes;
        SIZE size;
    };
    std::vector<File> files;
    files.push_back({"photo.png", png, {64, 48}});
    for (const char* name : {"photo.jpg", "grey.jpg"}) files.push_back({name, read(pictures / name), {86, 65}});
    if (std::system("command -v convert >/dev/null 2>&1") == 0) {
        const fs::path gif = dir_ / "made.gif";
        ASSERT_EQ(0, std::system(("convert '" + (pictures / "photo.png").string() + "' -colors 100 '" + gif.string() +
                                  "'").c_str()));
        files.push_back({"photo.gif", read(gif), {64, 48}});
    }
    for (const auto& [name, bytes, expected] : files) {
        SCOPED_TRACE(name);
        const std::u16string path = Write(name, bytes);
        auto preview = Image(Picture(path), kPreviewMode, 0);
        SIZE size{-1, -1};
        EXPECT_EQ(1, preview->MeasurePicture(&size, path));
        EXPECT_EQ(expected.cx, size.cx);
        EXPECT_EQ(expected.cy, size.cy);
        // Printed, a picture without palette is 24 bits when fewer are asked.
        for (const auto& [asked, drawn] : {std::pair{1, 24}, std::pair{24, 24}, std::pair{32, 32}}) {
            auto print = Image(Picture(path), kPrintMode, asked);
            HBITMAP result = nullptr;
            EXPECT_EQ(1, print->CreateBitmap(&result, display_.dc, 1));
            ASSERT_NE(nullptr, result);
            BITMAP bm{};
            GetObjectW(result, sizeof bm, &bm);
            EXPECT_EQ(drawn, bm.bmBitsPixel) << asked;
        }
    }
    const std::u16string cut = Write("cut.png", Bytes(png.begin(), png.begin() + png.size() / 2));
    auto print = Image(Picture(cut), kPrintMode, 0);
    HBITMAP none = reinterpret_cast<HBITMAP>(1);
    EXPECT_EQ(0, print->CreateBitmap(&none, display_.dc, 0));
}

// The pixel at (x, y) of a DIB section result, y from the top.
COLORREF At(HBITMAP b, int x, int y) {
    BITMAP bm{};
    GetObjectW(b, sizeof bm, &bm);
    CMemoryDC dc;
    dc.Create(nullptr);
    HGDIOBJ old = SelectObject(dc, b);
    GdiFlush();
    const BYTE* row = static_cast<const BYTE*>(bm.bmBits) + size_t(bm.bmHeight - 1 - y) * size_t(bm.bmWidthBytes);
    COLORREF c = 0;
    if (bm.bmBitsPixel <= 8) {
        RGBQUAD table[256]{};
        GetDIBColorTable(dc, 0, 256, table);
        const int i = bm.bmBitsPixel == 8 ? row[x] : (row[x / 8] >> (7 - x % 8)) & 1;
        c = RGB(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
    } else {
        const BYTE* p = row + size_t(x) * (bm.bmBitsPixel / 8);
        c = RGB(p[2], p[1], p[0]);
    }
    SelectObject(dc, old);
    return c;
}

// Black left half, white right half, placed at half the width in the middle
// of a 200 x 100 image.
TEST_F(PictureStamps, FadingAndPrintedBitCounts) {
    const Bytes file = Bmp24(100, 50, 0, [](int x, int) { return x < 50 ? RGB(0, 0, 0) : RGB(255, 255, 255); });
    const std::u16string path = Write("half.bmp", file);
    struct Row {
        int mode, bits, density;
        int resultBits;
        COLORREF black;  // what the black half becomes
    } rows[] = {
        {kPreviewMode, 24, 50, 24, RGB(127, 127, 127)},
        {kPreviewMode, 24, 100, 24, RGB(0, 0, 0)},
        // Density 0 makes no faded bitmap, and a watermark of density 0 is
        // not shown at all.
        {kPreviewMode, 24, 0, 24, RGB(255, 255, 255)},
        {kPrintMode, 1, 100, 24, RGB(0, 0, 0)},   // a picture without palette keeps 24 bits
        {kPrintMode, 32, 50, 32, RGB(127, 127, 127)},
        {kPrintMode, 0, 100, 24, RGB(0, 0, 0)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.mode) + " " + std::to_string(r.bits) + " " + std::to_string(r.density));
        auto image = Image(Picture(path, r.density), r.mode, r.bits);
        HBITMAP result = nullptr;
        ASSERT_EQ(1, image->CreateBitmap(&result, display_.dc, 0));
        ASSERT_NE(nullptr, result);
        BITMAP bm{};
        GetObjectW(result, sizeof bm, &bm);
        EXPECT_EQ(r.resultBits, bm.bmBitsPixel);
        // Placed at half the image width: 100 x 50 in (50, 25)-(150, 75).
        EXPECT_EQ(r.black, At(result, 60, 50));
        EXPECT_EQ(RGB(255, 255, 255), At(result, 140, 50));
        EXPECT_EQ(RGB(255, 255, 255), At(result, 10, 50));
    }
}

// A palette picture printed cut to its box keeps its own palette.
TEST_F(PictureStamps, PrintedPaletteKeepsItsTable) {
    Bytes file = BmpPalette(8, 20, 20);
    const std::u16string path = Write("pal.bmp", file);
    auto image = Image(Picture(path), kPrintMode, 8);
    HBITMAP result = nullptr;
    ASSERT_EQ(1, image->CreateBitmap(&result, display_.dc, 1));
    EXPECT_EQ(20, image->ColourTable().count);
    EXPECT_EQ(8, image->ColourTable().bitCount);
    ASSERT_NE(nullptr, result);
    BITMAP bm{};
    GetObjectW(result, sizeof bm, &bm);
    EXPECT_EQ(8, bm.bmBitsPixel);
    // Whole, not cut: no palette read, 24 bits.
    auto whole = Image(Picture(path), kPrintMode, 8);
    ASSERT_EQ(1, whole->CreateBitmap(&result, display_.dc, 0));
    EXPECT_EQ(0, whole->ColourTable().count);
}

// A built-in bitmap comes from the UI resources (preview); print mode has
// none and fails.
class BitmapSource : public stamp_test::Source {
public:
    HBITMAP LoadBitmap(DWORD id) override {
        if (id != 5) return nullptr;
        // 8 x 4, all black.
        return CreateBitmap(8, 4, 1, 1, nullptr);
    }
};

TEST_F(PictureStamps, BuiltInBitmaps) {
    BitmapSource source;
    COwnedStamp r = Picture(u"");
    r.SetValue(CStampDataValue(1), 9);
    r.SetValue(CStampDataValue(5), 7);
    CStampImage preview(r.data(), 904, &source, kPreviewMode, 24);
    ASSERT_EQ(1, preview.SetImageSize(200, 100));
    ASSERT_EQ(1, preview.SetPageSize(200, 100));
    HBITMAP result = nullptr;
    ASSERT_EQ(1, preview.CreateBitmap(&result, display_.dc, 0));
    ASSERT_NE(nullptr, result);
    // 8 x 4 stretched to half the image width: 100 x 50 in the middle.
    EXPECT_EQ(RGB(0, 0, 0), At(result, 100, 50));
    EXPECT_EQ(RGB(255, 255, 255), At(result, 10, 50));
    r.SetValue(CStampDataValue(6), 7);  // no such bitmap
    CStampImage missing(r.data(), 904, &source, kPreviewMode, 24);
    missing.SetImageSize(200, 100);
    EXPECT_EQ(0, missing.CreateBitmap(&result, display_.dc, 0));
    CStampImage print(r.data(), 904, nullptr, kPrintMode, 24);
    print.SetImageSize(200, 100);
    EXPECT_EQ(0, print.CreateBitmap(&result, display_.dc, 0));
}

}  // namespace stamp_picture_test
