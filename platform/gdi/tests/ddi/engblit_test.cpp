// The interface's own blits into 24-bit and 8-bit bitmaps: copies through a
// colour translation, nearest-pixel stretches (enlarged, reduced, mirrored,
// clipped), ternary raster operations with a solid brush, and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/ddi.h"
#include "platform/gdi/ddi_blit.h"
#include "platform/gdi/ddi_objects.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/gdi.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Bitmap {
 public:
  Bitmap(LONG w, LONG h, ULONG format) {
    hbm_ = EngCreateBitmap(SIZEL{w, h}, 0, format, BMF_TOPDOWN, nullptr);
    so = EngLockSurface(reinterpret_cast<HSURF>(hbm_));
  }
  ~Bitmap() {
    EngUnlockSurface(so);
    EngDeleteSurface(reinterpret_cast<HSURF>(hbm_));
  }
  uint8_t* Row(LONG y) { return static_cast<uint8_t*>(so->pvScan0) + ptrdiff_t(y) * so->lDelta; }
  Bytes Line(LONG y, size_t n) { return Bytes(Row(y), Row(y) + n); }
  SURFOBJ* so = nullptr;

 private:
  HBITMAP hbm_ = nullptr;
};

TEST(EngBlits, CopyThroughTheTranslation) {
  Bitmap src(4, 1, BMF_8BPP), dst(4, 1, BMF_24BPP);
  const uint8_t idx[4] = {0, 1, 2, 1};
  std::memcpy(src.Row(0), idx, 4);
  auto x = zv::ddi::Xlate::Table({0x102030, 0x405060, 0x708090});
  RECTL d{0, 0, 4, 1};
  POINTL at{0, 0};
  ASSERT_TRUE(EngCopyBits(dst.so, src.so, nullptr, x.get(), &d, &at));
  EXPECT_EQ(dst.Line(0, 12), (Bytes{0x30, 0x20, 0x10, 0x60, 0x50, 0x40, 0x90, 0x80, 0x70, 0x60, 0x50, 0x40}));
  // Into an 8-bit grey bitmap: (38 R + 76 G + 14 B) >> 7.
  Bitmap grey(4, 1, BMF_8BPP);
  ASSERT_TRUE(EngCopyBits(grey.so, src.so, nullptr, x.get(), &d, &at));
  EXPECT_EQ(grey.Row(0)[0], (38 * 0x10 + 76 * 0x20 + 14 * 0x30) >> 7);
}

TEST(EngBlits, StretchesTakeTheSourcePixelUnderEachCentre) {
  Bitmap src(4, 1, BMF_24BPP);
  for (int i = 0; i < 4; ++i) std::memset(src.Row(0) + 3 * i, 10 * (i + 1), 3);  // grey 10, 20, 30, 40
  const struct {
    const char* what;
    RECTL dst, src;
    Bytes first;  // the first channel of destination pixels 0-7
  } cases[] = {
      {"twice as wide", {0, 0, 8, 1}, {0, 0, 4, 1}, {10, 10, 20, 20, 30, 30, 40, 40}},
      {"mirrored", {8, 0, 0, 1}, {0, 0, 4, 1}, {40, 40, 30, 30, 20, 20, 10, 10}},
      {"halved", {0, 0, 2, 1}, {0, 0, 4, 1}, {20, 40, 0, 0, 0, 0, 0, 0}},
      {"part of the source", {0, 0, 3, 1}, {1, 0, 4, 1}, {20, 30, 40, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    Bitmap dst(8, 1, BMF_24BPP);
    RECTL d = c.dst, s = c.src;
    ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR))
        << c.what;
    Bytes got;
    for (int i = 0; i < 8; ++i) got.push_back(dst.Row(0)[3 * i]);
    EXPECT_EQ(got, c.first) << c.what;
  }
  // A clip rectangle limits the pixels written.
  Bitmap dst(8, 1, BMF_24BPP);
  zv::ddi::Clip clip = zv::ddi::Clip::Rect(RECTL{2, 0, 5, 1}, 1);
  RECTL d{0, 0, 8, 1}, s{0, 0, 4, 1};
  ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, &clip, nullptr, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
  Bytes got;
  for (int i = 0; i < 8; ++i) got.push_back(dst.Row(0)[3 * i]);
  EXPECT_EQ(got, (Bytes{0, 0, 20, 20, 30, 0, 0, 0}));
}

