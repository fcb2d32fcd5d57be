// zvhost dump-stream --images: the pictures of a stream's image records as
// bitmap files, read back by ImageMagick and compared with the rows that were
// recorded (uncompressed, method 240 as an RLE bitmap, methods 5, 10 and 20
// decoded).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "render/imagecodec/imagecodec.h"
#include "render/spoolstream/writer.h"

namespace {

namespace fs = std::filesystem;
namespace ss = zv::spoolstream;
using Bytes = std::vector<uint8_t>;

// Packs rows with the codec and cuts the buffer to the length it returns. The codec takes the
// method number in the upper 16 bits (callers pass 240u << 16), while the image record carries the
// plain number.
Bytes Compressed(uint32_t code, const Bytes& rows, int32_t w, int32_t h, int32_t bpp) {
  ImageCompressRequest q;
  q.methodCode = code;
  q.width = w;
  q.height = h;
  q.source = {w, -h, bpp, rows.data()};
  // The output gets twice the input plus 256 bytes, so 588 bytes of rows get 1,432; the codec's
  // own bound sizes only the work buffer.
  Bytes out(rows.size() * 2 + 256), work(GetCompressedSizeBound(code, 0, 0, w, h, q.source));
  q.output = out.data();
  q.capacity = out.size();
  q.work = work.data();
  q.workSize = work.size();
  out.resize(CompressImageRows(q));
  return out;
}

// The picture as ImageMagick reads it: 8-bit red, green, blue per pixel.
Bytes ReadRgb(const fs::path& file) {
  const fs::path raw = file.string() + ".rgb";
  const std::string cmd = "convert '" + file.string() + "' -depth 8 rgb:'" + raw.string() + "' 2>/dev/null";
  // A failed conversion gives an empty result, which the caller's size check reports.
  if (std::system(cmd.c_str()) != 0) return {};
  std::ifstream in(raw, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// What one record must look like after the round trip. Pixels run row by row from the top left, so
// pixel (x, y) is at y * w + x.
struct Expected {
  int32_t w, h;
  std::vector<uint32_t> rgb;  // 0xRRGGBB per pixel
};

// Each block below builds rows and, from the same values, the colours expected of them, then
// records both through image(). The stream goes to a file, the tool turns it into bitmaps, and
// ImageMagick's reading of each is compared pixel by pixel.
TEST(DumpStreamImages, EveryImageRecordBecomesABitmapThatViewersRead) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  const char* tool = std::getenv("ZVHOST");
  ASSERT_NE(tool, nullptr);
  const fs::path dir = fs::path(::testing::TempDir()) / "dump-images";
  // Bitmaps left by an earlier run would upset the file count below.
  fs::remove_all(dir);
  fs::create_directories(dir);

  // 21 is no multiple of 8, so the last byte of a 1-bit row is only partly used (5 of its bits).
  const int32_t w = 21, h = 7;
  std::vector<Expected> expected;
  ss::MemorySink sink;
  ss::SpoolStreamWriter wr(&sink);
  ASSERT_TRUE(wr.PageStart());
  auto image = [&](const ss::ImagePartSpec& spec, Expected e) {
    const ss::Rect r{0, 0, spec.width, spec.height};
    // A failed assertion here leaves only the lambda, so a refused record adds no expected
    // picture.
    ASSERT_TRUE(wr.Image(0xCCCC, r, &r, &spec));
    expected.push_back(std::move(e));
  };
  // 24-bit blue-green-red rows, uncompressed.
  {
    const size_t stride = ImageRowStride(w, 24);
    Bytes rows(stride * h, 0);
    Expected e{w, h, {}};
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = &rows[stride * size_t(y) + size_t(x) * 3];
        p[0] = uint8_t(10 * x), p[1] = uint8_t(30 * y), p[2] = uint8_t(200 - 5 * x);
        // Bytes are stored blue first, but expected values have red on top: x = 2, y = 1 stores
        // 20, 30, 190 and expects 0xBE1E14.
        e.rgb.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
      }
    image({ss::kImage24Bgr, 0, w, h, int32_t(stride), {}, rows}, e);
  }
  // 8-bit indexed rows: method 240 and method 10 (grey levels), with a palette.
  {
    const size_t stride = ImageRowStride(w, 8);
    Bytes rows(stride * h, 0), palette;
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2), 0});
    Expected rle{w, h, {}}, grey{w, h, {}};
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // The first eight pixels form a run of 40; after them the value changes at every pixel.
        // The largest is 9 * 20 + 6 = 186, so nothing wraps.
        const uint8_t v = uint8_t(x < 8 ? 40 : 9 * x + y);
        rows[stride * size_t(y) + size_t(x)] = v;
        rle.rgb.push_back(uint32_t(v / 2) << 16 | uint32_t(255 - v) << 8 | v);
        // Method 240 shows palette colours, method 10 the value itself as grey despite the palette
        // passed with it: 40 is 0x14D728 in the first and 0x282828 in the second.
        grey.rgb.push_back(v * 0x010101u);
      }
    image({ss::kImage8Bit, 240, w, h, int32_t(stride), palette, Compressed(240u << 16, rows, w, h, 8)}, rle);
    image({ss::kImage8Bit, 10, w, h, int32_t(stride), palette, Compressed(10u << 16, rows, w, h, 8)}, grey);
  }
  // 1-bit rows with method 5 (coded 1 for black).
  {
    const size_t stride = ImageRowStride(w, 1);
    Bytes rows(stride * h, 0);
    Expected e{w, h, {}};
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        const bool black = (x + y) % 3 == 0;
        // The leftmost pixel is the highest bit: x = 10 sets 0x20 in the row's second byte. A set
        // bit selects palette entry 1, which is black.
        if (black) rows[stride * size_t(y) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        e.rgb.push_back(black ? 0 : 0xFFFFFF);
      }
    Bytes palette = {255, 255, 255, 0, 0, 0, 0, 0};
    image({ss::kImage1Bit, 5, w, h, int32_t(stride), palette, Compressed(5u << 16, rows, w, h, 1)}, e);
  }
  // 32-bit rows with method 20.
  {
    const size_t stride = ImageRowStride(w, 32);
    Bytes rows(stride * h, 0);
    Expected e{w, h, {}};
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = &rows[stride * size_t(y) + size_t(x) * 4];
        // The blue product wraps past 255 (7 * 20 * 6 = 840 is stored as 72). The expected colour
        // is taken from the stored bytes, so it wraps alike.
        p[0] = uint8_t(7 * x * y), p[1] = uint8_t(100), p[2] = uint8_t(12 * x);
        e.rgb.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
      }
    image({ss::kImage32Bit, 20, w, h, int32_t(stride), {}, Compressed(20u << 16, rows, w, h, 32)}, e);
  }
  ASSERT_TRUE(wr.PageEnd());
  const fs::path stream = dir / "stream.bin";
  std::ofstream(stream, std::ios::binary).write(reinterpret_cast<const char*>(sink.bytes.data()), std::streamsize(sink.bytes.size()));

  const std::string cmd = std::string(tool) + " dump-stream '" + stream.string() + "' --images '" + (dir / "out").string() + "' >/dev/null";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir / "out"))
    if (entry.path().extension() == ".bmp") files.push_back(entry.path());
  // Directory order is unspecified. Sorting pairs file i with record i, which relies on the tool's
  // file names sorting in record order.
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), expected.size());
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i].filename().string());
    const Bytes rgb = ReadRgb(files[i]);
    ASSERT_EQ(rgb.size(), size_t(w * h * 3));
    // Mismatches are counted so that a bad picture gives one failure instead of up to 147.
    size_t wrong = 0;
    for (size_t p = 0; p < expected[i].rgb.size(); ++p) {
      const uint32_t got = uint32_t(rgb[3 * p]) << 16 | uint32_t(rgb[3 * p + 1]) << 8 | rgb[3 * p + 2];
      if (got != expected[i].rgb[p]) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
  }
}

