// The run coder's bytes for rows at its limits (runs and copies of 254-511,
// odd widths, one-row bands, all-equal and all-different rows, rows that
// change in one pixel or a span, grey 24-bit rows whose channels part and
// meet again): the sizes and FNV-1a sums below were taken from the
// byte-at-a-time coder these scans replaced (the grey rows' from the coder
// before it repeated a channel equal to the first; the grey rows with one
// byte off from the coder before it shared channel 0's rows and looked at
// eight grey pixels a step; the stretches of equal rows from the coder before
// it sent such rows many at a time), and every case decodes back to its rows. The row scans themselves against a byte loop at every
// offset and length.
#include "render/imagecodec/internal.h"
#include "render/imagecodec/pixelsplit.h"
#include "render/imagecodec/spanscan.h"
#include "render/imagecodec/tests/run_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using namespace zvimgtest;

namespace {

struct Expected {
  const char* name;
  size_t size;
  uint64_t fnv;
};

constexpr Expected kExpected[] = {
      {"8-bit run of 254", 28, 0x4cd14c372487a92aull},
      {"8-bit run of 255", 28, 0xba86cd409649b753ull},
      {"8-bit run of 256", 31, 0xc20391fb74d91056ull},
      {"8-bit run of 509", 32, 0x1ccb070d0eff5c62ull},
      {"8-bit run of 510", 33, 0x8eba26325dade38bull},
      {"8-bit run of 511", 36, 0x6926018757e0f4a3ull},
      {"8-bit copy of 255", 945, 0x07a251716b00e982ull},
      {"8-bit copy of 256", 948, 0xeebb51c21daf583bull},
      {"8-bit copy of 510", 1728, 0x7e3e4ccba9579803ull},
      {"8-bit odd width 1", 9, 0x3bae63f3d5afec50ull},
      {"8-bit odd width 2", 9, 0x7f22aebed7a8d882ull},
      {"8-bit odd width 3", 22, 0x402b5b9eb12709b9ull},
      {"8-bit odd width 7", 34, 0x194dbb8efd836cb5ull},
      {"8-bit odd width 15", 75, 0xfb9a318b44ae060full},
      {"8-bit odd width 16", 64, 0x5466c0f2cc837c1dull},
      {"8-bit odd width 17", 82, 0x6a6b19b40cd65939ull},
      {"8-bit odd width 31", 131, 0x04be83144ea7aaf7ull},
      {"8-bit odd width 33", 131, 0x25aadce3430e9836ull},
      {"8-bit odd width 63", 272, 0xf039d4d513b33a2bull},
      {"8-bit odd width 65", 253, 0x1eb2d1a651b3f482ull},
      {"8-bit one row", 15, 0x053eb0e5ef66551bull},
      {"8-bit all equal", 5, 0x10a15c05306abf4eull},
      {"8-bit all equal, another value", 6, 0x7f35db2a55906303ull},
      {"8-bit all different", 3435, 0xb5e3b771cd8566abull},
      {"8-bit noise", 2140, 0xc31d49810df1a524ull},
      {"8-bit one pixel changes at 0", 19, 0x836f218809ab9ff7ull},
      {"8-bit one pixel changes at 1", 22, 0xcbd3d42e2582ac67ull},
      {"8-bit one pixel changes at 15", 24, 0xddb4bf7c41b0ac2bull},
      {"8-bit one pixel changes at 16", 25, 0x1890976c73fc46bfull},
      {"8-bit one pixel changes at 17", 25, 0x04e454a886012aa8ull},
      {"8-bit one pixel changes at 200", 29, 0xe2a8c82e820f6679ull},
      {"8-bit one pixel changes at 398", 34, 0x28b0e1a75429210full},
      {"8-bit one pixel changes at 399", 27, 0x8887d006c91cc62eull},
      {"8-bit text-like spans", 494, 0xd385df9904bbb8c0ull},
      {"8-bit gradient bands", 309, 0x48c07378b3a24bd7ull},
      {"24-bit run of 254", 87, 0x4e8ec48b39ff263cull},
      {"24-bit run of 255", 87, 0xf81c68a0e3b3301dull},
      {"24-bit run of 256", 96, 0x2698a24a4b584043ull},
      {"24-bit run of 509", 103, 0xa3a56040678b749aull},
      {"24-bit run of 510", 105, 0xe2fda4c32152bc36ull},
      {"24-bit run of 511", 114, 0x05af75d9153a2de6ull},
      {"24-bit copy of 255", 2841, 0x6463d6ef7376dbf9ull},
      {"24-bit copy of 256", 2850, 0x1c4fc29c9d11f7c9ull},
      {"24-bit copy of 510", 5187, 0x69ef9d2d60f9c4e3ull},
      {"24-bit odd width 1", 23, 0x7518f050b5c5ef51ull},
      {"24-bit odd width 2", 37, 0x43b47da82a2a5dbbull},
      {"24-bit odd width 3", 58, 0xd34b5a21122ad2ddull},
      {"24-bit odd width 7", 98, 0x8b309e3740f09d98ull},
      {"24-bit odd width 15", 170, 0x573cf6238858e0a4ull},
      {"24-bit odd width 16", 191, 0x347af4043b129f82ull},
      {"24-bit odd width 17", 193, 0x021536f916f2fabeull},
      {"24-bit odd width 31", 423, 0x5434d858ab063c5cull},
      {"24-bit odd width 33", 405, 0x8b0451555b00fed4ull},
      {"24-bit odd width 63", 735, 0x1e66e24fb619d1fbull},
      {"24-bit odd width 65", 774, 0xe7d8482baadd1885ull},
      {"24-bit one row", 47, 0xf6b05d1222431cb7ull},
      {"24-bit all equal", 15, 0x31f406a97bef8975ull},
      {"24-bit all equal, another value", 21, 0x195c8aefde84d164ull},
      {"24-bit all different", 10311, 0x4f938f5acb361493ull},
      {"24-bit noise", 6469, 0x89a2a9ec8ebdaca3ull},
      {"24-bit one pixel changes at 0", 41, 0xb618ba0f69cd3358ull},
      {"24-bit one pixel changes at 1", 44, 0x6f3ba9e17246a74full},
      {"24-bit one pixel changes at 15", 45, 0x7458a7bf9ac9acf0ull},
      {"24-bit one pixel changes at 16", 46, 0x6cec3f63e0d84a68ull},
      {"24-bit one pixel changes at 17", 46, 0x1e7c5d30feb4aa2cull},
      {"24-bit one pixel changes at 200", 50, 0xf9be7dc7053722f5ull},
      {"24-bit one pixel changes at 398", 54, 0xfed5c2b9067b33b0ull},
      {"24-bit one pixel changes at 399", 46, 0x6a882a8f649ebc78ull},
      {"24-bit text-like spans", 1524, 0x0aa3358cba9ae2e9ull},
      {"24-bit gradient bands", 1071, 0xc27aa7a278c4ba7aull},
      {"24-bit grey text-like spans", 1521, 0x75488e8fb9662d6eull},
      {"24-bit grey run of 255", 87, 0xb6841a5c3f81af42ull},
      {"24-bit grey run of 256", 96, 0xd145ced0b10d0dc7ull},
      {"24-bit grey run of 510", 105, 0x15fbd9be1d9151eeull},
      {"24-bit grey odd width 1", 39, 0x4997b704246cfcd0ull},
      {"24-bit grey odd width 17", 567, 0xe888dd0c7dd36e99ull},
      {"24-bit grey odd width 66", 2016, 0xc1013de0b1fb5c79ull},
      {"24-bit grey odd width 67", 2052, 0x4ec9a086478d9572ull},
      {"24-bit grey band of one row", 33, 0xc6022abce989f70aull},
      {"24-bit grey channels part and meet", 785, 0x23636b1718b67f22ull},
      {"24-bit grey colour first row", 154, 0xdba42ce955586599ull},
      {"24-bit grey one byte off at each place", 1018, 0xe9199bd08fe02427ull},
      {"24-bit stretches of equal rows", 2886, 0x2cd5237a9096e020ull},
};

TEST(RunCoder, BytesAreThoseOfTheByteAtATimeCoderAndDecodeBack) {
  const std::vector<RunCase> cases = RunCases();
  ASSERT_EQ(std::size(kExpected), cases.size());
  for (size_t k = 0; k < cases.size(); ++k) {
    const RunCase& c = cases[k];
    SCOPED_TRACE(c.name);
    ASSERT_EQ(std::string(kExpected[k].name), c.name);
    const size_t rowBytes = size_t(c.width) * size_t(c.channels);
    const zvcodec::Rows rows{c.pixels.data(), rowBytes, 0, 0, c.width, c.height, 8 * c.channels, true};
    std::vector<uint8_t> out(c.pixels.size() * 3 + 256);
    const size_t n = zvcodec::EncodeRuns(rows, c.channels, out.data(), out.size());
    out.resize(n);
    EXPECT_EQ(kExpected[k].size, n);
    EXPECT_EQ(kExpected[k].fnv, Fnv(out));
    // Too small an output by one byte fails cleanly.
    std::vector<uint8_t> small(n ? n - 1 : 0);
    EXPECT_EQ(0u, zvcodec::EncodeRuns(rows, c.channels, small.data(), small.size()));
    std::vector<uint8_t> back(c.pixels.size(), 0x5A);
    const zvcodec::Target t{back.data(), rowBytes, c.width, c.height, 8 * c.channels};
    ASSERT_EQ(ImageDecodeResult::Ok, zvcodec::DecodeRuns(out.data(), out.size(), c.channels, t));
    EXPECT_EQ(c.pixels, back);
  }
}

// Rows equal to the row above go out many at a time while the room left
// holds them and the reserve of a row after them: at every output size the
// coder succeeds or fails where it did a row at a time (2,997 bytes are the
// least it takes for this case's 2,886; the figure is the row-at-a-time
// coder's), and writes the same bytes.
TEST(RunCoder, StretchesOfEqualRowsFitWhereTheyDidARowAtATime) {
  const std::vector<RunCase> cases = RunCases();
  const RunCase& c = cases.back();
  ASSERT_EQ("24-bit stretches of equal rows", c.name);
  const size_t rowBytes = size_t(c.width) * 3;
  const zvcodec::Rows rows{c.pixels.data(), rowBytes, 0, 0, c.width, c.height, 24, true};
  std::vector<uint8_t> whole(c.pixels.size() * 3 + 256);
  whole.resize(zvcodec::EncodeRuns(rows, 3, whole.data(), whole.size()));
  ASSERT_EQ(2886u, whole.size());
  constexpr size_t kLeast = 2997;
  size_t wrong = 0;
  for (size_t cap = whole.size() - 1; cap <= kLeast + 16; ++cap) {
    // Filled past the capacity, to see that nothing is written there.
    std::vector<uint8_t> out(cap + 16, 0xA5);
    const size_t n = zvcodec::EncodeRuns(rows, 3, out.data(), cap);
    if (cap < kLeast ? n != 0 : n != whole.size() || !std::equal(whole.begin(), whole.end(), out.begin())) ++wrong;
    if (std::any_of(out.begin() + std::ptrdiff_t(cap), out.end(), [](uint8_t b) { return b != 0xA5; })) ++wrong;
  }
  EXPECT_EQ(0u, wrong);
}

// A changed row is coded by a row's writer that tests the room once a word,
// and again by the writer itself where fewer than eight bytes are left: at
// every output size the coder succeeds or fails where the writer that
// tested the room at every code did (the least sizes below are that
// coder's; below them the room asked before a row is short), writes the
// same bytes, and writes nothing past the size.
TEST(RunCoder, ChangedRowsFitWhereTheyDidWithTheRoomTestedAtEveryCode) {
  const struct {
    const char* name;
    size_t least;
  } kLeast[] = {{"8-bit noise", 2231}, {"8-bit text-like spans", 2227}, {"8-bit gradient bands", 891},
                {"24-bit noise", 6551}, {"24-bit text-like spans", 3257}, {"24-bit gradient bands", 1653},
                {"24-bit grey text-like spans", 3254}};
  const std::vector<RunCase> cases = RunCases();
  for (const auto& want : kLeast) {
    SCOPED_TRACE(want.name);
    const auto it = std::find_if(cases.begin(), cases.end(), [&](const RunCase& c) { return c.name == want.name; });
    ASSERT_NE(cases.end(), it);
    const RunCase& c = *it;
    const size_t rowBytes = size_t(c.width) * size_t(c.channels);
    const zvcodec::Rows rows{c.pixels.data(), rowBytes, 0, 0, c.width, c.height, 8 * c.channels, true};
    std::vector<uint8_t> whole(c.pixels.size() * 3 + 256);
    whole.resize(zvcodec::EncodeRuns(rows, c.channels, whole.data(), whole.size()));
    ASSERT_FALSE(whole.empty());
    size_t wrong = 0, least = 0;
    for (size_t cap = whole.size() - 1; cap <= want.least + 16; ++cap) {
      std::vector<uint8_t> out(cap + 16, 0xA5);
      const size_t n = zvcodec::EncodeRuns(rows, c.channels, out.data(), cap);
      if (n != 0 && least == 0) least = cap;
      if (n != 0 && (n != whole.size() || !std::equal(whole.begin(), whole.end(), out.begin()))) ++wrong;
      if (n == 0 && least != 0) ++wrong;
      if (std::any_of(out.begin() + std::ptrdiff_t(cap), out.end(), [](uint8_t b) { return b != 0xA5; })) ++wrong;
    }
    EXPECT_EQ(want.least, least);
    EXPECT_EQ(0u, wrong);
  }
}

// The stretches of equal rows are compared as one span where the rows follow
// one another in memory without padding, and row by row where they do not:
// the same rows padded to a longer stride, stored bottom-up, or both, code
// to the same bytes.
TEST(RunCoder, RowsApartInMemoryCodeAsRowsTogether) {
  const std::vector<RunCase> cases = RunCases();
  for (const RunCase& c : cases) {
    if (c.channels != 3 || c.height < 2) continue;
    SCOPED_TRACE(c.name);
    const size_t rowBytes = size_t(c.width) * 3;
    const zvcodec::Rows together{c.pixels.data(), rowBytes, 0, 0, c.width, c.height, 24, true};
    std::vector<uint8_t> want(c.pixels.size() * 3 + 256);
    want.resize(zvcodec::EncodeRuns(together, 3, want.data(), want.size()));
    ASSERT_FALSE(want.empty());
    for (const size_t pad : {size_t(0), size_t(5)})
      for (const bool topDown : {true, false}) {
        if (pad == 0 && topDown) continue;
        const size_t stride = rowBytes + pad;
        std::vector<uint8_t> apart(stride * size_t(c.height), 0x77);
        for (int32_t r = 0; r < c.height; ++r)
          std::memcpy(apart.data() + stride * size_t(topDown ? r : c.height - 1 - r),
                      c.pixels.data() + rowBytes * size_t(r), rowBytes);
        const zvcodec::Rows rows{apart.data(), stride, 0, 0, c.width, c.height, 24, topDown};
        std::vector<uint8_t> got(c.pixels.size() * 3 + 256);
        got.resize(zvcodec::EncodeRuns(rows, 3, got.data(), got.size()));
        EXPECT_EQ(want, got) << "padding " << pad << (topDown ? ", top-down" : ", bottom-up");
      }
  }
}

// The long compare, each of its paths, against a byte loop: spans of every
// length to a few of its widest steps with one differing byte at every place
// (or none), and spans that overlap by a row as the coder gives them.
TEST(RowScans, LongSpansAgreeWithAByteLoop) {
  std::vector<zvcodec::SpanScan> paths = {&zvcodec::LongMatchEnd, &zvcodec::LongMatchEndNarrow};
  if (zvcodec::SpanScan wide = zvcodec::LongMatchEndWide()) paths.push_back(wide);
  constexpr size_t kMost = 300;
  std::vector<uint8_t> a(kMost + 1, 3), b(kMost + 1, 3);
  size_t wrong = 0;
  for (size_t n = 0; n <= kMost; ++n)
    for (size_t d = 0; d <= n; ++d) {
      std::fill(b.begin(), b.end(), 3);
      if (d < n) b[d] = uint8_t(3 ^ (1u << (d % 8)));
      b[n] = 0;  // past the span: never looked at
      for (zvcodec::SpanScan scan : paths)
        if (scan(a.data(), b.data(), n) != d) ++wrong;
    }
  // Rows of 192 bytes, each equal to the one before it up to a row that
  // differs in one byte: the span starts a row into the block.
  constexpr size_t kRow = 192, kRows = 40;
  std::vector<uint8_t> block(kRow * kRows);
  for (size_t k = 0; k < kRow; ++k) block[k] = uint8_t(k * 7);
  for (size_t r = 1; r < kRows; ++r) std::memcpy(block.data() + r * kRow, block.data(), kRow);
  for (size_t at : {kRow, kRow * 2 + 31, kRow * 17 + 128, kRow * 39 + 191}) {
    block[at] ^= 0x40;
    for (zvcodec::SpanScan scan : paths)
      if (scan(block.data() + kRow, block.data(), block.size() - kRow) != at - kRow) ++wrong;
    block[at] ^= 0x40;
  }
  for (zvcodec::SpanScan scan : paths)
    if (scan(block.data() + kRow, block.data(), block.size() - kRow) != block.size() - kRow) ++wrong;
  EXPECT_EQ(0u, wrong);
}

// The first and last differing byte of a row and the row above, each path,
// against a byte loop: rows of the renderer's 192 bytes and of other sizes,
// with one differing byte at every place, two at every pair of places a
// few bytes apart and at the ends, or none.
TEST(RowScans, RowChangesAgreeWithAByteLoop) {
  std::vector<zvcodec::RowChangeScan> paths = {&zvcodec::RowChangeNarrow, &zvcodec::RowChangeOf};
  if (zvcodec::RowChangeScan wide = zvcodec::RowChangeWide()) paths.push_back(wide);
  size_t wrong = 0, tried = 0;
  for (const size_t rowBytes : {size_t(192), size_t(1), size_t(15), size_t(64), size_t(191), size_t(193), size_t(400)}) {
    std::vector<uint8_t> a(rowBytes, 0x42), b(rowBytes, 0x42);
    auto check = [&] {
      size_t first = 0, end = rowBytes;
      while (first < rowBytes && a[first] == b[first]) ++first;
      while (end > first && a[end - 1] == b[end - 1]) --end;
      if (first == rowBytes) end = rowBytes;
      for (const zvcodec::RowChangeScan scan : paths) {
        const zvcodec::RowChange got = scan(a.data(), b.data(), rowBytes);
        ++tried;
        if (got.first != first || got.end != end) ++wrong;
      }
    };
    check();
    for (size_t i = 0; i < rowBytes; ++i) {
      a[i] ^= 0x10;
      check();
      for (const size_t d : {size_t(1), size_t(31), size_t(33), size_t(64), rowBytes - 1 - i}) {
        if (i + d >= rowBytes || d == 0) continue;
        a[i + d] ^= 0x01;
        check();
        a[i + d] ^= 0x01;
      }
      a[i] ^= 0x10;
    }
  }
  EXPECT_GT(tried, 1000u);
  EXPECT_EQ(0u, wrong);
}

TEST(RowScans, StretchesAgreeWithTheSpanCompare) {
  // Rows each equal to the row before it, compared with the first row, give
  // the span compare's answer: a differing byte at every place of a row of
  // 192 bytes (the registers' row), in rows 1 to 5 and at the end of a
  // stretch, rows that keep differing after it, random rows, and rows of
  // other sizes (the span compare itself).
  std::vector<zvcodec::StretchScan> paths = {&zvcodec::StretchMatchEnd, &zvcodec::StretchMatchEndNarrow};
  if (zvcodec::StretchScan wide = zvcodec::StretchMatchEndWide()) paths.push_back(wide);
  size_t wrong = 0;
  auto check = [&](const std::vector<uint8_t>& block, size_t row, size_t rows) {
    const size_t want = zvcodec::LongMatchEndNarrow(block.data() + row, block.data(), rows * row);
    for (zvcodec::StretchScan scan : paths)
      if (scan(block.data(), row, rows) != want) ++wrong;
  };
  uint32_t seed = 12345;
  auto next = [&] { return seed = seed * 1103515245u + 12345u, uint8_t(seed >> 16); };
  for (size_t row : {size_t(192), size_t(189), size_t(96), size_t(3), size_t(384)}) {
    constexpr size_t kRows = 24;
    std::vector<uint8_t> block(row * (kRows + 1));
    for (size_t k = 0; k < row; ++k) block[k] = next();
    for (size_t r = 1; r <= kRows; ++r) std::memcpy(block.data() + r * row, block.data(), row);
    for (size_t rows : {size_t(0), size_t(1), size_t(7), kRows}) check(block, row, rows);
    for (size_t r : {size_t(1), size_t(2), size_t(5), kRows})
      for (size_t k = 0; k < row; ++k) {
        block[r * row + k] ^= 0x81;
        check(block, row, kRows);
        check(block, row, r - 1);  // the stretch ends before the row that differs
        block[r * row + k] ^= 0x81;
      }
    // A differing row and every row after it different too.
    for (size_t r = 3; r <= kRows; ++r) block[r * row + (r * 5) % row] ^= 0x10;
    check(block, row, kRows);
    for (uint8_t& b : block) b = uint8_t(next() & 1);
    check(block, row, kRows);
  }
  EXPECT_EQ(0u, wrong);
}

// Each path that takes pixels apart against a pixel loop: grey pixels with
// one pixel off grey in its second or third byte at every place (or none),
// for every start and end up to a few of the widest steps; nothing is
// written outside the pixels asked for.
TEST(PixelSplit, PathsAgreeWithAPixelLoop) {
  std::vector<zvcodec::GreySplit> greys = {&zvcodec::TakeGreyPixels, &zvcodec::TakeGreyPixelsPlain};
  std::vector<zvcodec::ColourSplit> colours = {&zvcodec::TakeColourPixels, &zvcodec::TakeColourPixelsPlain};
  if (zvcodec::GreySplit g = zvcodec::TakeGreyPixelsShuffled()) greys.push_back(g);
  if (zvcodec::ColourSplit c = zvcodec::TakeColourPixelsShuffled()) colours.push_back(c);
  constexpr size_t kPixels = 40;
  std::vector<uint8_t> px(3 * kPixels);
  size_t wrong = 0;
  for (size_t off = 0; off <= kPixels; ++off)
    for (int byte = 1; byte <= 2; ++byte) {
      for (size_t k = 0; k < kPixels; ++k) px[3 * k] = px[3 * k + 1] = px[3 * k + 2] = uint8_t(k * 37 + 5);
      if (off < kPixels) px[3 * off + size_t(byte)] ^= 0x10;
      for (size_t lo = 0; lo <= kPixels; ++lo)
        for (size_t hi = lo; hi <= kPixels; ++hi) {
          const size_t stop = off >= lo && off < hi ? off : hi;
          for (zvcodec::GreySplit take : greys) {
            std::vector<uint8_t> c0(kPixels, 0xEE);
            if (take(px.data(), lo, hi, c0.data()) != stop) ++wrong;
            for (size_t k = 0; k < kPixels; ++k)
              if (c0[k] != (k >= lo && k < stop ? px[3 * k] : 0xEE)) ++wrong;
          }
          const unsigned parts = off >= lo && off < hi ? unsigned(byte) : 0u;
          for (zvcodec::ColourSplit take : colours) {
            std::vector<uint8_t> c[3] = {std::vector<uint8_t>(kPixels, 0xEE), std::vector<uint8_t>(kPixels, 0xEE),
                                         std::vector<uint8_t>(kPixels, 0xEE)};
            if (take(px.data(), lo, hi, c[0].data(), c[1].data(), c[2].data()) != parts) ++wrong;
            for (int ch = 0; ch < 3; ++ch)
              for (size_t k = 0; k < kPixels; ++k)
                if (c[ch][k] != (k >= lo && k < hi ? px[3 * k + size_t(ch)] : 0xEE)) ++wrong;
          }
        }
    }
  // Pixels whose three bytes all differ, both parts at once.
  for (size_t k = 0; k < kPixels; ++k) {
    px[3 * k] = uint8_t(k);
    px[3 * k + 1] = uint8_t(k + 100);
    px[3 * k + 2] = uint8_t(k + 200);
  }
  for (zvcodec::ColourSplit take : colours) {
    std::vector<uint8_t> c0(kPixels), c1(kPixels), c2(kPixels);
    if (take(px.data(), 0, kPixels, c0.data(), c1.data(), c2.data()) != 3u) ++wrong;
    if (c2[kPixels - 1] != uint8_t(kPixels - 1 + 200)) ++wrong;
  }
  EXPECT_EQ(0u, wrong);
}

TEST(RowScans, AgreeWithAByteLoopAtEveryOffsetAndLength) {
  constexpr size_t kLength = 70;
  std::vector<uint8_t> a(kLength, 9), b(kLength, 9);
  size_t wrong = 0;
  // One differing byte (or none, d == kLength) for every start and end.
  for (size_t d = 0; d <= kLength; ++d) {
    std::fill(b.begin(), b.end(), 9);
    if (d < kLength) b[d] = 200;
    for (size_t i = 0; i <= kLength; ++i)
      for (size_t n = i; n <= kLength; ++n) {
        size_t end = i, start = n;
        while (end < n && a[end] == b[end]) ++end;
        while (start > i && a[start - 1] == b[start - 1]) --start;
        if (zvcodec::MatchEnd(a.data(), b.data(), i, n) != end) ++wrong;
        if (zvcodec::MatchStart(a.data(), b.data(), i, n) != start) ++wrong;
        if (zvcodec::SameEnd(b.data(), 9, i, n) != end) ++wrong;
      }
  }
  // Bytes outside [i, n) that differ (and are not 9) do not count: the
  // scans' last step of sixteen overlaps the bytes before i (MatchStart:
  // those from n on).
  std::vector<uint8_t> c(kLength);
  for (size_t d = 0; d <= kLength; ++d)
    for (size_t i = 0; i <= kLength; ++i)
      for (size_t n = i; n <= kLength; ++n) {
        for (size_t k = 0; k < kLength; ++k) c[k] = k < i || k >= n ? uint8_t(40 + k) : 9;
        if (d >= i && d < n) c[d] = 200;
        const size_t end = d >= i && d < n ? d : n, start = d >= i && d < n ? d + 1 : i;
        if (zvcodec::MatchEnd(a.data(), c.data(), i, n) != end) ++wrong;
        if (zvcodec::MatchStart(a.data(), c.data(), i, n) != start) ++wrong;
        if (zvcodec::SameEnd(c.data(), 9, i, n) != end) ++wrong;
      }
  // Two differing bytes: the first and the last are found.
  std::fill(b.begin(), b.end(), 9);
  b[5] = b[60] = 1;
  EXPECT_EQ(5u, zvcodec::MatchEnd(a.data(), b.data(), 0, kLength));
  EXPECT_EQ(61u, zvcodec::MatchStart(a.data(), b.data(), 0, kLength));
  EXPECT_EQ(0u, wrong);
}

TEST(RowScans, PaddedScansAgreeWithAByteLoopAtEveryOffsetAndLength) {
  // Rows with sixteen bytes more after them (the 24-bit coder's own rows):
  // from n on, `gap` bytes that are equal and then bytes that differ, which
  // do not count.
  constexpr size_t kLength = 70;
  std::vector<uint8_t> a(kLength + 16, 9), c(kLength + 16);
  size_t wrong = 0;
  for (size_t gap = 0; gap <= 16; gap += 3)
    for (size_t n = 1; n <= kLength; ++n)
      for (size_t d = 0; d <= n; ++d) {
        // One differing byte at d below n (none when d is n).
        for (size_t k = 0; k < c.size(); ++k) c[k] = k >= n + gap ? uint8_t(40 + k) : 9;
        if (d < n) c[d] = 200;
        for (size_t i = 0; i < n; ++i) {
          size_t end = i;
          while (end < n && a[end] == c[end]) ++end;
          if (zvcodec::PaddedMatchEnd(a.data(), c.data(), i, n) != end) ++wrong;
          if (zvcodec::PaddedSameEnd(c.data(), 9, i, n) != end) ++wrong;
        }
      }
  EXPECT_EQ(0u, wrong);
}

TEST(BitWriterRepeat, TwiceIsTheBytesTwiceMore) {
  // Every size a channel row's bytes may have, copied at once and by two
  // repeats.
  size_t wrong = 0;
  for (size_t size = 0; size <= 40; ++size) {
    std::vector<uint8_t> once(3 * size + 16, 0), twice(3 * size + 16, 0);
    for (size_t k = 0; k < size; ++k) once[k] = twice[k] = uint8_t(7 * k + 1);
    zvcodec::BitWriter a(once.data(), once.size(), size), b(twice.data(), twice.size(), size);
    a.repeat(0, size);
    a.repeat(0, size);
    b.repeatTwice(0, size);
    if (a.pos() != 3 * size || b.pos() != 3 * size) ++wrong;
    if (!std::equal(once.begin(), once.begin() + std::ptrdiff_t(3 * size), twice.begin())) ++wrong;
  }
  EXPECT_EQ(0u, wrong);
}

}  // namespace

