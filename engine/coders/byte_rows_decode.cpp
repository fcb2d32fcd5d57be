// Byte-row and byte-plane decoding.
#include "engine/coders/byte_rows_decode.h"

#include <cstring>
#include <new>

#include "engine/coders/run_decoder.h"

namespace zvstream {

using namespace run_decoding;

// Rebuilds rows of byte samples from their codes, leaving the commands of each row to RowDecoder.
// The byte-row form keeps one bit reader and one State over all rows and predicts from the row
// decoded before. The byte-plane form makes both anew for each plane of each row. Either stops at
// the first result that is not ok, leaving later rows unwritten.
DecodeResult decodeByteRows(const uint8_t* coded, size_t length, int32_t width, int32_t rows, uint8_t* pixels) {
  if (width <= 0 || rows < 0) return DecodeResult::bad;
  const size_t w = static_cast<size_t>(width);
  // The row above the first is all zeros.
  uint8_t* zeros = new (std::nothrow) uint8_t[w]();
  if (!zeros) return DecodeResult::bad;
  BitReader in(coded, length);
  State state;
  RowDecoder decoder(in, state, RunForm::rows);
  DecodeResult result = DecodeResult::ok;
  for (int32_t y = 0; y < rows && result == DecodeResult::ok; ++y) {
    uint8_t* row = pixels + static_cast<size_t>(y) * w;
    result = decoder.Decode(row, y ? row - w : zeros, y == 0, width, 1);
  }
  delete[] zeros;
  return result;
}

DecodeResult decodeBytePlanes(const uint8_t* coded, size_t length, int32_t width, int32_t rows,
                              int32_t bytesPerPixel, uint8_t* pixels) {
  if (width <= 0 || rows < 0 || bytesPerPixel <= 0) return DecodeResult::bad;
  const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(bytesPerPixel);
  size_t pos = 0;
  for (int32_t y = 0; y < rows; ++y) {
    uint8_t* row = pixels + static_cast<size_t>(y) * rowBytes;
    for (int32_t i = 0; i < bytesPerPixel; ++i) {
      // Each plane starts on a multiple of 8 bytes with a fresh state.
      if (pos >= length) return DecodeResult::truncated;
      BitReader in(coded + pos, length - pos);
      State state;
      // Starting at row + i with a step of bytesPerPixel touches only byte i of each pixel.
      const DecodeResult r = RowDecoder(in, state, RunForm::planes).Decode(row + i, nullptr, false, width, bytesPerPixel);
      if (r != DecodeResult::ok) return r;
      pos += in.BytesUsed();
      // With 13 bytes used the next plane starts at 16; the result may pass length, which the
      // check before the next plane catches.
      pos = (pos + 7) & ~static_cast<size_t>(7);
    }
  }
  return DecodeResult::ok;
}

}  // namespace zvstream
