/*
 * Draws a grey, indexed or one-bit image placed by a matrix, halftoned into the page's bands.
 * MonoPutImage checks the record, builds the mapping from device pixels back to source pixels, and
 * leaves an ImageJob where the paint sinks can find it. The image's outline is rasterized and cut
 * by the clip, and the resulting spans and rectangles reach ImageBlock. That picks a row
 * converter, fills one or two bit planes for each band and adds them to the band's command list.
 * An indexed image also needs a table set beforehand by MonoSetImageTable, which the draw uses up.
 */
#include "engine/mono/image_paint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/scan.h"
#include "engine/mono/mono_frame.h"
#include "engine/mono/mono_paint.h"
#include "engine/stream/image_kernels.h"
#include "engine/stream/image_placement.h"

namespace zvmono {

using namespace immd;

namespace {

// Device pixels at the image's border can map slightly outside the source; they repeat its edge
// pixel instead of reading past the data.
inline int32_t ClampIndex(int32_t v, int32_t size) { return v < 0 ? 0 : v >= size ? size - 1 : v; }

// The grey of source pixel col of a row.
template <ImageFamily F>
inline uint8_t GreyAt(const ImageSource& s, const uint8_t* row, int32_t col) {
  uint8_t v;
  if constexpr (F == ImageFamily::kBit) {
    // Returns without the grey table, because MonoPutImage has already put fore and back through
    // it. The leftmost pixel is the top bit: column 10 is bit 5 of byte 1.
    return ((row[col >> 3] >> (7 - (col & 7))) & 1) ? s.fore : s.back;
  } else if constexpr (F == ImageFamily::kGrey) {
    v = row[col];
  } else {
    // With four bits a pixel, even columns are in the high half of the byte.
    uint32_t index = F == ImageFamily::kIndex8 ? row[col] : (col & 1) ? (row[col >> 1] & 15) : (row[col >> 1] >> 4);
    // An index past the table reads its last entry.
    if (index >= static_cast<uint32_t>(s.paletteSize)) index = static_cast<uint32_t>(s.paletteSize - 1);
    v = s.palette[index];
  }
  return s.greyTable ? s.greyTable[v] : v;
}

// Converts n device pixels of row y, starting at column x0, into packed ink bits. The template
// arguments fix the pixel format, plane count, precision and walk at compile time, so the pixel
// loop does not test them. low is touched only with two planes, and index is read only by the
// upright and turned walks.
template <ImageFamily F, bool kTwo, bool kCoarse, ImageWalk W>
void ConvertRow(const ImageSource& s, uint8_t* high, uint8_t* low, int32_t n, int32_t x0, int32_t y, int32_t sx,
                int32_t sy, const int32_t* index) {
  // Source positions carry 4 fraction bits when coarse, else 16. The steps in t have 16, hence the
  // shift by 12 below.
  constexpr int kShift = kCoarse ? 4 : 16;
  constexpr int kCell = kTwo ? 3 : 1;
  const auto* base = static_cast<const uint8_t*>(s.image.data);
  const int64_t rb = s.image.rowBytes;
  const int32_t W0 = s.image.width, H0 = s.image.height;
  const int32_t dx = kCoarse ? s.t[0] >> 12 : s.t[0], dy = kCoarse ? s.t[1] >> 12 : s.t[1];
  const uint8_t* fixedRow = base + rb * ClampIndex(sy >> kShift, H0);
  const int32_t fixedCol = ClampIndex(sx >> kShift, W0);
  const int32_t cells = s.matrixWidth / s.cellBytes;
  // The matrix is anchored to the page, not to the image or block: row 70 with a matrix 32 high
  // uses matrix row 6. Neighbouring blocks therefore continue one pattern.
  const uint8_t* th = s.cells + static_cast<size_t>(static_cast<uint32_t>(y) % static_cast<uint32_t>(s.matrixHeight)) *
                                    static_cast<size_t>(s.matrixWidth);
  // Wraps after the last whole cell, so spare bytes at the end of a matrix row are not taken for a
  // cell.
  const uint8_t* thEnd = th + static_cast<size_t>(cells) * kCell;
  const uint8_t* t = th + static_cast<size_t>(static_cast<uint32_t>(x0) % static_cast<uint32_t>(cells)) * kCell;
  // Kept unsigned so that stepping past the range wraps instead of being signed overflow.
  uint32_t px = static_cast<uint32_t>(sx), py = static_cast<uint32_t>(sy);
  // Bits gather in a byte each and are stored whole.
  uint32_t accHigh = 0, accLow = 0;
  for (int32_t i = 0; i < n; ++i) {
    const uint8_t* row;
    int32_t col;
    if constexpr (W == ImageWalk::kUpright) {
      row = fixedRow;
      col = index[i];
    } else if constexpr (W == ImageWalk::kTurned) {
      row = base + index[i];
      col = fixedCol;
    } else {
      row = base + rb * ClampIndex(static_cast<int32_t>(py) >> kShift, H0);
      col = ClampIndex(static_cast<int32_t>(px) >> kShift, W0);
      px += static_cast<uint32_t>(dx);
      py += static_cast<uint32_t>(dy);
    }
    const uint32_t v = GreyAt<F>(s, row, col);
    if constexpr (kTwo) {
      // The level's upper bit goes to high and its lower bit to low, so level 2 sets high alone.
      const uint32_t level = v == 0 ? 3u : v == 255 ? 0u : (t[0] >= v) + (t[1] >= v) + uint32_t{t[2] >= v};
      accHigh = (accHigh << 1) | (level >> 1);
      accLow = (accLow << 1) | (level & 1);
    } else {
      // v = 0 always inks; v = 255 never; otherwise the threshold reaches v.
      accHigh = (accHigh << 1) | static_cast<uint32_t>(v == 0 || (t[0] >= v && v != 255));
    }
    t += kCell;
    if (t == thEnd) t = th;
    if ((i & 7) == 7) {
      high[i >> 3] = static_cast<uint8_t>(accHigh);
      if constexpr (kTwo) low[i >> 3] = static_cast<uint8_t>(accLow);
      accHigh = accLow = 0;
    }
  }
  // Left-over bits are moved to the top of the last byte: with n = 13, five bits remain and are
  // shifted by 3, leaving zeros on the right.
  if (n & 7) {
    const int pad = 8 - (n & 7);
    high[n >> 3] = static_cast<uint8_t>(accHigh << pad);
    if constexpr (kTwo) low[n >> 3] = static_cast<uint8_t>(accLow << pad);
  }
}

// Together with ForFamily, turns values known only at run time into template arguments, so that
// one function pointer stands for the whole combination.
template <ImageFamily F, bool kTwo, bool kCoarse>
RowConverter ForWalk(ImageWalk w) {
  switch (w) {
    case ImageWalk::kUpright: return ConvertRow<F, kTwo, kCoarse, ImageWalk::kUpright>;
    case ImageWalk::kTurned: return ConvertRow<F, kTwo, kCoarse, ImageWalk::kTurned>;
    default: return ConvertRow<F, kTwo, kCoarse, ImageWalk::kGeneral>;
  }
}

template <ImageFamily F>
RowConverter ForFamily(bool two, bool coarse, ImageWalk w) {
  if (two) return coarse ? ForWalk<F, true, true>(w) : ForWalk<F, true, false>(w);
  return coarse ? ForWalk<F, false, true>(w) : ForWalk<F, false, false>(w);
}

// ------------------------------------------------------------- the job

struct ImageJob {
  // The job itself is a local of MonoPutImage, and src borrows the pixels, tables and matrix
  // without owning them.
  ImageSource src;
  bool twoPlanes = false;
  bool transparent = false;  // one-bit, background mode 0
  bool sourceFree = false;   // the raster operation ignores the source
  ImageFamily family = ImageFamily::kGrey;
};

// Valid only while MonoPutImage is painting; its done step clears the pointer.
ImageJob& JobOf(ImmdPaintContext* pc) { return *static_cast<ImageJob*>(MonoStateOf(pc->engine)->imageJob); }

// The device rows y0..y1 of columns x0..x1, band by band, as image-plane
// commands.
ImmdStatus ImageBlock(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc, bool span) {
  ImmdEngine* e = pc->engine;
  MonoState& s = *MonoStateOf(e);
  ImageJob& j = JobOf(pc);
  // Cut to the page before the source start is computed, so that the start belongs to the first
  // pixel really drawn.
  x0 = std::max(x0, 0);
  x1 = std::min(x1, e->pageWidth - 1);
  y0 = std::max(y0, 0);
  y1 = std::min(y1, s.listCount * e->bandHeight - 1);
  if (x0 > x1 || y0 > y1) return IMMD_OK;
  // When the source cannot affect the result, the shape is painted with plain fills and no pixel
  // is read.
  if (j.sourceFree) return span ? fillSpan(e, x0, x1, y0) : fillRect(e, x0, x1, y0, y1);
  Heap& h = e->heap;
  const int32_t n = x1 - x0 + 1, rb = imagePlaneRowBytes(x0, x1);
  const ImageSource& src = j.src;
  // Rows after the first step by a device row.
  const int32_t stepX = src.coarse ? src.t[2] >> 12 : src.t[2], stepY = src.coarse ? src.t[3] >> 12 : src.t[3];
  int32_t sx, sy;
  imageStart(src, x0, y0, &sx, &sy);
  RowConverter convert = nullptr;
  int32_t* index = nullptr;
  if (!j.transparent) {
    // A span is a single row, so an index table would serve only once; it takes the general walk.
    ImageWalk w = span ? ImageWalk::kGeneral : walkOf(src.t);
    // Row offsets must fit the table's entries.
    if (w == ImageWalk::kTurned && int64_t{src.image.rowBytes} * src.image.height > INT32_MAX) w = ImageWalk::kGeneral;
    // If the table cannot be allocated, the general walk reads the same pixels without it, so this
    // is not an error.
    if (w != ImageWalk::kGeneral) {
      index = static_cast<int32_t*>(h.AllocUninitialized(sizeof(int32_t) * static_cast<size_t>(n)));
      if (index) sourceIndexTable(src, w, n, sx, sy, index);
      else w = ImageWalk::kGeneral;
    }
    convert = imageRowConverter(j.family, j.twoPlanes, src.coarse, w);
  }
  const int32_t H = e->bandHeight;
  ImmdStatus st = IMMD_OK;
  // One command per band, with rows counted from the band's top. With bands of 64 rows, rows
  // 50..130 are split into 50..63, 64..127 and 128..130.
  for (int32_t y = y0; y <= y1 && !st;) {
    const int32_t band = y / H, top = band * H;
    const int32_t last = std::min(y1, top + H - 1), rows = last - y + 1;
    CBandRecordV* r = recordOf(e, band);
    if (!r) {
      st = IMMD_NO_MEMORY;
      break;
    }
    if ((st = r->createList())) break;
    const size_t bytes = static_cast<size_t>(rb) * static_cast<size_t>(rows);
    auto* high = static_cast<uint8_t*>(h.Alloc(bytes));
    auto* low = j.twoPlanes && !j.transparent ? static_cast<uint8_t*>(h.Alloc(bytes)) : nullptr;
    if (!high || (j.twoPlanes && !j.transparent && !low)) {
      h.Free(high);
      h.Free(low);
      st = IMMD_NO_MEMORY;
      break;
    }
    for (int32_t i = 0; i < rows; ++i) {
      uint8_t* hi = high + static_cast<size_t>(i) * rb;
      if (j.transparent)
        zvstream::buildMaskRow(hi, n, src.image, sx, sy, src.t[0], src.t[1], src.coarse);
      else
        convert(src, hi, low ? low + static_cast<size_t>(i) * rb : nullptr, n, x0, y + i, sx, sy, index);
      // Moves the start down one device row. One index table serves every row because the
      // coordinate it covers does not move: t[2] is 0 when upright, so sx stays, and t[3] is 0
      // when turned, so sy stays.
      sx = static_cast<int32_t>(static_cast<uint32_t>(sx) + static_cast<uint32_t>(stepX));
      sy = static_cast<int32_t>(static_cast<uint32_t>(sy) + static_cast<uint32_t>(stepY));
    }
    // The band's paint state must be brought up to date before the image command that is drawn
    // with it.
    if (j.transparent) {
      st = r->syncRop(s.paint.ps);
      if (!st) st = r->syncSourceMode(s.paint.ps);
    } else {
      st = r->syncForImage(s.paint.ps);
    }
    if (st) {
      h.Free(high);
      h.Free(low);
      break;
    }
    // The planes are handed to the list with this call; this function frees them only on failures
    // before it.
    st = low ? r->list()->addTwoPlaneImageCommand(x0, x1, y - top, last - top, high, low, rb)
             : r->list()->addImageCommand(x0, x1, y - top, last - top, high, rb);
    y = last + 1;
  }
  // Errors inside the loop break rather than return, so that they also pass this release.
  h.Free(index);
  return st;
}

ImmdStatus ImageRect(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  return ImageBlock(x0, x1, y0, y1, pc, false);
}
ImmdStatus ImageSpan(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) {
  return ImageBlock(x0, x1, y, y, pc, true);
}

const SpanSinks kImageSinks = {ImageSpan, ImageRect};

// Each half of the code covers one pattern value, and within it the upper two bits are the results
// for source 1, the lower two for source 0. The source is ignored when both pairs match, as in 0,
// 5, 10 and 15. So 0xF0 passes, while 0xCC, a plain source copy, does not.
bool SourceFree(uint8_t code) {
  auto plain = [](uint8_t nib) { return nib == 0 || nib == 5 || nib == 10 || nib == 15; };
  return plain(code >> 4) && plain(code & 15);
}

// The least bytes that hold a row: 13 pixels need 2 bytes at one bit, 7 at four bits and 13
// otherwise.
size_t PackedRowBytes(uint8_t format, int32_t width) {
  const size_t w = static_cast<size_t>(width);
  switch (format) {
    case 1: return (w + 7) / 8;
    case 4: return (w + 1) / 2;
    default: return w;
  }
}

}  // namespace

// t[0] and t[1] are the source column and row steps for one device column, t[2] and t[3] those for
// one device row. Signs are not looked at, so mirrored images qualify as well.
ImageWalk walkOf(const int32_t t[6]) {
  if (t[0] != 0 && t[1] == 0 && t[2] == 0 && t[3] != 0) return ImageWalk::kUpright;
  // Only exact quarter turns read a fixed column; a skewed or freely
  // rotated image takes the general walk.
  if (t[0] == 0 && t[3] == 0 && t[1] != 0 && t[2] != 0) return ImageWalk::kTurned;
  return ImageWalk::kGeneral;
}

RowConverter imageRowConverter(ImageFamily f, bool two, bool coarse, ImageWalk w) {
  switch (f) {
    case ImageFamily::kGrey: return ForFamily<ImageFamily::kGrey>(two, coarse, w);
    case ImageFamily::kIndex4: return ForFamily<ImageFamily::kIndex4>(two, coarse, w);
    case ImageFamily::kIndex8: return ForFamily<ImageFamily::kIndex8>(two, coarse, w);
    case ImageFamily::kBit: return ForFamily<ImageFamily::kBit>(two, coarse, w);
  }
  return nullptr;
}

// Maps a device pixel to its source position, with the fraction bits ConvertRow expects. With t[0]
// = 0x8000 (half a source pixel per device pixel), x = 10 and no offset, the fine form gives
// 0x50000 and the coarse form 80; shifted by 16 and by 4, both are column 5.
void imageStart(const ImageSource& s, int32_t x, int32_t y, int32_t* sx, int32_t* sy) {
  const int32_t* t = s.t;
  if (s.coarse) {
    *sx = static_cast<int32_t>(t[4] + ((int64_t{x} * t[0]) >> 12) + ((int64_t{y} * t[2]) >> 12));
    *sy = static_cast<int32_t>(t[5] + ((int64_t{x} * t[1]) >> 12) + ((int64_t{y} * t[3]) >> 12));
    return;
  }
  *sx = static_cast<int32_t>(static_cast<uint32_t>(t[4]) * 4096u +
                             ((static_cast<uint32_t>(y) * static_cast<uint32_t>(t[2]) +
                               static_cast<uint32_t>(x) * static_cast<uint32_t>(t[0])) & ~0xFFFu));
  *sy = static_cast<int32_t>(static_cast<uint32_t>(t[5]) * 4096u +
                             ((static_cast<uint32_t>(x) * static_cast<uint32_t>(t[1]) +
                               static_cast<uint32_t>(y) * static_cast<uint32_t>(t[3])) & ~0xFFFu));
}

// Precomputes what changes along a row: clamped columns when upright, byte offsets of clamped rows
// when turned. Any walk other than upright is treated as turned, so the general walk must not be
// passed.
void sourceIndexTable(const ImageSource& s, ImageWalk w, int32_t n, int32_t sx, int32_t sy, int32_t* out) {
  const int shift = s.coarse ? 4 : 16;
  if (w == ImageWalk::kUpright) {
    const int32_t step = s.coarse ? s.t[0] >> 12 : s.t[0];
    uint32_t p = static_cast<uint32_t>(sx);
    for (int32_t i = 0; i < n; ++i, p += static_cast<uint32_t>(step))
      out[i] = ClampIndex(static_cast<int32_t>(p) >> shift, s.image.width);
  } else {
    const int32_t step = s.coarse ? s.t[1] >> 12 : s.t[1];
    uint32_t p = static_cast<uint32_t>(sy);
    for (int32_t i = 0; i < n; ++i, p += static_cast<uint32_t>(step))
      out[i] = ClampIndex(static_cast<int32_t>(p) >> shift, s.image.height) * s.image.rowBytes;
  }
}

ImmdStatus MonoSetImageTable(uint16_t type, const uint32_t* entries, ImmdEngine* e) {
  if (!e || !e->output || !e->page || !entries) return IMMD_BAD_ARGUMENT;
  // Takes the entry's first byte in memory, whatever the machine's byte order.
  auto first = [&](size_t i) {
    uint8_t b[4];
    std::memcpy(b, &entries[i], 4);
    return b[0];
  };
  // Two entries are the colours of one-bit images and are kept in the graphics state, so unlike
  // the larger tables they are not used up by a draw.
  if (type == 2) {
    ImmdGState& g = *Top(e);
    g.imageColor0Bits = first(0);
    g.imageColor1Bits = first(1);
    return IMMD_OK;
  }
  if (type != 16 && type != 256) return IMMD_BAD_ARGUMENT;
  MonoState& s = *MonoStateOf(e);
  auto* table = static_cast<uint8_t*>(e->heap.AllocUninitialized(type));
  if (!table) return IMMD_NO_MEMORY;
  for (size_t i = 0; i < type; ++i) table[i] = first(i);
  // The old table is released only once the new one is filled, so running out of memory leaves it
  // in place.
  e->heap.Free(s.imageTable);
  s.imageTable = table;
  s.imageTableSize = type;
  return IMMD_OK;
}

ImmdStatus MonoPutImage(ImmdImageRecord* img, int32_t x, int32_t y, int32_t w, int32_t h, ImmdEngine* e) {
  if (!e || !e->output || !e->page || !img || !img->data) return IMMD_BAD_ARGUMENT;
  MonoState& s = *MonoStateOf(e);
  const uint8_t f = img->format;
  // Checked before the pixels are taken: sizes, a known format, a row that
  // holds the width, and a table for indexed images.
  if (img->width <= 0 || img->height <= 0 || img->rowBytes <= 0) return IMMD_BAD_ARGUMENT;
  if (f != 1 && f != 4 && f != 8 && f != 255) return IMMD_BAD_ARGUMENT;
  if (static_cast<size_t>(img->rowBytes) < PackedRowBytes(f, img->width)) return IMMD_BAD_ARGUMENT;
  if ((f == 4 || f == 8) && !s.imageTable) return IMMD_BAD_ARGUMENT;
  ImmdGState& g = *Top(e);
  ImmdPaintContext& pc = e->page->ctx;
  Heap& heap = e->heap;
  // Every exit from here on goes through this step, even when nothing is drawn: it frees the
  // caller's pixels and uses up the table, so the next indexed image needs a new one. The plain
  // returns above leave both untouched.
  auto done = [&](ImmdStatus st) {
    heap.Free(img->data);
    img->data = nullptr;
    if (f == 4 || f == 8) {
      heap.Free(s.imageTable);
      s.imageTable = nullptr;
      s.imageTableSize = 0;
    }
    s.imageJob = nullptr;
    return st;
  };
  // Scales source pixels to the requested size before the current matrix applies: an image 100
  // wide drawn at w = 200 gets a factor of 2.
  const float sxs = static_cast<float>(w) / static_cast<float>(img->width);
  const float sys = static_cast<float>(h) / static_cast<float>(img->height);
  const MatrixBlock& m = g.matrix;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const zvstream::Affine M{m.a * sxs, m.b * sxs, m.c * sys, m.d * sys, m.a * fx + m.c * fy + m.tx,
                           m.b * fx + m.d * fy + m.ty};
  FPoint p[4];
  const float W = static_cast<float>(img->width), Hh = static_cast<float>(img->height);
  p[0] = {M.tx, M.ty};
  p[1] = {M.tx + W * M.a, M.ty + W * M.b};
  p[3] = {M.tx + Hh * M.c, M.ty + Hh * M.d};
  // The corners run round the outline in order, which the edge loop further down depends on.
  p[2] = {p[1].x + p[3].x - p[0].x, p[1].y + p[3].y - p[0].y};
  float box[4] = {p[0].x, p[0].x, p[0].y, p[0].y};
  for (int i = 1; i < 4; ++i) {
    box[0] = std::min(box[0], p[i].x);
    box[1] = std::max(box[1], p[i].x);
    box[2] = std::min(box[2], p[i].y);
    box[3] = std::max(box[3], p[i].y);
  }
  for (float v : box)
    if (!(v == v) || std::fabs(v) > 1e9f) return done(IMMD_OK);
  const float* c = g.clip.fbox;
  if (ClipEmpty(g.clip) || c[0] > box[1] || box[0] > c[1] || c[2] > box[3] || box[2] > c[3]) return done(IMMD_OK);
  ImageJob job;
  // A zero determinant means the image is squashed to a line or point and the mapping cannot be
  // inverted.
  if (M.a * M.d - M.b * M.c == 0.0f || !zvstream::ImageMatrixToFixed(M, job.src.t)) return done(IMMD_OK);
  ImageSource& src = job.src;
  src.image = *img;
  // With 16 fraction bits a signed 32-bit position reaches only 32767 whole pixels, so larger
  // images trade precision for range.
  src.coarse = img->width > 32767 || img->height > 32767;
  src.greyTable = s.greyTable;
  src.cells = s.matrixCells;
  src.matrixWidth = s.matrixWidth;
  src.matrixHeight = s.matrixHeight;
  src.cellBytes = s.planeMode == 1 ? 3 : 1;
  src.palette = s.imageTable;
  src.paletteSize = s.imageTableSize;
  const auto fore = static_cast<uint8_t>(g.imageColor1Bits), back = static_cast<uint8_t>(g.imageColor0Bits);
  src.fore = s.greyTable ? s.greyTable[fore] : fore;
  src.back = s.greyTable ? s.greyTable[back] : back;
  job.twoPlanes = s.planeMode == 1;
  // A one-bit image on a transparent background paints only its set bits, using the tile selected
  // for their grey below.
  job.transparent = f == 1 && g.background == 0;
  job.family = f == 255 ? ImageFamily::kGrey : f == 4 ? ImageFamily::kIndex4 : f == 8 ? ImageFamily::kIndex8
                                                                                        : ImageFamily::kBit;
  MonoPaint& mp = s.paint;
  mp.ps.sourceOpacity = job.transparent ? 0 : 1;
  if (job.transparent)
    if (uint16_t st = selectImageTile(e, fore)) return done(st);
  if (uint16_t st = selectBrush(e, g)) return done(st);
  mp.requestedRop = static_cast<uint8_t>(g.rop);
  mp.ps.rop = reduceRop(mp.requestedRop, mp.tileClass, true);
  job.sourceFree = SourceFree(mp.ps.rop);
  // 0xAA leaves the destination as it is, so there is nothing to draw.
  if (mp.ps.rop == 0xAA || pc.orientation == -1) return done(IMMD_OK);
  s.imageJob = &job;
  pc.sinks = &kImageSinks;
  ImmdStatus st = IMMD_OK;
  const ClipRecord& clip = g.clip;
  // Building the regions can throw; turning that into a status lets done still release the pixels.
  try {
    ScanConverter sc(pc.orientation);
    for (int i = 0; i < 4; ++i) addSegmentEdge(sc, p[i], p[(i + 1) % 4]);
    int32_t first, last;
    sc.RowRange(&first, &last);
    // Limiting the rows to the clip first avoids rasterizing rows that could not show.
    first = std::max(first, clip.region->top);
    last = std::min(last, clip.region->bottom);
    if (!sc.Empty() && first <= last) {
      SpanRegion shape, painted;
      sc.Rasterize(0, first, last, &shape);
      IntersectRegions(shape, *clip.region, pc.pageWidth, &painted);
      st = PaintRegion(painted, &pc);
    }
  } catch (const std::bad_alloc&) {
    st = IMMD_NO_MEMORY;
  }
  // Only the source-free path goes through the fill calls, so only it has to be flushed. An
  // earlier error takes precedence over the flush's own.
  if (job.sourceFree) {
    const uint16_t fl = flushPaint(e);
    if (!st) st = fl;
  }
  return done(st);
}

}  // namespace zvmono
