// Bit-run coding.
#include "engine/coders/bit_run.h"

#include <bit>
#include <cstring>

#include "engine/coders/image_coder.h"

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
  // The pixels 64 at a time, the first in the top bit; every change of
  // colour ends a run (a 1 first ends an empty run of 0s).
  int32_t runStart = 0;
  uint64_t previous = 0;  // the colour of the pixel before the word
  for (int32_t base = 0; base < end; base += 64) {
    const int32_t m = end - base < 64 ? end - base : 64;
    const uint8_t* p = row + (base >> 3);
    uint64_t v;
    if (m == 64) {
      std::memcpy(&v, p, 8);
      if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
    } else {
      v = 0;
      for (int32_t i = 0; i < (m + 7) >> 3; ++i) v |= static_cast<uint64_t>(p[i]) << (56 - 8 * i);
      v &= ~0ull << (64 - m);
    }
    uint64_t changes = v ^ (v >> 1 | previous << 63);
    if (m < 64) changes &= ~0ull << (64 - m);
    while (changes) {
      const int i = __builtin_clzll(changes);
      put(base + i - runStart);
      runStart = base + i;
      changes &= ~(1ull << (63 - i));
    }
    previous = v >> (64 - m) & 1;
  }
  // A last run into the padding that needs splitting is cut at the width:
  // its first 255 could reach the width, where the reader ends the row
  // before the rest of the run.
  put(end > width && end - runStart >= 256 ? width - runStart : end - runStart);
}

// Walks the groups: header(byte) for each group, row(index) for each coded
// row; a row answering false stops the walk.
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
      if (!row(i)) return;
      plain = 0;
      i = j;
      continue;
    }
    if (plain == 0 || plain == 128) {
      // The header counts the rows of the group: those up to the next row
      // that starts a repeat.
      int32_t n = 1;
      while (n < 128 && i + n < rows && !(i + n + 1 < rows && same(i + n, i + n + 1))) ++n;
      header(static_cast<uint8_t>(n - 1), n);
      plain = 0;
    }
    if (!row(i)) return;
    ++plain;
    ++i;
  }
}

// Bytes into a buffer of cap bytes; n counts on past the end.
struct BoundedWriter {
  uint8_t* out;
  int64_t cap;
  int64_t n = 0;
  void operator()(uint8_t b) {
    if (n < cap) out[n] = b;
    ++n;
  }
};

int64_t RowsSize(const uint8_t* bits, int32_t stride, int32_t width, int32_t rows) {
  int64_t size = 0;
  Group(
      bits, stride, rows, [&](uint8_t, int32_t) { ++size; },
      [&](int32_t r) {
        size += bitRunRowSize(bits + static_cast<size_t>(r) * stride, width, stride);
        return true;
      });
  return size;
}

// One pass into a buffer of the raw size, given up as soon as the code is
// no longer smaller; the result is shrunk to its length.
uint8_t* CodeRows(int32_t width, int32_t rows, int32_t stride, const uint8_t* bits) {
  if (width <= 0 || rows <= 0 || stride <= 0 || static_cast<int64_t>(stride) * 8 < width) return nullptr;
  const int64_t raw = static_cast<int64_t>(rows) * stride;
  if (raw > INT32_MAX) return nullptr;
  uint8_t* buffer = allocCodedBuffer(static_cast<size_t>(raw));
  if (!buffer) return nullptr;
  BoundedWriter w{buffer + 4, raw - 4};
  Group(
      bits, stride, rows, [&](uint8_t h, int32_t) { w(h); },
      [&](int32_t r) {
        CodeRow(bits + static_cast<size_t>(r) * stride, width, stride, w);
        return w.n + 4 < raw;
      });
  if (w.n + 4 >= raw) {
    freeCodedBuffer(buffer);
    return nullptr;
  }
  const size_t total = static_cast<size_t>(w.n) + 4;
  uint8_t* out = allocCodedBuffer(total);
  if (out) {
    std::memcpy(out, buffer, total);
    freeCodedBuffer(buffer);
  } else {
    out = buffer;  // keep the larger block
  }
  setCodedLength(out, static_cast<uint32_t>(total));
  return out;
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
      [&](int32_t r) {
        n += encodeBitRunRow(bits + static_cast<size_t>(r) * rowBytes, width, rowBytes, out + n);
        return true;
      });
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
