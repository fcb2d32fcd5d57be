/*
 * Turns, stretches and repacks in-memory bitmaps, and applies those steps to the glyphs, image
 * parts and brush patterns of a display list. The record functions take a run of bytes from the
 * source, check its counts, build a RasterBitmap, pass it through the stretch or a turn, and write
 * the result to the destination. All checks and pixel work come before the first byte is written,
 * so a refused record leaves no partial output, and a call without `write` fails in the same cases
 * as one with it. The bitmap functions build their result in a local and move it to `out` at the
 * end, so a failed call leaves `out` as it was.
 */
#include "arrange/engine/bitmap_turns.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/base/endian.h"
#include "platform/gdi/dibits.h"
#include "render/spoolstream/image_decode.h"
#include "render/spoolstream/reader.h"

namespace zv::arr {

namespace ss = zv::spoolstream;

// The sum is done in 64 bits and brought down to 32 only after the range test. One-bit width 33
// gives (33 + 7) / 8 = 5 bytes, padded to 8. Width 0 gives 0 as well, so a caller must look at the
// width to tell an empty row from one that is too large.
uint32_t PaddedRowBytes(int64_t width, int bitsPerPixel) {
  if (width < 0) return 0;
  const uint64_t bytes = (static_cast<uint64_t>(width) * static_cast<uint64_t>(bitsPerPixel) + 7) / 8;
  const uint64_t padded = (bytes + 3) & ~uint64_t{3};
  return padded > 0xFFFFFFF0u ? 0 : static_cast<uint32_t>(padded);
}

// The fraction is dropped toward zero: 90.7 counts as 90 and -0.5 as 0, while 270 and -270 give 1.
// Infinities, NaN and huge values are turned away first, because converting a double that does not
// fit a long is undefined.
int QuarterTurnOf(double angle) {
  if (!std::isfinite(angle) || angle > 1e9 || angle < -1e9) return 1;
  const long a = static_cast<long>(std::trunc(angle));
  if (a == 0 || a == 90 || a == -90 || a == 180) return static_cast<int>(a);
  if (a == -180) return 180;
  return 1;
}

// A width or height of 0 succeeds with no bits. The fields of `out` are set only once every test
// has passed. The zero fill matters: MovePixels only ORs set pixels in, and the turns do not write
// the row padding.
bool MakeBitmap(int32_t width, int32_t height, int bitsPerPixel, RasterBitmap* out) {
  if (width < 0 || height < 0) return false;
  const uint32_t rb = PaddedRowBytes(width, bitsPerPixel);
  // Row bytes of 0 for a positive width is PaddedRowBytes' sign for too large.
  if (width > 0 && rb == 0) return false;
  const uint64_t bytes = uint64_t{rb} * static_cast<uint64_t>(height);
  if (bytes > kMaxTurnedBytes) return false;
  out->width = width;
  out->height = height;
  out->rowBytes = rb;
  out->bitsPerPixel = bitsPerPixel;
  out->bits.assign(static_cast<size_t>(bytes), 0);
  return true;
}

namespace {

// Tells whether the buffer covers height full rows and each row covers the width. Row bytes may
// exceed what the width needs and need not be a multiple of 4. Negative sizes go first because the
// casts to unsigned would turn them into huge values.
bool Holds(const RasterBitmap& b) {
  if (b.width < 0 || b.height < 0) return false;
  const uint64_t row = (static_cast<uint64_t>(b.width) * static_cast<uint64_t>(b.bitsPerPixel) + 7) / 8;
  if (b.rowBytes < row) return false;
  return uint64_t{b.rowBytes} * static_cast<uint64_t>(b.height) <= b.bits.size();
}

// Moves every set source pixel (r, c) of a 1- or 4-bit bitmap to map(r, c)
// in `out` (already made, all 0).
template <typename Map>
void MovePixels(const RasterBitmap& s, RasterBitmap* out, Map map) {
  if (s.width <= 0 || s.height <= 0) return;
  const int bpp = s.bitsPerPixel;
  const uint8_t* sb = s.bits.data();
  uint8_t* db = out->bits.data();
  // The leftmost pixel is the top bit of its byte. Destination column 10 is byte 10 >> 3 = 1 with
  // mask 0x80 >> 2 = 0x20. Clear pixels are skipped, as the destination already holds 0 there.
  if (bpp == 1) {
    for (int32_t r = 0; r < s.height; ++r) {
      const uint8_t* row = sb + size_t{s.rowBytes} * r;
      for (int32_t c = 0; c < s.width; ++c) {
        if (!((row[c >> 3] >> (7 - (c & 7))) & 1)) continue;
        auto [dr, dc] = map(r, c);
        db[size_t{out->rowBytes} * dr + (dc >> 3)] |= static_cast<uint8_t>(0x80 >> (dc & 7));
      }
    }
  } else {
    for (int32_t r = 0; r < s.height; ++r) {
      const uint8_t* row = sb + size_t{s.rowBytes} * r;
      for (int32_t c = 0; c < s.width; ++c) {
        // An even column sits in the high nibble and an odd one in the low nibble, in the source
        // and the destination alike.
        const uint8_t v = (c & 1) ? row[c >> 1] & 0x0F : row[c >> 1] >> 4;
        if (!v) continue;
        auto [dr, dc] = map(r, c);
        db[size_t{out->rowBytes} * dr + (dc >> 1)] |= static_cast<uint8_t>((dc & 1) ? v : v << 4);
      }
    }
  }
}

// Quarter turns of whole-byte pixels, in bands of kRows destination rows
// (about one cache line of every source row) swept in tiles of kCols
// destination columns (source rows): each source line is read about once,
// the band's destination rows stay in the cache while the sweep fills them,
// and each pixel is one load and one store through pointers that step by a
// pixel and by a source row.
//   +90: destination (r, c) is source (h - 1 - c, r);
//   -90: destination (r, c) is source (c, w - 1 - r).
template <size_t PX>
void TurnWhole(const RasterBitmap& s, RasterBitmap* d, bool plus90) {
  constexpr int32_t kRows = PX == 1 ? 64 : PX == 2 ? 32 : 16, kCols = 128;
  const uint8_t* sb = s.bits.data();
  uint8_t* db = d->bits.data();
  const ptrdiff_t srb = static_cast<ptrdiff_t>(s.rowBytes), drb = static_cast<ptrdiff_t>(d->rowBytes);
  // Moving one destination column to the right reads one source row up for +90 and one row down
  // for -90. The strides are signed so that the step can be negative.
  const ptrdiff_t step = plus90 ? -srb : srb;
  const int32_t dw = s.height, dh = s.width;
  for (int32_t r0 = 0; r0 < dh; r0 += kRows) {
    const int32_t r1 = std::min(dh, r0 + kRows);
    for (int32_t c0 = 0; c0 < dw; c0 += kCols) {
      // The last tile holds only the columns that are left: a destination 300 wide is swept in
      // tiles of 128, 128 and 44.
      const int32_t n = std::min(dw - c0, kCols);
      for (int32_t r = r0; r < r1; ++r) {
        uint8_t* dp = db + drb * r + static_cast<ptrdiff_t>(PX) * c0;
        // The source pixel of the tile's first column. In a source 3 wide and 2 high turned by
        // +90, destination (0, 0) starts at source row 2 - 1 - 0 = 1, column 0, and the next
        // column reads row 0.
        const uint8_t* sp = plus90 ? sb + srb * (s.height - 1 - c0) + static_cast<ptrdiff_t>(PX) * r
                                   : sb + srb * c0 + static_cast<ptrdiff_t>(PX) * (s.width - 1 - r);
        // A copy of constant size needs no alignment, which 3-byte pixels would not have, and
        // keeps the bytes of a pixel in their order.
        for (int32_t c = 0; c < n; ++c, dp += PX, sp += step) std::memcpy(dp, sp, PX);
      }
    }
  }
}

// Bytes with their bits, or their two nibbles, in the other order.
struct Reversed {
  // For example, 0xB0 becomes 0x0D in `bits` and 0x0B in `nibbles`.
  uint8_t bits[256];
  uint8_t nibbles[256];
  constexpr Reversed() : bits(), nibbles() {
    for (int v = 0; v < 256; ++v) {
      int r = 0;
      for (int i = 0; i < 8; ++i) r |= ((v >> i) & 1) << (7 - i);
      bits[v] = static_cast<uint8_t>(r);
      nibbles[v] = static_cast<uint8_t>((v << 4 | v >> 4) & 0xFF);
    }
  }
};
// Built at compile time, so the tables are ready before any code runs.
constexpr Reversed kReversed;

// The half turn: row r becomes row h - 1 - r, with its pixels in the other
// order. Packed rows of 1 and 4 bits are reversed a byte at a time and then
// shifted by the pixels of the last byte that lie past the width, so those
// padding bits (whatever the source holds there) never reach the result.
void HalfTurn(const RasterBitmap& s, RasterBitmap* d) {
  // Width and height must be above 0, which RotateBitmap180 sees to: with `used` at 0 the index
  // used - 1 would wrap.
  const int bpp = s.bitsPerPixel;
  const int32_t w = s.width, h = s.height;
  // Counts only the bytes that carry pixels. Bytes of the row beyond them are not copied and stay
  // 0 in the result.
  const size_t used = (static_cast<size_t>(w) * static_cast<size_t>(bpp) + 7) / 8;
  for (int32_t r = 0; r < h; ++r) {
    const uint8_t* row = s.bits.data() + size_t{s.rowBytes} * r;
    uint8_t* out = d->bits.data() + size_t{d->rowBytes} * (h - 1 - r);
    if (bpp == 1 || bpp == 4) {
      const uint8_t* table = bpp == 1 ? kReversed.bits : kReversed.nibbles;
      // The number of unused low bits in the last byte. A one-bit width of 10 uses 2 bytes and
      // leaves 16 - 10 = 6; an odd 4-bit width leaves 4.
      const unsigned pad = static_cast<unsigned>(used * 8 - static_cast<size_t>(w) * static_cast<size_t>(bpp));
      if (pad == 0) {
        for (size_t k = 0; k < used; ++k) out[k] = table[row[used - 1 - k]];
      } else {
        // With width 10 the reversed last byte holds pixels 9 and 8 in its two low bits. Shifting
        // it left by 6 brings them to the top, and the reversed byte before it, shifted right by
        // 2, fills in pixels 7 to 2. The final byte then gets pixels 1 and 0 on top and zeros
        // below.
        unsigned prev = table[row[used - 1]];
        for (size_t k = 0; k + 1 < used; ++k) {
          const unsigned next = table[row[used - 2 - k]];
          out[k] = static_cast<uint8_t>((prev << pad | next >> (8 - pad)) & 0xFF);
          prev = next;
        }
        out[used - 1] = static_cast<uint8_t>((prev << pad) & 0xFF);
      }
      continue;
    }
    const size_t px = static_cast<size_t>(bpp) / 8;
    // Only the order of the pixels changes, not that of the bytes within one, so a plain byte
    // reversal serves one-byte pixels alone. The default case is 4 bytes, since the caller has
    // already checked the depth.
    switch (px) {
      case 1: std::reverse_copy(row, row + w, out); break;
      case 2:
        for (int32_t c = 0; c < w; ++c) std::memcpy(out + 2 * c, row + 2 * (w - 1 - c), 2);
        break;
      case 3:
        for (int32_t c = 0; c < w; ++c) std::memcpy(out + 3 * c, row + 3 * (w - 1 - c), 3);
        break;
      default:
        for (int32_t c = 0; c < w; ++c) std::memcpy(out + 4 * c, row + 4 * (w - 1 - c), 4);
        break;
    }
  }
}

// A quarter turn into `d` (already made at the turned size).
void QuarterTurn(const RasterBitmap& s, RasterBitmap* d, bool plus90) {
  if (s.width <= 0 || s.height <= 0) return;
  // Whole-byte depths use the tiled copy; depths 1 and 4 fall through to the pixel mover below.
  switch (s.bitsPerPixel) {
    case 8: TurnWhole<1>(s, d, plus90); return;
    case 16: TurnWhole<2>(s, d, plus90); return;
    case 24: TurnWhole<3>(s, d, plus90); return;
    case 32: TurnWhole<4>(s, d, plus90); return;
    default: break;
  }
  // These maps go from source to destination, the inverse of the formulas at TurnWhole. With h =
  // 2, source (0, 0) lands at (0, 1) for +90.
  const int32_t h = s.height, w = s.width;
  if (plus90)
    MovePixels(s, d, [h](int32_t r, int32_t c) { return std::pair<int32_t, int32_t>(c, h - 1 - r); });
  else
    MovePixels(s, d, [w](int32_t r, int32_t c) { return std::pair<int32_t, int32_t>(w - 1 - c, r); });
}

// The code behind this test relies on it: MovePixels treats every depth but 1 as 4 bits, and
// HalfTurn takes an unlisted pixel size as 4 bytes.
bool ValidDepth(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 16 || bpp == 24 || bpp == 32; }

}  // namespace

// Width and height change places in the new bitmap. As the result replaces `out` only after the
// source has been read, `out` may be the source itself.
bool RotateBitmap90(const RasterBitmap& s, RasterBitmap* out) {
  RasterBitmap d;
  // The depth is tested first because Holds casts it to unsigned.
  if (!ValidDepth(s.bitsPerPixel) || !Holds(s) || !MakeBitmap(s.height, s.width, s.bitsPerPixel, &d)) return false;
  QuarterTurn(s, &d, true);
  *out = std::move(d);
  return true;
}

bool RotateBitmapMinus90(const RasterBitmap& s, RasterBitmap* out) {
  RasterBitmap d;
  if (!ValidDepth(s.bitsPerPixel) || !Holds(s) || !MakeBitmap(s.height, s.width, s.bitsPerPixel, &d)) return false;
  QuarterTurn(s, &d, false);
  *out = std::move(d);
  return true;
}

// Does not use MakeBitmap, because the result keeps the source's row bytes, which may differ from
// the padded length MakeBitmap would choose. The size limit is therefore applied here.
bool RotateBitmap180(const RasterBitmap& s, RasterBitmap* out) {
  if (!ValidDepth(s.bitsPerPixel) || !Holds(s)) return false;
  const uint64_t bytes = uint64_t{s.rowBytes} * static_cast<uint64_t>(s.height);
  if (bytes > kMaxTurnedBytes) return false;
  RasterBitmap d;
  d.width = s.width;
  d.height = s.height;
  d.rowBytes = s.rowBytes;
  d.bitsPerPixel = s.bitsPerPixel;
  d.bits.assign(static_cast<size_t>(bytes), 0);
  if (s.width > 0 && s.height > 0) HalfTurn(s, &d);
  *out = std::move(d);
  return true;
}

// A turn of 0 copies without a depth or size limit test. The value 1 that QuarterTurnOf gives for
// other angles is refused, so callers that want such a bitmap kept must sort it out beforehand.
bool RotateBitmap(const RasterBitmap& src, int turn, RasterBitmap* out) {
  switch (turn) {
    case 0:
      if (!Holds(src)) return false;
      *out = src;
      return true;
    case 90:
      return RotateBitmap90(src, out);
    case -90:
      return RotateBitmapMinus90(src, out);
    case 180:
      return RotateBitmap180(src, out);
    default:
      return false;
  }
}

// Width 10 takes 2 packed bytes and 4 padded ones, the last two set to 0. Spare bits in the last
// packed byte are copied as they stand. The buffers must not overlap.
void UnpackBitmapRows(int32_t width, int32_t height, const uint8_t* packed, uint8_t* padded) {
  if (width <= 0 || height <= 0) return;
  const size_t from = (static_cast<size_t>(width) + 7) / 8;
  const size_t to = PaddedRowBytes(width, 1);
  for (int32_t r = 0; r < height; ++r) {
    std::memcpy(padded + to * r, packed + from * r, from);
    std::memset(padded + to * r + from, 0, to - from);
  }
}

// The reverse of UnpackBitmapRows: the padding bytes are dropped, and the spare bits of the last
// byte go along unmasked. The buffers must not overlap.
void PackBitmapRows(int32_t width, int32_t height, const uint8_t* padded, uint8_t* packed) {
  if (width <= 0 || height <= 0) return;
  const size_t to = (static_cast<size_t>(width) + 7) / 8;
  const size_t from = PaddedRowBytes(width, 1);
  for (int32_t r = 0; r < height; ++r) std::memcpy(packed + to * r, padded + from * r, to);
}

namespace {

// The platform objects of one stretch, released when it ends.
struct StretchObjects {
  // Each handle stays null until it is created, so an early return releases only what exists by
  // then.
  HDC dc = nullptr;
  HBITMAP section = nullptr;
  HGDIOBJ old = nullptr;
  // The order matters: GDI does not delete a bitmap that is still selected into a DC, so the old
  // object goes back first.
  ~StretchObjects() {
    if (dc && old) SelectObject(dc, old);
    if (dc) DeleteDC(dc);
    if (section) DeleteObject(section);
  }
};

// The information block of a one-bit bitmap: 40-byte head and the two
// colours, index 0 white and index 1 black. The rows are top-down, row 0 on
// top as in the arranger's bitmaps.
struct OneBitInfo {
  // The colours must follow the header directly and the header must come first, because get()
  // hands the whole object to GDI as a BITMAPINFO. A member added before or between them, or a
  // virtual function, would break that.
  BITMAPINFOHEADER head{};
  RGBQUAD colours[2]{};
  OneBitInfo(int32_t width, int32_t height) {
    head.biSize = sizeof head;
    head.biWidth = width;
    // GDI reads a negative height as rows stored from the top down.
    head.biHeight = -height;
    head.biPlanes = 1;
    head.biBitCount = 1;
    head.biCompression = BI_RGB;
    colours[0] = RGBQUAD{255, 255, 255, 0};
    colours[1] = RGBQUAD{0, 0, 0, 0};
  }
  const BITMAPINFO* get() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

}  // namespace

bool StretchBitmap(const RasterBitmap& s, int32_t width, int32_t height, RasterBitmap* out) {
  if (s.bitsPerPixel != 1 || !Holds(s)) return false;
  RasterBitmap d;
  // Made before any platform call, so an oversized target fails early. When either bitmap has a
  // zero side the drawing is skipped and this all-zero (white) bitmap is the result.
  if (!MakeBitmap(width, height, 1, &d)) return false;
  if (width > 0 && height > 0 && s.width > 0 && s.height > 0) {
    // A DIB section of the target size on a memory DC; the source drawn
    // into it at the target size in the DC's default stretch mode (a
    // reduction keeps black, an enlargement replicates), then its rows
    // copied out.
    const int32_t sw = width, sh = height;
    if (uint64_t(sw) * uint64_t(sh) > kMaxSurfacePixels) return false;
    StretchObjects o;
    o.dc = CreateCompatibleDC(nullptr);
    if (!o.dc) return false;
    // Both blocks carry the same two colours, so a source index comes out as the same index in the
    // section.
    const OneBitInfo sectionInfo(sw, sh), sourceInfo(s.width, s.height);
    void* bits = nullptr;
    o.section = CreateDIBSection(o.dc, sectionInfo.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!o.section || !bits) return false;
    o.old = SelectObject(o.dc, o.section);
    if (!o.old) return false;
    // The information block has no field for the row length; GDI steps through the source by the
    // width rounded up to 4 bytes. The source rows must therefore be laid out as MakeBitmap does
    // it.
    if (StretchDIBits(o.dc, 0, 0, width, height, 0, 0, s.width, s.height, s.bits.data(), sourceInfo.get(),
                      DIB_RGB_COLORS, SRCCOPY) == 0)
      return false;
    const auto* rows = static_cast<const uint8_t*>(bits);
    const size_t stride = PaddedRowBytes(sw, 1), copy = (static_cast<size_t>(width) + 7) / 8;
    // Keeps only the pixels of the last byte that lie within the width: for width 10, 0xFF00 >> 2
    // is 0x3FC0, whose low byte 0xC0 keeps two pixels.
    const uint8_t last = (width & 7) ? static_cast<uint8_t>(0xFF00 >> (width & 7)) : uint8_t{0xFF};
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* to = d.bits.data() + size_t{d.rowBytes} * y;
      std::memcpy(to, rows + stride * y, copy);
      to[copy - 1] &= last;
    }
  }
  *out = std::move(d);
  return true;
}

// The span must hold the 24 bytes read here; LoadAndTurn tests the length before it calls. Width
// and height are signed, so a negative height comes through as such.
ImageHeader ReadImageHeader(std::span<const uint8_t> b) {
  ImageHeader h;
  h.type = le::get16(b.data(), 0);
  h.compression = le::get16(b.data(), 2);
  h.width = static_cast<int32_t>(le::get32(b.data(), 4));
  h.height = static_cast<int32_t>(le::get32(b.data(), 8));
  h.rowBytes = le::get32(b.data(), 12);
  h.paletteBytes = le::get32(b.data(), 16);
  h.pixelBytes = le::get32(b.data(), 20);
  return h;
}

// The same little-endian layout as ReadImageHeader. The buffer must have room for 24 bytes.
void WriteImageHeader(const ImageHeader& h, uint8_t* b) {
  le::put16(b, 0, h.type);
  le::put16(b, 2, h.compression);
  le::put32(b, 4, static_cast<uint32_t>(h.width));
  le::put32(b, 8, static_cast<uint32_t>(h.height));
  le::put32(b, 12, h.rowBytes);
  le::put32(b, 16, h.paletteBytes);
  le::put32(b, 20, h.pixelBytes);
}

// Two types share 8 bits and two share 24, so the depth alone does not give the type back.
int ImageTypeBits(uint16_t type) {
  static constexpr int kBits[8] = {1, 4, 8, 8, 16, 24, 24, 32};
  return type < 8 ? kBits[type] : 0;
}

// Works in a fixed order: unpack, scale, turn, then cut or pad to the new size.
bool TransformGlyphBitmap(SpoolRecordFile& src, SpoolRecordFile& dst, bool write, int32_t w, int32_t h, uint32_t n,
                          int32_t newW, int32_t newH, uint32_t newN, double angle, double g) {
  auto packed = src.Take(n);
  if (packed.size() != n || w < 0 || h < 0 || newW < 0 || newH < 0) return false;
  const uint64_t packedRow = (static_cast<uint64_t>(w) + 7) / 8;
  // A glyph without width needs no bytes whatever its height, and becomes a 0 x 0 bitmap below.
  // More bytes than the rows need are accepted.
  if (w > 0 && packedRow * static_cast<uint64_t>(h) > n) return false;
  // Makes sure the rows written below stay inside the newN bytes of the output.
  if (static_cast<uint64_t>(newH) * ((static_cast<uint64_t>(newW) + 7) / 8) > newN) return false;
  RasterBitmap glyph;
  if (!MakeBitmap(w > 0 ? w : 0, w > 0 ? h : 0, 1, &glyph)) return false;
  UnpackBitmapRows(glyph.width, glyph.height, packed.data(), glyph.bits.data());
  // Scaled size; the stretch reduces into the top-left corner or enlarges.
  const double sw = std::trunc(w * g), sh = std::trunc(h * g);
  // Written as a negated condition so that NaN fails too. The bounds must hold before the casts to
  // 32 bits. A width of 10 scaled by 1.25 gives 12.
  if (!(sw >= 0 && sh >= 0 && sw <= 0x7FFFFFFF && sh <= 0x7FFFFFFF)) return false;
  RasterBitmap scaled;
  if (sw == glyph.width && sh == glyph.height) {
    scaled = std::move(glyph);
  } else if (!StretchBitmap(glyph, static_cast<int32_t>(sw), static_cast<int32_t>(sh), &scaled)) {
    return false;
  }
  // A turn of 0 and any odd angle both leave the scaled glyph as it is.
  const int turn = QuarterTurnOf(angle);
  RasterBitmap turned;
  if (turn == 90 || turn == -90 || turn == 180) {
    if (!RotateBitmap(scaled, turn, &turned)) return false;
  } else {
    turned = std::move(scaled);
  }
  // The head's size holds: rows cut or padded to newW x newH.
  if (!write) return true;
  const size_t row = (static_cast<size_t>(newW) + 7) / 8;
  // Starts as zeros, so rows and columns beyond the turned glyph, and bytes past the last row,
  // come out white.
  std::vector<uint8_t> out(newN, 0);
  const int32_t cw = std::min(newW, turned.width), ch = std::min(newH, turned.height);
  if (cw > 0) {
    const size_t copy = (static_cast<size_t>(cw) + 7) / 8;
    for (int32_t r = 0; r < ch; ++r) {
      uint8_t* o = out.data() + row * r;
      std::memcpy(o, turned.bits.data() + size_t{turned.rowBytes} * r, copy);
      // Clears pixels past the copied width, which a cut can leave in the last byte: for cw = 12
      // the mask is 0xF0.
      if (cw & 7) o[copy - 1] &= static_cast<uint8_t>(0xFF00 >> (cw & 7));
    }
  }
  dst.Write(out.data(), out.size());
  return true;
}

namespace {

// A part read and turned: its header, palette and pixels as written.
struct TurnedPart {
  // Counts and sizes here describe the pixels to be written, as LoadAndTurn updates them after a
  // turn.
  ImageHeader head;
  // A view, either of the source's bytes or of paletteOwned. The source bytes must stay valid
  // until the part is written, and a copy of a decoded part would still point into the first one's
  // vector.
  std::span<const uint8_t> palette;
  std::vector<uint8_t> paletteOwned;  // of a decoded part
  std::span<const uint8_t> pixels;    // unturned pixels written as they stand
  RasterBitmap turned;
  bool useTurned = false;
};

// Tells whether the pixels must go through the decoder before a turn. Type kImage8Grey does
// whatever its compression; 16- and 32-bit types with compression 3 count as plain rows.
bool Coded(const ImageHeader& h) {
  const bool masks = (h.type == ss::kImage16Bit || h.type == ss::kImage32Bit) && h.compression == 3;
  return h.type == ss::kImage8Grey || (h.compression != 0 && !masks);
}

// Reads the part's header, palette and pixels (n bytes at the source) and
// turns the pixels by `turn` (0 or 1: kept as they are).
bool LoadAndTurn(SpoolRecordFile& src, uint32_t n, int turn, TurnedPart* p) {
  auto part = src.Take(n);
  if (part.size() != n || n < ss::kImageHeaderSize) return false;
  p->head = ReadImageHeader(part);
  ImageHeader& h = p->head;
  // Added in 64 bits, since two large 32-bit counts could wrap and pass the test. Bytes left over
  // after the pixels are accepted and not carried along.
  const uint64_t need = uint64_t{ss::kImageHeaderSize} + h.paletteBytes + h.pixelBytes;
  if (need > n) return false;
  p->palette = part.subspan(ss::kImageHeaderSize, h.paletteBytes);
  p->pixels = part.subspan(ss::kImageHeaderSize + h.paletteBytes, h.pixelBytes);
  const int bits = ImageTypeBits(h.type);
  if (!bits) return false;
  // Without a turn the header and pixels stay as read, so a coded part remains coded.
  if (turn != 90 && turn != -90 && turn != 180) return true;
  RasterBitmap source;
  if (Coded(h)) {
    ss::ImagePart ip;
    ip.partLength = n;
    ip.format = h.type;
    ip.compression = h.compression;
    ip.width = h.width;
    ip.height = h.height;
    ip.stride = static_cast<int32_t>(h.rowBytes);
    ip.paletteBytes = h.paletteBytes;
    ip.dataBytes = h.pixelBytes;
    ip.palette = p->palette;
    ip.data = p->pixels;
    ss::DecodedImage img;
    std::string why;
    if (!ss::DecodeImagePart(ip, &img, &why)) return false;
    source.width = img.width;
    source.height = img.height;
    source.rowBytes = static_cast<uint32_t>(img.stride);
    source.bitsPerPixel = img.bitsPerPixel;
    source.bits = std::move(img.rows);
    // The header must now describe the decoded rows, so the type follows their depth. At 24 bits
    // the earlier type decides between the two byte orders.
    switch (img.bitsPerPixel) {
      case 1: h.type = ss::kImage1Bit; break;
      case 4: h.type = ss::kImage4Bit; break;
      case 8: h.type = img.grey ? ss::kImage8Grey : ss::kImage8Bit; break;
      case 16: h.type = ss::kImage16Bit; break;
      case 24: h.type = h.type == ss::kImage24Rgb ? ss::kImage24Rgb : ss::kImage24Bgr; break;
      default: h.type = ss::kImage32Bit; break;
    }
    h.compression = 0;
    // Each colour becomes four bytes, lowest first, the last one 0: 0x112233 is stored as 33 22 11
    // 00. Grey and deeper images end up with an empty palette.
    if (img.bitsPerPixel <= 8 && !img.grey) {
      for (uint32_t c : img.palette) {
        const uint8_t e[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16), 0};
        p->paletteOwned.insert(p->paletteOwned.end(), e, e + 4);
      }
    }
    p->palette = p->paletteOwned;
    h.paletteBytes = static_cast<uint32_t>(p->paletteOwned.size());
  } else {
    // The rows must hold the width, and the pixel bytes the rows.
    const int64_t rows = std::abs(static_cast<int64_t>(h.height));
    // The absolute height was taken in 64 bits, so the lowest 32-bit value becomes 2147483648 and
    // is refused here instead of overflowing.
    if (h.width < 0 || rows > 0x7FFFFFFF) return false;
    if (uint64_t{h.rowBytes} < (static_cast<uint64_t>(h.width) * bits + 7) / 8) return false;
    if (uint64_t{h.rowBytes} * static_cast<uint64_t>(rows) > h.pixelBytes) return false;
    source.width = h.width;
    source.height = static_cast<int32_t>(rows);
    source.rowBytes = h.rowBytes;
    source.bitsPerPixel = bits;
    // Takes just the rows; pixel bytes beyond them are dropped. Compression and palette of a plain
    // part stay as read.
    source.bits.assign(p->pixels.begin(), p->pixels.begin() + static_cast<long>(uint64_t{h.rowBytes} * rows));
  }
  if (!RotateBitmap(source, turn, &p->turned)) return false;
  p->useTurned = true;
  // The sign of the height is carried over: 640 x -480 turned by 90 becomes 480 x -640.
  const int32_t sign = h.height < 0 ? -1 : 1;
  h.width = p->turned.width;
  h.height = sign * p->turned.height;
  h.rowBytes = p->turned.rowBytes;
  h.pixelBytes = static_cast<uint32_t>(p->turned.bits.size());
  return true;
}

// Writes n' (padded to 4), the header, the palette and the pixels.
void WritePart(SpoolRecordFile& dst, const TurnedPart& p) {
  std::span<const uint8_t> pixels = p.useTurned ? std::span<const uint8_t>(p.turned.bits) : p.pixels;
  // The length word counts the header, palette, pixels and padding, but not itself. A body of 45
  // bytes is announced as 48 and followed by three zeros.
  const uint64_t body = uint64_t{ss::kImageHeaderSize} + p.palette.size() + pixels.size();
  const uint64_t padded = (body + 3) & ~uint64_t{3};
  uint8_t word[4];
  le::put32(word, 0, static_cast<uint32_t>(padded));
  dst.Write(word, 4);
  uint8_t head[ss::kImageHeaderSize];
  ImageHeader h = p.head;
  // The counts are taken from the spans written below, so header and data agree.
  h.paletteBytes = static_cast<uint32_t>(p.palette.size());
  h.pixelBytes = static_cast<uint32_t>(pixels.size());
  WriteImageHeader(h, head);
  dst.Write(head, sizeof head);
  dst.Write(p.palette);
  dst.Write(pixels);
  static constexpr uint8_t kZero[4] = {0, 0, 0, 0};
  dst.Write(kZero, static_cast<size_t>(padded - body));
}

}  // namespace

