// Plane compression: streams worked out by hand bit for bit, the parameter
// refusals, the raw fallback, and round trips through the tests' own decoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "output/band/plane_compress.h"
#include "output/tests/plane_decoder.h"

namespace {

using namespace zv::out;

// Packs a string of code bits (stream order, spaces ignored) least
// significant bit first; the last byte's free high bits stay 0.
std::vector<uint8_t> Pack(const std::string& bits) {
  std::vector<uint8_t> out;
  int n = 0;
  for (char c : bits) {
    if (c == ' ') continue;
    if (n % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<uint8_t>(1u << (n % 8));
    ++n;
  }
  return out;
}

struct Output {
  std::vector<uint8_t> header;
  std::vector<uint8_t> data;
  std::vector<uint8_t> work;
  int32_t result = 0;
};

Output Compress(const std::vector<uint8_t>& plane, uint32_t w, uint32_t n, uint32_t capacity, uint32_t depth = 8,
           bool reversed = false, int32_t noRaw = 0, uint32_t level = 1000) {
  Output o;
  o.header.assign(2 * n, 0xEE);
  o.data.assign(capacity, 0xEE);
  o.work.assign(2 * w, 0xEE);
  auto f = reversed ? CompressPlaneReversed : CompressPlane;
  o.result = f(plane.data(), w, n, o.data.data(), capacity, o.work.data(), o.header.data(), depth, level, noRaw);
  return o;
}

uint32_t Entry(const Output& o, uint32_t r) { return static_cast<uint32_t>(o.header[2 * r]) << 8 | o.header[2 * r + 1]; }

// One row compressed; its code compared with the hand-made bit string.
struct RowCase {
  const char* name;
  std::vector<uint8_t> row;
  const char* bits;
};

TEST(PlaneCompress, SingleRowsGiveTheHandWorkedBits) {
  std::vector<uint8_t> run255(256, 0);
  run255[255] = 1;
  std::vector<uint8_t> run256(258, 0);
  run256[256] = run256[257] = 1;
  const RowCase cases[] = {
      // A copy run to the end of the row: 0 and length 0.
      {"all zero", std::vector<uint8_t>(8, 0), "0 1111110"},
      // A single literal (1110, the code of 10), a repeat run of 3 to the end.
      {"10 10 10 10", {10, 10, 10, 10}, "1110 1100101 1111110"},
      // A copy run of 255 (127 then -128), then a single literal at the end.
      {"run of 255", run255, "0 1111101111111 1111110 1110 001"},
      // 256: 127 then 0 (K = 0 for a chunk of 1).
      {"run of 256", run256, "0 1111101111111 101 1110 001 1111110"},
      // |L - P| = 8: the third pair is a second-value run (mode 4: 11110).
      {"distance 8", {20, 20, 12, 12, 20, 20}, "1110 111000101 101 0 1101110 11110 1111110"},
      // |L - P| = 7: a single literal with its implied repeat run instead.
      {"distance 7", {20, 20, 13, 13, 20, 20}, "1110 111000101 101 0 100000 0 100111"},
      // A literal run ending the row: no end mark.
      {"literal run", {5, 9, 2, 7}, "11110 100101 100001 100000 100101"},
      // A literal run stopped by two equal pixels: end mark, then its run.
      {"literal then run", {5, 9, 2, 2, 2, 40}, "11110 100101 100001 100000 1111111 000 10 11110011001"},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t w = static_cast<uint32_t>(c.row.size());
    const Output o = Compress(c.row, w, 1, 8 * w + 64);
    const std::vector<uint8_t> expect = Pack(c.bits);
    ASSERT_EQ(Entry(o, 0), expect.size());
    EXPECT_EQ(std::vector<uint8_t>(o.data.begin(), o.data.begin() + expect.size()), expect);
    const size_t padded = (expect.size() + 7) / 8 * 8;
    EXPECT_EQ(o.result, static_cast<int32_t>(padded));
    for (size_t i = expect.size(); i < padded; ++i) EXPECT_EQ(o.data[i], 0) << "filler byte " << i;
  }
}

TEST(PlaneCompress, AllZeroPlaneIsOneByteAndFillerPerRow) {
  const uint32_t w = 16, n = 64;
  const Output o = Compress(std::vector<uint8_t>(w * n, 0), w, n, w * n);
  ASSERT_EQ(o.result, static_cast<int32_t>(8 * n));
  for (uint32_t r = 0; r < n; ++r) {
    EXPECT_EQ(Entry(o, r), 1u);
    EXPECT_EQ(o.data[8 * r], 0x7E);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(o.data[8 * r + i], 0);
  }
}

TEST(PlaneCompress, ParameterErrorsWriteNothing) {
  struct Bad {
    const char* name;
    uint32_t w, capacity, depth, level;
  };
  const Bad cases[] = {
      {"odd width", 3, 256, 8, 1000},          {"capacity not a multiple of 8", 8, 100, 8, 1000},
      {"capacity below w x n", 8, 56, 8, 1000}, {"depth 0", 8, 256, 0, 1000},
      {"depth 9", 8, 256, 9, 1000},            {"level 1001", 8, 256, 8, 1001},
  };
  for (const Bad& b : cases) {
    SCOPED_TRACE(b.name);
    const std::vector<uint8_t> plane(b.w * 8, 0x40);
    const Output o = Compress(plane, b.w, 8, b.capacity, b.depth, false, 0, b.level);
    EXPECT_EQ(o.result, -1);
    EXPECT_TRUE(std::all_of(o.data.begin(), o.data.end(), [](uint8_t v) { return v == 0xEE; }));
    EXPECT_TRUE(std::all_of(o.header.begin(), o.header.end(), [](uint8_t v) { return v == 0xEE; }));
    // Through the band call: 0, the caller's fallback.
    std::vector<uint8_t> data(b.capacity), header(16), work(2 * b.w);
    BandCompressParams p;
    p.width = static_cast<int32_t>(b.w);
    p.rows = 8;
    p.source = plane.data();
    p.destination = data.data();
    p.capacity = b.capacity;
    p.header = header.data();
    p.headerSize = 16;
    p.workRows = work.data();
    p.depth = b.depth;
    p.level = static_cast<uint16_t>(b.level);
    EXPECT_EQ(ZVCompBandPlane(&p), 0);
  }
}

TEST(PlaneCompress, BandCallMethodsAndResults) {
  const uint32_t w = 8, n = 4;
  std::vector<uint8_t> plane(w * n, 0), data(w * n), header(2 * n), work(2 * w);
  BandCompressParams p;
  p.width = w;
  p.rows = n;
  p.source = plane.data();
  p.destination = data.data();
  p.capacity = w * n;
  p.header = header.data();
  p.headerSize = 2 * n;
  p.workRows = work.data();
  p.method = 3;
  EXPECT_EQ(ZVCompBandPlane(&p), -1);
  p.method = 4;
  // The coder keeps (w + 1) x 14 bits free before its capacity (15 bytes of
  // 32 here): the filler stops at byte 17, so rows 3 and 4 start at 17 and 18.
  EXPECT_EQ(ZVCompBandPlane(&p), 18);
  EXPECT_EQ(data[16], 0x7E);
  EXPECT_EQ(data[17], 0x7E);
  p.reversed = 1;
  EXPECT_EQ(ZVCompBandPlane(&p), 18);
  std::vector<uint8_t> wide(8 * w * n);
  p.destination = wide.data();
  p.capacity = static_cast<uint32_t>(wide.size());
  EXPECT_EQ(ZVCompBandPlane(&p), static_cast<int32_t>(8 * n));
  p.headerSize = 2 * n - 1;  // a header too small for the rows
  EXPECT_EQ(ZVCompBandPlane(&p), 0);
}

TEST(PlaneCompress, RawFallbackWidensTheDepthAndFillsTheHeader) {
  // Capacity w x n leaves no room for the coder's reserve: raw rows.
  const uint32_t w = 8, n = 1;
  const std::vector<uint8_t> plane = {0xFF, 0x80, 0x00, 0x07, 0x08, 0x7F, 0xF8, 0x12};
  const Output o = Compress(plane, w, n, w * n, 5);
  EXPECT_EQ(o.result, -1);
  EXPECT_EQ(Entry(o, 0), w);
  const std::vector<uint8_t> expect = {0xFF, 0x84, 0x00, 0x00, 0x08, 0x7B, 0xFF, 0x10};
  EXPECT_EQ(o.data, expect);
  // Widening per depth from the top bits of 0xA5 (1010 0101).
  const uint8_t widened[9] = {0, 0xFF, 0xAA, 0xB6, 0xAA, 0xA5, 0xA6, 0xA5, 0xA5};
  for (uint32_t d = 1; d <= 8; ++d) EXPECT_EQ(WidenDepth(0xA5 >> (8 - d), d), widened[d]) << "depth " << d;
  // With no-raw the buffer is not replaced by raw rows.
  const Output none = Compress(plane, w, n, w * n, 5, false, 1);
  EXPECT_EQ(none.result, -1);
  EXPECT_NE(none.data, expect);
  // Reversed raw rows are the plane turned by 180 degrees.
  const std::vector<uint8_t> two = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const Output rev = Compress(two, 8, 2, 16, 8, true);
  EXPECT_EQ(rev.result, -1);
  EXPECT_EQ(rev.data, std::vector<uint8_t>(two.rbegin(), two.rend()));
}

std::vector<uint8_t> Rotated(const std::vector<uint8_t>& plane) { return {plane.rbegin(), plane.rend()}; }

enum class Content { Flat, Random, Zero, Full, Text, Gradient };

std::vector<uint8_t> MakePlane(Content c, uint32_t w, uint32_t n, std::mt19937& rng) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * n);
  switch (c) {
    case Content::Flat:
      std::fill(p.begin(), p.end(), static_cast<uint8_t>(rng()));
      break;
    case Content::Random:
      for (auto& v : p) v = static_cast<uint8_t>(rng());
      break;
    case Content::Zero:
      break;
    case Content::Full:
      std::fill(p.begin(), p.end(), 0xFF);
      break;
    case Content::Text:  // strokes of ink on white with grey edges
      for (uint32_t r = 0; r < n; ++r)
        for (uint32_t j = 0; j < w; ++j) {
          const uint32_t m = (j * 7 + r * 3) % 23;
          p[static_cast<size_t>(r) * w + j] = m < 3 ? 255 : (m == 3 ? 128 : 0);
        }
      break;
    case Content::Gradient:  // photographic-like: smooth with noise
      for (uint32_t r = 0; r < n; ++r)
        for (uint32_t j = 0; j < w; ++j)
          p[static_cast<size_t>(r) * w + j] = static_cast<uint8_t>((j / 4 + r * 2) + (rng() % 5));
      break;
  }
  return p;
}

