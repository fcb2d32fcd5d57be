// Fuzzes the plane decoder that the output-module stand-in uses on DataOut4
// buffers. Input: u16 width (even, at most 512), then a 128-byte row-length
// header and the stream. Invariant: no read outside the buffer, a decoded
// plane of exactly width x 64 values or an error.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "output/tests/plane_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 + 128) return 0;
  const uint32_t w = 2 * (1 + ((data[0] | data[1] << 8) % 256));
  const uint32_t rows = 64;
  // Copies, so that a read past either part shows under the sanitizer.
  std::vector<uint8_t> header(data + 2, data + 2 + 128);
  std::vector<uint8_t> stream(data + 2 + 128, data + size);
  const uint32_t capacity = w * rows;
  zvtest::DecodedPlane d = zvtest::DecodePlane(header.data(), stream.data(), stream.size(), w, rows, capacity);
  if (d.error.empty() && d.values.size() != size_t(w) * rows) std::abort();
  return 0;
}
