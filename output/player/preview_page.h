// zvoutf's preview page image: the whole engine page as a bitmap file (32
// bits a pixel for a colour page, 8-bit grey with a grey palette otherwise),
// handed to the caller's callback or written to the file the job record
// names.
#pragma once

#include <cstdint>
#include <vector>

#include "output/player/context.h"

namespace zvout {

// The caller's page image callback: (file size - 14, user data, -rows, bits
// per pixel) -> memory for the info header, palette and rows, or null.
using PreviewImageCallback = void* (*)(uint32_t size, void* user, int32_t negativeRows, uint32_t bitsPerPixel);

// The bitmap file of the page: file header, info header, palette (8-bit) and
// rows, top row first. image may be null (a white page); its rows are at
// sourceStride bytes.
std::vector<uint8_t> PreviewBitmap(int32_t width, int32_t rows, bool colour, const uint8_t* image,
                                   size_t sourceStride);

// Writes the preview page of the record's job and frees the page image; 1 or
// 0.
int32_t WritePreviewPage(DsplContext* ctx, uint8_t* record);

}  // namespace zvout
