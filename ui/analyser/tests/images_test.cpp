// Raster data on the page: bit images, the image data blocks and their
// placement through the analyser's engine build (clips, matrices, samplers).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>

#include "engine/coders/bit_stream.h"
#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/stream/image_samplers.h"
#include "engine/stream/kernel_frame.h"
#include "platform/base/endian.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/placement.h"
#include "ui/analyser/tests/analyser_test_util.h"

namespace zv::analyser::images_test {
namespace {

using analyser::CPrintDataAnalyzer;

using test::Frame;
using test::Gs;
using test::RunBytes;

std::string Page(const std::string& body) {
  return Frame(Gs("-1;400;300psE") + Gs("0poE") + Gs("20;20loE") + body);
}

uint32_t Pixel(const CPrintDataAnalyzer& a, int32_t x, int32_t y) {
  const PageRaster& r = *a.pageRaster;
  const int64_t at = (int64_t{y} + r.pageOriginY) * r.rowWords + x + r.pageOriginX;
  return le::get32(r.pixels.data(), static_cast<size_t>(at) * 4) & 0xFFFFFF;
}
// Device pixels that are not white, with their colours.
std::map<std::pair<int32_t, int32_t>, uint32_t> Painted(const CPrintDataAnalyzer& a) {
  std::map<std::pair<int32_t, int32_t>, uint32_t> out;
  const PageRaster& r = *a.pageRaster;
  for (int32_t y = 0; y < r.rows; ++y)
    for (int32_t x = 0; x < r.rowWords; ++x) {
      const uint32_t v = le::get32(r.pixels.data(), (static_cast<size_t>(y) * r.rowWords + x) * 4) & 0xFFFFFF;
      if (v != 0xFFFFFF) out[{x - r.pageOriginX, y - r.pageOriginY}] = v;
    }
  return out;
}

bool Bit(const std::string& rows, int32_t rowLength, int32_t x, int32_t y) {
  return (static_cast<uint8_t>(rows[static_cast<size_t>(y * rowLength + x / 8)]) >> (7 - x % 8)) & 1;
}

// The 1 bits of a bitmap at (x, y), kept to the columns cx0..cx1 and rows
// cy0..cy1 of a clip rectangle.
std::set<std::pair<int32_t, int32_t>> Expected(const std::string& rows, int32_t w, int32_t h, int32_t x, int32_t y,
                                               int32_t cx0 = -100000, int32_t cx1 = 100000, int32_t cy0 = -100000,
                                               int32_t cy1 = 100000) {
  std::set<std::pair<int32_t, int32_t>> out;
  const int32_t rl = (w + 7) / 8;
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i)
      if (Bit(rows, rl, i, j) && x + i >= cx0 && x + i <= cx1 && y + j >= cy0 && y + j <= cy1)
        out.insert({x + i, y + j});
  return out;
}
std::set<std::pair<int32_t, int32_t>> Keys(const std::map<std::pair<int32_t, int32_t>, uint32_t>& m) {
  std::set<std::pair<int32_t, int32_t>> out;
  for (const auto& [k, v] : m) out.insert(k);
  return out;
}

// 20 x 3 dots, three bytes a row: a pattern whose bits differ by column.
const std::string kBits("\xF3\x5A\x90\x81\xC3\x70\xAA\x0F\xF0", 9);
const std::string kRed = Gs("1;0;0;255;0;0fpE") + Gs("1;0;1cpE");

TEST(AnalyserBitImages, DrawnAtThePositionUnderClips) {
  struct Case {
    const char* name;
    std::string before;
    int32_t x, y;
    int32_t cx0, cx1, cy0, cy1;  // the clip rectangle's pixels
  } cases[] = {
      {"inside the page", "", 30, 40, -100000, 100000, -100000, 100000},
      {"wholly inside a clip rectangle", Gs("10;10;200;200caE"), 30, 40, 10, 199, 10, 199},
      // Source column 13 - 5 = 8: byte 1 of each row from bit 0; and column
      // 11 - 5 = 6: bit 6 of byte 0.
      {"half outside the clip's left edge (whole byte)", Gs("13;0;100;100caE"), 5, 40, 13, 99, 0, 99},
      {"half outside the clip's left edge (bit 6)", Gs("11;0;100;100caE"), 5, 40, 11, 99, 0, 99},
      {"cut at the clip's right and bottom edges", Gs("0;0;40;41caE"), 30, 40, 0, 39, 0, 40},
      {"wholly outside the clip", Gs("100;100;200;200caE"), 30, 40, 1, 0, 1, 0},
      {"half outside the page", "", -7, -1, -100000, 100000, -100000, 100000},
  };
  for (const Case& c : cases) {
    CPrintDataAnalyzer a;
    RunBytes(a, Page(kRed + c.before + Gs("9;5;20;3db{F") + kBits + Gs(std::to_string(c.x) + "X") +
                     Gs(std::to_string(c.y) + "Y") + Gs("5dbF")));
    ASSERT_TRUE(a.pageRaster) << c.name;
    auto want = Expected(kBits, 20, 3, c.x, c.y, c.cx0, c.cx1, c.cy0, c.cy1);
    // The page's pixels only.
    for (auto it = want.begin(); it != want.end();) it = (it->first < 0 || it->second < 0) ? want.erase(it) : ++it;
    const auto got = Painted(a);
    EXPECT_EQ(Keys(got), want) << c.name;
    for (const auto& [k, v] : got) EXPECT_EQ(v, 0xFF0000u) << c.name;
  }
}

TEST(AnalyserBitImages, PathClipsPlaceTheBitmapAsAMask) {
  // A triangle clip: the bitmap goes through the placement path with 0xCC.
  CPrintDataAnalyzer a;
  RunBytes(a, Page(kRed + Gs("7bgpG") + Gs("0;10;30mvpG") + Gs("0;2;45;30;10;50lnpG") + Gs("enpG") + Gs("7;0;0capG") +
                   Gs("9;5;20;3db{F") + kBits + Gs("20X") + Gs("39Y") + Gs("5dbF")));
  ASSERT_TRUE(a.pageRaster);
  EXPECT_EQ(a.pageRaster->paint32.ropCode, 0xCC);
  const auto got = Painted(a);
  const auto all = Expected(kBits, 20, 3, 20, 39);
  EXPECT_FALSE(got.empty());
  // Every painted pixel is a 1 bit of the bitmap inside the clip; the
  // ellipse cuts some off.
  for (const auto& [k, v] : got) EXPECT_TRUE(all.count(k)) << k.first << "," << k.second;
  EXPECT_LT(got.size(), all.size());
  EXPECT_EQ(got.count({21, 40}), all.count({21, 40}));
  EXPECT_EQ(got.count({38, 40}), 0u);
}

TEST(AnalyserBitImages, AdvanceAndUnregisteredNumbers) {
  struct Case {
    int advance;
    int32_t x, y;
  } cases[] = {{0, 30, 40}, {1, 50, 40}, {2, 30, 43}, {3, 50, 43}, {4, 30, 40}};
  for (const Case& c : cases) {
    CPrintDataAnalyzer a;
    RunBytes(a, Page(Gs(std::to_string(c.advance) + "abP") + Gs("9;5;20;3db{F") + kBits + Gs("30X") + Gs("40Y") +
                     Gs("5dbF")));
    EXPECT_EQ(a.currentX, c.x) << c.advance;
    EXPECT_EQ(a.currentY, c.y) << c.advance;
  }
  // A number that is not registered draws nothing and moves nothing.
  CPrintDataAnalyzer b;
  RunBytes(b, Page(Gs("3abP") + Gs("30X") + Gs("40Y") + Gs("6dbF")));
  EXPECT_EQ(b.currentX, 30);
  EXPECT_TRUE(Painted(b).empty());
  // Drawn at once: not registered, drawn and moved.
  CPrintDataAnalyzer c;
  RunBytes(c, Page(kRed + Gs("1abP") + Gs("30X") + Gs("40Y") + Gs("9;20;3bi{F") + kBits));
  EXPECT_TRUE(c.bitImages.empty());
  EXPECT_EQ(c.currentX, 50);
  EXPECT_EQ(Keys(Painted(c)), Expected(kBits, 20, 3, 30, 40));
  // A block short of the rows draws nothing.
  CPrintDataAnalyzer d;
  RunBytes(d, Page(Gs("1abP") + Gs("30X") + Gs("8;20;3bi{F") + kBits.substr(0, 8) + Gs("7Y")));
  EXPECT_EQ(d.currentX, 30);
  EXPECT_EQ(d.currentY, 7);
  EXPECT_TRUE(Painted(d).empty());
}

// A colour image header and its data block: arrangement 101 (blue, green,
// red), w x h pixels into a box of bw x bh.
std::string ColourImage(int32_t w, int32_t h, int32_t bw, int32_t bh, const std::string& bgr) {
  return Gs("0;101;0;0;" + std::to_string(w) + ";" + std::to_string(h) + ";" + std::to_string(bw) + ";" +
            std::to_string(bh) + "scrI") +
         Gs(std::to_string(bgr.size()) + ";" + std::to_string(h) + "cu{I") + bgr;
}
std::string Bgr(int32_t w, int32_t h) {
  std::string s;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      s += static_cast<char>(10 + x);
      s += static_cast<char>(100 + y);
      s += static_cast<char>(200);
    }
  return s;
}
uint32_t BgrPixel(int32_t x, int32_t y) { return 200u << 16 | uint32_t(100 + y) << 8 | uint32_t(10 + x); }

