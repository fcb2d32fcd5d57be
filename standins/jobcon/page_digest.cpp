#include "standins/jobcon/page_digest.h"

#include <array>
#include <bit>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zv::jobcon {

namespace {

constexpr size_t kStep = 16;

constexpr uint64_t PrimePower(size_t k) {
  uint64_t p = 1;
  for (size_t i = 0; i < k; ++i) p *= kDigestPrime;
  return p;
}
constexpr uint64_t kPrimeStep = PrimePower(kStep);
constexpr uint64_t kPrime256 = PrimePower(256);

// One step is d' = (d ^ b) * prime. The exclusive or changes only the low
// byte l of d: d ^ b = d + ((l ^ b) - l), so d' = (d + e(l)) * prime, and the
// low byte of d' depends on l (and b) alone. Sixteen steps of one byte b
// from d are therefore d * prime^16 + add(l), where add depends on l only:
// add(l) is the sixteen steps from d = l less l * prime^16.
// The same holds for 256 steps: add256(l), made from sixteen of sixteen.
struct RunSteps {
  uint64_t add[256];
  uint64_t add256[256];
  bool known[256] = {};
  bool known256[256] = {};
  uint8_t b = 0;
  // Sixteen steps from d.
  uint64_t Sixteen(uint64_t d) {
    const uint8_t l = static_cast<uint8_t>(d);
    if (!known[l]) {
      uint64_t x = l;
      for (size_t k = 0; k < kStep; ++k) x = (x ^ b) * kDigestPrime;
      add[l] = x - uint64_t(l) * kPrimeStep;
      known[l] = true;
    }
    return d * kPrimeStep + add[l];
  }
  // 256 steps from d.
  uint64_t Steps256(uint64_t d) {
    const uint8_t l = static_cast<uint8_t>(d);
    if (!known256[l]) {
      uint64_t x = l;
      for (size_t k = 0; k < 256 / kStep; ++k) x = Sixteen(x);
      add256[l] = x - uint64_t(l) * kPrime256;
      known256[l] = true;
    }
    return d * kPrime256 + add256[l];
  }
};

// prime^k for k = 0-32.
struct PrimePowers {
  uint64_t at[2 * kStep + 1];
  constexpr PrimePowers() : at{} {
    for (size_t k = 0; k <= 2 * kStep; ++k) at[k] = PrimePower(k);
  }
};
constexpr PrimePowers kPowers{};

// Bit k set where p[k] is not 0, of sixteen bytes.
unsigned NonZero16(const uint8_t* p) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_setzero_si128()))) ^ 0xFFFFu;
#else
  unsigned m = 0;
  for (size_t k = 0; k < kStep; ++k) m |= unsigned(p[k] != 0) << k;
  return m;
#endif
}

// The bits set of sixteen, in line (std::popcount is a library call where
// the build may not assume the processor's instruction).
unsigned Ones16(unsigned x) {
  x = x - ((x >> 1) & 0x5555u);
  x = (x & 0x3333u) + ((x >> 2) & 0x3333u);
  x = (x + (x >> 4)) & 0x0F0Fu;
  return (x + (x >> 8)) & 0x1Fu;
}

bool SameSixteen(const uint8_t* p) {
  uint64_t a, b;
  std::memcpy(&a, p, 8);
  std::memcpy(&b, p + 8, 8);
  return a == b && a == 0x0101010101010101ull * p[0];
}

enum class Kind { Run, Other };

// Whether sixteen bytes are one byte's run, and (when not) the bit of each
// byte that is not zero: a block of bytes none of them zero (most of a
// band's codes) is told with two compares of the sixteen at once.
Kind Classify16(const uint8_t* p, unsigned* nonZero) {
#if defined(__SSE2__)
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Each byte against the next: all fifteen pairs alike is a run.
  const unsigned next = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, _mm_srli_si128(x, 1))));
  if ((next & 0x7FFFu) == 0x7FFFu) return Kind::Run;
#else
  if (SameSixteen(p)) return Kind::Run;
#endif
  *nonZero = NonZero16(p);
  return Kind::Other;
}

// The end of a run of b from `from` on, at a step of sixteen: the first
// place from which sixteen bytes are not all b (or fewer than sixteen are
// left), sixty-four bytes a test while they are.
size_t RunEnd(const uint8_t* p, size_t from, size_t n, uint8_t b) {
  size_t end = from;
#if defined(__SSE2__)
  const __m128i v = _mm_set1_epi8(char(b));
  auto same = [&](size_t at) {
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at)), v);
  };
  while (end + 4 * kStep <= n &&
         _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(same(end), same(end + kStep)),
                                         _mm_and_si128(same(end + 2 * kStep), same(end + 3 * kStep)))) == 0xFFFF)
    end += 4 * kStep;
#endif
  while (end + kStep <= n && p[end] == b && SameSixteen(p + end)) end += kStep;
  return end;
}

}  // namespace

uint64_t PageDigest(std::span<const uint8_t> bytes, uint64_t basis) {
  const uint8_t* p = bytes.data();
  const size_t n = bytes.size();
  uint64_t d = basis;
  // The steps of each byte value met in a run, made as they are needed.
  std::array<std::unique_ptr<RunSteps>, 256> runs;
  // The multiplications owed: the digest so far is d x prime^owed. A zero
  // byte's step is a multiplication by prime, and a byte b after the zero
  // bytes is d x prime^owed ^ b: one multiplication a byte that is not zero
  // (its own by prime joins the zero bytes' after it), where the steps one
  // at a time take one a byte.
  size_t owed = 0;
  size_t i = 0;
  while (i + kStep <= n) {
    unsigned nonZero = 0;
    if (Classify16(p + i, &nonZero) != Kind::Run) {
      if (nonZero == 0xFFFFu || Ones16(nonZero) > 8) {
        // Mostly bytes that are not zero: one at a time.
        d *= kPowers.at[owed];
        owed = 0;
        for (const size_t end = i + kStep; i < end; ++i) d = (d ^ p[i]) * kDigestPrime;
        continue;
      }
      // owed < 16 here, so a byte's power (owed and its place) is at most 31.
      size_t last = 0;
      for (unsigned m = nonZero; m; m &= m - 1) {
        const size_t k = size_t(std::countr_zero(m));
        d = d * kPowers.at[owed + k - last] ^ p[i + k];
        owed = 1;
        last = k + 1;
      }
      owed += kStep - last;
      if (owed >= kStep) d *= kPowers.at[owed], owed = 0;
      i += kStep;
      continue;
    }
    d *= kPowers.at[owed];
    owed = 0;
    const uint8_t b = p[i];
    if (!runs[b]) {
      runs[b] = std::make_unique<RunSteps>();
      runs[b]->b = b;
    }
    RunSteps& r = *runs[b];
    // The run's end (at a step), then 256 bytes a step and sixteen.
    size_t end = RunEnd(p, i + kStep, n, b);
    for (; end - i >= 256; i += 256) d = r.Steps256(d);
    for (; i < end; i += kStep) d = r.Sixteen(d);
  }
  d *= kPowers.at[owed];
  for (; i < n; ++i) d = (d ^ p[i]) * kDigestPrime;
  return d;
}

}  // namespace zv::jobcon
