// BitBlt's raster-operation loops over rows long enough for their vector and
// unrolled parts, at unaligned starts, against the truth tables read bit by
// bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/gdi/ropblt.h"

namespace {

// What the code makes of three words, bit by bit from its truth table.
uint32_t TruthTable(uint8_t code, uint32_t p, uint32_t s, uint32_t d, uint32_t mask) {
  uint32_t r = 0;
  for (int bit = 0; bit < 32; ++bit) {
    const uint32_t k = (((p >> bit) & 1u) << 2) | (((s >> bit) & 1u) << 1) | ((d >> bit) & 1u);
    r |= ((code >> k) & 1u) << bit;
  }
  return r & mask;
}

TEST(RopLoops, EveryCodeOverLongUnalignedRowsFollowsItsTruthTable) {
  // Rows of 67 words (vector bodies of 16 and 32 words, then a tail) at
  // offsets 1 and 2 of rows 71 and 73 words apart; the words between rows
  // must stay as they are. Colour words, and monochrome ones (0/1, mask 1).
  constexpr int kRows = 3, kWidth = 67, kDstStride = 71, kSrcStride = 73;
  uint32_t seed = 2024;
  auto next = [&] {
    seed = seed * 1103515245u + 12345u;
    return seed ^ (seed >> 15);
  };
  for (const uint32_t mask : {0x00FFFFFFu, 1u}) {
    std::vector<uint32_t> dst0(kRows * kDstStride + 1), src(kRows * kSrcStride + 2);
    for (uint32_t& v : dst0) v = next() & mask;
    for (uint32_t& v : src) v = next() & mask;
    const uint32_t pattern = (mask == 1u ? 1u : 0x00A5C30Fu);
    for (int code = 0; code < 256; ++code) {
      const bool usesSource = (((code >> 2) ^ code) & 0x33) != 0;
      std::vector<uint32_t> wide = dst0, base = dst0;
      zv::gdi::RopRows r;
      r.src = usesSource ? src.data() + 2 : nullptr;
      r.srcStride = kSrcStride;
      r.dstStride = kDstStride;
      r.width = kWidth;
      r.rows = kRows;
      r.pattern = pattern;
      r.mask = mask;
      r.dst = wide.data() + 1;
      zv::gdi::RopBlt(static_cast<uint8_t>(code), r);
      r.dst = base.data() + 1;
      zv::gdi::RopBltBaseline(static_cast<uint8_t>(code), r);
      for (size_t i = 0; i < dst0.size(); ++i) {
        const int64_t at = static_cast<int64_t>(i) - 1, row = at / kDstStride, col = at % kDstStride;
        uint32_t want = dst0[i];
        if (at >= 0 && row < kRows && col < kWidth) {
          const uint32_t s = usesSource ? src[static_cast<size_t>(2 + row * kSrcStride + col)] : 0u;
          want = TruthTable(static_cast<uint8_t>(code), pattern, s, dst0[i], mask);
        }
        ASSERT_EQ(want, wide[i]) << "code " << code << " mask " << mask << " word " << i;
        ASSERT_EQ(want, base[i]) << "baseline, code " << code << " mask " << mask << " word " << i;
      }
    }
  }
}

}  // namespace
