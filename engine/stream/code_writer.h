// The band code writer: one 2,048-byte block of the engine's heap, filled with
// big-endian words and bytes and handed to the host callback in sections,
// each closed by the 32-bit sum of its bytes.
#pragma once

#include <cstdint>

#include "engine/core/heap.h"
#include "engine/core/immd_api.h"

namespace zvstream {

// Host callback kinds of band code.
constexpr uint16_t kBlockMore = 0x100;    // a full block of the section; more follow
constexpr uint16_t kAnnounce = 0x101;     // announces a section (length with its checksum)
constexpr uint16_t kBlockLast = 0x102;    // the section's last block, ending with the checksum
constexpr uint32_t kBlockSize = 2048;

struct CodeWriter {
  immd::Heap* heap = nullptr;
  uint8_t* block = nullptr;
  uint32_t used = 0;
  uint32_t sum = 0;
  uint16_t band = 0;
  int32_t space = 0;
  ImmdHostCallback callback = nullptr;
  void* user = nullptr;
  uint16_t firstSeparator = 1;
};

// Makes the block; false when the heap has no memory for it.
bool OpenCodeWriter(CodeWriter& w, immd::Heap& heap, ImmdHostCallback callback, void* user);
// Frees the block. Every section is closed at the end of a band, so nothing is
// left to send; a block that still holds bytes goes out as a last block.
void CloseCodeWriter(CodeWriter& w);

// 0xFF07 when the host answered failure, else 0.
ImmdStatus CallHost(CodeWriter& w, uint16_t kind, uint16_t sub, const void* data, uint32_t length);
// mode 0: send the block as a full block; mode 2: close the section.
ImmdStatus FlushCodeBlock(CodeWriter& w, int mode);
ImmdStatus PutCodeWord(CodeWriter& w, uint32_t value);
ImmdStatus PutCodeByte(CodeWriter& w, uint8_t value);
ImmdStatus PutCodeBytes(CodeWriter& w, const uint8_t* bytes, uint32_t count);
ImmdStatus PutCodeZeros(CodeWriter& w, uint32_t count);

}  // namespace zvstream
