// Engine and page lifecycle, graphics state and matrix calls.
#include <cmath>
#include <cstring>

#include "engine/core/band_commands.h"
#include "engine/core/immd.h"
#include "engine/core/fill_regions.h"
#include "engine/core/internal.h"
#include "engine/core/outline_edges.h"
#include "engine/core/scan.h"
#include "engine/core/stroke.h"

namespace immd {
namespace {

// An empty band range has first above last. 0x7FFF lies above every band index, since CreateEngine
// refuses more than 0x7FFE bands.
constexpr int16_t kEmptyFirst = 0x7FFF;
constexpr int16_t kEmptyLast = -1;

// Sets the identity matrix. DeriveMatrix comes last because it works from the entries, determinant
// and sign set above it.
void DefaultMatrix(MatrixBlock& m, int16_t mirror) {
  std::memset(&m, 0, sizeof m);
  m.a = 1.0f;
  m.d = 1.0f;
  m.det = 1.0f;
  m.sign = 1;
  m.scale = 1.0f;
  m.mirror = mirror;
  DeriveMatrix(m);
}

// Fills the bottom state of a page. The zeroed depth and dashOwnerDepth are equal, so this state
// counts as the owner of its dash arrays, which start out null.
void DefaultGState(ImmdGState& g, ImmdEngine* e, int16_t mirror) {
  std::memset(&g, 0, sizeof g);
  g.pageWidth = e->pageWidth;
  g.pageHeight = e->pageHeight;
  DefaultMatrix(g.matrix, mirror);
  g.halfWidth = 0.5f;
  g.dashStartOn = 1;
  g.dashFixedValid = 1;
  g.lineCap = 0;
  g.lineJoin = 2;
  g.miterLimit = 10.0f;
  g.flatness = 1.0f;
  g.miterLength = 5.0f;
  g.patternMode = 1;
  g.color1 = 0x000000;
  g.color2 = 0xFFFFFF;
  g.tileColorClass = 2;
  g.background = 1;
  g.imageColor1Bits = 0x000000;
  g.imageColor0Bits = 0xFFFFFF;
  g.rop = 168;
  g.rop2 = 168;
  g.scale = 1.0f;
  // The 16.16 twins of the floats above: 0.5 is 0x8000, 10 is 0xA0000, and the miter length 0.5 *
  // 10 = 5 is 0x50000. A change to one form needs the same change to the other.
  g.halfWidthFixed = 0x8000;
  g.miterLimitFixed = 0xA0000;
  g.flatnessFixed = 0x10000;
  g.miterLengthFixed = 0x50000;
  g.intTranslation = 1;
  g.orient1 = 1;
  g.orient2 = 1;
  g.clip.buffer = -1;  // no clip until the first unit-rotation matrix
}

void DefaultPaintContext(ImmdPaintContext& pc, ImmdEngine* e, int32_t kind) {
  std::memset(&pc, 0, sizeof pc);
  pc.bands = e->bands;
  pc.engine = e;
  pc.pageKind = kind;
  pc.outputMode = e->outputMode;
  pc.imageColor0 = 0x000000;
  pc.imageColor1 = 0xFFFFFF;
  pc.firstColor = 0x000000;
  pc.secondColor = 0xFFFFFF;
  pc.patternMode = 1;
  pc.rop = 168;
  pc.requestedRop = 168;
  pc.imageBackground = 1;
  pc.imageRop = 168;
  pc.imageRop2 = 168;
  pc.paletteId = -1;
  pc.pageWidth = e->pageWidth;
  pc.pageHeight = e->pageHeight;
  pc.bandHeight = e->bandHeight;
  // A page of kind 3 gets one band more than the engine's count, so code that walks a page's bands
  // must use this count and not e->bandCount.
  pc.bandCount = e->bandCount + (kind == 3 ? 1 : 0);
  pc.resolution = e->resolution;
  pc.touchedFirst = kEmptyFirst;
  pc.touchedLast = kEmptyLast;
  // With -1 as the last finished band, the first IMMDNextBand starts its step at band 0.
  pc.lastFinished = -1;
  pc.firstOfStep = kEmptyFirst;
  pc.optionFlags = e->optionFlags;
  pc.hrunFirst = pc.vrunFirst = pc.rectFirst = kEmptyFirst;
  pc.hrunLast = pc.vrunLast = pc.rectLast = kEmptyLast;
  pc.mergeFirst = kEmptyFirst;
  pc.mergeLast = kEmptyLast;
  pc.matrixClass = 3;
  // -1 means no orientation chosen yet. IMMDSetMatrix tests for it to recognize the page's first
  // unit-rotation matrix.
  pc.orientation = -1;
  pc.space = 0;
  pc.compression = 2;
  pc.alphaMode = 0;
  pc.constAlpha = 255;
  pc.fillRangeValue = 255;
  pc.imageRangeValue = 255;
  pc.fillRange = DefaultBlendDesc();
  pc.imageRange = DefaultBlendDesc();
}

// Frees both forms of the dash. Only the state that owns the arrays may come here, since pushed
// states hold the same pointers.
void FreeDash(Heap& heap, ImmdGState& g) {
  heap.Free(g.dash);
  heap.Free(g.dashFixed);
  g.dash = nullptr;
  g.dashFixed = nullptr;
}

// Frees one state: its clip nodes and, when it owns them, its dash arrays.
void FreeGState(ImmdEngine* e, ImmdGState* g, bool freeClip) {
  if (freeClip) FreeClipRecord(e, g->clip);
  // A pushed state copies the dash pointers and dashOwnerDepth but has a greater depth. With a
  // dash set at depth 0, the copy at depth 1 still has owner 0 and frees nothing when popped.
  if (g->depth == g->dashOwnerDepth) FreeDash(e->heap, *g);
  e->heap.Free(g);
}

void FreeAllGStates(ImmdEngine* e) {
  ImmdGState* g = e->page->top;
  // The clip record of the current state is the page's clip; the copies in
  // older states share its trapezoids or those of the clip stack, which
  // FreeClipState releases.
  while (g) {
    // The link is read before its state is freed.
    ImmdGState* next = g->next;
    FreeGState(e, g, false);
    g = next;
  }
  e->page->top = nullptr;
}

// Sweeps every band record: lists, pending buffers and deferred buffers.
void FreeAllBandLists(ImmdEngine* e) {
  CBandTable* t = e->bands;
  // The table's own record count is used, as a page may have one band more than the engine's
  // bandCount.
  for (int32_t i = 0; i < t->recordCount; ++i) {
    CBandRecord* r = t->GetRecord(i);
    r->FreeList(e->heap);
    FreeBandBuffers(e->heap, r);
  }
}

// Everything of a page after its bands ran (or were dropped).
void EndPage(ImmdEngine* e) {
  ImmdPage* page = e->page;
  FreeAllBandLists(e);
  ReleaseRetiredImages(e->heap, *e->imageCache);
  FreePageBuffers(e->heap, *e->imageCache);
  // The scan buffer and the circle tables hang on the context inside the page, so they go before
  // the page itself.
  if (page->ctx.scan) {
    e->heap.Free(page->ctx.scan);
    page->ctx.scan = nullptr;
  }
  FreeCircleTables(e->heap, &page->ctx);
  // Both stores belong to the engine and may not have been made yet. They are only emptied here,
  // and IMMDEnd deletes them.
  if (e->outlineEdges) e->outlineEdges->Clear();
  if (e->fillRegions) e->fillRegions->Clear();
  e->heap.Free(page);
  e->page = nullptr;
  if (e->window) {
    e->heap.Free(e->window);
    e->window = nullptr;
  }
}

void FreePath(ImmdEngine* e) {
  ImmdPage* page = e->page;
  if (!page->path) return;
  // The pool is reached through the path, so it is destroyed first.
  PoolDestroy(e->heap, page->path->pool);
  e->heap.Free(page->path);
  page->path = nullptr;
}

// Callers use the result as a truth value, which relies on IMMD_OK being zero and
// IMMD_BAD_ARGUMENT not.
ImmdStatus NoPage(ImmdEngine* e) { return (!e || !e->page) ? IMMD_BAD_ARGUMENT : IMMD_OK; }

// Converts to 16.16, with -1 for a value too large for the fixed form: 0.5 gives 0x8000, 20000
// gives -1. There is no lower check; callers pass values that are not negative.
int32_t ToFixedLimited(float v) {
  if (v > 16383.0f) return -1;
  return static_cast<int32_t>(v * 65536.0f);
}

// Must run after any change of the half width or the miter limit, since it stores their product. A
// line width of 2 and a limit of 10 give 1 * 10 = 10, or 0xA0000 in fixed form.
void SetMiterLength(ImmdGState& g) {
  g.miterLength = g.halfWidth * g.miterLimit;
  g.miterLengthFixed = ToFixedLimited(g.miterLength);
}

}  // namespace

// ------------------------------------------------------------------- engine

ImmdEngine* CreateEngine(const ImmdInitInfo* info, const ImmdPageGeometry* g, const BandKernels* kernels,
                         int64_t failAfter) {
  if (!info || !g) return nullptr;
  // lastX and lastY are the last coordinates, not sizes: the page is one pixel larger each way.
  if (g->lastX <= 0 || g->lastY <= 0 || g->bandHeight <= 0) return nullptr;
  // Band commands hold x in 16 bits, rows within a band in 8 bits, band
  // indices in 15 bits: refuse geometries they cannot describe.
  const int64_t bandCount = (static_cast<int64_t>(g->lastY) + g->bandHeight) / g->bandHeight;
  // The count above is the page height divided by the band height, rounded up: lastY 99 with bands
  // of 32 rows gives (99 + 32) / 32 = 4 bands for 100 rows, the last holding 4.
  if (g->lastX > 0xFFFE || bandCount > 0x7FFE) return nullptr;
  // The smaller of band and page height is what counts, as a band never holds more rows than the
  // page. A band height of 1000 is accepted on a page of 200 rows.
  if (std::min<int64_t>(g->bandHeight, static_cast<int64_t>(g->lastY) + 1) > 255) return nullptr;

  // The engine holds its own heap as a member and so cannot be allocated from it. IMMDEnd undoes
  // this pair with an explicit destructor call and std::free.
  void* mem = std::calloc(1, sizeof(ImmdEngine));
  if (!mem) return nullptr;
  ImmdEngine* e = new (mem) ImmdEngine();
  // Set before the first allocation, so that the limit covers the tables made below as well.
  e->heap.FailAfter(failAfter);
  Heap& h = e->heap;
  e->bands = h.New<CBandTable>(h);
  e->imageCache = h.New<ImmdImageCache>();
  e->patterns = h.New<CPatternTable>(h, 0);
  e->imageTable = h.New<ImmdImageTable>();
  e->kernels = kernels;
  e->pageWidth = g->lastX + 1;
  e->pageHeight = g->lastY + 1;
  e->bandHeight = g->bandHeight;
  e->bandCount = static_cast<int32_t>(bandCount);
  e->resolution = info->resolution;
  e->optionFlags = info->optionFlags;
  e->outputMode = info->outputMode;
  // The four allocations are checked together. IMMDEnd can take a partly built engine: no page is
  // open, and it tests the band table and both image tables before looking inside them.
  if (!e->bands || !e->imageCache || !e->patterns || !e->imageTable) {
    IMMDEnd(e);
    return nullptr;
  }
  // The table and its surface keep their own copies of these values and pointers. Code that later
  // replaces one must update every copy, as IMMDSelectSpace does for the pattern table.
  CBandTable* t = e->bands;
  t->bitmapWidth = e->pageWidth;
  t->pageHeight = e->pageHeight;
  t->bandHeight = e->bandHeight;
  t->bandCount = e->bandCount;
  t->optionFlags = e->optionFlags;
  BandSurface& s = t->surface;
  s.callback = info->callback;
  s.userData = info->userData;
  s.optionFlags = info->optionFlags;
  s.outputMode = info->outputMode;
  s.imageCache = e->imageCache;
  s.patterns = e->patterns;
  s.imageTable = e->imageTable;
  s.kernels = kernels;
  s.heap = &e->heap;
  return e;
}

// Sets on a live engine the same limit that CreateEngine takes as failAfter; a null engine is
// ignored.
void SetAllocationBudget(ImmdEngine* engine, int64_t n) {
  if (engine) engine->heap.FailAfter(n);
}

ImmdEngine* IMMDInit(const ImmdInitInfo* info, const ImmdPageGeometry* geometry) {
  return CreateEngine(info, geometry, nullptr);
}

ImmdStatus IMMDEnd(ImmdEngine* e) {
  if (!e) return IMMD_BAD_ARGUMENT;
  // An open page is dropped first: its band lists point into the tables below.
  if (e->page) IMMDDisposePage(e);
  Heap& h = e->heap;
  if (e->bands) {
    // What hangs on the table goes before the table. The layer pointer is cleared after its
    // deletion so that FreeBandSurface does not meet a stale one.
    e->bands->DeleteRecords();
    DeleteBandLayer(h, e->bands->surface.layer);
    e->bands->surface.layer = nullptr;
    FreeBandSurface(h, e->bands->surface);
    h.Delete(e->bands);
  }
  if (e->imageCache) {
    DeleteImageCache(h, *e->imageCache);
    h.Delete(e->imageCache);
  }
  h.Delete(e->patterns);
  if (e->imageTable) {
    DeleteImageTable(h, *e->imageTable);
    h.Delete(e->imageTable);
  }
  // These come after the page is disposed of, because EndPage still empties the outline and region
  // stores.
  DeleteFillWork(e->fillWork);
  DeleteOutlineEdges(e->outlineEdges);
  DeleteFillRegions(e->fillRegions);
  DeleteStrokeWork(e->strokeWork);
  // The destructor also ends the heap, so everything allocated from it has to be released above.
  e->~ImmdEngine();
  std::free(e);
  return IMMD_OK;
}

// A nonzero result tells the Windows loader that the library started successfully.
int32_t DllMain(void*, uint32_t, void*) { return 1; }

// Needs no open page, as the sizes belong to the engine. Either output pointer may be null.
ImmdStatus IMMDGetPageResource(int32_t* width, int32_t* height, ImmdEngine* e) {
  if (!e) return IMMD_BAD_ARGUMENT;
  if (width) *width = e->pageWidth;
  if (height) *height = e->pageHeight;
  return IMMD_OK;
}

// The first two calls report that they are not supported; the other two do nothing and report
// success, so a caller that checks the status carries on.
ImmdStatus IMMDSetColorCorrection(const void*, ImmdEngine*) { return IMMD_NOT_SUPPORTED; }
ImmdStatus IMMDClearImageCacheAll(ImmdEngine*) { return IMMD_NOT_SUPPORTED; }
ImmdStatus IMMDVoidPushClip(ImmdEngine*) { return IMMD_OK; }
ImmdStatus IMMDGradientFill(ImmdEngine*) { return IMMD_OK; }

// --------------------------------------------------------------------- page

ImmdStatus IMMDNewPage(uint16_t word, ImmdEngine* e) {
  if (!e) return IMMD_BAD_ARGUMENT;
  // The low 15 bits are the page kind, 0 to 9, and the top bit asks for a mirrored page: 0x8003 is
  // kind 3, mirrored.
  const int32_t kind = word & 0x7FFF;
  if (kind > 9) return IMMD_BAD_ARGUMENT;
  // A page still open would be lost with everything it holds.
  if (e->page) return IMMD_BAD_ARGUMENT;
  Heap& h = e->heap;
  ImmdPage* page = static_cast<ImmdPage*>(h.Alloc(sizeof(ImmdPage)));
  if (!page) return IMMD_NO_MEMORY;
  e->page = page;
  // Undoes a partly built page. It reads the members for the state and the path before they may
  // have been set, so it counts on h.Alloc returning zeroed memory. Band records stay with the
  // engine's table, which IMMDEnd deletes.
  auto fail = [&]() {
    if (page->clips) {
      h.Free(page->clips->cache);
      h.Free(page->clips);
    }
    if (page->top) FreeGState(e, page->top, false);
    if (page->path) {
      PoolDestroy(h, page->path->pool);
      h.Free(page->path);
    }
    h.Free(page);
    e->page = nullptr;
    return IMMD_NO_MEMORY;
  };
  page->clips = static_cast<ClipStack*>(h.Alloc(sizeof(ClipStack)));
  if (!page->clips) return fail();
  page->clips->capacity = 10;
  page->clips->cache = h.New<ImmdClipCache>();
  if (!page->clips->cache) return fail();

  // The context comes before the records because its bandCount includes the extra band of kind 3.
  DefaultPaintContext(page->ctx, e, kind);
  if (e->bands->CreateRecords(page->ctx.bandCount) != IMMD_OK) return fail();
  if (SizeBandSurface(e, e->pageWidth - 1, e->bandHeight, 0, kind) != IMMD_OK) return fail();

  page->top = static_cast<ImmdGState*>(h.Alloc(sizeof(ImmdGState)));
  if (!page->top) return fail();
  DefaultGState(*page->top, e, (word & 0x8000) ? 1 : 0);

  page->path = static_cast<ImmdPath*>(h.Alloc(sizeof(ImmdPath)));
  if (!page->path) return fail();
  page->path->pool = static_cast<ImmdNodePool*>(h.Alloc(sizeof(ImmdNodePool)));
  if (!page->path->pool) return fail();

  e->alphaUsed = 0;
  return IMMD_OK;
}

ImmdStatus IMMDClosePage(ImmdEngine* e) {
  if (NoPage(e)) return IMMD_BAD_ARGUMENT;
  FreePath(e);
  // The layer is prepared while the graphics states and the clip still exist; both are released
  // next.
  if ((e->optionFlags & IMMD_OPT_BAND_LAYER) && e->bands->surface.layer) PrepareBandLayer(e);
  FreeAllGStates(e);
  FreeClipState(e);
  const ImmdStatus st = RunPageEndBands(e);
  // Runs whether or not the bands succeeded, so the page is closed in either case and the caller
  // still gets the bands' status.
  EndPage(e);
  return st;
}

// Drops the page without running its bands. Images are retired and patterns cleared here, before
// EndPage releases the retired images and the page.
ImmdStatus IMMDDisposePage(ImmdEngine* e) {
  if (NoPage(e)) return IMMD_BAD_ARGUMENT;
  FreePath(e);
  FreeAllGStates(e);
  FreeClipState(e);
  RetireImagesAtBandStep(e->heap, *e->imageCache, e->page->ctx.pageKind);
  e->patterns->Clear(nullptr);
  EndPage(e);
  return IMMD_OK;
}

// Runs the bands of the current window, then moves the window on by n bands. From the start, n = 4
// gives bands 0 to 3 and the next n = 4 gives 4 to 7. The window moves even when the run fails.
ImmdStatus IMMDNextBand(int16_t n, ImmdEngine* e) {
  if (NoPage(e)) return IMMD_BAD_ARGUMENT;
  ImmdPaintContext& pc = e->page->ctx;
  EmptyClipStack(e);
  const ImmdStatus run = RunBandWindow(e);
  RetireImagesAtBandStep(e->heap, *e->imageCache, pc.pageKind);
  FreePageBuffers(e->heap, *e->imageCache);
  pc.touchedFirst = kEmptyFirst;
  pc.touchedLast = kEmptyLast;
  // Taken from the old lastFinished, so it must come before the update below.
  pc.firstOfStep = static_cast<int16_t>(pc.lastFinished + 1);
  // The sum is made in 32 bits and then limited. The top limit 0x7FFE leaves room for the + 1
  // above to fit in 16 bits at the next call.
  int32_t last = static_cast<int32_t>(pc.lastFinished) + n;
  if (last < -1) last = -1;
  if (last > 0x7FFE) last = 0x7FFE;
  pc.lastFinished = static_cast<int16_t>(last);
  SetBandWindow(e);
  const ImmdStatus clip = ApplyBandWindowClip(e);
  // The run's failure takes precedence over the clip's.
  return run != IMMD_OK ? run : clip;
}

ImmdStatus IMMDSelectSpace(uint16_t space, ImmdEngine* e) {
  if (NoPage(e)) return IMMD_BAD_ARGUMENT;
  // An unknown space, or an engine without the option, is ignored with success and not reported as
  // an error.
  if (space > 1 || !(e->optionFlags & IMMD_OPT_SELECT_SPACE)) return IMMD_OK;
  ImmdPaintContext& pc = e->page->ctx;
  // The new table is made before anything changes, so running out of memory leaves the old space
  // and patterns in use.
  CPatternTable* table = e->heap.New<CPatternTable>(e->heap, static_cast<int32_t>(space));
  if (!table) return IMMD_NO_MEMORY;
  pc.space = space;
  if (space == 1) {
    for (int32_t i = 0; i < e->bands->recordCount; ++i) e->bands->GetRecord(i)->monoFlag = 0;
  }
  e->heap.Delete(e->patterns);
  e->patterns = table;
  e->bands->surface.patterns = table;
  // The current tile's bits belonged to the old table.
  for (ImmdGState* g = e->page->top; g; g = g->next) {
    g->tile = ImmdImageRecord{};
    g->patternMode = 1;
  }
  pc.patternId = 0;
  return SizeBandSurface(e, e->pageWidth - 1, e->bandHeight, space, pc.pageKind);
}

ImmdStatus IMMDSetReverseSide(ImmdEngine* e) {
  if (NoPage(e)) return IMMD_BAD_ARGUMENT;
  ImmdPaintContext& pc = e->page->ctx;
  if (!WholePageWindowKind(pc.pageKind)) return IMMD_BAD_ARGUMENT;
  pc.reverse = 1;
  return IMMD_OK;
}

ImmdStatus IMMDGetPageInfo(ImmdPageInfo* info, ImmdEngine* e) {
  if (NoPage(e) || !info) return IMMD_BAD_ARGUMENT;
  const ImmdPaintContext& pc = e->page->ctx;
  // Space 1 takes one byte per pixel and the other four, rounded up to a multiple of 8. A width of
  // 101 gives 104 bytes in space 1 and 408 in space 0.
  const int32_t rowBytes = ((pc.space == 1 ? pc.pageWidth : 4 * pc.pageWidth) + 7) & ~7;
  info->rowBytes = static_cast<uint16_t>(rowBytes);
  info->bandCount = static_cast<uint16_t>(pc.bandCount);
  info->pageWidth = static_cast<uint16_t>(pc.pageWidth);
  info->pageHeight = static_cast<uint16_t>(pc.pageHeight);
  if (pc.reverse) {
    // The rows by which the full bands exceed the page, plus one: 4 bands of 32 rows for a page of
    // 100 give 128 - 100 + 1 = 29. The column pad does the same in pixels: 408 / 4 - 101 + 1 = 2.
    info->reverseRowPad = static_cast<uint16_t>(pc.bandHeight * pc.bandCount - pc.pageHeight + 1);
    info->reverseColumnPad =
        static_cast<uint16_t>((pc.space == 0 ? rowBytes / 4 : rowBytes) - pc.pageWidth + 1);
  } else {
    info->reverseRowPad = 0;
    info->reverseColumnPad = 0;
  }
  return IMMD_OK;
}

ImmdStatus IMMDSetQuantization(ImmdEngine* e) {
  if (!e) return IMMD_BAD_ARGUMENT;
  // Only resolutions of 300 and 600 are passed on; any other gives 0. The value goes to the table
  // and, if it exists, to the surface's main painter.
  const int32_t q = (e->resolution == 300 || e->resolution == 600) ? e->resolution : 0;
  e->bands->quantization = q;
  if (e->bands->surface.paintMain) e->bands->surface.paintMain->quantization = q;
  return IMMD_OK;
}

ImmdStatus IMMDColorAttribute(uint8_t a, uint8_t b, uint8_t c, ImmdEngine* e) {
  if (!e) return IMMD_BAD_ARGUMENT;
  CBandTable* t = e->bands;
  t->attributes[0] = a;
  t->attributes[1] = b;
  t->attributes[2] = c;
  BandSurface& s = t->surface;
  s.attributes[0] = a;
  s.attributes[1] = b;
  s.attributes[2] = c;
  // The painter's words hold the attribute in their top byte above 24 color bits, in space 0 only.
  // With b = 0x12 the white word is 0x12FFFFFF.
  if (s.paintMain && s.space == 0) {
    s.paintMain->imageAttributeWord = static_cast<uint32_t>(a) << 24;
    s.paintMain->fillAttributeWord = static_cast<uint32_t>(b) << 24;
    s.paintMain->bitmapAttributeWord = static_cast<uint32_t>(c) << 24;
    s.paintMain->whiteWord = (static_cast<uint32_t>(b) << 24) | 0xFFFFFF;
  }
  return IMMD_OK;
}

// ----------------------------------------------------------- graphics state

ImmdStatus IMMDPushGState(ImmdEngine* e) {
  if (NoPage(e)) return IMMD_BAD_ARGUMENT;
  ImmdGState* cur = e->page->top;
  ImmdGState* g = static_cast<ImmdGState*>(e->heap.Alloc(sizeof(ImmdGState)));
  if (!g) return IMMD_NO_MEMORY;
  // A shallow copy: both states now share the dash arrays and the clip's data. The greater depth
  // set next keeps the copy from counting as the owner of the dash.
  std::memcpy(static_cast<void*>(g), cur, sizeof(ImmdGState));
  g->depth = static_cast<int16_t>(cur->depth + 1);
  g->next = cur;
  e->page->top = g;
  return IMMD_OK;
}

ImmdStatus IMMDPopGState(ImmdEngine* e) { return PopGState(e, true); }

ImmdStatus PopGState(ImmdEngine* e, bool refreshPaint) {
  if (NoPage(e)) return IMMD_BAD_ARGUMENT;
  ImmdGState* popped = e->page->top;
  ImmdGState* older = popped->next;
  // The bottom state is never popped, so an open page keeps a current state.
  if (!older) return IMMD_EMPTY_STACK;
  e->page->top = older;
  ClipStack* cs = e->page->clips;
  // The clip comes from the top of the clip stack when there is one, not from what the older state
  // held when it was pushed.
  if (cs && cs->count > 0) {
    older->clip = cs->entries[cs->count - 1];
    older->clip.repeat = 0;
  }
  // The clip's nodes are left alone because other states or the clip stack may share them.
  FreeGState(e, popped, false);
  if (!refreshPaint) return IMMD_OK;
  ImmdPaintContext& pc = e->page->ctx;
  if (!older->tile.data) {
    pc.patternId = 0;
  } else {
    // The painter's pattern has to follow the restored tile. 0xFFFF means that the table does not
    // know the data, and 0 then stands for no pattern.
    const uint16_t id = e->patterns->IdOfData(older->tile.data);
    pc.patternId = id == 0xFFFF ? 0 : id;
  }
  return IMMD_OK;
}

ImmdStatus IMMDSetLineWidth(int32_t w, ImmdEngine* e) {
  if (NoPage(e)) return IMMD_BAD_ARGUMENT;
  if (w < 0) return IMMD_BAD_ARGUMENT;
  ImmdGState& g = *Top(e);
  const float half = static_cast<float>(w) * 0.5f;
  if (half == g.halfWidth) return IMMD_OK;
  g.halfWidth = half;
  // A width of 40000 has a half of 20000, beyond the fixed range, and is marked with -1.
  g.halfWidthFixed = ToFixedLimited(half);
  SetMiterLength(g);
  return IMMD_OK;
}

ImmdStatus IMMDSetMiterLimit(int32_t m, ImmdEngine* e) {
  if (NoPage(e)) return IMMD_BAD_ARGUMENT;
  if (m < 1) return IMMD_BAD_ARGUMENT;
  ImmdGState& g = *Top(e);
  const float limit = static_cast<float>(m);
  if (limit == g.miterLimit) return IMMD_OK;
  g.miterLimit = limit;
  // 16383 is the largest limit kept in fixed form; its shift by 16 still fits in 32 bits.
  g.miterLimitFixed = m > 16383 ? -1 : (m << 16);
  SetMiterLength(g);
  return IMMD_OK;
}

ImmdStatus IMMDSetLineDash(const int32_t* elements, uint32_t count, uint32_t offset, ImmdEngine* e) {
  if (NoPage(e)) return IMMD_BAD_ARGUMENT;
  if (count > 0 && !elements) return IMMD_BAD_ARGUMENT;
  ImmdGState& g = *Top(e);
  Heap& h = e->heap;
  bool newArrays = false;
  // The old arrays are freed only at the end, once the new ones exist, so a failed allocation
  // leaves the dash as it was.
  float* oldDash = g.dash;
  int32_t* oldFixed = g.dashFixed;
  if (count == 0) {
    if (g.dashCount == 0) return IMMD_OK;
    g.dash = nullptr;
    g.dashCount = 0;
    g.dashStart = 0;
    g.dashStartOn = 1;
    g.dashRemaining = 0.0f;
    g.dashFixedValid = 1;
    g.dashFixed = nullptr;
    g.dashRemainingFixed = 0;
    newArrays = true;
  } else {
    // Negative elements would make the pattern length zero or negative and
    // the start-offset walk below run off the array.
    int64_t sum = 0;
    bool positive = false;
    for (uint32_t i = 0; i < count; ++i) {
      if (elements[i] < 0) return IMMD_BAD_ARGUMENT;
      if (elements[i] > 0) positive = true;
      sum += elements[i];
    }
    if (!positive) return IMMD_BAD_ARGUMENT;
    // An unchanged pattern keeps its arrays and their owner, but the start values below are still
    // worked out, as the offset may differ.
    bool same = count == g.dashCount && g.dash;
    for (uint32_t i = 0; same && i < count; ++i)
      same = static_cast<int32_t>(g.dash[i]) == elements[i];
    if (!same) {
      float* arr = h.NewArray<float>(count);
      if (!arr) return IMMD_NO_MEMORY;
      bool fixedOk = true;
      for (uint32_t i = 0; i < count; ++i) {
        arr[i] = static_cast<float>(elements[i]);
        // One element above 16383 drops the fixed form for the whole pattern; dashFixedValid then
        // tells that only the floats hold it.
        if (elements[i] > 16383) fixedOk = false;
      }
      int32_t* fixed = nullptr;
      if (fixedOk) {
        fixed = h.NewArray<int32_t>(count);
        if (!fixed) {
          h.Free(arr);
          return IMMD_NO_MEMORY;
        }
        for (uint32_t i = 0; i < count; ++i) fixed[i] = elements[i] << 16;
      }
      g.dash = arr;
      g.dashFixed = fixed;
      g.dashFixedValid = fixedOk ? 1 : 0;
      g.dashCount = count;
      newArrays = true;
    }
    // Start values.
    if (offset == 0) {
      g.dashStart = 0;
      g.dashStartOn = 1;
      g.dashRemaining = 0.0f;
      g.dashRemainingFixed = 0;
    } else {
      // Finds element n, in which the offset falls. The sum is positive and the remainder smaller
      // than it, so the walk stops inside the array. For elements 3, 2 and offset 4, 4 - 3 = 1 is
      // left and n = 1.
      int64_t off = static_cast<int64_t>(offset) % sum;
      uint32_t n = 0;
      while (off >= elements[n]) {
        off -= elements[n];
        ++n;
      }
      // dashStart is the element after n, wrapping to 0, and dashRemaining is what is left of n
      // itself. In the example they are 0 and 2 - 1 = 1, with dashStartOn 0 because odd elements
      // are gaps.
      g.dashStart = (n + 1 == count) ? 0 : n + 1;
      g.dashStartOn = (n % 2 == 0) ? 1 : 0;
      g.dashRemaining = static_cast<float>(elements[n] - off);
      g.dashRemainingFixed = g.dashFixedValid ? static_cast<int32_t>(g.dashRemaining * 65536.0f) : 0;
    }
  }
  if (newArrays) {
    // Arrays inherited from an older state are still in use there and must not be freed. Either
    // way this state becomes the owner of what it now holds.
    if (g.depth == g.dashOwnerDepth) {
      h.Free(oldDash);
      h.Free(oldFixed);
    }
    g.dashOwnerDepth = g.depth;
  }
  return IMMD_OK;
}

ImmdStatus IMMDSetLineCap(uint16_t cap, ImmdEngine* e) {
  if (NoPage(e) || cap > 2) return IMMD_BAD_ARGUMENT;
  Top(e)->lineCap = cap;
  return IMMD_OK;
}

ImmdStatus IMMDSetLineJoin(uint16_t join, ImmdEngine* e) {
  if (NoPage(e) || join > 3) return IMMD_BAD_ARGUMENT;
  Top(e)->lineJoin = join;
  return IMMD_OK;
}

ImmdStatus IMMDSetColor(const uint32_t* color, int16_t which, ImmdEngine* e) {
  if (NoPage(e) || !color) return IMMD_BAD_ARGUMENT;
  // Any nonzero value selects the second color.
  if (which) {
    Top(e)->color2 = *color;
  } else {
    Top(e)->color1 = *color;
  }
  return IMMD_OK;
}

ImmdStatus IMMDSetLogicalFunc(uint16_t code, ImmdEngine* e) {
  if (NoPage(e) || code >= 256) return IMMD_BAD_ARGUMENT;
  Top(e)->rop = code;
  return IMMD_OK;
}

ImmdStatus IMMDSetLogicalFunc2(uint16_t code, ImmdEngine* e) {
  if (NoPage(e) || code >= 256) return IMMD_BAD_ARGUMENT;
  Top(e)->rop2 = code;
  return IMMD_OK;
}

ImmdStatus IMMDSetBackground(int32_t flag, ImmdEngine* e) {
  if (NoPage(e)) return IMMD_BAD_ARGUMENT;
  // Only the low 16 bits count, so a flag of 0x10000 is stored as 0.
  Top(e)->background = static_cast<int16_t>(flag & 0xFFFF);
  return IMMD_OK;
}

// ------------------------------------------------------------------- matrix

namespace {

// The first unit-rotation matrix of a mirrored page.
void MirrorMatrix(ImmdEngine* e, MatrixBlock& m) {
  const float W = static_cast<float>(e->pageWidth);
  const float H = static_cast<float>(e->pageHeight);
  ImmdPaintContext& pc = e->page->ctx;
  float na = 0, nb = 0, nc = 0, nd = 0, ntx = m.tx, nty = m.ty;
  // Positive classes reflect the x translation and negative ones the y translation: on a page 100
  // wide, tx = 10 becomes 99 - 10 = 89. Any other class leaves the matrix and the orientation
  // alone.
  switch (m.cls) {
    case 3: na = -1; nd = 1; ntx = W - 1 - m.tx; pc.orientation = 1; break;
    case 2: na = 1; nd = -1; ntx = W - 1 - m.tx; pc.orientation = 3; break;
    case -3: nb = -1; nc = -1; nty = H - 1 - m.ty; pc.orientation = 2; break;
    case -2: nb = 1; nc = 1; nty = H - 1 - m.ty; pc.orientation = 0; break;
    default: return;
  }
  m.a = na;
  m.b = nb;
  m.c = nc;
  m.d = nd;
  m.tx = ntx;
  m.ty = nty;
  // Each of the four cases has this determinant: for class 3 it is -1 * 1, for class -3 it is 0 -
  // (-1 * -1).
  m.det = -1.0f;
  m.sign = -1;
  DeriveMatrix(m);
  pc.matrixClass = m.cls;
}

}  // namespace

ImmdStatus IMMDSetMatrix(const int32_t* v, ImmdEngine* e) {
  if (NoPage(e) || !v) return IMMD_BAD_ARGUMENT;
  // Worked out in unsigned arithmetic, where overflow wraps instead of being undefined.
  const uint32_t D32 = static_cast<uint32_t>(v[3]) * static_cast<uint32_t>(v[0]) -
                       static_cast<uint32_t>(v[2]) * static_cast<uint32_t>(v[1]);
  const int32_t D = static_cast<int32_t>(D32);
  if (D == 0) return IMMD_BAD_ARGUMENT;
  ImmdGState& g = *Top(e);
  ImmdPaintContext& pc = e->page->ctx;
  MatrixBlock m{};
  m.a = static_cast<float>(v[0]);
  m.b = static_cast<float>(v[1]);
  m.c = static_cast<float>(v[2]);
  m.d = static_cast<float>(v[3]);
  m.tx = static_cast<float>(v[4]);
  m.ty = static_cast<float>(v[5]);
  m.det = static_cast<float>(D);
  m.sign = D < 0 ? -1 : 1;
  // These two belong to the state and not to the new values, so they are carried over; the mirror
  // flag in particular must last for the whole page.
  m.scale = g.matrix.scale;
  m.mirror = g.matrix.mirror;
  DeriveMatrix(m);
  g.matrix = m;
  pc.matrixClass = m.cls;
  ImmdStatus st = IMMD_OK;
  // Done once per page: the first unit-rotation matrix fixes the orientation, and later ones find
  // it set. The band window and its clip depend on it and are set up here.
  if (pc.orientation == -1) {
    switch (m.cls) {
      case 3: pc.orientation = 0; break;
      case -3: pc.orientation = 1; break;
      case 2: pc.orientation = 2; break;
      case -2: pc.orientation = 3; break;
      default: break;
    }
    if (pc.orientation != -1) {
      SetBandWindow(e);
      st = ApplyBandWindowClip(e);
      if (g.matrix.mirror) {
        ImmdGState& cur = *Top(e);
        // This replaces both the matrix and the orientation just chosen, so the window and clip
        // are set again from the mirrored ones.
        MirrorMatrix(e, cur.matrix);
        SetBandWindow(e);
        ApplyBandWindowClip(e);
      }
    }
  }
  ImmdGState& cur = *Top(e);
  // Read again from the current state, since mirroring may have replaced the matrix. The integer
  // translation keeps the caller's own values, not the reflected ones.
  const int32_t cls = cur.matrix.cls;
  if (cls == 2 || cls == 3 || cls == -3 || cls == -2) {
    cur.intTranslation = 1;
    cur.intTx = v[4];
    cur.intTy = v[5];
    cur.orient1 = (cls == 3 || cls == -2) ? 1 : 0;
    cur.orient2 = (cls == 3 || cls == -3) ? 1 : 0;
  } else {
    cur.intTranslation = 0;
  }
  return st;
}

ImmdStatus IMMDSetTranslation(int32_t dx, int32_t dy, ImmdEngine* e) {
  if (NoPage(e)) return IMMD_BAD_ARGUMENT;
  ImmdGState& g = *Top(e);
  MatrixBlock& m = g.matrix;
  const float fx = static_cast<float>(dx), fy = static_cast<float>(dy);
  if (m.mirror) {
    // Follows MirrorMatrix, which reflected x for positive classes and y for negative ones. Where
    // tx became W - 1 - 10, a move by 5 must give W - 1 - 15, hence the subtraction.
    if (m.cls <= 0) {
      m.tx += fx;
      m.ty -= fy;
    } else {
      m.tx -= fx;
      m.ty += fy;
    }
  } else {
    m.tx += fx;
    m.ty += fy;
  }
  // The four other entries have not changed, so only the inverse is made again and the class stays
  // valid.
  ComputeInverse(m);
  if (g.intTranslation) {
    g.intTx = static_cast<int32_t>(static_cast<uint32_t>(g.intTx) + static_cast<uint32_t>(dx));
    g.intTy = static_cast<int32_t>(static_cast<uint32_t>(g.intTy) + static_cast<uint32_t>(dy));
  }
  return IMMD_OK;
}

ImmdStatus IMMDSetScale(float f, ImmdEngine* e) {
  if (NoPage(e)) return IMMD_BAD_ARGUMENT;
  // A zero or non-finite factor would make the matrix singular and every
  // later coordinate undefined.
  if (!std::isfinite(f) || f == 0.0f) return IMMD_BAD_ARGUMENT;
  ImmdGState& g = *Top(e);
  MatrixBlock& m = g.matrix;
  m.a *= f;
  m.b *= f;
  m.c *= f;
  m.d *= f;
  // Both factors of each product in the determinant grow by f, so a scale of 2 makes it 4 times as
  // large.
  m.det *= f * f;
  // The last factor replaces the stored scale, while the matrix entries accumulate: scaling by 2
  // and then by 3 multiplies the entries by 6 but stores 3. The translation is not scaled.
  m.scale = f;
  g.scale = f;
  DeriveMatrix(m);
  e->page->ctx.matrixClass = m.cls;
  // From here IMMDSetTranslation leaves the integer translation alone, until IMMDSetMatrix sets a
  // unit rotation again.
  g.intTranslation = 0;
  return IMMD_OK;
}

}  // namespace immd
