// The colour table resource (type 525 of the resource module): header
// position, version and the engine option flags. Every field is read through
// a bounds check against the resource's size; a table whose fields do not fit
// is unusable.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/types.h"

namespace zvout {

constexpr uint16_t kColourTableType = 525;

struct ColourTable {
  const uint8_t* base = nullptr;
  uint32_t size = 0;
  uint32_t header = 0;  // offset of the table header
  uint16_t version = 0;
  bool magic = false;   // begins with "ZCTD"

  // Reads of the header; false (value 0) when the field lies outside.
  bool HeaderU16(uint32_t off, uint16_t* v) const;
  bool HeaderU32(uint32_t off, uint32_t* v) const;
  bool AtU32(uint32_t absolute, uint32_t* v) const;
  bool AtU16(uint32_t absolute, uint16_t* v) const;
  bool Fits(uint32_t absolute, uint32_t length) const {
    return absolute <= size && length <= size - absolute;
  }
};

// Finds and locks resource type 525 `id` of the module. False when it is
// absent or shorter than its 8-byte lead, or its header offset lies outside.
bool LoadColourTable(HMODULE module, uint16_t id, ColourTable* table);

constexpr uint16_t kColourAdjustType = 531;

// A copy of the colour adjustment resource (type 531, id 1) of the module, or
// null when it is absent or empty. The caller frees it with GlobalFree.
HGLOBAL LoadColorAdjustResource(HMODULE module);

// Engine option flags of an option word: negative words select a preset
// (0 for a word without one, which fails the start); other words take
// `flags52` (the u32 at header +52).
uint32_t OptionFlagsFromWord(int16_t word, uint32_t flags52);

}  // namespace zvout
