// Shared pieces of the image methods: bit packing, prefix codes, row access.
#pragma once

#include "render/imagecodec/imagecodec.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace zvcodec {

// Codes go into an accumulator from its lowest bit upwards; every full byte is
// written out; the last incomplete byte keeps its unused upper bits 0.
class BitWriter {
 public:
  BitWriter(uint8_t* out, size_t capacity, size_t pos = 0) : out_(out), cap_(capacity), pos_(pos) {}
  // n bits of v, least significant first (n <= 32). Whole bytes wait in the
  // accumulator until it holds 32 bits and go out four at a time; every
  // question about the output (pos, remaining, failed) and flush sends the
  // whole bytes first, so the bytes, their order and the byte at which the
  // capacity runs out are those of one byte at a time.
  void put(uint32_t v, int n) {
    if (n <= 0) return;
    code(v & ((n == 32) ? 0xFFFFFFFFu : ((1u << n) - 1)), n);
  }
  // A whole code: n bits of v, v below 2^n (n <= 32), as put(v, n).
  void code(uint32_t v, int n) {
    acc_ |= static_cast<uint64_t>(v) << bits_;
    bits_ += n;
    if (bits_ < 32) return;
    if (!failed_ && pos_ <= cap_ && cap_ - pos_ >= 4) {
      uint8_t* o = out_ + pos_;
      o[0] = static_cast<uint8_t>(acc_);
      o[1] = static_cast<uint8_t>(acc_ >> 8);
      o[2] = static_cast<uint8_t>(acc_ >> 16);
      o[3] = static_cast<uint8_t>(acc_ >> 24);
      pos_ += 4;
      acc_ >>= 32;
      bits_ -= 32;
    } else {
      drain();
    }
  }
  // The final (or a group's) incomplete byte. The accumulator holds fewer
  // than 32 bits here and none above them: with room for four bytes they go
  // out as one word, the bytes past the last one written 0 (the writer's
  // own room, which the next bits overwrite).
  void flush() {
    if (bits_ > 0 && !failed_ && pos_ <= cap_ && cap_ - pos_ >= 4) {
      uint8_t* o = out_ + pos_;
      o[0] = static_cast<uint8_t>(acc_);
      o[1] = static_cast<uint8_t>(acc_ >> 8);
      o[2] = static_cast<uint8_t>(acc_ >> 16);
      o[3] = static_cast<uint8_t>(acc_ >> 24);
      pos_ += size_t(bits_ + 7) / 8;
    } else {
      drain();
      if (bits_ > 0) emit(static_cast<uint8_t>(acc_));
    }
    acc_ = 0;
    bits_ = 0;
  }
  // The `size` bytes written from `from` on (all before the writer's
  // place), written again after them. Only at a byte (after flush).
  void repeat(size_t from, size_t size) {
    if (failed_ || pos_ > cap_ || cap_ - pos_ < size) {
      failed_ = true;
      return;
    }
    copyBack<1>(from, size);
  }
  // At a byte, with room for 2 x `size` bytes: the `size` bytes written
  // from `from` on (all before the writer's place) twice more (the second
  // and third channel rows of a 24-bit row that repeat the first), as
  // repeat twice.
  void repeatTwice(size_t from, size_t size) { copyBack<2>(from, size); }
  // `count` bits of 0: the whole bytes they complete go out at once (the
  // accumulator's bytes, then zero bytes), as byte by byte.
  void zeros(size_t count) {
    const size_t total = size_t(bits_) + count;
    if (total < 32) {
      bits_ = int(total);
      return;
    }
    const size_t whole = total / 8;
    if (!failed_ && pos_ <= cap_ && cap_ - pos_ >= whole + 8) {
      uint8_t* o = out_ + pos_;
      for (int k = 0; k < 8; ++k) o[k] = static_cast<uint8_t>(acc_ >> (8 * k));
      if (whole > 8) std::memset(o + 8, 0, whole - 8);
      pos_ += whole;
    } else {
      for (size_t k = 0; k < whole; ++k) emit(k < 8 ? static_cast<uint8_t>(acc_ >> (8 * k)) : 0);
    }
    acc_ = whole >= 8 ? 0 : acc_ >> (8 * whole);
    bits_ = int(total - 8 * whole);
  }
  // At a byte (after flush): the `count` (at most 8) lowest bytes of v,
  // lowest first; with room for eight bytes as one word (the bytes past
  // the last one written are the writer's own room, which later bytes
  // overwrite).
  void bytes(uint64_t v, size_t count) {
    if (!failed_ && pos_ <= cap_ && cap_ - pos_ >= 8) {
      uint8_t* o = out_ + pos_;
      for (int k = 0; k < 8; ++k) o[k] = static_cast<uint8_t>(v >> (8 * k));
      pos_ += count;
      return;
    }
    for (size_t k = 0; k < count; ++k) emit(static_cast<uint8_t>(v >> (8 * k)));
  }
  // At a byte, with room for count x times + 8 bytes: bytes(v, count) as
  // many times. Three bytes (a 24-bit row's three copies to the row's end,
  // the one size the run coder asks for) go out eight at a time once eight
  // are written: each 24 bytes after the first are the 24 before them.
  void bytesRepeated(uint64_t v, size_t count, size_t times) {
    uint8_t* o = out_ + pos_;
    uint8_t le[8];
    for (int k = 0; k < 8; ++k) le[k] = static_cast<uint8_t>(v >> (8 * k));
    pos_ += count * times;
    size_t k = 0;
    if (count == 3 && times >= 16) {
      for (; k < 8; ++k, o += 3) std::memcpy(o, le, 8);
      for (; k + 8 <= times; k += 8, o += 24) std::memcpy(o, o - 24, 24);
    }
    for (; k < times; ++k, o += count) std::memcpy(o, le, 8);
  }
  // A row's writer for a coder's token loop: the accumulator and the place
  // in variables of its own (registers, where the writer's fields are
  // reloaded after every byte stored), a whole word stored as eight bytes
  // while eight bytes of room are left, no other test. Where fewer are
  // left it stores nothing more and marks itself `over`: the row is then
  // coded again through the writer, which is as it was before the row (the
  // bytes the row stored lie past the writer's place), so the bytes and the
  // byte at which the capacity runs out are the writer's own.
  struct Row {
    uint8_t* p;
    uint8_t* end;  // the last place a word of eight bytes fits
    uint64_t acc;
    int bits;
    bool over;
    // As BitWriter::code.
    [[gnu::always_inline]] void code(uint32_t v, int n) {
      acc |= static_cast<uint64_t>(v) << bits;
      bits += n;
      if (bits < 32) return;
      word();
      acc >>= 32;
      bits -= 32;
      p += 4;
    }
    // As BitWriter::flush (the incomplete byte, the bytes after it 0).
    [[gnu::always_inline]] void flush() {
      if (bits > 0) {
        word();
        p += size_t(bits + 7) / 8;
      }
      acc = 0;
      bits = 0;
    }
    [[gnu::always_inline]] void word() {
      if (p > end) {
        over = true;
        p = end;  // stays in the room; its bytes are written again
      }
      std::memcpy(p, &acc, 8);
    }
  };
  // A row's writer at the writer's place; false when the writer has failed
  // or fewer than eight bytes of room are left (the writer codes the row).
  bool rowStart(Row& r) {
    if (failed_ || pos_ > cap_ || cap_ - pos_ < 8 || std::endian::native != std::endian::little) return false;
    r = Row{out_ + pos_, out_ + cap_ - 8, acc_, bits_, false};
    return true;
  }
  // The row coded (not over): the writer takes its place and accumulator.
  void rowEnd(const Row& r) {
    pos_ = size_t(r.p - out_);
    acc_ = r.acc;
    bits_ = r.bits;
  }
  size_t pos() {
    drain();
    return pos_;
  }
  size_t remaining() {
    drain();
    return failed_ || pos_ >= cap_ ? 0 : cap_ - pos_;
  }
  bool failed() {
    drain();
    return failed_;
  }
  void fail() { failed_ = true; }