// Decodes `o` (compressed or raw) into the 8-bit plane the printer sees
// (reduced values widened again, the coded order turned back).
std::vector<uint8_t> Expand(const Output& o, uint32_t w, uint32_t n, uint32_t capacity, uint32_t depth, bool reversed,
                            std::string& error) {
  std::vector<uint8_t> plane;
  if (o.result > 0) {
    zvtest::DecodedPlane d = zvtest::DecodePlane(o.header.data(), o.data.data(), static_cast<size_t>(o.result), w, n,
                                                 capacity);
    error = d.error;
    plane = std::move(d.values);
    for (auto& v : plane) v = WidenDepth(v, depth);
    if (reversed) std::reverse(plane.begin(), plane.end());
  } else {
    for (uint32_t r = 0; r < n; ++r)
      if (Entry(o, r) != w) error = "raw header entry";
    plane.assign(o.data.begin(), o.data.begin() + static_cast<size_t>(w) * n);
    if (reversed) std::reverse(plane.begin(), plane.end());
  }
  return plane;
}

TEST(PlaneCompress, RoundTripsThroughTheDecoder) {
  std::mt19937 rng(28);
  const uint32_t widths[] = {2, 4, 8, 10, 64, 256, 258, 600, 4962};
  const Content contents[] = {Content::Flat, Content::Random, Content::Zero,
                              Content::Full, Content::Text,   Content::Gradient};
  int compressed = 0, raw = 0;
  for (uint32_t w : widths)
    for (Content c : contents)
      for (uint32_t depth = 1; depth <= 8; ++depth)
        for (bool reversed : {false, true}) {
          // Every depth on the small widths; wider planes at depths 1, 5 and
          // 8; the widest (an A4 row at 600 dpi) at 1 and 8 on three contents.
          if (w > 64 && depth != 1 && depth != 5 && depth != 8) continue;
          if (w > 1000 && (depth == 5 || c == Content::Flat || c == Content::Zero || c == Content::Full)) continue;
          const uint32_t n = 64;
          const uint32_t capacity = w * n;
          const std::vector<uint8_t> plane = MakePlane(c, w, n, rng);
          const Output o = Compress(plane, w, n, capacity, depth, reversed);
          SCOPED_TRACE("w " + std::to_string(w) + " content " + std::to_string(static_cast<int>(c)) + " depth " +
                       std::to_string(depth) + (reversed ? " reversed" : ""));
          ASSERT_NE(o.result, 0);
          (o.result > 0 ? compressed : raw)++;
          if (o.result > 0) {
            ASSERT_LE(static_cast<uint32_t>(o.result), capacity);
          }
          std::string error;
          const std::vector<uint8_t> back = Expand(o, w, n, capacity, depth, reversed, error);
          ASSERT_EQ(error, "");
          std::vector<uint8_t> expect(plane.size());
          for (size_t i = 0; i < plane.size(); ++i) expect[i] = WidenDepth(plane[i] >> (8 - depth), depth);
          ASSERT_EQ(back, expect);
        }
  // Both forms occur: flat content compresses, random bytes go raw.
  EXPECT_GT(compressed, 0);
  EXPECT_GT(raw, 0);
}

