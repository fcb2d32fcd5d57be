#include "engine/stream/turned_masks.h"

#include <algorithm>
#include <cstring>

#include "engine/core/band_commands.h"
#include "engine/core/band_surface.h"
#include "engine/stream/bitmap_turns.h"
#include "engine/stream/image_commands.h"
#include "engine/stream/image_kernels.h"
#include "engine/stream/kernel_frame.h"

namespace zvstream {

using namespace immd;

namespace {

enum class MaskTurn { kLeft, kHalf, kRight };

inline int32_t Floor4(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v >> 4, INT32_MIN, INT32_MAX)); }

// Mask pixel (c, r), 0 outside the mask.
inline bool MaskBit(const ImmdImageRecord& m, int64_t c, int64_t r) {
  if (c < 0 || r < 0 || c >= m.width || r >= m.height) return false;
  const auto* row = static_cast<const uint8_t*>(m.data) + r * m.rowBytes;
  return (row[c >> 3] >> (7 - (c & 7))) & 1;
}

// n pixels of mask row r from column c0 into a packed row (from bit 7 of
// out[0]); pixels outside the mask are 0.
void CutRow(const ImmdImageRecord& m, int64_t r, int64_t c0, int32_t n, uint8_t* out) {
  if (r < 0 || r >= m.height) return;
  const auto* row = static_cast<const uint8_t*>(m.data) + r * m.rowBytes;
  const int64_t lo = std::max<int64_t>(c0, 0), hi = std::min<int64_t>(c0 + n, m.width);  // [lo, hi)
  for (int64_t c = lo; c < hi;) {
    const int64_t i = c - c0;  // output pixel
    if ((i & 7) == 0 && (c & 7) == 0 && hi - c >= 8) {
      out[i >> 3] = row[c >> 3];
      c += 8;
      continue;
    }
    if ((row[c >> 3] >> (7 - (c & 7))) & 1) out[i >> 3] |= static_cast<uint8_t>(0x80u >> (i & 7));
    ++c;
  }
}

ImmdStatus SyncBitmap(Heap& h, CBandRecord* r, ImmdPaintContext* pc) {
  ImmdStatus st;
  if (r->bitPhase != 0) {
    if ((st = BuildBitPhase(h, r->list, 0))) return st;
    r->bitPhase = 0;
  }
  if ((st = r->EmitFillState(h, pc))) return st;
  if ((st = r->EmitImageColors(h, pc))) return st;
  const uint32_t ink = pc->imageColor0 & 0xFFFFFF;
  if (ink != 0 && ink != 0xFFFFFF) r->monoFlag = 0;
  if (pc->alphaMode == 1 && !SameBlendDesc(&r->imageRange, &pc->imageRange)) {
    if ((st = BuildAlphaBlendTable(h, r->list, 1, pc->imageRange))) return st;
    r->imageRange = pc->imageRange;
  }
  return IMMD_OK;
}

// Appends a band's bitmap (coded when allowed and smaller); the bitmap is
// consumed.
ImmdStatus EmitBitmap(ImmdPaintContext* pc, CBandRecord* r, uint8_t rowInBand, int32_t x0, int32_t w, int32_t rows,
                      uint8_t* bits, bool mayCode) {
  Heap& h = pc->engine->heap;
  if (ImmdStatus st = SyncBitmap(h, r, pc)) {
    h.Free(bits);
    return st;
  }
  uint8_t* kept = bits;
  bool coded = false;
  if (mayCode && (pc->pageKind == 0 || pc->pageKind == 1) && (pc->optionFlags & IMMD_OPT_SELECT_SPACE)) {
    if (uint8_t* c = CodeBitRowsToHeap(h, bits, static_cast<uint32_t>(w), static_cast<uint32_t>(rows))) {
      h.Free(bits);
      kept = c;
      coded = true;
    }
  }
  if (AddDeferredFree(h, r, kept, nullptr) != IMMD_OK) {
    h.Free(kept);
    return IMMD_NO_MEMORY;
  }
  return AppendBitmapCommand(h, r->list, rowInBand, static_cast<uint16_t>(x0), static_cast<uint16_t>(w),
                             static_cast<uint8_t>(rows), coded, kept);
}