TEST(AnalyserImages, ColourImagesOneToOneAndScaled) {
  // 1:1: every source pixel on one device pixel.
  CPrintDataAnalyzer a;
  RunBytes(a, Page(Gs("30X") + Gs("40Y") + ColourImage(7, 5, 7, 5, Bgr(7, 5))));
  auto got = Painted(a);
  ASSERT_EQ(got.size(), 35u);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x) EXPECT_EQ(Pixel(a, 30 + x, 40 + y), BgrPixel(x, y)) << x << "," << y;
  // Doubled: each source pixel on 2 x 2 device pixels; the position stays.
  CPrintDataAnalyzer b;
  RunBytes(b, Page(Gs("30X") + Gs("40Y") + ColourImage(7, 5, 14, 10, Bgr(7, 5))));
  EXPECT_EQ(Painted(b).size(), 140u);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 14; ++x) EXPECT_EQ(Pixel(b, 30 + x, 40 + y), BgrPixel(x / 2, y / 2)) << x << "," << y;
  EXPECT_EQ(b.currentX, 30);
  // Red, green, blue order (102).
  CPrintDataAnalyzer c;
  RunBytes(c, Page(Gs("0;102;0;0;1;1;1;1scrI") + Gs("3;1cu{I") + "\x01\x02\x03"));
  EXPECT_EQ(Pixel(c, 0, 0), 0x010203u);
  // A block short of the pixels draws nothing.
  CPrintDataAnalyzer d;
  RunBytes(d, Page(Gs("0;101;0;0;7;5;7;5scrI") + Gs("20;5cu{I") + Bgr(7, 5).substr(0, 20)));
  EXPECT_TRUE(Painted(d).empty());
}

