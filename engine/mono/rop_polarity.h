// Raster-operation codes in ink polarity (bit 1 = black) and back: bit i of
// the result is NOT bit 7 - i of the code. The conversion is its own inverse.
#pragma once

#include <cstdint>

namespace zvmono {

inline constexpr uint8_t kRopPolarityNibble[16] = {15, 7, 11, 3, 13, 5, 9, 1, 14, 6, 10, 2, 12, 4, 8, 0};

constexpr uint8_t convertRop(uint8_t c) {
  return static_cast<uint8_t>(kRopPolarityNibble[c & 15] * 16 + kRopPolarityNibble[c >> 4]);
}

// One grey byte from R, G, B.
inline uint8_t greyOf(uint8_t r, uint8_t g, uint8_t b) {
  if (r == g && g == b) return r;
  double v = (0.59 * g + 0.3 * r) + 0.11 * b;
  return static_cast<uint8_t>(static_cast<int32_t>(v));
}

}  // namespace zvmono
