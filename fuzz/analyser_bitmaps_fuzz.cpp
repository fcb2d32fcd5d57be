// The analyser's bitmap conversions with sizes and formats from the input:
// ConvertPixels, ReduceBitmap (8 and 32 bits) and ToGrey8 over the bytes
// that follow. No read outside the source, no result beyond its size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_reader.h"
#include "ui/analyser/bitmaps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input::Reader r{data, size};
  const int format = r.get<uint8_t>();
  const int32_t width = static_cast<int16_t>(r.get<uint16_t>()) % 4096;
  const int32_t rows = static_cast<int16_t>(r.get<uint16_t>()) % 4096;
  const int32_t k = r.get<int8_t>();
  const bool pad = r.get<uint8_t>() & 1;
  const std::vector<uint8_t> source(r.p, r.p + r.n);
  zv::analyser::Bytes out;
  size_t n = 0;
  if (zv::analyser::ConvertPixels(width, rows, format, source.data(), source.size(), &n, out, pad) && n != out.size())
    __builtin_trap();
  for (int bpp : {8, 32}) {
    int32_t w = width, h = rows;
    if (zv::analyser::ReduceBitmap(k, source.data(), source.size(), bpp, w, h, &n, out) && n != out.size())
      __builtin_trap();
  }
  if (width >= 0 && rows >= 0 && static_cast<uint64_t>(width) * rows * 4 <= source.size()) {
    std::vector<uint8_t> copy = source;
    int32_t rowLength = 0;
    zv::analyser::ToGrey8(width, rows, copy.data(), out, pad ? &rowLength : nullptr, format & 1);
  }
  return 0;
}
