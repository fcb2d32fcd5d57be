// Colour image row coders.
#include "engine/core/image_compress.h"

#include <cstring>

#include "engine/core/engine.h"

namespace immd {

namespace {

// Codes rows of 32-bit pixels in two lossless formats and picks one of them for an image. Tables
// built at compile time map a residual byte to a prefix code, and BitWriter packs those codes from
// bit 0 upward. compressRowsPredictive sends the pixels through table a as one bit stream.
// compressRowsCodec2 splits a row into three planes; a SegmentCoder writes a plane's runs and
// table b residuals as a byte-aligned segment, while PlaneState carries mode, recent values and
// run lengths from row to row. chooseImageCompression codes some middle rows both ways and
// compares the sizes.
struct Code {
  uint32_t bits = 0;
  int length = 0;
  constexpr void Put(uint32_t v, int n) {  // n bits of v, least significant first
    bits |= (v & ((1u << n) - 1)) << length;
    length += n;
  }
  constexpr void Ones(int n) { Put((1u << n) - 1, n); }
};

// Bits of |v| and the k extra bits of a residual.
constexpr int BitsOf(int v) {
  int k = 0;
  for (int a = v < 0 ? -v : v; a; a >>= 1) ++k;
  return k;
}
// A negative v is stored as the inverted bits of |v|, so a clear top bit marks the sign: with k =
// 3, 5 gives 101 and -5 gives -5 + 8 - 1 = 2, or 010.
constexpr uint32_t Extra(int v, int k) { return static_cast<uint32_t>(v > 0 ? v : v + (1 << k) - 1); }

struct Tables {
  ResidualCode a[256]{};
  ResidualCode b[256]{};
  // The index is the residual modulo 256, so 251 stands for -5. In table a, r = 1 becomes 0, 1 and
  // the extra bit 1, stored as bits 6, length 3. The longest codes (k = 7) take 14 bits in a and
  // 13 in b, which uint16_t holds.
  constexpr Tables() {
    for (int r = 0; r < 256; ++r) {
      const int v = r >= 128 ? r - 256 : r;
      Code ca, cb;
      if (v == 0) {
        ca.Put(0, 2);
        cb.Put(1, 1), cb.Put(0, 1), cb.Put(1, 1);
      } else if (v == -128) {
        ca.Ones(7);
        // The closing zero keeps -128 apart from 1111111, the mark that ends a literal run. Length
        // also uses this code, for a count of 0.
        cb.Ones(6), cb.Put(0, 1);
      } else {
        const int k = BitsOf(v);
        // Code A: 01, 10, then k - 1 ones and a zero.
        if (k == 1) {
          ca.Put(0, 1), ca.Put(1, 1);
        } else if (k == 2) {
          ca.Put(1, 1), ca.Put(0, 1);
        } else {
          ca.Ones(k - 1), ca.Put(0, 1);
        }
        ca.Put(Extra(v, k), k);
        // Code B: 00, 01, 100, 110, 1110, 11110, 111110.
        switch (k) {
          case 1: cb.Put(0, 1), cb.Put(0, 1); break;
          case 2: cb.Put(0, 1), cb.Put(1, 1); break;
          case 3: cb.Put(1, 1), cb.Put(0, 2); break;
          default: cb.Ones(k - 2), cb.Put(0, 1); break;
        }
        cb.Put(Extra(v, k), k);
      }
      a[r] = {static_cast<uint16_t>(ca.bits), static_cast<uint8_t>(ca.length)};
      b[r] = {static_cast<uint16_t>(cb.bits), static_cast<uint8_t>(cb.length)};
    }
  }
};
constexpr Tables kTables{};

class BitWriter {
 public:
  explicit BitWriter(uint8_t* out) : out_(out) {}
  // Fewer than 8 bits stay in acc_ between calls, so the next code fits easily. Bits set above n
  // would spill into the following code. Nothing is checked against the buffer's end here; the row
  // coders compare the capacity beforehand.
  void Put(uint32_t bits, int n) {
    acc_ |= static_cast<uint64_t>(bits) << count_;
    count_ += n;
    while (count_ >= 8) {
      out_[pos_++] = static_cast<uint8_t>(acc_);
      acc_ >>= 8;
      count_ -= 8;
    }
  }
  // A code given as its bits in stream order, e.g. "110".
  void Bits(const char* s) {
    for (; *s; ++s) Put(*s == '1' ? 1u : 0u, 1);
  }
  void B(uint8_t r) { Put(kTables.b[r].bits, kTables.b[r].length); }
  // Fills the last byte up with zero bits. Before this call Pos leaves out up to 7 pending bits.
  void Flush() {
    if (count_) out_[pos_++] = static_cast<uint8_t>(acc_);
    acc_ = 0;
    count_ = 0;
  }
  int32_t Pos() const { return pos_; }