TEST(BitWriterRepeat, RepeatedBytesAreTheBytesOneAfterAnother) {
  // Every count of bytes a row's codes may take and every number of rows to
  // 100 (the three-byte path copies earlier output from 16 rows on): the
  // bytes and the place are those of one bytes() call a row, and nothing is
  // written past the room the writer is given (count x times + 8).
  size_t wrong = 0;
  for (size_t count = 1; count <= 8; ++count)
    for (size_t times = 0; times <= 100; ++times) {
      const uint64_t v = 0x8877665544332211ull ^ (uint64_t(times) << 56);
      const size_t room = count * times + 8;
      std::vector<uint8_t> many(room + 16, 0xEE), one(room + 16, 0xEE);
      zvcodec::BitWriter a(many.data(), room), b(one.data(), room);
      a.bytesRepeated(v, count, times);
      for (size_t k = 0; k < times; ++k) b.bytes(v, count);
      if (a.pos() != count * times || b.pos() != count * times) ++wrong;
      if (!std::equal(many.begin(), many.begin() + std::ptrdiff_t(count * times), one.begin())) ++wrong;
      if (std::any_of(many.begin() + std::ptrdiff_t(room), many.end(), [](uint8_t x) { return x != 0xEE; })) ++wrong;
    }
  EXPECT_EQ(0u, wrong);
}
