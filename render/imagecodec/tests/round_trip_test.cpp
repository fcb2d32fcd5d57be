// Every method through its decoder on the test pictures at each depth it takes:
// exactly for the lossless methods, above a stated PSNR for the lossy ones;
// method 240 also through ImageMagick as a bitmap file.
#include "render/imagecodec/bitmap_rle.h"
#include "render/imagecodec/internal.h"
#include "render/imagecodec/tests/codec_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace zvimgtest;

namespace {

using Bytes = std::vector<uint8_t>;

// The rectangle (x, 0, w, h) of a picture as packed top-down rows at the
// decoder's stride.
Bytes Crop(const Picture& p, int32_t x, int32_t w) {
  const size_t stride = ImageRowStride(w, p.bpp);
  Bytes out(stride * size_t(p.height), 0);
  for (int32_t y = 0; y < p.height; ++y)
    for (int32_t i = 0; i < w; ++i) {
      const size_t bit = size_t(x + i) * size_t(p.bpp), dbit = size_t(i) * size_t(p.bpp);
      for (int32_t b = 0; b < p.bpp; ++b) {
        const size_t sb = bit + size_t(b), db = dbit + size_t(b);
        if (p.rows[p.stride * size_t(y) + sb / 8] & (0x80 >> (sb % 8)))
          out[stride * size_t(y) + db / 8] |= uint8_t(0x80 >> (db % 8));
      }
    }
  return out;
}

struct Lossless {
  uint32_t code;
  int32_t bpp;
};

}  // namespace

TEST(ImageMethodRoundTrip, LosslessMethodsGiveTheRowsBack) {
  const Lossless methods[] = {{ImageMethodCode(3), 1},   {ImageMethodCode(4), 1},  {ImageMethodCode(5), 1},
                              {ImageMethodCode(5), 4},   {ImageMethodCode(5), 8},  {ImageMethodCode(10), 8},
                              {ImageMethodCode(20), 24}, {ImageMethodCode(20), 32}, {ImageMethodCode(30), 24},
                              {ImageMethodCode(240), 4}, {ImageMethodCode(240), 8}, {ImageMethodCode(241), 8},
                              {ImageMethodCode(242), 32}};
  // Odd sizes (partial bytes, blocks and groups) and a rectangle starting at
  // pixel 3 (inside a byte for 1 and 4 bits); each picture also with rows
  // repeating the row above and blank rows among them, as on a page.
  auto withPageRows = [](Picture p) {
    for (int32_t y = 1; y < p.height; ++y) {
      uint8_t* row = p.rows.data() + p.stride * size_t(y);
      if (y % 7 < 3) std::memcpy(row, row - p.stride, p.stride);
      else if (y % 7 == 5)
        for (size_t i = 0; i < p.stride; ++i)
          if (p.bpp != 32 || i % 4 != 3) row[i] = 0xFF;  // the fourth byte of 32 bits is not kept
    }
    p.name += " with page rows";
    return p;
  };
  for (const Lossless& m : methods) {
    std::vector<Picture> pictures = PictureSet(203, 37, m.bpp);
    for (size_t i = 0, n = pictures.size(); i < n; ++i) pictures.push_back(withPageRows(pictures[i]));
    for (const Picture& p : pictures) {
      for (int32_t x : {0, 3}) {
        SCOPED_TRACE(p.name + " method " + std::to_string(m.code >> 16) + " x " + std::to_string(x));
        const int32_t w = p.width - x - (x ? 5 : 0);
        const Bytes data = Compress(m.code, p.rows, p.width, p.height, p.bpp, x, 0, w, p.height, Roomy(p));
        ASSERT_FALSE(data.empty());
        Bytes decoded;
        size_t stride = 0;
        ASSERT_EQ(Decode(m.code, w, p.height, p.bpp, data, &decoded, &stride), ImageDecodeResult::Ok);
        EXPECT_EQ(decoded, Crop(p, x, w));
      }
    }
  }
}

TEST(ImageMethodRoundTrip, InvertedOneBitRowsComeBackComplemented) {
  const Picture p = MakePicture(Kind::Scan, 203, 37, 1);
  const Bytes data = Compress(ImageMethodCode(5, kImageInvertFlag), p, Roomy(p));
  Bytes decoded;
  size_t stride = 0;
  ASSERT_EQ(Decode(ImageMethodCode(5), p.width, p.height, 1, data, &decoded, &stride), ImageDecodeResult::Ok);
  Bytes expected = p.rows;
  for (int32_t y = 0; y < p.height; ++y)
    for (size_t i = 0; i < stride; ++i) {
      uint8_t& b = expected[stride * size_t(y) + i];
      const size_t bits = size_t(p.width) - i * 8;
      b = i * 8 >= size_t(p.width) ? 0 : uint8_t(~b & (bits >= 8 ? 0xFF : 0xFF00 >> bits));
    }
  EXPECT_EQ(decoded, expected);
}

