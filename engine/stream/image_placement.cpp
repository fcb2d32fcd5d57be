#include "engine/stream/image_placement.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/batching.h"
#include "engine/core/image.h"
#include "engine/core/image_compress.h"
#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/scan.h"
#include "engine/stream/bitmap_turns.h"
#include "engine/stream/image_kernels.h"
#include "engine/stream/replicate_kernels.h"
#include "engine/stream/sampled_image_kernels.h"
#include "engine/stream/turned_masks.h"
#include "engine/stream/index_kernels.h"
#include "engine/stream/palette.h"
#include "engine/stream/pattern_tiles.h"
#include "engine/stream/scaled_spans.h"
#include "engine/stream/stream_engine.h"

namespace zvstream {

using namespace immd;

namespace {

bool KnownFormat(uint8_t f) {
  switch (f) {
    case 1: case 4: case 8: case 24: case 104: case 108: case 124: case 254: case 255: return true;
    default: return false;
  }
}
bool AlphaFormat(uint8_t f) { return f == 254 || f == 104 || f == 108 || f == 124; }
// Logical functions whose result does not depend on the source.
bool SourceFree(uint32_t rop) { return ((rop & 0xCC) >> 2) == (rop & 0x33); }

int32_t ToFixed(float v, float unit) {
  const double d = static_cast<double>(v) * unit;
  if (!(d == d)) return 0;
  return static_cast<int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
}

Affine ImageToDevice(const MatrixBlock& m, float sx, float sy, float x, float y) {
  switch (m.cls) {
    case 3: return {sx, 0, 0, sy, x + m.tx, y + m.ty};
    case 2: return {-sx, 0, 0, -sy, m.tx - x, m.ty - y};
    case -3: return {0, sx, -sy, 0, m.tx - y, m.ty + x};
    case -2: return {0, -sx, sy, 0, m.tx + y, m.ty - x};
    default: return {m.a * sx, m.b * sx, m.c * sy, m.d * sy, m.a * x + m.c * y + m.tx, m.b * x + m.d * y + m.ty};
  }
}

void CornersOf(const Affine& M, float W, float H, FPoint p[4], float box[4]) {
  p[0] = {M.tx, M.ty};
  p[1] = {M.tx + W * M.a, M.ty + W * M.b};
  p[3] = {M.tx + H * M.c, M.ty + H * M.d};
  p[2] = {p[1].x + p[3].x - p[0].x, p[1].y + p[3].y - p[0].y};
  box[0] = box[1] = p[0].x;
  box[2] = box[3] = p[0].y;
  for (int i = 1; i < 4; ++i) {
    box[0] = std::min(box[0], p[i].x);
    box[1] = std::max(box[1], p[i].x);
    box[2] = std::min(box[2], p[i].y);
    box[3] = std::max(box[3], p[i].y);
  }
}

bool Invisible(const float box[4], const ClipRecord& clip) {
  const float* c = clip.fbox;
  if (!(box[0] == box[0]) || !(box[1] == box[1]) || !(box[2] == box[2]) || !(box[3] == box[3])) return true;
  return c[0] > box[1] || box[0] > c[1] || c[2] > box[3] || box[2] > c[3] || ClipEmpty(clip);
}

// The band output last among those the box covers.
int32_t LastBandOf(const ImmdPaintContext& pc, const float box[4]) {
  if (pc.bandHeight <= 0) return 0;
  const double bottom = std::clamp(static_cast<double>(box[3]), 0.0, static_cast<double>(pc.pageHeight - 1));
  return std::min(static_cast<int32_t>(bottom) / pc.bandHeight, pc.bandCount - 1);
}

// A unit orientation other than the identity: entries 0 and +-1, one of each
// pair zero.
bool TurnOrMirror(float a, float b, float c, float d) {
  auto unit = [](float v) { return v == 1.0f || v == -1.0f; };
  const bool diag = b == 0 && c == 0 && unit(a) && unit(d);
  const bool anti = a == 0 && d == 0 && unit(b) && unit(c);
  return (diag || anti) && !(a == 1 && d == 1);
}

// Scan-converts the quadrilateral inside the clip through the installed
// pair (kernels, or the core's plain-area painters).
ImmdStatus FillPlaced(ImmdEngine* e, const FPoint corners[4], bool kernels) {
  // The kernel pair takes equal rows at once (the block kernel), single rows
  // one by one (the row kernel).
  return FillDeviceQuad(e, corners, 4, kernels);
}

bool LongPage(const ImmdPaintContext& pc) { return pc.pageWidth > 32767 || pc.pageHeight > 32767; }

// A packed copy (rows of (width + 7) / 8 bytes) of one-bit rows when their
// row length differs; the rows themselves otherwise. *made: the copy.
const uint8_t* PackedBits(Heap& h, const ImmdImageRecord& r, uint8_t** made) {
  *made = nullptr;
  const int32_t rb = (r.width + 7) / 8;
  if (r.rowBytes == rb) return static_cast<const uint8_t*>(r.data);
  auto* p = static_cast<uint8_t*>(h.AllocUninitialized(static_cast<size_t>(rb) * static_cast<size_t>(r.height)));
  if (!p) return nullptr;
  for (int32_t y = 0; y < r.height; ++y)
    std::memcpy(p + static_cast<size_t>(y) * rb, static_cast<const uint8_t*>(r.data) + static_cast<int64_t>(y) * r.rowBytes,
                static_cast<size_t>(rb));
  *made = p;
  return p;
}

// The one-bit source turned by the unit part (a, b, c, d) of the current
// matrix into device orientation: a packed record of the engine heap, or
// none when memory fails.
bool OrientOneBit(Heap& h, const ImmdImageRecord& src, float a, float b, float c, float d, ImmdImageRecord* out) {
  uint8_t* packed;
  const uint8_t* bits = PackedBits(h, src, &packed);
  if (!bits) return false;
  OrientedBitmap* o = orientBitmap1(h, src.width, src.height, bits, BitmapMatrix{a, b, c, d, 1.0f}, false, false);
  h.Free(packed);
  if (!o) return false;
  // The turned copy covers only its own rows (the reflections allocate whole
  // bytes of source columns).
  const bool swaps = a == 0;
  const int32_t w = o->width, hh = swaps ? src.width : o->height;
  *out = ImmdImageRecord{o->bits, w, hh, (w + 7) / 8, 1};
  o->bits = nullptr;
  freeOrientedBitmap(h, o);
  return true;
}

// Upright device matrix of a turned copy covering the box.
Affine UprightOver(const float box[4], const ImmdImageRecord& copy) {
  return {(box[1] - box[0]) / static_cast<float>(copy.width), 0, 0, (box[3] - box[2]) / static_cast<float>(copy.height),
          box[0], box[2]};
}

void SetupImagePaint(ImmdEngine* e, const ImmdImageRecord& img, const int32_t transform[6]) {
  const ImmdGState& g = *Top(e);
  ImmdPaintContext& pc = e->page->ctx;
  pc.image = img;
  std::memcpy(pc.imageTransform, transform, sizeof(pc.imageTransform));
  // The band record sends imageColor0 as the colour of the 1 bits.
  pc.imageColor0 = g.imageColor1Bits;
  pc.imageColor1 = g.imageColor0Bits;
  pc.imageBackground = g.background;
  pc.imageFormat = img.format;
  setPaintColor(g, &pc);
  setPaintRop(g.rop, &pc, 1);
  pc.createLists = 1;
}

void SetupMaskPaint(ImmdEngine* e, const ImmdImageRecord& mask, const int32_t transform[6]) {
  const ImmdGState& g = *Top(e);
  ImmdPaintContext& pc = e->page->ctx;
  pc.image = mask;
  std::memcpy(pc.imageTransform, transform, sizeof(pc.imageTransform));
  pc.imageColor0 = g.color1;
  pc.imageColor1 = g.color2;
  pc.imageFormat = 1;
  setPaintColor(g, &pc);
  setPaintRop(0xCC, &pc, 1);
  pc.createLists = 1;
}

// The white rectangle in place of an all-white source-copy image; the
// logical function and the pattern are put back, the fill's status returned.
ImmdStatus FillWhite(ImmdEngine* e, int32_t x, int32_t y, int32_t w, int32_t h) {
  ImmdGState& g = *Top(e);
  ImmdPaintContext& pc = e->page->ctx;
  const uint32_t rop = g.rop;
  const ImmdImageRecord tile = g.tile;
  const int16_t patternMode = g.patternMode;
  const int32_t colorClass = g.tileColorClass;
  const uint16_t pattern = pc.patternId;
  g.rop = 0xFF;
  if (tile.data) {
    g.tile = ImmdImageRecord{};
    pc.patternId = 0;
  }
  ImmdStatus st = IMMDRectPath(x, y, w, h, e);
  if (st == IMMD_OK) st = IMMDFill(0, e);
  if (rop <= 255) g.rop = rop;
  g.tile = tile;
  g.patternMode = patternMode;
  g.tileColorClass = colorClass;
  pc.patternId = pattern;
  return st;
}

bool AllWhite(const ImmdImageRecord& img) {
  for (int32_t y = 0; y < img.height; ++y) {
    const auto* row = static_cast<const uint8_t*>(img.data) + static_cast<int64_t>(y) * img.rowBytes;
    if (img.format == 24) {
      for (int32_t x = 0; x < img.width; ++x) {
        uint32_t v;
        std::memcpy(&v, row + 4 * static_cast<int64_t>(x), 4);
        if (v != 0x00FFFFFFu) return false;
      }
    } else {
      for (int32_t x = 0; x < img.width; ++x)
        if (row[x] != 0xFF) return false;
    }
  }
  return true;
}

bool Invert(const Affine& M, int32_t cls, Affine* inv) {
  const float det = M.a * M.d - M.b * M.c;
  if (det == 0.0f || !(det == det)) return false;
  *inv = Affine{0, 0, 0, 0, 0, 0};
  if (cls >= 0) {
    inv->a = M.d / det;
    inv->d = M.a / det;
  }
  if (cls <= 0) {
    inv->b = -M.b / det;
    inv->c = -M.c / det;
  }
  if (M.tx != 0.0f || M.ty != 0.0f) {
    inv->tx = -(M.tx * inv->a + M.ty * inv->c);
    inv->ty = -(M.ty * inv->d + M.tx * inv->b);
  }
  return true;
}

void ToFixedForm(const Affine& inv, int32_t out[6], int32_t orientation) {
  // The steps of a device column and a device row: x' = a' x + c' y + tx'.
  out[0] = ToFixed(inv.a, 65536.0f);
  out[1] = ToFixed(inv.b, 65536.0f);
  out[2] = ToFixed(inv.c, 65536.0f);
  out[3] = ToFixed(inv.d, 65536.0f);
  // The offsets name the source position of the centre of device pixel
  // (0, 0): a pixel takes the source pixel under its centre, so mirrored and
  // turned sources keep their first column and row, and whole magnifications
  // do not drift by the truncated steps. The pixel's extent follows the
  // scan converter's inclusion rule for the page's orientation: column i
  // covers [i, i + 1), or (i - 1, i] on pages of orientation 1 and 2 (rows
  // likewise on pages of orientation 2 and 3), so its centre is i + 0.5 or
  // i - 0.5. With the same centre everywhere, pages of those orientations lost
  // the image's first column (row) and repeated its last.
  const double cx = (orientation == 1 || orientation == 2) ? -0.5 : 0.5;
  const double cy = (orientation == 2 || orientation == 3) ? -0.5 : 0.5;
  out[4] = ToFixed(static_cast<float>(inv.tx + cx * inv.a + cy * inv.c), 16.0f);
  out[5] = ToFixed(static_cast<float>(inv.ty + cx * inv.b + cy * inv.d), 16.0f);
}

// The mask painted through the kernels for M (mask-to-device).
ImmdStatus PaintPlacedMask(ImmdEngine* e, const ImmdImageRecord& mask, const Affine& M, const FPoint corners[4]) {
  ImmdPaintContext& pc = e->page->ctx;
  Affine inv;
  if (!Invert(M, ClassifyMatrix(M.a, M.b, M.c, M.d), &inv)) return IMMD_BAD_ARGUMENT;
  int32_t t[6];
  ToFixedForm(inv, t, pc.orientation);
  SetupMaskPaint(e, mask, t);
  const bool upright = t[0] == 0x10000 && t[1] == 0 && t[2] == 0 && t[3] == 0x10000 && pc.pageKind != 2;
  // Quarter and half turns at unit scale: turned band by band.
  const SpanSinks* turned = nullptr;
  if (pc.pageKind != 2) {
    if (t[0] == 0 && t[1] == 0x10000 && t[2] == -0x10000 && t[3] == 0) turned = &kMaskTurnLeftKernels;
    else if (t[0] == -0x10000 && t[1] == 0 && t[2] == 0 && t[3] == -0x10000) turned = &kMaskHalfTurnKernels;
    else if (t[0] == 0 && t[1] == -0x10000 && t[2] == 0x10000 && t[3] == 0) turned = &kMaskTurnRightKernels;
  }
  pc.sinks = upright ? &kCopyMaskKernels
           : turned  ? turned
           : LongPage(pc) ? &kSampleMaskLongKernels : &kSampleMaskKernels;
  const ClipRecord& clip = Top(e)->clip;
  ImmdStatus st;
  if (upright && M.a == 1.0f && M.d == 1.0f && M.tx == std::floor(M.tx) && M.ty == std::floor(M.ty) &&
      std::fabs(M.tx) < 1e9f && std::fabs(M.ty) < 1e9f && clip.region && clip.region->rect && !clip.region->Empty()) {
    // A mask on whole pixels under a rectangular clip covers a rectangle of
    // pixels: handed to the block kernel without scan conversion.
    // Its pixels by the scan converter's inclusion rule: one further across
    // the turned axes of pages of orientation 1 to 3.
    const int64_t left = static_cast<int64_t>(M.tx) + ((pc.orientation == 1 || pc.orientation == 2) ? 1 : 0);
    const int64_t top = static_cast<int64_t>(M.ty) + ((pc.orientation == 2 || pc.orientation == 3) ? 1 : 0);
    const int64_t x0 = std::max<int64_t>(left, clip.region->minX);
    const int64_t x1 = std::min<int64_t>(left + mask.width - 1, clip.region->maxX);
    const int64_t y0 = std::max<int64_t>(top, clip.region->top);
    const int64_t y1 = std::min<int64_t>(top + mask.height - 1, clip.region->bottom);
    st = IMMD_OK;
    if (x0 <= x1 && y0 <= y1) {
      st = y0 == y1 ? pc.sinks->span(static_cast<int32_t>(x0), static_cast<int32_t>(x1), static_cast<int32_t>(y0), &pc)
                    : pc.sinks->rect(static_cast<int32_t>(x0), static_cast<int32_t>(x1), static_cast<int32_t>(y0),
                                     static_cast<int32_t>(y1), &pc);
    }
    const ImmdStatus fin = finishPaint(&pc);
    if (!st) st = fin;
  } else {
    st = FillPlaced(e, corners, true);
  }
  pc.image = ImmdImageRecord{};
  return st;
}


// The integer-scaled form for M when the path chose whole factors that M
// carries exactly on an axis-preserving orientation; false otherwise (the
// image is then drawn on the free-scaling path). The box corner is the first
// device column and row whose centres lie in the box: i + 0.5, or i - 0.5
// across the turned axes of pages of orientation 1 to 3 (the inclusion rule
// the free-scaling path and the scan converter follow).
bool IntegerForm(const PathChoice& choice, const Affine& M, int32_t cls, const float box[4], int32_t orientation,
                 int32_t t[6]) {
  if (choice.path != ImagePath::kInteger) return false;
  const int32_t orient = ReplicateOrientationOf(M.a, M.b, M.c, M.d);
  if (orient < 0) return false;
  const float fx = std::fabs(orient & kReplicateSwap ? M.b : M.a);
  const float fy = std::fabs(orient & kReplicateSwap ? M.c : M.d);
  if (fx != static_cast<float>(choice.scaleX) || fy != static_cast<float>(choice.scaleY)) return false;
  const double cx = (orientation == 1 || orientation == 2) ? -0.5 : 0.5;
  const double cy = (orientation == 2 || orientation == 3) ? -0.5 : 0.5;
  const double left = std::ceil(static_cast<double>(box[0]) - cx), top = std::ceil(static_cast<double>(box[2]) - cy);
  if (!(std::fabs(left) < 2e9 && std::fabs(top) < 2e9)) return false;
  t[0] = choice.scaleX;
  t[1] = choice.scaleY;
  t[2] = cls;
  t[3] = orient;
  t[4] = static_cast<int32_t>(left);
  t[5] = static_cast<int32_t>(top);
  return true;
}

// Grey, word and colour images (and one-bit images on the integer path):
// the pair by path and format, the image method, the fill. A kernel that
// made a band command point into the caller's pixels handed them to a band
// (ho.handed); they are the band's then, otherwise they are freed.
ImmdStatus PaintImageKernels(ImmdEngine* e, ImmdImageRecord* img, const Affine& M, const FPoint corners[4],
                             const float box[4], const PathChoice& choice) {
  ImmdPaintContext& pc = e->page->ctx;
  Heap& heap = e->heap;
  const uint8_t f = img->format;
  KernelHandOver& ho = HandOverOf(e);
  ho.handed = false;
  ho.lastBand = LastBandOf(pc, box);
  int32_t t[6];
  const SpanSinks* sinks = nullptr;
  const bool integer = IntegerForm(choice, M, Top(e)->matrix.cls, box, pc.orientation, t);
  if (!integer && !ImageMatrixToFixed(M, t, pc.orientation)) return IMMD_BAD_ARGUMENT;  // the caller keeps the pixels
  SetupImagePaint(e, *img, t);
  pc.maskOwn = 0;
  const bool longPage = LongPage(pc);
  const bool colour = f == 24 || f == 124;
  const bool indexed = f == 4 || f == 8 || f == 104 || f == 108;
  if (indexed) {
    sinks = integer ? &kReplicateIndexedImageKernels : longPage ? &kIndexedImageLongKernels : &kIndexedImageKernels;
  } else if (integer) {
    sinks = f == 1 ? &kReplicateBitImageKernels : f == 255 ? &kReplicateGreyImageKernels
          : f == 254 ? &kReplicateWordImageKernels : &kReplicateImageKernels;
    if (f == 24)
      pc.compression = pc.space == 1 ? 1 : ((pc.optionFlags & IMMD_OPT_TRIAL_COMPRESSION) && pc.pageKind != 9) ? 4 : 2;
  } else if (f == 255) {
    sinks = longPage ? &kSampleGreyImageLongKernels : &kSampleGreyImageKernels;
  } else if (f == 254) {
    sinks = longPage ? &kSampleWordImageLongKernels : &kSampleWordImageKernels;
  } else if (colour) {
    const bool unit = t[0] == 0x10000 && t[3] == 0x10000 && t[1] == 0 && t[2] == 0;
    sinks = longPage ? &kSampleColourImageLongKernels
          : (unit && pc.space == 0) ? &kCopyColourImageKernels : &kSampleColourImageKernels;
    if (f == 24)
      pc.compression = pc.space == 1 ? 1
                     : ((pc.optionFlags & IMMD_OPT_TRIAL_COMPRESSION) && pc.pageKind != 9) ? chooseImageCompression(&pc)
                     : 2;
  }
  if (f == 124) pc.compression = pc.space == 1 ? 10 : 9;
  if (!sinks) return IMMD_NOT_SUPPORTED;
  pc.sinks = sinks;
  const ImmdStatus st = FillPlaced(e, corners, true);
  pc.image = ImmdImageRecord{};
  if (ho.handed) {
    img->data = nullptr;  // a band holds them (or they were freed when it could not)
    ho.handed = false;
    return st;
  }
  heap.Free(img->data);
  img->data = nullptr;
  return st;
}

// The turned path of magnified colour images (formats 24 and 124 under a
// unit turn of the page, magnified above 1.1): the image is turned upright
// on the host (class 3 shares the caller's pixels) and the printer scales
// it from ScaledImage commands. M is the image-to-device matrix; a matrix
// that cannot be inverted answers 0xFF02 with nothing freed. Otherwise the
// caller's pixels are taken whatever the drawing's status: freed, or handed
// to a band when commands point into them (img->data cleared either way).
ImmdStatus PutTurnedColourImage(ImmdEngine* e, ImmdImageRecord* img, const Affine& M, const FPoint corners[4],
                                const float box[4]) {
  Heap& heap = e->heap;
  ImmdGState& g = *Top(e);
  ImmdPaintContext& pc = e->page->ctx;
  const MatrixBlock& m = g.matrix;
  const float W = static_cast<float>(img->width), H = static_cast<float>(img->height);
  Affine A = M;
  switch (m.cls) {
    case -3: A = {-M.c, 0, 0, M.b, M.tx + M.c * H, M.ty}; break;
    case -2: A = {M.c, 0, 0, -M.b, M.tx, M.ty + M.b * W}; break;
    case 2: A = {-M.a, 0, 0, -M.d, M.tx + M.a * W, M.ty + M.d * H}; break;
    default: break;
  }
  int32_t t[6];
  if (!ImageMatrixToFixed(A, t, pc.orientation)) return IMMD_BAD_ARGUMENT;  // the caller keeps the pixels
  ImmdImageRecord src = *img;
  uint8_t* turned = nullptr;
  if (m.cls != 3) {
    ImmdImageRecord copy;
    if (!orientTile32(heap, *img, BitmapMatrix{m.a, m.b, m.c, m.d, 1.0f}, true, &copy)) {
      heap.Free(img->data);
      img->data = nullptr;
      return IMMD_NO_MEMORY;
    }
    turned = static_cast<uint8_t*>(copy.data);
    src = copy;
  }
  SetupImagePaint(e, src, t);
  pc.compression = img->format == 124 ? 9
                   : ((pc.optionFlags & IMMD_OPT_TRIAL_COMPRESSION) && pc.pageKind != 9) ? chooseImageCompression(&pc)
                                                                                         : 2;
  pc.maskOwn = 0;
  pc.sinks = LongPage(pc) ? &kScaledImageLongKernels : &kScaledImageKernels;
  KernelHandOver& ho = HandOverOf(e);
  ho.handed = false;
  ho.lastBand = LastBandOf(pc, box);
  const ImmdStatus st = FillPlaced(e, corners, true);
  pc.image = ImmdImageRecord{};
  const bool handed = ho.handed;
  ho.handed = false;
  pc.maskOwn = 0;
  if (turned) {
    if (!handed) heap.Free(turned);
    heap.Free(img->data);
  } else if (!handed) {
    heap.Free(img->data);
  }
  img->data = nullptr;
  return st;
}

}  // namespace

void SetEdgeModes(ImmdEngine* e) {
  StreamState* s = StateOf(e);
  if (!s || !e->page) return;
  const ImmdPath* path = e->page->path;
  const int32_t elements = path && path->pool ? path->pool->allocations : 0;
  s->edgeMode[0] = s->edgeMode[1] = elements < 40 ? 1 : 2;
}

bool ImageMatrixToFixed(const Affine& M, int32_t out[6], int32_t orientation) {
  Affine inv;
  if (!Invert(M, 0, &inv)) return false;
  ToFixedForm(inv, out, orientation);
  return true;
}

PathChoice ChooseImagePath(const ImmdPaintContext& pc, int32_t cls, const Affine& M, float sx, float sy) {
  if ((pc.optionFlags & IMMD_OPT_TRIAL_COMPRESSION) && sx == std::trunc(sx) && sy == std::trunc(sy) &&
      !(sx == 1.0f && sy == 1.0f)) {
    float fx = 0, fy = 0;
    bool member = true;
    switch (cls) {
      case 3: fx = M.a; fy = M.d; break;
      case 2: fx = -M.a; fy = -M.d; break;
      case -3: fx = M.b; fy = -M.c; break;
      case -2: fx = -M.b; fy = M.c; break;
      case 1: member = (M.a < 0) != (M.d < 0); fx = std::fabs(M.a); fy = std::fabs(M.d); break;
      case -1: member = (M.b < 0) == (M.c < 0); fx = std::fabs(M.b); fy = std::fabs(M.c); break;
      default: member = false; break;
    }
    const auto ix = static_cast<int32_t>(std::clamp(fx, -2e9f, 2e9f));
    const auto iy = static_cast<int32_t>(std::clamp(fy, -2e9f, 2e9f));
    // Without a member for the class the image is drawn on the free-scaling
    // path instead of being refused.
    if (member && ix >= 1 && iy >= 1) return {ImagePath::kInteger, ix, iy};
  }
  const bool unitClass = cls == 3 || cls == 2 || cls == -2 || cls == -3;
  const bool magnified = (std::fabs(M.a) > 1.1f && std::fabs(M.d) > 1.1f) || (std::fabs(M.b) > 1.1f && std::fabs(M.c) > 1.1f);
  if ((pc.pageKind == 0 || pc.pageKind == 1 || pc.pageKind == 9) && unitClass && magnified && pc.space == 0)
    return {ImagePath::kTurned, 0, 0};
  return {ImagePath::kPlain, 0, 0};
}

ImmdStatus StreamPutImage(ImmdImageRecord* img, int32_t x, int32_t y, int32_t w, int32_t h, ImmdEngine* e) {
  if (!e || !e->page || !img || !img->data) return IMMD_BAD_ARGUMENT;
  ImmdPaintContext& pc = e->page->ctx;
  ImmdGState& g = *Top(e);
  Heap& heap = e->heap;
  // Everything is checked before the pixels are taken: sizes, a known
  // format, a row length that holds a packed row, space and alpha mode.
  if (img->width <= 0 || img->height <= 0 || img->rowBytes <= 0 || !KnownFormat(img->format)) return IMMD_BAD_ARGUMENT;
  if (img->rowBytes < PackedRowBytes(img->format, img->width)) return IMMD_BAD_ARGUMENT;
  if (img->format == 255 && pc.space != 1) return IMMD_BAD_ARGUMENT;
  if (AlphaFormat(img->format) && pc.alphaMode == 0) return IMMD_BAD_ARGUMENT;
  auto drop = [&](ImmdStatus st) {
    heap.Free(img->data);
    img->data = nullptr;
    return st;
  };
  if ((g.rop & 0xFF) == 0xCC && (img->format == 24 || img->format == 255) && AllWhite(*img)) {
    drop(IMMD_OK);
    if (pc.touchedFirst > pc.touchedLast) return IMMD_OK;
    return FillWhite(e, x, y, w, h);
  }
  // From here on the image is placed: the page's palette copy (8-bit bands)
  // belonged to it and goes, whatever the outcome.
  struct PaletteRelease {
    ImmdEngine* e;
    ~PaletteRelease() { FreePaletteCopy(e); }
  } paletteRelease{e};
  SetEdgeModes(e);
  const float sx = static_cast<float>(w) / static_cast<float>(img->width);
  const float sy = static_cast<float>(h) / static_cast<float>(img->height);
  const MatrixBlock& m = g.matrix;
  Affine M = ImageToDevice(m, sx, sy, static_cast<float>(x), static_cast<float>(y));
  FPoint corners[4];
  float box[4];
  CornersOf(M, static_cast<float>(img->width), static_cast<float>(img->height), corners, box);
  if (Invisible(box, g.clip)) return drop(IMMD_OK);
  if (M.a * M.d - M.b * M.c == 0.0f) return IMMD_BAD_ARGUMENT;
  const bool sourceFree = SourceFree(g.rop & 0xFF);
  if (!sourceFree && (img->format == 24 || img->format == 124) && pc.orientation != -1 && (g.rop & 0xFF) != 0xAA &&
      ChooseImagePath(pc, m.cls, M, sx, sy).path == ImagePath::kTurned)
    return PutTurnedColourImage(e, img, M, corners, box);
  // An indexed image needs a table to read: a shared palette chosen on
  // 32-bit bands, the palette copy on 8-bit bands. Without one it is
  // refused and the pixels stay the caller's.
  const bool indexed = img->format == 4 || img->format == 8 || img->format == 104 || img->format == 108;
  if (!sourceFree && indexed && !IndexTableReady(e)) return IMMD_BAD_ARGUMENT;
  if (pc.orientation == -1 || (g.rop & 0xFF) == 0xAA) return drop(IMMD_OK);
  if (sourceFree) {
    setPaintForFill(g, &pc, g.rop);
    return drop(FillPlaced(e, corners, false));
  }
  // One-bit images: under a turn or mirror of the page (the integer-scaled
  // and turned choices included) the source is turned on the host and
  // placed upright; any other matrix samples it where it lies.
  const PathChoice choice = ChooseImagePath(pc, m.cls, M, sx, sy);
  int32_t integerForm[6];
  if (img->format != 1 || IntegerForm(choice, M, m.cls, box, pc.orientation, integerForm))
    return PaintImageKernels(e, img, M, corners, box, choice);
  ImmdImageRecord src = *img;
  uint8_t* turned = nullptr;
  if (TurnOrMirror(m.a, m.b, m.c, m.d)) {
    ImmdImageRecord copy;
    if (OrientOneBit(heap, *img, m.a, m.b, m.c, m.d, &copy)) {
      turned = static_cast<uint8_t*>(copy.data);
      src = copy;
      M = UprightOver(box, copy);
    }
  }
  int32_t t[6];
  if (!ImageMatrixToFixed(M, t, pc.orientation)) {
    heap.Free(turned);
    return IMMD_BAD_ARGUMENT;  // the caller keeps the pixels
  }
  SetupImagePaint(e, src, t);
  pc.maskOwn = 0;
  pc.sinks = LongPage(pc) ? &kSampleBitImageLongKernels : &kSampleBitImageKernels;
  const ImmdStatus st = FillPlaced(e, corners, true);
  pc.image = ImmdImageRecord{};
  heap.Free(turned);
  return drop(st);
}

ImmdStatus PlaceImage(const ImmdImageRecord& mask, int32_t x, int32_t y, ImmdEngine* e) {
  ImmdPaintContext& pc = e->page->ctx;
  const ImmdGState& g = *Top(e);
  const MatrixBlock& m = g.matrix;
  KernelHandOver& ho = HandOverOf(e);
  ho.handed = false;
  const FPoint o = m.point(m, static_cast<float>(x), static_cast<float>(y));
  const Affine M{m.a, m.b, m.c, m.d, o.x, o.y};
  FPoint corners[4];
  float box[4];
  CornersOf(M, static_cast<float>(mask.width), static_cast<float>(mask.height), corners, box);
  ho.lastBand = LastBandOf(pc, box);
  if (Invisible(box, g.clip) || pc.orientation == -1) return IMMD_OK;
  if (M.a * M.d - M.b * M.c == 0.0f) return IMMD_BAD_ARGUMENT;
  // Quarter and half turns at unit scale have kernels of their own.
  const bool turn = ((m.a == 0 && m.d == 0 && m.b == -m.c && (m.b == 1 || m.b == -1)) ||
                     (m.a == -1 && m.d == -1 && m.b == 0 && m.c == 0)) && pc.pageKind != 2;
  if (!TurnOrMirror(m.a, m.b, m.c, m.d) || turn) return PaintPlacedMask(e, mask, M, corners);
  // Mirrored at unit scale: turned on the host once and copied upright. The copy belongs to the band output last before the fill.
  Heap& heap = e->heap;
  ImmdImageRecord copy;
  if (!OrientOneBit(heap, mask, m.a, m.b, m.c, m.d, &copy)) return IMMD_NO_MEMORY;
  if (ImmdStatus st = DeferBufferRelease(e, copy.data, ho.lastBand)) return st;
  const uint16_t callerOwn = pc.maskOwn;
  pc.maskOwn = 2;
  ho.handed = true;
  const Affine U{1, 0, 0, 1, std::floor(box[0] + 0.5f), std::floor(box[2] + 0.5f)};
  FPoint c2[4];
  float b2[4];
  CornersOf(U, static_cast<float>(copy.width), static_cast<float>(copy.height), c2, b2);
  const ImmdStatus st = PaintPlacedMask(e, copy, U, c2);
  pc.maskOwn = callerOwn;
  ho.handed = false;
  return st;
}

ImmdStatus StreamPutImageMask(ImmdImageRecord* mask, int32_t x, int32_t y, uint16_t disposition, ImmdEngine* e) {
  if (!e || !e->page || !mask || !mask->data) return IMMD_BAD_ARGUMENT;
  if (mask->format != 1 || mask->width < 1 || mask->height < 1 || mask->rowBytes < 1 ||
      mask->rowBytes < (static_cast<int64_t>(mask->width) + 7) / 8)
    return IMMD_BAD_ARGUMENT;
  ImmdPaintContext& pc = e->page->ctx;
  pc.maskOwn = disposition;
  SetEdgeModes(e);
  const ImmdStatus st = PlaceImage(*mask, x, y, e);
  KernelHandOver& ho = HandOverOf(e);
  if (st == IMMD_OK && pc.maskOwn == 1) {
    e->heap.Free(mask->data);
    mask->data = nullptr;
    return IMMD_OK;
  }
  if (pc.maskOwn == 2) {
    void* data = mask->data;
    mask->data = nullptr;
    if (ho.handed) return st;
    ho.handed = true;
    const ImmdStatus d = DeferBufferRelease(e, data, ho.lastBand);
    return st ? st : d;
  }
  return st;
}

}  // namespace zvstream
