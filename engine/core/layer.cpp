// Band layers.
#include "engine/core/layer.h"

#include "engine/core/engine.h"
#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/transform.h"

#include <cmath>

namespace immd {

namespace {
// Repaints the light pixels of each band with a repeating one-bit bitmap in two colours. The set
// calls build a layer, give it the bitmap and put it on the band surface in place of the previous
// one. PrepareBandLayer then copies in the page geometry and turns the bitmap; it must run before
// compositing, since the page and band heights are zero until then. Composite32 and Composite8
// share one loop, which asks the virtual selection tests which pixels to repaint.
inline int32_t Sum(uint32_t p) { return static_cast<int32_t>((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)); }
}  // namespace

// The three colour bytes are summed, so white is 765 and level 30 selects sums from 735 up. Type 0
// also passes over pixels whose top byte equals attributes[0], however light they are.
int CBandLayer::IsSelected32(uint32_t p) const {
  if (type == 0 && static_cast<uint8_t>(p >> 24) == attributes[0]) return 0;
  return Sum(p) >= 765 - level ? 1 : 0;
}
int CBandLayer::IsSelected8(uint8_t v) const { return v >= 255 - level3 ? 1 : 0; }
int CBandLayerEx::IsSelected32(uint32_t p) const { return type == 1 ? 1 : CBandLayer::IsSelected32(p); }
int CBandLayerEx::IsSelected8(uint8_t v) const { return type == 1 ? 1 : CBandLayer::IsSelected8(v); }

template <class Pixel, class Select, class Paint>
int CBandLayer::Composite(int32_t bandWidth, int32_t rows, int32_t rowUnits, Pixel* bits, int32_t band, BandBox* box,
                          Select&& select, Paint&& paint) {
  const ImmdImageRecord& bm = turned.data ? turned : caller;
  if (!bm.data || bm.width <= 0 || bm.height <= 0 || bm.rowBytes <= 0) return 0;
  // The width and height in page orientation: a quarter turn swaps them, as it
  // swaps the bitmap's, so the block keeps its period and its place.
  const int32_t w = quarterTurn ? height : width, h = quarterTurn ? width : height;
  const int32_t Lw = w > 0 ? w : bandWidth;
  const int32_t Lh = h > 0 ? h : pageHeight;
  // A narrower block is centred, rounding left: 200 columns in a band of 1000 start at (1000 - 200
  // - 1) / 2 = 399. A wider one is clamped to start at 0.
  int32_t l = Lw == bandWidth ? 0 : (bandWidth - Lw - 1) / 2;
  if (l < 0) l = 0;
  int32_t o = Lh == pageHeight ? 0 : (pageHeight - Lh - 1) / 2;
  if (o < 0) o = 0;
  const int32_t n = reverse ? bandCount - band - 1 : band;
  const int32_t bandTop = n * bandHeight;
  int32_t firstRow = 0, endRow = rows;  // band rows [firstRow, endRow)
  if (o == 0) {
    // A block that starts at the page top only needs its last band trimmed: a page of 1000 rows in
    // bands of 300 has last band 3, with 100 rows.
    const int32_t lastBand = bandHeight > 0 ? (pageHeight + bandHeight - 1) / bandHeight - 1 : 0;
    if (n == lastBand && bandHeight > 0 && pageHeight % bandHeight) endRow = pageHeight % bandHeight;
  } else {
    if (bandTop + rows <= o || bandTop >= o + Lh) return 0;
    firstRow = o - bandTop > 0 ? o - bandTop : 0;
    if (o + Lh - bandTop < endRow) endRow = o + Lh - bandTop;
  }
  if (endRow > rows) endRow = rows;
  const int32_t Lwb = bm.width, Lhb = bm.height;
  int32_t colStart = 0, rowStart = 0;
  // These orientations anchor the pattern to the block's far edge. With Lw 100 and a bitmap 32
  // wide, colStart is 32 - 4 = 28, so the last column reads (28 + 99) % 32 = 31. An exact fit
  // gives Lwb itself, folded back to 0 below.
  if (matrixClass == -3 || matrixClass == 2) colStart = Lwb - (Lw % Lwb);
  if (matrixClass == -3 || matrixClass == 2 || matrixClass == -2) rowStart = Lhb - (Lh % Lhb);
  if (colStart == Lwb) colStart = 0;
  if (rowStart == Lhb) rowStart = 0;
  const int32_t lastCol = l + Lw - 1 < bandWidth - 1 ? l + Lw - 1 : bandWidth - 1;
  for (int32_t r = firstRow; r < endRow; ++r) {
    const int32_t pageRow = bandTop + r;
    int32_t lr = (pageRow - o + rowStart) % Lhb;
    if (lr < 0) lr += Lhb;
    const uint8_t* lrow = static_cast<const uint8_t*>(bm.data) + static_cast<size_t>(lr) * bm.rowBytes;
    Pixel* row = bits + static_cast<size_t>(r) * rowUnits;
    int32_t c = colStart % Lwb;
    for (int32_t x = l; x <= lastCol; ++x) {
      const bool bit = (lrow[c >> 3] >> (7 - (c & 7))) & 1;
      if (++c == Lwb) c = 0;
      if (select(row[x])) row[x] = paint(row[x], bit);
    }
  }
  *box = BandBox{l, lastCol, firstRow, endRow - 1};
  // The box is inclusive and valid only with a return of 1: the early returns leave it unwritten,
  // and an empty row range still writes one.
  return endRow > firstRow ? 1 : 0;
}

int CBandLayer::Composite32(int32_t bandWidth, int32_t rows, int32_t rowWords, uint32_t* bits, int32_t band,
                            BandBox* box) {
  return Composite(
      bandWidth, rows, rowWords, bits, band, box, [&](uint32_t p) { return IsSelected32(p) != 0; },
      [&](uint32_t p, bool bit) -> uint32_t {
        // Pixels that passed the plain light test are never darker than the level, so this matters
        // only for type 1 of CBandLayerEx, which selects every pixel. There a set bit ANDs color1
        // into the colour bytes and a clear bit leaves the pixel alone.
        const bool darker = level < 765 - Sum(p);
        if (bit) {
          if (type == 1 && darker) return (color1 & p & 0xFFFFFF) | (color1 & 0xFF000000u);
          return color1;
        }
        if (type == 1 && darker) return p;
        return color0;
      });
}

int CBandLayer::Composite8(int32_t bandWidth, int32_t rows, int32_t rowWords, uint8_t* bits, int32_t band,
                           BandBox* box) {
  return Composite(
      bandWidth, rows, rowWords * 4, bits, band, box, [&](uint8_t v) { return IsSelected8(v) != 0; },
      [&](uint8_t v, bool bit) -> uint8_t {
        const bool darker = level3 < 255 - v;
        if (bit) return (type == 1 && darker) ? static_cast<uint8_t>(v & value1) : value1;
        if (type == 1 && darker) return v;
        return value0;
      });
}

// ----------------------------------------------------------------- IMMD calls

namespace {

// On success the layer owns the bitmap's data, which is later freed through the engine heap. With
// a null layer nothing is touched and the data stays with the caller.
ImmdStatus SetLayer(ImmdEngine* e, CBandLayer* layer, ImmdImageRecord* bitmap, const ImmdLayerColors* colors,
                    int16_t type, uint8_t level) {
  if (!layer) return IMMD_NO_MEMORY;
  layer->caller = *bitmap;
  layer->color1 = colors->color1;
  layer->color0 = colors->color0;
  layer->value1 = static_cast<uint8_t>(colors->color1 & 0xFF);
  layer->value0 = static_cast<uint8_t>(colors->color0 & 0xFF);
  layer->type = type;
  layer->level = level;
  // Matches the one-byte test to the three-byte sum: level 30 gives 10, so grey 245 is the lower
  // limit in both (3 * 245 = 735).
  layer->level3 = static_cast<uint8_t>(level / 3);
  for (int i = 0; i < 3; ++i) layer->attributes[i] = e->bands->attributes[i];
  const uint8_t second = e->bands->attributes[1];
  if (static_cast<uint8_t>(layer->color1 >> 24) != second) {
    layer->color1 = (layer->color1 & 0xFFFFFF) | (static_cast<uint32_t>(second) << 24);
    layer->color0 = (layer->color0 & 0xFFFFFF) | (static_cast<uint32_t>(second) << 24);
  }
  BandSurface& s = e->bands->surface;
  DeleteBandLayer(e->heap, s.layer);
  s.layer = layer;
  return IMMD_OK;
}

bool ValidLayer(const ImmdImageRecord* b, const ImmdLayerColors* c) {
  return b && c && b->data && b->width > 0 && b->height > 0 && b->rowBytes >= (b->width + 7) / 8;
}

}  // namespace

void DeleteBandLayer(Heap& heap, CBandLayer* layer) {
  if (!layer) return;
  // turned may share caller's data, so it is freed separately only when the pointers differ;
  // otherwise one block would be freed twice.
  if (layer->turned.data && layer->turned.data != layer->caller.data) heap.Free(layer->turned.data);
  heap.Free(layer->caller.data);
  heap.Delete(layer);
}

ImmdStatus IMMDSetBandLayer(ImmdImageRecord* bitmap, const ImmdLayerColors* colors, uint16_t selector, uint8_t level,
                            ImmdEngine* e) {
  if (!e || !ValidLayer(bitmap, colors)) return IMMD_BAD_ARGUMENT;
  return SetLayer(e, e->heap.New<CBandLayer>(), bitmap, colors, selector ? 2 : 0, level);
}

ImmdStatus IMMDSetBandLayerEx(ImmdImageRecord* bitmap, const ImmdLayerColors* colors, uint16_t type, uint8_t level,
                              ImmdEngine* e, int32_t width, int32_t height) {
  if (!e || !ValidLayer(bitmap, colors)) return IMMD_BAD_ARGUMENT;
  CBandLayerEx* layer = e->heap.New<CBandLayerEx>();
  if (layer) {
    layer->width = width;
    layer->height = height;
  }
  return SetLayer(e, layer, bitmap, colors, static_cast<int16_t>(type), level);
}

void PrepareBandLayer(ImmdEngine* e) {
  CBandLayer* layer = e->bands->surface.layer;
  if (!layer || !e->page) return;
  const ImmdPaintContext& pc = e->page->ctx;
  layer->bandCount = pc.bandCount;
  layer->reverse = pc.reverse;
  layer->matrixClass = pc.matrixClass;
  layer->pageHeight = pc.pageHeight;
  layer->bandHeight = pc.bandHeight;
  if (layer->turned.data && layer->turned.data != layer->caller.data) e->heap.Free(layer->turned.data);
  layer->turned = ImmdImageRecord{};
  // The caller's bitmap is turned into page orientation by the current
  // matrix (a right angle, or a uniform scale of one: the layer is never
  // resampled); it is used as it is when no turn is needed or none can be made.
  layer->turned = layer->caller;
  layer->quarterTurn = false;
  if (!e->page->top) return;
  MatrixBlock m = e->page->top->matrix;
  // At a quarter turn a is 0 and b carries the scale, hence the larger of the two. m is a copy, so
  // the graphics state is unchanged.
  m.scale = std::fabs(m.a) > std::fabs(m.b) ? std::fabs(m.a) : std::fabs(m.b);
  const Orient o = OrientOf(m.a, m.b, m.c, m.d, m.scale);
  layer->quarterTurn = Swaps(o);
  if (o == Orient::kIdentity) return;
  // Only the returned record is freed, as its data now belongs to turned. On null the caller's
  // bitmap stays in use, with quarterTurn still as set above.
  if (ImmdImageRecord* r = transformBitmap1(e->heap, layer->caller, m, 0)) {
    layer->turned = *r;
    e->heap.Free(r);
  }
}

}  // namespace immd
