// The page raster, band layers, the device state and the page end with its
// stored page images.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/core/rop.h"
#include "platform/base/endian.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/codecs.h"
#include "ui/analyser/page_image.h"
#include "ui/analyser/tests/analyser_test_util.h"

namespace zv::analyser {
namespace {

using test::Frame;
using test::Gs;
using test::RunBytes;

// ---- the raster

TEST(PageRaster, SizingAndClearing) {
  PageRaster r;
  EXPECT_EQ(r.pageOriginX, -20);
  EXPECT_EQ(r.paint32.whiteWord, 0x01FFFFFFu);
  ASSERT_EQ(CreatePageRaster(r, 1, 3, 0, kDefaultPageBudget), 0);
  EXPECT_EQ(r.rowBytes, 32);  // a row of 8 pixels
  EXPECT_EQ(r.rowWords, 8);
  EXPECT_EQ(r.bandHeight, 64u);
  for (size_t i = 0; i < r.pixels.size(); i += 4) ASSERT_EQ(le::get32(r.pixels.data(), i), 0x01FFFFFFu);

  // The same size keeps the pixels and clears them; a new depth reallocates.
  ASSERT_EQ(CreatePageRaster(r, 100, 50, 0, kDefaultPageBudget), 0);
  const uint8_t* before = r.pixels.data();
  r.pixels.data()[5] = 0;
  ASSERT_EQ(CreatePageRaster(r, 100, 50, 0, kDefaultPageBudget), 0);
  EXPECT_EQ(r.pixels.data(), before);
  EXPECT_EQ(r.pixels.data()[5], 0xFF);
  ASSERT_EQ(CreatePageRaster(r, 100, 50, 1, kDefaultPageBudget), 0);
  EXPECT_EQ(r.depth, 1);
  EXPECT_EQ(r.rowBytes, 104);
  EXPECT_EQ(r.pixels.size(), 104u * 50);
  for (size_t i = 0; i < r.pixels.size(); ++i) ASSERT_EQ(r.pixels.data()[i], 0xFF);

  // Sizes from the data: a side of 65,536 or more, or a page beyond the
  // budget, is a failed allocation and leaves no pixels.
  EXPECT_EQ(CreatePageRaster(r, 65536, 10, 0, kDefaultPageBudget), 0xFF01);
  EXPECT_TRUE(r.pixels.empty());
  EXPECT_EQ(CreatePageRaster(r, 10, -3, 0, kDefaultPageBudget), 0xFF01);
  EXPECT_EQ(CreatePageRaster(r, 1000, 1000, 0, 1000 * 1000 * 4 - 1), 0xFF01);
  // The largest paper of the table at 1,200 dpi fits the default budget.
  const uint64_t largest = (uint64_t(7532 * 2 + 1 + 240) + 7) / 8 * 8 * 4 * uint64_t(11170 * 2 + 1 + 240);
  EXPECT_LE(largest, kDefaultPageBudget);
}

TEST(PageRaster, BandAddressAndPaintState) {
  PageRaster r;
  ASSERT_EQ(CreatePageRaster(r, 300, 200, 0, kDefaultPageBudget), 0);
  r.bandIndex = 2;
  EXPECT_EQ(r.BandRowAddress(), r.pixels.data() + 4 * ((128 - 20) * r.rowWords - 20));
  // Addresses outside the pixels are none.
  r.bandIndex = 0;
  EXPECT_EQ(r.BandRowAddress(), nullptr);
  r.bandIndex = 9;
  EXPECT_EQ(r.BandRowAddress(), nullptr);

  r.paint32.tileKind = 1;
  r.paint32.scaleX = 5;
  r.ResetPaintState();
  EXPECT_EQ(r.paint32.tileKind, 0u);
  EXPECT_EQ(r.paint32.scaleX, 0x10000);
  EXPECT_EQ(r.paint32.scaleY, 0x10000);
  EXPECT_EQ(r.paint32.rop, immd::ropTable32[0xA8]);
  EXPECT_EQ(r.paint32.ropCode, 0xA8);
  EXPECT_EQ(r.paint32.tileUnit, 4);
  EXPECT_EQ(r.paint32.whiteWord, 0x01FFFFFFu);
  EXPECT_EQ(r.paint32.paintedBox.x0, r.rowBytes - 1);
  EXPECT_EQ(r.paint32.paintedBox.x1, 0);
  EXPECT_EQ(r.paint32.paintedBox.y0, 63);
  EXPECT_EQ(r.paint32.paintedBox.y1, 0);
  EXPECT_EQ(r.paint32.imageBox.x0, r.rowBytes - 1);
}

// ---- band layers

TEST(BandLayers, OrientationCodesAndTurns) {
  const struct {
    float m[4];
    int32_t code;
  } codes[] = {{{1, 0, 0, 1}, 3},  {{-1, 0, 0, -1}, 2}, {{2, 0, 0, 2}, 1},  {{0, 1, -1, 0}, -3},
               {{0, -1, 1, 0}, -2}, {{0, 2, 3, 0}, -1},  {{1, 1, 0, 1}, 0}};
  for (const auto& c : codes) EXPECT_EQ(OrientationCode(c.m[0], c.m[1], c.m[2], c.m[3]), c.code);

  // A 3 x 2 bitmap: row 0 = 1 0 0, row 1 = 1 1 0.
  const uint8_t bits[2] = {0x80, 0xC0};
  const LayerBitmap src{bits, 3, 2, 1, 7};
  const auto pixel = [](const LayerBitmap& b, int x, int y) { return (b.bits[y * b.rowBytes + x / 8] >> (7 - x % 8)) & 1; };
  Bytes store;
  LayerBitmap out;
  ASSERT_TRUE(TransformLayerBitmap(src, {0, 1, -1, 0}, store, out));  // clockwise
  EXPECT_EQ(out.width, 2);
  EXPECT_EQ(out.height, 3);
  EXPECT_EQ(out.rowBytes, 1);
  EXPECT_EQ(out.format, 7);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixel(out, 1 - y, x), pixel(src, x, y)) << x << "," << y;
  ASSERT_TRUE(TransformLayerBitmap(src, {0, -1, 1, 0}, store, out));  // anticlockwise
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixel(out, y, 2 - x), pixel(src, x, y));
  ASSERT_TRUE(TransformLayerBitmap(src, {-1, 0, 0, -1}, store, out));  // half turn
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) EXPECT_EQ(pixel(out, 2 - x, 1 - y), pixel(src, x, y));
  EXPECT_FALSE(TransformLayerBitmap(src, {2, 0, 0, 2}, store, out));

  BandLayer layer;
  layer.source = src;
  layer.Prepare(1, 10, {2, 0, 0, 2});
  EXPECT_EQ(layer.layer.matrixClass, 1);
  EXPECT_EQ(layer.inUse.bits, src.bits);  // no turned bitmap
}

