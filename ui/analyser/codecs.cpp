/*
 * Unpacks several compressed image forms into plain rows of bytes and packs two of them, types 10
 * and 30. Types 10 and 11 share one prefix code of byte differences and type 20 uses a second;
 * both are built from word counts on first use. Type 30 instead keeps a small state for each
 * colour channel from row to row. That state is not in the stream, so encoder and decoder must
 * change it in the same way at each step. Decoders size their result from the arguments before
 * reading, and bad data ends in a failure value.
 */
#include "ui/analyser/codecs.h"

#include <endian.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/coders/bit_stream.h"
#include "engine/coders/value_code.h"

namespace zv::analyser {

namespace {

using zvstream::BitReader;
using zvstream::BitWriter;

// Words per length 1 to 12 of the two difference codes.
constexpr int kCountsA[13] = {0, 0, 2, 1, 1, 3, 4, 5, 6, 12, 14, 24, 184};
// In both tables the counts add up to 256, one word for each byte value, and fill the 12-bit code
// space exactly: the sum of count x 2^(12 - length) is 4096. Changing a single count leaves lookup
// slots unset or makes words clash.
constexpr int kCountsB[13] = {0, 0, 1, 2, 2, 4, 4, 7, 9, 14, 17, 24, 172};

// The i-th symbol of the code order 0, +1, -1, +2, -2, ..., -127, -128.
constexpr uint8_t SymbolAt(int i) {
  // Odd i gives +k and even i gives -k as a byte: 1 gives 1, 2 gives 255 (-1), and the last, 255,
  // gives 128 (-128).
  const int k = (i + 1) / 2;
  return static_cast<uint8_t>(i == 0 ? 0 : (i % 2 ? k : 256 - k));
}

// Both directions of one prefix code: `word` is what an encoder writes for a difference, `lookup`
// is how a decoder gets back from the bits to it. The words follow from the counts alone, so a
// stream must be read with the counts it was written with.
struct DiffCode {
  DiffCodeWord word[256];
  uint16_t lookup[4096];  // next 12 bits -> (length << 8) | difference
  explicit DiffCode(const int (&counts)[13]) {
    int code = 0, index = 0;
    // Words of one length are consecutive numbers, and the number doubles on the way to the next
    // length. Code A so gives 00 to 0, 01 to +1, 100 to -1 and 1010 to +2, and no word is the
    // start of a longer one.
    for (int len = 1; len <= 12; ++len, code <<= 1) {
      for (int j = 0; j < counts[len]; ++j, ++index, ++code) {
        // The lookup is indexed with the first bit of the stream lowest, so words are stored
        // mirrored: 100 for -1 is kept as the number 1.
        uint16_t reversed = 0;
        for (int b = 0; b < len; ++b)
          if (code & (1 << (len - 1 - b))) reversed = static_cast<uint16_t>(reversed | (1u << b));
        word[SymbolAt(index)] = {reversed, static_cast<uint8_t>(len)};
      }
    }
    for (int v = 0; v < 256; ++v) {
      const DiffCodeWord& w = word[v];
      // A word fills every slot whose low bits equal it, whatever follows in the stream: a 2-bit
      // word takes 1024 of the 4096 slots.
      for (uint32_t high = 0; high < (1u << (12 - w.length)); ++high)
        lookup[w.bits | (high << w.length)] = static_cast<uint16_t>((w.length << 8) | v);
    }
  }
};

// Built on the first call and kept for the rest of the run, so pointers into the table stay valid.
// The language makes sure that threads meeting here build it once.
const DiffCode& CodeA() {
  static const DiffCode code(kCountsA);
  return code;
}
const DiffCode& CodeB() {
  static const DiffCode code(kCountsB);
  return code;
}

// An entry holds the word's length in its high byte and the difference in its low byte: +1 of code
// A is 0x0201. Twelve bits are looked at, but only the word's own length is consumed.
inline uint8_t ReadDiff(BitReader& r, const DiffCode& code) {
  const uint16_t e = code.lookup[r.Peek(12)];
  r.Skip(e >> 8);
  return static_cast<uint8_t>(e);
}

// Allocates n zeroed bytes within the budget.
bool AllocateCodecOutput(Bytes& out, uint64_t n) {
  // Compared in 64 bits, before the cast to size_t. Over the limit `out` keeps its old content; a
  // failed allocation empties it.
  if (n > kMaxCodecOutput) return false;
  try {
    out.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
  return true;
}

}  // namespace

const DiffCodeWord* DiffCodeATable() { return CodeA().word; }
const DiffCodeWord* DiffCodeBTable() { return CodeB().word; }

void BuildDiffCodeATable(DiffCodeWord (&table)[256]) {
  const DiffCodeWord* words = CodeA().word;
  for (int v = 0; v < 256; ++v) table[v] = words[v];
}

uint8_t ReadDiffCodeA(BitReader& r) { return ReadDiff(r, CodeA()); }
uint8_t ReadDiffCodeB(BitReader& r) { return ReadDiff(r, CodeB()); }

// ---------------------------------------------------------------- repeat coding

size_t DecodeRepeatBytes(const uint8_t* input, size_t inputLength, uint8_t* output, size_t outputSize) {
  if (!inputLength || !outputSize) return 0;
  size_t n = 0;
  output[n++] = input[0];
  uint8_t previous = input[0];
  // State 0 looks for a pair, state 1 takes the next byte as the number of further copies, and
  // state 2 is the byte after a count, which cannot form a pair with the run before it. So 7 7 3 7
  // gives six 7s: the pair, three more, then one.
  int state = 0;
  for (size_t i = 1; i < inputLength && n < outputSize; ++i) {
    const uint8_t b = input[i];
    if (state == 1) {
      for (uint32_t k = 0; k < b && n < outputSize; ++k) output[n++] = previous;
      state = 2;
      continue;
    }
    output[n++] = b;
    state = (state == 0 && b == previous) ? 1 : 0;
    previous = b;
  }
  return n;
}

// ---------------------------------------------------------------- type 5

size_t DecodeCompType5(const uint8_t* input, size_t inputLength, int32_t width, int32_t rows, int bitsPerPixel,
                       Bytes& result) {
  result.clear();
  if (width <= 0 || rows <= 0) return 0;
  int64_t rowLength;
  switch (bitsPerPixel) {
    case 1: rowLength = (int64_t{width} + 7) / 8; break;
    case 4: rowLength = (int64_t{width} + 1) / 2; break;
    case 8: rowLength = width; break;
    default: return 0;
  }
  const uint64_t total = static_cast<uint64_t>(rowLength) * static_cast<uint64_t>(rows);
  if (!AllocateCodecOutput(result, total)) return 0;
  // The row buffer is not cleared between rows: a skip leaves the bytes of the row above in place.
  // The cache runs on from row to row as well.
  Bytes row(static_cast<size_t>(rowLength), 0);
  uint8_t cache[16];
  for (int i = 0; i < 16; ++i) cache[i] = static_cast<uint8_t>(i);
  unsigned cachePos = 0;
  BitReader in(input, inputLength);
  const int64_t n = rowLength;
  for (int32_t y = 0; y < rows; ++y) {
    int64_t x = 0;
    while (x < n) {
      if (in.Read(1)) {
        int distance = 0;  // 0: skip
        if (in.Read(1)) distance = in.Read(1) ? 2 + static_cast<int>(in.Read(1)) : 1;
        int64_t length;
        // The length prefixes: 0 is 1, 10 is 2, 110 and a bit are 3 or 4, 1110 opens the long
        // form, 11110 is 5, 11111 and a bit are 6 or 7.
        if (!in.Read(1)) {
          length = 1;
        } else if (!in.Read(1)) {
          length = 2;
        } else if (!in.Read(1)) {
          length = in.Read(1) ? 4 : 3;
        } else if (!in.Read(1)) {
          length = 0;  // long length
          // Ends at a chunk below 127 (past the input's end the chunks are 0).
          for (;;) {
            const uint32_t chunk = in.Read(7);
            length += chunk;
            if (chunk != 127) break;
          }
          // A long length of 0 means the rest of the row. 130 comes as the chunks 127 and 3, and
          // 127 itself as 127 and 0.
          if (length == 0) length = n - x;
        } else if (!in.Read(1)) {
          length = 5;
        } else {
          length = in.Read(1) ? 7 : 6;
        }
        // Runs do not carry over into the next row, and the cut keeps the writes below inside
        // `row`.
        if (length > n - x) length = n - x;
        if (distance) {
          // A copy from before the row's start is bad data.
          if (distance > x) {
            result.clear();
            return 0;
          }
          // Must go forwards byte by byte, because source and target may overlap: distance 1
          // repeats the byte before x over the whole length, distance 3 a pattern of three.
          for (int64_t i = 0; i < length; ++i, ++x) row[x] = row[x - distance];
        } else {
          x += length;
        }
      } else if (in.Read(1)) {
        const uint8_t v = static_cast<uint8_t>(in.Read(8));
        row[x++] = v;
        // A ring of the last 16 bytes sent in full, the newest replacing the oldest. The 4-bit
        // index in the stream is a place in the ring, not an age, and bytes taken from the cache
        // are not entered again.
        cache[cachePos] = v;
        cachePos = (cachePos + 1) & 15;
      } else {
        row[x++] = cache[in.Read(4)];
      }
    }
    std::memcpy(result.data() + static_cast<size_t>(y) * static_cast<size_t>(n), row.data(), static_cast<size_t>(n));
  }
  return static_cast<size_t>(total);
}

// ---------------------------------------------------------------- type 10

int DecodeCompType10(const uint8_t* input, size_t inputLength, int32_t rowLength, int32_t rows, Bytes& result,
                     bool dibRows) {
  if (rowLength <= 0 || rows <= 0) return 0;
  const uint64_t stride = dibRows ? (uint64_t(rowLength) + 3) / 4 * 4 : uint64_t(rowLength);
  const uint64_t total = stride * static_cast<uint64_t>(rows);
  // A result that already has the right size is reused without clearing. That works because each
  // byte is written below: the pixels by the loop, the padding by the memset after it.
  if (result.size() != total && !AllocateCodecOutput(result, total)) return 0;
  // The page viewer's hot path: a local accumulator of up to 64 bits, filled
  // eight bytes at once where eight remain (a byte at a time at the end)
  // whenever it holds fewer than 12 bits; 0 bits follow the input's end.
  // The word of difference 0 is "00" and no other word starts with it, so
  // 2k zero bits at the low end are k zero differences: flat stretches of a
  // row are written as runs of the running value.
  const DiffCode& code = CodeA();
  uint64_t acc = 0;
  int bits = 0;
  size_t next = 0;
  const auto refill = [&] {
    if (next + 8 <= inputLength) {
      uint64_t word;
      std::memcpy(&word, input + next, 8);
      word = le64toh(word);
      acc |= word << bits;  // bits < 12: the low bits of the word fill the accumulator
      // With 0 bits held 7 bytes are taken, with 11 bits 6, so the count ends between 56 and 63.
      const int taken = (63 - bits) >> 3;
      next += static_cast<size_t>(taken);
      bits += taken * 8;
      // The bits of the word past those taken were ORed in above the count;
      // clear them so the next fill finds zeros there.
      acc &= bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
      return;
    }
    while (bits <= 56 && next < inputLength) {
      acc |= uint64_t{input[next++]} << bits;
      bits += 8;
    }
    // Zero bits decode as zero differences, so a short input fills the rest of its row with the
    // running value and the rows after it with 0.
    if (bits < 12) bits = 64;  // the input is used up: zero bits follow
  };
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* out = result.data() + static_cast<size_t>(y) * stride;
    // The running value restarts in each row, but the bits run on: rows do not begin on a whole
    // byte.
    uint8_t value = 0;
    for (int32_t i = 0; i < rowLength;) {
      if (bits < 12) refill();
      if ((acc & 0xF) == 0) {  // two zero differences or more (one goes through the table)
        const int zeros = acc ? std::countr_zero(acc) : 64;
        // Five zero bits make two differences, and the fifth stays as the start of the next word.
        // At least 12 bits are held here, so k is never 0 and the loop moves on.
        int32_t k = std::min(zeros, bits) / 2;
        k = std::min(k, rowLength - i);
        std::memset(out + i, value, static_cast<size_t>(k));
        i += k;
        // Shifting a 64-bit value by 64 is undefined, and 32 zero differences at once do occur
        // when acc is 0.
        acc = 2 * k >= 64 ? 0 : acc >> (2 * k);
        bits -= 2 * k;
        continue;
      }
      const uint16_t e = code.lookup[acc & 0xFFF];
      acc >>= e >> 8;
      bits -= e >> 8;
      value = static_cast<uint8_t>(value + static_cast<uint8_t>(e));
      out[i++] = value;
    }
    std::memset(out + rowLength, 0, static_cast<size_t>(stride) - static_cast<size_t>(rowLength));
  }
  return 1;
}

// ---------------------------------------------------------------- type 11

int DecodeCompType11(const uint8_t* input, size_t inputLength, int32_t width, int32_t rows, Bytes& result) {
  if (width <= 0 || rows <= 0) return 0;
  if (!AllocateCodecOutput(result, static_cast<uint64_t>(width) * static_cast<uint64_t>(rows))) return 0;
  // Blocks of 4 x 4 pixels are rebuilt from sign patterns. kScan gives the place of the k-th
  // coefficient sent; coefficient 4 u + v follows pattern u of kSign across x and pattern v down
  // y.
  static constexpr int kScan[16] = {0, 1, 4, 2, 8, 5, 3, 12, 9, 6, 7, 13, 10, 11, 14, 15};
  static constexpr int kSign[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
  const DiffCode& code = CodeA();
  BitReader in(input, inputLength);
  for (int32_t top = 0; top < rows; top += 4) {
    // Both predictions run along one strip of blocks and restart with the next. `count` is the
    // number of coefficients, sent as a difference modulo 256; a count of 0 gives a block of zeros
    // and leaves `first` as it was.
    uint8_t count = 0;
    int8_t first = 0;
    for (int32_t left = 0; left < width; left += 4) {
      const uint8_t n = static_cast<uint8_t>(count + ReadDiff(in, code));
      count = n;
      int16_t d[4][4] = {};
      if (n) {
        // A count beyond the 16 coefficients is bad data.
        if (n > 16) {
          result.clear();
          return 0;
        }
        int8_t c[16] = {};
        c[0] = static_cast<int8_t>(static_cast<uint8_t>(first) + ReadDiff(in, code));
        first = c[0];
        for (int k = 1; k < n; ++k) c[kScan[k]] = static_cast<int8_t>(ReadDiff(in, code));
        for (int y = 0; y < 4; ++y)
          for (int x = 0; x < 4; ++x) {
            int16_t sum = 0;
            for (int u = 0; u < 4; ++u)
              for (int v = 0; v < 4; ++v)
                sum = static_cast<int16_t>(sum + c[4 * u + v] * kSign[y][v] * kSign[x][u]);
            // Bytes above 127 are negative here. A sum whose sign differs from that of c[0] is
            // folded back, so that the byte stays near its end of the range: c[0] = 100 with a sum
            // of -3 gives 2, c[0] = -56 (byte 200) with a sum of 4 gives -5, stored as 251.
            if ((c[0] < 0) != (sum < 0)) sum = static_cast<int16_t>(~sum);
            d[y][x] = sum;
          }
      }
      // Blocks at the right and lower edges are coded in full; pixels outside the image are
      // dropped.
      for (int y = 0; y < 4 && top + y < rows; ++y)
        for (int x = 0; x < 4 && left + x < width; ++x)
          result[static_cast<size_t>(top + y) * static_cast<size_t>(width) + static_cast<size_t>(left + x)] =
              static_cast<uint8_t>(d[y][x]);
    }
  }
  return 1;
}

// ---------------------------------------------------------------- type 20

int DecodeCompType20(const uint8_t* input, int32_t width, int32_t rows, size_t inputLength, Bytes& result) {
  if (width <= 0 || rows <= 0) return 0;
  const uint64_t rowBytes = 3 * static_cast<uint64_t>(width);
  if (!AllocateCodecOutput(result, rowBytes * static_cast<uint64_t>(rows))) return 0;
  const auto bad = [&result] {
    result.clear();
    return 0;
  };
  const auto be = [](const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
  };
  const DiffCode& code = CodeB();
  size_t pos = 0;
  int32_t top = 0;
  for (;;) {
    int32_t stripHeight = 0;
    // A strip is three blocks, each behind a big-endian head of 10 bytes: size (head included),
    // width, height, mode. The low two bits of the mode select the byte within the pixel, so the
    // planes may come in any order.
    for (int block = 0; block < 3; ++block) {
      const size_t left = inputLength - pos;
      if (left <= 9) return bad();
      const uint8_t* head = input + pos;
      const uint32_t size = be(head, 4);
      const int32_t blockWidth = static_cast<int32_t>(be(head + 4, 2));
      const int32_t height = static_cast<int32_t>(be(head + 6, 2));
      const uint32_t mode = be(head + 8, 2);
      // `left` is at least 10 here and size is tested against 10 first, so neither subtraction
      // wraps, and the payload lies within the input.
      if (size < 10 || size - 10 > left - 10 || blockWidth != width) return bad();
      if (int64_t{top} + height > rows) return bad();
      const uint32_t plane = mode & 3, coding = mode & 0xF0;
      if (plane > 2 || (coding != 0x20 && coding != 0x00)) return bad();
      const uint8_t* payload = head + 10;
      const size_t payloadSize = size - 10;
      uint8_t* base = result.data() + static_cast<size_t>(top) * rowBytes + plane;
      if (coding == 0x00) {
        if (payloadSize < static_cast<uint64_t>(width) * static_cast<uint64_t>(height)) return bad();
        for (int32_t y = 0; y < height; ++y)
          for (int32_t x = 0; x < width; ++x)
            base[static_cast<size_t>(y) * rowBytes + 3 * static_cast<size_t>(x)] =
                payload[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)];
      } else {
        BitReader in(payload, payloadSize);
        for (int32_t y = 0; y < height; ++y) {
          uint8_t* out = base + static_cast<size_t>(y) * rowBytes;
          // The row above counts only within a block: the first row of each strip is predicted
          // from the left alone.
          const uint8_t* above = y ? out - rowBytes : nullptr;
          unsigned leftValue = 0;
          for (int32_t x = 0; x < width; ++x) {
            // leftValue is 0 at the start of a row, so the first pixel is predicted as half the
            // one above: 80 above gives 40, and a difference of -3 makes it 37.
            const unsigned predicted = above ? (leftValue + above[3 * static_cast<size_t>(x)]) / 2 : leftValue;
            leftValue = static_cast<uint8_t>(predicted + ReadDiff(in, code));
            out[3 * static_cast<size_t>(x)] = static_cast<uint8_t>(leftValue);
          }
        }
      }
      pos += size;
      if (block == 2) stripHeight = height;
    }
    top += stripHeight;
    // The input must end exactly after a strip unless all rows are filled. Rows below the returned
    // count stay 0 from the allocation.
    if (pos == inputLength || top >= rows) return top > 0 ? top : 0;
  }
}

// ---------------------------------------------------------------- type 30

namespace {

// What both sides remember of one channel. The mode sets the meaning of the prefixes, `last` and
// `second` are the two latest distinct values, r1 and r2 are run lengths. An update made on one
// side only makes later prefixes misread.
struct ChannelState {
  int mode = 2;
  uint8_t last = 255, second = 0;
  int32_t r1 = 1, r2 = 1;
  // r2, the length singleRepeat uses, changes only when a run repeats the length in r1: from the
  // start values, runs of 5, 5 make it 5, while 5, 9, 5 leave it at 1.
  void Ran(int32_t l) {
    if (l == r1)
      r2 = l;
    else
      r1 = l;
  }
  void Saw(uint8_t v) {
    if (v != last) {
      second = last;
      last = v;
    }
  }
};

enum class Op { copy, second, last, single, literals, singleRepeat, bad };

// Mode 2 holds at the start and after a second, 3 after literals, 4 after a single. In mode 4 the
// prefix 0 means singleRepeat, so literals need five ones there. ChannelCoder::Prefix is the
// reverse of this table and must change with it.
Op DecodeOp(int ones, int mode) {
  if (mode == 2) {
    static constexpr Op kMode2[6] = {Op::copy, Op::second, Op::last, Op::single, Op::literals, Op::bad};
    return kMode2[ones];
  }
  static constexpr Op kMode34[6] = {Op::literals, Op::single, Op::copy, Op::last, Op::second, Op::literals};
  if (ones == 0 && mode == 4) return Op::singleRepeat;
  return kMode34[ones];
}

// One channel row of a type-30 image, in place over the previous row's
// values. False on bad data.
bool DecodeChannelRow(BitReader& in, ChannelState& s, uint8_t* row, int32_t width, int step, bool firstRow) {
  const auto at = [&](int32_t x) -> uint8_t& { return row[static_cast<size_t>(x) * static_cast<size_t>(step)]; };
  const auto literal = [&](int32_t x) -> bool {
    const int v = zvstream::readValueCode(in);
    if (v < 0) return false;
    // at(x) still holds the value of the row above, so it has to be read before it is overwritten:
    // left 100 and above 103 predict 101.
    unsigned predicted;
    if (firstRow)
      predicted = x ? at(x - 1) : 0;
    else
      predicted = x ? (at(x - 1) + at(x)) / 2u : at(0);
    at(x) = static_cast<uint8_t>(predicted + static_cast<unsigned>(v));
    s.Saw(at(x));
    return true;
  };
  int32_t x = 0;
  // A single or a group of literals is followed by a run of its last value, sent as a length
  // without a prefix. When the row ends first, no such length is read.
  bool afterLiteral = false;
  while (x < width) {
    Op op;
    if (afterLiteral) {
      op = Op::last;
      afterLiteral = false;
    } else {
      // The prefix: up to five one bits, then a zero unless there are five.
      const int ones = std::min(std::countr_one(in.Peek(5)), 5);
      in.Skip(ones == 5 ? 5 : ones + 1);
      op = DecodeOp(ones, s.mode);
    }
    switch (op) {
      case Op::bad: return false;
      case Op::copy:
      case Op::last:
      case Op::second: {
        int32_t length = zvstream::readRunLength(in, width - x);
        if (length < 0) return false;
        if (length == 0) length = width - x;
        if (op == Op::copy) {
          // The row starts as a copy of the one above, so copying only moves x on. The last value
          // passed still enters the state.
          x += length;
          s.Saw(at(x - 1));
          break;
        }
        const uint8_t v = op == Op::last ? s.last : s.second;
        for (int32_t i = 0; i < length; ++i) at(x++) = v;
        s.Ran(length);
        s.Saw(v);
        if (op == Op::second) s.mode = 2;
        break;
      }
      case Op::single:
        if (!literal(x++)) return false;
        s.mode = 4;
        afterLiteral = true;
        break;
      case Op::singleRepeat: {
        if (!literal(x++)) return false;
        // No length is sent here. r2 may stem from an earlier row, so it is checked against the
        // space left.
        const int32_t length = s.r2;
        if (length > width - x) return false;
        for (int32_t i = 0; i < length; ++i) at(x++) = s.last;
        s.r1 = s.r2 = length;
        break;
      }
      case Op::literals:
        while (x < width) {
          if (zvstream::isEndMarker(in)) {
            in.Skip(7);
            break;
          }
          if (!literal(x++)) return false;
        }
        s.mode = 3;
        afterLiteral = true;
        break;
    }
  }
  return true;
}

}  // namespace

int64_t DecodeCompType30(const uint8_t* input, size_t inputLength, int32_t width, int32_t rows, Bytes& result,
                         int step) {
  if (width <= 0 || rows <= 0 || (step != 3 && step != 4)) return -1;
  const uint64_t rowBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(step);
  const uint64_t total = rowBytes * static_cast<uint64_t>(rows);
  const bool own = result.size() != total;
  if (own && !AllocateCodecOutput(result, total)) return -1;
  // Only the first row needs clearing, as each later one starts as a copy of the row above. With
  // step 4 this also keeps the fourth byte 0 in all rows.
  if (!own) std::memset(result.data(), 0, static_cast<size_t>(rowBytes));
  ChannelState state[3];
  size_t pos = 0;
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* row = result.data() + static_cast<size_t>(y) * rowBytes;
    if (y) std::memcpy(row, row - rowBytes, static_cast<size_t>(rowBytes));
    for (int c = 0; c < 3; ++c) {
      // Each channel row begins on a whole byte, matching the encoder's Flush, while its state
      // runs on through the rows.
      BitReader in(input + pos, inputLength - pos);
      if (!DecodeChannelRow(in, state[c], row + c, width, step, y == 0)) {
        // A buffer the caller brought keeps the rows decoded so far.
        if (own) result.clear();
        return -1;
      }
      pos += in.BytesUsed();
      if (pos > inputLength) pos = inputLength;
    }
  }
  return static_cast<int64_t>(total);
}