 private:
  uint8_t* out_;
  int32_t pos_ = 0;
  uint64_t acc_ = 0;
  int count_ = 0;
};

// m (2, 3 or 4) decides what a prefix means: "0" is a copy from above in 2, a literal run in 3,
// and a literal followed by R1 equal pixels in 4. A decoder has to repeat the same state changes
// in the same order.
struct PlaneState {
  int m = 2;
  uint8_t B = 255, A = 0;
  int32_t R1 = 1, R2 = 1;
  void Update(uint8_t c) {
    if (c != B) {
      A = B;
      B = c;
    }
  }
};

enum class Run { kRepeat, kSwap, kRowEnd };

class SegmentCoder {
 public:
  SegmentCoder(BitWriter& w, PlaneState& s, const uint8_t* v, const uint8_t* up, int32_t n, bool firstRow)
      : w_(w), s_(s), v_(v), up_(up), n_(n), first_(firstRow) {}

  void Code() {
    int32_t j = 0;
    while (j < n_) {
      const uint8_t x = v_[j];
      // A copy from above is tried first, but not while a literal is pending (P_ != 0), since that
      // literal's code must be followed by its run.
      if (P_ == 0 && x == up_[j]) {
        int32_t k = j;
        while (k < n_ && v_[k] == up_[k]) ++k;
        // Only the last pixel of the copied run enters the history: a run 5, 9, 9 met with B = 1
        // leaves A = 1 and B = 9.
        s_.Update(v_[k - 1]);
        w_.Bits(s_.m == 2 ? "0" : "110");
        Length(k - j, k == n_);
        j = k;
      } else if (x == s_.B) {
        // A pending literal always leads here: it has become B, and the pixel after it repeats it.
        const int32_t k = Repeat(j);
        Rules(Run::kRepeat, k - j, k == n_);
        j = k;
      } else if (x == s_.A && (x > s_.B ? x - s_.B : s_.B - x) >= 8) {
        s_.A = s_.B;
        s_.B = x;
        const int32_t k = Repeat(j);
        Rules(Run::kSwap, k - j, k == n_);
        j = k;
      } else {
        s_.Update(x);
        r0_ = Residual(j);
        // A single literal before a run or at the row end is held back in r0_, because Rules can
        // choose its prefix only once the run length is known.
        if (j + 1 == n_ || v_[j + 1] == x) {
          P_ = 1;
          ++j;
          if (j == n_) Rules(Run::kRowEnd, 0, true);
          continue;
        }
        w_.Bits(s_.m == 2 ? "11110" : s_.m == 3 ? "0" : "11111");
        w_.B(r0_);
        int32_t count = 1;
        ++j;
        // The first pass needs no test, as the pixel at j exists and differs from the one before.
        // Later the literals stop only when two more pixels repeat the last one: 4 9 9 3 is coded
        // whole, 4 9 9 9 stops after the first 9.
        for (;;) {
          s_.Update(v_[j]);
          w_.B(Residual(j));
          ++count;
          ++j;
          if (j == n_) break;
          if (j + 1 < n_ && v_[j] == v_[j - 1] && v_[j + 1] == v_[j - 1]) break;
        }
        P_ = count;
        if (j < n_) {
          w_.Bits("1111111");
        } else {
          Rules(Run::kRowEnd, 0, true);
        }
      }
    }
    w_.Flush();
  }

