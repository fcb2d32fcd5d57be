// Pattern tiles and screens of the command-stream engine: every orientation
// member of the 8-, 16- and 32-bit families against a per-pixel model of its
// mapping (the general member with scaling included), the one-bit widening,
// and IMMDSetScreen's checks, kinds, sizes and page phase.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/stream/pattern_tiles.h"
#include "engine/stream/screens.h"
#include "engine/stream/stream_engine.h"

namespace {

using namespace zvstream;

// A tile of n-byte pixels, rows padded to rowBytes (filled with 0xEE past the
// pixels so that reading the padding shows).
struct Tile {
  int32_t w, h, n, rb;
  std::vector<uint8_t> bytes;
  // Only the pixel bytes are random, and the seed makes them the same on every run. With the
  // default pad of 3, a tile 5 wide with 2-byte pixels has rows of 13 bytes, so code that took
  // width x n for the row step would slip by 3 bytes per row.
  Tile(int32_t w_, int32_t h_, int32_t n_, uint32_t seed, int32_t pad = 3) : w(w_), h(h_), n(n_), rb(w_ * n_ + pad) {
    bytes.assign(static_cast<size_t>(rb) * h, 0xEE);
    std::mt19937 rng(seed);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t i = 0; i < w * n; ++i) bytes[static_cast<size_t>(y) * rb + i] = static_cast<uint8_t>(rng());
  }
  const uint8_t* Px(int32_t x, int32_t y) const { return &bytes[static_cast<size_t>(y) * rb + x * n]; }
  // The record points into bytes without owning it, so the Tile has to outlive every call that
  // reads the record.
  ImmdImageRecord Rec(uint8_t format) { return ImmdImageRecord{bytes.data(), w, h, rb, format}; }
};

// An expected result: the size after turning, and one byte vector per destination pixel in row
// order, without any padding.
struct Want {
  int32_t w, h;
  std::vector<std::vector<uint8_t>> px;  // [y * w + x] -> pixel bytes
};

// The destination of source pixel (x, y) of a W x H tile for an exact
// orientation, and the result's size.
bool Map(float a, float b, float c, float d, int32_t W, int32_t H, int32_t x, int32_t y, int32_t* X, int32_t* Y,
         int32_t* RW, int32_t* RH) {
  struct Unused {
    float a, b, c, d;
    bool swap;
  };
  // Among the exact orientations, a is 0 just for the two quarter turns and the two reflections
  // across a diagonal, which exchange width and height. RW and RH are written even when the matrix
  // turns out not to be exact.
  const bool swap = a == 0;
  *RW = swap ? H : W;
  *RH = swap ? W : H;
  // Comparing floats with == is sound here because 0, 1 and -1 are represented exactly. Example
  // for {0, 1, -1, 0} and a 3 x 2 tile: pixel (2, 0) goes to X = 2 - 1 - 0 = 1, Y = 2, inside a 2
  // x 3 result.
  if (a == 1 && b == 0 && c == 0 && d == 1) { *X = x; *Y = y; }
  else if (a == -1 && b == 0 && c == 0 && d == -1) { *X = W - 1 - x; *Y = H - 1 - y; }
  else if (a == 0 && b == 1 && c == -1 && d == 0) { *X = H - 1 - y; *Y = x; }
  else if (a == 0 && b == -1 && c == 1 && d == 0) { *X = y; *Y = W - 1 - x; }
  else if (a == 0 && b == -1 && c == -1 && d == 0) { *X = H - 1 - y; *Y = W - 1 - x; }
  else if (a == 1 && b == 0 && c == 0 && d == -1) { *X = x; *Y = H - 1 - y; }
  else if (a == 0 && b == 1 && c == 1 && d == 0) { *X = y; *Y = x; }
  else if (a == -1 && b == 0 && c == 0 && d == 1) { *X = W - 1 - x; *Y = y; }
  else return false;
  return true;
}