// A layer of one 8 x 1 bitmap over a page `pageWidth` wide.
BandLayer MakeLayer(const uint8_t* bits, int16_t type, int32_t areaWidth, int32_t pageHeight) {
  BandLayer l;
  l.source = LayerBitmap{bits, 8, 1, 1, 1};
  l.layer.type = type;
  l.layer.level = 15;
  l.layer.level3 = 5;
  l.layer.color1 = 0x01102030;
  l.layer.color0 = 0x01A0B0C0;
  l.layer.value1 = 0;
  l.layer.value0 = 255;
  std::memcpy(l.layer.attributes, kRasterAttributes, 3);
  l.layer.width = areaWidth;
  l.layer.height = pageHeight;
  l.Prepare(1, pageHeight, {1, 0, 0, 1});
  return l;
}

TEST(BandLayers, MarginsAndPixelRules) {
  const uint8_t bits = 0xAA;  // 1 0 1 0 ...
  // An area equal to the page: margins 0; one narrower by 2 pixels lies one
  // pixel left of centre ((10 - 8 - 1) / 2 = 0).
  for (const auto& [area, left] : {std::pair{10, 0}, std::pair{8, 0}, std::pair{6, 1}}) {
    BandLayer l = MakeLayer(&bits, 2, area, 1);
    uint32_t row[12];
    for (auto& p : row) p = kRasterWhite;
    immd::BandBox box{};
    ASSERT_EQ(l.CompositePage32(10, 12, row, 0, 1, &box), 1);
    EXPECT_EQ(box.x0, left);
    EXPECT_EQ(box.x1, left + area - 1);
    for (int x = 0; x < 12; ++x) {
      const bool inside = x >= left && x < left + area;
      const uint32_t want = !inside ? kRasterWhite : ((x - left) % 2 == 0 ? 0x01102030u : 0x01A0B0C0u);
      EXPECT_EQ(row[x], want) << "area " << area << " x " << x;
    }
  }
  // Type 2 never changes a dark pixel; type 1 darkens one under a 1 bit by
  // colour 1 and leaves one under a 0 bit.
  const uint32_t dark = 0x01404040;
  for (int16_t type : {1, 2}) {
    BandLayer l = MakeLayer(&bits, type, 8, 1);
    uint32_t row[8];
    for (auto& p : row) p = dark;
    immd::BandBox box{};
    l.CompositePage32(8, 8, row, 0, 1, &box);
    EXPECT_EQ(row[0], type == 1 ? ((0x102030u & 0x404040u) | 0x01000000u) : dark);
    EXPECT_EQ(row[1], dark);
  }
  // A half-turned layer narrower than its bitmap starts at the horizontal
  // phase 8 - (6 mod 8) = 2 of the turned bits (0xAA turned is 0x55).
  {
    BandLayer half = MakeLayer(&bits, 2, 6, 1);
    half.Prepare(1, 1, {-1, 0, 0, -1});
    EXPECT_EQ(half.layer.matrixClass, 2);
    uint32_t row[10];
    for (auto& p : row) p = kRasterWhite;
    immd::BandBox box{};
    ASSERT_EQ(half.CompositePage32(10, 10, row, 0, 1, &box), 1);
    EXPECT_EQ(box.x0, 1);  // (10 - 6 - 1) / 2
    for (int x = 1; x <= 6; ++x) EXPECT_EQ(row[x], x % 2 ? 0x01A0B0C0u : 0x01102030u) << x;
    EXPECT_EQ(row[0], kRasterWhite);
    EXPECT_EQ(row[7], kRasterWhite);
  }
  // On 8-bit values: type 1, light and dark.
  BandLayer l = MakeLayer(&bits, 1, 4, 1);
  uint8_t grey[4] = {255, 255, 0x60, 0x60};
  immd::BandBox box{};
  l.CompositePage8(4, 4, grey, 0, 1, &box);
  EXPECT_EQ(grey[0], 0);      // light under 1: grey colour 1
  EXPECT_EQ(grey[1], 255);    // light under 0: grey colour 2
  EXPECT_EQ(grey[2], 0x60 & 0);  // dark under 1: AND grey colour 1
  EXPECT_EQ(grey[3], 0x60);   // dark under 0: unchanged
}

