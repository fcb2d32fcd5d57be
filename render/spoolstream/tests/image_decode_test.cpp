// Image parts read back through the stream reader and decoded as every
// replayer decodes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/imagecodec/imagecodec.h"
#include "render/spoolstream/image_decode.h"
#include "render/spoolstream/reader.h"
#include "render/spoolstream/writer.h"

namespace zv::spoolstream {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes one image record and reads its part back.
ImagePart RoundTrip(const ImagePartSpec& spec, MemorySink* sink) {
  // The caller owns the sink because the returned part points into its bytes, so the sink has to
  // outlive the use of the part.
  SpoolStreamWriter w(sink);
  const Rect dest{0, 0, spec.width, spec.height};
  const Rect src{0, 0, spec.width, spec.height};
  // Both rectangles take the picture's own size, so a side of 1 << 20 exceeds the 16-bit limit and
  // goes out as the 32-bit image record.
  EXPECT_TRUE(w.Image(0xCCCC, dest, &src, &spec));
  SpoolStreamReader r(sink->bytes);
  SpoolRecord rec;
  EXPECT_EQ(r.Next(&rec), SpoolStreamReader::Step::Record);
  EXPECT_TRUE(rec.problem.empty()) << rec.problem;
  // std::get throws if the record turned out to be of another kind, which ends the test instead of
  // handing back an empty part.
  return std::get<ImageBody>(rec.body).sourcePart;
}

// Runs the encoder over raw rows and returns the coded bytes. The vector is cut to the length the
// encoder reports, so a result of 0 gives an empty vector, which the callers assert against before
// they build a record.
Bytes Compressed(uint32_t code, const Bytes& rows, int32_t w, int32_t h, int32_t bpp) {
  ImageCompressRequest q;
  q.methodCode = code;
  q.width = w;
  q.height = h;
  q.source = {w, -h, bpp, rows.data()};
  // The 256 bytes beyond the raw size leave room for tiny pictures whose coded form may not be
  // smaller than their rows.
  Bytes out(rows.size() + 256), work(GetCompressedSizeBound(code, 0, 0, w, h, q.source));
  q.output = out.data();
  q.capacity = out.size();
  q.work = work.data();
  q.workSize = work.size();
  out.resize(CompressImageRows(q));
  return out;
}

TEST(ImageDecode, GreyMethodsGiveGreyLevelsWhateverTheFormatCodeAndPalette) {
  // An 8-bit image converted to grey keeps format 2 and its grey palette; the
  // palette here is reversed so that a lookup would show.
  const int32_t w = 9, h = 5;
  const size_t stride = ImageRowStride(w, 8);
  Bytes rows(stride * h, 0);
  // Levels run from 0 to 20 * 8 + 7 * 4 = 188, so no byte wraps, and each pixel differs from its
  // right neighbour by 20.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) rows[stride * size_t(y) + size_t(x)] = uint8_t(20 * x + 7 * y);
  Bytes palette;
  // Level 20 looked up here would come out as 235, far outside the tolerance used below.
  for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(255 - i), uint8_t(255 - i), uint8_t(255 - i), 0});
  for (uint16_t method : {10, 11}) {
    const Bytes data = Compressed(uint32_t(method) << 16, rows, w, h, 8);
    ASSERT_FALSE(data.empty());
    MemorySink sink;
    const ImagePart part = RoundTrip({kImage8Bit, method, w, h, int32_t(stride), palette, data}, &sink);
    DecodedImage img;
    std::string why;
    ASSERT_TRUE(DecodeImagePart(part, &img, &why)) << why;
    EXPECT_TRUE(img.grey);
    EXPECT_EQ(img.method, method);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const int g = int(DecodedPixel(img, x, y) & 0xFF);
        const int want = rows[stride * size_t(y) + size_t(x)];
        // Method 10 has to return each level exactly, while method 11 may be off by up to 12, so
        // 188 may come back as anything from 176 to 200.
        if (method == 10) EXPECT_EQ(g, want) << x << "," << y;
        else EXPECT_NEAR(g, want, 12) << x << "," << y;
      }
  }
}

