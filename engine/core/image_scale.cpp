// Image reduction and smoothing.
#include "engine/core/image_scale.h"

#include <cstdlib>
#include <cstring>

namespace immd {

namespace {

// Shrinks images by picking source pixels at 16.16 fixed-point steps, and evens out small blocks
// of nearly equal pixels in a band. reduceImage selects a sampler by pixel format, hands it a
// scratch table of source columns that is filled once and used for every row, and then swaps the
// new pixels into the record. The smoothing half is separate: QuantizeBand32 and QuantizeBand8 cut
// an area to the bitmap and run 2 x 2 or 4 x 4 templates over it in place, with Grey or Rgb
// supplying the value that blockFlatTest compares.
inline const uint8_t* Row(const ImmdImageRecord& r, int64_t yStep, int32_t j) {
  int64_t y = (static_cast<int64_t>(j) * yStep) >> 16;
  if (y >= r.height) y = r.height - 1;
  return static_cast<const uint8_t*>(r.data) + static_cast<size_t>(y) * static_cast<size_t>(r.rowBytes);
}

// Reducing 300 columns to 200 has a step of 98304 (1.5), so the table begins 0, 1, 3, 4. The step
// comes from float arithmetic and may be slightly too large; the clamp keeps the last entries
// inside the source row.
void Columns(int32_t w, int64_t xStep, int32_t limit, int32_t* cols) {
  for (int32_t i = 0; i < w; ++i) {
    const int64_t c = (static_cast<int64_t>(i) * xStep) >> 16;
    cols[i] = static_cast<int32_t>(c < limit ? c : limit - 1);
  }
}

// N is the pixel size in bytes. Pixels are copied whole without being interpreted, and output rows
// follow each other without padding.
template <size_t N>
void ResampleWhole(const ImmdImageRecord& r, int32_t w, int32_t h, int64_t xStep, int64_t yStep, uint8_t* out,
                   int32_t* cols) {
  Columns(w, xStep, r.width, cols);
  const size_t rowBytes = static_cast<size_t>(w) * N;
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* s = Row(r, yStep, j);
    uint8_t* d = out + static_cast<size_t>(j) * rowBytes;
    if constexpr (N == 4) {
      // Whole words where both rows are word-aligned (the usual case).
      if ((reinterpret_cast<uintptr_t>(s) | reinterpret_cast<uintptr_t>(d)) % alignof(uint32_t) == 0) {
        const auto* s32 = reinterpret_cast<const uint32_t*>(s);
        auto* d32 = reinterpret_cast<uint32_t*>(d);
        int32_t i = 0;
        for (; i + 4 <= w; i += 4) {
          const uint32_t a = s32[cols[i]], b = s32[cols[i + 1]], c = s32[cols[i + 2]], e = s32[cols[i + 3]];
          d32[i] = a, d32[i + 1] = b, d32[i + 2] = c, d32[i + 3] = e;
        }
        for (; i < w; ++i) d32[i] = s32[cols[i]];
        continue;
      }
    }
    for (int32_t i = 0; i < w; ++i) std::memcpy(d + static_cast<size_t>(i) * N, s + static_cast<size_t>(cols[i]) * N, N);
  }
}

}  // namespace

// The leftmost pixel is the top bit of a byte: source column 10 is read from byte 1 with mask
// 0x20. Bits are only ever set, so out must be zeroed beforehand.
void resampleRows1(const ImmdImageRecord& r, int32_t w, int32_t h, int64_t xStep, int64_t yStep, uint8_t* out,
                   int32_t* cols) {
  Columns(w, xStep, r.width, cols);
  const size_t rowBytes = (static_cast<size_t>(w) + 7) / 8;
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* s = Row(r, yStep, j);
    uint8_t* d = out + static_cast<size_t>(j) * rowBytes;
    for (int32_t i = 0; i < w; ++i)
      if (s[cols[i] >> 3] & (0x80 >> (cols[i] & 7))) d[i >> 3] = static_cast<uint8_t>(d[i >> 3] | (0x80 >> (i & 7)));
  }
}

