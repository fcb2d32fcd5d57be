// Decoders of the byte-row codes (image methods 1, 6, 9 and 10). They read
// outside data: every read is bounded by length, every write by the rows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/coders/bit_stream.h"

namespace zvstream {

// Methods 1 and 6: width x rows bytes into pixels.
DecodeResult decodeByteRows(const uint8_t* coded, size_t length, int32_t width, int32_t rows, uint8_t* pixels);

// Methods 9 and 10: width x rows pixels of bytesPerPixel bytes.
DecodeResult decodeBytePlanes(const uint8_t* coded, size_t length, int32_t width, int32_t rows,
                              int32_t bytesPerPixel, uint8_t* pixels);

}  // namespace zvstream
