#include "ui/analyser/placement.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "engine/core/batching.h"
#include "engine/core/image.h"
#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/rop.h"
#include "engine/core/scan.h"
#include "engine/core/span_paint.h"
#include "engine/host/band_renderer.h"
#include "engine/stream/image_kernels.h"
#include "engine/stream/image_placement.h"
#include "engine/stream/image_samplers.h"
#include "engine/stream/kernel_frame.h"
#include "platform/base/endian.h"
#include "ui/analyser/bitmaps.h"
#include "ui/analyser/colour_rows.h"
#include "ui/analyser/engine_build.h"
#include "ui/analyser/page_raster.h"

namespace zv::analyser {

namespace {

AnalyserEngine* PlacingEngine(ImmdPaintContext* pc) {
  return pc && pc->engine ? static_cast<AnalyserEngine*>(pc->engine->output) : nullptr;
}

// The page raster as the painters' surface (device row 0 at its first row)
// and the paint state of its depth. False when there is nothing to paint on.
bool SurfaceOf(AnalyserEngine& ae, immd::BandSurface* s, immd::BandPaintState** ps) {
  const PaintTarget& t = ae.target();
  if (!t.raster || !t.base || t.raster->pixels.data() != t.pixels) return false;
  *s = immd::BandSurface{};
  s->pixels = t.base;
  s->rowWords = t.raster->rowWords;
  s->width = t.width;
  s->rows = t.height;
  s->space = t.raster->depth ? 1 : 0;
  *ps = t.raster->depth ? &t.raster->paint8 : &t.raster->paint32;
  return true;
}

// A block cut to the raster's pixels; false when nothing is left.
bool Cut(const AnalyserEngine& ae, int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, ae.target().width - 1);
  y1 = std::min(y1, ae.target().height - 1);
  return x0 <= x1 && y0 <= y1;
}

// One-bit rows (from bit `phase` of `first`, `stride` bytes apart) painted
// one to one at device (x, y): their 1 bits in the image colour.
void PaintBits(AnalyserEngine& ae, const uint8_t* first, int32_t stride, int32_t phase, int32_t x, int32_t y,
               int32_t columns, int32_t rows) {
  immd::BandSurface s;
  immd::BandPaintState* ps;
  if (columns <= 0 || rows <= 0 || !SurfaceOf(ae, &s, &ps)) return;
  ps->scaleX = ps->scaleY = 0x10000;
  ps->bitPhase = phase;
  const immd::ImagePaintArgs a{y, x, 0, 0, first, rows, columns, rows, columns, stride, 0, 0, 0, 0, 0};
  if (s.space)
    zvband::bitmapRows8(s, *ps, a);
  else
    zvband::bitmap32(s, *ps, a);
}

// ------------------------------------------------------------ placed masks

// The mask copied one to one from its origin (the raster's bitmap origin).
ImmdStatus MaskRun(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  AnalyserEngine* ae = PlacingEngine(pc);
  if (!ae || !ae->target().raster || !ae->mask.data) return IMMD_OK;
  if (!Cut(*ae, x0, x1, y0, y1)) return IMMD_OK;
  const ImmdImage& m = ae->mask;
  const PageRaster& r = *ae->target().raster;
  const int64_t dx = std::max<int64_t>(int64_t{x0} - r.bitmapOriginX, 0);
  const int64_t dy = std::max<int64_t>(int64_t{y0} - r.bitmapOriginY, 0);
  if (dx >= m.width || dy >= m.height) return IMMD_OK;
  const int32_t columns = static_cast<int32_t>(std::min<int64_t>(x1 - x0 + 1, m.width - dx));
  const int32_t rows = static_cast<int32_t>(std::min<int64_t>(y1 - y0 + 1, m.height - dy));
  PaintBits(*ae, m.data + dy * m.rowLength + dx / 8, m.rowLength, static_cast<int32_t>(dx % 8), x0, y0, columns, rows);
  return IMMD_OK;
}
ImmdStatus MaskSpan(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) { return MaskRun(x0, x1, y, y, pc); }
const immd::SpanSinks kMaskSinks = {MaskSpan, MaskRun};

// The quadrilateral covered by the sinks in force, inside the clip.
ImmdStatus Cover(ImmdEngine* e, const immd::FPoint corners[4]) {
  ImmdPaintContext& pc = e->page->ctx;
  const immd::SpanSinks* kept = pc.sinks;
  const ImmdStatus st = immd::FillDeviceQuad(e, corners, 4, true);
  pc.sinks = kept;
  return st;
}

// The bitmap through the scan converter under the identity matrix, at the
// rounded device point: a placed mask.
void PutBitmapByPlacement(AnalyserEngine& ae, immd::FPoint p, const ImmdImage& b) {
  ImmdEngine* e = ae.engine();
  ImmdPaintContext& pc = e->page->ctx;
  const int32_t x = static_cast<int32_t>(std::clamp(p.x + 0.5f, -1e9f, 1e9f));
  const int32_t y = static_cast<int32_t>(std::clamp(p.y + 0.5f, -1e9f, 1e9f));
  PageRaster& r = *ae.target().raster;
  r.bitmapOriginX = x;
  r.bitmapOriginY = y;
  ae.mask = b;
  const immd::SpanSinks* kept = pc.sinks;
  pc.sinks = &kMaskSinks;
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  const float W = static_cast<float>(b.width), H = static_cast<float>(b.height);
  const immd::FPoint corners[4] = {{fx, fy}, {fx + W, fy}, {fx + W, fy + H}, {fx, fy + H}};
  Cover(e, corners);
  pc.sinks = kept;
  ae.mask = ImmdImage{};
}

// ---------------------------------------------------------- image samplers

enum class Form { kColour, kIndexed, kOneBit };

template <Form F>
constexpr size_t RowSize(int32_t width) {
  return F == Form::kColour    ? static_cast<size_t>(width) * 4
         : F == Form::kIndexed ? static_cast<size_t>(width)
                               : (static_cast<size_t>(width) + 7) / 8;
}

// Paints rows already in the painters' form (sampled, or the source's own
// rows) at device (x0, y0).
template <Form F>
void PaintRows(AnalyserEngine& ae, const uint8_t* rowsData, int32_t stride, int32_t x0, int32_t y0, int32_t width,
               int32_t rows, uint8_t* scratch) {
  immd::BandSurface s;
  immd::BandPaintState* ps;
  if (!SurfaceOf(ae, &s, &ps)) return;
  ps->scaleX = ps->scaleY = 0x10000;
  ps->bitPhase = 0;
  const immd::ImagePaintArgs a{y0, x0, 0, 0, rowsData, rows, width, rows, width, stride, 0, 0, 0, 0, 0};
  if constexpr (F == Form::kColour) {
    if (s.space) {
      // A grey raster takes the grey of each colour.
      for (int32_t r = 0; r < rows; ++r)
        for (int32_t k = 0; k < width; ++k) {
          const uint8_t* w = rowsData + (static_cast<size_t>(r) * static_cast<size_t>(stride) + k) * 4;
          scratch[static_cast<size_t>(r) * width + k] = static_cast<uint8_t>((w[2] * 30 + w[1] * 59 + w[0] * 11) / 100);
        }
      const immd::ImagePaintArgs g{y0, x0, 0, 0, scratch, rows, width, rows, width, width, 0, 0, 0, 0, 0};
      zvband::imageGray8(s, *ps, g);
    } else {
      zvband::imageRgb32(s, *ps, a);
    }
  } else if constexpr (F == Form::kIndexed) {
    if (s.space)
      zvband::imageIndexed8(s, *ps, a);
    else
      zvband::imageIndexed32(s, *ps, a);
  } else {
    if (s.space)
      zvband::image1Bit8(s, *ps, a);
    else
      zvband::image1Bit32(s, *ps, a);
  }
}

// The rows of a block sampled through the inverse matrix into one buffer
// and painted with one painter call.
template <Form F>
ImmdStatus SampleBlock(AnalyserEngine* ae, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  PlacedImage& pl = ae->placed;
  const int32_t width = x1 - x0 + 1, rows = y1 - y0 + 1;
  const size_t rowSize = RowSize<F>(width);
  uint8_t* buffer;
  try {
    ae->sampleBuffer.resize(rowSize * static_cast<size_t>(rows));
    buffer = ae->sampleBuffer.data();
  } catch (const std::bad_alloc&) {
    return IMMD_NO_MEMORY;
  }
  if (F == Form::kOneBit) std::memset(buffer, 0, rowSize * static_cast<size_t>(rows));
  const int32_t* t = pl.transform;
  const ImmdImageRecord& src = pl.record;
  // A row that walks the same source pixels as the one before is copied:
  // the same clamped start and the same start along the walk.
  bool haveLast = false;
  int32_t lastCol = -1, lastRow = -1;
  uint32_t lastVary = 0;
  if (F == Form::kColour && !pl.wide && t[0] == 0 && rows > 1) {
    // Device rows that walk down source columns (a turned image): the block
    // is sampled in tiles of 64 columns, all its rows for each, so that the
    // source rows of a tile stay in the cache (and its pages in the
    // translation cache) from one device row to the next. A position of
    // the walk is its start plus k steps, wrapping in 32 bits as the walk
    // does, so every pixel is the one the whole row's walk gives.
    constexpr int32_t kTile = 64;
    for (int32_t k0 = 0; k0 < width; k0 += kTile) {
      const int32_t n = std::min(kTile, width - k0);
      for (int32_t i = 0; i < rows; ++i) {
        uint32_t px, py;
        zvstream::StartShort(t, x0, y0 + i, &px, &py);
        px += static_cast<uint32_t>(k0) * static_cast<uint32_t>(t[0]);
        py += static_cast<uint32_t>(k0) * static_cast<uint32_t>(t[1]);
        zvstream::sampleRow32(buffer + rowSize * static_cast<size_t>(i) + static_cast<size_t>(k0) * 4, n, src,
                              static_cast<int32_t>(px), static_cast<int32_t>(py), t[0], t[1]);
      }
    }
    pl.sampledRows += rows;
    PaintRows<F>(*ae, buffer, width, x0, y0, width, rows, buffer);
    return IMMD_OK;
  }
  for (int32_t i = 0; i < rows; ++i) {
    uint8_t* out = buffer + rowSize * static_cast<size_t>(i);
    uint32_t px, py;
    if (pl.wide)
      zvstream::StartWide(t, x0, y0 + i, &px, &py);
    else
      zvstream::StartShort(t, x0, y0 + i, &px, &py);
    if (t[0] == 0 || t[1] == 0) {
      const int32_t shift = pl.wide ? 4 : 16;
      const auto index = [&](uint32_t v, int32_t n) {
        const int32_t k = static_cast<int32_t>(v) >> shift;
        return k < 0 ? 0 : (k >= n ? n - 1 : k);
      };
      const int32_t col = index(px, src.width), row = index(py, src.height);
      const uint32_t vary = t[1] == 0 ? px : py;
      if (haveLast && col == lastCol && row == lastRow && vary == lastVary) {
        std::memcpy(out, out - rowSize, rowSize);
        ++pl.copiedRows;
        continue;
      }
      haveLast = true;
      lastCol = col;
      lastRow = row;
      lastVary = vary;
    }
    ++pl.sampledRows;
    const int32_t sx = static_cast<int32_t>(px), sy = static_cast<int32_t>(py);
    if constexpr (F == Form::kColour) {
      if (pl.wide)
        zvstream::sampleRow32Wide(out, width, src, sx, sy, t[0], t[1]);
      else
        zvstream::sampleRow32(out, width, src, sx, sy, t[0], t[1]);
    } else if constexpr (F == Form::kIndexed) {
      // One byte a source pixel.
      if (pl.wide)
        zvstream::SampleRow<zvstream::PixByte, zvstream::Pos28_4>(out, width, src, px, py, t[0], t[1]);
      else
        zvstream::SampleRow<zvstream::PixByte, zvstream::Pos16>(out, width, src, px, py, t[0], t[1]);
    } else {
      zvstream::buildMaskRow(out, width, src, sx, sy, t[0], t[1], pl.wide);
    }
  }
  const int32_t stride = F == Form::kOneBit ? static_cast<int32_t>(rowSize) : width;
  PaintRows<F>(*ae, buffer, stride, x0, y0, width, rows, buffer);
  return IMMD_OK;
}

// The page's surface and paint state for copies written straight into its
// rows over x0..x1, y0..y1, with the painter's bookkeeping (its painted box,
// the 1:1 scale); the attribute byte of images through *attr. False when
// there is nothing to paint on.
bool BeginCopies(AnalyserEngine& ae, int32_t x0, int32_t x1, int32_t y0, int32_t y1, immd::BandSurface* s,
                 uint32_t* attr) {
  immd::BandPaintState* ps;
  if (!SurfaceOf(ae, s, &ps)) return false;
  *attr = ps->imageAttributeWord & 0xFF000000u;
  immd::paint::Widen(ps->paintedBox, x0, x1, y0, y1);
  ps->scaleX = ps->scaleY = 0x10000;
  ps->bitPhase = 0;
  return true;
}

// The source pixels of a device row along a source row, from position x
// with step dx (16.16), written as the painter's copies: attr | colour.
void CopyAlongRow(uint32_t* out, int32_t count, const uint8_t* row, int32_t W, uint32_t x, int32_t dx, uint32_t attr) {
  if (zvstream::sampler_detail::WalkInside<zvstream::Pos16>(x, count, dx, W)) {
    if (dx == 0x10000)
      rows::CopyWords(out, row + 4 * static_cast<size_t>(static_cast<int32_t>(x) >> 16), count, attr);
    else
      rows::StepWords(out, row, count, x, static_cast<uint32_t>(dx), attr);
    return;
  }
  // A walk that leaves the row: the samplers' clamped walk, then the
  // painter's attribute byte.
  const ImmdImageRecord one{const_cast<uint8_t*>(row), W, 1, 4 * W, 24};
  zvstream::SampleRow<zvstream::PixWord, zvstream::Pos16>(reinterpret_cast<uint8_t*>(out), count, one, x, 0, dx, 0);
  for (int32_t k = 0; k < count; ++k) out[k] = attr | (out[k] & 0xFFFFFF);
}

// A colour block on a colour raster whose device rows walk along source
// rows (upright images at any scale), sampled straight into the page's rows
// where the painter would copy them: one pass over the pixels instead of a
// sampled row and then the painter. A row that walks the same source pixels
// as the one above is copied from it. False (nothing done) where the
// painter does more than copy.
bool SampleColourInPlace(AnalyserEngine& ae, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  PlacedImage& pl = ae.placed;
  const int32_t* t = pl.transform;
  if (pl.wide || t[1] != 0) return false;
  immd::BandSurface s;
  immd::BandPaintState* ps;
  uint32_t attr;
  if (!SurfaceOf(ae, &s, &ps) || s.space || !zvband::imageRgb32Copies(*ps) || !BeginCopies(ae, x0, x1, y0, y1, &s, &attr))
    return false;
  const ImmdImageRecord& src = pl.record;
  const auto* base = static_cast<const uint8_t*>(src.data);
  const int32_t width = x1 - x0 + 1;
  int32_t lastRow = -1;
  uint32_t lastX = 0;
  for (int32_t y = y0; y <= y1; ++y) {
    uint32_t px, py;
    zvstream::StartShort(t, x0, y, &px, &py);
    const int32_t row = zvstream::sampler_detail::ClampIndex(static_cast<int32_t>(py) >> 16, src.height);
    uint32_t* out = s.pixels + static_cast<size_t>(y) * s.rowWords + x0;
    if (y > y0 && row == lastRow && px == lastX) {
      std::memcpy(out, out - s.rowWords, static_cast<size_t>(width) * 4);
      ++pl.copiedRows;
      continue;
    }
    lastRow = row;
    lastX = px;
    ++pl.sampledRows;
    CopyAlongRow(out, width, base + static_cast<size_t>(row) * static_cast<size_t>(src.rowBytes), src.width, px,
                 t[0], attr);
  }
  return true;
}

// Colour rows copied one to one into the page's rows, as the painter copies
// words (attribute byte | colour): packed rows of width x 3 bytes, or rows
// of words (packed null).
void CopyRows(AnalyserEngine& ae, const uint8_t* first, size_t stride, const uint8_t* packed, bool bgr, int32_t x0,
              int32_t y0, int32_t width, int32_t height) {
  immd::BandSurface s;
  uint32_t attr;
  if (!BeginCopies(ae, x0, x0 + width - 1, y0, y0 + height - 1, &s, &attr)) return;
  for (int32_t r = 0; r < height; ++r) {
    const uint8_t* in = first + static_cast<size_t>(r) * stride;
    uint32_t* out = s.pixels + static_cast<size_t>(y0 + r) * s.rowWords + x0;
    if (packed)
      rows::CopyPacked(out, in, width, bgr, attr);
    else
      rows::CopyWords(out, in, width, attr);
  }
}

// The words of a packed colour source, made once for the draw.
ImmdStatus MakeWords(AnalyserEngine& ae) {
  PlacedImage& pl = ae.placed;
  const size_t w = static_cast<size_t>(pl.record.width), h = static_cast<size_t>(pl.record.height);
  size_t made = 0;
  if (!ConvertPixels(pl.record.width, pl.record.height, pl.packedBgr ? 25 : 26, pl.packed, 3 * w * h, &made, ae.spread,
                     false) ||
      ae.spread.size() < 4 * w * h)
    return IMMD_NO_MEMORY;
  pl.record.data = ae.spread.data();
  pl.packed = nullptr;
  return IMMD_OK;
}

// A block: packed colour rows copied at once where they lie one to one and
// the painter would copy them (any other block first has their words
// made); the source's own rows when the image lies upright at unit scale
// over all of it (the painters read them in place); upright colour rows
// sampled straight into the page where the painter would copy them; else
// sampled in strips of rows that stay in the cache.
template <Form F>
ImmdStatus SampleRun(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  AnalyserEngine* ae = PlacingEngine(pc);
  if (!ae || (!ae->placed.record.data && !ae->placed.packed)) return IMMD_OK;
  if (!Cut(*ae, x0, x1, y0, y1)) return IMMD_OK;
  PlacedImage& pl = ae->placed;
  const int32_t* t = pl.transform;
  const ImmdImageRecord& src = pl.record;
  const int32_t width = x1 - x0 + 1, rows = y1 - y0 + 1;
  const bool grey = ae->target().raster && ae->target().raster->depth;
  // Upright at unit scale with the whole block inside the source: its
  // first pixel (col, row).
  bool oneToOne = false;
  int64_t col = 0, row = 0;
  if (F != Form::kOneBit && !(F == Form::kColour && grey) && !pl.wide && t[0] == 0x10000 && t[1] == 0 && t[2] == 0 &&
      t[3] == 0x10000) {
    uint32_t px, py;
    zvstream::StartShort(t, x0, y0, &px, &py);
    col = static_cast<int32_t>(px) >> 16;
    row = static_cast<int32_t>(py) >> 16;
    oneToOne = col >= 0 && row >= 0 && col + width <= src.width && row + rows <= src.height;
  }
  immd::BandSurface s;
  immd::BandPaintState* ps;
  if (F == Form::kColour && pl.packed && oneToOne && SurfaceOf(*ae, &s, &ps) && zvband::imageRgb32Copies(*ps)) {
    const size_t stride = static_cast<size_t>(src.width) * 3;
    pl.sampledRows += static_cast<uint64_t>(rows);
    CopyRows(*ae, pl.packed + static_cast<size_t>(row) * stride + static_cast<size_t>(col) * 3, stride, pl.packed,
             pl.packedBgr, x0, y0, width, rows);
    return IMMD_OK;
  }
  if (F == Form::kColour && src.data && oneToOne && SurfaceOf(*ae, &s, &ps) && zvband::imageRgb32Copies(*ps)) {
    pl.sampledRows += static_cast<uint64_t>(rows);
    CopyRows(*ae, static_cast<const uint8_t*>(src.data) + (row * src.width + col) * 4,
             static_cast<size_t>(src.width) * 4, nullptr, false, x0, y0, width, rows);
    return IMMD_OK;
  }
  if (F == Form::kColour && !src.data)
    if (ImmdStatus st = MakeWords(*ae)) return st;
  if (oneToOne) {
    const auto* base = static_cast<const uint8_t*>(src.data);
    pl.sampledRows += static_cast<uint64_t>(rows);
    if (F == Form::kColour) {
      PaintRows<F>(*ae, base + (row * src.width + col) * 4, src.width, x0, y0, width, rows, nullptr);
    } else {
      PaintRows<F>(*ae, base + row * src.rowBytes + col, src.rowBytes, x0, y0, width, rows, nullptr);
    }
    return IMMD_OK;
  }
  if (F == Form::kColour && !grey && SampleColourInPlace(*ae, x0, x1, y0, y1)) return IMMD_OK;
  // Strips of at most 256 KiB (one row at least).
  const int32_t strip = static_cast<int32_t>(std::clamp<size_t>((size_t{256} << 10) / RowSize<F>(width), 1, 4096));
  for (int32_t y = y0; y <= y1; y += strip)
    if (ImmdStatus st = SampleBlock<F>(ae, x0, x1, y, std::min(y1, y + strip - 1))) return st;
  return IMMD_OK;
}
template <Form F>
ImmdStatus SampleSpan(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) {
  return SampleRun<F>(x0, x1, y, y, pc);
}
const immd::SpanSinks kColourSinks = {SampleSpan<Form::kColour>, SampleRun<Form::kColour>};
const immd::SpanSinks kIndexedSinks = {SampleSpan<Form::kIndexed>, SampleRun<Form::kIndexed>};
const immd::SpanSinks kOneBitSinks = {SampleSpan<Form::kOneBit>, SampleRun<Form::kOneBit>};

bool Finite(float v) { return std::isfinite(v); }

uint16_t DrawScaledImage(AnalyserEngine& ae, const ImmdImage& img, const immd::FPoint p[4], const PlacementMatrix& C) {
  ImmdEngine* e = ae.engine();
  ImmdPaintContext& pc = e->page->ctx;
  const double det = static_cast<double>(C.d) * C.a - static_cast<double>(C.c) * C.b;
  if (det == 0 || !std::isfinite(det)) return IMMD_BAD_ARGUMENT;
  PlacedImage& pl = ae.placed;
  pl = PlacedImage{};
  // Source positions are those of the device pixels' centres (mirrored and
  // turned images keep their first row and column).
  const zvstream::Affine M{C.a, C.b, C.c, C.d, C.tx, C.ty};
  if (!zvstream::ImageMatrixToFixed(M, pl.transform, pc.orientation)) return IMMD_BAD_ARGUMENT;
  const immd::SpanSinks* sinks;
  ImmdImageRecord rec{const_cast<uint8_t*>(img.data), img.width, img.height, img.rowLength, img.depth};
  switch (img.depth) {
    case 1: sinks = &kOneBitSinks; break;
    case 4: {
      // A byte a pixel: the high four bits at even columns.
      const size_t w = static_cast<size_t>(img.width), h = static_cast<size_t>(img.height);
      try {
        ae.spread.assign(w * h, 0);
      } catch (const std::bad_alloc&) {
        return IMMD_NO_MEMORY;
      }
      for (size_t y = 0; y < h; ++y) {
        const uint8_t* row = img.data + y * static_cast<size_t>(img.rowLength);
        uint8_t* out = ae.spread.data() + y * w;
        for (size_t x = 0; x < w; ++x) out[x] = static_cast<uint8_t>(x % 2 ? row[x / 2] & 0x0F : row[x / 2] >> 4);
      }
      rec = ImmdImageRecord{ae.spread.data(), img.width, img.height, img.width, 8};
      sinks = &kIndexedSinks;
      break;
    }
    case 8: sinks = &kIndexedSinks; break;
    case 24:
      rec.rowBytes = img.width * 4;
      sinks = &kColourSinks;
      if (!img.data) {
        pl.packed = img.packed;
        pl.packedBgr = img.packedBgr;
      }
      break;
    default: return IMMD_BAD_ARGUMENT;
  }
  pl.record = rec;
  pl.wide = img.width >= 32768 || img.height >= 32768;
  const immd::SpanSinks* kept = pc.sinks;
  pc.sinks = sinks;
  const ImmdStatus st = Cover(e, p);
  pc.sinks = kept;
  pl.record.data = nullptr;
  pl.packed = nullptr;
  ae.spread.clear();
  ae.spread.shrink_to_fit();
  ae.sampleBuffer.clear();
  ae.sampleBuffer.shrink_to_fit();
  return st;
}

}  // namespace