// Computes the expected tile in three steps: resample if asked, reduce the matrix to an exact one,
// then move each pixel through Map. It works pixel by pixel on byte vectors, so it shares no code
// with the kernels it judges.
Want Model(const Tile& t, const BitmapMatrix& m, bool scaling) {
  // Working copy: the source, or its nearest-neighbour resample by s.
  int32_t W = t.w, H = t.h;
  std::vector<std::vector<uint8_t>> work;
  // Map is called on a 1 x 1 tile just for its return value, which tells whether the matrix is one
  // of the eight exact members; the positions and sizes are thrown away.
  const bool exact = [&] {
    int32_t X, Y, RW, RH;
    return Map(m.a, m.b, m.c, m.d, 1, 1, 0, 0, &X, &Y, &RW, &RH);
  }();
  auto pixel = [&](int32_t x, int32_t y) { return std::vector<uint8_t>(t.Px(x, y), t.Px(x, y) + t.n); };
  if (!exact && scaling) {
    // Sizes round up, so a part of a pixel still gets a column: 5 columns at s = 1.5 give
    // ceil(7.5) = 8, and at s = 0.5 give ceil(2.5) = 3.
    W = static_cast<int32_t>(std::ceil(t.w * static_cast<double>(m.s)));
    H = static_cast<int32_t>(std::ceil(t.h * static_cast<double>(m.s)));
    // The source step per result pixel in 16.16 fixed point, truncated: s = 2 gives 32,768 and s =
    // 1.5 gives 43,690. The truncation decides which source pixel is taken near a boundary, so
    // rounding here would change the expected pixels.
    const int64_t step = static_cast<int64_t>(65536.0 / m.s);
    // Rows are the outer loop so that work ends up in row order; the lookup work[y * W + x]
    // further down depends on it.
    for (int32_t j = 0; j < H; ++j)
      for (int32_t i = 0; i < W; ++i)
        work.push_back(pixel(std::min<int32_t>(t.w - 1, static_cast<int32_t>((i * step) >> 16)),
                             std::min<int32_t>(t.h - 1, static_cast<int32_t>((j * step) >> 16))));
  } else {
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) work.push_back(pixel(x, y));
  }
  float a = m.a, b = m.b, c = m.c, d = m.d;
  if (!exact) {
    // Each turn is recognised by comparing its entries with s itself, then reduced to unit entries
    // that Map accepts. For {0, 2, -2, 0} with s = 2, b becomes 1 and c becomes -1; without
    // scaling the result is a plain quarter turn of the unscaled source.
    const float s = m.s;
    // The general member turns only the three scaled turns; else it copies.
    if (a == 0 && b == s && c == -s && d == 0) { b = 1; c = -1; }
    else if (a == -s && b == 0 && c == 0 && d == -s) { a = -1; d = -1; }
    else if (a == 0 && b == -s && c == s && d == 0) { b = -1; c = 1; }
    else { a = 1; b = 0; c = 0; d = 1; }
  }
  Want out;
  int32_t X, Y;
  // This call is made for the result size alone, which must be known before px can be sized. Its
  // return value can be ignored because a, b, c and d are an exact member by now.
  Map(a, b, c, d, W, H, 0, 0, &X, &Y, &out.w, &out.h);
  out.px.resize(static_cast<size_t>(out.w) * out.h);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      Map(a, b, c, d, W, H, x, y, &X, &Y, &out.w, &out.h);
      // Pixels are pushed from source to destination. Each exact orientation maps the W x H pixels
      // one to one onto the result, so no entry of px stays empty.
      out.px[static_cast<size_t>(Y) * out.w + X] = work[static_cast<size_t>(y) * W + x];
    }
  return out;
}

// Results must have tight rows, with rowBytes equal to width x n whatever the padding of the
// source. The sizes are asserted first because the pixel loop indexes by them. A failed ASSERT
// leaves this helper but not the test that called it.
void ExpectTile(const ImmdImageRecord& got, const Want& want, int32_t n, uint8_t format, const std::string& what) {
  ASSERT_EQ(got.width, want.w) << what;
  ASSERT_EQ(got.height, want.h) << what;
  ASSERT_EQ(got.rowBytes, want.w * n) << what;
  EXPECT_EQ(got.format, format) << what;
  const auto* p = static_cast<const uint8_t*>(got.data);
  for (int32_t y = 0; y < want.h; ++y)
    for (int32_t x = 0; x < want.w; ++x)
      ASSERT_EQ(std::vector<uint8_t>(p + static_cast<size_t>(y) * got.rowBytes + x * n,
                                     p + static_cast<size_t>(y) * got.rowBytes + (x + 1) * n),
                want.px[static_cast<size_t>(y) * want.w + x])
          << what << " pixel " << x << "," << y;
}

