/*
 * Turns a caller's one-bit or 8-bit grey pattern into a cached tile and installs it in the current
 * graphics state. The setters end in setScreenPattern, which first deals with a used-up resource
 * budget, then checks the pattern and passes it on by format. One-bit patterns are turned upright,
 * widened and shifted into phase; grey ones are turned, shifted and halftoned with the threshold
 * matrix. The tile then goes to the cache and, where needed, to the output as a definition. The
 * state keeps only a pointer into the cache, which currentScreen looks up again because the cache
 * may have been emptied since.
 */
#include "engine/mono/screen.h"

#include <cmath>
#include <cstring>

#include "engine/core/internal.h"
#include "engine/core/transform.h"
#include "engine/mono/halftone.h"
#include "engine/mono/mono_frame.h"

namespace zvmono {

using immd::Heap;
using immd::ImmdGState;
using immd::Orient;

namespace {

// The C++ remainder takes the sign of the dividend, so a negative one is lifted by n: Mod(-10, 32)
// is 22. n must be above 0; the 64-bit v leaves room for the sum of a page size and an offset.
int32_t Mod(int64_t v, int32_t n) {
  const int64_t r = v % n;
  return static_cast<int32_t>(r < 0 ? r + n : r);
}

// Bits run from the most significant down: x = 10 is mask 0x20 of byte 1. SetBit can only turn
// bits on, so its callers clear the target first.
int GetBit(const uint8_t* row, int32_t x) { return (row[x >> 3] >> (7 - (x & 7))) & 1; }
void SetBit(uint8_t* row, int32_t x) { row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (0x80 >> (x & 7))); }

// The pattern turned upright for the quarter and half turns (a plain copy
// for every other matrix), packed rows; 1 or 8 bits a pixel. *w, *h: the
// result's size. Null without memory.
uint8_t* OrientPattern(Heap& heap, const ScreenPattern& p, Orient o, int32_t* w, int32_t* h) {
  const int32_t W = p.width, H = p.height;
  const bool swaps = o == Orient::kLeft || o == Orient::kRight;
  // Both callers free the result and the grey one shifts it in place, so even the unturned case
  // gets a copy of its own.
  if (o != Orient::kLeft && o != Orient::kRight && o != Orient::kHalf) o = Orient::kIdentity;
  *w = swaps ? H : W;
  *h = swaps ? W : H;
  const bool one = p.format == 1;
  const int32_t srcRow = one ? (W + 7) / 8 : W;
  const int32_t dstRow = one ? (*w + 7) / 8 : *w;
  size_t bytes;
  if (!immd::SizeOf(dstRow, *h, &bytes)) return nullptr;
  auto* out = static_cast<uint8_t*>(heap.Alloc(bytes));
  if (!out) return nullptr;
  std::memset(out, 0, bytes);
  for (int32_t sy = 0; sy < H; ++sy) {
    const uint8_t* s = p.pixels + static_cast<size_t>(sy) * static_cast<size_t>(srcRow);
    for (int32_t sx = 0; sx < W; ++sx) {
      int32_t dx = sx, dy = sy;
      // With W = 3 and H = 2 the left turn gives a result 2 wide and 3 high: source pixel (0, 0)
      // lands on (1, 0) and (2, 1) on (0, 2).
      switch (o) {
        case Orient::kLeft: dx = H - 1 - sy; dy = sx; break;   // (0, 1, -1, 0)
        case Orient::kRight: dx = sy; dy = W - 1 - sx; break;  // (0, -1, 1, 0)
        case Orient::kHalf: dx = W - 1 - sx; dy = H - 1 - sy; break;
        default: break;
      }
      uint8_t* d = out + static_cast<size_t>(dy) * static_cast<size_t>(dstRow);
      if (!one) d[dx] = s[sx];
      else if (GetBit(s, sx)) SetBit(d, dx);
    }
  }
  return out;
}

Orient OrientOfState(const ImmdGState& g) { return immd::OrientOf(g.matrix.a, g.matrix.b, g.matrix.c, g.matrix.d); }

// No screen: the state's screen is empty, the opaque flag kept.
void ClearScreen(ImmdGState& g, int16_t opaque) {
  // The empty record has no data, which makes currentScreen answer kind 0.
  g.tile = ImmdImageRecord{};
  g.tileColorClass = kTileMixed;
  g.patternMode = opaque;
}

// Stores the pointer without copying the bits. They must already belong to the cache, since
// currentScreen finds the screen again by this very address.
void SetScreen(ImmdGState& g, uint8_t* bits, int32_t widthBits, int32_t rows, int32_t rowBytes, uint8_t kind,
               uint32_t cls, int16_t opaque) {
  g.tile = ImmdImageRecord{bits, widthBits, rows, rowBytes, kind};
  g.tileColorClass = static_cast<int32_t>(cls);
  g.patternMode = opaque;
}

// A budget of 0 means the pending definitions went over their share of the
// printer: every band drawn so far goes to raster and the definitions and
// tiles start again. When a band cannot be rendered its list still names
// the tiles, so they are all kept (the budget stays 0 and the next screen
// tries again).
void ResourceOverflow(ImmdEngine* e) {
  MonoState& s = *MonoStateOf(e);
  if (s.output->budget() != 0 || !s.records) return;
  // Rendering and forgetting are separate passes: the return on a failure has to come before the
  // first tile is dropped, or a list that still names tiles would lose them.
  for (int32_t i = 0; i < s.listCount; ++i) {
    CBandRecordV* r = s.records[i];
    if (r && r->list() && !r->list()->fallenBack() && r->list()->renderBandFallback()) return;
  }
  // The records let go of their tiles before the caches are emptied, so that none refers to a tile
  // that is gone.
  for (int32_t i = 0; i < s.listCount; ++i)
    if (s.records[i]) s.records[i]->forgetTiles();
  if (s.cache) s.cache->clear();
  if (s.cache2) s.cache2->clear();
  s.output->dropPatternResources();
}

}  // namespace