void PutBitmapAt(AnalyserEngine& ae, const ImmdImage& b, int32_t x, int32_t y) {
  if (!ae.Ready() || !b.data || b.width <= 0 || b.height <= 0 || b.rowLength < (int64_t{b.width} + 7) / 8) return;
  ImmdEngine* e = ae.engine();
  const immd::ImmdGState& g = *immd::Top(e);
  const immd::ClipRecord& clip = g.clip;
  if (!clip.region || clip.region->Empty()) return;
  const immd::FPoint p = g.matrix.point(g.matrix, static_cast<float>(x), static_cast<float>(y));
  if (!Finite(p.x) || !Finite(p.y)) return;
  const immd::SpanRegion& region = *clip.region;
  if (!region.rect) {
    // Under a clip that is not a plain rectangle: a placed mask.
    immd::BandSurface s;
    immd::BandPaintState* ps;
    if (!SurfaceOf(ae, &s, &ps)) return;
    ps->ropCode = 0xCC;
    ps->rop = immd::ropTable32[0xCC];
    ps->rop8 = immd::ropTable8[0xCC];
    PutBitmapByPlacement(ae, p, b);
    return;
  }
  // One to one into the clip's rectangle (64-bit: the point may lie anywhere).
  const int64_t px = static_cast<int64_t>(std::clamp(p.x, -1e12f, 1e12f));
  const int64_t py = static_cast<int64_t>(std::clamp(p.y, -1e12f, 1e12f));
  const int64_t x0 = std::max<int64_t>(px, region.minX), y0 = std::max<int64_t>(py, region.top);
  const int64_t x1 = std::min<int64_t>(px + b.width - 1, region.maxX);
  const int64_t y1 = std::min<int64_t>(py + b.height - 1, region.bottom);
  if (x0 > x1 || y0 > y1) return;
  int32_t cx0 = static_cast<int32_t>(x0), cx1 = static_cast<int32_t>(x1);
  int32_t cy0 = static_cast<int32_t>(y0), cy1 = static_cast<int32_t>(y1);
  if (!Cut(ae, cx0, cx1, cy0, cy1)) return;
  const int64_t sx = cx0 - px, sy = cy0 - py;
  PaintBits(ae, b.data + sy * b.rowLength + sx / 8, b.rowLength, static_cast<int32_t>(sx % 8), cx0, cy0,
            cx1 - cx0 + 1, cy1 - cy0 + 1);
}

