// Colour byte orders between the display-list records and the engine, in one
// place for every handler:
// - a record colour is the word 0x00BBGGRR: its bytes from the low end are
//   R, G, B, and IMMDSetColor takes those three bytes in that order;
// - a palette entry of a record's bitmap is B, G, R, 0 in memory; image tables
//   and pattern pixels take its bytes 2, 1, 0 as their bytes 0, 1, 2, and 0 as
//   byte 3;
// - three-byte pixels delivered in reverse order (B, G, R) are turned round,
//   those delivered in their order (R, G, B) are kept;
// - the monochrome player keeps one grey byte: the first byte of a record
//   colour, byte 2 of a palette entry, sent as (grey, 0, 0).
#pragma once

#include <cstdint>

namespace zvout::colour {

// The three colour bytes of a record colour as IMMDSetColor reads them from
// memory (R, G, B, then 0): the little-endian word c & 0xFFFFFF.
inline uint32_t SetColorWord(uint32_t recordColour) { return recordColour & 0xFFFFFFu; }

// The grey byte of a record colour (monochrome player): its first byte, and
// the word (grey, 0, 0) that IMMDSetColor takes for it.
inline uint8_t Grey(uint32_t recordColour) { return uint8_t(recordColour & 0xFF); }
inline uint32_t GreyWord(uint8_t grey) { return grey; }

// A palette entry (B, G, R, x in memory) as an image-table entry or a pixel
// of a 32-bit pattern: bytes R, G, B, 0.
inline uint32_t PaletteWord(const uint8_t* entry) {
  return uint32_t(entry[2]) | (uint32_t(entry[1]) << 8) | (uint32_t(entry[0]) << 16);
}
// The grey byte of a palette entry: its byte 2.
inline uint8_t PaletteGrey(const uint8_t* entry) { return entry[2]; }

// A three-byte pixel delivered in reverse order, written as bytes 0-2 of a
// four-byte pixel (byte 3 = 0).
inline void ReversedTriple(const uint8_t* src, uint8_t* dst) {
  dst[0] = src[2];
  dst[1] = src[1];
  dst[2] = src[0];
  dst[3] = 0;
}
// A three-byte pixel delivered in its order, kept.
inline void KeptTriple(const uint8_t* src, uint8_t* dst) {
  dst[0] = src[0];
  dst[1] = src[1];
  dst[2] = src[2];
  dst[3] = 0;
}

}  // namespace zvout::colour
