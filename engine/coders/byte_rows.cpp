// The byte-row coder's machine, shared by the row form (copy-above runs,
// prediction from the left and the row above, one bit stream) and the plane
// form (left prediction only, one bit stream and state per plane).
#include "engine/coders/byte_rows.h"

#include <cstdlib>
#include <cstring>

#include "engine/coders/bit_stream.h"
#include "engine/coders/value_code.h"

namespace zvstream {

namespace {

struct Prefix {
  uint8_t bits, length;
};
// A bit string in output order as (bits, length).
constexpr Prefix P(const char* s) {
  // BitWriter sends the lowest bit first, so the string's first character goes to bit 0: "110"
  // becomes bits 3, length 3.
  Prefix p{0, 0};
  for (; *s; ++s, ++p.length)
    if (*s == '1') p.bits = static_cast<uint8_t>(p.bits | (1u << p.length));
  return p;
}

// The prefix of a command depends on the mode left by earlier ones. In mode 4 no command uses "0",
// which leaves that single bit for the short form of kSingle.
enum Command { kCopy, kPrev, kPrev2, kSingle, kSequence, kCommands };
// [command][mode - 2]
constexpr Prefix kRowPrefix[kCommands][3] = {
    {P("0"), P("110"), P("110")},
    {P("110"), P("1110"), P("1110")},
    {P("10"), P("11110"), P("11110")},
    {P("1110"), P("10"), P("10")},
    {P("11110"), P("0"), P("11111")},
};
constexpr Prefix kPlaneSequenceMode4 = P("111110");
constexpr Prefix kEndMarker = P("1111111");

// prev and prev2 are the last two differing values. mode is 2 at the start and after kPrev2, 3
// after a sequence and 4 after a single; kCopy and kPrev leave it alone. repeat takes a run length
// once it occurs twice in succession, so runs of 5 and 5 set it to 5. Copy runs don't count.
struct RowEncoderState {
  uint8_t prev = 255, prev2 = 0;
  int mode = 2;
  int32_t last = 1, repeat = 1;
  void Ran(int32_t l) {
    if (l == last) repeat = l;
    last = l;
  }
};

// Codes one row or plane: n values at v[0], v[step], ...; above is the row
// above (row form) or null (plane form, no copy-above runs).
class RowCoder {
 public:
  RowCoder(BitWriter& out, RowEncoderState& s, bool planes) : out_(out), s_(s), planes_(planes) {}

  // Tries the commands in a fixed order: copy from above, run of prev, run of prev2, single value
  // with its repeats, then a sequence of values. Each branch must update the state exactly as a
  // decoder can follow it, since later prefixes depend on it.
  void Code(const uint8_t* v, const uint8_t* above, bool firstRow, int32_t n, int32_t step) {
    auto at = [&](int32_t x) { return v[static_cast<size_t>(x) * static_cast<size_t>(step)]; };
    auto predicted = [&](int32_t x) -> uint8_t {
      if (planes_ || firstRow) return x ? at(x - 1) : 0;
      // With 100 to the left and 103 above, the prediction is 101.
      return x ? static_cast<uint8_t>((at(x - 1) + above[x]) >> 1) : above[0];
    };
    auto sameRun = [&](int32_t from, uint8_t value) {
      int32_t e = from;
      while (e < n && at(e) == value) ++e;
      return e - from;
    };
    // Lengths passed here are at least 1, so 0 is free to mean "to the end of the row".
    auto run = [&](int32_t x, int32_t l) { putRunLength(out_, x + l == n ? 0 : l); };
    int32_t x = 0;
    while (x < n) {
      const uint8_t value = at(x);
      // In the first row, above is the zeroed previousRow, so leading zeros there are coded as a
      // copy.
      if (above && value == above[x]) {
        int32_t e = x;
        while (e < n && at(e) == above[e]) ++e;
        Put(kCopy);
        run(x, e - x);
        const uint8_t m = at(e - 1);
        // prev2 moves only on a real change, otherwise both would hold the same value.
        if (m != s_.prev) s_.prev2 = s_.prev, s_.prev = m;
        x = e;
      } else if (value == s_.prev) {
        const int32_t l = sameRun(x, value);
        Put(kPrev);
        run(x, l);
        s_.Ran(l);
        x += l;
      } else if (value == s_.prev2 && std::abs(value - s_.prev) > 7) {
        // Reached only when prev and prev2 differ by more than 7; with 100 and 96 the value goes
        // on to the branches below.
        const int32_t l = sameRun(x, value);
        Put(kPrev2);
        run(x, l);
        s_.mode = 2;
        s_.prev2 = s_.prev;
        s_.prev = value;
        s_.Ran(l);
        x += l;
      } else if (x == n - 1 || at(x + 1) == value) {
        s_.prev2 = s_.prev;
        s_.prev = value;
        const int32_t r = x == n - 1 ? 0 : sameRun(x + 1, value);
        // With repeat at 4, a value followed by four equal ones costs one bit and its value code,
        // with no length. repeat is never 0, so a lone last pixel doesn't take this path.
        const bool skip = s_.mode == 4 && r == s_.repeat;
        if (skip) {
          out_.Put(0, 1);
          s_.last = r;
        } else {
          Put(kSingle);
        }
        // The difference wraps modulo 256: value 3 predicted as 250 is sent as 9.
        putValueCode(out_, static_cast<uint8_t>(value - predicted(x)));
        s_.mode = 4;
        if (!skip && r > 0) {
          run(x + 1, r);
          s_.Ran(r);
        }
        x += 1 + r;
      } else {
        s_.prev2 = s_.prev;
        if (planes_ && s_.mode == 4)
          out_.Put(kPlaneSequenceMode4.bits, kPlaneSequenceMode4.length);
        else
          Put(kSequence);
        const int32_t start = x;
        // Ends at the second of three equal values, so a mere pair stays inside. For 5 9 9 9 2 it
        // sends 5 and 9, the end marker, then a run of 2.
        for (;;) {
          putValueCode(out_, static_cast<uint8_t>(at(x) - predicted(x)));
          // Keeps prev2 at the value before the latest change, to match prev, which is set after
          // the loop.
          if (x > start && at(x) != at(x - 1)) s_.prev2 = at(x - 1);
          ++x;
          if (x == n) break;
          const uint8_t last = at(x - 1);
          if (at(x) == last && x != n - 1 && at(x + 1) == last) break;
        }
        // A plane's sequence that reaches the plane's end needs no marker; the row form sends it
        // even there.
        if (!planes_ || x < n) out_.Put(kEndMarker.bits, kEndMarker.length);
        s_.mode = 3;
        s_.prev = at(x - 1);
        if (x < n) {
          const int32_t l = sameRun(x, s_.prev);
          run(x, l);
          s_.Ran(l);
          x += l;
        }
      }
    }
  }

