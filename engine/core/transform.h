// Bitmap rotation and mirroring: bitmaps given in user orientation are
// rearranged once into device orientation under the right-angle matrices (and
// uniform scales of them), for 1, 4, 8, 16 and 32 bits a pixel.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/band_table.h"
#include "engine/core/engine.h"
#include "engine/core/heap.h"
#include "engine/core/immd_api.h"

namespace immd {

// The eight right-angle orientations by their matrix (a, b, c, d), and the
// source pixel each result pixel (x, y) copies (W x H source).
enum class Orient : int8_t {
  kIdentity,   // (1, 0, 0, 1): src(x, y)
  kHalf,       // (-1, 0, 0, -1): src(W-1-x, H-1-y)
  kLeft,       // (0, 1, -1, 0): src(y, H-1-x)
  kRight,      // (0, -1, 1, 0): src(W-1-y, x)
  kAnti,       // (0, -1, -1, 0): src(W-1-y, H-1-x)
  kFlip,       // (1, 0, 0, -1): src(x, H-1-y)
  kTranspose,  // (0, 1, 1, 0): src(y, x)
  kMirror,     // (-1, 0, 0, 1): src(W-1-x, y)
  kNone,       // none of them
};

// The orientation of (a, b, c, d) compared exactly with the unit entries
// multiplied by s (s = 1: the unit orientations).
Orient OrientOf(float a, float b, float c, float d, float s = 1.0f);
inline bool Swaps(Orient o) {
  return o == Orient::kLeft || o == Orient::kRight || o == Orient::kAnti || o == Orient::kTranspose;
}

// Checked byte counts: false when the product does not fit the address space.
bool SizeOf(int64_t a, int64_t b, size_t* out);

// The families. Each returns a new record (released by the caller with
// heap.Free, its data too) or nullptr when memory fails or the matrix cannot
// be taken; on nullptr nothing of the source has been released. With own = 1
// the source bits are taken over: released once the result exists (or passed
// on by the identity), and a matrix that is no exact orientation resamples by
// the matrix's scale factor. Source rows are read with the record's row length.
ImmdImageRecord* transformBitmap32(Heap& heap, const ImmdImageRecord& src, const MatrixBlock& m, int16_t own);
ImmdImageRecord* transformBitmap16(Heap& heap, const ImmdImageRecord& src, const MatrixBlock& m, int16_t own,
                                   uint8_t format);
ImmdImageRecord* transformBitmap8(Heap& heap, const ImmdImageRecord& src, const MatrixBlock& m, int16_t own,
                                  uint8_t format);
// Unpacks 4-bit pixels (first pixel in the high nibble) to one byte a pixel
// while it rearranges: format 8 from a source format up to 100, else 108.
// Always takes over and resamples.
ImmdImageRecord* transformBitmap4(Heap& heap, const ImmdImageRecord& src, const MatrixBlock& m);
// One-bit rows (most significant bit first); result rows of (width + 7) / 8
// bytes. The transpose and (0, -1, -1, 0) give a height rounded up to a
// multiple of 8 (the extra rows 0 bits).
ImmdImageRecord* transformBitmap1(Heap& heap, const ImmdImageRecord& src, const MatrixBlock& m, int16_t own);
// True when the entry of a width x height one-bit image under m would be
// resampled (m a right angle times the scale factor) past the 16-bit sizes
// of a cache node: it is refused before anything is made.
bool Bitmap1NodeTooLarge(int32_t width, int32_t height, const MatrixBlock& m);
// The same as a cached-image node with the offset of user point (0, 0) from
// the result's top-left corner. The bits (rows of (width + 7) / 8 bytes) are
// only read; own = 1 switches on resampling.
CachedImage* transformBitmap1Node(Heap& heap, int32_t width, int32_t height, const uint8_t* bits,
                                  const MatrixBlock& m, int16_t own);

// Page phase of pattern tiles: the shifts that anchor a tile of P x Q pixels
// to the page under the matrix (k = resolution / 6), and the roll of a tile
// in place by them (false when its temporary copy cannot be made).
void PatternShifts(const MatrixBlock& m, int32_t P, int32_t Q, int32_t k, int32_t* dx, int32_t* dy);
bool RollTile(Heap& heap, ImmdImageRecord* tile, int32_t dx, int32_t dy);

// The 256-entry bit-reversal table.
extern const uint8_t kBitReverse[256];

// Transposes an 8 x 8 bit block held as eight bytes, the first byte in the
// top byte: result byte j (top first) is made of bit 7 - j of each source
// byte, the first source byte in bit 7.
uint64_t TransposeBitBlock8(uint64_t block);

}  // namespace immd
