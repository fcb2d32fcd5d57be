/*
 * Stores one-bit images by slot and places them on the page. A store turns the pixels to the
 * current matrix, makes a record and links it into the slot table and the slots list, moving a
 * replaced record to the retired list. A put looks the record up and either appends PutImage
 * commands or, where the printer's copy cannot serve, draws the kept raw rows as a mask. A clear
 * sends ClearImage but leaves the record in its slot, so later puts still find it and take the
 * mask path.
 */
#include "engine/stream/image_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/batching.h"
#include "engine/core/internal.h"
#include "engine/core/scan.h"
#include "engine/stream/bitmap_turns.h"
#include "engine/stream/image_placement.h"
#include "engine/stream/stream_engine.h"

namespace zvstream {

using namespace immd;

namespace {

constexpr int16_t kCacheNone = 0x7FFF;

// The stream's slot table, made on first use once the core's slot count is
// fixed; none before IMMDSetImageCacheInfo.
ImageCacheRecord** SlotTable(ImmdEngine* e) {
  ImmdImageCache& c = *e->imageCache;
  if (!c.slots) return nullptr;
  ImageCacheRecords& r = StateOf(e)->cache;
  if (!r.table) {
    // Callers read a null entry as an empty slot, so the entries must start out null. At least one
    // entry is asked for even when the slot count is 0.
    r.table = static_cast<ImageCacheRecord**>(e->heap.Alloc(sizeof(ImageCacheRecord*) * (c.slotCount ? c.slotCount : 1)));
    if (!r.table) return nullptr;
    r.tableSize = c.slotCount;
  }
  return r.table;
}

// Walks the links rather than the records, so removing the head needs no special case. A record
// that is not on the list leaves it unchanged.
void Unlink(ImageCacheRecord** list, ImageCacheRecord* r) {
  for (ImageCacheRecord** p = list; *p; p = &(*p)->next) {
    if (*p == r) {
      *p = r->next;
      r->next = nullptr;
      return;
    }
  }
}

void Append(ImageCacheRecord** list, ImageCacheRecord* r) {
  ImageCacheRecord** p = list;
  while (*p) p = &(*p)->next;
  r->next = nullptr;
  *p = r;
}

void FreeRecord(Heap& h, ImageCacheRecord* r) {
  h.Free(r->bits);
  h.Free(r->streamBits);
  h.Delete(r);
}

// The entry drawn as an ordinary mask from its raw rows, at unit matrix.
ImmdStatus DrawCachedImageAsMask(ImmdEngine* e, float left, float top, const ImageCacheRecord& r) {
  ImmdPaintContext& pc = e->page->ctx;
  SetEdgeModes(e);
  ImmdGState& g = *Top(e);
  // The mask copy kernel uses rows in place only when this is not 0; at 0 it copies them, so
  // streamBits stays the record's own.
  pc.maskOwn = 0;
  const int32_t orientation = pc.orientation;
  const MatrixBlock saved = g.matrix;
  const float scale = g.scale;
  pc.orientation = 0;
  g.scale = 1.0f;
  // The rows were turned when they were stored; drawing them under the page matrix would turn them
  // twice.
  g.matrix.a = g.matrix.d = 1.0f;
  g.matrix.b = g.matrix.c = g.matrix.tx = g.matrix.ty = 0.0f;
  g.matrix.det = 1.0f;
  g.matrix.scale = 1.0f;
  DeriveMatrix(g.matrix);
  const ImmdImageRecord mask{r.streamBits, r.width, r.height, (r.width + 7) / 8, 1};
  const ImmdStatus st = PlaceImage(mask, static_cast<int32_t>(std::trunc(left + 0.5f)),
                                   static_cast<int32_t>(std::trunc(top + 0.5f)), e);
  // Restored whatever PlaceImage returned, because the caller's graphics state must outlive a
  // failed draw.
  g.matrix = saved;
  g.scale = scale;
  pc.orientation = orientation;
  return st;
}

// Truncates to sixteenths, so 10.5 becomes 168. NaN gives 0 and the limits lie within int32_t,
// which keeps the cast defined.
int32_t Fixed16(float v) {
  const double d = static_cast<double>(v) * 16.0;
  if (!(d == d)) return 0;
  return static_cast<int32_t>(std::clamp(d, -2147483520.0, 2147483520.0));
}

}  // namespace

// Chooses the last band touched so far, cut to the page and, for other page kinds, to the window:
// a window bottom of 500 with bands of 128 rows gives at most band 3. With nothing touched it is
// band 0.
ImmdStatus AppendClearImageCommand(uint16_t id, ImmdEngine* e) {
  ImmdPaintContext& pc = e->page->ctx;
  const int32_t pageLast = e->bandCount - 1;
  int32_t band = 0;
  if (WholePageWindowKind(pc.pageKind)) {
    if (pc.touchedFirst != kCacheNone) band = std::min<int32_t>(pc.touchedLast, pageLast);
  } else {
    const int32_t last = std::min<int32_t>(pc.touchedLast, pageLast);
    if (pc.touchedFirst != kCacheNone && last >= pc.touchedFirst) {
      band = last;
      if (e->window && e->bandHeight > 0 && e->window->top <= e->window->bottom)
        band = std::min(band, e->window->bottom / e->bandHeight);
    }
  }
  band = std::clamp(band, 0, std::max(0, e->bands->recordCount - 1));
  CBandRecord* r = e->bands->GetRecord(band);
  if (ImmdStatus st = r->CreateList(e->heap, static_cast<uint16_t>(band), &pc)) return st;
  return AddClearImage(e->heap, r->list, id);
}

ImmdStatus StreamSetImageCache(uint16_t, int16_t width, int16_t height, int32_t, const uint8_t* pixels, uint16_t slot,
                               ImmdEngine* e) {
  if (!e || !e->page || !pixels) return IMMD_BAD_ARGUMENT;
  if (width > 248 || height > 248 || width < 1 || height < 1) return IMMD_BAD_ARGUMENT;
  ImageCacheRecord** table = SlotTable(e);
  // SlotTable returns null both without a cache and without memory; this test tells the two apart.
  if (!e->imageCache->slots) return IMMD_BAD_ARGUMENT;
  if (!table) return IMMD_NO_MEMORY;
  if (slot >= e->imageCache->slotCount) return IMMD_BAD_ARGUMENT;
  Heap& h = e->heap;
  ImageCacheRecords& cache = StateOf(e)->cache;
  // Turned (and scaled) first: nothing is sent or retired for a store that
  // cannot be made.
  const MatrixBlock& m = Top(e)->matrix;
  const BitmapMatrix bm{m.a, m.b, m.c, m.d, m.scale};
  // A matrix with no device form for the bits is a refusal (the caller
  // draws the glyph uncached), not a shortage of memory.
  if (!hasDeviceForm(bm, true)) return IMMD_BAD_ARGUMENT;
  OrientedBitmap* o = orientBitmap1(h, width, height, pixels, bm, true);
  if (!o) return IMMD_NO_MEMORY;
  // Checked again because turning and scaling change the size, and the record holds each side in
  // one byte.
  if (o->width > 248 || o->height > 248) {
    freeOrientedBitmap(h, o);
    return IMMD_BAD_ARGUMENT;
  }
  auto* rec = h.New<ImageCacheRecord>();
  if (!rec) {
    freeOrientedBitmap(h, o);
    return IMMD_NO_MEMORY;
  }
  rec->width = static_cast<uint8_t>(o->width);
  rec->height = static_cast<uint8_t>(o->height);
  rec->bits = o->bits;
  rec->streamBits = o->streamBits;
  rec->xOffset = o->xOffset;
  rec->yOffset = o->yOffset;
  // The record owns both buffers now; clearing the pointers keeps freeOrientedBitmap from
  // releasing them.
  o->bits = o->streamBits = nullptr;
  freeOrientedBitmap(h, o);
  ImageCacheRecord* held = table[slot];
  if (held && (e->optionFlags & IMMD_OPT_SELECT_SPACE) && !held->cleared) {
    // The last step that can fail. Until it succeeds the slot and the lists are untouched, so only
    // the new record has to be freed.
    if (ImmdStatus st = AppendClearImageCommand(held->id, e)) {
      FreeRecord(h, rec);
      return st;
    }
  }
  const uint16_t count = e->imageCache->slotCount;
  rec->id = slot;
  if (held) {
    // A replaced entry gets a new id, since commands already on the page name the old one. With
    // 100 slots, slot 5 uses 5, 105, 205 and so on to 65505, then 5 again; ids of different slots
    // never meet because they differ modulo the count.
    const uint32_t next = uint32_t{held->id} + count;
    rec->id = next <= 0xFFFF ? static_cast<uint16_t>(next) : slot;
    Unlink(&cache.slots, held);
    // Retired, not freed: the resource section still has to send it for the puts made before this
    // store.
    Append(&cache.retired, held);
  }
  Append(&cache.slots, rec);
  table[slot] = rec;
  ++e->imageCache->storedCount;
  return IMMD_OK;
}

ImmdStatus StreamPutImageCache(int32_t x, int32_t y, uint16_t slot, ImmdEngine* e) {
  if (!e || !e->page) return IMMD_BAD_ARGUMENT;
  ImageCacheRecords& cache = StateOf(e)->cache;
  if (!e->imageCache->slots || !cache.table || slot >= e->imageCache->slotCount || !cache.table[slot])
    return IMMD_BAD_ARGUMENT;
  ImageCacheRecord& r = *cache.table[slot];
  // A single blank pixel paints nothing, so it is marked as sent and no command is made.
  if (r.width == 1 && r.height == 1 && r.streamBits[0] == 0) {
    r.skip = 1;
    return IMMD_OK;
  }
  ImmdGState& g = *Top(e);
  ImmdPaintContext& pc = e->page->ctx;
  const FPoint p = g.matrix.point(g.matrix, static_cast<float>(x), static_cast<float>(y));
  // The glyph's pixels by the scan converter's inclusion rule, as masks and
  // fills: one further across the turned axes of pages of orientation 1 to 3.
  const int32_t code = pc.orientation;
  const float left = p.x - r.xOffset + ((code == 1 || code == 2) ? 1.0f : 0.0f);
  const float top = p.y - r.yOffset + ((code == 2 || code == 3) ? 1.0f : 0.0f);
  const int32_t x0 = Fixed16(left), y0 = Fixed16(top);
  const int32_t x1 = Fixed16(left + r.width), y1 = Fixed16(top + r.height);
  const int32_t* cb = g.clip.box;
  // The clip box is ordered left, right, top, bottom. A box that only touches an edge passes here
  // and is dropped later for its zero width or height.
  if (ClipEmpty(g.clip) || x1 < cb[0] || x0 > cb[1] || y1 < cb[2] || y0 > cb[3]) return IMMD_OK;
  // The mask path: a clip that is no plain rectangle, an entry the printer
  // was told to drop, or one whose bits go out only with the next page's
  // resources (stored after this page's resource section was sent).
  const bool sendable = r.skip || !StateOf(e)->resourcesSent;
  if (!g.clip.region->rect || r.cleared || !sendable) return DrawCachedImageAsMask(e, left, top, r);
  SixteenthBox box{std::max(x0, cb[0]), std::max(y0, cb[2]), std::min(x1, cb[1]), std::min(y1, cb[3])};
  setPaintColor(g, &pc);
  pc.imageColor0 = g.color1;
  pc.imageColor1 = g.color2;
  setPaintRop(0xCC, &pc, 1);
  return PutCachedImageBands(e, x0, y0, box, r);
}

ImmdStatus StreamClearImageCache(uint16_t slot, ImmdEngine* e) {
  if (!e || !e->imageCache->slots) return IMMD_BAD_ARGUMENT;
  ImageCacheRecords& cache = StateOf(e)->cache;
  if (!cache.table || slot >= e->imageCache->slotCount || !cache.table[slot]) return IMMD_OK;
  if (!(e->optionFlags & IMMD_OPT_SELECT_SPACE)) return IMMD_OK;
  ImageCacheRecord& r = *cache.table[slot];
  if (r.cleared) return IMMD_OK;
  if (!e->page) return IMMD_BAD_ARGUMENT;
  const ImmdStatus st = AppendClearImageCommand(r.id, e);
  // Set only on success, so a failed clear can be tried again.
  if (st == IMMD_OK) r.cleared = 1;
  return st;
}

}  // namespace zvstream
