#include "engine/stream/stream_engine.h"

#include <cstdlib>

#include "engine/core/internal.h"
#include "engine/stream/palette.h"

namespace zvstream {

using namespace immd;

namespace {

constexpr int16_t kNone = 0x7FFF;

bool WholePage(int32_t kind) { return kind == 0 || kind == 3 || kind == 5 || kind == 7 || kind == 9; }

// The bands waiting for output: those drawing reached (whole-page kinds) or
// the band window (the others). first = 0x7FFF when there are none.
void PendingRange(ImmdEngine* e, int32_t& first, int32_t& last) {
  const ImmdPaintContext& pc = e->page->ctx;
  if (WholePage(pc.pageKind)) {
    first = pc.touchedFirst;
    last = pc.touchedLast;
  } else {
    first = pc.firstOfStep;
    last = pc.lastFinished;
  }
  if (first == kNone) return;
  if (last > e->bandCount - 1) last = e->bandCount - 1;
  if (first < 0) first = 0;
}

void DropList(ImmdEngine* e, CBandRecord* r) {
  r->FreeList(e->heap);
  FreeBandBuffers(e->heap, r);
}

// Encodes the pending bands but the page's final band; the first failure is
// kept in *result, every band is still attempted.
void EncodePending(StreamState& s, ImmdEngine* e, int32_t first, int32_t last, ImmdStatus* result) {
  const int32_t finalBand = e->bandCount - 1;
  const int32_t kind = e->page->ctx.pageKind;
  for (int32_t i = first; i <= last; ++i) {
    if (i == finalBand) continue;
    CBandRecord* r = e->bands->GetRecord(i);
    if (!r->list) continue;
    BuildBandEnd(e->heap, r->list);
    const ImmdStatus st = EncodeBand(s, e, static_cast<uint16_t>(i), r, kind);
    if (*result == IMMD_OK) *result = st;
    DropList(e, r);
  }
}

// Everything the page sends at its end; the first failure.
ImmdStatus ClosePageBands(ImmdEngine* e) {
  StreamState& s = *StateOf(e);
  ImmdPaintContext& pc = e->page->ctx;
  ImmdStatus result = IMMD_OK;
  auto keep = [&](ImmdStatus st) {
    if (result == IMMD_OK) result = st;
  };
  int32_t first, last;
  PendingRange(e, first, last);
  if (first != kNone) {
    if ((pc.pageKind == 0 || pc.pageKind == 1) && (e->optionFlags & IMMD_OPT_SELECT_SPACE))
      keep(SendPageHeader(s, e, static_cast<uint16_t>(first)));
    EncodePending(s, e, first, last, &result);
  }
  const int32_t f = e->bandCount - 1;
  CBandRecord* rf = e->bands->GetRecord(f);
  const bool existed = rf->list != nullptr;
  if (!rf->list && first != kNone) keep(rf->CreateList(e->heap, static_cast<uint16_t>(f), &pc));
  if (rf->list) {
    // The resources go out before the pattern table is emptied below, also
    // when the final band is the first band of the page to be encoded.
    keep(SendResources(s, e, static_cast<uint16_t>(f)));
    keep(ReleaseImageCacheRecords(e->heap, s.cache, rf, pc.pageKind));
    keep(e->patterns->Clear(rf));
    keep(BuildClearIndexColor(e->heap, rf->list));
    if (existed) keep(BuildBandEnd(e->heap, rf->list));
    keep(EncodeBand(s, e, static_cast<uint16_t>(f), rf, pc.pageKind));
    rf->FreeList(e->heap);
  } else {
    ReleaseImageCacheRecords(e->heap, s.cache, nullptr, pc.pageKind);
    e->patterns->Clear(nullptr);
  }
  FreeBandBuffers(e->heap, rf);
  if (!WholePage(pc.pageKind) && pc.touchedFirst != kNone) {
    for (int32_t i = pc.touchedFirst; i <= pc.touchedLast && i < pc.bandCount; ++i)
      DropList(e, e->bands->GetRecord(i));
  }
  return result;
}

ImmdStatus FlushCompletedBands(ImmdEngine* e) {
  StreamState& s = *StateOf(e);
  ImmdPaintContext& pc = e->page->ctx;
  ImmdStatus result = IMMD_OK;
  int32_t first, last;
  PendingRange(e, first, last);
  if (first != kNone) {
    if (e->optionFlags & IMMD_OPT_SELECT_SPACE) {
      const ImmdStatus st = SendPageHeader(s, e, static_cast<uint16_t>(first));
      if (result == IMMD_OK) result = st;
    }
    EncodePending(s, e, first, last, &result);
  }
  if (!WholePage(pc.pageKind) && pc.touchedFirst != kNone) {
    for (int32_t i = pc.touchedFirst; i <= pc.touchedLast && i < pc.bandCount - 1; ++i) {
      CBandRecord* r = e->bands->GetRecord(i);
      if (r->list) DropList(e, r);
    }
  }
  return result;
}

}  // namespace

StreamState* StateOf(ImmdEngine* e) { return static_cast<StreamState*>(e->output); }

ImmdEngine* StreamInit(const ImmdInitInfo* info, const ImmdPageGeometry* geometry, int64_t failAfter) {
  // Rows within a band and row counts are bytes on the stream, whatever the
  // page height.
  if (geometry && geometry->bandHeight > 255) return nullptr;
  ImmdEngine* e = CreateEngine(info, geometry, nullptr, failAfter);
  if (!e) return nullptr;
  // Band layers are a feature of host-side bands; this engine has none.
  e->optionFlags &= ~IMMD_OPT_BAND_LAYER;
  e->bands->optionFlags = e->optionFlags;
  e->bands->surface.optionFlags = e->optionFlags;
  e->bands->keepAlphaState = true;
  e->bands->resendColorsOnAlphaMode = true;
  // A pattern header holds the tile's height in 16 bits and its width in one
  // byte (16 bits in the long headers of the compact forms).
  e->maxTileWidth = (e->optionFlags & IMMD_OPT_COMPACT_FORMS) ? 0xFFFF : 0xFF;
  e->maxTileHeight = 0xFFFF;
  StreamState* s = e->heap.New<StreamState>();
  if (!s || !OpenCodeWriter(s->writer, e->heap, info->callback, info->userData)) {
    if (s) {
      e->heap.Free(s->writer.block);
      e->heap.Delete(s);
    }
    immd::IMMDEnd(e);
    return nullptr;
  }
  e->output = s;
  return e;
}

ImmdStatus StreamEnd(ImmdEngine* e) {
  if (!e) return IMMD_BAD_ARGUMENT;
  if (e->page) StreamDisposePage(e);
  if (StreamState* s = StateOf(e)) {
    CloseCodeWriter(s->writer);
    FreeImageCacheRecords(e->heap, s->cache);
    e->heap.Delete(s);
    e->output = nullptr;
  }
  return immd::IMMDEnd(e);
}

ImmdStatus StreamNewPage(uint16_t kind, ImmdEngine* e) {
  const ImmdStatus st = immd::IMMDNewPage(kind, e);
  if (st == IMMD_OK) StateOf(e)->resourcesSent = 0;
  return st;
}

// True once the page has drawn: a band holds a list or a band went out.
static bool PageHasDrawn(ImmdEngine* e) {
  if (StateOf(e)->resourcesSent) return true;
  for (int32_t i = 0; i < e->bands->recordCount; ++i)
    if (e->bands->GetRecord(i)->list) return true;
  return false;
}

ImmdStatus StreamSelectSpace(uint16_t space, ImmdEngine* e) {
  // The switch replaces the pattern table and changes how colours are
  // encoded: after drawing it would leave recorded PutPattern commands naming
  // deleted patterns and mix the two forms in one page, so it is refused.
  if (e && e->page && space <= 1 && (e->optionFlags & IMMD_OPT_SELECT_SPACE) && PageHasDrawn(e))
    return IMMD_BAD_ARGUMENT;
  const ImmdStatus st = immd::IMMDSelectSpace(space, e);
  if (st == IMMD_OK && e && e->page && space <= 1 && (e->optionFlags & IMMD_OPT_SELECT_SPACE))
    StateOf(e)->writer.space = space;
  return st;
}

ImmdStatus StreamClosePage(ImmdEngine* e) {
  if (!e || !e->page) return IMMD_BAD_ARGUMENT;
  FreePaletteCopy(e);
  const ImmdStatus sent = ClosePageBands(e);
  const ImmdStatus st = immd::IMMDClosePage(e);  // nothing is left to run: frees the page
  return sent ? sent : st;
}

ImmdStatus StreamDisposePage(ImmdEngine* e) {
  if (e && e->page) ReleaseImageCacheRecords(e->heap, StateOf(e)->cache, nullptr, 0);
  if (e && e->page) FreePaletteCopy(e);
  return immd::IMMDDisposePage(e);
}

ImmdStatus DeferBufferRelease(ImmdEngine* e, void* buffer, int32_t lastBand) {
  if (!buffer) return IMMD_OK;
  if (!e || !e->page || e->bands->recordCount <= 0) {
    e ? e->heap.Free(buffer) : std::free(buffer);
    return IMMD_OK;
  }
  if (lastBand < 0) lastBand = 0;
  if (lastBand >= e->bands->recordCount) lastBand = e->bands->recordCount - 1;
  if (AddDeferredFree(e->heap, e->bands->GetRecord(lastBand), buffer, nullptr) != IMMD_OK) {
    e->heap.Free(buffer);  // no command points into it yet
    return IMMD_NO_MEMORY;
  }
  return IMMD_OK;
}

ImmdStatus StreamNextBand(int16_t step, ImmdEngine* e) {
  if (!e || !e->page) return IMMD_BAD_ARGUMENT;
  const ImmdStatus sent = FlushCompletedBands(e);
  // Bands that went out start from their first state again (alpha kept).
  // Nothing is left touched: the page's final band keeps its list for the
  // page end, and the core's band step would otherwise paint it on the host
  // (a band raster this engine's host does not take) and delete it.
  ImmdPaintContext& pc = e->page->ctx;
  pc.touchedFirst = kNone;
  pc.touchedLast = -1;
  const ImmdStatus st = immd::IMMDNextBand(step, e);
  return sent ? sent : st;
}

}  // namespace zvstream
