// Decoding of the bit-run code (method 3, bitmaps and defined images).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/coders/bit_stream.h"

namespace zvstream {

// Decodes rowCount rows of width pixels into rows of stride bytes (cleared
// first). A run may reach into a row's padding but not past its stride.
DecodeResult decodeBitRunRows(int32_t width, int32_t rowCount, int32_t stride, const uint8_t* coded, size_t length,
                              uint8_t* rows);
// Method 3: rows of (width + 7) / 8 bytes.
DecodeResult decodeBitRunImage(int32_t width, int32_t rowCount, const uint8_t* coded, size_t length, uint8_t* rows);

}  // namespace zvstream
