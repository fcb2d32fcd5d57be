// The pixels of an image part, decoded alike by every replayer: uncompressed
// rows, bit-field masks, and the compression methods of the image library.
// Rows decoded from methods 10 and 11 are grey levels whatever the format code
// says (an 8-bit image converted to grey keeps format code 2 and the grey
// palette); rows from method 5 are 1-bit with 1 for black.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/spoolstream/reader.h"

namespace zv::spoolstream {

struct DecodedImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;     // 1, 4, 8, 16, 24 or 32
  bool grey = false;            // 8-bit rows are grey levels (no palette lookup)
  size_t stride = 0;            // of `rows`
  std::vector<uint8_t> rows;    // top-down
  std::vector<uint32_t> palette;  // 0x00RRGGBB entries of the indexed depths
  uint32_t masks[3] = {0, 0, 0};  // red, green, blue of 16 and 32 bits (0: none)
  uint16_t method = 0;          // the compression method decoded (0: none)
};

// The largest picture a coded part may decode to (an A3 page at 600 dpi in
// 32 bits is about 280 MB).
inline constexpr uint64_t kMaxDecodedImageBytes = uint64_t{512} << 20;

// false with a reason when the part cannot be decoded (unknown format or
// method, sizes that do not fit or a coded picture past
// kMaxDecodedImageBytes, damaged data). Never reads outside the part.
bool DecodeImagePart(const ImagePart& part, DecodedImage* out, std::string* why);

// Pixel (x, y) as 0x00RRGGBB.
uint32_t DecodedPixel(const DecodedImage& img, int32_t x, int32_t y);

}  // namespace zv::spoolstream