// An axis that starts at the near page edge begins at -offset, one that starts at the far edge at
// page size + offset. With offset 10 and width 32 the upright x is -10, which gives 22; for a left
// turn on a page 4961 wide it is 4971, which gives 11.
void screenPlacement(const immd::MatrixBlock& m, int32_t width, int32_t rows, int32_t pageWidth, int32_t pageHeight,
                     int32_t offset, int32_t* sx, int32_t* sy) {
  int64_t x = -static_cast<int64_t>(offset), y = -static_cast<int64_t>(offset);
  switch (immd::OrientOf(m.a, m.b, m.c, m.d)) {
    case Orient::kLeft: x = static_cast<int64_t>(offset) + pageWidth; break;
    case Orient::kHalf: x = static_cast<int64_t>(offset) + pageWidth; y = static_cast<int64_t>(offset) + pageHeight; break;
    case Orient::kRight: y = static_cast<int64_t>(offset) + pageHeight; break;
    default: break;
  }
  *sx = Mod(x, width);
  *sy = Mod(y, rows);
}

// Builds the shifted tile in a zeroed copy and writes it back over the original, so the caller's
// pointer stays valid. Pixels pushed off one side come in at the other, which is only right while
// the tile is a whole period of the pattern.
bool shiftTile(Heap& heap, uint8_t* bits, int32_t width, int32_t rows, int32_t rowBytes, int32_t bitsPerPixel,
               int32_t sx, int32_t sy) {
  sx = Mod(sx, width);
  sy = Mod(sy, rows);
  if (sx == 0 && sy == 0) return true;
  size_t bytes;
  if (!immd::SizeOf(rowBytes, rows, &bytes)) return false;
  auto* copy = static_cast<uint8_t*>(heap.Alloc(bytes));
  if (!copy) return false;
  std::memset(copy, 0, bytes);
  for (int32_t j = 0; j < rows; ++j) {
    const uint8_t* s = bits + static_cast<size_t>(j) * static_cast<size_t>(rowBytes);
    uint8_t* d = copy + static_cast<size_t>((j + sy) % rows) * static_cast<size_t>(rowBytes);
    for (int32_t i = 0; i < width; ++i) {
      const int32_t to = (i + sx) % width;
      if (bitsPerPixel == 8) d[to] = s[i];
      else if (GetBit(s, i)) SetBit(d, to);
    }
  }
  std::memcpy(bits, copy, bytes);
  heap.Free(copy);
  return true;
}

