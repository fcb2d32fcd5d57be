// Byte-oriented methods: 3 (repeated bytes counted), 4 (against the row
// above) and 240 (bitmap RLE8/RLE4).
#include "render/imagecodec/internal.h"

#include <algorithm>
#include <cstring>

namespace zvcodec {

namespace {

// Turns rows of pixels into three run-based byte streams and back, with one encoder and one
// decoder for each format. The encoders write through ByteOut, which stops storing at its capacity
// and remembers the failure, so they test for it between steps and return 0 when the output did
// not fit. The decoders check the input size before reading and the room left before writing a run
// into the Target's rows, and report what went wrong as an ImageDecodeResult. Each pair shares its
// control values and run limits, so a change on one side needs the matching change on the other.
class ByteOut {
 public:
  ByteOut(uint8_t* out, size_t cap) : out_(out), cap_(cap) {}
  void put(uint8_t b) {
    // The failure sticks and pos_ stays at cap_, so callers may go on putting bytes and look at
    // failed() later.
    if (pos_ >= cap_) { failed_ = true; return; }
    out_[pos_++] = b;
  }
  size_t pos() const { return pos_; }
  bool failed() const { return failed_; }

 private:
  uint8_t* out_;
  size_t cap_;
  size_t pos_ = 0;
  bool failed_ = false;
};

size_t PackedBytes(int32_t width, int32_t bpp) { return (size_t(width) * size_t(bpp) + 7) / 8; }

}  // namespace

// ---- Method 3 -------------------------------------------------------------

size_t EncodeRepeat(const Rows& rows, uint8_t* work, uint8_t* out, size_t cap) {
  // The state below lives outside the row loop, so a run may continue from the end of one row into
  // the next. The decoder likewise counts bytes over the whole image.
  ByteOut w(out, cap);
  bool havePrev = false, inRun = false;
  uint8_t prev = 0;
  unsigned count = 0;
  for (int32_t i = 0; i < rows.height && !w.failed(); ++i) {
    size_t n = FetchPackedRow(rows, i, work, false);
    for (size_t k = 0; k < n; ++k) {
      uint8_t b = work[k];
      if (inRun) {
        // The count holds the repeats after the first two bytes, at most 255. 300 equal bytes
        // become b b 255 (257 bytes), then b b 41 (the other 43).
        if (b == prev && count < 255) { ++count; continue; }
        w.put(static_cast<uint8_t>(count));
        inRun = false;
        w.put(b);
        // The byte that ends a run is written as a fresh literal and can itself start the next
        // pair, even when it equals the run's byte because the count was full.
        prev = b;
        continue;
      }
      if (havePrev && b == prev) {
        w.put(b);
        inRun = true;
        count = 0;
        continue;
      }
      w.put(b);
      prev = b;
      havePrev = true;
    }
  }
  // A pair is always followed by its count, even when the data ends with it; the decoder reads
  // that byte before it finishes.
  if (inRun) w.put(static_cast<uint8_t>(count));
  return w.failed() ? 0 : w.pos();
}

ImageDecodeResult DecodeRepeat(const uint8_t* in, size_t size, const Target& t) {
  const size_t rowBytes = PackedBytes(t.width, 1);
  const size_t total = rowBytes * size_t(t.height);
  size_t done = 0, pos = 0;
  bool havePrev = false;
  uint8_t prev = 0;
  auto emit = [&](uint8_t b) {
    // Maps the running byte number to a row and a column, which lets runs cross rows whatever the
    // target's stride.
    t.row(int32_t(done / rowBytes))[done % rowBytes] = b;
    ++done;
  };
  while (done < total) {
    if (pos >= size) return ImageDecodeResult::Truncated;
    uint8_t b = in[pos++];
    emit(b);
    if (havePrev && b == prev) {
      if (pos >= size) return done == total ? ImageDecodeResult::Truncated : ImageDecodeResult::Truncated;
      unsigned c = in[pos++];
      // Compared with what is left of the whole image, not of the row; a count of 0 is valid and
      // means just the two bytes.
      if (c > total - done) return ImageDecodeResult::Corrupt;
      for (unsigned k = 0; k < c; ++k) emit(b);
      // Forgets the byte, as the next one opens a new literal even if it has the same value;
      // otherwise b b 255 b would be taken for another pair.
      havePrev = false;
    } else {
      prev = b;
      havePrev = true;
    }
  }
  // A run that ends the data still carries its count byte.
  if (havePrev && pos < size && done == total) {
    // Nothing more is expected; trailing bytes are ignored.
  }
  return ImageDecodeResult::Ok;
}

// ---- Method 4 -------------------------------------------------------------

namespace {

// Writes a count in the low six bits of the control byte, or 63 there followed by bytes to be
// added, the last of them below 255. 400 gives 63, 255, 82, and 63 itself gives 63, 0: the closing
// byte is needed even when it is 0.
void PutCount(ByteOut& w, uint8_t base, size_t n) {
  if (n < 63) { w.put(static_cast<uint8_t>(base | n)); return; }
  w.put(static_cast<uint8_t>(base | 63));
  size_t rest = n - 63;
  while (rest >= 255) { w.put(255); rest -= 255; }
  w.put(static_cast<uint8_t>(rest));
}

}  // namespace

size_t EncodeRowDelta(const Rows& rows, uint8_t* work, uint8_t* out, size_t cap) {
  ByteOut w(out, cap);
  const size_t n = PackedBytes(rows.width, 1);
  uint8_t* cur = work;
  // The work area holds two packed rows, whose roles are swapped after each row so that the one
  // just coded becomes the row above.
  uint8_t* above = work + n;
  for (int32_t r = 0; r < rows.height && !w.failed(); ++r) {
    FetchPackedRow(rows, r, cur, false);
    const bool first = r == 0;
    // The first row never matches, so the still unfilled `above` is not read.
    auto same = [&](size_t k) { return !first && cur[k] == above[k]; };
    size_t i = 0;
    while (i < n && !w.failed()) {
      if (same(i)) {
        size_t j = i;
        while (j < n && same(j)) ++j;
        // The count here is at least 1, so the control byte cannot be 0x80, which ends the row.
        if (j < n) PutCount(w, 0x80, j - i);  // a run to the row's end is implied
        i = j;
      } else if (i + 1 < n && cur[i] == cur[i + 1]) {
        size_t j = i;
        while (j + 1 < n && cur[j] == cur[j + 1]) ++j;
        PutCount(w, 0xC0, j - i + 1);
        w.put(cur[i]);
        i = j + 1;
      } else {
        // Up to eight bytes under one mask. The first is known to differ from the row above and
        // needs no bit; bit k - 1 tells whether byte k follows. If only bytes 0 and 3 differ, the
        // mask is 0x04 and two bytes follow. Bit 7 stays clear, which sets masks apart from the
        // run controls.
        size_t group = std::min<size_t>(8, n - i);
        uint8_t mask = 0;
        for (size_t k = 1; k < group; ++k)
          if (!same(i + k)) mask |= static_cast<uint8_t>(1u << (k - 1));
        w.put(mask);
        w.put(cur[i]);
        for (size_t k = 1; k < group; ++k)
          if (mask & (1u << (k - 1))) w.put(cur[i + k]);
        i += group;
      }
    }
    // Written after every row, also a full one, because the decoder leaves a row only on this
    // byte.
    w.put(0x80);
    std::swap(cur, above);
  }
  return w.failed() ? 0 : w.pos();
}

ImageDecodeResult DecodeRowDelta(const uint8_t* in, size_t size, const Target& t) {
  const size_t n = PackedBytes(t.width, 1);
  size_t pos = 0;
  auto next = [&](uint8_t* b) {
    if (pos >= size) return false;
    *b = in[pos++];
    return true;
  };
  // Reverses PutCount: bytes are added for as long as they are 255.
  auto count = [&](uint8_t control, size_t* out) {
    size_t c = control & 0x3F;
    if (c == 63) {
      uint8_t e = 0;
      do {
        if (!next(&e)) return false;
        c += e;
      } while (e == 255);
    }
    *out = c;
    return true;
  };
  for (int32_t r = 0; r < t.height; ++r) {
    uint8_t* cur = t.row(r);
    // Copies come from the row already decoded in the target; above the first row the values count
    // as 0.
    const uint8_t* above = r ? t.row(r - 1) : nullptr;
    auto up = [&](size_t k) -> uint8_t { return above ? above[k] : 0; };
    size_t i = 0;
    for (;;) {
      uint8_t c = 0;
      if (!next(&c)) return ImageDecodeResult::Truncated;
      if (c == 0x80) {  // end of row: the rest equals the row above
        for (; i < n; ++i) cur[i] = up(i);
        break;
      }
      // Once the row is full only the end byte, handled above, is acceptable.
      if (i >= n) return ImageDecodeResult::Corrupt;
      if (c & 0x80) {
        size_t len = 0;
        if (!count(c, &len)) return ImageDecodeResult::Truncated;
        // A zero length can still arrive here as 0xC0, a repeat of nothing.
        if (len > n - i || len == 0) return ImageDecodeResult::Corrupt;
        if (c & 0x40) {
          uint8_t b = 0;
          if (!next(&b)) return ImageDecodeResult::Truncated;
          std::memset(cur + i, b, len);
        } else {
          for (size_t k = 0; k < len; ++k) cur[i + k] = up(i + k);
        }
        i += len;
      } else {
        size_t group = std::min<size_t>(8, n - i);
        if (!next(&cur[i])) return ImageDecodeResult::Truncated;
        for (size_t k = 1; k < group; ++k) {
          if (c & (1u << (k - 1))) {
            if (!next(&cur[i + k])) return ImageDecodeResult::Truncated;
          } else {
            cur[i + k] = up(i + k);
          }
        }
        i += group;
      }
    }
  }
  return ImageDecodeResult::Ok;
}

// ---- Method 240 -----------------------------------------------------------

namespace {

uint8_t Pixel(const uint8_t* row, size_t bitOffset, int32_t bpp, int32_t i) {
  if (bpp == 8) return row[bitOffset / 8 + size_t(i)];
  // At 4 bits the left pixel is in the high half of a byte. With x = 3 the offset is 12 bits, so
  // pixel 0 is the low half of byte 1.
  size_t bit = bitOffset + size_t(i) * 4;
  uint8_t b = row[bit / 8];
  return (bit % 8) ? (b & 0x0F) : (b >> 4);
}

void PutLiterals(ByteOut& w, const uint8_t* px, size_t n, int32_t bpp) {
  // After a 0 byte the values 0, 1 and 2 are control codes, so a literal block needs at least 3
  // pixels. Shorter stretches are written as runs of one pixel, or of two at 4 bits.
  const size_t minAbsolute = bpp == 8 ? 3 : 4;
  while (n > 0) {
    size_t chunk = std::min<size_t>(255, n);
    if (chunk >= minAbsolute) {
      w.put(0);
      w.put(static_cast<uint8_t>(chunk));
      size_t bytes = 0;
      if (bpp == 8) {
        for (size_t k = 0; k < chunk; ++k) w.put(px[k]);
        bytes = chunk;
      } else {
        for (size_t k = 0; k < chunk; k += 2)
          w.put(static_cast<uint8_t>((px[k] << 4) | (k + 1 < chunk ? px[k + 1] : 0)));
        bytes = (chunk + 1) / 2;
      }
      // Literal data is padded to an even number of bytes: three 8-bit pixels give 0 3 a b c 0.
      // The decoder skips the same padding.
      if (bytes % 2) w.put(0);
    } else if (bpp == 8) {
      for (size_t k = 0; k < chunk; ++k) { w.put(1); w.put(px[k]); }
    } else {
      size_t k = 0;
      for (; k + 1 < chunk; k += 2) { w.put(2); w.put(static_cast<uint8_t>((px[k] << 4) | px[k + 1])); }
      if (k < chunk) { w.put(1); w.put(static_cast<uint8_t>(px[k] << 4)); }
    }
    px += chunk;
    n -= chunk;
  }
}

}  // namespace

size_t EncodeBitmapRle(const Rows& rows, uint8_t* out, size_t cap) {
  ByteOut w(out, cap);
  const int32_t bpp = rows.bpp;
  const size_t bitOffset = size_t(rows.x) * size_t(bpp);
  std::vector<uint8_t> px(static_cast<size_t>(rows.width));
  for (int32_t r = 0; r < rows.height && !w.failed(); ++r) {
    const uint8_t* src = rows.row(r);
    for (int32_t i = 0; i < rows.width; ++i) px[size_t(i)] = Pixel(src, bitOffset, bpp, i);
    const size_t n = px.size();
    // Pixels from lit up to i wait as literals until a run is found or the row ends.
    size_t lit = 0, i = 0;
    while (i < n) {
      size_t j = i;
      if (bpp == 8) {
        while (j + 1 < n && px[j + 1] == px[i]) ++j;
        if (j == i) { ++i; continue; }
        ++j;  // run [i, j)
      } else {
        // A 4-bit run alternates two values, so it is found by comparing pixels two apart and
        // needs at least three: A B A qualifies, and so does A A A.
        if (!(i + 2 < n && px[i + 2] == px[i])) { ++i; continue; }
        j = i + 3;
        while (j < n && px[j] == px[j - 2]) ++j;
      }
      PutLiterals(w, px.data() + lit, i - lit, bpp);
      for (size_t s = i; s < j;) {
        // The value byte is taken afresh at each piece's start, since 255 is odd and swaps the
        // phase: 256 pixels of A B A B... give 255 AB, then 1 B0.
        size_t piece = std::min<size_t>(255, j - s);
        w.put(static_cast<uint8_t>(piece));
        if (bpp == 8) w.put(px[s]);
        else w.put(static_cast<uint8_t>((px[s] << 4) | (s + 1 < j ? px[s + 1] : 0)));
        s += piece;
      }
      i = lit = j;
    }
    PutLiterals(w, px.data() + lit, n - lit, bpp);
    w.put(0);
    w.put(r + 1 == rows.height ? 1 : 0);
  }
  return w.failed() ? 0 : w.pos();
}

ImageDecodeResult DecodeBitmapRle(const uint8_t* in, size_t size, const Target& t) {
  const int32_t bpp = t.bpp;
  auto set = [&](int32_t r, int32_t x, uint8_t v) {
    uint8_t* row = t.row(r);
    if (bpp == 8) { row[x] = v; return; }
    uint8_t& b = row[x / 2];
    b = (x % 2) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F)) : static_cast<uint8_t>((b & 0x0F) | (v << 4));
  };
  // Since `set` keeps the other half of a byte, this clearing leaves the spare half at 0 when a
  // 4-bit row has an odd width.
  for (int32_t r = 0; r < t.height; ++r) std::memset(t.row(r), 0, (size_t(t.width) * size_t(bpp) + 7) / 8);
  size_t pos = 0;
  int32_t r = 0, x = 0;
  while (r < t.height) {
    if (pos + 2 > size) return ImageDecodeResult::Truncated;
    uint8_t a = in[pos], b = in[pos + 1];
    pos += 2;
    if (a > 0) {
      if (a > t.width - x) return ImageDecodeResult::Corrupt;
      for (int k = 0; k < a; ++k, ++x)
        set(r, x, bpp == 8 ? b : static_cast<uint8_t>((k % 2) ? b & 0x0F : b >> 4));
    } else if (b == 0 || b == 1) {
      // Rows must be filled exactly; a short row is refused, not padded.
      if (x != t.width) return ImageDecodeResult::Corrupt;
      ++r;
      x = 0;
      // The end code also closes the last row, so r is advanced first and must then equal the
      // height.
      if (b == 1) return r == t.height ? ImageDecodeResult::Ok : ImageDecodeResult::Corrupt;
    } else if (b == 2) {
      return ImageDecodeResult::Corrupt;  // offsets are never written
    } else {
      if (b > t.width - x) return ImageDecodeResult::Corrupt;
      size_t bytes = bpp == 8 ? b : (size_t(b) + 1) / 2;
      size_t padded = bytes + (bytes % 2);
      // The padding byte has to be present too, even at the end of the input.
      if (pos + padded > size) return ImageDecodeResult::Truncated;
      for (int k = 0; k < b; ++k, ++x)
        set(r, x, bpp == 8 ? in[pos + size_t(k)] : static_cast<uint8_t>((k % 2) ? in[pos + size_t(k / 2)] & 0x0F : in[pos + size_t(k / 2)] >> 4));
      pos += padded;
    }
  }
  return ImageDecodeResult::Corrupt;  // rows complete without the end of the bitmap
}

}  // namespace zvcodec