TEST(AnalyserImages, IndexedOneBitAndCompressedImages) {
  // A palette of 16 entries: entry i is (i * 16, 0, 255 - i) as blue, green,
  // red.
  std::string table;
  for (int i = 0; i < 16; ++i) table += std::string{static_cast<char>(i * 16), 0, static_cast<char>(255 - i), 0};
  const std::string palette = Gs("64;9;0;16;16plr{E") + table;
  auto entry = [](int i) { return uint32_t(255 - i) << 16 | uint32_t(i * 16); };
  // 8-bit indexed, 1:1.
  CPrintDataAnalyzer a;
  RunBytes(a, Page(palette + Gs("0;204;9;0;4;2;4;2scrI") + Gs("8;2cu{I") + std::string("\0\1\2\3\4\5\6\7", 8)));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(Pixel(a, i % 4, i / 4), entry(i)) << i;
  // Type 5, depth 4, width 5: rows of three bytes (literals) spread to rows
  // of six, each pixel an index 0 to 15 through the palette.
  {
    const uint8_t packed[6] = {0x01, 0x23, 0x40, 0xFE, 0xDC, 0xB0};
    uint8_t code[16] = {};
    zvstream::BitWriter w(code, sizeof code);
    for (uint8_t v : packed) {
      w.Put(0, 1);
      w.Put(1, 1);
      w.Put(v, 8);
    }
    w.Flush();
    CPrintDataAnalyzer b;
    RunBytes(b, Page(palette + Gs("0;203;9;5;5;2;5;2scrI") + Gs("16;2cr{I") +
                     std::string(reinterpret_cast<const char*>(code), sizeof code)));
    EXPECT_EQ(b.image.depth, 8);
    const int want[2][5] = {{0, 1, 2, 3, 4}, {15, 14, 13, 12, 11}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 5; ++x) EXPECT_EQ(Pixel(b, x, y), entry(want[y][x])) << x << "," << y;
    EXPECT_EQ(Pixel(b, 5, 0), 0xFFFFFFu);
  }
  // One-bit image with palette colours: 1 bits entry 1, 0 bits entry 0.
  CPrintDataAnalyzer c;
  RunBytes(c, Page(palette + Gs("0;201;9;0;9;1;9;1scrI") + Gs("2;1cu{I") + std::string("\xA5\x80", 2)));
  const uint32_t one = entry(1), zero = entry(0);
  const bool bits[9] = {1, 0, 1, 0, 0, 1, 0, 1, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(Pixel(c, i, 0), bits[i] ? one : zero) << i;
  EXPECT_EQ(Pixel(c, 9, 0), 0xFFFFFFu);
  // Type 10 in "I{r": the block is read and nothing is drawn.
  CPrintDataAnalyzer d;
  RunBytes(d, Page(Gs("1;0;0;0;10;4;2;4;2scrI") + Gs("3r{I") + "abc" + Gs("9X")));
  EXPECT_TRUE(Painted(d).empty());
  EXPECT_EQ(d.currentX, 9);
  // Depth 32 and 2 draw nothing.
  CPrintDataAnalyzer e;
  RunBytes(e, Page(Gs("0;103;0;0;1;1;1;1scrI") + Gs("4;1cu{I") + "\1\2\3\4"));
  EXPECT_TRUE(Painted(e).empty());
}

// A started page of the analyser's engine for the placement calls.
// Indexed sources go through a grey palette.
struct Placement {
  CPrintDataAnalyzer a;
  std::array<uint32_t, 256> grey{};
  Placement() {
    RunBytes(a, Page(""));
    for (uint32_t i = 0; i < 256; ++i) grey[i] = i | i << 8 | i << 16;
    a.pageRaster->paint32.palette = grey.data();
    a.pageRaster->paint32.paletteCount = 256;
  }
  ImmdEngine* e() { return a.engine.engine(); }
};

TEST(AnalyserPlacement, MatricesAndBoxes) {
  immd::MatrixBlock m{};
  m.cls = 3;
  float w = 100, h = 50;
  // A box of 100 x 50 for 200 x 100 pixels.
  const PlacementMatrix A{100.0f / 200, 0, 0, 50.0f / 100, 7, 9};
  PlacementMatrix C = DeviceMatrix(m, A, &w, &h);
  EXPECT_EQ(C.a, 0.5f);
  EXPECT_EQ(C.d, 0.5f);
  EXPECT_EQ(C.b, 0.0f);
  EXPECT_EQ(C.c, 0.0f);
  EXPECT_EQ(C.tx, 7.0f);
  EXPECT_EQ(C.ty, 9.0f);
  // A quarter turn: x grows with v, y with u.
  m.cls = -3;
  m.tx = 300;
  C = DeviceMatrix(m, A, &w, &h);
  EXPECT_EQ(C.b, 0.5f);
  EXPECT_EQ(C.c, -0.5f);
  EXPECT_EQ(C.tx, 300.0f - 9);
  EXPECT_EQ(C.ty, 7.0f);
}

TEST(AnalyserPlacement, QuarterTurnsExchangeTheBoxsExtents) {
  // A 6 x 3 image under (0 1 -1 0 200 0): device x = 200 - v, y = u.
  Placement p;
  static constexpr int32_t kTurn[6] = {0, 1, -1, 0, 200, 0};
  ASSERT_EQ(immd::IMMDSetMatrix(kTurn, p.e()), IMMD_OK);
  std::vector<uint32_t> words(18);
  for (int v = 0; v < 3; ++v)
    for (int u = 0; u < 6; ++u) words[static_cast<size_t>(v * 6 + u)] = uint32_t(u * 20) | uint32_t(v * 50) << 8;
  const ImmdImage img{reinterpret_cast<const uint8_t*>(words.data()), 6, 3, 6, 24};
  EXPECT_EQ(PutImageInBox(p.a.engine, img, 10, 20, 6, 3), 0);
  const auto got = Painted(p.a);
  ASSERT_EQ(got.size(), 18u);
  // Image point (u, v) at device (200 - 20 - v - 1 .. , 10 + u): the box is 3
  // wide and 6 high.
  for (int v = 0; v < 3; ++v)
    for (int u = 0; u < 6; ++u) EXPECT_EQ(Pixel(p.a, 179 - v, 10 + u), words[static_cast<size_t>(v * 6 + u)]) << u << v;
}

TEST(AnalyserPlacement, SamplersAndTheirForms) {
  std::vector<uint8_t> grey(8 * 4);
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i);
  {
    // 8 bits scaled 2 in y: each pair of rows sampled once, the second copied.
    Placement p;
    const ImmdImage img{grey.data(), 8, 4, 8, 8};
    EXPECT_EQ(PutImageInBox(p.a.engine, img, 0, 0, 8, 8), 0);
    EXPECT_EQ(p.a.engine.placed.sampledRows, 4u);
    EXPECT_EQ(p.a.engine.placed.copiedRows, 4u);
    // Through the grey palette: pixel (x, y) is grey index y / 2 * 8 + x.
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const uint32_t g = static_cast<uint32_t>(y / 2 * 8 + x);
        EXPECT_EQ(Pixel(p.a, x, y), g | g << 8 | g << 16) << x << "," << y;
      }
    EXPECT_FALSE(p.a.engine.placed.wide);
  }
  {
    // 4 bits: the indices 0 to 15 of each nibble.
    Placement p;
    const uint8_t nibbles[2] = {0x1F, 0xA0};
    const ImmdImage img{nibbles, 3, 1, 2, 4};
    EXPECT_EQ(PutImageInBox(p.a.engine, img, 0, 0, 3, 1), 0);
    EXPECT_EQ(Pixel(p.a, 0, 0), 0x010101u);
    EXPECT_EQ(Pixel(p.a, 1, 0), 0x0F0F0Fu);
    EXPECT_EQ(Pixel(p.a, 2, 0), 0x0A0A0Au);
  }
  {
    // One row of 40,000 pixels takes 28.4 positions; 32,767 does not.
    std::vector<uint8_t> row(40000, 0x80);
    Placement p;
    EXPECT_EQ(PutImageInBox(p.a.engine, ImmdImage{row.data(), 40000, 1, 40000, 8}, 0, 0, 400, 1), 0);
    EXPECT_TRUE(p.a.engine.placed.wide);
    EXPECT_EQ(Pixel(p.a, 399, 0), 0x808080u);
    Placement q;
    EXPECT_EQ(PutImageInBox(q.a.engine, ImmdImage{row.data(), 32767, 1, 32767, 8}, 0, 0, 400, 1), 0);
    EXPECT_FALSE(q.a.engine.placed.wide);
  }
  {
    // A box reaching past 16,383 pixels: the part on the page is drawn.
    Placement p;
    const ImmdImage img{grey.data(), 8, 4, 8, 8};
    EXPECT_EQ(PutImageInBox(p.a.engine, img, -20000, 0, 40000, 4), 0);
    EXPECT_EQ(Pixel(p.a, 0, 0), 0x040404u);  // u = 20000 / 5000 = 4
    EXPECT_EQ(Pixel(p.a, 399, 3), 0x1C1C1Cu);
  }
  {
    // Refused: no area, no pixels, depths the samplers do not take.
    Placement p;
    EXPECT_EQ(PutImageInBox(p.a.engine, ImmdImage{grey.data(), 8, 4, 8, 8}, 0, 0, 0, 4), IMMD_BAD_ARGUMENT);
    EXPECT_EQ(PutImageInBox(p.a.engine, ImmdImage{grey.data(), 0, 4, 8, 8}, 0, 0, 8, 4), IMMD_BAD_ARGUMENT);
    EXPECT_EQ(PutImageInBox(p.a.engine, ImmdImage{grey.data(), 8, 4, 8, 2}, 0, 0, 8, 4), IMMD_BAD_ARGUMENT);
    EXPECT_EQ(PutImageInBox(p.a.engine, ImmdImage{grey.data(), 8, 4, 8, 32}, 0, 0, 8, 4), IMMD_BAD_ARGUMENT);
    EXPECT_EQ(PutImageInBox(p.a.engine, ImmdImage{grey.data(), 8, 4, 4, 8}, 0, 0, 8, 4), IMMD_BAD_ARGUMENT);
    EXPECT_TRUE(Painted(p.a).empty());
  }
}