// The even column is the high half of a byte. Values are ORed in, so this sampler needs a zeroed
// out as well.
void resampleRows4(const ImmdImageRecord& r, int32_t w, int32_t h, int64_t xStep, int64_t yStep, uint8_t* out,
                   int32_t* cols) {
  Columns(w, xStep, r.width, cols);
  const size_t rowBytes = (static_cast<size_t>(w) + 1) / 2;
  for (int32_t j = 0; j < h; ++j) {
    const uint8_t* s = Row(r, yStep, j);
    uint8_t* d = out + static_cast<size_t>(j) * rowBytes;
    for (int32_t i = 0; i < w; ++i) {
      const uint8_t b = s[cols[i] >> 1];
      const uint8_t v = (cols[i] & 1) ? (b & 0x0F) : (b >> 4);
      d[i >> 1] = static_cast<uint8_t>(d[i >> 1] | ((i & 1) ? v : v << 4));
    }
  }
}

void resampleRows8(const ImmdImageRecord& r, int32_t w, int32_t h, int64_t xStep, int64_t yStep, uint8_t* out,
                   int32_t* cols) {
  ResampleWhole<1>(r, w, h, xStep, yStep, out, cols);
}
void resampleRows16(const ImmdImageRecord& r, int32_t w, int32_t h, int64_t xStep, int64_t yStep, uint8_t* out,
                    int32_t* cols) {
  ResampleWhole<2>(r, w, h, xStep, yStep, out, cols);
}
void resampleRows32(const ImmdImageRecord& r, int32_t w, int32_t h, int64_t xStep, int64_t yStep, uint8_t* out,
                    int32_t* cols) {
  ResampleWhole<4>(r, w, h, xStep, yStep, out, cols);
}

// image->data must come from this heap, as it is freed here, and the new pixels belong to the same
// heap. A target larger than the source also works and repeats pixels: 100 to 200 columns gives a
// step of 32768 and columns 0, 0, 1, 1.
ImmdStatus reduceImage(Heap& heap, ImmdImageRecord* image, int32_t newWidth, int32_t newHeight) {
  using Sampler = void (*)(const ImmdImageRecord&, int32_t, int32_t, int64_t, int64_t, uint8_t*, int32_t*);
  Sampler sampler;
  int64_t rowBytes;
  const int64_t w = newWidth;
  switch (image->format) {
    case 1: sampler = resampleRows1; rowBytes = (w + 7) / 8; break;
    case 4:
    case 104: sampler = resampleRows4; rowBytes = (w + 1) / 2; break;
    case 8:
    case 108:
    case 255: sampler = resampleRows8; rowBytes = w; break;
    case 24:
    case 124: sampler = resampleRows32; rowBytes = 4 * w; break;
    case 254: sampler = resampleRows16; rowBytes = 2 * w; break;
    // A format without a sampler counts as success, so a caller that needs the new size has to
    // look at the record.
    default: return IMMD_OK;
  }
  // Zero or negative sizes leave the record as it is; this also keeps the divisions below away
  // from a zero divisor.
  if (newWidth <= 0 || newHeight <= 0 || image->width <= 0 || image->height <= 0) return IMMD_OK;
  const int64_t xStep = static_cast<int64_t>((static_cast<float>(image->width) / static_cast<float>(newWidth)) * 65536.0f);
  const int64_t yStep =
      static_cast<int64_t>((static_cast<float>(image->height) / static_cast<float>(newHeight)) * 65536.0f);
  const size_t total = static_cast<size_t>(rowBytes) * static_cast<size_t>(newHeight);
  // Row length and total must both fit in 31 bits, as the record keeps rowBytes as int32_t. total
  // is computed earlier but not used until this test has passed.
  if (rowBytes > 0x7FFFFFFF || static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(newHeight) > 0x7FFFFFFFu)
    return IMMD_NO_MEMORY;
  // Samplers of whole pixels write every byte; the packed ones set bits.
  const bool packedPixels = sampler == resampleRows1 || sampler == resampleRows4;
  auto* out = static_cast<uint8_t*>(packedPixels ? heap.Alloc(total) : heap.AllocUninitialized(total));
  if (!out) return IMMD_NO_MEMORY;
  auto* cols = static_cast<int32_t*>(heap.Alloc(sizeof(int32_t) * static_cast<size_t>(newWidth)));
  if (!cols) {
    heap.Free(out);
    return IMMD_NO_MEMORY;
  }
  // Both allocations come before this point, so a failure leaves the record intact. The sampler
  // still needs the old data and sizes, which is why they are replaced only afterwards.
  sampler(*image, newWidth, newHeight, xStep, yStep, out, cols);
  heap.Free(cols);
  heap.Free(image->data);
  image->data = out;
  image->width = newWidth;
  image->height = newHeight;
  image->rowBytes = static_cast<int32_t>(rowBytes);
  return IMMD_OK;
}

