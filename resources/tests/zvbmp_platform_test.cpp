// zvbmp through the platform: every bitmap and icon loads and draws as the
// UI library draws them, run-length encoded bitmaps decode as ImageMagick
// decodes the same bytes, image and mask pairs leave the background exactly
// where the mask is white.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>

#include "platform/base/tests/shell_output.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/icon.h"
#include "platform/window/window.h"
#include "resources/tests/bitmap_table.h"
#include "resources/tests/modules.h"
#include "ui/core/coreservices.h"

using zvtest::Resource;
using zvtest::Span;

namespace {

// Loads the module's bitmaps and icons through the platform's own calls and checks the resulting
// pixels. The expected values come from elsewhere: the row tables, ImageMagick, or the mask bits
// read straight from the resource. Drawing goes into memory bitmaps or test windows filled with a
// known colour first, so an untouched pixel can be recognised. The suite shares one module handle,
// and each test releases the objects it loads itself.
class ZvbmpPlatform : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    module_ = zvtest::LoadDataModule("zvbmp");
    ASSERT_NE(nullptr, module_) << GetLastError();
  }
  static void TearDownTestSuite() {
    if (module_) FreeLibrary(module_);
    module_ = nullptr;
  }
  // For a text name the result points into keep, so the caller's string must outlive the use of
  // the name; numeric names leave keep alone.
  static LPCWSTR Name(const zvtest::BitmapRow& row, std::u16string& keep) {
    if (row.name[0] == '#') return MAKEINTRESOURCEW(std::stoi(row.name.substr(1)));
    keep.assign(row.name.begin(), row.name.end());
    return keep.c_str();
  }
  static HMODULE module_;
};
HMODULE ZvbmpPlatform::module_ = nullptr;

// Holds a memory DC with an object selected. The destructor puts the old object back before
// deleting the DC, which leaves the bitmap free to be deleted afterwards.
struct SelectedDc {
  HDC dc;
  HGDIOBJ old;
  // Members are initialised in declaration order, so dc exists before SelectObject uses it.
  explicit SelectedDc(HGDIOBJ bm) : dc(CreateCompatibleDC(nullptr)), old(SelectObject(dc, bm)) {}
  ~SelectedDc() {
    SelectObject(dc, old);
    DeleteDC(dc);
  }
};

TEST_F(ZvbmpPlatform, EveryBitmapLoads) {
  for (const auto& row : zvtest::BitmapTable()) {
    SCOPED_TRACE(row.name);
    std::u16string keep;
    HBITMAP bm = LoadBitmapW(module_, Name(row, keep));
    ASSERT_NE(nullptr, bm) << GetLastError();
    BITMAP info{};
    ASSERT_EQ(static_cast<int>(sizeof info), GetObjectW(bm, sizeof info, &info));
    EXPECT_EQ(row.w, info.bmWidth);
    EXPECT_EQ(row.h, info.bmHeight);
    // One-bit bitmaps stay at one bit when loaded; every other depth arrives as 32.
    EXPECT_EQ(row.bpp == 1 ? 1 : 32, info.bmBitsPixel);
    EXPECT_TRUE(DeleteObject(bm));
  }
}

std::string RunCommand(const std::string& cmd) { return zv_test::ShellOutput(cmd); }

