/*
 * Locates the colour table in a module's resources and reads its fields with bounds checks.
 * LoadColourTable fills a ColourTable that points into the locked resource, and the read methods
 * work on that memory without copying it. The adjustment resource, in contrast, is handed out as a
 * copy the caller frees. OptionFlagsFromWord stands apart and only maps a word to flags.
 */
#include "output/player/colour_table.h"

#include <cstring>

#include "common/module_table.h"
#include "platform/base/endian.h"
#include "platform/module/resource.h"

namespace zvout {

bool ColourTable::AtU16(uint32_t absolute, uint16_t* v) const {
  *v = 0;
  if (!Fits(absolute, 2)) return false;
  *v = zv::le::get16(base, absolute);
  return true;
}

bool ColourTable::AtU32(uint32_t absolute, uint32_t* v) const {
  *v = 0;
  if (!Fits(absolute, 4)) return false;
  *v = zv::le::get32(base, absolute);
  return true;
}

bool ColourTable::HeaderU16(uint32_t off, uint16_t* v) const {
  *v = 0;
  // Testing off first keeps the sum from wrapping: with header 4, an off of 0xFFFFFFFE would
  // otherwise read at 2.
  return off <= size && AtU16(header + off, v);
}

bool ColourTable::HeaderU32(uint32_t off, uint32_t* v) const {
  *v = 0;
  return off <= size && AtU32(header + off, v);
}

bool LoadColourTable(HMODULE module, uint16_t id, ColourTable* table) {
  *table = ColourTable{};
  if (!module) return false;
  HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(kColourTableType));
  if (!info) return false;
  DWORD size = SizeofResource(module, info);
  HGLOBAL data = LoadResource(module, info);
  const uint8_t* bytes = data ? static_cast<const uint8_t*>(LockResource(data)) : nullptr;
  if (!bytes || size < 8) return false;
  table->base = bytes;
  table->size = size;
  // A missing mark is only recorded; it does not fail the load.
  table->magic = std::memcmp(bytes, "ZCTD", 4) == 0;
  table->header = zv::le::get16(bytes, 4);
  table->version = zv::le::get16(bytes, 6);
  // The fields stay filled in when this is false, so callers must go by the result.
  return table->header < size;
}

HGLOBAL LoadColorAdjustResource(HMODULE module) {
  if (!module) return nullptr;
  HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(kColourAdjustType));
  if (!info || SizeofResource(module, info) == 0) return nullptr;
  return CopyResourceData(module, info);
}

uint32_t OptionFlagsFromWord(int16_t word, uint32_t flags52) {
  if (word >= 0) return flags52;
  // The cast makes negative words match the labels: -32765 is 0x8003 and gives 0x3.
  switch (static_cast<uint16_t>(word)) {
    case 0x8000:
    case 0x8001:
    case 0x8002: return 0x1;
    case 0x8003: return 0x3;
    case 0x8004: return 0x7;
    case 0x8005: return 0xF;
    case 0x8006: return 0x1F;
    case 0x8007: return 0x3F;
    case 0x8008: return 0xFF;
    case 0x8009: return 0x3FF;
    case 0x800A: return 0xBFF;
    default: return 0;
  }
}

}  // namespace zvout
