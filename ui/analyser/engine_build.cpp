#include "ui/analyser/engine_build.h"

#include <algorithm>

#include "engine/core/batching.h"
#include "engine/core/immd.h"
#include "engine/core/paint_hooks.h"
#include "engine/core/scan.h"
#include "engine/core/span_paint.h"
#include "ui/analyser/page_raster.h"

namespace zv::analyser {

namespace {

using namespace immd::paint;

AnalyserEngine* EngineOf(ImmdPaintContext* pc) {
  return pc && pc->engine ? static_cast<AnalyserEngine*>(pc->engine->output) : nullptr;
}

// Runs `walk` with the painter that the raster's paint state selects, on the
// surface of the band-row address. False when there is nothing to paint on.
template <class Walk>
bool Paint(ImmdPaintContext* pc, Walk&& walk) {
  AnalyserEngine* ae = EngineOf(pc);
  if (!ae || !ae->target().raster) return false;
  PageRaster& r = *ae->target().raster;
  // Rows of the run records count from device row 0 (band 0).
  // Pixels made anew since (a failed page start, a page end that reduced
  // them) are not the page's: nothing is painted.
  if (!ae->target().base || r.pixels.data() != ae->target().pixels) return false;
  immd::BandSurface s{};
  s.pixels = ae->target().base;
  s.rowWords = r.rowWords;
  s.width = ae->target().width;
  s.rows = ae->target().height;
  immd::BandPaintState& ps = r.depth ? r.paint8 : r.paint32;
  ++ae->counts.byKind[KindOf(ps)];
  if (r.depth)
    Dispatch<Painter8>(s, ps, [&](auto& painter) { walk(painter, ps); });
  else
    Dispatch<Painter32>(s, ps, [&](auto& painter) { walk(painter, ps); });
  return true;
}

// A span or a block kept inside the pixels (the engine's clip already keeps
// it inside the page window; this guards the raster whatever the offsets).
bool Inside(ImmdPaintContext* pc, int32_t& x0, int32_t& x1, int32_t& y0, int32_t& y1) {
  AnalyserEngine* ae = EngineOf(pc);
  if (!ae) return false;
  const PaintTarget& t = ae->target();
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, t.width - 1);
  y1 = std::min(y1, t.height - 1);
  return x0 <= x1 && y0 <= y1;
}

ImmdStatus SinkSpan(int32_t x0, int32_t x1, int32_t row, ImmdPaintContext* pc) {
  return paintSpan(x0, x1, row, pc);
}
ImmdStatus SinkRect(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  return paintSpanRun(x0, x1, y0, y1, pc);
}
// The rows of one band of a tall shape: equal runs as one Rectset entry,
// others as one CMPLset.
ImmdStatus SinkBandRows(int32_t band, int32_t firstRow, const int32_t* spans, int32_t count, ImmdPaintContext* pc) {
  if (count <= 0) return IMMD_OK;
  bool equal = true;
  for (int32_t i = 1; i < count && equal; ++i)
    equal = spans[2 * i] == spans[0] && spans[2 * i + 1] == spans[1];
  if (equal) return paintRectset(spans[0], spans[1], firstRow, firstRow + count - 1, band, pc);
  immd::CmplsetEntry runs[kBandRows];
  const int32_t n = std::min(count, kBandRows);
  for (int32_t i = 0; i < n; ++i) {
    const int32_t a = std::max(spans[2 * i], 0), b = spans[2 * i + 1];
    runs[i] = {static_cast<uint16_t>(a), static_cast<uint16_t>(b >= a ? b - a + 1 : 0)};
  }
  return paintCmplset(static_cast<uint16_t>(band), static_cast<uint8_t>(firstRow), runs, static_cast<uint16_t>(n), pc);
}

// Runs painted by one painter call, counted in their family.
void PaintRuns(ImmdPaintContext* pc, const immd::LsetRun* runs, uint32_t n, uint64_t PainterCounts::*family) {
  if (n == 0) return;
  if (Paint(pc, [&](auto& painter, immd::BandPaintState& ps) { LsetWith(painter, ps, runs, n); }))
    ++(EngineOf(pc)->counts.*family);
}

constexpr uint32_t kRunBatch = AnalyserEngine::kRunBatch;

// Spans of a fill's strip: 256 KiB of spans.
constexpr size_t kFillStripSpans = size_t{1} << 15;

// The spans of one row of a fill, a batch at a time through one painter
// call (spans outside the pixels cut off first).
ImmdStatus SinkRowSpans(const immd::PixelSpan* spans, uint32_t n, int32_t row, ImmdPaintContext* pc) {
  immd::LsetRun runs[kRunBatch];
  uint32_t kept = 0;
  for (uint32_t i = 0; i < n; ++i) {
    int32_t x0 = spans[i].x0, x1 = spans[i].x1, y0 = row, y1 = row;
    if (!Inside(pc, x0, x1, y0, y1)) continue;
    runs[kept++] = {static_cast<uint16_t>(y0), static_cast<uint16_t>(x0), static_cast<uint16_t>(x1 - x0 + 1)};
    if (kept == kRunBatch) {
      PaintRuns(pc, runs, kept, &PainterCounts::rectset);
      kept = 0;
    }
  }
  PaintRuns(pc, runs, kept, &PainterCounts::rectset);
  return IMMD_OK;
}

const immd::SpanSinks kSinks = {SinkSpan, SinkRect, SinkBandRows, SinkRowSpans};

// Every paint is painted: no white-paint skip, no effective raster operation.
bool HookWhite(ImmdEngine*, const immd::ImmdGState&) { return false; }
bool HookTouched(ImmdEngine*) { return true; }
ImmdStatus HookPrepare(ImmdEngine* e, const immd::ImmdGState&, ImmdPaintContext* pc, bool stroke, bool* merged) {
  AnalyserEngine* ae = static_cast<AnalyserEngine*>(e->output);
  const PageRaster* r = ae ? ae->target().raster : nullptr;
  // The raster operation in force is the paint state's; the context keeps
  // it only so that the core leaves out what draws nothing (0xAA).
  pc->rop = r ? (r->depth ? r->paint8 : r->paint32).ropCode : 0xAA;
  pc->sinks = &kSinks;
  if (merged) *merged = stroke;
  return IMMD_OK;
}
// Merged spans wait for the end of the stroke's spans (the core hands them
// over all at once and then finishes or abandons the paint), or for a full
// batch.
ImmdStatus HookMergedSpan(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) {
  AnalyserEngine* ae = EngineOf(pc);
  int32_t y1 = y;
  if (!ae || !Inside(pc, x0, x1, y, y1)) return IMMD_OK;
  if (ae->waitingCount == kRunBatch) {
    PaintRuns(pc, ae->waitingRuns, kRunBatch, &PainterCounts::rowSpan);
    ae->waitingCount = 0;
  }
  ae->waitingRuns[ae->waitingCount++] = {static_cast<uint16_t>(y), static_cast<uint16_t>(x0),
                                         static_cast<uint16_t>(x1 - x0 + 1)};
  return IMMD_OK;
}
ImmdStatus HookFinish(ImmdEngine* e, ImmdPaintContext* pc) {
  if (AnalyserEngine* ae = static_cast<AnalyserEngine*>(e->output)) {
    PaintRuns(pc, ae->waitingRuns, ae->waitingCount, &PainterCounts::rowSpan);
    ae->waitingCount = 0;
  }
  return IMMD_OK;
}
void HookAbandon(ImmdEngine* e, ImmdPaintContext*) {
  if (AnalyserEngine* ae = static_cast<AnalyserEngine*>(e->output)) ae->waitingCount = 0;
}

const immd::PaintHooks kHooks = {HookWhite, HookTouched, HookPrepare, HookMergedSpan, HookFinish, HookAbandon};

}  // namespace

