// The vector forms of the colour row writers against their one-pixel
// forms: every width around the four-pixel step and the reads near the
// end of the source, unaligned source and page addresses, both byte orders
// and steps of halving, other downscales, scale-ups and mirrored walks.
// Sources are allocated to exactly the bytes a row may read, so a read past
// them shows in the sanitizer build.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ui/analyser/colour_rows.h"

namespace zv::analyser::rows_test {
namespace {

using namespace rows;

std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> out(n);
  for (auto& b : out) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 23);
  }
  return out;
}

constexpr int32_t kWidths[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 17, 31, 33, 64, 67};
constexpr uint32_t kAttrs[] = {0, 0x5C000000u, 0xFF000000u};

// Page words around the written run stay as they were.
constexpr uint32_t kGuard = 0xDEADBEEFu;

template <class Write>
std::vector<uint32_t> Page(int32_t shift, int32_t count, const Write& write) {
  std::vector<uint32_t> page(static_cast<size_t>(count) + 8, kGuard);
  write(page.data() + shift);
  return page;
}

TEST(AnalyserColourRows, CopiesEqualTheOnePixelForms) {
  for (const int32_t w : kWidths)
    for (const uint32_t attr : kAttrs)
      for (int32_t shift = 0; shift < 4; ++shift) {
        // Words, the source starting 0 to 3 bytes past an allocation.
        const std::vector<uint8_t> src = Bytes(4 * static_cast<size_t>(w) + 3, static_cast<uint32_t>(w) + 1);
        const uint8_t* in = src.data() + shift;
        const auto want = Page(shift, w, [&](uint32_t* o) { scalar::CopyWords(o, in, w, attr); });
        const auto got = Page(shift, w, [&](uint32_t* o) { CopyWords(o, in, w, attr); });
        ASSERT_EQ(got, want) << "words, width " << w << " shift " << shift;
        for (size_t k = 0; k < static_cast<size_t>(w); ++k)
          ASSERT_EQ(want[k + static_cast<size_t>(shift)], attr | (uint32_t{in[4 * k]} | uint32_t{in[4 * k + 1]} << 8 |
                                                                  uint32_t{in[4 * k + 2]} << 16));
        for (const bool bgr : {true, false}) {
          // Packed: exactly 3 x w bytes.
          std::vector<uint8_t> packed(src.begin(), src.begin() + 3 * w);
          const auto pw = Page(shift, w, [&](uint32_t* o) { scalar::CopyPacked(o, packed.data(), w, bgr, attr); });
          const auto pg = Page(shift, w, [&](uint32_t* o) { CopyPacked(o, packed.data(), w, bgr, attr); });
          ASSERT_EQ(pg, pw) << "packed, width " << w << (bgr ? " blue first" : " red first");
          if (w > 0) {
            const uint32_t b = packed[bgr ? 0 : 2], g = packed[1], r = packed[bgr ? 2 : 0];
            ASSERT_EQ(pw[static_cast<size_t>(shift)], attr | r << 16 | g << 8 | b);
          }
        }
      }
}

TEST(AnalyserColourRows, StepsEqualTheOnePixelForm) {
  // Steps in 16.16: halving (its own path), other downscales, scale-ups,
  // and mirrored walks from the row's right end; starts at whole and
  // fractional positions.
  constexpr int32_t kSteps[] = {0x20000, 0x18000, 0x1AAAB, 0x30000, 0x2A000, 0xC000, 0x10001, -0x20000, -0x15555};
  for (const int32_t dx : kSteps)
    for (const int32_t w : kWidths)
      for (const uint32_t frac : {0u, 0x8000u, 0xFFFFu}) {
        // The row holds exactly the words from the walk's lowest index to
        // its highest.
        const int64_t span = (static_cast<int64_t>(frac) + int64_t{dx} * (w > 0 ? w - 1 : 0));
        const int64_t lowIndex = span < 0 ? span >> 16 : 0, highIndex = span < 0 ? 0 : span >> 16;
        const int64_t first = -lowIndex;  // the start's index in the row
        const size_t words = static_cast<size_t>(highIndex - lowIndex + 1);
        const std::vector<uint8_t> row = Bytes(4 * words, static_cast<uint32_t>(dx) ^ static_cast<uint32_t>(w));
        const uint32_t x = static_cast<uint32_t>(first << 16) + frac;
        for (const uint32_t attr : kAttrs) {
          const auto want =
              Page(1, w, [&](uint32_t* o) { scalar::StepWords(o, row.data(), w, x, static_cast<uint32_t>(dx), attr); });
          const auto got =
              Page(1, w, [&](uint32_t* o) { StepWords(o, row.data(), w, x, static_cast<uint32_t>(dx), attr); });
          ASSERT_EQ(got, want) << "step " << dx << " width " << w << " from " << frac;
          // By hand: a halving takes every other word from the start.
          if (dx == 0x20000 && frac == 0)
            for (size_t k = 0; k < static_cast<size_t>(w); ++k) {
              const uint8_t* q = row.data() + 8 * k;
              ASSERT_EQ(want[1 + k], attr | uint32_t{q[0]} | uint32_t{q[1]} << 8 | uint32_t{q[2]} << 16);
            }
        }
      }
}

}  // namespace
}  // namespace zv::analyser::rows_test
