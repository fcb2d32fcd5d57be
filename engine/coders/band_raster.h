// The band raster code: rows of 32-bit words coded as copies from fixed
// places (1 to 3 words to the left, 1, 3, 6, 8 or 12 rows up) and literal
// words, whose 16-bit halves are sent as two bytes or as a one-byte distance
// back to an earlier equal half found through a small dictionary.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/coders/bit_stream.h"

namespace zvstream {

// The dictionary's hash table: 4,096 entries, owned by the caller (one per
// output context) and reset by every call.
struct BandRasterTable {
  uint16_t slot[4096];
};

// Codes rowCount rows of rowBytes bytes (a multiple of 4), contiguous, into
// output. Returns 1 with *outLength set, or 0 when the next row might not fit
// in limit bytes (the partial output is not to be used).
int codeBandRaster(const uint8_t* rows, int32_t rowBytes, int32_t rowCount, uint8_t* output, int32_t limit,
                   int32_t* outLength, BandRasterTable* table);

// Decodes the code into rowCount contiguous rows of rowBytes bytes.
DecodeResult decodeBandRaster(const uint8_t* coded, size_t length, int32_t rowBytes, int32_t rowCount,
                              uint8_t* rows);

}  // namespace zvstream
