// Ternary raster operations on 32-bit band pixels (with the object-attribute
// byte) and on 8-bit band pixels.
#pragma once

#include <array>
#include <cstdint>

#include "engine/core/band_surface.h"

namespace immd {

// The standard ROP3 function of code c on every bit.
constexpr uint32_t Rop3(uint8_t c, uint32_t s, uint32_t p, uint32_t d) {
  uint32_t r = 0;
  for (int i = 0; i < 8; ++i) {
    if (!((c >> i) & 1)) continue;
    const uint32_t pm = (i & 4) ? p : ~p;
    const uint32_t sm = (i & 2) ? s : ~s;
    const uint32_t dm = (i & 1) ? d : ~d;
    r |= pm & sm & dm;
  }
  return r;
}

// ropTable32 and ropTable8: entry c is the operation of code c. The entries
// are distinct functions, so painters may recognise an operation by its
// pointer.
extern const std::array<Rop32, 256> ropTable32;
extern const std::array<Rop8, 256> ropTable8;

}  // namespace immd
