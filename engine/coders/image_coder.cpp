// The image coding front end.
#include "engine/coders/image_coder.h"

#include <cstring>

#include "engine/coders/bit_run.h"
#include "engine/coders/byte_rows.h"
#include "engine/core/engine.h"
#include "engine/core/image_compress.h"
#include "platform/base/memory.h"

namespace zvstream {

// Codes a piece of an image by a given method into a block of global memory that starts with a
// length prefix. compressImageDataWithin tests the piece against the band guard, allocates room
// for the worst case the coder is allowed, and has the coder write behind the prefix. Finish then
// moves the code to a block of its exact size and stores the length. Bit-run images skip these
// last steps, as their coder returns its own buffer. The caller owns the block it gets; null means
// there is no code.
uint8_t* allocCodedBuffer(size_t bytes) {
  if (bytes < 4) bytes = 4;
  return static_cast<uint8_t*>(GlobalAlloc(GPTR, bytes));
}

void freeCodedBuffer(uint8_t* buffer) {
  if (buffer) GlobalFree(buffer);
}

void setCodedLength(uint8_t* buffer, uint32_t total) {
  for (int i = 0; i < 4; ++i) buffer[i] = static_cast<uint8_t>(total >> (8 * i));
}

uint32_t codedLength(const uint8_t* buffer) {
  return static_cast<uint32_t>(buffer[0]) | static_cast<uint32_t>(buffer[1]) << 8 |
         static_cast<uint32_t>(buffer[2]) << 16 | static_cast<uint32_t>(buffer[3]) << 24;
}

int64_t bandGuardBytes(const ImmdPaintContext* pc) {
  // In space 0 a pixel takes 4 bytes: a page width of 101 gives 404, padded to 408 a row.
  const int64_t w = pc->space == 0 ? 4 * static_cast<int64_t>(pc->pageWidth) : pc->pageWidth;
  return (w + 7) / 8 * 8 * pc->bandHeight;
}

namespace {

// Shrinks a buffer to total bytes (a new block, the old one freed), stores
// the total in its prefix. Keeps the old block when no new one can be had.
uint8_t* Finish(uint8_t* buffer, size_t total) {
  // total counts the prefix and must lie within buffer, since that many bytes are copied. The
  // caller must use only the returned pointer afterwards, as buffer may be gone.
  uint8_t* out = allocCodedBuffer(total);
  if (out) {
    std::memcpy(out, buffer, total);
    freeCodedBuffer(buffer);
  } else {
    out = buffer;
  }
  setCodedLength(out, static_cast<uint32_t>(total));
  return out;
}

}  // namespace

uint8_t* compressImageData(int32_t width, int32_t rows, int32_t method, const uint8_t* pixels,
                           const ImmdPaintContext* pc) {
  return compressImageDataWithin(width, rows, method, pixels, bandGuardBytes(pc));
}

uint8_t* compressImageDataWithin(int32_t width, int32_t rows, int32_t method, const uint8_t* pixels,
                                 int64_t bandBytes) {
  if (width <= 0 || rows <= 0 || !pixels) return nullptr;
  // A single row counts as two, which doubles both its code room and the size held against the
  // guard: 100 x 1 gives e = 200.
  const int64_t e = rows == 1 ? 2 * static_cast<int64_t>(width) : static_cast<int64_t>(width) * rows;
  // Every coder's limit and buffer below stays within 32 bits.
  if (4 * e + 8 * static_cast<int64_t>(width) + 16 > INT32_MAX) return nullptr;
  const int32_t e32 = static_cast<int32_t>(e);
  uint8_t* buffer = nullptr;
  int32_t n = -1;
  size_t recorded = 0;
  switch (method) {
    case kMethodByteRows:
    case kMethodIndexRows:
      if (e >= bandBytes) return nullptr;
      // The layout is 4 prefix bytes, e bytes for the code, then width bytes that the coder uses
      // as its previousRow.
      buffer = allocCodedBuffer(4 + static_cast<size_t>(e) + static_cast<size_t>(width));
      if (!buffer) return nullptr;
      n = encodeByteRows(pixels, width, rows, buffer + 4, e32, buffer + 4 + e);
      break;
    case kMethodPredictive:
      if (4 * e >= bandBytes) return nullptr;
      buffer = allocCodedBuffer(4 * static_cast<size_t>(e) + 4);
      if (!buffer) return nullptr;
      n = immd::compressRowsPredictive(pixels, width, rows, buffer + 4, 4 * e32);
      break;
    case kMethodBitRun:
      // This guard takes the real row count, not e, with rows padded to whole bytes: a width of 10
      // takes 2.
      if (static_cast<int64_t>(rows) * ((width + 7) / 8) >= bandBytes) return nullptr;
      return encodeBitRunImage(width, rows, pixels);
    case kMethodColourPlanes: {
      if (4 * e >= bandBytes) return nullptr;
      const size_t size = 4 * static_cast<size_t>(e) + 4 + 8 * static_cast<size_t>(width);
      buffer = allocCodedBuffer(size);
      if (!buffer) return nullptr;
      n = immd::compressRowsCodec2(pixels, width, rows, buffer + 4, 4 * e32, buffer + 4 + 4 * e);
      if (n >= 0) {
        // The recorded size: n rounded up past the next multiple of 4, plus
        // one (the bytes past n are zero; the work area is cleared first).
        recorded = 4 * ((static_cast<size_t>(n) + 4) / 4) + 1;
        // For n from 8 to 11 recorded is 13, so 2 to 5 bytes past the code are kept, and they must
        // not hold leftovers of the work area.
        std::memset(buffer + 4 + n, 0, size - 4 - static_cast<size_t>(n));
      }
      break;
    }
    case kMethodBytePlanes4:
      if (4 * e >= bandBytes) return nullptr;
      buffer = allocCodedBuffer(4 * static_cast<size_t>(e) + 4);
      if (!buffer) return nullptr;
      n = encodeBytePlanes(width, rows, pixels, buffer + 4, 4);
      break;
    case kMethodBytePlanes2:
      if (2 * e >= bandBytes) return nullptr;
      buffer = allocCodedBuffer(2 * static_cast<size_t>(e) + 4);
      if (!buffer) return nullptr;
      n = encodeBytePlanes(width, rows, pixels, buffer + 4, 2);
      break;
    default:
      return nullptr;
  }
  if (n < 0) {
    freeCodedBuffer(buffer);
    return nullptr;
  }
  // A recorded size is at least 5 when set, so 0 can mean that n itself counts.
  return Finish(buffer, (recorded ? recorded : static_cast<size_t>(n)) + 4);
}

}  // namespace zvstream
