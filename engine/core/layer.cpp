// Band layers.
#include "engine/core/layer.h"

#include "engine/core/engine.h"
#include "engine/core/immd.h"
#include "engine/core/internal.h"

namespace immd {

namespace {
inline int32_t Sum(uint32_t p) { return static_cast<int32_t>((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)); }
}  // namespace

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
  const int32_t Lw = width > 0 ? width : bandWidth;
  const int32_t Lh = height > 0 ? height : pageHeight;
  int32_t l = Lw == bandWidth ? 0 : (bandWidth - Lw - 1) / 2;
  if (l < 0) l = 0;
  int32_t o = Lh == pageHeight ? 0 : (pageHeight - Lh - 1) / 2;
  if (o < 0) o = 0;
  const int32_t n = reverse ? bandCount - band - 1 : band;
  const int32_t bandTop = n * bandHeight;
  int32_t firstRow = 0, endRow = rows;  // band rows [firstRow, endRow)
  if (o == 0) {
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
  return endRow > firstRow ? 1 : 0;
}

int CBandLayer::Composite32(int32_t bandWidth, int32_t rows, int32_t rowWords, uint32_t* bits, int32_t band,
                            BandBox* box) {
  return Composite(
      bandWidth, rows, rowWords, bits, band, box, [&](uint32_t p) { return IsSelected32(p) != 0; },
      [&](uint32_t p, bool bit) -> uint32_t {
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

namespace {

// The eight orientations a one-bit bitmap is turned by: result size swapped
// or not, and the source pixel of result pixel (x, y).
enum class Turn { kNone, kHalf, kLeft, kRight, kAnti, kFlip, kTranspose, kMirror, kUnknown };

Turn TurnOf(const MatrixBlock& m) {
  const float a = m.a, b = m.b, c = m.c, d = m.d;
  if (b == 0 && c == 0) {
    if (a == 1 && d == 1) return Turn::kNone;
    if (a == -1 && d == -1) return Turn::kHalf;
    if (a == 1 && d == -1) return Turn::kFlip;
    if (a == -1 && d == 1) return Turn::kMirror;
    if (a == d && a > 0) return Turn::kNone;  // a uniform scale keeps the bitmap as it is
    if (a == d && a < 0) return Turn::kHalf;
    return Turn::kUnknown;
  }
  if (a == 0 && d == 0) {
    if (b == 1 && c == -1) return Turn::kLeft;
    if (b == -1 && c == 1) return Turn::kRight;
    if (b == -1 && c == -1) return Turn::kAnti;
    if (b == 1 && c == 1) return Turn::kTranspose;
    if (b == -c && b > 0) return Turn::kLeft;
    if (b == -c && b < 0) return Turn::kRight;
  }
  return Turn::kUnknown;
}

// Turns a one-bit bitmap (rows from the top, most significant bit first) into
// page orientation. The source is only read. The transpose and the
// anti-diagonal turn give a height rounded up to a multiple of 8, whose extra
// rows are 0 bits. Returns false when no bitmap is made (no turn needed, an
// orientation that is not a multiple of 90 degrees, or no memory).
bool TurnBits(Heap& heap, const ImmdImageRecord& src, Turn turn, ImmdImageRecord* out) {
  if (turn == Turn::kNone || turn == Turn::kUnknown) return false;
  const int32_t W = src.width, H = src.height;
  const bool swap = turn == Turn::kLeft || turn == Turn::kRight || turn == Turn::kAnti || turn == Turn::kTranspose;
  const int32_t ow = swap ? H : W;
  int32_t oh = swap ? W : H;
  if (turn == Turn::kAnti || turn == Turn::kTranspose) oh = (W + 7) / 8 * 8;
  const int32_t orb = (ow + 7) / 8;
  auto* bits = static_cast<uint8_t*>(heap.Alloc(static_cast<size_t>(orb) * static_cast<size_t>(oh)));
  if (!bits) return false;
  const auto* in = static_cast<const uint8_t*>(src.data);
  auto bit = [&](int32_t x, int32_t y) {
    return (in[static_cast<size_t>(y) * src.rowBytes + (x >> 3)] >> (7 - (x & 7))) & 1;
  };
  const int32_t rowsWithPixels = swap ? W : H;
  for (int32_t y = 0; y < rowsWithPixels; ++y) {
    uint8_t* row = bits + static_cast<size_t>(y) * orb;
    for (int32_t x = 0; x < ow; ++x) {
      int32_t sx = x, sy = y;
      switch (turn) {
        case Turn::kHalf: sx = W - 1 - x; sy = H - 1 - y; break;
        case Turn::kLeft: sx = y; sy = H - 1 - x; break;
        case Turn::kRight: sx = W - 1 - y; sy = x; break;
        case Turn::kAnti: sx = W - 1 - y; sy = H - 1 - x; break;
        case Turn::kFlip: sy = H - 1 - y; break;
        case Turn::kTranspose: sx = y; sy = x; break;
        case Turn::kMirror: sx = W - 1 - x; break;
        default: break;
      }
      if (bit(sx, sy)) row[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
  }
  *out = ImmdImageRecord{bits, ow, oh, orb, 1};
  return true;
}

}  // namespace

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
  // matrix; it is used as it is when no turn is needed (or none can be made).
  ImmdImageRecord turned{};
  if (e->page->top && TurnBits(e->heap, layer->caller, TurnOf(e->page->top->matrix), &turned)) {
    layer->turned = turned;
  } else {
    layer->turned = layer->caller;
  }
}

}  // namespace immd
