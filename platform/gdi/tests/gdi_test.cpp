// The graphics interface: raster operations, colour conversion, objects and
// their failures, bitmaps from resources, PNG output and printer DCs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/base/tests/shell_output.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/text.h"
#include "platform/module/resource.h"
#include "platform/spool/spool.h"
#include "platform/spool/tests/spool_machine.h"

namespace {

// A memory DC with a new bitmap of the size and depth selected.
struct MemDc {
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  // The bitmap the DC held when it was created, kept so that the destructor can put it back.
  HGDIOBJ old = nullptr;
  // Keep each instance a named local: a copy would hold the same three handles and release them a
  // second time. No initial bits are passed, so a test sets the pixels it relies on before reading
  // them.
  MemDc(int w, int h, UINT bpp) {
    dc = CreateCompatibleDC(nullptr);
    bm = CreateBitmap(w, h, 1, bpp, nullptr);
    old = SelectObject(dc, bm);
  }
  // The order matters: a bitmap still selected into a DC cannot be deleted, so the old one is put
  // back first, then the DC goes, and the bitmap last.
  ~MemDc() {
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(bm);
  }
};

// Blits one pixel onto another with each named operation and reads the result back. A COLORREF
// holds red in its lowest byte and blue in its third, which is why the hexadecimal values read in
// the reverse of the RGB arguments.
TEST(GdiBlt, RasterOperationsOnColourPixels) {
  const COLORREF d = RGB(0x12, 0x34, 0x56);  // 0x563412
  const COLORREF s = RGB(0xF0, 0x0F, 0xAA);  // 0xAA0FF0
  const COLORREF p = RGB(1, 2, 3);           // 0x030201
  struct Case {
    const char* name;
    DWORD rop;
    // For example SRCERASE is S & ~D: 0xAA & 0xA9 = 0xA8, 0x0F & 0xCB = 0x0B and 0xF0 & 0xED =
    // 0xE0, giving 0xA80BE0. MERGECOPY is P & S, giving 0x020200.
    COLORREF expected;  // worked out byte by byte
  } cases[] = {
      {"SRCCOPY", SRCCOPY, 0xAA0FF0},        {"SRCAND", SRCAND, 0x020410},
      {"SRCPAINT", SRCPAINT, 0xFE3FF2},      {"SRCINVERT", SRCINVERT, 0xFC3BE2},
      {"DSTINVERT", DSTINVERT, 0xA9CBED},    {"BLACKNESS", BLACKNESS, 0x000000},
      {"WHITENESS", WHITENESS, 0xFFFFFF},    {"NOTSRCCOPY", NOTSRCCOPY, 0x55F00F},
      {"SRCERASE", SRCERASE, 0xA80BE0},      {"PATCOPY", PATCOPY, 0x030201},
      {"PATINVERT", PATINVERT, 0x553613},    {"MERGECOPY", MERGECOPY, 0x020200},
  };
  MemDc dst(1, 1, 32), src(1, 1, 32);
  HBRUSH brush = CreateSolidBrush(p);
  // The pattern operand of PATCOPY, PATINVERT and MERGECOPY is the brush selected into the
  // destination DC, so it has to be in place before the loop.
  HGDIOBJ oldBrush = SelectObject(dst.dc, brush);
  ASSERT_NE(nullptr, oldBrush);
  for (const Case& c : cases) {
    // Both pixels are set again for each case, because the previous blit has overwritten the
    // destination.
    SetPixel(dst.dc, 0, 0, d);
    SetPixel(src.dc, 0, 0, s);
    EXPECT_TRUE(BitBlt(dst.dc, 0, 0, 1, 1, src.dc, 0, 0, c.rop)) << c.name;
    EXPECT_EQ(c.expected, GetPixel(dst.dc, 0, 0)) << c.name;
  }
  SelectObject(dst.dc, oldBrush);
  EXPECT_TRUE(DeleteObject(brush));
}

// Every one of the 256 raster operations on a row of pixels against the
// operation's truth table read bit by bit: bit k of the code is the result
// where (P, S, D) = (k & 4, k & 2, k & 1).
TEST(GdiBlt, EveryRasterOperationFollowsItsTruthTable) {
  constexpr int kW = 9;
  const COLORREF p = RGB(0x3C, 0xA5, 0x0F);
  MemDc dst(kW, 1, 32), src(kW, 1, 32);
  HBRUSH brush = CreateSolidBrush(p);
  HGDIOBJ oldBrush = SelectObject(dst.dc, brush);
  ASSERT_NE(nullptr, oldBrush);
  // The fixed seed gives the same pixels on every run, so a reported code and pixel number can be
  // reproduced.
  uint32_t seed = 12345;
  auto next = [&] {
    // A linear congruential step that relies on unsigned arithmetic wrapping. The weak low 8 bits
    // are shifted out and the mask keeps 24 bits, so the top byte of each COLORREF is zero, as the
    // comparison with GetPixel needs.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) & 0xFFFFFFu;
  };
  for (uint32_t code = 0; code < 256; ++code) {
    COLORREF d[kW], s[kW];
    for (int x = 0; x < kW; ++x) {
      d[x] = next();
      s[x] = next();
      SetPixel(dst.dc, x, 0, d[x]);
      SetPixel(src.dc, x, 0, s[x]);
    }
    // The operation's code sits in bits 16 to 23. The low word is the same for all 256 codes and
    // differs from that of named constants such as SRCCOPY (0x00CC0020), so the result has to
    // follow from the code byte and not from recognising a whole constant.
    ASSERT_TRUE(BitBlt(dst.dc, 0, 0, kW, 1, src.dc, 0, 0, (code << 16) | 0x0001u)) << code;
    for (int x = 0; x < kW; ++x) {
      uint32_t want = 0;
      for (int bit = 0; bit < 24; ++bit) {
        // Packs the three operand bits into the index k. With P = 1, S = 0 and D = 1, k is 5, and
        // bit 5 of 0xCC (SRCCOPY) is 0, which is S as expected.
        const uint32_t k = (((p >> bit) & 1u) << 2) | (((s[x] >> bit) & 1u) << 1) | ((d[x] >> bit) & 1u);
        want |= ((code >> k) & 1u) << bit;
      }
      ASSERT_EQ(want, GetPixel(dst.dc, x, 0)) << "code " << code << " pixel " << x;
    }
  }
  SelectObject(dst.dc, oldBrush);
  EXPECT_TRUE(DeleteObject(brush));
}

TEST(GdiBlt, MonochromeSourceTakesTheDestinationColours) {
  const BYTE bits[2] = {0x40, 0x00};  // 0, 1, 0 (rows padded to 2 bytes)
  HBITMAP mono = CreateBitmap(3, 1, 1, 1, bits);
  HDC src = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(src, mono);
  SetTextColor(src, RGB(1, 1, 1));  // the source DC's colours play no part
  SetBkColor(src, RGB(2, 2, 2));
  MemDc dst(3, 1, 32);
  // A 0 bit takes the destination's text colour and a 1 bit its background colour, so the bits 0,
  // 1, 0 become text, background, text.
  SetTextColor(dst.dc, RGB(10, 20, 30));
  SetBkColor(dst.dc, RGB(200, 100, 50));
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 3, 1, src, 0, 0, SRCCOPY));
  EXPECT_EQ(RGB(10, 20, 30), GetPixel(dst.dc, 0, 0));
  EXPECT_EQ(RGB(200, 100, 50), GetPixel(dst.dc, 1, 0));
  EXPECT_EQ(RGB(10, 20, 30), GetPixel(dst.dc, 2, 0));
  // AND with the default colours (text black, background white) keeps the
  // destination where the bit is 1 and clears it where it is 0.
  SetTextColor(dst.dc, RGB(0, 0, 0));
  SetBkColor(dst.dc, RGB(255, 255, 255));
  for (int x = 0; x < 3; ++x) SetPixel(dst.dc, x, 0, RGB(9, 8, 7));
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 3, 1, src, 0, 0, SRCAND));
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(dst.dc, 0, 0));
  EXPECT_EQ(RGB(9, 8, 7), GetPixel(dst.dc, 1, 0));
  SelectObject(src, old);
  DeleteDC(src);
  DeleteObject(mono);
}

