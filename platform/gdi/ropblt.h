// The raster-operation loops of BitBlt: a ternary raster operation applied to
// rows of pixel words (a COLORREF, or 0/1 on a monochrome surface) with the
// pattern a single word (a solid brush).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::gdi {

struct RopRows {
  uint32_t* dst = nullptr;        // the first word of the first row
  ptrdiff_t dstStride = 0;        // words from one row to the next
  const uint32_t* src = nullptr;  // null when the operation reads no source
  ptrdiff_t srcStride = 0;
  int64_t width = 0;              // words a row
  int64_t rows = 0;
  uint32_t pattern = 0;           // the pattern word
  uint32_t mask = 0;              // the bits a word keeps (0x00FFFFFF, or 1 on monochrome)
};

// Every destination word becomes code(P, S, D) & mask, code being the index
// byte of the raster operation (bit 4P+2S+D of it is the result for those
// three bits). Source and destination rows must not overlap.
void RopBlt(uint8_t code, const RopRows& r);

// The same through loops of the baseline instruction set only; RopBlt takes
// wider vector loops where the processor has them (tests compare the two).
void RopBltBaseline(uint8_t code, const RopRows& r);

}  // namespace zv::gdi
