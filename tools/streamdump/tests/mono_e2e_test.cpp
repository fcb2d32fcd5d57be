// A user's commands on the monochrome engine: the engine host draws a script
// of fills, strokes and clips in several greys through zvrastv twice, with
// the printer's memory large (every band a command list) and with none
// (every band rendered on the host and sent as raster); zvstreamdump paints
// both transcripts' pages and they agree pixel for pixel. Both also equal a
// halftone worked out here: each shape's coverage taken from zvrastk drawing
// it alone in black, inked by the threshold matrix's rule (one plane: ink
// where the threshold reaches the grey; two planes: the ink level is how many
// of a cell's three thresholds reach it).
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/enginehost/tests/host_util.h"
#include "tools/streamdump/tests/e2e_support.h"

namespace {

namespace fs = std::filesystem;

using streamdump_test::Dump;
using streamdump_test::Module;

constexpr int kWidth = 640, kHeight = 480;

struct Shape {
  int grey;
  std::string path;   // path (and clip) commands
  std::string paint;  // IMMDFill n or stroke set-up and IMMDStroke
};

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> s = {
      {0, "IMMDRectPath 20 20 300 200\n", "IMMDFill 1\n"},
      {64, "IMMDEllipsePath [100 100 600 450]\n", "IMMDFill 0\n"},
      {255, "IMMDRectPath 250 50 100 100\n", "IMMDFill 1\n"},
      {200, "IMMDSetLineWidth 9\nIMMDMoveTo 50 20\nIMMDLinesTo [600 400 30 470] 2\n", "IMMDStroke\n"},
      {128, "IMMDRectPath 300 250 300 200\nIMMDClip 1 0\nIMMDEllipsePath [150 200 600 470]\n", "IMMDFill 1\n"},
  };
  return s;
}

std::string Rgb(int grey) { return std::to_string(grey * 0x010101); }

std::string MonoScript(const std::string& init) {
  std::ostringstream s;
  s << "IMMDInit " << kWidth - 1 << " " << kHeight - 1 << " 64 16 0 600 " << init << "\n"
    << "IMMDNewPage 0\nIMMDSetMatrix [1 0 0 1 0 0]\nIMMDSetLogicalFunc 240\n";
  for (const Shape& sh : Shapes()) s << "IMMDSetColor [" << Rgb(sh.grey) << "] 0\n" << sh.path << sh.paint;
  s << "IMMDClosePage\nIMMDEnd\n";
  return s.str();
}