// The reverse conversion: a source pixel equal to the source DC's background colour becomes 1 and
// the others become 0, whatever their brightness. The monochrome pixels read back as white for 1
// and black for 0.
TEST(GdiBlt, ColourToMonochromeMarksTheSourceBackground) {
  MemDc src(3, 1, 32), dst(3, 1, 1);
  SetPixel(src.dc, 0, 0, RGB(1, 2, 3));
  SetPixel(src.dc, 1, 0, RGB(9, 9, 9));
  SetPixel(src.dc, 2, 0, RGB(255, 255, 255));  // white is not the background here
  SetBkColor(src.dc, RGB(9, 9, 9));
  SetBkColor(dst.dc, RGB(1, 2, 3));  // the destination's background plays no part
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 3, 1, src.dc, 0, 0, SRCCOPY));
  // This pixel equals the destination's background colour and still comes out 0, which shows that
  // only the source DC's background is compared.
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(dst.dc, 0, 0));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(dst.dc, 1, 0));
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(dst.dc, 2, 0));
  // DSTINVERT needs no source and flips the bits.
  ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 3, 1, nullptr, 0, 0, DSTINVERT));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(dst.dc, 0, 0));
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(dst.dc, 1, 0));
}

// Same-format blits read the source rows in place: every row and column of a
// sub-rectangle at an offset, within one surface (disjoint and overlapping
// rectangles) and between two, must match the operation worked pixel by pixel.
TEST(GdiBlt, SameFormatRowsAtOffsets) {
  constexpr int W = 9, H = 7;
  // Red depends on x alone and green on y alone, so no two positions share a colour and a copy
  // that is off by one row or column shows. The largest values are 161, 182 and 98, so each fits
  // its byte.
  auto value = [](int x, int y) { return RGB(x * 20 + 1, y * 30 + 2, (x ^ y) * 7); };
  struct Case {
    const char* name;
    bool sameSurface;
    // Both rectangles of every case must lie wholly inside the 9 by 7 surface: the check below
    // indexes the saved source without clipping, so a case reaching outside would read the wrong
    // element or run past the vector.
    int dx, dy, sx, sy, w, h;
    DWORD rop;
  } cases[] = {
      {"two surfaces, copy", false, 2, 1, 1, 3, 5, 3, SRCCOPY},
      {"two surfaces, or", false, 0, 2, 3, 0, 6, 4, SRCPAINT},
      {"two surfaces, and", false, 4, 0, 0, 1, 5, 6, SRCAND},
      {"two surfaces, xor", false, 1, 1, 2, 2, 7, 5, SRCINVERT},
      {"one surface, disjoint", true, 5, 4, 0, 0, 4, 3, SRCCOPY},
      {"one surface, overlapping down right", true, 2, 1, 0, 0, 7, 6, SRCCOPY},
      {"one surface, overlapping up left", true, 0, 0, 1, 2, 8, 5, SRCPAINT},
      // Rows spanning both surfaces' full width follow one another.
      {"two surfaces, full width", false, 0, 1, 0, 3, W, 4, SRCINVERT},
      {"one surface, full-width strips", true, 0, 4, 0, 0, W, 3, SRCPAINT},
  };
  for (const Case& c : cases) {
    MemDc a(W, H, 32), b(W, H, 32);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        SetPixel(a.dc, x, y, value(x, y));
        // Mirrored left to right and with the top bit of each channel flipped, so the second
        // surface differs from the first at every position and a copy that did nothing is noticed.
        SetPixel(b.dc, x, y, value(W - 1 - x, y) ^ 0x00808080u);
      }
    HDC dst = c.sameSurface ? a.dc : b.dc;
    // Both surfaces are saved before the blit. When source and destination are the same surface
    // the blit overwrites its own source, and the expected values must come from the old pixels.
    std::vector<COLORREF> before(W * H), src(W * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        before[y * W + x] = GetPixel(dst, x, y);
        src[y * W + x] = GetPixel(a.dc, x, y);
      }
    ASSERT_TRUE(BitBlt(dst, c.dx, c.dy, c.w, c.h, a.dc, c.sx, c.sy, c.rop)) << c.name;
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        COLORREF want = before[y * W + x];
        // Pixels outside the destination rectangle keep their old value, so this also catches a
        // blit that writes too far.
        if (x >= c.dx && x < c.dx + c.w && y >= c.dy && y < c.dy + c.h) {
          // Maps the destination pixel back to its source. In the first case (dx 2, dy 1, sx 1, sy
          // 3) the pixel at 4, 2 comes from 3, 4.
          const COLORREF s = src[(y - c.dy + c.sy) * W + (x - c.dx + c.sx)], d = want;
          // The last branch stands for SRCINVERT, so a case with any other operation needs its own
          // branch here or it would be checked as an exclusive or.
          want = c.rop == SRCCOPY ? s : c.rop == SRCPAINT ? (s | d) : c.rop == SRCAND ? (s & d) : (s ^ d);
        }
        ASSERT_EQ(want, GetPixel(dst, x, y)) << c.name << " at " << x << ", " << y;
      }
  }
}

