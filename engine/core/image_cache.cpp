// The image cache: small one-bit images stored once in device orientation
// and painted many times as Bitmap commands.
#include <algorithm>
#include <cmath>

#include "engine/core/image.h"
#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/scan.h"
#include "engine/core/transform.h"

namespace immd {

namespace {

int32_t Fixed16(float v) { return static_cast<int32_t>(std::clamp(v * 16.0f, -2147483520.0f, 2147483520.0f)); }

}  // namespace

ImmdStatus IMMDSetImageCacheInfo(uint16_t slots, ImmdEngine* e) {
  if (!e) return IMMD_BAD_ARGUMENT;
  ImmdImageCache& c = *e->imageCache;
  if (c.slots) return IMMD_OK;
  c.slots = static_cast<CachedImage**>(e->heap.Alloc(sizeof(CachedImage*) * (slots ? slots : 1)));
  if (!c.slots) return IMMD_NO_MEMORY;
  c.slotCount = slots;
  return IMMD_OK;
}

ImmdStatus IMMDClearImageCache(uint16_t slot, ImmdEngine* e) {
  if (!e) return IMMD_BAD_ARGUMENT;
  ImmdImageCache& c = *e->imageCache;
  if (!c.slots || slot >= c.slotCount) return IMMD_BAD_ARGUMENT;
  CachedImage* old = c.slots[slot];
  if (!old) return IMMD_OK;
  c.slots[slot] = nullptr;
  old->next = nullptr;
  if (c.retiredLast) {
    c.retiredLast->next = old;
  } else {
    c.retiredFirst = old;
  }
  c.retiredLast = old;
  return IMMD_OK;
}

ImmdStatus IMMDSetImageCache(uint16_t, int16_t width, int16_t height, int32_t, const uint8_t* bits, uint16_t slot,
                             ImmdEngine* e) {
  if (!e) return IMMD_BAD_ARGUMENT;
  ImmdImageCache& c = *e->imageCache;
  if (width > 248 || height > 248 || static_cast<uint16_t>(width - 1) > 247 || static_cast<uint16_t>(height - 1) > 247)
    return IMMD_BAD_ARGUMENT;
  if (!c.slots || slot >= c.slotCount || !bits || !e->page) return IMMD_BAD_ARGUMENT;
  // Turned (and resampled by the scale factor) under the current matrix; a
  // matrix that is no right angle has no device form. An entry that would be
  // resampled past a node's sizes is refused before it is made (a scale of
  // some hundreds made gigabytes first).
  if (Bitmap1NodeTooLarge(width, height, Top(e)->matrix)) return IMMD_BAD_ARGUMENT;
  CachedImage* node = transformBitmap1Node(e->heap, width, height, bits, Top(e)->matrix, 1);
  if (!node) return IMMD_NO_MEMORY;
  return StoreCachedImage(e->heap, c, node, width, height, slot);
}

ImmdStatus IMMDPutImageCache(int32_t x, int32_t y, uint16_t slot, ImmdEngine* e) {
  if (!e || !e->page) return IMMD_BAD_ARGUMENT;
  ImmdImageCache& c = *e->imageCache;
  if (!c.slots || slot >= c.slotCount || !c.slots[slot]) return IMMD_BAD_ARGUMENT;
  const CachedImage& img = *c.slots[slot];
  ImmdGState& g = *Top(e);
  ImmdPaintContext& pc = e->page->ctx;
  if (img.width == 1 && img.height == 1 && img.data[0] == 0) return IMMD_OK;
  if (ClipEmpty(g.clip) || pc.orientation == -1) return IMMD_OK;
  const FPoint p = g.matrix.point(g.matrix, static_cast<float>(x), static_cast<float>(y));
  const FPoint o{p.x - img.originX, p.y - img.originY};
  int32_t x0 = Fixed16(o.x), x1 = Fixed16(o.x + img.width), y0 = Fixed16(o.y), y1 = Fixed16(o.y + img.height);
  const int32_t* cb = g.clip.box;
  if (x0 > cb[1] || x1 < cb[0] || y0 > cb[3] || y1 < cb[2]) return IMMD_OK;
  const int32_t code = pc.orientation;
  const bool xUpper = code != 0 && code != 3, yUpper = code != 0 && code != 1;
  const ImmdImageRecord rec{img.data, img.width, img.height, (img.width + 7) / 8, 1};
  const int32_t ox = xUpper ? (x0 + 16) >> 4 : x0 >> 4;
  const int32_t oy = yUpper ? (y0 + 16) >> 4 : y0 >> 4;
  if (!g.clip.region->rect) {
    SetupMask(e, rec, ox, oy);
    const FPoint corners[4] = {o, {o.x + img.width, o.y}, {o.x + img.width, o.y + img.height}, {o.x, o.y + img.height}};
    const ImmdStatus st = FillDeviceQuad(e, corners, 4);
    pc.image = ImmdImageRecord{};
    return st;
  }
  // A plain rectangular clip: the box cut to it, one rectangle.
  x0 = std::max(x0, cb[0]);
  x1 = std::min(x1, cb[1]);
  y0 = std::max(y0, cb[2]);
  y1 = std::min(y1, cb[3]);
  // The box is in 1/16 pixel and its edges round to the pixel past them under
  // the turned orientations, so the pixels are cut once more to the clip's own
  // columns and rows: the band window stops a column short of narrow bitmaps.
  const SpanRegion& clip = *g.clip.region;
  if (clip.Empty()) return IMMD_OK;
  const int32_t c0 = std::max(xUpper ? (x0 + 16) >> 4 : x0 >> 4, std::max(clip.spans[0].x0, 0));
  const int32_t c1 = std::min(xUpper ? ((x1 + 16) >> 4) - 1 : (x1 >> 4) - 1, clip.spans[0].x1);
  const int32_t r0 = std::max(yUpper ? (y0 + 16) >> 4 : (y0 + 15) >> 4, clip.top);
  const int32_t r1 = std::min(yUpper ? y1 >> 4 : (y1 - 1) >> 4, clip.bottom);
  if (c0 > c1 || r0 > r1) return IMMD_OK;
  SetupMask(e, rec, ox, oy);
  const ImmdStatus st = imageRect(c0, c1, r0, r1, &pc);
  pc.image = ImmdImageRecord{};
  return st;
}

}  // namespace immd
