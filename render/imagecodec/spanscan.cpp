// The compare of long spans, with AVX2 chosen at run time.
#include "render/imagecodec/spanscan.h"

#include <bit>

#include "render/imagecodec/internal.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
// Finds where two byte spans, or the rows of a band, first differ, and for a pair of rows also
// where they last differ. The portable versions rest on MatchEnd and MatchStart, while the AVX2
// ones turn byte compares into bit masks and count zero bits to get a position. Public calls go
// through a function pointer chosen on first use and kept in a local static. The Wide functions
// hand out the AVX2 version, or null where it can't run, and builds without AVX2 support take the
// portable path directly.
#define ZV_SPANSCAN_AVX2 1
#endif

namespace zvcodec {

size_t LongMatchEndNarrow(const uint8_t* a, const uint8_t* b, size_t n) { return MatchEnd(a, b, 0, n); }

size_t StretchMatchEndNarrow(const uint8_t* row, size_t rowBytes, size_t rows) {
  // The two spans overlap, one row apart, so rows + 1 rows must be readable from `row`.
  return LongMatchEnd(row + rowBytes, row, rows * rowBytes);
}

RowChange RowChangeNarrow(const uint8_t* a, const uint8_t* b, size_t rowBytes) {
  const size_t first = MatchEnd(a, b, 0, rowBytes);
  // MatchStart is asked only once a differing byte is known to exist; equal rows give rowBytes for
  // both ends.
  return {first, first == rowBytes ? rowBytes : MatchStart(a, b, first, rowBytes)};
}

#if defined(ZV_SPANSCAN_AVX2)
namespace {

// The target attribute allows AVX2 here without building the whole file for it, so callers must
// have checked the processor first. The loads are unaligned because the pointers may have any
// address.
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
    // Leaves `i` at the start of the failing 128 bytes, so the next loop finds the exact byte.
    // With n = 300 and a difference at 200, this stops at i = 128, and the piece at 192 has bit 8
    // set, giving 200.
    if (unsigned(_mm256_movemask_epi8(all)) != 0xFFFFFFFFu) break;
  }
  for (; i + 32 <= n; i += 32)
    if (const unsigned m = ~unsigned(_mm256_movemask_epi8(Equal32(a + i, b + i))))
      return i + size_t(std::countr_zero(m));
  // Fewer than 32 bytes remain, too few for another full load within the spans.
  return MatchEnd(a, b, i, n);
}

