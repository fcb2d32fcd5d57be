// Decoding of coded image data by method, for readers of band code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/coders/bit_stream.h"

namespace zvstream {

// Bytes the decoded pixels of a method take (one byte a pixel for methods 1
// and 6, rows of (width + 7) / 8 bytes for 3, four bytes a pixel for 2, 4
// and 9, two for 10), or -1 for a method with no coder.
int64_t decodedImageSize(int32_t method, int32_t width, int32_t rows);

// Decodes length bytes of code (the bytes after the length prefix, or after
// the command's length word) into pixels of decodedImageSize bytes.
DecodeResult decodeImageData(int32_t method, int32_t width, int32_t rows, const uint8_t* code, size_t length,
                             uint8_t* pixels);

}  // namespace zvstream
