// Small helpers of the image-method tests.
#pragma once

#include "render/imagecodec/imagecodec.h"
#include "render/imagecodec/tests/pictures.h"

#include <cstdint>
#include <vector>

namespace zvimgtest {

// Compresses a rectangle of `rows` (rows of totalWidth pixels, top-down unless
// `bottomUp`) into a buffer of `capacity` bytes followed by guard bytes that
// must stay untouched. Returns the output (empty on failure).
inline std::vector<uint8_t> Compress(uint32_t code, const std::vector<uint8_t>& rows, int32_t totalWidth,
                                     int32_t rowsInMemory, int32_t bpp, int32_t x, int32_t y, int32_t width,
                                     int32_t height, size_t capacity, bool bottomUp = false,
                                     bool* guardIntact = nullptr) {
  ImageCompressRequest q;
  q.methodCode = code;
  q.x = x;
  q.y = y;
  q.width = width;
  q.height = height;
  q.source.totalWidth = totalWidth;
  q.source.sourceHeight = bottomUp ? rowsInMemory : -rowsInMemory;
  q.source.bitsPerPixel = bpp;
  q.source.base = rows.data();
  std::vector<uint8_t> out(capacity + 64, 0xA5);
  std::vector<uint8_t> work(GetCompressedSizeBound(code, x, y, width, height, q.source) + 1);
  q.output = out.data();
  q.capacity = capacity;
  q.work = work.data();
  q.workSize = work.size() - 1;
  size_t n = CompressImageRows(q);
  if (guardIntact) {
    *guardIntact = true;
    for (size_t i = capacity; i < out.size(); ++i)
      if (out[i] != 0xA5) *guardIntact = false;
  }
  out.resize(n);
  return out;
}

inline std::vector<uint8_t> Compress(uint32_t code, const Picture& p, size_t capacity, bool* guard = nullptr) {
  return Compress(code, p.rows, p.width, p.height, p.bpp, 0, 0, p.width, p.height, capacity, false, guard);
}

// A generous output size: the raw rows twice over plus room for heads.
inline size_t Roomy(const Picture& p) { return p.rows.size() * 2 + 4096; }

inline ImageDecodeResult Decode(uint32_t code, int32_t width, int32_t height, int32_t bpp,
                                const std::vector<uint8_t>& data, std::vector<uint8_t>* out, size_t* stride) {
  *stride = ImageRowStride(width, bpp);
  out->assign(*stride * size_t(height), 0);
  ImageDecodeRequest q;
  q.methodCode = code;
  q.width = width;
  q.height = height;
  q.bitsPerPixel = bpp;
  q.input = data.data();
  q.inputSize = data.size();
  q.output = out->data();
  q.outputSize = out->size();
  q.stride = *stride;
  return DecompressImageRows(q);
}

}  // namespace zvimgtest
