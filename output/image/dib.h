// The bitmaps of image records and pattern brushes: a 24-byte head (format,
// compression, width, height, row bytes, palette bytes, data bytes), a palette
// of 4-byte entries, then the rows (top row first) or run-length encoded data.
// The head is checked against the bytes that come with it before any pixel is
// read, and the run-length decoders bound every read and write.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zv::out {

enum DibFormat : uint16_t {
  kDibOneBit = 0,
  kDibFourBit = 1,
  kDibEightBit = 2,
  kDibGrey = 3,
  kDibBgr24 = 5,  // three bytes a pixel, delivered in reverse byte order
  kDibRgb24 = 6,  // three bytes a pixel, in their order
  kDibFourByte = 7,
};

enum DibCompression : int16_t { kDibRle8 = 1, kDibRle4 = 2 };

struct DibHead {
  uint16_t format = 0;
  int16_t compression = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t rowBytes = 0;
  uint32_t paletteBytes = 0;
  uint32_t dataBytes = 0;  // encoded data size; 0: not limited by the head
};

constexpr size_t kDibHeadSize = 24;

// Bits a pixel of a format (0 for an unknown one).
uint32_t DibBitsPerPixel(uint16_t format);

// True when the bitmap uses one of the two run-length encodings.
bool DibIsRle(const DibHead& head);

// The view of a bitmap that has passed its checks.
struct DibView {
  DibHead head;
  const uint8_t* palette = nullptr;
  const uint8_t* pixels = nullptr;  // rows, or the encoded data
  size_t pixelBytes = 0;            // bytes available from `pixels`
};

// Reads the head at `p` (with `available` bytes from p) and checks it: width
// and height positive, a known format, row bytes at least the packed width,
// the palette and (unless run-length encoded) height x row bytes of rows
// inside the available bytes; an encoded data size inside them too. False
// with nothing read past `available` when the bitmap does not fit.
bool ReadDib(const uint8_t* p, size_t available, DibView& out);

// Decode a run-length encoded bitmap (bottom-up encoding) into `block` of
// head.rowBytes x head.height bytes, top row first; every byte the data does
// not reach is 0. The data read is `dataBytes` bytes (the head's size when
// set, never more than the caller has). False when the head's geometry does
// not fit (row bytes below the packed width, block too small).
bool DecodeRle8(const DibHead& head, const uint8_t* data, size_t dataBytes, uint8_t* block, size_t blockBytes);
bool DecodeRle4(const DibHead& head, const uint8_t* data, size_t dataBytes, uint8_t* block, size_t blockBytes);

// Copies n pixels from `firstPixel` of a 1- or 4-bit source row into a packed
// row (first pixel in the high bits of the first byte).
void ExtractRow(const uint8_t* sourceRow, uint8_t* destination, uint32_t n, uint32_t firstPixel, uint32_t bits);

}  // namespace zv::out
