// The decoding machine shared by the run-and-literal codes of byte samples:
// the byte rows of methods 1 and 6, the byte planes of methods 9 and 10 and
// the colour-difference planes of method 4. Each command starts with a
// prefix read by the current mode: in mode 2 the prefixes 0, 10, 110, 1110,
// 11110 are copy-above, repeat of the value before last, repeat of the last
// value, single literal and literal sequence; in modes 3 and 4 the sequence
// and the single literal trade places (0 / 10) and copy-above, last value,
// value before last are 110, 1110, 11110; mode 4 adds the single literal
// whose run is the repeat length (0) and moves the sequence to 11111 (rows)
// or 111110 (byte planes).
#pragma once

#include <cstdint>

#include "engine/coders/bit_stream.h"
#include "engine/coders/value_code.h"

namespace zvstream {
namespace run_decoding {

// rows: methods 1 and 6; planes: methods 9 and 10; colourPlanes: method 4
// (like rows, but a sequence that ends its row has no end marker).
enum class RunForm { rows, planes, colourPlanes };


enum Command { kCopy, kPrev, kPrev2, kSingle, kSingleRepeat, kSequence, kBad };

struct State {
  uint8_t prev = 255, prev2 = 0;
  int mode = 2;
  int32_t last = 1, repeat = 1;
  void Ran(int32_t l) {
    if (l == last) repeat = l;
    last = l;
  }
};

class RowDecoder {
 public:
  RowDecoder(BitReader& in, State& s, RunForm form)
      : in_(in), s_(s), planes_(form == RunForm::planes), markerAtEnd_(form == RunForm::rows) {}

  // n values into v[0], v[step], ...; above is the decoded row above (row
  // form; zeros for the first row) or null (plane form).
  DecodeResult Decode(uint8_t* v, const uint8_t* above, bool firstRow, int32_t n, int32_t step) {
    const size_t st = static_cast<size_t>(step);
    auto at = [&](int32_t x) -> uint8_t& { return v[static_cast<size_t>(x) * st]; };
    auto predicted = [&](int32_t x) -> uint8_t {
      if (planes_ || firstRow) return x ? at(x - 1) : 0;
      return x ? static_cast<uint8_t>((at(x - 1) + above[x]) >> 1) : above[0];
    };
    auto fill = [&](int32_t x, int32_t l, uint8_t value) {
      for (int32_t i = 0; i < l; ++i) at(x + i) = value;
    };
    int32_t x = 0;
    while (x < n) {
      const Command c = ReadPrefix();
      if (c == kBad) return Fail();
      switch (c) {
        case kCopy: {
          const int32_t l = Run(x, n);
          if (l <= 0) return Fail();
          for (int32_t i = 0; i < l; ++i) at(x + i) = above[x + i];
          x += l;
          const uint8_t m = at(x - 1);
          if (m != s_.prev) s_.prev2 = s_.prev, s_.prev = m;
          break;
        }
        case kPrev:
        case kPrev2: {
          const int32_t l = Run(x, n);
          if (l <= 0) return Fail();
          const uint8_t value = c == kPrev ? s_.prev : s_.prev2;
          fill(x, l, value);
          if (c == kPrev2) {
            s_.mode = 2;
            s_.prev2 = s_.prev;
            s_.prev = value;
          }
          s_.Ran(l);
          x += l;
          break;
        }
        case kSingle:
        case kSingleRepeat: {
          const int d = readValueCode(in_);
          if (d < 0) return Fail();
          const uint8_t value = static_cast<uint8_t>(predicted(x) + d);
          at(x) = value;
          ++x;
          s_.prev2 = s_.prev;
          s_.prev = value;
          s_.mode = 4;
          int32_t r = 0;
          if (c == kSingleRepeat) {
            r = s_.repeat;
            s_.last = r;
            if (r > n - x) return Fail();
          } else if (x < n) {
            r = Run(x, n);
            if (r <= 0) return Fail();
            s_.Ran(r);
          }
          fill(x, r, value);
          x += r;
          break;
        }
        case kSequence: {
          s_.prev2 = s_.prev;
          const int32_t start = x;
          for (;;) {
            if (!markerAtEnd_ && x == n) break;
            if (isEndMarker(in_)) {
              in_.Skip(7);
              break;
            }
            if (x == n) return Fail();  // the row form ends every sequence with the marker
            const int d = readValueCode(in_);
            if (d < 0) return Fail();
            at(x) = static_cast<uint8_t>(predicted(x) + d);
            if (x > start && at(x) != at(x - 1)) s_.prev2 = at(x - 1);
            ++x;
          }
          if (x == start) return Fail();
          s_.mode = 3;
          s_.prev = at(x - 1);
          if (x < n) {
            const int32_t l = Run(x, n);
            if (l <= 0) return Fail();
            fill(x, l, s_.prev);
            s_.Ran(l);
            x += l;
          }
          break;
        }
        default:
          return Fail();
      }
      if (in_.Overrun()) return DecodeResult::truncated;
    }
    return DecodeResult::ok;
  }

 private:
  DecodeResult Fail() const { return in_.Overrun() ? DecodeResult::truncated : DecodeResult::bad; }

  // A run length from x: the length itself, n - x for "to the end", or -1.
  int32_t Run(int32_t x, int32_t n) {
    const int32_t l = readRunLength(in_, n - x);
    if (l < 0) return -1;
    return l == 0 ? n - x : l;
  }

  Command ReadPrefix() {
    const uint32_t bits = in_.Peek(6);
    int ones = 0;
    while (ones < 6 && ((bits >> ones) & 1)) ++ones;
    const int mode = s_.mode;
    if (mode == 4 && ones >= 5 && !planes_) {  // 11111: the row form's sequence
      in_.Skip(5);
      return kSequence;
    }
    if (ones >= 5) {
      if (mode == 4 && planes_ && ones == 5) {  // 111110
        in_.Skip(6);
        return kSequence;
      }
      return kBad;
    }
    in_.Skip(ones + 1);
    switch (ones) {
      case 0:
        if (mode == 2) return planes_ ? kBad : kCopy;
        return mode == 3 ? kSequence : kSingleRepeat;
      case 1:
        return mode == 2 ? kPrev2 : kSingle;
      case 2:
        if (mode == 2) return kPrev;
        return planes_ ? kBad : kCopy;
      case 3:
        return mode == 2 ? kSingle : kPrev;
      default:  // 11110
        return mode == 2 ? kSequence : kPrev2;
    }
  }

  BitReader& in_;
  State& s_;
  bool planes_;       // no copy-above runs, left prediction, sequence prefix 111110 in mode 4
  bool markerAtEnd_;  // a sequence that ends its row still has its end marker
};


}  // namespace run_decoding
}  // namespace zvstream