TEST(TileOrientation, EveryMemberOfTheThreeSizesMatchesItsMapping) {
  immd::Heap heap;
  // Each row is a, b, c, d and then the scale s. For the exact members s is 1; for the turns of
  // the general member it equals the size of the nonzero entries, which is what the model compares
  // against.
  const BitmapMatrix matrices[] = {
      {1, 0, 0, 1, 1},  {-1, 0, 0, -1, 1}, {0, 1, -1, 0, 1},  {0, -1, 1, 0, 1},   {0, -1, -1, 0, 1},
      {1, 0, 0, -1, 1}, {0, 1, 1, 0, 1},   {-1, 0, 0, 1, 1},  // the eight exact members
      {0, 2, -2, 0, 2}, {-2, 0, 0, -2, 2}, {0, -2, 2, 0, 2},  // the general member's turns
      {1.5f, 0, 0, 1.5f, 1.5f}, {0.5f, 0, 0, 0.5f, 0.5f},       // scaled, not turned
      {1, 0.5f, 0, 1, 1}, {0, -2, -2, 0, 2},                    // a shear; a scaled reflection: copied
  };
  // The sizes that are not square reveal a mix-up of width and height, which the 9 x 9 tile alone
  // would hide. A single column tests the narrowest rows.
  struct Size {
    int32_t w, h;
  } sizes[] = {{5, 3}, {1, 7}, {9, 9}, {3, 2}};
  for (int32_t n : {1, 2, 4}) {
    const uint8_t format = n == 1 ? 8 : n == 2 ? 254 : 24;
    for (const Size& sz : sizes) {
      Tile t(sz.w, sz.h, n, static_cast<uint32_t>(sz.w * 31 + n));
      // The copy includes the padding, so a write past the pixels of a source row is noticed as
      // well as a changed pixel.
      const std::vector<uint8_t> before = t.bytes;
      for (const BitmapMatrix& m : matrices) {
        const std::string what = "n=" + std::to_string(n) + " " + std::to_string(sz.w) + "x" + std::to_string(sz.h) +
                                 " (" + std::to_string(m.a) + "," + std::to_string(m.b) + "," + std::to_string(m.c) +
                                 "," + std::to_string(m.d) + ")";
        ImmdImageRecord r{};
        // The 32-bit function takes an extra flag for scaling. It is false here, so all three
        // pixel sizes are compared with the same unscaled model.
        bool ok = n == 1 ? orientTile8(heap, t.Rec(format), m, &r)
                         : n == 2 ? orientTile16(heap, t.Rec(format), m, &r)
                                  : orientTile32(heap, t.Rec(format), m, false, &r);
        ASSERT_TRUE(ok) << what;
        ExpectTile(r, Model(t, m, false), n, format, what);
        // Each result is a block from the heap that the test has to give back. It is freed before
        // r is filled again, since the next call overwrites the only pointer to it.
        heap.Free(r.data);
        if (n == 4) {
          // With scaling (the image path), the general member resamples.
          ASSERT_TRUE(orientTile32(heap, t.Rec(124), m, true, &r)) << what;
          ExpectTile(r, Model(t, m, true), n, 124, what + " scaled");
          heap.Free(r.data);
        }
      }
      EXPECT_EQ(t.bytes, before) << "the source stays untouched";
    }
  }
}

