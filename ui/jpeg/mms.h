// The image library's memory pool: one caller-provided block carved into
// blocks laid end to end, each an 8-byte head (in-use flag, reserved, payload
// size) followed by its payload. First fit, no alignment; free neighbours are
// merged only when an allocation fails, when the largest free block is asked
// for, and when an image is closed. Holders own pool blocks; a table of 100
// holder slots serves the metadata list.
//
// Every piece of state lives in an MmsPool object that belongs to one decoding
// call, so two calls on two threads never share anything.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zvimg {

constexpr uint32_t kMmsHeadSize = 8;
constexpr uint32_t kMmsPoolSize = 524288;
constexpr int kMmsHolderSlots = 100;

constexpr uint32_t kHolderEmpty = 0;
constexpr uint32_t kHolderHeld = 0x55;
constexpr uint32_t kHolderBusy = 0xAA;

struct MmsHolder {
  uint8_t* ptr = nullptr;
  uint32_t size = 0;
  uint32_t state = kHolderEmpty;
};

struct MmsSlot {
  MmsHolder holder;
  uint16_t used = 0;
};

class MmsPool {
 public:
  // Makes `base` (of `size` bytes, at least one head) one free block.
  void Init(uint8_t* base, uint32_t size);

  void* Alloc(int64_t n);
  void Free(void* p);
  void Coalesce();
  uint32_t LargestFree();
  // Marks every block free (the end of a closed image): merge, free all, merge.
  void ReleaseAll();

  // 0 on success (state 0x55), 1 on failure (state 0).
  int HolderAlloc(MmsHolder* h, int64_t n);
  void HolderFree(MmsHolder* h);

  // The slot forms: 0 and the holder on success, 1 when no slot is free or the
  // allocation fails.
  int SlotAlloc(int64_t n, MmsHolder** out);
  void SlotFree(MmsHolder* h);

  uint8_t* base() const { return base_; }
  uint32_t size() const { return size_; }
  uint16_t blocks() const { return blocks_; }
  // The payload size of the block whose payload starts at p (tests).
  uint32_t PayloadOf(const void* p) const;
  int SlotsUsed() const;

 private:
  uint8_t* base_ = nullptr;
  uint32_t size_ = 0;
  uint16_t blocks_ = 0;
  MmsSlot slots_[kMmsHolderSlots];
};

}  // namespace zvimg
