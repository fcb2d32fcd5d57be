/*
 * Turns a byte plane into coded rows, with plain rows as the fallback. ZVCompBandPlane screens a
 * parameter block and goes through CompressPlane or its reversed twin to Compress, which runs
 * Encode and, if that gives -1 and raw output is allowed, overwrites the result with WriteRaw and
 * FillRowLengths. Encode fetches each row from a RowSource, and a RowCoder picks the run and
 * literal codes that a BitWriter packs. One CoderState and one BitWriter live through the whole
 * plane, so rows have to be coded in order, each against the row before it.
 */
#include "output/band/plane_compress.h"

#include <array>
#include <cstring>

namespace zv::out {
namespace {

// A code in stream order: its first bit is bit 0 of `bits`.
struct Code {
  uint16_t bits;
  uint8_t len;
};

// n one bits and a zero bit.
constexpr Code Ones(unsigned n) { return Code{static_cast<uint16_t>((1u << n) - 1u), static_cast<uint8_t>(n + 1)}; }

// The difference code of every value v & 0xFF.
constexpr std::array<Code, 256> MakeDifferenceCodes() {
  std::array<Code, 256> t{};
  // Class prefixes of 1, 2..3, 4..7, ... 64..127 (stream order 00, 01, 100,
  // 110, 1110, 11110, 111110).
  constexpr Code prefix[7] = {{0, 2}, {2, 2}, {1, 3}, {3, 3}, {7, 4}, {15, 5}, {31, 6}};
  for (int v = -128; v <= 127; ++v) {
    Code c{};
    if (v == 0) {
      c = Code{5, 3};  // 101
    } else if (v == -128) {
      // -128 lies outside the seven classes and gets a code of its own, which Length borrows for a
      // run that reaches the row end.
      c = Ones(6);  // 1111110
    } else {
      const int a = v < 0 ? -v : v;
      int k = 0;
      while ((2 << k) <= a) ++k;
      // Negative values count their offset down from the top of the class, so 5 (k = 2) has offset
      // 1 and -5 has offset 2. Prefix, k offset bits and sign then make 1 + (1 << 3) + (1 << 5) =
      // 41 for 5 and 1 + (2 << 3) = 17 for -5, both 6 bits long.
      const unsigned m = v > 0 ? static_cast<unsigned>(a - (1 << k)) : static_cast<unsigned>((2 << k) - 1 - a);
      const unsigned s = v > 0 ? 1u : 0u;
      const unsigned bits = prefix[k].bits | (m << prefix[k].len) | (s << (prefix[k].len + k));
      c = Code{static_cast<uint16_t>(bits), static_cast<uint8_t>(prefix[k].len + k + 1)};
    }
    t[static_cast<uint8_t>(v)] = c;
  }
  return t;
}

constexpr std::array<Code, 256> kDifference = MakeDifferenceCodes();
// No difference code starts with seven ones, so this can stand where the next difference of a
// literal run would.
constexpr Code kEndMark{127, 7};  // 1111111

// The enumerators index the columns of kKindCode, so both must keep the same order.
enum Kind { kCopy, kSecond, kRepeat, kSingle, kLiteralRun };

// Kind codes by mode 2, 3, 4.
constexpr Code kKindCode[3][5] = {
    {Ones(0), Ones(1), Ones(2), Ones(3), Ones(4)},
    {Ones(2), Ones(4), Ones(3), Ones(1), Ones(0)},
    {Ones(2), Ones(4), Ones(3), Ones(1), Ones(5)},
};
constexpr Code kImpliedSingle = Ones(0);  // mode 4, its repeat run of length g implied

// Bits collected least significant first into a 64-bit accumulator; never
// writes at or past `end` (a stream that would is marked overflowed).
class BitWriter {
 public:
  BitWriter(uint8_t* p, uint8_t* end) : p_(p), end_(end) {}
  void Put(Code c) {
    // At most 31 bits are pending here and the longest code has 13, so the accumulator never holds
    // more than 44 of its 64 bits.
    acc_ |= static_cast<uint64_t>(c.bits) << n_;
    n_ += c.len;
    if (n_ >= 32) Spill();
  }
  // The partial byte of the row with its free high bits 0.
  void EndRow() {
    while (n_ > 0) {
      PutByte(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      n_ = n_ > 8 ? n_ - 8 : 0;
    }
    acc_ = 0;
  }
  void PutByte(uint8_t b) {
    if (p_ < end_)
      *p_++ = b;
    else
      overflow_ = true;
  }
  // Exact only after EndRow, since up to 31 bits may still wait in the accumulator.
  uint8_t* At() const { return p_; }
  bool Overflowed() const { return overflow_; }

 private:
  void Spill() {
    if (end_ - p_ >= 4) {
      p_[0] = static_cast<uint8_t>(acc_);
      p_[1] = static_cast<uint8_t>(acc_ >> 8);
      p_[2] = static_cast<uint8_t>(acc_ >> 16);
      p_[3] = static_cast<uint8_t>(acc_ >> 24);
      p_ += 4;
    } else {
      for (int i = 0; i < 4; ++i) PutByte(static_cast<uint8_t>(acc_ >> (8 * i)));
    }
    acc_ >>= 32;
    n_ -= 32;
  }
  uint8_t* p_;
  uint8_t* end_;
  uint64_t acc_ = 0;
  unsigned n_ = 0;
  bool overflow_ = false;
};

// The coder's state, kept from row to row of one plane.
struct CoderState {
  // Selects the row mode - 2 of kKindCode: 2 after a second-value run, 3 after a literal run, 4
  // after a single literal. Copy and repeat runs leave it alone.
  int mode = 2;
  uint8_t last = 255;   // L
  uint8_t other = 0;    // P
  uint32_t runF = 1;    // last run length
  uint32_t runG = 1;    // repeated run length
};

// Built anew for each row; what must outlast the row sits behind the two references.
class RowCoder {
 public:
  RowCoder(CoderState& s, BitWriter& out) : s_(s), out_(out) {}