 private:
  // `size` bytes (one to two words) at `at` copied `Times` times to `to` on
  // as their first and last word.
  template <typename Word, int Times>
  [[gnu::always_inline]] static void CopyEnds(uint8_t* to, const uint8_t* at, size_t size) {
    Word a, b;
    std::memcpy(&a, at, sizeof a);
    std::memcpy(&b, at + size - sizeof b, sizeof b);
    for (int t = 0; t < Times; ++t) {
      std::memcpy(to + size_t(t) * size, &a, sizeof a);
      std::memcpy(to + size_t(t + 1) * size - sizeof b, &b, sizeof b);
    }
  }
  // The `size` bytes from `from` on (all before the writer's place) `Times`
  // times after it. Mostly a few bytes (a channel row's codes): copied in
  // line, from four bytes on as two words that overlap in the middle.
  template <int Times>
  [[gnu::always_inline]] void copyBack(size_t from, size_t size) {
    uint8_t* const to = out_ + pos_;
    const uint8_t* const at = out_ + from;
    if (size >= 8 && size <= 16) {
      CopyEnds<uint64_t, Times>(to, at, size);
    } else if (size >= 4 && size < 8) {
      CopyEnds<uint32_t, Times>(to, at, size);
    } else if (size < 4) {
      for (int t = 0; t < Times; ++t)
        for (size_t k = 0; k < size; ++k) to[size_t(t) * size + k] = at[k];
    } else {
      for (int t = 0; t < Times; ++t) std::memcpy(to + size_t(t) * size, at, size);
    }
    pos_ += size_t(Times) * size;
  }
  // In line up to its test: at a byte (after a row's flush, where the run
  // coder asks its questions) there is nothing to send.
  [[gnu::always_inline]] void drain() {
    if (bits_ >= 8) drainBytes();
  }
  void drainBytes() {
    while (bits_ >= 8) {
      emit(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      bits_ -= 8;
    }
  }
  void emit(uint8_t b) {
    if (failed_ || pos_ >= cap_) { failed_ = true; return; }
    out_[pos_++] = b;
  }
  uint8_t* out_;
  size_t cap_;
  size_t pos_;
  uint64_t acc_ = 0;
  int bits_ = 0;
  bool failed_ = false;
};

class BitReader {
 public:
  BitReader(const uint8_t* in, size_t size) : in_(in), size_(size) {}
  // One bit; past the end sets the failure mark and gives 0.
  unsigned bit() {
    if (pos_ >= size_) { failed_ = true; return 0; }
    unsigned b = (in_[pos_] >> bit_) & 1u;
    if (++bit_ == 8) { bit_ = 0; ++pos_; }
    return b;
  }
  // The next n bits (n <= 25), least significant first, without taking
  // them; bits past the end read 0.
  uint32_t peek(int n) const {
    uint32_t w = 0;
    for (size_t i = 0; i < 4 && pos_ + i < size_; ++i) w |= static_cast<uint32_t>(in_[pos_ + i]) << (8 * i);
    return (w >> bit_) & ((1u << n) - 1u);
  }
  // The bits left.
  size_t available() const { return pos_ >= size_ ? 0 : (size_ - pos_) * 8 - size_t(bit_); }
  // Takes n bits, at most the ones left.
  void skip(size_t n) {
    const size_t b = size_t(bit_) + n;
    pos_ += b / 8;
    bit_ = static_cast<int>(b % 8);
  }
  // Takes the rest: a read past the end, which sets the failure mark.
  void exhaust() {
    pos_ = size_;
    bit_ = 0;
    failed_ = true;
  }
  uint32_t get(int n) {  // least significant first
    if (n <= 25) {
      const uint32_t v = peek(n);
      if (size_t(n) <= available()) {
        skip(size_t(n));
      } else {
        exhaust();
      }
      return v;
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v |= static_cast<uint32_t>(bit()) << i;
    return v;
  }
  // Skips to the next byte boundary.
  void align() { if (bit_ != 0) { bit_ = 0; ++pos_; } }
  size_t bytePos() const { return pos_ + (bit_ ? 1 : 0); }
  bool failed() const { return failed_; }

 private:
  const uint8_t* in_;
  size_t size_;
  size_t pos_ = 0;
  int bit_ = 0;
  bool failed_ = false;
};

// A prefix code written in emission order as a value whose bit 0 goes first.
struct Prefix {
  uint32_t bits;
  int length;
};
constexpr Prefix P(const char* s) {
  Prefix p{0, 0};
  for (; s[p.length]; ++p.length) p.bits |= static_cast<uint32_t>(s[p.length] == '1') << p.length;
  return p;
}
inline void Put(BitWriter& w, Prefix p) { w.put(p.bits, p.length); }

// Reads the next of `count` prefix codes; -1 when none matches or the data ends.
int ReadPrefix(BitReader& r, const Prefix* codes, int count);

// Canonical tables of 256 byte codes.
enum class CanonicalTable { Grey, Colour };  // methods 10 and 11; method 20
void PutCanonical(BitWriter& w, CanonicalTable t, uint8_t value);
// Every byte value's whole code (bits least significant first, at most 16)
// and its length, for coders that put many values in a row.
struct ByteCodes {
  uint16_t bits[256];
  uint8_t length[256];
};
const ByteCodes& CanonicalCodes(CanonicalTable t);
int ReadCanonical(BitReader& r, CanonicalTable t);  // -1 on bad data

// Category codes of signed values -128..127 (methods 21/22, 242, 30/241).
enum class CategoryTable { Block, Pixel, Runs };
// The category codes: categories 0-7, then -128, then the escape of the run
// coders.
inline constexpr Prefix kBlockCodes[] = {P("00"), P("01"), P("10"), P("1100"), P("1101"),
                                         P("11100"), P("11101"), P("11110"), P("11111")};
inline constexpr Prefix kPixelCodes[] = {P("00"), P("01"), P("10"), P("110"), P("1110"),
                                         P("11110"), P("111110"), P("1111110"), P("1111111")};
inline constexpr Prefix kRunCodes[] = {P("101"), P("00"), P("01"), P("100"), P("110"),
                                       P("1110"), P("11110"), P("111110"), P("1111110"), P("1111111")};
constexpr const Prefix* Codes(CategoryTable t, int* count) {
  switch (t) {
    case CategoryTable::Block: *count = 9; return kBlockCodes;
    case CategoryTable::Pixel: *count = 9; return kPixelCodes;
    default: *count = 10; return kRunCodes;
  }
}
// A value's category code and its value bits as one code (at most 7 + 7
// bits in every table). The one rule of the category codes: the coders'
// tables of whole codes are made from it when the code is compiled.
constexpr Prefix CategoryCode(CategoryTable t, int v) {
  int count = 0;
  const Prefix* codes = Codes(t, &count);
  if (v <= -128) return codes[8];
  const int k = std::bit_width(static_cast<unsigned>(v < 0 ? -v : v));
  const Prefix c = codes[k];
  if (k == 0) return c;
  const uint32_t value = static_cast<uint32_t>(v >= 0 ? v : v - 1) & ((1u << k) - 1);
  return Prefix{c.bits | value << c.length, c.length + k};
}
// In line (a call for every coefficient cost more than the coding): the
// category's code and its value bits go to the writer in one call.
inline void PutCategory(BitWriter& w, CategoryTable t, int v) { Put(w, CategoryCode(t, v)); }
// The block table's category code and value bits of every value -128..127
// (indexed by its byte), as PutCategory puts them.
const ByteCodes& BlockCategoryCodes();
// The escape of the run coders (1111111).
void PutEscape(BitWriter& w);
// Reads a value; returns false on bad data. *escape is set for the escape code
// (only the run coders' table has one).
bool ReadCategory(BitReader& r, CategoryTable t, int* v, bool* escape = nullptr);

// Scans of a row, sixteen bytes a step where the processor has SSE2 (always
// on x86-64), else a machine word at a time; always in line (the coders'
// hot loops call them for every token). With SSE2 the bytes left after the
// whole steps are one more step of sixteen that overlaps the bytes looked
// at before (or bytes before i, whose answer is left out) where the row
// holds sixteen: a and b are read anywhere in [0, n), so they must be
// readable from 0 (the start of the caller's row), and nothing at n or
// after it is read.
namespace scan {
// The places of the lowest- and highest-addressed bytes that differ in two
// words loaded from memory, d being their exclusive or (not 0).
inline size_t FirstByte(uint64_t d) {
  if constexpr (std::endian::native == std::endian::little) return size_t(std::countr_zero(d)) / 8;
  else return size_t(std::countl_zero(d)) / 8;
}
inline size_t LastByte(uint64_t d) {
  if constexpr (std::endian::native == std::endian::little) return size_t(63 - std::countl_zero(d)) / 8;
  else return size_t(63 - std::countr_zero(d)) / 8;
}
inline uint64_t Load8(const uint8_t* p) {
  uint64_t x;
  std::memcpy(&x, p, 8);
  return x;
}
#if defined(__SSE2__)
// Bit k set where a[k] and b[k] differ, of sixteen bytes.
inline unsigned Differ16(const uint8_t* a, __m128i b) {
  const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, b))) ^ 0xFFFFu;
}
inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
#endif
}  // namespace scan

