// Picture files read into bitmaps: the sample pictures of every kind the
// reader takes, pixel by pixel against ImageMagick's reading of the same
// files, and damaged files refused with what is wrong.
#include "platform/gdi/picturefile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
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
      {"hello, world", "not a BMP, PNG, JPEG, GIF or icon file"},
      {"", "not a BMP, PNG, JPEG, GIF or icon file"},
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

// The most memory a child process holds while it reads `bytes` (kilobytes).
long PeakKilobytesReading(const std::string& bytes) {
  const pid_t pid = fork();
  if (pid == 0) {
    DibImage img;
    std::string error;
    zv::ReadImageBytes(bytes, &img, &error);
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return -1;
  return usage.ru_maxrss;
}

// Chunks whose stated length the reader could have made room for before
// reading them: a few bytes stating 1.9 GB after the header. The file is
// refused as ending early, in no more memory than a good picture takes.
TEST(ImageFile, PngChunksStatingMoreThanTheFileTakeNoRoom) {
  const std::string png = Bytes(kPictures / "photo.png");
  ASSERT_GT(png.size(), 33u);
  const long base = PeakKilobytesReading(png);
  ASSERT_GT(base, 0);
  for (const char* type : {"tEXt", "zTXt", "iTXt", "iCCP", "sPLT", "pCAL", "sCAL", "eXIf", "prIV"}) {
    const std::string stated = png.substr(0, 33) + std::string("\x71\x00\x00\x25", 4) + type + "date" + png.substr(33);
    DibImage img;
    std::string error;
    EXPECT_FALSE(zv::ReadImageBytes(stated, &img, &error)) << type;
    EXPECT_EQ("PNG: the file ends early", error) << type;
    EXPECT_LT(PeakKilobytesReading(stated), base + 64 * 1024) << type;
  }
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

// A picture ImageMagick makes of a sample picture with the options; false
// when it cannot.
bool MagickMade(const char* source, const std::string& options, const fs::path& out) {
  int status = -1;
  zv_test::ShellOutput("convert '" + (kPictures / source).string() + "' " + options + " '" + out.string() + "'", &status);
  return status == 0;
}

// ImageMagick's pixels of a picture (FILE[n] for one image of several),
// transparent ones laid over white, red green blue a pixel; empty when it
// cannot read it.
std::string MagickRgb(const std::string& picture) {
  int status = -1;
  const std::string rgb = zv_test::ShellOutput(
      "convert '" + picture + "' +repage -background white -alpha remove -depth 8 rgb:-", &status);
  return status == 0 ? rgb : std::string();
}

// GIF files made by ImageMagick from the sample pictures: plain, interlaced,
// with a transparent entry (laid over white) and as a frame smaller than its
// logical screen. The pixels equal ImageMagick's reading of the same file;
// outside the frame lies the screen's background entry.
TEST(ImageFile, GifPicturesReadAsImageMagickReadsThem) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  const fs::path dir = fs::temp_directory_path() / ("drawscript-gif-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const struct {
    const char* name;
    std::string make;  // ImageMagick's arguments between the source and the GIF
    const char* source;
    int width, height;  // of the logical screen
    int left, top, frameWidth, frameHeight;
  } cases[] = {
      {"photo.gif", "-colors 200", "photo.png", 64, 48, 0, 0, 64, 48},
      {"interlaced.gif", "-colors 16 -interlace GIF", "photo.png", 64, 48, 0, 0, 64, 48},
      {"chart.gif", "", "chart.png", 48, 32, 0, 0, 48, 32},
      {"fade.gif", "-colors 64", "fade.png", 64, 48, 0, 0, 64, 48},
      {"framed.gif", "-colors 32 -repage 100x70+20+10", "photo.png", 100, 70, 20, 10, 64, 48},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path gif = dir / c.name;
    ASSERT_TRUE(MagickMade(c.source, c.make, gif));
    DibImage img;
    std::string error;
    ASSERT_TRUE(zv::ReadImageFile(gif, &img, &error)) << error;
    EXPECT_EQ(c.width, img.width);
    EXPECT_EQ(c.height, img.height);
    EXPECT_EQ(8, img.depth);
    EXPECT_TRUE(img.topDown);
    // ImageMagick's pixels of the frame, transparent ones laid over white.
    const std::string want = MagickRgb(gif.string() + "[0]");
    ASSERT_EQ(size_t(c.frameWidth) * c.frameHeight * 3, want.size());
    const std::string got = Rgb(img);
    size_t wrong = 0;
    for (int y = 0; y < c.frameHeight; ++y)
      for (int x = 0; x < c.frameWidth; ++x)
        for (int k = 0; k < 3; ++k)
          wrong += got[(size_t(y + c.top) * c.width + size_t(x + c.left)) * 3 + k] !=
                   want[(size_t(y) * c.frameWidth + size_t(x)) * 3 + k];
    EXPECT_EQ(0u, wrong);
    // Outside the frame: the background entry, one colour.
    if (c.width != c.frameWidth) {
      EXPECT_EQ(got.substr(0, 3), got.substr(got.size() - 3));
    }
  }
  fs::remove_all(dir);
}

// Damaged GIF files are refused with what is wrong: cut short, without an
// image, without a colour map, and a header promising more pixels than the
// file can hold (never decoded).
TEST(ImageFile, DamagedGifFilesAreRefused) {
  // A 2 x 2 GIF of a two-entry global map: header, screen 2 x 2 with the
  // map flag, the map (black, white), an image of 2 x 2 at (0, 0), LZW code
  // size 2 and one sub-block of 3-bit codes (a clear code before each
  // pixel: black, white, white, black), the trailer.
  const std::string good("GIF89a\x02\x00\x02\x00\x80\x00\x00"
                         "\x00\x00\x00\xff\xff\xff"
                         "\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00"
                         "\x02\x04\x04\xc3\x10\x05\x00\x3b",
                         37);
  DibImage img;
  std::string error;
  ASSERT_TRUE(zv::ReadImageBytes(good, &img, &error)) << error;
  EXPECT_EQ(std::string("\0\0\0\xff\xff\xff\xff\xff\xff\0\0\0", 12), Rgb(img));
  // The second pixel index 3, past the map: it becomes entry 0.
  std::string past = good;
  past.replace(31, 4, "\x04\xc7\x10\x05");
  ASSERT_TRUE(zv::ReadImageBytes(past, &img, &error)) << error;
  EXPECT_EQ(std::string("\0\0\0\0\0\0\xff\xff\xff\0\0\0", 12), Rgb(img));
  std::string noMap = good;
  noMap[10] = 0;  // no global map: the image has no colours
  noMap.erase(13, 6);
  std::string huge = good;
  huge[6] = huge[7] = huge[8] = huge[9] = '\xff';  // a screen of 65,535 square
  huge[24] = huge[25] = huge[26] = huge[27] = '\x7f';  // a frame of 32,639 square
  const struct {
    std::string bytes;
    const char* error;
  } cases[] = {
      {good.substr(0, 8), "GIF: the header cannot be read"},
      {good.substr(0, 28), "GIF: "},
      {good.substr(0, 19) + "\x3b", "GIF: a file without an image"},
      {noMap, "GIF: an image without a colour map"},
      {huge, "GIF: a picture of 32639 x 32639 pixels"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(zv::ReadImageBytes(c.bytes, &img, &error)) << c.error;
    EXPECT_EQ(0u, error.rfind(c.error, 0)) << error;
  }
}

// Icon files: ImageMagick's icons of the sample photograph (16, 32 and 48
// pixels, 32-bit DIB images) give the 32-pixel image, and one of a
// transparent picture stored as a PNG of 256 pixels gives that; each equals
// ImageMagick's reading of the same image laid over white.
TEST(ImageFile, IconImagesReadAsImageMagickReadsThem) {
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
  const fs::path dir = fs::temp_directory_path() / ("drawscript-icon-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const struct {
    const char* source;
    const char* sizes;
    int image, side, tolerance;
  } cases[] = {{"photo.png", "16,32,48", 1, 32, 0}, {"fade.png", "256", 0, 256, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    const fs::path icon = dir / "made.ico";
    ASSERT_TRUE(MagickMade(c.source, std::string("-define icon:auto-resize=") + c.sizes, icon));
    DibImage img;
    std::string error;
    ASSERT_TRUE(zv::ReadImageFile(icon, &img, &error)) << error;
    EXPECT_EQ(c.side, img.width);
    EXPECT_EQ(c.side, img.height);
    const std::string want = MagickRgb(icon.string() + "[" + std::to_string(c.image) + "]");
    const std::string got = Rgb(img);
    ASSERT_EQ(want.size(), got.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(int(uint8_t(got[i])) - int(uint8_t(want[i]))));
    EXPECT_LE(worst, c.tolerance);
  }
  fs::remove_all(dir);
}

// A 2 x 2 one-bit icon worked out by hand: the table black and white, the
// colour rows (bottom-up) black, white and white, black; the AND mask makes
// the top row's second pixel transparent, so it is white though black is
// drawn there. Damaged icons are refused with what is wrong.
TEST(ImageFile, OneBitIconsAndDamagedIcons) {
  std::string icon("\0\0\1\0\1\0", 6);
  const std::string entry("\x02\x02\x02\x00\x01\x00\x01\x00\x40\x00\x00\x00\x16\x00\x00\x00", 16);
  std::string image(40, '\0');
  image[0] = 40, image[4] = 2, image[8] = 4, image[12] = 1, image[14] = 1;
  image += std::string("\0\0\0\0\xff\xff\xff\0", 8);          // black, white
  image += std::string("\x40\0\0\0\x80\0\0\0", 8);            // colour rows: 0 1, then 1 0
  image += std::string("\0\0\0\0\x40\0\0\0", 8);              // AND rows: opaque, then 0 1
  icon += entry + image;
  DibImage img;
  std::string error;
  ASSERT_TRUE(zv::ReadImageBytes(icon, &img, &error)) << error;
  EXPECT_EQ(2, img.width);
  EXPECT_EQ(2, img.height);
  EXPECT_EQ(24, img.depth);
  EXPECT_EQ(std::string("\xff\xff\xff\xff\xff\xff\0\0\0\xff\xff\xff", 12), Rgb(img));
  std::string past = icon;
  past[6 + 12] = '\x20';  // the image 10 bytes further on than the file holds
  std::string deep = icon;
  deep[22 + 14] = 16;
  const struct {
    std::string bytes;
    const char* error;
  } cases[] = {
      {icon.substr(0, 20), "icon: the file ends inside its directory"},
      {past, "icon: its image lies past the end of the file"},
      {icon.substr(0, icon.size() - 4), "icon: its image lies past the end of the file"},
      {deep, "icon: 16 bits a pixel"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(zv::ReadImageBytes(c.bytes, &img, &error)) << c.error;
    EXPECT_EQ(0u, error.rfind(c.error, 0)) << error;
  }
}

}  // namespace
