// The lossy colour methods' vector block coding against the block-by-block
// coding it replaces: the strips' coefficients against ForwardBlock and the
// rounding shift of each block, and whole encodings of methods 21 and 22
// against an encoder written out here one pixel, one block and one value at
// a time (odd sizes, edge blocks, both depths, every variant).
#include "render/imagecodec/blockstrip.h"
#include "render/imagecodec/internal.h"
#include "render/imagecodec/tests/codec_helpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace zvimgtest;

namespace {

using Bytes = std::vector<uint8_t>;

// Shifts of the colour methods: 6 for coefficients 0-7, 7 for 8-15, the
// variant added to all but the first.
void ColourShifts(int variant, int (&s)[16]) {
  for (int k = 0; k < 16; ++k) s[k] = (k < 8 ? 6 : 7) + (k ? variant : 0);
}

TEST(BlockStrip, CoefficientsAreThoseOfEachBlockInTurn) {
  struct Fill {
    const char* name;
    int (*value)(std::mt19937& rng, int j, int at);
  };
  const Fill fills[] = {
      {"noise", [](std::mt19937& rng, int, int) { return int(rng() % 1024); }},
      {"zeros", [](std::mt19937&, int, int) { return 0; }},
      {"largest", [](std::mt19937&, int, int) { return 1023; }},
      // Every basis pattern at its largest: the sums reach 16 x 1023.
      {"checks", [](std::mt19937&, int j, int at) {
         constexpr int vec[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
         const int k = j % 16;
         return vec[zvcodec::kBlockVer[k]][at / 4] * vec[zvcodec::kBlockHor[k]][at % 4] > 0 ? 1023 : 0;
       }},
      {"one coefficient", [](std::mt19937& rng, int j, int at) { return at == j % 16 ? int(rng() % 1024) : 512; }},
  };
  int shifts[4][16];
  for (int v = 0; v < 3; ++v) ColourShifts(v, shifts[v]);
  for (int k = 0; k < 16; ++k) shifts[3][k] = 1 + k % 9;  // every shift the strips take
  std::mt19937 rng(21);
  for (const Fill& f : fills)
    for (int blocks : {1, 2, 7, 8, 9, 16, 23}) {
      for (const auto& s : shifts) {
        std::vector<int16_t> in(zvcodec::StripSize(blocks)), out(in.size(), -1);
        for (int j = 0; j < blocks; ++j)
          for (int at = 0; at < 16; ++at) in[zvcodec::StripIndex(j, at)] = int16_t(f.value(rng, j, at));
        std::vector<uint8_t> count(size_t(blocks) + 1, 0xEE);
        zvcodec::QuantiseStrip(in.data(), blocks, s, out.data(), count.data());
        ASSERT_EQ(count[size_t(blocks)], 0xEE) << "a count past the blocks was written";
        for (int j = 0; j < blocks; ++j) {
          int x[16], y[16];
          for (int at = 0; at < 16; ++at) x[at] = in[zvcodec::StripIndex(j, at)];
          zvcodec::ForwardBlock(x, y);
          int n = 1;
          for (int k = 0; k < 16; ++k) {
            int q = (y[k] + (1 << (s[k] - 1))) >> s[k];
            if (k > 0 && q != 0) n = k + 1;
            if (k > 0) q = std::clamp(q, -128, 127);
            ASSERT_EQ(out[zvcodec::StripIndex(j, k)], q) << f.name << ", " << blocks << " blocks, block " << j
                                                          << ", coefficient " << k;
          }
          ASSERT_EQ(int(count[size_t(j)]), n) << f.name << ", " << blocks << " blocks, block " << j;
        }
      }
    }
}

// Methods 21 and 22 as they are defined, one value at a time: the planes of
// each pixel, the blocks of a group (the last column and row repeated past
// the edges; for 22 the first two planes averaged over 2 x 2 pixels and the
// third in its four quarters), each block's count and first coefficient
// against the previous block of its predictor, then its coefficients.
Bytes ReferenceEncoding(const Picture& p, int size, int variant) {
  int s[16];
  ColourShifts(variant, s);
  const size_t bpp = size_t(p.bpp / 8);
  auto plane = [&](int32_t y, int32_t x, int k) {
    const uint8_t* px = p.rows.data() + size_t(std::min(y, p.height - 1)) * p.stride +
                        size_t(std::min(x, p.width - 1)) * bpp;
    return k == 0 ? 2 * (px[2] - px[1] + 254) : k == 1 ? 2 * (px[0] - px[1] + 254) : px[0] + 2 * px[1] + px[2];
  };
  Bytes out;
  for (int32_t g = 0; g < p.height; g += size) {
    Bytes data(size_t(p.width) * 64 + 64);
    zvcodec::BitWriter w(data.data(), data.size());
    struct Predictor {
      int n = 0, y0 = 0;
    } pred[4];
    auto code = [&](const int x[16], Predictor& pr) {
      int y[16];
      zvcodec::ForwardBlock(x, y);
      int n = 1;
      for (int k = 0; k < 16; ++k) {
        y[k] = (y[k] + (1 << (s[k] - 1))) >> s[k];
        if (k > 0 && y[k] != 0) n = k + 1;
      }
      zvcodec::PutCategory(w, zvcodec::CategoryTable::Block, int8_t(n - pr.n));
      zvcodec::PutCategory(w, zvcodec::CategoryTable::Block, int8_t(y[0] - pr.y0));
      for (int k = 1; k < n; ++k) zvcodec::PutCategory(w, zvcodec::CategoryTable::Block, std::clamp(y[k], -128, 127));
      pr.n = n;
      pr.y0 = y[0];
    };
    for (int32_t bx = 0; bx < p.width; bx += size) {
      int x[16];
      if (size == 4) {
        for (int k = 0; k < 3; ++k) {
          for (int i = 0; i < 16; ++i) x[i] = plane(g + i / 4, bx + i % 4, k);
          code(x, pred[k]);
        }
        continue;
      }
      for (int k = 0; k < 2; ++k) {
        for (int i = 0; i < 16; ++i) {
          const int32_t y = g + 2 * (i / 4), c = bx + 2 * (i % 4);
          x[i] = (plane(y, c, k) + plane(y, c + 1, k) + plane(y + 1, c, k) + plane(y + 1, c + 1, k) + 2) >> 2;
        }
        code(x, pred[k]);
      }
      for (int quarter = 0; quarter < 4; ++quarter) {
        for (int i = 0; i < 16; ++i) x[i] = plane(g + (quarter / 2) * 4 + i / 4, bx + (quarter % 2) * 4 + i % 4, 2);
        code(x, pred[2 + quarter / 2]);
      }
    }
    w.flush();
    const size_t length = w.pos() + 8;
    const int32_t count = std::min<int32_t>(size, p.height - g);
    const uint8_t head[8] = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length),
                             uint8_t(p.width >> 8), uint8_t(p.width), 0, uint8_t(count)};
    out.insert(out.end(), head, head + 8);
    out.insert(out.end(), data.begin(), data.begin() + std::ptrdiff_t(w.pos()));
  }
  return out;
}