TEST(GdiBlt, ClipsToBothSurfacesAndReadsOverlapsBeforeWriting) {
  MemDc a(4, 1, 32);
  for (int x = 0; x < 4; ++x) SetPixel(a.dc, x, 0, RGB(x + 1, 0, 0));
  // Shift right by one inside one surface: 1 1 2 3.
  ASSERT_TRUE(BitBlt(a.dc, 1, 0, 4, 1, a.dc, 0, 0, SRCCOPY));
  // Copying left to right in place would spread the first pixel and give 1 1 1 1. The fourth
  // source pixel would land at column 4, outside the surface, and is dropped.
  EXPECT_EQ(RGB(1, 0, 0), GetPixel(a.dc, 0, 0));
  EXPECT_EQ(RGB(1, 0, 0), GetPixel(a.dc, 1, 0));
  EXPECT_EQ(RGB(2, 0, 0), GetPixel(a.dc, 2, 0));
  EXPECT_EQ(RGB(3, 0, 0), GetPixel(a.dc, 3, 0));
  // A destination left of the surface: source pixel 2 lands on 0.
  MemDc b(2, 1, 32);
  ASSERT_TRUE(BitBlt(b.dc, -2, 0, 4, 1, a.dc, 0, 0, SRCCOPY));
  EXPECT_EQ(RGB(2, 0, 0), GetPixel(b.dc, 0, 0));
  EXPECT_EQ(RGB(3, 0, 0), GetPixel(b.dc, 1, 0));
  // Far outside and huge: nothing drawn, no failure.
  EXPECT_TRUE(BitBlt(b.dc, INT32_MAX - 1, 0, INT32_MAX, INT32_MAX, a.dc, INT32_MIN, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(b.dc, 0, 0, -5, 1, a.dc, 0, 0, SRCCOPY));
  // The right edge of the huge blit, INT32_MAX - 1 plus INT32_MAX, does not fit in 32 bits. A sum
  // that wrapped round could have reached this pixel, which must still hold the value from the
  // blit before.
  EXPECT_EQ(RGB(2, 0, 0), GetPixel(b.dc, 0, 0));
}

TEST(GdiObjects, BadHandlesFailAsWindowsDoes) {
  int local = 0;
  // A valid address that no create function returned. The calls below have to tell that it is not
  // one of their handles instead of using what it points to.
  HDC foreign = reinterpret_cast<HDC>(&local);
  SetLastError(0);
  EXPECT_FALSE(BitBlt(nullptr, 0, 0, 1, 1, nullptr, 0, 0, BLACKNESS));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
  EXPECT_FALSE(BitBlt(foreign, 0, 0, 1, 1, nullptr, 0, 0, BLACKNESS));
  EXPECT_EQ(CLR_INVALID, GetPixel(foreign, 0, 0));
  EXPECT_EQ(CLR_INVALID, SetBkColor(foreign, 0));
  EXPECT_EQ(nullptr, CreateCompatibleDC(foreign));
  // Unlike CreateCompatibleDC, which accepts a null DC, this call needs a DC to take the format
  // from.
  EXPECT_EQ(nullptr, CreateCompatibleBitmap(nullptr, 4, 4));
  EXPECT_FALSE(DeleteDC(foreign));
  EXPECT_FALSE(DeleteObject(&local));
  EXPECT_EQ(0, GetObjectW(&local, sizeof(BITMAP), nullptr));

  MemDc a(2, 2, 32);
  // A blit that needs a source fails without one; one that needs none works.
  EXPECT_FALSE(BitBlt(a.dc, 0, 0, 1, 1, nullptr, 0, 0, SRCCOPY));
  EXPECT_TRUE(BitBlt(a.dc, 0, 0, 2, 2, nullptr, 0, 0, WHITENESS));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(a.dc, 1, 1));
  // One position just beyond each of the four edges of the 2 by 2 surface; reading and writing
  // both report CLR_INVALID.
  for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {2, 0}, {0, 2}}) {
    EXPECT_EQ(CLR_INVALID, GetPixel(a.dc, x, y));
    EXPECT_EQ(CLR_INVALID, SetPixel(a.dc, x, y, 0));
  }
  // A deleted DC and a deleted bitmap are gone for good.
  HDC gone = CreateCompatibleDC(nullptr);
  ASSERT_TRUE(DeleteDC(gone));
  EXPECT_FALSE(DeleteDC(gone));
  EXPECT_EQ(CLR_INVALID, GetPixel(gone, 0, 0));
  HBITMAP bm = CreateBitmap(2, 2, 1, 32, nullptr);
  ASSERT_TRUE(DeleteObject(bm));
  EXPECT_FALSE(DeleteObject(bm));
  EXPECT_EQ(nullptr, SelectObject(a.dc, bm));

  // Sizes and formats that cannot be.
  SetLastError(0);
  // At 4 bytes a pixel this would be 40,000,000,000 bytes, more than 32 bits can count, so a size
  // worked out in 32 bits would wrap to a smaller one.
  EXPECT_EQ(nullptr, CreateBitmap(100000, 100000, 1, 32, nullptr));
  EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, GetLastError());
  EXPECT_EQ(nullptr, CreateCompatibleBitmap(a.dc, INT32_MAX, INT32_MAX));
  EXPECT_EQ(nullptr, CreateCompatibleBitmap(a.dc, -1, 4));
  EXPECT_EQ(nullptr, CreateBitmap(-4, 4, 1, 32, nullptr));
  EXPECT_EQ(nullptr, CreateBitmap(4, 4, 1, 8, nullptr));
  EXPECT_EQ(nullptr, CreateBitmap(4, 4, 2, 1, nullptr));
}

