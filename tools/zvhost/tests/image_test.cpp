// zvhost image: a PNG that ImageMagick reads with the picture's size and
// pixels, the extra turn, and a refusal with the library's code and name.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "ui/jpeg/tests/imgtest.h"

namespace {

namespace fs = std::filesystem;

std::string Capture(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof(buf), p)) out.append(buf, n);
  *status = pclose(p);
  return out;
}

TEST(ZvhostImage, WritesPngsAndRefuses) {
  if (std::system("command -v identify >/dev/null && command -v compare >/dev/null") != 0)
    GTEST_SKIP() << "ImageMagick missing";
  const char* tool = std::getenv("ZVHOST");
  ASSERT_NE(tool, nullptr);
  const char* root = std::getenv("ZV_ROOT");
  const fs::path dir = fs::path(root ? root : "/tmp") / "image";
  fs::create_directories(dir);
  const auto pic = zvimg::test::Pattern(227, 149, 4);
  const auto bmp = zvimg::test::Bmp24(pic);
  const fs::path r24 = dir / "r24.bmp";
  std::ofstream(r24, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), std::streamsize(bmp.size()));

  int status = 0;
  Capture(std::string(tool) + " image '" + r24.string() + "' '" + (dir / "out.png").string() + "'", &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(Capture("identify -format '%m %w %h' '" + (dir / "out.png").string() + "'", &status), "PNG 227 149");
  EXPECT_EQ(Capture("compare -metric AE '" + (dir / "out.png").string() + "' '" + r24.string() + "' null:", &status), "0");

  Capture(std::string(tool) + " image '" + r24.string() + "' '" + (dir / "out270.png").string() + "' --turn 270",
          &status);
  ASSERT_EQ(status, 0);
  Capture("convert '" + r24.string() + "' -rotate 90 '" + (dir / "im270.png").string() + "'", &status);
  EXPECT_EQ(Capture("compare -metric AE '" + (dir / "out270.png").string() + "' '" + (dir / "im270.png").string() +
                        "' null:",
                    &status),
            "0");

  const fs::path junk = dir / "junk.bin";
  std::ofstream(junk) << "no picture here";
  const std::string msg =
      Capture(std::string(tool) + " image '" + junk.string() + "' '" + (dir / "junk.png").string() + "'", &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(msg.find("4100 IMG_E_SIGNATURE"), std::string::npos) << msg;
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
  Capture("convert rose: ppm:- | cjpeg -quality 90 -sample 2x2 > '" + jpg + "'", &status);
  ASSERT_EQ(status, 0);
  Capture(std::string(tool) + " image '" + jpg + "' '" + png + "'", &status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(Capture("identify -format '%m %w %h' '" + png + "'", &status), "PNG 70 46");
  Capture("djpeg -dct fast -nosmooth '" + jpg + "' > '" + ppm + "'", &status);
  ASSERT_EQ(status, 0);
  const std::string psnr = Capture("compare -metric PSNR '" + png + "' '" + ppm + "' null:", &status);
  EXPECT_GT(std::atof(psnr.c_str()), 40.0) << psnr;
}

}  // namespace
