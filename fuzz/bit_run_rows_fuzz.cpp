// Decoding of bit-run rows with a stride longer than the width needs, from
// arbitrary code.
#include "engine/coders/bit_run.h"
#include "engine/coders/bit_run_decode.h"
#include "engine/coders/image_coder.h"
#include "fuzz/coder_fuzz.h"

// Decodes arbitrary code into rows, encodes the result and decodes that again, requiring each
// pixel within the width to survive.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zvstream;
  coder_fuzz::Head h;
  if (!coder_fuzz::Split(data, size, 8192, &h)) return 0;
  // Width 10 with extra 3 gives 2 + 3 = 5 bytes; the last term keeps the stride above zero when
  // the width is 0.
  const int32_t stride = (h.width + 7) / 8 + (h.extra & 7) + (h.width == 0);
  std::vector<uint8_t> rows(static_cast<size_t>(stride) * h.rows + 1);
  rows.back() = 0xA5;  // a guard byte past the rows
  if (decodeBitRunRows(h.width, h.rows, stride, h.code, h.length, rows.data()) != DecodeResult::ok) return 0;
  coder_fuzz::Require(rows.back() == 0xA5);
  rows.pop_back();
  uint8_t* coded = codeBitRunRows(h.width, h.rows, stride, rows.data());
  if (!coded) return 0;
  std::vector<uint8_t> back(rows.size());
  // The code proper starts after four bytes that codedLength counts too.
  const DecodeResult r = decodeBitRunRows(h.width, h.rows, stride, coded + 4, codedLength(coded) - 4, back.data());
  freeCodedBuffer(coded);
  coder_fuzz::Require(r == DecodeResult::ok);
  // Padding bits and spare stride bytes may differ, so only pixels count: x = 10 tests mask 0x20
  // of byte 1.
  for (int32_t y = 0; y < h.rows; ++y)
    for (int32_t x = 0; x < h.width; ++x) {
      const size_t i = static_cast<size_t>(y) * stride + x / 8;
      coder_fuzz::Require(((rows[i] ^ back[i]) & (0x80 >> (x % 8))) == 0);
    }
  return 0;
}