 private:
  int32_t Repeat(int32_t j) const {
    int32_t k = j;
    while (k < n_ && v_[k] == v_[j]) ++k;
    return k;
  }
  // At the start of a later row the pixel above is the whole prediction, unlike in
  // compressRowsPredictive, which averages it with 0: 104 below 100 gives 4 here and 54 there.
  uint8_t Residual(int32_t j) const {
    if (first_) return static_cast<uint8_t>(j == 0 ? v_[0] : v_[j] - v_[j - 1]);
    if (j == 0) return static_cast<uint8_t>(v_[0] - up_[0]);
    return static_cast<uint8_t>(v_[j] - ((v_[j - 1] + up_[j]) >> 1));
  }
  // Writes a count in steps of up to 255, where a step of 255 means that another follows. Odd
  // steps map to 0..127 and even ones to -1..-127: 300 becomes 255 (127) and 45 (22). A first step
  // of 0 means "to the row end"; after 255 it just closes the count, so 255 itself is written as
  // 127, -128.
  void Length(int32_t L, bool toEnd) {
    int32_t n = toEnd ? 0 : L;
    int32_t c;
    do {
      c = n < 255 ? n : 255;
      const uint8_t v = c == 0 ? 128 : (c & 1) ? static_cast<uint8_t>((c - 1) / 2) : static_cast<uint8_t>(-(c / 2));
      w_.B(v);
      n -= c;
    } while (c == 255);
  }
  // Settles the pending literals, then writes the run. P_ == 1 writes the held literal with a
  // prefix that also announces a run; P_ > 1 was already written and only moves the mode to 3. L
  // counts the pixels after the literal, so 7 7 7 has L = 2.
  void Rules(Run kind, int32_t L, bool toEnd) {
    if (P_ != 0) {
      if (s_.m == 4) {
        if (P_ == 1 && L == s_.R1) {
          w_.Bits("0");
          w_.B(r0_);
          s_.R2 = L;
          P_ = 0;
          return;
        }
        if (P_ == 1) {
          w_.Bits("10");
          w_.B(r0_);
        } else {
          s_.m = 3;
        }
      } else if (s_.m == 2) {
        if (P_ == 1) {
          w_.Bits("1110");
          s_.m = 4;
          w_.B(r0_);
        } else {
          s_.m = 3;
        }
      } else if (P_ == 1) {
        w_.Bits("10");
        s_.m = 4;
        w_.B(r0_);
      }
    }
    // At the row end no run follows and no length is written; the full pixel count of the row
    // tells a decoder to stop.
    if (L == 0) {
      P_ = 0;
      return;
    }
    if (kind == Run::kRepeat) {
      if (P_ == 0) w_.Bits(s_.m == 2 ? "110" : "1110");
    } else {
      w_.Bits(s_.m == 2 ? "10" : "11110");
      s_.m = 2;
    }
    // R1 takes a length only when it equals the one before: runs of 5 and 5 set R2, then R1, and
    // in mode 4 a literal with 5 repeats then costs just "0" and its residual. Runs copied from
    // above leave both untouched.
    if (L == s_.R2) {
      s_.R1 = L;
    } else {
      s_.R2 = L;
    }
    Length(L, toEnd);
    P_ = 0;
  }

