// A pattern brush's image part as the reader hands it out, wrapped in a
// bitmap file header with a negative height and read by ImageMagick: palette
// order (blue, green, red, 0), row stride and the byte order of 24-bit pixels
// are checked by a reader that is not ours.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/tests/shell_output.h"
#include "render/spoolstream/reader.h"
#include "render/spoolstream/writer.h"

namespace zv::spoolstream {
namespace {

std::vector<uint8_t> Bmp(const ImagePart& p) {
  const int bits[] = {1, 4, 8, 8, 16, 24, 24, 32};
  ByteBuffer b;
  const uint32_t offBits = 14 + 40 + p.paletteBytes;
  b.u8('B');
  b.u8('M');
  b.u32le(offBits + p.dataBytes);
  b.u32le(0);
  b.u32le(offBits);
  b.u32le(40);
  b.u32le(static_cast<uint32_t>(p.width));
  b.u32le(static_cast<uint32_t>(-p.height));  // top-down rows
  b.u16le(1);
  b.u16le(static_cast<uint16_t>(bits[p.format]));
  b.u32le(0);
  b.u32le(p.dataBytes);
  b.u32le(2835);
  b.u32le(2835);
  b.u32le(p.paletteBytes / 4);
  b.u32le(0);
  b.append(p.palette.data(), p.palette.size());
  b.append(p.data.data(), p.data.size());
  return b.bytes();
}

// "x,y: (r,g,b)" lines of ImageMagick's text output.
std::string Pixels(const std::vector<uint8_t>& bmp) {
  char path[] = "/tmp/zv_part_XXXXXX.bmp";
  int fd = ::mkstemps(path, 4);
  if (fd < 0) return "";
  ::write(fd, bmp.data(), bmp.size());
  ::close(fd);
  std::string cmd = std::string("convert ") + path + " -depth 8 txt:- 2>&1";
  const std::string out = zv_test::ShellOutput(cmd);
  ::unlink(path);
  return out;
}

bool HaveImageMagick() { return std::system("convert -version >/dev/null 2>&1") == 0; }

BrushBody ReadBack(MemorySink& sink) {
  SpoolStreamReader r(sink.bytes);
  SpoolRecord rec;
  EXPECT_EQ(r.Next(&rec), SpoolStreamReader::Step::Record);
  EXPECT_TRUE(rec.problem.empty()) << rec.problem;
  return std::get<BrushBody>(rec.body);
}

TEST(ImagePart, OneBitTileReadsBackThroughImageMagick) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  // 10 x 2: stride 4 (10 bits in 2 bytes, padded to 4); palette black, red.
  std::vector<uint8_t> palette = {0, 0, 0, 0, 0x00, 0x00, 0xFF, 0};
  std::vector<uint8_t> rows = {0x80, 0x40, 0xAA, 0xAA,   // row 0: pixels 0 and 9 set
                               0x01, 0x00, 0x55, 0x55};  // row 1: pixel 7 set
  MemorySink sink;
  SpoolStreamWriter w(&sink);
  ASSERT_TRUE(w.PatternBrush({kImage1Bit, 0, 10, 2, 4, palette, rows}));
  BrushBody b = ReadBack(sink);
  std::string px = Pixels(Bmp(b.pattern));
  EXPECT_NE(px.find("0,0: (255,0,0)"), std::string::npos) << px;
  EXPECT_NE(px.find("1,0: (0,0,0)"), std::string::npos) << px;
  EXPECT_NE(px.find("9,0: (255,0,0)"), std::string::npos) << px;
  EXPECT_NE(px.find("7,1: (255,0,0)"), std::string::npos) << px;
  EXPECT_NE(px.find("8,1: (0,0,0)"), std::string::npos) << px;
}

TEST(ImagePart, TwentyFourBitTileIsBlueGreenRed) {
  if (!HaveImageMagick()) GTEST_SKIP() << "ImageMagick not installed";
  // 2 x 2, stride 8: red, green / blue, white.
  std::vector<uint8_t> rows = {0, 0, 0xFF, 0, 0xFF, 0, 0, 0,  //
                               0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0};
  MemorySink sink;
  SpoolStreamWriter w(&sink);
  ASSERT_TRUE(w.PatternBrush({kImage24Bgr, 0, 2, 2, 8, {}, rows}));
  BrushBody b = ReadBack(sink);
  EXPECT_EQ(b.pattern.partLength, 24u + 16);
  std::string px = Pixels(Bmp(b.pattern));
  EXPECT_NE(px.find("0,0: (255,0,0)"), std::string::npos) << px;
  EXPECT_NE(px.find("1,0: (0,255,0)"), std::string::npos) << px;
  EXPECT_NE(px.find("0,1: (0,0,255)"), std::string::npos) << px;
  EXPECT_NE(px.find("1,1: (255,255,255)"), std::string::npos) << px;
}

}  // namespace
}  // namespace zv::spoolstream
