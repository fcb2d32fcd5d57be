/*
 * Streams sections to the host callback through one block buffer while keeping a running byte sum.
 * beginSection announces the length and resets the counters, the write and put methods fill the
 * block and the sum, and flushBlock delivers the block, adding the sum once only the checksum is
 * still owed. The announced length must therefore be the data bytes plus four.
 */
#include "engine/mono/packet_writer.h"

#include <cstring>

namespace zvmono {

uint32_t byteSum(const uint8_t* p, size_t n) {
  // Eight bytes at a time into four 16-bit lanes, emptied before they can
  // overflow (128 words add at most 128 x 510 to a lane).
  constexpr uint64_t kLow = 0x00FF00FF00FF00FFull;
  uint64_t total = 0;
  while (n >= 8) {
    size_t words = n / 8;
    if (words > 128) words = 128;
    uint64_t acc = 0;
    for (size_t i = 0; i < words; ++i) {
      uint64_t v;
      std::memcpy(&v, p + i * 8, 8);
      acc += (v & kLow) + ((v >> 8) & kLow);
    }
    total += (acc & 0xFFFF) + ((acc >> 16) & 0xFFFF) + ((acc >> 32) & 0xFFFF) + (acc >> 48);
    p += words * 8;
    n -= words * 8;
  }
  for (size_t i = 0; i < n; ++i) total += p[i];
  return static_cast<uint32_t>(total);
}

void storeBE32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

uint16_t CPacketWriter::call(void* data, uint32_t length) {
  if (!callback_) return kStatusHostFailed;
  // Only IMMD_HOST_FAILURE counts as a failure; other return values pass as success.
  int32_t r = callback_(0, id_, data, length, user_, nullptr);
  return r == IMMD_HOST_FAILURE ? kStatusHostFailed : 0;
}

uint16_t CPacketWriter::beginSection(uint32_t length, uint16_t id) {
  // Set before the announce, because call() hands id_ to the host; null data marks the announce.
  id_ = id;
  uint16_t st = call(nullptr, length);
  count_ = 0;
  sum_ = 0;
  remaining_ = length;
  return st;
}

uint16_t CPacketWriter::flushBlock() {
  if (count_ == 0) {
    // A section whose data bytes are all out still owes its checksum.
    if (remaining_ != 4) return 0;
  }
  remaining_ -= count_;
  uint32_t n = static_cast<uint32_t>(count_);
  if (remaining_ == 4) {
    // block_ has four spare bytes, so a full block goes out with its checksum as 2,052 bytes. In
    // an 8-byte section with 4 bytes written, 8 - 4 = 4 leads here and all 8 go out in one call.
    storeBE32(block_ + count_, sum_);
    n += 4;
    remaining_ = 0;
    sum_ = 0;
  }
  // Cleared before the call, so the writer moves on even when the host fails.
  count_ = 0;
  return call(block_, n);
}

uint16_t CPacketWriter::writeBytes(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  while (n > 0) {
    // Zero when putByte left the block full: the flush below then empties it and the loop goes on.
    size_t take = static_cast<size_t>(kBlockBytes - count_);
    if (take > n) take = n;
    sum_ += byteSum(p, take);
    std::memcpy(block_ + count_, p, take);
    count_ += static_cast<int32_t>(take);
    p += take;
    n -= take;
    if (count_ == kBlockBytes) {
      uint16_t st = flushBlock();
      if (st) return st;
    }
  }
  return 0;
}

uint16_t CPacketWriter::putByte(uint8_t b) {
  if (count_ >= kBlockBytes) {
    uint16_t st = flushBlock();
    if (st) return st;
  }
  block_[count_++] = b;
  sum_ += b;
  return 0;
}

void CPacketWriter::putBE16(uint16_t v) {
  uint8_t b[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
  block_[count_] = b[0];
  block_[count_ + 1] = b[1];
  sum_ += b[0] + b[1];
  count_ += 2;
}

void CPacketWriter::putBE32(uint32_t v) {
  storeBE32(block_ + count_, v);
  sum_ += byteSum(block_ + count_, 4);
  count_ += 4;
}

uint16_t CPacketWriter::putZeros(size_t n) {
  while (n > 0) {
    size_t take = static_cast<size_t>(kBlockBytes - count_);
    if (take > n) take = n;
    // Zeros leave sum_ unchanged, so only the count moves.
    std::memset(block_ + count_, 0, take);
    count_ += static_cast<int32_t>(take);
    n -= take;
    if (count_ == kBlockBytes) {
      uint16_t st = flushBlock();
      if (st) return st;
    }
  }
  return 0;
}

uint16_t CPacketWriter::ensureRoom(int32_t n) {
  if (count_ + n > kBlockBytes) return flushBlock();
  return 0;
}

uint16_t CPacketWriter::sendWhole(uint8_t* data, uint32_t length, uint16_t id) {
  uint16_t st = beginSection(length, id);
  uint16_t st2 = call(data, length);
  // The buffer already holds its checksum, so a later flushBlock must find nothing owed.
  remaining_ = 0;
  return st ? st : st2;
}

}  // namespace zvmono
