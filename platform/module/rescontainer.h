// The resource container: the package's own binary format for the resources of
// a module (strings, bitmaps, icons, dialogs, binary types). It is built by
// tools/zvrc from a resource script and linked into the module as the ELF
// section ".zvres"; a file that holds only a container (magic at offset 0) is
// also accepted where a module is loaded as data.
//
// Layout (all numbers little-endian, offsets from the start of the container):
//
//   Header, 32 bytes
//     0  char[4] magic "ZVRS"
//     4  u16     version (1)
//     6  u16     header size (32)
//     8  u32     total size of the container
//    12  u32     number of entries
//    16  u32     offset of the directory (multiple of 4, not before 32)
//    20  u32     offset of the name pool (even)
//    24  u32     size of the name pool
//    28  u32     offset of the data area (multiple of 8)
//   Directory: one 24-byte entry per resource
//     0  u32     type:  a number 0..65535, or 0x80000000 | offset of a name in the pool
//     4  u32     name:  the same form
//     8  u16     language (LANGID)
//    10  u16     flags (0)
//    12  u32     offset of the resource's bytes (multiple of 8, inside the data area)
//    16  u32     size of the resource's bytes
//    20  u32     reserved (0)
//   Name pool: names referenced by the directory, each a u16 length n
//     (1..kMaxNameLength) followed by n UTF-16 units, none of them 0. Names are
//     stored in capitals, as Windows' resource compiler stores them, and looked
//     up without regard to case.
//   Data area: the resources' bytes, each starting on a multiple of 8.
//
// The directory is sorted by (type, name, language); at each level names come
// before numbers, names in case-insensitive order, numbers ascending. No two
// entries share type, name and language.
//
// A reader accepts a container only when every count, offset and size lies
// inside the container, the header, directory, name pool and data area do not
// overlap, no two resources' bytes overlap, the order above holds and the
// reserved fields are 0. Anything else is rejected with a message saying what
// is wrong; nothing of a rejected container is used.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zv::res {

constexpr char kMagic[4] = {'Z', 'V', 'R', 'S'};
constexpr uint16_t kVersion = 1;
constexpr uint32_t kHeaderSize = 32;
constexpr uint32_t kEntrySize = 24;
constexpr uint32_t kNameFlag = 0x80000000u;
constexpr size_t kMaxNameLength = 256;

// A resource type or name: a number, or a text name.
struct Key {
  bool isName = false;
  uint16_t number = 0;
  std::u16string name;  // capitals when built by the writer

  static Key Num(uint16_t n) { return Key{false, n, {}}; }
  static Key Name(std::u16string s);  // stored in capitals
  bool operator==(const Key& o) const;
};

// Order of the directory: names before numbers, names case-insensitively.
int CompareKeys(const Key& a, const Key& b);

// ASCII and simple case folding to capitals, as names are stored.
std::u16string UpperName(std::u16string_view s);

struct Entry {
  Key type;
  Key name;
  uint16_t language = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
};

class Container {
 public:
  // Checks and indexes `blob`, which must stay alive and unchanged while the
  // container is used. Trailing bytes after the container's total size (such
  // as section padding) are allowed only when they are zero. Returns false with
  // a message in `error` when the blob is not a valid container.
  bool Parse(std::span<const uint8_t> blob, std::string& error);

  const std::vector<Entry>& entries() const { return entries_; }
  std::span<const uint8_t> Data(const Entry& e) const { return blob_.subspan(e.offset, e.size); }

  // Index of the entry with exactly this type, name and language; -1 when absent.
  int Find(const Key& type, const Key& name, uint16_t language) const;
  // The indexes of every language of one type and name, in directory order.
  std::vector<int> Languages(const Key& type, const Key& name) const;

 private:
  std::span<const uint8_t> blob_;
  std::vector<Entry> entries_;
};

// Builds a container. Entries may be added in any order; duplicates (same
// type, name and language) are refused.
class Builder {
 public:
  // False (and nothing added) for a duplicate, an empty or too long name, or a
  // resource larger than the format can hold.
  bool Add(const Key& type, const Key& name, uint16_t language, std::vector<uint8_t> data, std::string& error);
  bool Has(const Key& type, const Key& name, uint16_t language) const;
  // The container's bytes; false when it would exceed 4 GB.
  bool Build(std::vector<uint8_t>& out, std::string& error) const;

 private:
  struct Item {
    Entry entry;
    std::vector<uint8_t> data;
  };
  std::vector<Item> items_;
};

}  // namespace zv::res