TEST(GdiObjects, SelectionRulesAndFormats) {
  HDC dc1 = CreateCompatibleDC(nullptr);
  HDC dc2 = CreateCompatibleDC(nullptr);
  // A fresh memory DC holds a 1x1 monochrome bitmap, so its compatible
  // bitmaps are monochrome.
  HBITMAP mono = CreateCompatibleBitmap(dc1, 5, 3);
  BITMAP info{};
  ASSERT_EQ(static_cast<int>(sizeof info), GetObjectW(mono, sizeof info, &info));
  EXPECT_EQ(5, info.bmWidth);
  EXPECT_EQ(3, info.bmHeight);
  EXPECT_EQ(1, info.bmBitsPixel);
  // Five pixels of 1 bit fit in one byte, and rows are padded to an even number of bytes.
  EXPECT_EQ(2, info.bmWidthBytes);
  HBITMAP colour = CreateBitmap(3, 2, 1, 32, nullptr);
  // Keeps the DC's initial bitmap, which is needed later to deselect the colour bitmap and to show
  // that a stock object survives DeleteObject.
  HGDIOBJ first = SelectObject(dc1, colour);
  ASSERT_NE(nullptr, first);
  HBITMAP same = CreateCompatibleBitmap(dc1, 2, 2);
  ASSERT_EQ(static_cast<int>(sizeof info), GetObjectW(same, sizeof info, &info));
  EXPECT_EQ(32, info.bmBitsPixel);
  EXPECT_EQ(8, info.bmWidthBytes);
  // One DC at a time; a selected bitmap cannot be deleted.
  EXPECT_EQ(nullptr, SelectObject(dc2, colour));
  EXPECT_FALSE(DeleteObject(colour));
  EXPECT_EQ(colour, SelectObject(dc1, first));
  EXPECT_NE(nullptr, SelectObject(dc2, colour));
  // Deleting the DC lets go of its bitmap.
  EXPECT_TRUE(DeleteDC(dc2));
  EXPECT_TRUE(DeleteObject(colour));
  // Stock objects are never deleted.
  EXPECT_TRUE(DeleteObject(first));
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_BRUSH)));
  // Selecting it again works, so the DeleteObject above reported success without removing the
  // object.
  EXPECT_NE(nullptr, SelectObject(dc1, first));
  LOGBRUSH lb{};
  HBRUSH brush = CreateSolidBrush(RGB(4, 5, 6));
  ASSERT_EQ(static_cast<int>(sizeof lb), GetObjectW(brush, sizeof lb, &lb));
  EXPECT_EQ(RGB(4, 5, 6), lb.lbColor);
  DeleteObject(brush);
  DeleteObject(same);
  DeleteObject(mono);
  DeleteDC(dc1);
}

