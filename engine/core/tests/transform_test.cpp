// Bitmap rotation and mirroring, image reduction and smoothing.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "engine/core/image_scale.h"
#include "engine/core/transform.h"

using namespace immd;

namespace {

// The scale is stored next to the coefficients and is not derived from them, so callers pass
// coefficients already multiplied by s. A quarter turn at double size is M(0, 2, -2, 0, 2).
MatrixBlock M(float a, float b, float c, float d, float s = 1.0f) {
  MatrixBlock m{};
  m.a = a;
  m.b = b;
  m.c = c;
  m.d = d;
  m.scale = s;
  return m;
}

// swap marks the orientations that exchange rows and columns, where the result is as wide as the
// source is high. The four floats are for scale 1; scaled tests multiply them and pass the factor
// separately.
struct Unit {
  float a, b, c, d;
  Orient o;
  bool swap;
};
// The order matters: the node offset test pairs its expected values with these entries by index.
const Unit kUnits[] = {
    {1, 0, 0, 1, Orient::kIdentity, false}, {-1, 0, 0, -1, Orient::kHalf, false},
    {0, 1, -1, 0, Orient::kLeft, true},     {0, -1, 1, 0, Orient::kRight, true},
    {0, -1, -1, 0, Orient::kAnti, true},    {1, 0, 0, -1, Orient::kFlip, false},
    {0, 1, 1, 0, Orient::kTranspose, true}, {-1, 0, 0, 1, Orient::kMirror, false},
};

// The mapping table, written out: the source pixel of result pixel (x, y).
void Source(Orient o, int W, int H, int x, int y, int* sx, int* sy) {
  // W and H are the size of the image being turned, before any swap; for scaled matrices that is
  // the resampled size. With W 3 and H 2, kLeft maps result pixel (0, 0) to source (0, 1), the
  // start of the bottom row.
  switch (o) {
    case Orient::kIdentity: *sx = x; *sy = y; break;
    case Orient::kHalf: *sx = W - 1 - x; *sy = H - 1 - y; break;
    case Orient::kLeft: *sx = y; *sy = H - 1 - x; break;
    case Orient::kRight: *sx = W - 1 - y; *sy = x; break;
    case Orient::kAnti: *sx = W - 1 - y; *sy = H - 1 - x; break;
    case Orient::kFlip: *sx = x; *sy = H - 1 - y; break;
    case Orient::kTranspose: *sx = y; *sy = x; break;
    default: *sx = W - 1 - x; *sy = y; break;
  }
}

uint8_t* Malloc(Heap& h, size_t n) { return static_cast<uint8_t*>(h.Alloc(n)); }

// Pixels are stored with the leftmost in the highest bit: x = 9 reads byte 1 of the row and shifts
// it right by 6.
int Bit(const uint8_t* d, int32_t rowBytes, int x, int y) { return (d[y * rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1; }

TEST(ImmdTransform, EveryOrientationOfEveryFamilyFollowsTheMappingTable) {
  // A fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  Heap heap;
  // The widths lie on both sides of 8 and 16, where one-bit rows gain a byte and the number of
  // padding bits changes.
  for (int W : {1, 7, 8, 9, 15, 17}) {
    for (int H : {1, 3, 5, 9, 17}) {
      for (const Unit& u : kUnits) {
        const MatrixBlock m = M(u.a, u.b, u.c, u.d);
        const int outW = u.swap ? H : W;
        // One-bit: padded source rows with noise in the padding.
        {
          // Two bytes more than the pixels need: a width of 9 takes 2 bytes but gets a stride of
          // 4. A transform that computed the row length from the width would read the wrong rows.
          const int32_t stride = (W + 7) / 8 + 2;
          std::vector<uint8_t> src(static_cast<size_t>(stride) * H);
          for (auto& v : src) v = static_cast<uint8_t>(rng());
          const ImmdImageRecord rec{src.data(), W, H, stride, 1};
          // The bits belong to a vector, so the own flag is 0. The result's data is freed through
          // the heap below, so even the identity has to return a separate heap block here.
          ImmdImageRecord* r = transformBitmap1(heap, rec, m, 0);
          ASSERT_NE(r, nullptr);
          // kAnti and kTranspose results have their height rounded up to a multiple of 8, while
          // kLeft and kRight keep the exact height. A width of 9 gives 16 rows for the first pair
          // and 9 for the second.
          const int wantH = u.swap ? ((u.o == Orient::kLeft || u.o == Orient::kRight) ? W : (W + 7) / 8 * 8) : H;
          ASSERT_EQ(r->width, outW);
          ASSERT_EQ(r->height, wantH);
          ASSERT_EQ(r->rowBytes, (outW + 7) / 8);
          const auto* d = static_cast<const uint8_t*>(r->data);
          const int realRows = u.swap ? W : H;
          for (int y = 0; y < wantH; ++y)
            for (int x = 0; x < r->rowBytes * 8; ++x) {
              // Bits past the result's width and rows past the real ones have no source pixel and
              // must be 0, whatever noise the source padding held.
              int want = 0;
              if (x < outW && y < realRows) {
                int sx, sy;
                Source(u.o, W, H, x, y, &sx, &sy);
                want = Bit(src.data(), stride, sx, sy);
              }
              ASSERT_EQ(Bit(d, r->rowBytes, x, y), want)
                  << "1-bit W " << W << " H " << H << " orient " << int(u.o) << " at " << x << "," << y;
            }
          heap.Free(r->data);
          heap.Free(r);
        }
        // Byte-size families, padded rows, own flag 1 (the source is released).
        for (int n : {1, 2, 4}) {
          // The three extra bytes are not a multiple of the 2- or 4-byte pixel size, so later rows
          // can start unaligned. The pixels are therefore compared with memcmp and not through
          // wider pointers.
          const int32_t stride = W * n + 3;
          uint8_t* src = Malloc(heap, static_cast<size_t>(stride) * H);
          for (int i = 0; i < stride * H; ++i) src[i] = static_cast<uint8_t>(rng());
          // Own flag 1 gives the source away, so the expected pixels have to come from a copy
          // taken before the call.
          std::vector<uint8_t> copy(src, src + stride * H);
          const ImmdImageRecord rec{src, W, H, stride, static_cast<uint8_t>(n == 4 ? 24 : n == 2 ? 254 : 8)};
          ImmdImageRecord* r = n == 4 ? transformBitmap32(heap, rec, m, 1)
                                      : n == 2 ? transformBitmap16(heap, rec, m, 1, 254) : transformBitmap8(heap, rec, m, 1, 8);
          ASSERT_NE(r, nullptr);
          ASSERT_EQ(r->width, outW);
          ASSERT_EQ(r->height, u.swap ? W : H);
          ASSERT_EQ(r->format, rec.format);
          const auto* d = static_cast<const uint8_t*>(r->data);
          for (int y = 0; y < r->height; ++y)
            for (int x = 0; x < r->width; ++x) {
              int sx, sy;
              Source(u.o, W, H, x, y, &sx, &sy);
              ASSERT_EQ(0, std::memcmp(d + y * r->rowBytes + x * n, copy.data() + sy * stride + sx * n, n))
                  << n << "-byte W " << W << " H " << H << " orient " << int(u.o) << " at " << x << "," << y;
            }
          if (u.o == Orient::kIdentity) { EXPECT_EQ(r->data, src); }  // passed on, with its row length
          // This one call covers the source too: under the identity it is the same block, and
          // otherwise the transform has already released it. Freeing src separately would free it
          // twice.
          heap.Free(r->data);
          heap.Free(r);
        }
        // Four-bit: unpacked to bytes while turning.
        {
          const int32_t stride = (W + 1) / 2 + 1;
          uint8_t* src = Malloc(heap, static_cast<size_t>(stride) * H);
          for (int i = 0; i < stride * H; ++i) src[i] = static_cast<uint8_t>(rng());
          std::vector<uint8_t> copy(src, src + stride * H);
          // This family takes no own flag. The test treats the source as handed over, reading only
          // the copy afterwards and freeing only the result.
          ImmdImageRecord* r = transformBitmap4(heap, ImmdImageRecord{src, W, H, stride, 104}, m);
          ASSERT_NE(r, nullptr);
          EXPECT_EQ(r->format, 108);
          const auto* d = static_cast<const uint8_t*>(r->data);
          for (int y = 0; y < r->height; ++y)
            for (int x = 0; x < r->width; ++x) {
              int sx, sy;
              Source(u.o, W, H, x, y, &sx, &sy);
              // The left pixel of each pair is in the high four bits, so even columns use b >> 4
              // and odd ones b & 15.
              const uint8_t b = copy[sy * stride + sx / 2];
              ASSERT_EQ(d[y * r->rowBytes + x], (sx & 1) ? (b & 15) : (b >> 4));
            }
          heap.Free(r->data);
          heap.Free(r);
        }
      }
    }
  }
}

TEST(ImmdTransform, WorkedExamples) {
  Heap heap;
  // 3 x 2 under (0, 1, -1, 0): 2 wide, 3 high; the first row holds source
  // column 0, bottom row first.
  {
    uint8_t bits[2] = {0xA0, 0x60};  // row 0: 1 0 1, row 1: 0 1 1
    ImmdImageRecord* r = transformBitmap1(heap, ImmdImageRecord{bits, 3, 2, 1, 1}, M(0, 1, -1, 0), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 2);
    EXPECT_EQ(r->height, 3);
    const auto* d = static_cast<const uint8_t*>(r->data);
    EXPECT_EQ(d[0], 0x40);  // column 0: bottom 0, top 1
    EXPECT_EQ(d[1], 0x80);  // column 1: bottom 1, top 0
    // Source column 2 is 1 in both rows, so both pixels of the last result row are set.
    EXPECT_EQ(d[2], 0xC0);
    heap.Free(r->data);
    heap.Free(r);
  }
  // Mirror of a 10-wide row: pixels 9..0, then six 0 bits.
  {
    // Reversing the bits of the whole row would put the six padding ones first, starting with
    // 0xFE. The mirror has to move them out before the ten real pixels line up at the left edge.
    uint8_t bits[2] = {0xB1, 0x7F};  // 1011 0001 01 + padding ones
    ImmdImageRecord* r = transformBitmap1(heap, ImmdImageRecord{bits, 10, 1, 2, 1}, M(-1, 0, 0, 1), 0);
    ASSERT_NE(r, nullptr);
    const auto* d = static_cast<const uint8_t*>(r->data);
    EXPECT_EQ(d[0], 0xA3);  // 1 0 1 0 0 0 1 1
    EXPECT_EQ(d[1], 0x40);  // 0 1, then six zeros
    heap.Free(r->data);
    heap.Free(r);
  }
  // 10 x 3 under the transpose: 3 wide, 16 high, rows 10-15 zero.
  {
    uint8_t bits[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ImmdImageRecord* r = transformBitmap1(heap, ImmdImageRecord{bits, 10, 3, 2, 1}, M(0, 1, 1, 0), 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 3);
    EXPECT_EQ(r->height, 16);
    const auto* d = static_cast<const uint8_t*>(r->data);
    // 0xE0 is three set pixels, one for each source row. Rows 10 to 15 correspond to the padding
    // columns of the source, which hold ones here and must still come out as 0.
    for (int y = 0; y < 16; ++y) EXPECT_EQ(d[y], y < 10 ? 0xE0 : 0x00) << y;
    heap.Free(r->data);
    heap.Free(r);
  }
  // 4 bits, 5 wide (3 bytes a row) under the identity: bytes 0..15, format 8.
  {
    uint8_t* src = Malloc(heap, 3);
    src[0] = 0x1F;
    src[1] = 0x80;
    // The fifth pixel is the 3; the low four bits, 0xC, are padding and must not appear in the
    // result.
    src[2] = 0x3C;
    ImmdImageRecord* r = transformBitmap4(heap, ImmdImageRecord{src, 5, 1, 3, 4}, M(1, 0, 0, 1));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->format, 8);
    EXPECT_EQ(r->width, 5);
    const auto* d = static_cast<const uint8_t*>(r->data);
    const uint8_t want[5] = {1, 15, 8, 0, 3};
    EXPECT_EQ(0, std::memcmp(d, want, 5));
    heap.Free(r->data);
    heap.Free(r);
  }
  // s = 2, (0, 2, -2, 0): 3 x 2 resampled to 6 x 4, turned to 4 x 6.
  {
    uint8_t* src = Malloc(heap, 6);
    for (int i = 0; i < 6; ++i) src[i] = static_cast<uint8_t>(i + 1);
    ImmdImageRecord* r = transformBitmap8(heap, ImmdImageRecord{src, 3, 2, 3, 8}, M(0, 2, -2, 0, 2), 1, 8);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 4);
    EXPECT_EQ(r->height, 6);
    // For example, result pixel (0, 0) is resampled pixel (0, 3), which is source pixel (0, 1),
    // the value 4.
    const auto* d = static_cast<const uint8_t*>(r->data);
    // out(x, y) = resampled(y, 3 - x); resampled(i, j) = src(i / 2, j / 2).
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 4; ++x) EXPECT_EQ(d[y * 4 + x], 1 + (y / 2) + 3 * ((3 - x) / 2)) << x << "," << y;
    heap.Free(r->data);
    heap.Free(r);
  }
  // s = 0.5, own 1: a 5 x 5 colour image becomes 3 x 3 of columns and rows 0, 2, 4.
  {
    auto* src = reinterpret_cast<uint32_t*>(Malloc(heap, 100));
    for (int i = 0; i < 25; ++i) src[i] = static_cast<uint32_t>(i);
    // Half of 5 is rounded up to 3, so the last column and row are still sampled. Result pixel (1,
    // 2) is source column 2 of row 4, the value 22.
    ImmdImageRecord* r = transformBitmap32(heap, ImmdImageRecord{src, 5, 5, 20, 24}, M(0.5f, 0, 0, 0.5f, 0.5f), 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->width, 3);
    EXPECT_EQ(r->height, 3);
    const auto* d = static_cast<const uint32_t*>(r->data);
    for (int y = 0; y < 3; ++y)
      for (int x = 0; x < 3; ++x) EXPECT_EQ(d[y * 3 + x], static_cast<uint32_t>(10 * y + 2 * x));
    heap.Free(r->data);
    heap.Free(r);
  }
  // Own flag 1 with the identity hands back the caller's bits.
  {
    uint8_t* src = Malloc(heap, 8);
    ImmdImageRecord* r = transformBitmap1(heap, ImmdImageRecord{src, 8, 8, 1, 1}, M(1, 0, 0, 1), 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->data, src);
    heap.Free(r->data);
    heap.Free(r);
  }
}

// Under a scale factor every orientation is applied to the resampled copy,
// the one-bit family included; other matrices keep colour images unrotated
// and fail for one-bit images.
TEST(ImmdTransform, ScaledFormsOfAllEightOrientations) {
  Heap heap;
  for (const Unit& u : kUnits) {
    const MatrixBlock m = M(2 * u.a, 2 * u.b, 2 * u.c, 2 * u.d, 2);
    // A new source is needed for each orientation because own flag 1 gives it away.
    uint8_t* src = Malloc(heap, 6);
    for (int i = 0; i < 6; ++i) src[i] = static_cast<uint8_t>(i + 1);
    ImmdImageRecord* r = transformBitmap8(heap, ImmdImageRecord{src, 3, 2, 3, 8}, m, 1, 8);
    ASSERT_NE(r, nullptr);
    // This is the 3 x 2 source after doubling. The mapping is applied to that copy, so Source gets
    // these sizes and the check halves the coordinates to reach the original pixel: (5, 3) leads
    // to source (2, 1), the value 6.
    const int W = 6, H = 4;
    ASSERT_EQ(r->width, u.swap ? H : W);
    const auto* d = static_cast<const uint8_t*>(r->data);
    for (int y = 0; y < r->height; ++y)
      for (int x = 0; x < r->width; ++x) {
        int sx, sy;
        Source(u.o, W, H, x, y, &sx, &sy);
        ASSERT_EQ(d[y * r->rowBytes + x], 1 + sx / 2 + 3 * (sy / 2)) << int(u.o);
      }
    heap.Free(r->data);
    heap.Free(r);

    uint8_t* bits = Malloc(heap, 2);
    bits[0] = 0xA0;
    bits[1] = 0x40;
    ImmdImageRecord* b = transformBitmap1(heap, ImmdImageRecord{bits, 3, 2, 1, 1}, m, 1);
    ASSERT_NE(b, nullptr) << int(u.o);
    EXPECT_EQ(b->width, u.swap ? 4 : 6);
    heap.Free(b->data);
    heap.Free(b);
  }
  uint8_t bits[2] = {0xA0, 0x40};
  // Neither matrix is one of the eight orientations times its scale: the first is a 30 degree
  // turn, the second stretches the axes differently. The second call has own flag 1 with an array
  // on the stack, so a failing call must not release its source.
  EXPECT_EQ(transformBitmap1(heap, ImmdImageRecord{bits, 3, 2, 1, 1}, M(0.866f, 0.5f, -0.5f, 0.866f), 0), nullptr);
  EXPECT_EQ(transformBitmap1(heap, ImmdImageRecord{bits, 3, 2, 1, 1}, M(2, 0, 0, 3, 2), 1), nullptr);
}

// The calls use own flag 1, yet ownership passes only on success. After a failure the same two
// bytes are used again by the next call and freed once at the end.
TEST(ImmdTransform, MemoryFailuresGiveNoRecordAndReleaseNothing) {
  Heap heap;
  // A resampled one-bit working copy that cannot be allocated: no record.
  uint8_t* bits = Malloc(heap, 2);
  heap.FailAfter(0);
  EXPECT_EQ(transformBitmap1(heap, ImmdImageRecord{bits, 3, 2, 1, 1}, M(2, 0, 0, 2, 2), 1), nullptr);
  // The budgets let 0, 1 and 2 allocations through, so the failure falls on a different step each
  // time. The same two bytes serve as a 2 x 1 image of 8 bits and as a 3 x 2 image of one bit.
  for (int n = 0; n < 3; ++n) {
    heap.FailAfter(n);
    EXPECT_EQ(transformBitmap8(heap, ImmdImageRecord{bits, 2, 1, 2, 8}, M(0, 2, -2, 0, 2), 1, 8), nullptr) << n;
    EXPECT_EQ(transformBitmap1Node(heap, 3, 2, bits, M(0, 2, -2, 0, 2), 1), nullptr) << n;
  }
  heap.FailAfter(-1);
  heap.Free(bits);  // still the caller's
}

TEST(ImmdTransform, NodeOffsetsByOrientation) {
  Heap heap;
  const uint8_t bits[6] = {0xFF, 0xC0, 0x80, 0x00, 0x80, 0x40};  // 10 x 3
  // The offsets are in source pixels and follow the matrix signs. The x offset is the width 10 if
  // a is negative or the height 3 if c is; the y offset is 10 if b is negative or 3 if d is.
  struct Want {
    float ox, oy;
  } want[] = {{0, 0}, {10, 3}, {3, 0}, {0, 10}, {3, 10}, {0, 3}, {0, 0}, {10, 0}};
  for (int i = 0; i < 8; ++i) {
    const Unit& u = kUnits[i];
    for (float s : {1.0f, 2.0f}) {
      // The last argument is 1, but the same stack array goes into each call, so this function
      // must leave the bits to the caller. No row length is passed either: 10 pixels take two
      // bytes per row.
      CachedImage* n = transformBitmap1Node(heap, 10, 3, bits, M(s * u.a, s * u.b, s * u.c, s * u.d, s), 1);
      ASSERT_NE(n, nullptr);
      EXPECT_EQ(n->originX, want[i].ox * s) << i;
      EXPECT_EQ(n->originY, want[i].oy * s) << i;
      EXPECT_EQ(n->width, u.swap ? 3 * s : 10 * s);
      heap.Free(n->data);
      heap.Free(n);
    }
  }
}

// ------------------------------------------------------------------ reduction

TEST(ImmdReduce, WorkedExamples) {
  Heap heap;
  {
    uint8_t* src = Malloc(heap, 30);
    for (int i = 0; i < 30; ++i) src[i] = static_cast<uint8_t>(i);
    ImmdImageRecord r{src, 10, 3, 10, 8};
    // The step is source size over target size, and each position is rounded down: 10 / 4 = 2.5
    // gives columns 0, 2, 5, 7 and 3 / 2 = 1.5 gives rows 0 and 1. The record is updated in place,
    // so only r.data is freed afterwards.
    ASSERT_EQ(reduceImage(heap, &r, 4, 2), 0);
    EXPECT_EQ(r.width, 4);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(r.rowBytes, 4);
    const auto* d = static_cast<const uint8_t*>(r.data);
    const uint8_t want[8] = {0, 2, 5, 7, 10, 12, 15, 17};  // rows 0 and 1, columns 0, 2, 5, 7
    EXPECT_EQ(0, std::memcmp(d, want, 8));
    heap.Free(r.data);
  }
  {
    // One bit, 9 wide to 5: source columns 0, 1, 3, 5, 7.
    uint8_t* src = Malloc(heap, 2);
    src[0] = 0x55;  // columns 1, 3, 5, 7 set
    src[1] = 0x80;  // column 8
    ImmdImageRecord r{src, 9, 1, 2, 1};
    // The step is 1.8, giving 0, 1.8, 3.6, 5.4 and 7.2 before rounding down. Column 8 is never
    // sampled.
    ASSERT_EQ(reduceImage(heap, &r, 5, 1), 0);
    EXPECT_EQ(r.rowBytes, 1);
    EXPECT_EQ(static_cast<uint8_t*>(r.data)[0], 0x78);  // 0 1 1 1 1
    heap.Free(r.data);
  }
  {
    // Padded 32-bit rows are read with their row length.
    auto* src = reinterpret_cast<uint32_t*>(Malloc(heap, 3 * 5 * 4));
    // The numbering counts the padding pixel too, so row 1 starts with 5. A result of 4 there
    // would mean rows were taken as 16 bytes.
    for (int i = 0; i < 15; ++i) src[i] = static_cast<uint32_t>(i);
    ImmdImageRecord r{src, 4, 3, 20, 24};
    ASSERT_EQ(reduceImage(heap, &r, 2, 2), 0);
    const auto* d = static_cast<const uint32_t*>(r.data);
    EXPECT_EQ(d[0], 0u);
    EXPECT_EQ(d[1], 2u);
    EXPECT_EQ(d[2], 5u);  // row 1
    EXPECT_EQ(d[3], 7u);
    heap.Free(r.data);
  }
  {
    // Four bits: nibbles picked and packed again.
    uint8_t* src = Malloc(heap, 2);
    src[0] = 0x12;
    src[1] = 0x34;
    ImmdImageRecord r{src, 4, 1, 2, 4};
    // Columns 0 and 2 are picked, the high halves of both bytes, and packed into one byte.
    ASSERT_EQ(reduceImage(heap, &r, 2, 1), 0);
    EXPECT_EQ(static_cast<uint8_t*>(r.data)[0], 0x13);
    heap.Free(r.data);
  }
  {
    // An unknown format is left alone; memory failure changes nothing.
    uint8_t* src = Malloc(heap, 4);
    ImmdImageRecord r{src, 2, 2, 2, 77};
    // The call reports success without reducing, so a status of 0 does not prove that the size
    // changed.
    EXPECT_EQ(reduceImage(heap, &r, 1, 1), 0);
    EXPECT_EQ(r.data, src);
    r.format = 8;
    // The first allocation succeeds and the second fails, so the record has to stay untouched even
    // when part of the work was done.
    heap.FailAfter(1);
    EXPECT_EQ(reduceImage(heap, &r, 1, 1), IMMD_NO_MEMORY);
    heap.FailAfter(-1);
    EXPECT_EQ(r.data, src);
    EXPECT_EQ(r.width, 2);
    heap.Free(src);
  }
}

// Positions are 64-bit products: a row whose step products pass 2^31 still
// samples floor(i x step / 65536) for every output column.
TEST(ImmdReduce, WideRowsSampleExactly) {
  Heap heap;
  // The step is 1.75 x 65536 = 114688, and its product with the column passes 2^31 from column
  // 18725 on. The last column, 39999, samples source pixel 69998, still inside the row.
  const int32_t W = 70000, w = 40000;
  auto* src = static_cast<uint8_t*>(heap.Alloc((W + 7) / 8));
  for (int32_t x = 0; x < W; ++x)
    if ((x * 7 + x / 13) % 3 == 0) src[x >> 3] = static_cast<uint8_t>(src[x >> 3] | (0x80 >> (x & 7)));
  // The reduction replaces the record's bits, so the expected pixels are read from this copy.
  std::vector<uint8_t> copy(src, src + (W + 7) / 8);
  ImmdImageRecord r{src, W, 1, (W + 7) / 8, 1};
  ASSERT_EQ(reduceImage(heap, &r, w, 1), 0);
  const int64_t step = static_cast<int64_t>((70000.0f / 40000.0f) * 65536.0f);
  const auto* d = static_cast<const uint8_t*>(r.data);
  for (int32_t i = 0; i < w; ++i) {
    const int64_t sx = (i * step) >> 16;
    ASSERT_EQ((d[i >> 3] >> (7 - (i & 7))) & 1, (copy[sx >> 3] >> (7 - (sx & 7))) & 1) << i;
  }
  heap.Free(r.data);
}

// ------------------------------------------------------------------ smoothing

TEST(ImmdSmooth, TwoByTwoBlocks) {
  uint8_t a[4] = {100, 164, 36, 100};
  // The limit is inclusive and measured from the first pixel: 164 and 36 are each exactly 64 away
  // from 100, though 128 apart. In the next block 165 is 65 away, so that block stays as it was.
  smooth2x2Grey(2, 2, 2, a, 64);
  for (uint8_t v : a) EXPECT_EQ(v, 100);
  uint8_t b[4] = {100, 165, 36, 100};
  smooth2x2Grey(2, 2, 2, b, 64);
  EXPECT_EQ(b[1], 165);
  // Equal luma, different colours: made flat (all four bytes of the first).
  const uint32_t p = 0x01000000u | 100u | (100u << 8) | (100u << 16);
  uint32_t q = 0;
  // Another colour of the same luma, found by search.
  for (uint32_t rr = 0; rr < 256 && !q; ++rr)
    for (uint32_t gg = 0; gg < 256 && !q; ++gg)
      for (uint32_t bb = 0; bb < 256; ++bb)
        if ((rr != 100 || gg != 100) && Luma(rr | gg << 8 | bb << 16) == Luma(p)) {
          // The break leaves only the innermost loop; the outer two stop because q is no longer 0.
          // The top byte of q is 0 and that of p is 1, so the check below also shows that the
          // fourth byte is copied.
          q = rr | gg << 8 | bb << 16;
          break;
        }
  ASSERT_NE(q, 0u);
  uint32_t c[4] = {p, q, q, p};
  smooth2x2Rgb(2, 2, 2, c, 0x400000);
  for (uint32_t v : c) EXPECT_EQ(v, p);
  // 5 x 3 at 300: two blocks in the top two rows; last column and row stay.
  uint8_t area[15];
  for (int i = 0; i < 15; ++i) area[i] = static_cast<uint8_t>(10 + i);
  // The first block holds 10, 11, 15, 16 and becomes 10; the second holds 12, 13, 17, 18 and
  // becomes 12. The odd column and row do not fill a block.
  smooth2x2Grey(5, 3, 5, area, 64);
  const uint8_t want[15] = {10, 10, 12, 12, 14, 10, 10, 12, 12, 19, 20, 21, 22, 23, 24};
  EXPECT_EQ(0, std::memcmp(area, want, 15));
}

TEST(ImmdSmooth, FourByFourBlocks) {
  // Four flat sub-blocks of 10, 20, 30, 40: all 10.
  uint8_t a[16];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) a[y * 4 + x] = static_cast<uint8_t>(10 + 10 * ((x / 2) + 2 * (y / 2)));
  // Each 2 x 2 sub-block is already flat, so this exercises the whole-block pass: 20, 30 and 40
  // are within 64 of the first value.
  smooth4x4Grey(4, 4, 4, a, 64);
  for (uint8_t v : a) EXPECT_EQ(v, 10);
  // Sub-blocks all starting with 10, others within 64: every one flattened,
  // the bottom-left one included, and the block is all 10.
  uint8_t b[16] = {10, 40, 10, 20, 50, 30, 60, 11, 10, 70, 10, 15, 20, 30, 25, 30};
  smooth4x4Grey(4, 4, 4, b, 64);
  for (uint8_t v : b) EXPECT_EQ(v, 10);
  // A sub-block with a large step stops the whole-block pass.
  uint8_t c[16] = {10, 10, 10, 200, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10, 10};
  // The 200 is 190 away from the first pixel of the top-right sub-block. Only this pixel is
  // checked, since the others are 10 whether or not they were flattened.
  smooth4x4Grey(4, 4, 4, c, 64);
  EXPECT_EQ(c[3], 200);
  // The result is 1 for four equal values, 2 for values that differ within the limit and 0 when
  // one is beyond it.
  EXPECT_EQ(blockFlatTest(5, 5, 5, 5, 0), 1);
  EXPECT_EQ(blockFlatTest(5, 6, 5, 5, 1), 2);
  EXPECT_EQ(blockFlatTest(5, 7, 5, 5, 1), 0);
}

}  // namespace
