// The bit-run code of one-bit rows (image method 3, bitmaps and defined
// images): each row as run lengths of alternating 0 and 1 bits, one byte a
// run, and rows grouped under a header byte that either counts plain rows
// (n - 1) or repeats one coded row (-k: k more copies).
#pragma once

#include <cstdint>

namespace zvstream {

// Bytes of the code of one row of width bits stored in rowBytes bytes.
int32_t bitRunRowSize(const uint8_t* row, int32_t width, int32_t rowBytes);
// Writes the row's code; returns its byte count.
int32_t encodeBitRunRow(const uint8_t* row, int32_t width, int32_t rowBytes, uint8_t* output);
// The grouped rows, written from buffer + 4 on (the first four bytes are the
// caller's length prefix). Returns the bytes written after the prefix.
int32_t encodeBitRunRows(const uint8_t* bits, int32_t rowBytes, int32_t width, int32_t rows, uint8_t* buffer);
// Bytes the grouped rows take (without the prefix).
int64_t bitRunRowsSize(const uint8_t* bits, int32_t rowBytes, int32_t width, int32_t rows);

// Rows of (width + 7) / 8 bytes as a coded buffer (see image_coder.h), or
// null when the code would not be smaller than the rows or memory is short.
uint8_t* encodeBitRunImage(int32_t width, int32_t rows, const uint8_t* bits);
// The same for rows of the given stride (compared over the whole stride). A
// single row is never coded: it answers null, as does a code whose total
// length would not be less than rows x stride.
uint8_t* codeBitRunRows(int32_t width, int32_t rows, int32_t stride, const uint8_t* bits);

}  // namespace zvstream