void Write(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

// Pixels of a PBM (1: ink) or PGM file; empty when it cannot be read.
std::vector<uint8_t> ReadNetpbm(const fs::path& p, int* maxval) {
  const std::string b = hosttest::ReadFile(p);
  std::istringstream in(b);
  std::string magic;
  int w = 0, h = 0;
  in >> magic >> w >> h;
  *maxval = 1;
  if (magic == "P5") in >> *maxval;
  in.get();
  if (w != kWidth || h != kHeight) return {};
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  const size_t at = static_cast<size_t>(in.tellg());
  if (magic == "P4") {
    const size_t rowBytes = (w + 7) / 8;
    if (b.size() < at + rowBytes * h) return {};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        px[static_cast<size_t>(y) * w + x] = (static_cast<uint8_t>(b[at + y * rowBytes + x / 8]) >> (7 - x % 8)) & 1;
  } else if (magic == "P5") {
    if (b.size() < at + px.size()) return {};
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(b[at + i]);
  } else {
    return {};
  }
  return px;
}

// Where zvrastk inks a shape drawn alone in black.
std::vector<uint8_t> Coverage(const fs::path& dir, const Shape& sh, int index) {
  const fs::path d = dir / ("cover-" + std::to_string(index));
  fs::create_directories(d);
  std::ostringstream s;
  s << "IMMDInit " << kWidth - 1 << " " << kHeight - 1 << " 64 2 0 600\nIMMDNewPage 9\nIMMDSetMatrix [1 0 0 1 0 0]\n"
    << "IMMDSetColor [0] 0\n" << sh.path << sh.paint << "IMMDClosePage\nIMMDEnd\n";
  Write(d / "k.immd", s.str());
  if (hosttest::Run({hosttest::HostProgram().string(), "--engine", Module("zvrastk.so").string(), "--script",
                     (d / "k.immd").string(), "--out", (d / "K").string(), "--page"},
                    d / "k.txt") != 0)
    return {};
  if (hosttest::Run({"/bin/sh", "-c", "convert \"$0\" -depth 8 gray:\"$1\"", (d / "K" / "page-001.png").string(),
                     (d / "grey.raw").string()},
                    d / "convert.txt") != 0)
    return {};
  const std::string raw = hosttest::ReadFile(d / "grey.raw");
  if (raw.size() != static_cast<size_t>(kWidth) * kHeight) return {};
  std::vector<uint8_t> cover(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) cover[i] = static_cast<uint8_t>(raw[i]) < 128;
  return cover;
}

// A threshold matrix of the test's own (not the host's Bayer ones): w bytes
// across (three a cell with two planes), h rows.
std::vector<uint8_t> Matrix(int w, int h, int seed) {
  std::vector<uint8_t> m(static_cast<size_t>(w) * h);
  for (size_t i = 0; i < m.size(); ++i) m[i] = static_cast<uint8_t>((i * 97 + seed * 31 + (i * i) % 53) % 256);
  return m;
}

void WritePgm(const fs::path& p, int w, int h, const std::vector<uint8_t>& cells) {
  std::string s = "P5\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  s.append(cells.begin(), cells.end());
  Write(p, s);
}

struct EngineRun {
  fs::path dir;
  std::string init;
  std::vector<uint8_t> pixels{};
  int maxval = 0;
};

void Paint(EngineRun& r, const std::string& name) {
  Write(r.dir / (name + ".immd"), MonoScript(r.init));
  const fs::path out = r.dir / name;
  ASSERT_EQ(hosttest::Run({hosttest::HostProgram().string(), "--engine", Module("zvrastv.so").string(), "--script",
                           (r.dir / (name + ".immd")).string(), "--out", out.string(), "--calls",
                           (out / "calls.bin").string()},
                          r.dir / (name + ".host.txt")),
            0)
      << hosttest::ReadFile(r.dir / (name + ".host.txt"));
  ASSERT_EQ(hosttest::Run({Dump().string(), (out / "calls.bin").string(), "--png", out.string()},
                          r.dir / (name + ".dump.txt")),
            0)
      << hosttest::ReadFile(r.dir / (name + ".dump.txt"));
  const fs::path pbm = out / "page-001.pbm", pgm = out / "page-001.pgm";
  r.pixels = ReadNetpbm(fs::exists(pbm) ? pbm : pgm, &r.maxval);
  ASSERT_FALSE(r.pixels.empty()) << name;
}

TEST(MonoE2E, ListAndRasterPathsGiveTheSamePage) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  const fs::path dir = hosttest::Root() / "mono-e2e";
  fs::remove_all(dir);
  fs::create_directories(dir);
  EngineRun list{dir, "memory=4 matrix=bayer8"}, raster{dir, "memory=0 matrix=bayer8"};
  Paint(list, "V4");
  Paint(raster, "V0");
  // The list path sent lists, the raster path raster sections only.
  const std::string d4 = hosttest::ReadFile(dir / "V4.dump.txt"), d0 = hosttest::ReadFile(dir / "V0.dump.txt");
  EXPECT_NE(d4.find("op 0xA0"), std::string::npos);
  EXPECT_EQ(d4.find("op 0xD"), std::string::npos);
  EXPECT_EQ(d0.find("op 0xA0"), std::string::npos);
  EXPECT_NE(d0.find("op 0xD1"), std::string::npos);
  const fs::path a = dir / "V4" / "page-001.pbm", b = dir / "V0" / "page-001.pbm";
  hosttest::Run({"/bin/sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1", a.string(), b.string()},
                dir / "ae.txt");
  EXPECT_EQ(hosttest::ReadFile(dir / "ae.txt"), "0");
  hosttest::Run({"/bin/sh", "-c", "pamfile \"$0\"", a.string()}, dir / "pamfile.txt");
  EXPECT_NE(hosttest::ReadFile(dir / "pamfile.txt").find("PBM raw, 640 by 480"), std::string::npos)
      << hosttest::ReadFile(dir / "pamfile.txt");
  hosttest::Run({"/bin/sh", "-c", "identify -format '%m %w %h' \"$0\"", b.string()}, dir / "identify.txt");
  EXPECT_EQ(hosttest::ReadFile(dir / "identify.txt"), "PBM 640 480");
  EXPECT_EQ(list.pixels, raster.pixels);
}

