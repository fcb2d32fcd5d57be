#include "ui/jpeg/decodejpeg.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/base/memory.h"
#include "ui/jpeg/imgdecoder.h"

namespace zvimg {
namespace {

// The working memory of one call: the library context, the decoder, the pool
// block and the source record, all from the run-time heap, freed on the way out.
class CJpegWorkArea {
 public:
  CJpegWorkArea() = default;
  CJpegWorkArea(const CJpegWorkArea&) = delete;
  CJpegWorkArea& operator=(const CJpegWorkArea&) = delete;
  virtual ~CJpegWorkArea() {
    delete decoder;
    std::free(pool);
    delete source;
    delete lib;
  }
  bool Allocate() {
    lib = new (std::nothrow) ImgLibrary;
    if (!lib) return false;
    decoder = new (std::nothrow) ImageDecoder(lib);
    pool = static_cast<uint8_t*>(std::malloc(kMmsPoolSize));
    source = new (std::nothrow) ImageSource;
    return decoder && pool && source;
  }

  ImgLibrary* lib = nullptr;
  ImageDecoder* decoder = nullptr;
  uint8_t* pool = nullptr;
  ImageSource* source = nullptr;
};

void* Decode(const void* data, int32_t size, int32_t* outSize, int32_t* outWidth, int32_t* outHeight) {
  if (outSize) *outSize = 0;
  if (outWidth) *outWidth = 0;
  if (outHeight) *outHeight = 0;
  if (!data || size <= 0 || !outSize) return nullptr;
  CJpegWorkArea wa;
  if (!wa.Allocate()) return nullptr;
  wa.lib->Init(wa.pool, kMmsPoolSize);
  MakeMemorySource(wa.source, data, size);
  ImageDecoder* d = wa.decoder;
  if (ImgOpen(d, nullptr, 1, 2, wa.source, nullptr) != IMG_OK) {
    ImgClose(d);
    return nullptr;
  }
  const int32_t width = ImgImageWidth(d), height = ImgImageHeight(d);
  DecodeParams params;
  params.x = params.y = 0;
  params.width = width;
  params.height = height;
  params.format = 7;  // taken as 24-bit RGB
  params.turn = 0;
  params.targetWidth = width;
  params.conv32 = 0;
  const int64_t stride = (3 * int64_t(width) + 3) / 4 * 4;
  const int64_t total = stride * height;
  if (width <= 0 || height <= 0 || total > INT32_MAX || total > kDecodeOutputBudget ||
      ImgSetup(d, &params) != IMG_OK || d->outWidth != width || d->outLines != height) {
    ImgClose(d);
    return nullptr;
  }
  auto* image = static_cast<uint8_t*>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, SIZE_T(total)));
  if (!image) {
    ImgClose(d);
    return nullptr;
  }
  // Each line is read into its place (3 x width bytes; the row's padding
  // stays zero). A line that fails is made zero again, as are the lines after
  // it: the block holds the lines read before the failure.
  for (int32_t i = 0; i < height; ++i) {
    uint8_t* row = image + int64_t(i) * stride;
    if (ImgSeekLine(d, i) != IMG_OK) break;
    if (ImgReadLine(d, row) != IMG_OK) {
      std::memset(row, 0, size_t(stride));
      break;
    }
  }
  ImgFinish(d);
  ImgClose(d);
  *outSize = int32_t(total);
  if (outWidth) *outWidth = width;
  if (outHeight) *outHeight = height;
  return image;
}

}  // namespace
}  // namespace zvimg

extern "C" void* DecodeJpeg(const void* data, int32_t size, int32_t* outSize) {
  try {
    return zvimg::Decode(data, size, outSize, nullptr, nullptr);
  } catch (...) {
    return nullptr;
  }
}

extern "C" void* DecodeJpegEx(const void* data, int32_t size, int32_t* outSize, int32_t* outWidth,
                              int32_t* outHeight) {
  try {
    return zvimg::Decode(data, size, outSize, outWidth, outHeight);
  } catch (...) {
    return nullptr;
  }
}
