/*
 * Gathers band code in one block and passes it to the host callback when the block runs out of
 * room or a section closes. The Put functions append at used and go through FlushCodeBlock, which
 * adds the block's bytes to the running sum before SendBlock empties it; mode 2 also appends that
 * sum and resets it. OpenCodeWriter must come first, and a host failure comes back as the status
 * of the call that sent the block.
 */
#include "engine/stream/code_writer.h"

#include <cstring>

namespace zvstream {

bool OpenCodeWriter(CodeWriter& w, immd::Heap& heap, ImmdHostCallback callback, void* user) {
  // Every field is reset, so a writer that still owns a block must be closed first or that block
  // is lost.
  w = CodeWriter{};
  w.heap = &heap;
  w.block = static_cast<uint8_t*>(heap.Alloc(kBlockSize));
  w.callback = callback;
  w.user = user;
  return w.block != nullptr;
}

void CloseCodeWriter(CodeWriter& w) {
  if (!w.heap) return;
  if (w.block && w.used > 0) FlushCodeBlock(w, 2);
  w.heap->Free(w.block);
  w.block = nullptr;
}

ImmdStatus CallHost(CodeWriter& w, uint16_t kind, uint16_t sub, const void* data, uint32_t length) {
  // Without a callback the data is dropped and counts as sent.
  if (!w.callback) return IMMD_OK;
  const int32_t r = w.callback(kind, sub, const_cast<void*>(data), length, w.user, nullptr);
  return r == IMMD_HOST_FAILURE ? IMMD_HOST_FAILED : IMMD_OK;
}

namespace {
// Sends the block as it is and empties it, whatever the host answers.
ImmdStatus SendBlock(CodeWriter& w, uint16_t kind) {
  const ImmdStatus st = w.used ? CallHost(w, kind, 0, w.block, w.used) : CallHost(w, kind, 0, nullptr, 0);
  w.used = 0;
  return st;
}
}  // namespace

namespace {
// The sum of the bytes as unsigned values, eight at a time: the bytes of a
// word are added pairwise into 16-bit lanes, which hold at most 128 words'
// worth (128 x 510 < 65,536) before they are folded.
uint32_t ByteSum(const uint8_t* p, uint32_t n) {
  uint32_t sum = 0;
  constexpr uint64_t kLow = 0x00FF00FF00FF00FFull;
  while (n >= 8) {
    const uint32_t words = n / 8 < 128 ? n / 8 : 128;
    uint64_t lanes = 0;
    for (uint32_t i = 0; i < words; ++i) {
      uint64_t v;
      // memcpy allows any alignment, and byte order does not matter because all eight bytes are
      // added.
      std::memcpy(&v, p + 8 * i, 8);
      lanes += (v & kLow) + ((v >> 8) & kLow);
    }
    sum += static_cast<uint32_t>((lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) +
                                 (lanes >> 48));
    p += 8 * words;
    n -= 8 * words;
  }
  while (n--) sum += *p++;
  return sum;
}
}  // namespace

ImmdStatus FlushCodeBlock(CodeWriter& w, int mode) {
  w.sum += ByteSum(w.block, w.used);
  if (mode == 2) {
    // The four sum bytes stay together. With 2046 bytes used, the block goes out first and the
    // last block holds the sum alone. The sum's own bytes are not counted in it.
    if (kBlockSize - w.used < 4) {
      if (ImmdStatus st = SendBlock(w, kBlockMore)) return st;
    }
    const uint32_t s = w.sum;
    w.block[w.used++] = static_cast<uint8_t>(s >> 24);
    w.block[w.used++] = static_cast<uint8_t>(s >> 16);
    w.block[w.used++] = static_cast<uint8_t>(s >> 8);
    w.block[w.used++] = static_cast<uint8_t>(s);
    w.sum = 0;
    return SendBlock(w, kBlockLast);
  }
  return SendBlock(w, kBlockMore);
}

ImmdStatus PutCodeWord(CodeWriter& w, uint32_t v) {
  // A word is not split over two blocks: with 2045 bytes used, the block is sent 3 bytes short.
  if (kBlockSize - w.used < 4) {
    if (ImmdStatus st = FlushCodeBlock(w, 0)) return st;
  }
  uint8_t* p = w.block + w.used;
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
  w.used += 4;
  return IMMD_OK;
}

ImmdStatus PutCodeByte(CodeWriter& w, uint8_t v) {
  if (w.used >= kBlockSize) {
    if (ImmdStatus st = FlushCodeBlock(w, 0)) return st;
  }
  w.block[w.used++] = v;
  return IMMD_OK;
}

namespace {
template <class Fill>
ImmdStatus PutRun(CodeWriter& w, uint32_t count, Fill fill) {
  if (count == 0) return IMMD_OK;
  uint32_t done = 0;
  // A run that exactly fills the block flushes it at once. With used = 2000 and count = 2100, the
  // pieces are 48, 2048 and a rest of 4. If the block is already full, n is 0 and the first pass
  // just flushes.
  while (count - done >= kBlockSize - w.used) {
    const uint32_t n = kBlockSize - w.used;
    fill(w.block + w.used, done, n);
    w.used = kBlockSize;
    done += n;
    if (ImmdStatus st = FlushCodeBlock(w, 0)) return st;
    if (done == count) return IMMD_OK;
  }
  fill(w.block + w.used, done, count - done);
  w.used += count - done;
  return IMMD_OK;
}
}  // namespace

ImmdStatus PutCodeBytes(CodeWriter& w, const uint8_t* bytes, uint32_t count) {
  return PutRun(w, count, [&](uint8_t* to, uint32_t from, uint32_t n) {
    if (n) std::memcpy(to, bytes + from, n);
  });
}

ImmdStatus PutCodeZeros(CodeWriter& w, uint32_t count) {
  return PutRun(w, count, [](uint8_t* to, uint32_t, uint32_t n) {
    if (n) std::memset(to, 0, n);
  });
}

}  // namespace zvstream