uint16_t paintSpanRun(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  if (!Inside(pc, x0, x1, y0, y1)) return 0;
  const RectangleRecord16 o{static_cast<uint16_t>(y0), static_cast<uint16_t>(x0), static_cast<uint16_t>(y1),
                            static_cast<uint16_t>(x1)};
  if (Paint(pc, [&](auto& painter, immd::BandPaintState& ps) { RectangleWith(painter, ps, o); }))
    ++EngineOf(pc)->counts.spanRun;
  return 0;
}

uint16_t paintSpan(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) {
  return paintRectset(x0, x1, y, y, 0, pc);
}

uint16_t paintRectset(int32_t x0, int32_t x1, int32_t row0, int32_t row1, int32_t band, ImmdPaintContext* pc) {
  int32_t y0 = band * kBandRows + row0, y1 = band * kBandRows + row1;
  if (!Inside(pc, x0, x1, y0, y1)) return 0;
  const RectsetRecord16 entry{static_cast<uint16_t>(x0), static_cast<uint16_t>(x1), static_cast<uint16_t>(y0),
                              static_cast<uint16_t>(y1)};
  if (Paint(pc, [&](auto& painter, immd::BandPaintState& ps) { RectsetWith(painter, ps, &entry, 1); }))
    ++EngineOf(pc)->counts.rectset;
  return 0;
}

uint16_t paintRowSpan(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) {
  int32_t y1 = y;
  if (!Inside(pc, x0, x1, y, y1)) return 0;
  const immd::LsetRun run{static_cast<uint16_t>(y), static_cast<uint16_t>(x0), static_cast<uint16_t>(x1 - x0 + 1)};
  if (Paint(pc, [&](auto& painter, immd::BandPaintState& ps) { LsetWith(painter, ps, &run, 1); }))
    ++EngineOf(pc)->counts.rowSpan;
  return 0;
}