// ---- device state

struct PageRun {
  CPrintDataAnalyzer a;
  std::vector<PageImage> heads;
  std::vector<Bytes> data;
  PageRun() {
    a.pageImageSink = [this](const PageImage& p, const std::u16string&) {
      heads.push_back(PageImage{p.head, nullptr, p.size});
      data.emplace_back(p.data, p.data + p.size);
    };
  }
  int Go(const std::string& body, bool mono = false) {
    const std::string frame = mono ? std::string("\x1B\x01@RKP EN LA=VKX/PAGE\n") + body : Frame(body);
    return RunBytes(a, frame).result;
  }
};

TEST(DeviceState, Paper) {
  const struct {
    const char* what;
    std::string body;
    int32_t width, height;
  } cases[] = {
      {"table code at 1,200 dpi", Gs("0;0.06muE") + Gs("14psE"), 9440, 13552},
      {"table code at 300 dpi", Gs("0;0.24muE") + Gs("14psE"), 2360, 3388},
      {"custom at 1,200 dpi", Gs("0;0.06muE") + Gs("-1;1000;2000psE"), 1000, 2000},
      {"custom at 600 dpi", Gs("-1;1000;2000psE"), 1000, 2000},
      {"code not in the table", Gs("14psE") + Gs("17psE"), 4720, 6776},
      {"custom without its ';'", Gs("14psE") + Gs("-1;1000psE"), 4720, 6776},
      {"unit 0.08 changes nothing", Gs("0;0.08muE") + Gs("14psE"), 4720, 6776},
  };
  for (const auto& c : cases) {
    PageRun r;
    r.Go(c.body);
    EXPECT_EQ(r.a.paperWidth, c.width) << c.what;
    EXPECT_EQ(r.a.paperHeight, c.height) << c.what;
  }
  // Before the first page start the raster is turned: its width is the
  // paper's height + 1 + offset 100 + 2 x margin 20.
  PageRun r;
  r.Go(Gs("16psE"));
  EXPECT_EQ(r.a.rasterWidth, 3256 + 1 + 140);
  EXPECT_EQ(r.a.rasterHeight, 2240 + 1 + 140);
  EXPECT_EQ(r.a.paperRotated, 1);
  r.Go(Gs("-1;200;300psE"));
  EXPECT_EQ(r.a.rasterWidth, 200 + 1 + 140);
  EXPECT_EQ(r.a.paperRotated, 0);  // a custom size clears it
}

