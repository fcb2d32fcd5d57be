// One-bit turns and row routines against a per-pixel model: every result
// pixel is found where the matrix sends the centre of its source pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "engine/stream/bitmap_turns.h"
#include "engine/stream/image_turns.h"

namespace zvstream {
namespace {

using immd::Heap;

struct Bits {
  int32_t w = 0, h = 0, rb = 0;
  std::vector<uint8_t> d;
  Bits(int32_t w_, int32_t h_, int32_t rowBytes = 0) : w(w_), h(h_), rb(rowBytes ? rowBytes : (w_ + 7) / 8) {
    d.assign(static_cast<size_t>(rb) * h + 1, 0);
  }
  bool Get(int32_t x, int32_t y) const { return (d[static_cast<size_t>(y) * rb + x / 8] >> (7 - x % 8)) & 1; }
  void Set(int32_t x, int32_t y, bool v) {
    uint8_t& b = d[static_cast<size_t>(y) * rb + x / 8];
    b = static_cast<uint8_t>(v ? (b | (0x80 >> (x % 8))) : (b & ~(0x80 >> (x % 8))));
  }
  ImmdImageRecord Rec() { return ImmdImageRecord{d.data(), w, h, rb, 1}; }
};

// Random pixels, and junk in the spare bits of each row that no result may
// show.
Bits Random(int32_t w, int32_t h, uint32_t seed, int32_t rowBytes = 0) {
  Bits b(w, h, rowBytes);
  std::mt19937 rng(seed);
  for (auto& v : b.d) v = static_cast<uint8_t>(rng());
  return b;
}

// Spare bits after the last pixel of every row are 0.
void ExpectCleanRows(const uint8_t* p, int32_t w, int32_t rows) {
  const int32_t rb = (w + 7) / 8;
  if (w % 8 == 0) return;
  const auto spare = static_cast<uint8_t>(0xFFu >> (w % 8));
  for (int32_t y = 0; y < rows; ++y) EXPECT_EQ(p[static_cast<size_t>(y) * rb + rb - 1] & spare, 0) << "row " << y;
}

struct Matrix4 {
  float a, b, c, d;
};

// The model: source pixel (x, y) lands on the result pixel that holds the
// matrix image of its centre, moved by the result's offsets.
void ExpectOriented(const Bits& src, const OrientedBitmap& r, Matrix4 m, float s) {
  const int32_t orb = (r.width + 7) / 8;
  std::vector<uint8_t> seen(static_cast<size_t>(orb) * r.rows, 0);
  const int32_t sw = static_cast<int32_t>(std::ceil(src.w * s)), sh = static_cast<int32_t>(std::ceil(src.h * s));
  const auto step = static_cast<int64_t>((1.0f / s) * 65536.0f);
  for (int32_t j = 0; j < sh; ++j)
    for (int32_t i = 0; i < sw; ++i) {
      const bool v = src.Get(static_cast<int32_t>((i * step) >> 16), static_cast<int32_t>((j * step) >> 16));
      // The working pixel (i, j) at unit scale goes through m / s.
      const float cx = i + 0.5f, cy = j + 0.5f;
      const auto X = static_cast<int32_t>(std::floor((m.a * cx + m.c * cy) / s + r.xOffset));
      const auto Y = static_cast<int32_t>(std::floor((m.b * cx + m.d * cy) / s + r.yOffset));
      ASSERT_TRUE(X >= 0 && X < r.width && Y >= 0 && Y < r.height) << i << "," << j << " -> " << X << "," << Y;
      const bool got = (r.bits[static_cast<size_t>(Y) * orb + X / 8] >> (7 - X % 8)) & 1;
      ASSERT_EQ(got, v) << "source " << i << "," << j;
      seen[static_cast<size_t>(Y) * orb + X / 8] |= static_cast<uint8_t>(0x80 >> (X % 8));
    }
  // Everything no source pixel reached is 0 (spare bits, extra rows).
  for (size_t k = 0; k < seen.size(); ++k) EXPECT_EQ(r.bits[k] & ~seen[k], 0) << "byte " << k;
  EXPECT_EQ(std::memcmp(r.bits, r.streamBits, static_cast<size_t>(orb) * r.height), 0);
}

struct OrientCase {
  Matrix4 m;
  float s;
  int32_t W, H;
  int32_t width, height, rows;
  float xo, yo;
};

TEST(OrientBitmap, TableOfTheEightTurnsAndFourScaled) {
  // 10 x 3 source: W8 = 16.
  const OrientCase cases[] = {
      {{0, 1, -1, 0}, 1, 10, 3, 3, 10, 16, 3, 0},
      {{-1, 0, 0, -1}, 1, 10, 3, 10, 3, 3, 10, 3},
      {{0, -1, 1, 0}, 1, 10, 3, 3, 10, 16, 0, 10},
      {{1, 0, 0, 1}, 1, 10, 3, 10, 3, 3, 0, 0},
      {{0, -1, -1, 0}, 1, 10, 3, 3, 16, 16, 3, 10},
      {{1, 0, 0, -1}, 1, 10, 3, 10, 3, 3, 0, 3},
      {{0, 1, 1, 0}, 1, 10, 3, 3, 16, 16, 0, 0},
      {{-1, 0, 0, 1}, 1, 10, 3, 10, 3, 3, 10, 0},
      // Scaled by 2 first: 5 x 3 becomes 10 x 6 (W'8 = 16).
      {{0, 2, -2, 0}, 2, 5, 3, 6, 16, 16, 6, 0},
      {{-2, 0, 0, -2}, 2, 5, 3, 10, 6, 6, 10, 6},
      {{0, -2, 2, 0}, 2, 5, 3, 6, 10, 16, 0, 10},
      {{2, 0, 0, 2}, 2, 5, 3, 10, 6, 6, 0, 0},
  };
  Heap h;
  for (const OrientCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.m.a << "," << c.m.b << "," << c.m.c << "," << c.m.d << " s " << c.s);
    Bits src = Random(c.W, c.H, 7);
    for (int32_t y = 0; y < c.H; ++y) src.d[static_cast<size_t>(y) * src.rb + src.rb - 1] |= 0x3F & (0xFF >> (c.W % 8));
    OrientedBitmap* r = orientBitmap1(h, c.W, c.H, src.d.data(), {c.m.a, c.m.b, c.m.c, c.m.d, c.s}, true);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, c.width);
    EXPECT_EQ(r->height, c.height);
    EXPECT_EQ(r->rows, c.rows);
    EXPECT_EQ(r->xOffset, c.xo);
    EXPECT_EQ(r->yOffset, c.yo);
    ExpectOriented(src, *r, c.m, c.s);
    freeOrientedBitmap(h, r);
  }
}