// The first j >= i below n where a[j] differs from b[j] (n when none).
[[gnu::always_inline]] inline size_t MatchEnd(const uint8_t* a, const uint8_t* b, size_t i, size_t n) {
#if defined(__SSE2__)
  // Sixty-four bytes a test while they are equal (long equal stretches:
  // rows equal to the row above).
  for (; i + 64 <= n; i += 64) {
    const __m128i e0 = _mm_cmpeq_epi8(scan::Load16(a + i), scan::Load16(b + i));
    const __m128i e1 = _mm_cmpeq_epi8(scan::Load16(a + i + 16), scan::Load16(b + i + 16));
    const __m128i e2 = _mm_cmpeq_epi8(scan::Load16(a + i + 32), scan::Load16(b + i + 32));
    const __m128i e3 = _mm_cmpeq_epi8(scan::Load16(a + i + 48), scan::Load16(b + i + 48));
    const __m128i all = _mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3));
    if (_mm_movemask_epi8(all) != 0xFFFF) break;
  }
  for (; i + 16 <= n; i += 16)
    if (const unsigned m = scan::Differ16(a + i, scan::Load16(b + i))) return i + size_t(std::countr_zero(m));
  // The last bytes: the sixteen that end at n, those before i left out.
  if (i < n && n >= 16) {
    const size_t at = n - 16;
    const unsigned m = scan::Differ16(a + at, scan::Load16(b + at)) >> (i - at);
    return m ? i + size_t(std::countr_zero(m)) : n;
  }