TEST(PlaneCompress, ReversedEqualsForwardOfTheRotatedPlane) {
  std::mt19937 rng(5);
  for (Content c : {Content::Text, Content::Gradient, Content::Random})
    for (uint32_t depth : {8u, 5u, 2u}) {
      const uint32_t w = 96, n = 64;
      const std::vector<uint8_t> plane = MakePlane(c, w, n, rng);
      const Output rev = Compress(plane, w, n, w * n, depth, true);
      const Output fwd = Compress(Rotated(plane), w, n, w * n, depth, false);
      EXPECT_EQ(rev.result, fwd.result);
      EXPECT_EQ(rev.header, fwd.header);
      EXPECT_EQ(rev.data, fwd.data);
    }
}

TEST(PlaneCompress, TheCoderNeverWritesPastItsCapacity) {
  // Worst-case-like rows (alternating literals and short runs) at the
  // smallest capacity, in a buffer with a guard after it.
  std::mt19937 rng(7);
  for (uint32_t w : {2u, 8u, 40u, 512u}) {
    const uint32_t n = 64, capacity = w * n;
    std::vector<uint8_t> plane(static_cast<size_t>(w) * n);
    for (size_t i = 0; i < plane.size(); ++i) plane[i] = (i % 3 == 0) ? static_cast<uint8_t>(rng()) : plane[i - 1];
    std::vector<uint8_t> data(capacity + 64, 0xA5), header(2 * n), work(2 * w);
    const int32_t r = EncodePlane8(plane.data(), w, n, data.data(), capacity, work.data(), header.data());
    EXPECT_TRUE(r == -1 || (r > 0 && static_cast<uint32_t>(r) <= capacity));
    for (uint32_t i = capacity; i < data.size(); ++i) ASSERT_EQ(data[i], 0xA5) << "w " << w;
  }
}

}  // namespace
