// Fuzzes the picture-file reader of drawing scripts (BMP, PNG through
// libpng, JPEG through libjpeg-turbo, GIF through giflib). Invariant: a
// picture read has the size its header gives, within the limits, and rows
// for every line.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/gdi/picturefile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zv::DibImage img;
  std::string error;
  const bool ok = zv::ReadImageBytes(std::string(reinterpret_cast<const char*>(data), size), &img, &error);
  if (ok != error.empty()) std::abort();
  if (!ok) return 0;
  if (img.width < 1 || img.height < 1 || img.width > 16384 || img.height > 16384) std::abort();
  const size_t stride = ((size_t(img.width) * size_t(img.depth) + 31) / 32) * 4;
  if (img.bits.size() != stride * size_t(img.height)) std::abort();
  if (img.depth != 1 && img.depth != 4 && img.depth != 8 && img.depth != 24) std::abort();
  if (img.info.size() < sizeof(BITMAPINFOHEADER)) std::abort();
  return 0;
}
