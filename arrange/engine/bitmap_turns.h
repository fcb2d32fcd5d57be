// Bitmaps of the display list turned and scaled: the in-memory bitmap (rows
// padded to 4 bytes, row 0 on top), its quarter and half turns for the bit,
// nibble and whole-byte layouts, the packing of glyph rows, the stretch of
// one-bit bitmaps, and the three record-level operations on glyph bitmaps,
// image parts and brush patterns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "arrange/engine/record_file.h"

namespace zv::arr {

struct RasterBitmap {
  int32_t width = 0;
  int32_t height = 0;
  uint32_t rowBytes = 0;
  int bitsPerPixel = 1;  // 1, 4, 8, 16, 24 or 32
  std::vector<uint8_t> bits;
};

// The largest bitmap (in bytes) the turns and the stretch make.
inline constexpr uint64_t kMaxTurnedBytes = uint64_t{256} << 20;
// The largest glyph bitmap (packed bytes) a glyph transform writes.
inline constexpr uint64_t kMaxGlyphBytes = uint64_t{16} << 20;

// ceil(width x bits / 8) rounded up to a multiple of 4; 0 when too large.
uint32_t PaddedRowBytes(int64_t width, int bitsPerPixel);
// The truncated angle as one of 0, 90, -90, 180 (-180 counts as 180), or 1
// for any other angle.
int QuarterTurnOf(double angle);

// A bitmap of the size with zero bits; false when it is larger than
// kMaxTurnedBytes.
bool MakeBitmap(int32_t width, int32_t height, int bitsPerPixel, RasterBitmap* out);

// The turns; false (out untouched) when the source's rows do not hold its
// pixels or the result would be too large. Source pixel (r, c) lands at
// 90: (c, h-1-r); -90: (w-1-c, r); 180: (h-1-r, w-1-c). The 180 turn keeps
// the source's row bytes.
bool RotateBitmap90(const RasterBitmap& src, RasterBitmap* out);
bool RotateBitmapMinus90(const RasterBitmap& src, RasterBitmap* out);
bool RotateBitmap180(const RasterBitmap& src, RasterBitmap* out);
// By QuarterTurnOf value (0: a copy).
bool RotateBitmap(const RasterBitmap& src, int turn, RasterBitmap* out);

// One-bit rows between the packed form ((width + 7) / 8 bytes a row) and rows
// padded to 4 bytes. The destination must hold height rows of its form.
void UnpackBitmapRows(int32_t width, int32_t height, const uint8_t* packed, uint8_t* padded);
void PackBitmapRows(int32_t width, int32_t height, const uint8_t* padded, uint8_t* packed);

// A one-bit bitmap (1 = black) stretched to the target size by the
// platform: StretchDIBits into a DIB section on a memory DC in the default
// stretch mode. A reduction keeps black (a target pixel is black when its
// source box holds a black pixel), an enlargement replicates pixels (each
// target pixel takes the source pixel under its centre). false when the
// platform refuses (also beyond its largest bitmap).
bool StretchBitmap(const RasterBitmap& src, int32_t width, int32_t height, RasterBitmap* out);

// The header of an image part (SpoolImageHeader).
struct ImageHeader {
  uint16_t type = 0;
  uint16_t compression = 0;
  int32_t width = 0;
  int32_t height = 0;
  uint32_t rowBytes = 0;
  uint32_t paletteBytes = 0;
  uint32_t pixelBytes = 0;
};
ImageHeader ReadImageHeader(std::span<const uint8_t> b);
void WriteImageHeader(const ImageHeader& h, uint8_t* b);
// Bits per pixel of an image type; 0 for a type above 7.
int ImageTypeBits(uint16_t type);

// Glyph bits: reads the n packed bytes of a w x h glyph at the source's
// position, scales them by g, turns them by the angle's quarter turn (any
// other angle: not turned) and writes, when `write` is set, exactly the n'
// bytes of a newW x newH glyph (rows cut or padded to that size). false when
// the source does not hold n bytes, the bits do not fit n, or a bitmap would
// be too large.
bool TransformGlyphBitmap(SpoolRecordFile& src, SpoolRecordFile& dst, bool write, int32_t w, int32_t h,
                          uint32_t n, int32_t newW, int32_t newH, uint32_t newN, double angle, double g);

// An image part after its length word (the source at its header, `n` bytes
// long): turned by the quarter turn of the angle and written (when `write`)
// as the rectangle (part 1 only, `rect` of 16- or 32-bit values rotated about
// 0 and made absolute), the new length, the header, the palette and the
// rows, uncompressed. A coded part is decoded first. false for an angle
// other than the quarter and half turns, a type above 7, counts that break
// the part's rules, or a coded part that does not decode.
bool RotateImagePart(SpoolRecordFile& src, SpoolRecordFile& dst, uint32_t n, int32_t rect[4], bool wideRect,
                     double angle, bool write, int part);

// A brush pattern after its length word (n bytes): turned by the quarter
// turn of the angle (any other angle: kept) and written as length, header,
// palette and pixels.
bool TransformBrushPattern(SpoolRecordFile& src, SpoolRecordFile& dst, bool write, uint32_t n, double angle,
                           double zoom);

}  // namespace zv::arr