// ------------------------------------------------------------------ smoothing

int blockFlatTest(int32_t a, int32_t b, int32_t c, int32_t d, int32_t t) {
  const int32_t dB = std::abs(b - a), dC = std::abs(c - a), dD = std::abs(d - a);
  if (dB == 0 && dC == 0 && dD == 0) return 1;
  if (dB > t || dC > t || dD > t || std::abs(dB - dC) > t || std::abs(dB - dD) > t || std::abs(dC - dD) > t) return 0;
  return 2;
}

int blockFlatTest8(const uint8_t* first, const uint8_t* below, int32_t t) {
  return blockFlatTest(first[0], first[1], below[0], below[1], t);
}

namespace {

// Pixel access of the two band forms: the value compared and the pixel copied.
struct Grey {
  using P = uint8_t;
  static int32_t V(P p) { return p; }
};
struct Rgb {
  using P = uint32_t;
  // The weights add up to 65536, so one grey level is 65536 here but 1 in Grey; t has to be in the
  // same unit. The fourth byte does not count in the comparison, yet it is copied along with the
  // pixel.
  static int32_t V(P p) { return Luma(p); }
};

template <class K>
int Test(typename K::P* p, int32_t stride, int32_t t) {
  return blockFlatTest(K::V(p[0]), K::V(p[1]), K::V(p[stride]), K::V(p[stride + 1]), t);
}

template <class K>
void Flatten(typename K::P* p, int32_t stride) {
  // The top left pixel is kept, so it can still serve as the reference of a larger block.
  p[1] = p[stride] = p[stride + 1] = p[0];
}

template <class K>
void Smooth2(int32_t width, int32_t height, int32_t stride, typename K::P* first, int32_t t) {
  // Blocks are counted from the corner of the area, and an odd last row or column stays unchanged.
  for (int32_t y = 0; y + 1 < height; y += 2)
    for (int32_t x = 0; x + 1 < width; x += 2) {
      typename K::P* p = first + static_cast<ptrdiff_t>(y) * stride + x;
      // A result of 1 flattens too. For Rgb that includes pixels of equal luma but different
      // colour, which all take the first pixel's value.
      if (Test<K>(p, stride, t)) Flatten<K>(p, stride);
    }
}

template <class K>
void Smooth4(int32_t width, int32_t height, int32_t stride, typename K::P* first, int32_t t) {
  for (int32_t y = 0; y + 3 < height; y += 4)
    for (int32_t x = 0; x + 3 < width; x += 4) {
      typename K::P* p = first + static_cast<ptrdiff_t>(y) * stride + x;
      // The top left pixels of the four 2 x 2 quarters. After the loop below they stand for their
      // quarters in the second test.
      typename K::P* sub[4] = {p, p + 2, p + 2 * static_cast<ptrdiff_t>(stride), p + 2 * static_cast<ptrdiff_t>(stride) + 2};
      bool anyZero = false;
      for (typename K::P* q : sub) {
        const int r = Test<K>(q, stride, t);
        // A quarter is flattened even when another quarter then fails, so a 4 x 4 block may end up
        // only partly smoothed.
        if (r == 2) Flatten<K>(q, stride);
        if (r == 0) anyZero = true;
      }
      if (anyZero) continue;
      // Four quarters at 100, 102, 101 and 100 with t = 4 give 2, and all 16 pixels become 100.
      // Equal corners give 1 and nothing more is written.
      if (blockFlatTest(K::V(*sub[0]), K::V(*sub[1]), K::V(*sub[2]), K::V(*sub[3]), t) == 2) {
        const typename K::P v = p[0];
        for (int32_t r = 0; r < 4; ++r)
          for (int32_t c = 0; c < 4; ++c) p[static_cast<ptrdiff_t>(r) * stride + c] = v;
      }
    }
}

// The area cut to the band bitmap; false when nothing is left.
bool CutArea(const BandSurface& s, const BandBox& a, BandBox* out) {
  *out = a;
  if (out->x0 < 0) out->x0 = 0;
  if (out->y0 < 0) out->y0 = 0;
  if (out->x1 > s.width - 1) out->x1 = s.width - 1;
  if (out->y1 > s.rows - 1) out->y1 = s.rows - 1;
  return s.pixels && out->x0 <= out->x1 && out->y0 <= out->y1;
}

}  // namespace