// Takes up to five factors of two out of the width; what is left times 32 is the least common
// multiple. Width 24 halves three times to 3, giving 96 bits or 12 bytes a row, four copies of the
// pattern. Width 64 stops after five halvings at 2 and stays 64 bits. The caller owns the tile and
// its bits.
TileBitmap* widenScreen(Heap& heap, const uint8_t* rows, int32_t width, int32_t height) {
  int32_t half = width, k = 0;
  while (k < 5 && !(half & 1)) {
    half >>= 1;
    ++k;
  }
  const int32_t rowBytes = half * 4, widthBits = half * 32;
  size_t bytes;
  if (!immd::SizeOf(rowBytes, height, &bytes)) return nullptr;
  TileBitmap* t = heap.New<TileBitmap>();
  if (!t) return nullptr;
  t->bits = static_cast<uint8_t*>(heap.Alloc(bytes));
  if (!t->bits) {
    heap.Delete(t);
    return nullptr;
  }
  std::memset(t->bits, 0, bytes);
  const int32_t src = (width + 7) / 8;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = rows + static_cast<size_t>(y) * static_cast<size_t>(src);
    uint8_t* d = t->bits + static_cast<size_t>(y) * static_cast<size_t>(rowBytes);
    // For whole-byte widths the copies start on byte borders, and rowBytes is a multiple of src
    // (12 and 3 for width 24), so bytes can be repeated.
    if (width % 8 == 0) {
      for (int32_t b = 0; b < rowBytes; ++b) d[b] = s[b % src];
      continue;
    }
    // Otherwise a copy may start inside a byte, as the second one does at bit 10 for width 10, so
    // the pixels go over one by one.
    for (int32_t x = 0, sx = 0; x < widthBits; ++x) {
      if (GetBit(s, sx)) SetBit(d, x);
      if (++sx == width) sx = 0;
    }
  }
  t->widthBits = widthBits;
  t->rows = height;
  t->rowBytes = rowBytes;
  t->kind = 1;
  return t;
}

// A page 4000 wide needs 125 words, so longer rows are cut to 4000 bits. The cut tile need not be
// a whole period any more, so this comes after the shift. Without memory the tile stays as it was,
// still valid but wide.
void narrowPatternTile(Heap& heap, TileBitmap* t, int32_t pageWidth) {
  if (t->rowBytes <= 4 || pageWidth <= 32) return;
  const int32_t words = (pageWidth + 31) / 32;
  // A tile that ends before the page does must repeat across it and keeps its full period.
  if (t->widthBits < words * 32) return;
  auto* bits = static_cast<uint8_t*>(heap.Alloc(static_cast<size_t>(words) * 4 * static_cast<size_t>(t->rows)));
  if (!bits) return;
  for (int32_t y = 0; y < t->rows; ++y)
    std::memcpy(bits + static_cast<size_t>(y) * words * 4, t->bits + static_cast<size_t>(y) * t->rowBytes,
                static_cast<size_t>(words) * 4);
  heap.Free(t->bits);
  t->bits = bits;
  t->widthBits = words * 32;
  t->rowBytes = words * 4;
}

