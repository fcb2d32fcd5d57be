// The page raster: the page-sized bitmap the analyser draws a page into
// (32-bit pixels of blue, green, red and an attribute byte, or 8-bit grey),
// addressed by the painters through a 64-row band window, with the engine's
// band paint states for both depths.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/band_surface.h"
#include "ui/analyser/bitmaps.h"

namespace zv::analyser {

constexpr int32_t kBandRows = 64;
// The attribute bytes of image, fill and bitmap pixels; a cleared 32-bit
// raster is white with the fill attribute.
constexpr uint8_t kRasterAttributes[3] = {0x00, 0x01, 0xC1};
constexpr uint32_t kRasterWhite = 0x01FFFFFF;
// No side of a page raster reaches this many pixels (run records are 16-bit).
constexpr int64_t kMaxRasterSide = 65536;
// The default byte budget of a page raster: the largest paper at 1,200 dpi
// with its offsets and margins fits.
constexpr uint64_t kDefaultPageBudget = uint64_t{1536} << 20;

// Pixel memory that is not cleared when allocated (the raster clears it in
// its own way).
class PixelBuffer {
 public:
  // n bytes of undefined value; false (and empty) when they cannot be had.
  bool Reset(size_t n);
  void Assign(const Bytes& bytes);
  void clear() {
    data_.reset();
    size_ = 0;
  }
  uint8_t* data() { return data_.get(); }
  const uint8_t* data() const { return data_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  struct Release {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t[], Release> data_;
  size_t size_ = 0;
};

struct PageRaster {
  PageRaster();

  int32_t rowBytes = 0;
  uint32_t bandHeight = kBandRows;
  int32_t rows = 0;
  int32_t rowWords = 0;
  PixelBuffer pixels;
  int32_t depth = 0;  // 0: 32-bit pixels, 1: 8-bit grey
  immd::BandPaintState paint32{};
  immd::BandPaintState paint8{};
  uint32_t bandIndex = 0;
  const uint8_t* palette = nullptr;
  int32_t bitmapOriginX = 0, bitmapOriginY = 0;
  int32_t pageOriginX = -20, pageOriginY = -20;
  uint32_t quiet = 0;
  uint32_t formFile = 0;

  // rows x rowBytes pixels, cleared. 0, or 0xFF01 when they cannot be had
  // (or pass `budget`); the raster then has none.
  uint16_t Allocate(int32_t rowBytes, int32_t rows, int32_t depth, uint64_t budget);
  // White: 0xFF bytes, or the 32-bit white in the first row copied down.
  void Clear();
  // The band start state of the paint state of the raster's depth.
  void ResetPaintState();
  // The pixel of device row 0, column 0 of the current band; null when that
  // lies outside the pixels.
  uint8_t* BandRowAddress();
  int BytesPerPixel() const { return depth ? 1 : 4; }
};

// Sizes the raster for a page of width x height pixels (rows of ((w + 7) /
// 8) x 8 pixels) and clears it; keeps the pixels when the size and depth are
// the same. 0, or 0xFF01 (also for a side of 65,536 or more, or beyond the
// budget).
uint16_t CreatePageRaster(PageRaster& raster, int32_t width, int32_t height, int32_t depth, uint64_t budget);

}  // namespace zv::analyser