#endif
  for (; i + 8 <= n; i += 8)
    if (const uint64_t d = scan::Load8(a + i) ^ scan::Load8(b + i)) return i + scan::FirstByte(d);
  while (i < n && a[i] == b[i]) ++i;
  return i;
}
// One past the last j >= i below n where a[j] differs from b[j] (i when none).
[[gnu::always_inline]] inline size_t MatchStart(const uint8_t* a, const uint8_t* b, size_t i, size_t n) {
#if defined(__SSE2__)
  const size_t end = n;
  for (; n >= i + 16; n -= 16)
    if (const unsigned m = scan::Differ16(a + n - 16, scan::Load16(b + n - 16)))
      return n - 16 + size_t(31 - std::countl_zero(m)) + 1;
  // The first bytes: the sixteen from i, those from n on left out.
  if (n > i && end >= i + 16) {
    const unsigned m = scan::Differ16(a + i, scan::Load16(b + i)) & ((1u << (n - i)) - 1u);
    return m ? i + size_t(31 - std::countl_zero(m)) + 1 : i;
  }
#endif
  for (; n >= i + 8; n -= 8)
    if (const uint64_t d = scan::Load8(a + n - 8) ^ scan::Load8(b + n - 8)) return n - 8 + scan::LastByte(d) + 1;
  while (n > i && a[n - 1] == b[n - 1]) --n;
  return n;
}
// The first j >= i below n where a[j] is not v (n when none).
[[gnu::always_inline]] inline size_t SameEnd(const uint8_t* a, uint8_t v, size_t i, size_t n) {
#if defined(__SSE2__)
  const __m128i all16 = _mm_set1_epi8(static_cast<char>(v));
  // Sixty-four bytes a test while they are all v (white paper).
  for (; i + 64 <= n; i += 64) {
    const __m128i e0 = _mm_cmpeq_epi8(scan::Load16(a + i), all16);
    const __m128i e1 = _mm_cmpeq_epi8(scan::Load16(a + i + 16), all16);
    const __m128i e2 = _mm_cmpeq_epi8(scan::Load16(a + i + 32), all16);
    const __m128i e3 = _mm_cmpeq_epi8(scan::Load16(a + i + 48), all16);
    const __m128i all = _mm_and_si128(_mm_and_si128(e0, e1), _mm_and_si128(e2, e3));
    if (_mm_movemask_epi8(all) != 0xFFFF) break;
  }
  for (; i + 16 <= n; i += 16)
    if (const unsigned m = scan::Differ16(a + i, all16)) return i + size_t(std::countr_zero(m));
  // The last bytes: the sixteen that end at n, those before i left out.
  if (i < n && n >= 16) {
    const size_t at = n - 16;
    const unsigned m = scan::Differ16(a + at, all16) >> (i - at);
    return m ? i + size_t(std::countr_zero(m)) : n;
  }
#endif
  const uint64_t all = 0x0101010101010101ull * v;
  for (; i + 8 <= n; i += 8)
    if (const uint64_t d = scan::Load8(a + i) ^ all) return i + scan::FirstByte(d);
  while (i < n && a[i] == v) ++i;
  return i;
}

