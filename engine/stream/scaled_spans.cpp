#include "engine/stream/scaled_spans.h"

#include <algorithm>
#include <cstring>

#include "engine/coders/image_coder.h"
#include "engine/core/band_commands.h"
#include "engine/stream/band_code.h"
#include "engine/stream/bitmap_turns.h"
#include "engine/stream/image_commands.h"
#include "engine/stream/image_kernels.h"
#include "engine/stream/stream_engine.h"

namespace zvstream {

using namespace immd;

namespace {

int32_t ClampTo(int64_t v, int32_t n) { return v < 0 ? 0 : (v >= n ? n - 1 : static_cast<int32_t>(v)); }

// The band's record with its list; none (status 0) past the page's bands.
CBandRecord* OpenScaledBand(ImmdPaintContext* pc, int32_t band, ImmdStatus* st) {
  *st = IMMD_OK;
  if (band < 0 || band >= pc->bandCount || band >= pc->bands->recordCount) return nullptr;
  CBandRecord* r = pc->bands->GetRecord(band);
  if (!r->list) *st = r->CreateList(pc->engine->heap, static_cast<uint16_t>(band), pc);
  return *st ? nullptr : r;
}

// Coded pixels in a heap buffer (the band lists free with the heap); none
// when the method has no code for them or the code is not smaller.
uint8_t* CodeToHeap(Heap& h, int32_t width, int32_t rows, int32_t method, const uint8_t* pixels,
                    const ImmdPaintContext* pc) {
  uint8_t* global = compressImageData(width, rows, method, pixels, pc);
  if (!global) return nullptr;
  const uint32_t n = codedLength(global);
  auto* out = static_cast<uint8_t*>(h.AllocUninitialized(n));
  if (out) std::memcpy(out, global, n);
  freeCodedBuffer(global);
  return out;
}

template <bool kLong>
ImmdStatus ScaledBlock(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  const ImmdImageRecord& img = pc->image;
  if (x1 < x0 || y1 < y0 || y0 < 0 || !img.data || img.width <= 0 || img.height <= 0) return IMMD_OK;
  const int32_t* t = pc->imageTransform;
  const int32_t stepX = t[0], stepY = t[3];
  // The command carries the low 16 bits of each step and its source-row
  // count in 8 bits: safe for magnifications above 1 (steps below 0x10000)
  // and bands of at most 255 rows, which the placement and the engine's set-up
  // give. A caller of the entry calls can ask for any transform, though (the
  // entry-call fuzz target found one): such a block is refused, never a
  // truncated field on the stream.
  if (stepX <= 0 || stepX >= 0x10000 || stepY <= 0 || stepY >= 0x10000) return IMMD_BAD_ARGUMENT;
  Heap& h = pc->engine->heap;
  ImmdEngine* e = pc->engine;
  const ScaledColumns cols = ScaledColumnsOf(*pc, x0, x1, kLong);
  const int32_t count = cols.last - cols.first + 1;
  const int64_t packed = 4 * int64_t{img.width};
  // Whole rows are sent in place when they follow each other without gaps.
  const bool inPlace = count == img.width && img.rowBytes == packed;
  const uint8_t format = img.format == 124 ? 0xB0 : 0x40;
  const bool mayCode = pc->pageKind == 0 || pc->pageKind == 1;
  const int32_t H = pc->bandHeight;
  if (H <= 0) return IMMD_OK;
  int32_t y = y0;
  while (y <= y1) {
    const int32_t band = y / H, rowInBand = y % H;
    const int32_t u = std::min(y1 - y + 1, H - rowInBand);
    ImmdStatus st;
    CBandRecord* rec = OpenScaledBand(pc, band, &st);
    if (!rec) return st;
    const ScaledRows rows = ScaledRowsOf(*pc, y, kLong);
    const int32_t n = ScaledRowCount(u, stepY, rows.yPhase, rows.first, img.height);
    if (n < 1 || n > 255) return IMMD_BAD_ARGUMENT;  // (a band set up taller than 255 rows)
    uint8_t* cut = nullptr;
    const uint8_t* data;
    if (inPlace) {
      data = static_cast<const uint8_t*>(img.data) + int64_t{rows.first} * img.rowBytes;
    } else {
      cut = reinterpret_cast<uint8_t*>(copyPixelBlock32(h, img, cols.first, count, rows.first, n));
      if (!cut) return IMMD_NO_MEMORY;
      data = cut;
    }
    uint8_t* coded = mayCode ? CodeToHeap(h, count, n, pc->compression, data, pc) : nullptr;
    if ((st = AppendScaledImageState(h, rec, cols.xPhase, rows.yPhase, pc))) {
      h.Free(cut);
      h.Free(coded);
      return st;
    }
    if (coded) {
      h.Free(cut);
      cut = nullptr;
    }
    // A buffer the command points into is the band's before the command is
    // appended; the image's own rows go to the band output last.
    uint8_t* handed = coded ? coded : cut;
    if (handed) {
      if (AddDeferredFree(h, rec, handed, nullptr) != IMMD_OK) {
        h.Free(handed);
        return IMMD_NO_MEMORY;
      }
    } else {
      KernelHandOver& ho = HandOverOf(e);
      if (!ho.handed) {
        ho.handed = true;
        if ((st = DeferBufferRelease(e, img.data, ho.lastBand))) {
          pc->image.data = nullptr;
          return st;
        }
      }
      pc->maskOwn = 2;
    }
    st = AppendScaledImageCommand(h, rec->list, static_cast<uint8_t>(rowInBand), static_cast<uint16_t>(x0),
                                  static_cast<uint16_t>(x1 - x0 + 1), static_cast<uint8_t>(u),
                                  static_cast<uint16_t>(count), static_cast<uint8_t>(n), format,
                                  static_cast<uint8_t>(coded ? pc->compression : 0), stepX, stepY,
                                  coded ? coded : data, pc->alphaMode, pc->space);
    if (st) return st;
    y += u;
  }
  return IMMD_OK;
}

template <bool kLong>
ImmdStatus ScaledRow(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) {
  return ScaledBlock<kLong>(x0, x1, y, y, pc);
}

}  // namespace

const SpanSinks kScaledImageKernels = {ScaledRow<false>, ScaledBlock<false>};
const SpanSinks kScaledImageLongKernels = {ScaledRow<true>, ScaledBlock<true>};

ScaledColumns ScaledColumnsOf(const ImmdPaintContext& pc, int32_t x0, int32_t x1, bool longPage) {
  const int32_t* t = pc.imageTransform;
  const int32_t W = pc.image.width;
  int64_t first, last, phase;
  if (!longPage) {
    const int64_t p0 = t[4] + ((int64_t{x0} * t[0]) >> 12);
    const int64_t p1 = t[4] + ((int64_t{x1} * t[0]) >> 12);
    const int64_t c0 = std::max<int64_t>(0, p0);
    first = c0 >> 4;
    last = (p1 + 8) >> 4;
    phase = (c0 & 15) << 12;
  } else {
    const int64_t p0 = int64_t{t[4]} * 4096 + int64_t{x0} * t[0];
    const int64_t p1 = int64_t{t[4]} * 4096 + int64_t{x1} * t[0];
    const int64_t c0 = std::max<int64_t>(0, p0);
    first = c0 >> 16;
    last = (p1 + 0x8000) >> 16;
    phase = c0 & 0xFFFF;
  }
  ScaledColumns c{ClampTo(first, W), ClampTo(last, W), static_cast<int32_t>(phase)};
  if (x0 == x1 || c.last < c.first) c.last = c.first;
  return c;
}

ScaledRows ScaledRowsOf(const ImmdPaintContext& pc, int32_t y, bool longPage) {
  const int32_t* t = pc.imageTransform;
  if (!longPage) {
    const int64_t q = std::max<int64_t>(0, t[5] + ((int64_t{y} * t[3]) >> 12));
    return {ClampTo(q >> 4, pc.image.height), static_cast<int32_t>((q & 15) << 12)};
  }
  const int64_t q = std::max<int64_t>(0, int64_t{t[5]} * 4096 + int64_t{y} * t[3]);
  return {ClampTo(q >> 16, pc.image.height), static_cast<int32_t>(q & 0xFFFF)};
}

int32_t ScaledRowCount(int32_t u, int32_t yStepY, int32_t yPhase, int32_t firstRow, int32_t height) {
  int64_t n = (int64_t{u} * yStepY + yPhase + 0xFFFF) >> 16;
  if (firstRow + n >= height) n = height - firstRow;
  return static_cast<int32_t>(n);
}

}  // namespace zvstream
