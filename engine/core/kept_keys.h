// The keys of a page store's kept shapes and the hash slots that find them:
// the part the stores of outline edges and of fill regions share. An entry's
// index is the index of the store's own record of what it keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace immd {

// Mixes a point (two values) into a key's running hash.
inline uint64_t MixKeyPoint(uint64_t h, int32_t a, int32_t b) {
  return (h ^ (static_cast<uint32_t>(a) | static_cast<uint64_t>(static_cast<uint32_t>(b)) << 32)) * 0x100000001b3ull;
}

class KeptKeys {
 public:
  static constexpr size_t kMissing = SIZE_MAX;

  // Makes the room: `slots` a power of two, at most `entries` keys of
  // `values` values in all. Throws std::bad_alloc; Free() then.
  void Make(size_t slots, size_t entries, size_t values);
  void Free();

  // The entry whose key is key[0, length) under this hash, or kMissing with
  // the free slot remembered for Add().
  size_t Find(uint64_t hash, const int32_t* key, size_t length);
  // Whether one more key of `length` values fits.
  bool Fits(size_t length) const { return entries_.size() < mostEntries_ && keys_.size() + length <= mostValues_; }
  // Keeps the key last looked up (after kMissing, or after a Clear() that
  // followed it) as the next entry.
  void Add(const int32_t* key, size_t length);
  // Forgets every key; the room is kept.
  void Clear();
  size_t Entries() const { return entries_.size(); }

 private:
  struct Entry {
    uint64_t hash;
    uint32_t keyAt, keyLength;
  };
  std::vector<uint32_t> slots_;  // entry index + 1, 0 for none
  std::vector<Entry> entries_;
  std::vector<int32_t> keys_;
  size_t mostEntries_ = 0, mostValues_ = 0;
  // The last look-up's hash and free slot.
  uint64_t hash_ = 0;
  size_t slot_ = 0;
};

}  // namespace immd
