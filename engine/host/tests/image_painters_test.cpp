// The image and Bitmap painters of the band renderer against the per-pixel
// reference painter over generated operands (every band depth, source format,
// tile kind, mapping, image opacity and raster operation), and the worked
// values of their mapping, fast paths and edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/band_commands.h"
#include "engine/core/internal.h"
#include "engine/core/rop.h"
#include "engine/core/tests/reference/image_painter.h"
#include "engine/host/band_renderer.h"
#include "engine/host/image_paint.h"

using namespace immd;
using immd::reference::Source;

namespace {

// A band of either depth over its own memory, reset as at the start of a band.
struct Band {
  // True gives one 32-bit word per pixel, false packs four 8-bit pixels into a word. At and the
  // choice of painter both depend on it.
  bool wide;
  // Owns the pixels that s.pixels points into. A copied Band gets its own words, but its s.pixels
  // and s.paint still point into the source band, so both must be set again before the copy is
  // painted.
  std::vector<uint32_t> words;
  BandPaintState ps{};
  BandSurface s{};
  Band(bool w, int32_t width, int32_t rows) : wide(w) {
    s.width = width;
    s.rows = rows;
    // An 8-bit row is rounded up to whole words: width 80 takes 20 words, while width 5 would take
    // 2 and leave three padding bytes.
    s.rowWords = w ? width : (width + 3) / 4;
    words.assign(static_cast<size_t>(s.rowWords) * rows, 0);
    s.pixels = words.data();
    s.paint = &ps;
    s.space = w ? 0 : 1;
    s.attributes[0] = 3;
    s.attributes[1] = 1;
    s.attributes[2] = 2;
    // The reset is handed nothing but the surface, so the size, the row length and both pointers
    // have to be in place before it runs.
    if (w) {
      ResetBand32(s);
    } else {
      ResetBand8(s);
    }
  }
  uint32_t At(int32_t x, int32_t y) const {
    if (wide) return words[static_cast<size_t>(y) * s.rowWords + x];
    // The row length is kept in words, so an 8-bit row steps by rowWords * 4 bytes, padding
    // included.
    return reinterpret_cast<const uint8_t*>(words.data())[static_cast<size_t>(y) * s.rowWords * 4 + x];
  }
  void Fill(std::mt19937& rng) {
    // Random content also covers the attribute byte of 32-bit pixels, so a stray write there or
    // outside the image shows up when whole bands are compared.
    for (auto& v : words) v = static_cast<uint32_t>(rng());
  }
};

using Kernel = void (*)(BandSurface&, BandPaintState&, const ImagePaintArgs&);

// kColour and kGrey have one painter each and ignore wide: the caller must pair kColour with a
// 32-bit band and kGrey with an 8-bit one.
Kernel KernelOf(bool wide, Source f) {
  switch (f) {
    case Source::kOneBit: return wide ? zvband::image1Bit32 : zvband::image1Bit8;
    case Source::kColour: return zvband::imageRgb32;
    case Source::kGrey: return zvband::imageGray8;
    case Source::kIndexed: return wide ? zvband::imageIndexed32 : zvband::imageIndexed8;
    case Source::kBitmap: return wide ? zvband::bitmap32 : zvband::bitmapRows8;
  }
  return nullptr;
}

// The reference painter takes the depth as a template argument, so the run-time flag picks one of
// two instantiations. scaled travels beside the operands and has to agree with a.scaledCommand.
void Reference(Band& b, const ImagePaintArgs& a, Source f, bool scaled) {
  if (b.wide) {
    reference::PaintOperands<true>(b.s, b.ps, a, f, scaled);
  } else {
    reference::PaintOperands<false>(b.s, b.ps, a, f, scaled);
  }
}

// Tiles of each kind and band depth (row units as the band reads them).
struct Tiles {
  std::vector<uint8_t> mask32, mask8, pix32, pix8;
  // Each buffer holds exactly tileRowUnits times tileHeight units as Install sets them, so a
  // painter that wraps late reads outside it. A one-bit unit is a 32-bit word on a 32-bit band (2
  // units, 64 pixels) and a byte on an 8-bit band (3 units, 24 pixels).
  explicit Tiles(std::mt19937& rng) {
    mask32.resize(2 * 4 * 5);  // 64 pixels, 5 rows
    mask8.resize(3 * 5);       // 24 pixels, 5 rows
    pix32.resize(7 * 4 * 3);   // 7 pixels, 3 rows
    pix8.resize(9 * 3);        // 9 pixels, 3 rows
    for (auto* v : {&mask32, &mask8, &pix32, &pix8})
      for (auto& c : *v) c = static_cast<uint8_t>(rng());
  }
  // kind 0 none, 1 transparent one-bit, 2 opaque one-bit, 3 whole pixels
  void Install(BandPaintState& p, bool wide, int kind, int32_t origin) const {
    p.tileKind = 0;
    p.tileBits = nullptr;
    if (kind == 0) return;
    // Band row y reads tile row (y + origin) mod tileHeight. The caller draws origins 0 to 6,
    // which go past both tile heights.
    p.tileRowOrigin = origin;
    if (kind <= 2) {
      p.tileKind = 1;
      // Under a 0 bit an opaque tile supplies the pattern back colour, while a transparent one
      // leaves the band pixel as it is.
      p.tileOpaque = kind == 2 ? 1 : 0;
      p.tileBits = wide ? mask32.data() : mask8.data();
      p.tileRowUnits = wide ? 2 : 3;
      p.tileWidth = wide ? 64 : 24;
      p.tileHeight = 5;
    } else {
      p.tileKind = wide ? 24 : 8;
      p.tileBits = wide ? pix32.data() : pix8.data();
      p.tileRowUnits = wide ? 7 : 9;
      // Here a row unit is one pixel, so the tile width equals the row length and there is no
      // padding.
      p.tileWidth = p.tileRowUnits;
      p.tileHeight = 3;
    }
  }
};

// Each code is a truth table over P = F0, S = CC and D = AA. 0xCC copies the source, 0x66 is CC ^
// AA, 0xA8 is AA & (F0 | CC), and 0xC0 is F0 & CC.
const uint8_t kRops[] = {0xCC, 0x66, 0x88, 0xF0, 0xA8, 0x5A, 0xEE, 0x00, 0xFF, 0x1B, 0xC0};
// Scales are 16.16 fixed point: 0x8000 halves, 0x14000 is 1.25 and 0x5800 is 0.34375. The values 0
// and 2 lie below the smallest effective scale, which is 3.
const int32_t kScales[] = {0x8000, 0x10000, 0x14000, 0x18000, 0x20000, 0x30000, 0x5800, 0, 2};

std::string Describe(bool wide, Source f, int tile, bool scaled, int opaque, uint8_t rop, const ImagePaintArgs& a,
                     const BandPaintState& p) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "%s-bit source %d tile %d %s opaque %d rop %02X x %d row %d %dx%d over %dx%d phase %d scale %x,%x",
                wide ? "32" : "8", static_cast<int>(f), tile, scaled ? "scaled" : "1:1", opaque, rop, a.bandX,
                a.bandRow, a.deviceWidth, a.deviceRows, a.sourceWidth, a.sourceRows, p.bitPhase, p.scaleX, p.scaleY);
  return buf;
}

