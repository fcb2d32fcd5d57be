// Picture files read into bitmaps: the sample pictures of every kind the
// reader takes, pixel by pixel against ImageMagick's reading of the same
// files, and damaged files refused with what is wrong.
#include "platform/gdi/picturefile.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/base/tests/shell_output.h"

namespace {

namespace fs = std::filesystem;
using zv::DibImage;

const fs::path kPictures = fs::path(ZV_SAMPLE_DOCUMENTS) / "pictures";

std::string Bytes(const fs::path& f) {
  std::ifstream in(f, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The bitmap's pixels, top row first, three bytes red green blue each.
std::string Rgb(const DibImage& img) {
  std::string out;
  const size_t stride = ((size_t(img.width) * img.depth + 31) / 32) * 4;
  const auto* table = reinterpret_cast<const RGBQUAD*>(img.info.data() + sizeof(BITMAPINFOHEADER));
  for (int y = 0; y < img.height; ++y) {
    const uint8_t* row = img.bits.data() + size_t(img.topDown ? y : img.height - 1 - y) * stride;
    for (int x = 0; x < img.width; ++x) {
      if (img.depth == 24) {
        out += char(row[x * 3 + 2]), out += char(row[x * 3 + 1]), out += char(row[x * 3]);
        continue;
      }
      const unsigned i = img.depth == 8   ? row[x]
                         : img.depth == 4 ? (row[x / 2] >> ((x & 1) ? 0 : 4)) & 15u
                                          : (row[x / 8] >> (7 - x % 8)) & 1u;
      out += char(table[i].rgbRed), out += char(table[i].rgbGreen), out += char(table[i].rgbBlue);
    }
  }
  return out;
}

TEST(ImageFile, SamplePicturesReadAsImageMagickReadsThem) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  const struct {
    const char* file;
    int width, height, depth;
    bool topDown;
    int tolerance;  // per channel: JPEG decoders may round apart
  } cases[] = {
      {"photo24.bmp", 64, 48, 24, false, 0}, {"photo8.bmp", 64, 48, 8, true, 0},  {"chart4.bmp", 48, 32, 4, false, 0},
      {"stamp1.bmp", 64, 64, 1, false, 0},   {"photo.png", 64, 48, 24, true, 0},  {"chart.png", 48, 32, 4, true, 0},
      {"grey.png", 64, 48, 8, true, 0},      {"fade.png", 64, 48, 24, true, 1},   {"photo.jpg", 64, 48, 24, true, 2},
      {"grey.jpg", 64, 48, 8, true, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    DibImage img;
    std::string error;
    ASSERT_TRUE(zv::ReadImageFile(kPictures / c.file, &img, &error)) << error;
    EXPECT_EQ(c.width, img.width);
    EXPECT_EQ(c.height, img.height);
    EXPECT_EQ(c.depth, img.depth);
    EXPECT_EQ(c.topDown, img.topDown);
    const auto* h = reinterpret_cast<const BITMAPINFOHEADER*>(img.info.data());
    EXPECT_EQ(c.topDown ? -c.height : c.height, h->biHeight);
    EXPECT_EQ(c.depth, h->biBitCount);
    // ImageMagick's pixels; an alpha channel laid over white.
    int status = -1;
    const std::string want = zv_test::ShellOutput(
        "convert '" + (kPictures / c.file).string() + "' -background white -alpha remove -depth 8 rgb:-", &status);
    ASSERT_EQ(0, status);
    const std::string got = Rgb(img);
    ASSERT_EQ(want.size(), got.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(uint8_t(got[i])) - int(uint8_t(want[i]))));
    EXPECT_LE(worst, c.tolerance);
  }
}

TEST(ImageFile, DamagedFilesAreRefusedWithWhatIsWrong) {
  const std::string bmp = Bytes(kPictures / "photo24.bmp"), png = Bytes(kPictures / "photo.png"),
                    jpg = Bytes(kPictures / "photo.jpg");
  ASSERT_FALSE(bmp.empty() || png.empty() || jpg.empty());
  auto put32 = [](std::string s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
    return s;
  };
  auto put16 = [](std::string s, size_t at, uint16_t v) {
    s[at] = char(v), s[at + 1] = char(v >> 8);
    return s;
  };
  // The PNG's width in its header, with the header's checksum left wrong.
  std::string wide = png;
  for (int i = 0; i < 4; ++i) wide[16 + i] = char(i == 1 ? 0x01 : 0);
  const struct {
    std::string bytes;
    const char* error;  // the start of the message
  } cases[] = {
      {"hello, world", "not a BMP, PNG or JPEG file"},
      {"", "not a BMP, PNG or JPEG file"},
      {bmp.substr(0, 30), "BMP: the file ends inside its headers"},
      {put16(bmp, 28, 16), "BMP: 16 bits a pixel (1, 4, 8 or 24 are read)"},
      {put32(bmp, 30, 1), "BMP: compressed"},
      {put32(bmp, 18, 100000), "BMP: a picture of 100000 x 48 pixels"},
      {put32(bmp, 22, 0x80000000u), "BMP: a bad height"},
      {put32(bmp, 14, 12), "BMP: a header of 12 bytes"},
      {bmp.substr(0, bmp.size() - 10), "BMP: the pixel rows do not fit in the file"},
      {put32(put16(bmp, 28, 8), 46, 300), "BMP: a colour table of 300 entries"},
      {put32(bmp, 10, 0xFFFFFFF0u), "BMP: the pixel rows do not fit in the file"},
      {png.substr(0, 60), "PNG: "},
      {wide, "PNG: "},
      {jpg.substr(0, jpg.size() / 2), "JPEG: the file ends early or its data are damaged"},
      {jpg.substr(0, 20), "JPEG: "},
  };
  for (const auto& c : cases) {
    DibImage img;
    std::string error;
    EXPECT_FALSE(zv::ReadImageBytes(c.bytes, &img, &error)) << c.error;
    EXPECT_EQ(0u, error.rfind(c.error, 0)) << error;
  }
  DibImage img;
  std::string error;
  EXPECT_FALSE(zv::ReadImageFile(kPictures, &img, &error));
  EXPECT_EQ("a folder, not a picture", error);
  EXPECT_FALSE(zv::ReadImageFile(kPictures / "missing.png", &img, &error));
  EXPECT_EQ("cannot be read", error);
}

TEST(ImageFile, CmykJpegIsRefused) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  const fs::path out = fs::temp_directory_path() / ("drawscript-cmyk-" + std::to_string(::getpid()) + ".jpg");
  int status = -1;
  zv_test::ShellOutput("convert '" + (kPictures / "photo.jpg").string() + "' -colorspace CMYK '" + out.string() + "'",
                       &status);
  ASSERT_EQ(0, status);
  DibImage img;
  std::string error;
  EXPECT_FALSE(zv::ReadImageFile(out, &img, &error));
  EXPECT_EQ("JPEG: a CMYK picture (grey and colour pictures are read)", error);
  fs::remove(out);
}

}  // namespace
