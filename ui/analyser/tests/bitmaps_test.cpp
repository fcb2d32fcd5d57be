// Bitmap conversions and BMP images, the BMP files checked with ImageMagick.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/endian.h"
#include "ui/analyser/bitmaps.h"

namespace zv::analyser {
namespace {

// The shell exits with 0 only when both programs are found, so a machine lacking either one skips
// the ImageMagick test rather than failing it.
bool HaveImageMagick() { return std::system("command -v identify >/dev/null 2>&1 && command -v compare >/dev/null 2>&1") == 0; }

// Uses ZV_ROOT when it is set and the system's temporary directory otherwise. The directory is
// created on demand, an existing one is accepted, and the files written there stay after the run.
std::filesystem::path BmpWorkDir() {
  const char* root = std::getenv("ZV_ROOT");
  auto d = std::filesystem::path(root ? root : std::filesystem::temp_directory_path().string()) / "analyser-bmp";
  std::filesystem::create_directories(d);
  return d;
}

// The temporary stream closes at the end of the statement, so the data is on file before a later
// command reads it. Truncating drops any longer content left by an earlier run.
void WriteBytes(const std::filesystem::path& p, const void* data, size_t n) {
  std::ofstream(p, std::ios::binary | std::ios::trunc).write(static_cast<const char*>(data), std::streamsize(n));
}

// Both output streams go to one file because compare prints its metric on stderr. A command that
// exits with an error still returns its text; only a negative result from system gives an empty
// string. Each call overwrites shell.txt.
std::string ShellOut(const std::string& command) {
  const auto out = BmpWorkDir() / "shell.txt";
  if (std::system((command + " >'" + out.string() + "' 2>&1").c_str()) < 0) return "";
  std::ifstream f(out);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(BitmapConv, BmpHeads) {
  Bytes bmp;
  size_t size = 0;
  uint8_t palette[1024] = {};
  ASSERT_EQ(BuildBmpFile(3, 5, 8, nullptr, &size, palette, bmp), 1);
  // The head alone: 14 + 40 bytes of headers and 256 palette entries of 4 bytes. With null pixels
  // the image bytes are left out here but still counted in the file size field at offset 2.
  EXPECT_EQ(size, 1078u);
  EXPECT_EQ(le::get32(bmp.data(), 10), 1078u);
  EXPECT_EQ(le::get32(bmp.data(), 34), 20u);  // width 3: rows of 4 bytes
  EXPECT_EQ(le::get32(bmp.data(), 2), 1078u + 20);
  // A negative height marks the rows as stored top to bottom.
  EXPECT_EQ(le::geti32(bmp.data(), 22), -5);
  EXPECT_EQ(le::get32(bmp.data(), 46), 256u);
  const std::vector<uint8_t> pixels(4 * 7 * 2, 0x55);
  ASSERT_EQ(BuildBmpFile(7, 2, 32, pixels.data(), &size, nullptr, bmp), 1);
  // With pixels given, the size covers them too: 7 x 2 x 4 = 56 bytes after the 54 of the headers,
  // with no palette at 32 bits.
  EXPECT_EQ(size, 54u + 56);
  EXPECT_EQ(le::get32(bmp.data(), 10), 54u);
  EXPECT_EQ(le::get32(bmp.data(), 46), 0u);
  EXPECT_EQ(le::get16(bmp.data(), 28), 32);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(le::get32(bmp.data(), 14), 40u);
  EXPECT_EQ(le::get16(bmp.data(), 26), 1);
  ASSERT_EQ(BuildBmpFile(9, 1, 1, nullptr, &size, palette, bmp), 1);
  // One bit a pixel needs two palette entries, 8 bytes. The 9 pixels take 2 bytes, padded to a row
  // of 4.
  EXPECT_EQ(size, 54u + 8);
  EXPECT_EQ(le::get32(bmp.data(), 34), 4u);
  EXPECT_EQ(BuildBmpFile(1, 1, 7, nullptr, &size, palette, bmp), 0);
  EXPECT_EQ(BuildBmpFile(-1, 1, 8, nullptr, &size, palette, bmp), 0);
}

TEST(BitmapConv, PixelFormats) {
  const std::vector<uint8_t> src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  // Each case reads from the start of the same 16 bytes. With pad set, each row is filled up to 4
  // bytes; without it the rows follow each other and only the total is filled up, so 3 x 2 at
  // format 8 gives 6 bytes and then two zeros.
  struct Case {
    int format;
    int32_t width, rows;
    bool pad;
    std::vector<uint8_t> out;
  } cases[] = {
      {32, 2, 1, false, {2, 3, 4, 1, 6, 7, 8, 5}},
      {25, 2, 1, false, {1, 2, 3, 0, 4, 5, 6, 0}},
      {26, 2, 1, false, {3, 2, 1, 0, 6, 5, 4, 0}},
      {34, 1, 2, false, {3, 2, 1, 0, 7, 6, 5, 0}},
      {34, 3, 1, false, {3, 2, 1, 7, 6, 5, 11, 10, 9, 0, 0, 0}},
      {10, 2, 2, false, {1, 1, 1, 0, 2, 2, 2, 0, 5, 5, 5, 0, 6, 6, 6, 0}},  // source rows of 4 bytes
      {8, 3, 2, false, {1, 2, 3, 4, 5, 6, 0, 0}},
      {8, 3, 2, true, {1, 2, 3, 0, 4, 5, 6, 0}},
      {9, 4, 1, true, {1, 2, 3, 4}},
      {1, 9, 2, true, {1, 2, 0, 0, 3, 4, 0, 0}},
      {16, 1, 3, false, {1, 2, 3, 4, 5, 6, 0, 0}},
      {24, 1, 2, true, {1, 2, 3, 0, 4, 5, 6, 0}},
      {33, 1, 2, false, {1, 2, 3, 4, 5, 6, 7, 8}},
      {8, 0, 5, false, {}},
  };
  for (const auto& c : cases) {
    Bytes out;
    // Starts at a value no case expects, so the zero-width case shows that 0 is really written.
    size_t size = 99;
    ASSERT_EQ(ConvertPixels(c.width, c.rows, c.format, src.data(), src.size(), &size, out, c.pad), 1) << c.format;
    EXPECT_EQ(out, c.out) << "format " << c.format << " width " << c.width;
    EXPECT_EQ(size, c.out.size());
  }
  Bytes out;
  for (int format : {0, 2, 4, 11, 31, 35}) EXPECT_EQ(ConvertPixels(1, 1, format, src.data(), src.size(), nullptr, out, false), 0);
  // A source that cannot hold the rows is refused.
  EXPECT_EQ(ConvertPixels(5, 1, 32, src.data(), src.size(), nullptr, out, false), 0);
  // Format 10 reads source rows of 4 bytes here, so two rows need 8 and 7 are refused.
  EXPECT_EQ(ConvertPixels(4, 2, 10, src.data(), 7, nullptr, out, false), 0);
  // The pixel count is 2^60, which would wrap to 0 in 32 bits and then seem to fit the source.
  EXPECT_EQ(ConvertPixels(1 << 30, 1 << 30, 33, src.data(), src.size(), nullptr, out, false), 0);
}

TEST(BitmapConv, Reduction) {
  // 5 x 5, pixel (x, y) has blue x + 10 y, green 2 x, red 100.
  std::vector<uint8_t> src(5 * 5 * 4);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x) {
      uint8_t* p = &src[(y * 5 + x) * 4];
      p[0] = static_cast<uint8_t>(x + 10 * y);
      p[1] = static_cast<uint8_t>(2 * x);
      p[2] = 100;
      // A nonzero fourth byte, so that the zeros expected in the output cannot be copies of it.
      p[3] = 9;
    }
  Bytes out;
  size_t size = 0;
  int32_t w = 5, h = 5;
  ASSERT_EQ(ReduceBitmap(2, src.data(), src.size(), 32, w, h, &size, out), 1);
  // Sizes round up: 5 by 2 leaves a last block one pixel wide, averaged over the pixels it really
  // has.
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 3);
  EXPECT_EQ(size, 36u);
  // Block (0, 0): blue (0 + 1 + 10 + 11) / 4 = 5.5 -> 6; green 1 + 0.5 -> 1.
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>{6, 1, 100, 0}));
  // The corner is the single pixel (4, 4).
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 32, out.end()), (std::vector<uint8_t>{44, 8, 100, 0}));
  // Right edge block (4, 0..1): blue (4 + 14) / 2 = 9.
  EXPECT_EQ(out[8], 9);
  // Width and height are replaced by the reduced ones, so they are set again before the next call.
  // A negative height keeps its sign.
  w = 5;
  h = -5;
  ASSERT_EQ(ReduceBitmap(2, src.data(), src.size(), 32, w, h, &size, out), 1);
  EXPECT_EQ(h, -3);
  EXPECT_EQ(ReduceBitmap(2, src.data(), src.size(), 24, w, h, &size, out), 0);
  w = 6;
  h = 5;
  EXPECT_EQ(ReduceBitmap(2, src.data(), src.size(), 32, w, h, &size, out), 0);  // more than the source holds

  // 8 bits: 5 x 3 rows of 8 bytes, by 2 -> 3 x 2, rows padded to 4.
  std::vector<uint8_t> grey(8 * 3, 0xEE);
  // Only the 5 pixels of each row are set; the 3 bytes after them stay 0xEE and would raise the
  // right edge averages if they were read.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) grey[y * 8 + x] = static_cast<uint8_t>(10 * x + y);
  w = 5;
  h = 3;
  ASSERT_EQ(ReduceBitmap(2, grey.data(), grey.size(), 8, w, h, &size, out), 1);
  EXPECT_EQ(w, 3);
  EXPECT_EQ(h, 2);
  // (0 + 10 + 1 + 11) / 4 = 5.5 -> 6; (20 + 30 + 21 + 31) / 4 = 25.5 -> 26; (40 + 41) / 2 = 40.5 -> 41;
  // last row: (2 + 12) / 2 = 7, (22 + 32) / 2 = 27, 42.
  EXPECT_EQ(out, (Bytes{6, 26, 41, 0, 7, 27, 42, 0}));
  EXPECT_EQ(ReduceBitmap(0, grey.data(), grey.size(), 8, w, h, &size, out), 0);
}

