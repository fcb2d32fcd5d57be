// A pattern repeated through a block by doubling copies, against the same
// bytes written one by one.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gdi/repeat.h"

namespace {

TEST(RepeatStart, GivesThePatternByteForByteWhateverTheUnitAndLength) {
  struct Case {
    size_t unit, length;
  };
  // Units of a pixel (3, 4 bytes), the sixteen words of a fill (64), one
  // that does not divide the largest copy (3, 7, 12); lengths short of a
  // unit, around the largest copy of 16 KB and well past it, and not a
  // whole number of units.
  const Case cases[] = {{1, 1},     {1, 5000},      {3, 2},      {3, 3},     {3, 100},   {3, 16385},
                        {3, 70001}, {4, 16384 * 3}, {4, 65537},  {7, 40000}, {12, 33333}, {64, 64},
                        {64, 200},  {64, 100000},   {192, 50000}};
  for (const Case& c : cases) {
    std::vector<uint8_t> got(c.length + 8, 0xEE), want(c.length + 8, 0xEE);
    for (size_t i = 0; i < c.unit && i < c.length; ++i) got[i] = uint8_t(i * 37 + 11);
    for (size_t i = 0; i < c.length; ++i) want[i] = uint8_t((i % c.unit) * 37 + 11);
    zv::gdi::RepeatStart(got.data(), c.unit, c.length);
    EXPECT_EQ(want, got) << "unit " << c.unit << ", length " << c.length;
  }
}

}  // namespace
