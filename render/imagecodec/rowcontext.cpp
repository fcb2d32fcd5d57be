// Method 5: each byte against the row above, the three bytes before it and a
// table of 16 recent new bytes, runs of one mode counted.
#include "render/imagecodec/internal.h"

#include <cstring>

namespace zvcodec {

namespace {

// Indexed by mode: 0 repeats the byte of the row above, 1 to 3 the byte that many places back in
// the row.
constexpr Prefix kMode[4] = {P("10"), P("110"), P("1110"), P("1111")};
constexpr Prefix kTable = P("00");
constexpr Prefix kLiteral = P("01");
// Token order for reading: modes 0-3, table, literal.
constexpr Prefix kTokens[6] = {P("10"), P("110"), P("1110"), P("1111"), P("00"), P("01")};
// Counts 1-7, then the long form.
constexpr Prefix kCounts[8] = {P("0"), P("10"), P("1100"), P("1101"), P("11110"),
                               P("111110"), P("111111"), P("1110")};

// The count must be at least 1. The long form is a sum of 7-bit pieces in which 127 means another
// piece follows: 130 inside a row goes out as 127, 3, and 127 as 127, 0.
void PutCount(BitWriter& w, size_t count, bool rowEnd) {
  if (count <= 7) { Put(w, kCounts[count - 1]); return; }
  Put(w, kCounts[7]);
  // A lone 0 piece stands for the rest of the row; up to 126 one piece holds the count anyway.
  if (rowEnd && count > 126) { w.put(0, 7); return; }
  while (count >= 127) { w.put(127, 7); count -= 127; }
  w.put(static_cast<uint32_t>(count), 7);
}

}  // namespace

size_t EncodeRowContext(const Rows& rows, bool invert, uint8_t* work, uint8_t* out, size_t cap) {
  const size_t n = (size_t(rows.width) * size_t(rows.bpp) + 7) / 8;
  if (n <= 2) return 0;
  uint8_t* cur = work;
  // The work area holds two rows of n bytes, swapped after each row. The zeroed one stands above
  // the first row, as the decoder assumes.
  uint8_t* above = work + n;
  std::memset(above, 0, n);
  uint8_t table[16];
  for (int i = 0; i < 16; ++i) table[i] = static_cast<uint8_t>(i);
  unsigned next = 0;
  BitWriter w(out, cap);
  for (int32_t r = 0; r < rows.height && !w.failed(); ++r) {
    FetchPackedRow(rows, r, cur, invert);
    int mode = -1;
    size_t count = 0;
    for (size_t k = 0; k < n; ++k) {
      const uint8_t b = cur[k];
      int m = -1;
      // The lowest matching mode wins, so a run in mode 2 is cut where the byte also equals the
      // one above.
      if (b == above[k]) m = 0;
      else if (k >= 1 && b == cur[k - 1]) m = 1;
      else if (k >= 2 && b == cur[k - 2]) m = 2;
      else if (k >= 3 && b == cur[k - 3]) m = 3;
      if (m >= 0 && m == mode) { ++count; continue; }
      // The run's prefix went out when it began; its count can follow only now that its end is
      // known.
      if (mode >= 0) PutCount(w, count, false);
      mode = m;
      count = 0;
      if (m >= 0) {
        Put(w, kMode[m]);
        count = 1;
        continue;
      }
      int found = -1;
      for (int t = 0; t < 16; ++t)
        if (table[t] == b) { found = t; break; }
      if (found >= 0) {
        Put(w, kTable);
        w.put(static_cast<uint32_t>(found), 4);
      } else {
        Put(w, kLiteral);
        w.put(b, 8);
        // Only literals enter the table, over the oldest entry; the decoder must update its own in
        // step or later indices go wrong.
        table[next] = b;
        next = (next + 1) % 16;
      }
    }
    if (mode >= 0) PutCount(w, count, true);
    uint8_t* t = cur;
    cur = above;
    above = t;
  }
  w.flush();
  return w.failed() ? 0 : w.pos();
}

ImageDecodeResult DecodeRowContext(const uint8_t* in, size_t size, const Target& t) {
  const size_t n = (size_t(t.width) * size_t(t.bpp) + 7) / 8;
  if (n <= 2) return ImageDecodeResult::NotAMethod;
  uint8_t table[16];
  for (int i = 0; i < 16; ++i) table[i] = static_cast<uint8_t>(i);
  unsigned next = 0;
  BitReader r(in, size);
  for (int32_t row = 0; row < t.height; ++row) {
    uint8_t* cur = t.row(row);
    const uint8_t* above = row ? t.row(row - 1) : nullptr;
    size_t k = 0;
    while (k < n) {
      int token = ReadPrefix(r, kTokens, 6);
      if (token < 0) return ImageDecodeResult::Truncated;
      if (token == 4) {
        cur[k++] = table[r.get(4)];
      } else if (token == 5) {
        uint8_t b = static_cast<uint8_t>(r.get(8));
        table[next] = b;
        next = (next + 1) % 16;
        cur[k++] = b;
      } else {
        int c = ReadPrefix(r, kCounts, 8);
        if (c < 0) return r.failed() ? ImageDecodeResult::Truncated : ImageDecodeResult::Corrupt;
        size_t count = size_t(c) + 1;
        if (c == 7) {
          count = 0;
          uint32_t piece = 0;
          do {
            piece = r.get(7);
            count += piece;
          } while (piece == 127 && !r.failed());
          // No other count sums to 0, as a run has at least one byte.
          if (count == 0) count = n - k;  // the run fills the rest of the row
        }
        if (count > n - k) return ImageDecodeResult::Corrupt;
        const size_t back = size_t(token);
        // A run may not reach back before the row's start.
        if (token > 0 && k < back) return ImageDecodeResult::Corrupt;
        // Byte by byte, since source and destination may overlap: mode 2 after A B with count 5
        // gives A B A B A.
        for (size_t j = 0; j < count; ++j, ++k)
          cur[k] = token == 0 ? (above ? above[k] : 0) : cur[k - back];
      }
      if (r.failed()) return ImageDecodeResult::Truncated;
    }
  }
  return ImageDecodeResult::Ok;
}

}  // namespace zvcodec
