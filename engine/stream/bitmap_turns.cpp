/*
 * Turns, mirrors, scales and cuts bitmaps of one bit a pixel. orientBitmap1 classifies a matrix,
 * resamples through scaleBitmap1 when no unit orientation fits, and sends the pixels through one
 * re-ordering into a new OrientedBitmap, which freeOrientedBitmap releases. Quarter turns go
 * through TransposeBlocks, half turns and mirrors through ReverseRowInto, and the diagonal
 * reflections join an in-place row mirror with a transpose. The transposes skip blank blocks, so
 * their destination must be zeroed beforehand. The row routines at the end cut rows, columns and
 * blocks out of image records and keep no state between calls.
 */
#include "engine/stream/bitmap_turns.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/transform.h"

namespace zvstream {

using immd::Heap;
using immd::kBitReverse;
using immd::TransposeBitBlock8;

namespace {

// The parameter is 64-bit so that adding 7 cannot overflow for a 32-bit width; 10 pixels take 17 /
// 8 = 2 bytes.
inline int32_t RowBytes(int64_t w) { return static_cast<int32_t>((w + 7) / 8); }
// Clearing the low three bits after adding 7 rounds up: 10 gives 16, and 16 stays 16.
inline int32_t Round8(int32_t w) { return (w + 7) & ~7; }
// The bits of a row's last byte that hold pixels.
inline uint8_t LastMask(int32_t W) { return static_cast<uint8_t>(0xFF00u >> (W % 8 ? W % 8 : 8)); }

// Byte k of a packed row of W pixels (rb bytes), its spare bits cleared.
inline uint8_t CleanByte(const uint8_t* row, int32_t k, int32_t rb, uint8_t last) {
  // Only the last byte can hold spare bits, so the others pass unmasked; for W = 10 the mask is
  // 0xFF00 >> 2 cut to 8 bits, 0xC0.
  return k == rb - 1 ? static_cast<uint8_t>(row[k] & last) : row[k];
}

// Writes the W pixels of row s reversed into d (rb bytes), spare bits last.
void ReverseRowInto(const uint8_t* s, int32_t rb, int32_t W, uint8_t* d) {
  // Reversing whole bytes leaves the spare bits in front of the row, so each output byte joins two
  // source bytes shifted by pad. With W = 10, pad is 6: d[0] takes pixels 9 and 8 from byte 1,
  // then pixels 7 to 2 from byte 0.
  const int pad = (8 - W % 8) % 8;
  const uint8_t last = LastMask(W);
  for (int32_t k = 0; k < rb; ++k) {
    const uint8_t hi = kBitReverse[CleanByte(s, rb - 1 - k, rb, last)];
    if (!pad) {
      d[k] = hi;
      continue;
    }
    // Past the front of the source row there is no further byte; the 0 taken instead becomes the
    // spare bits at the end of the output.
    const uint8_t lo = rb - 2 - k >= 0 ? kBitReverse[s[rb - 2 - k]] : 0;
    d[k] = static_cast<uint8_t>((hi << pad) | (lo >> (8 - pad)));
  }
}

// The 8 x 8 block method. rowOf(i) gives source row i of a group (or none);
// each group of 8 rows fills one destination byte column, each source byte
// column 8 destination rows. upward: destination byte columns follow the
// source rows from the bottom; down: destination rows follow source columns
// from the right (row = W - 1 - x), skipping rows above 0.
void TransposeBlocks(int32_t W, int32_t H, const uint8_t* src, int64_t stride, uint8_t* dst, int64_t dstStride,
                     bool mirrored) {
  const int32_t rb = RowBytes(W);
  const int32_t groups = RowBytes(H);
  const uint8_t last = LastMask(W);
  for (int32_t g = 0; g < groups; ++g) {
    const uint8_t* rp[8];
    for (int i = 0; i < 8; ++i) {
      // Mirrored groups take the rows from the bottom up, so the last source row lands in the
      // leftmost destination column. With H = 10, group 1 covers rows 1, 0, -1 and on down; rows
      // outside the image become null and count as 0 bits, which clears the spare bits of the last
      // destination byte.
      const int32_t r = mirrored ? H - 1 - (8 * g + i) : 8 * g + i;
      rp[i] = (r >= 0 && r < H) ? src + r * stride : nullptr;
    }
    for (int32_t bc = 0; bc < rb; ++bc) {
      uint64_t x = 0;
      // The group's first row ends up in the highest byte, so after the transpose the highest byte
      // holds the block's leftmost pixel column, with that first row in its top bit.
      for (int i = 0; i < 8; ++i) x = (x << 8) | (rp[i] ? CleanByte(rp[i], bc, rb, last) : 0u);
      // A blank block leaves its destination bytes untouched, which is why the destination has to
      // be zero-filled.
      if (!x) continue;
      x = TransposeBitBlock8(x);
      for (int j = 0; j < 8; ++j) {
        const int64_t col = 8 * static_cast<int64_t>(bc) + j;
        const int64_t row = mirrored ? col : W - 1 - col;
        // Columns from W on are padding. Unmirrored, they fall above the first row and are
        // dropped: for W = 10, column 10 gives row -1. Mirrored, they map to the rows from W up to
        // the next multiple of 8, so the destination must have those rows allocated.
        if (row < 0) continue;
        dst[row * dstStride + g] = static_cast<uint8_t>(x >> (56 - 8 * j));
      }
    }
  }
}

uint8_t* Dup(Heap& h, const uint8_t* src, size_t n) {
  // An empty source still asks for one byte, so a null result means that memory ran out. The copy
  // belongs to the caller.
  auto* p = static_cast<uint8_t*>(h.AllocUninitialized(n ? n : 1));
  if (p && n) std::memcpy(p, src, n);
  return p;
}

}  // namespace

void transposeBitmap1(int32_t W, int32_t H, const uint8_t* src, uint8_t* dst) {
  TransposeBlocks(W, H, src, RowBytes(W), dst, RowBytes(H), false);
}

void transposeBitmap1Mirrored(int32_t W, int32_t H, const uint8_t* src, uint8_t* dst) {
  TransposeBlocks(W, H, src, RowBytes(W), dst, RowBytes(H), true);
}

// Taking the rows from the bottom and reversing each gives a half turn. src and dst must be
// separate buffers, since the first output rows would overwrite source rows still to be read.
void reverseBitmap1(int32_t W, int32_t H, const uint8_t* src, uint8_t* dst) {
  const int32_t rb = RowBytes(W);
  for (int32_t y = 0; y < H; ++y)
    ReverseRowInto(src + static_cast<int64_t>(H - 1 - y) * rb, rb, W, dst + static_cast<int64_t>(y) * rb);
}

// Nothing is allocated here, so the status is IMMD_OK in every case. src and dst must not be the
// same buffer; mirrorBitmap1Rows is the in-place form.
ImmdStatus mirrorBitmap1(int32_t W, int32_t H, const uint8_t* src, uint8_t* dst) {
  const int32_t rb = RowBytes(W);
  for (int32_t y = 0; y < H; ++y)
    ReverseRowInto(src + static_cast<int64_t>(y) * rb, rb, W, dst + static_cast<int64_t>(y) * rb);
  return IMMD_OK;
}

void mirrorBitmap1Rows(int32_t W, int32_t H, uint8_t* bits) {
  // W must be positive, since the last byte of each row is addressed as rb - 1.
  const int32_t rb = RowBytes(W);
  const int pad = (8 - W % 8) % 8;
  const uint8_t last = LastMask(W);
  for (int32_t y = 0; y < H; ++y) {
    uint8_t* r = bits + static_cast<int64_t>(y) * rb;
    r[rb - 1] &= last;
    // Bytes swapped from both ends through the reversal table ...
    for (int32_t i = 0, j = rb - 1; i <= j; ++i, --j) {
      // Both bytes are read before either is written, so the middle byte of an odd count, where i
      // equals j, is reversed once.
      const uint8_t a = kBitReverse[r[i]], b = kBitReverse[r[j]];
      r[i] = b;
      r[j] = a;
    }
    // ... then moved left by the spare bits, which were in front.
    if (pad) {
      // Going from left to right reads r[k + 1] before it is shifted itself; in the other
      // direction its top bits would already be gone.
      for (int32_t k = 0; k < rb; ++k)
        r[k] = static_cast<uint8_t>((r[k] << pad) | (k + 1 < rb ? r[k + 1] >> (8 - pad) : 0));
    }
  }
}

namespace {
// A reflection as a mirror of the rows (on a copy of src) and a transpose.
ImmdStatus MirrorThenTranspose(Heap& h, int32_t W, int32_t H, const uint8_t* src, uint8_t* dst,
                               void (*transpose)(int32_t, int32_t, const uint8_t*, uint8_t*)) {
  const int32_t rb = RowBytes(W);
  // The mirror works in place and src is read-only, so it runs on a copy. When there is no memory
  // for the copy, dst is left untouched.
  uint8_t* work = Dup(h, src, static_cast<size_t>(rb) * static_cast<size_t>(H));
  if (!work) return IMMD_NO_MEMORY;
  mirrorBitmap1Rows(W, H, work);
  transpose(W, H, work, dst);
  h.Free(work);
  return IMMD_OK;
}
}  // namespace

// The mirror sends (x, y) to (W - 1 - x, y); the transpose then puts that in row W - 1 - (W - 1 -
// x) = x, column y.
ImmdStatus reflectBitmap1Diagonal(Heap& h, int32_t W, int32_t H, const uint8_t* src, uint8_t* dst) {
  return MirrorThenTranspose(h, W, H, src, dst, transposeBitmap1);
}

ImmdStatus reflectBitmap1AntiDiagonal(Heap& h, int32_t W, int32_t H, const uint8_t* src, uint8_t* dst) {
  return MirrorThenTranspose(h, W, H, src, dst, transposeBitmap1Mirrored);
}

// The record gets its sizes before the pixels are allocated, so after a failure the sizes may be
// set while data is null; test data. The pixels are a new allocation from h that the caller frees.
void scaleBitmap1(Heap& h, int32_t W, int32_t H, const uint8_t* src, float f, ImmdImageRecord* result,
                  bool scalingAllowed) {
  int32_t w2 = W, h2 = H;
  // The step is 16.16 fixed point: 0x10000 moves one source pixel per output pixel, which makes
  // the unscaled case a plain copy.
  uint32_t t = 0x10000;
  if (scalingAllowed) {
    // Sizes past 32 bits (a huge or not-a-number scale) give no result; the
    // conversions below would be undefined.
    const double fw = std::ceil(static_cast<double>(static_cast<float>(W) * f));
    const double fh = std::ceil(static_cast<double>(static_cast<float>(H) * f));
    if (!(fw > -2e9 && fw < 2e9 && fh > -2e9 && fh < 2e9)) {
      *result = ImmdImageRecord{nullptr, 0, 0, 0, 1};
      return;
    }
    w2 = static_cast<int32_t>(fw);
    h2 = static_cast<int32_t>(fh);
    // A scale of 1.5 gives 43690.67, cut to 43690, so output pixel 3 reads source pixel 131070 >>
    // 16 = 1. A step too large for 32 bits, as from a tiny f, is held at 0xFFFFFFFF, and the
    // clamps in the loops keep the reads inside the image.
    const double step = static_cast<double>((1.0f / f) * 65536.0f);
    t = step >= 0 && step < 4294967295.0 ? static_cast<uint32_t>(step) : 0xFFFFFFFFu;
  }
  *result = ImmdImageRecord{nullptr, w2, h2, RowBytes(w2), 1};
  // Larger sizes would not fit the 16-bit fields of OrientedBitmap. Zero or negative sizes, as
  // from a negative f, leave data null too.
  if (w2 <= 0 || h2 <= 0 || w2 > 0x7FFF || h2 > 0x7FFF) return;
  const int32_t srb = RowBytes(W), drb = RowBytes(w2);
  // The loops set 1 bits and write nothing for 0 bits, so they rely on zeroed memory.
  auto* out = static_cast<uint8_t*>(h.Alloc(static_cast<size_t>(drb) * static_cast<size_t>(h2)));
  if (!out) return;
  for (int32_t j = 0; j < h2; ++j) {
    const int64_t sy = std::min<int64_t>((static_cast<int64_t>(j) * t) >> 16, H - 1);
    const uint8_t* s = src + sy * srb;
    uint8_t* d = out + static_cast<int64_t>(j) * drb;
    for (int32_t i = 0; i < w2; ++i) {
      const int64_t sx = std::min<int64_t>((static_cast<int64_t>(i) * t) >> 16, W - 1);
      if (s[sx >> 3] & (0x80 >> (sx & 7))) d[i >> 3] = static_cast<uint8_t>(d[i >> 3] | (0x80 >> (i & 7)));
    }
  }
  result->data = out;
}

OrientedBitmap* orientBitmap1(Heap& h, int32_t W, int32_t H, const uint8_t* pixels, const BitmapMatrix& m,
                              bool scalingAllowed, bool withStreamCopy) {
  // The sizes are taken as signed 16-bit values: 40000 becomes -25536 and is refused.
  W = static_cast<int16_t>(W);
  H = static_cast<int16_t>(H);
  if (W <= 0 || H <= 0 || !pixels) return nullptr;
  const float a = m.a, b = m.b, c = m.c, d = m.d;
  enum Kind { kLeft, kHalf, kRight, kCopy, kAnti, kFlip, kDiag, kMirror, kNone };
  Kind k = kNone;
  // The comparisons are exact. Unit orientations are tried first and use the pixels unscaled,
  // whatever m.s is.
  if (a == 0 && b == 1 && c == -1 && d == 0) k = kLeft;
  else if (a == -1 && b == 0 && c == 0 && d == -1) k = kHalf;
  else if (a == 0 && b == -1 && c == 1 && d == 0) k = kRight;
  else if (a == 1 && b == 0 && c == 0 && d == 1) k = kCopy;
  else if (a == 0 && b == -1 && c == -1 && d == 0) k = kAnti;
  else if (a == 1 && b == 0 && c == 0 && d == -1) k = kFlip;
  else if (a == 0 && b == 1 && c == 1 && d == 0) k = kDiag;
  else if (a == -1 && b == 0 && c == 0 && d == 1) k = kMirror;

  // Until scaled is set, work borrows the caller's pixels, which are read but must not be freed.
  ImmdImageRecord work{const_cast<uint8_t*>(pixels), W, H, RowBytes(W), 1};
  bool scaled = false;
  if (k == kNone) {
    scaleBitmap1(h, W, H, pixels, m.s, &work, scalingAllowed);
    if (!work.data) return nullptr;
    scaled = true;
    const float s = m.s;
    // Of the matrices times s just the four turns are matched; a mirror or reflection times s
    // stays kNone, and the resampled copy is released.
    if (a == 0 && b == s && c == -s && d == 0) k = kLeft;
    else if (a == -s && b == 0 && c == 0 && d == -s) k = kHalf;
    else if (a == 0 && b == -s && c == s && d == 0) k = kRight;
    else if (a == s && b == 0 && c == 0 && d == s) k = kCopy;
    if (k == kNone || work.width > 0x7FFF || work.height > 0x7FFF) {
      h.Free(work.data);
      return nullptr;
    }
  }
  const int32_t w = work.width, hh = work.height;
  const uint8_t* src = static_cast<const uint8_t*>(work.data);
  const int32_t w8 = Round8(w);
  int32_t outW = w, outH = hh, rows = hh;
  float xo = 0, yo = 0;
  // An offset is set for each device axis that the orientation runs backwards. Transposed forms
  // swap the sizes and allocate w8 rows, because the mirrored transpose writes up to the rounded
  // width: an unscaled 10 x 20 image under kLeft becomes 20 x 10 with 16 rows allocated and xo =
  // 20.
  switch (k) {
    case kLeft: outW = hh; outH = scaled ? w8 : w; rows = w8; xo = static_cast<float>(hh); break;
    case kHalf: xo = static_cast<float>(w); yo = static_cast<float>(hh); break;
    case kRight: outW = hh; outH = w; rows = w8; yo = static_cast<float>(w); break;
    case kCopy: break;
    case kAnti: outW = hh; outH = w8; rows = w8; xo = static_cast<float>(hh); yo = static_cast<float>(w); break;
    case kFlip: yo = static_cast<float>(hh); break;
    case kDiag: outW = hh; outH = w8; rows = w8; break;
    case kMirror: xo = static_cast<float>(w); break;
    case kNone: break;
  }
  const int32_t orb = RowBytes(outW);
  auto* r = h.New<OrientedBitmap>();
  // The row-order re-orderings write every byte; the transposes skip blank
  // blocks and spare rows, which must start as 0.
  const bool writesAll = k == kCopy || k == kFlip || k == kHalf || k == kMirror;
  const size_t bytes = static_cast<size_t>(orb) * static_cast<size_t>(rows);
  uint8_t* bits = r ? static_cast<uint8_t*>(writesAll ? h.AllocUninitialized(bytes) : h.Alloc(bytes)) : nullptr;
  ImmdStatus st = bits ? IMMD_OK : IMMD_NO_MEMORY;
  if (st == IMMD_OK) {
    const int32_t srb = RowBytes(w);
    const uint8_t last = LastMask(w);
    switch (k) {
      case kLeft: transposeBitmap1Mirrored(w, hh, src, bits); break;
      case kHalf: reverseBitmap1(w, hh, src, bits); break;
      case kRight: transposeBitmap1(w, hh, src, bits); break;
      case kCopy:
      case kFlip:
        for (int32_t y = 0; y < hh; ++y) {
          uint8_t* dr = bits + static_cast<int64_t>(y) * srb;
          std::memcpy(dr, src + static_cast<int64_t>(k == kFlip ? hh - 1 - y : y) * srb, static_cast<size_t>(srb));
          // The caller's rows may have spare bits set; memcpy brings them along, so they are
          // cleared here.
          dr[srb - 1] &= last;
        }
        break;
      case kAnti: st = reflectBitmap1AntiDiagonal(h, w, hh, src, bits); break;
      case kDiag: st = reflectBitmap1Diagonal(h, w, hh, src, bits); break;
      case kMirror: st = mirrorBitmap1(w, hh, src, bits); break;
      case kNone: break;
    }
  }
  // Standing before the status check, this releases the resampled copy on success and failure
  // alike.
  if (scaled) h.Free(work.data);
  uint8_t* second = nullptr;
  if (st == IMMD_OK && withStreamCopy) {
    // Takes outH rows, leaving out the spare rows that bits may have after them.
    second = Dup(h, bits, static_cast<size_t>(orb) * static_cast<size_t>(outH));
    if (!second) st = IMMD_NO_MEMORY;
  }
  if (st != IMMD_OK) {
    h.Free(bits);
    h.Delete(r);
    return nullptr;
  }
  r->width = static_cast<int16_t>(outW);
  r->height = static_cast<int16_t>(outH);
  r->rows = rows;
  r->bits = bits;
  r->streamBits = second;
  r->xOffset = xo;
  r->yOffset = yo;
  return r;
}

bool hasDeviceForm(const BitmapMatrix& m, bool scalingAllowed) {
  // With s = 1 the sign choices give four diagonal and four anti-diagonal matrices, the same eight
  // that orientBitmap1 matches unscaled. Sizes are not looked at, so orientBitmap1 can still
  // refuse the bitmap itself.
  auto unitOf = [&](float s) {
    const float a = m.a, b = m.b, c = m.c, d = m.d;
    const bool diag = b == 0 && c == 0 && (a == s || a == -s) && (d == s || d == -s);
    const bool anti = a == 0 && d == 0 && (b == s || b == -s) && (c == s || c == -s);
    return diag || anti;
  };
  if (unitOf(1.0f)) return true;
  // Scaled: only the turns of s (not its mirrors or reflections).
  const float s = m.s;
  (void)scalingAllowed;
  return (m.a == 0 && m.b == s && m.c == -s && m.d == 0) || (m.a == -s && m.b == 0 && m.c == 0 && m.d == -s) ||
         (m.a == 0 && m.b == -s && m.c == s && m.d == 0) || (m.a == s && m.b == 0 && m.c == 0 && m.d == s);
}

void freeOrientedBitmap(Heap& h, OrientedBitmap* r) {
  if (!r) return;
  // Both pixel blocks belong to r, and h must be the heap that orientBitmap1 was given.
  h.Free(r->bits);
  h.Free(r->streamBits);
  h.Delete(r);
}

// ---------------------------------------------------------------- row routines

void copyBitRows(const ImmdImageRecord& src, const ImmdImageRecord& dst, int32_t x, int32_t, int32_t y0, int32_t y1) {
  const auto* s = static_cast<const uint8_t*>(src.data);
  auto* d = static_cast<uint8_t*>(dst.data);
  const int32_t L = dst.rowBytes, srb = src.rowBytes;
  // x must not be negative. For x = 11, first is 1 and sh is 3, so output byte 0 is row[1] << 3
  // joined with row[2] >> 5.
  const int32_t first = x >> 3, sh = x & 7;
  for (int32_t y = y0; y <= y1; ++y, d += L) {
    const uint8_t* row = s + static_cast<int64_t>(y) * srb;
    for (int32_t k = 0; k < L; ++k) {
      const int32_t i = first + k;
      const uint8_t cur = i < srb ? row[i] : 0;
      if (!sh) {
        d[k] = cur;
        continue;
      }
      const uint8_t next = i + 1 < srb ? row[i + 1] : 0;
      d[k] = static_cast<uint8_t>((cur << sh) | (next >> (8 - sh)));
    }
  }
}

uint32_t* copyPixelBlock32(Heap& h, const ImmdImageRecord& src, int32_t x, int32_t count, int32_t y, int32_t rows) {
  // Only the low 8 bits count, so 256 rows become 0. The result is then one zeroed row, not null.
  rows &= 0xFF;
  if (count <= 0) return nullptr;
  const size_t row = sizeof(uint32_t) * static_cast<size_t>(count);
  // Every row is written: copied, or zeroed where it lies outside the source.
  auto* out = static_cast<uint32_t*>(h.AllocUninitialized(row * (rows ? rows : 1)));
  if (!out) return nullptr;
  if (!rows) std::memset(out, 0, row);
  // Rows are addressed by the record's row length (packed rows: 4 x width).
  const auto* s = static_cast<const uint8_t*>(src.data);
  const int64_t stride = src.rowBytes >= 4 * static_cast<int64_t>(src.width) ? src.rowBytes : 4 * int64_t{src.width};
  for (int32_t i = 0; i < rows; ++i) {
    const int64_t sy = static_cast<int64_t>(y) + i;
    uint32_t* d = out + static_cast<int64_t>(i) * count;
    // Only the row number is checked against the source; the caller must keep columns x to x +
    // count - 1 inside the row.
    if (sy < 0 || sy >= src.height) std::memset(d, 0, row);
    else std::memcpy(d, s + sy * stride + 4 * int64_t{x}, row);
  }
  return out;
}

void transposeBitmapRect1(const ImmdImageRecord& src, const ImmdImageRecord& dst) {
  // dst must be zeroed and hold src.width rows of at least (src.height + 7) / 8 bytes.
  TransposeBlocks(src.width, src.height, static_cast<const uint8_t*>(src.data), src.rowBytes,
                  static_cast<uint8_t*>(dst.data), dst.rowBytes, false);
}

namespace {
void ReadColumn(const ImmdImageRecord& src, int32_t x, int32_t y0, int32_t y1, uint8_t* out, bool up) {
  const auto* s = static_cast<const uint8_t*>(src.data);
  const int32_t n = y1 - y0 + 1;
  // The loop only sets 1 bits, so the output is cleared first.
  std::memset(out, 0, static_cast<size_t>(RowBytes(n)));
  const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
  for (int32_t i = 0; i < n; ++i) {
    // With y0 = 3 and y1 = 12, ten bits fill two bytes; the top bit of the first comes from row 12
    // going up and row 3 going down.
    const int64_t y = up ? y1 - i : y0 + i;
    if (s[y * src.rowBytes + (x >> 3)] & bit) out[i >> 3] = static_cast<uint8_t>(out[i >> 3] | (0x80 >> (i & 7)));
  }
}
}  // namespace

void readBitColumnDown(const ImmdImageRecord& src, int32_t x, int32_t y0, int32_t y1, uint8_t* out) {
  ReadColumn(src, x, y0, y1, out, false);
}

void readBitColumnUp(const ImmdImageRecord& src, int32_t x, int32_t y0, int32_t y1, uint8_t* out) {
  ReadColumn(src, x, y0, y1, out, true);
}

void readBitRowReversed(const ImmdImageRecord& src, int32_t y, int32_t x0, int32_t x1, uint8_t* out) {
  const auto* row = static_cast<const uint8_t*>(src.data) + static_cast<int64_t>(y) * src.rowBytes;
  const int32_t n = (x1 - x0 + 8) / 8;
  // Byte i holds pixels x1 - 8i down to x1 - 8i - 7: the reversed bits of
  // the source bits that end at pixel x1 - 8i.
  for (int32_t i = 0; i < n; ++i) {
    const int32_t hiPixel = x1 - 8 * i;  // the pixel that goes to bit 7
    const int32_t loPixel = hiPixel - 7;
    // Source byte(s) covering loPixel .. hiPixel.
    const int32_t endByte = hiPixel >> 3;
    const int sh = 7 - (hiPixel & 7);  // bits right of hiPixel in its byte
    // With x1 = 9, byte 0 has endByte 1 and sh 6: row[0] and row[1] form 16 bits, and shifting
    // right by 6 leaves pixels 2 to 9 in the low byte. Byte 1 ends at pixel 1, has nothing to its
    // left, and gets 0 bits there.
    uint32_t word = static_cast<uint32_t>(endByte >= 0 ? row[endByte] : 0);
    if (sh) word |= static_cast<uint32_t>(loPixel >= 0 && endByte - 1 >= 0 ? row[endByte - 1] : 0) << 8;
    const auto forward = static_cast<uint8_t>(word >> sh);  // pixels loPixel .. hiPixel, hiPixel lowest
    out[i] = kBitReverse[forward];
  }
}

}  // namespace zvstream
