// The settings store engine: image check, key and value walks, insertion and
// removal over a handle's private image.
#include "common/audf_engine.h"

#include <cstring>
#include <new>

#include "platform/base/endian.h"

namespace zv::audf {
namespace {

// An image is a run of key records with little-endian numbers. A key header holds the depth at 0,
// the name's bytes at 4, the value count at 8 and the bytes of all values at 12; the UTF-16 name
// and the values follow. A value holds marker, type, name bytes and data bytes, then name and
// data. There are no parent links: a key's sub-tree is the run of deeper records right after it.
// Neither accessor checks bounds.
uint32_t Get32(const std::vector<uint8_t>& img, size_t off) { return zv::le::get32(img.data(), off); }
void Put32(std::vector<uint8_t>& img, size_t off, uint32_t v) { zv::le::put32(img.data(), off, v); }

// Folds only A to Z, independent of locale, so names that differ in the case of an accented letter
// stay different keys.
WCHAR FoldAscii(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c; }

// Appends one key record (no values) for a path part.
void AppendKeyRecord(std::vector<uint8_t>& out, uint32_t depth, const WCHAR* name, size_t length) {
  size_t at = out.size();
  out.resize(at + kKeyHeader + 2 * length);
  zv::le::put32(out.data(), at, depth);
  zv::le::put32(out.data(), at + 4, static_cast<uint32_t>(2 * length));
  zv::le::put32(out.data(), at + 8, 0);
  zv::le::put32(out.data(), at + 12, 0);
  for (size_t i = 0; i < length; ++i) zv::le::put16(out.data(), at + kKeyHeader + 2 * i, name[i]);
}

// Builds the key records of the part [start, start+length) and of every part
// after it, depths counting up from depth, and inserts them together at the
// insertion point. On success the deepest new key is current.
DWORD ZVAUDFAddKeyRecords(StoreHandle& h, uint32_t depth, const WCHAR* path, size_t pathLength,
                          size_t cursor, size_t start, size_t length, bool last, size_t insertAt) {
  // The records are built aside and go in with one insertion, so a failure at any part leaves the
  // image and the current key as they were. With A present and A\B\C wanted, this builds B at
  // depth 1 and C at depth 2.
  std::vector<uint8_t> records;
  size_t deepest = 0;
  try {
    for (;;) {
      // The length limit keeps the doubled byte count within its 32-bit field, and the depth limit
      // keeps the increment below from wrapping to 0.
      if (length > 0x3FFFFFFFu || depth == 0xFFFFFFFFu) return ERROR_INVALID_DATA;
      deepest = records.size();
      AppendKeyRecord(records, depth, path + start, length);
      if (last) break;
      if (!ZVAUDFNextPathPart(path, pathLength, &cursor, &start, &length, &last)) return ERROR_INVALID_DATA;
      ++depth;
    }
  } catch (const std::bad_alloc&) {
    return ERROR_INVALID_DATA;
  }
  DWORD rc = ZVAUDFInsertBytes(h, records.data(), records.size(), insertAt);
  if (rc != 0) return rc;
  // The deepest offset was relative to the new records; adding the insertion point makes it an
  // image offset.
  h.currentOffset = static_cast<uint32_t>(insertAt + deepest);
  h.hasCurrent = true;
  h.flags |= kFlagDirty;
  return 0;
}

}  // namespace

void ReserveImage(std::vector<uint8_t>& image, size_t size) {
  // Rounds up to whole 4096-byte steps with more than 4 bytes to spare: 4091 gives 4096, but 4092
  // already gives 8192.
  size_t capacity = ((size + 4) & ~static_cast<size_t>(4095)) + 4096;
  image.reserve(capacity);
}

uint32_t KeyDepth(const StoreHandle& h, size_t offset) { return Get32(h.image, offset); }
uint32_t KeyNameBytes(const StoreHandle& h, size_t offset) { return Get32(h.image, offset + 4); }
// The sum is 64-bit because two 32-bit lengths from the file could wrap. Added to a record's
// offset it gives the next record, which is how the walks advance.
uint64_t KeyRecordSize(const StoreHandle& h, size_t offset) {
  return kKeyHeader + static_cast<uint64_t>(Get32(h.image, offset + 4)) + Get32(h.image, offset + 12);
}

// The walks over keys read headers without bounds checks and rely on what is established here:
// each record lies wholly inside the image. An empty image is valid and means a store without
// keys.
bool ZVAUDFCheckImage(const uint8_t* image, size_t size) {
  if (size == 0) return true;
  if (image == nullptr) return false;
  uint64_t pos = 0;
  uint32_t previousDepth = 0;
  bool first = true;
  while (pos < size) {
    if (size - pos < kKeyHeader) return false;
    uint32_t depth = zv::le::get32(image, pos);
    uint32_t nameBytes = zv::le::get32(image, pos + 4);
    uint32_t count = zv::le::get32(image, pos + 8);
    uint32_t area = zv::le::get32(image, pos + 12);
    if (first) {
      if (depth != 0) return false;
    } else if (static_cast<uint64_t>(depth) > static_cast<uint64_t>(previousDepth) + 1) {
      return false;
    }
    // A key needs a name of at least one UTF-16 unit, whereas a value's name may be empty.
    if (nameBytes < 2) return false;
    uint64_t total = kKeyHeader + static_cast<uint64_t>(nameBytes) + area;
    // Compared with the bytes left, so pos never passes size and the subtraction at the loop's top
    // cannot wrap.
    if (total > size - pos) return false;
    uint64_t v = pos + kKeyHeader + nameBytes;
    uint64_t end = v + area;
    for (uint32_t i = 0; i < count; ++i) {
      if (end - v < kValueHeader) return false;
      if (zv::le::get32(image, v) != kValueMarker) return false;
      uint64_t record = kValueHeader + static_cast<uint64_t>(zv::le::get32(image, v + 8)) +
                        zv::le::get32(image, v + 12);
      if (record > end - v) return false;
      v += record;
    }
    previousDepth = depth;
    first = false;
    pos += total;
  }
  return true;
}

bool ZVAUDFNextPathPart(const WCHAR* path, size_t pathLength, size_t* cursor, size_t* start,
                        size_t* length, bool* last) {
  size_t i = *cursor;
  while (i < pathLength && path[i] == u'\\') ++i;
  if (i >= pathLength) return false;
  size_t s = i;
  while (i < pathLength && path[i] != u'\\') ++i;
  *start = s;
  *length = i - s;
  *last = (i == pathLength) || (i + 1 == pathLength);
  *cursor = i;
  return true;
}

bool NameEquals(const uint8_t* stored, uint32_t storedBytes, const WCHAR* name, size_t nameLength) {
  // The stored length is in bytes and the given one in characters; an odd stored length therefore
  // matches nothing.
  if (static_cast<uint64_t>(storedBytes) != 2 * static_cast<uint64_t>(nameLength)) return false;
  for (size_t i = 0; i < nameLength; ++i) {
    WCHAR a = static_cast<WCHAR>(zv::le::get16(stored, 2 * i));
    if (FoldAscii(a) != FoldAscii(name[i])) return false;
  }
  return true;
}

DWORD ZVAUDFFindKey(StoreHandle& h, const WCHAR* path, size_t pathLength, bool create,
                    DWORD* disposition) {
  const size_t size = h.image.size();
  uint64_t pos;
  uint64_t want;
  // A root handle, or one without a current key, searches from the top; any other searches below
  // its current key, whose children start right after its record.
  if (!h.hasCurrent || (h.flags & kFlagRoot)) {
    pos = 0;
    want = 0;
  } else {
    pos = h.currentOffset + KeyRecordSize(h, h.currentOffset);
    want = static_cast<uint64_t>(KeyDepth(h, h.currentOffset)) + 1;
  }
  // A null path takes the record at the starting point, so a root handle gets the first top-level
  // key. On an empty store this still succeeds, with no current key.
  if (path == nullptr) {
    h.hasCurrent = pos < size;
    h.currentOffset = h.hasCurrent ? static_cast<uint32_t>(pos) : 0;
    return 0;
  }
  if (size == 0 && !create) return ERROR_FILE_NOT_FOUND;

  size_t cursor = 0;
  for (;;) {
    size_t start = 0, length = 0;
    bool last = false;
    if (!ZVAUDFNextPathPart(path, pathLength, &cursor, &start, &length, &last)) return ERROR_INVALID_DATA;
    bool found = false;
    while (pos < size) {
      uint64_t depth = KeyDepth(h, pos);
      if (depth == want && NameEquals(h.image.data() + pos + kKeyHeader, KeyNameBytes(h, pos), path + start, length)) {
        found = true;
        break;
      }
      // Deeper records belong to siblings' sub-trees and are passed over; a shallower one ends the
      // parent's sub-tree. With A(0) B(1) X(2) D(0), looking for A\C passes B and X and stops at
      // D.
      if (depth < want) break;
      pos += KeyRecordSize(h, pos);
    }
    if (found) {
      if (last) {
        h.currentOffset = static_cast<uint32_t>(pos);
        h.hasCurrent = true;
        if (disposition) *disposition = kOpenedExistingKey;
        return 0;
      }
      ++want;
      pos += KeyRecordSize(h, pos);
      continue;
    }
    if (!create) return ERROR_FILE_NOT_FOUND;
    if (want > 0xFFFFFFFFu) return ERROR_INVALID_DATA;
    // The search stopped at the end of the parent's sub-tree, so inserting there makes the new key
    // its last child. The image changes only here, just before returning, which keeps the size
    // taken at the start valid throughout the loop.
    DWORD rc = ZVAUDFAddKeyRecords(h, static_cast<uint32_t>(want), path, pathLength, cursor, start, length, last,
                                   static_cast<size_t>(pos));
    if (rc != 0) return rc;
    if (disposition) *disposition = kCreatedNewKey;
    return 0;
  }
}

DWORD ZVAUDFFindValue(const StoreHandle& h, const WCHAR* name, size_t nameLength, size_t* offset) {
  if (!h.hasCurrent) return ERROR_FILE_NOT_FOUND;
  const size_t key = h.currentOffset;
  uint32_t count = Get32(h.image, key + 8);
  uint32_t area = Get32(h.image, key + 12);
  if (count == 0 || area == 0) return ERROR_FILE_NOT_FOUND;
  uint64_t pos = key + kKeyHeader + KeyNameBytes(h, key);
  const uint64_t end = pos + area;
  for (uint32_t i = 0; i < count && end - pos >= kValueHeader && pos < end; ++i) {
    if (Get32(h.image, pos) != kValueMarker) break;
    uint32_t nameBytes = Get32(h.image, pos + 8);
    uint32_t dataBytes = Get32(h.image, pos + 12);
    uint64_t record = kValueHeader + static_cast<uint64_t>(nameBytes) + dataBytes;
    // A record reaching past the value area ends the search as not found, which also keeps pos
    // from passing end.
    if (record > end - pos) break;
    if (NameEquals(h.image.data() + pos + kValueHeader, nameBytes, name, nameLength)) {
      *offset = static_cast<size_t>(pos);
      return 0;
    }
    pos += record;
  }
  return ERROR_FILE_NOT_FOUND;
}

// The offset must belong to a value of the current key. The key's header lies before the erased
// bytes, so its offset stays good for the two updates. Marking the handle dirty is left to the
// callers.
void ZVAUDFRemoveValueRecord(StoreHandle& h, size_t offset) {
  const size_t key = h.currentOffset;
  uint64_t record = kValueHeader + static_cast<uint64_t>(Get32(h.image, offset + 8)) + Get32(h.image, offset + 12);
  h.image.erase(h.image.begin() + static_cast<ptrdiff_t>(offset),
                h.image.begin() + static_cast<ptrdiff_t>(offset + record));
  Put32(h.image, key + 12, static_cast<uint32_t>(Get32(h.image, key + 12) - record));
  Put32(h.image, key + 8, Get32(h.image, key + 8) - 1);
}

DWORD ZVAUDFInsertBytes(StoreHandle& h, const uint8_t* bytes, size_t count, size_t offset) {
  if (offset > h.image.size()) return ERROR_INVALID_DATA;
  // Keeps the image within 32 bits, since the handle's current offset is a 32-bit number.
  if (count > 0xFFFFFFFFu - h.image.size()) return ERROR_INVALID_DATA;
  try {
    // Growth goes through ReserveImage rather than the vector's own policy. The bytes given must
    // not lie inside the image, whose old buffer is released here.
    if (h.image.capacity() < h.image.size() + count) {
      std::vector<uint8_t> grown;
      ReserveImage(grown, h.image.size() + count);
      grown.assign(h.image.begin(), h.image.end());
      h.image.swap(grown);
    }
    h.image.insert(h.image.begin() + static_cast<ptrdiff_t>(offset), bytes, bytes + count);
  } catch (const std::bad_alloc&) {
    return ERROR_INVALID_DATA;
  }
  return 0;
}

DWORD SetValueBytes(StoreHandle& h, const WCHAR* name, size_t nameLength, DWORD type, const uint8_t* data,
                    size_t size) {
  if (!h.hasCurrent) return ERROR_INVALID_DATA;
  if (nameLength > 0x7FFFFFFFu || size > 0xFFFFFFFFu) return ERROR_INVALID_DATA;
  size_t offset = 0;
  DWORD rc = ZVAUDFFindValue(h, name, nameLength, &offset);
  if (rc != 0 && rc != ERROR_FILE_NOT_FOUND) return ERROR_INVALID_DATA;
  const bool found = rc == 0;
  // Data of the same size is overwritten in place, so no record moves and the key's counts stay
  // right.
  if (found && Get32(h.image, offset + 12) == size) {
    size_t at = offset + kValueHeader + Get32(h.image, offset + 8);
    if (size) std::memcpy(h.image.data() + at, data, size);
    Put32(h.image, offset + 4, type);
    h.flags |= kFlagDirty;
    return 0;
  }
  const size_t key = h.currentOffset;
  uint64_t record = kValueHeader + 2 * static_cast<uint64_t>(nameLength) + size;
  // The old record's size is not deducted, so a replacement close to the 4 GiB limit can be
  // refused although it would fit.
  if (record > 0xFFFFFFFFu - Get32(h.image, key + 12) || record > 0xFFFFFFFFu - h.image.size())
    return ERROR_INVALID_DATA;
  // Everything that can fail happens before the old record is cut out, so a
  // failed set leaves the image as it was.
  std::vector<uint8_t> bytes;
  try {
    bytes.resize(static_cast<size_t>(record));
    if (h.image.capacity() < h.image.size() + record) {
      std::vector<uint8_t> grown;
      ReserveImage(grown, h.image.size() + static_cast<size_t>(record));
      grown.assign(h.image.begin(), h.image.end());
      h.image.swap(grown);
    }
  } catch (const std::bad_alloc&) {
    return ERROR_INVALID_DATA;
  }
  zv::le::put32(bytes.data(), 0, kValueMarker);
  zv::le::put32(bytes.data(), 4, type);
  zv::le::put32(bytes.data(), 8, static_cast<uint32_t>(2 * nameLength));
  zv::le::put32(bytes.data(), 12, static_cast<uint32_t>(size));
  for (size_t i = 0; i < nameLength; ++i) zv::le::put16(bytes.data(), kValueHeader + 2 * i, name[i]);
  if (size) std::memcpy(bytes.data() + kValueHeader + 2 * nameLength, data, size);
  if (found) ZVAUDFRemoveValueRecord(h, offset);
  // The record goes in front of the key's other values, so a replaced value of another size moves
  // to the first place in file order.
  size_t at = key + kKeyHeader + KeyNameBytes(h, key);
  rc = ZVAUDFInsertBytes(h, bytes.data(), bytes.size(), at);
  if (rc != 0) return rc;  // not reached: the room was reserved above
  Put32(h.image, key + 8, Get32(h.image, key + 8) + 1);
  Put32(h.image, key + 12, static_cast<uint32_t>(Get32(h.image, key + 12) + record));
  h.flags |= kFlagDirty;
  return 0;
}

DWORD DeleteValueRecord(StoreHandle& h, const WCHAR* name, size_t nameLength) {
  size_t offset = 0;
  DWORD rc = ZVAUDFFindValue(h, name, nameLength, &offset);
  if (rc != 0) return rc;
  ZVAUDFRemoveValueRecord(h, offset);
  h.flags |= kFlagDirty;
  return 0;
}

void DeleteCurrentKeySubtree(StoreHandle& h) {
  if (!h.hasCurrent) return;
  // Takes the key and every deeper record after it: deleting B from A(0) B(1) X(2) C(1) removes B
  // and X and stops at C.
  const size_t key = h.currentOffset;
  const uint32_t depth = KeyDepth(h, key);
  uint64_t end = key + KeyRecordSize(h, key);
  while (end < h.image.size() && KeyDepth(h, end) > depth) end += KeyRecordSize(h, end);
  h.image.erase(h.image.begin() + static_cast<ptrdiff_t>(key), h.image.begin() + static_cast<ptrdiff_t>(end));
  // The old offset now points at another record or the end, so the handle is left without a
  // current key and its next search starts at the top.
  h.hasCurrent = false;
  h.currentOffset = 0;
  h.flags |= kFlagDirty;
}

DWORD FindSubKey(const StoreHandle& h, DWORD index, size_t* offset) {
  uint64_t pos;
  uint64_t want;
  if ((h.flags & kFlagRoot) || !h.hasCurrent) {
    pos = 0;
    want = 0;
  } else {
    pos = h.currentOffset + KeyRecordSize(h, h.currentOffset);
    want = static_cast<uint64_t>(KeyDepth(h, h.currentOffset)) + 1;
  }
  DWORD seen = 0;
  while (pos < h.image.size()) {
    uint64_t depth = KeyDepth(h, pos);
    if (depth < want) break;
    // Only direct children count towards the index; their descendants are stepped over. Each call
    // walks from the start, so after a sub-key is deleted the later ones move down by one index.
    if (depth == want) {
      if (seen == index) {
        *offset = static_cast<size_t>(pos);
        return 0;
      }
      ++seen;
    }
    pos += KeyRecordSize(h, pos);
  }
  return ERROR_NO_MORE_ITEMS;
}

}  // namespace zv::audf
