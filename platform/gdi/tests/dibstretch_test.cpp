// Device-independent bitmaps on window and memory surfaces: StretchDIBits in
// every stretch mode, SetDIBitsToDevice, and DIB sections. The expected
// pixels are worked out by hand from the stretch rules: a reduction's box of
// destination pixel i is source pixels floor(i sw / w) .. floor((i + 1) sw /
// w) - 1; COLORONCOLOR and enlargements take floor((2 i + 1) sw / (2 w)).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/dibits.h"
#include "platform/gdi/tests/fixed_font.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/text.h"

namespace dib_stretch_test {

constexpr COLORREF W = RGB(255, 255, 255), K = RGB(0, 0, 0);

// A DIB: header, colour table and rows, built up by the tests.
struct Dib {
  std::vector<BYTE> info;  // BITMAPINFOHEADER and the table or masks
  std::vector<BYTE> bits;
  const BITMAPINFO* bmi() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
  static Dib Make(int w, int h, int bpp, std::vector<COLORREF> table = {}, DWORD compression = BI_RGB) {
    Dib d;
    d.info.assign(sizeof(BITMAPINFOHEADER) + 4 * table.size(), 0);
    BITMAPINFOHEADER hd{};
    hd.biSize = sizeof hd;
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = WORD(bpp);
    hd.biCompression = compression;
    hd.biClrUsed = DWORD(bpp <= 8 ? table.size() : 0);
    std::memcpy(d.info.data(), &hd, sizeof hd);
    for (size_t i = 0; i < table.size(); ++i) {
      BYTE* q = d.info.data() + sizeof hd + 4 * i;
      q[0] = GetBValue(table[i]), q[1] = GetGValue(table[i]), q[2] = GetRValue(table[i]);
    }
    const size_t stride = (size_t(w) * bpp + 31) / 32 * 4;
    d.bits.assign(stride * size_t(h < 0 ? -h : h), 0);
    return d;
  }
  size_t stride() const {
    const auto& h = bmi()->bmiHeader;
    return (size_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  }
  // Row r as stored (the first row in memory is r = 0).
  BYTE* row(int r) { return bits.data() + stride() * size_t(r); }
};

// A one-bit DIB (table white, black: 1 = black) from strings of '#' and '.',
// top row first, stored top-down.
Dib Glyph(const std::vector<std::string>& rows) {
  Dib d = Dib::Make(int(rows[0].size()), -int(rows.size()), 1, {W, K});
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < rows[r].size(); ++c)
      if (rows[r][c] == '#') d.row(int(r))[c / 8] |= BYTE(0x80 >> (c % 8));
  return d;
}

// A 32-bit colour surface of the size with a DC on it (as a window's), filled
// with `fill`.
struct Target {
  HBITMAP bm = nullptr;
  HDC dc = nullptr;
  int w = 0, h = 0;
  Target(int width, int height, COLORREF fill = RGB(1, 2, 3), bool memory = false) : w(width), h(height) {
    bm = CreateBitmap(w, h, 1, 32, nullptr);
    if (memory) {
      dc = CreateCompatibleDC(nullptr);
      SelectObject(dc, bm);
    } else {
      dc = zv::CreateSurfaceDC(bm);
    }
    HBRUSH b = CreateSolidBrush(fill);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, b);
    DeleteObject(b);
  }
  ~Target() {
    DeleteDC(dc);
    DeleteObject(bm);
  }
  // The pixels as '#' (black), '.' (white), '?' (anything else).
  std::vector<std::string> Ink(int width = -1, int height = -1) const {
    std::vector<std::string> out;
    for (int y = 0; y < (height < 0 ? h : height); ++y) {
      std::string r;
      for (int x = 0; x < (width < 0 ? w : width); ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        r += c == K ? '#' : c == W ? '.' : '?';
      }
      out.push_back(r);
    }
    return out;
  }
};

using Rows = std::vector<std::string>;

