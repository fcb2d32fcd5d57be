// Decoding of image method 2 (the core's predictive colour-row code) from
// arbitrary code.
#include "engine/coders/colour_rows_decode.h"
#include "engine/core/image_compress.h"
#include "fuzz/coder_fuzz.h"

// Checks a round trip on whatever pixels the decoder accepts; code it refuses is a normal result
// and ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zvstream;
  coder_fuzz::Head h;
  if (!coder_fuzz::Split(data, size, 1024, &h)) return 0;
  std::vector<uint8_t> px(static_cast<size_t>(h.width) * h.rows * 4);
  if (decodeRowsPredictive(h.code, h.length, h.width, h.rows, px.data()) != DecodeResult::ok) return 0;
  // Twice the pixel bytes plus 64 leaves room for code that grows, and for tiny images.
  std::vector<uint8_t> code(px.size() * 2 + 64);
  const int32_t n = immd::compressRowsPredictive(px.data(), h.width, h.rows, code.data(), static_cast<int32_t>(code.size()));
  coder_fuzz::Require(n >= 0);
  std::vector<uint8_t> back(px.size());
  coder_fuzz::Require(decodeRowsPredictive(code.data(), static_cast<size_t>(n), h.width, h.rows, back.data()) ==
                      DecodeResult::ok);
  // Pixels are compared, not code, since different code may describe the same rows.
  coder_fuzz::Require(back == px);
  return 0;
}
