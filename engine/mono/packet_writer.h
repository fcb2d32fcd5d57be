// Sections of the monochrome engine's output: each is announced with its
// full length, its bytes follow in blocks of at most 2,048 bytes, and its
// last four bytes are the big-endian 32-bit sum of all its other bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/immd_api.h"

namespace zvmono {

constexpr int32_t kBlockBytes = 2048;
constexpr uint16_t kStatusHostFailed = 0xFF07;

class CPacketWriter {
 public:
  CPacketWriter(ImmdHostCallback callback, void* user) : callback_(callback), user_(user) {}
  virtual ~CPacketWriter() = default;

  // Announces a section of length bytes (checksum included). A failed
  // announce is returned, but the writer is set up all the same.
  uint16_t beginSection(uint32_t length, uint16_t id);
  // Delivers the block; appends the checksum when the section then has
  // exactly its four checksum bytes left. An empty block delivers nothing,
  // except the checksum of a section whose data is all delivered.
  uint16_t flushBlock();
  uint16_t writeBytes(const void* data, size_t n);
  uint16_t putByte(uint8_t b);
  // No block check: callers make room first.
  void putBE16(uint16_t v);
  void putBE32(uint32_t v);
  uint16_t putZeros(size_t n);
  // Flushes when bytes in block + n would exceed a block.
  uint16_t ensureRoom(int32_t n);
  // Hands a whole section (data then checksum already in place) to the host
  // in one announce and one data call.
  uint16_t sendWhole(uint8_t* data, uint32_t length, uint16_t id);

  int32_t blockCount() const { return count_; }
  int64_t remaining() const { return remaining_; }
  uint32_t sum() const { return sum_; }
  uint16_t sectionId() const { return id_; }

 private:
  uint16_t call(void* data, uint32_t length);

  uint8_t block_[kBlockBytes + 4] = {};
  int32_t count_ = 0;
  int64_t remaining_ = 0;
  uint32_t sum_ = 0;
  uint16_t id_ = 0;
  ImmdHostCallback callback_;
  void* user_;
};

// Big-endian byte sum helpers for whole sections built in memory.
uint32_t byteSum(const uint8_t* p, size_t n);
void storeBE32(uint8_t* p, uint32_t v);

}  // namespace zvmono
