// Decoding of image methods 1 and 6 from arbitrary code.
#include "engine/coders/byte_rows.h"
#include "engine/coders/byte_rows_decode.h"
#include "fuzz/coder_fuzz.h"

// Decodes the input into a picture of the head's size and, if that succeeds, encodes the pixels
// and decodes them again for comparison.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zvstream;
  coder_fuzz::Head h;
  // Width is at most 2048; zero rows pass and leave px empty.
  if (!coder_fuzz::Split(data, size, 2048, &h) || h.width == 0) return 0;
  std::vector<uint8_t> px(static_cast<size_t>(h.width) * h.rows);
  if (decodeByteRows(h.code, h.length, h.width, h.rows, px.data()) != DecodeResult::ok) return 0;
  // For 10 x 2 pixels, code gets 20 * 3 + 64 = 124 bytes and prev one row of 10.
  std::vector<uint8_t> code(px.size() * 3 + 64), prev(static_cast<size_t>(h.width));
  const int32_t n = encodeByteRows(px.data(), h.width, h.rows, code.data(), static_cast<int32_t>(code.size()), prev.data());
  coder_fuzz::Require(n >= 0);
  std::vector<uint8_t> back(px.size());
  coder_fuzz::Require(decodeByteRows(code.data(), static_cast<size_t>(n), h.width, h.rows, back.data()) == DecodeResult::ok);
  coder_fuzz::Require(back == px);
  return 0;
}
