// The frame the image kernels of grey, word, colour and replicated images
// share: the band of a device row, the band state before an Image command,
// the chunk loop and the hand-over of a chunk's pixels to its band (coded
// when the page kind and the method allow).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/core/band_table.h"
#include "engine/core/engine.h"
#include "engine/core/heap.h"

namespace zvstream {

// The band's record with its list opened; none with status 0 past the page's
// bands, none with the status when the list cannot be made.
immd::CBandRecord* OpenKernelBand(ImmdPaintContext* pc, int32_t band, ImmdStatus* st);

// Band state before an Image command of more than one bit a pixel (bit phase
// 0, drawing state, blend state) and before a one-bit Image (the image
// colours and background as well).
ImmdStatus SyncImageState(immd::Heap& h, immd::CBandRecord* r, ImmdPaintContext* pc);
ImmdStatus SyncBitImageState(immd::Heap& h, immd::CBandRecord* r, ImmdPaintContext* pc);

// Bytes a pixel that an image coding method codes (1, 2 or 4); 0 for one-bit
// rows, -1 for no method.
int MethodPixelBytes(int32_t method);

// What an Image command of a chunk carries.
struct ImageChunk {
  uint8_t format;       // the Image format code
  int32_t method;       // coding method to try on page kinds 0 and 1; 0 none
  int pixelBytes;       // bytes a pixel of the rows (0: one bit)
  bool bitImage;        // one-bit Image: the image colours go with it
};

// Syncs the band, codes the rows when the page kind is 0 or 1 and the method
// codes pixels of the rows' size, hands the buffer kept to the band and
// appends the Image command. The raw buffer is consumed either way (kept by
// the band, or freed). 0 or the first failure.
ImmdStatus EmitImageChunk(ImmdPaintContext* pc, immd::CBandRecord* r, uint8_t rowInBand, int32_t x0, int32_t w,
                          int32_t rows, uint8_t* buffer, const ImageChunk& what);

// Rows y0..y1 cut at band boundaries. For each chunk: the band opened, a
// zero-filled buffer of rows x rowBytes, fill(buffer, first device row, rows)
// and emit(record, row in band, rows, buffer) (which consumes the buffer).
template <class Fill, class Emit>
ImmdStatus ForEachBandChunk(ImmdPaintContext* pc, int32_t y0, int32_t y1, size_t rowBytes, Fill fill, Emit emit) {
  const int32_t H = pc->bandHeight;
  if (H <= 0 || y1 < y0 || rowBytes == 0) return IMMD_OK;
  immd::Heap& h = pc->engine->heap;
  int32_t y = y0 < 0 ? 0 : y0;
  while (y <= y1) {
    const int32_t band = y / H, rowInBand = y % H;
    const int32_t rows = (y1 - y + 1) < (H - rowInBand) ? (y1 - y + 1) : (H - rowInBand);
    ImmdStatus st;
    immd::CBandRecord* r = OpenKernelBand(pc, band, &st);
    if (!r) return st;
    auto* buffer = static_cast<uint8_t*>(h.Alloc(rowBytes * static_cast<size_t>(rows)));
    if (!buffer) return IMMD_NO_MEMORY;
    fill(buffer, y, rows);
    if ((st = emit(r, static_cast<uint8_t>(rowInBand), rows, buffer))) return st;
    y += rows;
  }
  return IMMD_OK;
}

// ------------------------------------------------------ source positions

// The first source position of device pixel (x, y) under the free-scaling
// transform t, in 16.16 (32 bits, sums wrapping), 28.4 and 64-bit 16.16.
void StartShort(const int32_t t[6], int32_t x, int32_t y, uint32_t* px, uint32_t* py);
void StartWide(const int32_t t[6], int32_t x, int32_t y, uint32_t* px, uint32_t* py);
void StartLong(const int32_t t[6], int32_t x, int32_t y, uint64_t* px, uint64_t* py);

}  // namespace zvstream
