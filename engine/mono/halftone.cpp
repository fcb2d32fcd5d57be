#include "engine/mono/halftone.h"

#include <cstring>

namespace zvmono {

uint32_t lcm32(uint32_t a, uint32_t b) {
  uint32_t x = a, y = b;
  while (y) {
    const uint32_t t = x % y;
    x = y;
    y = t;
  }
  return a / x * b;
}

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
  const int32_t cells = m.width / 3;
  const int32_t widthBits = static_cast<int32_t>(lcm32(static_cast<uint32_t>(cells), 32));
  const int32_t rowBytes = widthBits / 8, rows = m.height;
  const size_t bytes = static_cast<size_t>(rowBytes) * rows;
  TileBitmap2* t = heap.New<TileBitmap2>();
  if (!t) return nullptr;
  t->bits = static_cast<uint8_t*>(heap.Alloc(bytes));
  t->bits2 = t->bits ? static_cast<uint8_t*>(heap.Alloc(bytes)) : nullptr;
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
        if (n & 1) t->bits[at] = static_cast<uint8_t>(t->bits[at] | bit);
        if (n & 2) t->bits2[at] = static_cast<uint8_t>(t->bits2[at] | bit);
      }
    }
  }
  return t;
}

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
