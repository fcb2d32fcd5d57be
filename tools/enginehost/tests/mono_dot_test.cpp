// Dots through the engine host: the same script of dots (under a moved and a
// scaled matrix, a clip, a white brush XORed over a black square (P xor D: the pixels turn))
// drawn by zvrastk, whose bands the host assembles into a page, and by
// zvrastv, whose transcript zvstreamdump paints. Both engines take the dot
// from the engine core, so the inked pixels are the same.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/enginehost/tests/host_util.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 200, kHeight = 150;

const char* kDots = R"(IMMDSetMatrix [1 0 0 1 0 0]
IMMDSetLogicalFunc 240
IMMDSetColor [0] 0
IMMDDotPaint 10 10
IMMDDotPaint 30 63
IMMDDotPaint 199 20
IMMDDotPaint -1 40
IMMDDotPaint 60 400
IMMDSetMatrix [1 0 0 1 50 70]
IMMDDotPaint 5 5
IMMDSetMatrix [3 0 0 2 0 0]
IMMDDotPaint 20 30
IMMDSetMatrix [1 0 0 1 0 0]
IMMDRectPath 100 100 40 40
IMMDFill 1
IMMDSetLogicalFunc 90
IMMDSetColor [16777215] 0
IMMDDotPaint 110 110
IMMDDotPaint 139 127
IMMDSetLogicalFunc 240
IMMDSetColor [0] 0
IMMDRectPath 150 20 20 20
IMMDClip 1 0
IMMDDotPaint 160 30
IMMDDotPaint 175 30
IMMDDotPaint 169 39
)";

void Write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Ink (1) per pixel of a PBM, or of a grey picture read through ImageMagick
// (below 128); empty when it cannot be read.
std::vector<uint8_t> InkOfPbm(const fs::path& p) {
  const std::string b = hosttest::ReadFile(p);
  std::istringstream in(b);
  std::string magic;
  int w = 0, h = 0;
  in >> magic >> w >> h;
  in.get();
  if (magic != "P4" || w != kWidth || h != kHeight) return {};
  const size_t at = static_cast<size_t>(in.tellg()), rowBytes = (w + 7) / 8;
  if (b.size() < at + rowBytes * h) return {};
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      px[static_cast<size_t>(y) * w + x] = (static_cast<uint8_t>(b[at + y * rowBytes + x / 8]) >> (7 - x % 8)) & 1;
  return px;
}

std::vector<uint8_t> InkOfPicture(const fs::path& png, const fs::path& dir) {
  if (hosttest::Run({"/bin/sh", "-c", "convert \"$0\" -depth 8 gray:\"$1\"", png.string(), (dir / "grey.raw").string()},
                    dir / "convert.txt") != 0)
    return {};
  const std::string raw = hosttest::ReadFile(dir / "grey.raw");
  if (raw.size() != static_cast<size_t>(kWidth) * kHeight) return {};
  std::vector<uint8_t> ink(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) ink[i] = static_cast<uint8_t>(raw[i]) < 128;
  return ink;
}

TEST(MonoDots, SameInkAsTheBandRenderer) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  const fs::path dir = hosttest::Root() / "mono-dots";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string size = std::to_string(kWidth - 1) + " " + std::to_string(kHeight - 1);
  Write(dir / "k.immd", "IMMDInit " + size + " 64 2 0 600\nIMMDNewPage 9\n" + kDots + "IMMDClosePage\nIMMDEnd\n");
  Write(dir / "v.immd", "IMMDInit " + size + " 64 16 0 600\nIMMDNewPage 0\n" + kDots + "IMMDClosePage\nIMMDEnd\n");
  const fs::path modules = hosttest::BinaryDir() / "modules";
  ASSERT_EQ(hosttest::Run({hosttest::HostProgram().string(), "--engine", (modules / "zvrastk.so").string(), "--script",
                           (dir / "k.immd").string(), "--out", (dir / "K").string(), "--page"},
                          dir / "k.txt"),
            0)
      << hosttest::ReadFile(dir / "k.txt");
  ASSERT_EQ(hosttest::Run({hosttest::HostProgram().string(), "--engine", (modules / "zvrastv.so").string(), "--script",
                           (dir / "v.immd").string(), "--out", (dir / "V").string(), "--calls",
                           (dir / "V" / "calls.bin").string()},
                          dir / "v.txt"),
            0)
      << hosttest::ReadFile(dir / "v.txt");
  // Every call answered 0 on both engines.
  for (const char* name : {"k.txt", "v.txt"})
    for (const std::string& line : hosttest::Lines(hosttest::ReadFile(dir / name)))
      if (line.find(" -> ") != std::string::npos && line.find("IMMDInit") == std::string::npos) {
        EXPECT_NE(line.find("-> 0x0"), std::string::npos) << name << ": " << line;
      }
  const fs::path dump = hosttest::BinaryDir() / "tools" / "streamdump" / "zvstreamdump";
  ASSERT_EQ(hosttest::Run({dump.string(), (dir / "V" / "calls.bin").string(), "--png", (dir / "V").string()},
                          dir / "dump.txt"),
            0)
      << hosttest::ReadFile(dir / "dump.txt");
  const std::vector<uint8_t> k = InkOfPicture(dir / "K" / "page-001.png", dir);
  const std::vector<uint8_t> v = InkOfPbm(dir / "V" / "page-001.pbm");
  ASSERT_FALSE(k.empty());
  ASSERT_FALSE(v.empty());
  size_t differ = 0, ink = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = static_cast<size_t>(y) * kWidth + x;
      ink += v[i];
      if (k[i] != v[i] && ++differ <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") zvrastk " << int(k[i]) << " zvrastv " << int(v[i]);
    }
  EXPECT_EQ(differ, 0u);
  // Worked out by hand: dots of 4 pixels at (10, 10), (30, 63), (55, 75),
  // (60, 60) and (160, 30); 2 at (199, 20) (the page's last column); 1 at
  // (169, 39) (the clip's corner); the 40 x 40 square with the inverted dot
  // at (110, 110) white and the one at (139, 127) half in the square (2
  // pixels white) and half beside it (2 pixels black); nothing left of or
  // below the page or outside the clip.
  EXPECT_EQ(ink, size_t(5 * 4 + 2 + 1 + 40 * 40 - 4));
  auto at = [&](int x, int y) { return int(v[static_cast<size_t>(y) * kWidth + x]); };
  EXPECT_EQ(at(56, 76), 1);
  EXPECT_EQ(at(61, 61), 1);
  EXPECT_EQ(at(110, 110), 0);
  EXPECT_EQ(at(139, 128), 0);
  EXPECT_EQ(at(140, 128), 1);
  EXPECT_EQ(at(170, 40), 0);
  EXPECT_EQ(at(175, 30), 0);
}

}  // namespace
