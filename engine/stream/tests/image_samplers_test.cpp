// The row samplers: every member walked through one table of cases (a
// position, a step, a count) whose expected source pixels were worked out by
// hand from the position rules, on a packed and on a padded source.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/stream/image_samplers.h"

namespace {

using namespace zvstream;

// A 32-bit source whose pixel (c, r) identifies itself: byte 0 is r * 16 + c
// (small images), bytes 1 and 2 the column, byte 3 0xA0 + r.
struct Source32 {
  std::vector<uint8_t> bytes;
  // The record holds a raw pointer into bytes, so the vector must not be resized after
  // construction, and a copied Source32 would have a rec still pointing at the first one's buffer.
  ImmdImageRecord rec;
  Source32(int32_t w, int32_t h, int32_t pad) {
    const int32_t rb = w * 4 + pad;
    // The pad bytes at the end of each row keep 0xEE, so a sampler that stepped rows by width * 4
    // instead of rowBytes would return wrong bytes from row 1 on.
    bytes.assign(static_cast<size_t>(rb) * h, 0xEE);
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) {
        uint8_t* p = &bytes[static_cast<size_t>(r) * rb + static_cast<size_t>(c) * 4];
        // Unique only while c is below 16. In a wide row it wraps every 256 columns, yet
        // neighbours still differ: column 40,000 gives 0x40 and column 40,001 gives 0x41.
        p[0] = static_cast<uint8_t>(r * 16 + c);
        p[1] = static_cast<uint8_t>(c);
        p[2] = static_cast<uint8_t>(c >> 8);
        p[3] = static_cast<uint8_t>(0xA0 + r);
      }
    rec = ImmdImageRecord{bytes.data(), w, h, rb, 24};
  }
  // Does no clamping: c and r must lie inside the image, which is why the case tables list pixels
  // that are already clamped.
  const uint8_t* At(int32_t c, int32_t r) const { return &bytes[static_cast<size_t>(r) * rec.rowBytes + c * 4u]; }
};

// One bit a member, so that a case can name the set it applies to with an OR. The nine bits add up
// to 511, and a new member needs its own bit, a wider kAll, a row in kMembers and a branch in
// Call.
enum Member : unsigned {
  k32 = 1, k32Wide = 2, k32Long = 4, k8 = 8, k8Wide = 16, k8Long = 32, kA = 64, kAWide = 128, kALong = 256,
  kShortMembers = k32 | k8 | kA, kWideMembers = k32Wide | k8Wide | kAWide, kLongMembers = k32Long | k8Long | kALong,
  kAll = 511
};

struct MemberRun {
  Member m;
  const char* name;
  int out;  // bytes a pixel
};
const MemberRun kMembers[] = {{k32, "sampleRow32", 4},       {k32Wide, "sampleRow32Wide", 4}, {k32Long, "sampleRow32Long", 4},
                        {k8, "sampleRow8", 1},         {k8Wide, "sampleRow8Wide", 1},   {k8Long, "sampleRow8Long", 1},
                        {kA, "sampleRow8Alpha", 2},    {kAWide, "sampleRow8AlphaWide", 2},
                        {kALong, "sampleRow8AlphaLong", 2}};

// Runs one member from a position given in source pixels (16.16 x 65,536).
uint8_t* Call(Member m, uint8_t* d, int32_t n, const ImmdImageRecord& s, int64_t x1616, int64_t y1616, int32_t dx,
              int32_t dy) {
  // The short members take the position in 32 bits. 32,767.0 becomes 0x7FFF0000, which still fits;
  // only the steps after it wrap.
  const auto x = static_cast<int32_t>(x1616), y = static_cast<int32_t>(y1616);
  // Dropping 12 of the 16 fraction bits leaves 28.4: -0.5 is -32,768 in 16.16 and -8 here.
  // Anything finer than 1/16 pixel is lost, so case positions have to be whole sixteenths. The
  // steps dx and dy stay 16.16 for every member.
  const auto xw = static_cast<int32_t>(x1616 >> 12), yw = static_cast<int32_t>(y1616 >> 12);
  switch (m) {
    case k32: return sampleRow32(d, n, s, x, y, dx, dy);
    case k32Wide: return sampleRow32Wide(d, n, s, xw, yw, dx, dy);
    case k32Long: return sampleRow32Long(d, n, s, x1616, y1616, dx, dy);
    case k8: return sampleRow8(d, n, s, x, y, dx, dy);
    case k8Wide: return sampleRow8Wide(d, n, s, xw, yw, dx, dy);
    case k8Long: return sampleRow8Long(d, n, s, x1616, y1616, dx, dy);
    case kA: return sampleRow8Alpha(d, n, s, x, y, dx, dy);
    case kAWide: return sampleRow8AlphaWide(d, n, s, xw, yw, dx, dy);
    case kALong: return sampleRow8AlphaLong(d, n, s, x1616, y1616, dx, dy);
    default: return d;
  }
}