// Each case paints the same operands on two equal bands, one with the fast painter and one with
// the reference, then compares every word. The fixed seed makes a failing case come back on the
// next run, as long as the order of the rng calls is kept.
TEST(ImagePainters, EveryPainterMatchesTheReferencePainter) {
  std::mt19937 rng(2024);
  const Tiles tiles(rng);
  uint32_t palette[16];
  for (auto& e : palette) e = static_cast<uint32_t>(rng());
  int cases = 0, failures = 0;
  for (bool wide : {true, false})
    for (Source f : {Source::kOneBit, Source::kColour, Source::kIndexed, Source::kBitmap})
      for (int tile = 0; tile < 4; ++tile)
        for (bool scaled : {false, true})
          for (int opaque : {0, 1})
            for (uint8_t rop : kRops) {
              if (f == Source::kBitmap && (scaled || rop != 0xCC)) continue;  // no scaling, no operation
              // The colour painter writes 32-bit pixels, so on an 8-bit band the grey source takes
              // its place.
              const Source src = (f == Source::kColour && !wide) ? Source::kGrey : f;
              for (int iter = 0; iter < 3; ++iter) {
                Band fast(wide, 80, 24);
                fast.Fill(rng);
                BandPaintState& p = fast.ps;
                p.rop = ropTable32[rop];
                p.rop8 = ropTable8[rop];
                p.imageOpaque = opaque;
                p.imageColor = static_cast<uint32_t>(rng());
                p.imageBackColor = static_cast<uint32_t>(rng());
                p.patternColor = static_cast<uint32_t>(rng());
                p.patternBackColor = static_cast<uint32_t>(rng());
                p.imageGrey = static_cast<uint8_t>(rng());
                p.imageBackGrey = static_cast<uint8_t>(rng());
                p.patternGrey = static_cast<uint8_t>(rng());
                p.patternBackGrey = static_cast<uint8_t>(rng());
                p.fillAttributeWord = 0x11000000u;
                p.imageAttributeWord = 0x22000000u;
                p.bitmapAttributeWord = 0x33000000u;
                p.palette = palette;
                // Index bytes run from 0 to 255 but the palette has 16 entries, so most random
                // indices fall past its end and test that path too.
                p.paletteCount = 16;
                const int32_t phases[] = {0, 1, 2, 3, 4, 5, 6, 7, 11};
                // Phase 11 stands for 3, because the low three bits select the starting bit.
                p.bitPhase = phases[rng() % 9];
                tiles.Install(p, wide, tile, static_cast<int32_t>(rng() % 7));
                ImagePaintArgs a{};
                // The ranges keep the image inside the 80 by 24 band without clipping: the largest
                // x + width is 36 + 40 = 76 and the largest row + height is 5 + 18 = 23.
                a.bandX = static_cast<int32_t>(rng() % 37);
                a.bandRow = static_cast<int32_t>(rng() % 6);
                a.deviceWidth = 1 + static_cast<int32_t>(rng() % 40);
                a.deviceRows = 1 + static_cast<int32_t>(rng() % 18);
                a.sourceWidth = 1 + static_cast<int32_t>(rng() % (scaled ? 30 : 45));
                a.sourceRows = 1 + static_cast<int32_t>(rng() % (scaled ? 12 : 20));
                if (scaled) {
                  p.scaleX = kScales[rng() % std::size(kScales)];
                  p.scaleY = kScales[rng() % std::size(kScales)];
                  a.originX = 100;
                  a.originY = 40;
                  // Source positions follow firstX - originX, so these offsets start the painting
                  // up to 24 columns and 9 rows into the scaled image, as when a band cuts through
                  // it.
                  a.firstX = a.originX + static_cast<int32_t>(rng() % 25);
                  a.firstY = a.originY + static_cast<int32_t>(rng() % 10);
                  a.scaledCommand = 1;
                }
                // Exactly the bytes that the rows hold, so that a read past them
                // shows under the sanitizers.
                int32_t strideBytes;
                // A scaled image starts at bit 0 although bitPhase stays set, and its rows get no
                // spare bits for a phase. With 8 pixels and phase 3, an unscaled row needs (3 + 8
                // + 7) / 8 = 2 bytes and a scaled one needs 1.
                const int32_t phase = scaled ? 0 : (p.bitPhase & 7);
                if (src == Source::kOneBit || src == Source::kBitmap) {
                  strideBytes = (phase + a.sourceWidth + 7) / 8;
                } else if (src == Source::kColour) {
                  strideBytes = 4 * a.sourceWidth;
                } else {
                  // Up to two padding bytes end a row, so a painter that steps by the width
                  // instead of the stride goes wrong.
                  strideBytes = a.sourceWidth + static_cast<int32_t>(rng() % 3);
                }
                std::vector<uint8_t> data(static_cast<size_t>(strideBytes) * a.sourceRows);
                for (auto& v : data) {
                  // Bits 8 and 9 turn about one byte in four into 0x00 or 0xFF, chosen by bit 10,
                  // so that solid bytes turn up often in one-bit rows. The low eight bits give the
                  // other bytes.
                  const uint32_t r = rng();
                  v = (src == Source::kOneBit || src == Source::kBitmap) && (r & 0x300) == 0
                          ? ((r & 0x400) ? 0xFF : 0x00)
                          : static_cast<uint8_t>(r);
                }
                a.sourcePixels = data.data();
                // The stride counts 32-bit pixels for colour sources and bytes for the others.
                a.sourceStride = src == Source::kColour ? strideBytes / 4 : strideBytes;
                // The copy has to be taken before the fast painter runs, and re-pointed, or the
                // reference would paint into the memory of fast.
                Band ref = fast;
                ref.s.pixels = ref.words.data();
                ref.s.paint = &ref.ps;
                KernelOf(wide, src)(fast.s, fast.ps, a);
                Reference(ref, a, src, scaled);
                ++cases;
                if (fast.words != ref.words) {
                  // Every mismatch is counted, but only the first five cases print their first
                  // differing pixel.
                  if (++failures <= 5) {
                    for (int32_t y = 0; y < 24; ++y)
                      for (int32_t x = 0; x < 80; ++x)
                        if (fast.At(x, y) != ref.At(x, y)) {
                          ADD_FAILURE() << Describe(wide, src, tile, scaled, opaque, rop, a, p) << ": pixel " << x
                                        << "," << y << " is " << std::hex << fast.At(x, y) << ", reference "
                                        << ref.At(x, y);
                          // The break leaves just the column loop; moving y to the band height
                          // ends the row loop too.
                          y = 24;
                          break;
                        }
                  }
                }
                // The box grows by the whole device rectangle.
                const BandBox& box = (src == Source::kOneBit || src == Source::kBitmap) ? p.paintedBox : p.paintedBox;
                // Box edges are inclusive, hence the - 1 on the right side.
                EXPECT_LE(box.x0, a.bandX);
                EXPECT_GE(box.x1, a.bandX + a.deviceWidth - 1);
              }
            }
  EXPECT_EQ(failures, 0) << "of " << cases << " cases";
  // The loops give 3216 cases: per depth, 3 sources times 4 tiles, 2 mappings, 2 opacities, 11
  // operations and 3 rounds, plus 24 for bitmaps. The bound catches a skip condition that drops
  // too many.
  EXPECT_GT(cases, 1000);
}

