// The plane code of halftoned image planes: a bit stream of runs that repeat
// the byte above or one of the three bytes to the left, and literal bytes
// sent whole or as the slot of a 16-entry cache of recent literals. Codes go
// into the stream least significant bit first; the stream is stored as 16-bit
// words, high byte first.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/coders/bit_stream.h"

namespace zvstream {

// Codes rowCount rows of rowBytes bytes (contiguous). Returns 1 with
// *outLength set, or 0 when a row might not fit in limit bytes.
int codePlane(const uint8_t* rows, int32_t rowBytes, int32_t rowCount, uint8_t* output, int32_t limit,
              int32_t* outLength);

// Decodes rowCount rows of (rowBits + 7) / 8 bytes into rows. Words past the
// end of the code read as 0 (the rows are still completed; the result is
// then "truncated").
DecodeResult decodePlane(const uint8_t* coded, size_t length, int32_t rowBits, int32_t rowCount, uint8_t* rows);

}  // namespace zvstream