TEST(ImageMethodRoundTrip, LossyMethodsStayAboveTheirPsnr) {
  // Thresholds in dB for the photograph, the scan and the line art, about 2 dB
  // below what the methods reach. Method 22 halves the colour planes, which
  // costs most on the line art's saturated red and blue edges.
  const struct {
    uint32_t code;
    int32_t bpp;
    double photo, scan, lineart;
  } methods[] = {
      {ImageMethodCode(11), 8, 38, 35, 50},     {ImageMethodCode(11, 1), 8, 36, 33, 44},
      {ImageMethodCode(21), 24, 40, 40, 48},    {ImageMethodCode(21), 32, 40, 40, 48},
      {ImageMethodCode(22), 24, 31, 40, 23},    {ImageMethodCode(22, 1), 24, 30, 36, 23},
      {ImageMethodCode(22, 2), 32, 29, 33, 23},
  };
  for (const auto& m : methods) {
    const double limits[3] = {m.photo, m.scan, m.lineart};
    int k = 0;
    for (const Picture& p : PictureSet(203, 37, m.bpp)) {
      SCOPED_TRACE(p.name + " method " + std::to_string(m.code >> 16) + " variant " + std::to_string(m.code & 0x7FFF));
      const Bytes data = Compress(m.code, p, Roomy(p));
      ASSERT_FALSE(data.empty());
      EXPECT_LT(data.size(), p.rows.size());
      Bytes decoded;
      size_t stride = 0;
      ASSERT_EQ(Decode(m.code, p.width, p.height, p.bpp, data, &decoded, &stride), ImageDecodeResult::Ok);
      const double psnr = Psnr(p, decoded, stride, m.bpp == 8 ? 1 : 3);
      EXPECT_GT(psnr, limits[k]);
      RecordProperty(p.name + "-" + std::to_string(m.code >> 16) + "-" + std::to_string(m.code & 0x7FFF), std::to_string(psnr));
      ++k;
    }
  }
}

TEST(ImageMethodRoundTrip, FlatAreasOfTheLossyMethodsComeBackExactly) {
  // A flat grey block keeps only its mean, which the scaling keeps exactly.
  for (int v : {0, 1, 77, 128, 254, 255}) {
    Picture p = MakePicture(Kind::Scan, 13, 9, 8);
    for (int32_t y = 0; y < p.height; ++y)
      std::fill_n(p.rows.begin() + long(p.stride * size_t(y)), p.width, uint8_t(v));
    const Bytes data = Compress(ImageMethodCode(11), p, Roomy(p));
    Bytes decoded;
    size_t stride = 0;
    ASSERT_EQ(Decode(ImageMethodCode(11), 13, 9, 8, data, &decoded, &stride), ImageDecodeResult::Ok);
    EXPECT_EQ(decoded, p.rows) << v;
  }
}

TEST(ImageMethodRoundTrip, DecodersStopAtTruncatedOrDamagedData) {
  const Lossless methods[] = {{ImageMethodCode(3), 1},   {ImageMethodCode(4), 1},   {ImageMethodCode(5), 8},
                              {ImageMethodCode(10), 8},  {ImageMethodCode(11), 8},  {ImageMethodCode(20), 24},
                              {ImageMethodCode(21), 24}, {ImageMethodCode(22), 32}, {ImageMethodCode(30), 24},
                              {ImageMethodCode(240), 8}, {ImageMethodCode(241), 8}, {ImageMethodCode(242), 32}};
  for (const Lossless& m : methods) {
    const Picture p = MakePicture(Kind::Photo, 31, 11, m.bpp);
    SCOPED_TRACE("method " + std::to_string(m.code >> 16));
    Bytes data = Compress(m.code, p, Roomy(p));
    ASSERT_GT(data.size(), 4u);
    Bytes decoded;
    size_t stride = 0;
    // Cut to half: never Ok, never a read past the (exactly sized) input.
    Bytes half(data.begin(), data.begin() + long(data.size() / 2));
    EXPECT_NE(Decode(m.code, p.width, p.height, p.bpp, half, &decoded, &stride), ImageDecodeResult::Ok);
    // An output buffer one byte short is refused before anything is written.
    ImageDecodeRequest q;
    q.methodCode = m.code;
    q.width = p.width;
    q.height = p.height;
    q.bitsPerPixel = p.bpp;
    q.input = data.data();
    q.inputSize = data.size();
    Bytes small(ImageDecodedSize(p.width, p.height, p.bpp, ImageRowStride(p.width, p.bpp)) - 1, 0x5A);
    q.output = small.data();
    q.outputSize = small.size();
    EXPECT_EQ(DecompressImageRows(q), ImageDecodeResult::BadRequest);
    EXPECT_EQ(small, Bytes(small.size(), 0x5A));
  }
}

