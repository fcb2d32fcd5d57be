// Bitmaps of image records: the head checks, the run-length decoders against
// ImageMagick's decoding of the same bytes wrapped as BMP files, the mended
// bounds of the decoders, and row extraction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/image/dib.h"

namespace {

using namespace zv::out;

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

std::string Fixture(const std::string& name) {
  const char* src = std::getenv("ZV_SOURCE_DIR");
  return std::string(src ? src : ".") + "/output/tests/fixtures/rle/" + name;
}

uint32_t U32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// A binary PPM (P6, maxval 255) as RGB bytes.
std::vector<uint8_t> ReadPpm(const std::string& path, int& w, int& h) {
  const std::vector<uint8_t> f = ReadFile(path);
  std::string text(f.begin(), f.end());
  size_t at = 0;
  auto token = [&]() {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    const size_t from = at;
    while (at < text.size() && !std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    return text.substr(from, at - from);
  };
  if (token() != "P6") return {};
  w = std::stoi(token());
  h = std::stoi(token());
  token();
  ++at;
  return {f.begin() + static_cast<long>(at), f.end()};
}

// The RLE data of a BMP file decoded by our decoder, mapped through the file's
// palette to RGB rows, top row first.
std::vector<uint8_t> DecodeBmp(const std::vector<uint8_t>& file, int& w, int& h) {
  const uint32_t offset = U32(&file[10]);
  w = static_cast<int>(U32(&file[18]));
  h = static_cast<int>(U32(&file[22]));
  const uint16_t bits = file[28] | file[29] << 8;
  const uint32_t sizeImage = U32(&file[34]);
  uint32_t colours = U32(&file[46]);
  if (colours == 0) colours = 1u << bits;
  const uint8_t* palette = &file[54];
  DibHead head;
  head.format = bits == 8 ? kDibEightBit : kDibFourBit;
  head.compression = bits == 8 ? kDibRle8 : kDibRle4;
  head.width = w;
  head.height = h;
  head.rowBytes = (static_cast<uint32_t>(w) * bits + 31) / 32 * 4;
  head.dataBytes = sizeImage;
  std::vector<uint8_t> block(head.rowBytes * h);
  const bool ok = bits == 8 ? DecodeRle8(head, &file[offset], file.size() - offset, block.data(), block.size())
                            : DecodeRle4(head, &file[offset], file.size() - offset, block.data(), block.size());
  EXPECT_TRUE(ok);
  std::vector<uint8_t> rgb;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint8_t* row = &block[head.rowBytes * y];
      const uint32_t index = bits == 8 ? row[x] : ((x & 1) ? row[x / 2] & 15 : row[x / 2] >> 4);
      EXPECT_LT(index, colours);
      const uint8_t* e = palette + 4 * index;
      rgb.insert(rgb.end(), {e[2], e[1], e[0]});
    }
  return rgb;
}

TEST(DibRle, DecodingEqualsImageMagicksOfTheSameBmp) {
  for (const char* name : {"im_rle8", "rle8_hand", "rle4_hand", "rle4_first_line"}) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bmp = ReadFile(Fixture(std::string(name) + ".bmp"));
    ASSERT_GT(bmp.size(), 54u);
    int w = 0, h = 0, pw = 0, ph = 0;
    const std::vector<uint8_t> ours = DecodeBmp(bmp, w, h);
    const std::vector<uint8_t> magick = ReadPpm(Fixture(std::string(name) + ".ppm"), pw, ph);
    ASSERT_EQ(pw, w);
    ASSERT_EQ(ph, h);
    EXPECT_EQ(ours, magick);
  }
}

DibHead Head(int32_t w, int32_t h, uint32_t rowBytes, uint32_t dataBytes = 0) {
  DibHead head;
  head.width = w;
  head.height = h;
  head.rowBytes = rowBytes;
  head.dataBytes = dataBytes;
  return head;
}

TEST(DibRle, FirstEncodedLineLandsOnTheBottomRow) {
  // Four-bit: a run of 5 alternating 0xA and 0x3, then end of bitmap.
  const uint8_t data[] = {5, 0xA3, 0, 1};
  const DibHead head = Head(6, 3, 4);
  std::vector<uint8_t> block(12, 0xEE);
  ASSERT_TRUE(DecodeRle4(head, data, sizeof data, block.data(), block.size()));
  const std::vector<uint8_t> expect = {0, 0, 0, 0, 0, 0, 0, 0, 0xA3, 0xA3, 0xA0, 0};
  EXPECT_EQ(block, expect);
}

