/*
 * Stores tagged byte records for an open image in a chain of fixed-size blocks reached from
 * d->listBlock. Entries lie packed without gaps behind each block's head, so the free space alone
 * tells where the next one goes. PtagCreate must run first; adding, removing and querying check
 * the marks of the first block and then walk the chain. An add drops the tag's old entry before it
 * looks for room, which keeps tags unique.
 */
#include "ui/jpeg/ptaglist.h"

#include <cstring>

namespace zvimg {
namespace {

constexpr char kName[] = "PTAG MMS LIST Data";
constexpr uint32_t kNextAt = 8, kPrevAt = 16, kCapAt = 24, kFreeAt = 28, kCountAt = 32, kTrailAt = 40;

template <class T>
T Get(const uint8_t* p, uint32_t at) {
  T v;
  std::memcpy(&v, p + at, sizeof(T));
  return v;
}
template <class T>
void Put(uint8_t* p, uint32_t at, T v) {
  std::memcpy(p + at, &v, sizeof(T));
}

// Rounds up to a multiple of 4: 5 gives 8, while 0 and 8 stay as they are.
uint32_t Padded(uint32_t n) { return (n + 3) & ~3u; }

// Comparing 8 bytes takes in the terminating zero after each 7-letter mark.
bool Valid(const MmsHolder* h) {
  return h && h->ptr && std::memcmp(h->ptr, "HEADER{", 8) == 0 && std::memcmp(h->ptr + kTrailAt, "}HEADER", 8) == 0;
}

void InitBlock(MmsHolder* h, MmsHolder* prev) {
  uint8_t* p = h->ptr;
  std::memset(p, 0, kPtagBlockSize);
  std::memcpy(p, "HEADER{", 8);
  Put<MmsHolder*>(p, kNextAt, nullptr);
  Put<MmsHolder*>(p, kPrevAt, prev);
  Put<uint32_t>(p, kCapAt, kPtagCapacity);
  Put<uint32_t>(p, kFreeAt, kPtagCapacity);
  Put<uint16_t>(p, kCountAt, 0);
  std::memcpy(p + kTrailAt, "}HEADER", 8);
}

MmsHolder* Next(const MmsHolder* h) { return Get<MmsHolder*>(h->ptr, kNextAt); }

// The entry of `tag`: its block and its offset, or false.
bool Find(const ImageDecoder* d, uint16_t tag, MmsHolder** block, uint32_t* at) {
  for (MmsHolder* h = d->listBlock; h; h = Next(h)) {
    const uint8_t* p = h->ptr;
    const uint16_t count = Get<uint16_t>(p, kCountAt);
    uint32_t off = kPtagHeadSize;
    for (uint16_t i = 0; i < count; ++i) {
      if (Get<uint16_t>(p, off) == tag) {
        *block = h;
        *at = off;
        return true;
      }
      off += 8 + Padded(Get<uint32_t>(p, off + 4));
    }
  }
  return false;
}

}  // namespace

bool PtagCreate(ImageDecoder* d) {
  MmsPool& pool = d->lib->pool;
  if (pool.SlotAlloc(kPtagBlockSize, &d->listBlock)) return false;
  InitBlock(d->listBlock, nullptr);
  // The list works without its name block, so a failure here does not fail the call. The name is
  // stored without a terminating zero.
  if (pool.SlotAlloc(sizeof(kName) - 1, &d->nameBlock) == 0) std::memcpy(d->nameBlock->ptr, kName, sizeof(kName) - 1);
  return true;
}

void PtagRelease(ImageDecoder* d) {
  MmsPool& pool = d->lib->pool;
  MmsHolder* h = d->listBlock;
  while (h) {
    // The link lives inside the block, so it is read before the slot is freed.
    MmsHolder* next = Valid(h) ? Next(h) : nullptr;
    pool.SlotFree(h);
    h = next;
  }
  if (d->nameBlock) pool.SlotFree(d->nameBlock);
  d->listBlock = d->nameBlock = nullptr;
}

int32_t PtagRemove(ImageDecoder* d, uint16_t tag) {
  if (!Valid(d->listBlock)) return IMG_E_LIST_INVALID;
  MmsHolder* h;
  uint32_t at;
  if (!Find(d, tag, &h, &at)) return IMG_E_TAG_ABSENT;
  uint8_t* p = h->ptr;
  const uint32_t size = 8 + Padded(Get<uint32_t>(p, at + 4));
  const uint32_t used = kPtagCapacity - Get<uint32_t>(p, kFreeAt);
  // Closes the gap by moving down the entries behind it. With 40 bytes used and a 16-byte entry at
  // offset 48, 24 bytes move.
  std::memmove(p + at, p + at + size, kPtagHeadSize + used - at - size);
  Put<uint32_t>(p, kFreeAt, Get<uint32_t>(p, kFreeAt) + size);
  Put<uint16_t>(p, kCountAt, uint16_t(Get<uint16_t>(p, kCountAt) - 1));
  return IMG_OK;
}

int32_t PtagAdd(ImageDecoder* d, uint16_t tag, const void* data, uint32_t length) {
  if (!Valid(d->listBlock)) return IMG_E_LIST_INVALID;
  // A length of 1016 needs exactly the 1024 bytes of an empty block, so a newly added block is
  // sure to end the search below.
  if (length > kPtagCapacity - 8) return IMG_E_TABLES;
  // An absent tag is no error here. Removal shifts later entries, so data must not point into the
  // list itself.
  PtagRemove(d, tag);
  const uint32_t need = 8 + Padded(length);
  MmsHolder* h = d->listBlock;
  while (Get<uint32_t>(h->ptr, kFreeAt) < need) {
    MmsHolder* next = Next(h);
    if (!next) {
      if (d->lib->pool.SlotAlloc(kPtagBlockSize, &next)) return IMG_E_TABLES;
      InitBlock(next, h);
      Put<MmsHolder*>(h->ptr, kNextAt, next);
    }
    h = next;
  }
  uint8_t* p = h->ptr;
  const uint32_t at = kPtagHeadSize + kPtagCapacity - Get<uint32_t>(p, kFreeAt);
  Put<uint16_t>(p, at, tag);
  Put<uint16_t>(p, at + 2, 0);
  Put<uint32_t>(p, at + 4, length);
  if (length) std::memcpy(p + at + 8, data, length);
  std::memset(p + at + 8 + length, 0, Padded(length) - length);
  Put<uint32_t>(p, kFreeAt, Get<uint32_t>(p, kFreeAt) - need);
  Put<uint16_t>(p, kCountAt, uint16_t(Get<uint16_t>(p, kCountAt) + 1));
  return IMG_OK;
}

// The data pointer leads into the block itself, so it holds only until a removal or an add moves
// entries, or the list is released.
int32_t PtagQuery(const ImageDecoder* d, uint16_t tag, const uint8_t** data, uint32_t* length) {
  if (!Valid(d->listBlock)) return IMG_E_LIST_INVALID;
  MmsHolder* h;
  uint32_t at;
  if (!Find(d, tag, &h, &at)) return IMG_E_TAG_ABSENT;
  *length = Get<uint32_t>(h->ptr, at + 4);
  *data = h->ptr + at + 8;
  return IMG_OK;
}

}  // namespace zvimg
