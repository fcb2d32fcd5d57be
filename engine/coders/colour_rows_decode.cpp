// Colour-row decoding.
#include "engine/coders/colour_rows_decode.h"

#include <vector>

#include "engine/coders/run_decoder.h"

namespace zvstream {

namespace {

// The residual code of method 2: 00 zero; 01 and 1 extra bit; 10 and 2 extra
// bits; k - 1 ones and a zero and k extra bits for k = 3..7; seven ones for
// -128. Extra bits with their top bit set are the value itself, else the
// value + 2^k - 1. Returns the byte, or -1 past the end.
int ReadResidual(BitReader& in) {
  const uint32_t bits = in.Peek(14);
  int k, used;
  if (!(bits & 1)) {
    if (!(bits & 2)) {
      in.Skip(2);
      return 0;
    }
    k = 1, used = 2;  // 01
  } else if (!(bits & 2)) {
    k = 2, used = 2;  // 10
  } else {
    int ones = 2;
    while (ones < 7 && (bits >> ones & 1)) ++ones;
    if (ones == 7) {
      in.Skip(7);
      return 0x80;
    }
    k = ones + 1, used = ones + 1;  // 110 -> 3 ... 1111110 -> 7
  }
  const uint32_t e = bits >> used & ((1u << k) - 1);
  const int v = (e >> (k - 1)) ? static_cast<int>(e) : static_cast<int>(e) + 1 - (1 << k);
  in.Skip(used + k);
  return static_cast<uint8_t>(v);
}

}  // namespace

DecodeResult decodeRowsPredictive(const uint8_t* coded, size_t length, int32_t width, int32_t rows,
                                  uint8_t* pixels) {
  if (width < 0 || rows < 0) return DecodeResult::bad;
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  BitReader in(coded, length);
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* row = pixels + static_cast<size_t>(y) * rowBytes;
    const uint8_t* up = y ? row - rowBytes : nullptr;
    for (int32_t x = 0; x < width; ++x) {
      for (int b = 0; b < 3; ++b) {
        const int left = x ? row[4 * (x - 1) + b] : 0;
        const int pred = up ? (left + up[4 * x + b]) >> 1 : left;
        row[4 * x + b] = static_cast<uint8_t>(pred + ReadResidual(in));
      }
      row[4 * x + 3] = 0;
    }
    if (in.Overrun()) return DecodeResult::truncated;
  }
  return DecodeResult::ok;
}

DecodeResult decodeRowsCodec2(const uint8_t* coded, size_t length, int32_t width, int32_t rows, uint8_t* pixels) {
  using namespace run_decoding;
  if (width <= 0 || rows < 0) return DecodeResult::bad;
  const size_t n = static_cast<size_t>(width);
  std::vector<uint8_t> planes(6 * n, 0);  // three planes of this row, three of the row above
  uint8_t* cur = planes.data();
  uint8_t* above = cur + 3 * n;
  State state[3];
  size_t pos = 0;
  for (int32_t y = 0; y < rows; ++y) {
    for (int p = 0; p < 3; ++p) {
      // Each segment starts on a byte of its own.
      if (pos >= length) return DecodeResult::truncated;
      BitReader in(coded + pos, length - pos);
      const DecodeResult r =
          RowDecoder(in, state[p], RunForm::colourPlanes).Decode(cur + p * n, above + p * n, y == 0, width, 1);
      if (r != DecodeResult::ok) return r;
      pos += in.BytesUsed();
    }
    uint8_t* row = pixels + static_cast<size_t>(y) * n * 4;
    for (size_t x = 0; x < n; ++x) {
      const uint8_t g = cur[n + x];
      row[4 * x] = static_cast<uint8_t>(cur[x] + g - 0x80);
      row[4 * x + 1] = g;
      row[4 * x + 2] = static_cast<uint8_t>(cur[2 * n + x] + g - 0x80);
      row[4 * x + 3] = 0;
    }
    std::swap(cur, above);
  }
  return DecodeResult::ok;
}

}  // namespace zvstream
