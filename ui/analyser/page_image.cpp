// The page images of the page end: a colour page as 32-bit pixels of type
// 30, a grey page as 8-bit pixels of type 10, each behind a BMP head whose
// compression field names the type, its image-size field the compressed
// size and its file-size field the uncompressed file. They go into the form
// file (when the input is one) and to the page-image sink.
#include <cstring>
#include <new>

#include "platform/base/endian.h"
#include "ui/analyser/analyser.h"
#include "ui/analyser/codecs.h"
#include "ui/analyser/files.h"
#include "ui/analyser/page_image.h"

namespace zv::analyser {

int32_t ReductionFactor(uint64_t imageBytes) {
  static constexpr struct {
    uint64_t above;
    int32_t factor;
  } kTable[] = {{0x40000000, 32}, {0x30000000, 24}, {0x20000000, 16}, {0x18000000, 12}, {0x10000000, 8},
                {0xC000000, 6},   {0x8000000, 4},   {0x6000000, 3},   {0x4000000, 2}};
  for (const auto& e : kTable)
    if (imageBytes > e.above) return e.factor;
  return 1;
}

namespace {

void SetCompression(Bytes& head, uint32_t type, uint32_t size) {
  le::put32(head.data(), 30, type);
  le::put32(head.data(), 34, size);
}

}  // namespace

void CPrintDataAnalyzer::HandPageImage(const PageImage& image) {
  EmbedPageImage(inputPath, image.head.data(), image.head.size(), image.data, image.size);
  if (pageImageSink) pageImageSink(image, inputPath);
}

void CPrintDataAnalyzer::StorePageImage() {
  PageRaster& r = *pageRaster;
  int32_t width = r.rowWords, rows = r.rows;
  uint64_t imageBytes = uint64_t(width) * uint64_t(rows) * 4;
  if (r.formFile && r.quiet) {
    const int32_t t = ReductionFactor(imageBytes);
    if (t > 1) {
      // Strips of rows / t rows (the last takes the rest), each shrunk by t.
      Bytes joined;
      int32_t reducedWidth = 0, reducedRows = 0;
      const int32_t stripRows = rows / t;
      for (int32_t s = 0; s < t; ++s) {
        const int32_t top = s * stripRows;
        const int32_t n = s == t - 1 ? rows - top : stripRows;
        int32_t w = width, h = -n;
        size_t size = 0;
        Bytes part;
        const uint8_t* src = r.pixels.data() + static_cast<size_t>(top) * static_cast<size_t>(r.rowBytes);
        if (n > 0 && !ReduceBitmap(t, src, static_cast<size_t>(n) * static_cast<size_t>(r.rowBytes), 32, w, h,
                                   &size, part))
          return;
        if (n <= 0) continue;
        reducedWidth = w;
        reducedRows += -h;
        try {
          joined.insert(joined.end(), part.begin(), part.end());
        } catch (const std::bad_alloc&) {
          return;
        }
      }
      r.pixels.Assign(joined);
      if (r.pixels.size() != joined.size()) return;
      r.rowWords = reducedWidth;
      r.rowBytes = reducedWidth * 4;
      r.rows = reducedRows;
      width = reducedWidth;
      rows = reducedRows;
      imageBytes = r.pixels.size();
    }
  }
  PageImage image;
  size_t headSize = 0;
  if (!BuildBmpFile(width, rows, 32, nullptr, &headSize, nullptr, image.head)) return;
  PixelBuffer coded;
  size_t codedSize = 0;
  if (!coded.Reset(static_cast<size_t>(imageBytes))) return;
  if (EncodeCompType30(r.pixels.data(), width, rows, coded.data(), coded.size(), &codedSize)) {
    SetCompression(image.head, 30, static_cast<uint32_t>(codedSize));
    image.data = coded.data();
    image.size = codedSize;
  } else {
    SetCompression(image.head, 0, static_cast<uint32_t>(imageBytes));
    image.data = r.pixels.data();
    image.size = static_cast<size_t>(imageBytes);
  }
  HandPageImage(image);
}

void CPrintDataAnalyzer::StoreMonoPageImage() {
  PageRaster& r = *pageRaster;
  const int32_t width = r.rowWords, rows = r.rows;
  Bytes unused;
  int32_t rowLength = 0;
  if (!ToGrey8(width, rows, r.pixels.data(), unused, &rowLength, true)) return;
  PageImage image;
  size_t headSize = 0;
  if (!BuildBmpFile(width, rows, 8, nullptr, &headSize, greyPalette.data(), image.head)) return;
  Bytes coded;
  const size_t codedSize = EncodeCompType10(r.pixels.data(), width, rows, coded);
  if (codedSize) {
    SetCompression(image.head, 10, static_cast<uint32_t>(codedSize));
    image.data = coded.data();
    image.size = codedSize;
  } else {
    const size_t raw = static_cast<size_t>(rowLength) * static_cast<size_t>(rows);
    SetCompression(image.head, 0, static_cast<uint32_t>(raw));
    image.data = r.pixels.data();
    image.size = raw;
  }
  HandPageImage(image);
}

}  // namespace zv::analyser