TEST(ImageDecode, MethodFiveRowsHaveOneForBlack) {
  const int32_t w = 40, h = 3;
  const size_t stride = ImageRowStride(w, 1);
  Bytes rows(stride * h, 0xFF);  // white in a black-first palette ...
  // The top bit is the leftmost pixel: 0x0F is 00001111, so pixels 0-3 take palette entry 0 and
  // pixels 4-7 entry 1.
  rows[0] = 0x0F;                // ... but for pixels 0-3 of row 0, which are black
  Bytes palette = {0, 0, 0, 0, 255, 255, 255, 0};
  const Bytes data = Compressed((5u << 16) | kImageInvertFlag, rows, w, h, 1);
  ASSERT_FALSE(data.empty());
  MemorySink sink;
  const ImagePart part = RoundTrip({kImage1Bit, 5, w, h, int32_t(stride), palette, data}, &sink);
  DecodedImage img;
  std::string why;
  ASSERT_TRUE(DecodeImagePart(part, &img, &why)) << why;
  for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(DecodedPixel(img, x, 0), x < 4 ? 0u : 0xFFFFFFu) << x;
  // A pixel in the last row, far from the black ones, shows that the white holds beyond the first
  // byte.
  EXPECT_EQ(DecodedPixel(img, 20, 2), 0xFFFFFFu);
}

TEST(ImageDecode, UncompressedFormats) {
  // 24-bit red-green-blue band rows, 16-bit 5-6-5 bit fields, a 4-bit palette.
  MemorySink a, b, c;
  // One pixel wide and two rows high: three colour bytes and one padding byte make the stride of
  // 4.
  Bytes rgb = {0x10, 0x20, 0x30, 0, 0, 0, 0, 0};
  DecodedImage img;
  std::string why;
  ASSERT_TRUE(DecodeImagePart(RoundTrip({kImage24Rgb, 0, 1, 2, 4, {}, rgb}, &a), &img, &why)) << why;
  EXPECT_EQ(DecodedPixel(img, 0, 0), 0x102030u);
  // The masks travel in the palette field as three little-endian 32-bit words, 0xF800, 0x07E0 and
  // 0x001F. A channel with all its bits set must widen to 255, though red has 5 bits and green 6.
  Bytes masks = {0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0};
  Bytes px = {0x00, 0xF8, 0xE0, 0x07};  // pure red, pure green
  ASSERT_TRUE(DecodeImagePart(RoundTrip({kImage16Bit, 3, 2, 1, 4, masks, px}, &b), &img, &why)) << why;
  EXPECT_EQ(DecodedPixel(img, 0, 0), 0xFF0000u);
  EXPECT_EQ(DecodedPixel(img, 1, 0), 0x00FF00u);
  Bytes pal = {1, 2, 3, 0, 4, 5, 6, 0};
  // The high nibble is the left pixel, so 0x10 means entry 1 and then entry 0. Entries are stored
  // blue, green, red, which turns 4, 5, 6 into 0x060504.
  Bytes nib = {0x10, 0, 0, 0};
  ASSERT_TRUE(DecodeImagePart(RoundTrip({kImage4Bit, 0, 2, 1, 4, pal, nib}, &c), &img, &why)) << why;
  EXPECT_EQ(DecodedPixel(img, 0, 0), 0x060504u);
  EXPECT_EQ(DecodedPixel(img, 1, 0), 0x030201u);
}

TEST(ImageDecode, PartsThatCannotBeDecodedAreRefused) {
  const Bytes rows(16, 0x55);
  // The 16 bytes of rows are set against each claim: four 24-bit pixels need 12 bytes but the
  // stride is 8, and five rows of 4 need 20 bytes. The last case claims 2^40 pixels, so it must be
  // turned down by its size.
  struct Case {
    const char* what;
    ImagePartSpec spec;
  } cases[] = {
      {"stride smaller than a row", {kImage24Bgr, 0, 4, 1, 8, {}, rows}},
      {"rows beyond the data", {kImage8Grey, 0, 4, 5, 4, {}, rows}},
      {"grey method on colour", {kImage24Bgr, 10, 2, 2, 8, {}, rows}},
      {"unknown method", {kImage8Grey, 99, 4, 4, 4, {}, rows}},
      {"damaged method data", {kImage8Grey, 10, 64, 64, 64, {}, rows}},
      {"unknown format", {9, 0, 2, 2, 4, {}, rows}},
      {"coded picture past the decoded bound", {kImage8Grey, 10, 1 << 20, 1 << 20, 1 << 20, {}, rows}},
  };
  for (const Case& c : cases) {
    MemorySink sink;
    DecodedImage img;
    std::string why;
    // RoundTrip expects the record itself to read without a problem, so the refusal has to come
    // from the decoder and not from the reader.
    EXPECT_FALSE(DecodeImagePart(RoundTrip(c.spec, &sink), &img, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
  }
}

}  // namespace
}  // namespace zv::spoolstream