TEST(StretchDIBitsSurface, ModesReducingAndEnlargingAOneBitGlyph) {
  // A 6 x 4 glyph with black at (5, 0), (2, 3) and a bar in row 1.
  const Dib g = Glyph({".....#", "####..", "......", "..#..."});
  struct Case {
    const char* name;
    int mode, w, h;
    Rows want;
  } cases[] = {
      // 6 -> 3 columns: boxes {0,1} {2,3} {4,5}; 4 -> 2 rows: {0,1} {2,3}.
      {"black kept, 3x2", BLACKONWHITE, 3, 2, {"###", ".#."}},
      // Centres: columns 1, 3, 5; rows 1, 3.
      {"rows and columns dropped, 3x2", COLORONCOLOR, 3, 2, {"##.", "..."}},
      // One pixel: every source pixel in one box.
      {"black kept, 1x1", BLACKONWHITE, 1, 1, {"#"}},
      {"white kept, 1x1", WHITEONBLACK, 1, 1, {"."}},
      // 6 -> 4: boxes {0} {1,2} {3} {4,5}; rows {0,1} ... 4 -> 4 rows kept.
      {"black kept, 4x4", BLACKONWHITE, 4, 4, {"...#", "###.", "....", ".#.."}},
      // Enlarged in both directions: 6 -> 12, 4 -> 8 replicates each pixel
      // twice, in every mode.
      {"enlarged", BLACKONWHITE, 12, 8,
       {"..........##", "..........##", "########....", "########....", "............", "............",
        "....##......", "....##......"}},
      {"enlarged, colour on colour", COLORONCOLOR, 12, 8,
       {"..........##", "..........##", "########....", "########....", "............", "............",
        "....##......", "....##......"}},
      // Reduced across (6 -> 2: {0,1,2} {3,4,5}), enlarged down (4 -> 6:
      // centres 0, 1, 1, 2, 3, 3).
      {"reduced across, enlarged down", BLACKONWHITE, 2, 6, {".#", "##", "##", "..", "#.", "#."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Target t(12, 8, W);
    ASSERT_EQ(BLACKONWHITE, SetStretchBltMode(t.dc, c.mode));
    EXPECT_EQ(c.mode, GetStretchBltMode(t.dc));
    ASSERT_EQ(4, StretchDIBits(t.dc, 0, 0, c.w, c.h, 0, 0, 6, 4, g.bits.data(), g.bmi(), DIB_RGB_COLORS, SRCCOPY));
    EXPECT_EQ(c.want, t.Ink(c.w, c.h));
  }
}

TEST(StretchDIBitsSurface, HalftoneAveragesTheBox) {
  // 4 x 1 of 24 bits: red, blue, white, black -> 2 x 1.
  Dib d = Dib::Make(4, 1, 24);
  const COLORREF px[4] = {RGB(255, 0, 0), RGB(0, 0, 255), W, K};
  for (int i = 0; i < 4; ++i) {
    d.row(0)[3 * i] = GetBValue(px[i]), d.row(0)[3 * i + 1] = GetGValue(px[i]), d.row(0)[3 * i + 2] = GetRValue(px[i]);
  }
  Target t(2, 1);
  SetStretchBltMode(t.dc, HALFTONE);
  ASSERT_EQ(1, StretchDIBits(t.dc, 0, 0, 2, 1, 0, 0, 4, 1, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY));
  EXPECT_EQ(RGB(128, 0, 128), GetPixel(t.dc, 0, 0));  // (255 + 0 + 1) / 2 rounded
  EXPECT_EQ(RGB(128, 128, 128), GetPixel(t.dc, 1, 0));
  // The AND and the OR of the same boxes.
  SetStretchBltMode(t.dc, BLACKONWHITE);
  StretchDIBits(t.dc, 0, 0, 2, 1, 0, 0, 4, 1, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(K, GetPixel(t.dc, 0, 0));
  EXPECT_EQ(K, GetPixel(t.dc, 1, 0));
  SetStretchBltMode(t.dc, WHITEONBLACK);
  StretchDIBits(t.dc, 0, 0, 2, 1, 0, 0, 4, 1, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(RGB(255, 0, 255), GetPixel(t.dc, 0, 0));
  EXPECT_EQ(W, GetPixel(t.dc, 1, 0));
  // A one-bit source by its bit counts: 12 x 2 -> 4 x 1, boxes of 3 x 2
  // (the third, columns 6 to 8, across a byte boundary).
  const Dib g = Glyph({"..........#.", "......#...##"});
  Target u(4, 1);
  SetStretchBltMode(u.dc, HALFTONE);
  StretchDIBits(u.dc, 0, 0, 4, 1, 0, 0, 12, 2, g.bits.data(), g.bmi(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(W, GetPixel(u.dc, 0, 0));
  EXPECT_EQ(RGB(213, 213, 213), GetPixel(u.dc, 2, 0));  // 1 of 6: (255 x 5 + 3) / 6
  EXPECT_EQ(RGB(128, 128, 128), GetPixel(u.dc, 3, 0));  // 3 of 6
}

// Halftone reductions of noise against the box average worked out here
// from the box rule, pixel by pixel: 24-bit and 8-bit (table) sources,
// bottom-up and top-down, a source rectangle inside the bitmap, mirrored,
// both axes reduced or one kept, and a 32-bit bitmap through StretchBlt.
TEST(StretchDIBitsSurface, HalftoneReductionsAverageEveryBox) {
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, BYTE(seed >> 16); };
  std::vector<COLORREF> table;
  for (int i = 0; i < 256; ++i) table.push_back(RGB(next(), next(), next()));
  struct Case {
    int bpp, sw, sh;        // the bitmap (sh < 0: top-down)
    int xs, ys, ws, hs;     // its source rectangle (ys from the bottom of a bottom-up one)
    int w, h;               // the destination extents (negative: mirrored)
  } cases[] = {
      {24, 37, 29, 0, 0, 37, 29, 11, 7},    {24, 37, -29, 3, 2, 30, 25, 7, 9},  {8, 41, 23, 0, 0, 41, 23, 13, 5},
      {8, 41, -23, 5, 1, 33, 20, -9, 6},    {24, 16, 16, 0, 0, 16, 16, 16, 5},  {24, 50, 3, 0, 0, 50, 3, 7, -3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bpp << " bits " << c.sw << " x " << c.sh << " -> " << c.w << " x " << c.h);
    Dib d = c.bpp == 8 ? Dib::Make(c.sw, c.sh, 8, table) : Dib::Make(c.sw, c.sh, 24);
    for (BYTE& b : d.bits) b = next();
    const int rows = c.sh < 0 ? -c.sh : c.sh;
    // The colour of pixel (x, y), y from the top of the bitmap.
    auto pixel = [&](int x, int y) {
      BYTE* r = d.row(c.sh < 0 ? y : rows - 1 - y);
      return c.bpp == 8 ? table[r[x]] : RGB(r[3 * x + 2], r[3 * x + 1], r[3 * x]);
    };
    const int top = c.sh < 0 ? c.ys : rows - (c.ys + c.hs);  // the rectangle's top row
    const int aw = std::abs(c.w), ah = std::abs(c.h);
    // Source columns (rows) of destination column i: a box when reduced,
    // the pixel under the centre when kept.
    auto span = [](int i, int dn, int s0, int sn) {
      if (sn > dn) return std::pair<int, int>{s0 + i * sn / dn, s0 + (i + 1) * sn / dn};
      const int m = s0 + (2 * i + 1) * sn / (2 * dn);
      return std::pair<int, int>{m, m + 1};
    };
    Target t(aw, ah);
    SetStretchBltMode(t.dc, HALFTONE);
    ASSERT_EQ(c.hs, StretchDIBits(t.dc, c.w < 0 ? aw : 0, c.h < 0 ? ah : 0, c.w, c.h, c.xs, c.ys, c.ws, c.hs,
                                  d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY));
    // The same picture as a 32-bit bitmap, stretched with StretchBlt.
    Target whole(c.sw, rows, W, true);
    ASSERT_EQ(rows, SetDIBitsToDevice(whole.dc, 0, 0, c.sw, rows, 0, 0, 0, rows, d.bits.data(), d.bmi(),
                                      DIB_RGB_COLORS));
    Target blt(aw, ah);
    SetStretchBltMode(blt.dc, HALFTONE);
    ASSERT_TRUE(StretchBlt(blt.dc, c.w < 0 ? aw : 0, c.h < 0 ? ah : 0, c.w, c.h, whole.dc, c.xs, top, c.ws, c.hs,
                           SRCCOPY));
    int wrong = 0;
    for (int j = 0; j < ah; ++j)
      for (int i = 0; i < aw; ++i) {
        const auto [x0, x1] = span(c.w < 0 ? aw - 1 - i : i, aw, c.xs, c.ws);
        const auto [y0, y1] = span(c.h < 0 ? ah - 1 - j : j, ah, top, c.hs);
        unsigned r = 0, g = 0, b = 0, n = unsigned((x1 - x0) * (y1 - y0));
        for (int y = y0; y < y1; ++y)
          for (int x = x0; x < x1; ++x) {
            const COLORREF p = pixel(x, y);
            r += GetRValue(p), g += GetGValue(p), b += GetBValue(p);
          }
        const COLORREF want = RGB((r + n / 2) / n, (g + n / 2) / n, (b + n / 2) / n);
        wrong += GetPixel(t.dc, i, j) != want;
        wrong += GetPixel(blt.dc, i, j) != want;
      }
    EXPECT_EQ(0, wrong);
  }
}

TEST(StretchDIBitsSurface, DepthsTablesAndRowOrder) {
  const COLORREF a = RGB(10, 20, 30), b = RGB(200, 100, 50);
  // Each DIB is 2 x 2 with a at the top left, b at the bottom right, white
  // elsewhere: the same picture whatever the depth or row order.
  auto expectPicture = [&](const Dib& d, const char* name) {
    SCOPED_TRACE(name);
    Target t(2, 2);
    ASSERT_EQ(2, StretchDIBits(t.dc, 0, 0, 2, 2, 0, 0, 2, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY));
    EXPECT_EQ(a, GetPixel(t.dc, 0, 0));
    EXPECT_EQ(W, GetPixel(t.dc, 1, 0));
    EXPECT_EQ(W, GetPixel(t.dc, 0, 1));
    EXPECT_EQ(b, GetPixel(t.dc, 1, 1));
    Target s(2, 2);
    ASSERT_EQ(2, SetDIBitsToDevice(s.dc, 0, 0, 2, 2, 0, 0, 0, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS));
    EXPECT_EQ(a, GetPixel(s.dc, 0, 0));
    EXPECT_EQ(b, GetPixel(s.dc, 1, 1));
  };
  // Bottom-up 8 bits: the first row in memory is the bottom one.
  Dib p8 = Dib::Make(2, 2, 8, {W, a, b});
  p8.row(1)[0] = 1, p8.row(1)[1] = 0, p8.row(0)[0] = 0, p8.row(0)[1] = 2;
  expectPicture(p8, "8 bits, bottom-up");
  // Top-down 4 bits.
  Dib p4 = Dib::Make(2, -2, 4, {W, a, b});
  p4.row(0)[0] = 0x10, p4.row(1)[0] = 0x02;
  expectPicture(p4, "4 bits, top-down");
  // 24 bits (blue, green, red), bottom-up.
  Dib p24 = Dib::Make(2, 2, 24);
  auto put24 = [&](int r, int c, COLORREF v) {
    BYTE* q = p24.row(r) + 3 * c;
    q[0] = GetBValue(v), q[1] = GetGValue(v), q[2] = GetRValue(v);
  };
  put24(1, 0, a), put24(1, 1, W), put24(0, 0, W), put24(0, 1, b);
  expectPicture(p24, "24 bits, bottom-up");
  // 32 bits, top-down, the fourth byte ignored.
  Dib p32 = Dib::Make(2, -2, 32);
  auto put32 = [&](int r, int c, COLORREF v) {
    BYTE* q = p32.row(r) + 4 * c;
    q[0] = GetBValue(v), q[1] = GetGValue(v), q[2] = GetRValue(v), q[3] = 0x77;
  };
  put32(0, 0, a), put32(0, 1, W), put32(1, 0, W), put32(1, 1, b);
  expectPicture(p32, "32 bits, top-down");
  // 1 bit with a colour table of two colours other than black and white.
  const COLORREF c0 = RGB(0, 128, 0), c1 = RGB(9, 9, 9);
  Dib p1 = Dib::Make(2, 1, 1, {c0, c1});
  p1.row(0)[0] = 0x40;
  Target t(2, 1);
  StretchDIBits(t.dc, 0, 0, 2, 1, 0, 0, 2, 1, p1.bits.data(), p1.bmi(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(c0, GetPixel(t.dc, 0, 0));
  EXPECT_EQ(c1, GetPixel(t.dc, 1, 0));
  // An index past a short table is black.
  Dib shortTable = Dib::Make(1, 1, 8, {W});
  shortTable.row(0)[0] = 7;
  StretchDIBits(t.dc, 0, 0, 1, 1, 0, 0, 1, 1, shortTable.bits.data(), shortTable.bmi(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(K, GetPixel(t.dc, 0, 0));
  // 16 bits 5-5-5 and 5-6-5 masks: full fields are 255, empty ones 0.
  Dib p16 = Dib::Make(2, 1, 16);
  p16.row(0)[0] = 0x00, p16.row(0)[1] = 0x7C;  // red
  p16.row(0)[2] = 0x1F, p16.row(0)[3] = 0x00;  // blue
  StretchDIBits(t.dc, 0, 0, 2, 1, 0, 0, 2, 1, p16.bits.data(), p16.bmi(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(RGB(255, 0, 0), GetPixel(t.dc, 0, 0));
  EXPECT_EQ(RGB(0, 0, 255), GetPixel(t.dc, 1, 0));
  Dib m565 = Dib::Make(1, 1, 16, {}, BI_BITFIELDS);
  m565.info.resize(sizeof(BITMAPINFOHEADER) + 12);
  const DWORD masks[3] = {0xF800, 0x07E0, 0x001F};
  std::memcpy(m565.info.data() + sizeof(BITMAPINFOHEADER), masks, 12);
  m565.row(0)[0] = 0xE0, m565.row(0)[1] = 0x07;  // green 0x07E0
  StretchDIBits(t.dc, 0, 0, 1, 1, 0, 0, 1, 1, m565.bits.data(), m565.bmi(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(RGB(0, 255, 0), GetPixel(t.dc, 0, 0));
}

TEST(StretchDIBitsSurface, SourceRectanglesMirrorsClipsAndOperations) {
  // 4 x 2 bottom-up 8 bits: top row 1 2 3 4, bottom row 5 6 7 8 (grey levels
  // 10 x index).
  std::vector<COLORREF> grey;
  for (int i = 0; i < 9; ++i) grey.push_back(RGB(BYTE(10 * i), BYTE(10 * i), BYTE(10 * i)));
  Dib d = Dib::Make(4, 2, 8, grey);
  for (int c = 0; c < 4; ++c) d.row(1)[c] = BYTE(1 + c), d.row(0)[c] = BYTE(5 + c);
  auto level = [](COLORREF c) { return int(GetRValue(c)) / 10; };
  {
    // ySrc counts from the last row: (1, 0, 2, 1) is 6 7.
    Target t(2, 1);
    ASSERT_EQ(1, StretchDIBits(t.dc, 0, 0, 2, 1, 1, 0, 2, 1, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY));
    EXPECT_EQ(6, level(GetPixel(t.dc, 0, 0)));
    EXPECT_EQ(7, level(GetPixel(t.dc, 1, 0)));
    // ... and (1, 1, 2, 1) is 2 3.
    StretchDIBits(t.dc, 0, 0, 2, 1, 1, 1, 2, 1, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(2, level(GetPixel(t.dc, 0, 0)));
    EXPECT_EQ(3, level(GetPixel(t.dc, 1, 0)));
  }
  {
    // A negative destination width mirrors; a negative source width too, so
    // both together are no mirror.
    Target t(4, 2);
    StretchDIBits(t.dc, 4, 0, -4, 2, 0, 0, 4, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(4, level(GetPixel(t.dc, 0, 0)));
    EXPECT_EQ(1, level(GetPixel(t.dc, 3, 0)));
    EXPECT_EQ(5, level(GetPixel(t.dc, 3, 1)));
    StretchDIBits(t.dc, 4, 0, -4, 2, 4, 0, -4, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(1, level(GetPixel(t.dc, 0, 0)));
    // A negative destination height turns it upside down.
    StretchDIBits(t.dc, 0, 2, 4, -2, 0, 0, 4, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(5, level(GetPixel(t.dc, 0, 0)));
    EXPECT_EQ(1, level(GetPixel(t.dc, 0, 1)));
  }
  {
    // Clipped at the surface's sides: what lies inside is drawn as if whole.
    Target t(3, 2, W);
    StretchDIBits(t.dc, -2, 1, 8, 4, 0, 0, 4, 2, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_EQ(W, GetPixel(t.dc, 0, 0));
    EXPECT_EQ(2, level(GetPixel(t.dc, 0, 1)));  // destination column 2 of 8 is source column 1
    EXPECT_EQ(3, level(GetPixel(t.dc, 2, 1)));
  }
  {
    // Raster operations on the destination, with the DC's brush.
    Target t(1, 1, RGB(0xF0, 0x0F, 0x55));
    Dib one = Dib::Make(1, 1, 24);
    one.row(0)[0] = 0x0F, one.row(0)[1] = 0xFF, one.row(0)[2] = 0x3C;  // RGB(0x3C, 0xFF, 0x0F)
    const struct {
      DWORD rop;
      COLORREF want;
    } ops[] = {
        {SRCAND, RGB(0x30, 0x0F, 0x05)},     {SRCPAINT, RGB(0xFC, 0xFF, 0x5F)},
        {SRCINVERT, RGB(0xCC, 0xF0, 0x5A)},  {NOTSRCCOPY, RGB(0xC3, 0x00, 0xF0)},
        {DSTINVERT, RGB(0x0F, 0xF0, 0xAA)},  {PATCOPY, RGB(0x40, 0x40, 0x40)},
    };
    SelectObject(t.dc, GetStockObject(DKGRAY_BRUSH));
    for (const auto& op : ops) {
      SCOPED_TRACE(op.rop);
      SetPixel(t.dc, 0, 0, RGB(0xF0, 0x0F, 0x55));
      ASSERT_EQ(1, StretchDIBits(t.dc, 0, 0, 1, 1, 0, 0, 1, 1, one.bits.data(), one.bmi(), DIB_RGB_COLORS, op.rop));
      EXPECT_EQ(op.want, GetPixel(t.dc, 0, 0));
    }
  }
}

TEST(StretchDIBitsSurface, MonochromeMemoryBitmapsAndRefusals) {
  // A fresh memory DC's own bitmap is monochrome; a monochrome bitmap takes
  // the nearer of black and white.
  HDC m = CreateCompatibleDC(nullptr);
  HBITMAP mono = CreateBitmap(2, 1, 1, 1, nullptr);
  SelectObject(m, mono);
  Dib d = Dib::Make(4, 1, 8, {RGB(250, 250, 250), RGB(100, 100, 100), RGB(200, 200, 200)});
  d.row(0)[0] = 0, d.row(0)[1] = 0, d.row(0)[2] = 2, d.row(0)[3] = 1;
  ASSERT_EQ(1, StretchDIBits(m, 0, 0, 2, 1, 0, 0, 4, 1, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY));
  EXPECT_EQ(W, GetPixel(m, 0, 0));
  EXPECT_EQ(K, GetPixel(m, 1, 0));  // 200 AND 100 = 64
  // Halftone on a monochrome bitmap: the ordered dither of the box's grey
  // (100, 100 -> 100): white above the cell's threshold (column 0: 0 of
  // 64), black below it (column 1: 32 of 64, 100 < 255 x 65 / 128).
  SetStretchBltMode(m, HALFTONE);
  Dib mid = Dib::Make(4, 1, 8, {RGB(100, 100, 100)});
  StretchDIBits(m, 0, 0, 2, 1, 0, 0, 4, 1, mid.bits.data(), mid.bmi(), DIB_RGB_COLORS, SRCCOPY);
  EXPECT_EQ(W, GetPixel(m, 0, 0));
  EXPECT_EQ(K, GetPixel(m, 1, 0));
  // Refusals.
  EXPECT_EQ(0, SetStretchBltMode(m, 0));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  EXPECT_EQ(0, SetStretchBltMode(m, 5));
  EXPECT_EQ(HALFTONE, GetStretchBltMode(m));
  EXPECT_EQ(0, SetStretchBltMode(nullptr, BLACKONWHITE));
  EXPECT_EQ(0, StretchDIBits(nullptr, 0, 0, 1, 1, 0, 0, 1, 1, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY));
  EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
  // A source rectangle leaving the bitmap.
  EXPECT_EQ(0, StretchDIBits(m, 0, 0, 1, 1, 2, 0, 3, 1, d.bits.data(), d.bmi(), DIB_RGB_COLORS, SRCCOPY));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  // Depths and compressions not drawn here; a table longer than the depth.
  Dib bad = Dib::Make(1, 1, 2);
  EXPECT_EQ(0, StretchDIBits(m, 0, 0, 1, 1, 0, 0, 1, 1, bad.bits.data(), bad.bmi(), DIB_RGB_COLORS, SRCCOPY));
  Dib rle = Dib::Make(1, 1, 8, {W}, BI_RLE8);
  EXPECT_EQ(0, StretchDIBits(m, 0, 0, 1, 1, 0, 0, 1, 1, rle.bits.data(), rle.bmi(), DIB_RGB_COLORS, SRCCOPY));
  Dib longTable = Dib::Make(1, 1, 1, {W, K, W});
  EXPECT_EQ(0, StretchDIBits(m, 0, 0, 1, 1, 0, 0, 1, 1, longTable.bits.data(), longTable.bmi(), DIB_RGB_COLORS,
                             SRCCOPY));
  EXPECT_EQ(0, StretchDIBits(m, 0, 0, 1, 1, 0, 0, 1, 1, d.bits.data(), d.bmi(), DIB_PAL_COLORS, SRCCOPY));
  DeleteDC(m);
  DeleteObject(mono);
}

using zvtest::FixedTextFont;

TEST(DibSection, RowsTheCallerReadsAndWrites) {
  // A one-bit section, white and black, 10 x 2 top-down.
  Dib info = Dib::Make(10, -2, 1, {W, K});
  void* bits = nullptr;
  HBITMAP s = CreateDIBSection(nullptr, info.bmi(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(nullptr, s);
  ASSERT_NE(nullptr, bits);
  auto* b = static_cast<BYTE*>(bits);
  EXPECT_EQ(0, b[0]);  // zeroed: white
  BITMAP bm{};
  ASSERT_EQ(int(sizeof bm), GetObjectW(s, sizeof bm, &bm));
  EXPECT_EQ(bits, bm.bmBits);
  EXPECT_EQ(4, bm.bmWidthBytes);
  EXPECT_EQ(1, bm.bmBitsPixel);
  HDC m = CreateCompatibleDC(nullptr);
  SelectObject(m, s);
  // Drawing reaches the rows: black is table index 1.
  RECT r{1, 0, 3, 1};
  FillRect(m, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(0x60, b[0]);
  SetPixel(m, 9, 1, K);
  EXPECT_EQ(0x40, b[5]);
  // The caller's writes are what the interface reads.
  b[4] = 0x80;
  EXPECT_EQ(K, GetPixel(m, 0, 1));
  EXPECT_EQ(W, GetPixel(m, 1, 1));
  // A glyph stretched into the section, read back from its rows.
  const Dib g = Glyph({"#.......", "........", "........", ".......#"});
  ASSERT_EQ(4, StretchDIBits(m, 0, 0, 2, 2, 0, 0, 8, 4, g.bits.data(), g.bmi(), DIB_RGB_COLORS, SRCCOPY));
  EXPECT_EQ(0x80, b[0] & 0xC0);
  EXPECT_EQ(0x40, b[4] & 0xC0);
  // BitBlt out of the section into a colour surface takes its table.
  Target t(10, 2);
  ASSERT_TRUE(BitBlt(t.dc, 0, 0, 10, 2, m, 0, 0, SRCCOPY));
  EXPECT_EQ(K, GetPixel(t.dc, 0, 0));
  EXPECT_EQ(W, GetPixel(t.dc, 1, 0));
  // Text is drawn in the rows at once (GdiFlush, which Windows needs for
  // the drawing it batches, finds nothing left to write).
  std::memset(b, 0, 8);
  HFONT font = FixedTextFont(m);
  ASSERT_TRUE(TextOutW(m, 0, -3, u"I", 1));  // a block from column 1, rows 0 and 1 inside the section
  EXPECT_NE(0, b[0]);
  const BYTE drawn = b[0];
  EXPECT_TRUE(GdiFlush());
  EXPECT_EQ(drawn, b[0]);
  EXPECT_EQ(K, GetPixel(m, 1, 0));
  DeleteObject(font);
  DeleteDC(m);
  EXPECT_TRUE(DeleteObject(s));
}

TEST(DibSection, RowsHandedToTheCaller) {
  // An 8-bit section, 6 x 3 bottom-up, with a black box drawn on white.
  Dib info = Dib::Make(6, 3, 8, {K, W});
  void* bits = nullptr;
  HBITMAP s = CreateDIBSection(nullptr, info.bmi(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(nullptr, s);
  HDC m = CreateCompatibleDC(nullptr);
  SelectObject(m, s);
  PatBlt(m, 0, 0, 6, 3, WHITENESS);
  const RECT box{1, 0, 3, 2};
  FillRect(m, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  std::vector<BYTE> drawn(static_cast<BYTE*>(bits), static_cast<BYTE*>(bits) + 8 * 3);
  size_t bytes = 0;
  void* taken = zv::TakeDIBSectionRows(s, &bytes);
  // The block the section had, with what was drawn; the bottom row first.
  EXPECT_EQ(bits, taken);
  ASSERT_EQ(size_t(8 * 3), bytes);
  EXPECT_EQ(drawn, std::vector<BYTE>(static_cast<BYTE*>(taken), static_cast<BYTE*>(taken) + bytes));
  EXPECT_EQ(1, drawn[0]);   // bottom row: white
  EXPECT_EQ(0, drawn[17]);  // top row, column 1: black
  std::free(taken);
  // The section keeps rows of its own, zeros, and its DC draws on them.
  BITMAP bm{};
  ASSERT_EQ(int(sizeof bm), GetObjectW(s, sizeof bm, &bm));
  ASSERT_NE(nullptr, bm.bmBits);
  const auto* now = static_cast<const BYTE*>(bm.bmBits);
  EXPECT_EQ(std::vector<BYTE>(24, 0), std::vector<BYTE>(now, now + 24));
  EXPECT_EQ(K, GetPixel(m, 4, 0));
  SetPixel(m, 4, 0, W);
  EXPECT_EQ(1, now[16 + 4]);
  // Not a DIB section.
  HBITMAP plain = CreateBitmap(2, 2, 1, 32, nullptr);
  EXPECT_EQ(nullptr, zv::TakeDIBSectionRows(plain, &bytes));
  EXPECT_EQ(DWORD(ERROR_INVALID_HANDLE), GetLastError());
  EXPECT_EQ(0u, bytes);
  DeleteObject(plain);
  DeleteDC(m);
  EXPECT_TRUE(DeleteObject(s));
}

TEST(DibSection, AnUnclearedSectionCoveredByAFillHoldsWhatAClearedOneHolds) {
  // Rows of whatever the memory held (a block of the rows' size filled with
  // 0xAB and freed just before, which the allocator hands out again), then
  // cleared white and a black box drawn: the rows of a zeroed section drawn
  // the same way, their padding zero too, in both row orders, at 1 and 8
  // bits (rows of 6 pixels: unused bits and bytes in every row).
  for (int height : {3, -3})
    for (int bpp : {1, 8}) {
      Dib info = Dib::Make(6, height, bpp, {K, W});
      auto drawn = [&](bool uncleared) {
        const size_t bytes = size_t((6 * bpp + 31) / 32 * 4) * 3;
        if (uncleared) {
          void* junk = std::malloc(bytes);
          std::memset(junk, 0xAB, bytes);
          std::free(junk);
        }
        void* bits = nullptr;
        HBITMAP s = uncleared ? zv::CreateUnclearedDIBSection(nullptr, info.bmi(), &bits)
                              : CreateDIBSection(nullptr, info.bmi(), DIB_RGB_COLORS, &bits, nullptr, 0);
        EXPECT_NE(nullptr, s);
        if (!s) return std::vector<BYTE>();
        HDC m = CreateCompatibleDC(nullptr);
        SelectObject(m, s);
        PatBlt(m, 0, 0, 6, 3, WHITENESS);
        const RECT box{1, 0, 3, 2};
        FillRect(m, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        GdiFlush();
        std::vector<BYTE> rows(static_cast<BYTE*>(bits), static_cast<BYTE*>(bits) + bytes);
        DeleteDC(m);
        DeleteObject(s);
        return rows;
      };
      EXPECT_EQ(drawn(false), drawn(true)) << "height " << height << ", " << bpp << " bits";
    }
  // Refused as CreateDIBSection refuses.
  Dib bad = Dib::Make(6, 3, 7);
  void* bits = &bad;
  EXPECT_EQ(nullptr, zv::CreateUnclearedDIBSection(nullptr, bad.bmi(), &bits));
  EXPECT_EQ(nullptr, bits);
}

TEST(DibSection, PixelsAreReadAndWrittenInTheRows) {
  // An 8-bit section with a three-colour table, 4 x 3 bottom-up.
  const COLORREF R = RGB(255, 0, 0);
  Dib info = Dib::Make(4, 3, 8, {W, K, R});
  void* bits = nullptr;
  HBITMAP s = CreateDIBSection(nullptr, info.bmi(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(nullptr, s);
  auto* b = static_cast<BYTE*>(bits);
  HDC m = CreateCompatibleDC(nullptr);
  SelectObject(m, s);
  // SetPixel writes the nearest table entry into the row at once and
  // answers the colour set; bottom-up, the top row is the last in memory.
  EXPECT_EQ(R, SetPixel(m, 1, 0, RGB(250, 10, 10)));
  EXPECT_EQ(2, b[2 * 4 + 1]);
  EXPECT_EQ(K, SetPixel(m, 0, 2, RGB(20, 20, 20)));
  EXPECT_EQ(1, b[0]);
  // GetPixel reads the caller's own writes to the rows.
  b[4 + 3] = 2;
  EXPECT_EQ(R, GetPixel(m, 3, 1));
  // Drawing still held on the surface is in the rows once a pixel is read,
  // and a pixel written after it keeps the drawing.
  RECT r{0, 1, 2, 2};
  FillRect(m, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(K, GetPixel(m, 1, 1));
  EXPECT_EQ(1, b[4 + 0]);
  EXPECT_EQ(W, SetPixel(m, 0, 1, W));
  EXPECT_EQ(0, b[4 + 0]);
  EXPECT_EQ(1, b[4 + 1]);
  EXPECT_EQ(CLR_INVALID, GetPixel(m, 4, 0));
  EXPECT_EQ(CLR_INVALID, SetPixel(m, 0, -1, K));
  DeleteDC(m);
  EXPECT_TRUE(DeleteObject(s));
}

TEST(DibSection, BlitsWriteOnlyTheirRectangle) {
  // An 8-bit section whose table holds white twice (indices 0 and 3) and
  // black, 6 x 2 top-down (rows of 8 bytes); the caller marks pixels with the
  // second white.
  Dib info = Dib::Make(6, -2, 8, {W, K, RGB(255, 0, 0), W});
  void* bits = nullptr;
  HBITMAP s = CreateDIBSection(nullptr, info.bmi(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(nullptr, s);
  auto* b = static_cast<BYTE*>(bits);
  HDC m = CreateCompatibleDC(nullptr);
  SelectObject(m, s);
  b[0] = 3, b[5] = 3, b[8 + 4] = 3;
  // A pattern blit, a blit within the section and one into it from a
  // surface: the caller's index 3 stays wherever no blit wrote.
  SelectObject(m, GetStockObject(BLACK_BRUSH));
  ASSERT_TRUE(PatBlt(m, 1, 0, 2, 1, PATCOPY));
  ASSERT_TRUE(BitBlt(m, 1, 1, 2, 1, m, 1, 0, SRCCOPY));
  Target t(2, 1);
  RECT red{0, 0, 2, 1};
  HBRUSH rb = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(t.dc, &red, rb);
  ASSERT_TRUE(BitBlt(m, 3, 0, 1, 1, t.dc, 0, 0, SRCCOPY));
  const BYTE expect[2][6] = {{3, 1, 1, 2, 0, 3}, {0, 1, 1, 0, 3, 0}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 6; ++x) EXPECT_EQ(expect[y][x], b[8 * y + x]) << x << "," << y;
  // The section as a blit's source gives the colours of its rows.
  ASSERT_TRUE(BitBlt(t.dc, 0, 0, 2, 1, m, 4, 1, SRCCOPY));
  EXPECT_EQ(W, GetPixel(t.dc, 0, 0));
  EXPECT_EQ(W, GetPixel(t.dc, 1, 0));
  // Drawing held ahead of the rows (text) still reaches them with a blit.
  HFONT font = FixedTextFont(m);
  std::memset(b, 0, 16);
  ASSERT_TRUE(TextOutW(m, 0, -3, u"I", 1));
  ASSERT_TRUE(PatBlt(m, 5, 1, 1, 1, PATCOPY));
  EXPECT_EQ(1, b[1]);
  EXPECT_EQ(1, b[8 + 5]);
  DeleteObject(font);
  DeleteObject(rb);
  DeleteDC(m);
  EXPECT_TRUE(DeleteObject(s));
}

// Fills of one colour set the rows directly: on byte boundaries a row is
// copied, elsewhere each row is written; the bits outside the rectangle
// (the caller's pattern) stay.
// Text, fills, stretches and copies between sections of one table draw in
// the rows: the indices of pixels they do not draw stay as the caller wrote
// them (here the second of two whites, which a copy of the whole section
// through its colours turned into the first), and a copy or a stretch
// between such sections keeps the indices it copies.
TEST(DibSection, DrawingInTheRowsKeepsTheIndicesAroundIt) {
  const std::vector<COLORREF> table{W, K, RGB(255, 0, 0), W};
  Dib info = Dib::Make(8, -4, 8, table);
  void* bits = nullptr;
  HBITMAP s = CreateDIBSection(nullptr, info.bmi(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(nullptr, s);
  auto* b = static_cast<BYTE*>(bits);
  std::memset(b, 3, 32);
  HDC m = CreateCompatibleDC(nullptr);
  SelectObject(m, s);
  HFONT font = FixedTextFont(m);
  SetTextColor(m, K);
  // The block of "I" in columns 1 to 3 of every row (the cell's top at -3:
  // the block stands from row 2 of the cell, -1, to the baseline at 5).
  ASSERT_TRUE(TextOutW(m, 0, -3, u"I", 1));
  HBRUSH red = CreateSolidBrush(RGB(250, 0, 0));
  const RECT fill{5, 2, 7, 3};
  ASSERT_TRUE(FillRect(m, &fill, red));
  Target two(1, 1, K, true);
  SetStretchBltMode(m, COLORONCOLOR);
  ASSERT_TRUE(StretchBlt(m, 0, 3, 2, 1, two.dc, 0, 0, 1, 1, SRCCOPY));
  ASSERT_TRUE(GdiFlush());
  const BYTE drawn[4][8] = {
      {3, 1, 1, 1, 3, 3, 3, 3}, {3, 1, 1, 1, 3, 3, 3, 3}, {3, 1, 1, 1, 3, 2, 2, 3}, {1, 1, 1, 1, 3, 3, 3, 3}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(drawn[y][x], b[8 * y + x]) << x << "," << y;
  // Copies into a section of the same table take the indices; one of
  // another table takes the nearest colour of each.
  for (bool same : {true, false}) {
    Dib other = Dib::Make(8, -4, 8, same ? table : std::vector<COLORREF>{K, W, W, RGB(255, 0, 0)});
    void* obits = nullptr;
    HBITMAP o = CreateDIBSection(nullptr, other.bmi(), DIB_RGB_COLORS, &obits, nullptr, 0);
    ASSERT_NE(nullptr, o);
    HDC om = CreateCompatibleDC(nullptr);
    SelectObject(om, o);
    const auto* ob = static_cast<const BYTE*>(obits);
    auto converted = [&](BYTE index) -> BYTE { return same ? index : index == 1 ? 0 : index == 2 ? 3 : 1; };
    ASSERT_TRUE(BitBlt(om, 1, 1, 6, 2, m, 0, 1, SRCCOPY));
    ASSERT_TRUE(GdiFlush());
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) {
        const bool copied = x >= 1 && x < 7 && y >= 1 && y < 3;
        EXPECT_EQ(copied ? converted(drawn[y][x - 1]) : 0, ob[8 * y + x])
            << (same ? "same" : "other") << " table " << x << "," << y;
      }
    // A stretch to twice the size (each pixel taking one source pixel).
    SetStretchBltMode(om, BLACKONWHITE);
    ASSERT_TRUE(StretchBlt(om, 0, 0, 8, 4, m, 2, 1, 4, 2, SRCCOPY));
    ASSERT_TRUE(GdiFlush());
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(converted(drawn[1 + y / 2][2 + x / 2]), ob[8 * y + x])
            << (same ? "same" : "other") << " table, stretched " << x << "," << y;
    DeleteDC(om);
    DeleteObject(o);
  }
  DeleteDC(m);
  DeleteObject(font);
  DeleteObject(red);
  EXPECT_TRUE(DeleteObject(s));
}

TEST(DibSection, FillsKeepThePixelsAroundThem) {
  // One bit, white and black, 20 x 3 top-down (rows of 4 bytes).
  Dib info = Dib::Make(20, -3, 1, {W, K});
  void* bits = nullptr;
  HBITMAP s = CreateDIBSection(nullptr, info.bmi(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(nullptr, s);
  auto* b = static_cast<BYTE*>(bits);
  HDC m = CreateCompatibleDC(nullptr);
  SelectObject(m, s);
  struct Row {
    int x, y, w, h;
    DWORD rop;
    BYTE rows[3][3];  // the first three bytes of each row afterwards
  } rows[] = {
      // Columns 3 to 12 of rows 1 and 2 black over 0x5A bytes.
      {3, 1, 10, 2, BLACKNESS, {{0x5A, 0x5A, 0x5A}, {0x5F, 0xFA, 0x5A}, {0x5F, 0xFA, 0x5A}}},
      // Whole bytes (columns 8 to 15): copied from the first row.
      {8, 0, 8, 3, BLACKNESS, {{0x5A, 0xFF, 0x5A}, {0x5A, 0xFF, 0x5A}, {0x5A, 0xFF, 0x5A}}},
      // Columns 6 to 9, white.
      {6, 0, 4, 3, WHITENESS, {{0x58, 0x1A, 0x5A}, {0x58, 0x1A, 0x5A}, {0x58, 0x1A, 0x5A}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.x);
    for (int i = 0; i < 12; ++i) b[i] = 0x5A;
    ASSERT_TRUE(PatBlt(m, r.x, r.y, r.w, r.h, r.rop));
    for (int y = 0; y < 3; ++y)
      for (int k = 0; k < 3; ++k) EXPECT_EQ(r.rows[y][k], b[4 * y + k]) << y << " " << k;
  }
  // The whole section, a solid pattern.
  SelectObject(m, GetStockObject(BLACK_BRUSH));
  ASSERT_TRUE(PatBlt(m, -5, -5, 100, 100, PATCOPY));
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(0xFF, b[4 * y]);
    EXPECT_EQ(0xF0, b[4 * y + 2] & 0xF0);
  }
  EXPECT_EQ(K, GetPixel(m, 19, 2));
  DeleteDC(m);
  EXPECT_TRUE(DeleteObject(s));
}

TEST(DibSection, ColourSectionsAndRefusals) {
  // 24 bits bottom-up: a pixel drawn at the top row lies in the last row in
  // memory, blue first.
  Dib info = Dib::Make(2, 2, 24);
  void* bits = nullptr;
  HBITMAP s = CreateDIBSection(nullptr, info.bmi(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(nullptr, s);
  HDC m = CreateCompatibleDC(nullptr);
  SelectObject(m, s);
  SetPixel(m, 1, 0, RGB(1, 2, 3));
  const BYTE* b = static_cast<BYTE*>(bits);
  EXPECT_EQ(3, b[8 + 3]);
  EXPECT_EQ(2, b[8 + 4]);
  EXPECT_EQ(1, b[8 + 5]);
  // 8 bits: a colour drawn becomes the nearest table colour.
  Dib p8 = Dib::Make(1, 1, 8, {K, RGB(200, 0, 0), W});
  void* bits8 = nullptr;
  HBITMAP s8 = CreateDIBSection(nullptr, p8.bmi(), DIB_RGB_COLORS, &bits8, nullptr, 0);
  ASSERT_NE(nullptr, s8);
  SelectObject(m, s8);  // the 24-bit section leaves the DC
  SetPixel(m, 0, 0, RGB(250, 30, 20));
  EXPECT_EQ(1, *static_cast<BYTE*>(bits8));
  EXPECT_EQ(RGB(200, 0, 0), GetPixel(m, 0, 0));
  DeleteDC(m);
  DeleteObject(s);
  DeleteObject(s8);
  // Refusals: palette indices, file mappings, bad headers, sizes too large.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(nullptr, CreateDIBSection(nullptr, info.bmi(), DIB_PAL_COLORS, &none, nullptr, 0));
  EXPECT_EQ(nullptr, none);
  int mapping = 0;
  EXPECT_EQ(nullptr, CreateDIBSection(nullptr, info.bmi(), DIB_RGB_COLORS, &none, &mapping, 0));
  Dib bad = Dib::Make(1, 1, 7);
  EXPECT_EQ(nullptr, CreateDIBSection(nullptr, bad.bmi(), DIB_RGB_COLORS, &none, nullptr, 0));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  Dib huge = Dib::Make(1, 1, 1, {W, K});
  reinterpret_cast<BITMAPINFOHEADER*>(huge.info.data())->biWidth = 1 << 16;
  reinterpret_cast<BITMAPINFOHEADER*>(huge.info.data())->biHeight = 1 << 13;
  EXPECT_EQ(nullptr, CreateDIBSection(nullptr, huge.bmi(), DIB_RGB_COLORS, &none, nullptr, 0));
  EXPECT_EQ(nullptr, CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, &none, nullptr, 0));
  // A header stating more than the 124 bytes of its largest form would put
  // its colour table past the caller's structure: refused, not read.
  Dib longHeader = Dib::Make(2, 2, 1, {W, K});
  longHeader.info.resize(longHeader.info.size() + 4096, 0);
  reinterpret_cast<BITMAPINFOHEADER*>(longHeader.info.data())->biSize = 125;
  SetLastError(0);
  EXPECT_EQ(nullptr, CreateDIBSection(nullptr, longHeader.bmi(), DIB_RGB_COLORS, &none, nullptr, 0));
  EXPECT_EQ(DWORD(ERROR_INVALID_PARAMETER), GetLastError());
  reinterpret_cast<BITMAPINFOHEADER*>(longHeader.info.data())->biSize = 124;
  HBITMAP v5 = CreateDIBSection(nullptr, longHeader.bmi(), DIB_RGB_COLORS, &none, nullptr, 0);
  EXPECT_NE(nullptr, v5);
  DeleteObject(v5);
}

}  // namespace dib_stretch_test
