// The image library's entry: decodes an image held in memory (as received from
// the printer) into 24-bit rows, top row first, red first, each row padded with
// zero bytes to a multiple of 4. The block comes from GlobalAlloc and the
// caller frees it with GlobalFree.
#pragma once

#include <cstdint>

extern "C" {

// Null (and *outSize 0) when the bytes are no image the library can open and
// set up, when the image has no pixels, when its size is beyond the output
// budget, or when memory runs out. Otherwise *outSize = height x stride.
void* DecodeJpeg(const void* data, int32_t size, int32_t* outSize);

// The same, also giving the width and height of the delivered image (after
// the turn that the image asks for); 0 and 0 with a null result.
void* DecodeJpegEx(const void* data, int32_t size, int32_t* outSize, int32_t* outWidth, int32_t* outHeight);
}

namespace zvimg {
// The largest image block the entry hands out (256 MiB, above an A3 page at
// 600 dpi in 24-bit colour).
constexpr int64_t kDecodeOutputBudget = int64_t(256) << 20;
}  // namespace zvimg
