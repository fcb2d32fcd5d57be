/*
 * Checks a bitmap held in raw bytes and unpacks its rows. ReadDib parses the head and hands back a
 * DibView of pointers into the caller's own buffer, so the view is good only as long as that
 * buffer. Where DibIsRle holds, DecodeRle8 or DecodeRle4 expands the data into a caller's block
 * through the shared DecodeRle. Other rows can be read where they lie, and ExtractRow cuts a span
 * out of a 1- or 4-bit row.
 */
#include "output/image/dib.h"

#include <cstring>

namespace zv::out {
namespace {

uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Widened to 64 bits so that a large width cannot wrap. Ten 1-bit pixels take 17 / 8 = 2 bytes.
uint64_t PackedRowBytes(uint32_t width, uint32_t bits) { return (static_cast<uint64_t>(width) * bits + 7) / 8; }

// Shared walk of the two encodings; `four` selects four-bit pixels.
bool DecodeRle(const DibHead& head, const uint8_t* data, size_t dataBytes, uint8_t* block, size_t blockBytes,
               bool four) {
  if (head.width <= 0 || head.height <= 0 || block == nullptr) return false;
  const auto w = static_cast<uint64_t>(head.width);
  const auto h = static_cast<uint64_t>(head.height);
  const uint64_t packed = four ? (w + 1) / 2 : w;
  if (head.rowBytes < packed) return false;
  const uint64_t total = static_cast<uint64_t>(head.rowBytes) * h;
  if (total > blockBytes) return false;
  // Clearing first gives 0 to pixels that a move or an early line end skips, and to the whole
  // block when there is no data.
  std::memset(block, 0, static_cast<size_t>(total));
  if (data == nullptr) return true;
  if (head.dataBytes != 0 && head.dataBytes < dataBytes) dataBytes = head.dataBytes;

  uint64_t x = 0, y = 0;  // y counts lines from the bottom
  auto put = [&](uint8_t v) {
    if (x < w && y < h) {
      uint8_t* row = block + (h - 1 - y) * head.rowBytes;
      if (four) {
        uint8_t& b = row[x >> 1];
        b = (x & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F)) : static_cast<uint8_t>((b & 0x0F) | (v << 4));
      } else {
        row[x] = v;
      }
    }
    // x advances even for a clipped pixel, so the rest of an overlong run is dropped instead of
    // wrapping to the next line.
    ++x;
  };
  size_t i = 0;
  while (i + 2 <= dataBytes && y < h) {
    const uint8_t n = data[i];
    const uint8_t v = data[i + 1];
    i += 2;
    if (n > 0) {
      if (x >= w) {
        x += n;  // wholly right of the width: dropped
        continue;
      }
      // In four-bit data v holds two pixels that alternate, high half first: n = 3 and v = 0x5A
      // give 5, A, 5.
      for (unsigned k = 0; k < n; ++k) put(four ? ((k & 1) ? (v & 0x0F) : (v >> 4)) : v);
      continue;
    }
    switch (v) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return true;
      case 2:  // move right dx, down dy
        if (i + 2 > dataBytes) return true;
        x += data[i];
        y += data[i + 1];
        i += 2;
        break;
      default: {  // v literal pixels, padded to a 16-bit boundary
        const size_t bytes = four ? (v + 1u) / 2 : v;
        for (unsigned k = 0; k < v; ++k) {
          const size_t at = i + (four ? k / 2 : k);
          // Data that ends inside a literal run is no failure; the pixels decoded so far stay.
          if (at >= dataBytes) return true;
          const uint8_t b = data[at];
          put(four ? ((k & 1) ? (b & 0x0F) : (b >> 4)) : b);
        }
        // Three literal bytes advance i by 4, so the next pair again starts at an even offset.
        i += (bytes + 1) & ~static_cast<size_t>(1);
        break;
      }
    }
  }
  return true;
}

}  // namespace

uint32_t DibBitsPerPixel(uint16_t format) {
  switch (format) {
    case kDibOneBit:
      return 1;
    case kDibFourBit:
      return 4;
    case kDibEightBit:
    case kDibGrey:
      return 8;
    case kDibBgr24:
    case kDibRgb24:
      return 24;
    case kDibFourByte:
      return 32;
    default:
      return 0;
  }
}

