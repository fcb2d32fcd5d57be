// Screens through band code: zvrastc's pages, painted by the reader, carry
// the tile that the test stamps itself (the source tile turned by the
// page's orientation and repeated from device (0, 0)) for one-bit tiles,
// opaque and transparent, colour tiles on 32-bit bands and 8-bit tiles on
// 8-bit bands, under the eight unit orientations.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/core/immd.h"
#include "engine/stream/screens.h"
#include "engine/stream/stream_engine.h"
#include "tools/streamdump/paint.h"
#include "tools/streamdump/tests/transcript_writer.h"
#include "tools/streamdump/transcript.h"

namespace {

using namespace streamdump_test;

constexpr int32_t kPage = 200, kSide = 60;

// Where source pixel (x, y) of a W x H tile goes under (a, b, c, d).
void Map(const int32_t m[4], int32_t W, int32_t H, int32_t x, int32_t y, int32_t* X, int32_t* Y) {
  const int32_t a = m[0], b = m[1], c = m[2], d = m[3];
  if (a == 1 && d == 1) { *X = x; *Y = y; }
  else if (a == -1 && d == -1) { *X = W - 1 - x; *Y = H - 1 - y; }
  else if (b == 1 && c == -1) { *X = H - 1 - y; *Y = x; }
  else if (b == -1 && c == 1) { *X = y; *Y = W - 1 - x; }
  else if (b == -1 && c == -1) { *X = H - 1 - y; *Y = W - 1 - x; }
  else if (a == 1 && d == -1) { *X = x; *Y = H - 1 - y; }
  else if (b == 1 && c == 1) { *X = y; *Y = x; }
  else { *X = W - 1 - x; *Y = y; }
}

// A source tile of n-byte pixels (n = 0: one bit) and its oriented form as a
// function of device pixels.
struct Tile {
  int32_t w, h, n, rb;
  Bytes bytes;
  Tile(int32_t w_, int32_t h_, int32_t n_, uint32_t seed) : w(w_), h(h_), n(n_), rb(n_ ? w_ * n_ : (w_ + 7) / 8) {
    bytes.resize(static_cast<size_t>(rb) * h);
    std::mt19937 rng(seed);
    for (uint8_t& v : bytes) v = static_cast<uint8_t>(rng());
    if (n == 4)
      for (size_t i = 3; i < bytes.size(); i += 4) bytes[i] = 0;
  }
  // The source pixel that device pixel (X, Y) shows.
  const uint8_t* At(const int32_t m[4], int32_t X, int32_t Y, bool* bit) const {
    const bool swap = m[0] == 0;
    const int32_t ow = swap ? h : w, oh = swap ? w : h;
    X %= ow;
    Y %= oh;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        int32_t tx, ty;
        Map(m, w, h, x, y, &tx, &ty);
        if (tx != X || ty != Y) continue;
        if (n == 0) {
          *bit = (bytes[static_cast<size_t>(y) * rb + x / 8] >> (7 - x % 8)) & 1;
          return nullptr;
        }
        return &bytes[static_cast<size_t>(y) * rb + static_cast<size_t>(x) * n];
      }
    return nullptr;
  }
};

