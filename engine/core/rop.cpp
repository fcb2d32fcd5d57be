// The 256 raster operations for 32-bit and 8-bit band pixels.
#include "engine/core/rop.h"

#include <array>
#include <cstddef>
#include <utility>

namespace immd {
namespace {

constexpr bool Black(uint32_t v) { return (v & 0xFFFFFF) == 0; }
constexpr bool White(uint32_t v) { return (v & 0xFFFFFF) == 0xFFFFFF; }

// What a code reduces to when one operand is black or white and the result
// keeps D's attribute byte: 0 none, 1 D, 2 NOT D.
struct Exception {
  char operand;  // 'P' or 'S'
  bool white;
  int result;    // 1 D, 2 NOT D
};

// Each listed code loses its other operands once the named one is black or white. For 0x88, S AND
// D, a white S leaves D; for 0x11, NOT S AND NOT D, a black S leaves NOT D.
constexpr Exception ExceptionOf(uint8_t c) {
  switch (c) {
    case 0x05: case 0xF5: return {'P', false, 2};
    case 0x0A: case 0xFA: return {'P', false, 1};
    case 0x50: case 0x5F: return {'P', true, 2};
    case 0xA0: case 0xAF: return {'P', true, 1};
    case 0x11: case 0x15: case 0x1D: case 0xDD: return {'S', false, 2};
    case 0x22: case 0xE2: case 0xEA: case 0xEE: return {'S', false, 1};
    case 0x44: case 0x47: case 0x77: return {'S', true, 2};
    case 0x88: case 0xB8: case 0xBB: return {'S', true, 1};
    default: return {0, false, 0};
  }
}

// These are NOT D and the XOR and XNOR of D with P or S; they keep D's top byte whatever the
// operands hold.
constexpr bool KeepsAttribute(uint8_t c) {
  return c == 0x55 || c == 0x5A || c == 0x66 || c == 0x99 || c == 0xA5;
}

template <uint8_t C>
uint32_t Op32(uint32_t s, uint32_t p, uint32_t d, uint32_t a) {
  if constexpr (C == 0xAA) {
    return d;
  } else if constexpr (KeepsAttribute(C)) {
    return (Rop3(C, s, p, d) & 0xFFFFFF) | (d & 0xFF000000u);
  } else {
    constexpr Exception ex = ExceptionOf(C);
    if constexpr (ex.result != 0) {
      const uint32_t v = ex.operand == 'P' ? p : s;
      // The XOR flips only the 24 colour bits, so D's attribute survives inversion too. With code
      // 0x88 and d = 0x12345678, a white s returns d whole, while s = 0xFF0000 gives colour
      // 0x340000 under a's top byte.
      if (ex.white ? White(v) : Black(v)) return ex.result == 1 ? d : (d ^ 0xFFFFFF);
    }
    return (Rop3(C, s, p, d) & 0xFFFFFF) | (a & 0xFF000000u);
  }
}

template <uint8_t C>
uint8_t Op8(uint8_t s, uint8_t p, uint8_t d) {
  // Rop3 complements all 32 bits, so the cast drops the upper ones: code 0x55 on 0x0F gives
  // 0xFFFFFFF0, stored as 0xF0.
  return static_cast<uint8_t>(Rop3(C, s, p, d));
}

template <std::size_t... I>
constexpr std::array<Rop32, 256> Make32(std::index_sequence<I...>) {
  // The pack expands in index order, which puts the function for code c at entry c.
  return {{&Op32<static_cast<uint8_t>(I)>...}};
}
template <std::size_t... I>
constexpr std::array<Rop8, 256> Make8(std::index_sequence<I...>) {
  return {{&Op8<static_cast<uint8_t>(I)>...}};
}

}  // namespace

extern const std::array<Rop32, 256> ropTable32 = Make32(std::make_index_sequence<256>{});
extern const std::array<Rop8, 256> ropTable8 = Make8(std::make_index_sequence<256>{});

}  // namespace immd
