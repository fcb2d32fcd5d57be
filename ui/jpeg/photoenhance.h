// The photo-correction sample renderer: corrects a picture of 8-bit RGB
// samples row by row with integer arithmetic (tone curves, a sepia or grey
// mapping, a paper texture or a blur-lighten effect) and builds a 256-colour
// palette. C entry; the arithmetic pieces are declared below for the tests.
#pragma once

#include <cstdint>

#include "platform/base/types.h"

extern "C" {

struct PhotoEnhanceImage {
  int32_t width;
  int32_t height;
  int32_t bitCount;
  uint16_t layout;  // 1 RGB, 2 BGR, 4 xRGB, 8 BGRx
  uint16_t bitsPerSample;
  int32_t stride;
  int32_t reserved[3];
};

struct PhotoEnhanceSettings {
  uint32_t size;     // 56
  uint32_t version;  // 1
  int32_t mode;      // -1 none, 0-4
  int32_t effect;    // 0 or -1 none, 1 blur-lighten, 2 fine texture, 3 coarse texture
  int32_t strength;  // 0, 5 or 10
  uint8_t unused[36];
};

// Statuses.
enum {
  PHOTO_OK = 0,
  PHOTO_E_LAYOUT_INIT = 4,
  PHOTO_E_LAYOUT = 6,
  PHOTO_E_MEMORY = 7,
  PHOTO_E_ARGUMENT = 13,
  PHOTO_E_LAYOUT_DIFFERS = 17,
};

int PhotoEnhanceInit(const PhotoEnhanceImage* image, uint8_t* pixels, void** out, HMODULE module);
int PhotoEnhanceProcess(void* state, const PhotoEnhanceSettings* settings, const PhotoEnhanceImage* image,
                        uint8_t* pixels, uint8_t* palette);
int PhotoEnhanceFree(void* state);
}

namespace zvphoto {

constexpr int32_t kTextureHeader = 1078;

// Fixed-point natural logarithm: the sum of round(5,000 ln p) over the prime
// factors of n (n >= 1).
int64_t Lg(uint32_t n);
// The exponent table for an exponent of g per cent.
void ExponentTable(int32_t g, uint8_t E[256]);
// The tone exponent in per cent of a mode with the mean level.
int32_t ModeExponent(int32_t mode, int32_t mean);
// The four curves (luma, red, green, blue) of a mode with the sample statistics.
void ToneCurves(int32_t mode, uint8_t curves[4][256]);
// A natural cubic spline through n knots (integers), evaluated at a.
int64_t Spline(const int64_t* x, const int64_t* y, int n, int64_t a);
// The texture contrast curve for a strength in per cent.
void TextureCurve(int32_t percent, uint8_t T[256]);
// The nine blur weights and their normaliser for an effect strength.
void BlurWeights(int32_t strength, int32_t w[9], int32_t* normaliser);
// The palette of a mode: 256 entries of blue, green, red, 0.
void BuildPalette(int32_t mode, uint8_t palette[1024]);

}  // namespace zvphoto
