// Decoding of the plane code of halftoned image planes from arbitrary code.
#include "engine/coders/plane_code.h"
#include "fuzz/coder_fuzz.h"

// Code that decodes at all yields a picture to test the coder with: it is coded, decoded again,
// and must come back byte for byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zvstream;
  coder_fuzz::Head h;
  if (!coder_fuzz::Split(data, size, 2048, &h) || h.width == 0) return 0;
  // Rows are whole bytes: a width of 10 takes 2.
  const size_t rowBytes = (static_cast<size_t>(h.width) + 7) / 8;
  std::vector<uint8_t> rows(rowBytes * h.rows);
  // Only bad ends the run here, while the second decoding, of the coder's own output, must give
  // ok.
  if (decodePlane(h.code, h.length, h.width, h.rows, rows.data()) == DecodeResult::bad) return 0;
  std::vector<uint8_t> code(rows.size() * 2 + 64);
  int32_t n = 0;
  coder_fuzz::Require(codePlane(rows.data(), static_cast<int32_t>(rowBytes), h.rows, code.data(),
                                static_cast<int32_t>(code.size()), &n) == 1);
  std::vector<uint8_t> back(rows.size());
  coder_fuzz::Require(decodePlane(code.data(), static_cast<size_t>(n), h.width, h.rows, back.data()) ==
                      DecodeResult::ok);
  coder_fuzz::Require(back == rows);
  return 0;
}
