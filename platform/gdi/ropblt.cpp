#include "platform/gdi/ropblt.h"

#if defined(__x86_64__) || defined(__i386__)
#define ZV_ROP_AVX2 1
#endif

namespace zv::gdi {
namespace {

// Row by row, a word per pixel: the loops of the common operations compile to
// vector code, unrolled so that the loop's own instructions do not bound it
// (they would on a cache-resident surface).
template <class Op>
[[gnu::always_inline]] inline void Rows(const RopRows& r, Op op) {
  const uint32_t mask = r.mask;
  const int64_t w = r.width;
  for (int64_t j = 0; j < r.rows; ++j) {
    uint32_t* __restrict d = r.dst + j * r.dstStride;
    if (r.src) {
      const uint32_t* __restrict s = r.src + j * r.srcStride;
#pragma GCC unroll 4
      for (int64_t i = 0; i < w; ++i) d[i] = op(s[i], d[i]) & mask;
    } else {
#pragma GCC unroll 4
      for (int64_t i = 0; i < w; ++i) d[i] = op(0u, d[i]) & mask;
    }
  }
}

// The dispatch by operation, compiled into each instruction set's function
// (Isa only makes the copies distinct, so that each is vectorised for the
// function it is inlined into).
template <int Isa>
[[gnu::always_inline]] inline void Dispatch(uint8_t code, const RopRows& r) {
  const uint32_t p = r.pattern;
  // The common operations directly; any other through its truth table.
  switch (code) {
    case 0xCC: Rows(r, [](uint32_t s, uint32_t) { return s; }); break;
    case 0x88: Rows(r, [](uint32_t s, uint32_t d) { return s & d; }); break;
    case 0xEE: Rows(r, [](uint32_t s, uint32_t d) { return s | d; }); break;
    case 0x66: Rows(r, [](uint32_t s, uint32_t d) { return s ^ d; }); break;
    case 0x55: Rows(r, [](uint32_t, uint32_t d) { return ~d; }); break;
    // The other named operations and the two of masked drawing, each a loop
    // of its own.
    case 0x00: Rows(r, [](uint32_t, uint32_t) { return 0u; }); break;
    case 0xFF: Rows(r, [](uint32_t, uint32_t) { return ~0u; }); break;
    case 0x33: Rows(r, [](uint32_t s, uint32_t) { return ~s; }); break;
    case 0x44: Rows(r, [](uint32_t s, uint32_t d) { return s & ~d; }); break;
    case 0x11: Rows(r, [](uint32_t s, uint32_t d) { return ~(s | d); }); break;
    case 0xBB: Rows(r, [](uint32_t s, uint32_t d) { return ~s | d; }); break;
    case 0xF0: Rows(r, [p](uint32_t, uint32_t) { return p; }); break;
    case 0x5A: Rows(r, [p](uint32_t, uint32_t d) { return p ^ d; }); break;
    case 0xC0: Rows(r, [p](uint32_t s, uint32_t) { return p & s; }); break;
    case 0xFB: Rows(r, [p](uint32_t s, uint32_t d) { return p | ~s | d; }); break;
    case 0xB8: Rows(r, [p](uint32_t s, uint32_t d) { return p ^ (s & (d ^ p)); }); break;
    case 0xE2: Rows(r, [p](uint32_t s, uint32_t d) { return d ^ (s & (p ^ d)); }); break;
    default: {
      // With the pattern fixed for the whole blit, the operation is a choice
      // of four masks by the source and destination bits: for each pair
      // (S, D) the bits of the result are the truth table's entries for
      // (1, S, D) where P is set and (0, S, D) where it is clear. A few word
      // operations per pixel, whatever the code.
      uint32_t m[4];
      for (int sd = 0; sd < 4; ++sd)
        m[sd] = (((code >> (4 + sd)) & 1u) ? p : 0u) | (((code >> sd) & 1u) ? ~p : 0u);
      // Chosen by D within each S, then by S: seven word operations.
      const uint32_t m00 = m[0], m10 = m[2], d0 = m[0] ^ m[1], d1 = m[2] ^ m[3];
      Rows(r, [=](uint32_t s, uint32_t d) {
        const uint32_t x = m00 ^ (d & d0), y = m10 ^ (d & d1);
        return x ^ (s & (x ^ y));
      });
      break;
    }
  }
}

#ifdef ZV_ROP_AVX2
// The same loops eight words a vector: on a surface that stays in the caches
// the word operations, not the memory, bound the loops.
[[gnu::target("avx2")]] void RopBltAvx2(uint8_t code, const RopRows& r) { Dispatch<1>(code, r); }
#endif

}  // namespace

void RopBltBaseline(uint8_t code, const RopRows& r) { Dispatch<0>(code, r); }

void RopBlt(uint8_t code, const RopRows& r) {
#ifdef ZV_ROP_AVX2
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) return RopBltAvx2(code, r);
#endif
  RopBltBaseline(code, r);
}

}  // namespace zv::gdi
