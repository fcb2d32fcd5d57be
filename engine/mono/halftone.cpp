/*
 * Turns grey values into printable ink bits by comparing them with a repeating threshold matrix.
 * Flat greys and grey patterns each become a tile whose size is a common multiple of the matrix,
 * the pattern and 32 bits, so copies laid side by side join without a seam. Two tiles can then be
 * merged through a one-bit mask, and a tile's bytes can be classed as all ink, no ink or mixed.
 * Tiles live on the engine heap, and freeTile gives back both the record and its planes. A maker
 * that runs out of memory releases what it had and returns null.
 */
#include "engine/mono/halftone.h"

#include <cstring>
#include <numeric>
#include <type_traits>

#include "engine/core/transform.h"

namespace zvmono {

// Euclid's loop leaves the greatest common divisor in x. Dividing by it before multiplying keeps
// the intermediate no larger than the result: for 12 and 32, x ends as 4 and 12 / 4 * 32 gives 96.
uint32_t lcm32(uint32_t a, uint32_t b) {
  uint32_t x = a, y = b;
  while (y) {
    const uint32_t t = x % y;
    x = y;
    y = t;
  }
  return a / x * b;
}

// The test for 255 matters because a threshold of 255 would otherwise still ink white. In between,
// grey 100 against thresholds 50, 100 and 200 counts two of them and gives level 2.
int inkLevel(uint8_t grey, const uint8_t* cell) {
  if (grey == 0) return 3;
  if (grey == 255) return 0;
  return (cell[0] >= grey) + (cell[1] >= grey) + (cell[2] >= grey);
}

TileBitmap* makeGreyTile(immd::Heap& heap, uint8_t grey, const ThresholdMatrix& m) {
  const int32_t widthBits = static_cast<int32_t>(lcm32(m.width, 32));
  const int32_t rowBytes = widthBits / 8, rows = m.height;
  TileBitmap* t = heap.New<TileBitmap>();
  if (!t) return nullptr;
  // The code below relies on Alloc handing out cleared bytes: grey 255 writes nothing at all, and
  // the mixed case only sets bits.
  t->bits = static_cast<uint8_t*>(heap.Alloc(static_cast<size_t>(rowBytes) * rows));
  if (!t->bits) {
    heap.Delete(t);
    return nullptr;
  }
  t->widthBits = widthBits;
  t->rows = rows;
  t->rowBytes = rowBytes;
  t->kind = 255;
  if (grey == 0) {
    std::memset(t->bits, 0xFF, static_cast<size_t>(rowBytes) * rows);
  } else if (grey != 255) {
    // Both the matrix column and the bit position restart cleanly at the row's end, since
    // widthBits is a multiple of both: a matrix 20 wide gives 160 bits, or 20 bytes a row. The
    // leftmost pixel is the top bit of its byte.
    for (int32_t j = 0; j < rows; ++j) {
      const uint8_t* th = m.cells + static_cast<size_t>(j) * m.width;
      uint8_t* row = t->bits + static_cast<size_t>(j) * rowBytes;
      for (int32_t k = 0; k < widthBits; ++k)
        if (th[k % m.width] >= grey) row[k >> 3] = static_cast<uint8_t>(row[k >> 3] | (0x80 >> (k & 7)));
    }
  }
  return t;
}

TileBitmap2* makeGreyTile2(immd::Heap& heap, uint8_t grey, const ThresholdMatrix& m) {
  // Three threshold bytes make one pixel here, so the width is worked out in cells: 48 matrix
  // bytes are 16 cells, which gives a tile 32 bits wide.
  const int32_t cells = m.width / 3;
  const int32_t widthBits = static_cast<int32_t>(lcm32(static_cast<uint32_t>(cells), 32));
  const int32_t rowBytes = widthBits / 8, rows = m.height;
  const size_t bytes = static_cast<size_t>(rowBytes) * rows;
  TileBitmap2* t = heap.New<TileBitmap2>();
  if (!t) return nullptr;
  t->bits = static_cast<uint8_t*>(heap.Alloc(bytes));
  t->bits2 = t->bits ? static_cast<uint8_t*>(heap.Alloc(bytes)) : nullptr;
  // One test covers both allocations, because bits2 is left null when bits could not be had.
  if (!t->bits2) {
    heap.Free(t->bits);
    heap.Delete(t);
    return nullptr;
  }
  t->widthBits = widthBits;
  t->rows = rows;
  t->rowBytes = rowBytes;
  t->kind = 255;
  if (grey == 0) {
    std::memset(t->bits, 0xFF, bytes);
    std::memset(t->bits2, 0xFF, bytes);
  } else if (grey != 255) {
    for (int32_t j = 0; j < rows; ++j) {
      const uint8_t* th = m.cells + static_cast<size_t>(j) * m.width;
      for (int32_t k = 0; k < widthBits; ++k) {
        const int n = inkLevel(grey, th + 3 * (k % cells));
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (k & 7));
        const size_t at = static_cast<size_t>(j) * rowBytes + static_cast<size_t>(k >> 3);
        // The level is split over the planes: level 1 sets only bits, level 2 only bits2, level 3
        // both.
        if (n & 1) t->bits[at] = static_cast<uint8_t>(t->bits[at] | bit);
        if (n & 2) t->bits2[at] = static_cast<uint8_t>(t->bits2[at] | bit);
      }
    }
  }
  return t;
}

