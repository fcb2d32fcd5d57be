// The compare of long spans, with AVX2 chosen at run time.
#include "render/imagecodec/spanscan.h"

#include <bit>

#include "render/imagecodec/internal.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZV_SPANSCAN_AVX2 1
#endif

namespace zvcodec {

size_t LongMatchEndNarrow(const uint8_t* a, const uint8_t* b, size_t n) { return MatchEnd(a, b, 0, n); }

#if defined(ZV_SPANSCAN_AVX2)
namespace {

[[gnu::target("avx2")]] inline __m256i Equal32(const uint8_t* a, const uint8_t* b) {
  return _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                           _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b)));
}

[[gnu::target("avx2")]] size_t LongMatchEndAvx2(const uint8_t* a, const uint8_t* b, size_t n) {
  size_t i = 0;
  // A hundred and twenty-eight bytes a test while they are equal.
  for (; i + 128 <= n; i += 128) {
    const __m256i all = _mm256_and_si256(_mm256_and_si256(Equal32(a + i, b + i), Equal32(a + i + 32, b + i + 32)),
                                         _mm256_and_si256(Equal32(a + i + 64, b + i + 64), Equal32(a + i + 96, b + i + 96)));
    if (unsigned(_mm256_movemask_epi8(all)) != 0xFFFFFFFFu) break;
  }
  for (; i + 32 <= n; i += 32)
    if (const unsigned m = ~unsigned(_mm256_movemask_epi8(Equal32(a + i, b + i))))
      return i + size_t(std::countr_zero(m));
  return MatchEnd(a, b, i, n);
}

SpanScan Chosen() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? &LongMatchEndAvx2 : &LongMatchEndNarrow;
}

}  // namespace

SpanScan LongMatchEndWide() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? &LongMatchEndAvx2 : nullptr;
}

size_t LongMatchEnd(const uint8_t* a, const uint8_t* b, size_t n) {
  static const SpanScan scan = Chosen();
  return scan(a, b, n);
}
#else
SpanScan LongMatchEndWide() { return nullptr; }

size_t LongMatchEnd(const uint8_t* a, const uint8_t* b, size_t n) { return MatchEnd(a, b, 0, n); }
#endif

}  // namespace zvcodec