// The scans of rows that have sixteen readable bytes more after them (a
// coder's own rows in a block with room after its last one): from i below
// n, sixteen bytes a step with SSE2, bytes at n and after read too and the
// answer cut at n, where the row scans end with a step that overlaps and
// (without SSE2) eight and one byte at a time. Without SSE2, the row scans.
// The first j >= i below n where a[j] differs from b[j] (n when none).
[[gnu::always_inline]] inline size_t PaddedMatchEnd(const uint8_t* a, const uint8_t* b, size_t i, size_t n) {
#if defined(__SSE2__)
  for (;; i += 16) {
    if (const unsigned m = scan::Differ16(a + i, scan::Load16(b + i)))
      return std::min(n, i + size_t(std::countr_zero(m)));
    if (i + 16 >= n) return n;
  }
#else
  return MatchEnd(a, b, i, n);
#endif
}
// The first j >= i below n where a[j] is not v (n when none).
[[gnu::always_inline]] inline size_t PaddedSameEnd(const uint8_t* a, uint8_t v, size_t i, size_t n) {
#if defined(__SSE2__)
  const __m128i all = _mm_set1_epi8(static_cast<char>(v));
  for (;; i += 16) {
    if (const unsigned m = scan::Differ16(a + i, all)) return std::min(n, i + size_t(std::countr_zero(m)));
    if (i + 16 >= n) return n;
  }
#else
  return SameEnd(a, v, i, n);
#endif
}