bool patternTileSize(const GreyPattern& p, const ThresholdMatrix& m, int32_t cellsAcross, int64_t* widthBits,
                     int64_t* rows) {
  // Rejects zero sizes before they reach the lcm. A two-plane matrix narrower than three bytes has
  // no whole cell and is refused here too.
  if (p.width < 1 || p.height < 1 || cellsAcross < 1 || m.height < 1) return false;
  // The inputs are narrow enough for 64 bits to hold the lcm, so the limit can be tested
  // afterwards. With 16 cells and a pattern 10 wide, lcm(16, 10) is 80 and lcm(80, 32) is 160
  // bits. The outputs are written only on success.
  const uint64_t w = std::lcm(std::lcm(static_cast<uint64_t>(cellsAcross), static_cast<uint64_t>(p.width)), 32ull);
  const uint64_t h = std::lcm(static_cast<uint64_t>(m.height), static_cast<uint64_t>(p.height));
  if (w > 0x7FFFFFFFull || h > 0x7FFFFFFFull) return false;
  *widthBits = static_cast<int64_t>(w);
  *rows = static_cast<int64_t>(h);
  return true;
}

namespace {

// A zeroed tile record of the given size; planes 1 or 2.
template <class T>
T* NewTile(immd::Heap& heap, int64_t widthBits, int64_t rows, uint8_t kind) {
  size_t bytes;
  // Sizes are settled before anything is allocated, so this exit has nothing to free.
  if (!immd::SizeOf(widthBits / 8, rows, &bytes)) return nullptr;
  T* t = heap.New<T>();
  if (!t) return nullptr;
  *t = T{};
  t->bits = static_cast<uint8_t*>(heap.Alloc(bytes));
  if constexpr (std::is_same_v<T, TileBitmap2>) {
    t->bits2 = t->bits ? static_cast<uint8_t*>(heap.Alloc(bytes)) : nullptr;
    if (!t->bits2) {
      heap.Free(t->bits);
      heap.Delete(t);
      return nullptr;
    }
    std::memset(t->bits2, 0, bytes);
  }
  // Matters for the one-plane record only; with two planes a missing first buffer has already been
  // caught through bits2.
  if (!t->bits) {
    heap.Delete(t);
    return nullptr;
  }
  std::memset(t->bits, 0, bytes);
  t->widthBits = static_cast<int32_t>(widthBits);
  t->rows = static_cast<int32_t>(rows);
  t->rowBytes = static_cast<int32_t>(widthBits / 8);
  t->kind = kind;
  return t;
}

}  // namespace