namespace {

// Reads a picture back through ImageMagick as 8-bit grey samples.
bool ReadWithImageMagick(const std::string& file, Bytes* grey) {
  const std::string out = file + ".gray";
  const std::string cmd = "convert '" + file + "' -depth 8 gray:'" + out + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return false;
  std::ifstream in(out, std::ios::binary);
  grey->assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

}  // namespace

TEST(ImageMethodRoundTrip, BitmapRleOutputIsReadByImageMagick) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  for (int32_t bpp : {4, 8}) {
    for (const Picture& p : PictureSet(203, 37, bpp)) {
      SCOPED_TRACE(p.name);
      const Bytes data = Compress(ImageMethodCode(240), p, Roomy(p));
      ASSERT_FALSE(data.empty());
      const Bytes file = RleBitmapFile(data, p.width, p.height, bpp);
      ASSERT_FALSE(file.empty());
      const std::string name = std::string(::testing::TempDir()) + "rle-" + p.name + ".bmp";
      std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), long(file.size()));
      Bytes grey;
      ASSERT_TRUE(ReadWithImageMagick(name, &grey));
      ASSERT_EQ(grey.size(), size_t(p.width) * size_t(p.height));
      // The file's palette is the grey ramp: index i is grey i (8 bits) or i x 17.
      size_t wrong = 0;
      for (int32_t y = 0; y < p.height; ++y)
        for (int32_t x = 0; x < p.width; ++x) {
          const uint8_t* row = p.rows.data() + p.stride * size_t(y);
          const int index = bpp == 8 ? row[x] : (x % 2 ? row[x / 2] & 15 : row[x / 2] >> 4);
          if (grey[size_t(y) * size_t(p.width) + size_t(x)] != (bpp == 8 ? index : index * 17)) ++wrong;
        }
      EXPECT_EQ(wrong, 0u);
    }
  }
}

// The grey difference coder's codes are those of coding each pixel's
// difference from its left neighbour one at a time with the canonical grey
// codes: rows of long runs, short runs, single pixels and runs to the row's
// end, at widths below, at and above a word of codes and of a scan's step;
// one-row bands, rows all of one value and rows of no two equal neighbours.
TEST(GreyDeltaCodes, AreThoseOfEachPixelsDifferenceInTurn) {
  const zvcodec::ByteCodes& codes = zvcodec::CanonicalCodes(zvcodec::CanonicalTable::Grey);
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  struct Case {
    const char* kind;
    int32_t width, rows;
  };
  const Case cases[] = {{"runs", 1, 6},       {"runs", 2, 6},      {"runs", 15, 6},     {"runs", 16, 6},
                        {"runs", 17, 6},      {"runs", 31, 6},     {"runs", 33, 6},     {"runs", 70, 6},
                        {"runs", 4960, 6},    {"runs", 4961, 1},   {"equal", 1, 3},     {"equal", 4960, 3},
                        {"equal", 77, 1},     {"different", 1, 2}, {"different", 33, 3}, {"different", 4097, 2},
                        {"ends", 49, 4},      {"runs", 63, 4},     {"runs", 64, 4},     {"runs", 65, 4},
                        {"runs", 129, 3},     {"equal", 64, 2},    {"equal", 65, 2},    {"different", 64, 2},
                        {"different", 65, 2}, {"text", 4762, 5},   {"text", 130, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(c.width) + " x " + std::to_string(c.rows));
    const std::string kind = c.kind;
    std::vector<uint8_t> pixels(size_t(c.width) * size_t(c.rows));
    for (size_t i = 0; i < pixels.size();) {
      if (kind == "equal") {
        pixels[i++] = 255;
      } else if (kind == "different") {
        pixels[i] = uint8_t(i * 7 + 3);
        ++i;
      } else if (kind == "text") {  // short dark runs on white, long white runs between
        const size_t x = i % size_t(c.width), y = i / size_t(c.width);
        pixels[i++] = (x / 7 + y) % 5 == 1 || x % 97 == 13 ? 0 : 255;
      } else if (kind == "ends") {  // one dark pixel at each row's start and end
        const size_t x = i % size_t(c.width);
        pixels[i++] = x == 0 || x + 1 == size_t(c.width) ? 0 : 255;
      } else {
        const size_t run = next() % 4 == 0 ? 1 + next() % 200 : 1 + next() % 3;
        const uint8_t v = next() % 3 == 0 ? 255 : uint8_t(next());
        for (size_t k = 0; k < run && i < pixels.size(); ++k) pixels[i++] = v;
      }
    }
    const zvcodec::Rows rows{pixels.data(), size_t(c.width), 0, 0, c.width, c.rows, 8, true};
    std::vector<uint8_t> got(pixels.size() * 4 + 64), want(got.size());
    const size_t n = zvcodec::EncodeGreyDelta(rows, got.data(), got.size());
    zvcodec::BitWriter w(want.data(), want.size());
    for (int32_t r = 0; r < c.rows; ++r) {
      uint8_t left = 0;
      for (int32_t i = 0; i < c.width; ++i) {
        const uint8_t d = uint8_t(pixels[size_t(r) * size_t(c.width) + size_t(i)] - left);
        w.put(codes.bits[d], codes.length[d]);
        left = pixels[size_t(r) * size_t(c.width) + size_t(i)];
      }
    }
    w.flush();
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::vector<uint8_t>(got.begin(), got.begin() + n), std::vector<uint8_t>(want.begin(), want.begin() + w.pos()));
    // One byte short of the output fails.
    std::vector<uint8_t> small(n - 1);
    EXPECT_EQ(0u, zvcodec::EncodeGreyDelta(rows, small.data(), small.size()));
  }
}
