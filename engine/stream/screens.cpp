#include "engine/stream/screens.h"

#include <cstring>

#include "engine/core/band_table.h"
#include "engine/core/image.h"
#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/transform.h"
#include "engine/stream/bitmap_turns.h"
#include "engine/stream/pattern_tiles.h"

namespace zvstream {

using namespace immd;

namespace {

// The oriented one-bit tile, widened; false without memory or device form.
bool OneBitTile(Heap& h, const ImmdImageRecord& src, const BitmapMatrix& m, ImmdImageRecord* out) {
  const int32_t rb = (src.width + 7) / 8;
  uint8_t* packed = nullptr;
  const uint8_t* bits = static_cast<const uint8_t*>(src.data);
  if (src.rowBytes != rb) {
    size_t total;
    if (!SizeOf(rb, src.height, &total) || !(packed = static_cast<uint8_t*>(h.AllocUninitialized(total)))) return false;
    for (int32_t y = 0; y < src.height; ++y)
      std::memcpy(packed + static_cast<size_t>(y) * rb, bits + static_cast<int64_t>(y) * src.rowBytes,
                  static_cast<size_t>(rb));
    bits = packed;
  }
  OrientedBitmap* o = orientBitmap1(h, src.width, src.height, bits, m, false, false);
  h.Free(packed);
  if (!o) return false;
  // The turned copy covers only its own rows: the reflections allocate whole
  // bytes of source columns, and spare blank rows would be repeated with the
  // tile.
  const int32_t rows = m.a == 0 ? src.width : o->height;
  const ImmdImageRecord turned{o->bits, o->width, rows, (o->width + 7) / 8, 1};
  const bool ok = widenTile1(h, turned, out);
  freeOrientedBitmap(h, o);
  return ok;
}

// Pattern kind of a tile of whole pixels: 0 every pixel plain black, 1 every
// pixel plain white, 2 otherwise. 32-bit pixels by their three colour bytes,
// 8-bit pixels byte by byte (never past the tile's own bytes).
int32_t PatternKind(const ImmdImageRecord& t) {
  const auto* bits = static_cast<const uint8_t*>(t.data);
  const bool words = t.format == 24 || t.format == 124;
  if (!words && t.format != 8) return 2;
  const uint8_t first = bits[0];
  if (first != 0 && first != 0xFF) return 2;
  for (int32_t y = 0; y < t.height; ++y) {
    const uint8_t* row = bits + static_cast<int64_t>(y) * t.rowBytes;
    for (int32_t x = 0; x < t.width; ++x) {
      if (words) {
        const uint8_t* p = row + 4 * static_cast<int64_t>(x);
        if (p[0] != first || p[1] != first || p[2] != first) return 2;
      } else if (row[x] != first) {
        return 2;
      }
    }
  }
  return first ? 1 : 0;
}

}  // namespace

int32_t MaxPatternWidth(uint32_t optionFlags) { return (optionFlags & IMMD_OPT_COMPACT_FORMS) ? 0xFFFF : 0xFF; }
int32_t MaxPatternHeight(uint32_t optionFlags) { return (optionFlags & IMMD_OPT_COMPACT_FORMS) ? 0xFFFF : 256; }

ImmdStatus StreamSetScreen(const ImmdImageRecord* bm, int16_t mode, ImmdEngine* e) {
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
  const uint8_t f = bm->format;
  if (bm->height < 1 || bm->height > 0x4000 || bm->width < 1 || bm->width > 0x4000 || bm->rowBytes <= 0)
    return IMMD_BAD_ARGUMENT;
  if (f == 8 && pc.space != 1) return IMMD_BAD_ARGUMENT;
  if ((f == 254 || f == 124) && pc.alphaMode == 0) return IMMD_BAD_ARGUMENT;
  if (f != 1 && f != 8 && f != 24 && f != 124 && f != 254) return IMMD_BAD_ARGUMENT;
  // Rows are read by their row length, which must hold a packed row.
  if (!bm->data || bm->rowBytes < PackedRowBytes(f, bm->width)) return IMMD_BAD_ARGUMENT;
  const MatrixBlock& m = g.matrix;
  const BitmapMatrix bmx{m.a, m.b, m.c, m.d, g.scale};
  ImmdImageRecord tile{};
  bool made;
  switch (f) {
    case 1: made = OneBitTile(heap, *bm, bmx, &tile); break;
    case 8: made = orientTile8(heap, *bm, bmx, &tile); break;
    case 254: made = orientTile16(heap, *bm, bmx, &tile); break;
    default: made = orientTile32(heap, *bm, bmx, false, &tile); break;
  }
  if (!made) return IMMD_NO_MEMORY;
  // The pattern header carries the width in 8 bits (16 with the compact
  // forms) and PutPattern's phase, a tile row, in 8 bits (16 likewise): a
  // tile the stream cannot describe is refused here, state unchanged.
  if (tile.width > MaxPatternWidth(e->optionFlags) || tile.height > MaxPatternHeight(e->optionFlags)) {
    heap.Free(tile.data);
    return IMMD_BAD_ARGUMENT;
  }
  if (e->optionFlags & IMMD_OPT_SCREEN_PHASE) {
    int32_t dx, dy;
    PatternShifts(m, pc.pageWidth, pc.pageHeight, e->resolution / 6, &dx, &dy);
    RollTile(heap, &tile, dx, dy);  // without memory the tile stays unshifted
  }
  const uint16_t id = e->patterns->FindOrAdd(&tile);
  if (id == 0) return IMMD_NO_MEMORY;  // the table released the pixels
  if (tile.format == 1) {
    g.patternMode = pc.alphaMode ? 1 : mode;
  } else {
    g.patternMode = 1;
    g.tileColorClass = pc.alphaMode ? 2 : PatternKind(tile);
  }
  g.tile = tile;
  pc.patternId = id;
  return IMMD_OK;
}

}  // namespace zvstream
