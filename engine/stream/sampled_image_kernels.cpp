/*
 * Turns image spans into Image commands whose pixels already lie in device space. Two paths share
 * the paint context: the sampled path picks a position encoding, builds device rows in a chunk
 * buffer and hands each chunk to the band it falls in, while the copy path moves 32-bit source
 * rows unscaled, coded, raw or by reference. Row kernels run the same code as block kernels with
 * both y limits equal, differing in the coding method they ask for. On the copy path a buffer must
 * belong to a band's release list before a command points into it.
 */
#include "engine/stream/sampled_image_kernels.h"

#include <algorithm>
#include <cstring>

#include "engine/coders/image_coder.h"
#include "engine/stream/image_kernels.h"
#include "engine/stream/image_samplers.h"
#include "engine/stream/kernel_frame.h"
#include "engine/stream/stream_engine.h"

namespace zvstream {

using namespace immd;

namespace {

// Selects the start function and position type in FillRows: kShort and kWide carry 32-bit
// positions, kLong 64-bit ones.
enum class SampleEncoding { kShort, kWide, kLong };

// The output form of a family member: pixel form, format code and the
// methods of its block and row kernels (-1: the page's image method).
template <class Pix>
struct Form {
  using P = Pix;
};

struct SampleOutput {
  uint8_t format;
  int32_t blockMethod, rowMethod;  // -1: the page's image method; 0: none
};

// One device row: the sampler of the encoding from device pixel (x0, y).
// The previous row of the chunk is copied when this row walks the same
// pixels: the same clamped start, and the coordinate that varies along the
// row starting at the same place.
struct Repeat {
  // False until a first axis-aligned row is built; the other fields mean nothing before that.
  bool valid = false;
  int32_t col = 0, row = 0;
  uint64_t vary = 0;
  const uint8_t* last = nullptr;
};

// Writes w pixels at out and returns the address just past them, so the caller can chain rows.
template <class Pix, class Pos>
uint8_t* BuildRow(uint8_t* out, int32_t w, const ImmdImageRecord& img, const int32_t* t, typename Pos::T x,
                  typename Pos::T y, Repeat* rep) {
  // Source steps for one device column: dy == 0 stays on one source row, dx == 0 on one source
  // column.
  const int32_t dx = t[0], dy = t[1];
  const size_t bytes = static_cast<size_t>(w) * Pix::kOut;
  if (dx == 0 || dy == 0) {
    const int32_t col = sampler_detail::ClampIndex(Pos::Index(x), img.width);
    const int32_t row = sampler_detail::ClampIndex(Pos::Index(y), img.height);
    // The full position is compared, not just its index, because the fraction decides at which
    // device pixel the source index steps on. The coordinate that stands still needs only its
    // index: at a fourfold vertical enlargement four device rows share one source row, so three of
    // them are copies.
    const uint64_t vary = dy == 0 ? static_cast<uint64_t>(x) : static_cast<uint64_t>(y);
    if (rep->valid && rep->col == col && rep->row == row && rep->vary == vary) {
      std::memcpy(out, rep->last, bytes);
      rep->last = out;
      return out + bytes;
    }
    *rep = Repeat{true, col, row, vary, out};
  }
  // A fresh row. If it was noted in rep above, the note already points at out, which this call
  // fills before the next row can copy from it.
  return SampleRow<Pix, Pos>(out, w, img, x, y, dx, dy);
}

template <class Pix>
void FillRows(uint8_t* buffer, int32_t x0, int32_t w, int32_t y, int32_t rows, const ImmdPaintContext* pc, SampleEncoding enc) {
  const int32_t* t = pc->imageTransform;
  // Local to one chunk, so a repeat reads only from the buffer being filled here.
  Repeat rep;
  uint8_t* out = buffer;
  // Each row's start is computed anew from (x0, y + i), so the result does not depend on where the
  // chunks were cut.
  for (int32_t i = 0; i < rows; ++i) {
    if (enc == SampleEncoding::kLong) {
      uint64_t px, py;
      StartLong(t, x0, y + i, &px, &py);
      out = BuildRow<Pix, PosLong>(out, w, pc->image, t, px, py, &rep);
    } else {
      uint32_t px, py;
      if (enc == SampleEncoding::kShort) {
        StartShort(t, x0, y + i, &px, &py);
        out = BuildRow<Pix, Pos16>(out, w, pc->image, t, px, py, &rep);
      } else {
        StartWide(t, x0, y + i, &px, &py);
        out = BuildRow<Pix, Pos28_4>(out, w, pc->image, t, px, py, &rep);
      }
    }
  }
}

// A long page wins over the image size. Otherwise one side above 32767 is enough for kWide: 32767
// x 100 stays kShort, 32768 x 100 does not.
SampleEncoding EncodingFor(const ImmdPaintContext* pc, bool longPage) {
  if (longPage) return SampleEncoding::kLong;
  return (pc->image.width > 32767 || pc->image.height > 32767) ? SampleEncoding::kWide : SampleEncoding::kShort;
}

template <class Pix>
ImmdStatus Sample(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc, bool longPage, bool rowKernel,
                  const SampleOutput& o) {
  if (x1 < x0 || !pc->image.data) return IMMD_OK;
  // Both span ends are drawn, so x0 == x1 is one pixel.
  const int32_t w = x1 - x0 + 1;
  const SampleEncoding enc = EncodingFor(pc, longPage);
  const int32_t m = rowKernel ? o.rowMethod : o.blockMethod;
  const ImageChunk what{o.format, m < 0 ? pc->compression : m, Pix::kOut, false};
  // The first callback fills a chunk's rows, the second sends them to the band record.
  return ForEachBandChunk(
      pc, y0, y1, static_cast<size_t>(w) * Pix::kOut,
      [&](uint8_t* b, int32_t y, int32_t rows) { FillRows<Pix>(b, x0, w, y, rows, pc, enc); },
      [&](CBandRecord* r, uint8_t row, int32_t rows, uint8_t* b) {
        return EmitImageChunk(pc, r, row, x0, w, rows, b, what);
      });
}

// ------------------------------------------------------------------ grey, word

constexpr SampleOutput kSampleGrey{0x20, 1, 1};
constexpr SampleOutput kSampleWord{0xD0, -1, -1};

template <bool kLong>
ImmdStatus GreyBlock(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  return Sample<PixByte>(x0, x1, y0, y1, pc, kLong, false, kSampleGrey);
}
template <bool kLong>
ImmdStatus GreyRow(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) {
  return Sample<PixByte>(x0, x1, y, y, pc, kLong, true, kSampleGrey);
}
template <bool kLong>
ImmdStatus WordBlock(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  return Sample<PixPair>(x0, x1, y0, y1, pc, kLong, false, kSampleWord);
}
template <bool kLong>
ImmdStatus WordRow(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) {
  return Sample<PixPair>(x0, x1, y, y, pc, kLong, true, kSampleWord);
}

// ---------------------------------------------------------------------- colour

template <bool kLong>
ImmdStatus ColourSample(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc, bool rowKernel) {
  // Format 124 carries alpha and selects the output form together with the space. The block
  // methods are all -1 here, while the row methods are fixed for each form: 2 or 9 for whole
  // words, 1 or 10 for the reduced forms.
  const bool alpha = pc->image.format == 124;
  if (pc->space == 0)
    return Sample<PixWord>(x0, x1, y0, y1, pc, kLong, rowKernel, alpha ? SampleOutput{0xB0, -1, 9} : SampleOutput{0x40, -1, 2});
  if (alpha) return Sample<PixValueAlpha>(x0, x1, y0, y1, pc, kLong, rowKernel, SampleOutput{0xD0, -1, 10});
  return Sample<PixValue>(x0, x1, y0, y1, pc, kLong, rowKernel, SampleOutput{0x20, -1, 1});
}
template <bool kLong>
ImmdStatus ColourBlock(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  return ColourSample<kLong>(x0, x1, y0, y1, pc, false);
}
template <bool kLong>
ImmdStatus ColourRow(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) {
  return ColourSample<kLong>(x0, x1, y, y, pc, true);
}

// Unit upright copy: the image's columns from the first one the span
// shows, cut at its right edge; whole packed rows are referenced in place.
ImmdStatus CopyColour(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc, bool rowKernel) {
  const ImmdImageRecord& img = pc->image;
  if (x1 < x0 || y1 < y0 || !img.data) return IMMD_OK;
  const int32_t* t = pc->imageTransform;
  // Positions are in sixteenths of a source pixel: x0 = 100 with t[4] = -320 gives (1600 - 320) >>
  // 4 = column 80. The shift rounds down, so -8 becomes -1 and is then clamped to 0.
  const int64_t cs = (int64_t{x0} * 16 + t[4]) >> 4;
  const int32_t c0 = static_cast<int32_t>(std::clamp<int64_t>(cs, 0, img.width - 1));
  // With c0 = 80 in an image 150 wide, a span of 100 pixels is cut to 70.
  const int32_t w = static_cast<int32_t>(std::min<int64_t>(int64_t{x1} - x0 + 1, img.width - c0));
  // A full width implies c0 == 0, which is why the in-place paths can use rowsAt without a column
  // offset.
  const bool inPlace = w == img.width && img.rowBytes == 4 * img.width;
  const bool alpha = img.format == 124;
  const uint8_t format = alpha ? 0xB0 : 0x40;
  // A method of 0 fails the test for coding below, so alpha rows from the row kernel go out raw.
  const int32_t method = rowKernel ? (alpha ? 0 : 2) : pc->compression;
  ImmdEngine* e = pc->engine;
  Heap& h = e->heap;
  const int32_t H = pc->bandHeight;
  if (H <= 0) return IMMD_OK;
  int32_t y = std::max(y0, 0);
  while (y <= y1) {
    const int64_t rs = (int64_t{y} * 16 + t[5]) >> 4;
    const int32_t r = static_cast<int32_t>(std::clamp<int64_t>(rs, 0, img.height - 1));
    const int32_t band = y / H, rowInBand = y % H;
    // A piece ends at its band's edge: with H = 128, rows 100 to 300 become pieces of 28, 128 and
    // 45 rows.
    int32_t rows = std::min(y1 - y + 1, H - rowInBand);
    const int32_t imageRows = img.height - r;
    const bool pastImage = rows > imageRows;
    if (pastImage) rows = imageRows;
    ImmdStatus st;
    CBandRecord* rec = OpenKernelBand(pc, band, &st);
    if (!rec) return st;
    const uint8_t* rowsAt = static_cast<const uint8_t*>(img.data) + static_cast<int64_t>(r) * img.rowBytes;
    bool sent = false;
    // The pixels here are 32-bit words, so a method for another pixel size is passed over and the
    // rows go raw.
    if ((pc->pageKind == 0 || pc->pageKind == 1) && method > 0 && MethodPixelBytes(method) == 4) {
      // Coded from a packed copy of the rows (or the caller's packed rows).
      uint8_t* packed = nullptr;
      const uint8_t* src = rowsAt;
      // The coder is given no row length, so its input rows must follow each other without gaps.
      if (!inPlace) {
        packed = static_cast<uint8_t*>(h.AllocUninitialized(static_cast<size_t>(w) * 4 * static_cast<size_t>(rows)));
        if (!packed) return IMMD_NO_MEMORY;
        for (int32_t i = 0; i < rows; ++i)
          std::memcpy(packed + static_cast<size_t>(i) * w * 4, rowsAt + static_cast<int64_t>(i) * img.rowBytes + c0 * 4,
                      static_cast<size_t>(w) * 4);
        src = packed;
      }
      // The state goes into the band ahead of the image command. Until a buffer is registered with
      // the band, each failure exit has to free it here.
      if ((st = SyncImageState(h, rec, pc))) {
        h.Free(packed);
        return st;
      }
      uint8_t* coded = compressImageData(w, rows, method, src, pc);
      if (coded) {
        const uint32_t n = codedLength(coded);
        // The coder's buffer has its own release function, while the band frees through the heap,
        // so the code is moved to a heap block of its exact length.
        auto* kept = static_cast<uint8_t*>(h.AllocUninitialized(n));
        if (kept) std::memcpy(kept, coded, n);
        freeCodedBuffer(coded);
        if (!kept) {
          h.Free(packed);
          return IMMD_NO_MEMORY;
        }
        h.Free(packed);
        // From here the band owns kept; a failed append below must not free it again.
        if (AddDeferredFree(h, rec, kept, nullptr) != IMMD_OK) {
          h.Free(kept);
          return IMMD_NO_MEMORY;
        }
        if ((st = AppendImageCommand(h, rec->list, static_cast<uint8_t>(rowInBand), static_cast<uint16_t>(x0),
                                     static_cast<uint16_t>(w), static_cast<uint8_t>(rows), format,
                                     static_cast<uint8_t>(method), kept, pc->alphaMode)))
          return st;
        sent = true;
      } else if (packed) {
        // Raw from the copy already made.
        if (AddDeferredFree(h, rec, packed, nullptr) != IMMD_OK) {
          h.Free(packed);
          return IMMD_NO_MEMORY;
        }
        if ((st = AppendImageCommand(h, rec->list, static_cast<uint8_t>(rowInBand), static_cast<uint16_t>(x0),
                                     static_cast<uint16_t>(w), static_cast<uint8_t>(rows), format, 0, packed,
                                     pc->alphaMode)))
          return st;
        sent = true;
      }
    } else if ((st = SyncImageState(h, rec, pc))) {
      return st;
    }
    // Reached when no coding applies, or when the coder returned nothing for rows that were used
    // in place and so left no packed copy to send.
    if (!sent) {
      const uint8_t* data;
      if (inPlace) {
        // The caller's rows go to the band output last before the first
        // command points into them.
        KernelHandOver& ho = HandOverOf(e);
        // The image's pixels are registered for release once, however many pieces and bands refer
        // to them; a second registration would free them twice.
        if (!ho.handed) {
          ho.handed = true;
          if ((st = DeferBufferRelease(e, img.data, ho.lastBand))) {
            // DeferBufferRelease has already freed the pixels when it fails. Clearing the pointer
            // makes later kernel calls on this context return at their first test.
            pc->image.data = nullptr;
            return st;
          }
          pc->maskOwn = 2;
        }
        data = rowsAt;
      } else {
        auto* copy = static_cast<uint8_t*>(h.AllocUninitialized(static_cast<size_t>(w) * 4 * static_cast<size_t>(rows)));
        if (!copy) return IMMD_NO_MEMORY;
        for (int32_t i = 0; i < rows; ++i)
          std::memcpy(copy + static_cast<size_t>(i) * w * 4, rowsAt + static_cast<int64_t>(i) * img.rowBytes + c0 * 4,
                      static_cast<size_t>(w) * 4);
        if (AddDeferredFree(h, rec, copy, nullptr) != IMMD_OK) {
          h.Free(copy);
          return IMMD_NO_MEMORY;
        }
        data = copy;
      }
      if ((st = AppendImageCommand(h, rec->list, static_cast<uint8_t>(rowInBand), static_cast<uint16_t>(x0),
                                   static_cast<uint16_t>(w), static_cast<uint8_t>(rows), format, 0, data,
                                   pc->alphaMode)))
        return st;
    }
    // A piece cut short by the image's end is the last; the device rows below it get no command.
    if (pastImage) break;
    y += rows;
  }
  return IMMD_OK;
}

ImmdStatus CopyColourBlock(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  return CopyColour(x0, x1, y0, y1, pc, false);
}
ImmdStatus CopyColourRow(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) {
  return CopyColour(x0, x1, y, y, pc, true);
}

}  // namespace

// Each pair lists the row kernel first, then the block kernel. The true variants force kLong
// whatever the image size.
const SpanSinks kSampleGreyImageKernels = {GreyRow<false>, GreyBlock<false>};
const SpanSinks kSampleGreyImageLongKernels = {GreyRow<true>, GreyBlock<true>};
const SpanSinks kSampleWordImageKernels = {WordRow<false>, WordBlock<false>};
const SpanSinks kSampleWordImageLongKernels = {WordRow<true>, WordBlock<true>};
const SpanSinks kSampleColourImageKernels = {ColourRow<false>, ColourBlock<false>};
const SpanSinks kSampleColourImageLongKernels = {ColourRow<true>, ColourBlock<true>};
// One pair without a long twin: CopyColour works out its source positions in 64 bits in any case.
const SpanSinks kCopyColourImageKernels = {CopyColourRow, CopyColourBlock};

}  // namespace zvstream