  void Row(const uint8_t* cur, const uint8_t* ref, uint32_t w, bool firstRow) {
    cur_ = cur;
    ref_ = ref;
    w_ = w;
    first_ = firstRow;
    uint32_t j = 0;
    while (j < w) {
      const uint8_t x = cur[j];
      if (x == ref[j]) {
        uint32_t k = j + 1;
        while (k < w && cur[k] == ref[k]) ++k;
        // A copied run may hold many values, and only its final pixel becomes the last value. If
        // it already is, nothing moves, as the shift would make both remembered values equal.
        const uint8_t end = cur[k - 1];
        if (end != s_.last) {
          s_.other = s_.last;
          s_.last = end;
        }
        Kind(kCopy);
        Length(k - j, k == w);
        j = k;
      } else if (x == s_.last) {
        const uint32_t k = RunOf(j, x);
        Kind(kRepeat);
        CountRun(k - j);
        Length(k - j, k == w);
        j = k;
      } else if (x == s_.other && Distance(s_.last, s_.other) >= 8) {
        // A second value closer than 8 to the last one does not get here: with last 100 and other
        // 104, the pixel 104 goes to Literal.
        const uint32_t k = RunOf(j, x);
        std::swap(s_.last, s_.other);
        // The kind is coded under the old mode. Setting mode 2 first would take the code from the
        // wrong row of kKindCode.
        Kind(kSecond);
        s_.mode = 2;
        CountRun(k - j);
        Length(k - j, k == w);
        j = k;
      } else {
        j = Literal(j);
      }
    }
  }

 private:
  static int Distance(uint8_t a, uint8_t b) { return a > b ? a - b : b - a; }

  uint32_t RunOf(uint32_t j, uint8_t v) const {
    uint32_t k = j + 1;
    while (k < w_ && cur_[k] == v) ++k;
    return k;
  }

  void Kind(enum Kind k) { out_.Put(kKindCode[s_.mode - 2][k]); }

  // Codes the pixel minus its prediction, modulo 256. The first row predicts from the left
  // neighbour; later rows use the pixel above at the row start, then the rounded-down mean of left
  // and above. With left 10, above 13 and pixel 9, the prediction is 11 and the difference -2.
  void Difference(uint32_t i) {
    const uint8_t x = cur_[i];
    uint8_t predicted;
    if (first_)
      predicted = i == 0 ? 0 : cur_[i - 1];
    else
      predicted = i == 0 ? ref_[0] : static_cast<uint8_t>((cur_[i - 1] + ref_[i]) >> 1);
    out_.Put(kDifference[static_cast<uint8_t>(x - predicted)]);
  }