TEST(GdiDraw, BitmapBitsFillsAndSystemColours) {
  // 1 bpp rows are padded to 2 bytes; 32 bpp pixels are B, G, R, unused.
  const BYTE monoBits[4] = {0xA0, 0xFF, 0x40, 0x00};  // 1 0 1 / 0 1 0
  MemDc m(3, 2, 1);
  HBITMAP mono = CreateBitmap(3, 2, 1, 1, monoBits);
  HDC src = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(src, mono);
  ASSERT_TRUE(BitBlt(m.dc, 0, 0, 3, 2, src, 0, 0, SRCCOPY));
  const COLORREF W = RGB(255, 255, 255), K = RGB(0, 0, 0);
  // The top three bits of 0xA0 and 0x40 give the two rows. The 0xFF is the first row's padding
  // byte and must not show in any pixel.
  const COLORREF expected[2][3] = {{W, K, W}, {K, W, K}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(expected[y][x], GetPixel(m.dc, x, y)) << x << "," << y;
  SelectObject(src, old);
  DeleteDC(src);
  DeleteObject(mono);

  const BYTE colourBits[8] = {0x30, 0x20, 0x10, 0, 0xCC, 0xBB, 0xAA, 0};
  HBITMAP colour = CreateBitmap(2, 1, 1, 32, colourBits);
  HDC c = CreateCompatibleDC(nullptr);
  old = SelectObject(c, colour);
  EXPECT_EQ(RGB(0x10, 0x20, 0x30), GetPixel(c, 0, 0));
  EXPECT_EQ(RGB(0xAA, 0xBB, 0xCC), GetPixel(c, 1, 0));
  EXPECT_EQ(RGB(240, 240, 240), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(0u, GetSysColor(99));
  // A system colour index + 1 stands for a brush; the rectangle is clipped.
  RECT r{1, -5, 9, 9};
  // The rectangle spans columns 1 to 8 and rows -5 to 8; clipped to the 2 by 1 bitmap only the
  // pixel at 1, 0 is left, so the one at 0, 0 keeps its colour.
  EXPECT_EQ(1, FillRect(c, &r, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1))));
  EXPECT_EQ(RGB(0x10, 0x20, 0x30), GetPixel(c, 0, 0));
  EXPECT_EQ(RGB(240, 240, 240), GetPixel(c, 1, 0));
  // The value 1 stands for the brush of system colour 0, so the brush is valid and the failure
  // comes from the missing rectangle.
  EXPECT_EQ(0, FillRect(c, nullptr, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(1))));
  SelectObject(c, old);
  DeleteDC(c);
  DeleteObject(colour);
}

