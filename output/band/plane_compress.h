// Plane compression of zvoutf's band output: a row-length header of
// big-endian u16 entries and, per row, a bit stream (least significant bit
// first) of runs and predicted pixel differences, each row padded with zero
// bytes to a multiple of 8. When the stream does not fit, the rows go raw
// (widened back to 8 bits from the plane depth) unless the caller forbids it.
// The stream reaches the printer unchanged: its format is fixed to the bit.
#pragma once

#include <cstdint>

namespace zv::out {

// Built on the caller's stack for every plane (band output).
struct BandCompressParams {
  int32_t width = 0;  // bytes per row
  int32_t rows = 0;
  const uint8_t* source = nullptr;
  uint8_t* destination = nullptr;  // data, after the header
  uint32_t capacity = 0;
  uint8_t* header = nullptr;  // rows x 2 bytes
  uint32_t headerSize = 0;
  uint8_t* workRows = nullptr;  // two rows of width bytes
  uint32_t depth = 8;           // 1..8
  int16_t method = 4;
  uint32_t reversed = 0;  // 1: the band is rotated by 180 degrees
  uint16_t level = 1000;
  int32_t noRaw = 0;  // 1: never write raw rows
};

// > 0: the byte count of the compressed data; 0: not compressed (failure, or
// raw rows and their header written); -1: a method other than 4.
int32_t ZVCompBandPlane(const BandCompressParams* params);

// The data byte count (filler of the last row included), or -1. On -1 with
// noRaw 0 (and valid parameters) the raw rows and their header are written.
int32_t CompressPlane(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination, uint32_t capacity,
                      uint8_t* workRows, uint8_t* header, uint32_t depth, uint32_t level, int32_t noRaw);
int32_t CompressPlaneReversed(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination, uint32_t capacity,
                              uint8_t* workRows, uint8_t* header, uint32_t depth, uint32_t level, int32_t noRaw);

// The coder alone: the data byte count, or -1 when the stream does not fit.
int32_t EncodePlane8(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination, uint32_t capacity,
                     uint8_t* workRows, uint8_t* header);
int32_t EncodePlane8Reversed(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination, uint32_t capacity,
                             uint8_t* workRows, uint8_t* header);
int32_t EncodePlaneReduced(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination, uint32_t capacity,
                           uint8_t* workRows, uint8_t* header, uint32_t depth);
int32_t EncodePlaneReducedReversed(const uint8_t* plane, uint32_t w, uint32_t n, uint8_t* destination,
                                   uint32_t capacity, uint8_t* workRows, uint8_t* header, uint32_t depth);

// Every header entry = w (big-endian u16).
void FillRowLengths(uint32_t w, uint32_t n, uint8_t* header);

// A value of `depth` bits (the top bits of a byte) widened back to 8 bits by
// repeating its bits from the top.
uint8_t WidenDepth(uint8_t t, uint32_t depth);

}  // namespace zv::out