// Stretched in both directions (enlarged by 2.4 across and 1.6 down, by
// two, reduced, mirrored) or copied at its size under a clip of two pieces, into
// 24-bit and 8-bit bitmaps, from a blue-first source and a red-first one:
// each pixel is the source pixel under its centre, worked out per pixel here
// (the source column (2 (x - left) + 1) * source width / (2 * destination
// width) from the source's left, rows alike, counted from the other side when
// mirrored), through the colour translation; pixels outside the clip keep
// their colours.
TEST(EngBlits, StretchesInBothDirectionsTakeTheSourcePixelUnderEachCentre) {
  constexpr LONG kSw = 5, kSh = 5, kW = 14, kH = 10;
  Bitmap src(kSw, kSh, BMF_24BPP);
  for (LONG y = 0; y < kSh; ++y)
    for (LONG x = 0; x < kSw; ++x) {
      uint8_t* p = src.Row(y) + 3 * x;
      p[0] = uint8_t(17 * x + 3), p[1] = uint8_t(41 * y + 7), p[2] = uint8_t(11 * x * y + 5);
    }
  auto sourceColour = [&](LONG x, LONG y, bool redFirst) {
    const uint8_t* p = src.Row(y) + 3 * x;
    return redFirst ? uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2] : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  };
  auto pick = [](LONG i, LONG d0, LONG d1, LONG s0, LONG s1) {
    const bool mirrored = d1 < d0;
    const LONG lo = std::min(d0, d1), n = std::abs(d1 - d0), sn = s1 - s0;
    const LONG k = LONG((2 * int64_t(i - lo) + 1) * sn / (2 * int64_t(n)));
    return mirrored ? s1 - 1 - k : s0 + k;
  };
  const struct {
    const char* what;
    RECTL dst, src;
  } cases[] = {
      {"enlarged", {1, 1, 13, 9}, {0, 0, 5, 5}},
      {"mirrored both ways", {13, 9, 1, 1}, {0, 0, 5, 5}},
      {"reduced, part of the source", {2, 0, 5, 3}, {1, 1, 5, 5}},
      {"its size", {3, 2, 8, 7}, {0, 0, 5, 5}},
      {"its size, part of the source", {6, 1, 9, 3}, {2, 3, 5, 5}},
      {"its size, mirrored", {8, 7, 3, 2}, {0, 0, 5, 5}},
      // Twice as large: the clip's pieces start on a pixel's first copy,
      // on its second one (the first destination column lies left of the
      // bitmap), and end on the source's last column.
      {"twice as large", {1, 0, 11, 10}, {0, 0, 5, 5}},
      {"twice as large, from a pixel's second copy", {-1, 0, 9, 10}, {0, 0, 5, 5}},
      {"twice as large, to the source's last column", {4, 0, 14, 10}, {0, 0, 5, 5}},
      {"twice as large, mirrored", {14, 10, 4, 0}, {0, 0, 5, 5}},
  };
  const auto redFirst = zv::ddi::Xlate::Rgb(PAL_RGB);
  for (ULONG format : {BMF_24BPP, BMF_8BPP}) {
    for (const bool red : {false, true}) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.what) + (format == BMF_8BPP ? ", 8 bits" : ", 24 bits") +
                     (red ? ", red first" : ""));
        Bitmap dst(kW, kH, format);
        const size_t bytes = format == BMF_8BPP ? 1 : 3;
        for (LONG y = 0; y < kH; ++y) std::memset(dst.Row(y), 0x5A, bytes * kW);
        zv::ddi::Clip clip = zv::ddi::Clip::Region({RECTL{0, 0, 7, 4}, RECTL{0, 4, 7, kH}, RECTL{8, 4, kW, kH}}, 1);
        RECTL d = c.dst, s = c.src;
        ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, &clip, red ? redFirst.get() : nullptr, nullptr, nullptr, &d,
                                  &s, nullptr, COLORONCOLOR));
        int differ = 0;
        for (LONG y = 0; y < kH; ++y)
          for (LONG x = 0; x < kW; ++x) {
            const bool inClip = x < 7 || (x >= 8 && y >= 4);
            const bool inside = x >= std::min(d.left, d.right) && x < std::max(d.left, d.right) &&
                                y >= std::min(d.top, d.bottom) && y < std::max(d.top, d.bottom);
            uint32_t want = format == BMF_8BPP ? 0x5A : 0x5A5A5A;
            if (inClip && inside) {
              const uint32_t rgb = sourceColour(pick(x, d.left, d.right, s.left, s.right),
                                                pick(y, d.top, d.bottom, s.top, s.bottom), red);
              want = format == BMF_8BPP ? (38 * (rgb >> 16) + 76 * (rgb >> 8 & 255) + 14 * (rgb & 255)) >> 7 : rgb;
            }
            const uint8_t* p = dst.Row(y) + bytes * x;
            const uint32_t got = format == BMF_8BPP ? p[0] : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
            differ += got != want;
          }
        EXPECT_EQ(differ, 0);
      }
    }
  }
}

