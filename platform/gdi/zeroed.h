// Pixel memory of surfaces and DIB sections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>
#include <vector>

namespace zv::gdi {

// Memory for pixels, zeroed by calloc: its large blocks come from the system
// already zero, so a surface's pages that nothing reads or draws on are never
// touched (a DIB section's 32-bit surface, when every call draws into the
// section's rows). Elements a vector adds without a value are left as
// calloc gave them: a new vector of n elements holds zeros (one grown
// again within its capacity keeps what was there).
template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (void* p = std::calloc(n ? n : 1, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, std::size_t) noexcept { std::free(p); }
  template <class U>
  void construct(U*) noexcept {}
  template <class U, class... A>
  void construct(U* p, A&&... a) {
    ::new (static_cast<void*>(p)) U(std::forward<A>(a)...);
  }
  template <class U>
  bool operator==(const ZeroedAllocator<U>&) const noexcept { return true; }
};
using PixelWords = std::vector<uint32_t, ZeroedAllocator<uint32_t>>;
using PixelBytes = std::vector<uint8_t, ZeroedAllocator<uint8_t>>;

}  // namespace zv::gdi
