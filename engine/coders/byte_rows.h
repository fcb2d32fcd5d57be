// Run-and-difference coders of one-byte samples (image methods 1, 6, 9 and
// 10): runs that copy the row above or repeat one of the last two values,
// single literals followed by their run, and literal sequences, each value
// sent as the value code of its difference to a prediction.
#pragma once

#include <cstdint>

namespace zvstream {

// Rows of one byte a pixel, contiguous. previousRow is width bytes of work
// memory. Returns the coded byte count, or -1 when the code may pass capacity
// (checked before each row) or width is not positive.
int32_t encodeByteRows(const uint8_t* pixels, int32_t width, int32_t rows, uint8_t* output, int32_t capacity,
                       uint8_t* previousRow);

// Pixels of bytesPerPixel bytes: each row is sent as its byte planes, each
// plane coded on its own and padded so that the output stays a multiple of 8
// bytes. output holds width x rows x bytesPerPixel bytes (the raw size);
// returns the coded byte count or -1 (a plane longer than width bytes, or
// the raw size reached).
int32_t encodeBytePlanes(int32_t width, int32_t rows, const uint8_t* pixels, uint8_t* output,
                         int32_t bytesPerPixel);

}  // namespace zvstream
