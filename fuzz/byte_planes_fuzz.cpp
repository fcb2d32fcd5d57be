// Decoding of image methods 9 and 10 (two or four byte planes) from arbitrary
// code.
#include "engine/coders/byte_rows.h"
#include "engine/coders/byte_rows_decode.h"
#include "fuzz/coder_fuzz.h"

// Decodes arbitrary code into two or four byte planes and, if the encoder can shrink the pixels,
// requires its code to decode to the same bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zvstream;
  coder_fuzz::Head h;
  if (!coder_fuzz::Split(data, size, 1024, &h) || h.width == 0) return 0;
  const int32_t p = (h.extra & 1) ? 4 : 2;
  std::vector<uint8_t> px(static_cast<size_t>(h.width) * h.rows * p);
  if (decodeBytePlanes(h.code, h.length, h.width, h.rows, p, px.data()) != DecodeResult::ok) return 0;
  // The encoder is not told the buffer's size, so it must stay within the raw size even when it
  // gives up: 40 bytes for width 5, 2 rows and 4 planes.
  std::vector<uint8_t> code(px.size());
  const int32_t n = encodeBytePlanes(h.width, h.rows, px.data(), code.data(), p);
  if (n < 0) return 0;  // not smaller than raw
  std::vector<uint8_t> back(px.size());
  coder_fuzz::Require(decodeBytePlanes(code.data(), static_cast<size_t>(n), h.width, h.rows, p, back.data()) ==
                      DecodeResult::ok);
  coder_fuzz::Require(back == px);
  return 0;
}