// Each tile pixel (k, r) takes its grey from the pattern and its threshold from the matrix, each
// wrapped by its own size. The optional table is applied to the grey before the ink rule, so
// values 0 and 255 are judged after correction.
TileBitmap* makePatternTile(immd::Heap& heap, const GreyPattern& p, const ThresholdMatrix& m, const uint8_t* table) {
  int64_t w, h;
  if (!patternTileSize(p, m, m.width, &w, &h)) return nullptr;
  TileBitmap* t = NewTile<TileBitmap>(heap, w, h, 8);
  if (!t) return nullptr;
  for (int32_t r = 0; r < t->rows; ++r) {
    const uint8_t* th = m.cells + static_cast<size_t>(r % m.height) * m.width;
    const uint8_t* src = p.pixels + static_cast<size_t>(r % p.height) * static_cast<size_t>(p.rowBytes);
    uint8_t* row = t->bits + static_cast<size_t>(r) * static_cast<size_t>(t->rowBytes);
    for (int32_t k = 0; k < t->widthBits; ++k) {
      const uint8_t px = src[k % p.width];
      if (inks(table ? table[px] : px, th[k % m.width])) row[k >> 3] = static_cast<uint8_t>(row[k >> 3] | (0x80 >> (k & 7)));
    }
  }
  return t;
}

// Works like makePatternTile, but k steps over cells of three thresholds, and the resulting level
// is split into its two bits.
TileBitmap2* makePatternTile2(immd::Heap& heap, const GreyPattern& p, const ThresholdMatrix& m,
                              const uint8_t* table) {
  const int32_t cells = m.width / 3;
  int64_t w, h;
  if (!patternTileSize(p, m, cells, &w, &h)) return nullptr;
  TileBitmap2* t = NewTile<TileBitmap2>(heap, w, h, 8);
  if (!t) return nullptr;
  for (int32_t r = 0; r < t->rows; ++r) {
    const uint8_t* th = m.cells + static_cast<size_t>(r % m.height) * m.width;
    const uint8_t* src = p.pixels + static_cast<size_t>(r % p.height) * static_cast<size_t>(p.rowBytes);
    const size_t base = static_cast<size_t>(r) * static_cast<size_t>(t->rowBytes);
    for (int32_t k = 0; k < t->widthBits; ++k) {
      const uint8_t px = src[k % p.width];
      const int n = inkLevel(table ? table[px] : px, th + 3 * (k % cells));
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (k & 7));
      if (n & 1) t->bits[base + (k >> 3)] = static_cast<uint8_t>(t->bits[base + (k >> 3)] | bit);
      if (n & 2) t->bits2[base + (k >> 3)] = static_cast<uint8_t>(t->bits2[base + (k >> 3)] | bit);
    }
  }
  return t;
}

namespace {

// Reads one 32-bit word with row and word index wrapped, so a small tile repeats over a larger
// result. The row must hold at least one whole word. memcpy avoids any alignment demand, and byte
// order does not matter because the words are only combined bitwise and copied back.
uint32_t Word(const uint8_t* bits, int32_t rowBytes, int32_t rows, int32_t row, int32_t word) {
  const int32_t words = rowBytes / 4;
  const uint8_t* p =
      bits + static_cast<size_t>(row % rows) * static_cast<size_t>(rowBytes) + static_cast<size_t>(word % words) * 4;
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// One plane of a merge: (f AND m) OR (b AND NOT m) word by word.
void MergePlane(uint8_t* out, int32_t rowBytes, int32_t rows, const uint8_t* f, const uint8_t* b, int32_t fgRowBytes,
                int32_t fgRows, int32_t bgRows, const TileBitmap& mask) {
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < rowBytes / 4; ++j) {
      const uint32_t m = Word(mask.bits, mask.rowBytes, mask.rows, i, j);
      const uint32_t fw = Word(f, fgRowBytes, fgRows, i, j);
      // The background is addressed with the foreground's row bytes, so both must be equally wide;
      // its rows wrap by its own height.
      const uint32_t bw = Word(b, fgRowBytes, bgRows, i, j);
      const uint32_t v = (fw & m) | (bw & ~m);
      std::memcpy(out + static_cast<size_t>(i) * static_cast<size_t>(rowBytes) + static_cast<size_t>(j) * 4, &v, 4);
    }
}

}  // namespace