// Builds the bytes a member should write: the whole pixel for 4, byte 0 for 1, bytes 0 and 3 for
// 2. Any other size adds nothing.
std::vector<uint8_t> Expected(const Source32& s, int out, const std::vector<std::pair<int, int>>& px) {
  std::vector<uint8_t> v;
  for (auto [c, r] : px) {
    const uint8_t* p = s.At(c, r);
    if (out == 4) v.insert(v.end(), p, p + 4);
    if (out == 1) v.push_back(p[0]);
    if (out == 2) {
      v.push_back(p[0]);
      v.push_back(p[3]);
    }
  }
  return v;
}

struct Case {
  const char* what;
  // Member bits; members outside the mask are skipped for this case.
  unsigned members;
  int32_t w, h;
  double x, y;  // source pixels
  int32_t dx, dy;
  // Its length is also the count passed to the sampler.
  std::vector<std::pair<int, int>> px;  // (column, row) of each device pixel
};

TEST(ImageSamplers, TableOfWalksForEveryMember) {
  // Pixel i is the floor of start + i * step, clamped to the image on each axis. From -0.5 by half
  // steps the positions are -0.5, 0, 0.5, 1, 1.5, 2, 2.5, so the columns are 0, 0, 0, 1, 1, 2, 2.
  // Clamping applies to the pixel read and not to the running position: a walk starting at -2.0
  // spends two steps outside before it moves off column 0.
  const std::vector<Case> cases = {
      {"unit row from x 1 on a 5-wide row", kAll, 5, 2, 1.0, 0.0, 0x10000, 0, {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {4, 0}, {4, 0}}},
      {"half step from -0.5", kAll, 5, 2, -0.5, 0.0, 0x8000, 0, {{0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 0}}},
      {"column down from row 1 of 4", kAll, 3, 4, 2.0, 1.0, 0, 0x10000, {{2, 1}, {2, 2}, {2, 3}, {2, 3}, {2, 3}, {2, 3}}},
      {"column up from row 2", kAll, 3, 4, 2.0, 2.0, 0, -0x10000, {{2, 2}, {2, 1}, {2, 0}, {2, 0}, {2, 0}, {2, 0}}},
      // Both coordinates every pixel in every member (the 32-bit and alpha
      // walks used to keep the start column when dy was not 0).
      {"step (0.3125, 0.5) from (1, 0)", kAll, 4, 5, 1.0, 0.0, 0x5000, 0x8000,
       {{1, 0}, {1, 0}, {1, 1}, {1, 1}, {2, 2}, {2, 2}, {2, 3}}},
      {"mirrored row from column 4", kAll, 5, 1, 4.5, 0.0, -0x10000, 0, {{4, 0}, {3, 0}, {2, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {"mirrored row from column 2", kAll, 5, 1, 2.0, 0.0, -0x10000, 0, {{2, 0}, {1, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {"unit row from left of the image", kAll, 5, 1, -2.0, 0.0, 0x10000, 0, {{0, 0}, {0, 0}, {0, 0}, {1, 0}}},
      {"unit row from past the right edge", kAll, 5, 1, 7.0, 0.0, 0x10000, 0, {{4, 0}, {4, 0}, {4, 0}}},
      {"column down from above the image", kAll, 2, 4, 0.0, -2.0, 0, 0x10000,
       {{0, 0}, {0, 0}, {0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 3}}},
      {"column up from below the image", kAll, 2, 4, 1.0, 5.0, 0, -0x10000,
       {{1, 3}, {1, 3}, {1, 3}, {1, 2}, {1, 1}, {1, 0}, {1, 0}}},
      {"column up from above the image", kAll, 2, 4, 1.0, -2.0, 0, -0x10000, {{1, 0}, {1, 0}, {1, 0}}},
      {"column down from below the image", kAll, 2, 4, 0.0, 5.0, 0, 0x10000, {{0, 3}, {0, 3}, {0, 3}}},
      {"single pixel column walks", kAll, 1, 1, 0.0, 0.0, 0, -0x10000, {{0, 0}, {0, 0}}},
      {"rows below the image clamp", kAll, 3, 3, 0.0, 9.5, 0x10000, 0, {{0, 2}, {1, 2}, {2, 2}}},
      {"shrinking column walk", kAll, 1, 6, 0.0, 0.0, 0, 0x28000, {{0, 0}, {0, 2}, {0, 5}, {0, 5}}},
      {"rotation by a quarter and a bit", kAll, 6, 6, 2.0, 1.0, -0x1000, 0x10000,
       {{2, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 5}}},
      // The 16.16 sums wrap at 32 bits: from 32,767 a unit step wraps to
      // -32,768 (column 0); 28.4 and 64-bit positions go on.
      {"16.16 wrap", kShortMembers, 5, 1, 32767.0, 0.0, 0x10000, 0, {{4, 0}, {0, 0}, {0, 0}}},
      {"no wrap past 32,767", kWideMembers | kLongMembers, 5, 1, 32767.0, 0.0, 0x10000, 0, {{4, 0}, {4, 0}, {4, 0}}},
  };
  for (const Case& c : cases) {
    for (int32_t pad : {0, 12}) {
      const Source32 src(c.w, c.h, pad);
      for (const MemberRun& run : kMembers) {
        if (!(c.members & run.m)) continue;
        SCOPED_TRACE(std::string(c.what) + " / " + run.name + (pad ? " / padded" : ""));
        const auto n = static_cast<int32_t>(c.px.size());
        // Two spare pixels filled with 0x5A follow the row, to show a write past the count.
        std::vector<uint8_t> out(static_cast<size_t>(n + 2) * run.out, 0x5A);
        // The products are exact because the table's positions are whole or half pixels.
        const uint8_t* end = Call(run.m, out.data(), n, src.rec, static_cast<int64_t>(c.x * 65536.0),
                                  static_cast<int64_t>(c.y * 65536.0), c.dx, c.dy);
        // A sampler returns the address just after its last pixel, so a caller can append the next
        // run there.
        ASSERT_EQ(end, out.data() + static_cast<size_t>(n) * run.out);
        const std::vector<uint8_t> want = Expected(src, run.out, c.px);
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(want.size())), want);
        // Nothing written past the row.
        for (size_t i = want.size(); i < out.size(); ++i) EXPECT_EQ(out[i], 0x5A);
      }
    }
  }
}

TEST(ImageSamplers, WideEqualsShortOnSixteenthsAndLongReachesPast32768) {
  // Positions and steps on whole 1/16 pixels: the 28.4 samplers give the
  // 16.16 pixels, for every step direction.
  const Source32 src(9, 7, 4);
  // Each step is a multiple of 0x1000, one sixteenth of a pixel, so 28.4 positions can follow it
  // without rounding.
  const int32_t steps[][2] = {{0x1000, 0}, {0x18000, 0}, {-0x3000, 0x5000}, {0, -0x9000}, {0x7000, 0x2000}};
  for (auto& s : steps)
    for (int64_t x = -32; x < 9 * 16 + 32; x += 23)
      for (int64_t y = -16; y < 7 * 16 + 16; y += 19) {
        uint8_t a[60 * 4], b[60 * 4];
        // Shifting by 12 turns sixteenths into 16.16: -32 becomes -2.0 pixels. The longest walk,
        // 59 steps of 1.5, stays far below 32,768, so the short sampler does not wrap here.
        sampleRow32(a, 60, src.rec, static_cast<int32_t>(x << 12), static_cast<int32_t>(y << 12), s[0], s[1]);
        sampleRow32Wide(b, 60, src.rec, static_cast<int32_t>(x), static_cast<int32_t>(y), s[0], s[1]);
        ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << x << " " << y << " " << s[0] << " " << s[1];
        sampleRow8(a, 60, src.rec, static_cast<int32_t>(x << 12), static_cast<int32_t>(y << 12), s[0], s[1]);
        sampleRow8Wide(b, 60, src.rec, static_cast<int32_t>(x), static_cast<int32_t>(y), s[0], s[1]);
        // One byte a pixel: only the first 60 bytes belong to this run, the rest are left from the
        // 32-bit one.
        ASSERT_EQ(0, std::memcmp(a, b, 60));
      }

  // 40,000.5 in an image 50,000 wide samples column 40,000, then 40,001.
  const Source32 wide(50000, 1, 0);
  // The value is 2,621,472,768, above the 32-bit signed limit, so 40000 must be widened before the
  // shift.
  const int64_t x = (int64_t{40000} << 16) + 0x8000;
  uint8_t w32[8], w8[2], wa[4];
  sampleRow32Long(w32, 2, wide.rec, x, 0, 0x10000, 0);
  // A half step is enough to change column: 40,000.5 + 0.5 is exactly 40,001.
  sampleRow8Long(w8, 2, wide.rec, x, 0, 0x8000, 0);
  // The dy of 1/256 pixel makes this a walk in both axes while the second pixel stays in row 0.
  sampleRow8AlphaLong(wa, 2, wide.rec, x, 0, 0x8000, 0x100);
  EXPECT_EQ(0, std::memcmp(w32, wide.At(40000, 0), 4));
  EXPECT_EQ(0, std::memcmp(w32 + 4, wide.At(40001, 0), 4));
  EXPECT_EQ(w8[0], wide.At(40000, 0)[0]);
  EXPECT_EQ(w8[1], wide.At(40001, 0)[0]);
  EXPECT_EQ(wa[0], wide.At(40000, 0)[0]);
  // Two bytes a pixel, so the second pixel's value byte is at index 2.
  EXPECT_EQ(wa[2], wide.At(40001, 0)[0]);

  // A count of 0 (or less) writes nothing and returns the destination.
  uint8_t z[4] = {1, 2, 3, 4};
  EXPECT_EQ(sampleRow32(z, 0, src.rec, 0, 0, 0x10000, 0), z);
  EXPECT_EQ(sampleRow8Alpha(z, -3, src.rec, 0, 0, 0, 0x10000), z);
  EXPECT_EQ(sampleRow8Long(z, 0, src.rec, 0, 0, 0x5000, 0x5000), z);
  // 1 + 2 + 3 + 4: the buffer still holds its starting bytes after the three calls.
  EXPECT_EQ(z[0] + z[1] + z[2] + z[3], 10);
}

}  // namespace
