// Colour conversion objects: one per object class of a colour job (objects
// 0, 1, 2) and a grey object, each a lookup table of grid 9 or 17 taken from
// the colour table's object data, with input curves (gamma, brightness,
// contrast, offsets), saturation, an ink percentage and tone curves.
//
// The colour data T (the colour table resource from its table header plus
// header word 0) holds: +8 a u32 kept for the output start record; +16 u32
// pos of the object data D = T + pos. D: byte 0 default curve set, 1 curve-set
// flag, 2 default variant, 4 variants per mode (v), 5 default mode, 6 modes
// (m); +8 u32 offset (from T) of the LUT directory, +12 of the tone directory.
// LUT directory entry (m x s + k) x v + x names a 19,672-byte LUT block (byte 1
// grid size 9 or 17, byte 2 class, from byte 20 four tables of n^3 bytes:
// cyan, magenta, yellow, black, indexed r n^2 + g n + b); tone directory entry
// v x s + x names four 256-byte tone curves. Every offset is checked against
// the size of the data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zvout {

constexpr uint32_t kLutBlockSize = 19672;
constexpr uint32_t kLutTablesOffset = 20;

struct PixelCacheEntry {
  uint8_t r, g, b;
  uint8_t ink[4];  // cyan, magenta, yellow, black
  uint8_t valid;
};

struct ColorConversionObject {
  // brightness, contrast, saturation, input offsets R, G, B, four output
  // percentages (one per tone table).
  int8_t adjustments[10];
  uint8_t flags;       // 0x01..0x20 the six settings set, 0x40 gamma not 180
  uint16_t gamma;      // 1..900, 180 neutral
  uint8_t curveSet;
  uint8_t mode;        // bit 7: grey object (black only); 129 the grey object of a colour job
  uint8_t variant;
  uint8_t finished;
  PixelCacheEntry cache[4096];
  uint8_t adjust;      // input curves and saturation apply
  uint8_t lut[kLutBlockSize];
  uint8_t inputCurves[3][256];
  uint8_t toneTables[4][256];
  uint8_t greyToBlack[256];  // the 256-byte colour block of the output module
  uint8_t toneCurves[4][256];
  const uint8_t* data;  // D
  uint32_t pos;
  uint8_t inkPercent;   // 80..120
  // Bounds of the colour data T (not part of the table's own layout).
  const uint8_t* t;
  uint32_t tSize;
  bool colourJobGrey;   // the grey object of a colour job: no LUT of its own
  // The four tables interleaved (cyan, magenta, yellow, black in the bytes of
  // one word per grid point), made when the object is finished: one load per
  // corner in the interpolation.
  uint32_t packed[17 * 17 * 17];

  uint8_t GridSize() const { return lut[1]; }
  uint8_t ClassByte() const { return lut[2]; }
  const uint8_t* Table(unsigned ink) const {
    const uint32_t n = lut[1];
    return lut + kLutTablesOffset + ink * n * n * n;
  }
};

// One group of colour settings (per object class).
struct ColorSettingsGroup {
  int16_t settings[6];  // brightness, contrast, saturation, offsets R, G, B
  uint16_t mode;
  uint16_t subMode;
  uint16_t percentage;
};

// The colour set-up record that the start fills and the builder completes.
struct ColorSetupParams {
  uint16_t first = 0;       // 1 when the job asks for the table's second curve set
  uint16_t gamma = 180;
  uint16_t colour = 0;      // 1 colour job
  int16_t item4[2] = {};    // a grey job's brightness and contrast
  ColorSettingsGroup groups[3] = {};
  uint16_t fourthPercentage = 100;
  uint32_t outputWord = 0;  // out: T + 8
  uint16_t classWords[3] = {};  // out
  uint16_t selector = 2;
  ColorConversionObject* objects[4] = {};  // out: objects 0, 1, 2 and the grey object
};

// Ink percentage: 80..120 is kept, any other value stores 100. 0, or 3 when
// the object is missing.
int32_t SetInkPercent(int32_t value, ColorConversionObject* object);
// Gamma 1..900 is kept; any other value leaves the gamma.
void SetObjectGamma(ColorConversionObject* object, int32_t gamma);

// A new object over the colour data (t, tSize), zero-filled with its defaults
// and the tone curves of its default curve set and variant; null when the
// object data or its tone curves do not lie inside the data.
ColorConversionObject* CreateColorObject(const uint8_t* t, uint32_t tSize);
// Input curves, LUT block, ink percentage, tone tables. False (the object is
// unusable) when the LUT block does not fit or its grid is not 9 or 17.
bool FinishColorObject(ColorConversionObject* object);
void FreeColorObject(ColorConversionObject* object);

// Makes the objects of the job from the colour data (t, tSize): a colour job
// gets objects 0, 1, 2 and the grey object, a grey job the grey object only.
// Fills params->objects, classWords and outputWord. False when the data has
// no room for its header fields, or a colour job has no object 0 (the objects
// made are freed then).
bool BuildColorObjects(ColorSetupParams* params, const uint8_t* t, uint32_t tSize);
// Frees each non-null object and clears the pointers.
void FreeColorTables(ColorConversionObject* objects[4]);

// Grid cell and fraction (1/65536) of an input value.
void LutCell(uint32_t n, uint32_t v, uint32_t* cell, uint32_t* weight);
// Tetrahedral interpolation of the four tables at (r, g, b); ink[] receives
// cyan, magenta, yellow, black.
void LutInterpolate(const ColorConversionObject& object, uint32_t r, uint32_t g, uint32_t b, uint8_t ink[4]);
// One pixel through the object: adjustment, then the grey rule (mode bit 7)
// or the LUT.
void ConvertPixel(const ColorConversionObject& object, uint32_t r, uint32_t g, uint32_t b, uint8_t ink[4]);

}  // namespace zvout