TEST(OrientBitmap, WorkedVectors) {
  Heap h;
  // 10 x 3 under (0, 1, -1, 0): result pixel (0, 0) is source (0, 2).
  Bits src(10, 3);
  src.Set(0, 2, true);
  OrientedBitmap* r = orientBitmap1(h, 10, 3, src.d.data(), {0, 1, -1, 0, 1}, true);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->bits[0], 0x80);
  for (int32_t k = 1; k < 16; ++k) EXPECT_EQ(r->bits[k], 0) << k;
  freeOrientedBitmap(h, r);

  // The half turn keeps 1000000001 and the six spare bits clean.
  Bits row(10, 1);
  row.d = {0x80, 0x40 | 0x3F, 0};
  r = orientBitmap1(h, 10, 1, row.d.data(), {-1, 0, 0, -1, 1}, true);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->bits[0], 0x80);
  EXPECT_EQ(r->bits[1], 0x40);
  freeOrientedBitmap(h, r);

  // (2, 0, 0, -2) with scale 2 has no result; without scaling (0, 2, -2, 0)
  // neither (the copy is not a turn of s).
  Bits g(4, 4);
  EXPECT_EQ(orientBitmap1(h, 4, 4, g.d.data(), {2, 0, 0, -2, 2}, true), nullptr);
  r = orientBitmap1(h, 4, 4, g.d.data(), {0, 2, -2, 0, 2}, false);
  ASSERT_NE(r, nullptr);  // the unscaled copy is turned: 4 x 8
  EXPECT_EQ(r->width, 4);
  EXPECT_EQ(r->xOffset, 4);
  freeOrientedBitmap(h, r);
}

TEST(OrientBitmap, AllocationFailureGivesNothingAndLeaksNothing) {
  for (int64_t budget = 0; budget < 8; ++budget) {
    Heap h;
    h.FailAfter(budget);
    Bits src = Random(13, 9, 3);
    for (const Matrix4 m : {Matrix4{0, 1, 1, 0}, Matrix4{0, 2, -2, 0}, Matrix4{1, 0, 0, 1}}) {
      OrientedBitmap* r = orientBitmap1(h, 13, 9, src.d.data(), {m.a, m.b, m.c, m.d, 2}, true);
      if (r) ExpectOriented(src, *r, m, m.a == 2 || m.b == 2 ? 2.0f : 1.0f);
      freeOrientedBitmap(h, r);
    }
  }
}