TEST(EngBlits, RasterOperationsBitByBit) {
  Bitmap src(2, 1, BMF_24BPP);
  const uint8_t s[6] = {0xF0, 0x0F, 0xFF, 0x00, 0x55, 0xAA};
  std::memcpy(src.Row(0), s, 6);
  zv::ddi::Brush brush;
  brush.iSolidColor = 0x00FF00;  // green (blue in the low byte)
  const struct {
    ROP4 rop;
    Bytes want;  // destination starts 0x33 everywhere
  } cases[] = {
      {0xCCCC, {0xF0, 0x0F, 0xFF, 0x00, 0x55, 0xAA}},              // source
      {0x6666, {0xC3, 0x3C, 0xCC, 0x33, 0x66, 0x99}},              // source xor destination
      {0xF0F0, {0x00, 0xFF, 0x00, 0x00, 0xFF, 0x00}},              // pattern
      {0x5555, {0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC}},              // not destination
      {0x8888, {0x30, 0x03, 0x33, 0x00, 0x11, 0x22}},              // source and destination
  };
  for (const auto& c : cases) {
    Bitmap dst(2, 1, BMF_24BPP);
    std::memset(dst.Row(0), 0x33, 6);
    RECTL d{0, 0, 2, 1};
    POINTL at{0, 0};
    ASSERT_TRUE(EngBitBlt(dst.so, src.so, nullptr, nullptr, nullptr, &d, &at, nullptr, &brush, nullptr, c.rop)) << c.rop;
    EXPECT_EQ(dst.Line(0, 6), c.want) << std::hex << c.rop;
  }
}

