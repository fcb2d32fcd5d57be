// Taking 24-bit pixels apart into channels, with byte shuffles (SSSE3)
// chosen at run time.
#include "render/imagecodec/pixelsplit.h"

#include <bit>
#include <cstring>

#include "render/imagecodec/internal.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZV_PIXELSPLIT_SSSE3 1
#endif

namespace zvcodec {

namespace {

// A pixel at a time, the ends of both paths.
inline size_t GreyTail(const uint8_t* px, size_t i, size_t hi, uint8_t* c0) {
  for (; i < hi; ++i) {
    const uint8_t v = px[3 * i];
    if (px[3 * i + 1] != v || px[3 * i + 2] != v) break;
    c0[i] = v;
  }
  return i;
}
inline unsigned ColourTail(const uint8_t* px, size_t i, size_t hi, uint8_t* c0, uint8_t* c1, uint8_t* c2) {
  unsigned p1 = 0, p2 = 0;
  for (; i < hi; ++i) {
    const uint8_t v = px[3 * i], v1 = px[3 * i + 1], v2 = px[3 * i + 2];
    c0[i] = v;
    c1[i] = v1;
    c2[i] = v2;
    p1 |= unsigned(v1 ^ v);
    p2 |= unsigned(v2 ^ v);
  }
  return (p1 ? 1u : 0u) | (p2 ? 2u : 0u);
}

}  // namespace

size_t TakeGreyPixelsPlain(const uint8_t* px, size_t lo, size_t hi, uint8_t* c0) {
  size_t i = lo;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= hi; i += 8) {
      const uint64_t x0 = scan::Load8(px + 3 * i), x1 = scan::Load8(px + 3 * i + 8), x2 = scan::Load8(px + 3 * i + 16);
      // Grey: each byte of a pixel equal to the next one of it (bytes 0-1,
      // 1-2, 3-4, 4-5, ... of the 24; two pairs cross the words).
      const uint64_t d = ((x0 ^ (x0 >> 8)) & 0x00FF00FFFF00FFFFull) | ((x1 ^ (x1 >> 8)) & 0x0000FFFF00FFFF00ull) |
                         ((x2 ^ (x2 >> 8)) & 0x00FFFF00FFFF00FFull) | ((x0 >> 56) ^ (x1 & 0xFF)) |
                         ((x1 >> 56) ^ (x2 & 0xFF));
      if (d) break;
      const uint64_t v = (x0 & 0xFF) | ((x0 >> 24) & 0xFF) << 8 | ((x0 >> 48) & 0xFF) << 16 | ((x1 >> 8) & 0xFF) << 24 |
                         ((x1 >> 32) & 0xFF) << 32 | (x1 >> 56) << 40 | ((x2 >> 16) & 0xFF) << 48 |
                         ((x2 >> 40) & 0xFF) << 56;
      std::memcpy(c0 + i, &v, 8);
    }
  }
  return GreyTail(px, i, hi, c0);
}

unsigned TakeColourPixelsPlain(const uint8_t* px, size_t from, size_t hi, uint8_t* c0, uint8_t* c1, uint8_t* c2) {
  return ColourTail(px, from, hi, c0, c1, c2);
}

#if defined(ZV_PIXELSPLIT_SSSE3)
namespace {

// The shuffle that takes channel c of sixteen pixels out of the 16-byte
// piece `piece` (0-2) of their 48 bytes: lane k takes byte 3k + c where it
// lies in that piece, else 0 (a set top bit).
struct ShuffleMasks {
  alignas(16) int8_t at[3][3][16];  // [channel][piece][lane]
  constexpr ShuffleMasks() : at{} {
    for (int c = 0; c < 3; ++c)
      for (int piece = 0; piece < 3; ++piece)
        for (int k = 0; k < 16; ++k) {
          const int b = 3 * k + c - 16 * piece;
          at[c][piece][k] = b >= 0 && b < 16 ? int8_t(b) : int8_t(-128);
        }
  }
};
constexpr ShuffleMasks kMasks{};

[[gnu::target("ssse3")]] inline __m128i Mask(int c, int piece) {
  return _mm_load_si128(reinterpret_cast<const __m128i*>(kMasks.at[c][piece]));
}
// Channel c of the pixels whose bytes are x0, x1 and x2 (x2 0 for eight).
[[gnu::target("ssse3")]] inline __m128i Channel(__m128i x0, __m128i x1, __m128i x2, int c) {
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(x0, Mask(c, 0)), _mm_shuffle_epi8(x1, Mask(c, 1))),
                      _mm_shuffle_epi8(x2, Mask(c, 2)));
}
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

// The bytes of sixteen pixels, or of eight (their last eight bytes in the
// second piece's low half, the third piece 0: the upper eight lanes of
// every channel are 0).
struct Pieces {
  __m128i x0, x1, x2;
};
inline Pieces LoadPixels(const uint8_t* p, bool sixteen) {
  return sixteen ? Pieces{Load16(p), Load16(p + 16), Load16(p + 32)}
                 : Pieces{Load16(p), Load8(p + 16), _mm_setzero_si128()};
}
[[gnu::target("ssse3")]] inline __m128i Channel(const Pieces& x, int c) { return Channel(x.x0, x.x1, x.x2, c); }
inline void Store(uint8_t* p, __m128i v, bool sixteen) { sixteen ? Store16(p, v) : Store8(p, v); }