  // A run that reaches the row end is coded as -128 alone, whatever its length. Other lengths go
  // out in pieces of at most 255: odd c as c / 2, even c as -(c / 2), 0 as -128. So 7 gives 3, 8
  // gives -4 and 300 gives 127, then 22 for the remaining 45. A full piece is followed by another,
  // so 255 gives 127, then -128.
  void Length(uint32_t u, bool endsRow) {
    if (endsRow) {
      out_.Put(kDifference[0x80]);
      return;
    }
    for (;;) {
      const uint32_t c = u < 255 ? u : 255;
      int k;
      if (c == 0)
        k = -128;
      else if (c & 1)
        k = static_cast<int>(c >> 1);
      else
        k = -static_cast<int>(c >> 1);
      out_.Put(kDifference[static_cast<uint8_t>(k)]);
      u -= c;
      if (c != 255) break;
    }
  }

  // Repeat and second-value runs: a length seen twice in a row becomes g.
  void CountRun(uint32_t u) {
    // From the starting values of 1, runs of 6 and 6 set runF to 6, then runG to 6.
    if (u == s_.runF)
      s_.runG = u;
    else
      s_.runF = u;
  }

  // A literal from pixel j; returns the pixel after it and its repeat run.
  uint32_t Literal(uint32_t j) {
    const uint32_t w = w_;
    s_.other = s_.last;
    uint8_t h = cur_[j];
    if (j + 1 == w || cur_[j + 1] == h) {
      // Single literal: written with its repeat run.
      s_.last = h;
      const uint32_t after = j + 1;
      const uint32_t u = after < w ? RunOf(after, h) - after : 0;
      // The match drops the length code altogether, even for a run that ends the row. runG is
      // never 0, so a lone pixel at the row end cannot match.
      if (s_.mode == 4 && u == s_.runG) {
        out_.Put(kImpliedSingle);
        Difference(j);
        s_.runF = u;
        return after + u;
      }
      out_.Put(kKindCode[s_.mode - 2][kSingle]);
      Difference(j);
      s_.mode = 4;
      // u is 0 only for the row's last pixel, where no repeat run is left to describe.
      if (u > 0) {
        CountRun(u);
        Length(u, after + u == w);
      }
      return after + u;
    }
    Kind(kLiteralRun);
    Difference(j);
    uint32_t i = j + 1;
    for (;;) {
      const uint8_t x = cur_[i];
      if (x != h) {
        s_.other = h;
        h = x;
      }
      Difference(i);
      if (i + 1 == w) break;
      // The literal run stops only when two more pixels repeat x; a single repeat is cheaper to
      // carry on as a difference. In 9 4 4 4 4 7 the literals are 9 and 4, then come the end mark
      // and a run of 3.
      if (cur_[i + 1] == x && i + 2 != w && cur_[i + 2] == x) break;
      ++i;
    }
    s_.last = h;
    s_.mode = 3;
    const uint32_t after = i + 1;
    // At the row end neither the end mark nor a run length is written.
    if (after == w) return w;
    out_.Put(kEndMark);
    const uint32_t k = RunOf(after, h);
    CountRun(k - after);
    Length(k - after, k == w);
    return k;
  }