TEST(GdiBitmaps, LoadsBitmapResourcesAndRefusesDamagedOnes) {
  HBITMAP image = LoadBitmapW(nullptr, MAKEINTRESOURCEW(101));
  HBITMAP mask = LoadBitmapW(nullptr, MAKEINTRESOURCEW(102));
  ASSERT_NE(nullptr, image) << GetLastError();
  ASSERT_NE(nullptr, mask) << GetLastError();
  BITMAP info{};
  GetObjectW(image, sizeof info, &info);
  EXPECT_EQ(4, info.bmWidth);
  EXPECT_EQ(32, info.bmBitsPixel);
  GetObjectW(mask, sizeof info, &info);
  EXPECT_EQ(1, info.bmBitsPixel);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, image);
  // The file's rows are stored bottom up; the top row is red, green, blue, white.
  EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, 0, 0));
  EXPECT_EQ(RGB(0, 0, 255), GetPixel(dc, 2, 0));
  EXPECT_EQ(RGB(255, 0, 255), GetPixel(dc, 3, 1));
  EXPECT_EQ(RGB(128, 128, 128), GetPixel(dc, 3, 3));
  // Selecting the mask also releases the image from the DC, so once the old bitmap is back both
  // can be deleted.
  SelectObject(dc, mask);
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 0, 0));
  EXPECT_EQ(RGB(255, 255, 255), GetPixel(dc, 1, 0));
  EXPECT_EQ(RGB(0, 0, 0), GetPixel(dc, 3, 3));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(image);
  DeleteObject(mask);

  SetLastError(0);
  EXPECT_EQ(nullptr, LoadBitmapW(nullptr, MAKEINTRESOURCEW(999)));
  EXPECT_EQ(ERROR_RESOURCE_NAME_NOT_FOUND, GetLastError());

  // A valid 2x1 32-bit DIB, then damaged copies of it.
  std::vector<BYTE> dib(40 + 8, 0);
  // Writes a 32-bit value at a byte offset, lowest byte first, as the fields of a DIB header are
  // stored.
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<BYTE>(v >> (8 * i));
  };
  // A 40-byte BITMAPINFOHEADER with width 2 at offset 4, height 1 at 8, one plane at 12 and 32
  // bits a pixel at 14, followed by 2 * 4 = 8 bytes of pixels, 48 in all.
  put32(0, 40);
  put32(4, 2);
  put32(8, 1);
  dib[12] = 1;
  dib[14] = 32;
  HBITMAP ok = zv::BitmapFromDib(dib.data(), dib.size());
  ASSERT_NE(nullptr, ok);
  DeleteObject(ok);
  struct Damage {
    const char* what;
    size_t at;
    // A negative height means rows stored top down, and 0x80000000 is the one value whose sign
    // cannot be reversed in 32 bits. The value 0x7FFFFFFF makes the size of the pixels exceed 32
    // bits.
    uint32_t value;
    // The length passed to the call. The "cut bits" case writes back the correct header size of 40
    // and damages nothing but this, one byte short of 48.
    size_t size;
  } damages[] = {
      {"cut bits", 0, 40, 47},          {"header beyond data", 0, 4000, 48},
      {"zero width", 4, 0, 48},         {"huge height", 8, 0x7FFFFFFF, 48},
      {"most negative height", 8, 0x80000000u, 48},
      {"8 bpp without palette", 14, 8, 48}, {"compressed", 16, 1, 48},
      {"too many colours", 32, 300, 48},  {"header too short", 0, 12, 48},
  };
  for (const Damage& d : damages) {
    std::vector<BYTE> saved = dib;
    // The bit count is a 16-bit field, so only its two bytes are written; put32 would write into
    // the compression field at offset 16 as well. At 8 bits a pixel a colour count of 0 means 256
    // palette entries, 1024 bytes that the data does not have.
    if (d.at == 14) {
      dib[14] = static_cast<BYTE>(d.value);
      dib[15] = 0;
    } else {
      put32(d.at, d.value);
    }
    SetLastError(0);
    EXPECT_EQ(nullptr, zv::BitmapFromDib(dib.data(), d.size)) << d.what;
    EXPECT_EQ(ERROR_INVALID_DATA, GetLastError()) << d.what;
    // Restores the valid header, so each case fails for its own damage alone.
    dib = saved;
  }
  EXPECT_EQ(nullptr, zv::BitmapFromDib(nullptr, 100));
}

