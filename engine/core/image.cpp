// Images: the image table, image and mask placement.
#include "engine/core/image.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/core/band_commands.h"
#include "engine/core/batching.h"
#include "engine/core/image_compress.h"
#include "engine/core/image_scale.h"
#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/scan.h"
#include "engine/core/transform.h"

namespace immd {

namespace {

// Values of pc->imageMode. Piece sends kImageScaled to ScaledPiece and the other two to
// DirectPiece, which tells a mask from a plain 1:1 image only for one-bit data.
constexpr int16_t kImageOneToOne = 0;
constexpr int16_t kImageScaled = 1;
constexpr int16_t kImageMask = 2;

// IMMDPutImage refuses these formats while the paint context's alphaMode is zero.
bool AlphaFormat(uint8_t f) { return f == 254 || f == 104 || f == 108 || f == 124; }

// ROPs whose result does not depend on the source.
bool SourceFree(uint32_t rop) { return ((rop & 0xCC) >> 2) == (rop & 0x33); }

// The result is kept in pc->imageCode and handed to the image commands. Formats 1, 4 and 104 fall
// to the default 0x00.
uint8_t CodeOf(uint8_t format) {
  switch (format) {
    case 8: return 0x80;
    case 108: return 0x90;
    case 24: return 0x40;
    case 124: return 0xB0;
    case 255: return 0x20;
    case 254: return 0xD0;
    default: return 0x00;
  }
}

// Turns a source column into a byte offset in DirectPiece. One-bit data never asks, because that
// path works with a byte and a bit phase instead.
int32_t BytesPerPixel(uint8_t format) {
  switch (format) {
    case 24:
    case 124: return 4;
    case 254: return 2;
    default: return 1;
  }
}

// The band's record with its list (made when missing), or nullptr when the
// band lies outside the page.
CBandRecord* ListOf(int32_t band, ImmdPaintContext* pc, ImmdStatus* st) {
  *st = IMMD_OK;
  // Here st stays IMMD_OK, so a caller that returns st on nullptr skips the piece without failing
  // the paint. Only a failed CreateList turns nullptr into an error.
  if (band < 0 || band >= pc->bandCount || band >= pc->bands->recordCount) return nullptr;
  CBandRecord* r = pc->bands->GetRecord(band);
  if (!r->list) {
    *st = r->CreateList(pc->engine->heap, static_cast<uint16_t>(band), pc);
    if (*st) return nullptr;
  }
  return r;
}

// 1:1 and mask commands: rows y..y+rows-1 (one band), columns x0..x1.
ImmdStatus DirectPiece(int32_t x0, int32_t x1, int32_t y, int32_t rows, ImmdPaintContext* pc) {
  // pc->image is already in device orientation, so the source column and row are plain distances
  // from the image origin.
  const ImmdImageRecord& img = pc->image;
  const int32_t H = pc->bandHeight;
  ImmdStatus st;
  // One band is looked up for the whole piece, so y..y+rows-1 must not cross a band edge;
  // imageRect cuts its rectangles to keep this true.
  CBandRecord* r = ListOf(y / H, pc, &st);
  if (!r) return st;
  int64_t s0 = static_cast<int64_t>(x0) - pc->imageOriginX;
  // The polygon's edge pixels can fall just outside the image, so the start is held inside the row
  // and the source pointer stays within the buffer.
  s0 = std::clamp<int64_t>(s0, 0, img.width - 1);
  // The source run may be shorter than the painted one. With x0 = 105, x1 = 110, origin 100 and
  // width 8, s0 is 5 and last is min(10, 7) = 7: three source columns for six device columns.
  const int64_t last = std::min<int64_t>(s0 + (x1 - x0), img.width - 1);
  int64_t srow = static_cast<int64_t>(y) - pc->imageOriginY;
  srow = std::clamp<int64_t>(srow, 0, img.height - 1);
  // The same cut for rows: at srow 8 of a 10-row image, a piece of 4 rows is given 2 source rows.
  const int64_t srcRows = std::min<int64_t>(rows, img.height - srow);
  const auto* data = static_cast<const uint8_t*>(img.data) + static_cast<size_t>(srow) * static_cast<size_t>(img.rowBytes);
  Heap& h = pc->engine->heap;
  // The row is counted from the top of the band and kept in 8 bits, so band heights must not
  // exceed 256.
  const uint8_t row = static_cast<uint8_t>(y % H);
  const uint16_t x = static_cast<uint16_t>(x0), width = static_cast<uint16_t>(x1 - x0 + 1);
  ImageSource src{nullptr, static_cast<uint16_t>(last - s0 + 1), static_cast<uint8_t>(srcRows),
                  static_cast<uint16_t>(img.rowBytes)};
  if (img.format == 1) {
    // Column 13 starts in byte 1 with phase 5; the phase travels in the command because the
    // pointer can only name whole bytes.
    src.data = data + s0 / 8;
    const uint16_t phase = static_cast<uint16_t>(s0 % 8);
    if (pc->imageMode == kImageMask) return AppendBitmap(h, r, phase, row, x, width, static_cast<uint8_t>(rows), src, pc);
    return AppendOneBitImage(h, r, phase, row, x, width, static_cast<uint8_t>(rows), src, pc);
  }
  src.data = data + static_cast<size_t>(s0) * static_cast<size_t>(BytesPerPixel(img.format));
  // The state goes into the band ahead of the image command that is drawn under it.
  if ((st = AppendImageState(h, r, pc))) return st;
  return BuildImage(h, r->list, row, x, width, static_cast<uint8_t>(rows), src, pc->imageCode);
}

ImmdStatus ScaledPiece(int32_t x0, int32_t x1, int32_t y, int32_t rows, ImmdPaintContext* pc) {
  const ImmdImageRecord& img = pc->image;
  const int32_t H = pc->bandHeight;
  const int32_t ox = pc->imageOriginX, oy = pc->imageOriginY;
  // Columns and rows before the origin have no source, so the start moves up to the origin. This
  // keeps dx and dy from going negative in the divisions below.
  const int32_t xs = std::max(x0, ox), ys = std::max(y, oy);
  if (x1 < xs) return IMMD_OK;
  ImmdStatus st;
  CBandRecord* r = ListOf(y / H, pc, &st);
  if (!r) return st;
  // IMMDPutImage clamps the scales to 0 at the low end, so at least 1 is forced here to keep the
  // divisions defined.
  const int64_t sx16 = std::max<int32_t>(pc->imageTransform[0], 1), sy16 = std::max<int32_t>(pc->imageTransform[3], 1);
  const int64_t dx = static_cast<int64_t>(xs) - ox, dy = static_cast<int64_t>(ys) - oy;
  // The source pixel under the start, from a 16.16 scale. At scale 2.5 (163840) and dx = 7, i =
  // 458752 / 163840 = 2.
  const int64_t i = std::min<int64_t>((dx << 16) / sx16, img.width - 1);
  const int64_t j = std::min<int64_t>((dy << 16) / sy16, img.height - 1);
  // How far the start lies inside source pixel i. Continuing with scale 2.5 and dx = 7, pixel 2
  // begins at device column 5, so px = 2. A piece that starts in mid-pixel thus lines up with its
  // neighbours.
  const int32_t px = static_cast<int32_t>(dx - ((sx16 * i) >> 16));
  const int32_t py = static_cast<int32_t>(dy - ((sy16 * j) >> 16));
  ScaledPlacement place{ox, oy, xs, ys, static_cast<int32_t>(i), static_cast<int32_t>(j), x1 - xs + 1, rows};
  const ScaledSource src{static_cast<const uint8_t*>(img.data), img.width, img.height, img.rowBytes, img.format};
  Heap& h = pc->engine->heap;
  const uint8_t row = static_cast<uint8_t>(y % H);
  if (img.format == 1)
    return AppendOneBitScaledImage(h, r, px, py, 0, src, row, static_cast<uint16_t>(xs), place,
                                   static_cast<int32_t>(sx16), static_cast<int32_t>(sy16), pc);
  if ((st = AppendScaledImageState(h, r, px, py, pc))) return st;
  return BuildScaledImage(h, r->list, row, static_cast<uint16_t>(xs), place, static_cast<int32_t>(sx16),
                          static_cast<int32_t>(sy16), src, pc->imageCode);
}

// The common gate of both callbacks. Refusing a negative y keeps y / H and y % H meaningful in the
// two piece functions, and a context without image data paints nothing and still succeeds.
ImmdStatus Piece(int32_t x0, int32_t x1, int32_t y, int32_t rows, ImmdPaintContext* pc) {
  if (x1 < x0 || rows <= 0 || y < 0 || !pc->image.data) return IMMD_OK;
  return pc->imageMode == kImageScaled ? ScaledPiece(x0, x1, y, rows, pc) : DirectPiece(x0, x1, y, rows, pc);
}

const SpanSinks kImageSinks = {imageSpan, imageRect};

// Rows of equal spans go to the rectangle callback as one, so that an image
// area costs one command per band piece where its rows agree.
ImmdStatus PaintRowGroups(const SpanRegion& r, ImmdPaintContext* pc) {
  if (r.Empty()) return IMMD_OK;
  const SpanSinks& k = *pc->sinks;
  int32_t row = r.top;
  while (row <= r.bottom) {
    uint32_t n;
    const PixelSpan* s = r.Row(row, &n);
    int32_t end = row;
    while (end + 1 <= r.bottom) {
      uint32_t m;
      const PixelSpan* t = r.Row(end + 1, &m);
      // The counts are compared first because std::equal reads n spans from t, which must
      // therefore have that many.
      if (m != n || !std::equal(s, s + n, t, [](const PixelSpan& a, const PixelSpan& b) {
            return a.x0 == b.x0 && a.x1 == b.x1;
          }))
        break;
      ++end;
    }
    for (uint32_t i = 0; i < n; ++i) {
      // With equal spans in rows 10 to 12 and others in row 13, each span gives one rectangle of
      // rows 10..12, and row 13 goes to the span callback. A group of rows without spans makes no
      // call.
      const ImmdStatus st = end == row ? k.span(s[i].x0, s[i].x1, row, pc) : k.rect(s[i].x0, s[i].x1, row, end, pc);
      if (st) return st;
    }
    row = end + 1;
  }
  return IMMD_OK;
}

// The combined matrix C = M after I = (sx, 0, 0, sy, x, y).
void Combine(const MatrixBlock& m, float sx, float sy, float x, float y, float c[6]) {
  c[0] = m.a * sx;
  c[1] = m.b * sx;
  c[2] = m.c * sy;
  c[3] = m.d * sy;
  // Where the image's own (0, 0) lands on the page. Corners takes it as the first corner and adds
  // the scaled axes to it.
  const FPoint p = m.point(m, x, y);
  c[4] = p.x;
  c[5] = p.y;
}

// The corners run round the outline, since FillDeviceQuad joins each to the next and the last to
// the first; another order would cross the edges. With c = (2, 0, 0, 2, 10, 20), w = 3 and h = 4
// they are (10,20), (16,20), (16,28), (10,28).
void Corners(const float c[6], float w, float h, FPoint out[4]) {
  out[0] = {c[4], c[5]};
  out[1] = {c[0] * w + c[4], c[1] * w + c[5]};
  out[2] = {c[0] * w + c[2] * h + c[4], c[1] * w + c[3] * h + c[5]};
  out[3] = {c[2] * h + c[4], c[3] * h + c[5]};
}

// The box is min x, max x, min y, max y, the order the clip's fbox is compared in. It needs at
// least one point. A NaN in the first point survives, as comparisons with it are false; the
// callers test for that before using the box.
void BoxOf(const FPoint* p, int n, float box[4]) {
  box[0] = box[1] = p[0].x;
  box[2] = box[3] = p[0].y;
  for (int i = 1; i < n; ++i) {
    box[0] = std::min(box[0], p[i].x);
    box[1] = std::max(box[1], p[i].x);
    box[2] = std::min(box[2], p[i].y);
    box[3] = std::max(box[3], p[i].y);
  }
}

// Boxes that merely touch count as overlapping, so an image on the clip's edge still goes on to
// the exact clipping.
bool ImageBoxesDisjoint(const float a[4], const float b[4]) { return a[0] > b[1] || b[0] > a[1] || a[2] > b[3] || b[2] > a[3]; }

// The device pixel that source pixel (0, 0) starts at.
void Origin(const ImmdPaintContext& pc, const float box[4], int32_t* x, int32_t* y) {
  const int32_t code = pc.orientation;
  // Orientations 1 and 2 start one column further right, and 2 and 3 one row further down: a box
  // at (100, 50) gives origin (101, 51) under orientation 2. IMMDPutImageCache makes the same
  // choice, so both must change together.
  const float fx = box[0] + ((code != 0 && code != 3) ? 1.0f : 0.0f);
  const float fy = box[2] + ((code != 0 && code != 1) ? 1.0f : 0.0f);
  *x = static_cast<int32_t>(std::clamp(fx, -2147483520.0f, 2147483520.0f));
  *y = static_cast<int32_t>(std::clamp(fy, -2147483520.0f, 2147483520.0f));
}

// Format 24 ignores each pixel's fourth byte. The other branch reads one byte per pixel, which
// suits 255, the only other format the caller passes. Bytes past the width are not looked at.
bool AllWhite(const ImmdImageRecord& img) {
  for (int32_t y = 0; y < img.height; ++y) {
    const auto* row = static_cast<const uint8_t*>(img.data) + static_cast<size_t>(y) * static_cast<size_t>(img.rowBytes);
    if (img.format == 24) {
      for (int32_t x = 0; x < img.width; ++x)
        if (row[4 * x] != 0xFF || row[4 * x + 1] != 0xFF || row[4 * x + 2] != 0xFF) return false;
    } else {
      for (int32_t x = 0; x < img.width; ++x)
        if (row[x] != 0xFF) return false;
    }
  }
  return true;
}

// On success the returned record has taken over the source buffer, and the caller must drop its
// own pointer. On nullptr the caller still holds the buffer and frees it.
ImmdImageRecord* Convert(Heap& heap, const ImmdImageRecord& img, const MatrixBlock& m) {
  switch (img.format) {
    case 1: {
      // The transpose and (0, -1, -1, 0) round the one-bit result's height up
      // to whole bytes of source columns; the image covers only its own rows.
      ImmdImageRecord* r = transformBitmap1(heap, img, m, 1);
      // The matrix is first tried as a plain right-angle turn; only when that fails is its scale
      // factor considered, and then the expected row count is scaled too.
      Orient o = OrientOf(m.a, m.b, m.c, m.d);
      int32_t rows = img.width;
      if (o == Orient::kNone) {
        o = OrientOf(m.a, m.b, m.c, m.d, m.scale);
        // A scale that gives no row count (negative, huge or not a number)
        // leaves the result's height as it is.
        const float scaled = std::ceil(static_cast<float>(img.width) * m.scale);
        rows = scaled > 0 && scaled < 2147483520.0f ? static_cast<int32_t>(scaled) : 0;
      }
      // The height is only ever lowered. A transposed image 10 columns wide comes back with 16
      // rows and is cut to 10; at scale 1.5 the limit is 15.
      if (r && (o == Orient::kTranspose || o == Orient::kAnti) && rows > 0 && rows < r->height) r->height = rows;
      return r;
    }
    case 4:
    case 104: return transformBitmap4(heap, img, m);
    case 8:
    case 108:
    case 255: return transformBitmap8(heap, img, m, 1, img.format);
    case 24:
    case 124: return transformBitmap32(heap, img, m, 1);
    case 254: return transformBitmap16(heap, img, m, 1, 254);
    default: return nullptr;
  }
}

// The white-image rule: a white rectangle in place of the image.
ImmdStatus FillWhite(ImmdEngine* e, int32_t x, int32_t y, int32_t w, int32_t h) {
  // The fill borrows the current graphics state, so ROP, tile and pattern are saved first. There
  // is no early return below, so they are put back even when the path or the fill fails.
  ImmdGState& g = *Top(e);
  ImmdPaintContext& pc = e->page->ctx;
  const uint32_t rop = g.rop;
  const ImmdImageRecord tile = g.tile;
  const uint16_t pattern = pc.patternId;
  // ROP 0xFF sets the destination to white whatever the source or pattern.
  g.rop = 0xFF;
  g.tile = ImmdImageRecord{};
  pc.patternId = 0;
  ImmdStatus st = IMMDRectPath(x, y, w, h, e);
  if (st == IMMD_OK) st = IMMDFill(0, e);
  g.rop = rop;
  g.tile = tile;
  pc.patternId = pattern;
  return st;
}

}  // namespace

// A width of 13 needs 2 bytes in format 1 and 7 in format 4. The 64-bit arithmetic keeps 4 * width
// from overflowing for any 32-bit width.
int64_t PackedRowBytes(uint8_t format, int64_t width) {
  switch (format) {
    case 1: return (width + 7) / 8;
    case 4:
    case 104: return (width + 1) / 2;
    case 8:
    case 108:
    case 255: return width;
    case 24:
    case 124: return 4 * width;
    case 254: return 2 * width;
    default: return -1;
  }
}

ImmdStatus imageSpan(int32_t x0, int32_t x1, int32_t row, ImmdPaintContext* pc) {
  return Piece(x0, x1, row, 1, pc);
}

ImmdStatus imageRect(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  const int32_t H = pc->bandHeight;
  if (H <= 0 || y1 < y0) return IMMD_OK;
  int32_t y = y0;
  while (y <= y1) {
    // Cuts at band edges. With H = 64, rows 60..130 become 60..63, 64..127 and 128..130.
    const int32_t rows = std::min(y1 - y + 1, H - y % H);
    if (ImmdStatus st = Piece(x0, x1, y, rows, pc)) return st;
    y += rows;
  }
  return IMMD_OK;
}

// Only the paint context is filled in; the mask's buffer is neither copied nor taken over. Callers
// clear pc.image once the paint is done.
void SetupMask(ImmdEngine* e, const ImmdImageRecord& mask, int32_t originX, int32_t originY) {
  const ImmdGState& g = *Top(e);
  ImmdPaintContext& pc = e->page->ctx;
  pc.image = mask;
  pc.imageOriginX = originX;
  pc.imageOriginY = originY;
  // The band record sends imageColor0 as the colour of the 1 bits.
  pc.imageColor0 = g.color1;
  pc.imageColor1 = g.color2;
  pc.imageMode = kImageMask;
  pc.imageCode = 0;
  setPaintColor(g, &pc);
  setPaintRop(0xCC, &pc, 1);
  pc.sinks = &kImageSinks;
  pc.createLists = 1;
}

ImmdStatus FillDeviceQuad(ImmdEngine* e, const FPoint* corners, int n) {
  return FillDeviceQuad(e, corners, n, e->page->ctx.sinks == &kImageSinks);
}

ImmdStatus FillDeviceQuad(ImmdEngine* e, const FPoint* corners, int n, bool rowGroups) {
  ImmdPaintContext& pc = e->page->ctx;
  const ClipRecord& clip = Top(e)->clip;
  ImmdStatus st = IMMD_OK;
  try {
    ScanConverter sc(pc.orientation);
    // The modulo closes the polygon by joining the last corner to the first.
    for (int i = 0; i < n; ++i) addSegmentEdge(sc, corners[i], corners[(i + 1) % n]);
    if (!sc.Empty() && !ClipEmpty(clip)) {
      int32_t first, last;
      sc.RowRange(&first, &last);
      // The rows are cut to the clip before rasterizing, so a huge polygon costs no more rows than
      // the clip has.
      first = std::max(first, clip.region->top);
      last = std::min(last, clip.region->bottom);
      if (first <= last) {
        SpanRegion shape, painted;
        sc.Rasterize(0, first, last, &shape);
        IntersectRegions(shape, *clip.region, pc.pageWidth, &painted);
        st = rowGroups ? PaintRowGroups(painted, &pc) : PaintRegion(painted, &pc);
      }
    }
  } catch (const std::bad_alloc&) {
    // The scan converter and its regions report lack of memory by throwing; it becomes a status
    // here so that no exception leaves the engine.
    st = IMMD_NO_MEMORY;
  }
  // Runs after a failed paint as well, to flush collected runs. The paint's own error takes
  // precedence over the one from the flush.
  const ImmdStatus fin = finishPaint(&pc);
  return st ? st : fin;
}

// ------------------------------------------------------------------ the calls

ImmdStatus IMMDSetImageTable(uint16_t type, const uint32_t* table, int32_t, ImmdEngine* e) {
  if (!e || !e->page || !table) return IMMD_BAD_ARGUMENT;
  // Type 2 is just a pair of colours for one-bit images; it is kept in the graphics state and
  // takes no table entry.
  if (type == 2) {
    ImmdGState& g = *Top(e);
    g.imageColor0Bits = table[0];
    g.imageColor1Bits = table[1];
    return IMMD_OK;
  }
  if (type != 16 && type != 256) return IMMD_BAD_ARGUMENT;
  uint16_t id = FindImageTable(*e->imageTable, table, type);
  // 0xFFFF means no equal table is stored yet; otherwise the existing entry is reused.
  if (id == 0xFFFF) {
    id = AddImageTableEntry(e->heap, *e->imageTable, table, type);
    // The new id and the error codes share one return value, so these two statuses have to be
    // picked out before it is used as an id.
    if (id == IMMD_NO_MEMORY || id == IMMD_BAD_ARGUMENT) return id;
  }
  e->page->ctx.paletteId = id;
  return IMMD_OK;
}

// An image is checked, reduced if it is painted smaller, turned to device orientation, described
// in the paint context and then painted by filling its device quad. When a check on the arguments
// fails, the buffer stays with the caller; after them every path frees it or hands it on.
ImmdStatus IMMDPutImage(ImmdImageRecord* img, int32_t x, int32_t y, int32_t w, int32_t h, ImmdEngine* e) {
  if (!e || !e->page || !img || !img->data) return IMMD_BAD_ARGUMENT;
  ImmdPaintContext& pc = e->page->ctx;
  ImmdGState& g = *Top(e);
  Heap& heap = e->heap;
  // Checked before the buffer is taken over: sizes, format, and a row length
  // that holds one packed row of the format.
  if (img->width <= 0 || img->height <= 0 || img->rowBytes <= 0) return IMMD_BAD_ARGUMENT;
  const int64_t packed = PackedRowBytes(img->format, img->width);
  if (packed < 0 || img->rowBytes < packed) return IMMD_BAD_ARGUMENT;
  if (img->format == 255 && pc.space == 0) return IMMD_BAD_ARGUMENT;
  if (AlphaFormat(img->format) && pc.alphaMode == 0) return IMMD_BAD_ARGUMENT;
  // From here on the engine owns the buffer.
  auto drop = [&](ImmdStatus st) {
    heap.Free(img->data);
    img->data = nullptr;
    return st;
  };
  if (ClipEmpty(g.clip) || w <= 0 || h <= 0) return drop(IMMD_OK);
  if ((g.rop & 0xFF) == 0xCC && (img->format == 24 || img->format == 255) && AllWhite(*img)) {
    // The rectangle needs no pixels, so the buffer goes first. With an empty touched range the
    // white image then leaves no command at all.
    drop(IMMD_OK);
    if (pc.touchedFirst > pc.touchedLast) return IMMD_OK;
    return FillWhite(e, x, y, w, h);
  }
  const int64_t W = img->width, H = img->height;
  // Reduced only when the target has fewer pixels in all: 1000x1000 painted at 500x1500 is reduced
  // (750000 < 1000000), at 500x3000 it is not.
  if ((w < W || h < H) && static_cast<int64_t>(w) * h < W * H) {
    if (ImmdStatus st = reduceImage(heap, img, w, h)) return drop(st);
  }
  // Computed after the reduction, from the size the record has now.
  const float sx = static_cast<float>(w) / static_cast<float>(img->width);
  const float sy = static_cast<float>(h) / static_cast<float>(img->height);
  float c[6];
  Combine(g.matrix, sx, sy, static_cast<float>(x), static_cast<float>(y), c);
  FPoint corners[4];
  Corners(c, static_cast<float>(img->width), static_cast<float>(img->height), corners);
  float box[4];
  BoxOf(corners, 4, box);
  // A value that differs from itself is NaN; such a box has no place on the page and counts as
  // nothing to paint.
  if (!(box[0] == box[0] && box[2] == box[2]) || ImageBoxesDisjoint(box, g.clip.fbox)) return drop(IMMD_OK);
  ImmdImageRecord* conv = Convert(heap, *img, g.matrix);
  if (!conv) return drop(IMMD_NO_MEMORY);
  img->data = nullptr;  // taken over by the conversion
  int32_t ox, oy;
  Origin(pc, box, &ox, &oy);
  // The converted image fills the device box, left to right and top down.
  const float a = (box[1] - box[0]) / static_cast<float>(conv->width);
  const float d = (box[3] - box[2]) / static_cast<float>(conv->height);
  // Scales are 16.16 fixed point, so 2.5 becomes 163840. The upper bound is the largest float
  // below 2^31, which keeps the cast in range.
  pc.imageTransform[0] = static_cast<int32_t>(std::clamp(a * 65536.0f, 0.0f, 2147483520.0f));
  pc.imageTransform[1] = 0;
  pc.imageTransform[2] = 0;
  pc.imageTransform[3] = static_cast<int32_t>(std::clamp(d * 65536.0f, 0.0f, 2147483520.0f));
  // The position is in 1/16 pixel: 10.25 becomes 164.
  pc.imageTransform[4] = static_cast<int32_t>(std::clamp(box[0] * 16.0f, -2147483520.0f, 2147483520.0f));
  pc.imageTransform[5] = static_cast<int32_t>(std::clamp(box[2] * 16.0f, -2147483520.0f, 2147483520.0f));
  // Rows longer than the Image command's 16-bit row length go through the
  // scaled form, which carries a 32-bit one.
  const bool oneToOne = a == 1.0f && d == 1.0f && conv->rowBytes <= 0xFFFF;
  pc.imageMode = oneToOne ? kImageOneToOne : kImageScaled;
  pc.image = *conv;
  pc.imageFormat = conv->format;
  pc.imageData = static_cast<const uint8_t*>(conv->data);
  pc.imageCode = CodeOf(conv->format);
  pc.imageOriginX = ox;
  pc.imageOriginY = oy;
  // The band record sends imageColor0 as the colour of the 1 bits.
  pc.imageColor0 = g.imageColor1Bits;
  pc.imageColor1 = g.imageColor0Bits;
  pc.imageBackground = g.background;
  setPaintColor(g, &pc);
  setPaintRop(g.rop, &pc, 1);
  // Frees only the record; its pixels live on through pc.image.
  heap.Free(conv);
  // ROP 0xAA leaves the destination as it is, so there is nothing to paint.
  if (pc.rop == 0xAA || pc.orientation == -1 || ClipEmpty(g.clip)) {
    heap.Free(pc.image.data);
    pc.image = ImmdImageRecord{};
    return IMMD_OK;
  }
  pc.createLists = 1;
  // For 0xF0 both sides of the test give 0x30, so the pixels are not needed and the quad is filled
  // as a plain shape. For 0xCC they give 0x33 and 0, so the image is kept.
  if (SourceFree(pc.rop)) {
    heap.Free(pc.image.data);
    pc.image = ImmdImageRecord{};
    setPaintForFill(g, &pc, g.rop);
  } else {
    if (pc.image.format == 24 || pc.image.format == 124) {
      pc.compression = (pc.space == 0 && (pc.optionFlags & IMMD_OPT_TRIAL_COMPRESSION) && pc.pageKind != 9)
                           ? chooseImageCompression(&pc)
                           : 2;
    }
    // The band commands point into this buffer, so it must outlast the call and is queued with the
    // page before any command is made. If queuing fails, it is still ours to free.
    if (QueuePageBuffer(heap, *e->imageCache, pc.image.data)) {
      heap.Free(pc.image.data);
      pc.image = ImmdImageRecord{};
      return IMMD_NO_MEMORY;
    }
    pc.sinks = &kImageSinks;
  }
  const ImmdStatus st = FillDeviceQuad(e, corners, 4);
  // Forgets the pointer without freeing, as the page queue holds the buffer now.
  pc.image = ImmdImageRecord{};
  return st;
}

// A mask has no target size: the matrix alone sets it. With own equal to 1 the engine takes the
// buffer once the argument checks have passed; with other values the caller keeps it untouched.
ImmdStatus IMMDPutImageMask(ImmdImageRecord* mask, int32_t x, int32_t y, uint16_t own, ImmdEngine* e) {
  if (!e || !e->page || !mask || !mask->data) return IMMD_BAD_ARGUMENT;
  if (mask->format != 1 || mask->width <= 0 || mask->height <= 0 || mask->rowBytes <= 0 ||
      mask->rowBytes < (static_cast<int64_t>(mask->width) + 7) / 8)
    return IMMD_BAD_ARGUMENT;
  ImmdPaintContext& pc = e->page->ctx;
  ImmdGState& g = *Top(e);
  Heap& heap = e->heap;
  pc.maskOwn = own;
  auto done = [&](ImmdStatus st) {
    if (own == 1 && mask->data) {
      heap.Free(mask->data);
      mask->data = nullptr;
    }
    return st;
  };
  const MatrixBlock& m = g.matrix;
  const FPoint p = m.point(m, static_cast<float>(x), static_cast<float>(y));
  const float W = static_cast<float>(mask->width), H = static_cast<float>(mask->height);
  const FPoint corners[4] = {p,
                             {p.x + W * m.a, p.y + W * m.b},
                             {p.x + W * m.a + H * m.c, p.y + W * m.b + H * m.d},
                             {p.x + H * m.c, p.y + H * m.d}};
  float box[4];
  BoxOf(corners, 4, box);
  if (!(box[0] == box[0] && box[2] == box[2]) || ImageBoxesDisjoint(box, g.clip.fbox) || pc.orientation == -1 ||
      ClipEmpty(g.clip))
    return done(IMMD_OK);
  // The mask is resampled by the scale factor and turned; a caller that
  // keeps its buffer has it copied first.
  ImmdImageRecord src = *mask;
  if (own != 1) {
    // The copy is packed: a 20-pixel row takes 3 bytes even where the caller's rows are longer.
    const int32_t rb = (mask->width + 7) / 8;
    size_t total;
    // Fails when the byte count cannot be represented. Returning directly is enough, because in
    // this branch the caller keeps its buffer.
    if (!SizeOf(rb, mask->height, &total)) return IMMD_NO_MEMORY;
    auto* copy = static_cast<uint8_t*>(heap.Alloc(total));
    if (!copy) return IMMD_NO_MEMORY;
    for (int32_t r = 0; r < mask->height; ++r)
      for (int32_t i = 0; i < rb; ++i)
        copy[static_cast<size_t>(r) * rb + i] =
            static_cast<const uint8_t*>(mask->data)[static_cast<size_t>(r) * static_cast<size_t>(mask->rowBytes) + i];
    src = ImmdImageRecord{copy, mask->width, mask->height, rb, 1};
  }
  ImmdImageRecord* conv = transformBitmap1(heap, src, m, 1);
  if (!conv) {
    // The conversion did not take the buffer, so the private copy is freed here, while done frees
    // a buffer that was handed over.
    if (own != 1) heap.Free(src.data);
    return done(IMMD_NO_MEMORY);
  }
  if (own == 1) mask->data = nullptr;  // taken over
  int32_t ox, oy;
  Origin(pc, box, &ox, &oy);
  const ImmdImageRecord rec = *conv;
  heap.Free(conv);
  // Queued before painting for the same reason as in IMMDPutImage: the Bitmap commands refer to
  // these bits later.
  if (QueuePageBuffer(heap, *e->imageCache, rec.data)) {
    heap.Free(rec.data);
    return IMMD_NO_MEMORY;
  }
  SetupMask(e, rec, ox, oy);
  const ImmdStatus st = FillDeviceQuad(e, corners, 4);
  pc.image = ImmdImageRecord{};
  return st;
}

// Images with masks are not drawn by this engine: both buffers are released
// and the call answers "not supported".
ImmdStatus IMMDPutImageWithMask(ImmdImageRecord* image, ImmdImageRecord* mask, ImmdEngine* e) {
  // Without an engine the buffers go to std::free, which is also what Heap::Free calls.
  Heap* heap = e ? &e->heap : nullptr;
  for (ImmdImageRecord* r : {image, mask}) {
    if (!r || !r->data) continue;
    if (heap) {
      heap->Free(r->data);
    } else {
      std::free(r->data);
    }
    // Clearing the pointer also covers a caller that passes one record for both arguments: the
    // second turn finds no data.
    r->data = nullptr;
  }
  return IMMD_NOT_SUPPORTED;
}

}  // namespace immd
