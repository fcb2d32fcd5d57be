/*
 * Walks one block of memory as a chain of heads and payloads: each step adds the head size and the
 * payload size, and blocks_ tells when to stop, as there is no end mark. The heads must therefore
 * tile the block exactly, which Alloc preserves when it splits and Coalesce when it merges. Init
 * has to come first; with a null base_, Alloc fails and Free does nothing.
 */
#include "ui/jpeg/mms.h"

#include <cstring>

namespace zvimg {
namespace {

struct Head {
  uint16_t inUse;
  uint16_t reserved;
  uint32_t payload;
};

// Copied with memcpy because payload sizes are not rounded, so a head may lie at any address.
Head ReadHead(const uint8_t* p) {
  Head h;
  std::memcpy(&h, p, sizeof(h));
  return h;
}

void WriteHead(uint8_t* p, uint16_t inUse, uint32_t payload) {
  Head h{inUse, 0, payload};
  std::memcpy(p, &h, sizeof(h));
}

}  // namespace

void MmsPool::Init(uint8_t* base, uint32_t size) {
  base_ = base;
  size_ = size;
  blocks_ = 1;
  WriteHead(base_, 0, size - kMmsHeadSize);
  for (auto& s : slots_) s = MmsSlot{};
}

void* MmsPool::Alloc(int64_t n) {
  if (!base_ || n < 1 || n > int64_t(size_) - kMmsHeadSize) return nullptr;
  const uint32_t want = uint32_t(n);
  for (int pass = 0; pass < 2; ++pass) {
    uint8_t* p = base_;
    for (uint16_t i = 0; i < blocks_; ++i) {
      Head h = ReadHead(p);
      if (!h.inUse && h.payload >= want) {
        // Split only if the rest can hold a head: out of 100 bytes, a request for 90 leaves a free
        // block of 2, while one for 95 gets all 100.
        if (h.payload - want >= kMmsHeadSize) {
          WriteHead(p + kMmsHeadSize + want, 0, h.payload - want - kMmsHeadSize);
          WriteHead(p, 1, want);
          ++blocks_;
        } else {
          WriteHead(p, 1, h.payload);
        }
        return p + kMmsHeadSize;
      }
      p += kMmsHeadSize + h.payload;
    }
    if (pass == 0) Coalesce();
  }
  return nullptr;
}

// ptr must be the start of a payload, as the 8 bytes before it are read as its head. The size is
// kept so that later walks still reach the next block.
void MmsPool::Free(void* ptr) {
  auto* p = static_cast<uint8_t*>(ptr);
  if (!base_ || p < base_ + kMmsHeadSize || p >= base_ + size_) return;
  Head h = ReadHead(p - kMmsHeadSize);
  WriteHead(p - kMmsHeadSize, 0, h.payload);
}

void MmsPool::Coalesce() {
  if (!base_) return;
  uint8_t* p = base_;
  uint16_t i = 0;
  while (i < blocks_) {
    Head h = ReadHead(p);
    if (!h.inUse) {
      uint32_t payload = h.payload;
      uint16_t j = i + 1;
      uint8_t* q = p + kMmsHeadSize + payload;
      while (j < blocks_) {
        Head n = ReadHead(q);
        if (n.inUse) break;
        payload += kMmsHeadSize + n.payload;
        q += kMmsHeadSize + n.payload;
        ++j;
      }
      if (j > i + 1) {
        WriteHead(p, 0, payload);
        // Free payloads of 10, 20 and 30 become one of 76, two heads included, and blocks_ drops
        // by 2.
        blocks_ -= uint16_t(j - i - 1);
      }
      h.payload = payload;
    }
    p += kMmsHeadSize + h.payload;
    ++i;
  }
}

uint32_t MmsPool::LargestFree() {
  Coalesce();
  uint32_t best = 0;
  const uint8_t* p = base_;
  for (uint16_t i = 0; p && i < blocks_; ++i) {
    Head h = ReadHead(p);
    if (!h.inUse && h.payload > best) best = h.payload;
    p += kMmsHeadSize + h.payload;
  }
  return best;
}

void MmsPool::ReleaseAll() {
  if (!base_) return;
  Coalesce();
  uint8_t* p = base_;
  for (uint16_t i = 0; i < blocks_; ++i) {
    Head h = ReadHead(p);
    WriteHead(p, 0, h.payload);
    p += kMmsHeadSize + h.payload;
  }
  // Called for its merge, which leaves one free block as after Init.
  LargestFree();
}

// h must not own a block on entry: success and failure both overwrite it without freeing.
int MmsPool::HolderAlloc(MmsHolder* h, int64_t n) {
  void* p = Alloc(n);
  if (!p) {
    *h = MmsHolder{};
    return 1;
  }
  h->ptr = static_cast<uint8_t*>(p);
  // This is the size asked for; an unsplit block can be up to 7 bytes larger.
  h->size = uint32_t(n);
  h->state = kHolderHeld;
  return 0;
}

void MmsPool::HolderFree(MmsHolder* h) {
  if (h->ptr) Free(h->ptr);
  *h = MmsHolder{};
}

int MmsPool::SlotAlloc(int64_t n, MmsHolder** out) {
  *out = nullptr;
  for (auto& s : slots_) {
    if (s.used) continue;
    s.used = 1;
    if (HolderAlloc(&s.holder, n)) {
      s.used = 0;
      return 1;
    }
    *out = &s.holder;
    return 0;
  }
  return 1;
}

void MmsPool::SlotFree(MmsHolder* h) {
  for (auto& s : slots_) {
    if (&s.holder == h) {
      HolderFree(h);
      s.used = 0;
      return;
    }
  }
}

uint32_t MmsPool::PayloadOf(const void* p) const {
  return ReadHead(static_cast<const uint8_t*>(p) - kMmsHeadSize).payload;
}

int MmsPool::SlotsUsed() const {
  int n = 0;
  for (auto& s : slots_) n += s.used ? 1 : 0;
  return n;
}

}  // namespace zvimg