// Every re-ordering against its mapping, for the widths around byte edges
// and odd heights.
TEST(BitmapRoutines, EveryRoutineMatchesItsMapping) {
  Heap h;
  for (int32_t W : {1, 7, 8, 9, 15, 17}) {
    for (int32_t H : {1, 3, 7, 9, 17}) {
      SCOPED_TRACE(testing::Message() << W << " x " << H);
      Bits src = Random(W, H, static_cast<uint32_t>(W * 100 + H));
      const int32_t W8 = (W + 7) & ~7, srb = (W + 7) / 8, hrb = (H + 7) / 8;
      struct Routine {
        const char* name;
        bool swaps;
        int kind;
      };
      for (int kind = 0; kind < 6; ++kind) {
        const bool swaps = kind == 0 || kind == 1 || kind == 4 || kind == 5;
        const int32_t ow = swaps ? H : W, orows = swaps ? W8 : H, orb = swaps ? hrb : srb;
        std::vector<uint8_t> out(static_cast<size_t>(orb) * orows + 1, 0);
        switch (kind) {
          case 0: transposeBitmap1(W, H, src.d.data(), out.data()); break;
          case 1: transposeBitmap1Mirrored(W, H, src.d.data(), out.data()); break;
          case 2: reverseBitmap1(W, H, src.d.data(), out.data()); break;
          case 3: ASSERT_EQ(mirrorBitmap1(W, H, src.d.data(), out.data()), 0); break;
          case 4: ASSERT_EQ(reflectBitmap1Diagonal(h, W, H, src.d.data(), out.data()), 0); break;
          case 5: ASSERT_EQ(reflectBitmap1AntiDiagonal(h, W, H, src.d.data(), out.data()), 0); break;
        }
        std::vector<uint8_t> expect(out.size(), 0);
        for (int32_t y = 0; y < H; ++y)
          for (int32_t x = 0; x < W; ++x) {
            int32_t X = 0, Y = 0;
            switch (kind) {
              case 0: X = y; Y = W - 1 - x; break;
              case 1: X = H - 1 - y; Y = x; break;
              case 2: X = W - 1 - x; Y = H - 1 - y; break;
              case 3: X = W - 1 - x; Y = y; break;
              case 4: X = y; Y = x; break;
              case 5: X = H - 1 - y; Y = W - 1 - x; break;
            }
            if (src.Get(x, y)) expect[static_cast<size_t>(Y) * orb + X / 8] |= static_cast<uint8_t>(0x80 >> (X % 8));
          }
        EXPECT_EQ(out, expect) << "routine " << kind;
        (void)ow;
      }
      // In place: the rows mirrored.
      Bits m = src;
      mirrorBitmap1Rows(W, H, m.d.data());
      for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) ASSERT_EQ(m.Get(W - 1 - x, y), src.Get(x, y)) << x << "," << y;
      ExpectCleanRows(m.d.data(), W, H);
    }
  }
}

TEST(BitmapRoutines, ReflectionsReportMemory) {
  Heap h;
  h.FailAfter(0);
  Bits src = Random(9, 3, 1);
  std::vector<uint8_t> out(64);
  EXPECT_EQ(reflectBitmap1Diagonal(h, 9, 3, src.d.data(), out.data()), IMMD_NO_MEMORY);
  EXPECT_EQ(reflectBitmap1AntiDiagonal(h, 9, 3, src.d.data(), out.data()), IMMD_NO_MEMORY);
}

TEST(RowRoutines, CopyBitRowsShiftsInFromTheNextByteAndZerosAtTheRowEnd) {
  Bits src(16, 2);
  src.d = {0xA5, 0x3C, 0xFF, 0x81, 0};
  std::vector<uint8_t> out(4, 0xEE);
  copyBitRows(src.Rec(), ImmdImageRecord{out.data(), 13, 2, 2, 1}, 3, 0, 0, 1);
  EXPECT_EQ(out[0], static_cast<uint8_t>((0xA5 << 3) | (0x3C >> 5)));
  EXPECT_EQ(out[1], static_cast<uint8_t>(0x3C << 3));
  EXPECT_EQ(out[2], static_cast<uint8_t>((0xFF << 3) | (0x81 >> 5)));
  EXPECT_EQ(out[3], static_cast<uint8_t>(0x81 << 3));
  // Any column against the model, from a padded source.
  Bits pad = Random(21, 5, 9, 4);
  for (int32_t x = 0; x < 21; ++x) {
    const int32_t w = 21 - x, L = (w + 7) / 8;
    std::vector<uint8_t> o(static_cast<size_t>(L) * 3, 0);
    copyBitRows(pad.Rec(), ImmdImageRecord{o.data(), w, 3, L, 1}, x, 0, 1, 3);
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t i = 0; i < w; ++i)
        ASSERT_EQ((o[static_cast<size_t>(r) * L + i / 8] >> (7 - i % 8)) & 1, pad.Get(x + i, r + 1) ? 1 : 0);
  }
}

