/*
 * Resizes a heap block by allocating, copying the shorter length and freeing the old one, so
 * callers must continue with the returned pointer.
 */
#include "engine/stream/global_block.h"

#include <cstring>

namespace zvstream {

void* ResizeGlobalBlock(immd::Heap& h, void* block, size_t newSize) {
  if (!block) return nullptr;
  const size_t oldSize = immd::Heap::BlockSize(block);
  if (newSize == 0) newSize = oldSize;
  void* fresh = h.AllocBlock(newSize);
  if (!fresh) return oldSize >= newSize ? block : nullptr;
  std::memcpy(fresh, block, oldSize < newSize ? oldSize : newSize);
  h.FreeBlock(block);
  return fresh;
}

}  // namespace zvstream
