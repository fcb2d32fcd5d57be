/*
 * Paints indexed images band by band, either sampling the nearest source pixel through a transform
 * or repeating source pixels a whole number of times. Both ways settle the output form and coding
 * method once, then give ForEachBandChunk two callbacks: one fills a buffer with rows, the other
 * sends it as an image chunk and takes over its ownership. Replication also carries its vertical
 * state from chunk to chunk, so its chunks must be filled from the top down.
 */
#include "engine/stream/index_kernels.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "engine/coders/image_coder.h"
#include "engine/core/band_commands.h"
#include "engine/stream/band_code.h"
#include "engine/stream/kernel_frame.h"
#include "engine/stream/stream_engine.h"

namespace zvstream {

using namespace immd;

namespace {

bool AlphaIndexed(const ImmdImageRecord& img) { return img.format == 104 || img.format == 108; }

int FormOf(const ImmdPaintContext* pc) {
  if (pc->space == 0) return kIndexRaw;
  return AlphaIndexed(pc->image) ? kIndexMappedAlpha : kIndexMapped;
}

// Format code and coding method of the form.
ImageChunk ChunkOf(const ImmdPaintContext* pc, int form, bool code) {
  // Method 0 sends the rows uncoded. The third value is the bytes per pixel and must agree with
  // IndexFormBytes(form); EmitImageChunk codes the rows only if the method works on that same
  // size.
  switch (form) {
    case kIndexRaw:
      return {static_cast<uint8_t>(AlphaIndexed(pc->image) ? 0x90 : 0x80), code ? kMethodIndexRows : 0, 1, false};
    case kIndexMapped: return {0x20, code ? kMethodByteRows : 0, 1, false};
    default: return {0xD0, code ? kMethodBytePlanes2 : 0, 2, false};
  }
}

// The band selects the current shared palette before indexes are sent.
ImmdStatus EmitIndexed(ImmdPaintContext* pc, CBandRecord* r, uint8_t row, int32_t x0, int32_t w, int32_t rows,
                       uint8_t* b, const ImageChunk& what) {
  // The palette choice has to reach the band before the image command that relies on it. This
  // function owns b, so a failure here frees it; otherwise EmitImageChunk takes it over.
  if (pc->space == 0) {
    const ImmdStatus st = BuildPutIndexColor(pc->engine->heap, r, pc->paletteId);
    if (st) {
      pc->engine->heap.Free(b);
      return st;
    }
  }
  return EmitImageChunk(pc, r, row, x0, w, rows, b, what);
}

enum class IndexEncoding { kShort, kWide, kLong };

ImmdStatus Sample(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc, bool longPage, bool rowKernel) {
  if (x1 < x0 || !pc->image.data) return IMMD_OK;
  if (!IndexTableReady(pc->engine)) return IMMD_BAD_ARGUMENT;
  const int32_t w = x1 - x0 + 1;
  const int form = FormOf(pc);
  const IndexTable table = PageIndexTable(pc->engine);
  // rowKernel matters only together with longPage: that pair is never coded, while the short row
  // kernel may be coded like a block.
  const bool codable = (pc->optionFlags & IMMD_OPT_SELECT_SPACE) != 0 && !(longPage && rowKernel);
  const ImageChunk what = ChunkOf(pc, form, codable);
  // A signed 16.16 position in 32 bits ends just below pixel 32,768: pixel 40,000 would need
  // 40,000 x 65,536 = 2,621,440,000, above 2,147,483,647. Larger sources give up fraction bits for
  // range.
  const IndexEncoding enc = longPage ? IndexEncoding::kLong
                  : (pc->image.width > 32767 || pc->image.height > 32767) ? IndexEncoding::kWide : IndexEncoding::kShort;
  const int32_t* t = pc->imageTransform;
  const int32_t step[2] = {t[0], t[1]};
  const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(IndexFormBytes(form));
  return ForEachBandChunk(
      pc, y0, y1, rowBytes,
      [&](uint8_t* b, int32_t y, int32_t rows) {
        // A repeated row is copied from the bytes just before it, which for the first row lie
        // outside the buffer; -1 equals no clamped index and so rules the copy out.
        int32_t lastCol = -1, lastRow = -1;  // each buffer's first row is sampled
        uint32_t lastWalk = 0;
        uint8_t* out = b;
        for (int32_t i = 0; i < rows; ++i) {
          if (enc == IndexEncoding::kLong) {
            uint64_t px, py;
            StartLong(t, x0, y + i, &px, &py);
            out = IndexRowLong(out, w, pc->image, px, py, step, form, table);
          } else {
            uint32_t px, py;
            if (enc == IndexEncoding::kShort) StartShort(t, x0, y + i, &px, &py);
            else StartWide(t, x0, y + i, &px, &py);
            // A row is a copy of the previous one only when it also starts
            // its walk at the same position: rows of a sheared image that
            // start on the same pixel at another fraction walk other pixels.
            const uint32_t walk = step[1] == 0 ? px : py;
            if (i > 0 && walk != lastWalk) lastCol = lastRow = -1;
            lastWalk = walk;
            out = IndexRowShort(out, w, pc->image, px, py, step, form, table, enc == IndexEncoding::kWide, &lastCol, &lastRow);
          }
        }
      },
      [&](CBandRecord* r, uint8_t row, int32_t rows, uint8_t* b) {
        return EmitIndexed(pc, r, row, x0, w, rows, b, what);
      });
}

ImmdStatus ShortBlock(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  return Sample(x0, x1, y0, y1, pc, false, false);
}
ImmdStatus ShortRow(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) { return Sample(x0, x1, y, y, pc, false, true); }
ImmdStatus LongBlock(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  return Sample(x0, x1, y0, y1, pc, true, false);
}
ImmdStatus LongRow(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) { return Sample(x0, x1, y, y, pc, true, true); }

// ---------------------------------------------------------------- replication

inline int32_t ClampIndexed(int64_t v, int32_t n) { return v < 0 ? 0 : (v >= n ? n - 1 : static_cast<int32_t>(v)); }

// The output bytes of every index of the form: value (and alpha) by table.
struct IndexLut {
  // Filled through PutIndex so that replicated pixels map as sampled ones do. With a table of 16
  // entries, value[16] to value[255] repeat entry 15. alpha stays 0 unless the form has two bytes.
  uint8_t value[256], alpha[256];
  IndexLut(int form, const IndexTable& table) {
    for (int i = 0; i < 256; ++i) {
      uint8_t px[2] = {0, 0};
      PutIndex(px, static_cast<uint8_t>(i), form, table);
      value[i] = px[0];
      alpha[i] = px[1];
    }
  }
};

// One output row: source index B fixed, index A walked from (indexA, phaseA)
// in runs of scaleA; each run one fill of its index's value.
void ExpandIndexRow(uint8_t* out, int32_t w, const ImmdImageRecord& src, int32_t orient, int32_t b, int form,
                    const IndexLut& lut, const ReplicateState& s) {
  const bool swap = (orient & kReplicateSwap) != 0;
  const bool revCol = (orient & kReplicateRevColumn) != 0, revRow = (orient & kReplicateRevRow) != 0;
  const int32_t W = src.width, H = src.height;
  const int32_t nA = swap ? H : W, nB = swap ? W : H;
  // Clamping comes before reversal, so an index past the edge repeats the edge pixel nearest to it
  // on the page: b = -1 with revRow, no swap and H = 10 becomes 0, then row 9.
  const int32_t bb = ClampIndexed(b, nB);
  const bool four = FourBitIndexes(src);
  const auto* base = static_cast<const uint8_t*>(src.data);
  const ptrdiff_t rb = src.rowBytes;
  // Along the walk either the column varies (row fixed) or the row does.
  const int32_t fixedRow = revRow ? H - 1 - bb : bb, fixedCol = revCol ? W - 1 - bb : bb;
  auto fetch = [&](int32_t ac) -> uint8_t {
    int32_t c, r;
    if (swap) {
      c = fixedCol;
      r = revRow ? H - 1 - ac : ac;
    } else {
      c = revCol ? W - 1 - ac : ac;
      r = fixedRow;
    }
    const uint8_t* row = base + r * rb;
    if (!four) return row[c];
    const uint8_t v = row[c >> 1];
    return (c & 1) ? (v & 0x0F) : (v >> 4);
  };
  const bool two = form == kIndexMappedAlpha;
  int64_t a = s.indexA;
  // The first run may begin partway through a source pixel: scaleA 4 with phaseA 3 leaves one
  // output pixel. The lower bound of 1 keeps the loop moving.
  int32_t run = std::max(1, s.scaleA - s.phaseA), done = 0;
  // Whole runs of a small scale inside the image, unrolled by the scale.
  auto whole = [&](auto scale) {
    constexpr int32_t S = decltype(scale)::value;
    // fetch gets a unclamped here, hence the tests at both ends. The last index is left to the
    // general loop because it must fill the rest of the row, and so is a run cut short by w.
    while (a >= 0 && a < nA - 1 && done + S <= w) {
      const uint8_t v = lut.value[fetch(static_cast<int32_t>(a))];
      for (int32_t k = 0; k < S; ++k) out[done + k] = v;
      done += S;
      ++a;
    }
  };
  while (done < w) {
    // A shortened first run must be drawn before whole runs can start. The unrolled path writes
    // one byte per pixel, so two-byte output skips it.
    if (!two && run == s.scaleA) {
      if (s.scaleA == 2) whole(std::integral_constant<int32_t, 2>{});
      else if (s.scaleA == 3) whole(std::integral_constant<int32_t, 3>{});
      else if (s.scaleA == 4) whole(std::integral_constant<int32_t, 4>{});
      if (done >= w) break;
    }
    // The last index fills whatever remains: three source pixels at scale 2 over w = 10 give 0 0 1
    // 1 2 2 2 2 2 2. A negative index still advances run by run, repeating pixel 0 until the walk
    // enters the image.
    const int32_t n = (a >= nA - 1) ? w - done : std::min(run, w - done);
    const uint8_t i = fetch(ClampIndexed(a, nA));
    if (!two) {
      uint8_t* d = out + done;
      const uint8_t v = lut.value[i];
      if (n > 16) std::memset(d, v, static_cast<size_t>(n));
      else
        for (int32_t k = 0; k < n; ++k) d[k] = v;
    } else {
      uint8_t* d = out + static_cast<size_t>(done) * 2;
      const uint8_t v = lut.value[i], al = lut.alpha[i];
      for (int32_t k = 0; k < n; ++k, d += 2) {
        d[0] = v;
        d[1] = al;
      }
    }
    done += n;
    ++a;
    run = s.scaleA;
  }
}

void ReplicateIndexed(uint8_t* out, int32_t w, int32_t rows, const ImmdImageRecord& src, int32_t orient, int form,
                      const IndexTable& table, ReplicateState* s) {
  const IndexLut lut(form, table);
  const size_t rowBytes = static_cast<size_t>(w) * static_cast<size_t>(IndexFormBytes(form));
  const int32_t nB = (orient & kReplicateSwap) ? src.width : src.height;
  ReplicateBlockRows(out, rows, rowBytes, nB, s,
                     [&](uint8_t* row, int32_t b) { ExpandIndexRow(row, w, src, orient, b, form, lut, *s); });
}

ImmdStatus Replicate(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  if (x1 < x0 || !pc->image.data) return IMMD_OK;
  if (!IndexTableReady(pc->engine)) return IMMD_BAD_ARGUMENT;
  const int32_t orient = pc->imageTransform[3];
  if (orient < 0 || orient > 7) return IMMD_BAD_ARGUMENT;
  const int32_t w = x1 - x0 + 1;
  const int form = FormOf(pc);
  const IndexTable table = PageIndexTable(pc->engine);
  const ImageChunk what = ChunkOf(pc, form, true);
  // The fill callback ignores its y, so the vertical position lives only in s. It starts from row
  // 0 when y0 is negative.
  ReplicateState s = ReplicateStateAt(pc, x0, std::max(y0, 0));
  return ForEachBandChunk(
      pc, y0, y1, static_cast<size_t>(w) * static_cast<size_t>(IndexFormBytes(form)),
      [&](uint8_t* b, int32_t, int32_t rows) { ReplicateIndexed(b, w, rows, pc->image, orient, form, table, &s); },
      [&](CBandRecord* r, uint8_t row, int32_t rows, uint8_t* b) {
        return EmitIndexed(pc, r, row, x0, w, rows, b, what);
      });
}

ImmdStatus ReplicateBlock(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  return Replicate(x0, x1, y0, y1, pc);
}
ImmdStatus ReplicateRow(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) { return Replicate(x0, x1, y, y, pc); }

}  // namespace

bool IndexTableReady(ImmdEngine* e) {
  if (!e || !e->page) return false;
  if (e->page->ctx.space == 0) return e->page->ctx.paletteId >= 0;
  const StreamState* s = StateOf(e);
  return s && s->paletteCopy && s->paletteCount > 0;
}

// The result points into the stream state and owns nothing, so it must not outlive that palette
// copy. The raw form can take the empty table because it never reads one.
IndexTable PageIndexTable(ImmdEngine* e) {
  const StreamState* s = e ? StateOf(e) : nullptr;
  if (!s || !e->page || e->page->ctx.space != 1) return {};
  return {s->paletteCopy, s->paletteCount};
}

// Rejected arguments leave both the output and s unchanged.
void ReplicateIndexRows(uint8_t* out, int32_t w, int32_t rows, const ImmdImageRecord& src, int32_t orientation,
                        int form, const IndexTable& table, ReplicateState* s) {
  if (w <= 0 || rows <= 0 || orientation < 0 || orientation > 7 || !src.data || src.width <= 0 || src.height <= 0)
    return;
  ReplicateIndexed(out, w, rows, src, orientation, form, table, s);
}

const SpanSinks kIndexedImageKernels = {ShortRow, ShortBlock};
const SpanSinks kIndexedImageLongKernels = {LongRow, LongBlock};
const SpanSinks kReplicateIndexedImageKernels = {ReplicateRow, ReplicateBlock};

}  // namespace zvstream
