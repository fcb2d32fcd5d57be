/*
 * Paints one-bit sources into bands, either by sampling them through the image transform or by
 * copying upright rows. The entry points are row and block pairs in the kernel tables at the end;
 * a row is painted as a block of one row. Each block is cut at band boundaries, and every chunk
 * brings the band's state up to date, gives its new buffer to the band and then appends a command
 * pointing into it. That order matters: the state must precede the command in the list, and the
 * buffer must have an owner before anything refers to it.
 */
#include "engine/stream/image_kernels.h"

#include <algorithm>
#include <cstring>

#include "engine/coders/bit_run.h"
#include "engine/coders/image_coder.h"
#include "engine/core/band_commands.h"
#include "engine/stream/band_code.h"
#include "engine/stream/bitmap_turns.h"
#include "engine/stream/stream_engine.h"

namespace zvstream {

using namespace immd;

namespace {

// For n of at least 1 the result lies in 0 to n - 1, so positions outside the source repeat its
// edge pixel.
inline int32_t Clamp(int64_t v, int32_t n) { return v < 0 ? 0 : (v >= n ? n - 1 : static_cast<int32_t>(v)); }
// The leftmost pixel is the top bit: column 10 is bit 5 of byte 1.
inline bool Bit(const uint8_t* row, int32_t c) { return (row[c >> 3] >> (7 - (c & 7))) & 1; }

// ------------------------------------------------------------ band state

ImmdStatus SyncImageRange(Heap& h, CBandRecord* r, const ImmdPaintContext* pc) {
  if (pc->alphaMode != 1 || SameBlendDesc(&r->imageRange, &pc->imageRange)) return IMMD_OK;
  const ImmdStatus st = BuildAlphaBlendTable(h, r->list, 1, pc->imageRange);
  // The band remembers the blend only once its command is in the list, so a failure is sent again
  // next time.
  if (st == IMMD_OK) r->imageRange = pc->imageRange;
  return st;
}

ImmdStatus SyncBitPhase(Heap& h, CBandRecord* r, uint16_t phase) {
  // Skips the command when the band already has this phase.
  if (r->bitPhase == phase) return IMMD_OK;
  const ImmdStatus st = BuildBitPhase(h, r->list, phase);
  if (st == IMMD_OK) r->bitPhase = phase;
  return st;
}

// Before a Bitmap: bit phase, drawing state, image colours, blend state.
ImmdStatus SyncBitmapState(Heap& h, CBandRecord* r, uint16_t phase, ImmdPaintContext* pc) {
  ImmdStatus st;
  if ((st = SyncBitPhase(h, r, phase))) return st;
  if ((st = r->EmitFillState(h, pc))) return st;
  if ((st = r->EmitImageColors(h, pc))) return st;
  const uint32_t ink = pc->imageColor0 & 0xFFFFFF;
  // Only black or white ink leaves the band's flag as it was.
  if (ink != 0 && ink != 0xFFFFFF) r->monoFlag = 0;
  return SyncImageRange(h, r, pc);
}

// Before a one-bit Image: bit phase 0, drawing state, image background and
// colours, blend state.
ImmdStatus SyncSampledBitImageState(Heap& h, CBandRecord* r, ImmdPaintContext* pc) {
  r->monoFlag = 0;
  ImmdStatus st;
  if ((st = SyncBitPhase(h, r, 0))) return st;
  if ((st = r->EmitFillState(h, pc))) return st;
  if ((st = r->EmitImageState(h, pc))) return st;
  return SyncImageRange(h, r, pc);
}

// The band's record with its list; none (status 0) past the page's bands.
CBandRecord* OpenBand(ImmdPaintContext* pc, int32_t band, ImmdStatus* st) {
  *st = IMMD_OK;
  // A null record with status 0 ends the callers' loops quietly; a null record with an error is
  // passed on by them.
  if (band < 0 || band >= pc->bandCount || band >= pc->bands->recordCount) return nullptr;
  CBandRecord* r = pc->bands->GetRecord(band);
  if (!r->list) *st = r->CreateList(pc->engine->heap, static_cast<uint16_t>(band), pc);
  return *st ? nullptr : r;
}

// Hands a chunk's buffer to its band, then appends the command that points
// into it. A failed hand-over frees the buffer (nothing points into it); a
// failed append leaves it on the band's list, freed with the band.
template <class AppendFn>
ImmdStatus HandAndAppend(Heap& h, CBandRecord* r, uint8_t* buffer, AppendFn append) {
  if (AddDeferredFree(h, r, buffer, nullptr) != IMMD_OK) {
    h.Free(buffer);
    return IMMD_NO_MEMORY;
  }
  return append(buffer);
}

// The chunk loop of the block kernels: rows y0..y1 cut at band boundaries;
// fill(buffer, first device row, rows) builds a chunk, emit(record, row in
// band, rows, buffer) syncs and appends.
template <class Fill, class Emit>
ImmdStatus ForEachChunk(ImmdPaintContext* pc, int32_t y0, int32_t y1, size_t rowBytes, Fill fill, Emit emit) {
  // With bands of 128 rows, rows 120 to 140 become 8 rows at row 120 of band 0 and 13 rows at row
  // 0 of band 1.
  const int32_t H = pc->bandHeight;
  if (H <= 0 || y1 < y0 || y0 < 0) return IMMD_OK;
  Heap& h = pc->engine->heap;
  int32_t y = y0;
  while (y <= y1) {
    const int32_t band = y / H, rowInBand = y % H;
    const int32_t rows = std::min(y1 - y + 1, H - rowInBand);
    ImmdStatus st;
    CBandRecord* r = OpenBand(pc, band, &st);
    if (!r) return st;
    auto* buffer = static_cast<uint8_t*>(h.Alloc(rowBytes * static_cast<size_t>(rows)));
    if (!buffer) return IMMD_NO_MEMORY;
    fill(buffer, y, rows);
    // The buffer belongs to emit from here on, which must free it or hand it to the band on every
    // path.
    if ((st = emit(r, static_cast<uint8_t>(rowInBand), rows, buffer))) return st;
    y += rows;
  }
  return IMMD_OK;
}

// -------------------------------------------------------- source positions

// The source position of device pixel (x, y) in the three encodings; the
// integer column and row of a position; the steps along a device row.
struct Position {
  int64_t x, y;
};

enum class Encoding { kShort, kWide, kLong };

// kShort holds 16.16 in 32 bits, so its whole part ends at 32767. Larger sources use kWide with 4
// fraction bits, and the long kernels use 16.16 in 64 bits.
Encoding EncodingOf(const ImmdPaintContext* pc, bool longKernel) {
  if (longKernel) return Encoding::kLong;
  return (pc->image.width > 32767 || pc->image.height > 32767) ? Encoding::kWide : Encoding::kShort;
}

inline int64_t FloorShift12(int64_t v) { return v >> 12; }

Position Start(const int32_t* t, int32_t x, int32_t y, Encoding enc) {
  switch (enc) {
    case Encoding::kShort: {
      // The translation is in sixteenths, and times 4096 makes it 16.16. With a step of 65536, x =
      // 10 and t[4] = 8, the sum is 688128, or 10.5. Unsigned arithmetic lets it wrap, and the
      // mask cuts the product to the same 4 fraction bits.
      const uint32_t px = static_cast<uint32_t>(t[4]) * 4096u +
                          ((static_cast<uint32_t>(x) * static_cast<uint32_t>(t[0]) +
                            static_cast<uint32_t>(y) * static_cast<uint32_t>(t[2])) & ~0xFFFu);
      const uint32_t py = static_cast<uint32_t>(t[5]) * 4096u +
                          ((static_cast<uint32_t>(x) * static_cast<uint32_t>(t[1]) +
                            static_cast<uint32_t>(y) * static_cast<uint32_t>(t[3])) & ~0xFFFu);
      return {static_cast<int32_t>(px), static_cast<int32_t>(py)};
    }
    case Encoding::kWide:
      // Shifting by 12 takes a 16.16 product to sixteenths: 10 * 65536 becomes 160, and 8 more
      // gives 168, again 10.5. The two products are rounded down separately, which can differ from
      // rounding their sum.
      return {t[4] + FloorShift12(int64_t{x} * t[0]) + FloorShift12(int64_t{y} * t[2]),
              t[5] + FloorShift12(int64_t{x} * t[1]) + FloorShift12(int64_t{y} * t[3])};
    case Encoding::kLong:
      return {int64_t{x} * t[0] + int64_t{y} * t[2] + int64_t{t[4]} * 4096,
              int64_t{x} * t[1] + int64_t{y} * t[3] + int64_t{t[5]} * 4096};
  }
  return {0, 0};
}

inline int64_t IntPart(int64_t v, Encoding enc) {
  switch (enc) {
    case Encoding::kShort: return static_cast<int32_t>(v) >> 16;
    case Encoding::kWide: return static_cast<int32_t>(v) >> 4;
    // The cast keeps the low 32 bits of the whole part, which brings the sign back after the
    // unsigned shift.
    case Encoding::kLong: return static_cast<int32_t>(static_cast<uint64_t>(v) >> 16);
  }
  return 0;
}

// Steps arrive as 16.16; kWide needs them in sixteenths, so 98304 (1.5) becomes 24.
inline int64_t StepOf(int32_t s, Encoding enc) { return enc == Encoding::kWide ? (s >> 12) : s; }

// Adds a step; the 16.16 form wraps at 32 bits.
inline int64_t Advance(int64_t v, int64_t step, Encoding enc) {
  if (enc == Encoding::kShort) return static_cast<int32_t>(static_cast<uint32_t>(v) + static_cast<uint32_t>(step));
  return v + step;
}

// --------------------------------------------------------------- row builders

uint8_t* MaskRow(uint8_t* out, int32_t count, const ImmdImageRecord& src, Position p, int32_t sx, int32_t sy,
                 Encoding enc) {
  // Reads one source pixel per device pixel and packs them from the top bit down. Returns the
  // position after the last byte written, so rows follow each other without gaps.
  const auto* base = static_cast<const uint8_t*>(src.data);
  const int64_t dx = StepOf(sx, enc), dy = StepOf(sy, enc);
  const uint8_t* row = base + static_cast<int64_t>(Clamp(IntPart(p.y, enc), src.height)) * src.rowBytes;
  uint8_t acc = 0;
  int n = 0;
  for (int32_t i = 0; i < count; ++i) {
    // With no vertical step the row found before the loop serves all pixels.
    if (sy != 0) row = base + static_cast<int64_t>(Clamp(IntPart(p.y, enc), src.height)) * src.rowBytes;
    acc = static_cast<uint8_t>((acc << 1) | (Bit(row, Clamp(IntPart(p.x, enc), src.width)) ? 1 : 0));
    if (++n == 8) {
      *out++ = acc;
      acc = 0;
      n = 0;
    }
    p.x = Advance(p.x, dx, enc);
    if (sy != 0) p.y = Advance(p.y, dy, enc);
  }
  // A last partial byte is moved up to the top bits: after 10 pixels the two left over are shifted
  // by 6 and the rest of the byte is 0.
  if (n) *out++ = static_cast<uint8_t>(acc << (8 - n));
  return out;
}

// A one-bit image row: upright transforms walk the start row (xStepX not 0)
// or the start column (xStepX 0); a transform with both steps of a device
// column not 0 (rotated or sheared) applies both at every pixel.
struct RepeatState {
  int32_t col = -1, row = -1;
  int64_t vary = 0;  // start of the coordinate that varies along the row
  const uint8_t* last = nullptr;
};

uint8_t* BitImageRow(uint8_t* out, int32_t count, const ImmdImageRecord& src, Position p, int32_t sx, int32_t sy,
                     Encoding enc, RepeatState* rep) {
  const int32_t rb = (count + 7) / 8;
  // These rows are sampled afresh each time: the comparison below covers only rows that move along
  // one source axis in the 32-bit forms.
  if (enc == Encoding::kLong || (sx != 0 && sy != 0)) return MaskRow(out, count, src, p, sx, sy, enc);
  const int32_t c0 = src.width > 0 ? Clamp(IntPart(p.x, enc), src.width) : 0;
  const int32_t r0 = Clamp(IntPart(p.y, enc), src.height);
  // A row walks the previous row's pixels only when it also starts at the
  // same place along the row (sheared sources start elsewhere).
  const int64_t vary = sy == 0 ? p.x : p.y;
  // At a vertical step of a quarter pixel, four device rows fall on one source row; the first is
  // sampled and the next three are copied from it.
  if (rep && rep->last && rep->col == c0 && rep->row == r0 && rep->vary == vary) {
    std::memcpy(out, rep->last, static_cast<size_t>(rb));
    rep->last = out;
    return out + rb;
  }
  uint8_t* start = out;
  out = MaskRow(out, count, src, p, sx, sy, enc);
  if (rep) {
    rep->col = c0;
    rep->row = r0;
    rep->vary = vary;
    rep->last = start;
  }
  return out;
}

// ---------------------------------------------------------- sampled kernels

template <bool kImage, bool kLong>
ImmdStatus SampleMaskBlock(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  if (x1 < x0 || !pc->image.data) return IMMD_OK;
  const Encoding enc = EncodingOf(pc, kLong);
  const int32_t* t = pc->imageTransform;
  const int32_t w = x1 - x0 + 1;
  const size_t rb = static_cast<size_t>((w + 7) / 8);
  Heap& h = pc->engine->heap;
  auto fill = [&](uint8_t* buffer, int32_t y, int32_t rows) {
    // Made anew for each chunk, because it points into that chunk's buffer, which may be gone when
    // the next one is filled.
    RepeatState rep;
    uint8_t* out = buffer;
    for (int32_t i = 0; i < rows; ++i) {
      const Position p = Start(t, x0, y + i, enc);
      out = kImage ? BitImageRow(out, w, pc->image, p, t[0], t[1], enc, &rep)
                   : MaskRow(out, w, pc->image, p, t[0], t[1], enc);
    }
  };
  auto emit = [&](CBandRecord* r, uint8_t row, int32_t rows, uint8_t* buffer) -> ImmdStatus {
    const ImmdStatus st = kImage ? SyncSampledBitImageState(h, r, pc) : SyncBitmapState(h, r, 0, pc);
    if (st) {
      // The buffer has not been handed over yet, so a failed sync must free it here; after that
      // HandAndAppend takes care of it.
      h.Free(buffer);
      return st;
    }
    return HandAndAppend(h, r, buffer, [&](uint8_t* data) {
      if (kImage)
        return AppendImageCommand(h, r->list, row, static_cast<uint16_t>(x0), static_cast<uint16_t>(w),
                                  static_cast<uint8_t>(rows), kFormatOneBit, 0, data, pc->alphaMode);
      return AppendBitmapCommand(h, r->list, row, static_cast<uint16_t>(x0), static_cast<uint16_t>(w),
                                 static_cast<uint8_t>(rows), false, data);
    });
  };
  return ForEachChunk(pc, y0, y1, rb, fill, emit);
}

template <bool kImage, bool kLong>
ImmdStatus SampleMaskRow(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) {
  return SampleMaskBlock<kImage, kLong>(x0, x1, y, y, pc);
}

// ------------------------------------------------------- upright mask copy

// Rows in place only when the command's rows are the caller's rows; coded
// only when each row's first pixel is the top bit of its first byte.
ImmdStatus CopyMask(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc, bool mayCode) {
  const ImmdImageRecord& img = pc->image;
  if (x1 < x0 || !img.data || y1 < y0) return IMMD_OK;
  const int32_t* t = pc->imageTransform;
  // Only the translation is used, so source and device pixels match one to one. With x0 = 100 and
  // t[4] = -1600 the first column is 0.
  const int32_t c0 = Clamp((int64_t{x0} * 16 + t[4]) >> 4, img.width);
  const int32_t c1 = Clamp((int64_t{x1} * 16 + t[4]) >> 4, img.width);
  const int32_t r0 = Clamp((int64_t{y0} * 16 + t[5]) >> 4, img.height);
  if (c1 < c0) return IMMD_OK;
  const int32_t w = c1 - c0 + 1;
  const int32_t B = (w + 7) / 8;
  // Device rows that would fall below the source are left out rather than filled with its last
  // row.
  const int32_t total = std::min(y1 - y0 + 1, img.height - r0);
  if (total <= 0) return IMMD_OK;
  if (B >= img.rowBytes && pc->maskOwn == 1) pc->maskOwn = 2;
  // When this width test holds for a source no wider than its rows, c0 is at most 7: 4-byte rows
  // of 32 pixels starting at column 3 leave 29 pixels, still 4 bytes. The phase then names the
  // first pixel within the first byte.
  const bool inPlace = B >= img.rowBytes && pc->maskOwn != 0;
  const uint16_t phase = inPlace ? static_cast<uint16_t>(c0) : 0;
  Heap& h = pc->engine->heap;
  ImmdEngine* e = pc->engine;
  const bool code = mayCode && (pc->pageKind == 0 || pc->pageKind == 1) && (pc->optionFlags & IMMD_OPT_SELECT_SPACE) &&
                    phase == 0;
  if (inPlace) {
    // The caller's rows go to the band output last before any command
    // points into them.
    KernelHandOver& ho = HandOverOf(e);
    // Done once for the whole draw, since later kernel calls point into the same rows.
    if (!ho.handed) {
      if (ImmdStatus st = DeferBufferRelease(e, img.data, ho.lastBand)) {
        // Without data the kernels return at once, so the rest of the draw cannot refer to rows
        // whose hand-over failed.
        pc->image.data = nullptr;
        ho.handed = true;
        return st;
      }
      ho.handed = true;
    }
  }
  const int32_t H = pc->bandHeight;
  int32_t y = y0, r = r0, left = total;
  while (left > 0) {
    const int32_t band = y / H, rowInBand = y % H;
    const int32_t rows = std::min(left, H - rowInBand);
    ImmdStatus st;
    CBandRecord* rec = OpenBand(pc, band, &st);
    if (!rec) return st;
    const uint8_t* data;
    uint8_t* copy = nullptr;
    if (inPlace) {
      data = static_cast<const uint8_t*>(img.data) + static_cast<int64_t>(r) * img.rowBytes + c0 / 8;
    } else {
      copy = static_cast<uint8_t*>(h.Alloc(static_cast<size_t>(B) * static_cast<size_t>(rows)));
      if (!copy) return IMMD_NO_MEMORY;
      copyBitRows(img, ImmdImageRecord{copy, w, rows, B, 1}, c0, c1, r, r + rows - 1);
      // Pixels past c1 are not part of the command.
      if (w % 8) {
        // For 10 pixels, 0xFF00 shifted by 2 leaves 0xC0 in the low byte, which keeps the two top
        // bits.
        const auto m = static_cast<uint8_t>(0xFF00u >> (w % 8));
        for (int32_t i = 0; i < rows; ++i) copy[static_cast<size_t>(i) * B + B - 1] &= m;
      }
      data = copy;
    }
    if ((st = SyncBitmapState(h, rec, phase, pc))) {
      // The copy is still this function's own here; it is null when the rows are used in place.
      h.Free(copy);
      return st;
    }
    uint8_t* coded = nullptr;
    // The coder is given no row length and reads rows packed B bytes apart, so rows used in place
    // must have exactly that spacing. No code means the raw rows are sent.
    if (code && (inPlace ? img.rowBytes == B : true)) coded = CodeBitRowsToHeap(h, data, static_cast<uint32_t>(w), static_cast<uint32_t>(rows));
    const auto x = static_cast<uint16_t>(x0), width = static_cast<uint16_t>(w);
    const auto n = static_cast<uint8_t>(rows);
    const auto row = static_cast<uint8_t>(rowInBand);
    if (coded) {
      // The coded buffer replaces the copy in the command, so the copy is no longer needed.
      h.Free(copy);
      st = HandAndAppend(h, rec, coded,
                         [&](uint8_t* d) { return AppendBitmapCommand(h, rec->list, row, x, width, n, true, d); });
    } else if (copy) {
      st = HandAndAppend(h, rec, copy,
                         [&](uint8_t* d) { return AppendBitmapCommand(h, rec->list, row, x, width, n, false, d); });
    } else {
      // No hand-over for this chunk: the caller's rows were given to their last band before the
      // loop.
      st = AppendBitmapCommand(h, rec->list, row, x, width, n, false, data);
    }
    if (st) return st;
    y += rows;
    r += rows;
    left -= rows;
  }
  return IMMD_OK;
}

ImmdStatus CopyMaskBlock(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  return CopyMask(x0, x1, y0, y1, pc, true);
}
ImmdStatus CopyMaskRow(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) {
  // Single rows are sent raw.
  return CopyMask(x0, x1, y, y, pc, false);
}

}  // namespace

// Each table pairs the row form with the block form, in that order.
const SpanSinks kCopyMaskKernels = {CopyMaskRow, CopyMaskBlock};
const SpanSinks kSampleMaskKernels = {SampleMaskRow<false, false>, SampleMaskBlock<false, false>};
const SpanSinks kSampleMaskLongKernels = {SampleMaskRow<false, true>, SampleMaskBlock<false, true>};
const SpanSinks kSampleBitImageKernels = {SampleMaskRow<true, false>, SampleMaskBlock<true, false>};
const SpanSinks kSampleBitImageLongKernels = {SampleMaskRow<true, true>, SampleMaskBlock<true, true>};

KernelHandOver& HandOverOf(ImmdEngine* e) { return StateOf(e)->handOver; }

uint8_t* CodeBitRowsToHeap(Heap& h, const uint8_t* bits, uint32_t width, uint32_t rows) {
  // Null means that the caller keeps the raw bits, not that the draw failed. The width limit keeps
  // later arithmetic on bits within 32-bit range.
  if (!bits || width == 0 || rows == 0 || width > 0x7FFFFFFF / 8) return nullptr;
  uint8_t* global = encodeBitRunImage(static_cast<int32_t>(width), static_cast<int32_t>(rows), bits);
  if (!global) return nullptr;
  const uint32_t n = codedLength(global);
  // Moved to the engine heap, because bands and cache records free their buffers there; the
  // coder's own buffer goes back through freeCodedBuffer.
  auto* out = static_cast<uint8_t*>(h.AllocUninitialized(n));
  if (out) std::memcpy(out, global, n);
  freeCodedBuffer(global);
  return out;
}

uint8_t* buildMaskRow(uint8_t* out, int32_t count, const ImmdImageRecord& src, int32_t x, int32_t y, int32_t stepX,
                      int32_t stepY, bool wide) {
  // Positions must already be in the chosen form, sixteenths when wide and 16.16 otherwise, while
  // the steps are 16.16 in both cases.
  return MaskRow(out, count, src, {x, y}, stepX, stepY, wide ? Encoding::kWide : Encoding::kShort);
}

}  // namespace zvstream

namespace zvstream {

// The default cachedImageCoder. A null result leaves the record raw with method 0.
uint8_t* CodeCachedImageBits(immd::Heap& h, const uint8_t* bits, uint32_t width, uint32_t height) {
  return CodeBitRowsToHeap(h, bits, width, height);
}

}  // namespace zvstream
