// Each image-data decoder of the analyser (types 5, 10, 11, 20, 30 and the
// repeat coding) on its own, with width, rows, depth or step from the first
// bytes of the input and the rest as the compressed data. Sizes are kept to
// a few megabytes; no read outside the input, no write outside the output.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_reader.h"
#include "ui/analyser/codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_input::Reader r{data, size};
  const int which = r.get<uint8_t>() % 6;
  const int32_t width = static_cast<int16_t>(r.get<uint16_t>()) % 2048;
  const int32_t rows = static_cast<int16_t>(r.get<uint16_t>()) % 1024;
  const uint8_t mode = r.get<uint8_t>();
  const std::vector<uint8_t> in(r.p, r.p + r.n);
  zv::analyser::Bytes out;
  switch (which) {
    case 0: {
      std::vector<uint8_t> o(static_cast<size_t>(width > 0 ? width : 0) * (rows > 0 ? rows : 0) / 8 + 1);
      if (zv::analyser::DecodeRepeatBytes(in.data(), in.size(), o.data(), o.size()) > o.size()) __builtin_trap();
      break;
    }
    case 1: {
      const int bpp = (mode % 3 == 0) ? 1 : (mode % 3 == 1 ? 4 : 8);
      const size_t n = zv::analyser::DecodeCompType5(in.data(), in.size(), width, rows, bpp, out);
      if (n != out.size()) __builtin_trap();
      break;
    }
    case 2:
      zv::analyser::DecodeCompType10(in.data(), in.size(), width, rows, out, mode & 1);
      break;
    case 3:
      zv::analyser::DecodeCompType11(in.data(), in.size(), width, rows, out);
      break;
    case 4:
      zv::analyser::DecodeCompType20(in.data(), width, rows, in.size(), out);
      break;
    default: {
      const int step = mode & 1 ? 4 : 3;
      const int64_t n = zv::analyser::DecodeCompType30(in.data(), in.size(), width, rows, out, step);
      if (n >= 0 && static_cast<uint64_t>(n) != out.size()) __builtin_trap();
      // What decodes encodes and decodes again to the same pixels.
      if (n > 0 && step == 4) {
        std::vector<uint8_t> coded(static_cast<size_t>((width * 14 + 14) / 8 * 3 * rows + 64));
        size_t codedSize = 0;
        if (!zv::analyser::EncodeCompType30(out.data(), width, rows, coded.data(), coded.size(), &codedSize))
          __builtin_trap();
        zv::analyser::Bytes again;
        if (zv::analyser::DecodeCompType30(coded.data(), codedSize, width, rows, again, 4) != n || again != out)
          __builtin_trap();
      }
      break;
    }
  }
  return 0;
}