TEST(DeviceState, PageStart) {
  {
    PageRun r;
    // At 300 dpi (a small page) the offsets 60 make the margin 0, as 120
    // do at 600.
    r.Go(Gs("0;0.24muE") + Gs("16psE") + Gs("60;60loE"));
    EXPECT_EQ(r.a.margin, 0);
    EXPECT_EQ(r.a.paperRotated, 0);  // the start computed the extent again, upright
    EXPECT_EQ(r.a.rasterWidth, 1120 + 1 + 60);
    EXPECT_EQ(r.a.rasterHeight, 1628 + 1 + 60);
    EXPECT_EQ(r.a.pageRaster->pageOriginX, 60);
    EXPECT_EQ(r.a.lastStartedPage, 1u);
  }
  {
    PageRun r;
    r.Go(Gs("-1;200;100psE") + Gs("60;60loE") + Gs("30;30loE"));
    EXPECT_EQ(r.a.margin, 60);  // 120 - 60
    EXPECT_EQ(r.a.pageRaster->pageOriginX, 60);  // the second start changed nothing
    EXPECT_EQ(r.a.rasterWidth, 200 + 1 + 60 + 120);
  }
  {
    // Orientation 3: both sizes and offsets one less, the page turned.
    PageRun r;
    r.Go(Gs("-1;200;100psE") + Gs("3poE") + Gs("120;120loE") + Gs("100X") + "\x0C");
    EXPECT_EQ(r.a.pageRaster->pageOriginX, 119);
    EXPECT_EQ(r.a.pageRaster->pageOriginY, 119);
    // Orientation moved from {0, 2} to {1, 3}: width and height exchanged.
    EXPECT_EQ(r.a.rasterWidth, 100 + 1 + 120 - 1);
    EXPECT_EQ(r.a.rasterHeight, 200 + 1 + 120 - 1);
    ASSERT_EQ(r.heads.size(), 1u);
  }
  {
    // A page beyond the limits stops the run.
    PageRun r;
    r.Go(Gs("-1;70000;100psE") + Gs("120;120loE") + Gs("100X"));
    EXPECT_EQ(r.a.stopRequested, 1);
    EXPECT_EQ(r.a.lastStartedPage, 0u);
    PageRun b;
    b.a.pageByteBudget = 1 << 20;
    b.Go(Gs("-1;1000;1000psE") + Gs("120;120loE"));
    EXPECT_EQ(b.a.stopRequested, 1);
  }
}

