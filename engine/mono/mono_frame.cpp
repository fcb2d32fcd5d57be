#include "engine/mono/mono_frame.h"

#include <cstring>

#include "engine/core/internal.h"
#include "engine/mono/frame_params.h"
#include "engine/mono/mask_paint.h"
#include "engine/mono/rop_polarity.h"
#include "engine/mono/screen.h"

namespace zvmono {

using namespace immd;

namespace {

bool HasPage(ImmdEngine* e) { return e && e->page && e->output; }

// Hands every band record's list to the list table and deletes the records.
void TakeRecords(ImmdEngine* e, MonoState& s) {
  if (!s.records) return;
  for (int32_t i = 0; i < s.listCount; ++i) {
    if (!s.records[i]) continue;
    if (!s.lists[i]) s.lists[i] = s.records[i]->takeList();
    e->heap.Delete(s.records[i]);
  }
  e->heap.Free(s.records);
  s.records = nullptr;
  e->heap.Free(s.paint.invert);
  s.paint = MonoPaint{};
}

void FreeState(ImmdEngine* e, MonoState* s) {
  if (!s) return;
  Heap& h = e->heap;
  TakeRecords(e, *s);
  if (s->lists) {
    if (s->output) s->output->discardPage(s->lists, s->listCount);
    h.Free(s->lists);
  }
  for (int32_t i = 0; i < s->keptCount; ++i) h.Free(s->kept[i]);
  h.Free(s->kept);
  if (s->cacheSlots.slots)
    for (uint16_t i = 0; i < s->cacheSlots.count; ++i)
      if (CacheEntry* c = s->cacheSlots.slots[i]) {
        h.Free(c->bits);
        h.Delete(c);
      }
  h.Free(s->cacheSlots.slots);
  h.Free(s->imageTable);
  h.Delete(s->cache);
  h.Delete(s->cache2);
  h.Delete(s->output);
  h.Free(s->matrixCells);
  while (s->greyLevels) {
    GreyTableLevel* l = s->greyLevels;
    s->greyLevels = l->prev;
    if (l->own) h.Free(l->table);
    h.Delete(l);
  }
  h.Free(s->initialTable);
  h.Delete(s);
}

void SetStateDefaults(ImmdGState& g) {
  g.color1 = 0;    // foreground grey: black
  g.color2 = 255;  // background grey: white
  g.rop = convertRop(0x88);
  g.rop2 = convertRop(0x88);
}

// After the page is sent or dropped: per-page cache entries, the output
// context's page state and the list table.
void EndMonoPage(ImmdEngine* e, MonoState& s) {
  TakeRecords(e, s);
  // The page's states are gone, and the tables they made with them.
  while (s.greyLevels) {
    GreyTableLevel* l = s.greyLevels;
    s.greyLevels = l->prev;
    if (l->own) e->heap.Free(l->table);
    e->heap.Delete(l);
  }
  s.greyTable = s.initialTable;
  if (s.lists) s.output->discardPage(s.lists, s.listCount);
  // The caller's rows that the page's commands pointed into.
  freeKeptBuffers(e);
  if (s.cache) s.cache->clear();
  if (s.cache2) s.cache2->clear();
  s.output->resetPage();
  e->heap.Free(s.lists);
  s.lists = nullptr;
  s.listCount = 0;
}

}  // namespace

MonoState* MonoStateOf(ImmdEngine* e) { return static_cast<MonoState*>(e->output); }

ImmdEngine* MonoInit(const ImmdMonoInitInfo* info, const ImmdPageGeometry* geometry, int64_t failAfter,
                     int32_t* refusal) {
  auto refuse = [&](int32_t why) -> ImmdEngine* {
    if (refusal) *refusal = why;
    return nullptr;
  };
  if (!info || !geometry) return refuse(kBadGeometry);
  const ImmdMonoScreen* m = info->screen;
  const int32_t planeMode = static_cast<int32_t>(info->tableSelection);
  const int32_t why = checkInit(MonoGeometry{geometry->lastX, geometry->lastY, geometry->bandHeight}, planeMode,
                                m ? m->width : 0, m ? m->height : 0, m && m->descriptors);
  if (why != kInitOk) return refuse(why);
  if (refusal) *refusal = kInitOk;

  ImmdInitInfo core{info->callback, info->userData, info->outputMode, info->optionFlags, info->resolution};
  ImmdEngine* e = CreateEngine(&core, geometry, nullptr, failAfter);
  if (!e) return nullptr;
  // This engine sends its own bands; band layers belong to host-side bands.
  e->optionFlags &= ~IMMD_OPT_BAND_LAYER;
  e->bands->optionFlags = e->optionFlags;
  e->bands->surface.optionFlags = e->optionFlags;
  // A pattern definition holds at most 255 32-bit words a row.
  e->maxTileWidth = 255 * 32;
  e->maxTileHeight = 255;
  Heap& h = e->heap;
  MonoState* s = h.New<MonoState>();
  bool ok = s != nullptr;
  if (ok) {
    s->printerMemory = info->bandBudgetKb;
    s->workLimit = static_cast<int32_t>(info->resolutionValue);
    s->rowAlignment = static_cast<int32_t>(info->lastWord);
    s->planeMode = planeMode;
    s->shortValue = static_cast<uint16_t>(info->resolution);
    s->output = h.New<COutputContext>(h, info->callback, info->userData, s->printerMemory, s->workLimit,
                                      e->optionFlags);
    ok = s->output != nullptr;
    if (ok) s->output->setTwoPlanes(planeMode == 1);
  }
  if (ok) {
    if (planeMode == 1)
      ok = (s->cache2 = h.New<CResourceCache2>(h)) != nullptr;
    else
      ok = (s->cache = h.New<CResourceCache>(h)) != nullptr;
  }
  if (ok) {
    const size_t cells = matrixCells(m->width, m->height);
    s->matrixWidth = m->width;
    s->matrixHeight = m->height;
    s->matrixCells = static_cast<uint8_t*>(h.Alloc(cells));
    ok = s->matrixCells != nullptr;
    if (ok) std::memcpy(s->matrixCells, m->descriptors, cells);
  }
  if (ok && info->screenData) {
    s->initialTable = static_cast<uint8_t*>(h.Alloc(256));
    ok = s->initialTable != nullptr;
    if (ok) std::memcpy(s->initialTable, info->screenData, 256);
    s->greyTable = s->initialTable;
  }
  if (!ok) {
    FreeState(e, s);
    immd::IMMDEnd(e);
    return nullptr;
  }
  e->output = s;
  e->paintHooks = &kMonoPaintHooks;
  return e;
}

ImmdStatus MonoEnd(ImmdEngine* e) {
  if (!e) return IMMD_BAD_ARGUMENT;
  MonoState* s = MonoStateOf(e);
  // An open page is not closed; what it holds goes with the engine.
  if (e->page) {
    if (s) TakeRecords(e, *s);
    if (s && s->lists) s->output->discardPage(s->lists, s->listCount);
    immd::IMMDDisposePage(e);
  }
  e->output = nullptr;
  FreeState(e, s);
  return immd::IMMDEnd(e);
}

ImmdStatus MonoNewPage(uint16_t kind, ImmdEngine* e) {
  (void)kind;  // every page is a whole page, sent when it is closed
  if (!e || !e->output) return IMMD_BAD_ARGUMENT;
  if (e->page) return IMMD_BAD_ARGUMENT;
  MonoState& s = *MonoStateOf(e);
  const int32_t rowBytes = bandRowBytes(e->pageWidth, s.rowAlignment);
  const int32_t bands = bandCountFor(e->pageHeight, e->bandHeight);
  if (s.output->beginPage(e->pageWidth - 1, rowBytes, e->bandHeight, bands)) return IMMD_NO_MEMORY;
  s.lists = e->heap.NewArray<CBandListV*>(static_cast<size_t>(bands));
  if (!s.lists) {
    EndMonoPage(e, s);
    return IMMD_NO_MEMORY;
  }
  for (int32_t i = 0; i < bands; ++i) s.lists[i] = nullptr;
  s.listCount = bands;
  s.records = e->heap.NewArray<CBandRecordV*>(static_cast<size_t>(bands));
  if (!s.records) {
    EndMonoPage(e, s);
    return IMMD_NO_MEMORY;
  }
  for (int32_t i = 0; i < bands; ++i) s.records[i] = nullptr;
  // Every page starts with lists allowed, whatever the last page's last
  // drawing left.
  s.paint = MonoPaint{};
  if (immd::IMMDNewPage(0, e) != IMMD_OK) {
    EndMonoPage(e, s);
    return IMMD_NO_MEMORY;
  }
  SetStateDefaults(*Top(e));
  // The default screen, as a screen call without a record would select it.
  // Its result is not the page's: the page is open either way.
  (void)setScreenPattern(e, nullptr, 1, 1);
  return IMMD_OK;
}

ImmdStatus MonoClosePage(ImmdEngine* e) {
  if (!HasPage(e)) return IMMD_BAD_ARGUMENT;
  MonoState& s = *MonoStateOf(e);
  // The core releases the path, the states and the clip stack; its own
  // band lists stay empty in this engine.
  immd::IMMDClosePage(e);
  TakeRecords(e, s);
  const ImmdStatus sent = s.output->emitPage(s.lists, s.listCount, &s.clearAll);
  EndMonoPage(e, s);
  return sent;
}

ImmdStatus MonoDisposePage(ImmdEngine* e) {
  if (!HasPage(e)) return IMMD_BAD_ARGUMENT;
  MonoState& s = *MonoStateOf(e);
  immd::IMMDDisposePage(e);
  TakeRecords(e, s);
  s.output->discardPage(s.lists, s.listCount);
  EndMonoPage(e, s);
  return IMMD_OK;
}

ImmdStatus MonoGetPageInfo(ImmdPageInfo* info, ImmdEngine* e) {
  if (!HasPage(e) || !info) return IMMD_BAD_ARGUMENT;
  const MonoState& s = *MonoStateOf(e);
  info->rowBytes = static_cast<uint16_t>(bandRowBytes(e->pageWidth, s.rowAlignment));
  info->bandCount = static_cast<uint16_t>(bandCountFor(e->pageHeight, e->bandHeight));
  info->pageWidth = static_cast<uint16_t>(e->pageWidth - 1);
  info->pageHeight = static_cast<uint16_t>(e->pageHeight - 1);
  info->reverseRowPad = 0;
  info->reverseColumnPad = 0;
  return IMMD_OK;
}

ImmdStatus MonoPopGState(ImmdEngine* e) {
  if (!HasPage(e)) return IMMD_BAD_ARGUMENT;
  const ImmdStatus st = PopGState(e, false);
  if (st == IMMD_OK) dropGreyTablesAbove(e, Top(e)->depth);
  return st;
}

ImmdStatus MonoSetColor(const uint32_t* rgb, int16_t which, ImmdEngine* e) {
  if (!HasPage(e) || !rgb) return IMMD_BAD_ARGUMENT;
  const auto* c = reinterpret_cast<const uint8_t*>(rgb);
  const uint8_t grey = greyOf(c[0], c[1], c[2]);
  if (which == 0)
    Top(e)->color1 = grey;
  else
    Top(e)->color2 = grey;
  return IMMD_OK;
}

ImmdStatus MonoSetLogicalFunc(uint16_t rop, ImmdEngine* e) {
  if (!HasPage(e) || rop > 255) return IMMD_BAD_ARGUMENT;
  Top(e)->rop = convertRop(static_cast<uint8_t>(rop));
  return IMMD_OK;
}

ImmdStatus MonoSetLogicalFunc2(uint16_t rop, ImmdEngine* e) {
  if (!HasPage(e) || rop > 255) return IMMD_BAD_ARGUMENT;
  Top(e)->rop2 = convertRop(static_cast<uint8_t>(rop));
  return IMMD_OK;
}

ImmdStatus MonoSetTranslation(int32_t dx, int32_t dy, ImmdEngine* e) {
  // No reverse side: the translation always moves by dx and dy as given.
  return immd::IMMDSetTranslation(dx, dy, e);
}

ImmdStatus MonoFill(uint16_t rule, ImmdEngine* e) {
  if (!HasPage(e)) return IMMD_BAD_ARGUMENT;
  return immd::IMMDFill(rule, e);
}

ImmdStatus MonoDotPaint(int32_t x, int32_t y, ImmdEngine* e) {
  // The core maps the point and clips it; the fill's brush and painters
  // (through the paint hooks) paint the one pixel.
  if (!HasPage(e)) return IMMD_BAD_ARGUMENT;
  return immd::IMMDDotPaint(x, y, e);
}

ImmdStatus MonoStroke(ImmdEngine* e) {
  if (!HasPage(e)) return IMMD_BAD_ARGUMENT;
  return immd::IMMDStroke(e);
}

}  // namespace zvmono
