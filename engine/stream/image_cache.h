// The image cache of the command-stream engine: small one-bit images (glyphs)
// turned once to the matrix current when they are stored, sent to the
// printer once in a page's resource section and placed with PutImage.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"

namespace zvstream {

ImmdStatus StreamSetImageCache(uint16_t unused, int16_t width, int16_t height, int32_t unused2, const uint8_t* pixels,
                               uint16_t slot, ImmdEngine* e);
ImmdStatus StreamPutImageCache(int32_t x, int32_t y, uint16_t slot, ImmdEngine* e);
ImmdStatus StreamClearImageCache(uint16_t slot, ImmdEngine* e);

// Appends ClearImage for an id to the band the printer reads last so far.
ImmdStatus AppendClearImageCommand(uint16_t id, ImmdEngine* e);

}  // namespace zvstream