// Steps of sixteen pixels or of eight from i while they fit below hi; the
// grey steps stop (false) at a step that is not all grey, i at its start.
template <bool Sixteen>
[[gnu::target("ssse3")]] inline bool GreySteps(const uint8_t* px, size_t& i, size_t hi, uint8_t* c0) {
  constexpr size_t kStep = Sixteen ? 16 : 8;
  constexpr int kLanes = Sixteen ? 0xFFFF : 0xFF;
  for (; i + kStep <= hi; i += kStep) {
    const Pieces x = LoadPixels(px + 3 * i, Sixteen);
    const __m128i v0 = Channel(x, 0);
    const __m128i same = _mm_and_si128(_mm_cmpeq_epi8(v0, Channel(x, 1)), _mm_cmpeq_epi8(v0, Channel(x, 2)));
    if ((_mm_movemask_epi8(same) & kLanes) != kLanes) return false;
    Store(c0 + i, v0, Sixteen);
  }
  return true;
}
template <bool Sixteen>
[[gnu::target("ssse3")]] inline void ColourSteps(const uint8_t* px, size_t& i, size_t hi, uint8_t* const c[3],
                                                 __m128i& d1, __m128i& d2) {
  constexpr size_t kStep = Sixteen ? 16 : 8;
  for (; i + kStep <= hi; i += kStep) {
    const Pieces x = LoadPixels(px + 3 * i, Sixteen);
    const __m128i v0 = Channel(x, 0), v1 = Channel(x, 1), v2 = Channel(x, 2);
    Store(c[0] + i, v0, Sixteen);
    Store(c[1] + i, v1, Sixteen);
    Store(c[2] + i, v2, Sixteen);
    d1 = _mm_or_si128(d1, _mm_xor_si128(v1, v0));
    d2 = _mm_or_si128(d2, _mm_xor_si128(v2, v0));
  }
}

[[gnu::target("ssse3")]] size_t TakeGreyPixelsSsse3(const uint8_t* px, size_t lo, size_t hi, uint8_t* c0) {
  size_t i = lo;
  if (GreySteps<true>(px, i, hi, c0)) GreySteps<false>(px, i, hi, c0);
  return GreyTail(px, i, hi, c0);
}

[[gnu::target("ssse3")]] unsigned TakeColourPixelsSsse3(const uint8_t* px, size_t from, size_t hi, uint8_t* c0,
                                                        uint8_t* c1, uint8_t* c2) {
  size_t i = from;
  uint8_t* const c[3] = {c0, c1, c2};
  __m128i d1 = _mm_setzero_si128(), d2 = _mm_setzero_si128();
  ColourSteps<true>(px, i, hi, c, d1, d2);
  ColourSteps<false>(px, i, hi, c, d1, d2);
  const __m128i zero = _mm_setzero_si128();
  const unsigned vector = (_mm_movemask_epi8(_mm_cmpeq_epi8(d1, zero)) != 0xFFFF ? 1u : 0u) |
                          (_mm_movemask_epi8(_mm_cmpeq_epi8(d2, zero)) != 0xFFFF ? 2u : 0u);
  return vector | ColourTail(px, i, hi, c0, c1, c2);
}

bool HasSsse3() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3");
}

}  // namespace

GreySplit TakeGreyPixelsShuffled() { return HasSsse3() ? &TakeGreyPixelsSsse3 : nullptr; }
ColourSplit TakeColourPixelsShuffled() { return HasSsse3() ? &TakeColourPixelsSsse3 : nullptr; }

size_t TakeGreyPixels(const uint8_t* px, size_t lo, size_t hi, uint8_t* c0) {
  static const GreySplit split = HasSsse3() ? &TakeGreyPixelsSsse3 : &TakeGreyPixelsPlain;
  return split(px, lo, hi, c0);
}
unsigned TakeColourPixels(const uint8_t* px, size_t from, size_t hi, uint8_t* c0, uint8_t* c1, uint8_t* c2) {
  static const ColourSplit split = HasSsse3() ? &TakeColourPixelsSsse3 : &TakeColourPixelsPlain;
  return split(px, from, hi, c0, c1, c2);
}
#else
GreySplit TakeGreyPixelsShuffled() { return nullptr; }
ColourSplit TakeColourPixelsShuffled() { return nullptr; }

size_t TakeGreyPixels(const uint8_t* px, size_t lo, size_t hi, uint8_t* c0) {
  return TakeGreyPixelsPlain(px, lo, hi, c0);
}
unsigned TakeColourPixels(const uint8_t* px, size_t from, size_t hi, uint8_t* c0, uint8_t* c1, uint8_t* c2) {
  return TakeColourPixelsPlain(px, from, hi, c0, c1, c2);
}
#endif

}  // namespace zvcodec