// Whether two rasters hold the same bytes.
bool SamePixels(const PageRaster& a, const PageRaster& b) {
  return a.pixels.size() == b.pixels.size() && std::memcmp(a.pixels.data(), b.pixels.data(), a.pixels.size()) == 0;
}

// A colour source of w x h words, no pixel white, with a stray top byte
// (the painters take only the colour bytes).
std::vector<uint32_t> StrayWords(int32_t w, int32_t h) {
  std::vector<uint32_t> words(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t v = 0; v < h; ++v)
    for (int32_t u = 0; u < w; ++u)
      words[static_cast<size_t>(v * w + u)] = 0xAB000000u | uint32_t(17 + 7 * u) << 16 | uint32_t(3 + 11 * v) << 8 | 90u;
  return words;
}

TEST(AnalyserPlacement, ColourRowsTakeTheSamplersPixels) {
  // Upright colour images at any scale are sampled straight into the page's
  // rows; every pixel painted is the engine sampler's pixel of its device
  // position (clamped at the image's edges), with the attribute byte of
  // images, and exactly the box's pixels are painted. Under a one-bit
  // pattern that masks the copy, only the pattern's 1 bits are painted.
  const std::vector<uint32_t> odd = StrayWords(23, 17), even = StrayWords(46, 34);
  static constexpr int32_t kIdentity[6] = {1, 0, 0, 1, 0, 0};
  static constexpr int32_t kMirror[6] = {-1, 0, 0, -1, 300, 200};
  const uint8_t halfTone[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  struct Case {
    const char* name;
    const int32_t* matrix;
    int32_t x, y, w, h;
    size_t painted;
    bool masked;
    bool evenSource = false;  // 46 x 34 pixels, else 23 x 17
  } cases[] = {
      {"scale 0.5", kIdentity, 30, 40, 12, 9, 12 * 9, false},
      // Exactly every other source pixel, and one to one, cut by the page's
      // right and bottom edges (the page: 401 x 301 pixels, paper plus 1).
      {"halved past the page's corner", kIdentity, 390, 292, 23, 17, 11 * 9, false, true},
      {"one to one past the page's corner", kIdentity, 378, 284, 46, 34, 23 * 17, false, true},
      {"halved, odd box", kIdentity, 3, 4, 23, 17, 23 * 17, false, true},
      {"scale 1.35", kIdentity, 5, 6, 31, 23, 31 * 23, false},
      {"scale 2 past the left edge", kIdentity, -7, 10, 46, 34, 39 * 34, false},
      {"mirrored, scale 1.35", kMirror, 10, 10, 31, 23, 31 * 23, false},
      {"scale 1.35 under a mask", kIdentity, 5, 6, 32, 23, 16 * 23, true},
  };
  for (const Case& c : cases) {
    const std::vector<uint32_t>& words = c.evenSource ? even : odd;
    const int32_t sw = c.evenSource ? 46 : 23, sh = c.evenSource ? 34 : 17;
    const ImmdImage img{reinterpret_cast<const uint8_t*>(words.data()), sw, sh, sw, 24};
    Placement p;
    ASSERT_EQ(immd::IMMDSetMatrix(c.matrix, p.e()), IMMD_OK);
    immd::BandPaintState& ps = p.a.pageRaster->paint32;
    ps.imageAttributeWord = 0x5C000000u;
    if (c.masked) {
      ps.tileKind = 1;
      ps.tileOpaque = 0;
      ps.tileBits = halfTone;
      ps.tileHeight = 1;
      ps.tileRowUnits = 1;
      ps.tileWidth = 32;
    }
    EXPECT_EQ(PutImageInBox(p.a.engine, img, c.x, c.y, c.w, c.h), 0) << c.name;
    const PlacedImage& pl = p.a.engine.placed;
    ImmdImageRecord rec{const_cast<uint32_t*>(words.data()), sw, sh, sw * 4, 24};
    const auto got = Painted(p.a);
    EXPECT_EQ(got.size(), c.painted) << c.name;
    // The sampler walks each device row from the box's first column there.
    std::map<int32_t, int32_t> firstOfRow;
    for (const auto& [at, colour] : got)
      if (!firstOfRow.count(at.second)) firstOfRow[at.second] = at.first;
    const PageRaster& r = *p.a.pageRaster;
    for (const auto& [at, colour] : got) {
      const int32_t x0 = c.masked ? firstOfRow[at.second] - 1 : firstOfRow[at.second];
      uint32_t px, py;
      std::vector<uint32_t> want(static_cast<size_t>(at.first - x0 + 1));
      zvstream::StartShort(pl.transform, x0, at.second, &px, &py);
      zvstream::sampleRow32(reinterpret_cast<uint8_t*>(want.data()), static_cast<int32_t>(want.size()), rec,
                            static_cast<int32_t>(px), static_cast<int32_t>(py), pl.transform[0], pl.transform[1]);
      ASSERT_EQ(colour, want.back() & 0xFFFFFF) << c.name << " at " << at.first << "," << at.second;
      const size_t word = static_cast<size_t>(at.second + r.pageOriginY) * r.rowWords + at.first + r.pageOriginX;
      ASSERT_EQ(le::get32(r.pixels.data(), word * 4) >> 24, 0x5Cu) << c.name;
      if (c.masked) {
        ASSERT_EQ(at.first % 2, 0) << c.name;
      }
    }
  }
}

TEST(AnalyserPlacement, PackedColourRowsDrawAsTheirWords) {
  // 24-bit rows as the data blocks give them (blue first, or red first)
  // draw the pixels of their words, copied one to one or with the words
  // made for scaled, turned and clipped draws.
  const std::vector<uint32_t> words = StrayWords(7, 5);
  std::string bgr, rgb;
  for (uint32_t w : words) {
    bgr += {static_cast<char>(w), static_cast<char>(w >> 8), static_cast<char>(w >> 16)};
    rgb += {static_cast<char>(w >> 16), static_cast<char>(w >> 8), static_cast<char>(w)};
  }
  static constexpr int32_t kTurn[6] = {0, 1, -1, 0, 200, 0};
  const std::string triangle = Gs("7bgpG") + Gs("0;30;40mvpG") + Gs("0;2;50;40;30;60lnpG") + Gs("clpG") +
                               Gs("7;0;0capG");
  struct Case {
    const char* name;
    std::string body;
    const int32_t* matrix;
    int32_t w, h;
  } cases[] = {
      {"scale 1", "", nullptr, 7, 5},
      {"scale 1.43", "", nullptr, 10, 7},
      {"quarter turn", "", kTurn, 7, 5},
      {"under a triangle", triangle, nullptr, 20, 20},
  };
  for (const Case& c : cases)
    for (const bool blueFirst : {true, false}) {
      CPrintDataAnalyzer a, b;
      const std::string page = Page(c.body);
      RunBytes(a, page);
      RunBytes(b, page);
      ASSERT_TRUE(a.CanDraw() && b.CanDraw()) << c.name;
      ImmdImage packed{nullptr, 7, 5, 7, 24};
      packed.packed = reinterpret_cast<const uint8_t*>(blueFirst ? bgr.data() : rgb.data());
      packed.packedBgr = blueFirst;
      const ImmdImage asWords{reinterpret_cast<const uint8_t*>(words.data()), 7, 5, 7, 24};
      for (CPrintDataAnalyzer* x : {&a, &b}) {
        if (c.matrix) {
          ASSERT_EQ(immd::IMMDSetMatrix(c.matrix, x->engine.engine()), IMMD_OK);
        }
        x->SelectLogicalFunction(LogicalFunctionSlot(DrawKind::Image, false));
      }
      EXPECT_EQ(PutImageInBox(a.engine, packed, 30, 40, c.w, c.h), 0) << c.name;
      EXPECT_EQ(PutImageInBox(b.engine, asWords, 30, 40, c.w, c.h), 0) << c.name;
      const size_t painted = Painted(b).size();
      EXPECT_GT(painted, 0u) << c.name;
      // The triangle keeps about half of the box.
      if (!c.body.empty()) {
        EXPECT_LT(painted, size_t{300}) << c.name;
        EXPECT_GT(painted, size_t{150}) << c.name;
      }
      EXPECT_TRUE(SamePixels(*a.pageRaster, *b.pageRaster)) << c.name << (blueFirst ? ", blue first" : ", red first");
    }
}

}  // namespace
}  // namespace zv::analyser::images_test