namespace {

// Up to the cache call a failure returns with the state's old screen untouched; after it the
// screen is cleared. The phase is applied to the widened tile, so it is reduced by the widened
// size and not by the pattern's own width.
ImmdStatus SetOneBitScreen(ImmdEngine* e, const ScreenPattern& p, int16_t opaque, int32_t mode) {
  MonoState& s = *MonoStateOf(e);
  ImmdGState& g = *immd::Top(e);
  Heap& heap = e->heap;
  int32_t W, H;
  uint8_t* upright = OrientPattern(heap, p, OrientOfState(g), &W, &H);
  if (!upright) return IMMD_NO_MEMORY;
  TileBitmap* t = widenScreen(heap, upright, W, H);
  heap.Free(upright);
  if (!t) return IMMD_NO_MEMORY;
  int32_t sx, sy;
  if (mode == 1) {
    screenPlacement(g.matrix, t->widthBits, t->rows, e->pageWidth, e->pageHeight, s.shortValue / 6, &sx, &sy);
  } else {
    // The cast drops the fraction of the tint origin, which MonoSetTintBlock has clamped to the
    // page.
    sx = Mod(static_cast<int64_t>(s.tintX), t->widthBits);
    sy = Mod(static_cast<int64_t>(s.tintY), t->rows);
  }
  (void)shiftTile(heap, t->bits, t->widthBits, t->rows, t->rowBytes, 1, sx, sy);
  if (t->widthBits > e->pageWidth + 31) narrowPatternTile(heap, t, e->pageWidth);
  // A pattern definition holds 255 words a row.
  if (t->widthBits > kMaxScreenWidthBits || t->rows > kMaxScreenRows) {
    freeTile(heap, t);
    return IMMD_BAD_ARGUMENT;
  }
  // Only the header is deleted here; the copy carries the pointer to the bits on to the cache.
  const TileBitmap tile = *t;
  heap.Delete(t);
  // From here on a failure leaves no screen: the old one may be gone from
  // the cache's point of view, and the new bits are not the state's.
  uint8_t* bits = s.planeMode == 1 ? s.cache2->findOrAdd(tile) : s.cache->findOrAdd(tile);
  if (!bits) {
    ClearScreen(g, opaque);
    return IMMD_NO_MEMORY;
  }
  const uint16_t id = s.planeMode == 1 ? s.cache2->idOf(bits, nullptr) : s.cache->idOf(bits, nullptr);
  // Just the transparent screen is defined to the output at this point; an opaque one is only
  // cached and installed.
  if (opaque == 0) {
    if (uint16_t st = s.output->addPatternResourceOnce(static_cast<uint16_t>(tile.widthBits),
                                                       static_cast<uint16_t>(tile.rows), bits, id)) {
      ClearScreen(g, opaque);
      return st;
    }
  }
  SetScreen(g, bits, tile.widthBits, tile.rows, tile.rowBytes, 1, kTileMixed, opaque);
  return IMMD_OK;
}

// Halftones the pattern into one plane, or into two in plane mode 1. The opaque flag is set to 1
// whatever the caller asked for. As with one-bit screens, failures before the cache call keep the
// old screen and later ones clear it.
ImmdStatus SetGreyScreen(ImmdEngine* e, const ScreenPattern& p) {
  MonoState& s = *MonoStateOf(e);
  ImmdGState& g = *immd::Top(e);
  Heap& heap = e->heap;
  const ThresholdMatrix m{s.matrixWidth, s.matrixHeight, s.matrixCells};
  int32_t W, H;
  uint8_t* upright = OrientPattern(heap, p, OrientOfState(g), &W, &H);
  if (!upright) return IMMD_NO_MEMORY;
  // The grey screen always takes the page phase.
  int32_t sx, sy;
  screenPlacement(g.matrix, W, H, e->pageWidth, e->pageHeight, s.shortValue / 6, &sx, &sy);
  (void)shiftTile(heap, upright, W, H, W, 8, sx, sy);
  const GreyPattern gp{upright, W, H, W};
  int64_t widthBits, rows;
  // The size is worked out in 64 bits and checked before any tile is made, so an oversized pattern
  // costs no tile memory and the casts to uint16_t below lose nothing.
  if (!patternTileSize(gp, m, s.planeMode == 1 ? m.width / 3 : m.width, &widthBits, &rows) ||
      widthBits > kMaxScreenWidthBits || rows > kMaxScreenRows) {
    heap.Free(upright);
    return IMMD_BAD_ARGUMENT;
  }
  if (s.planeMode == 1) {
    TileBitmap2* t = makePatternTile2(heap, gp, m, s.greyTable);
    heap.Free(upright);
    if (!t) return IMMD_NO_MEMORY;
    const TileBitmap2 tile = *t;
    heap.Delete(t);
    // From here the tile the cache returns is used, not the local copy: its addresses are what
    // idOf and currentScreen look up.
    TileBitmap2* kept = s.cache2->findOrAddFlagged(tile);
    if (!kept) {
      ClearScreen(g, 1);
      return IMMD_NO_MEMORY;
    }
    const uint16_t id = s.cache2->idOf(kept->bits, kept->bits2);
    // Second plane first, as every two-plane tile is defined.
    if (uint16_t st = s.output->addTwoPlanePatternResourceOnce(static_cast<uint16_t>(kept->widthBits),
                                                               static_cast<uint16_t>(kept->rows), kept->bits2,
                                                               kept->bits, id)) {
      ClearScreen(g, 1);
      return st;
    }
    const size_t bytes = tileBytes(kept->rowBytes, kept->rows);
    const uint32_t c1 = classifyTile(kept->bits, bytes), c2 = classifyTile(kept->bits2, bytes);
    // One class can stand for the tile only when both planes share it; planes that differ make it
    // mixed.
    const uint32_t cls = c1 == c2 && c1 != kTileMixed ? c1 : kTileMixed;
    SetScreen(g, kept->bits, kept->widthBits, kept->rows, kept->rowBytes, 8, cls, 1);
    return IMMD_OK;
  }
  TileBitmap* t = makePatternTile(heap, gp, m, s.greyTable);
  heap.Free(upright);
  if (!t) return IMMD_NO_MEMORY;
  const TileBitmap tile = *t;
  heap.Delete(t);
  TileBitmap* kept = s.cache->findOrAddFlagged(tile);
  if (!kept) {
    ClearScreen(g, 1);
    return IMMD_NO_MEMORY;
  }
  const uint16_t id = s.cache->idOf(kept->bits, nullptr);
  if (uint16_t st = s.output->addPatternResourceOnce(static_cast<uint16_t>(kept->widthBits),
                                                     static_cast<uint16_t>(kept->rows), kept->bits, id)) {
    ClearScreen(g, 1);
    return st;
  }
  SetScreen(g, kept->bits, kept->widthBits, kept->rows, kept->rowBytes, 8,
            classifyTile(kept->bits, tileBytes(kept->rowBytes, kept->rows)), 1);
  return IMMD_OK;
}

}  // namespace