// ------------------------------------------------------------ worked values

TEST(ImagePainters, ScaleMappingTables) {
  // The step is 2^32 / scale rounded down. Each index is the whole part of k * step / 65536, plus
  // one when the low 16 bits exceed the threshold. At 0x14000, k = 2 gives 104856 = 65536 + 39320,
  // and 39320 > 32768 makes it 2; k = 3 leaves 26212 and stays at 2.
  struct Row {
    int32_t scale;
    int32_t step, threshold;
    std::vector<int32_t> indices;
  } rows[] = {
      {0x10000, 65536, 32768, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {0x14000, 52428, 32768, {0, 1, 2, 2, 3, 4, 5, 6, 6, 7}},
      {0x18000, 43690, 32768, {0, 1, 1, 2, 3, 3, 4, 5, 5, 6}},
      {0x20000, 32768, 43690, {0, 0, 1, 1, 2, 2, 3, 3, 4, 4}},
      {0x30000, 21845, 49152, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3}},
      {0x8000, 131072, 32768, {0, 2, 4, 6, 8, 10, 12, 14, 16, 18}},
  };
  for (const Row& r : rows) {
    const zvband::image::AxisMap m(r.scale, 1000);
    EXPECT_EQ(m.step, r.step) << std::hex << r.scale;
    EXPECT_EQ(m.threshold, r.threshold) << std::hex << r.scale;
    for (int k = 0; k < 10; ++k) EXPECT_EQ(m.Index(k), r.indices[k]) << std::hex << r.scale << " k " << k;
  }
  // At scale 3 and offset 49152 the low half equals the threshold: 16383.
  EXPECT_EQ(zvband::image::AxisMap(0x30000, 100000).Index(49152), 16383);
  // Exact scales: source pixel i covers 2, 4 or 8 device pixels from 2i, 4i, 8i.
  for (int32_t f : {2, 4, 8}) {
    const zvband::image::AxisMap m(f << 16, 100000);
    for (int32_t i = 0; i < 3000; i += 7) {
      EXPECT_EQ(m.Index(int64_t(f) * i), i);
      // The last device pixel is the hard one: at scale 8 the step is 8192, and pixel 8i + 7
      // leaves a remainder of 57344 that must still not round up.
      EXPECT_EQ(m.Index(int64_t(f) * i + f - 1), i);
    }
  }
  // Scales 0, 1 and 2 behave as 3; indices stop at the last pixel.
  const zvband::image::AxisMap three(3, 50);
  // 2^32 / 3 = 1431655765 is the largest of these quotients that fits a signed 32-bit step; 2
  // would give 2^31, and 0 would divide by zero.
  for (int32_t s : {0, 1, 2}) {
    const zvband::image::AxisMap m(s, 50);
    EXPECT_EQ(m.step, three.step);
    for (int k = 0; k < 5; ++k) EXPECT_EQ(m.Index(k), three.Index(k));
  }
  EXPECT_EQ(three.Index(4), 49);
  // Offset 100 at one half maps to source pixel 200, which is held at the last index of a 5-pixel
  // row.
  EXPECT_EQ(zvband::image::AxisMap(0x8000, 5).Index(100), 4);
}

