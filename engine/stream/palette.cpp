/*
 * Holds the stream engine's own copy of a 16- or 256-entry palette for pages of space 1; other
 * types and spaces go on to the core's routine.
 */
#include "engine/stream/palette.h"

#include <cstring>

#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/stream/stream_engine.h"

namespace zvstream {

void FreePaletteCopy(ImmdEngine* e) {
  if (!e) return;
  StreamState* s = StateOf(e);
  if (!s) return;
  e->heap.Free(s->paletteCopy);
  s->paletteCopy = nullptr;
  s->paletteCount = 0;
}

ImmdStatus StreamSetImageTable(uint16_t type, const uint32_t* entries, int32_t unused, ImmdEngine* e) {
  if (!e || !e->page || !entries) return IMMD_BAD_ARGUMENT;
  if ((type != 16 && type != 256) || e->page->ctx.space != 1) return immd::IMMDSetImageTable(type, entries, unused, e);
  auto* copy = static_cast<uint32_t*>(e->heap.AllocUninitialized(sizeof(uint32_t) * type));
  if (!copy) return IMMD_NO_MEMORY;
  std::memcpy(copy, entries, sizeof(uint32_t) * type);
  // The old copy is freed only now, so a failed allocation above leaves the earlier palette in
  // place.
  FreePaletteCopy(e);
  StreamState& s = *StateOf(e);
  s.paletteCopy = copy;
  s.paletteCount = type;
  return IMMD_OK;
}

}  // namespace zvstream
