/*
 * Turns a block of bytes into a checked, searchable directory, and a set of collected resources
 * back into such bytes. Both directions rest on one ordering, CompareEntries: Build sorts by it,
 * Parse refuses a directory that breaks it, and Find and Languages search by halving on it, so
 * changing the comparison changes which stored containers are accepted. Lookups find nothing until
 * Parse has succeeded. Parse keeps a view of the caller's bytes, not a copy, and the indexes
 * handed out are positions in the parsed directory.
 */
#include "platform/module/rescontainer.h"

#include <algorithm>
#include <cstring>

#include "platform/base/endian.h"
#include "platform/base/strings.h"

namespace zv::res {

// Folds unit by unit, so the length stays the same and a length checked before the call still
// holds after it.
std::u16string UpperName(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = ToUpperW(c);
  return out;
}

Key Key::Name(std::u16string s) { return Key{true, 0, UpperName(s)}; }

// Goes through CompareKeys, so names that differ only in case are equal and the number of a name
// key is ignored.
bool Key::operator==(const Key& o) const { return CompareKeys(*this, o) == 0; }

// Folds both sides although the writer stores capitals, because Parse takes names over as it finds
// them.
int CompareKeys(const Key& a, const Key& b) {
  if (a.isName != b.isName) return a.isName ? -1 : 1;
  if (!a.isName) return a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
  const size_t n = std::min(a.name.size(), b.name.size());
  for (size_t i = 0; i < n; ++i) {
    WCHAR x = ToUpperW(a.name[i]), y = ToUpperW(b.name[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With a common start the shorter name goes first: "AB" against "abc" matches for two units,
  // then 2 < 3 gives -1.
  return a.name.size() < b.name.size() ? -1 : (a.name.size() > b.name.size() ? 1 : 0);
}

namespace {

// Zero means the same resource; offset and size play no part. Language decides only when type and
// name are equal.
int CompareEntries(const Entry& a, const Entry& b) {
  if (int c = CompareKeys(a.type, b.type)) return c;
  if (int c = CompareKeys(a.name, b.name)) return c;
  return a.language < b.language ? -1 : (a.language > b.language ? 1 : 0);
}

std::string Hex(uint64_t v) {
  char b[24];
  std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
  return b;
}

}  // namespace

// The checks go from the header to the areas, then the entries, then overlaps, each relying on the
// ones before. The members are filled only at the very end, so a refused blob leaves the container
// empty, even if it held another one before.
bool Container::Parse(std::span<const uint8_t> blob, std::string& error) {
  entries_.clear();
  blob_ = {};
  auto fail = [&](const std::string& why) {
    error = "resource container: " + why;
    entries_.clear();
    return false;
  };
  if (blob.size() < kHeaderSize) return fail("shorter than its header");
  const uint8_t* p = blob.data();
  if (std::memcmp(p, kMagic, 4) != 0) return fail("bad magic");
  if (le::get16(p, 4) != kVersion) return fail("unsupported version " + std::to_string(le::get16(p, 4)));
  if (le::get16(p, 6) != kHeaderSize) return fail("unexpected header size");
  // Header fields are widened to 64 bits so that sums and products of 32-bit values, such as count
  // * kEntrySize, cannot wrap and slip past the range checks.
  const uint64_t total = le::get32(p, 8);
  const uint64_t count = le::get32(p, 12);
  const uint64_t dirOff = le::get32(p, 16);
  const uint64_t poolOff = le::get32(p, 20);
  const uint64_t poolSize = le::get32(p, 24);
  const uint64_t dataOff = le::get32(p, 28);
  if (total < kHeaderSize || total > blob.size()) return fail("total size " + std::to_string(total) + " does not fit the " + std::to_string(blob.size()) + " bytes given");
  for (size_t i = total; i < blob.size(); ++i)
    if (blob[i] != 0) return fail("non-zero bytes after the container's end");
  const uint64_t dirSize = count * kEntrySize;
  // dirOff > total is tested before total - dirOff is formed; the other way round the unsigned
  // subtraction could wrap. The pool check below keeps the same order.
  if (dirOff < kHeaderSize || dirOff % 4 != 0 || dirOff > total || dirSize > total - dirOff)
    return fail("directory of " + std::to_string(count) + " entries at " + Hex(dirOff) + " out of range");
  if (poolOff % 2 != 0 || poolOff < dirOff + dirSize || poolOff > total || poolSize > total - poolOff)
    return fail("name pool at " + Hex(poolOff) + " out of range");
  if (dataOff % 8 != 0 || dataOff < poolOff + poolSize || dataOff > total)
    return fail("data area at " + Hex(dataOff) + " out of range");

  // Decodes one directory reference: without kNameFlag it is the number itself, with it the lower
  // 31 bits are an offset counted from the start of the name pool.
  auto readKey = [&](uint32_t raw, Key& k, const char* what, size_t index) -> bool {
    if (!(raw & kNameFlag)) {
      if (raw > 0xFFFF) {
        fail(std::string(what) + " of entry " + std::to_string(index) + " is not a 16-bit number");
        return false;
      }
      k = Key::Num(static_cast<uint16_t>(raw));
      return true;
    }
    const uint64_t off = raw & ~kNameFlag;
    // Makes sure the two length bytes lie in the pool before they are read.
    if (off % 2 != 0 || off + 2 > poolSize) {
      fail(std::string(what) + " name of entry " + std::to_string(index) + " outside the name pool");
      return false;
    }
    const uint64_t len = le::get16(p, poolOff + off);
    // In a pool of 8 bytes, a name at offset 0 may have 3 units (2 + 6 = 8); 4 units would need 10
    // bytes and are refused.
    if (len == 0 || len > kMaxNameLength || off + 2 + len * 2 > poolSize) {
      fail(std::string(what) + " name of entry " + std::to_string(index) + " has a bad length");
      return false;
    }
    k.isName = true;
    k.number = 0;
    k.name.resize(len);
    for (uint64_t i = 0; i < len; ++i) {
      k.name[i] = static_cast<char16_t>(le::get16(p, poolOff + off + 2 + i * 2));
      if (k.name[i] == 0) {
        fail(std::string(what) + " name of entry " + std::to_string(index) + " holds a zero character");
        return false;
      }
    }
    return true;
  };

  std::vector<Entry> list;
  // The directory check has already bounded count by the bytes really present, so a false count
  // cannot cause a huge reservation here.
  list.reserve(count);
  for (uint64_t i = 0; i < count; ++i) {
    const uint8_t* e = p + dirOff + i * kEntrySize;
    Entry en;
    if (!readKey(le::get32(e, 0), en.type, "type", i)) return false;
    if (!readKey(le::get32(e, 4), en.name, "id", i)) return false;
    en.language = le::get16(e, 8);
    if (le::get16(e, 10) != 0 || le::get32(e, 20) != 0) return fail("reserved fields of entry " + std::to_string(i) + " are not zero");
    en.offset = le::get32(e, 12);
    en.size = le::get32(e, 16);
    // An entry of size 0 may have its offset exactly at the container's end.
    if (en.offset % 8 != 0 || en.offset < dataOff || en.offset > total || en.size > total - en.offset)
      return fail("bytes of entry " + std::to_string(i) + " (" + Hex(en.offset) + ", " + std::to_string(en.size) +
                  " bytes) out of the data area");
    // Each entry must be strictly greater than the one before, which is enough to prove the whole
    // directory sorted and free of duplicates. Find and Languages depend on it.
    if (!list.empty() && CompareEntries(list.back(), en) >= 0)
      return fail("entry " + std::to_string(i) + " is a duplicate or out of order");
    list.push_back(std::move(en));
  }
  // No two resources share bytes.
  std::vector<const Entry*> byOffset;
  // Empty resources own no bytes and may share an offset with a neighbour, as Build lays them out,
  // so they are left out.
  for (auto& en : list)
    if (en.size) byOffset.push_back(&en);
  std::sort(byOffset.begin(), byOffset.end(), [](const Entry* a, const Entry* b) { return a->offset < b->offset; });
  // Once sorted by offset, comparing neighbours is enough: 10 bytes at 64 end at 74, so the next
  // resource may start at 80 but not at 72.
  for (size_t i = 1; i < byOffset.size(); ++i)
    if (static_cast<uint64_t>(byOffset[i - 1]->offset) + byOffset[i - 1]->size > byOffset[i]->offset)
      return fail("resources overlap at " + Hex(byOffset[i]->offset));
  blob_ = blob.first(total);
  entries_ = std::move(list);
  error.clear();
  return true;
}

// The search gives the first entry not below the probe, which may be a different resource, hence
// the comparison before its index is returned.
int Container::Find(const Key& type, const Key& name, uint16_t language) const {
  Entry probe;
  probe.type = type;
  probe.name = name;
  probe.language = language;
  auto it = std::lower_bound(entries_.begin(), entries_.end(), probe,
                             [](const Entry& a, const Entry& b) { return CompareEntries(a, b) < 0; });
  if (it == entries_.end() || CompareEntries(*it, probe) != 0) return -1;
  return static_cast<int>(it - entries_.begin());
}

// Language 0 is the lowest value, so the search lands on the first entry of this type and name;
// the rest follow it without a gap.
std::vector<int> Container::Languages(const Key& type, const Key& name) const {
  Entry probe;
  probe.type = type;
  probe.name = name;
  probe.language = 0;
  auto it = std::lower_bound(entries_.begin(), entries_.end(), probe,
                             [](const Entry& a, const Entry& b) { return CompareEntries(a, b) < 0; });
  std::vector<int> out;
  for (; it != entries_.end() && CompareKeys(it->type, type) == 0 && CompareKeys(it->name, name) == 0; ++it)
    out.push_back(static_cast<int>(it - entries_.begin()));
  return out;
}

// Scans everything because items stay in the order they were added. Add calls this each time, so
// its cost grows with the number of items.
bool Builder::Has(const Key& type, const Key& name, uint16_t language) const {
  for (auto& it : items_)
    if (it.entry.language == language && CompareKeys(it.entry.type, type) == 0 && CompareKeys(it.entry.name, name) == 0)
      return true;
  return false;
}

bool Builder::Add(const Key& type, const Key& name, uint16_t language, std::vector<uint8_t> data, std::string& error) {
  for (const Key* k : {&type, &name}) {
    if (k->isName && (k->name.empty() || k->name.size() > kMaxNameLength)) {
      error = "a resource name must have 1 to " + std::to_string(kMaxNameLength) + " characters";
      return false;
    }
    if (k->isName && k->name.find(u'\0') != std::u16string::npos) {
      error = "a resource name cannot hold a zero character";
      return false;
    }
  }
  if (data.size() > 0xFFFFFFF0u) {
    error = "resource too large";
    return false;
  }
  if (Has(type, name, language)) {
    error = "duplicate resource";
    return false;
  }
  Item it;
  // Capitals are forced even on a Key the caller filled by hand; Build compares names exactly when
  // it shares them in the pool.
  it.entry.type = type.isName ? Key::Name(type.name) : type;
  it.entry.name = name.isName ? Key::Name(name.name) : name;
  it.entry.language = language;
  it.data = std::move(data);
  items_.push_back(std::move(it));
  return true;
}

// Works out the whole layout first and writes afterwards, so `out` is untouched when the size
// check fails.
bool Builder::Build(std::vector<uint8_t>& out, std::string& error) const {
  std::vector<const Item*> order;
  for (auto& it : items_) order.push_back(&it);
  std::sort(order.begin(), order.end(),
            [](const Item* a, const Item* b) { return CompareEntries(a->entry, b->entry) < 0; });

  // Name pool: each distinct name once.
  std::vector<uint8_t> pool;
  std::vector<std::pair<std::u16string, uint32_t>> names;
  // Returns the directory form of a key and adds a new name to the pool. If "ABC" is first it
  // takes 2 + 6 = 8 bytes at offset 0, and the next new name gets 0x80000008.
  auto nameRef = [&](const Key& k) -> uint32_t {
    if (!k.isName) return k.number;
    for (auto& [n, off] : names)
      if (n == k.name) return kNameFlag | off;
    uint32_t off = static_cast<uint32_t>(pool.size());
    pool.push_back(static_cast<uint8_t>(k.name.size()));
    pool.push_back(static_cast<uint8_t>(k.name.size() >> 8));
    for (char16_t c : k.name) {
      pool.push_back(static_cast<uint8_t>(c));
      pool.push_back(static_cast<uint8_t>(c >> 8));
    }
    names.emplace_back(k.name, off);
    return kNameFlag | off;
  };
  std::vector<std::pair<uint32_t, uint32_t>> refs;
  // Has to run before the offsets are computed, since it fills the pool whose size decides where
  // the data area begins.
  for (auto* it : order) refs.emplace_back(nameRef(it->entry.type), nameRef(it->entry.name));

  const uint64_t dirOff = kHeaderSize;
  const uint64_t poolOff = dirOff + uint64_t(order.size()) * kEntrySize;
  // Rounds up to a multiple of 8: two entries and a 10-byte pool end at 32 + 48 + 10 = 90, so the
  // data starts at 96.
  const uint64_t dataOff = (poolOff + pool.size() + 7) & ~uint64_t(7);
  uint64_t total = dataOff;
  std::vector<uint64_t> offsets;
  // From 96, a 5-byte resource moves the next offset to 104; an empty one moves nothing, so its
  // successor gets the same offset.
  for (auto* it : order) {
    offsets.push_back(total);
    total += it->data.size();
    total = (total + 7) & ~uint64_t(7);
  }
  // The total is a multiple of 8, and 0xFFFFFFF8 is the largest such value in 32 bits. The casts
  // below rely on this check.
  if (total > 0xFFFFFFF8u) {
    error = "resource container larger than 4 GB";
    return false;
  }
  // The zero fill supplies the alignment gaps and the flags and reserved fields, which are not
  // written below and which Parse requires to be 0.
  out.assign(total, 0);
  uint8_t* p = out.data();
  std::memcpy(p, kMagic, 4);
  le::put16(p, 4, kVersion);
  le::put16(p, 6, kHeaderSize);
  le::put32(p, 8, static_cast<uint32_t>(total));
  le::put32(p, 12, static_cast<uint32_t>(order.size()));
  le::put32(p, 16, static_cast<uint32_t>(dirOff));
  le::put32(p, 20, static_cast<uint32_t>(poolOff));
  le::put32(p, 24, static_cast<uint32_t>(pool.size()));
  le::put32(p, 28, static_cast<uint32_t>(dataOff));
  for (size_t i = 0; i < order.size(); ++i) {
    uint8_t* e = p + dirOff + i * kEntrySize;
    le::put32(e, 0, refs[i].first);
    le::put32(e, 4, refs[i].second);
    le::put16(e, 8, order[i]->entry.language);
    le::put32(e, 12, static_cast<uint32_t>(offsets[i]));
    le::put32(e, 16, static_cast<uint32_t>(order[i]->data.size()));
    if (!order[i]->data.empty()) std::memcpy(p + offsets[i], order[i]->data.data(), order[i]->data.size());
  }
  if (!pool.empty()) std::memcpy(p + poolOff, pool.data(), pool.size());
  return true;
}

}  // namespace zv::res