namespace {

// The end of the run of `value` from value x of n (values 4 bytes apart).
int32_t SameUpTo(const uint8_t* v, int32_t x, int32_t n, uint8_t value) {
  int32_t e = x;
#if defined(__SSE2__)
  // Eight values a step, bounded as in CopiedUpTo below.
  const __m128i want = _mm_set1_epi8(static_cast<char>(value));
  while (e + 9 <= n) {
    const uint8_t* p = v + static_cast<size_t>(e) * 4;
    const auto lo = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), want)));
    const auto hi = static_cast<uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), want)));
    // Only every fourth comparison bit belongs to this channel; the mask picks those eight. After
    // a mismatch the plain loop finds the exact place.
    if (((lo | hi << 16) & 0x11111111u) != 0x11111111u) break;
    e += 8;
  }
#endif
  while (e < n && v[static_cast<size_t>(e) * 4] == value) ++e;
  return e;
}

// The first x' >= x whose value (v[4 x'], one channel of 4-byte pixels)
// differs from the one above it, or n: eight values a step where SSE2 is there, then two pixels a load while a load stays
// before the last pixel's value.
int32_t CopiedUpTo(const uint8_t* v, const uint8_t* above, int32_t x, int32_t n) {
  // Selects bytes 0 and 4 of the load, the channel's values in two neighbouring pixels, in either
  // byte order.
  constexpr uint64_t kBoth = std::endian::native == std::endian::little ? 0x000000FF000000FFull : 0xFF000000FF000000ull;
  int32_t e = x;
#if defined(__SSE2__)
  // Eight values a step (two 16-byte loads of each row, the channel's byte
  // every fourth); while e + 9 <= n the loads end inside the rows' last
  // words whatever the channel's offset (0 to 2).
  while (e + 9 <= n) {
    const auto load = [](const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
    const uint8_t* p = v + static_cast<size_t>(e) * 4;
    const uint8_t* q = above + static_cast<size_t>(e) * 4;
    const auto lo = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(p), load(q))));
    const auto hi = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(load(p + 16), load(q + 16))));
    if (((lo | hi << 16) & 0x11111111u) != 0x11111111u) break;
    e += 8;
  }
