#include "engine/mono/image_cache.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/scan.h"
#include "engine/mono/mask_paint.h"
#include "engine/mono/mono_frame.h"
#include "engine/mono/mono_paint.h"
#include "engine/stream/bitmap_turns.h"

namespace zvmono {

using namespace immd;

namespace {

CacheSlots& SlotsOf(ImmdEngine* e) { return MonoStateOf(e)->cacheSlots; }

void FreeEntry(ImmdEngine* e, CacheEntry* c) {
  if (!c) return;
  e->heap.Free(c->bits);
  e->heap.Delete(c);
}

bool HasSlotArray(ImmdEngine* e) {
  CacheSlots& cs = SlotsOf(e);
  if (cs.slots) return true;
  cs.slots = e->heap.NewArray<CacheEntry*>(cs.count ? cs.count : 1);
  if (!cs.slots) return false;
  for (uint16_t i = 0; i < cs.count; ++i) cs.slots[i] = nullptr;
  return true;
}

// The last band with a list, or -1.
int32_t LastTouchedBand(ImmdEngine* e) {
  const MonoState& s = *MonoStateOf(e);
  if (!s.records) return -1;
  for (int32_t i = s.listCount - 1; i >= 0; --i)
    if (s.records[i] && s.records[i]->list()) return i;
  return -1;
}

// A release of id into the page: into the last band with a list, or into
// band 0 (made for it) when nothing has been drawn yet.
uint16_t ReleaseCachedImage(ImmdEngine* e, uint16_t id) {
  int32_t band = LastTouchedBand(e);
  if (band < 0) band = 0;
  CBandRecordV* r = recordOf(e, band);
  if (!r) return IMMD_NO_MEMORY;
  uint16_t st = r->createList();
  return st ? st : r->list()->addReleaseImageCommand(id);
}

// The bits turned into device orientation by the linear part of the current
// matrix (the right angles and mirrors; any other matrix keeps them as they
// are), with the distance from the placement point to the top-left corner.
CacheEntry* OrientCachedImage(ImmdEngine* e, int16_t w, int16_t h, const uint8_t* bits) {
  const MatrixBlock& m = Top(e)->matrix;
  const zvstream::BitmapMatrix bm{m.a, m.b, m.c, m.d, 1.0f};
  CacheEntry* c = e->heap.New<CacheEntry>();
  if (!c) return nullptr;
  if (zvstream::hasDeviceForm(bm, false) && !(m.a == 1 && m.d == 1)) {
    zvstream::OrientedBitmap* o = zvstream::orientBitmap1(e->heap, w, h, bits, bm, false, false);
    if (!o) {
      e->heap.Delete(c);
      return nullptr;
    }
    c->width = o->width;
    c->height = m.a == 0 ? w : o->height;
    c->xOffset = o->xOffset;
    c->yOffset = o->yOffset;
    c->bits = o->bits;
    o->bits = nullptr;
    zvstream::freeOrientedBitmap(e->heap, o);
    return c;
  }
  const size_t bytes = static_cast<size_t>((w + 7) / 8) * static_cast<size_t>(h);
  c->bits = static_cast<uint8_t*>(e->heap.AllocUninitialized(bytes));
  if (!c->bits) {
    e->heap.Delete(c);
    return nullptr;
  }
  std::memcpy(c->bits, bits, bytes);
  c->width = w;
  c->height = h;
  return c;
}

// Registers the entry's bits for download (a copy: the registry may code
// it and owns it).
uint16_t Download(ImmdEngine* e, CacheEntry& c) {
  const size_t bytes = static_cast<size_t>((c.width + 7) / 8) * static_cast<size_t>(c.height);
  auto* copy = static_cast<uint8_t*>(e->heap.AllocUninitialized(bytes));
  if (!copy) return IMMD_NO_MEMORY;
  std::memcpy(copy, c.bits, bytes);
  if (uint16_t st = MonoStateOf(e)->output->addImageResource(c.id, static_cast<uint8_t>(c.width),
                                                              static_cast<uint8_t>(c.height), copy))
    return st;
  c.downloaded = true;
  return 0;
}

// PlaceCachedImage commands over the pixel box [bx0, bx1) x [by0, by1) of an
// entry whose top-left corner is at (left, top).
uint16_t PaintCachedImage(ImmdEngine* e, int32_t left, int32_t top, int32_t bx0, int32_t bx1, int32_t by0,
                          int32_t by1, const CacheEntry& c) {
  if (bx0 >= bx1 || by0 >= by1) return 0;
  MonoState& s = *MonoStateOf(e);
  const int32_t H = e->bandHeight;
  for (int32_t y = by0; y < by1;) {
    const int32_t band = y / H, bandTop = band * H;
    const int32_t last = std::min(by1 - 1, bandTop + H - 1);
    CBandRecordV* r = recordOf(e, band);
    if (!r) return IMMD_NO_MEMORY;
    uint16_t st = r->createList();
    if (!st) st = r->syncForBitmap(s.paint.ps);
    if (!st)
      st = r->list()->addCachedImageCommand(bx0, bx1 - 1, y - bandTop, last - bandTop, c.id,
                                            static_cast<uint8_t>(y - top), static_cast<uint16_t>(bx0 - left));
    if (st) return st;
    y = last + 1;
  }
  return 0;
}

}  // namespace

uint16_t nextCacheId(uint16_t slot, const CacheEntry* previous, uint16_t count) {
  if (!previous) return slot;
  const uint32_t next = uint32_t{previous->id} + count;
  return next < 0x10000 ? static_cast<uint16_t>(next) : slot;
}

ImmdStatus MonoSetImageCacheInfo(uint16_t slots, ImmdEngine* e) {
  if (!e || !e->output) return IMMD_BAD_ARGUMENT;
  CacheSlots& cs = SlotsOf(e);
  if (cs.slots) return IMMD_OK;  // sized once
  cs.count = slots;
  if (!HasSlotArray(e)) {
    cs.count = kDefaultCacheSlots;
    return IMMD_NO_MEMORY;
  }
  return IMMD_OK;
}

ImmdStatus MonoSetImageCache(int16_t width, int16_t height, const uint8_t* bits, uint16_t slot, ImmdEngine* e) {
  if (!e || !e->output || !e->page) return IMMD_BAD_ARGUMENT;
  CacheSlots& cs = SlotsOf(e);
  if (width < 1 || height < 1 || width > 248 || height > 248 || slot >= cs.count || !bits) return IMMD_BAD_ARGUMENT;
  if (!HasSlotArray(e)) return IMMD_NO_MEMORY;
  CacheEntry* old = cs.slots[slot];
  const uint16_t id = nextCacheId(slot, old, cs.count);
  if (old) {
    // The old image leaves the printer whenever it was downloaded, in
    // whatever form it went.
    uint16_t st = old->downloaded ? ReleaseCachedImage(e, old->id) : 0;
    FreeEntry(e, old);
    cs.slots[slot] = nullptr;
    if (st) return st;
  }
  CacheEntry* c = OrientCachedImage(e, width, height, bits);
  if (!c) return IMMD_NO_MEMORY;
  c->id = id;
  c->blank = c->width == 1 && c->height == 1 && c->bits[0] == 0;
  if (uint16_t st = Download(e, *c)) {
    FreeEntry(e, c);
    return st;
  }
  cs.slots[slot] = c;
  return IMMD_OK;
}

ImmdStatus MonoClearImageCache(uint16_t slot, ImmdEngine* e) {
  if (!e || !e->output) return IMMD_BAD_ARGUMENT;
  CacheSlots& cs = SlotsOf(e);
  if (slot >= cs.count) return IMMD_BAD_ARGUMENT;
  CacheEntry* c = cs.slots ? cs.slots[slot] : nullptr;
  if (!c || !c->bits) return IMMD_OK;
  uint16_t st = 0;
  if (c->downloaded) {
    if (!e->page) return IMMD_BAD_ARGUMENT;  // the release needs a page
    st = ReleaseCachedImage(e, c->id);
  }
  c->downloaded = false;
  e->heap.Free(c->bits);
  c->bits = nullptr;
  return st;
}

ImmdStatus MonoClearImageCacheAll(ImmdEngine* e) {
  if (!e || !e->output) return IMMD_BAD_ARGUMENT;
  MonoState& s = *MonoStateOf(e);
  s.clearAll = true;
  // The clear-all section drops every image the printer holds: the resident
  // ones are forgotten here too, and the slots that named them register
  // their images again -- at once when the open page may already place them
  // (the section opens that page, before its definitions), else at their
  // next placement.
  s.output->residentImages().clear();
  const bool touched = e->page && pageTouched(e);
  CacheSlots& cs = s.cacheSlots;
  if (cs.slots)
    for (uint16_t i = 0; i < cs.count; ++i) {
      CacheEntry* c = cs.slots[i];
      if (!c || !c->downloaded || !c->bits || s.output->pageImages().find(c->id, true)) continue;
      c->downloaded = false;
      if (touched) (void)Download(e, *c);  // without memory: registered at the next placement
    }
  return IMMD_OK;
}

ImmdStatus MonoPutImageCache(int32_t x, int32_t y, uint16_t slot, ImmdEngine* e) {
  if (!e || !e->output || !e->page) return IMMD_BAD_ARGUMENT;
  CacheSlots& cs = SlotsOf(e);
  if (slot >= cs.count || !cs.slots || !cs.slots[slot]) return IMMD_BAD_ARGUMENT;
  CacheEntry& c = *cs.slots[slot];
  // A cleared slot's image was released on the printer.
  if (!c.bits) return IMMD_BAD_ARGUMENT;
  if (c.blank) return IMMD_OK;
  ImmdGState& g = *Top(e);
  ImmdPaintContext& pc = e->page->ctx;
  if (ClipEmpty(g.clip) || pc.orientation == -1) return IMMD_OK;
  const FPoint p = g.matrix.point(g.matrix, static_cast<float>(x), static_cast<float>(y));
  const double left = static_cast<double>(p.x) - c.xOffset, top = static_cast<double>(p.y) - c.yOffset;
  if (!(left == left) || !(top == top) || std::fabs(left) > 1e8 || std::fabs(top) > 1e8) return IMMD_OK;
  // The box in 28.4 (truncated), and in whole pixels by a shift right by 4.
  const auto x0 = static_cast<int32_t>(left * 16), y0 = static_cast<int32_t>(top * 16);
  const auto x1 = static_cast<int32_t>((c.width + left) * 16), y1 = static_cast<int32_t>((c.height + top) * 16);
  const int32_t* cb = g.clip.box;
  if (x1 < cb[0] || x0 > cb[1] || y1 < cb[2] || y0 > cb[3]) return IMMD_OK;
  if (!c.downloaded)
    if (uint16_t st = Download(e, c)) return st;
  const int32_t L = x0 >> 4, T = y0 >> 4;
  if (g.clip.region && g.clip.region->rect && x0 >= 0) {
    if (uint16_t st = selectBrush(e, g)) return st;
    if (uint16_t st = selectImageTile(e, ForegroundGrey(g))) return st;
    MonoPaint& mp = MonoStateOf(e)->paint;
    mp.requestedRop = 0xCC;
    mp.ps.rop = reduceRop(0xCC, mp.tileClass, true);
    const SpanRegion& r = *g.clip.region;
    const MonoState& s = *MonoStateOf(e);
    const int32_t bx0 = std::max({L, r.minX, 0});
    const int32_t bx1 = std::min({L + c.width, r.maxX + 1, e->pageWidth});
    const int32_t by0 = std::max({T, r.top, 0});
    const int32_t by1 = std::min({T + c.height, r.bottom + 1, s.listCount * e->bandHeight});
    return PaintCachedImage(e, L, T, bx0, bx1, by0, by1, c);
  }
  // Off the page's left edge or under a shaped clip: drawn as a mask from
  // the entry's bits at the same pixels.
  uint16_t own = 0;
  const ImmdImageRecord mask{c.bits, c.width, c.height, (c.width + 7) / 8, 1};
  return drawPlacedMask(e, mask, MaskPlacement{1, 0, 0, 1, static_cast<float>(L), static_cast<float>(T)}, &own, false);
}

}  // namespace zvmono