// The arguments are blue, green, red. The results fit weights of 0.11, 0.59 and 0.30 with the
// fraction dropped: green gives 150.45, so 150.
TEST(BitmapConv, GreyValues) {
  EXPECT_EQ(Grey8(255, 255, 255), 255);
  EXPECT_EQ(Grey8(0, 0, 255), 76);  // red: 76.5 truncated
  EXPECT_EQ(Grey8(255, 0, 0), 28);  // blue: 28.05
  EXPECT_EQ(Grey8(0, 255, 0), 150);
  EXPECT_EQ(Grey8(0, 0, 0), 0);
  std::vector<uint8_t> px = {255, 255, 255, 1, 0, 0, 255, 1, 255, 0, 0, 1, 0, 0, 0, 1, 0, 0, 255, 1, 255, 255, 255, 1};
  Bytes out;
  int32_t rowLength = 0;
  ASSERT_EQ(ToGrey8(3, 2, px.data(), out, &rowLength, false), 1);
  EXPECT_EQ(rowLength, 4);
  EXPECT_EQ(out, (Bytes{255, 76, 28, 0xFF, 0, 76, 255, 0xFF}));
  // Without a row length pointer the rows come out packed, 3 bytes each; with one they are filled
  // up to 4 with 0xFF.
  ASSERT_EQ(ToGrey8(3, 2, px.data(), out, nullptr, false), 1);
  EXPECT_EQ(out, (Bytes{255, 76, 28, 0, 76, 255}));
  // In place the grey rows overwrite the pixels from the start.
  ASSERT_EQ(ToGrey8(3, 2, px.data(), out, &rowLength, true), 1);
  EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 8), (std::vector<uint8_t>{255, 76, 28, 0xFF, 0, 76, 255, 0xFF}));
}