// The rectangle's rows from the top of the image.
struct Rows {
  const uint8_t* base;
  size_t stride;
  int32_t x, y, width, height, bpp;
  bool topDown;
  const uint8_t* row(int32_t i) const {
    int64_t mem = topDown ? int64_t(y) + i : int64_t(y) + height - 1 - i;
    return base + static_cast<size_t>(mem) * stride;
  }
  // The first byte of the rectangle in row i (whole-byte depths).
  const uint8_t* pixels(int32_t i) const { return row(i) + size_t(x) * (bpp / 8); }
};

// Copies row i so that its first pixel starts at the most significant bit of
// out[0]; bits past the width are 0. With `invert` the source bytes are
// complemented first. Returns the row's byte count.
size_t FetchPackedRow(const Rows& rows, int32_t i, uint8_t* out, bool invert);

// Encoders: bytes written, 0 on failure. Decoders: the rows top-down at `stride`.
size_t EncodeRepeat(const Rows& rows, uint8_t* work, uint8_t* out, size_t cap);
size_t EncodeRowDelta(const Rows& rows, uint8_t* work, uint8_t* out, size_t cap);
size_t EncodeRowContext(const Rows& rows, bool invert, uint8_t* work, uint8_t* out, size_t cap);
size_t EncodeGreyDelta(const Rows& rows, uint8_t* out, size_t cap);
size_t EncodeGreyBlock(const Rows& rows, int variant, uint8_t* out, size_t cap);
size_t EncodeColourDelta(const Rows& rows, uint8_t* out, size_t cap);
size_t EncodeColourBlock(const Rows& rows, uint8_t* out, size_t cap);
size_t EncodeColourBlock8(const Rows& rows, int variant, uint8_t* out, size_t cap);
size_t EncodeBitmapRle(const Rows& rows, uint8_t* out, size_t cap);
size_t EncodeRuns(const Rows& rows, int channels, uint8_t* out, size_t cap);  // 241: 1, 30: 3
size_t EncodePixelDelta(const Rows& rows, uint8_t* out, size_t cap);

struct Target {
  uint8_t* out;
  size_t stride;
  int32_t width, height, bpp;
  uint8_t* row(int32_t i) const { return out + size_t(i) * stride; }
};