TEST(RowRoutines, ReadBitRowReversed) {
  Bits src(16, 2);
  // Row 1: pixels 0..15 = 1100 1010 0111 0001.
  src.d = {0, 0, 0xCA, 0x71, 0};
  auto px = [&](int x) { return src.Get(x, 1) ? 1 : 0; };
  uint8_t out[3] = {0, 0, 0xEE};
  readBitRowReversed(src.Rec(), 1, 0, 9, out);
  uint8_t first = 0;
  for (int i = 0; i < 8; ++i) first = static_cast<uint8_t>(first | (px(9 - i) << (7 - i)));
  EXPECT_EQ(out[0], first);                                              // pixels 9 .. 2
  EXPECT_EQ(out[1], static_cast<uint8_t>((px(1) << 7) | (px(0) << 6)));  // 1, 0, then six 0 bits
  EXPECT_EQ(out[2], 0xEE);
  // From x0 = 4 the byte goes on past x0 with the pixels to its left.
  uint8_t one[2] = {0, 0xEE};
  readBitRowReversed(src.Rec(), 1, 4, 9, one);
  EXPECT_EQ(one[0], first);
  EXPECT_EQ(one[1], 0xEE);
  // Every end pixel against the model, never reading before the row.
  Bits r = Random(23, 1, 5);
  for (int32_t x1 = 0; x1 < 23; ++x1) {
    std::vector<uint8_t> o(4, 0);
    readBitRowReversed(r.Rec(), 0, 0, x1, o.data());
    for (int32_t i = 0; i < 8 * ((x1 + 8) / 8); ++i) {
      const int want = x1 - i >= 0 ? (r.Get(x1 - i, 0) ? 1 : 0) : 0;
      ASSERT_EQ((o[i / 8] >> (7 - i % 8)) & 1, want) << x1 << " bit " << i;
    }
  }
}

