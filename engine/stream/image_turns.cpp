/*
 * Makes turned copies of 4-bit and 8-bit indexed images. The matrix class selects the turn and the
 * source format selects the pixel size; the turns themselves share one loop that moves each source
 * pixel to its new place. Results come from the caller's heap and the source is left unchanged.
 */
#include "engine/stream/image_turns.h"

namespace zvstream {

using immd::Heap;

namespace {

enum class Turn { kClockwise, kCounter, kHalf };

inline uint8_t Get4(const uint8_t* row, int32_t x) { return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4; }
// Rewrites one half of a shared byte and keeps the other. v must be 0 to 15, or its high bits
// would spill into the neighbour when x is odd.
inline void Set4(uint8_t* row, int32_t x, uint8_t v) {
  row[x >> 1] = static_cast<uint8_t>((x & 1) ? (row[x >> 1] & 0xF0) | v : (row[x >> 1] & 0x0F) | (v << 4));
}

ImmdImageRecord* TurnIndexed(Heap& h, const ImmdImageRecord& src, Turn t, bool nibbles) {
  const int32_t W = src.width, H = src.height;
  if (W <= 0 || H <= 0 || !src.data) return nullptr;
  const bool swaps = t != Turn::kHalf;
  const int32_t ow = swaps ? H : W, oh = swaps ? W : H;
  // Output rows are packed, with an odd pixel count rounded up: 5 nibbles take 3 bytes. Source
  // rows still advance by their own rowBytes.
  const int32_t orb = nibbles ? (ow + 1) / 2 : ow;
  auto* r = h.New<ImmdImageRecord>();
  auto* out = r ? static_cast<uint8_t*>(h.Alloc(static_cast<size_t>(orb) * static_cast<size_t>(oh))) : nullptr;
  if (!out) {
    h.Delete(r);
    return nullptr;
  }
  const auto* s = static_cast<const uint8_t*>(src.data);
  for (int32_t y = 0; y < H; ++y) {
    const uint8_t* row = s + static_cast<int64_t>(y) * src.rowBytes;
    for (int32_t x = 0; x < W; ++x) {
      int32_t X, Y;
      // With W = 3 and H = 2, source pixel (0, 0) lands at (1, 0) clockwise, (0, 2)
      // counter-clockwise and (2, 1) for the half turn.
      switch (t) {
        case Turn::kClockwise: X = H - 1 - y; Y = x; break;
        case Turn::kCounter: X = y; Y = W - 1 - x; break;
        default: X = W - 1 - x; Y = H - 1 - y; break;
      }
      uint8_t* orow = out + static_cast<int64_t>(Y) * orb;
      if (nibbles) Set4(orow, X, Get4(row, x));
      else orow[X] = row[x];
    }
  }
  *r = ImmdImageRecord{out, ow, oh, orb, src.format};
  return r;
}

}  // namespace

ImmdImageRecord* turnImage4Clockwise(Heap& h, const ImmdImageRecord& src) { return TurnIndexed(h, src, Turn::kClockwise, true); }
ImmdImageRecord* turnImage4CounterClockwise(Heap& h, const ImmdImageRecord& src) {
  return TurnIndexed(h, src, Turn::kCounter, true);
}
ImmdImageRecord* turnImage4Half(Heap& h, const ImmdImageRecord& src) { return TurnIndexed(h, src, Turn::kHalf, true); }
ImmdImageRecord* turnTile8Clockwise(Heap& h, const ImmdImageRecord& src) { return TurnIndexed(h, src, Turn::kClockwise, false); }
ImmdImageRecord* turnTile8CounterClockwise(Heap& h, const ImmdImageRecord& src) {
  return TurnIndexed(h, src, Turn::kCounter, false);
}
ImmdImageRecord* turnTile8Half(Heap& h, const ImmdImageRecord& src) { return TurnIndexed(h, src, Turn::kHalf, false); }

// Null covers an unhandled format or class as well as a failed allocation, so the result alone
// does not tell them apart.
ImmdImageRecord* turnIndexedImageForClass(Heap& h, const ImmdImageRecord& src, int32_t cls) {
  const bool four = src.format == 4 || src.format == 104, eight = src.format == 8 || src.format == 108;
  if (!four && !eight) return nullptr;
  switch (cls) {
    case -3: return four ? turnImage4Clockwise(h, src) : turnTile8Clockwise(h, src);
    case -2: return four ? turnImage4CounterClockwise(h, src) : turnTile8CounterClockwise(h, src);
    case 2: return four ? turnImage4Half(h, src) : turnTile8Half(h, src);
    // No turn is needed, so only the record is new. Its data still belongs to src: it must not be
    // freed through r, nor used after src's pixels are gone.
    case 3: {
      auto* r = h.New<ImmdImageRecord>();
      if (r) *r = src;  // shares the pixels
      return r;
    }
    default: return nullptr;
  }
}

}  // namespace zvstream