TEST(TileOrientation, HandVectors) {
  immd::Heap heap;
  // A 3 x 2 32-bit tile under class -3 becomes 2 x 3 with pixel (0, 0) at (1, 0).
  uint32_t px[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  ImmdImageRecord r{};
  ASSERT_TRUE(orientTile32(heap, ImmdImageRecord{px, 3, 2, 12, 24}, BitmapMatrix{0, 1, -1, 0, 1}, false, &r));
  ASSERT_EQ(r.width, 2);
  ASSERT_EQ(r.height, 3);
  const auto* out = static_cast<const uint32_t*>(r.data);
  // The mapping is X = H - 1 - y, Y = x. Source (0, 0) lands at (1, 0), index 1; (0, 1) holding
  // 0x44 lands at index 0; (2, 0) holding 0x33 lands at (1, 2), index 2 x 2 + 1 = 5.
  EXPECT_EQ(out[1], 0x11u);
  EXPECT_EQ(out[0], 0x44u);
  EXPECT_EQ(out[5], 0x33u);
  heap.Free(r.data);
  // The 8-bit half turn reverses the W x H bytes.
  uint8_t b[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_TRUE(rotateTile180(heap, ImmdImageRecord{b, 3, 2, 3, 8}, &r));
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(r.data), static_cast<uint8_t*>(r.data) + 6),
            (std::vector<uint8_t>{6, 5, 4, 3, 2, 1}));
  heap.Free(r.data);
  // Scaled 1.5 without turn: ceil(3 x 1.5) = 5 columns; the truncated step
  // 43,690 takes source columns 0 0 1 1 2 (3 x 43,690 is just short of 2).
  ASSERT_TRUE(scaleOrientTile32(heap, ImmdImageRecord{px, 3, 2, 12, 24}, BitmapMatrix{1.5f, 0, 0, 1.5f, 1.5f}, true, &r));
  ASSERT_EQ(r.width, 5);
  // ceil(2 x 1.5) = 3 rows. Row 1 reads 43,690 >> 16 = 0 and row 2 reads 87,380 >> 16 = 1, so
  // source row 0 appears twice and source row 1 begins at index 2 x 5 = 10.
  ASSERT_EQ(r.height, 3);
  out = static_cast<const uint32_t*>(r.data);
  EXPECT_EQ((std::vector<uint32_t>(out, out + 5)), (std::vector<uint32_t>{0x11, 0x11, 0x22, 0x22, 0x33}));
  EXPECT_EQ(out[10], 0x44u) << "row 2 is source row 1";
  heap.Free(r.data);
}

// Reads one pixel of a one-bit row, leftmost pixel in the highest bit: x = 9 is bit 6 of byte 1.
bool Bit(const uint8_t* row, int64_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }

TEST(TileWidening, WidthsGoToTheLeastCommonMultipleWith32) {
  immd::Heap heap;
  // The widened width is the smallest multiple of both w and 32, so whole copies of the tile fill
  // whole 32-bit words. For w = 12 that is 96, eight copies in 96 / 8 = 12 bytes; a width of 64 is
  // already a multiple and stays.
  struct Case {
    int32_t w;
    int32_t wide, rowBytes;
  } cases[] = {{12, 96, 12}, {64, 64, 8}, {7, 224, 28}, {40, 160, 20}, {8, 32, 4}, {1, 32, 4}, {16384, 16384, 2048}};
  for (const Case& c : cases) {
    // One byte more than the pixels need: 12 pixels take 2 bytes and the row gets 3. The unused
    // low bits of the last pixel byte are random too, so copying whole bytes instead of w bits
    // would show.
    const int32_t rb = (c.w + 7) / 8 + 1, h = 3;
    std::vector<uint8_t> src(static_cast<size_t>(rb) * h, 0xFF);  // the padding byte set: must not show
    std::mt19937 rng(static_cast<uint32_t>(c.w));
    for (int32_t y = 0; y < h; ++y)
      for (int32_t i = 0; i < (c.w + 7) / 8; ++i) src[static_cast<size_t>(y) * rb + i] = static_cast<uint8_t>(rng());
    EXPECT_EQ(WidenedWidth(c.w), c.wide);
    ImmdImageRecord r{};
    ASSERT_TRUE(widenTile1(heap, ImmdImageRecord{src.data(), c.w, h, rb, 1}, &r)) << c.w;
    EXPECT_EQ(r.width, c.wide) << c.w;
    EXPECT_EQ(r.rowBytes, c.rowBytes) << c.w;
    EXPECT_EQ(r.height, h);
    // Every bit of the wide row must equal the source bit at x modulo w, which checks the first
    // copy and all the repeats, including those that start inside a byte.
    for (int32_t y = 0; y < h; ++y)
      for (int64_t x = 0; x < c.wide; ++x)
        ASSERT_EQ(Bit(static_cast<uint8_t*>(r.data) + static_cast<size_t>(y) * r.rowBytes, x),
                  Bit(src.data() + static_cast<size_t>(y) * rb, x % c.w))
            << c.w << " at " << x << "," << y;
    heap.Free(r.data);
  }
}

// ------------------------------------------------------------------ screens