TEST(DibRle, BoundsOfBadData) {
  // Every case decodes into a block with a guard zone after it.
  struct Case {
    const char* name;
    bool four;
    DibHead head;
    std::vector<uint8_t> data;
    bool accepted;
    std::vector<uint8_t> expect;  // the block when accepted
  };
  const Case cases[] = {
      // Moves far past the block are taken, then nothing more is written.
      {"move past the block", false, Head(4, 2, 4), {2, 7, 0, 2, 200, 200, 4, 9, 0, 0, 3, 5}, true,
       {0, 0, 0, 0, 7, 7, 0, 0}},
      {"move past the width", false, Head(4, 2, 4), {0, 2, 250, 0, 4, 9, 0, 0, 1, 6}, true,
       {6, 0, 0, 0, 0, 0, 0, 0}},
      // Runs and literals right of the width are dropped, not wrapped.
      {"run past the width", false, Head(4, 2, 4), {9, 3, 0, 0, 0, 5, 1, 2, 3, 4, 5, 0}, true,
       {1, 2, 3, 4, 3, 3, 3, 3}},
      {"four-bit run past the width", true, Head(3, 1, 4), {255, 0x12}, true, {0x12, 0x10, 0, 0}},
      // Size 0 in the head: bounded by the bytes that came with the record.
      {"size 0 without an end", false, Head(4, 2, 4), {4, 1}, true, {0, 0, 0, 0, 1, 1, 1, 1}},
      // The head's size limits the data even when more bytes follow.
      {"size of 2", false, Head(4, 2, 4, 2), {4, 1, 4, 2}, true, {0, 0, 0, 0, 1, 1, 1, 1}},
      // A literal cut by the end of the data.
      {"cut literal", false, Head(4, 1, 4), {0, 4, 8, 9}, true, {8, 9, 0, 0}},
      {"cut move", false, Head(4, 1, 4), {1, 6, 0, 2, 1}, true, {6, 0, 0, 0}},
      // Row bytes below the packed width: refused, nothing written.
      {"short row bytes", false, Head(5, 2, 4), {5, 1, 0, 1}, false, {}},
      {"four-bit short row bytes", true, Head(9, 1, 4), {9, 0x11, 0, 1}, false, {}},
      {"negative height", false, Head(4, -2, 4), {4, 1}, false, {}},
      {"zero width", false, Head(0, 2, 4), {4, 1}, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t bytes = c.accepted ? c.expect.size() : 16;
    std::vector<uint8_t> block(bytes + 16, 0xEE);
    const bool ok = c.four ? DecodeRle4(c.head, c.data.data(), c.data.size(), block.data(), bytes)
                           : DecodeRle8(c.head, c.data.data(), c.data.size(), block.data(), bytes);
    EXPECT_EQ(ok, c.accepted);
    for (size_t i = bytes; i < block.size(); ++i) ASSERT_EQ(block[i], 0xEE) << "written past the block at " << i;
    if (c.accepted) {
      EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + bytes), c.expect);
    }
  }
  // A block smaller than row bytes x height is refused.
  std::vector<uint8_t> small(7);
  const uint8_t data[] = {4, 1};
  EXPECT_FALSE(DecodeRle8(Head(4, 2, 4), data, 2, small.data(), small.size()));
}

std::vector<uint8_t> Bitmap(uint16_t format, int16_t compression, int32_t w, int32_t h, uint32_t rowBytes,
                            uint32_t paletteBytes, uint32_t dataBytes, size_t extra) {
  std::vector<uint8_t> b(kDibHeadSize + paletteBytes + extra, 0);
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  b[0] = static_cast<uint8_t>(format);
  b[2] = static_cast<uint8_t>(compression);
  b[3] = static_cast<uint8_t>(static_cast<uint16_t>(compression) >> 8);
  put32(4, static_cast<uint32_t>(w));
  put32(8, static_cast<uint32_t>(h));
  put32(12, rowBytes);
  put32(16, paletteBytes);
  put32(20, dataBytes);
  return b;
}

