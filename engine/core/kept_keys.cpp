// The kept keys of the page stores: open addressing over a power of two of
// slots, a key found by its hash, length and values.
#include "engine/core/kept_keys.h"

#include <algorithm>
#include <cstring>

namespace immd {

void KeptKeys::Make(size_t slots, size_t entries, size_t values) {
  slots_.assign(slots, 0);
  entries_.reserve(entries);
  keys_.reserve(values);
  mostEntries_ = entries;
  mostValues_ = values;
}

void KeptKeys::Free() {
  std::vector<uint32_t>().swap(slots_);
  std::vector<Entry>().swap(entries_);
  std::vector<int32_t>().swap(keys_);
  mostEntries_ = mostValues_ = 0;
}

size_t KeptKeys::Find(uint64_t hash, const int32_t* key, size_t length) {
  hash_ = hash;
  const size_t mask = slots_.size() - 1;
  for (size_t slot = static_cast<size_t>(hash) & mask;; slot = (slot + 1) & mask) {
    const uint32_t at = slots_[slot];
    if (at == 0) {
      slot_ = slot;
      return kMissing;
    }
    const Entry& e = entries_[at - 1];
    if (e.hash == hash && e.keyLength == length &&
        std::memcmp(keys_.data() + e.keyAt, key, length * sizeof(int32_t)) == 0)
      return at - 1;
  }
}

void KeptKeys::Add(const int32_t* key, size_t length) {
  entries_.push_back(Entry{hash_, static_cast<uint32_t>(keys_.size()), static_cast<uint32_t>(length)});
  keys_.insert(keys_.end(), key, key + length);
  slots_[slot_] = static_cast<uint32_t>(entries_.size());
}

void KeptKeys::Clear() {
  std::fill(slots_.begin(), slots_.end(), 0u);
  entries_.clear();
  keys_.clear();
  // The key last looked up goes to its hash's first slot, now free.
  slot_ = static_cast<size_t>(hash_) & (slots_.empty() ? 0 : slots_.size() - 1);
}

}  // namespace immd
