// Plane decoding. The stream is read as 16-bit words, high byte first, each
// word's bits from the lowest. Prefixes: 00 a cached literal (4-bit slot), 01
// a new literal (8 bits), 10 a run of the byte above, 110 / 1110 / 1111 runs
// of the byte 1, 2 or 3 to the left; a run's length follows: 0 -> 1, 10 -> 2,
// 1100 -> 3, 1101 -> 4, 11110 -> 5, 111110 -> 6, 111111 -> 7, 1110 -> 7-bit
// pieces summed until one below 127 (a sum of 0: to the end of the row).
#include <cstring>

#include "engine/coders/plane_code.h"

namespace zvstream {

namespace {

class WordReader {
 public:
  WordReader(const uint8_t* data, size_t length) : data_(data), len_(length) {}
  uint32_t Peek(int n) {
    while (count_ < 32) {
      uint32_t w = 0;
      if (next_ + 1 < len_) {
        w = static_cast<uint32_t>(data_[next_] << 8 | data_[next_ + 1]);
      } else {
        if (next_ < len_) w = static_cast<uint32_t>(data_[next_] << 8);  // an odd last byte: its word's low half reads as 0
      }
      next_ += 2;
      acc_ |= static_cast<uint64_t>(w) << count_;
      count_ += 16;
    }
    return static_cast<uint32_t>(acc_ & ((1ull << n) - 1));
  }
  void Skip(int n) {
    acc_ >>= n;
    count_ -= n;
    consumed_ += static_cast<size_t>(n);
  }
  uint32_t Read(int n) {
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  // True once bits of words past the end of the code were used.
  bool Overrun() const { return consumed_ > len_ / 2 * 16; }

 private:
  const uint8_t* data_;
  size_t len_;
  size_t next_ = 0;
  uint64_t acc_ = 0;
  int count_ = 0;
  size_t consumed_ = 0;
};

}  // namespace

DecodeResult decodePlane(const uint8_t* coded, size_t length, int32_t rowBits, int32_t rowCount, uint8_t* rows) {
  if (rowBits <= 0 || rowCount < 0) return DecodeResult::bad;
  const size_t n = (static_cast<size_t>(rowBits) + 7) / 8;
  uint8_t cache[16];
  for (int s = 0; s < 16; ++s) cache[s] = static_cast<uint8_t>(s);
  int next = 0;
  WordReader in(coded, length);
  for (int32_t r = 0; r < rowCount; ++r) {
    uint8_t* row = rows + static_cast<size_t>(r) * n;
    const uint8_t* above = r ? row - n : nullptr;
    size_t i = 0;
    while (i < n) {
      const uint32_t p = in.Peek(4);
      if ((p & 1) == 0) {  // 0x: a literal
        in.Skip(2);
        if (p & 2) {       // 01: new
          const uint8_t v = static_cast<uint8_t>(in.Read(8));
          cache[next] = v;
          next = (next + 1) & 15;
          row[i++] = v;
        } else {           // 00: cached
          row[i++] = cache[in.Read(4)];
        }
        continue;
      }
      int rel;  // 0 above, 1..3 left
      if ((p & 2) == 0) {
        rel = 0, in.Skip(2);  // 10
      } else if ((p & 4) == 0) {
        rel = 1, in.Skip(3);  // 110
      } else {
        rel = (p & 8) ? 3 : 2;  // 1111 / 1110
        in.Skip(4);
      }
      // The run length.
      size_t l;
      const uint32_t q = in.Peek(6);
      if ((q & 1) == 0) {
        l = 1, in.Skip(1);
      } else if ((q & 2) == 0) {
        l = 2, in.Skip(2);
      } else if ((q & 4) == 0) {
        l = (q & 8) ? 4 : 3, in.Skip(4);
      } else if ((q & 8) == 0) {  // 1110: 7-bit pieces
        in.Skip(4);
        size_t total = 0;
        for (;;) {
          const uint32_t piece = in.Read(7);
          total += piece;
          if (total > n - i) return DecodeResult::bad;
          if (piece < 127) break;
        }
        l = total ? total : n - i;
      } else if ((q & 16) == 0) {
        l = 5, in.Skip(5);
      } else {
        l = (q & 32) ? 7 : 6, in.Skip(6);
      }
      if (l > n - i || (rel > 0 && i < static_cast<size_t>(rel))) return DecodeResult::bad;
      if (rel == 0) {
        if (above)
          std::memcpy(row + i, above + i, l);
        else
          std::memset(row + i, 0, l);
      } else {
        for (size_t k = 0; k < l; ++k) row[i + k] = row[i + k - rel];
      }
      i += l;
    }
  }
  return in.Overrun() ? DecodeResult::truncated : DecodeResult::ok;
}

}  // namespace zvstream
