// Text drawn straight into the rows of one- and eight-bit DIB sections
// against the same text drawn pixel by pixel on a 32-bit bitmap, and the
// glyph images kept per realised font (the same images, from two threads at
// once).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/dibits.h"
#include "platform/gdi/fontface.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/printblt.h"
#include "platform/gdi/text.h"

namespace {

constexpr COLORREF W = RGB(255, 255, 255), K = RGB(0, 0, 0);
constexpr int kW = 203, kH = 97;  // odd, so that rows end inside a byte

HFONT Font(LONG height, LONG escapement) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfEscapement = lf.lfOrientation = escapement;
  std::memcpy(lf.lfFaceName, u"DejaVu Sans", 12 * 2);
  return CreateFontIndirectW(&lf);
}

// A DC on a bitmap: a DIB section of `bits` (table black, white) or, with
// bits 32, a 32-bit bitmap; cleared white.
struct Canvas {
  HDC dc = nullptr;
  HBITMAP bm = nullptr;
  HGDIOBJ old = nullptr;
  explicit Canvas(int bits) {
    dc = CreateCompatibleDC(nullptr);
    if (bits == 32) {
      bm = CreateBitmap(kW, kH, 1, 32, nullptr);
    } else {
      struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[256];
      } info{};
      info.h.biSize = sizeof info.h;
      info.h.biWidth = kW;
      info.h.biHeight = bits == 8 ? kH : -kH;  // either row order
      info.h.biPlanes = 1;
      info.h.biBitCount = WORD(bits);
      info.c[(1 << bits) - 1] = RGBQUAD{255, 255, 255, 0};
      void* rows = nullptr;
      bm = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &rows, nullptr, 0);
    }
    old = SelectObject(dc, bm);
    PatBlt(dc, 0, 0, kW, kH, WHITENESS);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, K);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
  }
  // Upright, turned and cut text at positions that start inside a byte.
  void Draw() const {
    HFONT upright = Font(-23, 0), turned = Font(-19, 450);
    HGDIOBJ was = SelectObject(dc, upright);
    TextOutW(dc, 3, 1, u"Quick brown fox", 15);
    TextOutW(dc, -5, 30, u"jumps off the left", 18);
    const RECT cut{13, 60, 101, 71};
    ExtTextOutW(dc, 9, 55, ETO_CLIPPED, &cut, u"cut to a box", 12, nullptr);
    // White on black: bits set rather than cleared in a one-bit section.
    const RECT box{150, 3, 200, 40};
    HBRUSH black = CreateSolidBrush(K);
    FillRect(dc, &box, black);
    DeleteObject(black);
    SetTextColor(dc, W);
    TextOutW(dc, 151, 9, u"on black", 8);
    SetTextColor(dc, K);
    SelectObject(dc, turned);
    TextOutW(dc, 120, 90, u"at 45", 5);
    SelectObject(dc, was);
    DeleteObject(upright);
    DeleteObject(turned);
  }
  std::string Ink() const {
    std::string out;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const COLORREF c = GetPixel(dc, x, y);
        out += c == K ? '#' : c == W ? '.' : '?';
      }
    return out;
  }
};

TEST(SectionText, RowsTakeThePixelsThePixelPathSets) {
  Canvas reference(32);
  reference.Draw();
  const std::string want = reference.Ink();
  ASSERT_NE(std::string::npos, want.find('#'));
  ASSERT_EQ(std::string::npos, want.find('?'));
  for (int bits : {1, 8}) {
    SCOPED_TRACE(bits);
    Canvas section(bits);
    section.Draw();
    EXPECT_EQ(want, section.Ink());
  }
}

TEST(SectionText, GlyphImagesAreKeptAndTheSameFromTwoThreads) {
  LOGFONTW lf{};
  lf.lfHeight = -41;
  std::memcpy(lf.lfFaceName, u"DejaVu Sans", 12 * 2);
  auto font = zv::gdi::RealizeFont(lf, 96);
  if (!font) GTEST_SKIP() << "no DejaVu Sans";
  const ULONG g = font->GlyphIndex(U'R');
  const auto kept = font->GlyphImageOf(g);
  ASSERT_NE(nullptr, kept);
  EXPECT_EQ(kept, font->GlyphImageOf(g));  // the same image, not rendered again
  EXPECT_GT(zv::gdi::GlyphImageBytesKept(), 0u);
  EXPECT_LE(zv::gdi::GlyphImageBytesKept(), size_t{64} << 20);
  // What the font's glyph source hands a module is the kept image.
  zv::ddi::GlyphImage img;
  ASSERT_TRUE(font->font->source->Image(g, &img));
  EXPECT_EQ(kept->rows, img.rows);
  EXPECT_EQ(kept->width, img.width);
  EXPECT_EQ(kept->origin.y, img.origin.y);
  EXPECT_EQ(kept->advance, img.advance);

  Canvas reference(8);
  reference.Draw();
  const std::string want = reference.Ink();
  std::string got[2];
  std::thread a([&] {
    Canvas c(8);
    c.Draw();
    got[0] = c.Ink();
  });
  std::thread b([&] {
    Canvas c(1);
    c.Draw();
    got[1] = c.Ink();
  });
  a.join();
  b.join();
  EXPECT_EQ(want, got[0]);
  EXPECT_EQ(want, got[1]);
}

}  // namespace