[[gnu::target("avx2")]] inline __m256i Load32(const uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Rows of 192 bytes (64 pixels of 24 bits), `row` in six registers.
[[gnu::target("avx2")]] size_t StretchMatchEndAvx2(const uint8_t* row, size_t rowBytes, size_t rows) {
  constexpr size_t kRow = 192;
  if (rowBytes != kRow) return LongMatchEnd(row + rowBytes, row, rows * rowBytes);
  // Loaded even when `rows` is 0, so the first 192 bytes must be readable in any case.
  const __m256i r0 = Load32(row), r1 = Load32(row + 32), r2 = Load32(row + 64), r3 = Load32(row + 96),
                r4 = Load32(row + 128), r5 = Load32(row + 160);
  const uint8_t* p = row + kRow;
  for (size_t j = 0; j < rows; ++j, p += kRow) {
    const __m256i e0 = _mm256_cmpeq_epi8(Load32(p), r0), e1 = _mm256_cmpeq_epi8(Load32(p + 32), r1),
                  e2 = _mm256_cmpeq_epi8(Load32(p + 64), r2), e3 = _mm256_cmpeq_epi8(Load32(p + 96), r3),
                  e4 = _mm256_cmpeq_epi8(Load32(p + 128), r4), e5 = _mm256_cmpeq_epi8(Load32(p + 160), r5);
    // A byte stays 0xFF only if it matched in all six pieces. This loses which piece failed, so e0
    // to e5 are kept for the search below.
    const __m256i all = _mm256_and_si256(_mm256_and_si256(_mm256_and_si256(e0, e1), _mm256_and_si256(e2, e3)),
                                         _mm256_and_si256(e4, e5));
    if (unsigned(_mm256_movemask_epi8(all)) == 0xFFFFFFFFu) continue;
    // The first of the six pieces with a byte that differs, and that byte.
    const __m256i e[6] = {e0, e1, e2, e3, e4, e5};
    // One piece is sure to have a set bit here. Row j = 2, piece k = 3, byte 5 gives 384 + 96 + 5
    // = 485.
    for (size_t k = 0; k < 6; ++k)
      if (const unsigned m = ~unsigned(_mm256_movemask_epi8(e[k])))
        return j * kRow + 32 * k + size_t(std::countr_zero(m));
  }
  return rows * kRow;
}

// Bit k set where a[at + k] and b[at + k] differ, of 32 bytes.
[[gnu::target("avx2")]] inline uint64_t Differ32(const uint8_t* a, const uint8_t* b, size_t at) {
  // The inversion is done in 32 bits before widening; otherwise the upper half would be all ones
  // and spoil the word it is joined into.
  return uint64_t(~unsigned(_mm256_movemask_epi8(Equal32(a + at, b + at))));
}

// Rows of 192 bytes: six masks of the bytes that differ, as three words.
[[gnu::target("avx2")]] RowChange RowChangeAvx2(const uint8_t* a, const uint8_t* b, size_t rowBytes) {
  constexpr size_t kRow = 192;
  if (rowBytes != kRow) return RowChangeNarrow(a, b, rowBytes);
  const uint64_t m0 = Differ32(a, b, 0) | Differ32(a, b, 32) << 32, m1 = Differ32(a, b, 64) | Differ32(a, b, 96) << 32,
                 m2 = Differ32(a, b, 128) | Differ32(a, b, 160) << 32;
  // Each word is tested for zero before its bits are counted, as a zero word would count 64.
  // Differences at bytes 70 and 130 set bit 6 of m1 and bit 2 of m2: first = 64 + 6 = 70, end =
  // 192 - 61 = 131.
  size_t first = kRow, end = kRow;
  if (m0) first = size_t(std::countr_zero(m0));
  else if (m1) first = 64 + size_t(std::countr_zero(m1));
  else if (m2) first = 128 + size_t(std::countr_zero(m2));
  else return {kRow, kRow};
  if (m2) end = 192 - size_t(std::countl_zero(m2));
  else if (m1) end = 128 - size_t(std::countl_zero(m1));
  else end = 64 - size_t(std::countl_zero(m0));
  return {first, end};
}

StretchScan ChosenStretch() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? &StretchMatchEndAvx2 : &StretchMatchEndNarrow;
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
  // Initialised once, even with several threads calling; later calls go straight through the
  // pointer.
  static const SpanScan scan = Chosen();
  return scan(a, b, n);
}

StretchScan StretchMatchEndWide() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? &StretchMatchEndAvx2 : nullptr;
}

size_t StretchMatchEnd(const uint8_t* row, size_t rowBytes, size_t rows) {
  static const StretchScan scan = ChosenStretch();
  return scan(row, rowBytes, rows);
}

RowChangeScan RowChangeWide() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? &RowChangeAvx2 : nullptr;
}

#else
RowChangeScan RowChangeWide() { return nullptr; }

StretchScan StretchMatchEndWide() { return nullptr; }

size_t StretchMatchEnd(const uint8_t* row, size_t rowBytes, size_t rows) {
  return StretchMatchEndNarrow(row, rowBytes, rows);
}

SpanScan LongMatchEndWide() { return nullptr; }

size_t LongMatchEnd(const uint8_t* a, const uint8_t* b, size_t n) { return MatchEnd(a, b, 0, n); }
#endif

RowChange RowChangeOf(const uint8_t* a, const uint8_t* b, size_t rowBytes) {
  // A null from RowChangeWide becomes the narrow version here, so `scan` can be called unchecked.
  static const RowChangeScan scan = [] {
    const RowChangeScan wide = RowChangeWide();
    return wide ? wide : &RowChangeNarrow;
  }();
  return scan(a, b, rowBytes);
}

}  // namespace zvcodec
