// Plane coding.
#include "engine/coders/plane_code.h"

namespace zvstream {

namespace {

// The stream: codes appended lowest bit first, whole 16-bit words out high
// byte first.
class WordStream {
 public:
  WordStream(uint8_t* out, int32_t limit) : out_(out), limit_(limit) {}
  void Put(uint32_t bits, int n) {
    acc_ |= static_cast<uint64_t>(bits) << count_;
    count_ += n;
    while (count_ >= 16) Word();
  }
  void Flush() {
    if (count_ > 0) Word();
  }
  int32_t Pos() const { return pos_; }
  bool Overflow() const { return overflow_; }

 private:
  void Word() {
    // A word that does not fit is dropped, but its bits still leave acc_, so the loop in Put ends.
    if (pos_ + 2 <= limit_) {
      out_[pos_++] = static_cast<uint8_t>(acc_ >> 8);
      out_[pos_++] = static_cast<uint8_t>(acc_);
    } else {
      overflow_ = true;
    }
    acc_ >>= 16;
    count_ = count_ > 16 ? count_ - 16 : 0;
  }
  uint8_t* out_;
  int32_t limit_;
  int32_t pos_ = 0;
  uint64_t acc_ = 0;
  int count_ = 0;
  bool overflow_ = false;
};

// Run-length codes 1 to 7 as (bits in stream order, length).
struct Code {
  uint8_t bits, length;
};
// Indexed by run length; entry 0 is a filler, as a run has at least one byte. The lowest bit goes
// out first, so 0b01 is read as 1, then 0.
constexpr Code kRun[8] = {{0, 0}, {0b0, 1}, {0b01, 2}, {0b0011, 4}, {0b1011, 4}, {0b01111, 5}, {0b011111, 6},
                          {0b111111, 6}};

void PutRun(WordStream& out, int32_t l, bool toEnd) {
  if (l < 8) {
    out.Put(kRun[l].bits, kRun[l].length);
    return;
  }
  out.Put(0b0111, 4);  // 1110
  if (toEnd) {
    out.Put(0, 7);
    return;
  }
  while (l >= 127) out.Put(127, 7), l -= 127;
  // This closing piece is sent even when 0, because the reader stops only at a piece below 127:
  // 300 goes out as 127, 127, 46 and 254 as 127, 127, 0.
  out.Put(static_cast<uint32_t>(l), 7);
}

}  // namespace

// Takes the first relation that holds at a byte, in the order 0 to 3, and follows it as far as it
// goes without looking for a longer one. On failure output may be partly written.
int codePlane(const uint8_t* rows, int32_t rowBytes, int32_t rowCount, uint8_t* output, int32_t limit,
              int32_t* outLength) {
  if (rowBytes <= 0 || rowCount < 0 || limit < 0) return 0;
  uint8_t cache[16];
  int16_t slotOf[256];
  // The inverse of cache, with -1 for values that have no slot. Both must start as decodePlane
  // starts its cache.
  for (int v = 0; v < 256; ++v) slotOf[v] = v < 16 ? static_cast<int16_t>(v) : -1;
  for (int s = 0; s < 16; ++s) cache[s] = static_cast<uint8_t>(s);
  int next = 0;
  WordStream out(output, limit);
  // A new literal costs the most, 10 bits a byte: rows of 10 bytes need room for 130 / 16 * 2 + 2
  // = 18 bytes.
  const int64_t worst = (static_cast<int64_t>(rowBytes) * 10 + 30) / 16 * 2 + 2;
  const size_t n = static_cast<size_t>(rowBytes);
  for (int32_t r = 0; r < rowCount; ++r) {
    if (limit - out.Pos() < worst) return 0;
    const uint8_t* row = rows + static_cast<size_t>(r) * n;
    const uint8_t* above = r ? row - n : nullptr;
    // Relation 0: the byte above; 1 to 3: the byte so far to the left.
    auto holds = [&](int rel, size_t i) {
      if (rel == 0) return row[i] == (above ? above[i] : 0);
      return i >= static_cast<size_t>(rel) && row[i] == row[i - rel];
    };
    size_t i = 0;
    while (i < n) {
      int rel = 0;
      while (rel < 4 && !holds(rel, i)) ++rel;
      if (rel < 4) {
        size_t e = i + 1;
        while (e < n && holds(rel, e)) ++e;
        static const Code kRelation[4] = {{0b01, 2}, {0b011, 3}, {0b0111, 4}, {0b1111, 4}};
        out.Put(kRelation[rel].bits, kRelation[rel].length);
        PutRun(out, static_cast<int32_t>(e - i), e == n);
        i = e;
        continue;
      }
      const uint8_t v = row[i++];
      if (slotOf[v] >= 0) {
        out.Put(0b00, 2);
        out.Put(static_cast<uint32_t>(slotOf[v]), 4);
      } else {
        out.Put(0b10, 2);  // 01
        out.Put(v, 8);
        // The evicted value must lose its slot, or it would later be sent as a slot that now
        // decodes to v. Hits leave next alone, as in decodePlane.
        slotOf[cache[next]] = -1;
        cache[next] = v;
        slotOf[v] = static_cast<int16_t>(next);
        next = (next + 1) & 15;
      }
    }
  }
  // Must come before Overflow and Pos, since the last partial word can still overflow or add two
  // bytes.
  out.Flush();
  if (out.Overflow()) return 0;
  *outLength = out.Pos();
  return 1;
}

}  // namespace zvstream