bool RotateImagePart(SpoolRecordFile& src, SpoolRecordFile& dst, uint32_t n, int32_t rect[4], bool wideRect,
                     double angle, bool write, int part) {
  const int turn = QuarterTurnOf(angle);
  // Angle 0 passes and the part is rewritten unturned; only angles that are no quarter or half
  // turn are refused.
  if (turn == 1) return false;
  TurnedPart p;
  if (!LoadAndTurn(src, n, turn, &p)) return false;
  if (!write) return true;
  if (part == 1) {
    // The rectangle's corners turned about 0, each value made absolute.
    int64_t v[4] = {rect[0], rect[1], rect[2], rect[3]};
    // Takes the values as two (x, y) corners. With a turn of 90, (10, 20) becomes (-20, 10) and is
    // written as 20, 10. The 64-bit copies let the lowest 32-bit value be negated, and leave the
    // caller's rectangle unchanged.
    for (int i = 0; i < 4; i += 2) {
      const int64_t x = v[i], y = v[i + 1];
      switch (turn) {
        case 90: v[i] = -y; v[i + 1] = x; break;
        case -90: v[i] = y; v[i + 1] = -x; break;
        case 180: v[i] = -x; v[i + 1] = -y; break;
        default: break;
      }
    }
    uint8_t b[16];
    for (int i = 0; i < 4; ++i) {
      // Limits each value to the largest signed number of its width, so 40000 in the narrow form
      // is written as 32767.
      const int64_t a = std::min<int64_t>(std::abs(v[i]), wideRect ? 0x7FFFFFFF : 0x7FFF);
      if (wideRect) {
        le::put32(b, 4 * i, static_cast<uint32_t>(a));
      } else {
        le::put16(b, 2 * i, static_cast<uint16_t>(a));
      }
    }
    dst.Write(b, wideRect ? 16 : 8);
  }
  WritePart(dst, p);
  return true;
}

// Unlike RotateImagePart, an angle that is no quarter turn is not an error here: LoadAndTurn then
// keeps the pixels and the pattern is written as read.
bool TransformBrushPattern(SpoolRecordFile& src, SpoolRecordFile& dst, bool write, uint32_t n, double angle,
                           double zoom) {
  (void)zoom;  // a pattern keeps its pixel size
  TurnedPart p;
  if (!LoadAndTurn(src, n, QuarterTurnOf(angle), &p)) return false;
  if (write) WritePart(dst, p);
  return true;
}

}  // namespace zv::arr