// A bitmap whose head declares `paletteBytes` but comes with 8 bytes after it.
std::vector<uint8_t> WithPaletteSize(uint32_t paletteBytes) {
  std::vector<uint8_t> b = Bitmap(2, 0, 2, 1, 4, 0, 0, 8);
  for (int i = 0; i < 4; ++i) b[16 + i] = static_cast<uint8_t>(paletteBytes >> (8 * i));
  return b;
}

TEST(Dib, HeadIsCheckedAgainstItsData) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bitmap;
    bool accepted;
  };
  const Case cases[] = {
      {"grey 4 x 3", Bitmap(3, 0, 4, 3, 4, 0, 0, 12), true},
      {"grey last row only its width", Bitmap(3, 0, 3, 3, 4, 0, 0, 11), true},
      {"grey one byte short", Bitmap(3, 0, 4, 3, 4, 0, 0, 11), false},
      {"negative width", Bitmap(3, 0, -4, 3, 4, 0, 0, 12), false},
      {"negative height", Bitmap(3, 0, 4, -3, 4, 0, 0, 12), false},
      {"huge height", Bitmap(3, 0, 4, 0x40000000, 4, 0, 0, 12), false},
      {"row bytes below the width", Bitmap(6, 0, 4, 1, 11, 0, 0, 12), false},
      {"one-bit 9 pixels in 2 bytes", Bitmap(0, 0, 9, 2, 2, 8, 0, 4), true},
      {"palette past the data", WithPaletteSize(0xFFFFFFF0), false},
      {"unknown format 4", Bitmap(4, 0, 2, 1, 4, 0, 0, 8), false},
      {"RLE8 size inside", Bitmap(2, 1, 4, 4, 4, 16, 6, 6), true},
      {"RLE8 size past the data", Bitmap(2, 1, 4, 4, 4, 16, 7, 6), false},
      {"RLE4 size 0", Bitmap(1, 2, 4, 4, 4, 64, 0, 2), true},
      {"compression 1 on four-bit is plain rows", Bitmap(1, 1, 4, 4, 4, 64, 0, 2), false},
      {"short head", std::vector<uint8_t>(23, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DibView view;
    EXPECT_EQ(ReadDib(c.bitmap.data(), c.bitmap.size(), view), c.accepted);
    if (c.accepted) {
      EXPECT_LE(view.pixels + view.pixelBytes, c.bitmap.data() + c.bitmap.size());
    }
  }
}

TEST(Dib, ExtractRowTakesPixelsFromAnyPosition) {
  // One bit: from x0 = 3 the first pixel is bit 4 (mask 0x10) of byte 0.
  const uint8_t ones[] = {0x10, 0x00, 0xFF};
  uint8_t out[3] = {};
  ExtractRow(ones, out, 1, 3, 1);
  EXPECT_EQ(out[0], 0x80);
  ExtractRow(ones, out, 13, 3, 1);  // bits 3..15: 1, then twelve zeros... then from byte 1
  EXPECT_EQ(out[0], 0x80);
  EXPECT_EQ(out[1], 0x00);
  const uint8_t mix[] = {0b10110011, 0b01011100};
  ExtractRow(mix, out, 10, 5, 1);  // 011 0101 110
  EXPECT_EQ(out[0], 0b01101011);
  EXPECT_EQ(out[1], 0b10000000);
  ExtractRow(mix, out, 8, 8, 1);  // whole bytes copied from byte 1
  EXPECT_EQ(out[0], 0b01011100);
  // Four bits: an odd first pixel pairs nibbles across bytes; odd n keeps
  // only the last byte's high half.
  const uint8_t nib[] = {0x12, 0x34, 0x56};
  uint8_t four[3] = {};
  ExtractRow(nib, four, 3, 1, 4);
  EXPECT_EQ(four[0], 0x23);
  EXPECT_EQ(four[1], 0x40);
  ExtractRow(nib, four, 4, 1, 4);
  EXPECT_EQ(four[0], 0x23);
  EXPECT_EQ(four[1], 0x45);
  ExtractRow(nib, four, 3, 2, 4);
  EXPECT_EQ(four[0], 0x34);
  EXPECT_EQ(four[1], 0x56);
}

}  // namespace