uint16_t paintCmplset(uint16_t band, uint8_t row, const immd::CmplsetEntry* runs, uint16_t count,
                      ImmdPaintContext* pc) {
  AnalyserEngine* ae = EngineOf(pc);
  if (!ae || !runs || !count) return 0;
  const int32_t first = band * kBandRows + row;
  // Rows or runs outside the pixels are cut off here, one row at a time.
  immd::CmplsetEntry kept[kBandRows];
  const PaintTarget& t = ae->target();
  int32_t n = 0, start = -1;
  auto flush = [&]() {
    if (n == 0) return;
    const uint32_t firstRow = static_cast<uint32_t>(start);
    const int32_t made = n;
    if (Paint(pc, [&](auto& painter, immd::BandPaintState& ps) {
          CmplsetWith(painter, ps, firstRow, kept, static_cast<uint32_t>(made));
        }))
      ++ae->counts.cmplset;
    n = 0;
  };
  for (int32_t i = 0; i < count && i < kBandRows; ++i) {
    int32_t x0 = runs[i].x, x1 = static_cast<int32_t>(runs[i].x) + runs[i].length - 1, y = first + i, y1 = y;
    if (runs[i].length == 0 || !Inside(pc, x0, x1, y, y1) || y >= t.height) {
      flush();
      continue;
    }
    if (n == 0) start = y;
    kept[n++] = {static_cast<uint16_t>(x0), static_cast<uint16_t>(x1 - x0 + 1)};
  }
  flush();
  return 0;
}

// ------------------------------------------------------------------ engine

AnalyserEngine::~AnalyserEngine() { Release(); }

void AnalyserEngine::Release() {
  if (engine_) {
    engine_->output = nullptr;
    engine_->paintHooks = nullptr;
    immd::IMMDEnd(engine_);
  }
  engine_ = nullptr;
  target_ = {};
  bandCount_ = 0;
  waitingCount = 0;
}

void AnalyserEngine::SetAllocationBudget(int64_t n) {
  budget_ = n;
  if (engine_) immd::SetAllocationBudget(engine_, n);
}

uint16_t AnalyserEngine::Init(PageRaster* raster, int32_t pageWidth, int32_t pageHeight, int32_t rasterWidth,
                              int32_t dpi) {
  Release();
  if (!raster || raster->pixels.empty()) return IMMD_BAD_ARGUMENT;
  // The page window is the page intersected with the raster's pixels from
  // the page origin: no span reaches outside them whatever the offsets.
  const int64_t columns = std::min<int64_t>(rasterWidth, int64_t{raster->rowWords}) - raster->pageOriginX;
  const int64_t rows = int64_t{raster->rows} - raster->pageOriginY;
  target_.raster = raster;
  target_.width = static_cast<int32_t>(std::clamp<int64_t>(columns, 0, 65535));
  target_.height = static_cast<int32_t>(std::clamp<int64_t>(rows, 0, 65535));
  if (raster->pageOriginX < 0 || raster->pageOriginY < 0) target_.width = target_.height = 0;
  const int32_t w = std::min(pageWidth, target_.width), h = std::min(pageHeight, target_.height);
  bandCount_ = (raster->rows + kBandRows - 1) / kBandRows;
  if (w <= 1 || h <= 1) {
    target_ = {};
    return IMMD_BAD_ARGUMENT;
  }
  // The band-row address of band 0: the pixels do not move while the page
  // lasts (a new page size makes new pixels and new records).
  const uint32_t band = raster->bandIndex;
  raster->bandIndex = 0;
  target_.base = reinterpret_cast<uint32_t*>(raster->BandRowAddress());
  target_.pixels = raster->pixels.data();
  raster->bandIndex = band;
  ImmdInitInfo info{};
  info.resolution = static_cast<int16_t>(dpi);
  info.optionFlags = 0x6BF3u & ~(IMMD_OPT_ALPHA | IMMD_OPT_BAND_LAYER);
  const ImmdPageGeometry geometry{w - 1, h - 1, kBandRows};
  engine_ = immd::CreateEngine(&info, &geometry, nullptr, budget_);
  if (!engine_) {
    target_ = {};
    return IMMD_NO_MEMORY;
  }
  engine_->output = this;
  engine_->paintHooks = &kHooks;
  // The sinks paint at once, so a large fill goes strip by strip: its spans
  // stay in the cache instead of a region of millions of spans written
  // whole and read back (a buffer given up after every fill). Without the
  // buffers a fill makes its own and paints whole; the pixels are the same.
  if (immd::FillWork* w = immd::EngineFillWork(engine_)) w->stripSpans = kFillStripSpans;
  static constexpr int32_t kIdentity[6] = {1, 0, 0, 1, 0, 0};
  if (immd::IMMDNewPage(9, engine_) != IMMD_OK || immd::IMMDSetMatrix(kIdentity, engine_) != IMMD_OK) {
    Release();
    return IMMD_NO_MEMORY;
  }
  return IMMD_OK;
}

}  // namespace zv::analyser
