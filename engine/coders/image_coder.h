// Image data coding for band code: the coded buffer and the front end that
// picks a coder by method.
//
// A coded buffer is a block of fixed global memory whose first four bytes
// hold its total length (these four included), least significant byte first;
// the code follows. Its owner frees it with freeCodedBuffer.
#pragma once

#include <cstddef>
#include <cstdint>

struct ImmdPaintContext;

namespace zvstream {

uint8_t* allocCodedBuffer(size_t bytes);  // zero-filled
void freeCodedBuffer(uint8_t* buffer);
void setCodedLength(uint8_t* buffer, uint32_t total);
uint32_t codedLength(const uint8_t* buffer);  // the total length in the prefix

// The image coding methods of band code.
enum ImageMethod : int32_t {
  kMethodRaw = 0,
  kMethodByteRows = 1,        // one byte a pixel
  kMethodPredictive = 2,      // four bytes a pixel, the core's predictive coder
  kMethodBitRun = 3,          // one bit a pixel
  kMethodColourPlanes = 4,    // four bytes a pixel, the core's colour-plane coder
  kMethodIndexRows = 6,       // one byte a pixel (indexes)
  kMethodBytePlanes4 = 9,     // four bytes a pixel, as byte planes
  kMethodBytePlanes2 = 10,    // two bytes a pixel, as byte planes
};

// Bytes of one band of the page (rows padded to 8 bytes): the guard below
// which image pieces are coded at all.
int64_t bandGuardBytes(const ImmdPaintContext* pc);

// Codes width x rows pixels by method. Returns a coded buffer, or null when
// the method has no coder, the piece is at least a band's size, memory is
// short or the code would not be smaller (the caller then sends the raw
// pixels with method 0).
uint8_t* compressImageData(int32_t width, int32_t rows, int32_t method, const uint8_t* pixels,
                           const ImmdPaintContext* pc);
// The same with the band guard given in bytes.
uint8_t* compressImageDataWithin(int32_t width, int32_t rows, int32_t method, const uint8_t* pixels,
                                 int64_t bandBytes);

}  // namespace zvstream
