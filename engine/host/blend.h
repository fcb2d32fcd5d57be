// Blending arithmetic of the band renderer: one value or one band pixel over
// an opaque band (the band keeps no alpha plane), the product of two alphas
// and the alpha-blend tables' colour ranges.
#pragma once

#include <cstdint>

#include "engine/core/band_surface.h"

namespace zvband::blend {

// Product of two alphas: (a x b x 257 + 0x8000) >> 16; 0 exactly when a x b < 128.
constexpr uint32_t Product(uint32_t a, uint32_t b) { return (a * b * 257u + 0x8000u) >> 16; }

// One value s over d at alpha a (band alpha 255): a = 0 keeps d, a = 255 gives s.
// Written as (x + (x >> 8) + 128) >> 8, which equals (x * 257 + 0x8000) >> 16
// for every x up to 255 * 255 and stays within 16 bits, so that loops
// vectorize on 16-bit lanes.
constexpr uint32_t Value(uint32_t s, uint32_t d, uint32_t a) {
  const uint32_t x = s * a + d * (255u - a);
  return (x + (x >> 8) + 128u) >> 8;
}
static_assert(Value(0, 255, 128) == 127 && Value(255, 0, 128) == 128 && Value(0, 255, 1) == 254);

// The colour bytes 0-2 of s over those of d at alpha a; byte 3 becomes the
// attribute byte attr (bits 24-31, zero below), also when a is 0.
// (At a = 0 the formula gives d exactly, so no test is needed and loops vectorize.)
constexpr uint32_t Pixel32(uint32_t s, uint32_t d, uint32_t a, uint32_t attr) {
  return attr | Value(s & 0xFF, d & 0xFF, a) | (Value((s >> 8) & 0xFF, (d >> 8) & 0xFF, a) << 8) |
         (Value((s >> 16) & 0xFF, (d >> 16) & 0xFF, a) << 16);
}

// A table is on when its alpha is not 255.
constexpr bool On(const immd::BlendDesc& t) { return t.value != 255; }
// Colour bytes 0-2 each inside their range.
constexpr bool Inside32(const immd::BlendDesc& t, uint32_t c) {
  for (int i = 0; i < 3; ++i) {
    const uint32_t b = (c >> (8 * i)) & 0xFF;
    if (b < t.low[i] || b > t.high[i]) return false;
  }
  return true;
}
// A grey inside the first range (the only one an 8-bit band keeps).
constexpr bool Inside8(const immd::BlendDesc& t, uint32_t g) { return g >= t.low[0] && g <= t.high[0]; }

}  // namespace zvband::blend
