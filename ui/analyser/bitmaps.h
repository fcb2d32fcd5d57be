// Bitmap conversions of the analyser: BMP file images, the pixel formats of
// image commands, block-average reduction, one-bit to grey, 32-bit to grey
// and the quarter turns of one-bit bitmaps.
//
// 32-bit pixels: blue, green, red, a fourth byte. 8-bit pixels: grey, 0
// black. One-bit rows: the most significant bit is the leftmost pixel.
// Every function returns 1, or 0 when memory is missing or an argument is
// not supported (a size the source cannot hold included); its results are
// the caller's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zv::analyser {

using Bytes = std::vector<uint8_t>;

constexpr size_t kBmpHeadBytes = 54;

// Bytes of an image of |height| rows at bpp bits a pixel, rows padded to 4.
uint64_t BmpImageSize(int32_t width, int32_t height, int bpp);

// A BMP file image of width x height (rows top-down): the two heads, the
// palette of 2^bpp entries of 4 bytes (bpp <= 8), then the pixels when
// given (the image size of them). `size` gets the bytes allocated.
int BuildBmpFile(int32_t width, int32_t height, int bpp, const uint8_t* pixels, size_t* size,
                 const uint8_t* palette, Bytes& result);

// The largest result of a conversion or reduction (bytes).
constexpr uint64_t kMaxConvertedBytes = uint64_t{512} << 20;

// Rows of a command's pixel format turned into the analyser's forms (see
// the table in bitmaps.cpp); `sourceSize` bytes are available at source.
int ConvertPixels(int32_t width, int32_t rows, int format, const uint8_t* source, size_t sourceSize, size_t* size,
                  Bytes& result, bool padRows);

// Shrinks by k in both directions, each pixel the average of its block.
// 32-bit rows are width words apart; 8 bits a pixel goes to ReduceBitmap8.
int ReduceBitmap(int32_t k, const uint8_t* source, size_t sourceSize, int bpp, int32_t& width, int32_t& height,
                 size_t* size, Bytes& result);
// The same on 8-bit rows (width + 3) / 4 x 4 bytes apart; output rows padded
// with zero bytes to a multiple of 4.
int ReduceBitmap8(int32_t k, const uint8_t* source, size_t sourceSize, int32_t& width, int32_t& height,
                  size_t* size, Bytes& result);

// An 8-bit grey BMP head (grey palette) and, apart, its pixels: a set bit
// gives 0 (black), a clear bit 255. Source rows are (w + 31) / 32 x 4 bytes
// apart.
int Bitmap1ToGreyBmp(int32_t width, int32_t height, const uint8_t* bits, size_t bitsSize, Bytes& head,
                     size_t* imageSize, Bytes& pixels);

// 32-bit pixels to grey bytes (g 0.59 + r 0.3 + b 0.11, truncated). With
// `rowLength` each row is followed by 0xFF bytes up to a multiple of 4 and
// rowLength gets its length. In place the result overwrites `pixels` from
// its start (and `result` stays empty).
int ToGrey8(int32_t width, int32_t rows, uint8_t* pixels, Bytes& result, int32_t* rowLength, bool inPlace);
uint8_t Grey8(uint8_t b, uint8_t g, uint8_t r);

// Quarter turns of a w x h one-bit bitmap (source rows (w + 7) / 8 bytes
// apart) into a zeroed destination of w rows of h pixels, (h + 31) / 32 x 4
// bytes apart. Anticlockwise: (x, y) goes to column y, row w - 1 - x;
// clockwise: to column h - 1 - y, row x.
int RotateBitmap1Clockwise(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination);
int RotateBitmap1Anticlockwise(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination);

}  // namespace zv::analyser
