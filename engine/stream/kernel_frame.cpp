/*
 * Carries finished rows into a band: it brings the band's recorded state up to date, codes the
 * rows where possible, hands the buffer over for later release and appends the image command. It
 * also opens band records on demand and computes where a device row starts in the source, in three
 * position encodings.
 */
#include "engine/stream/kernel_frame.h"

#include <cstring>

#include "engine/coders/image_coder.h"
#include "engine/core/band_commands.h"
#include "engine/core/band_surface.h"
#include "engine/stream/image_commands.h"

namespace zvstream {

using namespace immd;

namespace {

ImmdStatus SyncRange(Heap& h, CBandRecord* r, const ImmdPaintContext* pc) {
  if (pc->alphaMode != 1 || SameBlendDesc(&r->imageRange, &pc->imageRange)) return IMMD_OK;
  const ImmdStatus st = BuildAlphaBlendTable(h, r->list, 1, pc->imageRange);
  // The record takes the new range only once the command is built, so a failed attempt is made
  // again next time.
  if (st == IMMD_OK) r->imageRange = pc->imageRange;
  return st;
}

ImmdStatus SyncPhase0(Heap& h, CBandRecord* r) {
  if (r->bitPhase == 0) return IMMD_OK;
  const ImmdStatus st = BuildBitPhase(h, r->list, 0);
  if (st == IMMD_OK) r->bitPhase = 0;
  return st;
}

// A coded copy of the rows in engine memory, or none.
uint8_t* Code(ImmdPaintContext* pc, int32_t w, int32_t rows, int32_t method, const uint8_t* raw) {
  uint8_t* global = compressImageData(w, rows, method, raw, pc);
  if (!global) return nullptr;
  // The coded bytes are copied so that coded and raw rows belong to the same heap and are released
  // the same way. If the copy fails, the caller sends the raw rows instead.
  const uint32_t n = codedLength(global);
  auto* out = static_cast<uint8_t*>(pc->engine->heap.AllocUninitialized(n));
  if (out) std::memcpy(out, global, n);
  freeCodedBuffer(global);
  return out;
}

}  // namespace

// No record with status OK means the band is out of range; no record with an error means its list
// could not be created.
CBandRecord* OpenKernelBand(ImmdPaintContext* pc, int32_t band, ImmdStatus* st) {
  *st = IMMD_OK;
  if (band < 0 || band >= pc->bandCount || band >= pc->bands->recordCount) return nullptr;
  CBandRecord* r = pc->bands->GetRecord(band);
  if (!r->list) *st = r->CreateList(pc->engine->heap, static_cast<uint16_t>(band), pc);
  return *st ? nullptr : r;
}

ImmdStatus SyncImageState(Heap& h, CBandRecord* r, ImmdPaintContext* pc) {
  r->monoFlag = 0;
  ImmdStatus st;
  if ((st = SyncPhase0(h, r))) return st;
  if ((st = r->EmitFillState(h, pc))) return st;
  return SyncRange(h, r, pc);
}

ImmdStatus SyncBitImageState(Heap& h, CBandRecord* r, ImmdPaintContext* pc) {
  r->monoFlag = 0;
  ImmdStatus st;
  if ((st = SyncPhase0(h, r))) return st;
  if ((st = r->EmitFillState(h, pc))) return st;
  if ((st = r->EmitImageState(h, pc))) return st;
  return SyncRange(h, r, pc);
}

// A result of 0 or -1 differs from pixel sizes 1, 2 and 4, so such a method never codes whole-byte
// pixels.
int MethodPixelBytes(int32_t method) {
  switch (method) {
    case kMethodByteRows: case kMethodIndexRows: return 1;
    case kMethodBytePlanes2: return 2;
    case kMethodPredictive: case kMethodColourPlanes: case kMethodBytePlanes4: return 4;
    case kMethodBitRun: return 0;
    default: return -1;
  }
}

ImmdStatus EmitImageChunk(ImmdPaintContext* pc, CBandRecord* r, uint8_t rowInBand, int32_t x0, int32_t w, int32_t rows,
                          uint8_t* buffer, const ImageChunk& what) {
  Heap& h = pc->engine->heap;
  ImmdStatus st = what.bitImage ? SyncBitImageState(h, r, pc) : SyncImageState(h, r, pc);
  if (st) {
    h.Free(buffer);
    return st;
  }
  uint8_t* kept = buffer;
  uint8_t method = 0;
  // Rows are coded only by a method made for their pixel size: a method of
  // another size would read past the rows and the printer would decode
  // other pixels.
  if ((pc->pageKind == 0 || pc->pageKind == 1) && what.method > 0 && MethodPixelBytes(what.method) == what.pixelBytes) {
    if (uint8_t* coded = Code(pc, w, rows, what.method, buffer)) {
      h.Free(buffer);
      kept = coded;
      method = static_cast<uint8_t>(what.method);
    }
  }
  // Once this succeeds the band's deferred list owns the buffer, so a failed append below must not
  // free it.
  if (AddDeferredFree(h, r, kept, nullptr) != IMMD_OK) {
    h.Free(kept);
    return IMMD_NO_MEMORY;
  }
  // The casts drop high bits: rows must be at most 255, and x0 and w at most 65,535.
  return AppendImageCommand(h, r->list, rowInBand, static_cast<uint16_t>(x0), static_cast<uint16_t>(w),
                            static_cast<uint8_t>(rows), what.format, method, kept, pc->alphaMode);
}

// Translations count sixteenths of a pixel: 24 x 4,096 = 98,304 is 1.5 in 16.16. The mask cuts the
// summed products down to sixteenths too.
void StartShort(const int32_t t[6], int32_t x, int32_t y, uint32_t* px, uint32_t* py) {
  const auto X = static_cast<uint32_t>(x), Y = static_cast<uint32_t>(y);
  *px = static_cast<uint32_t>(t[4]) * 4096u +
        ((X * static_cast<uint32_t>(t[0]) + Y * static_cast<uint32_t>(t[2])) & ~0xFFFu);
  *py = static_cast<uint32_t>(t[5]) * 4096u +
        ((X * static_cast<uint32_t>(t[1]) + Y * static_cast<uint32_t>(t[3])) & ~0xFFFu);
}

// Products of 3,000 and 3,000 each shift to 0 here, while StartShort adds first and keeps 4,096,
// one sixteenth. A product of -1,000 gives -1, where plain division would give 0.
void StartWide(const int32_t t[6], int32_t x, int32_t y, uint32_t* px, uint32_t* py) {
  // Each product in 64 bits, divided by 4,096 rounding towards minus
  // infinity, so that positions left of or above the image stay negative.
  *px = static_cast<uint32_t>(static_cast<int64_t>(t[4]) + ((int64_t{x} * t[0]) >> 12) + ((int64_t{y} * t[2]) >> 12));
  *py = static_cast<uint32_t>(static_cast<int64_t>(t[5]) + ((int64_t{x} * t[1]) >> 12) + ((int64_t{y} * t[3]) >> 12));
}

// Unlike the other two, this keeps all 16 fraction bits of the products.
void StartLong(const int32_t t[6], int32_t x, int32_t y, uint64_t* px, uint64_t* py) {
  // Each product fits in 64 bits; their sum is taken modulo 2^64.
  auto u = [](int64_t v) { return static_cast<uint64_t>(v); };
  *px = u(int64_t{x} * t[0]) + u(int64_t{y} * t[2]) + u(int64_t{t[4]} * 4096);
  *py = u(int64_t{x} * t[1]) + u(int64_t{y} * t[3]) + u(int64_t{t[5]} * 4096);
}

}  // namespace zvstream
