// The page viewer's loading of ".bmp", ".zbp" and ".zfp" bytes (the first
// input byte picks the kind): checked heads, the page-image block and the
// decoders, with pictures limited to 64 MiB of pixels.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/base/strings.h"
#include "ui/analyser/viewer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static const char* kExt[3] = {".bmp", ".zbp", ".zfp"};
  const int kind = data[0] % 3;
  static const std::string base = "/tmp/zv-viewer-fuzz-" + std::to_string(::getpid());
  // A ".zbp" picture is reached as the sibling of a missing bitmap.
  const std::string file = base + kExt[kind];
  std::FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data + 1, 1, size - 1, f);
  std::fclose(f);
  const std::string asked = kind == 1 ? base + ".bmp" : file;
  if (kind == 1) std::remove((base + ".bmp").c_str());
  zv::analyser::CPageImageViewer viewer;
  viewer.pictureLimit = uint64_t{64} << 20;
  viewer.Current().requestedPath = zv::ToU16(asked);
  bool fresh = false;
  if (viewer.LoadPage(&fresh) == 0) {
    viewer.Update(RECT{0, 0, 97, 131});
    double scale = 0;
    viewer.Render(fresh, &scale);
  }
  std::remove(file.c_str());
  return 0;
}