  CoderState& s_;
  BitWriter& out_;
  const uint8_t* cur_ = nullptr;
  const uint8_t* ref_ = nullptr;
  uint32_t w_ = 0;
  bool first_ = true;
};

void PutBigEndian16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Rows as the coder sees them: the plane's rows (or the rotated plane's),
// reduced to `depth` bits when below 8.
struct RowSource {
  const uint8_t* plane;
  uint32_t w;
  uint32_t n;
  uint32_t depth;
  bool reversed;
  // Row r of the coded order; copied into `into` when it cannot be used in place.
  const uint8_t* Row(uint32_t r, uint8_t* into) const {
    if (!reversed && depth == 8) return plane + static_cast<size_t>(r) * w;
    // Rotation by 180 degrees takes the rows from the last one up and the pixels from right to
    // left. The shift keeps the top bits: at depth 4, 0xB7 becomes 0x0B.
    const uint8_t* src = plane + static_cast<size_t>(reversed ? n - 1 - r : r) * w;
    const unsigned shift = 8 - depth;
    if (reversed) {
      for (uint32_t j = 0; j < w; ++j) into[j] = static_cast<uint8_t>(src[w - 1 - j] >> shift);
    } else {
      for (uint32_t j = 0; j < w; ++j) into[j] = static_cast<uint8_t>(src[j] >> shift);
    }
    return into;
  }
};

int32_t Encode(const RowSource& src, uint8_t* destination, uint32_t capacity, uint8_t* workRows, uint8_t* header) {
  const uint32_t w = src.w;
  if (w == 0 || workRows == nullptr || destination == nullptr || header == nullptr) return -1;
  // Room set aside for one row at 14 bits a pixel, plus one pixel: 176 bytes for w = 100. A later
  // row starts only if this much is left, and the overflow flag still catches a row that outgrows
  // the buffer.
  const uint64_t reserve = (static_cast<uint64_t>(w) + 1) * 14 / 8;
  if (reserve > capacity) return -1;
  const uint8_t* limit = destination + (capacity - reserve);
  uint8_t* const end = destination + capacity;
  uint8_t* work[2] = {workRows, workRows + w};
  std::memset(work[0], 0, w);  // the row of zeros above the first row
  const uint8_t* ref = work[0];
  int slot = 1;
  CoderState state;
  BitWriter out(destination, end);
  for (uint32_t r = 0; r < src.n; ++r) {
    if (r >= 1 && out.At() > limit) return -1;
    uint8_t* const rowStart = out.At();
    const uint8_t* cur = src.Row(r, work[slot]);
    RowCoder(state, out).Row(cur, ref, w, r == 0);
    out.EndRow();
    if (out.Overflowed()) return -1;
    const size_t bytes = static_cast<size_t>(out.At() - rowStart);
    if (bytes > 0xFFFF) return -1;  // not representable in the header
    // Stored before the padding, so the entry counts coded bytes only: a first row of 13 bytes is
    // entered as 13, though filler normally moves the next row to byte 16.
    PutBigEndian16(header + 2 * static_cast<size_t>(r), static_cast<uint32_t>(bytes));
    while (((out.At() - destination) & 7) != 0 && out.At() < limit) out.PutByte(0);
    ref = cur;
    // Once a row sits in a work buffer it is the reference for the next one, so the next copy must
    // go to the other buffer. Rows used in place leave the slot alone.
    if (cur == work[slot]) slot ^= 1;
  }
  return static_cast<int32_t>(out.At() - destination);
}

bool ParametersValid(uint32_t w, uint32_t n, uint32_t capacity, uint32_t depth, uint32_t level) {
  if (w & 1) return false;
  // This bound is what lets WriteRaw fit after Encode has failed.
  if (static_cast<uint64_t>(capacity) < static_cast<uint64_t>(w) * n) return false;
  if (capacity % 8 != 0) return false;
  // A depth of 0 would keep the loop in WidenDepth from advancing, and one above 8 would wrap 8 -
  // depth.
  if (depth < 1 || depth > 8) return false;
  if (level > 1000) return false;
  return true;
}

void WriteRaw(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination, uint32_t depth, bool reversed) {
  const size_t total = static_cast<size_t>(w) * n;
  uint8_t map[256];
  // Raw pixels lose the same low bits as coded ones, then are spread over the byte again.
  for (unsigned b = 0; b < 256; ++b) map[b] = WidenDepth(static_cast<uint8_t>(b >> (8 - depth)), depth);
  if (!reversed) {
    if (depth == 8)
      std::memmove(destination, plane, total);
    else
      for (size_t i = 0; i < total; ++i) destination[i] = map[plane[i]];
  } else {
    // Reversing the whole plane byte by byte mirrors both rows and pixels: two rows 1 2 and 3 4
    // become 4 3 and 2 1.
    for (size_t i = 0; i < total; ++i) destination[total - 1 - i] = map[plane[i]];
  }
}

int32_t Compress(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination, uint32_t capacity,
                 uint8_t* workRows, uint8_t* header, uint32_t depth, uint32_t level, int32_t noRaw, bool reversed) {
  if (!ParametersValid(w, n, capacity, depth, level)) return -1;
  if (plane == nullptr || destination == nullptr || header == nullptr) return -1;
  const int32_t result = Encode(RowSource{plane, w, n, depth, reversed}, destination, capacity, workRows, header);
  if (result != -1) return result;
  // The destination and header may hold part of a stream at this point.
  if (noRaw == 1) return -1;
  WriteRaw(plane, w, n, destination, depth, reversed);
  FillRowLengths(w, n, header);
  return -1;
}

}  // namespace

uint8_t WidenDepth(uint8_t t, uint32_t depth) {
  if (depth >= 8) return t;
  unsigned v = 0;
  // The last copy may be cut off by a right shift. At depth 3, t = 5 is placed at shifts 5, 2 and
  // -1: 160 | 20 | 2 = 182. The largest t gives 255.
  for (int shift = 8 - static_cast<int>(depth); shift > -static_cast<int>(depth); shift -= static_cast<int>(depth))
    v |= shift >= 0 ? static_cast<unsigned>(t) << shift : static_cast<unsigned>(t) >> -shift;
  return static_cast<uint8_t>(v);
}

void FillRowLengths(uint32_t w, uint32_t n, uint8_t* header) {
  for (uint32_t r = 0; r < n; ++r) PutBigEndian16(header + 2 * static_cast<size_t>(r), w);
}

int32_t EncodePlane8(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination, uint32_t capacity,
                     uint8_t* workRows, uint8_t* header) {
  return Encode(RowSource{plane, w, n, 8, false}, destination, capacity, workRows, header);
}

int32_t EncodePlane8Reversed(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination, uint32_t capacity,
                             uint8_t* workRows, uint8_t* header) {
  return Encode(RowSource{plane, w, n, 8, true}, destination, capacity, workRows, header);
}

int32_t EncodePlaneReduced(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination, uint32_t capacity,
                           uint8_t* workRows, uint8_t* header, uint32_t depth) {
  // This path skips ParametersValid, so the depth is checked here; above 8 it would make the shift
  // in RowSource::Row undefined.
  if (depth < 1 || depth > 8) return -1;
  return Encode(RowSource{plane, w, n, depth, false}, destination, capacity, workRows, header);
}

int32_t EncodePlaneReducedReversed(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination,
                                   uint32_t capacity, uint8_t* workRows, uint8_t* header, uint32_t depth) {
  if (depth < 1 || depth > 8) return -1;
  return Encode(RowSource{plane, w, n, depth, true}, destination, capacity, workRows, header);
}

int32_t CompressPlane(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination, uint32_t capacity,
                      uint8_t* workRows, uint8_t* header, uint32_t depth, uint32_t level, int32_t noRaw) {
  return Compress(plane, w, n, destination, capacity, workRows, header, depth, level, noRaw, false);
}

int32_t CompressPlaneReversed(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination, uint32_t capacity,
                              uint8_t* workRows, uint8_t* header, uint32_t depth, uint32_t level, int32_t noRaw) {
  return Compress(plane, w, n, destination, capacity, workRows, header, depth, level, noRaw, true);
}

int32_t ZVCompBandPlane(const BandCompressParams* p) {
  if (p == nullptr) return 0;
  if (p->method != 4) return -1;
  // Negative sizes must go before the casts below, which would turn them into huge unsigned ones.
  if (p->width < 0 || p->rows < 0) return 0;
  if (static_cast<uint64_t>(p->headerSize) < 2ull * static_cast<uint32_t>(p->rows)) return 0;
  const auto w = static_cast<uint32_t>(p->width);
  const auto n = static_cast<uint32_t>(p->rows);
  const int32_t r = p->reversed == 1
                        ? CompressPlaneReversed(p->source, w, n, p->destination, p->capacity, p->workRows, p->header,
                                                p->depth, p->level, p->noRaw)
                        : CompressPlane(p->source, w, n, p->destination, p->capacity, p->workRows, p->header,
                                        p->depth, p->level, p->noRaw);
  return r < 0 ? 0 : r;
}

}  // namespace zv::out
