// zvhost image: a PNG that ImageMagick reads with the picture's size and
// pixels, the extra turn, and a refusal with the library's code and name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/tests/shell_output.h"
#include "ui/jpeg/tests/imgtest.h"

namespace {

namespace fs = std::filesystem;

// Standard output and error of a shell command; its exit code in *status.
std::string Capture(const std::string& cmd, int* status) { return zv_test::ShellOutput(cmd + " 2>&1", status); }

TEST(ZvhostImage, WritesPngsAndRefuses) {
  // The tools are looked up first, so a machine without ImageMagick reports a skipped test and not
  // a failure.
  if (std::system("command -v identify >/dev/null && command -v compare >/dev/null") != 0)
    GTEST_SKIP() << "ImageMagick missing";
  const char* tool = std::getenv("ZVHOST");
  ASSERT_NE(tool, nullptr);
  const char* root = std::getenv("ZV_ROOT");
  const fs::path dir = fs::path(root ? root : "/tmp") / "image";
  fs::create_directories(dir);
  // A row of 227 pixels takes 681 bytes, which a 24-bit BMP pads to 684. A reader that ignored the
  // padding would shift each following row and fail the pixel comparison below.
  const auto pic = zvimg::test::Pattern(227, 149, 4);
  const auto bmp = zvimg::test::Bmp24(pic);
  const fs::path r24 = dir / "r24.bmp";
  // The stream is a temporary: it is flushed and closed at the end of this statement, before the
  // tool opens the file.
  std::ofstream(r24, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));

