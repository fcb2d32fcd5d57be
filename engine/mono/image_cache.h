// The image cache of the monochrome engine: small one-bit images (glyphs)
// stored by slot, turned once into device orientation, downloaded to the
// printer once and then placed by id (PlaceCachedImage), or drawn as masks
// from their stored bits where a placement by id cannot serve (a left edge
// off the page, a clip that is not a rectangle).
#pragma once

#include <cstdint>

#include "engine/core/engine.h"

namespace zvmono {

// One slot in use. The entry keeps its turned bits (rows of (width + 7) / 8
// bytes) for its whole life; the output context's image registry holds the
// downloaded copy.
struct CacheEntry {
  uint16_t id = 0;
  int16_t width = 0, height = 0;
  uint8_t* bits = nullptr;  // null once the slot was cleared
  float xOffset = 0, yOffset = 0;
  bool downloaded = false;  // a definition of id is on (or on its way to) the printer
  bool blank = false;       // 1 x 1 and clear: draws nothing
};

// The slot table: 32 slots until IMMDSetImageCacheInfo sizes it (once).
struct CacheSlots {
  uint16_t count = 32;
  CacheEntry** slots = nullptr;  // made on first use
};

constexpr uint16_t kDefaultCacheSlots = 32;

// The id of the entry stored in slot `slot` when its previous entry had id
// `previous` (or none): the slot itself, else previous + count while that
// stays below 0x10000.
uint16_t nextCacheId(uint16_t slot, const CacheEntry* previous, uint16_t count);

ImmdStatus MonoSetImageCacheInfo(uint16_t slots, ImmdEngine* e);
ImmdStatus MonoSetImageCache(int16_t width, int16_t height, const uint8_t* bits, uint16_t slot, ImmdEngine* e);
ImmdStatus MonoPutImageCache(int32_t x, int32_t y, uint16_t slot, ImmdEngine* e);
ImmdStatus MonoClearImageCache(uint16_t slot, ImmdEngine* e);
ImmdStatus MonoClearImageCacheAll(ImmdEngine* e);

}  // namespace zvmono