int32_t NullHost(uint16_t, uint16_t, void*, uint32_t, void*, int32_t*) { return 0; }

// The geometry takes the last column and row, hence w - 1 and h - 1. The caller owns the engine
// and ends it with StreamEnd.
ImmdEngine* Make(uint32_t options, int32_t w = 160, int32_t h = 200) {
  ImmdInitInfo info{&NullHost, nullptr, 0, options | IMMD_OPT_SELECT_SPACE | IMMD_OPT_ALPHA, 600};
  ImmdPageGeometry g{w - 1, h - 1, 64};
  return StreamInit(&info, &g);
}

// Opens a page, selects the space and sets the matrix, stopping at the first status that is not 0.
// Without a matrix the identity is used.
ImmdStatus Page(ImmdEngine* e, uint16_t space, const int32_t m[6] = nullptr) {
  static const int32_t unit[6] = {1, 0, 0, 1, 0, 0};
  if (ImmdStatus st = StreamNewPage(9, e)) return st;
  if (ImmdStatus st = StreamSelectSpace(space, e)) return st;
  return immd::IMMDSetMatrix(m ? m : unit, e);
}

TEST(SetScreen, RefusalsLeaveTheStateUnchanged) {
  ImmdEngine* e = Make(0);
  ASSERT_EQ(Page(e, 0), 0);
  immd::ImmdGState& g = *e->page->top;
  uint8_t first[8] = {0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F, 0xF0, 0x0F};
  ImmdImageRecord ok{first, 8, 8, 1, 1};
  ASSERT_EQ(StreamSetScreen(&ok, 0, e), 0);
  // g refers to the live state, while tile and id are copies taken after one accepted screen. They
  // are what the checks after the loop compare with.
  const ImmdImageRecord tile = g.tile;
  const uint16_t id = e->page->ctx.patternId;
  // 131,080 bytes, more than height x row bytes of any case below, so the records describe memory
  // that exists even where the call must refuse them.
  std::vector<uint8_t> big(static_cast<size_t>(16385) * 4 * 2, 0);
  // Several cases pass a limit by the smallest step: 31 bytes for eight 4-byte pixels that need
  // 32, or 9 one-bit columns whose common multiple with 32 is 288. With the compact forms, 2,049 x
  // 32 = 65,568 is refused while the next test accepts 2,047 x 32 = 65,504.
  struct Case {
    ImmdImageRecord r;
    uint32_t options;
    const char* what;
  } cases[] = {
      {{big.data(), 8, 0, 4, 24}, 0, "height 0"},
      {{big.data(), 8, 16385, 4, 1}, 0, "height 16,385"},
      {{big.data(), 0, 8, 4, 24}, 0, "width 0"},
      {{big.data(), 16385, 1, 16385 * 4, 24}, 0, "width 16,385"},
      {{big.data(), 8, 8, 0, 1}, 0, "row bytes 0"},
      {{big.data(), 8, 8, 31, 24}, 0, "row shorter than its pixels"},
      {{big.data(), 8, 8, 8, 8}, 0, "format 8 in space 0"},
      {{big.data(), 8, 8, 16, 254}, 0, "format 254 without alpha"},
      {{big.data(), 8, 8, 32, 124}, 0, "format 124 without alpha"},
      {{big.data(), 8, 8, 32, 4}, 0, "format 4"},
      {{big.data(), 9, 8, 2, 1}, 0, "one bit widened to 288 without the compact forms"},
      {{big.data(), 256, 1, 1024, 24}, 0, "colour tile 256 wide without the compact forms"},
      {{big.data(), 8, 257, 1, 1}, 0, "257 rows without the compact forms"},
      {{big.data(), 2049, 1, 257, 1}, IMMD_OPT_COMPACT_FORMS, "one bit widened to 65,568"},
  };
  for (const Case& c : cases) {
    // Cases without options share e, which already holds a valid screen, so a refusal has
    // something to destroy. Cases with options get an engine of their own, which is ended inside
    // the loop.
    ImmdEngine* x = c.options ? Make(c.options) : e;
    if (c.options) {
      ASSERT_EQ(Page(x, 0), 0);
    }
    const ImmdImageRecord before = x->page->top->tile;
    const uint16_t beforeId = x->page->ctx.patternId;
    EXPECT_EQ(StreamSetScreen(&c.r, 1, x), IMMD_BAD_ARGUMENT) << c.what;
    EXPECT_EQ(x->page->top->tile.data, before.data) << c.what;
    EXPECT_EQ(x->page->ctx.patternId, beforeId) << c.what;
    if (c.options) StreamEnd(x);
  }
  EXPECT_EQ(g.tile.data, tile.data);
  EXPECT_EQ(e->page->ctx.patternId, id);
  StreamEnd(e);
}

