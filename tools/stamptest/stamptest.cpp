// Test module with CreateStampBitmap and DeleteStampBitmap (not a
// deliverable). The stamp is black (0) where x < width / 2 and y < height / 4
// in picture rows from the top, white (255) elsewhere, at 8 bits per pixel
// with rows padded to 4 bytes. A negative requested height gives the rows top
// first, a positive one bottom first (so a caller that loses the sign sees the
// stamp upside down). Each request is appended as "width height bits" to the
// file named by $ZV_STAMPTEST_LOG; $ZV_STAMPTEST_FAIL=1 makes the call fail.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/player/tint_module.h"
#include "platform/base/proc_cast.h"
#include "platform/base/types.h"

using zvout::StampBitmapRequest;

ZV_EXPORT int32_t CreateStampBitmap(void** info, void** bits, const uint8_t* stamp, uint32_t stampSize,
                                    const uint8_t* values, uint32_t valuesSize, StampBitmapRequest* request,
                                    uint32_t requestSize) {
  if (!info || !bits || !stamp || !values || !request || stampSize == 0 || valuesSize == 0 || requestSize < 10)
    return 0;
  if (const char* log = std::getenv("ZV_STAMPTEST_LOG"))
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%d %d %u\n", request->width, request->height, unsigned(request->bitCount));
      std::fclose(f);
    }
  if (const char* fail = std::getenv("ZV_STAMPTEST_FAIL"); fail && std::strcmp(fail, "1") == 0) return 0;
  const int64_t w = request->width, h = request->height < 0 ? -int64_t(request->height) : request->height;
  if (request->bitCount != 8 || w <= 0 || h <= 0 || w * h > (int64_t(1) << 28)) return 0;
  const size_t stride = (size_t(w) + 3) / 4 * 4;
  auto* pixels = static_cast<uint8_t*>(std::malloc(stride * size_t(h)));
  auto* header = static_cast<uint8_t*>(std::calloc(40, 1));
  if (!pixels || !header) {
    std::free(pixels);
    std::free(header);
    return 0;
  }
  std::memset(pixels, 255, stride * size_t(h));
  for (int64_t y = 0; y < h / 4; ++y) {
    const int64_t stored = request->height < 0 ? y : h - 1 - y;
    std::memset(pixels + size_t(stored) * stride, 0, size_t(w / 2));
  }
  std::memcpy(header, request, 8);
  *info = header;
  *bits = pixels;
  return 1;
}

ZV_EXPORT int32_t DeleteStampBitmap(void** info, void** bits) {
  if (info) {
    std::free(*info);
    *info = nullptr;
  }
  if (bits) {
    std::free(*bits);
    *bits = nullptr;
  }
  return 1;
}

ZV_CHECK_PROC_TYPE(CreateStampBitmap, zvout::PFN_CreateStampBitmap);
ZV_CHECK_PROC_TYPE(DeleteStampBitmap, zvout::PFN_DeleteStampBitmap);
