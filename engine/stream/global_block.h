// Global memory blocks of the engine heap that grow or shrink in place of
// their caller (image coders shrink their output buffer with it).
#pragma once

#include <cstddef>

#include "engine/core/heap.h"

namespace zvstream {

// Returns the block at its new size (0: the current size), zero-filled past
// the old content. When no new block can be made, the old block is returned
// if it is long enough, else none and the old block stays the caller's.
// The old block is freed when a new one is returned.
void* ResizeGlobalBlock(immd::Heap& h, void* block, size_t newSize);

}  // namespace zvstream