TEST(SetScreen, SizesTheHeadersAllow) {
  struct Case {
    int32_t w, h;
    uint8_t format;
    uint32_t options;
    // The stored width expected: one-bit tiles grow to the common multiple with 32, as 7 to 224,
    // and colour tiles keep their width.
    int32_t wide;
  } cases[] = {{12, 8, 1, 0, 96}, {64, 8, 1, 0, 64}, {7, 256, 1, 0, 224}, {255, 2, 24, 0, 255},
               {9, 8, 1, IMMD_OPT_COMPACT_FORMS, 288}, {2047, 300, 1, IMMD_OPT_COMPACT_FORMS, 65504},
               {16384, 2, 1, IMMD_OPT_COMPACT_FORMS, 16384}, {700, 2, 24, IMMD_OPT_COMPACT_FORMS, 700}};
  for (const Case& c : cases) {
    ImmdEngine* e = Make(c.options);
    ASSERT_EQ(Page(e, 0), 0);
    const int32_t rb = c.format == 1 ? (c.w + 7) / 8 : 4 * c.w;
    std::vector<uint8_t> px(static_cast<size_t>(rb) * c.h, 0x5A);
    ImmdImageRecord r{px.data(), c.w, c.h, rb, c.format};
    EXPECT_EQ(StreamSetScreen(&r, 1, e), 0) << c.w;
    EXPECT_EQ(e->page->top->tile.width, c.wide) << c.w;
    EXPECT_EQ(e->page->top->tile.height, c.h) << c.w;
    // Id 0 is what a page has after a null tile, so an accepted screen must have another one.
    EXPECT_NE(e->page->ctx.patternId, 0) << c.w;
    StreamEnd(e);
  }
}

TEST(SetScreen, PatternKindsAndBackgroundModes) {
  ImmdEngine* e = Make(0);
  ASSERT_EQ(Page(e, 0), 0);
  immd::ImmdGState& g = *e->page->top;
  // Sets a tile of 32-bit words and returns the resulting kind; the height follows from the word
  // count, so 6 words at width 3 make 2 rows. It uses EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  auto words = [&](std::vector<uint32_t> v, int32_t w) {
    ImmdImageRecord r{v.data(), w, static_cast<int32_t>(v.size()) / w, 4 * w, 24};
    EXPECT_EQ(StreamSetScreen(&r, 0, e), 0);
    return g.tileColorClass;
  };
  // Kind 1 means every colour byte is 255, kind 0 every colour byte is 0, and kind 2 anything
  // else. One pixel of 0xFEFEFE among white ones is enough for kind 2.
  EXPECT_EQ(words({0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF, 0x00FFFFFF}, 2), 1);
  EXPECT_EQ(words({0x00FFFFFF, 0x00FEFEFE, 0x00FFFFFF, 0x00FFFFFF}, 2), 2);
  EXPECT_EQ(words({0x12FFFFFF, 0xFFFFFFFF, 0x00FFFFFF, 0x00FFFFFF}, 2), 1) << "the fourth byte is not counted";
  EXPECT_EQ(words({0, 0x77000000, 0, 0, 0, 0}, 3), 0);
  EXPECT_EQ(words({0x000000FF, 0x000000FF}, 1), 2) << "colour bytes that differ";
  EXPECT_EQ(g.patternMode, 1) << "colour tiles are opaque";
  // A one-bit tile keeps the kind and takes the background mode.
  uint8_t bits[2] = {0x80, 0x40};
  ImmdImageRecord one{bits, 2, 2, 1, 1};
  ASSERT_EQ(StreamSetScreen(&one, 0, e), 0);
  // This 2 is left from the colour tile set just before, so the check depends on the order of the
  // calls. The mode 0 comes from the second argument of StreamSetScreen.
  EXPECT_EQ(g.tileColorClass, 2);
  EXPECT_EQ(g.patternMode, 0);
  // No tile with background mode 0: pattern id 0, kind 2.
  ASSERT_EQ(words({0x00FFFFFF}, 1), 1);
  ASSERT_EQ(StreamSetScreen(nullptr, 0, e), 0);
  EXPECT_EQ(e->page->ctx.patternId, 0);
  EXPECT_EQ(g.tileColorClass, 2);
  EXPECT_EQ(g.patternMode, 0);
  EXPECT_EQ(g.tile.data, nullptr);
  // Under alpha blending one-bit tiles are opaque and colour tiles kind 2.
  ASSERT_EQ(immd::IMMDAlphaBlend(1, e), 0);
  ASSERT_EQ(StreamSetScreen(&one, 0, e), 0);
  EXPECT_EQ(g.patternMode, 1);
  // The same white pixel that gave kind 1 earlier gives 2 while blending is on.
  EXPECT_EQ(words({0x00FFFFFF}, 1), 2);
  StreamEnd(e);
}

