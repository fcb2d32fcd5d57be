// The form pictures: the JPEG marker walk, the turn by 90 degrees, the turn a
// form's preview needs, the preview fitted into a window (checked by pixels
// against a JPEG made by libjpeg-turbo here), and a form file's page image
// through the analyser's page viewer.
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/base/files.h"
#include "platform/gdi/gdi.h"
#include "platform/window/window.h"
#include "ui/formdlg/formimage.h"
#include "ui/formdlg/tests/formtest_core.h"
#include "ui/forms/tests/formwriter.h"
#include "platform/base/tests/shell_output.h"

namespace {

using UIProc::FormImage;

struct Holder : UIProc::IFormImageHolder {
    const FormImage* CurrentFormImage() const override { return image.jpeg.empty() ? nullptr : &image; }
    FormImage image;
};

// A JPEG of w x h white pixels with the top-left 8 x 8 block blue, at full
// quality without chroma subsampling.
std::vector<BYTE> MakeJpeg(int w, int h) {
    std::vector<BYTE> rgb(size_t(w) * h * 3, 255);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            BYTE* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = 0, p[1] = 0, p[2] = 255;
        }
    tjhandle t = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    EXPECT_EQ(tjCompress2(t, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_444, 100, 0), 0);
    std::vector<BYTE> jpeg(out, out + size);
    tjFree(out);
    tjDestroy(t);
    return jpeg;
}

COLORREF At(HWND w, int x, int y) {
    HDC dc = GetDC(w);
    const COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(w, dc);
    return c;
}
bool Near(COLORREF c, COLORREF want) {
    auto d = [](int a, int b) { return a > b ? a - b : b - a; };
    return d(GetRValue(c), GetRValue(want)) <= 24 && d(GetGValue(c), GetGValue(want)) <= 24 &&
           d(GetBValue(c), GetBValue(want)) <= 24;
}

constexpr COLORREF kGrey = RGB(192, 192, 192), kWhite = RGB(255, 255, 255), kBlue = RGB(0, 0, 255);

}  // namespace

TEST(FormJpegSize, MarkerWalk) {
    // SOI, an APP0 segment, SOF0 of 16 x 8, then EOI.
    const std::vector<BYTE> base = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0xAA, 0xBB, 0xFF, 0xC0, 0x00, 0x0B, 0x08,
                                    0x00, 0x08, 0x00, 0x10, 0x01, 0x01, 0x11, 0x00, 0xFF, 0xD9};
    struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        LONG w, h;
    } cases[] = {
        {"baseline frame", base, 16, 8},
        {"progressive frame only", [&] { auto b = base; b[9] = 0xC2; return b; }(), -1, -1},
        {"frame header cut short", std::vector<BYTE>(base.begin(), base.begin() + 15), -1, -1},
        {"segment length below 2 ends the walk", [&] { auto b = base; b[5] = 0x01; b[4] = 0; return b; }(), -1, -1},
        {"segment length past the data", [&] { auto b = base; b[4] = 0xFF; return b; }(), -1, -1},
        {"marker at the last byte", {0xFF}, -1, -1},
        {"stuffed bytes and a restart marker", {0xFF, 0x00, 0xFF, 0xD0, 0xFF, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x02,
                                                0x00, 0x03, 0x01},
         3, 2},
    };
    for (const Case& c : cases) {
        LONG w = -1, h = -1;
        EXPECT_EQ(UIProc::GetJpegSize(c.bytes.data(), DWORD(c.bytes.size()), &w, &h), 1) << c.what;
        EXPECT_EQ(w, c.w) << c.what;
        EXPECT_EQ(h, c.h) << c.what;
    }
}

