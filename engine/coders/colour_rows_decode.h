// Decoders of the engine core's colour-row codes (image methods 2 and 4):
// rows of 32-bit pixels of which bytes 0, 1 and 2 are coded. Byte 3 of each
// decoded pixel is 0. Every read is bounded by the code's length.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/coders/bit_stream.h"

namespace zvstream {

// Method 2: residuals of a prediction from the left and the row above, in a
// prefix code, one bit stream over all rows.
DecodeResult decodeRowsPredictive(const uint8_t* coded, size_t length, int32_t width, int32_t rows,
                                  uint8_t* pixels);

// Method 4: per row three colour-difference planes (byte 0 - byte 1 + 0x80,
// byte 1, byte 2 - byte 1 + 0x80), each a byte-aligned segment of runs and
// literals whose state carries on from the same plane of the row above.
DecodeResult decodeRowsCodec2(const uint8_t* coded, size_t length, int32_t width, int32_t rows, uint8_t* pixels);

}  // namespace zvstream