TEST(SetScreen, EightBitTilesAreTestedByteByByte) {
  ImmdEngine* e = Make(0);
  ASSERT_EQ(Page(e, 1), 0);
  immd::ImmdGState& g = *e->page->top;
  struct Case {
    std::vector<uint8_t> bytes;
    int32_t kind;
  } cases[] = {{{255, 255, 255}, 1}, {{0, 0, 0}, 0}, {{0, 0, 255}, 2}, {{255, 254, 255}, 2}};
  for (const Case& c : cases) {
    // Exactly the tile's bytes in their own block: reading words would run
    // past it (the sanitizer build sees it).
    auto* p = static_cast<uint8_t*>(std::malloc(c.bytes.size()));
    std::memcpy(p, c.bytes.data(), c.bytes.size());
    // Three pixels in a row of 3 bytes: no padding, and a length that is not a multiple of four.
    ImmdImageRecord r{p, 3, 1, 3, 8};
    ASSERT_EQ(StreamSetScreen(&r, 0, e), 0);
    EXPECT_EQ(g.tileColorClass, c.kind);
    EXPECT_EQ(g.tile.format, 8);
    std::free(p);
  }
  // A 24-bit tile on 8-bit bands is kept as an 8-bit tile of its first bytes.
  uint32_t w[2] = {0x000000FF, 0x00AB00FF};
  ImmdImageRecord r{w, 2, 1, 8, 24};
  ASSERT_EQ(StreamSetScreen(&r, 0, e), 0);
  EXPECT_EQ(g.tile.format, 8);
  EXPECT_EQ(g.tileColorClass, 1);
  StreamEnd(e);
}

TEST(SetScreen, OrientedUnderTheMatrixAndTheSameTileTwiceTheSameId) {
  // One-bit tile 3 x 2 under the eight orientations: the stored tile is the
  // oriented tile widened (no spare rows of the reflections repeated).
  const int32_t mats[8][6] = {{1, 0, 0, 1, 0, 0},  {-1, 0, 0, -1, 0, 0}, {0, 1, -1, 0, 0, 0}, {0, -1, 1, 0, 0, 0},
                              {0, -1, -1, 0, 0, 0}, {1, 0, 0, -1, 0, 0},  {0, 1, 1, 0, 0, 0},  {-1, 0, 0, 1, 0, 0}};
  const uint8_t src[2] = {0xA0, 0x40};  // rows 101 and 010
  for (const auto& m : mats) {
    // A new engine for each matrix, so neither the tile nor the id of one orientation can carry
    // over to the next.
    ImmdEngine* e = Make(0);
    ASSERT_EQ(Page(e, 0, m), 0);
    ImmdImageRecord r{const_cast<uint8_t*>(src), 3, 2, 1, 1};
    ASSERT_EQ(StreamSetScreen(&r, 1, e), 0);
    const ImmdImageRecord& t = e->page->top->tile;
    int32_t X, Y, RW, RH;
    Map(static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2]), static_cast<float>(m[3]), 3, 2,
        0, 0, &X, &Y, &RW, &RH);
    ASSERT_EQ(t.height, RH);
    // The width after turning decides the widening: 3 columns go to 96 and 2 columns to 32.
    ASSERT_EQ(t.width, RW == 3 ? 96 : 32);
    for (int32_t y = 0; y < 2; ++y)
      for (int32_t x = 0; x < 3; ++x) {
        Map(static_cast<float>(m[0]), static_cast<float>(m[1]), static_cast<float>(m[2]), static_cast<float>(m[3]), 3,
            2, x, y, &X, &Y, &RW, &RH);
        // Checks every repeat of the turned tile across the widened row: 96 / 3 = 32 copies, or 32
        // / 2 = 16.
        for (int32_t rep = 0; rep < t.width / RW; ++rep)
          ASSERT_EQ(Bit(static_cast<const uint8_t*>(t.data) + static_cast<size_t>(Y) * t.rowBytes, X + rep * RW),
                    Bit(src + y, x));
      }
    const uint16_t id = e->page->ctx.patternId;
    // Setting the same record again under the same matrix must find the earlier pattern instead of
    // numbering a new one.
    ASSERT_EQ(StreamSetScreen(&r, 1, e), 0);
    EXPECT_EQ(e->page->ctx.patternId, id);
    StreamEnd(e);
  }
}