// The file is read back by a separate program, so an error in the writer cannot be hidden by a
// matching error in a reader of our own.
TEST(GdiPng, WrittenSurfaceReadsBackWithImageMagick) {
  MemDc m(2, 2, 32);
  SetPixel(m.dc, 0, 0, RGB(255, 0, 0));
  SetPixel(m.dc, 1, 0, RGB(0, 128, 0));
  SetPixel(m.dc, 0, 1, RGB(1, 2, 3));
  SetPixel(m.dc, 1, 1, RGB(255, 255, 255));
  std::filesystem::path dir = zv::Root() / "gdi-png";
  std::filesystem::create_directories(dir);
  std::filesystem::path file = dir / "surface.png";
  ASSERT_TRUE(zv::WriteDcPng(m.dc, file));
  EXPECT_FALSE(zv::WriteBitmapPng(nullptr, file));
  // The directory does not exist, and the writer is expected to fail and not to create it.
  EXPECT_FALSE(zv::WriteBitmapPng(m.bm, dir / "missing" / "x.png"));
  int status = -1;
  // With txt: as output the tool prints a line for each pixel, and a depth of 8 gives channels
  // from 0 to 255. Its error output is joined to the text so that a failure message shows it.
  const std::string out = zv_test::ShellOutput("convert '" + file.string() + "' -depth 8 txt:- 2>&1", &status);
  ASSERT_EQ(0, status) << out;
  EXPECT_NE(std::string::npos, out.find("0,0: (255,0,0)")) << out;
  EXPECT_NE(std::string::npos, out.find("1,0: (0,128,0)")) << out;
  EXPECT_NE(std::string::npos, out.find("0,1: (1,2,3)")) << out;
  EXPECT_NE(std::string::npos, out.find("1,1: (255,255,255)")) << out;
}

// Printer DCs on the spooler stand-in.
class GdiPrint : public ::testing::Test {
 protected:
  static constexpr const char16_t* kDriver = u"ZV Gdi Driver";
  static constexpr const char16_t* kPrinter = u"ZV Gdi Printer";

  void SetUp() override {
    using namespace zv::spool;
    spool_test::FreshMachine();
    spool_test::InstallPlaceholderDriver(kDriver);
    // A fatal assertion in a helper returns from that helper only, so SetUp has to check for it
    // before going on.
    if (HasFatalFailure()) return;
    ASSERT_EQ(ERROR_SUCCESS, AddPort({u"NulPort", PortKind::Nul, u"", 0}));
    // The document test looks up its job after EndDoc, so this printer has to keep finished jobs
    // listed.
    spool_test::AddKeepingPrinter(kPrinter, kDriver, u"NulPort");
  }

  // Document name and pages of a job, or false when the job is gone.
  static bool Job(DWORD id, std::u16string* doc, DWORD* pages) {
    HANDLE h = nullptr;
    if (!OpenPrinterW(const_cast<LPWSTR>(kPrinter), &h, nullptr)) return false;
    DWORD need = 0;
    // The first call passes no buffer and only asks for the size. When the job is gone need stays
    // 0, and the second call is skipped.
    GetJobW(h, id, 1, nullptr, 0, &need);
    std::vector<BYTE> buf(need ? need : 1);
    bool ok = need && GetJobW(h, id, 1, buf.data(), need, &need);
    if (ok) {
      // The structure and the strings it points to lie in buf, so the name is copied out before
      // buf is destroyed. When the result is false, doc and pages are left as they were.
      auto* j = reinterpret_cast<JOB_INFO_1W*>(buf.data());
      *doc = j->pDocument ? j->pDocument : u"";
      *pages = j->TotalPages;
    }
    ClosePrinter(h);
    return ok;
  }
};