void smooth2x2Grey(int32_t width, int32_t height, int32_t stride, uint8_t* first, int32_t t) {
  Smooth2<Grey>(width, height, stride, first, t);
}
void smooth4x4Grey(int32_t width, int32_t height, int32_t stride, uint8_t* first, int32_t t) {
  Smooth4<Grey>(width, height, stride, first, t);
}
void smooth2x2Rgb(int32_t width, int32_t height, int32_t stride, uint32_t* first, int32_t t) {
  Smooth2<Rgb>(width, height, stride, first, t);
}
void smooth4x4Rgb(int32_t width, int32_t height, int32_t stride, uint32_t* first, int32_t t) {
  Smooth4<Rgb>(width, height, stride, first, t);
}

// Values of quantization other than 300 and 600 leave the band untouched. The block grid starts at
// the corner of the cut area, so cutting at the left or top edge can shift it. p.smoothing is
// compared with 16.16 luma.
void QuantizeBand32(BandSurface& s, BandPaintState& p, const BandBox& area, int32_t quantization) {
  BandBox a;
  if ((quantization != 300 && quantization != 600) || !CutArea(s, area, &a)) return;
  uint32_t* first = s.pixels + static_cast<ptrdiff_t>(a.y0) * s.rowWords + a.x0;
  const int32_t w = a.x1 - a.x0 + 1, h = a.y1 - a.y0 + 1;
  if (quantization == 300) {
    smooth2x2Rgb(w, h, s.rowWords, first, p.smoothing);
  } else {
    smooth4x4Rgb(w, h, s.rowWords, first, p.smoothing);
  }
}

void QuantizeBand8(BandSurface& s, BandPaintState& p, const BandBox& area, int32_t quantization) {
  BandBox a;
  if ((quantization != 300 && quantization != 600) || !CutArea(s, area, &a)) return;
  // rowWords counts 32-bit words while the grey pixels are bytes, hence the factor 4; x0 is then
  // added as a byte offset. p.smoothing is compared with plain grey levels here.
  const int32_t stride = s.rowWords * 4;
  uint8_t* first = reinterpret_cast<uint8_t*>(s.pixels) + static_cast<ptrdiff_t>(a.y0) * stride + a.x0;
  const int32_t w = a.x1 - a.x0 + 1, h = a.y1 - a.y0 + 1;
  if (quantization == 300) {
    smooth2x2Grey(w, h, stride, first, p.smoothing);
  } else {
    smooth4x4Grey(w, h, stride, first, p.smoothing);
  }
}

}  // namespace immd
