// Fuzzes the image decoding entry over arbitrary bytes as received from the
// printer, and the library's set-up and line reads in every turn state.
// Invariants: a null result has size 0; a block has height x stride bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/base/memory.h"
#include "ui/jpeg/decodejpeg.h"
#include "ui/jpeg/imgdecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  int32_t outSize = -1, w = -1, h = -1;
  auto* p = static_cast<uint8_t*>(DecodeJpegEx(data, int32_t(size), &outSize, &w, &h));
  if (!p) {
    if (outSize != 0 || w != 0 || h != 0) std::abort();
  } else {
    const int64_t stride = (3 * int64_t(w) + 3) / 4 * 4;
    if (w <= 0 || h <= 0 || outSize != stride * h) std::abort();
    unsigned sum = 0;
    for (int32_t i = 0; i < outSize; i += 97) sum += p[i];
    (void)sum;
    GlobalFree(p);
  }

  // The library directly, with an extra turn picked from the size.
  std::vector<uint8_t> pool(zvimg::kMmsPoolSize);
  zvimg::ImgLibrary lib;
  lib.Init(pool.data(), zvimg::kMmsPoolSize);
  zvimg::ImageSource src;
  zvimg::MakeMemorySource(&src, data, int32_t(size));
  zvimg::ImageDecoder d(&lib);
  if (zvimg::ImgOpen(&d, nullptr, 1, 2, &src, nullptr) == 0) {
    zvimg::DecodeParams params;
    params.turn = int32_t(size % 4) * 90;
    params.format = size % 8 < 4 ? zvimg::kOut24 : zvimg::kOut32;
    if (zvimg::ImgSetup(&d, &params) == 0 && (int64_t(d.outWidth) + 1) * d.outLines <= (1 << 22)) {
      std::vector<uint8_t> line(size_t(d.outWidth) * 4 + 4);
      for (int32_t i = 0; i < d.outLines; ++i) {
        if (zvimg::ImgSeekLine(&d, i) || zvimg::ImgReadLine(&d, line.data())) break;
      }
    }
    zvimg::ImgFinish(&d);
  }
  zvimg::ImgClose(&d);
  return 0;
}
