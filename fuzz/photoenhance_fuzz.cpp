// Fuzzes the photo-correction renderer: the settings record and a small
// picture of any size, stride and layout, over the textures of the built UI
// resource module. Invariants: a status, never a read or write outside the
// picture (the picture is an exact-size allocation), the textures or the
// palette.
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/module/module.h"
#include "platform/module/resource.h"
#include "ui/jpeg/photoenhance.h"

namespace {
HMODULE Textures() {
  static HMODULE m = LoadLibraryExA(ZV_BMP_MODULE, nullptr, LOAD_LIBRARY_AS_DATAFILE);
  return m;
}
int32_t Take(const uint8_t*& p, size_t& n) {
  int32_t v = 0;
  if (n >= 4) std::memcpy(&v, p, 4), p += 4, n -= 4;
  return v;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  const uint8_t* p = data;
  size_t n = size;
  PhotoEnhanceImage im{};
  im.width = p[0] % 24 - 2;
  im.height = p[1] % 24 - 2;
  static const uint16_t layouts[] = {1, 2, 4, 8, 3};
  im.layout = layouts[p[2] % 5];
  const int bytes = im.layout == 4 || im.layout == 8 ? 4 : 3;
  im.stride = im.width * bytes + int8_t(p[3]) % 8;
  p += 4, n -= 4;
  PhotoEnhanceSettings set{56, 1, 0, 0, 0, {}};
  set.mode = Take(p, n) % 7 - 1;
  set.effect = Take(p, n) % 6 - 1;
  set.strength = Take(p, n) % 12;
  const int64_t bytesNeeded = im.width > 0 && im.height > 0 && im.stride > 0 ? int64_t(im.stride) * im.height : 1;
  std::vector<uint8_t> pixels(static_cast<size_t>(bytesNeeded));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = n ? p[i % n] : uint8_t(i);
  void* st = nullptr;
  if (PhotoEnhanceInit(&im, pixels.data(), &st, Textures()) == 0) {
    std::vector<uint8_t> palette(1024);
    PhotoEnhanceProcess(st, &set, &im, pixels.data(), palette.data());
    PhotoEnhanceFree(st);
  }
  return 0;
}
