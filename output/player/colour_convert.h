// Conversion of a band's 32-bit pixels (red, green, blue, object-attribute
// byte) into the four ink planes and the attribute plane, with the colour
// conversion objects of the job (colour_object.h) chosen per pixel by the
// object class in its attribute byte.
#pragma once

#include <cstdint>

namespace zvout {

struct ColorConversionObject;

// What the band sink hands the conversion.
struct ColorConversionRecord {
  uint32_t selector = 1;  // 1: colour conversion
  uint32_t order = 0;     // 1: ink flags returned black, cyan, magenta, yellow; else yellow, magenta, cyan, black
  // Objects 0, 1, 2 and the grey object; any may be null (absent).
  ColorConversionObject* objects[4] = {};
};

// Band kinds (the engine's host callback kinds, engine/core/immd_api.h):
// IMMD_BAND_32 (0x500) every pixel by its class; 0x600, 0x700, 0x800 objects
// 2, 1, 0 alone; IMMD_BAND_MONO (0x900) one grey byte per pixel.

// Converts `rows` rows of a band of `pageWidth` pixels. Pixel rows are
// (pageWidth + 1) & ~1 words apart (a black-and-white band: rowBytes bytes);
// plane rows are rowBytes = (pageWidth + 7) & ~7 bytes apart. `pixelBytes` is
// the length of the band the engine handed over: rows that do not fit in it
// are not read (they are converted as white). Run lengths in the attribute
// bytes are clamped at the row end.
//
// inkFlags receives one i32 per ink plane, -1 when no non-zero byte was
// written to that plane, in the order of record->order (1: black, cyan,
// magenta, yellow; else yellow, magenta, cyan, black). Returns 0, or -1 when
// an argument is missing (nothing is written then).
int32_t ZVCMRGBtoCMYK(uint32_t pageWidth, uint32_t rows, const ColorConversionRecord* record, const void* pixels,
                      uint32_t pixelBytes, uint8_t* cyan, uint8_t* magenta, uint8_t* yellow, uint8_t* black,
                      uint8_t* attribute, int32_t inkFlags[4], uint16_t bandKind);

}  // namespace zvout
