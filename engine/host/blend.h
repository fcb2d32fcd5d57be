// Blending arithmetic of the band renderer: one value or one band pixel over
// an opaque band (the band keeps no alpha plane), the product of two alphas
// and the alpha-blend tables' colour ranges.
#pragma once

#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Colour words src[0 .. n-1] (colour bytes 0-2) over band pixels out[0 .. n-1]
// at alpha Product(byte 3 of the word, k) (Own) or at alpha k, each result's
// byte 3 the attribute byte attr: Pixel32 for every pixel. Where the machine
// has SSE2 (always on x86-64) four pixels go at a time on 16-bit lanes, eight
// with AVX2 where the processor has it (asked once), with the same arithmetic
// (every intermediate stays below 2^16, see Value; Product(a, 255) is a). The
// pixels from the returned count on are left to the caller.
namespace rows {

#if defined(__SSE2__)
// V: the vector operations of one width (Sse2 below, Avx2 in blend.cpp).
template <class V, bool Own, bool Unit>
inline int32_t RgbOver(uint32_t* out, const uint8_t* src, int32_t n, uint32_t k, uint32_t attr) {
  using R = typename V::Reg;
  const R zero = V::Zero(), k16 = V::Set16(static_cast<int16_t>(k)), c255 = V::Set16(255), c128 = V::Set16(128);
  const R colour = V::Set32(0x00FFFFFF), at = V::Set32(static_cast<int32_t>(attr));
  auto div255 = [&](R x) { return V::Srl16(V::Add16(V::Add16(x, V::Srl16(x, 8)), c128), 8); };
  auto half = [&](R s, R d) {
    R a = k16;
    if constexpr (Own) {
      a = V::Alpha16(s);
      if constexpr (!Unit) a = div255(V::Mul16(a, k16));
    }
    return div255(V::Add16(V::Mul16(s, a), V::Mul16(d, V::Sub16(c255, a))));
  };
  int32_t c = 0;
  for (; c + V::kPixels <= n; c += V::kPixels) {
    const R s = V::Load(src + 4 * static_cast<size_t>(c));
    const R d = V::Load(out + c);
    const R lo = half(V::Low8(s, zero), V::Low8(d, zero));
    const R hi = half(V::High8(s, zero), V::High8(d, zero));
    V::Store(out + c, V::Or(V::And(V::Pack(lo, hi), colour), at));
  }
  return c;
}

struct Sse2 {
  using Reg = __m128i;
  static constexpr int32_t kPixels = 4;
  static Reg Zero() { return _mm_setzero_si128(); }
  static Reg Set16(int16_t v) { return _mm_set1_epi16(v); }
  static Reg Set32(int32_t v) { return _mm_set1_epi32(v); }
  static Reg Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  static void Store(void* p, Reg v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  static Reg Low8(Reg a, Reg b) { return _mm_unpacklo_epi8(a, b); }
  static Reg High8(Reg a, Reg b) { return _mm_unpackhi_epi8(a, b); }
  static Reg Pack(Reg a, Reg b) { return _mm_packus_epi16(a, b); }
  static Reg Add16(Reg a, Reg b) { return _mm_add_epi16(a, b); }
  static Reg Sub16(Reg a, Reg b) { return _mm_sub_epi16(a, b); }
  static Reg Mul16(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
  static Reg Srl16(Reg a, int n) { return _mm_srli_epi16(a, n); }
  static Reg And(Reg a, Reg b) { return _mm_and_si128(a, b); }
  static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
  // Lane 3 of each pixel's four lanes in all four.
  static Reg Alpha16(Reg s) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(s, 0xFF), 0xFF); }
};
#endif

#if defined(__x86_64__)
// The AVX2 forms (blend.cpp), and whether the processor runs them.
bool HasAvx2();
int32_t RgbOverAvx2(uint32_t* out, const uint8_t* src, int32_t n, uint32_t k, uint32_t attr, bool own);
#endif

}  // namespace rows

template <bool Own>
inline int32_t RgbRowOver(uint32_t* out, const uint8_t* src, int32_t n, uint32_t k, uint32_t attr) {
#if defined(__x86_64__)
  if (n >= 8 && rows::HasAvx2()) return rows::RgbOverAvx2(out, src, n, k, attr, Own);
#endif
#if defined(__SSE2__)
  if (Own && k == 255) return rows::RgbOver<rows::Sse2, Own, true>(out, src, n, k, attr);
  return rows::RgbOver<rows::Sse2, Own, false>(out, src, n, k, attr);
#else
  (void)out, (void)src, (void)n, (void)k, (void)attr;
  return 0;
#endif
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