  BitWriter& w_;
  PlaneState& s_;
  const uint8_t* v_;
  const uint8_t* up_;
  int32_t n_;
  bool first_;
  int32_t P_ = 0;
  uint8_t r0_ = 0;
};

}  // namespace

const ResidualCode kCodeA[256] = {
#define E(i) kTables.a[i]
#define E4(i) E(i), E(i + 1), E(i + 2), E(i + 3)
#define E16(i) E4(i), E4(i + 4), E4(i + 8), E4(i + 12)
#define E64(i) E16(i), E16(i + 16), E16(i + 32), E16(i + 48)
    E64(0), E64(64), E64(128), E64(192)
#undef E
#define E(i) kTables.b[i]
};
// E64 expands E where it is used, so redefining E above switches the same macros to table b.
const ResidualCode kCodeB[256] = {E64(0), E64(64), E64(128), E64(192)};
#undef E64
#undef E16
#undef E4
#undef E

int32_t compressRowsPredictive(const uint8_t* rows, int32_t length, int32_t rowCount, uint8_t* out,
                               int32_t capacity) {
  if (rowCount <= 0) return 0;
  if (length < 0) return -1;
  BitWriter w(out);
  // Worst case of a row: three codes of 14 bits per pixel, plus 7 bits pending in the writer,
  // rounded up to bytes. For 10 pixels that is 434 / 8 = 54.
  const int64_t worst = (static_cast<int64_t>(length) * 42 + 14) / 8;
  for (int32_t y = 0; y < rowCount; ++y) {
    if (capacity - w.Pos() < worst) return -1;
    const uint8_t* row = rows + static_cast<size_t>(y) * static_cast<size_t>(length) * 4;
    const uint8_t* up = y ? row - static_cast<size_t>(length) * 4 : nullptr;
    for (int32_t x = 0; x < length; ++x)
      for (int b = 0; b < 3; ++b) {
        const int left = x ? row[4 * (x - 1) + b] : 0;
        const int pred = up ? (left + up[4 * x + b]) >> 1 : left;
        const uint8_t r = static_cast<uint8_t>(row[4 * x + b] - pred);
        w.Put(kTables.a[r].bits, kTables.a[r].length);
      }
  }
  w.Flush();
  return w.Pos();
}

int32_t compressRowsCodec2(const uint8_t* rows, int32_t length, int32_t rowCount, uint8_t* out, int32_t capacity,
                           uint8_t* work) {
  if (length <= 0) return -1;
  if (rowCount <= 0) return 0;
  const size_t n = static_cast<size_t>(length);
  uint8_t* cur = work;          // three planes of this row
  uint8_t* prev = work + 3 * n;  // and of the row above
  // Row 0 is compared with prev too, so it must hold known values; zeros there let pixels of value
  // 0 be coded as copies.
  std::memset(prev, 0, 3 * n);
  PlaneState state[3];
  int32_t pos = 0;
  const int64_t worst = (static_cast<int64_t>(length) + 1) * 14 / 8;
  for (int32_t y = 0; y < rowCount; ++y) {
    const uint8_t* row = rows + static_cast<size_t>(y) * n * 4;
    for (size_t x = 0; x < n; ++x) {
      const uint8_t g = row[4 * x + 1];
      // Planes 0 and 2 hold differences from byte 1, centred on 128 and wrapping modulo 256. In a
      // grey image they are constant: each takes 3 bytes in row 0 and 2 in row 1.
      cur[x] = static_cast<uint8_t>(row[4 * x] - g + 0x80);
      cur[n + x] = g;
      cur[2 * n + x] = static_cast<uint8_t>(row[4 * x + 2] - g + 0x80);
    }
    for (int p = 0; p < 3; ++p) {
      // Tested before each plane, so -1 can come after part of the output has been written.
      if (capacity - pos < worst) return -1;
      BitWriter seg(out + pos);
      SegmentCoder(seg, state[p], cur + p * n, prev + p * n, length, y == 0).Code();
      pos += seg.Pos();
    }
    uint8_t* t = prev;
    prev = cur;
    cur = t;
  }
  return pos;
}

int32_t chooseImageCompression(const ImmdPaintContext* pc) {
  const ImmdImageRecord& img = pc->image;
  const int32_t s = img.height / 20;
  // Heights below 40 are not sampled. From 40 on, a twentieth of the rows is taken, at most 10:
  // height 100 samples rows 48 to 52.
  if (s <= 1 || !img.data || img.width <= 0) return 2;
  const int32_t n = s < 10 ? s : 10;
  const int32_t first = (img.height - n + 1) / 2;
  const int64_t raw = static_cast<int64_t>(n) * img.width * 4;
  // The limit lets R pass as an int32_t capacity.
  if (raw > 0x3FFFFFFF) return 2;
  Heap& heap = pc->engine->heap;
  const size_t R = static_cast<size_t>(raw);
  auto* buffer = static_cast<uint8_t*>(heap.Alloc(4 + R + 8 * static_cast<size_t>(img.width)));
  if (!buffer) return 2;
  // The sample rows, packed when the image's rows are padded.
  const auto* data = static_cast<const uint8_t*>(img.data) + static_cast<size_t>(first) * static_cast<size_t>(img.rowBytes);
  uint8_t* packed = nullptr;
  if (img.rowBytes != img.width * 4) {
    packed = static_cast<uint8_t*>(heap.Alloc(R));
    if (!packed) {
      heap.Free(buffer);
      return 2;
    }
    for (int32_t y = 0; y < n; ++y)
      std::memcpy(packed + static_cast<size_t>(y) * img.width * 4, data + static_cast<size_t>(y) * img.rowBytes,
                  static_cast<size_t>(img.width) * 4);
    data = packed;
  }
  int32_t result = 2;
  const int32_t by4 = compressRowsCodec2(data, img.width, n, buffer, static_cast<int32_t>(R), buffer + 4 + R);
  if (by4 >= 0) {
    // This overwrites the first trial's output in buffer; only the sizes are compared.
    const int32_t by2 = compressRowsPredictive(data, img.width, n, buffer, static_cast<int32_t>(R));
    // Method 4 must come out below 60 percent in whole-number division: 599 against 1000 gives 59
    // and wins, 600 does not. A failed trial leaves method 2.
    if (by2 > 0 && static_cast<int64_t>(by4) * 100 / by2 < 60) result = 4;
  }
  heap.Free(packed);
  heap.Free(buffer);
  return result;
}

}  // namespace immd
