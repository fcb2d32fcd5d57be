// Per-engine memory: every allocation of an engine goes through its Heap, so
// that a failed allocation is reported as a status and never thrown, and so
// that tests can make the n-th allocation fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

namespace immd {

class Heap {
 public:
  // Zeroed memory, or nullptr when none is available.
  void* Alloc(size_t n) {
    if (budget_ == 0) return nullptr;
    if (budget_ > 0) --budget_;
    return std::calloc(1, n ? n : 1);
  }
  // Memory the caller writes in full before reading it (not zeroed).
  void* AllocUninitialized(size_t n) {
    if (budget_ == 0) return nullptr;
    if (budget_ > 0) --budget_;
    return std::malloc(n ? n : 1);
  }
  void Free(void* p) { std::free(p); }

  // Pooled memory (a band list's arena): an object carved out of a pool takes
  // one allocation from the budget as if it had been allocated alone, so that
  // memory failures fall on the same calls; the pool's own chunks are taken
  // outside the budget (nullptr when none is available).
  bool Admit() {
    if (budget_ == 0) return false;
    if (budget_ > 0) --budget_;
    return true;
  }
  void* AllocPoolChunk(size_t n) { return std::calloc(1, n ? n : 1); }

  // Global memory blocks: zeroed memory whose size can be asked for later
  // (kept in front of the block). Freed with FreeBlock only.
  void* AllocBlock(size_t n) {
    auto* p = static_cast<unsigned char*>(Alloc(n + kBlockHeader));
    if (!p) return nullptr;
    *reinterpret_cast<size_t*>(p) = n;
    return p + kBlockHeader;
  }
  // The size a block was made with; 0 for none.
  static size_t BlockSize(const void* block) {
    if (!block) return 0;
    return *reinterpret_cast<const size_t*>(static_cast<const unsigned char*>(block) - kBlockHeader);
  }
  void FreeBlock(void* block) {
    if (block) Free(static_cast<unsigned char*>(block) - kBlockHeader);
  }

  template <class T, class... A>
  T* New(A&&... args) {
    void* p = Alloc(sizeof(T));
    if (!p) return nullptr;
    return new (p) T(std::forward<A>(args)...);
  }
  // Objects with a virtual destructor are released through their base.
  template <class T>
  void Delete(T* p) {
    if (!p) return;
    p->~T();
    Free(p);
  }
  template <class T>
  T* NewArray(size_t n) {
    return static_cast<T*>(Alloc(sizeof(T) * n));
  }

  // Test support: the next n allocations succeed, every later one fails
  // (n < 0: no limit).
  void FailAfter(int64_t n) { budget_ = n; }

 private:
  static constexpr size_t kBlockHeader = 16;  // keeps the block's alignment
  int64_t budget_ = -1;
};

}  // namespace immd