TEST(BitmapConv, QuarterTurns) {
  // One column, two rows: top pixel set, bottom clear.
  const uint8_t column[2] = {0x80, 0x00};
  // The turned image is 2 x 1, and its row takes 4 bytes.
  uint8_t dst[4] = {};
  ASSERT_EQ(RotateBitmap1Clockwise(1, 2, column, dst), 1);
  EXPECT_EQ(dst[0], 0x40);  // the bottom source pixel first
  uint8_t dst2[4] = {};
  ASSERT_EQ(RotateBitmap1Anticlockwise(1, 2, column, dst2), 1);
  EXPECT_EQ(dst2[0], 0x80);

  // 10 x 3, rows of 2 bytes; every pixel checked against the rule.
  const int w = 10, h = 3;
  const uint8_t src[6] = {0xA5, 0x40, 0x3C, 0x80, 0xF0, 0xC0};
  // The leftmost pixel is the highest bit of a byte, in the source and in the result.
  auto bit = [&](int x, int y) { return (src[y * 2 + x / 8] >> (7 - x % 8)) & 1; };
  std::vector<uint8_t> cw(w * 4), acw(w * 4);
  ASSERT_EQ(RotateBitmap1Clockwise(w, h, src, cw.data()), 1);
  ASSERT_EQ(RotateBitmap1Anticlockwise(w, h, src, acw.data()), 1);
  auto dbit = [](const std::vector<uint8_t>& d, int col, int row) { return (d[row * 4 + col / 8] >> (7 - col % 8)) & 1; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The top right pixel (9, 0) lands at column 2 of row 9 when turned clockwise, and at column
      // 0 of row 0 the other way.
      EXPECT_EQ(dbit(cw, h - 1 - y, x), bit(x, y)) << x << "," << y;
      EXPECT_EQ(dbit(acw, y, w - 1 - x), bit(x, y)) << x << "," << y;
    }
  // Nothing beyond the h pixels of a row is set.
  for (int row = 0; row < w; ++row) {
    // Three pixels use the top three bits, so the mask covers the five below them.
    EXPECT_EQ(cw[row * 4] & 0x1F, 0);
    EXPECT_EQ(cw[row * 4 + 1] | cw[row * 4 + 2] | cw[row * 4 + 3], 0);
  }
}