// Paints a one-bit image of one row on a fresh 32-bit band.
struct OneRow {
  Band b{true, 16, 4};
  std::vector<uint8_t> bits;
  ImagePaintArgs a{};
  OneRow(std::initializer_list<uint8_t> row, int32_t sourceWidth, int32_t deviceWidth, int32_t rows = 1) : bits(row) {
    // Attribute byte 55 differs from the 07 of the fill attribute word, so an expected value tells
    // whether a pixel was written, kept or combined.
    for (auto& v : b.words) v = 0x55ABCDEF;
    a.sourcePixels = bits.data();
    a.sourceWidth = sourceWidth;
    a.sourceRows = 1;
    a.sourceStride = static_cast<int32_t>(bits.size());
    a.deviceWidth = deviceWidth;
    a.deviceRows = rows;
    // One-bit images take their attribute byte from the fill word, which is why painted pixels
    // below read 07.
    b.ps.fillAttributeWord = 0x07000000;
    b.ps.imageColor = 0x000000;
    b.ps.imageBackColor = 0xFFFFFF;
  }
};

TEST(ImagePainters, OneBitWorkedCases) {
  // Bit phases 3 and 11 both start at mask 0x10.
  for (int32_t phase : {3, 11}) {
    OneRow r({0x10}, 1, 1);
    r.b.ps.rop = ropTable32[0xCC];
    r.b.ps.imageOpaque = 0;
    r.b.ps.bitPhase = phase;
    zvband::image1Bit32(r.b.s, r.b.ps, r.a);
    EXPECT_EQ(r.b.At(0, 0), 0x07000000u) << phase;
  }
  // Transparent, source width 5 on 8 device pixels: pixels 5-7 follow pixel 4.
  for (uint8_t last : {0x08, 0x00}) {
    // The byte sets pixel 0 and, by last, pixel 4. Its bits for pixels 5 to 7 are clear, so a
    // painter that read on past the source width would leave them unpainted when last is 0x08.
    OneRow r({static_cast<uint8_t>(0x80 | last)}, 5, 8);
    r.b.ps.rop = ropTable32[0xCC];
    r.b.ps.imageOpaque = 0;
    zvband::image1Bit32(r.b.s, r.b.ps, r.a);
    for (int x = 5; x < 8; ++x) EXPECT_EQ(r.b.At(x, 0), last ? 0x07000000u : 0x55ABCDEFu) << x;
    // The opaque painter paints them in pixel 4's colour either way.
    OneRow o({static_cast<uint8_t>(0x80 | last)}, 5, 8);
    o.b.ps.rop = ropTable32[0xCC];
    o.b.ps.imageOpaque = 1;
    zvband::image1Bit32(o.b.s, o.b.ps, o.a);
    for (int x = 5; x < 8; ++x) EXPECT_EQ(o.b.At(x, 0), last ? 0x07000000u : 0x07FFFFFFu) << x;
  }
  // Exclusive or keeps the attribute byte; and with a white image colour leaves
  // pixels and attribute bytes alone.
  {
    OneRow r({0xFF}, 8, 8);
    r.b.ps.rop = ropTable32[0x66];
    r.b.ps.imageColor = 0x0F0F0F;
    zvband::image1Bit32(r.b.s, r.b.ps, r.a);
    EXPECT_EQ(r.b.At(3, 0), 0x55ABCDEFu ^ 0x0F0F0F);
    OneRow w({0xFF}, 8, 8);
    w.b.ps.rop = ropTable32[0x88];
    w.b.ps.imageColor = 0xFFFFFF;
    zvband::image1Bit32(w.b.s, w.b.ps, w.a);
    EXPECT_EQ(w.b.At(3, 0), 0x55ABCDEFu);
    Band g(false, 16, 2);
    std::memset(g.words.data(), 0x9C, g.words.size() * 4);
    g.ps.rop8 = ropTable8[0x88];
    g.ps.imageGrey = 255;
    g.ps.imageOpaque = 1;
    const uint8_t bits[2] = {0xA5, 0x5A};
    ImagePaintArgs a{};
    a.sourcePixels = bits;
    a.sourceWidth = 16;
    a.sourceRows = 1;
    a.sourceStride = 2;
    a.deviceWidth = 16;
    a.deviceRows = 2;
    // An opaque image also paints its 0 bits, so the back grey must be 255 as well for the and to
    // leave every pixel at 0x9C.
    g.ps.imageBackGrey = 255;
    zvband::image1Bit8(g.s, g.ps, a);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(g.At(x, 1), 0x9C);
  }
  // Copy, 4 device rows over 2 source rows: rows 2 and 3 repeat row 1, in
  // every path, the general ones included.
  for (uint8_t rop : {0xCC, 0xA8, 0x66, 0x88}) {
    Band b(true, 8, 4);
    for (auto& v : b.words) v = 0x00FFFFFF;
    b.ps.rop = ropTable32[rop];
    b.ps.imageOpaque = 0;
    // With a black pattern 0xA8 reduces to D & S, which turns white into the image colour. A white
    // pattern would leave the band white and hide a missing row.
    b.ps.patternColor = 0x000000;
    b.ps.imageColor = 0x123456;
    // Source row 0 is empty and row 1 sets pixels 0 and 7, so on band rows 1 to 3 pixel 0 must
    // change and pixel 1 must stay white.
    const uint8_t bits[2] = {0x00, 0x81};
    ImagePaintArgs a{};
    a.sourcePixels = bits;
    a.sourceWidth = 8;
    a.sourceRows = 2;
    a.sourceStride = 1;
    a.deviceWidth = 8;
    a.deviceRows = 4;
    zvband::image1Bit32(b.s, b.ps, a);
    for (int y = 1; y < 4; ++y) {
      EXPECT_NE(b.At(0, y) & 0xFFFFFF, 0xFFFFFFu) << std::hex << int(rop) << " row " << y;
      EXPECT_EQ(b.At(1, y) & 0xFFFFFF, 0xFFFFFFu) << std::hex << int(rop) << " row " << y;
    }
  }
}

