// Screens: the pattern tile of the graphics state, turned into device
// orientation, widened to whole words and anchored to the page.
#include <cstring>

#include "engine/core/image.h"
#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/transform.h"

namespace immd {

namespace {

// Widens a one-bit tile of W bits to the least common multiple of W and 32.
bool Widen(Heap& heap, ImmdImageRecord* tile) {
  const int32_t W = tile->width;
  // Halving at most five times leaves 32 * h as the least common multiple: W = 12 gives h = 3, so
  // 96 bits in 12 bytes, while W = 64 stops at h = 2 and keeps its 64 bits.
  int32_t h = W, shifts = 0;
  while (shifts < 5 && !(h & 1)) {
    h >>= 1;
    ++shifts;
  }
  const int32_t rowBytes = 4 * h;
  size_t total;
  if (!SizeOf(rowBytes, tile->height, &total)) return false;
  auto* bits = static_cast<uint8_t*>(heap.Alloc(total));
  if (!bits) return false;
  const auto* src = static_cast<const uint8_t*>(tile->data);
  for (int32_t y = 0; y < tile->height; ++y) {
    const uint8_t* s = src + static_cast<size_t>(y) * static_cast<size_t>(tile->rowBytes);
    uint8_t* d = bits + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
    // Whole-byte widths repeat by bytes. W = 24 has n = 3 and a 12-byte row, so the pattern fits
    // exactly four times and source padding past W is never read.
    if (W % 8 == 0) {
      const int32_t n = W / 8;
      for (int32_t k = 0; k < rowBytes; ++k) d[k] = s[k % n];
      continue;
    }
    // Other widths go bit by bit, highest bit first, with sx wrapping at W rather than at the end
    // of the source's padded row.
    for (int32_t x = 0, sx = 0; x < 32 * h; ++x) {
      if ((s[sx >> 3] << (sx & 7)) & 0x80) d[x >> 3] = static_cast<uint8_t>(d[x >> 3] | (0x80 >> (x & 7)));
      if (++sx == W) sx = 0;
    }
  }
  // The old pixels go only once the new ones are complete. On a false return the tile is unchanged
  // and the caller still has its data to free.
  heap.Free(tile->data);
  tile->data = bits;
  tile->width = 32 * h;
  tile->rowBytes = rowBytes;
  return true;
}

// Formats 24 and 124 take the default, four bytes a pixel.
int32_t PixelBits(uint8_t format) {
  switch (format) {
    case 1: return 1;
    case 8: return 8;
    case 254: return 16;
    default: return 32;
  }
}

}  // namespace

// Rolls the tile in place: T'(x, y) = T((x - dx) mod width, (y - dy) mod
// height). false when the temporary copy cannot be made.
bool RollTile(Heap& heap, ImmdImageRecord* tile, int32_t dx, int32_t dy) {
  const int32_t w = tile->width, h = tile->height;
  // The remainder keeps the sign of dx, so a negative one is lifted into 0..w-1: dx = -100 with w
  // = 96 gives -4, then 92.
  dx %= w;
  if (dx < 0) dx += w;
  dy %= h;
  if (dy < 0) dy += h;
  if (dx == 0 && dy == 0) return true;
  size_t total;
  if (!SizeOf(tile->rowBytes, h, &total)) return false;
  auto* copy = static_cast<uint8_t*>(heap.Alloc(total));
  if (!copy) return false;
  auto* bits = static_cast<uint8_t*>(tile->data);
  // Rows and pixels are read from the copy because writing in place would overwrite sources still
  // needed further on.
  std::memcpy(copy, bits, total);
  const int32_t pb = PixelBits(tile->format);
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* s = copy + static_cast<size_t>((y - dy + h) % h) * static_cast<size_t>(tile->rowBytes);
    uint8_t* d = bits + static_cast<size_t>(y) * static_cast<size_t>(tile->rowBytes);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t sx = (x - dx + w) % w;
      if (pb == 1) {
        const uint8_t m = static_cast<uint8_t>(0x80 >> (x & 7));
        // The target still holds the old pixels, so a zero bit has to be cleared explicitly.
        d[x >> 3] = static_cast<uint8_t>(((s[sx >> 3] << (sx & 7)) & 0x80) ? d[x >> 3] | m : d[x >> 3] & ~m);
      } else {
        const int32_t n = pb / 8;
        std::memcpy(d + static_cast<size_t>(x) * n, s + static_cast<size_t>(sx) * n, static_cast<size_t>(n));
      }
    }
  }
  heap.Free(copy);
  return true;
}

