// Picture files: a BMP, PNG, JPEG, GIF or icon file read into a device-independent
// bitmap of the depth the file has, as an application hands it to
// StretchDIBits or a picture loader makes a bitmap of it.
//
//   BMP   1, 4, 8 or 24 bits, uncompressed, top-down or bottom-up as stored,
//         with the file's colour table (a header of 40 bytes or more)
//   PNG   palette images of 1, 2, 4 or 8 bits: a 1-, 4- (2 bits widened) or
//         8-bit DIB with the palette; grey of 1 to 16 bits: 1-, 4- or 8-bit
//         with a grey table; colour: 24 bits; alpha is laid over white.
//         Rows top-down.
//   JPEG  grey: 8 bits with a grey table; colour (YCbCr, RGB): 24 bits.
//         Rows top-down. CMYK files are refused.
//   GIF   the first image on its logical screen: 8 bits with the image's
//         colour map, the transparent entry white, the area the image does
//         not cover the background entry. Rows top-down.
//   icon  the image nearest 32 x 32 pixels, then the deepest: one stored
//         as a PNG as above; a DIB image 24 bits, its transparent pixels
//         (AND mask, or a 32-bit image's alpha) laid over white. Rows
//         bottom-up.
//
// A picture has at most 16,384 pixels a side and 2^26 pixels. The header's
// biXPelsPerMeter and biYPelsPerMeter carry the resolution the file states
// (a BMP header's, a PNG pHYs chunk in metres, a JPEG file's JFIF density
// per inch or per centimetre), 0 when it states none.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/dibits.h"

namespace zv {

struct DibImage {
  std::vector<uint8_t> info;  // BITMAPINFOHEADER and colour table
  std::vector<uint8_t> bits;  // rows padded to 4 bytes
  int width = 0, height = 0;  // height positive; `topDown` tells the order
  int depth = 0;
  bool topDown = false;
  const BITMAPINFO* Info() const { return reinterpret_cast<const BITMAPINFO*>(info.data()); }
};

// Reads the file (the kind from its first bytes). False with what is wrong
// in *error ("not a BMP, PNG, JPEG, GIF or icon file", "PNG: ...", ...).
bool ReadImageFile(const std::filesystem::path& file, DibImage* out, std::string* error);
// The same from bytes in memory.
bool ReadImageBytes(const std::string& bytes, DibImage* out, std::string* error);

}  // namespace zv
