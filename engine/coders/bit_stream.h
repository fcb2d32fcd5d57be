// Bit streams of the image coders: codes are appended least significant bit
// first and leave as whole bytes, lowest bits first. Both ends are bounded:
// the writer never writes past its capacity, the reader never reads past its
// input (bits past the end read as 0 and are counted as overrun).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zvstream {

class BitWriter {
 public:
  BitWriter(uint8_t* out, size_t capacity) : out_(out), cap_(capacity) {}
  // n (at most 32) low bits of bits, lowest first.
  void Put(uint32_t bits, int n) {
    acc_ |= static_cast<uint64_t>(bits & ((n >= 32) ? 0xFFFFFFFFu : ((1u << n) - 1))) << count_;
    count_ += n;
    while (count_ >= 8) {
      Byte(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  // The last partial byte (high bits 0).
  void Flush() {
    if (count_ > 0) Byte(static_cast<uint8_t>(acc_));
    acc_ = 0;
    count_ = 0;
  }
  size_t Pos() const { return pos_; }
  bool Overflow() const { return overflow_; }

 private:
  void Byte(uint8_t b) {
    if (pos_ < cap_)
      out_[pos_++] = b;
    else
      overflow_ = true;
  }
  uint8_t* out_;
  size_t cap_;
  size_t pos_ = 0;
  uint64_t acc_ = 0;
  int count_ = 0;
  bool overflow_ = false;
};

class BitReader {
 public:
  BitReader(const uint8_t* data, size_t length) : data_(data), len_(length) {}
  // The next n (at most 32) bits without consuming them.
  uint32_t Peek(int n) {
    Fill();
    return static_cast<uint32_t>(acc_ & ((n >= 32) ? 0xFFFFFFFFull : ((1ull << n) - 1)));
  }
  // Consumes n (at most 32) bits; past the end they are zeros.
  void Skip(int n) {
    Fill();
    acc_ >>= n;
    count_ -= n;
    consumed_ += static_cast<size_t>(n);
  }
  uint32_t Read(int n) {
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  // True once a bit past the end of the input was consumed.
  bool Overrun() const { return consumed_ > len_ * 8; }
  // Bytes of input taken so far (a partly used byte counts).
  size_t BytesUsed() const { return (consumed_ + 7) / 8; }

 private:
  void Fill() {
    while (count_ <= 56 && next_ < len_) {
      acc_ |= static_cast<uint64_t>(data_[next_++]) << count_;
      count_ += 8;
    }
    if (count_ <= 56) count_ = 64;  // the input is used up: zero bits past its end
  }
  const uint8_t* data_;
  size_t len_;
  size_t next_ = 0;
  uint64_t acc_ = 0;
  int count_ = 0;
  size_t consumed_ = 0;
};

// What a decoder found: the data decoded, the data ran out before the rows
// were complete, or a code that breaks the format (a run past its row, a
// reference before the start, an unknown prefix).
enum class DecodeResult { ok, truncated, bad };

}  // namespace zvstream