TEST_F(ZvbmpPlatform, RunLengthBitmapsDecodeAsImageMagickDecodesThem) {
  for (int id = 2290; id <= 2297; ++id) {
    SCOPED_TRACE(id);
    const Span dib = Resource(module_, 2, id);
    ASSERT_TRUE(dib);
    ASSERT_EQ(2u, dib.u32(16)) << "BI_RLE4";
    // The same bytes with a file header, for ImageMagick.
    const std::string bmp = "rle" + std::to_string(id) + ".bmp", png = "rle" + std::to_string(id) + ".png";
    {
      std::ofstream f(bmp, std::ios::binary);
      // The pixel offset is 14 for the file header, 40 for the info header and 64 for sixteen
      // colours, or 118, which fits one byte.
      const uint32_t total = static_cast<uint32_t>(14 + dib.size), bits = 14 + 40 + 64;
      // A bitmap resource lacks the 14-byte file header that a .bmp file begins with. Only the low
      // two bytes of the file size are filled in, enough for files below 64 KB.
      const uint8_t head[14] = {'B', 'M', static_cast<uint8_t>(total), static_cast<uint8_t>(total >> 8), 0, 0, 0, 0,
                                0, 0, static_cast<uint8_t>(bits), 0, 0, 0};
      f.write(reinterpret_cast<const char*>(head), 14);
      f.write(reinterpret_cast<const char*>(dib.p), static_cast<std::streamsize>(dib.size));
    }
    HBITMAP bm = LoadBitmapW(module_, MAKEINTRESOURCEW(id));
    ASSERT_NE(nullptr, bm);
    ASSERT_TRUE(zv::WriteBitmapPng(bm, png));
    DeleteObject(bm);
    // The AE metric is the number of differing pixels, so the text 0 means an exact match.
    // ImageMagick prints it on stderr, hence the redirection.
    EXPECT_EQ("0", RunCommand("compare -metric AE " + bmp + " " + png + " null: 2>&1"));
    // Confirms that ImageMagick really read run-length data, so the comparison above covers the
    // decoder.
    EXPECT_NE(std::string::npos, RunCommand("identify -format '%w %h %C' " + bmp).find("16 16 RLE"));
  }
}

// The AND mask of an icon group's image, read from the resource: true where
// transparent, top row first.
std::vector<std::vector<bool>> AndMask(HMODULE m, int group) {
  const Span g = Resource(m, 14, group);
  const Span im = Resource(m, 3, g.u16(18));
  // The stated height counts colour rows and mask rows together, so it is halved.
  const int w = static_cast<int>(im.u32(4)), h = static_cast<int>(im.u32(8)) / 2, bpp = im.u16(14);
  const size_t colours = bpp <= 8 ? (size_t{1} << bpp) : 0;
  const size_t xorStride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4, andStride = ((w + 31) / 32) * 4;
  // The mask follows the header, colour table and colour rows: for 32 by 32 at 4 bits, 40 + 64 +
  // 16 * 32 = 616.
  const size_t at = 40 + 4 * colours + xorStride * h;
  std::vector<std::vector<bool>> mask(h, std::vector<bool>(w));
  // Rows are stored bottom-up and the leftmost pixel is the highest bit. With a 4-byte stride and
  // height 32, pixel (10, 0) is read from mask byte 4 * 31 + 1, bit 5.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) mask[y][x] = (im.u8(at + andStride * (h - 1 - y) + x / 8) >> (7 - x % 8)) & 1;
  return mask;
}

TEST_F(ZvbmpPlatform, EveryIconLoadsAndDrawsThroughItsMask) {
  // An arbitrary colour that stands for what lies behind the icon.
  const COLORREF bg = RGB(0x21, 0x84, 0xC6);
  for (const auto& row : zvtest::IconTable()) {
    SCOPED_TRACE("icon group " + std::to_string(row.id));
    // LoadIconW scales to the system icon size, so 32 by 32 is expected even for the 16 and 150
    // pixel groups.
    HICON system = LoadIconW(module_, MAKEINTRESOURCEW(row.id));
    ASSERT_NE(nullptr, system) << GetLastError();
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(system, &info));
    BITMAP bm{};
    GetObjectW(info.hbmColor, sizeof bm, &bm);
    EXPECT_EQ(32, bm.bmWidth);
    EXPECT_EQ(32, bm.bmHeight);
    // GetIconInfo hands out bitmaps that belong to the caller, so both are deleted here.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_TRUE(DestroyIcon(system));

    // Zero sizes without LR_DEFAULTSIZE ask for the resource's own size, which the pixel
    // comparison below relies on.
    HICON icon = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(row.id), IMAGE_ICON, 0, 0, LR_DEFAULTCOLOR));
    ASSERT_NE(nullptr, icon);
    // Four pixels larger than the icon, to leave a margin of two on each side.
    HBITMAP surface = CreateBitmap(row.w + 4, row.h + 4, 1, 32, nullptr);
    {
      // The inner scope ends before the surface is deleted, because a bitmap cannot be deleted
      // while a DC still has it selected.
      SelectedDc dc(surface);
      HBRUSH brush = CreateSolidBrush(bg);
      RECT all{0, 0, row.w + 4, row.h + 4};
      FillRect(dc.dc, &all, brush);
      DeleteObject(brush);
      // With zero sizes and no DI_DEFAULTSIZE flag the icon is drawn unscaled, so icon pixel (x,
      // y) lands at (x + 2, y + 2).
      ASSERT_TRUE(DrawIconEx(dc.dc, 2, 2, icon, 0, 0, 0, nullptr, DI_NORMAL));
      const auto mask = AndMask(module_, row.id);
      int clear = 0;
      for (int y = 0; y < row.h; ++y)
        for (int x = 0; x < row.w; ++x)
          if (mask[y][x]) {
            ASSERT_EQ(bg, GetPixel(dc.dc, x + 2, y + 2)) << x << "," << y;
            ++clear;
          }
      // A corner in the margin must keep the background, so drawing did not spill there.
      EXPECT_EQ(bg, GetPixel(dc.dc, 0, 0));
      EXPECT_LT(clear, row.w * row.h) << "something is drawn";
    }
    DeleteObject(surface);
    EXPECT_TRUE(DestroyIcon(icon));
    // Zero sizes with LR_DEFAULTSIZE take the system size instead; here only the load itself is
    // checked.
    HICON sized = static_cast<HICON>(LoadImageW(module_, MAKEINTRESOURCEW(row.id), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE));
    ASSERT_NE(nullptr, sized);
    DestroyIcon(sized);
  }
}