// The shifts that anchor a tile to the page under the matrix (k = resolution / 6).
void PatternShifts(const MatrixBlock& m, int32_t P, int32_t Q, int32_t k, int32_t* dx, int32_t* dy) {
  *dx = -k;
  *dy = -k;
  // Each case overrides only the shifts that differ from -k. With P = 5000 and k = 100, kLeft
  // gives dx = 5100 and leaves dy at -100. RollTile reduces the results to the tile's size.
  switch (OrientOf(m.a, m.b, m.c, m.d)) {
    case Orient::kLeft: *dx = P + k; break;
    case Orient::kHalf:
    case Orient::kAnti: *dx = P + k; *dy = Q + k; break;
    case Orient::kRight:
    case Orient::kFlip: *dy = Q + k; break;
    case Orient::kMirror: *dx = P + k; break;
    default: break;
  }
}

ImmdStatus IMMDSetScreen(const ImmdImageRecord* bm, int16_t mode, ImmdEngine* e) {
  if (!e || !e->page) return IMMD_BAD_ARGUMENT;
  ImmdGState& g = *Top(e);
  ImmdPaintContext& pc = e->page->ctx;
  Heap& heap = e->heap;
  if (!bm) {
    g.tile = ImmdImageRecord{};
    g.tileColorClass = 2;
    g.patternMode = mode;
    pc.patternId = 0;
    return IMMD_OK;
  }
  if (bm->height <= 0 || bm->height > 0x4000 || bm->width <= 0 || bm->width > 0x4000 || bm->rowBytes <= 0)
    return IMMD_BAD_ARGUMENT;
  const uint8_t f = bm->format;
  if (f == 8 && pc.space == 0) return IMMD_BAD_ARGUMENT;
  if ((f == 254 || f == 124) && pc.alphaMode == 0) return IMMD_BAD_ARGUMENT;
  if (f != 1 && f != 8 && f != 24 && f != 124 && f != 254) return IMMD_BAD_ARGUMENT;
  if (!bm->data || bm->rowBytes < PackedRowBytes(f, bm->width)) return IMMD_BAD_ARGUMENT;
  const MatrixBlock& m = g.matrix;
  ImmdImageRecord* made = nullptr;
  switch (f) {
    case 1: made = transformBitmap1(heap, *bm, m, 0); break;
    case 8: made = transformBitmap8(heap, *bm, m, 0, 8); break;
    case 254: made = transformBitmap16(heap, *bm, m, 0, 254); break;
    default: made = transformBitmap32(heap, *bm, m, 0); break;
  }
  if (!made) return IMMD_NO_MEMORY;
  ImmdImageRecord tile = *made;
  // Only the record is freed here. Its pixels now belong to the local tile, so the failures just
  // below must free tile.data.
  heap.Free(made);
  // Widening comes before the roll and the size limits, so both work on the widened tile. The roll
  // is unaffected, as the new width is a multiple of the old.
  if (f == 1 && !Widen(heap, &tile)) {
    heap.Free(tile.data);
    return IMMD_NO_MEMORY;
  }
  if (pc.optionFlags & IMMD_OPT_SCREEN_PHASE) {
    int32_t dx, dy;
    PatternShifts(m, pc.pageWidth, pc.pageHeight, e->resolution / 6, &dx, &dy);
    if (!RollTile(heap, &tile, dx, dy)) {
      heap.Free(tile.data);
      return IMMD_NO_MEMORY;
    }
  }
  // A limit of 0 means none. A one-bit tile counts at its widened size: 12 pixels become 96 and
  // fail a limit of 64.
  if ((e->maxTileWidth && tile.width > e->maxTileWidth) || (e->maxTileHeight && tile.height > e->maxTileHeight)) {
    heap.Free(tile.data);
    return IMMD_BAD_ARGUMENT;
  }
  const uint16_t id = e->patterns->FindOrAdd(&tile);
  // This is the last failing return, and g and pc are first written below it, so a refused screen
  // leaves the previous settings in place.
  if (id == 0) return IMMD_NO_MEMORY;
  if (tile.format == 1) {
    g.patternMode = pc.alphaMode ? 1 : mode;
  } else {
    g.patternMode = 1;
    // Class 0 means every compared byte is 0, 1 that every one is 255, and 2 anything else. With a
    // nonzero alphaMode the pixels are not examined and the class stays 2.
    int32_t cls = 2;
    if (pc.alphaMode == 0) {
      const bool words = tile.format == 24 || tile.format == 124;
      const auto* bits = static_cast<const uint8_t*>(tile.data);
      const uint8_t first = bits[0];
      cls = (first == 0 || first == 255) ? (first ? 1 : 0) : 2;
      for (int32_t y = 0; y < tile.height && cls != 2; ++y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * static_cast<size_t>(tile.rowBytes);
        for (int32_t x = 0; x < tile.width && cls != 2; ++x) {
          if (words) {
            // The fourth byte of a pixel is ignored, so 255, 255, 255, 0 still counts as 255.
            if (row[4 * x] != first || row[4 * x + 1] != first || row[4 * x + 2] != first) cls = 2;
          } else if (row[x] != first) {
            cls = 2;
          }
        }
      }
    }
    g.tileColorClass = cls;
  }
  g.tile = tile;
  pc.patternId = id;
  return IMMD_OK;
}

}  // namespace immd
