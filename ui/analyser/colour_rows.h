// Colour pixels written into the page raster's rows as the colour image
// painter writes its copies (attribute byte | colour): from 32-bit words,
// from packed 24-bit rows, and sampled along a source row with a fixed
// step. Four pixels a step with SSE2 where the build has it, the source
// fetched 2 KiB ahead (a source of small pages ends a hardware prefetcher's
// stream every 4 KiB); one pixel at a time otherwise (the `scalar` forms,
// which the vector forms equal byte for byte).
#pragma once

#include <cstdint>

namespace zv::analyser::rows {

// out[k] = attr | (word k of `in` & 0xFFFFFF); `in` is read as count
// little-endian words (no alignment needed).
void CopyWords(uint32_t* out, const uint8_t* in, int32_t count, uint32_t attr);

// out[k] = attr | the colour of pixel k of count packed pixels of 3 bytes
// (blue, green, red when bgr, else red, green, blue); reads exactly
// count x 3 bytes.
void CopyPacked(uint32_t* out, const uint8_t* in, int32_t count, bool bgr, uint32_t attr);

// out[k] = attr | (word (x + k dx) >> 16 of `row` & 0xFFFFFF), the
// positions wrapping in 32 bits; every index the walk names must lie in the
// row (the caller has checked it).
void StepWords(uint32_t* out, const uint8_t* row, int32_t count, uint32_t x, uint32_t dx, uint32_t attr);

namespace scalar {
void CopyWords(uint32_t* out, const uint8_t* in, int32_t count, uint32_t attr);
void CopyPacked(uint32_t* out, const uint8_t* in, int32_t count, bool bgr, uint32_t attr);
void StepWords(uint32_t* out, const uint8_t* row, int32_t count, uint32_t x, uint32_t dx, uint32_t attr);
}  // namespace scalar

}  // namespace zv::analyser::rows
