// BMP images: headers of 12 and of 40 or more bytes, 1, 4, 8, 16, 24 and 32
// bits a pixel, bit fields for 16 and 32 bits, the private "ZVBM" layout.
#include <cstring>

#include "ui/jpeg/imgformats.h"
#include "ui/jpeg/rowwriter.h"

namespace zvimg {

// Decodes BMP images in three steps. BmpOpen turns the headers into decoder state: layout, channel
// masks, palette, line stride and the absolute position of the pixels. BmpReadBlock relies on that
// state to seek to each stored run by itself and passes it to WriteRow, upright or turned. It also
// serves TIFF images, which differ only in how a pixel is found. BmpClose gives back the palette.
// The "BM" signature must already have been read when BmpOpen starts, as all offsets count from
// two bytes before the current position.
void BmpOpen(ImageDecoder& d) {
  ByteReader& r = d.rd;
  const int64_t start = r.Tell() - 2;  // the "BM" signature
  r.Skip(8);
  d.dataOffset = r.U32(false);
  const uint32_t headerSize = r.U32(false);
  int32_t layout = 0;
  int64_t width, height;
  int32_t bits;
  if (headerSize == 12) {
    width = r.U16(false);
    height = r.U16(false);
    r.Skip(2);
    bits = int32_t(r.U16(false));
    switch (bits) {
      case 1: layout = kLayoutPal1; break;
      case 4: layout = kLayoutPal4; break;
      case 8: layout = kLayoutPal8; break;
      case 24: layout = kLayoutBgr24; break;
      default: ImgFail(IMG_E_UNSUPPORTED);
    }
    d.palEntry = 3;
  } else if (headerSize < 40) {
    ImgFail(IMG_E_UNSUPPORTED);
  } else {
    // Read as signed, since a negative height marks lines stored from the top down; the 64-bit
    // variable lets even the smallest value be negated.
    width = int32_t(r.U32(false));
    height = int32_t(r.U32(false));
    r.Skip(2);
    bits = int32_t(r.U16(false));
    switch (bits) {
      case 1: layout = kLayoutPal1; break;
      case 4: layout = kLayoutPal4; break;
      case 8: layout = kLayoutPal8; break;
      case 16:
        layout = kLayoutMask16;
        // These 5-5-5 masks hold for compression 0; compression 3 replaces them below with the
        // file's own.
        SetChannelMask(d, 0, 0x7C00);
        SetChannelMask(d, 1, 0x03E0);
        SetChannelMask(d, 2, 0x001F);
        break;
      case 24: layout = kLayoutBgr24; break;
      case 32:
        layout = kLayoutMask32;
        SetChannelMask(d, 0, 0xFF0000);
        SetChannelMask(d, 1, 0x00FF00);
        SetChannelMask(d, 2, 0x0000FF);
        break;
      default: ImgFail(IMG_E_UNSUPPORTED);
    }
    const uint32_t compression = r.U32(false);
    if (bits == 16 || bits == 32) {
      if (compression == 3) {
        // Moves from offset 34 to 54, where the three masks follow the first 40 header bytes.
        r.Skip(20);
        for (int c = 0; c < 3; ++c) SetChannelMask(d, c, r.U32(false));
      } else if (compression != 0) {
        ImgFail(IMG_E_UNSUPPORTED);
      }
    } else if (compression != 0) {
      ImgFail(IMG_E_UNSUPPORTED);
    } else if (bits < 24) {
      // The palette follows the whole header (at 54 for the 40-byte header).
      r.Skip(20);
      r.Skip(int64_t(headerSize) - 40);
    }
    d.palEntry = 4;
  }
  if (bits < 16) {
    if (d.lib->pool.HolderAlloc(&d.palette, 256 * 4)) ImgFail(IMG_E_TABLES);
    std::memset(d.palette.ptr, 0, 256 * 4);
    // Reads 256 entries whatever the depth, 3 or 4 bytes each. Running on into the pixels of a
    // shorter palette does not matter, because BmpReadBlock seeks before each run.
    r.Read(d.palette.ptr, 256 * d.palEntry);
  }
  d.topDown = height <= 0;
  if (height < 0) height = -height;
  d.bmpBits = bits;
  d.pixelKind = 1;
  d.samples = 3;
  // The private 32-bit layout: "ZVBM" at 54 with the data at 58.
  if (d.dataOffset == 58) {
    const int64_t here = r.Tell();
    if (start + 58 <= r.source()->end) {
      r.Seek(start + 54, false);
      uint8_t tag[4];
      r.Read(tag, 4);
      if (std::memcmp(tag, "ZVBM", 4) == 0) {
        layout = kLayoutXrgb32;
        d.pixelKind = 6;
        d.bmpBits = 32;
      }
      if (here < r.source()->end) r.Seek(here, false);
    }
  }
  // Geometry: refused before any line is read.
  if (width <= 0 || width > INT32_MAX / 4) ImgFail(IMG_E_UNSUPPORTED);
  // Lines are padded to 4 bytes: 10 pixels of 24 bits take 30 bytes and a stride of 32.
  const int64_t lineBytes = (width * d.bmpBits + 7) / 8;
  d.bmpStride = (lineBytes + 3) / 4 * 4;
  const int64_t dataStart = start + int64_t(d.dataOffset);
  // With the width limited above, the 64-bit product cannot overflow. A height of 0 passes.
  if (height > 0 && dataStart + d.bmpStride * height > r.source()->end) ImgFail(IMG_E_DATA_END);
  // From here on dataOffset is an absolute position, as BmpReadBlock expects.
  d.dataOffset = dataStart;
  d.width = int32_t(width);
  d.height = int32_t(height);
  // Replaces bits 8 to 11 with the layout and keeps the other flags.
  d.flags = uint16_t((d.flags & 0xF0FF) | layout);
}

void BmpReadBlock(ImageDecoder& d, int32_t first, int32_t count) {
  const int32_t layout = d.Layout();
  const int32_t px = OutputPixelBytes(layout);
  const ptrdiff_t lineStride = ptrdiff_t(d.outWidth) * px;
  const int32_t rx = d.params.x, ry = d.params.y, rw = d.params.width, rh = d.params.height;
  uint8_t* buf = d.rowBuf.ptr;
  // Places `n` pixels of stored line `y` starting at stored column `x`.
  auto run = [&](int32_t y, int32_t x, int32_t n, int dir, uint8_t* out) {
    // Drops bits left over from the previous run, which ended at another place in the file.
    d.bitsLeft = 0;
    if (d.type == kFmtTiff) {
      TiffSeekPixel(d, y, x);
      WriteRow(d, layout, dir, out, lineStride, n);
      return;
    }
    const int64_t fileLine = d.topDown ? y : d.height - 1 - y;
    const int64_t bitPos = int64_t(x) * d.bmpBits;
    d.rd.Seek(d.dataOffset + fileLine * d.bmpStride + bitPos / 8, false);
    // A run may start inside a byte: at 1 bit a pixel, column 5 leaves 3 bits of the first byte to
    // use.
    if (bitPos % 8) {
      d.curByte = d.rd.GetByte();
      d.bitsLeft = 8 - int32_t(bitPos % 8);
    }
    WriteRow(d, layout, dir, out, lineStride, n);
  };
  switch (d.turnState) {
    case 2:
      for (int32_t j = 0; j < count; ++j)
        run(ry + rh - 1 - (first + j), rx, rw, 1, buf + j * lineStride + (d.outWidth - 1) * px);
      break;
    case 1:
      for (int32_t y = 0; y < rh; ++y)
        run(ry + y, rx + rw - first - count, count, 2, buf + (count - 1) * lineStride + ptrdiff_t(y) * px);
      break;
    case 3:
      // The opposite quarter turn: the top stored line becomes the rightmost column, and reading
      // starts at the block's first output line.
      for (int32_t y = 0; y < rh; ++y) run(ry + y, rx + first, count, 3, buf + ptrdiff_t(rh - 1 - y) * px);
      break;
    default:
      for (int32_t j = 0; j < count; ++j) run(ry + first + j, rx, rw, 0, buf + j * lineStride);
      break;
  }
}

// The palette is the only memory BmpOpen takes from the pool, and only below 16 bits a pixel.
void BmpClose(ImageDecoder& d) { d.lib->pool.HolderFree(&d.palette); }

}  // namespace zvimg
