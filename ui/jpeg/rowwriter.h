// The pixel row writers: each converts `count` stored pixels of one pixel
// layout, read from the decoder's reader, into output pixels placed in one of
// four directions: 0 left to right, 1 right to left, 2 up a column, 3 down a
// column. `lineStride` is the distance between output lines in bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ui/jpeg/imgdecoder.h"

namespace zvimg {

// Layouts (bits 8-11 of the format flags).
enum PixelLayout : int32_t {
  kLayoutYcc8 = 0x000,
  kLayoutRgb8 = 0x100,
  kLayoutPal8 = 0x200,
  kLayoutNone = 0x300,
  kLayoutYcc8b = 0x400,
  kLayoutGreyInv = 0x500,
  kLayoutGrey = 0x600,
  kLayoutPal1 = 0x700,
  kLayoutPal4 = 0x800,
  kLayoutMask16 = 0x900,
  kLayoutBgr24 = 0xA00,
  kLayoutMask32 = 0xB00,
  kLayoutXrgb32 = 0xC00,
};

// Bytes of one output pixel of a layout (4 for 0xC00, else 3).
int32_t OutputPixelBytes(int32_t layout);
// Stored bits of one pixel (0 when not fixed: samples per pixel decide).
int32_t StoredPixelBits(const ImageDecoder& d, int32_t layout);

void WriteRow(ImageDecoder& d, int32_t layout, int32_t direction, uint8_t* out, ptrdiff_t lineStride,
              int32_t count);

// Sets a channel's shift and bit count from its mask: the shift is the number
// of trailing zero bits; at most 8 bits are counted (the channel's top 8 bits
// when it has more); a zero mask counts 0 bits and gives channel value 0.
void SetChannelMask(ImageDecoder& d, int channel, uint32_t mask);
uint8_t ChannelValue(const ImageDecoder& d, int channel, uint32_t pixel);

// The two colour conversions of these readers; red in the low byte.
uint32_t Convert14(int32_t y, int32_t cb, int32_t cr);
void Convert8(int32_t y, int32_t cb, int32_t cr, uint8_t rgb[3]);

}  // namespace zvimg