TEST(EngBlits, Refusals) {
  Bitmap src(2, 2, BMF_24BPP), dst(2, 2, BMF_24BPP), four(2, 2, BMF_4BPP);
  RECTL d{0, 0, 2, 2}, s{0, 0, 2, 2};
  POINTL at{0, 0};
  SURFOBJ device = *dst.so;
  device.iType = STYPE_DEVICE;
  SetLastError(0);
  EXPECT_FALSE(EngCopyBits(&device, src.so, nullptr, nullptr, &d, &at));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(EngCopyBits(four.so, src.so, nullptr, nullptr, &d, &at));  // a destination depth not drawn into
  SURFOBJ rle = *src.so;
  rle.iBitmapFormat = BMF_8RLE;
  EXPECT_FALSE(EngStretchBlt(dst.so, &rle, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, COLORONCOLOR));
  RECTL outside{1, 0, 3, 2};
  EXPECT_FALSE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &outside, nullptr, COLORONCOLOR));
  SetLastError(0);
  // A halftone with a raster operation other than a copy is not drawn.
  EXPECT_FALSE(EngStretchBltROP(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, HALFTONE,
                                nullptr, 0x6666));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
  // Onto a device surface without a module's device behind it.
  SetLastError(0);
  EXPECT_FALSE(EngStretchBlt(&device, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, HALFTONE));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  // A mask must be a 1-bit bitmap covering the rectangle.
  EXPECT_FALSE(EngBitBlt(dst.so, src.so, src.so, nullptr, nullptr, &d, &at, &at, nullptr, nullptr, 0xAACC));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  Bitmap small(1, 2, BMF_1BPP);
  SetLastError(0);
  EXPECT_FALSE(EngBitBlt(dst.so, src.so, small.so, nullptr, nullptr, &d, &at, &at, nullptr, nullptr, 0xAACC));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  // A pattern brush that is not one of the interface's has nothing to paint.
  BRUSHOBJ foreign{0xFFFFFFFF, nullptr, 0};
  SetLastError(0);
  EXPECT_FALSE(EngBitBlt(dst.so, nullptr, nullptr, nullptr, nullptr, &d, nullptr, nullptr, &foreign, nullptr, 0xF0F0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

// The halftone stretch against the ordered dither worked out by hand: the
// 8 x 8 cell whitens a level g's round(64 g / 255) pixels in the matrix's
// order 0, 32, 8, 40, ... (row 0), 48, 16, 56, ... (row 1).
TEST(EngBlits, HalftoneIsTheOrderedDitherOfTheGrey) {
  constexpr int kCell[8][8] = {{0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
                               {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
                               {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
                               {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21}};
  const struct {
    uint8_t grey;
    int white;  // white pixels of a 16 x 16 destination (four cells)
  } levels[] = {{0, 0}, {1, 0}, {2, 4}, {3, 4}, {64, 64}, {128, 128}, {191, 192}, {252, 252}, {253, 252}, {254, 256}, {255, 256}};
  for (const auto& level : levels) {
    SCOPED_TRACE(int(level.grey));
    Bitmap src(2, 2, BMF_24BPP), dst(16, 16, BMF_24BPP);
    for (LONG y = 0; y < 2; ++y) std::memset(src.Row(y), level.grey, 6);
    RECTL d{0, 0, 16, 16}, s{0, 0, 2, 2};
    ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, HALFTONE));
    int white = 0;
    for (LONG y = 0; y < 16; ++y)
      for (LONG x = 0; x < 16; ++x) {
        const uint8_t* px = dst.Row(y) + 3 * x;
        ASSERT_TRUE((px[0] == 0 || px[0] == 255) && px[0] == px[1] && px[1] == px[2]) << x << "," << y;
        white += px[0] == 255;
        // Pixel of rank k turns white once 64 g / 255 exceeds k + 1/2.
        EXPECT_EQ(px[0] == 255, 128 * level.grey > (2 * kCell[y % 8][x % 8] + 1) * 255) << x << "," << y;
      }
    EXPECT_EQ(white, level.white);
  }
  // The grey of a colour (38 R + 76 G + 14 B) >> 7 decides: pure red is 75,
  // green 151, blue 27 (19, 38 and 7 white pixels of a cell; the rectangle's
  // columns 3 to 10 take each of the cell's columns once).
  const struct {
    uint8_t b, g, r;
    int white;
  } colours[] = {{0, 0, 255, 19}, {0, 255, 0, 38}, {255, 0, 0, 7}};
  for (const auto& c : colours) {
    Bitmap src(1, 1, BMF_24BPP), dst(11, 8, BMF_8BPP);
    std::memset(dst.Row(0), 77, size_t(dst.so->lDelta) * 8);
    uint8_t* p = src.Row(0);
    p[0] = c.b, p[1] = c.g, p[2] = c.r;
    RECTL d{3, 0, 11, 8}, s{0, 0, 1, 1};
    ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, nullptr, nullptr, nullptr, nullptr, &d, &s, nullptr, HALFTONE));
    int white = 0;
    for (LONG y = 0; y < 8; ++y) {
      for (LONG x = 0; x < 3; ++x) EXPECT_EQ(dst.Row(y)[x], 77);  // outside the rectangle
      for (LONG x = 3; x < 11; ++x) white += dst.Row(y)[x] == 255;
    }
    EXPECT_EQ(white, c.white);
  }
}

// A clipped, mirrored halftone: the source is walked backwards and only the
// clip's pixels change.
TEST(EngBlits, HalftoneMirrorsAndClips) {
  Bitmap src(2, 1, BMF_24BPP), dst(8, 8, BMF_24BPP);
  std::memset(src.Row(0), 255, 3);  // white, then black
  std::memset(src.Row(0) + 3, 0, 3);
  std::memset(dst.Row(0), 0x55, size_t(dst.so->lDelta) * 8);
  RECTL d{8, 0, 0, 8}, s{0, 0, 2, 1};
  auto clip = zv::ddi::Clip::Rect(RECTL{0, 0, 8, 4}, 1);
  ASSERT_TRUE(EngStretchBlt(dst.so, src.so, nullptr, &clip, nullptr, nullptr, nullptr, &d, &s, nullptr, HALFTONE));
  for (LONG y = 0; y < 8; ++y)
    for (LONG x = 0; x < 8; ++x) {
      const uint8_t v = dst.Row(y)[3 * x];
      SCOPED_TRACE(::testing::Message() << x << "," << y);
      if (y >= 4)
        EXPECT_EQ(v, 0x55);
      else
        EXPECT_EQ(v, x < 4 ? 0 : 255);  // mirrored: the black source pixel on the left
    }
}

}  // namespace

