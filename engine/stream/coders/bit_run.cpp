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

// Runs of one row into sink. A run of 256 or more goes out as 255 and an
// empty run of the other colour, then the rest.
template <class Sink>
void CodeRow(const uint8_t* row, int32_t width, int32_t rowBytes, Sink& sink) {
  if (width <= 0) return;
  int colour = 0;
  int32_t count = 0;
  auto grow = [&](int32_t n) {
    count += n;
    while (count >= 256) {
      sink(255);
      sink(0);
      count -= 255;
    }
  };
  auto change = [&](int c) {
    if (c != colour) {
      sink(static_cast<uint8_t>(count));
      colour = c;
      count = 0;
    }
  };
  const int32_t lastByte = rowBytes - 1;
  int32_t x = 0;
  while (x < width) {
    const int32_t b = x >> 3;
    if ((x & 7) == 0 && b < lastByte && (row[b] == 0 || row[b] == 0xFF)) {
      change(row[b] ? 1 : 0);
      grow(8);
      x += 8;
      continue;
    }
    change((row[b] >> (7 - (x & 7))) & 1);
    grow(1);
    ++x;
  }
  sink(static_cast<uint8_t>(count));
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
