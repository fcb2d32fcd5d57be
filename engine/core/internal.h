// Helpers shared by the engine core's source files.
#pragma once

#include "engine/core/engine.h"

namespace immd {

inline ImmdPaintContext* Ctx(ImmdEngine* e) { return &e->page->ctx; }
inline ImmdGState* Top(ImmdEngine* e) { return e->page->top; }

// Band surface (band output).
ImmdStatus SizeBandSurface(ImmdEngine* e, int32_t width, int32_t rows, int32_t space, int32_t pageKind);
void FreeBandSurface(Heap& heap, BandSurface& s);
void ResetBand32(BandSurface& s);
void ResetBand8(BandSurface& s);
void ResetPaintState32(BandSurface& s, BandPaintState& p);
void ResetPaintState8(BandSurface& s, BandPaintState& p);

// The two band loops; they return the first status that stopped a band (the
// host failure 0xFF07 included), 0 when every band went through.
ImmdStatus RunBandWindow(ImmdEngine* e);
ImmdStatus RunPageEndBands(ImmdEngine* e);

// Band window (clipping).
void SetBandWindow(ImmdEngine* e);
ImmdStatus ApplyBandWindowClip(ImmdEngine* e);
void FreeClipState(ImmdEngine* e);
void EmptyClipStack(ImmdEngine* e);
void FreeClipRecord(ImmdEngine* e, ClipRecord& clip);
bool ClipEmpty(const ClipRecord& c);

// Graphics state: the pop, with or without the paint context's pattern id
// looked up again for the restored state.
ImmdStatus PopGState(ImmdEngine* e, bool refreshPaint);

// Path.
void EmptyPath(ImmdEngine* e);

// Band layer.
void PrepareBandLayer(ImmdEngine* e);
void DeleteBandLayer(Heap& heap, CBandLayer* layer);

// Pages of kinds 0, 1, 8 and 9 have band bitmaps as wide as the page.
inline bool FullWidthKind(int32_t kind) { return kind == 0 || kind == 1 || kind == 8 || kind == 9; }
inline bool WholePageWindowKind(int32_t kind) {
  return kind == 0 || kind == 3 || kind == 5 || kind == 7 || kind == 9;
}

}  // namespace immd
