// Bit-run coding.
#include "engine/stream/coders/bit_run.h"

#include <cstring>

#include "engine/stream/coders/image_coder.h"

namespace zvstream {

namespace {

struct Counter {
  int32_t n = 0;
  void operator()(uint8_t) { ++n; }
};
struct Writer {
  uint8_t* out;
  int32_t n = 0;
  void operator()(uint8_t b) { out[n++] = b; }
};

// Runs of one row into sink. The walk covers the row's width, except that a
// whole 0x00 or 0xFF byte other than the row's last byte is taken at once:
// when such a byte holds the last pixels, the last run ends with that byte,
// past the width (unless it needs splitting, below). A run of 256 or more
// goes out as 255 and an empty run of the other colour, then the rest.
template <class Sink>
void CodeRow(const uint8_t* row, int32_t width, int32_t rowBytes, Sink& sink) {
  if (width <= 0) return;
  const int32_t lastPixelByte = (width - 1) >> 3;
  const bool wholeEnd = lastPixelByte < rowBytes - 1 && (row[lastPixelByte] == 0 || row[lastPixelByte] == 0xFF);
  const int32_t end = wholeEnd ? (lastPixelByte + 1) * 8 : width;
  auto put = [&](int32_t run) {
    while (run >= 256) {
      sink(255);
      sink(0);
      run -= 255;
    }
    sink(static_cast<uint8_t>(run));
  };
  int32_t x = 0;
  uint8_t flip = 0;  // 0x00 while counting 0 bits, 0xFF while counting 1 bits
  while (x < end) {
    // The next pixel from x that differs from the run's colour.
    int32_t at = x;
    int32_t b = at >> 3;
    uint32_t bits = static_cast<uint8_t>(row[b] ^ flip) & (0xFFu >> (at & 7));
    if (!bits) {
      ++b;
      const uint64_t fill = flip ? ~0ull : 0;
      const int32_t endByte = (end + 7) >> 3;
      while (b + 8 <= endByte) {
        uint64_t v;
        std::memcpy(&v, row + b, 8);
        if (v != fill) break;
        b += 8;
      }
      while (b < endByte && row[b] == flip) ++b;
      bits = b < endByte ? static_cast<uint8_t>(row[b] ^ flip) : 0;
    }
    at = bits ? b * 8 + (__builtin_clz(bits) - 24) : end;
    if (at > end) at = end;
    // A last run into the padding that needs splitting is cut at the width:
    // its first 255 could reach the width, where the reader ends the row
    // before the rest of the run.
    put(at == end && end > width && at - x >= 256 ? width - x : at - x);
    x = at;
    flip = static_cast<uint8_t>(~flip);
  }
}

// Walks the groups: header(byte) for each group, row(index) for each coded row.
template <class Header, class Row>
void Group(const uint8_t* bits, int32_t stride, int32_t rows, Header header, Row row) {
  const size_t st = static_cast<size_t>(stride);
  auto same = [&](int32_t a, int32_t b) { return std::memcmp(bits + a * st, bits + b * st, st) == 0; };
  int32_t plain = 0;   // rows in the open plain group (0: none open)
  int32_t i = 0;
  while (i < rows) {
    if (i + 1 < rows && same(i, i + 1)) {
      int32_t k = 0;
      int32_t j = i + 1;
      while (j < rows && k < 128 && same(i, j)) ++k, ++j;
      header(static_cast<uint8_t>(-k), -1);
      row(i);
      plain = 0;
      i = j;
      continue;
    }
    if (plain == 0 || plain == 128) {
      // The header counts the group's rows; it is fixed up when the group ends.
      int32_t n = 1;
      while (n < 128 && i + n < rows && !(i + n + 1 < rows && same(i + n, i + n + 1))) ++n;
      header(static_cast<uint8_t>(n - 1), n);
      plain = 0;
    }
    row(i);
    ++plain;
    ++i;
  }
}

int64_t RowsSize(const uint8_t* bits, int32_t stride, int32_t width, int32_t rows) {
  int64_t size = 0;
  Group(
      bits, stride, rows, [&](uint8_t, int32_t) { ++size; },
      [&](int32_t r) { size += bitRunRowSize(bits + static_cast<size_t>(r) * stride, width, stride); });
  return size;
}

uint8_t* CodeRows(int32_t width, int32_t rows, int32_t stride, const uint8_t* bits) {
  if (width <= 0 || rows <= 0 || stride <= 0 || static_cast<int64_t>(stride) * 8 < width) return nullptr;
  const int64_t raw = static_cast<int64_t>(rows) * stride;
  const int64_t size = RowsSize(bits, stride, width, rows);
  if (size + 4 >= raw || size + 4 > INT32_MAX) return nullptr;
  uint8_t* buffer = allocCodedBuffer(static_cast<size_t>(size) + 4);
  if (!buffer) return nullptr;
  encodeBitRunRows(bits, stride, width, rows, buffer);
  setCodedLength(buffer, static_cast<uint32_t>(size + 4));
  return buffer;
}

}  // namespace

int32_t bitRunRowSize(const uint8_t* row, int32_t width, int32_t rowBytes) {
  Counter c;
  CodeRow(row, width, rowBytes, c);
  return c.n;
}

int32_t encodeBitRunRow(const uint8_t* row, int32_t width, int32_t rowBytes, uint8_t* output) {
  Writer w{output};
  CodeRow(row, width, rowBytes, w);
  return w.n;
}

int64_t bitRunRowsSize(const uint8_t* bits, int32_t rowBytes, int32_t width, int32_t rows) {
  return RowsSize(bits, rowBytes, width, rows);
}

int32_t encodeBitRunRows(const uint8_t* bits, int32_t rowBytes, int32_t width, int32_t rows, uint8_t* buffer) {
  uint8_t* out = buffer + 4;
  int32_t n = 0;
  Group(
      bits, rowBytes, rows, [&](uint8_t h, int32_t) { out[n++] = h; },
      [&](int32_t r) { n += encodeBitRunRow(bits + static_cast<size_t>(r) * rowBytes, width, rowBytes, out + n); });
  return n;
}

uint8_t* encodeBitRunImage(int32_t width, int32_t rows, const uint8_t* bits) {
  if (width <= 0) return nullptr;
  return CodeRows(width, rows, (width + 7) / 8, bits);
}

uint8_t* codeBitRunRows(int32_t width, int32_t rows, int32_t stride, const uint8_t* bits) {
  if (rows < 2) return nullptr;
  return CodeRows(width, rows, stride, bits);
}

}  // namespace zvstream