// The result is large enough for mask and foreground to repeat whole: rows of 8 and 12 bytes give
// 24 bytes, or 192 bits.
TileBitmap* mergeTiles(immd::Heap& heap, const TileBitmap& fg, const TileBitmap& bg, const TileBitmap& mask) {
  const int64_t rowBytes = std::lcm(static_cast<int64_t>(mask.rowBytes), static_cast<int64_t>(fg.rowBytes));
  const int64_t rows = std::lcm(static_cast<int64_t>(mask.rows), static_cast<int64_t>(fg.rows));
  // The width is tested in bits, not bytes, because the record keeps widthBits in 32 bits.
  if (rowBytes * 8 > 0x7FFFFFFF || rows > 0x7FFFFFFF) return nullptr;
  TileBitmap* t = NewTile<TileBitmap>(heap, rowBytes * 8, rows, 0);
  if (!t) return nullptr;
  MergePlane(t->bits, t->rowBytes, t->rows, fg.bits, bg.bits, fg.rowBytes, fg.rows, bg.rows, mask);
  return t;
}

// The same mask goes over both planes, so a pixel's level comes whole from one side and never
// mixes a bit of each.
TileBitmap2* mergeTiles2(immd::Heap& heap, const TileBitmap2& fg, const TileBitmap2& bg, const TileBitmap& mask) {
  const int64_t rowBytes = std::lcm(static_cast<int64_t>(mask.rowBytes), static_cast<int64_t>(fg.rowBytes));
  const int64_t rows = std::lcm(static_cast<int64_t>(mask.rows), static_cast<int64_t>(fg.rows));
  if (rowBytes * 8 > 0x7FFFFFFF || rows > 0x7FFFFFFF) return nullptr;
  TileBitmap2* t = NewTile<TileBitmap2>(heap, rowBytes * 8, rows, 0);
  if (!t) return nullptr;
  MergePlane(t->bits, t->rowBytes, t->rows, fg.bits, bg.bits, fg.rowBytes, fg.rows, bg.rows, mask);
  MergePlane(t->bits2, t->rowBytes, t->rows, fg.bits2, bg.bits2, fg.rowBytes, fg.rows, bg.rows, mask);
  return t;
}

// A first byte other than 0x00 or 0xFF is already mixed; otherwise one differing byte settles it.
// Whole bytes are compared, so padding bits would count. No bytes at all means no ink.
uint32_t classifyTile(const uint8_t* bits, size_t bytes) {
  if (!bits || !bytes) return kTileNoInk;
  const uint8_t first = bits[0];
  if (first != 0x00 && first != 0xFF) return kTileMixed;
  for (size_t i = 1; i < bytes; ++i)
    if (bits[i] != first) return kTileMixed;
  return first ? kTileAllInk : kTileNoInk;
}

// The plane goes first, since its pointer is held in the record. Null is accepted.
void freeTile(immd::Heap& heap, TileBitmap* t) {
  if (!t) return;
  heap.Free(t->bits);
  heap.Delete(t);
}

void freeTile(immd::Heap& heap, TileBitmap2* t) {
  if (!t) return;
  heap.Free(t->bits);
  heap.Free(t->bits2);
  heap.Delete(t);
}

}  // namespace zvmono