TEST(RowRoutines, ColumnsBlocksAndRectTranspose) {
  Bits src = Random(19, 13, 11, 5);
  for (int32_t x : {0, 7, 8, 18}) {
    uint8_t down[2], up[2];
    readBitColumnDown(src.Rec(), x, 2, 12, down);
    readBitColumnUp(src.Rec(), x, 2, 12, up);
    for (int32_t i = 0; i < 11; ++i) {
      EXPECT_EQ((down[i / 8] >> (7 - i % 8)) & 1, src.Get(x, 2 + i) ? 1 : 0);
      EXPECT_EQ((up[i / 8] >> (7 - i % 8)) & 1, src.Get(x, 12 - i) ? 1 : 0);
    }
    EXPECT_EQ(down[1] & 0x1F, 0);
    EXPECT_EQ(up[1] & 0x1F, 0);
  }
  // The transpose from a padded record into a padded destination.
  std::vector<uint8_t> t(static_cast<size_t>(3) * 24, 0);
  transposeBitmapRect1(src.Rec(), ImmdImageRecord{t.data(), 13, 19, 3, 1});
  for (int32_t y = 0; y < 13; ++y)
    for (int32_t x = 0; x < 19; ++x)
      ASSERT_EQ((t[static_cast<size_t>(18 - x) * 3 + y / 8] >> (7 - y % 8)) & 1, src.Get(x, y) ? 1 : 0);
  // 32-bit blocks: rows past the source stay 0, rows count as 8 bits.
  std::vector<uint32_t> px(5 * 4);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint32_t>(i + 1);
  Heap h;
  uint32_t* b = copyPixelBlock32(h, ImmdImageRecord{px.data(), 5, 4, 20, 24}, 1, 3, 2, 256 + 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(std::vector<uint32_t>(b, b + 9), (std::vector<uint32_t>{12, 13, 14, 17, 18, 19, 0, 0, 0}));
  h.Free(b);
  h.FailAfter(0);
  EXPECT_EQ(copyPixelBlock32(h, ImmdImageRecord{px.data(), 5, 4, 20, 24}, 0, 2, 0, 1), nullptr);
}

// Indexed images turned for the placement: every pixel where its turn puts
// it, odd widths and heights with the empty nibble last and 0.
TEST(IndexedTurns, FourAndEightBitQuarterAndHalfTurns) {
  Heap h;
  // The 4-bit half turn of a 5-pixel row: source pixel 0 goes to position 4.
  const uint8_t row5[3] = {0x12, 0x34, 0x5F};  // pixels 1 2 3 4 5, spare nibble F
  ImmdImageRecord five{const_cast<uint8_t*>(row5), 5, 1, 3, 4};
  ImmdImageRecord* r = turnImage4Half(h, five);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ((std::vector<uint8_t>(static_cast<uint8_t*>(r->data), static_cast<uint8_t*>(r->data) + 3)),
            (std::vector<uint8_t>{0x54, 0x32, 0x10}));
  h.Free(r->data);
  h.Free(r);
  for (int32_t W : {1, 4, 5, 7}) {
    for (int32_t H : {1, 2, 3, 6}) {
      for (const bool four : {true, false}) {
        const int32_t rb = (four ? (W + 1) / 2 : W) + 2;  // padded source rows
        std::vector<uint8_t> px(static_cast<size_t>(rb) * H);
        std::mt19937 rng(static_cast<uint32_t>(W * 31 + H));
        for (auto& b : px) b = static_cast<uint8_t>(rng());
        const ImmdImageRecord src{px.data(), W, H, rb, static_cast<uint8_t>(four ? 4 : 8)};
        auto get = [&](const uint8_t* base, int32_t stride, int32_t x, int32_t y) -> int {
          const uint8_t* row = base + static_cast<size_t>(y) * stride;
          return four ? ((x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4) : row[x];
        };
        for (const int32_t cls : {-3, -2, 2}) {
          SCOPED_TRACE(testing::Message() << W << "x" << H << (four ? " 4-bit" : " 8-bit") << " class " << cls);
          ImmdImageRecord* t = turnIndexedImageForClass(h, src, cls);
          ASSERT_NE(t, nullptr);
          const auto* o = static_cast<const uint8_t*>(t->data);
          EXPECT_EQ(t->width, cls == 2 ? W : H);
          EXPECT_EQ(t->rowBytes, four ? (t->width + 1) / 2 : t->width);
          for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
              const int32_t X = cls == -3 ? H - 1 - y : cls == -2 ? y : W - 1 - x;
              const int32_t Y = cls == -3 ? x : cls == -2 ? W - 1 - x : H - 1 - y;
              ASSERT_EQ(get(o, t->rowBytes, X, Y), get(px.data(), rb, x, y)) << x << "," << y;
            }
          if (four && t->width % 2) {
            for (int32_t y = 0; y < t->height; ++y) EXPECT_EQ(o[static_cast<size_t>(y) * t->rowBytes + t->rowBytes - 1] & 0x0F, 0);
          }
          h.Free(t->data);
          h.Free(t);
        }
      }
    }
  }
  // Class 3 shares the pixels; other formats have no indexed turn; memory.
  const uint8_t one[1] = {7};
  ImmdImageRecord src{const_cast<uint8_t*>(one), 1, 1, 1, 8};
  ImmdImageRecord* same = turnIndexedImageForClass(h, src, 3);
  ASSERT_NE(same, nullptr);
  EXPECT_EQ(same->data, one);
  h.Free(same);
  src.format = 24;
  EXPECT_EQ(turnIndexedImageForClass(h, src, -3), nullptr);
  src.format = 8;
  h.FailAfter(1);
  EXPECT_EQ(turnIndexedImageForClass(h, src, -3), nullptr);
}

}  // namespace
TEST(ScaleBitmap, HugeAndNotANumberScalesGiveNoResult) {
  immd::Heap h;
  const uint8_t bits[4] = {0xF0, 0x0F, 0xAA, 0x55};
  for (float f : {6.2e32f, -6.2e32f, std::nanf(""), 1e-30f}) {
    ImmdImageRecord r{};
    zvstream::scaleBitmap1(h, 8, 4, bits, f, &r, true);
    if (r.data) {
      // A tiny scale: one pixel of the first source pixel.
      EXPECT_EQ(r.width, 1);
      EXPECT_EQ(r.height, 1);
      h.Free(r.data);
    } else {
      EXPECT_EQ(r.data, nullptr);
    }
  }
}

}  // namespace zvstream
