/*
 * Cuts the wanted part out of a bitmap and repacks it for the engine. ConvertImage clips the
 * rectangle, decodes run-length data into a temporary block if there is any, picks the engine
 * format from the bitmap's format and the options, then fills a fresh block row by row. For the
 * palette formats MakeImageTable supplies the table on the way. A result other than kOk leaves
 * out.block null, so a caller has a block to free only after kOk.
 */
#include "output/image/image_convert.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace zv::out {
namespace {

// Frees the decoded rows on whichever return ends the conversion; row pointers into them are valid
// only until then.
struct Temp {
  uint8_t* p = nullptr;
  ~Temp() { std::free(p); }
};

}  // namespace

void MakeImageTable(const uint8_t* palette, uint32_t paletteBytes, uint32_t entries, bool grey, uint32_t* table) {
  // With 40 palette bytes and 16 entries, 10 come from the palette and the last 6 are 0.
  const uint32_t have = std::min(paletteBytes / 4, entries);
  for (uint32_t i = 0; i < entries; ++i) {
    if (i >= have) {
      table[i] = 0;
      continue;
    }
    const uint8_t* e = palette + 4 * i;
    // Palette bytes 10 20 30 (hex) give the entry 0x102030, or 0x303030 when grey.
    const uint8_t b0 = e[2], b1 = grey ? e[2] : e[1], b2 = grey ? e[2] : e[0];
    // Bytes 0, 1, 2 of the entry in memory: palette bytes 2, 1, 0.
    table[i] = static_cast<uint32_t>(b0) | static_cast<uint32_t>(b1) << 8 | static_cast<uint32_t>(b2) << 16;
  }
}

ImageResult ConvertImage(const DibView& dib, const int32_t rect[4], const ImageOptions& options, EngineImage& out) {
  const DibHead& h = dib.head;
  out = EngineImage{};
  // A rectangle from -5 to 20 on a bitmap 12 wide becomes 0 to 12, so w is 12.
  const int32_t x0 = std::max(rect[0], 0), y0 = std::max(rect[1], 0);
  const int32_t x1 = std::min(rect[2], h.width), y1 = std::min(rect[3], h.height);
  if (x1 <= x0 || y1 <= y0) return ImageResult::kEmpty;
  const auto w = static_cast<uint32_t>(x1 - x0), rows = static_cast<uint32_t>(y1 - y0);

  // Source rows: the bitmap's, or a block decoded from its run-length data.
  Temp decoded;
  const uint8_t* base = dib.pixels;
  if (DibIsRle(h)) {
    const size_t bytes = static_cast<size_t>(h.rowBytes) * static_cast<uint32_t>(h.height);
    // malloc(0) may return null, which would be taken for a lack of memory.
    decoded.p = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    if (!decoded.p) return ImageResult::kNoMemory;
    const bool ok = h.format == kDibEightBit ? DecodeRle8(h, dib.pixels, dib.pixelBytes, decoded.p, bytes)
                                             : DecodeRle4(h, dib.pixels, dib.pixelBytes, decoded.p, bytes);
    if (!ok) return ImageResult::kRefused;
    base = decoded.p;
  }
  auto row = [&](uint32_t r) { return base + static_cast<size_t>(h.rowBytes) * (static_cast<uint32_t>(y0) + r); };

  uint32_t packed = 0;
  bool colour24 = false;
  switch (h.format) {
    case kDibOneBit:
      // Rows round up to whole bytes: 13 pixels take 2 bytes here, and 5 four-bit pixels take 3.
      packed = (w + 7) / 8;
      out.format = 1;
      out.tableType = 2;
      break;
    case kDibFourBit:
      packed = (w + 1) / 2;
      out.format = 4;
      out.tableType = 16;
      break;
    case kDibEightBit:
      packed = w;
      out.format = 8;
      out.tableType = 256;
      break;
    case kDibGrey:
      // The engine takes grey pixels on a grey page only: on a colour page
      // each grey byte becomes a four-byte pixel of three equal bytes.
      colour24 = options.colourPage && options.accept24;
      packed = colour24 ? 4 * w : w;
      out.format = colour24 ? 24 : 255;
      break;
    case kDibBgr24:
    case kDibRgb24:
      if (!options.accept24) return ImageResult::kRefused;
      colour24 = options.always24Colour || options.colourPage;
      packed = colour24 ? 4 * w : w;
      out.format = colour24 ? 24 : 255;
      break;
    default:
      return ImageResult::kRefused;
  }
  if (out.tableType) MakeImageTable(dib.palette, h.paletteBytes, out.tableType, options.greyTable, out.table);
  // A format 255 block is four zero bytes longer than its rows; rowBytes does not count them.
  const size_t size = static_cast<size_t>(packed) * rows + (out.format == 255 ? 4 : 0);
  out.block = static_cast<uint8_t*>(std::malloc(size));
  if (!out.block) return ImageResult::kNoMemory;
  std::memset(out.block, 0, size);
  out.width = static_cast<int32_t>(w);
  out.height = static_cast<int32_t>(rows);
  out.rowBytes = static_cast<int32_t>(packed);
  for (uint32_t r = 0; r < rows; ++r) {
    const uint8_t* src = row(r);
    uint8_t* dst = out.block + static_cast<size_t>(packed) * r;
    switch (h.format) {
      case kDibOneBit:
        // The first pixel can lie inside a byte, as x0 = 5 does at one bit a pixel, so these rows
        // cannot be copied bytewise.
        ExtractRow(src, dst, w, static_cast<uint32_t>(x0), 1);
        break;
      case kDibFourBit:
        ExtractRow(src, dst, w, static_cast<uint32_t>(x0), 4);
        break;
      case kDibEightBit:
        std::memcpy(dst, src + x0, w);
        break;
      case kDibGrey:
        if (!colour24) {
          std::memcpy(dst, src + x0, w);
          break;
        }
        for (uint32_t i = 0; i < w; ++i) {
          const uint8_t v = src[x0 + i];
          dst[4 * i] = dst[4 * i + 1] = dst[4 * i + 2] = v;
          dst[4 * i + 3] = 0;
        }
        break;
      default: {  // three bytes a pixel
        const uint8_t* p = src + 3 * static_cast<size_t>(x0);
        const bool reverse = h.format == kDibBgr24;
        for (uint32_t i = 0; i < w; ++i, p += 3) {
          if (colour24) {
            // kDibBgr24 pixels have bytes 0 and 2 exchanged; kDibRgb24 pixels keep their order.
            dst[4 * i] = reverse ? p[2] : p[0];
            dst[4 * i + 1] = p[1];
            dst[4 * i + 2] = reverse ? p[0] : p[2];
            dst[4 * i + 3] = 0;
          } else {
            dst[i] = p[0];
          }
        }
      }
    }
  }
  return ImageResult::kOk;
}

}  // namespace zv::out
