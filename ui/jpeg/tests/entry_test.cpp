// DecodeJpeg: the block layout, the refusals (null and size 0), the output
// budget, a line failing mid-image, and two calls on two threads at once.
#include <gtest/gtest.h>

#include <thread>

#include "platform/base/memory.h"
#include "ui/jpeg/decodejpeg.h"
#include "ui/jpeg/tests/imgtest.h"

namespace zvimg {
namespace {

using test::Bytes;

// An RLF grey image, 8-bit samples, raw lines, with `lines` lines of data.
Bytes RlfGrey(uint32_t w, uint32_t h, uint32_t lines, int bits = 8) {
  // The header takes 16 bytes, with big-endian sizes. `h` and `lines` are independent, so a caller
  // can announce more lines than the data holds.
  Bytes b = {'R', 'L', 'F', 0};
  test::Be32(b, w);
  test::Be32(b, h);
  b.push_back(2);
  b.push_back(uint8_t(bits));
  b.push_back(1);
  b.push_back(0);
  // Rounded up to whole bytes: 9 one-bit samples take 2 bytes, 11,000 take 1,375.
  const size_t lineBytes = (size_t(w) * bits + 7) / 8;
  for (uint32_t y = 0; y < lines; ++y)
    for (size_t x = 0; x < lineBytes; ++x) b.push_back(uint8_t(x + y * 3));
  return b;
}

// Owns the decoded block and frees it with GlobalFree, so it must not be copied. The outputs start
// at -1, which lets a test tell a written 0 from an untouched variable.
struct Block {
  uint8_t* p = nullptr;
  int32_t size = -1, w = -1, h = -1;
  explicit Block(const Bytes& b) { p = static_cast<uint8_t*>(DecodeJpegEx(b.data(), int32_t(b.size()), &size, &w, &h)); }
  ~Block() {
    if (p) GlobalFree(p);
  }
};

TEST(ImgEntry, StrideAndSize) {
  auto one = test::Pattern(1, 1);
  Block b1(test::Bmp24(one));
  ASSERT_NE(b1.p, nullptr);
  EXPECT_EQ(b1.size, 4);
  EXPECT_EQ(b1.w, 1);
  EXPECT_EQ(b1.h, 1);
  // Bmp24 stores blue first and the bottom line first; comparing with the picture itself checks
  // that the block comes out as R, G, B with the top row first.
  EXPECT_EQ(0, std::memcmp(b1.p, one.at(0, 0), 3));
  EXPECT_EQ(b1.p[3], 0);

  auto five = test::Pattern(5, 3);
  Block b5(test::Bmp24(five));
  ASSERT_NE(b5.p, nullptr);
  // 5 pixels take 15 bytes, padded to a stride of 16.
  EXPECT_EQ(b5.size, 16 * 3);
  for (int y = 0; y < 3; ++y) {
    EXPECT_EQ(0, std::memcmp(b5.p + 16 * y, five.at(0, y), 15)) << y;
    EXPECT_EQ(b5.p[16 * y + 15], 0) << y;
  }
  int32_t size = -1;
  auto* p = static_cast<uint8_t*>(DecodeJpeg(test::Bmp24(five).data(), int32_t(test::Bmp24(five).size()), &size));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(size, 48);
  GlobalFree(p);
}

TEST(ImgEntry, RefusalsGiveNullAndSizeZero) {
  Bytes rle8 = test::BmpFile(4, 4, 8, Bytes(16), 1, {}, Bytes(1024));
  Bytes bmpWidth0 = test::BmpFile(0, 4, 24, Bytes(16));
  Bytes bmpHeight0 = test::BmpFile(4, 0, 24, Bytes());
  Bytes rlfHeight0 = RlfGrey(4, 0, 0);
  // SOI followed by a progressive frame header (SOF2) for one 8 x 8 component.
  Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xC2, 0, 11, 8, 0, 8, 0, 8, 1, 1, 0x11, 0};
  Bytes tiff = {'I', 'I', 0x2A, 0, 8, 0, 0, 0, 0, 0};
  // The row buffer of a 10,000-pixel-wide BMP does not fit the pool: set-up fails.
  Bytes wide = test::BmpFile(10000, 1, 24, Bytes(30000));
  // 11,000 x 65,535 grey: the size overflows 32 bits; 11,000 x 10,000 passes
  // 32 bits but not the output budget.
  Bytes huge = RlfGrey(11000, 65535, 1, 1);
  // At 33,000 bytes a row this is 330,000,000 bytes, which fits int32_t; 65,535 rows give
  // 2,162,655,000, above the limit of 2,147,483,647. One data line is enough, because missing
  // lines alone would still give a block.
  Bytes big = RlfGrey(11000, 10000, 1, 1);
  struct Case {
    const char* name;
    Bytes bytes;
  } cases[] = {
      {"no image", Bytes{'h', 'e', 'l', 'l', 'o', '!'}},
      {"short", Bytes{'B'}},
      {"RLE8", rle8},
      {"width 0", bmpWidth0},
      {"height 0", bmpHeight0},
      {"RLF height 0", rlfHeight0},
      {"JPEG", jpeg},
      {"TIFF", tiff},
      {"set-up fails", wide},
      {"32-bit overflow", huge},
      {"over the budget", big},
  };
  for (const auto& c : cases) {
    Block b(c.bytes);
    EXPECT_EQ(b.p, nullptr) << c.name;
    EXPECT_EQ(b.size, 0) << c.name;
    EXPECT_EQ(b.w, 0) << c.name;
    EXPECT_EQ(b.h, 0) << c.name;
  }
  // `size` goes back to -1 before the next call, so the 0 must come from that call. The last call
  // shows that a null size pointer is refused even for a good image.
  int32_t size = -1;
  Bytes ok = test::Bmp24(test::Pattern(2, 2));
  EXPECT_EQ(DecodeJpeg(ok.data(), 0, &size), nullptr);
  EXPECT_EQ(size, 0);
  size = -1;
  EXPECT_EQ(DecodeJpeg(ok.data(), -5, &size), nullptr);
  EXPECT_EQ(size, 0);
  size = -1;
  EXPECT_EQ(DecodeJpeg(nullptr, 10, &size), nullptr);
  EXPECT_EQ(size, 0);
  EXPECT_EQ(DecodeJpeg(ok.data(), int32_t(ok.size()), nullptr), nullptr);
}

TEST(ImgEntry, LineFailingMidImageLeavesTheRestBlack) {
  Bytes b = RlfGrey(6, 4, 2);  // lines 2 and 3 missing
  Block blk(b);
  ASSERT_NE(blk.p, nullptr);
  // 6 pixels take 18 bytes, padded to 20, so the two lines present fill bytes 0 to 39.
  EXPECT_EQ(blk.size, 4 * 20);
  bool any = false;
  for (int i = 0; i < 40; ++i) any |= blk.p[i] != 0;
  EXPECT_TRUE(any);
  for (int i = 40; i < 80; ++i) EXPECT_EQ(blk.p[i], 0) << i;
}

TEST(ImgEntry, TwoThreadsAtOnce) {
  // The files differ in size, content and line order, so state mixed between the calls would show
  // up as wrong pixels or a wrong size.
  auto pa = test::Pattern(200, 120, 1);
  auto pb = test::Pattern(131, 77, 2);
  Bytes a = test::Bmp24(pa), b = test::Bmp24(pb, true);
  auto check = [](const Bytes& file, const test::Picture& pic, bool* ok) {
    *ok = true;
    const int stride = (pic.w * 3 + 3) / 4 * 4;
    for (int round = 0; round < 20; ++round) {
      Block blk(file);
      if (!blk.p || blk.size != stride * pic.h) {
        *ok = false;
        return;
      }
      for (int y = 0; y < pic.h; ++y)
        if (std::memcmp(blk.p + y * stride, pic.at(0, y), size_t(pic.w) * 3)) *ok = false;
    }
  };
  bool okA = false, okB = false;
  // std::thread copies its arguments, hence std::cref. The files, pictures and flags must outlive
  // the threads, and the flags are read only after the joins.
  std::thread ta(check, std::cref(a), std::cref(pa), &okA);
  std::thread tb(check, std::cref(b), std::cref(pb), &okB);
  ta.join();
  tb.join();
  EXPECT_TRUE(okA);
  EXPECT_TRUE(okB);
}

}  // namespace
}  // namespace zvimg
