// Image records' bitmaps converted into engine images: formats, tables, the
// player differences, the clipped source rectangle and run-length bitmaps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "output/image/image_convert.h"

namespace {

using namespace zv::out;

// A bitmap: head, palette, then rows (or encoded data) as given.
std::vector<uint8_t> Bitmap(uint16_t format, int16_t compression, int32_t w, int32_t h, uint32_t rowBytes,
                            const std::vector<uint8_t>& palette, const std::vector<uint8_t>& data,
                            uint32_t dataBytes = 0) {
  std::vector<uint8_t> b(kDibHeadSize);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = static_cast<uint8_t>(format);
  b[2] = static_cast<uint8_t>(compression);
  put32(4, static_cast<uint32_t>(w));
  put32(8, static_cast<uint32_t>(h));
  put32(12, rowBytes);
  put32(16, static_cast<uint32_t>(palette.size()));
  put32(20, dataBytes);
  b.insert(b.end(), palette.begin(), palette.end());
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

struct Converted {
  ImageResult result;
  EngineImage image;
  std::vector<uint8_t> pixels;
};

Converted Convert(const std::vector<uint8_t>& bitmap, std::vector<int32_t> rect, ImageOptions options = {}) {
  Converted c;
  DibView view;
  if (!ReadDib(bitmap.data(), bitmap.size(), view)) {
    c.result = ImageResult::kRefused;
    return c;
  }
  c.result = ConvertImage(view, rect.data(), options, c.image);
  if (c.image.block) {
    c.pixels.assign(c.image.block, c.image.block + size_t(c.image.rowBytes) * c.image.height);
    std::free(c.image.block);
  }
  return c;
}

TEST(ImageConvert, FormatsAndTables) {
  // Palette entries as bytes 0, 1, 2 = blue, green, red.
  const std::vector<uint8_t> pal2 = {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0};
  {
    // One bit, the rectangle from x0 = 3: the first pixel is bit 4 (0x10).
    const Converted c = Convert(Bitmap(0, 0, 12, 1, 4, pal2, {0x10, 0x00, 0, 0}), {3, 0, 12, 1});
    ASSERT_EQ(c.result, ImageResult::kOk);
    EXPECT_EQ(c.image.format, 1);
    EXPECT_EQ(c.image.tableType, 2);
    EXPECT_EQ(c.image.width, 9);
    EXPECT_EQ(c.image.rowBytes, 2);
    EXPECT_EQ(c.pixels, (std::vector<uint8_t>{0x80, 0x00}));
    EXPECT_EQ(c.image.table[0], 0x102030u);  // bytes 0x30, 0x20, 0x10, 0
    EXPECT_EQ(c.image.table[1], 0x405060u);
  }
  {
    // zvoutw's tables: the palette's byte 2 in all three bytes.
    ImageOptions w;
    w.greyTable = true;
    w.accept24 = false;
    const Converted c = Convert(Bitmap(0, 0, 8, 1, 4, pal2, {0xF0, 0, 0, 0}), {0, 0, 8, 1}, w);
    EXPECT_EQ(c.image.table[0], 0x303030u);
    EXPECT_EQ(c.image.table[1], 0x606060u);
  }
  {
    // Eight bits: a table of 256 of which the two palette entries are filled.
    const Converted c = Convert(Bitmap(2, 0, 3, 2, 4, pal2, {1, 2, 3, 0, 4, 5, 6, 0}), {1, 0, 3, 2});
    ASSERT_EQ(c.result, ImageResult::kOk);
    EXPECT_EQ(c.image.format, 8);
    EXPECT_EQ(c.image.tableType, 256);
    EXPECT_EQ(c.image.table[2], 0u);
    EXPECT_EQ(c.pixels, (std::vector<uint8_t>{2, 3, 5, 6}));
  }
  {
    // Grey on a grey page: no table, format 255.
    ImageOptions grey;
    grey.colourPage = false;
    const Converted c = Convert(Bitmap(3, 0, 4, 1, 4, {}, {9, 8, 7, 6}), {0, 0, 2, 1}, grey);
    EXPECT_EQ(c.image.format, 255);
    EXPECT_EQ(c.image.tableType, 0);
    EXPECT_EQ(c.pixels, (std::vector<uint8_t>{9, 8}));
  }
  {
    // Grey on a colour page (zvoutf's colour pages, every zvoutm page), whose
    // engine refuses grey pixels: four-byte pixels of three equal bytes.
    const Converted c = Convert(Bitmap(3, 0, 4, 1, 4, {}, {9, 8, 7, 6}), {1, 0, 3, 1});
    EXPECT_EQ(c.image.format, 24);
    EXPECT_EQ(c.image.tableType, 0);
    EXPECT_EQ(c.image.rowBytes, 8);
    EXPECT_EQ(c.pixels, (std::vector<uint8_t>{8, 8, 8, 0, 7, 7, 7, 0}));
  }
}

TEST(ImageConvert, TwentyFourBitPixelsByPlayer) {
  const std::vector<uint8_t> rows = {1, 2, 3, 4, 5, 6, 0, 0};
  struct Case {
    const char* name;
    uint16_t format;
    ImageOptions options;
    ImageResult result;
    uint8_t engineFormat;
    std::vector<uint8_t> pixels;
  };
  ImageOptions colourF, greyF, w, greyM;
  greyF.colourPage = false;
  w.accept24 = false;
  w.greyTable = true;
  greyM.colourPage = false;
  greyM.always24Colour = true;
  const Case cases[] = {
      {"format 5 on a colour page: swapped", 5, colourF, ImageResult::kOk, 24, {3, 2, 1, 0, 6, 5, 4, 0}},
      {"format 6 on a colour page: kept", 6, colourF, ImageResult::kOk, 24, {1, 2, 3, 0, 4, 5, 6, 0}},
      {"format 5 on a grey page: first byte", 5, greyF, ImageResult::kOk, 255, {1, 4}},
      {"format 5 refused by zvoutw", 5, w, ImageResult::kRefused, 0, {}},
      {"format 6 on zvoutm's grey page: colour", 6, greyM, ImageResult::kOk, 24, {1, 2, 3, 0, 4, 5, 6, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted r = Convert(Bitmap(c.format, 0, 2, 1, 8, {}, rows), {0, 0, 2, 1}, c.options);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.image.format, c.engineFormat);
    EXPECT_EQ(r.pixels, c.pixels);
  }
}

TEST(ImageConvert, BadRecordsAreRefusedOrClipped) {
  const std::vector<uint8_t> grey = {1, 2, 3, 4, 5, 6, 7, 8};  // 4 x 2
  struct Case {
    const char* name;
    std::vector<uint8_t> bitmap;
    std::vector<int32_t> rect;
    ImageResult result;
    std::vector<uint8_t> pixels;
  };
  const Case cases[] = {
      {"rectangle past the bitmap: clipped", Bitmap(3, 0, 4, 2, 4, {}, grey), {2, 1, 400, 900}, ImageResult::kOk,
       {7, 8}},
      {"negative corner: clipped", Bitmap(3, 0, 4, 2, 4, {}, grey), {-5, -5, 1, 1}, ImageResult::kOk, {1}},
      {"rectangle wholly outside", Bitmap(3, 0, 4, 2, 4, {}, grey), {4, 0, 8, 2}, ImageResult::kEmpty, {}},
      {"x1 = x0", Bitmap(3, 0, 4, 2, 4, {}, grey), {1, 0, 1, 2}, ImageResult::kEmpty, {}},
      {"negative width in the head", Bitmap(3, 0, -4, 2, 4, {}, grey), {0, 0, 4, 2}, ImageResult::kRefused, {}},
      {"negative height in the head", Bitmap(3, 0, 4, -2, 4, {}, grey), {0, 0, 4, 2}, ImageResult::kRefused, {}},
      {"height past the data", Bitmap(3, 0, 4, 3, 4, {}, grey), {0, 0, 4, 2}, ImageResult::kRefused, {}},
      {"short row bytes", Bitmap(3, 0, 4, 2, 3, {}, grey), {0, 0, 4, 2}, ImageResult::kRefused, {}},
      {"format 7 is for patterns only", Bitmap(7, 0, 2, 1, 8, {}, grey), {0, 0, 2, 1}, ImageResult::kRefused, {}},
      {"format 4 unknown", Bitmap(4, 0, 2, 1, 8, {}, grey), {0, 0, 2, 1}, ImageResult::kRefused, {}},
      // RLE with a size of 0: bounded by the bytes that came with it.
      {"RLE8 size 0", Bitmap(2, 1, 4, 2, 4, {}, {4, 9}), {0, 0, 4, 2}, ImageResult::kOk,
       {0, 0, 0, 0, 9, 9, 9, 9}},
      {"RLE8 move past the block", Bitmap(2, 1, 4, 2, 4, {}, {1, 3, 0, 2, 255, 255, 4, 4, 0, 1}), {0, 0, 4, 2},
       ImageResult::kOk, {0, 0, 0, 0, 3, 0, 0, 0}},
      {"RLE8 short row bytes", Bitmap(2, 1, 5, 2, 4, {}, {4, 9}), {0, 0, 4, 2}, ImageResult::kRefused, {}},
  };
  ImageOptions greyPage;
  greyPage.colourPage = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Converted r = Convert(c.bitmap, c.rect, greyPage);
    EXPECT_EQ(r.result, c.result);
    EXPECT_EQ(r.pixels, c.pixels);
  }
}

TEST(ImageConvert, FourBitRleFirstLineOnTheBottomRow) {
  // 6 x 3, four bits: the first encoded line (a single run) is the last row.
  const std::vector<uint8_t> pal(64, 0);
  const Converted c = Convert(Bitmap(1, 2, 6, 3, 4, pal, {6, 0x5A, 0, 1}), {0, 0, 6, 3});
  ASSERT_EQ(c.result, ImageResult::kOk);
  EXPECT_EQ(c.image.format, 4);
  EXPECT_EQ(c.image.rowBytes, 3);
  EXPECT_EQ(c.pixels, (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0x5A, 0x5A, 0x5A}));
  // From an odd pixel: nibbles paired across bytes.
  const Converted odd = Convert(Bitmap(1, 2, 6, 3, 4, pal, {6, 0x5A, 0, 1}), {1, 2, 4, 3});
  EXPECT_EQ(odd.pixels, (std::vector<uint8_t>{0xA5, 0xA0}));
}

}  // namespace
