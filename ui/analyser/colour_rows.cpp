#include "ui/analyser/colour_rows.h"

#include <cstddef>

#include "platform/base/endian.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zv::analyser::rows {

namespace {

constexpr uint32_t kColour = 0xFFFFFF;

inline uint32_t Word(const uint8_t* p) { return le::get32(p, 0); }

// Red, green, blue in the order of a little-endian word of blue, green, red.
inline uint32_t Swapped(uint32_t v) { return (v & 0xFF) << 16 | (v & 0xFF00) | (v >> 16 & 0xFF); }

// The pixel at packed position k of count (its word read four bytes at a
// time where a fourth byte follows it, else a byte at a time).
inline uint32_t PackedPixel(const uint8_t* in, int32_t k, int32_t count, bool bgr) {
  const uint8_t* p = in + 3 * static_cast<size_t>(k);
  if (k + 1 < count) {
    const uint32_t v = Word(p);
    return bgr ? v & kColour : Swapped(v);
  }
  const int lo = bgr ? 0 : 2, hi = bgr ? 2 : 0;
  return uint32_t{p[lo]} | uint32_t{p[1]} << 8 | uint32_t{p[hi]} << 16;
}

inline uint32_t StepPixel(const uint8_t* row, uint32_t x, int32_t k, uint32_t dx) {
  const int32_t i = static_cast<int32_t>(x + static_cast<uint32_t>(k) * dx) >> 16;
  return Word(row + 4 * static_cast<ptrdiff_t>(i)) & kColour;
}

#if defined(__SSE2__)
constexpr ptrdiff_t kSourceAhead = 2048;

inline void Fetch(const void* p, ptrdiff_t ahead) {
  // A hint only: an address past the data is never read.
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + static_cast<uintptr_t>(ahead)),
               _MM_HINT_T0);
}

// Pixels 0 .. count-1 of a row: `four(k)` makes pixels k .. k+3 (called
// while k + 4 <= limit, k a multiple of 4), `one(k)` pixel k.
template <class Four, class One>
void Run(uint32_t* out, int32_t count, int32_t limit, const Four& four, const One& one) {
  int32_t k = 0;
  for (; k + 4 <= limit; k += 4) _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), four(k));
  for (; k < count; ++k) out[k] = one(k);
}

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

inline __m128i Copies(__m128i attr, __m128i v) { return _mm_or_si128(attr, _mm_and_si128(v, _mm_set1_epi32(kColour))); }
#endif

}  // namespace

namespace scalar {

void CopyWords(uint32_t* out, const uint8_t* in, int32_t count, uint32_t attr) {
  for (int32_t k = 0; k < count; ++k) out[k] = attr | (Word(in + 4 * static_cast<size_t>(k)) & kColour);
}

void CopyPacked(uint32_t* out, const uint8_t* in, int32_t count, bool bgr, uint32_t attr) {
  for (int32_t k = 0; k < count; ++k) out[k] = attr | PackedPixel(in, k, count, bgr);
}

void StepWords(uint32_t* out, const uint8_t* row, int32_t count, uint32_t x, uint32_t dx, uint32_t attr) {
  for (int32_t k = 0; k < count; ++k) out[k] = attr | StepPixel(row, x, k, dx);
}

}  // namespace scalar

#if defined(__SSE2__)

void CopyWords(uint32_t* out, const uint8_t* in, int32_t count, uint32_t attr) {
  const __m128i a = _mm_set1_epi32(static_cast<int32_t>(attr));
  Run(
      out, count, count,
      [&](int32_t k) {
        const uint8_t* p = in + 4 * static_cast<size_t>(k);
        if ((k & 15) == 0) Fetch(p, kSourceAhead);
        return Copies(a, Load(p));
      },
      [&](int32_t k) { return attr | (Word(in + 4 * static_cast<size_t>(k)) & kColour); });
}

void CopyPacked(uint32_t* out, const uint8_t* in, int32_t count, bool bgr, uint32_t attr) {
  const __m128i low = _mm_set1_epi32(0xFF), mid = _mm_set1_epi32(0xFF00);
  const __m128i a = _mm_set1_epi32(static_cast<int32_t>(attr));
  // Four pixels from 16 bytes (12 used): the words at bytes 0, 3, 6 and 9
  // gathered by byte shifts, so 16 bytes must be readable: k + 6 <= count.
  const auto four = [&](int32_t k) {
    const uint8_t* q = in + 3 * static_cast<size_t>(k);
    if ((k & 15) == 0) Fetch(q, kSourceAhead);
    const __m128i v = Load(q);
    const __m128i p01 = _mm_unpacklo_epi32(v, _mm_srli_si128(v, 3));
    const __m128i p23 = _mm_unpacklo_epi32(_mm_srli_si128(v, 6), _mm_srli_si128(v, 9));
    __m128i p = _mm_and_si128(_mm_unpacklo_epi64(p01, p23), _mm_set1_epi32(kColour));
    if (!bgr)
      p = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(_mm_and_si128(p, low), 16), _mm_and_si128(p, mid)),
                       _mm_srli_epi32(p, 16));
    return _mm_or_si128(a, p);
  };
  Run(out, count, count - 2, four, [&](int32_t k) { return attr | PackedPixel(in, k, count, bgr); });
}

void StepWords(uint32_t* out, const uint8_t* row, int32_t count, uint32_t x, uint32_t dx, uint32_t attr) {
  const __m128i a = _mm_set1_epi32(static_cast<int32_t>(attr));
  const auto one = [&](int32_t k) { return attr | StepPixel(row, x, k, dx); };
  if (dx == 0x20000) {
    // Every other word (a halving): pixels k .. k+3 from words 2k .. 2k+7,
    // the last of which must lie in the walk: k + 5 <= count.
    const uint8_t* first = row + 4 * static_cast<ptrdiff_t>(static_cast<int32_t>(x) >> 16);
    const auto two = [&](int32_t k) {
      const uint8_t* p = first + 8 * static_cast<size_t>(k);
      if ((k & 7) == 0) Fetch(p, kSourceAhead);
      const __m128 lo = _mm_castsi128_ps(Load(p)), hi = _mm_castsi128_ps(Load(p + 16));
      return Copies(a, _mm_castps_si128(_mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0))));
    };
    Run(out, count, count - 1, two, one);
    return;
  }
  // Each of the four positions from the step's own start, so the loads do
  // not wait on one another.
  const auto four = [&](int32_t k) {
    const uint32_t p = x + static_cast<uint32_t>(k) * dx;
    const auto at = [&](uint32_t q) {
      return static_cast<int32_t>(Word(row + 4 * static_cast<ptrdiff_t>(static_cast<int32_t>(q) >> 16)));
    };
    if ((k & 7) == 0) Fetch(row + 4 * static_cast<ptrdiff_t>(static_cast<int32_t>(p) >> 16), kSourceAhead);
    return Copies(a, _mm_set_epi32(at(p + 3 * dx), at(p + 2 * dx), at(p + dx), at(p)));
  };
  Run(out, count, count, four, one);
}

#else

void CopyWords(uint32_t* out, const uint8_t* in, int32_t count, uint32_t attr) {
  scalar::CopyWords(out, in, count, attr);
}
void CopyPacked(uint32_t* out, const uint8_t* in, int32_t count, bool bgr, uint32_t attr) {
  scalar::CopyPacked(out, in, count, bgr, attr);
}
void StepWords(uint32_t* out, const uint8_t* row, int32_t count, uint32_t x, uint32_t dx, uint32_t attr) {
  scalar::StepWords(out, row, count, x, dx, attr);
}

#endif

}  // namespace zv::analyser::rows
