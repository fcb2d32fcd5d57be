// The pixels of a stretch: which source pixels fall to a destination pixel.
#pragma once

#include <cstdint>

namespace zv::gdi {

struct StretchSpan {
  int64_t begin = 0, end = 0;  // source pixels [begin, end)
};

// Destination pixel i of dn taking source pixels s0 .. s0 + sn - 1. With
// `box` (every stretch mode but COLORONCOLOR) a reduction (sn > dn) gives
// the source pixels floor(i sn / dn) to floor((i + 1) sn / dn) - 1; otherwise
// the one pixel under the destination pixel's centre, floor((2 i + 1) sn /
// (2 dn)), which drops source pixels when reducing and repeats them when
// enlarging.
StretchSpan StretchSpanOf(int64_t i, int64_t dn, int64_t s0, int64_t sn, bool box);

}  // namespace zv::gdi