#endif
  while (e + 2 < n) {
    uint64_t a, b;
    std::memcpy(&a, v + static_cast<size_t>(e) * 4, 8);
    std::memcpy(&b, above + static_cast<size_t>(e) * 4, 8);
    if ((a ^ b) & kBoth) break;
    e += 2;
  }
  while (e < n && v[static_cast<size_t>(e) * 4] == above[static_cast<size_t>(e) * 4]) ++e;
  return e;
}

// Tries copy, last and second in that order, then single or literals. The decoder accepts other
// choices too, so the order affects the size, but the state calls must match DecodeChannelRow.
class ChannelCoder {
 public:
  ChannelCoder(BitWriter& out, ChannelState& s) : out_(out), s_(s) {}

  // Codes n values v[0], v[4], ... over the previous row `above`.
  void Code(const uint8_t* v, const uint8_t* above, bool firstRow, int32_t n) {
    const auto at = [&](int32_t x) { return v[static_cast<size_t>(x) * 4]; };
    const auto up = [&](int32_t x) { return above[static_cast<size_t>(x) * 4]; };
    const auto predicted = [&](int32_t x) -> uint8_t {
      if (firstRow) return x ? at(x - 1) : 0;
      return static_cast<uint8_t>(x ? (at(x - 1) + up(x)) / 2u : up(0));
    };
    const auto same = [&](int32_t from, uint8_t value) { return SameUpTo(v, from, n, value) - from; };
    // A run reaching the row's end is sent as 0: at x = 90 of 100 a length of 10 becomes 0, while
    // 9 stays 9.
    const auto length = [&](int32_t x, int32_t l) { zvstream::putRunLength(out_, x + l == n ? 0 : l); };
    const auto value = [&](int32_t x) {
      zvstream::putValueCode(out_, static_cast<uint8_t>(at(x) - predicted(x)));
      s_.Saw(at(x));
    };
    int32_t x = 0;
    while (x < n) {
      const uint8_t p = at(x);
      if (p == up(x)) {
        const int32_t e = CopiedUpTo(v, above, x, n);
        Prefix(Op::copy);
        length(x, e - x);
        s_.Saw(at(e - 1));
        x = e;
      } else if (p == s_.last) {
        const int32_t l = same(x, p);
        Prefix(Op::last);
        length(x, l);
        s_.Ran(l);
        x += l;
      } else if (p == s_.second && std::abs(int{s_.second} - int{s_.last}) > 7) {
        // Reached only when `second` is more than 7 away from `last`; with 100 and 104 the value
        // goes out as a coded difference instead.
        const int32_t l = same(x, p);
        Prefix(Op::second);
        length(x, l);
        s_.Ran(l);
        s_.Saw(p);
        s_.mode = 2;
        x += l;
      } else if (x == n - 1 || at(x + 1) == p) {
        const int32_t r = x == n - 1 ? 0 : same(x + 1, p);
        // r2 is never below 1, so a single in the row's last place (r = 0) takes the plain form.
        const bool repeat = s_.mode == 4 && r == s_.r2;
        Prefix(repeat ? Op::singleRepeat : Op::single);
        value(x);
        s_.mode = 4;
        ++x;
        if (repeat) {
          s_.r1 = s_.r2 = r;
          x += r;
        } else if (r > 0) {
          length(x, r);
          s_.Ran(r);
          x += r;
        }
      } else {
        Prefix(Op::literals);
        for (;;) {
          value(x++);
          if (x == n) break;
          const uint8_t sent = at(x - 1);
          // Stops only before two more of the value just sent: 5 6 6 7 stays literal throughout, 5
          // 6 6 6 stops after the first 6.
          if (at(x) == sent && x + 1 < n && at(x + 1) == sent) break;
        }
        s_.mode = 3;
        if (x < n) {
          out_.Put(0x7F, 7);  // the end mark
          const int32_t l = same(x, s_.last);
          length(x, l);
          s_.Ran(l);
          x += l;
        }
      }
    }
  }