TEST_F(ZvbmpPlatform, ImageAndMaskPairsShowTheBackgroundWhereTheMaskIsWhite) {
  // Three distinct colours tell the sources apart: the parent's general fill, the one parent pixel
  // set below, and the item's content before drawing.
  const COLORREF kParent = RGB(7, 7, 7), kBg = RGB(0x5A, 0xA5, 0x3C), kBefore = RGB(1, 2, 3);
  struct Pair {
    UINT image, mask;
  };
  for (const Pair& p : {Pair{2230, 2250}, Pair{2270, 2271}, Pair{2419, 2427}}) {
    SCOPED_TRACE(p.image);
    HBITMAP image = LoadBitmapW(module_, MAKEINTRESOURCEW(p.image));
    HBITMAP mask = LoadBitmapW(module_, MAKEINTRESOURCEW(p.mask));
    ASSERT_TRUE(image && mask);
    BITMAP info{};
    GetObjectW(mask, sizeof info, &info);
    const int w = info.bmWidth, h = info.bmHeight;
    HWND parent = zv::CreateTestWindow(nullptr, w + 4, h + 4, kParent);
    HDC pdc = GetDC(parent);
    // Only the parent's pixel (0, 0) gets this colour. Finding it in the item's white-mask area
    // shows that the background was sampled from that corner.
    SetPixel(pdc, 0, 0, kBg);
    ReleaseDC(parent, pdc);
    HWND item = zv::CreateTestWindow(parent, w, h, kBefore);
    DRAWITEMSTRUCT dis{};
    dis.hwndItem = item;
    dis.hDC = GetDC(item);
    dis.rcItem = RECT{0, 0, w, h};
    // Draws into the item's DC; the loop below then works out each expected pixel from separately
    // loaded copies of the image and the mask.
    DrawTransparentBitmap(&dis, module_, p.image, p.mask);
    SelectedDc im(image), mk(mask);
    int white = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        // White in the mask means transparent: the background must show there, and the image's own
        // pixel elsewhere.
        const bool maskWhite = GetPixel(mk.dc, x, y) == RGB(255, 255, 255);
        const COLORREF want = maskWhite ? kBg : GetPixel(im.dc, x, y);
        ASSERT_EQ(want, GetPixel(dis.hDC, x, y)) << x << "," << y;
        white += maskWhite;
      }
    // Both bounds are needed: a mask of one colour would exercise only one of the two cases.
    EXPECT_GT(white, 0);
    EXPECT_LT(white, w * h);
    ReleaseDC(item, dis.hDC);
    // Destroying the parent destroys the item window with it.
    DestroyWindow(parent);
    DeleteObject(image);
    DeleteObject(mask);
  }
}

}  // namespace
