// Bit-run decoding. A group starts with a signed count byte c: c >= 0 is
// c + 1 coded rows, c < 0 one coded row and -c copies of it. A coded row is
// run bytes of paper (0 bits) and ink (1 bits) in turn, paper first; a run of
// 0 only passes to the other kind; the row ends when its runs reach the width.
#include "engine/coders/bit_run_decode.h"

#include <cstring>

namespace zvstream {

namespace {

// Sets bits [from, to) of row, the leftmost pixel being a byte's top bit.
void SetBits(uint8_t* row, size_t from, size_t to) {
  while (from < to && (from & 7)) {
    row[from >> 3] = static_cast<uint8_t>(row[from >> 3] | 0x80u >> (from & 7));
    ++from;
  }
  if (to - from >= 8) {
    std::memset(row + (from >> 3), 0xFF, (to - from) >> 3);
    from += (to - from) & ~static_cast<size_t>(7);
  }
  while (from < to) {
    row[from >> 3] = static_cast<uint8_t>(row[from >> 3] | 0x80u >> (from & 7));
    ++from;
  }
}

}  // namespace

DecodeResult decodeBitRunRows(int32_t width, int32_t rowCount, int32_t stride, const uint8_t* coded, size_t length,
                              uint8_t* rows) {
  if (width < 0 || rowCount < 0 || stride <= 0 || static_cast<int64_t>(stride) * 8 < width)
    return DecodeResult::bad;
  const size_t st = static_cast<size_t>(stride);
  const size_t bits = st * 8;
  size_t pos = 0;
  auto decodeRow = [&](uint8_t* row) {
    std::memset(row, 0, st);
    size_t x = 0;
    bool ink = false;
    while (x < static_cast<size_t>(width)) {
      if (pos >= length) return DecodeResult::truncated;
      const size_t l = coded[pos++];
      if (l > bits - x) return DecodeResult::bad;  // past the row's stride
      if (ink) SetBits(row, x, x + l);
      x += l;
      ink = !ink;
    }
    return DecodeResult::ok;
  };
  int32_t r = 0;
  while (r < rowCount) {
    if (pos >= length) return DecodeResult::truncated;
    const int c = static_cast<int8_t>(coded[pos++]);
    const int32_t count = c >= 0 ? c + 1 : 1 - c;  // rows the group fills
    if (count > rowCount - r) return DecodeResult::bad;
    if (c >= 0) {
      for (int i = 0; i <= c; ++i, ++r) {
        const DecodeResult d = decodeRow(rows + static_cast<size_t>(r) * st);
        if (d != DecodeResult::ok) return d;
      }
    } else {
      uint8_t* first = rows + static_cast<size_t>(r) * st;
      const DecodeResult d = decodeRow(first);
      if (d != DecodeResult::ok) return d;
      for (int i = 1; i <= -c; ++i) std::memcpy(first + static_cast<size_t>(i) * st, first, st);
      r += count;
    }
  }
  return DecodeResult::ok;
}

DecodeResult decodeBitRunImage(int32_t width, int32_t rowCount, const uint8_t* coded, size_t length, uint8_t* rows) {
  if (width <= 0) return DecodeResult::bad;
  return decodeBitRunRows(width, rowCount, (width + 7) / 8, coded, length, rows);
}

}  // namespace zvstream