 private:
  void Put(Command c) {
    const Prefix& p = kRowPrefix[c][s_.mode - 2];
    out_.Put(p.bits, p.length);
  }
  BitWriter& out_;
  RowEncoderState& s_;
  bool planes_;
};

}  // namespace

int32_t encodeByteRows(const uint8_t* pixels, int32_t width, int32_t rows, uint8_t* output, int32_t capacity,
                       uint8_t* previousRow) {
  if (width <= 0 || capacity < 0) return -1;
  if (rows <= 0) return 0;
  const size_t w = static_cast<size_t>(width);
  std::memset(previousRow, 0, w);
  BitWriter out(output, static_cast<size_t>(capacity));
  // State and bit stream run on from row to row; rows are not aligned to bytes.
  RowEncoderState state;
  RowCoder coder(out, state, false);
  // Room for 14 bits a pixel and 14 more: 176 bytes for width 100. Tested before each row, with
  // the writer's own bound behind it.
  const int64_t reserve = (14 * static_cast<int64_t>(width) + 14) / 8;
  for (int32_t y = 0; y < rows; ++y) {
    if (static_cast<int64_t>(out.Pos()) > capacity - reserve) return -1;
    const uint8_t* row = pixels + static_cast<size_t>(y) * w;
    coder.Code(row, y ? row - w : previousRow, y == 0, width, 1);
  }
  out.Flush();
  if (out.Overflow()) return -1;
  return static_cast<int32_t>(out.Pos());
}

int32_t encodeBytePlanes(int32_t width, int32_t rows, const uint8_t* pixels, uint8_t* output,
                         int32_t bytesPerPixel) {
  if (width <= 0 || bytesPerPixel <= 0) return -1;
  if (rows <= 0) return 0;
  const int64_t raw = static_cast<int64_t>(width) * rows * bytesPerPixel;
  if (raw > INT32_MAX) return -1;
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
  size_t pos = 0;
  for (int32_t y = 0; y < rows; ++y) {
    const uint8_t* row = pixels + static_cast<size_t>(y) * rowBytes;
    for (int32_t i = 0; i < bytesPerPixel; ++i) {
      // Each plane of each row starts with a fresh state and its own stream, bounded by what is
      // left of the raw size, so output must hold width x rows x bytesPerPixel bytes.
      BitWriter out(output + pos, static_cast<size_t>(raw) - pos);
      RowEncoderState state;
      RowCoder(out, state, true).Code(row + i, nullptr, false, width, bytesPerPixel);
      out.Flush();
      // A plane coded in more than width bytes gives up the whole image.
      if (out.Overflow() || out.Pos() > static_cast<size_t>(width)) return -1;
      pos += out.Pos();
      // The next plane starts at a multiple of 8 from output: after 13 bytes, three zeros follow.
      while (pos % 8) {
        if (pos >= static_cast<size_t>(raw)) return -1;
        output[pos++] = 0;
      }
    }
  }
  return static_cast<int32_t>(pos);
}

}  // namespace zvstream