struct Scene {
  Bytes b = {'Z', 'V', 'C', 'A', 'L', 'L', 'S', '1'};
  ImmdEngine* e = nullptr;
  explicit Scene(uint32_t options) {
    ImmdInitInfo info{&Callback, &b, 0, options, 600};
    ImmdPageGeometry g{kPage - 1, kPage - 1, 64};
    e = zvstream::StreamInit(&info, &g);
    Note(b, 1, {kPage - 1, kPage - 1, 64, static_cast<int32_t>(options), 600});
  }
  void Page(int32_t space) {
    Note(b, 2, {9, zvstream::StreamNewPage(9, e)});
    Note(b, 3, {space, zvstream::StreamSelectSpace(static_cast<uint16_t>(space), e)});
  }
  // A square of kSide device pixels with its corner at (ox, oy) under m.
  void Fill(const int32_t m[4], int32_t ox, int32_t oy, int32_t side = kSide) {
    const int32_t M[6] = {m[0], m[1], m[2], m[3], ox + ((m[0] < 0 || m[2] < 0) ? side : 0),
                          oy + ((m[1] < 0 || m[3] < 0) ? side : 0)};
    ASSERT_EQ(immd::IMMDSetMatrix(M, e), 0);
    ASSERT_EQ(immd::IMMDRectPath(0, 0, side, side, e), 0);
    ASSERT_EQ(immd::IMMDFill(1, e), 0);
  }
  void Close() {
    Note(b, 5, {});
    Note(b, 8, {zvstream::StreamClosePage(e)});
  }
  std::vector<streamdump::PageImage> Paint() {
    Note(b, 7, {});
    Note(b, 8, {zvstream::StreamEnd(e)});
    streamdump::Transcript t;
    std::string error;
    std::vector<streamdump::PageImage> pages;
    EXPECT_TRUE(streamdump::ReadTranscript(b.data(), b.size(), &t, &error)) << error;
    EXPECT_TRUE(streamdump::CheckTranscript(t, &error)) << error;
    EXPECT_TRUE(streamdump::PaintPages(t, &pages, &error)) << error;
    return pages;
  }
};

const int32_t kOrientations[8][4] = {{1, 0, 0, 1},   {-1, 0, 0, -1}, {0, 1, -1, 0}, {0, -1, 1, 0},
                                     {0, -1, -1, 0}, {1, 0, 0, -1},  {0, 1, 1, 0},  {-1, 0, 0, 1}};

TEST(StreamDumpScreens, FillsThroughScreensCarryTheStampedTileUnderEveryOrientation) {
  // One-bit 12 x 5 (widened to 96 or, turned, 5 -> 160), colour 5 x 3.
  const Tile one(12, 5, 0, 1);
  for (int32_t space : {0, 1}) {
    const Tile colour(5, 3, space ? 1 : 4, 2);
    Scene s(IMMD_OPT_SELECT_SPACE);
    for (const auto& m : kOrientations) {
      s.Page(space);
      immd::IMMDSetLogicalFunc(0xF0, s.e);
      // Grey under the two one-bit squares (wider: its grey shows outside).
      const uint32_t grey = 0x808080, black = 0, white = 0xFFFFFF;
      immd::IMMDSetColor(&grey, 0, s.e);
      const int32_t unit[4] = {1, 0, 0, 1};
      s.Fill(unit, 5, 5, kSide + 10);
      s.Fill(unit, 5 + 90, 5, kSide + 10);
      immd::IMMDSetColor(&black, 0, s.e);
      immd::IMMDSetColor(&white, 1, s.e);
      ImmdImageRecord r1{const_cast<uint8_t*>(one.bytes.data()), one.w, one.h, one.rb, 1};
      // The screens are set under the orientation, as the tiles are turned by it.
      const int32_t M[6] = {m[0], m[1], m[2], m[3], 0, 0};
      ASSERT_EQ(immd::IMMDSetMatrix(M, s.e), 0);
      ASSERT_EQ(zvstream::StreamSetScreen(&r1, 1, s.e), 0);
      s.Fill(m, 10, 10);
      ASSERT_EQ(immd::IMMDSetMatrix(M, s.e), 0);
      ASSERT_EQ(zvstream::StreamSetScreen(&r1, 0, s.e), 0);
      s.Fill(m, 100, 10);
      ImmdImageRecord rc{const_cast<uint8_t*>(colour.bytes.data()), colour.w, colour.h, colour.rb,
                         static_cast<uint8_t>(space ? 8 : 24)};
      ASSERT_EQ(immd::IMMDSetMatrix(M, s.e), 0);
      ASSERT_EQ(zvstream::StreamSetScreen(&rc, 1, s.e), 0);
      s.Fill(m, 10, 100);
      s.Close();
    }
    const std::vector<streamdump::PageImage> pages = s.Paint();
    ASSERT_EQ(pages.size(), 8u);
    for (size_t k = 0; k < 8; ++k) {
      const int32_t* m = kOrientations[k];
      const streamdump::PageImage& p = pages[k];
      const int32_t ch = p.channels;
      auto px = [&](int32_t x, int32_t y) { return &p.pixels[(static_cast<size_t>(y) * p.width + x) * ch]; };
      const uint8_t greyValue = px(6, 6)[0];
      ASSERT_NE(greyValue, 255) << "the grey under the screens";
      int checked = 0;
      for (int32_t y = 11; y < 10 + kSide - 1; ++y)
        for (int32_t x = 11; x < 10 + kSide - 1; ++x) {
          bool bit = false;
          one.At(m, x, y, &bit);
          // Opaque: 0 bits in the background colour; transparent: grey kept.
          ASSERT_EQ(px(x, y)[0], bit ? 0 : 255) << "space " << space << " orientation " << k << " opaque " << x << "," << y;
          one.At(m, x + 90, y, &bit);
          ASSERT_EQ(px(x + 90, y)[0], bit ? 0 : greyValue)
              << "space " << space << " orientation " << k << " transparent " << x + 90 << "," << y;
          const uint8_t* c = colour.At(m, x, y + 90, &bit);
          ASSERT_NE(c, nullptr);
          for (int32_t i = 0; i < ch; ++i)
            ASSERT_EQ(px(x, y + 90)[i], c[i]) << "space " << space << " orientation " << k << " colour " << x << ","
                                               << y + 90;
          ++checked;
        }
      EXPECT_GT(checked, 3000);
      // Outside the squares the page is white.
      EXPECT_EQ(px(180, 180)[0], 255);
    }
  }
}