// Walks a printer DC through its states: a page needs an open document, EndPage needs an open
// page, and EndDoc needs an open document. Each call is also tried in the wrong state, which must
// return SP_ERROR and leave the DC usable.
TEST_F(GdiPrint, DocumentBecomesAJobWithItsPages) {
  SetLastError(0);
  EXPECT_EQ(nullptr, CreateDCW(u"WINSPOOL", u"No Such Printer", nullptr, nullptr));
  EXPECT_NE(0u, GetLastError());
  EXPECT_EQ(nullptr, CreateDCW(nullptr, nullptr, nullptr, nullptr));

  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, nullptr);
  ASSERT_NE(nullptr, dc) << GetLastError();
  EXPECT_EQ(SP_ERROR, StartPage(dc)) << "no document yet";
  DOCINFOW di{};
  di.lpszDocName = u"Two pages";
  EXPECT_EQ(SP_ERROR, StartDocW(dc, &di)) << "cbSize 0";
  EXPECT_EQ(SP_ERROR, StartDocW(dc, nullptr));
  di.cbSize = sizeof di;
  // The positive result is the spooler's job number, which is used below to look the job up.
  int job = StartDocW(dc, &di);
  ASSERT_GT(job, 0) << GetLastError();
  EXPECT_EQ(SP_ERROR, StartDocW(dc, &di)) << "already in a document";
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(1, StartPage(dc));
    // Nothing renders into a printer DC yet: drawing fails, it does not crash.
    RECT r{0, 0, 10, 10};
    SetLastError(0);
    EXPECT_EQ(0, FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
    EXPECT_EQ(CLR_INVALID, GetPixel(dc, 0, 0));
    EXPECT_EQ(1, EndPage(dc));
  }
  EXPECT_EQ(SP_ERROR, EndPage(dc)) << "no page open";
  EXPECT_EQ(1, EndDoc(dc));
  EXPECT_EQ(SP_ERROR, EndDoc(dc));
  std::u16string doc;
  DWORD pages = 0;
  ASSERT_TRUE(Job(static_cast<DWORD>(job), &doc, &pages));
  EXPECT_EQ(u"Two pages", doc);
  EXPECT_EQ(2u, pages);
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_EQ(SP_ERROR, StartDocW(dc, &di)) << "deleted DC";
}

TEST_F(GdiPrint, DeletingTheDcMidDocumentAbortsTheJob) {
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, nullptr);
  ASSERT_NE(nullptr, dc);
  DOCINFOW di{sizeof(DOCINFOW), u"Dropped", nullptr, nullptr, 0};
  int job = StartDocW(dc, &di);
  ASSERT_GT(job, 0);
  EXPECT_EQ(1, StartPage(dc));
  std::u16string doc;
  DWORD pages = 0;
  // The job is seen to exist first, so its absence afterwards is due to DeleteDC.
  ASSERT_TRUE(Job(static_cast<DWORD>(job), &doc, &pages));
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(Job(static_cast<DWORD>(job), &doc, &pages));

  dc = CreateDCW(nullptr, kPrinter, nullptr, nullptr);
  job = StartDocW(dc, &di);
  ASSERT_GT(job, 0);
  EXPECT_EQ(1, AbortDoc(dc));
  EXPECT_FALSE(Job(static_cast<DWORD>(job), &doc, &pages));
  // The first AbortDoc ended the document, so there is nothing left to abort, yet the DC itself is
  // still there to be deleted.
  EXPECT_EQ(SP_ERROR, AbortDoc(dc));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST_F(GdiPrint, FailingSpoolerGivesSpError) {
  HDC dc = CreateDCW(nullptr, kPrinter, nullptr, nullptr);
  ASSERT_NE(nullptr, dc);
  // The printer is removed after the DC was made, so the failure first appears when StartDocW
  // needs the spooler. The DC can still be deleted after that.
  ASSERT_EQ(ERROR_SUCCESS, zv::spool::DeletePrinter(kPrinter));
  DOCINFOW di{sizeof(DOCINFOW), u"Lost", nullptr, nullptr, 0};
  SetLastError(0);
  EXPECT_EQ(SP_ERROR, StartDocW(dc, &di));
  EXPECT_NE(0u, GetLastError());
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace

TEST(Gdi, FontObjectGivesItsLogicalFont) {
  LOGFONTW lf{};
  lf.lfHeight = -33;
  lf.lfWeight = FW_BOLD;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  lf.lfPitchAndFamily = 0x31;
  lf.lfFaceName[0] = u'@';
  lf.lfFaceName[1] = u'G';
  HFONT f = CreateFontIndirectW(&lf);
  ASSERT_NE(nullptr, f);
  // With no buffer the call returns the size that is needed.
  EXPECT_EQ(static_cast<int>(sizeof(LOGFONTW)), GetObjectW(f, 0, nullptr));
  LOGFONTW back{};
  ASSERT_EQ(static_cast<int>(sizeof back), GetObjectW(f, sizeof back, &back));
  // Comparing the raw bytes works because both structures start zeroed, so the fields not set here
  // and the rest of the face name are equal too.
  EXPECT_EQ(0, std::memcmp(&lf, &back, sizeof lf));
  LONG height = 0;
  EXPECT_EQ(4, GetObjectW(f, 4, &height));  // a shorter buffer gets the front
  EXPECT_EQ(-33, height);
  EXPECT_TRUE(DeleteObject(f));
}
