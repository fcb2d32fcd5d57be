// The forward transform and quantisation of a strip of 4 x 4 blocks (four
// rows of a plane, block beside block), eight blocks at a time: each value of
// a block is one lane of a vector of eight, so the butterflies, the rounding
// shifts and the clamping are whole-vector operations (SSE2 on x86, which
// every x86-64 and the 32-bit build have; plain code elsewhere).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zvcodec {

// The strip layout: blocks in groups of eight, a group 128 values (sixteen
// positions of eight lanes). Value `at` (row r, column c: r * 4 + c; or
// coefficient k) of block j is at StripIndex(j, at).
constexpr int kStripLanes = 8;
constexpr size_t kStripGroup = 16 * kStripLanes;
constexpr size_t StripIndex(int j, int at) {
  return size_t(j / kStripLanes) * kStripGroup + size_t(at) * kStripLanes + size_t(j % kStripLanes);
}
// Values a strip of `blocks` blocks holds (whole groups).
constexpr size_t StripSize(int blocks) {
  return size_t((blocks + kStripLanes - 1) / kStripLanes) * kStripGroup;
}

// The coefficients of blocks 0 .. blocks - 1 of `in` (values 0..1023, so
// that every sum and rounding stays within 16 bits) into `out` in the strip
// layout, coefficient k in the methods' order (ForwardBlock's) and quantised
// as (y + 2^(s_k - 1)) >> s_k (s_k >= 1); coefficients 1..15 clamped to
// -128..127, coefficient 0 not. count[j]: one past the last non-zero
// coefficient among 1..15 (1 when they are all 0). Whole groups are
// transformed: lanes past `blocks` get the coefficients of whatever they
// hold, and their counts are not written.
void QuantiseStrip(const int16_t* in, int blocks, const int (&shift)[16], int16_t* out, uint8_t* count);

}  // namespace zvcodec