TEST(MonoE2E, PagesEqualTheHalftoneOfTheCoreCoverage) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  const fs::path dir = hosttest::Root() / "mono-oracle";
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::vector<std::vector<uint8_t>> cover;
  for (size_t i = 0; i < Shapes().size(); ++i) {
    cover.push_back(Coverage(dir, Shapes()[i], static_cast<int>(i)));
    ASSERT_EQ(cover.back().size(), static_cast<size_t>(kWidth) * kHeight) << "shape " << i;
  }
  struct Case {
    int w, h, planes;
  } cases[] = {{4, 4, 1}, {8, 8, 1}, {12, 4, 2}, {24, 8, 2}};
  for (const Case& c : cases) {
    const std::string tag = std::to_string(c.w) + "x" + std::to_string(c.h) + "p" + std::to_string(c.planes);
    const std::vector<uint8_t> m = Matrix(c.w, c.h, c.w + c.h);
    WritePgm(dir / (tag + ".pgm"), c.w, c.h, m);
    const std::string words = "matrix=" + tag + ".pgm plane=" + std::to_string(c.planes - 1);
    EngineRun list{dir, "memory=64 " + words}, raster{dir, "memory=0 " + words};
    Paint(list, tag + "-list");
    Paint(raster, tag + "-raster");
    ASSERT_EQ(list.pixels, raster.pixels) << tag;
    // The oracle: each shape over the ones before it, paper to begin with.
    const int cellsAcross = c.planes == 2 ? c.w / 3 : c.w;
    std::vector<uint8_t> want(static_cast<size_t>(kWidth) * kHeight, c.planes == 2 ? 255 : 0);
    for (size_t s = 0; s < Shapes().size(); ++s) {
      const int v = Shapes()[s].grey;
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          const size_t i = static_cast<size_t>(y) * kWidth + x;
          if (!cover[s][i]) continue;
          const uint8_t* row = m.data() + static_cast<size_t>(y % c.h) * c.w;
          if (c.planes == 1) {
            const int t = row[x % cellsAcross];
            want[i] = v == 0 || (v != 255 && t >= v);
          } else {
            const uint8_t* cell = row + 3 * (x % cellsAcross);
            const int n = v == 0 ? 3 : v == 255 ? 0 : (cell[0] >= v) + (cell[1] >= v) + (cell[2] >= v);
            want[i] = static_cast<uint8_t>(255 - 85 * n);
          }
        }
    }
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < want.size(); ++i)
      if (want[i] != list.pixels[i] && !differ++) first = i;
    EXPECT_EQ(differ, 0u) << tag << ": first at " << first % kWidth << "," << first / kWidth;
  }
}

}  // namespace

