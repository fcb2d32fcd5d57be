// The pictures the scripts place: every pixel of a photograph made row by row
// is the formula's, and a few pixels worked out by hand.
#include "tools/drawscript/pictures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using zv::drawscript::MakePicture;
using zv::drawscript::PictureColour;

// Pixel (x, y) of a 24- or 32-bit picture: blue, green, red.
const uint8_t* PixelOf(const std::vector<uint8_t>& bits, int depth, int w, int h, int x, int y) {
  const size_t stride = ((size_t(w) * size_t(depth) + 31) / 32) * 4;
  const size_t row = size_t(depth == 24 ? h - 1 - y : y);  // 24-bit rows bottom-up
  return bits.data() + row * stride + size_t(x) * size_t(depth / 8);
}

TEST(Pictures, PhotographRowsAreTheFormulasPixels) {
  // Odd sizes, a picture of one row and one of one column, larger ones (the
  // print path benchmark's picture last).
  const struct {
    int w, h, depth;
  } sizes[] = {{1, 1, 24}, {3, 2, 32}, {257, 191, 24}, {4096, 1, 24}, {1, 700, 32}, {600, 450, 24}, {1200, 900, 24}};
  for (const auto& s : sizes) {
    std::vector<uint8_t> info, bits;
    ASSERT_TRUE(MakePicture("photo", s.depth, s.w, s.h, &info, &bits));
    int mismatches = 0;
    for (int y = 0; y < s.h; ++y)
      for (int x = 0; x < s.w; ++x) {
        int rgb[3];
        PictureColour(true, x, y, s.w, s.h, rgb);
        const uint8_t* p = PixelOf(bits, s.depth, s.w, s.h, x, y);
        if (p[2] != rgb[0] || p[1] != rgb[1] || p[0] != rgb[2]) ++mismatches;
      }
    EXPECT_EQ(mismatches, 0) << s.w << " x " << s.h << " at " << s.depth << " bits";
  }
}

TEST(Pictures, PhotographPixelsWorkedOutByHand) {
  const struct {
    int x, y, w, h;
    int r, g, b;
  } cases[] = {
      {0, 0, 1, 1, 135, 90, 230},        // half-lit sky at the top left
      {75, 25, 100, 100, 101, 115, 180},  // the sun's centre
      {10, 90, 100, 100, 74, 147, 50},    // the hill
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> info, bits;
    ASSERT_TRUE(MakePicture("photo", 24, c.w, c.h, &info, &bits));
    const uint8_t* p = PixelOf(bits, 24, c.w, c.h, c.x, c.y);
    EXPECT_EQ((std::vector<int>{p[2], p[1], p[0]}), (std::vector<int>{c.r, c.g, c.b})) << c.x << "," << c.y;
  }
}

}  // namespace
