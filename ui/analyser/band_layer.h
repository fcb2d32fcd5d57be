// The analyser's band layers: a one-bit bitmap repeated over the page in two
// colours, composited band by band into the page raster at the page end (the
// tint block). The layer object, its pixel tests and colours are the
// engine's (CBandLayerEx); the turning of its bitmap to the layer matrix and
// the compositing rule of the analyser's pages are here.
#pragma once

#include <cstdint>

#include "engine/core/band_surface.h"
#include "engine/core/layer.h"
#include "ui/analyser/bitmaps.h"

namespace zv::analyser {

// The orientation code of a layer matrix (m11, m12, m21, m22): 3 identity,
// 2 half turn, 1 other axis scale, -3 (0, 1, -1, 0), -2 (0, -1, 1, 0), -1
// other swapped axes, 0 anything else.
int32_t OrientationCode(float m11, float m12, float m21, float m22);

// A one-bit bitmap: rows rowBytes apart, the first pixel in the most
// significant bit.
struct LayerBitmap {
  const uint8_t* bits = nullptr;
  int32_t width = 0, height = 0, rowBytes = 0;
  uint8_t format = 0;
};

// The source bitmap turned by the matrix's right angle: clockwise for
// (0, 1, -1, 0), anticlockwise for (0, -1, 1, 0), a half turn for
// (-1, 0, 0, -1), a copy for the identity; false for any other matrix or
// when memory is missing. Result rows are (width + 7) / 8 bytes.
bool TransformLayerBitmap(const LayerBitmap& source, const float (&m)[4], Bytes& bits, LayerBitmap& result);

struct BandLayer {
  immd::CBandLayerEx layer;  // colours, type, levels, attributes, area size
  LayerBitmap source;        // borrowed
  LayerBitmap inUse;         // the turned copy or the source
  Bytes turned;

  // Band count, page height, band height 64 and the orientation code of the
  // matrix {m11, m12, m21, m22}; the bitmap turned to it.
  void Prepare(int32_t bandCount, int32_t pageHeight, const float (&m)[4]);
  // Composites band `band` (page rows band x 64 ...) of a page pageWidth
  // pixels wide into `bandRows` rows of `rowUnits` pixels at `bits` (the
  // band's first row; only `availableRows` rows of it exist). The painted
  // box gets {left, right, first row, last row}; 0 when nothing was painted.
  int CompositePage32(int32_t pageWidth, int32_t rowWords, uint32_t* bits, int32_t band, int32_t availableRows,
                      immd::BandBox* box) const;
  int CompositePage8(int32_t pageWidth, int32_t rowBytes, uint8_t* bits, int32_t band, int32_t availableRows,
                     immd::BandBox* box) const;

 private:
  template <class Pixel, class Select, class Paint>
  int Composite(int32_t pageWidth, int32_t rowUnits, Pixel* bits, int32_t band, int32_t availableRows,
                immd::BandBox* box, Select&& select, Paint&& paint) const;
};

}  // namespace zv::analyser