TEST(StreamDumpScreens, TwoByteTilesOfEightBitBandsAndTheLongHeader) {
  // A 16-bit tile (alpha blending) on 8-bit bands is named by PutPattern as
  // 0x8000 | n and sent as 0x4000 | n with flag 1; a one-bit tile 300 wide
  // needs the compact forms' long header.
  Scene s(IMMD_OPT_SELECT_SPACE | IMMD_OPT_ALPHA | IMMD_OPT_COMPACT_FORMS);
  s.Page(1);
  ASSERT_EQ(immd::IMMDAlphaBlend(1, s.e), 0);
  uint8_t g16[6] = {10, 255, 20, 255, 30, 255};
  ImmdImageRecord r16{g16, 3, 1, 6, 254};
  ASSERT_EQ(zvstream::StreamSetScreen(&r16, 1, s.e), 0);
  EXPECT_EQ(s.e->page->ctx.patternId & 0xC000, 0x8000);
  ASSERT_EQ(immd::IMMDAlphaBlend(0, s.e), 0);
  immd::IMMDSetLogicalFunc(0xF0, s.e);
  const int32_t unit[4] = {1, 0, 0, 1};
  s.Fill(unit, 0, 0);
  std::vector<uint8_t> wide(static_cast<size_t>(38) * 2, 0);
  wide[0] = 0x80;  // pixel 0 of row 0
  ImmdImageRecord rw{wide.data(), 300, 2, 38, 1};
  ASSERT_EQ(zvstream::StreamSetScreen(&rw, 1, s.e), 0);
  EXPECT_EQ(s.e->page->top->tile.width, 2400);
  s.Fill(unit, 0, 100);
  s.Close();
  const std::vector<streamdump::PageImage> pages = s.Paint();
  ASSERT_EQ(pages.size(), 1u);
  const streamdump::PageImage& p = pages[0];
  for (int32_t x = 0; x < 6; ++x) EXPECT_EQ(p.pixels[static_cast<size_t>(x)], 10 * (x % 3 + 1)) << x;
  // Row 100 is tile row 0 (100 mod 2): one black pixel every 300.
  EXPECT_EQ(p.pixels[static_cast<size_t>(100) * kPage + 0], 0);
  EXPECT_EQ(p.pixels[static_cast<size_t>(100) * kPage + 1], 255);
  EXPECT_EQ(p.pixels[static_cast<size_t>(101) * kPage + 0], 255);
}

}  // namespace
