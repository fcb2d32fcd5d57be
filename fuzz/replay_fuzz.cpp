// Fuzzes the replay walk over arbitrary page files and streams, into a player
// table whose slots succeed. Invariant: every failure names an offset inside
// the stream; no crash, no hang.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "output/replay/replay.h"
#include "platform/base/proc_cast.h"

namespace {

int32_t Ok(uint8_t*) { return 1; }
int32_t StartPage(uint8_t*, uint32_t* info) {
  info[0] = 64;
  return 1;
}
int32_t Reset(uint8_t*, uint8_t*) { return 1; }
int32_t NextBand(uint8_t*, int32_t*, int32_t) { return 2; }
int32_t Glyph(uint8_t*, const uint8_t*, const uint8_t*) { return 1; }
uint32_t Get32(const uint8_t* p);
// Reads the bitmap as a player does, by its 24-byte head: palette and data
// bytes (a bitmap the replay hands over must hold them).
int32_t ReadBitmap(const uint8_t* bitmap) {
  if (!bitmap) return 1;
  const size_t bytes = 24 + size_t(Get32(bitmap + 16)) + size_t(Get32(bitmap + 20));
  volatile uint32_t sum = 0;
  for (size_t i = 0; i < bytes; ++i) sum = sum + bitmap[i];
  return 1;
}
int32_t Image16(uint8_t*, const uint8_t*, const uint8_t* bitmap, const int16_t*) { return ReadBitmap(bitmap); }
int32_t Image32(uint8_t*, const uint8_t*, const uint8_t* bitmap, const int32_t*) { return ReadBitmap(bitmap); }
int32_t Record(uint8_t*, const uint8_t*) { return 1; }
int32_t Origin(uint8_t*, const int32_t*) { return 1; }

uint32_t Get32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Reads the segment data as a player does, by the head alone: a short block
// is an over-read the address checker reports.
int32_t Segments(uint8_t*, const uint8_t* head, const uint8_t* data) {
  const uint16_t kind = uint16_t(head[2] | head[3] << 8);
  const uint32_t count = Get32(head + 4);
  const size_t point = (head[1] & 0x80) ? 8 : 4;
  volatile uint32_t sum = 0;
  size_t bytes = 0;
  if (kind == 0x4016) {
    size_t points = 0;
    for (uint32_t i = 0; i < count; ++i) points += Get32(data + 4 * size_t(i));
    bytes = 4 * size_t(count) + point * points;
  } else if (kind == 1 || kind == 6 || kind == 18) {
    bytes = point * size_t(count);
  } else if (kind == 5) {  // scan groups: 8 + 4 x (n / 2) bytes, or 12 without spans
    for (uint32_t g = 0; g < count; ++g) {
      const int16_t n = int16_t(data[bytes] | data[bytes + 1] << 8);
      bytes += n / 2 >= 1 ? 8 + 4 * size_t(n / 2) : 12;
    }
  }
  for (size_t i = 0; i < bytes; ++i) sum = sum + data[i];
  return 1;
}

template <class F>
zv::replay::Slot AsSlot(F f) {
  return zv::ProcCast<zv::replay::Slot>(f);
}

class Starter : public zv::replay::PlayerStarter {
 public:
  bool Start(uint8_t*, zv::replay::PlayerTable* t) override {
    // Each slot with the type the replay calls it through.
    t->slots[1] = t->slots[2] = t->slots[4] = &Ok;
    t->slots[3] = AsSlot(&StartPage);
    t->slots[5] = AsSlot(&NextBand);
    t->slots[11] = AsSlot(&Glyph);
    t->slots[14] = AsSlot(&Image16);
    t->slots[15] = AsSlot(&Image32);
    t->slots[23] = AsSlot(&Reset);
    for (unsigned k : {6u, 7u, 17u, 18u, 19u, 20u, 21u}) t->slots[k] = AsSlot(&Record);
    t->slots[13] = AsSlot(&Segments);
    t->slots[16] = AsSlot(&Origin);
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zv::replay::Input in;
  std::string error;
  if (!zv::replay::OpenInput(std::span<const uint8_t>(data, size), &in, &error)) return 0;
  Starter starter;
  zv::replay::ReplayOptions options;  // no output stream: pass-through records fail cleanly
  const zv::replay::ReplayReport r = zv::replay::Replay(in, starter, options);
  if (!r.ok && r.error.empty()) std::abort();
  if (!r.ok && r.failedOffset > in.stream.size()) std::abort();
  return 0;
}