ImageDecodeResult DecodeRepeat(const uint8_t* in, size_t size, const Target& t);
ImageDecodeResult DecodeRowDelta(const uint8_t* in, size_t size, const Target& t);
ImageDecodeResult DecodeRowContext(const uint8_t* in, size_t size, const Target& t);
ImageDecodeResult DecodeGreyDelta(const uint8_t* in, size_t size, const Target& t);
ImageDecodeResult DecodeGreyBlock(const uint8_t* in, size_t size, int variant, const Target& t);
ImageDecodeResult DecodeColourDelta(const uint8_t* in, size_t size, const Target& t);
ImageDecodeResult DecodeColourBlock(const uint8_t* in, size_t size, const Target& t);
ImageDecodeResult DecodeColourBlock8(const uint8_t* in, size_t size, int variant, const Target& t);
ImageDecodeResult DecodeBitmapRle(const uint8_t* in, size_t size, const Target& t);
ImageDecodeResult DecodeRuns(const uint8_t* in, size_t size, int channels, const Target& t);
ImageDecodeResult DecodePixelDelta(const uint8_t* in, size_t size, const Target& t);

// The 4 x 4 block transform of the lossy methods. The basis of coefficient
// k is the horizontal vector kBlockHor[k] times the vertical vector
// kBlockVer[k], out of {1,1,1,1}, {1,1,-1,-1}, {1,-1,-1,1}, {1,-1,1,-1};
// kBlockBasis[k] is its place in BlockTransform's output.
inline constexpr int kBlockHor[16] = {0, 0, 1, 0, 2, 1, 0, 3, 2, 1, 1, 3, 2, 2, 3, 3};
inline constexpr int kBlockVer[16] = {0, 1, 0, 2, 0, 1, 3, 0, 1, 2, 3, 1, 3, 2, 2, 3};
struct BlockBasisPlaces {
  int at[16];
  constexpr BlockBasisPlaces() : at{} {
    for (int k = 0; k < 16; ++k) at[k] = kBlockVer[k] * 4 + kBlockHor[k];
  }
  constexpr int operator[](int k) const { return at[k]; }
};
inline constexpr BlockBasisPlaces kBlockBasis{};

// The basis vectors are the rows of a symmetric matrix M, so a block's
// coefficients are M X M (rows, then columns) and its pixels M Y M: each a
// butterfly of four sums per row and per column (16 x 8 additions instead of
// 256 products a block). Integer sums are exact, so the coefficients are
// those of the sums over every basis function one by one.
inline void BlockButterfly(int a0, int a1, int a2, int a3, int* o0, int* o1, int* o2, int* o3) {
  const int s01 = a0 + a1, d01 = a0 - a1, s23 = a2 + a3, d23 = a2 - a3;
  *o0 = s01 + s23;  // {1, 1, 1, 1}
  *o1 = s01 - s23;  // {1, 1, -1, -1}
  *o2 = d01 - d23;  // {1, -1, -1, 1}
  *o3 = d01 + d23;  // {1, -1, 1, -1}
}
// t[v * 4 + h] = sum over r, c of M[v][r] M[h][c] in[r * 4 + c]. In line, so
// that a coder's use of it keeps the sixteen sums in registers.
inline void BlockTransform(const int in[16], int t[16]) {
  int rows[16];
  for (int r = 0; r < 4; ++r) {
    const int* a = in + 4 * r;
    BlockButterfly(a[0], a[1], a[2], a[3], &rows[4 * r], &rows[4 * r + 1], &rows[4 * r + 2], &rows[4 * r + 3]);
  }
  for (int h = 0; h < 4; ++h)
    BlockButterfly(rows[h], rows[4 + h], rows[8 + h], rows[12 + h], &t[h], &t[4 + h], &t[8 + h], &t[12 + h]);
}
inline void ForwardBlock(const int x[16], int y[16]) {
  int t[16];
  BlockTransform(x, t);
  for (int k = 0; k < 16; ++k) y[k] = t[kBlockBasis[k]];
}
// Pixels from scaled coefficients: x = round(sum(y_k << s_k * basis_k) / 16).
void InverseBlock(const int y[16], const int shift[16], int x[16]);

}  // namespace zvcodec