namespace {

// COLORREF (red low) and device colour (red in bits 16-23).
uint32_t DeviceOf(COLORREF c) { return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF); }
COLORREF ColorOf(const uint8_t* bgr) { return RGB(bgr[2], bgr[1], bgr[0]); }
void PutBgr(uint8_t* p, COLORREF c) { p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c); }

}  // namespace

// A ROP4 with a mask: where the mask is set the low byte's operation, where
// it is clear the high byte's. Checked against the interface's own BitBlt on
// memory DCs (its ternary operations evaluated from the index byte), run
// once with each operation; the mask picks between the two results.
TEST(EngBlits, MaskChoosesBetweenTwoOperationsAsBitBltEvaluatesThem) {
  constexpr int kW = 8, kH = 2;
  const COLORREF srcPx[kW] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(255, 0, 0), RGB(0, 255, 0),
                              RGB(12, 34, 56), RGB(200, 100, 50), RGB(0x55, 0xAA, 0x0F), RGB(1, 2, 3)};
  const COLORREF dstPx[kW] = {RGB(255, 255, 255), RGB(0, 0, 0), RGB(0, 0, 255), RGB(77, 88, 99),
                              RGB(0xF0, 0x0F, 0x3C), RGB(10, 20, 30), RGB(128, 128, 128), RGB(250, 5, 9)};
  const COLORREF brushColour = RGB(0x3C, 0xA5, 0x96);
  const uint8_t maskRows[kH] = {0xB2, 0x4D};  // row 1 the inverse of row 0
  auto memoryDc = [&](const COLORREF* px) {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP b = CreateBitmap(kW, kH, 1, 32, nullptr);
    SelectObject(dc, b);
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) SetPixel(dc, x, y, px[(x + 3 * y) % kW]);
    return std::pair<HDC, HBITMAP>{dc, b};
  };
  // Fore and background pairs: copies, the destination left, and a spread
  // of the other codes.
  std::vector<std::pair<BYTE, BYTE>> pairs = {{0xCC, 0xAA}, {0xAA, 0xCC}, {0xF0, 0x66}, {0x00, 0xFF},
                                              {0xB8, 0xE2}, {0x5A, 0x96}, {0xEE, 0x88}};
  for (int f = 1; f < 256; f += 17) pairs.push_back({BYTE(f), BYTE((f * 37 + 11) & 0xFF)});
  HBRUSH brush = CreateSolidBrush(brushColour);
  for (auto [fore, back] : pairs) {
    SCOPED_TRACE(testing::Message() << std::hex << "fore " << int(fore) << " back " << int(back));
    // The reference: each operation run by BitBlt on a fresh destination.
    auto [src, srcBmp] = memoryDc(srcPx);
    COLORREF want[2][kH][kW];
    for (int which = 0; which < 2; ++which) {
      auto [dst, dstBmp] = memoryDc(dstPx);
      SelectObject(dst, brush);
      ASSERT_TRUE(BitBlt(dst, 0, 0, kW, kH, src, 0, 0, DWORD(which ? fore : back) << 16));
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) want[which][y][x] = GetPixel(dst, x, y);
      DeleteDC(dst);
      DeleteObject(dstBmp);
    }
    DeleteDC(src);
    DeleteObject(srcBmp);
    // The same through EngBitBlt with the mask.
    Bitmap s(kW, kH, BMF_24BPP), d(kW, kH, BMF_24BPP), m(kW, kH, BMF_1BPP);
    for (int y = 0; y < kH; ++y) {
      m.Row(y)[0] = maskRows[y];
      for (int x = 0; x < kW; ++x) {
        PutBgr(s.Row(y) + 3 * x, srcPx[(x + 3 * y) % kW]);
        PutBgr(d.Row(y) + 3 * x, dstPx[(x + 3 * y) % kW]);
      }
    }
    zv::ddi::Brush b(DeviceOf(brushColour));
    RECTL r{0, 0, kW, kH};
    POINTL at{0, 0};
    ASSERT_TRUE(EngBitBlt(d.so, s.so, m.so, nullptr, nullptr, &r, &at, &at, &b, nullptr, ROP4(back) << 8 | fore));
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const bool set = (maskRows[y] >> (7 - x)) & 1;
        EXPECT_EQ(ColorOf(d.Row(y) + 3 * x), want[set][y][x]) << x << "," << y;
      }
  }
  DeleteObject(brush);
}