// The writer accepts the twelve junk bytes as method 10 data for a 40 x 40 picture; the error must
// come from the dump, as a nonzero exit status. No bitmap is read back, so this test runs without
// ImageMagick.
TEST(DumpStreamImages, DamagedImageDataFailsTheDump) {
  const char* tool = std::getenv("ZVHOST");
  ASSERT_NE(tool, nullptr);
  const fs::path dir = fs::path(::testing::TempDir()) / "dump-images-bad";
  fs::remove_all(dir);
  fs::create_directories(dir);
  ss::MemorySink sink;
  ss::SpoolStreamWriter wr(&sink);
  const Bytes junk(12, 0xFF);
  const ss::ImagePartSpec spec{ss::kImage8Grey, 10, 40, 40, 40, {}, junk};
  const ss::Rect r{0, 0, 40, 40};
  ASSERT_TRUE(wr.PageStart() && wr.Image(0xCCCC, r, &r, &spec) && wr.PageEnd());
  const fs::path stream = dir / "stream.bin";
  std::ofstream(stream, std::ios::binary).write(reinterpret_cast<const char*>(sink.bytes.data()), std::streamsize(sink.bytes.size()));
  const std::string cmd = std::string(tool) + " dump-stream '" + stream.string() + "' --images '" + (dir / "out").string() + "' >/dev/null 2>&1";
  EXPECT_NE(std::system(cmd.c_str()), 0);
}

}  // namespace
