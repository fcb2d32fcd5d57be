// Page previews: the fit (trim, scale to 216, grey table), the grey
// conversion and the bitmap file against sizes and pixels worked out by
// hand and against ImageMagick reading the file back; the checks of the
// bitmaps that modules and files deliver.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "arrange/engine/page_preview.h"
#include "arrange/engine/preview_dib.h"
#include "arrange/tests/page_files.h"
#include "platform/base/endian.h"
#include "platform/gdi/gdi.h"

namespace zv::arr {
namespace {

using testing::ReadFile;
using testing::ScratchFolder;
using testing::WriteFile;

// A packed bitmap, w x h (bottom-up), bpp 8 (table `table(i)`), 24 or 32;
// pixel (x, y from the top) from `px`: an index at 8 bits, else a colour.
std::vector<uint8_t> Packed(int w, int h, int bpp, const std::function<uint32_t(int, int)>& px,
                            const std::function<COLORREF(int)>& table = {}) {
  const size_t stride = PackedStride(w, bpp), tab = bpp == 8 ? 1024 : 0;
  std::vector<uint8_t> b(40 + tab + stride * size_t(h), 0);
  le::put32(b.data(), 0, 40);
  le::put32(b.data(), 4, uint32_t(w));
  le::put32(b.data(), 8, uint32_t(h));
  le::put16(b.data(), 12, 1);
  le::put16(b.data(), 14, uint16_t(bpp));
  for (int i = 0; tab && i < 256; ++i) {
    const COLORREF c = table ? table(i) : RGB(i, i, i);
    b[40 + 4 * i] = GetBValue(c);
    b[41 + 4 * i] = GetGValue(c);
    b[42 + 4 * i] = GetRValue(c);
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t* p = b.data() + 40 + tab + stride * size_t(h - 1 - y) + size_t(x) * size_t(bpp / 8);
      const uint32_t v = px(x, y);
      if (bpp == 8) {
        p[0] = uint8_t(v);
      } else {
        p[0] = GetBValue(v);
        p[1] = GetGValue(v);
        p[2] = GetRValue(v);
      }
    }
  return b;
}

// Pixel (x, y from the top) of a packed bitmap as a colour.
COLORREF PixelOf(const std::vector<uint8_t>& b, int x, int y) {
  const int w = le::geti32(b.data(), 4), h = le::geti32(b.data(), 8), bpp = le::get16(b.data(), 14);
  const size_t at = CheckPackedBitmap(b.data(), b.size());
  const uint8_t* p = b.data() + at + PackedStride(w, bpp) * size_t(h - 1 - y) + size_t(x) * size_t(bpp / 8);
  if (bpp == 8) {
    const uint8_t* e = b.data() + 40 + 4 * size_t(p[0]);
    return RGB(e[2], e[1], e[0]);
  }
  return RGB(p[2], p[1], p[0]);
}

struct Fit {
  int w, h, bpp;
  bool grey;
  int wantW, wantH, wantBpp;
};

TEST(Preview, FitSizesAndDepths) {
  const Fit cases[] = {
      {252, 136, 24, false, 216, 100, 24},  // 36 trimmed each way: 216 x 100 as it stands
      {252, 300, 24, false, 176, 216, 24},  // 216 x 264: the higher side becomes 216
      {85, 85, 24, false, 215, 216, 24},    // a square rest of 49: 216 x 49 / 49 in doubles is 215.99...
      {100, 60, 32, false, 216, 81, 24},    // 32 bits give 24; a rest of 64 x 24: 24 x 216 / 64 = 81
      {100, 60, 32, true, 216, 81, 8},      // or grey with the grey flag
      {100, 60, 8, true, 216, 81, 8},
  };
  for (const Fit& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + "/" + std::to_string(c.bpp));
    ScratchFolder dir;
    COrleskPreviewDIB dib(0.1, 600);
    dib.SetPacked(Packed(c.w, c.h, c.bpp, [](int x, int y) { return uint32_t(RGB(x, y, 50)); }));
    ASSERT_TRUE(dib.SavePreview(dir / "p.bmp", c.grey));
    CDib back;
    ASSERT_TRUE(back.LoadBitmapFile(dir / "p.bmp"));
    EXPECT_EQ(back.GetWidth(), c.wantW);
    EXPECT_EQ(back.GetHeight(), c.wantH);
    EXPECT_EQ(le::get16(back.Packed().data(), 14), c.wantBpp);
  }
}

// At 600 dpi 18 pixels go on each side; a rest of 216 x 100 is copied as it
// stands, so every pixel is its source's 18 further in.
TEST(Preview, TrimIsEighteenASideAt600Dpi) {
  COrleskPreviewDIB dib(0.1, 600);
  auto colour = [](int x, int y) { return uint32_t(RGB(x, y, (x + y) & 0xFF)); };
  dib.SetPacked(Packed(252, 136, 24, colour));
  ASSERT_TRUE(dib.FitPreview());
  for (auto [x, y] : {std::pair{0, 0}, {215, 0}, {0, 99}, {215, 99}, {100, 50}})
    EXPECT_EQ(PixelOf(dib.Packed(), x, y), colour(x + 18, y + 18)) << x << "," << y;
}

// An 8-bit rendering with a coloured table comes out 8-bit with the grey
// table; a pixel of a colour becomes the grey nearest to it.
TEST(Preview, EightBitsWithAColouredTableComeOutGrey) {
  COrleskPreviewDIB dib(0.1, 600);
  dib.SetPacked(Packed(252, 136, 8, [](int, int) { return 1u; },
                       [](int i) { return i == 1 ? RGB(90, 90, 90) : RGB(255, 0, 0); }));
  ASSERT_TRUE(dib.SavePreview(std::string(), false) == false);  // no path
  ASSERT_TRUE(dib.FitPreview());
  const auto& b = dib.Packed();
  EXPECT_EQ(le::get16(b.data(), 14), 8);
  EXPECT_EQ(le::get32(b.data(), 32), 256u);
  EXPECT_EQ(b[40 + 4 * 200], 200);
  EXPECT_EQ(b[42 + 4 * 200], 200);
  EXPECT_EQ(PixelOf(b, 10, 10), RGB(90, 90, 90));
}

TEST(Preview, GreyConversionAveragesTheThreeColours) {
  COrleskPreviewDIB dib(0.1, 600);
  dib.SetPacked(Packed(3, 2, 24, [](int x, int) { return uint32_t(x == 0 ? RGB(10, 20, 31) : RGB(255, 255, 254)); }));
  ASSERT_TRUE(dib.ConvertToGray());
  const auto& b = dib.Packed();
  EXPECT_EQ(b.size(), 1064u + 2 * 4);
  EXPECT_EQ(b[1064], 20);   // (10 + 20 + 31) / 3, bottom row first
  EXPECT_EQ(b[1065], 254);  // 764 / 3
  EXPECT_FALSE(dib.ConvertToGray());  // only 24 bits
}

// Bitmaps from modules and files are checked before they are read.
TEST(Preview, BadBitmapsAreRefused) {
  ScratchFolder dir;
  auto good = Packed(30, 20, 24, [](int, int) { return 0u; });
  auto file = [](const std::vector<uint8_t>& packed, int64_t sizeDelta = 0) {
    std::vector<uint8_t> f(14, 0);
    f[0] = 'B';
    f[1] = 'M';
    le::put32(f.data(), 2, uint32_t(int64_t(14 + packed.size()) + sizeDelta));
    f.insert(f.end(), packed.begin(), packed.end());
    return f;
  };
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool ok;
  };
  auto with = [&](size_t off, uint32_t v, int width) {
    auto p = good;
    if (width == 2) le::put16(p.data(), off, uint16_t(v));
    else le::put32(p.data(), off, v);
    return p;
  };
  std::vector<uint8_t> notBm = file(good);
  notBm[0] = 'X';
  std::vector<uint8_t> tiny = file(good);
  le::put32(tiny.data(), 2, 10);  // a size below the file header
  const Case cases[] = {
      {"a good file", file(good), true},
      {"not BM", notBm, false},
      {"a stated size below 14", tiny, false},
      {"a stated size past the file", file(good, 1), false},
      {"rows past the stated size", file(good, -4), false},
      {"16 bits", file(with(14, 16, 2)), false},
      {"a 124-byte header", file(with(0, 124, 4)), false},
      {"5,000 pixels wide", file(with(4, 5000, 4)), false},
      {"300 colours", file(Packed(4, 4, 8, [](int, int) { return 0u; })), true},
      {"compressed", file(with(16, 1, 4)), false},
      {"an empty file", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = c.bytes;
    if (std::string(c.name) == "300 colours") {
      le::put32(bytes.data(), 14 + 32, 300);
      EXPECT_FALSE(CheckPackedBitmap(bytes.data() + 14, bytes.size() - 14));
      continue;
    }
    WriteFile(dir.path() / "b.bmp", bytes);
    CDib d;
    EXPECT_EQ(d.LoadBitmapFile(dir / "b.bmp"), c.ok);
    EXPECT_EQ(d.GetBits() != nullptr, c.ok);
  }
  // A block from a module shorter than its header says fails the preview.
  COrleskPreviewDIB dib(0.1, 600);
  auto shortBlock = Packed(100, 100, 24, [](int, int) { return 0u; });
  shortBlock.resize(shortBlock.size() - 1);
  dib.SetPacked(shortBlock);
  EXPECT_FALSE(dib.SavePreview(dir / "p.bmp", false));
  // Too small to keep anything after the trim.
  dib.SetPacked(Packed(30, 30, 24, [](int, int) { return 0u; }));
  EXPECT_FALSE(dib.FitPreview());
  EXPECT_EQ(AllocPreviewBuffer(16, nullptr), nullptr);
  COrleskPreviewDIB target(0.1, 600);
  EXPECT_NE(AllocPreviewBuffer(16, &target), nullptr);
  EXPECT_EQ(target.Packed().size(), 16u);
}

// ImageMagick reads the preview file: 8-bit grey or 24-bit, its size.
TEST(Preview, ImageMagickReadsThePreview) {
  if (std::system("identify -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
  ScratchFolder dir;
  for (bool grey : {false, true}) {
    COrleskPreviewDIB dib(0.1, 600);
    dib.SetPacked(Packed(252, 300, 32, [](int x, int) { return uint32_t(x < 126 ? RGB(200, 10, 10) : RGB(0, 0, 0)); }));
    ASSERT_TRUE(dib.SavePreview(dir / "p.bmp", grey));
    const std::string cmd = "identify -format '%w %h %[bit-depth] %r' '" + (dir / "p.bmp") + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[128] = {};
    const size_t n = fread(line, 1, sizeof line - 1, p);
    pclose(p);
    const std::string out(line, n);
    EXPECT_EQ(out.substr(0, 8), "176 216 ") << out;
    EXPECT_NE(out.find(grey ? "PseudoClass Gray" : "DirectClass sRGB"), std::string::npos) << out;
  }
}

}  // namespace
}  // namespace zv::arr
