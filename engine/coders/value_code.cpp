// Value code and run lengths. The coding side uses the core's table of the
// same code; the decoding side reads the prefixes by their rule.
#include "engine/coders/value_code.h"

#include "engine/core/image_compress.h"

namespace zvstream {

namespace {

// A run chunk u (0..255) as the byte whose value code is sent.
constexpr uint8_t ChunkValue(int32_t u) {
  if (u == 0) return 0x80;
  if (u & 1) return static_cast<uint8_t>((u - 1) / 2);
  return static_cast<uint8_t>(256 - u / 2);
}

// Decoding table over the next 13 bits: (length << 8) | byte, 0 for the
// end marker (seven 1 bits).
struct DecodeTable {
  uint16_t entry[1 << 13];
  DecodeTable() {
    for (uint32_t bits = 0; bits < (1u << 13); ++bits) entry[bits] = Decode(bits);
  }
  static uint16_t Decode(uint32_t bits) {
    auto bit = [bits](int i) { return (bits >> i) & 1u; };
    int k, used;
    if (!bit(0)) {
      k = bit(1) ? 2 : 1;  // 0,0 / 0,1
      used = 2;
    } else if (!bit(1)) {
      if (bit(2)) return Make(3, 0);  // 1,0,1: zero
      k = 3;                          // 1,0,0
      used = 3;
    } else {
      int ones = 2;
      while (ones < 7 && bit(ones)) ++ones;
      if (ones == 7) return 0;              // end marker
      if (ones == 6) return Make(7, 0x80);  // 1,1,1,1,1,1,0: -128
      k = ones + 2;                         // 1,1,0 -> 4 ... 1,1,1,1,1,0 -> 7
      used = ones + 1;
    }
    const uint32_t e = (bits >> used) & ((1u << k) - 1);
    // Top bit set: d itself; else the low bits of d - 1 for negative d.
    const int d = (e >> (k - 1)) ? static_cast<int>(e) : static_cast<int>(e) + 1 - (1 << k);
    return Make(used + k, static_cast<uint8_t>(d));
  }
  static uint16_t Make(int length, uint8_t v) { return static_cast<uint16_t>((length << 8) | v); }
};

const DecodeTable& Table() {
  static const DecodeTable table;
  return table;
}

}  // namespace

void putValueCode(BitWriter& out, uint8_t v) {
  const immd::ResidualCode& c = immd::kCodeB[v];
  out.Put(c.bits, c.length);
}

void putRunLength(BitWriter& out, int32_t l) {
  while (l >= 255) {
    putValueCode(out, ChunkValue(255));
    l -= 255;
  }
  putValueCode(out, ChunkValue(l));
}

int readValueCode(BitReader& in) {
  const uint16_t e = Table().entry[in.Peek(13)];
  if (!e) return -1;
  in.Skip(e >> 8);
  return e & 0xFF;
}

bool isEndMarker(BitReader& in) { return in.Peek(7) == 0x7F; }

int32_t readRunLength(BitReader& in, int32_t limit) {
  int32_t total = 0;
  for (;;) {
    const int v = readValueCode(in);
    if (v < 0 || in.Overrun()) return -1;
    const int32_t u = v == 0x80 ? 0 : v < 128 ? 2 * v + 1 : 2 * (256 - v);
    total += u;
    if (total > limit) return -1;
    if (u < 255) return total;
  }
}

}  // namespace zvstream