PlacementMatrix DeviceMatrix(const immd::MatrixBlock& m, const PlacementMatrix& A, float* w, float* h) {
  switch (m.cls) {
    case 3: return {A.a, 0, 0, A.d, A.tx + m.tx, A.ty + m.ty};
    case 2: return {-A.a, 0, 0, -A.d, m.tx - A.tx, m.ty - A.ty};
    case -3: return {0, A.a, -A.d, 0, m.tx - A.ty, m.ty + A.tx};
    case -2: return {0, -A.a, A.d, 0, m.tx + A.ty, m.ty - A.tx};
    default:
      *w *= m.scale;
      *h *= m.scale;
      return {m.a * A.a + m.c * A.b,  m.b * A.a + m.d * A.b,  m.a * A.c + m.c * A.d,
              m.b * A.c + m.d * A.d,  m.a * A.tx + m.c * A.ty + m.tx, m.b * A.tx + m.d * A.ty + m.ty};
  }
}

uint16_t PlaceScaledImage(AnalyserEngine& ae, const ImmdImage& img, const PlacementMatrix& A, float w, float h) {
  if (!ae.Ready()) return IMMD_OK;
  ImmdEngine* e = ae.engine();
  const immd::ImmdGState& g = *immd::Top(e);
  const PlacementMatrix C = DeviceMatrix(g.matrix, A, &w, &h);
  immd::FPoint p[4];
  if (C.a != 0 && C.d != 0 && C.b == 0 && C.c == 0) {
    const float X1 = C.tx + (C.a < 0 ? -w : w), Y1 = C.ty + (C.d < 0 ? -h : h);
    p[0] = {C.tx, C.ty};
    p[1] = {X1, C.ty};
    p[2] = {X1, Y1};
    p[3] = {C.tx, Y1};
  } else if (C.a == 0 && C.d == 0 && C.b != 0 && C.c != 0) {
    const float X1 = C.tx + (C.c < 0 ? -h : h), Y1 = C.ty + (C.b < 0 ? -w : w);
    p[0] = {C.tx, C.ty};
    p[1] = {C.tx, Y1};
    p[2] = {X1, Y1};
    p[3] = {X1, C.ty};
  } else {
    const float W = static_cast<float>(img.width), H = static_cast<float>(img.height);
    p[0] = {C.tx, C.ty};
    p[1] = {W * C.a + C.tx, W * C.b + C.ty};
    p[3] = {H * C.c + C.tx, H * C.d + C.ty};
    p[2] = {p[1].x + p[3].x - p[0].x, p[1].y + p[3].y - p[0].y};
  }
  float box[4] = {p[0].x, p[0].x, p[0].y, p[0].y};
  for (const immd::FPoint& q : p) {
    if (!Finite(q.x) || !Finite(q.y)) return IMMD_OK;
    box[0] = std::min(box[0], q.x);
    box[1] = std::max(box[1], q.x);
    box[2] = std::min(box[2], q.y);
    box[3] = std::max(box[3], q.y);
  }
  const float* c = g.clip.fbox;
  if (!g.clip.region || g.clip.region->Empty() || c[0] > box[1] || box[0] > c[1] || c[2] > box[3] || box[2] > c[3])
    return IMMD_OK;
  return DrawScaledImage(ae, img, p, C);
}

uint16_t PutImageInBox(AnalyserEngine& ae, const ImmdImage& img, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!(img.data || (img.packed && img.depth == 24)) || img.width < 1 || img.height < 1 || img.rowLength < 1)
    return IMMD_BAD_ARGUMENT;
  if (img.depth != 1 && img.depth != 4 && img.depth != 8 && img.depth != 24) return IMMD_BAD_ARGUMENT;
  const int64_t need = img.depth == 1 ? (int64_t{img.width} + 7) / 8 : img.depth == 4 ? (int64_t{img.width} + 1) / 2
                                                                                       : img.width;
  if (img.depth != 24 && img.rowLength < need) return IMMD_BAD_ARGUMENT;
  // 24-bit rows are width words: their byte length fits 32 bits.
  if (img.depth == 24 && img.width > INT32_MAX / 4) return IMMD_BAD_ARGUMENT;
  const PlacementMatrix A{static_cast<float>(w) / static_cast<float>(img.width), 0, 0,
                          static_cast<float>(h) / static_cast<float>(img.height), static_cast<float>(x),
                          static_cast<float>(y)};
  return PlaceScaledImage(ae, img, A, static_cast<float>(w), static_cast<float>(h));
}

}  // namespace zv::analyser