  int status = 0;
  Capture(std::string(tool) + " image '" + r24.string() + "' '" + (dir / "out.png").string() + "'", &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(Capture("identify -format '%m %w %h' '" + (dir / "out.png").string() + "'", &status), "PNG 227 149");
  // The AE metric counts the pixels that differ, so "0" means identical pictures. compare prints
  // it on standard error, which Capture merges into the result; null: discards the difference
  // picture.
  EXPECT_EQ(Capture("compare -metric AE '" + (dir / "out.png").string() + "' '" + r24.string() + "' null:", &status), "0");

  // --turn counts counter-clockwise while ImageMagick's -rotate counts clockwise, so 270 here must
  // match -rotate 90 below.
  Capture(std::string(tool) + " image '" + r24.string() + "' '" + (dir / "out270.png").string() + "' --turn 270",
          &status);
  ASSERT_EQ(status, 0);
  Capture("convert '" + r24.string() + "' -rotate 90 '" + (dir / "im270.png").string() + "'", &status);
  EXPECT_EQ(Capture("compare -metric AE '" + (dir / "out270.png").string() + "' '" + (dir / "im270.png").string() +
                        "' null:",
                    &status),
            "0");

  // The file's text begins with no picture signature, so the tool must refuse it by its content.
  const fs::path junk = dir / "junk.bin";
  std::ofstream(junk) << "no picture here";
  const std::string msg =
      Capture(std::string(tool) + " image '" + junk.string() + "' '" + (dir / "junk.png").string() + "'", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(msg.find("4100 IMG_E_SIGNATURE"), std::string::npos) << msg;
  // A refusal must not leave an empty or partial output file behind.
  EXPECT_FALSE(fs::exists(dir / "junk.png"));
}

// A 4:2:0 JPEG made by cjpeg from ImageMagick's rose: a PNG identify reads,
// close to djpeg's decoding (the decoder truncates where djpeg rounds).
TEST(ZvhostImage, JpegRose) {
  if (std::system("command -v cjpeg >/dev/null && command -v djpeg >/dev/null && command -v identify >/dev/null") != 0)
    GTEST_SKIP() << "cjpeg or ImageMagick missing";
  const char* tool = std::getenv("ZVHOST");
  ASSERT_NE(tool, nullptr);
  const char* root = std::getenv("ZV_ROOT");
  const fs::path dir = fs::path(root ? root : "/tmp") / "image";
  fs::create_directories(dir);
  const std::string jpg = (dir / "rose420.jpg").string(), png = (dir / "rose420.png").string(),
                    ppm = (dir / "rose420.ppm").string();
  int status = 0;
  // Sampling 2x2 stores one chroma sample for each block of 2 x 2 pixels, which is 4:2:0. The
  // status is that of cjpeg, the last command of the pipeline.
  Capture("convert rose: ppm:- | cjpeg -quality 90 -sample 2x2 > '" + jpg + "'", &status);
  ASSERT_EQ(status, 0);
  Capture(std::string(tool) + " image '" + jpg + "' '" + png + "'", &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(Capture("identify -format '%m %w %h' '" + png + "'", &status), "PNG 70 46");
  // -nosmooth makes djpeg repeat each chroma sample instead of interpolating between neighbours.
  // With smoothing the reference would differ from plain repetition at colour edges.
  Capture("djpeg -dct fast -nosmooth '" + jpg + "' > '" + ppm + "'", &status);
  ASSERT_EQ(status, 0);
  const std::string psnr = Capture("compare -metric PSNR '" + png + "' '" + ppm + "' null:", &status);
  // 40 dB corresponds to a root mean square error of 255 / 100 = 2.55 levels, so small rounding
  // differences pass and a wrong colour conversion does not. atof reads the leading number, takes
  // "inf" for identical pictures, and gives 0 for an error message, which fails the check.
  EXPECT_GT(std::atof(psnr.c_str()), 40.0) << psnr;
}

// TIFF strips (tiffcp, both byte orders) give ImageMagick's pixels; a JPEG
// whose Exif block carries the private turn record (code 3) is written turned
// a quarter clockwise, with the turned size.
TEST(ZvhostImage, TiffAndExifTurn) {
  if (std::system("command -v tiffcp >/dev/null && command -v cjpeg >/dev/null && command -v compare >/dev/null") != 0)
    GTEST_SKIP() << "tiffcp, cjpeg or ImageMagick missing";
  const char* tool = std::getenv("ZVHOST");
  ASSERT_NE(tool, nullptr);
  const char* root = std::getenv("ZV_ROOT");
  const fs::path dir = fs::path(root ? root : "/tmp") / "image";
  fs::create_directories(dir);
  const std::string d = dir.string() + "/";
  int status = 0;
  Capture("convert rose: -compress none -type truecolor '" + d + "rose.tif'", &status);
  ASSERT_EQ(status, 0);
  for (const char* order : {"-L", "-B"}) {
    SCOPED_TRACE(order);
    const std::string tif = d + "rose" + order + ".tif", png = d + "rose" + order + ".png";
    // Five rows per strip cut the 46 rows into nine full strips and a last one of a single row, so
    // the short final strip is covered as well. -L writes little-endian and -B big-endian files.
    Capture(std::string("tiffcp -c none -r 5 ") + order + " '" + d + "rose.tif' '" + tif + "'", &status);
    ASSERT_EQ(status, 0);
    Capture(std::string(tool) + " image '" + tif + "' '" + png + "'", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(Capture("compare -metric AE '" + png + "' '" + tif + "' null:", &status), "0");
  }

  Capture("convert rose: ppm:- | cjpeg -quality 90 > '" + d + "up.jpg'", &status);
  ASSERT_EQ(status, 0);
  std::ifstream in(d + "up.jpg", std::ios::binary);
  std::vector<uint8_t> jpg((std::istreambuf_iterator<char>(in)), {});
  // The insertion below goes after the first two bytes, the JPEG start marker, so the file must be
  // longer than that.
  ASSERT_GT(jpg.size(), 2u);
  // APP1: "Exif", a pad byte, a little-endian structure whose one directory
  // entry points at the record (8 bytes, one entry: tag 4, BYTE, count 1, 3).
  const std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 2 + 6 + 26 + 22, 'E', 'x', 'i', 'f', 0, 0,
                                     'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x05, 0xC6, 4, 0, 1, 0, 0, 0, 26, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 4, 0, 1, 0, 1, 0, 0, 0, 3, 0, 0, 0};
  // The segment's length byte is written by hand as 2 + 6 + 26 + 22 = 56: it counts itself but not
  // the two marker bytes, which makes 58 in all. Offsets inside count from "II": the directory
  // starts at 8 and takes 2 + 12 + 4 = 18 bytes, so the record lies at 26, the value its entry
  // holds. Anyone changing the bytes must keep the length and this offset in step.
  ASSERT_EQ(app1.size(), size_t(4 + 6 + 26 + 22));
  // The new segment goes directly after the start marker, ahead of the segments cjpeg wrote; the
  // compressed picture data stays the same as in up.jpg.
  jpg.insert(jpg.begin() + 2, app1.begin(), app1.end());
  std::ofstream(d + "turned.jpg", std::ios::binary)
      .write(reinterpret_cast<const char*>(jpg.data()), std::streamsize(jpg.size()));
  Capture(std::string(tool) + " image '" + d + "up.jpg' '" + d + "up.png'", &status);
  ASSERT_EQ(status, 0);
  Capture(std::string(tool) + " image '" + d + "turned.jpg' '" + d + "turned.png'", &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(Capture("identify -format '%w %h' '" + d + "turned.png'", &status), "46 70");
  // Both pictures come from the same tool and the same compressed data, so decoder rounding
  // cancels out and the turn can be checked for exact equality.
  Capture("convert '" + d + "up.png' -rotate 90 '" + d + "up90.png'", &status);
  EXPECT_EQ(Capture("compare -metric AE '" + d + "turned.png' '" + d + "up90.png' null:", &status), "0");
}

}  // namespace