// Hatch and pattern tiles repeat from the brush origin: pixel (x, y) takes
// tile pixel ((x - ox) mod w, (y - oy) mod h), also left of and above the
// origin; on an 8-bit destination the tile's colours become grey levels.
TEST(EngBlits, PatternTilesRepeatFromTheBrushOrigin) {
  zv::ddi::BrushTile tile;
  tile.cx = 3;
  tile.cy = 2;
  tile.colours = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
  zv::ddi::Brush brush;
  brush.tile = std::make_shared<zv::ddi::BrushTile>(tile);
  for (ULONG format : {BMF_24BPP, BMF_8BPP}) {
    SCOPED_TRACE(format == BMF_24BPP ? "24 bits" : "8 bits");
    Bitmap d(7, 5, format);
    RECTL r{0, 0, 7, 5};
    POINTL org{2, 3};
    ASSERT_TRUE(EngBitBlt(d.so, nullptr, nullptr, nullptr, nullptr, &r, nullptr, nullptr, &brush, &org, 0xF0F0));
    for (LONG y = 0; y < 5; ++y)
      for (LONG x = 0; x < 7; ++x) {
        const uint32_t c = tile.colours[size_t(((y - 3) % 2 + 2) % 2) * 3 + size_t(((x - 2) % 3 + 3) % 3)];
        if (format == BMF_24BPP) {
          const uint8_t* p = d.Row(y) + 3 * x;
          EXPECT_EQ(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0], c) << x << "," << y;
        } else {
          EXPECT_EQ(d.Row(y)[x], (38 * (c >> 16 & 255) + 76 * (c >> 8 & 255) + 14 * (c & 255)) >> 7) << x << "," << y;
        }
      }
  }
  // A hatch: the diagonal cross in the hatch colour on the background.
  const zv::ddi::BrushTile h = zv::ddi::HatchTile(HS_DIAGCROSS, 0x0000FF, 0xFFFFFF);
  const uint8_t rows[8] = {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      EXPECT_EQ(h.colours[size_t(y) * 8 + x], (rows[y] & (0x80 >> x)) ? 0x0000FFu : 0xFFFFFFu) << x << "," << y;
}
