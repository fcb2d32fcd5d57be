// The value code of the byte-row coders and their run lengths.
//
// A byte is read as a signed difference d (v - 256 from 128 on) and sent as a
// prefix code, least significant bit first: 3 bits for -1..1, up to 13 bits
// for |d| of 64..127, 7 bits for -128. Run lengths go out as chunks of at
// most 255, each chunk as the value code of a small number; a run that ends
// its row is sent as length 0.
#pragma once

#include <cstdint>

#include "engine/coders/bit_stream.h"

namespace zvstream {

// Appends the value code of v.
void putValueCode(BitWriter& out, uint8_t v);
// Appends run length l (0 meaning "to the end of the row").
void putRunLength(BitWriter& out, int32_t l);

// The decoding side. readValueCode returns the byte, or -1 when the next bits
// are no value code (seven 1 bits: the end marker of a literal sequence).
// isEndMarker tells whether the next seven bits are that marker.
int readValueCode(BitReader& in);
bool isEndMarker(BitReader& in);
// A run length: chunks are summed until one below 255 ends it; a sum of 0
// means "to the end of the row". Returns -1 on a bad chunk or when the sum
// passes limit.
int32_t readRunLength(BitReader& in, int32_t limit);

}  // namespace zvstream