bool DibIsRle(const DibHead& head) {
  // The compression counts only with its matching format; a grey bitmap marked kDibRle8 is read as
  // plain rows.
  return (head.format == kDibEightBit && head.compression == kDibRle8) ||
         (head.format == kDibFourBit && head.compression == kDibRle4);
}

bool ReadDib(const uint8_t* p, size_t available, DibView& out) {
  if (p == nullptr || available < kDibHeadSize) return false;
  DibHead h;
  h.format = static_cast<uint16_t>(p[0] | p[1] << 8);
  h.compression = static_cast<int16_t>(static_cast<uint16_t>(p[2] | p[3] << 8));
  h.width = static_cast<int32_t>(ReadU32(p + 4));
  h.height = static_cast<int32_t>(ReadU32(p + 8));
  h.rowBytes = ReadU32(p + 12);
  h.paletteBytes = ReadU32(p + 16);
  h.dataBytes = ReadU32(p + 20);
  const uint32_t bits = DibBitsPerPixel(h.format);
  if (bits == 0 || h.width <= 0 || h.height <= 0) return false;
  const uint64_t packed = PackedRowBytes(static_cast<uint32_t>(h.width), bits);
  if (h.rowBytes < packed) return false;
  const size_t rest = available - kDibHeadSize;
  if (h.paletteBytes > rest) return false;
  const size_t pixels = rest - h.paletteBytes;
  if (DibIsRle(h)) {
    if (h.dataBytes > pixels) return false;
    out.pixelBytes = h.dataBytes != 0 ? h.dataBytes : pixels;
  } else {
    // The last row needs just its packed bytes, not its padding: 10 one-bit pixels, 4 row bytes
    // and 3 rows need 4 * 2 + 2 = 10 bytes.
    const uint64_t need = static_cast<uint64_t>(h.rowBytes) * (static_cast<uint64_t>(h.height) - 1) + packed;
    if (need > pixels) return false;
    out.pixelBytes = static_cast<size_t>(need);
  }
  // Every check has passed by now; on failure the caller's view is left untouched.
  out.head = h;
  out.palette = p + kDibHeadSize;
  out.pixels = p + kDibHeadSize + h.paletteBytes;
  return true;
}

bool DecodeRle8(const DibHead& head, const uint8_t* data, size_t dataBytes, uint8_t* block, size_t blockBytes) {
  return DecodeRle(head, data, dataBytes, block, blockBytes, false);
}

bool DecodeRle4(const DibHead& head, const uint8_t* data, size_t dataBytes, uint8_t* block, size_t blockBytes) {
  return DecodeRle(head, data, dataBytes, block, blockBytes, true);
}

void ExtractRow(const uint8_t* src, uint8_t* dst, uint32_t n, uint32_t first, uint32_t bits) {
  if (n == 0) return;
  if (bits == 1) {
    if (first % 8 == 0) {
      // Whole bytes are copied, so bits past pixel n in the last byte come along from the source,
      // while the shifting path below leaves them 0.
      std::memcpy(dst, src + first / 8, (n + 7) / 8);
      return;
    }
    std::memset(dst, 0, (n + 7) / 8);
    for (uint32_t k = 0; k < n; ++k) {
      const uint32_t s = first + k;
      if ((src[s >> 3] >> (7 - (s & 7))) & 1) dst[k >> 3] |= static_cast<uint8_t>(0x80u >> (k & 7));
    }
    return;
  }
  // Four bits a pixel.
  const uint8_t* s = src + first / 2;
  if (first % 2 == 0) {
    std::memcpy(dst, s, (n + 1) / 2);
    return;
  }
  const uint32_t whole = n / 2;
  // With an odd start each output byte joins two source bytes. For first = 3 and n = 3, pixels 3
  // and 4 fill dst[0] and pixel 5 goes into the high half of dst[1]; handling it apart avoids
  // reading one source byte too many.
  for (uint32_t k = 0; k < whole; ++k) dst[k] = static_cast<uint8_t>((s[k] & 0x0F) << 4 | s[k + 1] >> 4);
  if (n & 1) dst[whole] = static_cast<uint8_t>((s[whole] & 0x0F) << 4);
}

}  // namespace zv::out