TEST(ImagePainters, TileStartsInsideAWordAndWraps) {
  // bandX 70 with a 64-pixel tile starts at tile column 6.
  Band b(true, 140, 1);
  std::vector<uint8_t> tile(8, 0);
  tile[0] = 0x02;  // column 6
  tile[7] = 0x01;  // column 63
  b.ps.tileKind = 1;
  b.ps.tileOpaque = 0;
  b.ps.tileBits = tile.data();
  b.ps.tileRowUnits = 2;
  b.ps.tileWidth = 64;
  b.ps.tileHeight = 1;
  b.ps.rop = ropTable32[0xCC];
  const uint32_t src = 0x00112233;
  ImagePaintArgs a{};
  a.bandX = 70;
  a.sourcePixels = reinterpret_cast<const uint8_t*>(&src);
  a.sourceWidth = 1;
  a.sourceRows = 1;
  a.sourceStride = 1;
  // 66 pixels from x = 70 reach x = 135. Column 63 falls on x = 127, and column 6 on x = 70 and,
  // after the wrap, on x = 134. The single source pixel is repeated across the width.
  a.deviceWidth = 66;
  a.deviceRows = 1;
  zvband::imageRgb32(b.s, b.ps, a);
  for (int32_t x = 70; x < 136; ++x) {
    const int32_t col = x % 64;
    EXPECT_EQ(b.At(x, 0) & 0xFFFFFF, (col == 6 || col == 63) ? 0x112233u : 0xFFFFFFu) << x;
  }
}

