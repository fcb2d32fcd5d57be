// Decoding of the band raster code from arbitrary code.
#include <memory>

#include "engine/coders/band_raster.h"
#include "fuzz/coder_fuzz.h"

// Decodes arbitrary code into rows and, when that succeeds, encodes those rows and decodes them
// again, requiring the same bytes back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zvstream;
  coder_fuzz::Head h;
  if (!coder_fuzz::Split(data, size, 1024, &h) || h.width == 0) return 0;
  const int32_t rowBytes = 4 * h.width;  // the width counts words
  std::vector<uint8_t> rows(static_cast<size_t>(rowBytes) * h.rows);
  if (decodeBandRaster(h.code, h.length, rowBytes, h.rows, rows.data()) != DecodeResult::ok) return 0;
  auto table = std::make_unique<BandRasterTable>();
  // Twice the rows plus 64 bytes has to be enough for the encoder, as a result other than 1 fails
  // the run: width 2 and 3 rows give 24 bytes of rows and 112 of code.
  std::vector<uint8_t> code(rows.size() * 2 + 64);
  int32_t n = 0;
  coder_fuzz::Require(codeBandRaster(rows.data(), rowBytes, h.rows, code.data(), static_cast<int32_t>(code.size()),
                                     &n, table.get()) == 1);
  std::vector<uint8_t> back(rows.size());
  coder_fuzz::Require(decodeBandRaster(code.data(), static_cast<size_t>(n), rowBytes, h.rows, back.data()) ==
                      DecodeResult::ok);
  coder_fuzz::Require(back == rows);
  return 0;
}
