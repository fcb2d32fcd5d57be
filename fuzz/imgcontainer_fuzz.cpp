// Fuzzes the "ZVPIF" container walk: ImgOpen on a memory source whose handle
// is set, then the image the walk stands at, if any.
#include <cstdint>
#include <vector>

#include "ui/jpeg/imgdecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> pool(zvimg::kMmsPoolSize);
  zvimg::ImgLibrary lib;
  lib.Init(pool.data(), zvimg::kMmsPoolSize);
  zvimg::ImageSource src;
  zvimg::MakeMemorySource(&src, data, int32_t(size));
  src.handle = 1;
  zvimg::ImageDecoder d(&lib);
  if (zvimg::ImgOpen(&d, nullptr, 1, 2, &src, nullptr) == 0) {
    zvimg::DecodeParams params;
    if (zvimg::ImgSetup(&d, &params) == 0 && (int64_t(d.outWidth) + 1) * d.outLines <= (1 << 22)) {
      std::vector<uint8_t> line(size_t(d.outWidth) * 3 + 4);
      for (int32_t i = 0; i < d.outLines; ++i)
        if (zvimg::ImgSeekLine(&d, i) || zvimg::ImgReadLine(&d, line.data())) break;
    }
  }
  zvimg::ImgClose(&d);
  return 0;
}
