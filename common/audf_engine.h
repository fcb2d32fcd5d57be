// The settings store engine: the in-memory image of "ZVAUDL01.AUD" and the
// walks over it that both the narrow and the wide interface use.
//
// The image is the file byte for byte: a pre-order sequence of key records
// (depth, name bytes, value count, value-area bytes, UTF-16LE name), each
// followed directly by its value records (marker 0x0000FFFF, type, name
// bytes, data bytes, UTF-16LE name, data). All integers are unsigned 32-bit
// little-endian. Records may start at any byte offset.
//
// This header is internal to the common library (and its tests and fuzz
// target); modules use common/audf.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/types.h"

namespace zv::audf {

constexpr uint32_t kValueMarker = 0x0000FFFFu;
constexpr size_t kKeyHeader = 16;
constexpr size_t kValueHeader = 16;

// Handle flags.
constexpr DWORD kFlagDirty = 0x1;
constexpr DWORD kFlagRoot = 0x2;
constexpr DWORD kFlagDamaged = 0x4;

// Dispositions reported by a creating walk.
constexpr DWORD kCreatedNewKey = 1;
constexpr DWORD kOpenedExistingKey = 2;

// One open handle of the store: it owns the store mutex from its open to its
// close and a private copy of the whole file.
struct StoreHandle {
  HANDLE mutex = nullptr;
  DWORD flags = 0;
  std::vector<uint8_t> image;  // image.size() is the image size
  uint32_t currentOffset = 0;
  bool hasCurrent = false;
};

// Reserves room for an image of the given size by the store's rounding rule
// (((size + 4) rounded down to 4,096) + 4,096). Throws std::bad_alloc.
void ReserveImage(std::vector<uint8_t>& image, size_t size);

// Structural check of a whole image: true when the image is accepted.
bool ZVAUDFCheckImage(const uint8_t* image, size_t size);

// The next non-empty part of a key path from *cursor: on success *start and
// *length give the part (in characters), *last tells whether it is the last
// one (it ends the path, or only a single trailing backslash follows), and
// *cursor moves past it. A path with no part left fails.
bool ZVAUDFNextPathPart(const WCHAR* path, size_t pathLength, size_t* cursor, size_t* start,
                        size_t* length, bool* last);

// True when a stored UTF-16LE name equals the given one: same length, ASCII
// letters A-Z compared without case, everything else as 16-bit code units.
bool NameEquals(const uint8_t* stored, uint32_t storedBytes, const WCHAR* name, size_t nameLength);

// Walks a key path from the handle's position (see the store's key rules) and
// makes the key found (or, with create, built) current. Returns 0, 2 (missing,
// no create) or 13. path may be null: the starting point becomes current.
DWORD ZVAUDFFindKey(StoreHandle& h, const WCHAR* path, size_t pathLength, bool create,
                    DWORD* disposition);

// The value record of that name in the current key: 0 with its offset, or 2.
DWORD ZVAUDFFindValue(const StoreHandle& h, const WCHAR* name, size_t nameLength, size_t* offset);

// Cuts the value record at offset out of the image and updates the current
// key's count and value-area bytes.
void ZVAUDFRemoveValueRecord(StoreHandle& h, size_t offset);

// Inserts bytes at an offset of the image (0 or 13).
DWORD ZVAUDFInsertBytes(StoreHandle& h, const uint8_t* bytes, size_t count, size_t offset);

// Sets a value in the current key from ready-to-store bytes: overwritten in
// place when the size is unchanged, otherwise re-inserted as the key's first
// value. 0 or 13; a handle without a current key changes nothing and gives 13.
DWORD SetValueBytes(StoreHandle& h, const WCHAR* name, size_t nameLength, DWORD type,
                    const uint8_t* data, size_t size);

// Removes the value of that name from the current key: 0, 2 or 13.
DWORD DeleteValueRecord(StoreHandle& h, const WCHAR* name, size_t nameLength);

// Removes the current key with its values and its whole sub-tree; the handle
// then has no current key.
void DeleteCurrentKeySubtree(StoreHandle& h);

// The sub-key number index of the current key (of the top level for a root
// handle): 0 with its offset, or 259 when there is none.
DWORD FindSubKey(const StoreHandle& h, DWORD index, size_t* offset);

// Fields of a key record at an offset known to be inside a checked image.
uint32_t KeyDepth(const StoreHandle& h, size_t offset);
uint32_t KeyNameBytes(const StoreHandle& h, size_t offset);
uint64_t KeyRecordSize(const StoreHandle& h, size_t offset);

}  // namespace zv::audf
