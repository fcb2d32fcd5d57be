// Band layers: a one-bit bitmap composited under the light pixels of every
// band of a page at its end.
#pragma once

#include <cstdint>

#include "engine/core/band_surface.h"
#include "engine/core/immd_api.h"

namespace immd {

class CBandLayer {
 public:
  virtual ~CBandLayer() = default;
  virtual int IsSelected32(uint32_t pixel) const;
  virtual int IsSelected8(uint8_t v) const;

  // Composites into the band; returns 1 and the box {x0, x1, y0, y1} when it
  // touched the band, 0 when the band lies outside the layer.
  int Composite32(int32_t bandWidth, int32_t rows, int32_t rowWords, uint32_t* bits, int32_t band, BandBox* box);
  int Composite8(int32_t bandWidth, int32_t rows, int32_t rowWords, uint8_t* bits, int32_t band, BandBox* box);

  ImmdImageRecord turned{};  // the bitmap in page orientation
  ImmdImageRecord caller{};  // the caller's bitmap (owned)
  uint32_t color1 = 0, color0 = 0;
  uint8_t value1 = 0, value0 = 0;
  int16_t type = 0;
  uint8_t level = 0;
  uint8_t level3 = 0;
  uint8_t attributes[3] = {3, 1, 2};
  int32_t bandCount = 0;
  int16_t reverse = 0;
  int32_t matrixClass = 3;
  int32_t pageHeight = 0;
  int32_t bandHeight = 0;
  int32_t width = 0, height = 0;  // as the caller gave them (its page, upright)
  // Set at page close when the page matrix turns the page a quarter: the
  // layer's width and height then lie across the bands the other way.
  bool quarterTurn = false;

 private:
  template <class Pixel, class Select, class Paint>
  int Composite(int32_t bandWidth, int32_t rows, int32_t rowUnits, Pixel* bits, int32_t band, BandBox* box,
                Select&& select, Paint&& paint);
};

class CBandLayerEx : public CBandLayer {
 public:
  int IsSelected32(uint32_t pixel) const override;
  int IsSelected8(uint8_t v) const override;
};

}  // namespace immd
