/*
 * Enlarges images by whole factors and sends the rows as Image commands, one for each band chunk.
 * The kernels in the SpanSinks tables choose a pixel type and a ReplicateOutput; Run builds the
 * starting state, picks the Replicate member for the orientation and lets ForEachBandChunk fill
 * and emit the buffers. One ReplicateState lasts the whole call: ReplicateBlockRows advances its B
 * index and phase, so chunks must be filled from top to bottom, while ExpandRow only reads the A
 * values. ReplicateRows reaches the same members without bands.
 */
#include "engine/stream/replicate_kernels.h"

#include <algorithm>
#include <cstring>

#include "engine/stream/image_samplers.h"
#include "engine/stream/kernel_frame.h"

namespace zvstream {

using namespace immd;

namespace {

struct PixBit {  // one bit a pixel, most significant bit first
  // kOut 0 selects the bit path; kIn is read only on byte paths.
  [[maybe_unused]] static constexpr int kIn = 0, kOut = 0;
};

// Positions outside the image repeat its edge pixel: with n = 4, -2 becomes 0 and 9 becomes 3. n
// must be at least 1.
inline int32_t ClampReplicated(int64_t v, int32_t n) { return v < 0 ? 0 : (v >= n ? n - 1 : static_cast<int32_t>(v)); }

// Sets n bits from bit position at of a zero-filled row.
void SetBits(uint8_t* row, int32_t at, int32_t n) {
  // Single bits up to a byte boundary, then whole bytes, then the top bits of the last byte. With
  // at = 5 and n = 14: bits 5 to 7 of byte 0, all of byte 1, then 0xFF00 >> 3, whose low byte 0xE0
  // sets three bits of byte 2.
  while (n > 0 && (at & 7)) {
    row[at >> 3] |= static_cast<uint8_t>(0x80u >> (at & 7));
    ++at;
    --n;
  }
  if (n >= 8) {
    std::memset(row + (at >> 3), 0xFF, static_cast<size_t>(n >> 3));
    at += n & ~7;
    n &= 7;
  }
  if (n > 0) row[at >> 3] |= static_cast<uint8_t>(0xFF00u >> n);
}

// One output row: source index B fixed (a source row, or a source column
// when the axes swap); index A walked from (indexA, phaseA) in runs of scaleA.
template <class Pix, int kOrient>
void ExpandRow(uint8_t* out, int32_t w, const ImmdImageRecord& src, int32_t b, const ReplicateState& s) {
  constexpr bool kSwap = (kOrient & kReplicateSwap) != 0;
  constexpr bool kRevCol = (kOrient & kReplicateRevColumn) != 0;
  constexpr bool kRevRow = (kOrient & kReplicateRevRow) != 0;
  const int32_t W = src.width, H = src.height;
  const int32_t nA = kSwap ? H : W, nB = kSwap ? W : H;
  const auto* base = static_cast<const uint8_t*>(src.data);
  const ptrdiff_t rb = src.rowBytes;
  // Reversal is applied after clamping, so the walk counts upward in every orientation: with W = 4
  // and columns reversed, index 0 reads column 3.
  const int32_t bb = ClampReplicated(b, nB);
  // Column and row of source index pair (a, b).
  auto colOf = [&](int32_t a) { const int32_t i = kSwap ? bb : a; return kRevCol ? W - 1 - i : i; };
  auto rowOf = [&](int32_t a) { const int32_t i = kSwap ? a : bb; return kRevRow ? H - 1 - i : i; };
  int64_t a = s.indexA;
  // Phase 1 of scale 3 leaves a run of 2. A negative phase lengthens the run: index 0 with phase
  // -1 gives 4, one pixel left of the box and the source pixel's own 3.
  int32_t run = s.scaleA - s.phaseA, done = 0;
  if (run <= 0) run = 1;
  const int32_t last = nA - 1;
  int32_t ac = ClampReplicated(a, nA);
  if constexpr (Pix::kOut == 0) {
    while (done < w) {
      // Once the walk reaches the last index, the rest of the row is a single run of that pixel.
      const int32_t n = ac == last && a >= last ? w - done : std::min(run, w - done);
      const int32_t c = colOf(ac), r = rowOf(ac);
      if ((base[r * rb + (c >> 3)] >> (7 - (c & 7))) & 1) SetBits(out, done, n);
      done += n;
      ++a;
      ac = ClampReplicated(a, nA);
      run = s.scaleA;
    }
  } else {
    // The source pointer steps by one pixel along the walk (a column or a
    // row of the source, either way) and stops at the last index.
    const bool revA = kSwap ? kRevRow : kRevCol;
    const ptrdiff_t step = (kSwap ? rb : ptrdiff_t{Pix::kIn}) * (revA ? -1 : 1);
    const uint8_t* p = base + static_cast<ptrdiff_t>(rowOf(ac)) * rb + static_cast<ptrdiff_t>(colOf(ac)) * Pix::kIn;
    uint8_t* d = out;
    // The first run (partial when the phase says so), then whole runs of
    // scale A pixels while the index stays inside, then the rest.
    if (done < w && a >= 0 && a < last) {
      const int32_t n = std::min(run, w - done);
      uint8_t px[4];
      Pix::Put(px, p);
      for (int32_t k = 0; k < n; ++k, d += Pix::kOut) std::memcpy(d, px, Pix::kOut);
      done += n;
      ++a;
      p += step;
      ac = ClampReplicated(a, nA);
      run = s.scaleA;
      // Stops short of the last index, so p never steps outside the source. With w = 20, scale 3,
      // phase 1, index 0 and 5 source pixels, the first run takes 2 pixels, three whole runs take
      // 9, and the loop below fills the other 9 from the last pixel.
      const int64_t whole = std::min<int64_t>((w - done) / s.scaleA, last - a);
      const int32_t sa = s.scaleA;
      for (int64_t m = 0; m < whole; ++m, p += step) {
        Pix::Put(px, p);
        for (int32_t k = 0; k < sa; ++k, d += Pix::kOut) std::memcpy(d, px, Pix::kOut);
      }
      done += static_cast<int32_t>(whole) * sa;
      a += whole;
      ac = ClampReplicated(a, nA);
    }
    while (done < w) {
      const int32_t n = ac == last && a >= last ? w - done : std::min(run, w - done);
      uint8_t px[4];
      Pix::Put(px, p);
      for (int32_t k = 0; k < n; ++k, d += Pix::kOut) std::memcpy(d, px, Pix::kOut);
      done += n;
      ++a;
      // p moves only when the clamped index does: going from -1 to 0, or past last, it stays on
      // the edge pixel.
      if (a > 0 && a <= last) p += step;
      ac = ClampReplicated(a, nA);
      run = s.scaleA;
    }
  }
}

template <class Pix, int kOrient>
void Replicate(uint8_t* out, int32_t w, int32_t rows, const ImmdImageRecord& src, ReplicateState* s) {
  // Must match the row length Run allocates with, since rows are written this far apart.
  const size_t rowBytes = Pix::kOut == 0 ? static_cast<size_t>((w + 7) / 8) : static_cast<size_t>(w) * Pix::kOut;
  const int32_t nB = (kOrient & kReplicateSwap) ? src.width : src.height;
  ReplicateBlockRows(out, rows, rowBytes, nB, s,
                     [&](uint8_t* row, int32_t b) { ExpandRow<Pix, kOrient>(row, w, src, b, *s); });
}

using Member = void (*)(uint8_t*, int32_t, int32_t, const ImmdImageRecord&, ReplicateState*);

// Turns the run-time orientation into a template argument, so the axis tests in ExpandRow are
// settled at compile time. A value outside 0 to 7 gives null, which Run reports as a bad argument
// and ReplicateRows ignores.
template <class Pix>
Member MemberOf(int32_t orientation) {
  switch (orientation) {
    case 0: return Replicate<Pix, 0>;
    case 1: return Replicate<Pix, 1>;
    case 2: return Replicate<Pix, 2>;
    case 3: return Replicate<Pix, 3>;
    case 4: return Replicate<Pix, 4>;
    case 5: return Replicate<Pix, 5>;
    case 6: return Replicate<Pix, 6>;
    case 7: return Replicate<Pix, 7>;
    default: return nullptr;
  }
}

// The state of device pixel (x, y): offsets from the box, index and phase
// with truncating division (an offset of -1 gives index 0, phase -1).
ReplicateState StateAt(const ImmdPaintContext* pc, int32_t x, int32_t y) {
  const int32_t* t = pc->imageTransform;
  const bool swap = (t[3] & kReplicateSwap) != 0;
  ReplicateState s{};
  // With the axes swapped, device x walks source rows and takes the row scale t[1]. Scales below 1
  // are raised to 1, which also keeps the divisions below defined.
  s.scaleA = std::max(1, swap ? t[1] : t[0]);
  s.scaleB = std::max(1, swap ? t[0] : t[1]);
  // Offsets far outside the box give indices that clamp to the image; they
  // are bounded first so that the indices fit.
  const int64_t ox = std::clamp<int64_t>(int64_t{x} - t[4], -(int64_t{1} << 30), int64_t{1} << 30);
  const int64_t oy = std::clamp<int64_t>(int64_t{y} - t[5], -(int64_t{1} << 30), int64_t{1} << 30);
  // At scale 3, offset 7 gives index 2, phase 1. Offset -5 gives index -1, phase -2: a run of 5
  // edge pixels ends at the box, where index 0 begins its own 3.
  s.indexA = static_cast<int32_t>(ox / s.scaleA);
  s.phaseA = static_cast<int32_t>(ox % s.scaleA);
  s.indexB = static_cast<int32_t>(oy / s.scaleB);
  s.phaseB = static_cast<int32_t>(oy % s.scaleB);
  return s;
}

// Image format and coding method of a kernel pair, given separately for block calls and single-row
// calls.
struct ReplicateOutput {
  uint8_t blockFormat, rowFormat;
  int32_t blockMethod, rowMethod;  // -1: the page's image method
  bool bitImage;
};

template <class Pix>
ImmdStatus Run(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc, bool rowKernel, const ReplicateOutput& o) {
  if (x1 < x0 || !pc->image.data) return IMMD_OK;
  const Member member = MemberOf<Pix>(pc->imageTransform[3]);
  if (!member) return IMMD_BAD_ARGUMENT;
  const int32_t w = x1 - x0 + 1;
  // ForEachBandChunk starts at row 0 when y0 is negative, so the state must be taken at that same
  // row.
  ReplicateState s = StateAt(pc, x0, std::max(y0, 0));
  const int32_t m = rowKernel ? o.rowMethod : o.blockMethod;
  const ImageChunk what{rowKernel ? o.rowFormat : o.blockFormat, m < 0 ? pc->compression : m, Pix::kOut, o.bitImage};
  const size_t rowBytes = Pix::kOut == 0 ? static_cast<size_t>((w + 7) / 8) : static_cast<size_t>(w) * Pix::kOut;
  // The state runs on from one band chunk to the next.
  return ForEachBandChunk(
      pc, y0, y1, rowBytes, [&](uint8_t* b, int32_t, int32_t rows) { member(b, w, rows, pc->image, &s); },
      [&](CBandRecord* r, uint8_t row, int32_t rows, uint8_t* b) {
        // The buffer is given up here even on failure, so Run never frees it.
        return EmitImageChunk(pc, r, row, x0, w, rows, b, what);
      });
}

ImmdStatus ColourRun(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc, bool rowKernel) {
  const bool alpha = pc->image.format == 124;
  const int32_t* t = pc->imageTransform;
  // Only block calls at unit scale use 0x50 or 0x30; row calls and enlarged images use 0x40 or
  // 0x20, and alpha images do not depend on it.
  const bool unit = t[0] <= 1 && t[1] <= 1;
  if (pc->space == 0) {
    const ReplicateOutput o = alpha ? ReplicateOutput{0xB0, 0xB0, -1, 9, false} : ReplicateOutput{static_cast<uint8_t>(unit ? 0x50 : 0x40), 0x40, -1, 2, false};
    return Run<PixWord>(x0, x1, y0, y1, pc, rowKernel, o);
  }
  if (alpha) return Run<PixValueAlpha>(x0, x1, y0, y1, pc, rowKernel, ReplicateOutput{0xD0, 0xD0, -1, 10, false});
  return Run<PixValue>(x0, x1, y0, y1, pc, rowKernel, ReplicateOutput{static_cast<uint8_t>(unit ? 0x30 : 0x20), 0x20, -1, 1, false});
}

ImmdStatus ReplicateColourBlock(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  return ColourRun(x0, x1, y0, y1, pc, false);
}
ImmdStatus ReplicateColourRow(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) { return ColourRun(x0, x1, y, y, pc, true); }

constexpr ReplicateOutput kReplicateGrey{0x20, 0x20, 1, 1, false};
constexpr ReplicateOutput kReplicateWord{0xD0, 0xD0, -1, -1, false};
constexpr ReplicateOutput kReplicateBit{0x00, 0x00, 0, 0, true};

ImmdStatus ReplicateGreyBlock(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  return Run<PixByte>(x0, x1, y0, y1, pc, false, kReplicateGrey);
}
ImmdStatus ReplicateGreyRow(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) { return Run<PixByte>(x0, x1, y, y, pc, true, kReplicateGrey); }
ImmdStatus ReplicateWordBlock(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  return Run<PixPair>(x0, x1, y0, y1, pc, false, kReplicateWord);
}
ImmdStatus ReplicateWordRow(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) { return Run<PixPair>(x0, x1, y, y, pc, true, kReplicateWord); }
ImmdStatus ReplicateBitBlock(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  return Run<PixBit>(x0, x1, y0, y1, pc, false, kReplicateBit);
}
ImmdStatus ReplicateBitRow(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) { return Run<PixBit>(x0, x1, y, y, pc, true, kReplicateBit); }

}  // namespace

int32_t ReplicateOrientationOf(float a, float b, float c, float d) {
  if (a != 0 && d != 0 && b == 0 && c == 0) return (a < 0 ? kReplicateRevColumn : 0) | (d < 0 ? kReplicateRevRow : 0);
  // With the axes swapped, b carries the column direction and c the row direction: (0, 1, -1, 0)
  // gives 4 | 2 = 6, source rows read bottom to top along device x.
  if (a == 0 && d == 0 && b != 0 && c != 0)
    return kReplicateSwap | (b < 0 ? kReplicateRevColumn : 0) | (c < 0 ? kReplicateRevRow : 0);
  return -1;
}

ReplicateState ReplicateStateAt(const ImmdPaintContext* pc, int32_t x, int32_t y) { return StateAt(pc, x, y); }

void ReplicateRows(uint8_t* out, int32_t w, int32_t rows, const ImmdImageRecord& src, int32_t orientation, int outForm,
                   ReplicateState* s) {
  Member m = nullptr;
  switch (outForm) {
    // The bit form needs out zero-filled, because clear source bits are skipped, not written.
    case 0: m = MemberOf<PixBit>(orientation); break;
    case 1: m = src.format == 255 ? MemberOf<PixByte>(orientation) : MemberOf<PixValue>(orientation); break;
    case 2: m = src.format == 254 ? MemberOf<PixPair>(orientation) : MemberOf<PixValueAlpha>(orientation); break;
    case 4: m = MemberOf<PixWord>(orientation); break;
    default: break;
  }
  // An unknown form or orientation, or an empty block, leaves out and the state untouched.
  if (m && w > 0 && rows > 0) m(out, w, rows, src, s);
}

const SpanSinks kReplicateImageKernels = {ReplicateColourRow, ReplicateColourBlock};
const SpanSinks kReplicateGreyImageKernels = {ReplicateGreyRow, ReplicateGreyBlock};
const SpanSinks kReplicateWordImageKernels = {ReplicateWordRow, ReplicateWordBlock};
const SpanSinks kReplicateBitImageKernels = {ReplicateBitRow, ReplicateBitBlock};

}  // namespace zvstream
