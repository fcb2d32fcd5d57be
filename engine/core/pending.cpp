// Entry points whose drawing work is not built yet in this engine core: they
// answer "not supported" and change nothing.
#include "engine/core/immd.h"
#include "engine/core/internal.h"

namespace immd {

#define IMMD_NOT_BUILT(name, params) \
  ImmdStatus name params { return IMMD_NOT_SUPPORTED; }

IMMD_NOT_BUILT(IMMDSetScreen, (const ImmdImageRecord*, int16_t, ImmdEngine*))
IMMD_NOT_BUILT(IMMDPutImage, (ImmdImageRecord*, int32_t, int32_t, int32_t, int32_t, ImmdEngine*))
IMMD_NOT_BUILT(IMMDPutImageMask, (ImmdImageRecord*, int32_t, int32_t, uint16_t, ImmdEngine*))
IMMD_NOT_BUILT(IMMDSetImageTable, (uint16_t, const uint32_t*, int32_t, ImmdEngine*))
IMMD_NOT_BUILT(IMMDPutImageWithMask, (ImmdImageRecord*, ImmdImageRecord*, ImmdEngine*))
IMMD_NOT_BUILT(IMMDPutImageCache, (int32_t, int32_t, uint16_t, ImmdEngine*))
#undef IMMD_NOT_BUILT


// ---------------------------------------------------------------- image cache

ImmdStatus IMMDSetImageCacheInfo(uint16_t slots, ImmdEngine* e) {
  if (!e) return IMMD_BAD_ARGUMENT;
  ImmdImageCache& c = *e->imageCache;
  // The first successful call fixes the table's size; a later call with another count returns OK
  // and changes nothing.
  if (c.slots) return IMMD_OK;
  // A request for zero slots still allocates one pointer, so the table counts as set up, but
  // slotCount stays 0 and every slot number is then refused.
  c.slots = static_cast<CachedImage**>(e->heap.Alloc(sizeof(CachedImage*) * (slots ? slots : 1)));
  if (!c.slots) return IMMD_NO_MEMORY;
  c.slotCount = slots;
  return IMMD_OK;
}

// Empties a slot by moving its image to the end of the retired list; nothing is freed here. An
// already empty slot is a success.
ImmdStatus IMMDClearImageCache(uint16_t slot, ImmdEngine* e) {
  if (!e) return IMMD_BAD_ARGUMENT;
  ImmdImageCache& c = *e->imageCache;
  if (!c.slots || slot >= c.slotCount) return IMMD_BAD_ARGUMENT;
  CachedImage* old = c.slots[slot];
  if (!old) return IMMD_OK;
  c.slots[slot] = nullptr;
  // The image becomes the list's tail, so a link left from earlier use must not follow it.
  old->next = nullptr;
  if (c.retiredLast) {
    c.retiredLast->next = old;
  } else {
    c.retiredFirst = old;
  }
  c.retiredLast = old;
  return IMMD_OK;
}

// Stores an image under the identity orientation; the turned and scaled forms
// come with the image transforms.
ImmdStatus IMMDSetImageCache(uint16_t, int16_t width, int16_t height, int32_t, const uint8_t* bits, uint16_t slot,
                             ImmdEngine* e) {
  if (!e) return IMMD_BAD_ARGUMENT;
  ImmdImageCache& c = *e->imageCache;
  if (width < 1 || width > 248 || height < 1 || height > 248 || !c.slots || slot >= c.slotCount || !bits)
    return IMMD_BAD_ARGUMENT;
  if (!e->page) return IMMD_BAD_ARGUMENT;
  // Refused before any allocation, so the slot keeps the image it had.
  if (Top(e)->matrix.cls != 3) return IMMD_NOT_SUPPORTED;
  CachedImage* img = static_cast<CachedImage*>(e->heap.Alloc(sizeof(CachedImage)));
  if (!img) return IMMD_NO_MEMORY;
  // Rows are padded to whole bytes at one bit per pixel: 10 by 5 pixels take 2 * 5 = 10 bytes.
  const size_t bytes = static_cast<size_t>((width + 7) / 8) * static_cast<size_t>(height);
  img->data = static_cast<uint8_t*>(e->heap.Alloc(bytes));
  if (!img->data) {
    // No slot holds the record yet, so it must be released here or it would leak.
    e->heap.Free(img);
    return IMMD_NO_MEMORY;
  }
  // The cache keeps its own copy, so the caller may reuse bits after the call.
  for (size_t i = 0; i < bytes; ++i) img->data[i] = bits[i];
  img->width = width;
  img->height = height;
  return StoreCachedImage(e->heap, c, img, width, height, slot);
}

}  // namespace immd