TEST(DeviceState, ModeAndDepth) {
  const struct {
    bool mono;
    std::string body;
    uint32_t interpreting, colour;
  } cases[] = {
      {false, Gs("1;0mmE"), 0, 1},
      {true, Gs("1;0mmE"), 1, 0},
      {true, Gs("2;0mmE"), 0, 0},
      {false, Gs("1pcsO"), 1, 0},
      {true, Gs("2pcsO"), 1, 1},
      {false, Gs("1pcsO") + Gs("2pcsO"), 1, 0},  // once per page
      {false, Gs("1pcsO") + "\x0C" + Gs("2pcsO"), 1, 1},
      {false, Gs("7pcsO"), 1, 1},
  };
  for (const auto& c : cases) {
    PageRun r;
    r.Go(c.body, c.mono);
    EXPECT_EQ(r.a.interpreting, c.interpreting) << c.body;
    EXPECT_EQ(r.a.colourRaster, c.colour) << c.body;
  }
}

// The decoded page image a run stored: 32-bit or 8-bit rows.
Bytes Decode(const PageImage& head, const Bytes& data, int32_t& w, int32_t& h, int& bpp) {
  const uint8_t* b = head.head.data();
  w = le::geti32(b, 18);
  h = -le::geti32(b, 22);
  bpp = le::get16(b, 28);
  Bytes out;
  if (le::get32(b, 30) == 30) {
    EXPECT_EQ(DecodeCompType30(data.data(), data.size(), w, h, out, 4), int64_t(w) * h * 4);
  }
  if (le::get32(b, 30) == 10) {
    EXPECT_EQ(DecodeCompType10(data.data(), data.size(), w, h, out, true), 1);
  }
  return out;
}

TEST(DeviceState, StoredPages) {
  for (bool mono : {false, true}) {
    PageRun r;
    r.Go(Gs("-1;200;100psE") + Gs("120;120loE") + "\x0C" + Gs("120;120loE") + "\x0C" + Gs("120;120loE"), mono);
    ASSERT_EQ(r.heads.size(), 2u);  // the last page has no form feed
    const uint8_t* b = r.heads[0].head.data();
    EXPECT_EQ(le::get32(b, 30), mono ? 10u : 30u);
    EXPECT_EQ(le::get32(b, 34), r.data[0].size());
    // The file size names the uncompressed image.
    const uint32_t raw = mono ? 328u * 221 : 328u * 221 * 4;
    EXPECT_EQ(le::get32(b, 2), 54u + (mono ? 1024u : 0u) + raw);
    int32_t w, h;
    int bpp;
    const Bytes px = Decode(r.heads[0], r.data[0], w, h, bpp);
    EXPECT_EQ(w, 328);
    EXPECT_EQ(h, 221);
    EXPECT_EQ(bpp, mono ? 8 : 32);
    for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], (!mono && i % 4 == 3) ? 0 : 255) << i;
  }
}

TEST(DeviceState, ReductionOfLargeFormPages) {
  EXPECT_EQ(ReductionFactor(0x4000000), 1);
  EXPECT_EQ(ReductionFactor(0x4000020), 2);
  EXPECT_EQ(ReductionFactor(0x8000001), 4);
  EXPECT_EQ(ReductionFactor(0x40000001), 32);
}

