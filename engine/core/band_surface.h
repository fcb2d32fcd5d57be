// The band being executed: its bitmap, its paint state and the operand records
// that band commands hand to the pixel kernels of the band renderer.
#pragma once

#include <cstdint>

#include "engine/core/immd_api.h"

namespace immd {

using Rop32 = uint32_t (*)(uint32_t s, uint32_t p, uint32_t d, uint32_t attribute);
using Rop8 = uint8_t (*)(uint8_t s, uint8_t p, uint8_t d);

// Inclusive box {x0, x1, y0, y1}; empty while x0 > x1.
struct BandBox {
  int32_t x0, x1, y0, y1;
};

// Alpha range descriptor: three channel ranges and the value byte.
struct BlendDesc {
  uint8_t low[3];
  uint8_t high[3];
  uint8_t value;
};
bool SameBlendDesc(const BlendDesc* a, const BlendDesc* b);
BlendDesc DefaultBlendDesc();
BlendDesc BlendDescFrom(const ImmdBlendRange& r, uint8_t value);

// Paint state of one band run; the 32-bit and 8-bit forms share one record.
struct BandPaintState {
  // Tile (pattern) of the band.
  const uint8_t* tileBits;
  int32_t tileWidth, tileHeight;
  int32_t tileRowUnits;   // 32-bit words (32-bit band) or bytes (8-bit band) per tile row
  uint32_t tileKind;      // 0 none, 1 one bit, 24/124 colour words, 8/254 grey bytes
  int32_t tileUnit;       // 4 in the 32-bit form, 1 in the 8-bit form
  int32_t tileRowOrigin;  // row phase
  int32_t imageOpaque;    // image background flag
  int32_t tileOpaque;     // pattern background flag
  int32_t scaleX, scaleY;  // 16.16
  int32_t phaseX, phaseY;
  int32_t bitPhase;
  const uint32_t* palette;
  int32_t paletteCount;
  BandBox paintedBox;
  BandBox imageBox;
  int16_t alphaMode;
  uint8_t constAlpha;
  int32_t quantization;
  int32_t smoothing;
  // 32-bit form: attribute words (attribute byte in bits 24-31) and the white word.
  uint32_t imageAttributeWord, fillAttributeWord, bitmapAttributeWord, whiteWord;
  uint8_t ropCode, rop2Code;
  Rop32 rop;
  Rop32 rop2;
  Rop8 rop8;
  Rop8 rop8b;
  BlendDesc fillAlphaTable, imageAlphaTable;
  uint32_t imageColor, imageBackColor, patternColor, patternBackColor;
  uint32_t imageAlphaColor, imageAlphaBackColor, patternAlphaColor, patternAlphaBackColor;
  // 8-bit form.
  uint8_t imageGrey, imageBackGrey, patternGrey, patternBackGrey;
  uint8_t imageAlphaGrey, imageAlphaBackGrey, patternAlphaGrey, patternAlphaBackGrey;
  uint8_t imageAlphaGreyA, imageAlphaBackGreyA, patternAlphaGreyA, patternAlphaBackGreyA;
};

class CBandLayer;
struct ImmdImageCache;
class CPatternTable;
struct ImmdImageTable;

// Content flags of a band.
constexpr int32_t kContentImage = 1;
constexpr int32_t kContentGraphics = 2;
constexpr int32_t kContentBitmap = 4;
constexpr int32_t kContent8 = 8;

struct BandSurface {
  int32_t width;     // pixels
  int32_t rows;      // band height
  int32_t rowWords;  // row length in 32-bit words
  uint16_t bandNumber;
  uint32_t* pixels;  // rows x rowWords words
  int32_t space;     // 0: 32-bit pixels, 1: 8-bit pixels
  int32_t pageKind;
  uint32_t optionFlags;
  int32_t outputMode;
  BandPaintState* paint;  // the state in use (the 8-bit one on a black-and-white run)
  BandPaintState* paintMain;
  ImmdHostCallback callback;
  void* userData;
  int16_t painted;
  int32_t content;
  ImmdImageCache* imageCache;
  CPatternTable* patterns;
  ImmdImageTable* imageTable;
  CBandLayer* layer;
  uint8_t attributes[3];
  struct BandKernels const* kernels;
  class Heap* heap;
};

// Operands of the run and rectangle commands (all bounds inclusive).
struct RectsetEntry {
  uint16_t x0, x1;
  uint8_t y0, y1;
};
static_assert(sizeof(RectsetEntry) == 6);
struct RectangleOperand {
  uint8_t y0;
  uint16_t x0;
  uint8_t y1;
  uint16_t x1;
};
struct LsetRun {
  uint16_t row, x, length;
};
static_assert(sizeof(LsetRun) == 6);
struct VsetRun {
  uint8_t firstRow, rows;
  uint16_t x;
};
static_assert(sizeof(VsetRun) == 4);
struct CmplsetEntry {
  uint16_t x, length;
};
static_assert(sizeof(CmplsetEntry) == 4);

// What the Image, ScaledImage and Bitmap commands hand to an image painter.
// For Image and Bitmap the source pixels start at the first pixel to paint,
// which lands on (bandX, bandRow); for ScaledImage they start at the image's
// first pixel and the page offsets firstX - originX and firstY - originY
// locate the first painted pixel in the image.
struct ImagePaintArgs {
  int32_t bandRow, bandX;
  int32_t firstSourceColumn, firstSourceRow;
  const uint8_t* sourcePixels;
  int32_t deviceRows, deviceWidth;
  int32_t sourceRows, sourceWidth;
  int32_t sourceStride;  // 32-bit words for colour groups, else bytes
  int32_t originX, originY, firstX, firstY;
  int32_t scaledCommand;  // 1 for ScaledImage: painted by the scaled painters also at scale 1
};

using ImageKernel = void (*)(BandSurface&, BandPaintState&, const ImagePaintArgs&);
// Interpolating scaled painters take a work buffer of (rows + 2) x row words x 8 bytes.
using SmoothImageKernel = void (*)(BandSurface&, BandPaintState&, const ImagePaintArgs&, void* work);
// The smoothing pass over a placed image's rectangle (quantization 300 or 600).
using QuantizeKernel = void (*)(BandSurface&, BandPaintState&, const BandBox& area, int32_t quantization);

// The pixel kernels that band commands call; the band renderer provides them.
// A missing table, or a missing entry, leaves the bitmap untouched.
struct BandKernels {
  void (*rectset32)(BandSurface&, BandPaintState&, const RectsetEntry*, uint32_t count);
  void (*rectangle32)(BandSurface&, BandPaintState&, const RectangleOperand&);
  void (*lset32)(BandSurface&, BandPaintState&, const LsetRun*, uint32_t count);
  void (*vset32)(BandSurface&, BandPaintState&, const VsetRun*, uint32_t count);
  void (*cmplset32)(BandSurface&, BandPaintState&, uint32_t firstRow, const CmplsetEntry*, uint32_t count);
  void (*rectset8)(BandSurface&, BandPaintState&, const RectsetEntry*, uint32_t count);
  void (*rectangle8)(BandSurface&, BandPaintState&, const RectangleOperand&);
  void (*lset8)(BandSurface&, BandPaintState&, const LsetRun*, uint32_t count);
  void (*vset8)(BandSurface&, BandPaintState&, const VsetRun*, uint32_t count);
  void (*cmplset8)(BandSurface&, BandPaintState&, uint32_t firstRow, const CmplsetEntry*, uint32_t count);
  // Alpha entries (alpha mode non-zero); NULL falls back to the plain dispatcher.
  void (*rectsetAlpha32)(BandSurface&, BandPaintState&, const RectsetEntry*, uint32_t count);
  void (*rectangleAlpha32)(BandSurface&, BandPaintState&, const RectangleOperand&);
  void (*lsetAlpha32)(BandSurface&, BandPaintState&, const LsetRun*, uint32_t count);
  void (*vsetAlpha32)(BandSurface&, BandPaintState&, const VsetRun*, uint32_t count);
  void (*cmplsetAlpha32)(BandSurface&, BandPaintState&, uint32_t firstRow, const CmplsetEntry*, uint32_t count);
  void (*rectsetAlpha8)(BandSurface&, BandPaintState&, const RectsetEntry*, uint32_t count);
  void (*rectangleAlpha8)(BandSurface&, BandPaintState&, const RectangleOperand&);
  void (*lsetAlpha8)(BandSurface&, BandPaintState&, const LsetRun*, uint32_t count);
  void (*vsetAlpha8)(BandSurface&, BandPaintState&, const VsetRun*, uint32_t count);
  void (*cmplsetAlpha8)(BandSurface&, BandPaintState&, uint32_t firstRow, const CmplsetEntry*, uint32_t count);
  // Image painters of 32-bit bands: plain (alpha mode 0) and blending forms.
  ImageKernel image1Bit32, image1BitBlend32, imageRgb32, imageRgbBlend32, imageIndexed32, imageIndexedBlend32;
  ImageKernel imageIndexedAlpha32, imageRgbaAlpha32;  // alpha mode 1 only
  SmoothImageKernel imageRgbSmooth32;
  ImageKernel bitmap32, execBitmap32;
  QuantizeKernel quantize32;
  // Image painters of 8-bit bands.
  ImageKernel image1Bit8, image1BitBlend8, imageGray8, imageGrayBlend8, imageIndexed8, imageIndexedBlend8;
  ImageKernel imageIndexedAlpha8, imageGrayAlpha8;  // alpha mode 1 only
  SmoothImageKernel imageGraySmooth8;
  ImageKernel bitmapRows8, execBitmap8;
  QuantizeKernel quantize8;
};

}  // namespace immd
