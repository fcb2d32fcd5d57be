/*
 * Builds BMP files, converts pixel layouts, shrinks and greys images and turns one-bit bitmaps.
 * The functions return 1 on success and 0 on refusal, apart from the size and grey-value helpers.
 * Output buffers come from AllocateResult, which caps their size and fills them with zeros, and
 * several loops rely on those zeros for row padding and fourth bytes. The functions given a source
 * size compare it with the rows they will read before reading any, whereas ToGrey8 and the turns
 * take no size and depend on the caller for large enough buffers.
 */
#include "ui/analyser/bitmaps.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/stream/bitmap_turns.h"
#include "platform/base/endian.h"

namespace zv::analyser {

namespace {

// No result of these functions is larger (a page of 600 dpi A3 in 32-bit
// pixels is about 280 MB).
constexpr uint64_t kMaxResultBytes = kMaxConvertedBytes;

// The size is tested before the allocation, so a refused size leaves out as it was, while running
// out of memory empties it. Since assign overwrites the old contents, a caller's source must not
// point into the buffer that receives its result.
bool AllocateResult(Bytes& out, uint64_t n) {
  if (n > kMaxResultBytes) return false;
  try {
    out.assign(static_cast<size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    out.clear();
    return false;
  }
  return true;
}

uint64_t Pad4(uint64_t n) { return (n + 3) / 4 * 4; }

}  // namespace

// Rows are rounded up to 32 bits: 10 pixels at 24 bpp are 240 bits, (240 + 31) / 32 = 8 words, 32
// bytes. A negative height counts by its magnitude, negated in 64 bits so that INT32_MIN works,
// and a negative width counts as 0. The 128-bit product lets a huge size stop at UINT64_MAX
// instead of wrapping to a small one.
uint64_t BmpImageSize(int32_t width, int32_t height, int bpp) {
  const uint64_t w = static_cast<uint64_t>(width < 0 ? 0 : width);
  const uint64_t h = static_cast<uint64_t>(height < 0 ? -int64_t{height} : height);
  const unsigned __int128 n = static_cast<unsigned __int128>(h) * ((w * static_cast<uint64_t>(bpp) + 31) / 32) * 4;
  return n > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(n);
}

// With pixels null only the header and palette are produced, yet the size fields still describe
// the complete file, so the caller can write the image after them. Given pixels must already have
// rows padded to 4 bytes and hold the full image size. A null palette leaves the colour entries
// zero.
int BuildBmpFile(int32_t width, int32_t height, int bpp, const uint8_t* pixels, size_t* size,
                 const uint8_t* palette, Bytes& result) {
  if (width < 0 || height < 0 || !(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32))
    return 0;
  const uint32_t colours = bpp <= 8 ? 1u << bpp : 0;
  const uint64_t paletteBytes = uint64_t{colours} * 4;
  const uint64_t image = BmpImageSize(width, height, bpp);
  const uint64_t fileSize = kBmpHeadBytes + paletteBytes + image;
  // The file size field has 32 bits; passing this test also makes the narrowing casts of the
  // offset and image size below lossless.
  if (fileSize > UINT32_MAX) return 0;
  if (!AllocateResult(result, kBmpHeadBytes + paletteBytes + (pixels ? image : 0))) return 0;
  uint8_t* b = result.data();
  b[0] = 'B';
  b[1] = 'M';
  le::put32(b, 2, static_cast<uint32_t>(fileSize));
  le::put32(b, 10, static_cast<uint32_t>(kBmpHeadBytes + paletteBytes));
  le::put32(b, 14, 40);
  le::put32(b, 18, static_cast<uint32_t>(width));
  // A negative height marks a BMP whose rows run from top to bottom, so the pixels are stored in
  // the order given.
  le::put32(b, 22, static_cast<uint32_t>(-height));
  le::put16(b, 26, 1);
  le::put16(b, 28, static_cast<uint16_t>(bpp));
  le::put32(b, 34, static_cast<uint32_t>(image));
  le::put32(b, 46, colours);
  if (paletteBytes && palette) std::memcpy(b + kBmpHeadBytes, palette, paletteBytes);
  if (pixels && image) std::memcpy(b + kBmpHeadBytes + paletteBytes, pixels, image);
  // This is the number of bytes in result, which is less than the file size in the header when
  // pixels is null.
  if (size) *size = result.size();
  return 1;
}

// Pixel formats (w = width):
//   1            (w + 7) / 8 bytes a row, copied
//   8, 9         w bytes, copied
//   10           w grey bytes, source rows padded to 4: each g becomes (g, g, g, 0)
//   16, 24, 33   2w, 3w, 4w bytes, copied
//   25, 26       3 bytes a pixel, rows not padded: (s0, s1, s2, 0), (s2, s1, s0, 0)
//   32           4 bytes a pixel: (s1, s2, s3, s0)
//   34           4 bytes a pixel: (s2, s1, s0), rows padded with zeros to 4
// Copied rows: with padRows each row is followed by the zeros that bring it
// to a multiple of 4; without, the rows follow one another and the whole is
// raised to a multiple of 4.
int ConvertPixels(int32_t width, int32_t rows, int format, const uint8_t* source, size_t sourceSize, size_t* size,
                  Bytes& result, bool padRows) {
  if (width < 0 || rows < 0 || (!source && width && rows)) return 0;
  const uint64_t w = static_cast<uint64_t>(width), n = static_cast<uint64_t>(rows);
  if (w * n > kMaxResultBytes) return 0;  // keeps every product below in range
  // Stays 0 for the formats that are rearranged rather than copied; they compute their own row
  // lengths below.
  uint64_t copyRow = 0;
  switch (format) {
    case 1: copyRow = (w + 7) / 8; break;
    case 8:
    case 9: copyRow = w; break;
    case 16: copyRow = 2 * w; break;
    case 24: copyRow = 3 * w; break;
    case 33: copyRow = 4 * w; break;
    case 10:
    case 25:
    case 26:
    case 32:
    case 34: break;
    default: return 0;
  }
  // Every source row must be complete, the last one included, so for format 10 the padding after
  // the final row counts too.
  auto need = [&](uint64_t sourceRow) { return sourceRow * n <= sourceSize; };
  switch (format) {
    case 10: {
      const uint64_t srcRow = Pad4(w);
      if (!need(srcRow) || !AllocateResult(result, w * n * 4)) return 0;
      uint8_t* d = result.data();
      // Only three bytes are written for each pixel; the fourth is the zero left by
      // AllocateResult.
      for (uint64_t y = 0; y < n; ++y)
        for (uint64_t x = 0; x < w; ++x, d += 4) d[0] = d[1] = d[2] = source[y * srcRow + x];
      break;
    }
    case 25:
    case 26: {
      if (!need(3 * w) || !AllocateResult(result, w * n * 4)) return 0;
      // Whole pixels of four bytes written, one loop for each byte order
      // (loops that an optimising compiler turns into wide moves).
      const uint8_t* s = source;
      uint8_t* d = result.data();
      const uint64_t count = w * n;
      if (format == 26) {
        for (uint64_t i = 0; i < count; ++i, s += 3, d += 4) {
          d[0] = s[2];
          d[1] = s[1];
          d[2] = s[0];
          d[3] = 0;
        }
      } else {
        for (uint64_t i = 0; i < count; ++i, s += 3, d += 4) {
          d[0] = s[0];
          d[1] = s[1];
          d[2] = s[2];
          d[3] = 0;
        }
      }
      break;
    }
    case 32: {
      if (!need(4 * w) || !AllocateResult(result, w * n * 4)) return 0;
      const uint8_t* s = source;
      uint8_t* d = result.data();
      for (uint64_t i = 0; i < w * n; ++i, s += 4, d += 4) {
        d[0] = s[1];
        d[1] = s[2];
        d[2] = s[3];
        d[3] = s[0];
      }
      break;
    }
    case 34: {
      // Rows are padded here whatever padRows says: 5 pixels take 15 bytes in a row of 16, and the
      // last byte keeps its zero.
      const uint64_t outRow = Pad4(3 * w);
      if (!need(4 * w) || !AllocateResult(result, outRow * n)) return 0;
      for (uint64_t y = 0; y < n; ++y) {
        const uint8_t* s = source + y * 4 * w;
        uint8_t* d = result.data() + y * outRow;
        for (uint64_t x = 0; x < w; ++x, s += 4, d += 3) {
          d[0] = s[2];
          d[1] = s[1];
          d[2] = s[0];
        }
      }
      break;
    }
    default: {
      if (!need(copyRow)) return 0;
      const uint64_t outRow = padRows ? Pad4(copyRow) : copyRow;
      // Format 1 with width 13 and 3 rows has copyRow 2: with padRows that makes 3 rows of 4, 12
      // bytes; without, 6 bytes raised to 8.
      if (!AllocateResult(result, padRows ? outRow * n : Pad4(copyRow * n))) return 0;
      // The copyRow test skips the loop for width 0, where source is allowed to be null.
      for (uint64_t y = 0; y < n && copyRow; ++y)
        std::memcpy(result.data() + y * outRow, source + y * copyRow, copyRow);
      break;
    }
  }
  if (size) *size = result.size();
  return 1;
}

// Averages blocks of k by k pixels. Width and height are replaced by the reduced sides only on
// success, and a negative height stays negative. The 32-bit source has no gaps between rows,
// unlike the padded rows of the 8-bit form.
int ReduceBitmap(int32_t k, const uint8_t* source, size_t sourceSize, int bpp, int32_t& width, int32_t& height,
                 size_t* size, Bytes& result) {
  if (bpp == 8) return ReduceBitmap8(k, source, sourceSize, width, height, size, result);
  if (bpp != 32 || k <= 0 || width < 0 || height == INT32_MIN) return 0;
  const int64_t w = width, h = height < 0 ? -int64_t{height} : height;
  // The order matters: w * h fits in 64 bits for any two sides, and w * h * 4 is formed only once
  // the first test has bounded it.
  if (static_cast<uint64_t>(w * h) > kMaxResultBytes || static_cast<uint64_t>(w * h * 4) > sourceSize) return 0;
  // Rounding up keeps the partial blocks at the right and bottom: width 10 with k = 4 gives 3
  // columns, the last averaging 2 source columns. Each block thus holds at least one pixel, so
  // count is never 0.
  const int64_t nw = (w + k - 1) / k, nh = (h + k - 1) / k;
  if (!AllocateResult(result, static_cast<uint64_t>(nw * nh * 4))) return 0;
  for (int64_t oy = 0; oy < nh; ++oy) {
    for (int64_t ox = 0; ox < nw; ++ox) {
      uint64_t sum[3] = {};
      uint32_t count = 0;
      for (int64_t y = oy * k; y < h && y < (oy + 1) * k; ++y)
        for (int64_t x = ox * k; x < w && x < (ox + 1) * k; ++x, ++count) {
          const uint8_t* p = source + (y * w + x) * 4;
          sum[0] += p[0];
          sum[1] += p[1];
          sum[2] += p[2];
        }
      uint8_t* d = result.data() + (oy * nw + ox) * 4;
      // Adding 0.5 before the cast rounds to nearest: a sum of 10 over 4 pixels gives 3. The
      // fourth byte is not averaged and stays 0.
      for (int c = 0; c < 3; ++c)
        d[c] = static_cast<uint8_t>(static_cast<float>(sum[c]) / static_cast<float>(count) + 0.5f);
    }
  }
  width = static_cast<int32_t>(nw);
  height = static_cast<int32_t>(height < 0 ? -nh : nh);
  if (size) *size = result.size();
  return 1;
}

int ReduceBitmap8(int32_t k, const uint8_t* source, size_t sourceSize, int32_t& width, int32_t& height,
                  size_t* size, Bytes& result) {
  if (k <= 0 || width < 0 || height == INT32_MIN) return 0;
  const int64_t w = width, h = height < 0 ? -int64_t{height} : height;
  const int64_t srcRow = static_cast<int64_t>(Pad4(static_cast<uint64_t>(w)));
  if (static_cast<uint64_t>(w * h) > kMaxResultBytes || static_cast<uint64_t>(srcRow * h) > sourceSize) return 0;
  const int64_t nw = (w + k - 1) / k, nh = (h + k - 1) / k;
  // Source and result rows are both padded to 4: width 10 is read at a stride of 12, and with k =
  // 4 its 3 result pixels are written at a stride of 4.
  const int64_t outRow = static_cast<int64_t>(Pad4(static_cast<uint64_t>(nw)));
  if (!AllocateResult(result, static_cast<uint64_t>(outRow * nh))) return 0;
  for (int64_t oy = 0; oy < nh; ++oy) {
    for (int64_t ox = 0; ox < nw; ++ox) {
      uint64_t sum = 0;
      uint32_t count = 0;
      for (int64_t y = oy * k; y < h && y < (oy + 1) * k; ++y)
        for (int64_t x = ox * k; x < w && x < (ox + 1) * k; ++x, ++count) sum += source[y * srcRow + x];
      result[oy * outRow + ox] = static_cast<uint8_t>(static_cast<float>(sum) / static_cast<float>(count) + 0.5f);
    }
  }
  width = static_cast<int32_t>(nw);
  height = static_cast<int32_t>(height < 0 ? -nh : nh);
  if (size) *size = result.size();
  return 1;
}

// Splits the BMP in two: head receives the header and a grey palette, pixels the rows that follow
// it. Source rows are padded to 4 bytes. The sign of height is dropped, so the result always runs
// from top to bottom.
int Bitmap1ToGreyBmp(int32_t width, int32_t height, const uint8_t* bits, size_t bitsSize, Bytes& head,
                     size_t* imageSize, Bytes& pixels) {
  if (width < 0 || height == INT32_MIN) return 0;
  const int64_t w = width, h = height < 0 ? -int64_t{height} : height;
  const uint64_t srcRow = static_cast<uint64_t>((w + 31) / 32 * 4);
  if (srcRow * static_cast<uint64_t>(h) > bitsSize) return 0;
  uint8_t palette[256 * 4] = {};
  for (int i = 0; i < 256; ++i) palette[i * 4] = palette[i * 4 + 1] = palette[i * 4 + 2] = static_cast<uint8_t>(i);
  if (!BuildBmpFile(width, static_cast<int32_t>(h), 8, nullptr, nullptr, palette, head)) return 0;
  const uint64_t outRow = Pad4(static_cast<uint64_t>(w));
  if (!AllocateResult(pixels, outRow * static_cast<uint64_t>(h))) {
    // Head was built first, so it is emptied here to avoid leaving a header without its pixels.
    head.clear();
    return 0;
  }
  for (int64_t y = 0; y < h; ++y)
    for (int64_t x = 0; x < w; ++x)
      pixels[y * outRow + x] = (bits[y * srcRow + x / 8] & (0x80 >> (x % 8))) ? 0 : 255;
  if (imageSize) *imageSize = pixels.size();
  return 1;
}

// The weighted sum is cut off, not rounded: pure red, 255 * 0.3 = 76.5, gives 76.
uint8_t Grey8(uint8_t b, uint8_t g, uint8_t r) {
  return static_cast<uint8_t>(static_cast<double>(g) * 0.59 + static_cast<double>(r) * 0.3 +
                              static_cast<double>(b) * 0.11);
}

// Takes 4 bytes a pixel, the fourth ignored, with no gaps between rows. A non-null rowLength both
// asks for rows padded to 4 and receives their length; with null the rows are tight. In place, the
// output starts at pixels, and result is left untouched.
int ToGrey8(int32_t width, int32_t rows, uint8_t* pixels, Bytes& result, int32_t* rowLength, bool inPlace) {
  if (width < 0 || rows < 0 || (!pixels && width && rows)) return 0;
  const uint64_t w = static_cast<uint64_t>(width), n = static_cast<uint64_t>(rows);
  const uint64_t pad = rowLength ? (4 - w % 4) % 4 : 0;
  const uint64_t outRow = w + pad;
  uint8_t* d = pixels;
  if (!inPlace) {
    if (!AllocateResult(result, outRow * n)) return 0;
    d = result.data();
  }
  const uint8_t* s = pixels;
  // Each pixel shrinks from 4 bytes to 1 (and a row gains at most 3), so in
  // place the writes never reach a pixel not yet read.
  for (uint64_t y = 0; y < n; ++y) {
    for (uint64_t x = 0; x < w; ++x, s += 4) *d++ = Grey8(s[0], s[1], s[2]);
    // Padding is 0xFF, the grey value of white, rather than zero: width 5 gets 3 such bytes and a
    // row length of 8.
    for (uint64_t i = 0; i < pad; ++i) *d++ = 0xFF;
  }
  if (rowLength) *rowLength = static_cast<int32_t>(outRow);
  return 1;
}

namespace {

// The engine's turns write packed rows ((h + 7) / 8 bytes); the analyser's
// rows are padded to 4 bytes.
template <class Turn>
int TurnInto(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination, Turn turn) {
  if (width < 0 || height < 0) return 0;
  if (width == 0 || height == 0) return 1;
  const uint64_t packedRow = (static_cast<uint64_t>(height) + 7) / 8;
  const uint64_t w8 = (static_cast<uint64_t>(width) + 7) / 8 * 8;
  Bytes packed;
  if (!AllocateResult(packed, packedRow * w8)) return 0;
  turn(width, height, source, packed.data());
  const uint64_t outRow = (static_cast<uint64_t>(height) + 31) / 32 * 4;
  for (uint64_t y = 0; y < static_cast<uint64_t>(width); ++y)
    std::memcpy(destination + y * outRow, packed.data() + y * packedRow, packedRow);
  return 1;
}

}  // namespace

// Uses the same turn as code -3 in TransformLayerBitmap; the result is height pixels wide and
// width rows tall.
int RotateBitmap1Clockwise(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination) {
  return TurnInto(width, height, source, destination, zvstream::transposeBitmap1Mirrored);
}

// The counterpart for code -2, with the same buffer rules.
int RotateBitmap1Anticlockwise(int32_t width, int32_t height, const uint8_t* source, uint8_t* destination) {
  return TurnInto(width, height, source, destination, zvstream::transposeBitmap1);
}

}  // namespace zv::analyser