namespace {

// Screens, a tint block and a colour-correction curve from a user's script,
// on a 4-MB and a 0-MB printer, in one plane and in two.
std::string ScreenScript(const std::string& init) {
  std::ostringstream s;
  s << "IMMDInit " << kWidth - 1 << " " << kHeight - 1 << " 64 16 0 600 " << init << "\n"
    << "IMMDNewPage 0\nIMMDSetMatrix [1 0 0 1 0 0]\nIMMDSetLogicalFunc 240\n"
    // Black on white through a one-bit screen, then two greys.
    << "IMMDSetScreen screen.pbm 1 1\nIMMDSetColor [0] 0\nIMMDSetColor [" << Rgb(255) << "] 1\n"
    << "IMMDRectPath 20 20 180 200\nIMMDFill 1\n"
    << "IMMDSetColor [" << Rgb(70) << "] 0\nIMMDSetColor [" << Rgb(190) << "] 1\n"
    << "IMMDEllipsePath [220 20 420 220]\nIMMDFill 0\n"
    // Transparent over a plain grey.
    << "IMMDSetScreen null 1\nIMMDSetColor [" << Rgb(128) << "] 0\nIMMDRectPath 440 20 180 200\nIMMDFill 1\n"
    << "IMMDSetScreen screen.pbm 1 0\nIMMDSetColor [0] 0\nIMMDRectPath 440 20 180 200\nIMMDFill 1\n"
    // A grey screen under a colour-correction curve.
    << "IMMDSetColorCorrection [0 40 85 100 170 200 255 255]\n"
    << "IMMDSetScreen grey.pgm 8 1\nIMMDRectPath 20 240 280 220\nIMMDFill 1\n"
    // A tint block anchored at its corner.
    << "IMMDSetTintBlock screen.pbm 1 330 250 1\nIMMDSetColor [" << Rgb(30) << "] 0\n"
    << "IMMDRectPath 330 250 280 200\nIMMDFill 1\n"
    << "IMMDClosePage\nIMMDEnd\n";
  return s.str();
}

TEST(MonoE2E, ScreensTintBlocksAndCurvesGiveTheSamePageOnBothPrinters) {
#if defined(__i386__)
  GTEST_SKIP() << "the 32-bit build runs its tests under emulation, without nested programs";
#endif
  const fs::path dir = hosttest::Root() / "mono-screens";
  fs::remove_all(dir);
  fs::create_directories(dir);
  // A 12 x 5 one-bit screen and a 6 x 3 grey one.
  const char* rows[5] = {"##..#.......", "#..#..#.....", "....####....", "#.........#.", "..#..#..#..#"};
  std::string pbm = "P4\n12 5\n";
  for (const char* r : rows) {
    uint8_t b[2] = {0, 0};
    for (int x = 0; x < 12; ++x)
      if (r[x] == '#') b[x / 8] = static_cast<uint8_t>(b[x / 8] | (0x80 >> (x % 8)));
    pbm.push_back(static_cast<char>(b[0]));
    pbm.push_back(static_cast<char>(b[1]));
  }
  Write(dir / "screen.pbm", pbm);
  WritePgm(dir / "grey.pgm", 6, 3, {0, 40, 90, 130, 200, 255, 255, 10, 60, 110, 180, 240, 128, 128, 0, 255, 70, 30});
  WritePgm(dir / "m2.pgm", 12, 4, Matrix(12, 4, 5));
  for (int two : {0, 1}) {
    SCOPED_TRACE(two);
    const std::string extra = two ? " plane=1 matrix=m2.pgm" : " matrix=bayer4";
    std::vector<uint8_t> pages[2];
    int i = 0;
    for (const char* memory : {"memory=4", "memory=0"}) {
      const std::string name = std::string(two ? "T" : "S") + memory[7];
      Write(dir / (name + ".immd"), ScreenScript(std::string(memory) + extra));
      const fs::path out = dir / name;
      ASSERT_EQ(hosttest::Run({hosttest::HostProgram().string(), "--engine", Module("zvrastv.so").string(),
                               "--script", (dir / (name + ".immd")).string(), "--out", out.string(), "--calls",
                               (out / "calls.bin").string()},
                              dir / (name + ".host.txt")),
                0);
      const std::string host = hosttest::ReadFile(dir / (name + ".host.txt"));
      EXPECT_EQ(host.find("error"), std::string::npos) << host;
      EXPECT_EQ(host.find("0xff0"), std::string::npos) << host;
      ASSERT_EQ(hosttest::Run({Dump().string(), (out / "calls.bin").string(), "--png", out.string()},
                              dir / (name + ".dump.txt")),
                0)
          << hosttest::ReadFile(dir / (name + ".dump.txt"));
      const fs::path page = fs::exists(out / "page-001.pbm") ? out / "page-001.pbm" : out / "page-001.pgm";
      int maxval = 0;
      pages[i] = ReadNetpbm(page, &maxval);
      ASSERT_FALSE(pages[i].empty()) << name;
      hosttest::Run({"/bin/sh", "-c", "identify -format '%w %h' \"$0\"", page.string()}, dir / "identify.txt");
      EXPECT_EQ(hosttest::ReadFile(dir / "identify.txt"), "640 480");
      ++i;
    }
    EXPECT_EQ(pages[0], pages[1]);
    // Every region got ink, in more than one level (a pattern).
    for (auto [x, y] : {std::pair{100, 100}, {320, 120}, {530, 120}, {160, 350}, {470, 350}}) {
      int ink = 0;
      bool levels = false;
      const uint8_t first = pages[0][static_cast<size_t>(y) * kWidth + x];
      for (int dy = 0; dy < 16; ++dy)
        for (int dx = 0; dx < 16; ++dx) {
          const uint8_t v = pages[0][static_cast<size_t>(y + dy) * kWidth + x + dx];
          ink += v != pages[0][0];
          levels = levels || v != first;
        }
      EXPECT_GT(ink, 0) << x << "," << y;
      EXPECT_TRUE(levels) << x << "," << y;
    }
  }
}

}  // namespace
