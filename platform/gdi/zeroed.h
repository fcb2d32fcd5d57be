// Pixel memory of surfaces and DIB sections.
#pragma once

#include <sys/mman.h>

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
// Asks the system to back a large block (8 MB and more) with large pages
// where it can (transparent huge pages): a block that is written whole, as
// a DIB section's rows are when a page is cleared, then faults in a large
// page at a time instead of 4 KB at a time (a third of the time of clearing
// an A4 page at 600 dots per inch went to those faults). Only the rows of
// DIB sections ask for it: a 32-bit surface beside them is mostly never
// touched, and a large page would be mapped whole for one pixel.
inline void AskForLargePages(void* block, size_t bytes) {
  constexpr size_t kLarge = size_t{8} << 20, kPage = 4096;
  if (bytes < kLarge) return;
  const uintptr_t start = reinterpret_cast<uintptr_t>(block), from = (start + kPage - 1) & ~uintptr_t(kPage - 1);
  madvise(reinterpret_cast<void*>(from), bytes - (from - start), MADV_HUGEPAGE);  // only advice: failure changes nothing
}

template <class T>
struct ZeroedAllocator {
  using value_type = T;
  ZeroedAllocator() = default;
  template <class U>
  ZeroedAllocator(const ZeroedAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    if (void* p = std::calloc(n ? n : 1, sizeof(T))) {
      if constexpr (sizeof(T) == 1) AskForLargePages(p, n);
      return static_cast<T*>(p);
    }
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

// A block of zeroed bytes from calloc (large ones asking for large pages)
// that can be handed on whole: Release gives the block to a caller who
// frees it with std::free.
class ZeroedBlock {
 public:
  ZeroedBlock() = default;
  explicit ZeroedBlock(size_t bytes) : data_(ZeroedAllocator<uint8_t>().allocate(bytes)), size_(bytes) {}
  // A block whose bytes are left as malloc gave them (large ones asking for
  // large pages), for a caller that writes all of it before reading it.
  static ZeroedBlock Uncleared(size_t bytes) {
    ZeroedBlock b;
    b.data_ = static_cast<uint8_t*>(std::malloc(bytes ? bytes : 1));
    if (!b.data_) throw std::bad_alloc();
    AskForLargePages(b.data_, bytes);
    b.size_ = bytes;
    return b;
  }
  ZeroedBlock(ZeroedBlock&& o) noexcept : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)) {}
  ZeroedBlock& operator=(ZeroedBlock&& o) noexcept {
    if (this != &o) {
      std::free(data_);
      data_ = std::exchange(o.data_, nullptr);
      size_ = std::exchange(o.size_, 0);
    }
    return *this;
  }
  ZeroedBlock(const ZeroedBlock&) = delete;
  ZeroedBlock& operator=(const ZeroedBlock&) = delete;
  ~ZeroedBlock() { std::free(data_); }
  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  uint8_t* Release() {
    size_ = 0;
    return std::exchange(data_, nullptr);
  }

 private:
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace zv::gdi