TEST(ImagePainters, IndexedImagesNeverReadPastThePalette) {
  // With two entries, index 2 is the first one past the end and 200 is far beyond it. Both read as
  // white.
  const uint8_t idx[4] = {0, 1, 2, 200};
  const uint32_t palette[2] = {0x000000, 0x0000FF};
  for (bool withPalette : {true, false}) {
    Band b(true, 4, 1);
    b.ps.rop = ropTable32[0xCC];
    b.ps.palette = withPalette ? palette : nullptr;
    // With a count of 0 every index is past the end, so a null palette gives white throughout.
    b.ps.paletteCount = withPalette ? 2 : 0;
    ImagePaintArgs a{};
    a.sourcePixels = idx;
    a.sourceWidth = 4;
    a.sourceRows = 1;
    a.sourceStride = 4;
    a.deviceWidth = 4;
    a.deviceRows = 1;
    zvband::imageIndexed32(b.s, b.ps, a);
    EXPECT_EQ(b.At(0, 0) & 0xFFFFFF, withPalette ? 0x000000u : 0xFFFFFFu);
    EXPECT_EQ(b.At(1, 0) & 0xFFFFFF, withPalette ? 0x0000FFu : 0xFFFFFFu);
    EXPECT_EQ(b.At(2, 0) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(b.At(3, 0) & 0xFFFFFF, 0xFFFFFFu);
    Band g(false, 4, 1);
    g.ps.rop8 = ropTable8[0xCC];
    g.ps.palette = withPalette ? palette : nullptr;
    g.ps.paletteCount = withPalette ? 2 : 0;
    zvband::imageIndexed8(g.s, g.ps, a);
    EXPECT_EQ(g.At(1, 0), withPalette ? 0xFF : 0xFF);
    EXPECT_EQ(g.At(0, 0), withPalette ? 0x00 : 0xFF);
    EXPECT_EQ(g.At(3, 0), 0xFF);
  }
}

TEST(ImagePainters, WideScaledSourcesReadOnlyTheirRows) {
  // 40,000 pixels across: offsets past 32,768 source pixels stay inside the row.
  const int32_t w = 40000;
  std::vector<uint8_t> grey(w);
  // Neighbouring columns differ by 7 modulo 256, so a column that is off by one is noticed.
  for (int32_t i = 0; i < w; ++i) grey[i] = static_cast<uint8_t>(i * 7);
  Band b(false, 64, 2);
  b.ps.rop8 = ropTable8[0xCC];
  b.ps.scaleX = 0x8000;  // reduced by half
  b.ps.scaleY = 0x10000;
  ImagePaintArgs a{};
  a.sourcePixels = grey.data();
  a.sourceWidth = w;
  a.sourceRows = 1;
  a.sourceStride = w;
  a.deviceWidth = 64;
  a.deviceRows = 2;
  a.originX = 0;
  // At step 131072 the product for offset 19970 is 2,617,507,840, more than a signed 32-bit
  // integer holds. Column 29 reads source 39,998; from column 30 on, the index is held at 39,999.
  a.firstX = 19970;  // source columns 39,940 onward, then the last one
  a.scaledCommand = 1;
  zvband::imageGray8(b.s, b.ps, a);
  for (int32_t c = 0; c < 64; ++c) {
    const int32_t want = std::min(2 * (19970 + c), w - 1);
    EXPECT_EQ(b.At(c, 0), grey[want]) << c;
  }
}

TEST(BitmapPainters, WorkedCases) {
  // The bits are taken by value and live until the call returns, which is as long as the painter
  // needs them.
  auto paint = [](Band& b, std::vector<uint8_t> bits, int32_t sw, int32_t sr, int32_t dw, int32_t dr, int32_t stride) {
    ImagePaintArgs a{};
    a.sourcePixels = bits.data();
    a.sourceWidth = sw;
    a.sourceRows = sr;
    a.sourceStride = stride;
    a.deviceWidth = dw;
    a.deviceRows = dr;
    if (b.wide) {
      zvband::bitmap32(b.s, b.ps, a);
    } else {
      zvband::bitmapRows8(b.s, b.ps, a);
    }
  };
  for (bool wide : {true, false}) {
    // The returned Band may have been moved or copied out of the lambda, which leaves s.paint
    // pointing at the dead local. Every caller therefore sets s.pixels and s.paint again before
    // painting.
    auto fresh = [&]() {
      Band b(wide, 16, 6);
      std::memset(b.words.data(), 0xEE, b.words.size() * 4);
      b.ps.imageColor = 0x0000FF;
      b.ps.imageGrey = 0x10;
      b.ps.bitmapAttributeWord = 0x42000000;
      b.ps.fillAttributeWord = 0x01000000;
      b.ps.rop = ropTable32[0x66];  // ignored
      b.ps.rop8 = ropTable8[0x66];
      return b;
    };
    // Bitmap pixels carry the bitmap attribute 42, not the fill attribute 01, and replace the band
    // value even though the state asks for exclusive or.
    const uint32_t ink = wide ? 0x420000FFu : 0x10u, old = wide ? 0xEEEEEEEEu : 0xEEu;
    {  // 0x81: first and eighth pixel, the six between left
      Band b = fresh();
      b.s.pixels = b.words.data();
      b.s.paint = &b.ps;
      paint(b, {0x81}, 8, 1, 8, 1, 1);
      for (int x = 0; x < 8; ++x) EXPECT_EQ(b.At(x, 0), (x == 0 || x == 7) ? ink : old) << x;
    }
    {  // bit phase 5: the first pixel is bit 2 (0x04); the next byte after three pixels
      Band b = fresh();
      b.s.pixels = b.words.data();
      b.s.paint = &b.ps;
      b.ps.bitPhase = 5;
      // Pixels 0 to 2 come from bits 2, 1 and 0 of the first byte, and pixel 3 from the top bit of
      // the second.
      paint(b, {0x04, 0x80}, 4, 1, 4, 1, 2);
      EXPECT_EQ(b.At(0, 0), ink);
      EXPECT_EQ(b.At(1, 0), old);
      EXPECT_EQ(b.At(2, 0), old);
      EXPECT_EQ(b.At(3, 0), ink);
    }
    for (uint8_t last : {0x01, 0x00}) {  // width 10 over 8
      Band b = fresh();
      b.s.pixels = b.words.data();
      b.s.paint = &b.ps;
      // Bit 0x01 is pixel 7, the last source pixel; device pixels 8 and 9 follow it whether it is
      // set or clear, and pixel 10 lies outside the image.
      paint(b, {static_cast<uint8_t>(0x80 | last)}, 8, 1, 10, 1, 1);
      EXPECT_EQ(b.At(8, 0), last ? ink : old);
      EXPECT_EQ(b.At(9, 0), last ? ink : old);
      EXPECT_EQ(b.At(10, 0), old);
    }
    {  // rows 5 over 3: rows 3 and 4 repeat source row 2
      Band b = fresh();
      b.s.pixels = b.words.data();
      b.s.paint = &b.ps;
      paint(b, {0x80, 0x40, 0x20}, 8, 3, 8, 5, 1);
      for (int y = 2; y < 5; ++y) {
        EXPECT_EQ(b.At(2, y), ink) << y;
        EXPECT_EQ(b.At(0, y), old) << y;
      }
      EXPECT_EQ(b.At(2, 5), old);
    }
    {  // a transparent one-bit tile masks; an opaque one is ignored
      // A tile row unit is a 32-bit word on a 32-bit band and a byte on an 8-bit one, so one unit
      // takes 4 bytes or 1.
      std::vector<uint8_t> tile(wide ? 4 : 1, 0);
      tile[0] = 0xF0;
      for (int opq : {0, 1}) {
        Band b = fresh();
        b.s.pixels = b.words.data();
        b.s.paint = &b.ps;
        b.ps.tileKind = 1;
        b.ps.tileOpaque = opq;
        b.ps.tileBits = tile.data();
        b.ps.tileRowUnits = 1;
        b.ps.tileWidth = wide ? 32 : 8;
        b.ps.tileHeight = 1;
        paint(b, {0xFF}, 8, 1, 8, 1, 1);
        for (int x = 0; x < 8; ++x) EXPECT_EQ(b.At(x, 0), (opq || x < 4) ? ink : old) << opq << " " << x;
      }
    }
  }
}

// ------------------------------------------------------------- smoothing

struct Smooth {
  Band b;
  std::vector<uint8_t> work;
  ImagePaintArgs a{};
  explicit Smooth(bool wide, int32_t width = 64, int32_t rows = 16) : b(wide, width, rows) {
    // Work memory for the smoothing painters: twice the bytes of a band row, for two rows more
    // than the band has. At 64 by 16 that is 9216 bytes for 32 bits and 2304 for 8 bits.
    work.resize((static_cast<size_t>(rows) + 2) * b.s.rowWords * 8);
    b.ps.rop = ropTable32[0xCC];
    b.ps.rop8 = ropTable8[0xCC];
    b.ps.imageAttributeWord = 0x05000000;
  }
  // The band and state persist between calls, so a second Run paints over the result of the first.
  // src is not copied here and must outlive the call.
  void Run(const uint8_t* src, int32_t sw, int32_t sh, int32_t stride, int32_t scaleX, int32_t scaleY, int32_t dw,
           int32_t dh) {
    b.ps.scaleX = scaleX;
    b.ps.scaleY = scaleY;
    a.sourcePixels = src;
    a.sourceWidth = sw;
    a.sourceRows = sh;
    a.sourceStride = stride;
    a.deviceWidth = dw;
    a.deviceRows = dh;
    a.scaledCommand = 1;
    if (b.wide) {
      zvband::imageRgbSmooth32(b.s, b.ps, a, work.data());
    } else {
      zvband::imageGraySmooth8(b.s, b.ps, a, work.data());
    }
  }
};

TEST(SmoothScaling, RampsFillsAndEdges) {
  {  // white next to black enlarged by 4: 255 191 127 63, then black
    Smooth s(false);
    // Each step takes off a quarter of the difference, rounded down: 255 - 63.75 gives 191, then
    // 127 and 63.
    const uint8_t src[2] = {255, 0};
    s.Run(src, 2, 1, 2, 0x40000, 0x10000, 8, 1);
    const int want[8] = {255, 191, 127, 63, 0, 0, 0, 0};
    for (int x = 0; x < 8; ++x) EXPECT_EQ(s.b.At(x, 0), want[x]) << x;
  }
  for (int diff : {25, 26}) {  // 25 is filled, 26 ramped
    Smooth s(false);
    const uint8_t src[2] = {100, static_cast<uint8_t>(100 + diff)};
    s.Run(src, 2, 1, 2, 0x20000, 0x10000, 4, 1);
    // Pixel 1 lies halfway between the two source pixels: a difference of 26 gives 100 + 13 = 113,
    // while 25 repeats the 100.
    EXPECT_EQ(s.b.At(1, 0), diff == 25 ? 100 : 100 + diff / 2) << diff;
  }
  {  // colour: the same by luminance, bytes ramped one by one
    Smooth s(true);
    const uint32_t src[2] = {0x00FFFFFF, 0x00000000};
    s.Run(reinterpret_cast<const uint8_t*>(src), 2, 1, 2, 0x40000, 0x10000, 8, 1);
    // BF is 191, the first ramp step of the grey case, and 05 comes from the image attribute word.
    EXPECT_EQ(s.b.At(1, 0), 0x05BFBFBFu);
    EXPECT_EQ(s.b.At(7, 0), 0x05000000u);
  }
  {  // the last column has no right neighbour; wider rows repeat it
    Smooth s(false);
    const uint8_t src[2] = {0, 200};
    s.Run(src, 2, 1, 2, 0x20000, 0x10000, 7, 1);
    for (int x = 2; x < 7; ++x) EXPECT_EQ(s.b.At(x, 0), 200) << x;
  }
  {  // reduction drops rows whose run is 0 (rows 0 and 2 at one half)
    Smooth s(false);
    const uint8_t src[4] = {10, 20, 30, 40};  // a column of four rows
    // At one half the four rows get runs of 0, 1, 0 and 1, so rows 1 and 3 remain.
    s.Run(src, 1, 4, 1, 0x10000, 0x8000, 1, 2);
    EXPECT_EQ(s.b.At(0, 0), 20);
    EXPECT_EQ(s.b.At(0, 1), 40);
  }
  {  // rows ramp toward the next source row; the final run repeats its first row
    Smooth s(false);
    const uint8_t src[2] = {0, 255};
    s.Run(src, 1, 2, 1, 0x10000, 0x40000, 1, 8);
    const int want[8] = {0, 63, 127, 191, 255, 255, 255, 255};
    for (int y = 0; y < 8; ++y) EXPECT_EQ(s.b.At(0, y), want[y]) << y;
  }
  {  // padded grey rows gain no column: the padding is never a pixel
    Smooth s(false);
    // The stride of 4 leaves two zero bytes after each pair. Taken as a pixel, a zero would differ
    // from 50 by more than 25 and start a visible ramp toward black.
    const uint8_t src[2 * 4] = {50, 50, 0, 0, 50, 50, 0, 0};
    s.Run(src, 2, 2, 4, 0x20000, 0x20000, 8, 4);
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 8; ++x) EXPECT_EQ(s.b.At(x, y), 50) << x << "," << y;
  }
  {  // exclusive or painted twice restores the band
    Smooth s(true, 32, 12);
    std::mt19937 rng(3);
    s.b.Fill(rng);
    const std::vector<uint32_t> before = s.b.words;
    s.b.ps.rop = ropTable32[0x66];
    std::vector<uint32_t> src(5 * 4);
    for (auto& v : src) v = static_cast<uint32_t>(rng());
    // The scales are 3.5 and 2.5, so run lengths vary. Four rows fill 10 device rows exactly, and
    // five columns give 17.5, of which 17 are painted.
    s.Run(reinterpret_cast<const uint8_t*>(src.data()), 5, 4, 5, 0x38000, 0x28000, 17, 10);
    EXPECT_NE(s.b.words, before);
    s.Run(reinterpret_cast<const uint8_t*>(src.data()), 5, 4, 5, 0x38000, 0x28000, 17, 10);
    EXPECT_EQ(s.b.words, before);
  }
  {  // phases past the first run and all-zero runs stay inside the source
    Smooth s(false);
    const uint8_t src[3] = {9, 9, 9};
    // A phase of 1000 is far beyond a run of 2 pixels. The fresh band is white and the whole
    // source is 9, so reading 9 shows that pixels were painted from inside the source.
    s.b.ps.phaseX = 1000;
    s.b.ps.phaseY = 1000;
    s.Run(src, 3, 1, 3, 0x20000, 0x20000, 5, 3);
    for (int x = 0; x < 5; ++x) EXPECT_EQ(s.b.At(x, 2), 9) << x;
    Smooth z(false);
    // Scale 0 makes every run empty, yet the rows must still be filled from the source.
    z.Run(src, 3, 1, 3, 0, 0, 4, 3);
    for (int y = 0; y < 3; ++y) EXPECT_EQ(z.b.At(0, y), 9) << y;
  }
}

}  // namespace
