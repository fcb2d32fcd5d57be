#include "ui/analyser/page_raster.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "engine/core/internal.h"
#include "engine/core/span_paint.h"

namespace zv::analyser {

bool PixelBuffer::Reset(size_t n) {
  clear();
  if (!n) return true;
  // Pages of 2 MiB or more lie in huge pages where the system gives them:
  // strokes and tall shapes walk down the rows, each row on another small
  // page (a 600-dpi row is 19 KiB), and the translation cache covers few.
  constexpr size_t kHuge = size_t{2} << 20;
  if (n >= kHuge) {
    const size_t whole = (n + kHuge - 1) / kHuge * kHuge;
    void* p = std::aligned_alloc(kHuge, whole);
    if (!p) return false;
    madvise(p, whole, MADV_HUGEPAGE);  // a hint: without it the pages stay small
    data_.reset(static_cast<uint8_t*>(p));
    size_ = n;
    return true;
  }
  data_.reset(static_cast<uint8_t*>(std::malloc(n)));
  if (!data_) return false;
  size_ = n;
  return true;
}

void PixelBuffer::Assign(const Bytes& bytes) {
  if (Reset(bytes.size()) && size_) std::memcpy(data_.get(), bytes.data(), size_);
}

PageRaster::PageRaster() {
  paint32.imageAttributeWord = uint32_t{kRasterAttributes[0]} << 24;
  paint32.fillAttributeWord = uint32_t{kRasterAttributes[1]} << 24;
  paint32.bitmapAttributeWord = uint32_t{kRasterAttributes[2]} << 24;
  paint32.whiteWord = kRasterWhite;
}

uint16_t PageRaster::Allocate(int32_t newRowBytes, int32_t newRows, int32_t newDepth, uint64_t budget) {
  const uint64_t size = static_cast<uint64_t>(newRowBytes < 0 ? 0 : newRowBytes) *
                        static_cast<uint64_t>(newRows < 0 ? 0 : newRows);
  pixels.clear();
  rowBytes = rows = rowWords = 0;
  if (newRowBytes <= 0 || newRows <= 0 || size > budget) return 0xFF01;
  if (!pixels.Reset(static_cast<size_t>(size))) return 0xFF01;
  rowBytes = newRowBytes;
  bandHeight = kBandRows;
  rows = newRows;
  rowWords = newRowBytes / 4;
  depth = newDepth;
  Clear();
  return 0;
}

void PageRaster::Clear() {
  if (pixels.empty()) return;
  if (depth) {
    std::memset(pixels.data(), 0xFF, pixels.size());
    return;
  }
  const uint32_t white = paint32.whiteWord;
  uint8_t* first = pixels.data();
  const size_t bytes = std::min(static_cast<size_t>(rows) * static_cast<size_t>(rowBytes), pixels.size());
  if (rowBytes % 4 == 0 && bytes / 4 <= INT32_MAX) {
    // The rows lie one after the other, whole words each: one fill of the
    // white word, stores only (copying the first row down would read each
    // row back as well).
    immd::paint::FillWords(reinterpret_cast<uint32_t*>(first), white, static_cast<int32_t>(bytes / 4));
    return;
  }
  for (int32_t x = 0; x < rowBytes / 4; ++x) std::memcpy(first + 4 * static_cast<size_t>(x), &white, 4);
  for (int32_t y = 1; y < rows; ++y) std::memcpy(first + static_cast<size_t>(y) * rowBytes, first, rowBytes);
}

void PageRaster::ResetPaintState() {
  immd::BandSurface s{};
  s.width = rowBytes;
  s.rows = static_cast<int32_t>(bandHeight);
  s.rowWords = rowWords;
  std::memcpy(s.attributes, kRasterAttributes, 3);
  immd::BandPaintState& p = depth ? paint8 : paint32;
  if (depth)
    immd::ResetPaintState8(s, p);
  else
    immd::ResetPaintState32(s, p);
  paint8.quantization = 0;
  paint8.alphaMode = 0;
}

uint8_t* PageRaster::BandRowAddress() {
  const int64_t offset =
      (int64_t{bandIndex} * bandHeight + pageOriginY) * rowBytes + int64_t{pageOriginX} * BytesPerPixel();
  if (pixels.empty() || offset < 0 || static_cast<uint64_t>(offset) >= pixels.size()) return nullptr;
  return pixels.data() + offset;
}

uint16_t CreatePageRaster(PageRaster& raster, int32_t width, int32_t height, int32_t depth, uint64_t budget) {
  if (width <= 0 || height <= 0 || width >= kMaxRasterSide || height >= kMaxRasterSide) {
    raster.pixels.clear();
    raster.rowBytes = raster.rows = raster.rowWords = 0;
    return 0xFF01;
  }
  const int64_t rowBytes = (int64_t{width} + 7) / 8 * 8 * (depth ? 1 : 4);
  if (raster.pixels.empty() || raster.depth != depth)
    return raster.Allocate(static_cast<int32_t>(rowBytes), height, depth, budget);
  if (raster.rowBytes != rowBytes || raster.rows != height) {
    const int32_t keepDepth = raster.depth;
    return raster.Allocate(static_cast<int32_t>(rowBytes), height, keepDepth, budget);
  }
  raster.Clear();
  return 0;
}

}  // namespace zv::analyser
