// The AVX2 forms of the blending rows of blend.h: eight pixels at a time, the
// arithmetic of the SSE2 form lane for lane (the 256-bit unpacks and packs
// work within each 128-bit half, so the pixels keep their places).
#include "engine/host/blend.h"

#if defined(__x86_64__)
#include <immintrin.h>

namespace zvband::blend::rows {

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

// Every function here is compiled for AVX2 by its own attribute (a lambda
// would not take it), so that neither compiler needs the whole file built
// for it.
#define ZV_AVX2 __attribute__((target("avx2")))

namespace {

ZV_AVX2 inline __m256i Div255(__m256i x) {
  const __m256i c128 = _mm256_set1_epi16(128);
  return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(x, _mm256_srli_epi16(x, 8)), c128), 8);
}

template <bool Own, bool Unit>
ZV_AVX2 inline __m256i Half(__m256i s, __m256i d, __m256i k16) {
  __m256i a = k16;
  if constexpr (Own) {
    a = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(s, 0xFF), 0xFF);
    if constexpr (!Unit) a = Div255(_mm256_mullo_epi16(a, k16));
  }
  const __m256i c255 = _mm256_set1_epi16(255);
  return Div255(_mm256_add_epi16(_mm256_mullo_epi16(s, a), _mm256_mullo_epi16(d, _mm256_sub_epi16(c255, a))));
}

template <bool Own, bool Unit>
ZV_AVX2 int32_t RgbOver8(uint32_t* out, const uint8_t* src, int32_t n, uint32_t k, uint32_t attr) {
  const __m256i zero = _mm256_setzero_si256(), k16 = _mm256_set1_epi16(static_cast<int16_t>(k));
  const __m256i colour = _mm256_set1_epi32(0x00FFFFFF), at = _mm256_set1_epi32(static_cast<int32_t>(attr));
  int32_t c = 0;
  for (; c + 8 <= n; c += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + 4 * static_cast<size_t>(c)));
    const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + c));
    const __m256i lo = Half<Own, Unit>(_mm256_unpacklo_epi8(s, zero), _mm256_unpacklo_epi8(d, zero), k16);
    const __m256i hi = Half<Own, Unit>(_mm256_unpackhi_epi8(s, zero), _mm256_unpackhi_epi8(d, zero), k16);
    const __m256i r = _mm256_or_si256(_mm256_and_si256(_mm256_packus_epi16(lo, hi), colour), at);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c), r);
  }
  return c;
}

}  // namespace

int32_t RgbOverAvx2(uint32_t* out, const uint8_t* src, int32_t n, uint32_t k, uint32_t attr, bool own) {
  int32_t c;
  if (!own) {
    c = RgbOver8<false, false>(out, src, n, k, attr);
  } else if (k == 255) {
    c = RgbOver8<true, true>(out, src, n, k, attr);
  } else {
    c = RgbOver8<true, false>(out, src, n, k, attr);
  }
  return c;
}

#undef ZV_AVX2

}  // namespace zvband::blend::rows

#endif
