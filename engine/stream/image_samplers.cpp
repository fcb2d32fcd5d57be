/*
 * Nine fixed entry points over the SampleRow template, pairing three pixel forms with three
 * position encodings. The caller must pass x and y already in the encoding of the function it
 * picks, while dx and dy stay 16.16 for all of them. Each returns the address just past what it
 * wrote.
 */
#include "engine/stream/image_samplers.h"

namespace zvstream {

namespace {
// Keeps the bit pattern, so negative positions survive: -0x8000 becomes 0xFFFF8000, which
// Pos16::Index reads as -1 and the sampler clamps to 0.
inline uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }
inline uint64_t U(int64_t v) { return static_cast<uint64_t>(v); }
}  // namespace

uint8_t* sampleRow32(uint8_t* d, int32_t n, const ImmdImageRecord& s, int32_t x, int32_t y, int32_t dx, int32_t dy) {
  return SampleRow<PixWord, Pos16>(d, n, s, U(x), U(y), dx, dy);
}
// The step loses its low 12 bits here: dx 0x18000 becomes 0x18, which is 1.5 in 28.4.
uint8_t* sampleRow32Wide(uint8_t* d, int32_t n, const ImmdImageRecord& s, int32_t x, int32_t y, int32_t dx, int32_t dy) {
  return SampleRow<PixWord, Pos28_4>(d, n, s, U(x), U(y), dx, dy);
}
uint8_t* sampleRow32Long(uint8_t* d, int32_t n, const ImmdImageRecord& s, int64_t x, int64_t y, int32_t dx, int32_t dy) {
  return SampleRow<PixWord, PosLong>(d, n, s, U(x), U(y), dx, dy);
}
uint8_t* sampleRow8(uint8_t* d, int32_t n, const ImmdImageRecord& s, int32_t x, int32_t y, int32_t dx, int32_t dy) {
  return SampleRow<PixValue, Pos16>(d, n, s, U(x), U(y), dx, dy);
}
uint8_t* sampleRow8Wide(uint8_t* d, int32_t n, const ImmdImageRecord& s, int32_t x, int32_t y, int32_t dx, int32_t dy) {
  return SampleRow<PixValue, Pos28_4>(d, n, s, U(x), U(y), dx, dy);
}
uint8_t* sampleRow8Long(uint8_t* d, int32_t n, const ImmdImageRecord& s, int64_t x, int64_t y, int32_t dx, int32_t dy) {
  return SampleRow<PixValue, PosLong>(d, n, s, U(x), U(y), dx, dy);
}
// Writes two bytes per pixel, so d needs room for 2 * n.
uint8_t* sampleRow8Alpha(uint8_t* d, int32_t n, const ImmdImageRecord& s, int32_t x, int32_t y, int32_t dx, int32_t dy) {
  return SampleRow<PixValueAlpha, Pos16>(d, n, s, U(x), U(y), dx, dy);
}
uint8_t* sampleRow8AlphaWide(uint8_t* d, int32_t n, const ImmdImageRecord& s, int32_t x, int32_t y, int32_t dx,
                             int32_t dy) {
  return SampleRow<PixValueAlpha, Pos28_4>(d, n, s, U(x), U(y), dx, dy);
}
uint8_t* sampleRow8AlphaLong(uint8_t* d, int32_t n, const ImmdImageRecord& s, int64_t x, int64_t y, int32_t dx,
                             int32_t dy) {
  return SampleRow<PixValueAlpha, PosLong>(d, n, s, U(x), U(y), dx, dy);
}

}  // namespace zvstream