TEST(BitmapConv, BmpFilesReadByImageMagick) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed";
  const auto dir = BmpWorkDir();
  // 32 bits a pixel, 5 x 3, the fourth byte 1 (the raster's attribute byte).
  const int w = 5, h = 3;
  std::vector<uint8_t> px(w * h * 4), rgb;
  for (int i = 0; i < w * h; ++i) {
    px[i * 4] = static_cast<uint8_t>(i * 17);      // blue
    px[i * 4 + 1] = static_cast<uint8_t>(255 - i * 9);  // green
    px[i * 4 + 2] = static_cast<uint8_t>(i * 5 + 3);    // red
    px[i * 4 + 3] = 1;
    // The raw file holds red, green, blue without the fourth byte, the layout that convert reads
    // as rgb at depth 8.
    rgb.insert(rgb.end(), {px[i * 4 + 2], px[i * 4 + 1], px[i * 4]});
  }
  Bytes bmp;
  ASSERT_EQ(BuildBmpFile(w, h, 32, px.data(), nullptr, nullptr, bmp), 1);
  WriteBytes(dir / "colour.bmp", bmp.data(), bmp.size());
  WriteBytes(dir / "colour.rgb", rgb.data(), rgb.size());
  // Opens a single quote that each use must close after the file name.
  const std::string d = "'" + dir.string() + "/";
  EXPECT_EQ(ShellOut("identify -format '%m %w %h' " + d + "colour.bmp'"), "BMP3 5 3");
  ShellOut("convert -size 5x3 -depth 8 rgb:" + d + "colour.rgb' " + d + "colour.png'");
  // The AE metric counts differing pixels, so "0" means an exact match. The reference comes from
  // the raw values and not from the BMP writer; alpha is off so that the fourth byte plays no
  // part.
  EXPECT_EQ(ShellOut("compare -alpha off -metric AE " + d + "colour.bmp' " + d + "colour.png' null:"), "0");

  // One bit to grey: 11 x 2, rows of 4 bytes.
  const uint8_t bits[8] = {0xA5, 0xE0, 0, 0, 0x0F, 0x20, 0, 0};
  Bytes head, pixels;
  size_t imageSize = 0;
  ASSERT_EQ(Bitmap1ToGreyBmp(11, 2, bits, sizeof bits, head, &imageSize, pixels), 1);
  EXPECT_EQ(head.size(), 1078u);
  // Rows of 11 grey bytes are padded to 12, times 2 rows.
  EXPECT_EQ(imageSize, 24u);
  std::vector<uint8_t> grey;
  // A set bit is black, 0, and a clear one white, 255. These reference rows are not padded.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 11; ++x) grey.push_back((bits[y * 4 + x / 8] >> (7 - x % 8)) & 1 ? 0 : 255);
  // The head and the pixels come back apart and make a complete file only when joined in this
  // order.
  Bytes file = head;
  file.insert(file.end(), pixels.begin(), pixels.end());
  WriteBytes(dir / "grey.bmp", file.data(), file.size());
  WriteBytes(dir / "grey.raw", grey.data(), grey.size());
  EXPECT_EQ(ShellOut("identify -format '%m %w %h' " + d + "grey.bmp'"), "BMP3 11 2");
  ShellOut("convert -size 11x2 -depth 8 gray:" + d + "grey.raw' " + d + "grey.png'");
  EXPECT_EQ(ShellOut("compare -alpha off -metric AE " + d + "grey.bmp' " + d + "grey.png' null:"), "0");
}

}  // namespace
}  // namespace zv::analyser