 private:
  void Prefix(Op op) {
    // Prefixes as bit strings in sending order: k one bits, then a zero
    // unless k is 5.
    int ones = 0;
    if (s_.mode == 2) {
      switch (op) {
        case Op::copy: ones = 0; break;
        case Op::second: ones = 1; break;
        case Op::last: ones = 2; break;
        case Op::single: ones = 3; break;
        default: ones = 4; break;
      }
    } else {
      switch (op) {
        case Op::singleRepeat: ones = 0; break;
        case Op::literals: ones = s_.mode == 3 ? 0 : 5; break;
        case Op::single: ones = 1; break;
        case Op::copy: ones = 2; break;
        case Op::last: ones = 3; break;
        default: ones = 4; break;
      }
    }
    out_.Put((1u << ones) - 1, ones);
    if (ones < 5) out_.Put(0, 1);
  }
  BitWriter& out_;
  ChannelState& s_;
};

}  // namespace

bool EncodeCompType30(const uint8_t* pixels, int32_t width, int32_t rows, uint8_t* output, size_t capacity,
                      size_t* resultSize) {
  if (width <= 0 || rows <= 0) return false;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  Bytes zeros;
  try {
    zeros.assign(rowBytes, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  const uint64_t reserve = (static_cast<uint64_t>(width) * 14 + 14) / 8;
  ChannelState state[3];
  size_t pos = 0;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * rowBytes;
    // The zero row plays the part of the cleared first row from which the decoder starts.
    const uint8_t* above = y ? row - rowBytes : zeros.data();
    for (int c = 0; c < 3; ++c) {
      // Refuses a channel row unless 14 bits a value and 14 more are free; Overflow is still
      // tested after coding.
      if (capacity - pos < reserve) return false;
      BitWriter out(output + pos, capacity - pos);
      ChannelCoder(out, state[c]).Code(row + c, above + c, y == 0, width);
      out.Flush();
      if (out.Overflow()) return false;
      pos += out.Pos();
    }
  }
  if (resultSize) *resultSize = pos;
  return true;
}

size_t EncodeCompType10(const uint8_t* rows8, int32_t width, int32_t rowCount, Bytes& result) {
  if (width <= 0 || rowCount <= 0) return 0;
  // Two bytes a pixel are enough, since the longest word has 12 bits.
  const uint64_t capacity = uint64_t(width) * uint64_t(rowCount) * 2;
  if (!AllocateCodecOutput(result, capacity)) return 0;
  const size_t stride = (static_cast<size_t>(width) + 3) / 4 * 4;
  const DiffCodeWord* code = CodeA().word;
  BitWriter out(result.data(), result.size());
  for (int32_t y = 0; y < rowCount; ++y) {
    const uint8_t* row = rows8 + static_cast<size_t>(y) * stride;
    uint8_t previous = 0;
    for (int32_t x = 0; x < width; ++x) {
      // Pixels 10, 10, 9 at the start of a row send the differences 10, 0, -1. Source padding is
      // not coded.
      const DiffCodeWord& w = code[static_cast<uint8_t>(row[x] - previous)];
      out.Put(w.bits, w.length);
      previous = row[x];
    }
    if (out.Overflow()) {
      result.clear();
      return 0;
    }
  }
  out.Flush();
  if (out.Overflow()) {
    result.clear();
    return 0;
  }
  result.resize(out.Pos());
  return out.Pos();
}

}  // namespace zv::analyser