// A picture of only black and white pixels in a pattern of 1 to 3 pixels:
// the largest coefficients the planes give.
Picture Extremes(int32_t width, int32_t height, int32_t bpp) {
  Picture p = MakePicture(Kind::LineArt, width, height, bpp);
  std::mt19937 rng(uint32_t(width * 131 + height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      for (int32_t b = 0; b < bpp / 8; ++b)
        p.rows[size_t(y) * p.stride + size_t(x) * size_t(bpp / 8) + size_t(b)] =
            (rng() % 3 == 0) != (((x / (1 + b)) + y) % 2 == 0) ? 255 : 0;
  return p;
}

TEST(BlockStrip, ColourEncodingsAreThoseOfEachBlockInTurn) {
  for (int32_t bpp : {24, 32})
    for (int32_t width : {1, 3, 4, 5, 8, 9, 17, 33, 65})
      for (int32_t height : {1, 3, 4, 5, 8, 9, 13}) {
        const Picture pictures[] = {MakePicture(Kind::Photo, width, height, bpp), Extremes(width, height, bpp)};
        for (const Picture& p : pictures) {
          struct Method {
            uint32_t code;
            int size, variant;
          };
          for (const Method m : {Method{ImageMethodCode(21), 4, 0}, Method{ImageMethodCode(22), 8, 0},
                                 Method{ImageMethodCode(22, 1), 8, 1}, Method{ImageMethodCode(22, 2), 8, 2}}) {
            const Bytes got = Compress(m.code, p, Roomy(p));
            ASSERT_FALSE(got.empty());
            ASSERT_EQ(got, ReferenceEncoding(p, m.size, m.variant))
                << "method " << (m.code >> 16) << " variant " << m.variant << ", " << width << " x " << height
                << " at " << bpp << " bits, " << (&p == pictures ? "photograph" : "black and white");
          }
        }
      }
}

}  // namespace