TEST(SetScreen, PagePhaseWithTheOption) {
  // Resolution 600: k = 100. An 8 x 8 tile widened to 32 x 8 moves right by
  // -100 mod 32 = 28 and down by -100 mod 8 = 4 under the identity.
  ImmdEngine* e = Make(IMMD_OPT_SCREEN_PHASE);
  ASSERT_EQ(Page(e, 0), 0);
  const uint8_t src[8] = {0x80, 0x41, 0x22, 0x14, 0x08, 0x00, 0xFF, 0x3C};
  ImmdImageRecord r{const_cast<uint8_t*>(src), 8, 8, 1, 1};
  ASSERT_EQ(StreamSetScreen(&r, 1, e), 0);
  const ImmdImageRecord& t = e->page->top->tile;
  ASSERT_EQ(t.width, 32);
  // Looks back from the stored pixel to its source: stored (28, 4) is source (0, 0). The added 8
  // and 32 keep the left operand of % from going negative, where C++ would give a negative
  // remainder. Modulo 8 suffices for x because the widened row repeats every 8 pixels.
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 32; ++x)
      ASSERT_EQ(Bit(static_cast<const uint8_t*>(t.data) + static_cast<size_t>(y) * t.rowBytes, x),
                Bit(src + (y - 4 + 8) % 8, (x - 28 + 32) % 8))
          << x << "," << y;
  StreamEnd(e);
  // Without the option the tile is not moved.
  e = Make(0);
  ASSERT_EQ(Page(e, 0), 0);
  ASSERT_EQ(StreamSetScreen(&r, 1, e), 0);
  EXPECT_EQ(static_cast<const uint8_t*>(e->page->top->tile.data)[0], 0x80);
  StreamEnd(e);
}

TEST(SetScreen, AllocationFailuresLeaveTheStateAndLeakNothing) {
  uint8_t bits[2] = {0x80, 0x40};
  uint32_t words[6] = {1, 2, 3, 4, 5, 6};
  // Sweeping the budget moves the point of failure through start-up, page set-up and the screen
  // calls in turn. Where the engine itself cannot be made there is nothing to end, and the loop
  // goes on.
  for (int64_t budget = 0; budget < 400; ++budget) {
    ImmdInitInfo info{&NullHost, nullptr, 0, IMMD_OPT_SCREEN_PHASE, 600};
    ImmdPageGeometry geo{159, 199, 64};
    ImmdEngine* e = StreamInit(&info, &geo, budget);
    if (!e) continue;
    if (Page(e, 0) == 0) {
      ImmdImageRecord one{bits, 3, 2, 1, 1}, colour{words, 3, 2, 12, 24};
      for (ImmdImageRecord* r : {&one, &colour}) {
        // Taken anew for each tile, because the one-bit screen may have succeeded and changed the
        // state before the colour tile is tried.
        const ImmdImageRecord before = e->page->top->tile;
        const ImmdStatus st = StreamSetScreen(r, 1, e);
        ASSERT_TRUE(st == IMMD_OK || st == IMMD_NO_MEMORY) << budget;
        if (st) {
          EXPECT_EQ(e->page->top->tile.data, before.data) << budget;
        }
      }
      StreamClosePage(e);
    }
    StreamEnd(e);
  }
}

}  // namespace