TEST(DeviceState, PatternStore) {
  PageRun r;
  r.Go(Gs("-1;200;100psE") + Gs("100;120loE"), true);
  const uint8_t tile[4] = {0x80, 0x40, 0x20, 0x10};  // 4 x 4, a diagonal
  ASSERT_EQ(r.a.StorePattern(255, 4, 4, 1, tile, false, sizeof tile), 1);
  const PatternRecord& p = r.a.patterns.at(255);
  // As large as the raster, the width raised to whole 32-bit words.
  EXPECT_EQ(p.width, 32 * ((r.a.pageRaster->rowWords + 31) / 32));
  EXPECT_EQ(p.height, r.a.pageRaster->rows);
  // Aligned to the page origin: shifted by -100 mod 4 = 0.
  EXPECT_EQ(p.data[0], 0x88);
  EXPECT_EQ(p.data[p.RowBytes()], 0x44);
  // Id 0 and empty patterns store nothing; a short block is refused.
  EXPECT_EQ(r.a.StorePattern(7, 0, 4, 1, tile, false, 4), 1);
  EXPECT_EQ(r.a.patterns.count(7), 0u);
  EXPECT_EQ(r.a.StorePattern(8, 64, 64, 1, tile, false, 4), 0);
  EXPECT_EQ(r.a.patterns.count(8), 0u);
}

// A tint block of two colours over the full-page pattern, composited at the
// page end of a monochrome page and stored as grey: each pixel worked out
// from the layer rule and the grey weights.
TEST(DeviceState, TintBlockAtThePageEnd) {
  PageRun r;
  r.Go(Gs("-1;200;100psE") + Gs("120;120loE"), true);
  ASSERT_EQ(r.a.pageRaster->rowWords, 328);
  const uint8_t tile[8] = {0x80, 0xC0, 0xE0, 0xF0, 0x01, 0x03, 0x07, 0x0F};
  ASSERT_EQ(r.a.StorePattern(255, 8, 8, 1, tile, false, sizeof tile), 1);
  r.a.patternForeground = {255, 0, 0};  // red
  r.a.patternBackground = {0, 0, 255};  // blue
  r.a.SetTintBlock(1, 0);
  ASSERT_NE(r.a.tintBlock, nullptr);
  EXPECT_EQ(r.a.tintWidth, 200);
  EXPECT_EQ(r.a.tintHeight, 100);
  r.a.EndPage(false);
  ASSERT_EQ(r.heads.size(), 1u);
  int32_t w, h;
  int bpp;
  const Bytes px = Decode(r.heads[0], r.data[0], w, h, bpp);
  ASSERT_EQ(bpp, 8);
  // Area 200 wide on a page 321 wide: left margin (321 - 200 - 1) / 2 = 60;
  // the area is as high as the layer's page (100 rows): top margin 0.
  const uint8_t red = 76, blue = 28;  // 0.3 x 255 and 0.11 x 255, truncated
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint8_t want = 255;
      if (y < 100 && x >= 60 && x < 260) want = (tile[y % 8] >> (7 - (x - 60) % 8)) & 1 ? red : blue;
      ASSERT_EQ(px[static_cast<size_t>(y) * w + x], want) << x << "," << y;
    }
  EXPECT_NE(r.a.tintBlock, nullptr);  // kind 1 stays for the next page
  r.a.SetTintBlock(2, 1);
  r.a.EndPage(false);
  EXPECT_EQ(r.a.tintBlock, nullptr);  // kind 2 goes after its page

  // The same page as print data: pattern 255 registered by "E{ps", the
  // colours by "Epf" and "Epb", the tint block by "Gmwa", then the form
  // feed: the same pixels.
  PageRun q;
  q.Go(Gs("-1;200;100psE") + Gs("120;120loE") + Gs("8;255;8;8;0sp{E") + std::string(reinterpret_cast<const char*>(tile), 8) +
           Gs("1;0;0;255;0;0fpE") + Gs("0;0;0;0;0;255bpE") + Gs("1;0awmG") + "\x0C",
       true);
  ASSERT_EQ(q.heads.size(), 1u);
  int32_t w2, h2;
  int bpp2;
  const Bytes px2 = Decode(q.heads[0], q.data[0], w2, h2, bpp2);
  EXPECT_EQ(w2, w);
  EXPECT_EQ(h2, h);
  EXPECT_EQ(bpp2, 8);
  EXPECT_TRUE(px2 == px);
}

}  // namespace
}  // namespace zv::analyser