// A band's bitmap of device rows y..y+t-1, columns x0..x0+w-1: the source
// rectangle cut into a temporary bitmap, then turned into the output.
uint8_t* TurnBand(Heap& h, const ImmdImageRecord& m, const int32_t* tr, MaskTurn turn, int32_t x0, int32_t w, int32_t y,
                  int32_t t) {
  const size_t outRow = static_cast<size_t>((w + 7) / 8);
  // Temporary: tw pixels a row, th rows.
  int32_t tw, th;
  int64_t c0, r0;
  switch (turn) {
    case MaskTurn::kLeft:  // columns c - t + 1 .. c, rows r0 .. r0 + w - 1
      tw = t, th = w;
      c0 = Floor4(int64_t{tr[4]} - 16 * int64_t{y}) - (t - 1);
      r0 = Floor4(int64_t{tr[5]} + 16 * int64_t{x0});
      break;
    case MaskTurn::kRight:  // columns c .. c + t - 1, rows (yO - 16 x1) >> 4 .. + w - 1
      tw = t, th = w;
      c0 = Floor4(int64_t{tr[4]} + 16 * int64_t{y});
      r0 = Floor4(int64_t{tr[5]} - 16 * (int64_t{x0} + w - 1));
      break;
    default:  // columns (xO - 16 x1) >> 4 .. + w - 1, rows r - t + 1 .. r
      tw = w, th = t;
      c0 = Floor4(int64_t{tr[4]} - 16 * (int64_t{x0} + w - 1));
      r0 = Floor4(int64_t{tr[5]} - 16 * int64_t{y}) - (t - 1);
      break;
  }
  const int32_t tb = (tw + 7) / 8;
  auto* temp = static_cast<uint8_t*>(h.Alloc(static_cast<size_t>(tb) * th));
  if (!temp) return nullptr;
  for (int32_t i = 0; i < th; ++i) CutRow(m, r0 + i, c0, tw, temp + static_cast<size_t>(i) * tb);
  // The output: t rows of w pixels (the transpositions write whole groups of
  // eight rows).
  const size_t outRows = turn == MaskTurn::kHalf ? static_cast<size_t>(t) : static_cast<size_t>((t + 7) & ~7);
  auto* out = static_cast<uint8_t*>(h.Alloc(outRow * outRows));
  if (!out) {
    h.Free(temp);
    return nullptr;
  }
  switch (turn) {
    // Output row j, bit i = temporary row i, column t - 1 - j.
    case MaskTurn::kLeft: transposeBitmap1(tw, th, temp, out); break;
    // Output row j, bit i = temporary row w - 1 - i, column j.
    case MaskTurn::kRight: transposeBitmap1Mirrored(tw, th, temp, out); break;
    // Rows in reverse order, each row reversed.
    default: reverseBitmap1(tw, th, temp, out); break;
  }
  h.Free(temp);
  return out;
}

template <MaskTurn kTurn>
ImmdStatus Block(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  if (x1 < x0 || !pc->image.data) return IMMD_OK;
  const int32_t w = x1 - x0 + 1;
  Heap& h = pc->engine->heap;
  const int32_t H = pc->bandHeight;
  if (H <= 0) return IMMD_OK;
  int32_t y = std::max(y0, 0);
  while (y <= y1) {
    const int32_t band = y / H, rowInBand = y % H;
    const int32_t rows = std::min(y1 - y + 1, H - rowInBand);
    ImmdStatus st;
    CBandRecord* r = OpenKernelBand(pc, band, &st);
    if (!r) return st;
    uint8_t* bits = TurnBand(h, pc->image, pc->imageTransform, kTurn, x0, w, y, rows);
    if (!bits) return IMMD_NO_MEMORY;
    if ((st = EmitBitmap(pc, r, static_cast<uint8_t>(rowInBand), x0, w, rows, bits, true))) return st;
    y += rows;
  }
  return IMMD_OK;
}

template <MaskTurn kTurn>
ImmdStatus Row(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) {
  if (x1 < x0 || !pc->image.data || pc->bandHeight <= 0 || y < 0) return IMMD_OK;
  const int32_t w = x1 - x0 + 1;
  Heap& h = pc->engine->heap;
  ImmdStatus st;
  CBandRecord* r = OpenKernelBand(pc, y / pc->bandHeight, &st);
  if (!r) return st;
  auto* bits = static_cast<uint8_t*>(h.Alloc(static_cast<size_t>((w + 7) / 8)));
  if (!bits) return IMMD_NO_MEMORY;
  const int32_t* t = pc->imageTransform;
  for (int32_t i = 0; i < w; ++i) {
    const int64_t x = int64_t{x0} + i;
    int64_t c, rr;
    switch (kTurn) {
      case MaskTurn::kLeft: c = (int64_t{t[4]} - 16 * int64_t{y}) >> 4; rr = (int64_t{t[5]} + 16 * x) >> 4; break;
      case MaskTurn::kRight: c = (int64_t{t[4]} + 16 * int64_t{y}) >> 4; rr = (int64_t{t[5]} - 16 * x) >> 4; break;
      default: c = (int64_t{t[4]} - 16 * x) >> 4; rr = (int64_t{t[5]} - 16 * int64_t{y}) >> 4; break;
    }
    if (MaskBit(pc->image, c, rr)) bits[i >> 3] |= static_cast<uint8_t>(0x80u >> (i & 7));
  }
  return EmitBitmap(pc, r, static_cast<uint8_t>(y % pc->bandHeight), x0, w, 1, bits, false);
}

}  // namespace

const SpanSinks kMaskTurnLeftKernels = {Row<MaskTurn::kLeft>, Block<MaskTurn::kLeft>};
const SpanSinks kMaskHalfTurnKernels = {Row<MaskTurn::kHalf>, Block<MaskTurn::kHalf>};
const SpanSinks kMaskTurnRightKernels = {Row<MaskTurn::kRight>, Block<MaskTurn::kRight>};

}  // namespace zvstream