TEST(FormImageTurn, RotatesABottomUpImage) {
    // 3 x 2 bottom-up: rows of 12 bytes (9 used), pixel value = column +
    // 10 x row-from-top.
    const LONG W = 3, H = 2;
    std::vector<BYTE> src(12 * 2, 0);
    for (int row = 0; row < H; ++row)
        for (int col = 0; col < W; ++col) src[size_t(row) * 12 + col * 3] = BYTE(col + 10 * (H - 1 - row));
    auto pixel = [](const BYTE* p, size_t stride, int row, int col) { return p[size_t(row) * stride + col * 3]; };
    struct Case {
        DWORD mode;
        // Output (top-down view) rows.
        std::vector<std::vector<int>> top;
    } cases[] = {
        {0x8000, {{10, 0}, {11, 1}, {12, 2}}},   // clockwise: the left column becomes the top row
        {0x20000, {{10, 0}, {11, 1}, {12, 2}}},
        {0x10000, {{2, 12}, {1, 11}, {0, 10}}},  // counter-clockwise
        {0x40000, {{2, 12}, {1, 11}, {0, 10}}},
        {0x1234, {{0, 0}, {0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        size_t size = 0;
        auto out = UIProc::RotateImage90(src.data(), W, H, &size, c.mode);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(size, 8u * 3) << "rows of 4 x ceil(3 x 2 / 4) bytes, three rows";
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 2; ++x) EXPECT_EQ(pixel(out.get(), 8, 2 - y, x), c.top[y][x]) << c.mode << " " << x << "," << y;
    }
    size_t size = 1;
    EXPECT_EQ(UIProc::RotateImage90(src.data(), 0, 2, &size, 0x8000), nullptr);
    EXPECT_EQ(UIProc::RotateImage90(src.data(), 0x7FFFFFFF, 0x7FFFFFFF, &size, 0x8000), nullptr) << "beyond the budget";
    EXPECT_EQ(size, 0u);
}

TEST(FormImageTurn, FollowsOrientationAndPaper) {
    formdlg_test::ModelCore m;
    ASSERT_TRUE(m.Load("rotation"));
    auto record = [](BYTE orientation, WORD output) {
        std::vector<BYTE> r(69, 0);
        std::memcpy(r.data(), "FMI001", 6);
        r[35 + 16] = orientation;
        r[35 + 30] = BYTE(output & 0xFF);
        r[35 + 31] = BYTE(output >> 8);
        return r;
    };
    struct Case {
        BYTE orientation;
        WORD output;
        DWORD want;
    } cases[] = {
        {2, 256, 0x8000},   // landscape on a custom output paper: clockwise
        {1, 256, 0},
        {1, 11, 0x40000},   // portrait on a paper with "z" 1: counter-clockwise
        {2, 11, 0},
        {2, 9, 0x8000},     // landscape on a paper with "z" 0
        {1, 9, 0},
        {2, 77, 0},         // no such paper
    };
    for (const Case& c : cases) {
        auto r = record(c.orientation, c.output);
        EXPECT_EQ(UIProc::GetFormImageRotation(&m.core, r.data(), DWORD(r.size())), c.want)
            << int(c.orientation) << " " << c.output;
    }
    auto bad = record(2, 256);
    bad[0] = 'X';
    EXPECT_EQ(UIProc::GetFormImageRotation(&m.core, bad.data(), DWORD(bad.size())), 0u);
}

TEST(FormPreview, FitsTurnsAndFills) {
    Holder holder;
    holder.image.jpeg = MakeJpeg(32, 16);
    HWND w = zv::CreateTestWindow(nullptr, 40, 30, RGB(1, 2, 3));
    ASSERT_NE(w, nullptr);
    // Unturned: r_h 1.875 > r_w 1.25, drawn 40 x 20 at y 5, the blue
    // corner 10 x 10.
    ASSERT_EQ(UIProc::DrawFormJpeg(w, &holder), 1);
    EXPECT_TRUE(Near(At(w, 20, 2), kGrey));
    EXPECT_TRUE(Near(At(w, 20, 27), kGrey));
    EXPECT_TRUE(Near(At(w, 2, 7), kBlue));
    EXPECT_TRUE(Near(At(w, 2, 20), kWhite));
    EXPECT_TRUE(Near(At(w, 30, 20), kWhite));
    // Clockwise: 16 x 32, r_h 0.9375 <= r_w 2.5: 15 x 30 centred at x 12;
    // the blue corner goes to the top right.
    holder.image.rotation = 0x8000;
    ASSERT_EQ(UIProc::DrawFormJpeg(w, &holder), 1);
    EXPECT_TRUE(Near(At(w, 5, 15), kGrey));
    EXPECT_TRUE(Near(At(w, 32, 15), kGrey));
    EXPECT_TRUE(Near(At(w, 24, 3), kBlue));
    EXPECT_TRUE(Near(At(w, 14, 3), kWhite));
    // Counter-clockwise: the blue corner goes to the bottom left.
    holder.image.rotation = 0x40000;
    ASSERT_EQ(UIProc::DrawFormJpeg(w, &holder), 1);
    EXPECT_TRUE(Near(At(w, 14, 27), kBlue));
    EXPECT_TRUE(Near(At(w, 24, 27), kWhite));
    EXPECT_TRUE(Near(At(w, 14, 3), kWhite));

    // No bytes, no baseline frame, data that does not decode: 0, the
    // window keeps what it shows.
    Holder none;
    EXPECT_EQ(UIProc::DrawFormJpeg(w, &none), 0);
    Holder progressive;
    progressive.image.jpeg = MakeJpeg(32, 16);
    for (size_t i = 0; i + 1 < progressive.image.jpeg.size(); ++i)
        if (progressive.image.jpeg[i] == 0xFF && progressive.image.jpeg[i + 1] == 0xC0) progressive.image.jpeg[i + 1] = 0xC2;
    EXPECT_EQ(UIProc::DrawFormJpeg(w, &progressive), 0);
    Holder broken;
    broken.image.jpeg = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x0B, 0x08, 0x00, 0x08, 0x00, 0x10, 0x01, 0xFF, 0xD9};
    EXPECT_EQ(UIProc::DrawFormJpeg(w, &broken), 0);
    EXPECT_TRUE(Near(At(w, 14, 27), kBlue));
    DestroyWindow(w);
}

// The preview turned clockwise and fitted into 400 x 300 against
// ImageMagick's turn and point-sampled resize of the same JPEG.
TEST(FormPreview, MatchesImageMagick) {
    if (zv_test::ShellOutput("command -v convert").empty()) GTEST_SKIP() << "no ImageMagick";
    const int w = 64, h = 48;
    std::vector<BYTE> rgb(size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            BYTE* p = &rgb[(size_t(y) * w + x) * 3];
            p[0] = BYTE(x * 4), p[1] = BYTE(y * 5), p[2] = BYTE(255 - x * 2);
        }
    tjhandle t = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    ASSERT_EQ(tjCompress2(t, rgb.data(), w, 0, h, TJPF_RGB, &out, &size, TJSAMP_444, 95, 0), 0);
    Holder holder;
    holder.image.jpeg.assign(out, out + size);
    tjFree(out);
    tjDestroy(t);
    holder.image.rotation = 0x8000;
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("formpreview_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream f(dir / "in.jpg", std::ios::binary);
        f.write(reinterpret_cast<const char*>(holder.image.jpeg.data()), std::streamsize(holder.image.jpeg.size()));
    }
    // Turned: 48 x 64; r_h = 300 / 64 <= r_w = 400 / 48: 225 x 300 at x 87.
    const int dw = 225, dh = 300, dx = 87;
    const std::string cmd = "convert '" + (dir / "in.jpg").string() + "' -rotate 90 -filter point -resize " +
                            std::to_string(dw) + "x" + std::to_string(dh) + "! -depth 8 '" + (dir / "out.ppm").string() +
                            "' 2>&1";
    ASSERT_EQ(zv_test::ShellOutput(cmd), "");
    std::ifstream in(dir / "out.ppm", std::ios::binary);
    std::string magic;
    int pw = 0, ph = 0, maxv = 0;
    in >> magic >> pw >> ph >> maxv;
    in.get();
    ASSERT_EQ(magic, "P6");
    ASSERT_EQ(pw, dw);
    ASSERT_EQ(ph, dh);
    std::vector<BYTE> ref(size_t(pw) * ph * 3);
    in.read(reinterpret_cast<char*>(ref.data()), std::streamsize(ref.size()));
    HWND win = zv::CreateTestWindow(nullptr, 400, 300, RGB(1, 2, 3));
    ASSERT_EQ(UIProc::DrawFormJpeg(win, &holder), 1);
    HDC dc = GetDC(win);
    long long total = 0;
    int worst = 0;
    for (int y = 0; y < dh; ++y)
        for (int x = 0; x < dw; ++x) {
            const COLORREF c = GetPixel(dc, dx + x, y);
            const BYTE* r = &ref[(size_t(y) * dw + x) * 3];
            const int d = std::max({std::abs(GetRValue(c) - r[0]), std::abs(GetGValue(c) - r[1]),
                                    std::abs(GetBValue(c) - r[2])});
            total += d;
            worst = std::max(worst, d);
        }
    EXPECT_EQ(GetPixel(dc, dx - 1, 150), RGB(192, 192, 192));
    EXPECT_EQ(GetPixel(dc, dx + dw, 150), RGB(192, 192, 192));
    ReleaseDC(win, dc);
    DestroyWindow(win);
    // Sampling at a neighbouring source pixel moves a channel by at most 5
    // per step of the gradient: a mean of at most 3, no pixel beyond 12.
    EXPECT_LE(double(total) / (dw * dh), 3.0);
    EXPECT_LE(worst, 12);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST(FormFilePicture, PageImageOfTheFileOrTheAnalysersPage) {
    const std::filesystem::path dir = zv::MapPath(std::u16string(u"C:\\formdlg_test"));
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    formtest::FormFileSpec with;
    with.name = "PICTURE";
    with.pageImage = formtest::BmpImage(20, 10, 0x00FF00, 0, 0, 0xFF0000);
    ASSERT_TRUE(formtest::WriteFormFile(dir, "P.zfp", with));
    HWND w = zv::CreateTestWindow(nullptr, 60, 40, RGB(1, 2, 3));
    std::unique_ptr<UIProc::FormViewer, void (*)(UIProc::FormViewer*)> viewer(UIProc::CreateFormViewer(),
                                                                               &UIProc::DestroyFormViewer);
    ASSERT_NE(viewer, nullptr);
    ASSERT_EQ(UIProc::RenderFormFile(viewer.get(), w, u"C:\\formdlg_test\\P.zfp"), 1);
    int32_t dw = 0, dh = 0;
    zv::analyser::Bytes rgb;
    ASSERT_TRUE(viewer->DisplayRgb(dw, dh, rgb));
    ASSERT_GT(dw, 0);
    // Green, with the red corner pixel at the top left (the reduction by 2
    // averages it with three green ones).
    EXPECT_EQ(rgb[0], 64);
    EXPECT_EQ(rgb[1], 191);
    const size_t mid = (size_t(dh / 2) * dw + dw / 2) * 3;
    EXPECT_EQ(rgb[mid], 0);
    EXPECT_EQ(rgb[mid + 1], 255);
    // The same path again loads nothing new; forgetting it loads again.
    UIProc::ForgetLoadedForm(viewer.get());
    EXPECT_TRUE(viewer->Current().loadedPath.empty());
    ASSERT_EQ(UIProc::RenderFormFile(viewer.get(), w, u"C:\\formdlg_test\\P.zfp"), 1);
    // No viewer, a missing file: 0.
    EXPECT_EQ(UIProc::RenderFormFile(nullptr, w, u"C:\\formdlg_test\\P.zfp"), 0);
    EXPECT_EQ(UIProc::RenderFormFile(viewer.get(), w, u"C:\\formdlg_test\\none.zfp"), 0);
    DestroyWindow(w);
    std::filesystem::remove_all(dir, ec);
}

TEST(KeyedBitmap, BlueTakesTheBackground) {
    HDC screen = GetDC(nullptr);
    HDC target = CreateCompatibleDC(screen);
    HBITMAP surface = CreateCompatibleBitmap(screen, 4, 2);
    HGDIOBJ old = SelectObject(target, surface);
    HDC src = CreateCompatibleDC(screen);
    HBITMAP picture = CreateCompatibleBitmap(screen, 2, 1);
    HGDIOBJ oldSrc = SelectObject(src, picture);
    SetPixel(src, 0, 0, RGB(0, 0, 255));
    SetPixel(src, 1, 0, RGB(200, 10, 10));
    SelectObject(src, oldSrc);
    SetBkColor(target, RGB(0, 255, 0));
    UIProc::DrawKeyedBitmap(target, 1, 1, picture);
    EXPECT_EQ(GetPixel(target, 1, 1), RGB(0, 255, 0));
    EXPECT_EQ(GetPixel(target, 2, 1), RGB(200, 10, 10));
    SelectObject(target, old);
    DeleteObject(surface);
    DeleteObject(picture);
    DeleteDC(src);
    DeleteDC(target);
    ReleaseDC(nullptr, screen);
}
