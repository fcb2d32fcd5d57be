// Image tables of the command-stream engine: the two image colours of
// one-bit images, the shared palettes of 32-bit bands (ids sent in the
// resource section) and the palette copy of 8-bit bands, which belongs to
// the next image placed.
#pragma once

#include <cstdint>

#include "engine/core/engine.h"

namespace zvstream {

// IMMDSetImageTable: type 2 sets the image colours, types 16 and 256 a
// palette (space 0: the shared table's id; space 1: the page's palette copy,
// replacing an earlier copy); any other type 0xFF02, 0xFF01 without memory.
ImmdStatus StreamSetImageTable(uint16_t type, const uint32_t* entries, int32_t unused, ImmdEngine* e);

// Frees the page's palette copy (none left afterwards).
void FreePaletteCopy(ImmdEngine* e);

}  // namespace zvstream
