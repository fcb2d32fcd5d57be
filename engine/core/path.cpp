// The page's node pool and current path.
#include "engine/core/immd.h"
#include "engine/core/internal.h"

namespace immd {

void* PoolAlloc(Heap& heap, ImmdNodePool& pool, uint32_t n) {
  if (n > sizeof(ImmdNodePool::Block::payload)) return nullptr;
  ImmdNodePool::Block* b = pool.current;
  if (!b || sizeof(b->payload) - b->used < n) {
    auto* nb = static_cast<ImmdNodePool::Block*>(heap.Alloc(sizeof(ImmdNodePool::Block)));
    if (!nb) return nullptr;
    nb->next = b;
    if (!pool.first) pool.first = nb;
    pool.current = b = nb;
  }
  void* p = b->payload + b->used;
  b->used += n;
  ++pool.allocations;
  return p;
}

void PoolRelease(Heap& heap, ImmdNodePool& pool) {
  ImmdNodePool::Block* b = pool.current;
  while (b && b != pool.first) {
    ImmdNodePool::Block* next = b->next;
    heap.Free(b);
    b = next;
  }
  pool.current = pool.first;
  if (pool.first) pool.first->used = 0;
  pool.allocations = 0;
}

void PoolDestroy(Heap& heap, ImmdNodePool* pool) {
  if (!pool) return;
  PoolRelease(heap, *pool);
  heap.Free(pool->first);
  heap.Free(pool);
}

void EmptyPath(ImmdEngine* e) {
  ImmdPath* path = e->page->path;
  if (!path) return;
  path->head = path->tail = nullptr;
  path->box[0] = path->box[2] = 0.0f;
  path->box[1] = path->box[3] = 0.0f;
  if (path->pool) PoolRelease(e->heap, *path->pool);
}

}  // namespace immd
