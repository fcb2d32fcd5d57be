// GetDIBits: sections read back in their own format byte for byte, reads
// into other depths worked out by hand from the fixed tables, the header
// query and the refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/tests/shell_output.h"

#include "platform/gdi/dcstate.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/dibview.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/tests/fixed_font.h"
#include "platform/gdi/text.h"

namespace getdibits_test {

constexpr COLORREF W = RGB(255, 255, 255), K = RGB(0, 0, 0);

// A BITMAPINFO with room for 256 table entries.
struct Info {
  BITMAPINFOHEADER h{};
  RGBQUAD table[256]{};
  BITMAPINFO* bmi() { return reinterpret_cast<BITMAPINFO*>(this); }
  static Info Make(LONG w, LONG hgt, WORD bpp) {
    Info i;
    i.h.biSize = sizeof(BITMAPINFOHEADER);
    i.h.biWidth = w;
    i.h.biHeight = hgt;
    i.h.biPlanes = 1;
    i.h.biBitCount = bpp;
    i.h.biCompression = BI_RGB;
    return i;
  }
};

size_t Stride(LONG w, int bpp) { return (size_t(w) * size_t(bpp) + 31) / 32 * 4; }

// A small deterministic byte sequence.
struct Bytes {
  uint32_t state = 12345;
  BYTE Next() {
    state = state * 1103515245u + 12345u;
    return BYTE(state >> 16);
  }
};

struct RoundTrip {
  WORD bpp;
  LONG height;  // negative: top-down
};

class OwnFormat : public ::testing::TestWithParam<RoundTrip> {};

// Every byte written through the bits pointer (padding too) and every table
// entry comes back when the section is read at its own depth and direction;
// what a blit then draws is in the rows GetDIBits gives, and so is text the
// interface still holds on its surface.
TEST_P(OwnFormat, SectionReadBackUnchanged) {
  const RoundTrip c = GetParam();
  const LONG w = 5, rows = c.height < 0 ? -c.height : c.height;
  Info info = Info::Make(w, c.height, c.bpp);
  Bytes gen;
  const size_t entries = c.bpp <= 8 ? size_t(1) << c.bpp : 0;
  for (size_t i = 0; i < entries; ++i) info.table[i] = RGBQUAD{gen.Next(), gen.Next(), gen.Next(), 0};
  // The first two entries black and white, for the drawing below.
  if (entries) info.table[0] = RGBQUAD{0, 0, 0, 0}, info.table[1] = RGBQUAD{255, 255, 255, 0};
  void* bits = nullptr;
  HBITMAP s = CreateDIBSection(nullptr, info.bmi(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(nullptr, s);
  const size_t size = Stride(w, c.bpp) * size_t(rows);
  auto* b = static_cast<BYTE*>(bits);
  for (size_t i = 0; i < size; ++i) b[i] = gen.Next();

  HDC dc = CreateCompatibleDC(nullptr);
  Info out = Info::Make(w, c.height, c.bpp);
  std::vector<BYTE> got(size, 0xCC);
  ASSERT_EQ(int(rows), GetDIBits(dc, s, 0, UINT(rows), got.data(), out.bmi(), DIB_RGB_COLORS));
  EXPECT_EQ(0, std::memcmp(got.data(), b, size));
  EXPECT_EQ(DWORD(size), out.h.biSizeImage);
  EXPECT_EQ(0u, out.h.biClrUsed);
  EXPECT_EQ(0, std::memcmp(out.table, info.table, entries * sizeof(RGBQUAD)));

  // The section white, then a black column blitted from a colour bitmap
  // over column 4: GetDIBits sees it.
  HBITMAP black = CreateBitmap(1, int(rows), 1, 32, nullptr);
  HDC src = CreateCompatibleDC(nullptr);
  SelectObject(src, black);
  RECT column{0, 0, 1, int(rows)};
  FillRect(src, &column, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HGDIOBJ old = SelectObject(dc, s);
  RECT all{0, 0, w, int(rows)};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ASSERT_TRUE(BitBlt(dc, 4, 0, 1, int(rows), src, 0, 0, SRCCOPY));
  ASSERT_EQ(int(rows), GetDIBits(dc, s, 0, UINT(rows), got.data(), out.bmi(), DIB_RGB_COLORS));
  EXPECT_EQ(0, std::memcmp(got.data(), b, size));
  zv::gdi::DibView v;
  ASSERT_TRUE(zv::gdi::MakeDibView(out.bmi(), got.data(), &v));
  for (LONG y = 0; y < rows; ++y) {
    EXPECT_EQ(W, v.Pixel(0, y)) << y;
    EXPECT_EQ(K, v.Pixel(4, y)) << y;
  }
  // Text (black from column 1 in the top row) is drawn in the rows at once
  // and is in what GetDIBits gives.
  HFONT font = zvtest::FixedTextFont(dc);
  SetTextColor(dc, K);
  ASSERT_TRUE(TextOutW(dc, 0, -3, u"I", 1));
  zv::gdi::DibView rowsNow;
  ASSERT_TRUE(zv::gdi::MakeDibView(info.bmi(), b, &rowsNow));
  EXPECT_EQ(K, rowsNow.Pixel(1, 0));
  std::fill(got.begin(), got.end(), BYTE(0xCC));
  ASSERT_EQ(int(rows), GetDIBits(dc, s, 0, UINT(rows), got.data(), out.bmi(), DIB_RGB_COLORS));
  EXPECT_EQ(K, v.Pixel(1, 0));
  EXPECT_EQ(0, std::memcmp(got.data(), b, size));
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(src);
  DeleteObject(black);
  DeleteDC(dc);
  DeleteObject(s);
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, OwnFormat,
                         ::testing::Values(RoundTrip{1, 4}, RoundTrip{1, -4}, RoundTrip{4, 4}, RoundTrip{4, -4},
                                           RoundTrip{8, 4}, RoundTrip{8, -4}, RoundTrip{16, 4},
                                           RoundTrip{16, -4}, RoundTrip{24, 4}, RoundTrip{24, -4},
                                           RoundTrip{32, 4}, RoundTrip{32, -4}),
                         [](const ::testing::TestParamInfo<RoundTrip>& p) {
                           return std::to_string(p.param.bpp) + (p.param.height < 0 ? "BitsTopDown" : "BitsBottomUp");
                         });

// A 24-bit section 4 x 2, bottom-up: top row red, white, black, grey 128;
// bottom row blue, grey 210, grey 100, green.
struct Colours {
  HBITMAP s = nullptr;
  Colours() {
    Info info = Info::Make(4, 2, 24);
    void* bits = nullptr;
    s = CreateDIBSection(nullptr, info.bmi(), DIB_RGB_COLORS, &bits, nullptr, 0);
    const BYTE rows[2][12] = {
        {255, 0, 0, 210, 210, 210, 100, 100, 100, 0, 255, 0},  // the bottom row first (B, G, R)
        {0, 0, 255, 255, 255, 255, 0, 0, 0, 128, 128, 128}};
    std::memcpy(bits, rows[0], 12);
    std::memcpy(static_cast<BYTE*>(bits) + 12, rows[1], 12);
  }
  ~Colours() { DeleteObject(s); }
};

TEST(OtherDepth, TwentyFourBitsAsOneBit) {
  Colours c;
  HDC dc = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, dc);
  // Nearest of black and white by squared distance: red, blue, green,
  // black and grey 100 are black; white, grey 128 and grey 210 white.
  Info out = Info::Make(4, 2, 1);
  BYTE got[8];
  std::memset(got, 0xCC, sizeof got);
  ASSERT_EQ(2, GetDIBits(dc, c.s, 0, 2, got, out.bmi(), DIB_RGB_COLORS));
  EXPECT_EQ(0x40, got[0]);  // bottom: blue, 210, 100, green
  EXPECT_EQ(0x50, got[4]);  // top: red, white, black, 128
  EXPECT_EQ(0, got[1] | got[2] | got[3] | got[5] | got[6] | got[7]);  // padding zero
  EXPECT_EQ(0, out.table[0].rgbRed | out.table[0].rgbGreen | out.table[0].rgbBlue);
  EXPECT_EQ(255 * 3, out.table[1].rgbRed + out.table[1].rgbGreen + out.table[1].rgbBlue);
  // Top-down, and only the second scan line: the bottom row.
  out = Info::Make(4, -2, 1);
  std::memset(got, 0xCC, sizeof got);
  ASSERT_EQ(1, GetDIBits(dc, c.s, 1, 5, got, out.bmi(), DIB_RGB_COLORS));
  EXPECT_EQ(0x40, got[0]);
  EXPECT_EQ(0xCC, got[4]);  // one row written
  DeleteDC(dc);
}

TEST(OtherDepth, TwentyFourBitsAsEightBits) {
  Colours c;
  HDC dc = CreateCompatibleDC(nullptr);
  // The 3-3-2 cube: levels 0 36 72 109 145 182 218 255 for red and green,
  // 0 85 170 255 for blue. Grey 128 takes 145 and 170 (4, 4, 2: 146), grey
  // 210 takes 218 and 170 (6, 6, 2: 218), grey 100 takes 109 and 85
  // (3, 3, 1: 109).
  Info out = Info::Make(4, -2, 8);
  BYTE got[8];
  ASSERT_EQ(2, GetDIBits(dc, c.s, 0, 2, got, out.bmi(), DIB_RGB_COLORS));
  const BYTE want[8] = {224, 255, 0, 146, 3, 218, 109, 28};
  EXPECT_EQ(0, std::memcmp(want, got, 8));
  const RGBQUAD& e = out.table[146];
  EXPECT_EQ(145, e.rgbRed);
  EXPECT_EQ(145, e.rgbGreen);
  EXPECT_EQ(170, e.rgbBlue);
  EXPECT_EQ(255, out.table[224].rgbRed);
  EXPECT_EQ(0, out.table[224].rgbBlue);
  EXPECT_EQ(255, out.table[3].rgbBlue);
  // The same section at 4 bits takes the sixteen fixed colours: red 9,
  // white 15, black 0, grey 128 is 8; blue 12, grey 210 is light grey 7,
  // grey 100 is grey 8, green 10.
  out = Info::Make(4, -2, 4);
  ASSERT_EQ(2, GetDIBits(dc, c.s, 0, 2, got, out.bmi(), DIB_RGB_COLORS));
  EXPECT_EQ(0x9F, got[0]);
  EXPECT_EQ(0x08, got[1]);
  EXPECT_EQ(0xC7, got[4]);
  EXPECT_EQ(0x8A, got[5]);
  EXPECT_EQ(192, out.table[7].rgbGreen);
  DeleteDC(dc);
}

// Each output format written as a bitmap file (file header, the header and
// table GetDIBits gave, its rows) and read back by ImageMagick: the colours
// worked out by hand, at the right places in either direction.
TEST(OtherDepth, ReadBackByImageMagick) {
  Colours c;
  HDC dc = CreateCompatibleDC(nullptr);
  struct Case {
    WORD bpp;
    LONG height;
    const char* pixels[8];  // top row then bottom row; null: not checked
  } cases[] = {
      {1, 2, {"0,0,0", "255,255,255", "0,0,0", "255,255,255", "0,0,0", "255,255,255", "0,0,0", "0,0,0"}},
      {4, -2, {"255,0,0", "255,255,255", "0,0,0", "128,128,128", "0,0,255", "192,192,192", "128,128,128",
               "0,255,0"}},
      {8, 2, {"255,0,0", "255,255,255", "0,0,0", "145,145,170", "0,0,255", "218,218,170", "109,109,85", "0,255,0"}},
      {8, -2, {"255,0,0", "255,255,255", "0,0,0", "145,145,170", "0,0,255", "218,218,170", "109,109,85",
               "0,255,0"}},
      // 5-5-5: the greys are scaled by the reader's own rule; full and zero fields are exact.
      {16, 2, {"255,0,0", "255,255,255", "0,0,0", nullptr, "0,0,255", nullptr, nullptr, "0,255,0"}},
      {24, -2, {"255,0,0", "255,255,255", "0,0,0", "128,128,128", "0,0,255", "210,210,210", "100,100,100",
                "0,255,0"}},
      {32, 2, {"255,0,0", "255,255,255", "0,0,0", "128,128,128", "0,0,255", "210,210,210", "100,100,100",
               "0,255,0"}},
  };
  const std::filesystem::path dir = zv::Root() / "getdibits";
  std::filesystem::create_directories(dir);
  for (const Case& k : cases) {
    const std::string name = std::to_string(k.bpp) + (k.height < 0 ? "-top-down" : "-bottom-up");
    Info out = Info::Make(4, k.height, k.bpp);
    std::vector<BYTE> rows(Stride(4, k.bpp) * 2);
    ASSERT_EQ(2, GetDIBits(dc, c.s, 0, 2, rows.data(), out.bmi(), DIB_RGB_COLORS)) << name;
    const size_t table = k.bpp <= 8 ? (size_t(1) << k.bpp) * 4 : 0;
    const uint32_t offset = uint32_t(14 + sizeof(BITMAPINFOHEADER) + table);
    const uint32_t total = offset + uint32_t(rows.size());
    BYTE file[14] = {'B', 'M'};
    std::memcpy(file + 2, &total, 4);
    std::memcpy(file + 10, &offset, 4);
    const std::filesystem::path path = dir / (name + ".bmp");
    {
      std::ofstream f(path, std::ios::binary);
      f.write(reinterpret_cast<const char*>(file), 14);
      f.write(reinterpret_cast<const char*>(&out), std::streamsize(sizeof(BITMAPINFOHEADER) + table));
      f.write(reinterpret_cast<const char*>(rows.data()), std::streamsize(rows.size()));
    }
    int status = -1;
    const std::string text = zv_test::ShellOutput("convert '" + path.string() + "' -depth 8 txt:- 2>&1", &status);
    ASSERT_EQ(0, status) << name << "\n" << text;
    for (int i = 0; i < 8; ++i) {
      if (!k.pixels[i]) continue;
      const std::string want = std::to_string(i % 4) + "," + std::to_string(i / 4) + ": (" + k.pixels[i];
      EXPECT_NE(std::string::npos, text.find(want)) << name << " wants " << want << "\n" << text;
    }
  }
  std::filesystem::remove_all(dir);
  DeleteDC(dc);
}

// Plain bitmaps: a monochrome one reads as black and white, a colour one
// into 16 (5-5-5) and 32 bits.
TEST(OtherDepth, PlainBitmaps) {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateBitmap(3, 2, 1, 1, nullptr);
  HGDIOBJ old = SelectObject(dc, mono);
  RECT all{0, 0, 3, 2};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetPixel(dc, 1, 0, K);
  // Still selected in the DC.
  Info out = Info::Make(3, 2, 1);
  BYTE got[12];
  ASSERT_EQ(2, GetDIBits(dc, mono, 0, 2, got, out.bmi(), DIB_RGB_COLORS));
  EXPECT_EQ(0xE0, got[0]);  // bottom row all white
  EXPECT_EQ(0xA0, got[4]);  // top row: white, black, white
  EXPECT_EQ(0, out.table[0].rgbGreen);
  EXPECT_EQ(255, out.table[1].rgbGreen);
  out = Info::Make(3, -2, 24);
  ASSERT_EQ(1, GetDIBits(dc, mono, 0, 1, got, out.bmi(), DIB_RGB_COLORS));
  const BYTE top24[12] = {255, 255, 255, 0, 0, 0, 255, 255, 255, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(top24, got, 12));
  SelectObject(dc, old);

  HBITMAP colour = CreateBitmap(2, 1, 1, 32, nullptr);
  SelectObject(dc, colour);
  SetPixel(dc, 0, 0, RGB(255, 0, 0));
  SetPixel(dc, 1, 0, RGB(0, 128, 0));
  SelectObject(dc, old);
  out = Info::Make(2, 1, 16);
  ASSERT_EQ(1, GetDIBits(dc, colour, 0, 1, got, out.bmi(), DIB_RGB_COLORS));
  // Red 31 << 10; green (128 * 31 + 127) / 255 = 16, << 5.
  const BYTE want16[4] = {0x00, 0x7C, 0x00, 0x02};
  EXPECT_EQ(0, std::memcmp(want16, got, 4));
  out = Info::Make(2, 1, 32);
  ASSERT_EQ(1, GetDIBits(dc, colour, 0, 1, got, out.bmi(), DIB_RGB_COLORS));
  const BYTE want32[8] = {0, 0, 255, 0, 0, 128, 0, 0};
  EXPECT_EQ(0, std::memcmp(want32, got, 8));
  DeleteObject(colour);
  DeleteObject(mono);
  DeleteDC(dc);
}

// A section of 8 bits with three entries keeps them at its own depth,
// padded with black; the table count is then the whole table.
TEST(OtherDepth, ShortTableComesBackPadded) {
  Info info = Info::Make(2, 1, 8);
  info.h.biClrUsed = 3;
  info.table[0] = RGBQUAD{1, 2, 3, 0};
  info.table[1] = RGBQUAD{4, 5, 6, 0};
  info.table[2] = RGBQUAD{7, 8, 9, 0};
  void* bits = nullptr;
  HBITMAP s = CreateDIBSection(nullptr, info.bmi(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(nullptr, s);
  static_cast<BYTE*>(bits)[0] = 2;
  HDC dc = CreateCompatibleDC(nullptr);
  Info out = Info::Make(2, 1, 8);
  std::memset(out.table, 0xCC, sizeof out.table);
  BYTE got[4];
  ASSERT_EQ(1, GetDIBits(dc, s, 0, 1, got, out.bmi(), DIB_RGB_COLORS));
  EXPECT_EQ(2, got[0]);
  EXPECT_EQ(0, std::memcmp(info.table, out.table, 3 * sizeof(RGBQUAD)));
  EXPECT_EQ(0, out.table[3].rgbRed | out.table[255].rgbBlue);
  EXPECT_EQ(0u, out.h.biClrUsed);
  DeleteDC(dc);
  DeleteObject(s);
}

TEST(Header, FilledWithoutBits) {
  HDC dc = CreateCompatibleDC(nullptr);
  Info info = Info::Make(5, -3, 4);
  HBITMAP s = CreateDIBSection(nullptr, info.bmi(), DIB_RGB_COLORS, nullptr, nullptr, 0);
  HBITMAP colour = CreateCompatibleBitmap(dc, 7, 2);  // the DC's stock bitmap: monochrome
  HDC display = CreateDCW(u"DISPLAY", nullptr, nullptr, nullptr);
  HBITMAP wide = CreateCompatibleBitmap(display, 7, 2);
  struct Case {
    HBITMAP bm;
    LONG height;
    WORD bpp;
    DWORD size;
  } cases[] = {{s, -3, 4, 3 * 4}, {colour, 2, 1, 2 * 4}, {wide, 2, 32, 2 * 28}};
  for (const Case& c : cases) {
    Info q{};
    q.h.biSize = sizeof(BITMAPINFOHEADER);
    q.h.biClrUsed = 9;
    EXPECT_EQ(int(c.height < 0 ? -c.height : c.height), GetDIBits(dc, c.bm, 0, 0, nullptr, q.bmi(), DIB_RGB_COLORS));
    EXPECT_EQ(c.height, q.h.biHeight);
    EXPECT_EQ(c.bpp, q.h.biBitCount);
    EXPECT_EQ(c.size, q.h.biSizeImage);
    EXPECT_EQ(1, q.h.biPlanes);
    EXPECT_EQ(BI_RGB, q.h.biCompression);
    EXPECT_EQ(0u, q.h.biClrUsed);
  }
  // The image size of an asked depth: 7 pixels of 24 bits are 21 bytes, 24
  // with the padding.
  Info q = Info::Make(7, 2, 24);
  EXPECT_EQ(2, GetDIBits(dc, wide, 0, 2, nullptr, q.bmi(), DIB_RGB_COLORS));
  EXPECT_EQ(48u, q.h.biSizeImage);
  EXPECT_EQ(24, q.h.biBitCount);
  DeleteObject(wide);
  DeleteDC(display);
  DeleteObject(colour);
  DeleteObject(s);
  DeleteDC(dc);
}

TEST(Refusals, NothingWritten) {
  HDC dc = CreateCompatibleDC(nullptr);
  HDC gone = CreateCompatibleDC(nullptr);
  DeleteDC(gone);
  HBITMAP bm = CreateBitmap(4, 2, 1, 32, nullptr);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  struct Case {
    const char* what;
    HDC dc;
    HGDIOBJ bm;
    UINT start;
    void (*edit)(BITMAPINFOHEADER&);
    UINT usage;
    DWORD error;
  } cases[] = {
      {"null DC", nullptr, bm, 0, [](BITMAPINFOHEADER&) {}, DIB_RGB_COLORS, ERROR_INVALID_HANDLE},
      {"deleted DC", gone, bm, 0, [](BITMAPINFOHEADER&) {}, DIB_RGB_COLORS, ERROR_INVALID_HANDLE},
      {"a brush", dc, brush, 0, [](BITMAPINFOHEADER&) {}, DIB_RGB_COLORS, ERROR_INVALID_HANDLE},
      {"palette indices", dc, bm, 0, [](BITMAPINFOHEADER&) {}, DIB_PAL_COLORS, ERROR_INVALID_PARAMETER},
      {"short header", dc, bm, 0, [](BITMAPINFOHEADER& h) { h.biSize = 12; }, DIB_RGB_COLORS,
       ERROR_INVALID_PARAMETER},
      {"header longer than any", dc, bm, 0, [](BITMAPINFOHEADER& h) { h.biSize = 125; }, DIB_RGB_COLORS,
       ERROR_INVALID_PARAMETER},
      {"2 bits", dc, bm, 0, [](BITMAPINFOHEADER& h) { h.biBitCount = 2; }, DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
      {"run lengths", dc, bm, 0, [](BITMAPINFOHEADER& h) { h.biBitCount = 8, h.biCompression = BI_RLE8; },
       DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
      {"masks", dc, bm, 0, [](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; }, DIB_RGB_COLORS,
       ERROR_INVALID_PARAMETER},
      {"wider", dc, bm, 0, [](BITMAPINFOHEADER& h) { h.biWidth = 5; }, DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
      {"taller", dc, bm, 0, [](BITMAPINFOHEADER& h) { h.biHeight = -3; }, DIB_RGB_COLORS,
       ERROR_INVALID_PARAMETER},
      {"start past the rows", dc, bm, 2, [](BITMAPINFOHEADER&) {}, DIB_RGB_COLORS, ERROR_INVALID_PARAMETER},
      {"image size too small", dc, bm, 0, [](BITMAPINFOHEADER& h) { h.biSizeImage = 31; }, DIB_RGB_COLORS,
       ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    Info out = Info::Make(4, 2, 32);
    c.edit(out.h);
    BYTE got[32];
    std::memset(got, 0xCC, sizeof got);
    SetLastError(0);
    EXPECT_EQ(0, GetDIBits(c.dc, static_cast<HBITMAP>(c.bm), c.start, 2, got, out.bmi(), c.usage)) << c.what;
    EXPECT_EQ(c.error, GetLastError()) << c.what;
    for (BYTE v : got) ASSERT_EQ(0xCC, v) << c.what;
  }
  // The image size of exactly the rows asked is enough.
  Info out = Info::Make(4, 2, 32);
  out.h.biSizeImage = 16;
  BYTE got[16];
  EXPECT_EQ(1, GetDIBits(dc, bm, 1, 1, got, out.bmi(), DIB_RGB_COLORS));
  EXPECT_EQ(0, GetDIBits(dc, bm, 0, 2, nullptr, nullptr, DIB_RGB_COLORS));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  DeleteObject(brush);
  DeleteObject(bm);
  DeleteDC(dc);
}

}  // namespace getdibits_test