// An overflow is settled before the new pattern is looked at, so that its tile and definition go
// into the emptied cache and not into one about to be cleared. A null pattern removes the screen;
// a rejected one leaves the current screen in place.
ImmdStatus setScreenPattern(ImmdEngine* e, const ScreenPattern* p, int16_t opaque, int32_t mode) {
  if (!e || !e->page || !e->output) return IMMD_BAD_ARGUMENT;
  ResourceOverflow(e);
  ImmdGState& g = *immd::Top(e);
  if (!p) {
    ClearScreen(g, opaque);
    return IMMD_OK;
  }
  if (p->height < 1 || p->height > 0x4000 || p->width < 1 || p->width > 0x4000 || p->rowBytes < 1 ||
      (p->format != 1 && p->format != 8) || !p->pixels)
    return IMMD_BAD_ARGUMENT;
  // Neither opaque nor mode reaches the grey way, which has fixed answers for both.
  return p->format == 1 ? SetOneBitScreen(e, *p, opaque, mode) : SetGreyScreen(e, *p);
}

ImmdStatus MonoSetScreen(const ImmdImageRecord* p, int16_t opaque, ImmdEngine* e) {
  if (!p) return setScreenPattern(e, nullptr, opaque, 1);
  const ScreenPattern sp{static_cast<const uint8_t*>(p->data), p->width, p->height, p->rowBytes, p->format};
  return setScreenPattern(e, &sp, opaque, 1);
}

