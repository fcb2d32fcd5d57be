/*
 * Turns an image part into rows of pixels and reads single pixels back. DecodeImagePart checks
 * format and size, gathers palette or masks, then either copies plain rows or hands coded data to
 * the image library. DecodedPixel goes by nothing but the fields left in the DecodedImage, so the
 * two must agree on what defaults mean, such as a zero red mask or an empty palette.
 */
#include "render/spoolstream/image_decode.h"

#include <cstring>

#include "render/imagecodec/imagecodec.h"

namespace zv::spoolstream {

namespace {

int32_t FormatBits(uint16_t format) {
  switch (format) {
    case kImage1Bit: return 1;
    case kImage4Bit: return 4;
    case kImage8Bit: case kImage8Grey: return 8;
    case kImage16Bit: return 16;
    case kImage24Bgr: case kImage24Rgb: return 24;
    case kImage32Bit: return 32;
    default: return 0;
  }
}

bool Fail(std::string* why, const std::string& text) {
  if (why) *why = text;
  return false;
}

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Scales a masked field to 0..255 by the field's own maximum. With mask 0x7C00 the shift is 10 and
// the maximum 31, so a field of 16 gives 16 * 255 / 31 = 131. A zero mask must return early,
// because the loop below would find no set bit to stop at.
uint32_t Channel(uint32_t v, uint32_t mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const uint32_t max = mask >> shift;
  return ((v & mask) >> shift) * 255 / max;
}

}  // namespace

// On false, out may already hold the size and some other fields, so callers must go by the return
// value. why may be null.
bool DecodeImagePart(const ImagePart& part, DecodedImage* out, std::string* why) {
  *out = DecodedImage{};
  const int32_t bits = FormatBits(part.format);
  if (!bits) return Fail(why, "unknown image format " + std::to_string(part.format));
  // These limits also keep the 64-bit size sum for uncompressed rows from overflowing.
  if (part.width <= 0 || part.height <= 0 || part.width > (1 << 20) || part.height > (1 << 20))
    return Fail(why, "image size out of range");
  out->width = part.width;
  out->height = part.height;
  out->bitsPerPixel = bits;
  out->grey = part.format == kImage8Grey;
  // Palette (indexed formats) and masks.
  const bool masks = (part.format == kImage16Bit || part.format == kImage32Bit) && part.compression == 3;
  // Compression 3 on 16 or 32 bits means bit-field masks, not a coding, so such rows are copied
  // like uncompressed ones.
  if (masks) {
    if (part.palette.size() < 12) return Fail(why, "bit-field masks missing");
    for (int i = 0; i < 3; ++i) out->masks[i] = Le32(part.palette.data() + 4 * i);
  } else if (bits <= 8) {
    // Entries are four bytes, blue first; an incomplete one at the end is dropped.
    for (size_t i = 0; i + 4 <= part.palette.size(); i += 4)
      out->palette.push_back(uint32_t(part.palette[i]) | uint32_t(part.palette[i + 1]) << 8 |
                             uint32_t(part.palette[i + 2]) << 16);
  }
  const size_t rowBytes = (size_t(part.width) * size_t(bits) + 7) / 8;
  const bool method = part.compression != 0 && !masks;
  if (!method) {
    if (part.stride <= 0 || size_t(part.stride) < rowBytes) return Fail(why, "row stride too small");
    // The last row may lack its padding: stride 4, height 3 and 2 bytes of pixels need 4 * 2 + 2 =
    // 10 bytes. The resize below then fills up to 12, so each row has a full stride.
    const uint64_t need = uint64_t(part.stride) * uint64_t(part.height - 1) + rowBytes;
    if (need > part.data.size()) return Fail(why, "image data shorter than its rows");
    out->stride = size_t(part.stride);
    out->rows.assign(part.data.begin(), part.data.begin() + long(need));
    out->rows.resize(out->stride * size_t(part.height), 0);
    if (part.format == kImage24Rgb)  // band images of red-green-blue order
      for (int32_t y = 0; y < part.height; ++y)
        for (int32_t x = 0; x < part.width; ++x) std::swap(out->rows[out->stride * size_t(y) + size_t(x) * 3],
                                                           out->rows[out->stride * size_t(y) + size_t(x) * 3 + 2]);
    // Plain 16-bit pixels get the 5-5-5 layout. Plain 32-bit ones keep zero masks, which
    // DecodedPixel takes as a colour ready to use.
    if (part.format == kImage16Bit && !masks) {
      out->masks[0] = 0x7C00;
      out->masks[1] = 0x03E0;
      out->masks[2] = 0x001F;
    }
    return true;
  }
  // A compression method (1 and 2 are the bitmap RLE of 8 and 4 bits).
  uint16_t m = part.compression;
  if (m == 1 || m == 2) m = 240;
  out->method = m;
  int32_t decodedBits = bits;
  if (m == 10 || m == 11) {
    if (bits != 8) return Fail(why, "method " + std::to_string(m) + " with a depth other than 8 bits");
    out->grey = true;
    out->palette.clear();
  }
  if (m == 5) {
    // Coded rows have 1 for black.
    out->palette = {0xFFFFFF, 0x000000};
    out->grey = false;
    if (bits != 1 && bits != 4 && bits != 8) return Fail(why, "method 5 with this depth");
    if (bits != 1) out->palette.clear();
  }
  if (ImageDecodedBits(uint32_t(m) << 16, decodedBits) == 0)
    return Fail(why, "method " + std::to_string(m) + " does not take " + std::to_string(bits) + " bits");
  // A coded part names its size in its header; a few bytes may stand for a
  // blank picture of any size, so the decoded size is bounded by itself.
  const uint64_t decodedBytes = uint64_t(ImageRowStride(part.width, decodedBits)) * uint64_t(part.height);
  if (decodedBytes > kMaxDecodedImageBytes) return Fail(why, "decoded image larger than 512 MiB");
  out->stride = ImageRowStride(part.width, decodedBits);
  out->rows.assign(size_t(decodedBytes), 0);
  ImageDecodeRequest q;
  q.methodCode = uint32_t(m) << 16;
  q.width = part.width;
  q.height = part.height;
  q.bitsPerPixel = decodedBits;
  q.input = part.data.data();
  q.inputSize = part.data.size();
  q.output = out->rows.data();
  q.outputSize = out->rows.size();
  q.stride = out->stride;
  const ImageDecodeResult r = DecompressImageRows(q);
  if (r != ImageDecodeResult::Ok)
    return Fail(why, "method " + std::to_string(m) + ": " + ImageDecodeResultText(r));
  return true;
}

// x and y are not checked: the caller must keep them inside the width and height of an image that
// decoded successfully.
uint32_t DecodedPixel(const DecodedImage& img, int32_t x, int32_t y) {
  const uint8_t* row = img.rows.data() + img.stride * size_t(y);
  auto lookup = [&](uint32_t i) -> uint32_t {
    // An index past the end of the palette reads as black.
    if (i < img.palette.size()) return img.palette[i];
    return 0;
  };
  switch (img.bitsPerPixel) {
    case 1: {
      // The leftmost pixel is the highest bit: x = 10 reads byte 1, bit 5.
      const uint32_t i = (row[x / 8] >> (7 - x % 8)) & 1;
      return img.palette.empty() ? (i ? 0xFFFFFF : 0) : lookup(i);
    }
    case 4: {
      const uint32_t i = (x % 2) ? row[x / 2] & 15 : row[x / 2] >> 4;
      // Without a palette the value becomes a grey level: 10 gives 0xAAAAAA.
      return img.palette.empty() ? i * 0x111111 : lookup(i);
    }
    case 8:
      return img.grey || img.palette.empty() ? row[x] * 0x010101u : lookup(row[x]);
    case 16:
    case 32: {
      const uint32_t v = img.bitsPerPixel == 16 ? uint32_t(row[2 * x] | row[2 * x + 1] << 8) : Le32(row + 4 * x);
      if (img.bitsPerPixel == 32 && !img.masks[0]) return v & 0xFFFFFF;
      return Channel(v, img.masks[0]) << 16 | Channel(v, img.masks[1]) << 8 | Channel(v, img.masks[2]);
    }
    case 24: {
      const uint8_t* p = row + 3 * x;
      return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
  }
  return 0;
}

}  // namespace zv::spoolstream
