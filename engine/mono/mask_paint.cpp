/*
 * Turns a one-bit mask under an affine mapping into bitmap commands on the page's band lists.
 * MonoPutImageMask validates the record and derives the mapping; drawPlacedMask selects brush and
 * tile, then parks mask, transform and ownership in the page context, where the paint sinks read
 * them. Coverage reaches MaskBlock either as one rectangle or through FillQuad's scan conversion,
 * and MaskBlock emits the commands. Ownership travels back the same way: MaskBlock raises 1 to 2
 * once it points into handed-over rows, and MonoPutImageMask then keeps them until freeKeptBuffers
 * runs.
 */
#include "engine/mono/mask_paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/scan.h"
#include "engine/mono/mono_frame.h"
#include "engine/mono/mono_paint.h"
#include "engine/stream/bitmap_turns.h"
#include "engine/stream/image_kernels.h"
#include "engine/stream/image_placement.h"

namespace zvmono {

using namespace immd;

namespace {

// Clamps to 0..size-1, so positions just outside the mask read its edge pixel; size must be at
// least 1.
int32_t ClampIndex(int64_t v, int32_t size) {
  if (v < 0) return 0;
  if (v >= size) return size - 1;
  return static_cast<int32_t>(v);
}

// Tests only the 16.16 steps (0x10000 is 1.0); the origin in t[4] and t[5] may still be anything.
bool Upright(const int32_t* t) { return t[0] == 0x10000 && t[1] == 0 && t[2] == 0 && t[3] == 0x10000; }

// A signed 16.16 position holds whole parts only up to 32,767, so larger sides need 28.4.
bool Wide(const ImmdImageRecord& r) { return r.width > 32767 || r.height > 32767; }

// The source position of device pixel (x, y): 16.16 (fine) or 28.4 (wide).
void StartOf(const int32_t* t, int32_t x, int32_t y, bool wide, int32_t* sx, int32_t* sy) {
  // A 16.16 step times a whole pixel, shifted right by 12, is 28.4 like the origin. The products
  // are 64-bit so that a large x or y cannot overflow before the shift.
  if (wide) {
    *sx = static_cast<int32_t>(t[4] + ((int64_t{x} * t[0]) >> 12) + ((int64_t{y} * t[2]) >> 12));
    *sy = static_cast<int32_t>(t[5] + ((int64_t{x} * t[1]) >> 12) + ((int64_t{y} * t[3]) >> 12));
    return;
  }
  // The 28.4 origin times 4096 becomes 16.16: 24 (1.5 pixels) gives 98304, or 0x18000. Masking the
  // low 12 bits keeps the steps' sum to sixteenths of a pixel, and unsigned arithmetic makes any
  // wrap well defined.
  const uint32_t px = static_cast<uint32_t>(t[4]) * 4096u +
                      ((static_cast<uint32_t>(x) * static_cast<uint32_t>(t[0]) +
                        static_cast<uint32_t>(y) * static_cast<uint32_t>(t[2])) & ~0xFFFu);
  const uint32_t py = static_cast<uint32_t>(t[5]) * 4096u +
                      ((static_cast<uint32_t>(x) * static_cast<uint32_t>(t[1]) +
                        static_cast<uint32_t>(y) * static_cast<uint32_t>(t[3])) & ~0xFFFu);
  *sx = static_cast<int32_t>(px);
  *sy = static_cast<int32_t>(py);
}

// A block of mask rows: the band by band PlaceBitmap commands of device
// columns x0..x1, rows y0..y1.
ImmdStatus MaskBlock(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  ImmdEngine* e = pc->engine;
  MonoState& s = *MonoStateOf(e);
  const ImmdImageRecord& src = pc->image;
  // Bounds are inclusive and cut to the page, so the band index below stays within the page's band
  // records.
  x0 = std::max(x0, 0);
  x1 = std::min(x1, e->pageWidth - 1);
  y0 = std::max(y0, 0);
  y1 = std::min(y1, s.listCount * e->bandHeight - 1);
  if (x0 > x1 || y0 > y1 || !src.data) return IMMD_OK;
  const int32_t* t = pc->imageTransform;
  const bool upright = Upright(t), wide = Wide(src);
  const int32_t w = x1 - x0 + 1, B = (w + 7) / 8;
  const int32_t H = e->bandHeight;
  Heap& h = e->heap;
  // One command per band touched. With a band height of 128, rows 100..300 become 100..127,
  // 128..255 and 256..300, stored band-relative as 100..127, 0..127 and 0..44. A failure returns
  // at once and leaves the earlier bands' commands in place.
  for (int32_t y = y0; y <= y1;) {
    const int32_t band = y / H, top = band * H;
    const int32_t last = std::min(y1, top + H - 1), rows = last - y + 1;
    CBandRecordV* r = recordOf(e, band);
    if (!r) return IMMD_NO_MEMORY;
    uint16_t st = r->createList();
    if (!st) st = r->syncForBitmap(s.paint.ps);
    if (st) return st;
    uint8_t* data = nullptr;
    int32_t rowBytes = B;
    bool owns = true;
    if (upright) {
      // Both terms are in sixteenths: with t[4] = -1600 and x0 = 103, (-1600 + 1648) >> 4 gives
      // column 3.
      const int32_t col = ClampIndex((int64_t{t[4]} + 16 * int64_t{x0}) >> 4, src.width);
      const int32_t row = ClampIndex((int64_t{t[5]} + 16 * int64_t{y}) >> 4, src.height);
      // In place only from the rows' first bit: the command has no bit offset.
      if (col == 0 && pc->maskOwn != 0 && s.maskInPlace && src.rowBytes <= 0xFFFF && row + rows <= src.height) {
        data = static_cast<uint8_t*>(src.data) + static_cast<int64_t>(row) * src.rowBytes;
        // The command must step by the caller's row length here, not by the packed width B.
        rowBytes = src.rowBytes;
        owns = false;
        // Tells MonoPutImageMask that a command now points into these rows, so they must outlive
        // this call.
        if (pc->maskOwn == 1) pc->maskOwn = 2;
      } else {
        data = static_cast<uint8_t*>(h.Alloc(static_cast<size_t>(B) * static_cast<size_t>(rows)));
        if (!data) return IMMD_NO_MEMORY;
        for (int32_t i = 0; i < rows; ++i) {
          // Copied one row at a time because rows past the mask's end repeat its last row.
          const int32_t sr = std::min(row + i, src.height - 1);
          zvstream::copyBitRows(src, ImmdImageRecord{data + static_cast<size_t>(i) * B, w, 1, B, 1}, col, 0, sr, sr);
        }
      }
    } else {
      data = static_cast<uint8_t*>(h.Alloc(static_cast<size_t>(B) * static_cast<size_t>(rows)));
      if (!data) return IMMD_NO_MEMORY;
      for (int32_t i = 0; i < rows; ++i) {
        int32_t sx, sy;
        // Each row's start is computed afresh from its device position, so no stepping error
        // builds up from row to row.
        StartOf(t, x0, y + i, wide, &sx, &sy);
        zvstream::buildMaskRow(data + static_cast<size_t>(i) * B, w, src, sx, sy, t[0], t[1], wide);
      }
    }
    if ((st = r->list()->addBitmapCommand(x0, x1, y - top, last - top, data, rowBytes, 0, owns))) return st;
    y = last + 1;
  }
  return IMMD_OK;
}

ImmdStatus MaskSpan(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) { return MaskBlock(x0, x1, y, y, pc); }

const SpanSinks kMaskSinks = {MaskSpan, MaskBlock};

// The quadrilateral (device pixels) scan-converted inside the clip and
// painted through the installed sinks.
ImmdStatus FillQuad(ImmdEngine* e, const FPoint corners[4]) {
  ImmdPaintContext& pc = e->page->ctx;
  const ClipRecord& clip = Top(e)->clip;
  try {
    ScanConverter sc(pc.orientation);
    // The modulo joins the last corner back to the first, closing the outline.
    for (int i = 0; i < 4; ++i) addSegmentEdge(sc, corners[i], corners[(i + 1) % 4]);
    if (sc.Empty() || ClipEmpty(clip)) return IMMD_OK;
    int32_t first, last;
    sc.RowRange(&first, &last);
    // Limiting the rows to the clip first avoids rasterizing rows that the intersection would
    // discard.
    first = std::max(first, clip.region->top);
    last = std::min(last, clip.region->bottom);
    if (first > last) return IMMD_OK;
    SpanRegion shape, painted;
    sc.Rasterize(0, first, last, &shape);
    IntersectRegions(shape, *clip.region, pc.pageWidth, &painted);
    return PaintRegion(painted, &pc);
  } catch (const std::bad_alloc&) {
    return IMMD_NO_MEMORY;
  }
}

}  // namespace

uint16_t drawPlacedMask(ImmdEngine* e, const ImmdImageRecord& mask, const MaskPlacement& M, uint16_t* ownership,
                        bool allowInPlace) {
  ImmdGState& g = *Top(e);
  ImmdPaintContext& pc = e->page->ctx;
  MonoState& s = *MonoStateOf(e);
  FPoint p[4];
  // Corners run round the outline, as FillQuad's edges need; p[2] completes the parallelogram from
  // its two neighbours.
  p[0] = {M.tx, M.ty};
  p[1] = {M.tx + mask.width * M.a, M.ty + mask.width * M.b};
  p[3] = {M.tx + mask.height * M.c, M.ty + mask.height * M.d};
  p[2] = {p[1].x + p[3].x - p[0].x, p[1].y + p[3].y - p[0].y};
  float box[4] = {p[0].x, p[0].x, p[0].y, p[0].y};
  for (int i = 1; i < 4; ++i) {
    box[0] = std::min(box[0], p[i].x);
    box[1] = std::max(box[1], p[i].x);
    box[2] = std::min(box[2], p[i].y);
    box[3] = std::max(box[3], p[i].y);
  }
  // Only NaN differs from itself; such a mapping paints nothing and reports success.
  for (float v : box)
    if (!(v == v)) return 0;
  const float* c = g.clip.fbox;
  // The clip box is ordered min x, max x, min y, max y, like box; only a strict gap rejects, so
  // touching boxes go on.
  if (ClipEmpty(g.clip) || c[0] > box[1] || box[0] > c[1] || c[2] > box[3] || box[2] > c[3]) return 0;
  if (pc.orientation == -1) return 0;
  int32_t t[6];
  if (!zvstream::ImageMatrixToFixed(zvstream::Affine{M.a, M.b, M.c, M.d, M.tx, M.ty}, t)) return 0;
  // The brush first (in two planes the image tile goes with it), then the
  // foreground grey's image tile; masks are always source copy.
  if (uint16_t st = selectBrush(e, g)) return st;
  if (uint16_t st = selectImageTile(e, ForegroundGrey(g))) return st;
  s.paint.requestedRop = 0xCC;
  s.paint.ps.rop = reduceRop(0xCC, s.paint.tileClass, true);
  // Set only after the early returns, which therefore leave *ownership as the caller gave it.
  pc.image = mask;
  std::memcpy(pc.imageTransform, t, sizeof t);
  pc.maskOwn = *ownership;
  pc.sinks = &kMaskSinks;
  s.maskInPlace = allowInPlace;
  ImmdStatus st;
  // The float scales are compared as well because a scale slightly off 1 can still become exactly
  // 0x10000 in fixed point. The 1e9 limit keeps the float-to-integer casts in range.
  if (Upright(t) && M.a == 1.0f && M.d == 1.0f && M.tx == std::floor(M.tx) && M.ty == std::floor(M.ty) &&
      std::fabs(M.tx) < 1e9f && std::fabs(M.ty) < 1e9f && g.clip.region && g.clip.region->rect) {
    // Whole pixels under a rectangular clip: the covered rectangle directly.
    const SpanRegion& r = *g.clip.region;
    // Inclusive 64-bit bounds: tx = 10 and width 8 cover columns 10..17 before the clip cuts them.
    const int64_t x0 = std::max<int64_t>(static_cast<int64_t>(M.tx), std::max(r.minX, 0));
    const int64_t x1 = std::min<int64_t>(static_cast<int64_t>(M.tx) + mask.width - 1, r.maxX);
    const int64_t y0 = std::max<int64_t>(static_cast<int64_t>(M.ty), r.top);
    const int64_t y1 = std::min<int64_t>(static_cast<int64_t>(M.ty) + mask.height - 1, r.bottom);
    st = x0 <= x1 && y0 <= y1 ? MaskBlock(static_cast<int32_t>(x0), static_cast<int32_t>(x1), static_cast<int32_t>(y0),
                                          static_cast<int32_t>(y1), &pc)
                              : IMMD_OK;
  } else {
    st = FillQuad(e, p);
  }
  *ownership = pc.maskOwn;
  // The context must not go on pointing at rows that the caller may free once this returns.
  pc.image = ImmdImageRecord{};
  s.maskInPlace = false;
  return st;
}

ImmdStatus MonoPutImageMask(ImmdImageRecord* mask, int32_t x, int32_t y, uint16_t ownership, ImmdEngine* e) {
  if (!e || !e->page || !e->output) return IMMD_BAD_ARGUMENT;
  // Rows must hold the full width, so 9 pixels need 2 bytes. A refused mask keeps its data
  // pointer, and its rows stay with the caller.
  if (!mask || !mask->data || mask->format != 1 || mask->width < 1 || mask->height < 1 || mask->rowBytes < 1 ||
      mask->rowBytes < (static_cast<int64_t>(mask->width) + 7) / 8)
    return IMMD_BAD_ARGUMENT;
  const MatrixBlock& m = Top(e)->matrix;
  const FPoint o = m.point(m, static_cast<float>(x), static_cast<float>(y));
  // Rows handed over may be referenced in place only when there is room to
  // keep them until the page is sent.
  const bool room = ownership != 0 && reserveKeptBuffer(e);
  uint16_t own = ownership;
  // The matrix's linear part is used unchanged, which makes one mask pixel one user unit; only the
  // origin is mapped as a point.
  ImmdStatus st = drawPlacedMask(e, *mask, MaskPlacement{m.a, m.b, m.c, m.d, o.x, o.y}, &own, room);
  if (own == 0) return st;
  void* pixels = mask->data;
  // Clearing the pointer shows the caller that the pixels were taken, even when drawing failed.
  mask->data = nullptr;
  if (own == 2 && pageTouched(e)) {
    if (room) {
      keepBuffer(e, pixels);
      return st;
    }
    e->heap.Free(pixels);
    return st ? st : IMMD_NO_MEMORY;
  }
  // Handed over and not referenced: freed now, whatever the drawing gave.
  e->heap.Free(pixels);
  return st;
}

// Ensures one free slot, growing 16, 32, 64 and so on. The old array is released only after the
// copy, so a failed allocation leaves the kept list intact.
bool reserveKeptBuffer(ImmdEngine* e) {
  MonoState& s = *MonoStateOf(e);
  if (s.keptCount < s.keptCapacity) return true;
  const int32_t cap = s.keptCapacity ? s.keptCapacity * 2 : 16;
  auto* grown = static_cast<void**>(e->heap.Alloc(sizeof(void*) * static_cast<size_t>(cap)));
  if (!grown) return false;
  if (s.kept) std::memcpy(grown, s.kept, sizeof(void*) * static_cast<size_t>(s.keptCount));
  e->heap.Free(s.kept);
  s.kept = grown;
  s.keptCapacity = cap;
  return true;
}

// Does no bounds check: a successful reserveKeptBuffer must come first, with no other keepBuffer
// in between.
void keepBuffer(ImmdEngine* e, void* pixels) {
  MonoState& s = *MonoStateOf(e);
  s.kept[s.keptCount++] = pixels;
}

// Call only once the band lists are sent or discarded, since their commands may point into these
// rows. Resetting the array and both counts lets the next page start again from an empty list.
void freeKeptBuffers(ImmdEngine* e) {
  MonoState& s = *MonoStateOf(e);
  for (int32_t i = 0; i < s.keptCount; ++i) e->heap.Free(s.kept[i]);
  e->heap.Free(s.kept);
  s.kept = nullptr;
  s.keptCount = s.keptCapacity = 0;
}

}  // namespace zvmono