// Moves the point through the matrix, steps back to the left and top edge of the turned block, and
// keeps the result as the origin for mode 0.
ImmdStatus MonoSetTintBlock(const ImmdTintBitmap* p, int32_t x, int32_t y, int32_t opaque, ImmdEngine* e) {
  if (!e || !e->page || !e->output) return IMMD_BAD_ARGUMENT;
  MonoState& s = *MonoStateOf(e);
  const immd::MatrixBlock& m = immd::Top(e)->matrix;
  const immd::FPoint q = m.point(m, static_cast<float>(x), static_cast<float>(y));
  float px = q.x, py = q.y;
  if (p) {
    const float w = static_cast<float>(p->width), h = static_cast<float>(p->height);
    // The point marks one corner of the block, and a turn can make it the right or bottom one.
    // Turned left, a block 8 high is 8 wide on the page: from x = 100 it covers 93 to 100, hence -
    // h + 1.
    switch (immd::OrientOf(m.a, m.b, m.c, m.d)) {
      case Orient::kLeft: px = px - h + 1; break;
      case Orient::kHalf: px = px - w + 1; py = py - h + 1; break;
      case Orient::kRight: py = py - w + 1; break;
      default: break;
    }
  }
  // Clamped to the page (a point that is no number goes to its edge at 0).
  const float maxX = static_cast<float>(e->pageWidth - 1), maxY = static_cast<float>(e->pageHeight - 1);
  px = !(px > 0) ? 0.0f : px > maxX ? maxX : px;
  py = !(py > 0) ? 0.0f : py > maxY ? maxY : py;
  // Stored before the checks below, so the origin changes even when the pattern is null or
  // refused.
  s.tintX = px;
  s.tintY = py;
  const int16_t flag = static_cast<int16_t>(opaque);
  if (!p) return setScreenPattern(e, nullptr, flag, 0);
  // The limits are tested on the caller's own values, before the casts to int32_t.
  if (p->width > 0x4000 || p->height > 0x4000 || p->rowBytes > 0x7FFFFFFF) return IMMD_BAD_ARGUMENT;
  const ScreenPattern sp{static_cast<const uint8_t*>(p->bits), static_cast<int32_t>(p->width),
                         static_cast<int32_t>(p->height), static_cast<int32_t>(p->rowBytes), p->bitsPerPixel};
  return setScreenPattern(e, &sp, flag, 0);
}

// The tile is rebuilt from the cache item, not from the state's record. A pointer the cache does
// not know gives the default result with kind 0, so callers must test the kind before they use the
// tile.
ScreenRef currentScreen(ImmdEngine* e, const ImmdGState& g) {
  ScreenRef r;
  const auto kind = g.tile.format;
  if (!g.tile.data || (kind != 1 && kind != 8)) return r;
  MonoState& s = *MonoStateOf(e);
  const auto* bits = static_cast<const uint8_t*>(g.tile.data);
  CResourceItem* it = s.planeMode == 1 ? s.cache2->itemOf(bits) : s.cache->itemOf(bits);
  if (!it) return r;
  r.kind = kind;
  r.tile = TileBitmap{it->bits(), it->widthBits(), it->rows(), it->rowBytes(), kind};
  r.bits2 = it->bits2();
  r.id = it->id;
  return r;
}

}  // namespace zvmono
