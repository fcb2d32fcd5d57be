// The sample photograph of the photo-correction preview: bitmap 2310 of
// the UI resource module, read into the buffer and descriptor the renderer
// takes.  Only an uncompressed 24-bit bottom-up bitmap with a 40-byte
// header is taken, and only when the resource holds every row with its
// padding; anything else reads as no picture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/base/types.h"
#include "ui/jpeg/photoenhance.h"

namespace zvphoto {

inline constexpr WORD kSamplePictureId = 2310;
// The largest width and height taken.
inline constexpr int32_t kSamplePictureLimit = 4096;

struct SamplePicture {
    // The bitmap's 40-byte header as the resource holds it.
    uint8_t header[40] = {};
    // Rows of stride bytes, bottom row first, blue-green-red.
    std::vector<uint8_t> pixels;
    // Width, height, 24 bits, pixel format 2 (blue-green-red), 8 bits per
    // component, row stride (width x 3 rounded up to 4).
    PhotoEnhanceImage image{};
};

// The row stride of a 24-bit row of the width.
inline int32_t SampleStride(int32_t width) { return (width * 3 + 3) / 4 * 4; }

// Reads a bitmap resource (header and pixels): 1, or 0 when it is not one
// the renderer may take (out is then left empty).
int ReadSamplePicture(const uint8_t* resource, size_t size, SamplePicture* out);

// Reads bitmap 2310 of the module: 1 or 0.
int LoadSamplePicture(HMODULE module, SamplePicture* out);

}  // namespace zvphoto
