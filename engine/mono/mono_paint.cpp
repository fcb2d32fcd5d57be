/*
 * Turns the core's fills and strokes into commands in the lists of the bands they cross.
 * HookPrepare leaves the brush and the reduced raster code in the engine's MonoPaint; the sinks
 * and HookMergedSpan then bring the geometry, which the painters cut at band borders. Rectangles
 * wider than one column go into a band's list at once, while spans, column runs and inverting
 * spans wait in batches. Waiting entries hold coordinates only and take the brush found in
 * MonoPaint when they are flushed, so HookFinish has to run before another brush is selected;
 * HookAbandon drops them.
 */
#include "engine/mono/mono_paint.h"

#include <algorithm>
#include <cstring>

#include "engine/core/batching.h"
#include "engine/mono/halftone.h"
#include "engine/mono/mono_frame.h"
#include "engine/mono/screen.h"

namespace zvmono {

using immd::ImmdGState;

// In these codes the upper nibble acts where the tile has ink and the lower where it has none, and
// a nibble of 5 turns the page bit over. 0x5A inverts under ink and leaves the rest, so a pixel
// painted twice would come back to its old value.
bool invertingRop(uint8_t code) {
  switch (code) {
    case 0x05: case 0x50: case 0x55: case 0x5A: case 0x5F: case 0xA5: case 0xF5: return true;
    default: return false;
  }
}

// Bits of the code are indexed by P, S and D from the top down. Dropping an operand means copying
// the half that applies over the other, so the result is a full eight-bit code again.
uint8_t reduceRop(uint8_t code, uint32_t tileClass, bool hasSource) {
  uint32_t r = code;
  // 0x33 picks the four S = 0 bits and the product copies them to the S = 1 places: 0xB8 gives
  // 0x30, then 0xF0.
  if (!hasSource) r = (r & 0x33) * 5;
  // A uniform tile leaves one nibble in force, doubled by 17: 0xF0 becomes 0x00 without ink and
  // 0xFF with ink everywhere, 0x5A becomes 0xAA or 0x55.
  if (tileClass == kTileNoInk) r = (r & 0x0F) * 17;
  else if (tileClass == kTileAllInk) r = (r >> 4) * 17;
  return static_cast<uint8_t>(r);
}

// Null has three causes: a band outside the page, no record array, or no memory. A caller that
// must tell them apart checks the band number itself, as Reach does.
CBandRecordV* recordOf(ImmdEngine* e, int32_t band) {
  MonoState& s = *MonoStateOf(e);
  if (band < 0 || band >= s.listCount || !s.records) return nullptr;
  if (!s.records[band])
    s.records[band] = e->heap.New<CBandRecordV>(e->heap, static_cast<uint16_t>(band), e->bandHeight,
                                                e->optionFlags, s.output);
  return s.records[band];
}

// A record alone does not count, because recordOf makes one even for a band that is then skipped.
// Only a band list shows that something was to be painted.
bool pageTouched(ImmdEngine* e) {
  const MonoState& s = *MonoStateOf(e);
  if (!s.records) return false;
  for (int32_t i = 0; i < s.listCount; ++i)
    if (s.records[i] && s.records[i]->list()) return true;
  return false;
}

namespace {

// The tiles of one plane and of two planes, for the steps that treat them
// alike. A two-plane resource names the tile's second plane first.
struct OnePlane {
  using Tile = TileBitmap;
  static CResourceCache* cache(const MonoState& s) { return s.cache; }
  static Tile* grey(immd::Heap& heap, uint8_t g, const ThresholdMatrix& m) { return makeGreyTile(heap, g, m); }
  static Tile* merge(immd::Heap& heap, const Tile& fg, const Tile& bg, const TileBitmap& mask) {
    return mergeTiles(heap, fg, bg, mask);
  }
  static uint8_t* second(const Tile&) { return nullptr; }
  static uint16_t add(COutputContext& o, const Tile& t, uint16_t id) {
    return o.addPatternResource(static_cast<uint16_t>(t.widthBits), static_cast<uint16_t>(t.rows), t.bits, id);
  }
  static uint16_t addOnce(COutputContext& o, const Tile& t, uint16_t id) {
    return o.addPatternResourceOnce(static_cast<uint16_t>(t.widthBits), static_cast<uint16_t>(t.rows), t.bits, id);
  }
};

struct TwoPlanes {
  using Tile = TileBitmap2;
  static CResourceCache2* cache(const MonoState& s) { return s.cache2; }
  static Tile* grey(immd::Heap& heap, uint8_t g, const ThresholdMatrix& m) { return makeGreyTile2(heap, g, m); }
  static Tile* merge(immd::Heap& heap, const Tile& fg, const Tile& bg, const TileBitmap& mask) {
    return mergeTiles2(heap, fg, bg, mask);
  }
  static uint8_t* second(const Tile& t) { return t.bits2; }
  // The tile's bits2 fills the registry entry's bits and its bits fills bits2, so a later
  // findPattern gives the planes in that swapped order.
  static uint16_t add(COutputContext& o, const Tile& t, uint16_t id) {
    return o.addTwoPlanePatternResource(static_cast<uint16_t>(t.widthBits), static_cast<uint16_t>(t.rows), t.bits2,
                                        t.bits, id);
  }
  static uint16_t addOnce(COutputContext& o, const Tile& t, uint16_t id) {
    return o.addTwoPlanePatternResourceOnce(static_cast<uint16_t>(t.widthBits), static_cast<uint16_t>(t.rows),
                                            t.bits2, t.bits, id);
  }
};

// The level tile of mapped grey g (resource id), made and registered on
// first use.
template <class P>
uint16_t LevelTile(ImmdEngine* e, uint8_t g, uint16_t id, TileRef* tile, bool* made) {
  // A cache hit skips the registration. A tile that stayed in the cache after the pattern registry
  // was cleared would be selected without being defined, so both have to be emptied together.
  MonoState& s = *MonoStateOf(e);
  typename P::Tile* t = P::cache(s)->levelTile(g);
  if (!t) {
    t = P::grey(e->heap, g, ThresholdMatrix{s.matrixWidth, s.matrixHeight, s.matrixCells});
    if (!t) return 0xFF01;
    // Registered before the cache keeps it, so that a failed registration
    // leaves nothing half-known.
    if (P::add(*s.output, *t, id)) {
      freeTile(e->heap, t);
      return 0xFF01;
    }
    P::cache(s)->setLevelTile(t, g);
    if (made) *made = true;
  }
  *tile = TileRef{id, t->rows};
  return 0;
}

// The screen merged with the level tiles of mapped greys mf and mb, found
// again by its key unless a level tile was just made.
template <class P>
uint16_t MergedTile(ImmdEngine* e, uint8_t mf, uint8_t mb, bool made, const ScreenRef& sc, TileRef* out) {
  // Both level tiles must already be in the cache, since they are dereferenced unchecked below;
  // MergedScreenTile fetches them first.
  MonoState& s = *MonoStateOf(e);
  auto* cache = P::cache(s);
  if (!made)
    if (typename P::Tile* hit = cache->findByKey(mf, mb, sc.id)) {
      *out = TileRef{cache->idOf(hit->bits, P::second(*hit)), hit->rows};
      return 0;
    }
  typename P::Tile* merged = P::merge(e->heap, *cache->levelTile(mf), *cache->levelTile(mb), sc.tile);
  if (!merged) return 0xFF01;
  if (cache->addWithKey(*merged, mf, mb, sc.id)) {
    freeTile(e->heap, merged);
    return 0xFF01;
  }
  const uint16_t id = cache->idOf(merged->bits, P::second(*merged));
  const uint16_t st = P::addOnce(*s.output, *merged, id);
  *out = TileRef{id, merged->rows};
  // Only the tile object is released here. The registry keeps the pointer it was given, so the
  // bits have to live on, unlike on the failure path above, where nothing refers to them yet.
  e->heap.Delete(merged);
  return st;
}

}  // namespace

// The id comes from the mapped grey, so greys that the table sends to one value share one tile:
// 100 mapped to 120 gives 0x8078. *mapped and *made are written before any tile is made and hold a
// value even on failure.
uint16_t levelTileOf(ImmdEngine* e, uint8_t grey, TileRef* tile, uint8_t* mapped, bool* made) {
  MonoState& s = *MonoStateOf(e);
  const uint8_t g = s.greyTable ? s.greyTable[grey] : grey;
  if (mapped) *mapped = g;
  if (made) *made = false;
  const uint16_t id = static_cast<uint16_t>(0x8000 + g);
  return s.planeMode == 1 ? LevelTile<TwoPlanes>(e, g, id, tile, made) : LevelTile<OnePlane>(e, g, id, tile, made);
}

namespace {

// Brush case of an opaque one-bit screen with two greys: the screen merged
// with the two level tiles, found again by its key.
uint16_t MergedScreenTile(ImmdEngine* e, const ImmdGState& g, const ScreenRef& sc, TileRef* out) {
  MonoState& s = *MonoStateOf(e);
  TileRef f, b;
  uint8_t mf = 0, mb = 0;
  bool madeF = false, madeB = false;
  if (uint16_t st = levelTileOf(e, ForegroundGrey(g), &f, &mf, &madeF)) return st;
  // Equal greys need one lookup. madeB then stays false, but madeF still tells MergedTile that a
  // level tile is new.
  if (BackgroundGrey(g) == ForegroundGrey(g)) {
    b = f;
    mb = mf;
  } else if (uint16_t st = levelTileOf(e, BackgroundGrey(g), &b, &mb, &madeB)) {
    return st;
  }
  return s.planeMode == 1 ? MergedTile<TwoPlanes>(e, mf, mb, madeF || madeB, sc, out)
                          : MergedTile<OnePlane>(e, mf, mb, madeF || madeB, sc, out);
}

// The inverted screen (white on black), kept by content.
uint16_t InvertedScreenTile(ImmdEngine* e, const ScreenRef& sc, TileRef* out) {
  // Works on the one-plane cache only; selectBrush calls it only outside plane mode 1.
  MonoState& s = *MonoStateOf(e);
  const size_t bytes = tileBytes(sc.tile.rowBytes, sc.tile.rows);
  auto* inv = static_cast<uint8_t*>(e->heap.Alloc(bytes));
  if (!inv) return 0xFF01;
  for (size_t i = 0; i < bytes; ++i) inv[i] = static_cast<uint8_t>(~sc.tile.bits[i]);
  TileBitmap t = sc.tile;
  t.bits = inv;
  // The cache may answer with an equal bitmap it already holds, so the id and the registration use
  // the returned pointer and not inv.
  uint8_t* kept = s.cache->findOrAdd(t);
  if (!kept) return 0xFF01;
  const uint16_t id = s.cache->idOf(kept, nullptr);
  *out = TileRef{id, sc.tile.rows};
  return s.output->addPatternResourceOnce(static_cast<uint16_t>(t.widthBits), static_cast<uint16_t>(t.rows), kept, id);
}

}  // namespace

// Sets the fill tile, its opacity and tileClass together, as reduceRop depends on the class
// matching the tile. A branch whose tile fails returns before it touches these three, so the
// previous brush stays in them.
uint16_t selectBrush(ImmdEngine* e, const ImmdGState& g) {
  MonoState& s = *MonoStateOf(e);
  MonoPaint& p = s.paint;
  const bool two = s.planeMode == 1;
  TileRef& fill = two ? p.ps.fill2 : p.ps.fill;
  p.ps.planeMode = s.planeMode;
  const ScreenRef sc = currentScreen(e, g);
  if (sc.kind == 8) {
    p.ps.fillOpacity = 1;
    // The class comes with the graphics state here, because no mapped grey describes this tile.
    p.tileClass = static_cast<uint32_t>(g.tileColorClass);
    fill = TileRef{sc.id, sc.tile.rows};
    return 0;
  }
  if (sc.kind == 1 && g.patternMode == 0) {
    TileRef tile;
    if (uint16_t st = levelTileOf(e, ForegroundGrey(g), &tile, nullptr)) return st;
    fill = tile;
    p.ps.fillOpacity = 0;
    p.ps.background = TileRef{sc.id, sc.tile.rows};
    // Mixed even for a foreground of 0 or 255: the screen in the background slot also decides
    // which pixels are painted, so P may not be fixed from the grey alone.
    p.tileClass = kTileMixed;
    return 0;
  }
  if (sc.kind == 1) {
    TileRef tile;
    uint16_t st;
    // These two shortcuts test the greys before the grey table is applied, so black on white uses
    // the screen's own bits whatever the table holds. In plane mode 1 the screen is always merged.
    if (!two && ForegroundGrey(g) == 0 && BackgroundGrey(g) == 255) {
      tile = TileRef{sc.id, sc.tile.rows};
      st = s.output->addPatternResourceOnce(static_cast<uint16_t>(sc.tile.widthBits),
                                            static_cast<uint16_t>(sc.tile.rows), sc.tile.bits, sc.id);
    } else if (!two && ForegroundGrey(g) == 255 && BackgroundGrey(g) == 0) {
      st = InvertedScreenTile(e, sc, &tile);
    } else {
      st = MergedScreenTile(e, g, sc, &tile);
    }
    if (st) return st;
    fill = tile;
    p.ps.fillOpacity = static_cast<uint16_t>(g.patternMode);
    p.tileClass = kTileMixed;
    return 0;
  }
  TileRef tile;
  uint8_t mapped = 0;
  if (uint16_t st = levelTileOf(e, ForegroundGrey(g), &tile, &mapped)) return st;
  fill = tile;
  p.ps.fillOpacity = 1;
  // Decided on the mapped grey: if the table sends 10 to 0, the tile is all ink and code 0xF0
  // later reduces to 0xFF.
  p.tileClass = mapped == 0 ? kTileAllInk : mapped == 255 ? kTileNoInk : kTileMixed;
  return 0;
}

// Leaves the fill slots alone but overwrites tileClass, which selectBrush also sets, so a code has
// to be reduced after the selection it belongs to. The class is mixed for each grey, which keeps P
// in the code.
uint16_t selectImageTile(ImmdEngine* e, uint8_t grey) {
  MonoState& s = *MonoStateOf(e);
  MonoPaint& p = s.paint;
  TileRef tile;
  if (uint16_t st = levelTileOf(e, grey, &tile, nullptr)) return st;
  if (s.planeMode == 1) p.ps.image2 = tile;
  else p.ps.image = tile;
  p.tileClass = kTileMixed;
  return 0;
}

// ------------------------------------------------------------- painters

namespace {

MonoPaint& PaintOf(ImmdEngine* e) { return MonoStateOf(e)->paint; }

// The record of a band when painters may reach it: with a list, or one may
// be made. Null: skip the band. *st: a failure.
CBandRecordV* Reach(ImmdEngine* e, int32_t band, bool create, uint16_t* st) {
  *st = 0;
  CBandRecordV* r = recordOf(e, band);
  if (!r) {
    // A band outside the page is passed over with status 0; a missing record inside it is a
    // failure.
    if (band >= 0 && band < MonoStateOf(e)->listCount) *st = 0xFF01;
    return nullptr;
  }
  if (!r->list()) {
    // Painting white on a band without a list would change nothing, so the band is left without
    // one.
    if (!create) return nullptr;
    if ((*st = r->createList())) return nullptr;
  }
  return r;
}

// Calls each(record, band, top, y, last) for every band the rows y0..y1
// cross whose record is reached: top is the band's first row, y and last the
// first and last of y0..y1 in it. Stops at the first status that is not 0.
template <class Each>
uint16_t eachBand(ImmdEngine* e, int32_t y0, int32_t y1, Each each) {
  // With 64-row bands, rows 60 to 130 become 60-63, 64-127 and 128-130. y0 must not be negative:
  // the division rounds toward zero and would put row -1 in band 0. An empty range calls nothing.
  MonoPaint& p = PaintOf(e);
  const int32_t H = e->bandHeight;
  for (int32_t y = y0; y <= y1;) {
    const int32_t band = y / H, top = band * H;
    const int32_t last = std::min(y1, top + H - 1);
    uint16_t st;
    CBandRecordV* r = Reach(e, band, p.createLists != 0, &st);
    if (st) return st;
    if (r && (st = each(r, band, top, y, last))) return st;
    y = last + 1;
  }
  return 0;
}

}  // namespace

// Row and length are stored in eight bits, so a run, at most one band high, must not exceed 255
// rows. A full batch is flushed before the new run is added.
uint16_t fillColumn(ImmdEngine* e, int32_t x, int32_t y0, int32_t y1) {
  MonoPaint& p = PaintOf(e);
  return eachBand(e, y0, y1, [&](CBandRecordV* r, int32_t band, int32_t top, int32_t y, int32_t last) -> uint16_t {
    uint16_t st;
    if (r->pendingVRunCount() >= kPendingVRuns && (st = r->flushVRuns(p.ps))) return st;
    if ((st = r->addVRun(static_cast<uint8_t>(y - top), static_cast<uint8_t>(last - y + 1), static_cast<uint16_t>(x))))
      return st;
    // flushPaint visits only the bands between these two marks, so a run added without widening
    // them would stay behind.
    p.vrunFirst = std::min(p.vrunFirst, band);
    p.vrunLast = std::max(p.vrunLast, band);
    return 0;
  });
}

uint16_t fillRect(ImmdEngine* e, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  if (x0 == x1) return fillColumn(e, x0, y0, y1);
  MonoPaint& p = PaintOf(e);
  return eachBand(e, y0, y1, [&](CBandRecordV* r, int32_t, int32_t top, int32_t y, int32_t last) -> uint16_t {
    // The rectangle command carries coordinates only, so the record is given the current paint
    // state first.
    uint16_t st = r->syncRop(p.ps);
    if (!st) st = r->list()->addRectangleCommand(x0, x1, y - top, last - top);
    return st;
  });
}

uint16_t fillSpan(ImmdEngine* e, int32_t x0, int32_t x1, int32_t y) {
  MonoPaint& p = PaintOf(e);
  const int32_t H = e->bandHeight;
  const int32_t band = y / H;
  uint16_t st;
  CBandRecordV* r = Reach(e, band, p.createLists != 0, &st);
  if (!r) return st;
  if (r->pendingSpanCount() >= kPendingSpans && (st = r->flushSpans(p.ps))) return st;
  if ((st = r->addSpan(static_cast<uint16_t>(x0), static_cast<uint16_t>(x1), static_cast<uint8_t>(y - band * H))))
    return st;
  p.spanFirst = std::min(p.spanFirst, band);
  p.spanLast = std::max(p.spanLast, band);
  return 0;
}

// Expects at least one row, since spans[0] and spans[1] are read unconditionally when the option
// is set. Three rows of {10, 20} from row 5 then make one rectangle, columns 10 to 20, rows 5 to
// 7.
uint16_t emitBandSpans(ImmdEngine* e, int32_t band, int32_t firstRow, const int32_t* spans, int32_t count) {
  MonoPaint& p = PaintOf(e);
  uint16_t st;
  CBandRecordV* r = Reach(e, band, true, &st);
  if (!r) return st;
  if ((st = r->syncRop(p.ps))) return st;
  bool equal = true;
  for (int32_t i = 1; i < count && equal; ++i) equal = spans[2 * i] == spans[0] && spans[2 * i + 1] == spans[1];
  if (equal && (e->optionFlags & kOptionShortBandRects))
    return r->list()->addRectangleCommand(spans[0], spans[1], firstRow, firstRow + count - 1);
  auto* runs = static_cast<RowRunEntry*>(e->heap.Alloc(sizeof(RowRunEntry) * static_cast<size_t>(count)));
  if (!runs) return 0xFF01;
  for (int32_t i = 0; i < count; ++i)
    runs[i] = RowRunEntry{static_cast<uint16_t>(spans[2 * i]), static_cast<uint16_t>(spans[2 * i + 1])};
  st = r->list()->addRowRunsCommand(static_cast<uint8_t>(firstRow), static_cast<uint16_t>(count), runs);
  // The list says whether it kept the array; if not, on success or failure, it is freed here.
  if (!r->list()->tookBuffer()) e->heap.Free(runs);
  return st;
}

namespace {

uint16_t FlushInvert(ImmdEngine* e) {
  MonoPaint& p = PaintOf(e);
  if (!p.invert) return 0;
  // The buffer is detached before anything can fail, so the dropPaint that follows a failure does
  // not free it a second time.
  uint8_t* buf = p.invert;
  const int32_t band = p.invertBand;
  p.invert = nullptr;
  p.invertBand = -1;
  uint16_t n;
  std::memcpy(&n, buf + 2, 2);
  uint16_t st;
  // The list is created whatever createLists says, because inverting can put ink on a blank band.
  CBandRecordV* r = Reach(e, band, true, &st);
  if (r && !(st = r->syncRop(p.ps))) {
    st = r->list()->addSpansCommand(n, buf);
    if (r->list()->tookBuffer()) buf = nullptr;
  }
  e->heap.Free(buf);
  return st;
}

}  // namespace

// There is a single buffer for the whole engine, bound to invertBand. A span in another band sends
// the buffer off first, so strokes that hop between bands give more and shorter commands.
uint16_t invertSpan(ImmdEngine* e, int32_t x0, int32_t x1, int32_t y) {
  MonoPaint& p = PaintOf(e);
  const int32_t H = e->bandHeight;
  if (y < 0 || y >= MonoStateOf(e)->listCount * H) return 0;
  const int32_t band = y / H;
  if (p.invert && p.invertBand != band)
    if (uint16_t st = FlushInvert(e)) return st;
  if (!p.invert) {
    p.invert = static_cast<uint8_t*>(e->heap.Alloc(kPendingHeader + kPendingSpans * sizeof(SpanEntry)));
    if (!p.invert) return 0xFF01;
    p.invertBand = band;
  }
  uint16_t n;
  // The entry count sits at byte 2 of the header and is read even from a new buffer, so this
  // relies on Alloc returning zeroed memory.
  std::memcpy(&n, p.invert + 2, 2);
  const SpanEntry s{static_cast<uint16_t>(x0), static_cast<uint16_t>(x1), static_cast<uint8_t>(y - band * H), 0};
  std::memcpy(p.invert + kPendingHeader + n * sizeof s, &s, sizeof s);
  ++n;
  std::memcpy(p.invert + 2, &n, 2);
  if (n == kPendingSpans) return FlushInvert(e);
  return 0;
}

// Inverting spans go first, then spans, then column runs. The first failure ends the loops and
// dropPaint throws away whatever is still waiting; commands already in the lists stay. With the
// marks at 0x7FFF and -1 the loops do nothing.
uint16_t flushPaint(ImmdEngine* e) {
  MonoPaint& p = PaintOf(e);
  uint16_t st = FlushInvert(e);
  for (int32_t b = p.spanFirst; b <= p.spanLast && !st; ++b) {
    CBandRecordV* r = recordOf(e, b);
    if (r && r->pendingSpanCount()) st = r->flushSpans(p.ps);
  }
  for (int32_t b = p.vrunFirst; b <= p.vrunLast && !st; ++b) {
    CBandRecordV* r = recordOf(e, b);
    if (r && r->pendingVRunCount()) st = r->flushVRuns(p.ps);
  }
  if (st) dropPaint(e);
  p.spanFirst = p.vrunFirst = 0x7FFF;
  p.spanLast = p.vrunLast = -1;
  return st;
}

// Goes through all records and not just the marked bands, so it does not depend on the marks being
// right.
void dropPaint(ImmdEngine* e) {
  MonoState& s = *MonoStateOf(e);
  MonoPaint& p = s.paint;
  e->heap.Free(p.invert);
  p.invert = nullptr;
  p.invertBand = -1;
  if (s.records)
    for (int32_t i = 0; i < s.listCount; ++i)
      if (s.records[i]) s.records[i]->dropPending();
  p.spanFirst = p.vrunFirst = 0x7FFF;
  p.spanLast = p.vrunLast = -1;
}

// ----------------------------------------------------------------- hooks

namespace {

// With no bands listed the upper bound is 0 and each request is refused, which also keeps negative
// rows away from the band division.
bool InPage(ImmdPaintContext* pc, int32_t y0, int32_t y1) {
  return y0 >= 0 && y0 <= y1 && y1 < MonoStateOf(pc->engine)->listCount * pc->engine->bandHeight;
}

ImmdStatus SinkSpan(int32_t x0, int32_t x1, int32_t row, ImmdPaintContext* pc) {
  if (!InPage(pc, row, row) || x0 > x1 || x0 < 0) return IMMD_OK;
  ImmdEngine* e = pc->engine;
  // With this option a row becomes a rectangle command right away; otherwise it joins the band's
  // waiting spans.
  if (e->optionFlags & kOptionShortBandRects) return fillRect(e, x0, x1, row, row);
  return fillSpan(e, x0, x1, row);
}

ImmdStatus SinkRect(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  if (!InPage(pc, y0, y1) || x0 > x1 || x0 < 0) return IMMD_OK;
  return fillRect(pc->engine, x0, x1, y0, y1);
}

// Makes no row check of its own; a band outside the page is passed over by Reach.
ImmdStatus SinkBandRows(int32_t band, int32_t firstRow, const int32_t* spans, int32_t count, ImmdPaintContext* pc) {
  return emitBandSpans(pc->engine, band, firstRow, spans, count);
}

const immd::SpanSinks kMonoSinks = {SinkSpan, SinkRect, SinkBandRows};

bool HookWhite(ImmdEngine*, const ImmdGState& g) {
  // A white brush is the foreground grey 255 without a screen.
  const uint8_t rop = static_cast<uint8_t>(g.rop);
  return rop == 0x00 || (rop == 0xF0 && ForegroundGrey(g) == 255 && !g.tile.data);
}

bool HookTouched(ImmdEngine* e) { return pageTouched(e); }

// The brush must be selected before the code is reduced, since reduceRop reads the tileClass it
// sets.
ImmdStatus HookPrepare(ImmdEngine* e, const ImmdGState& g, ImmdPaintContext* pc, bool stroke, bool* merged) {
  MonoPaint& p = PaintOf(e);
  p.createLists = pc->createLists;
  if (uint16_t st = selectBrush(e, g)) return st;
  p.requestedRop = static_cast<uint8_t>(g.rop);
  p.ps.rop = reduceRop(p.requestedRop, p.tileClass, false);
  pc->rop = p.ps.rop;
  pc->sinks = &kMonoSinks;
  // Tests the requested code, not the reduced one: 0x5A over an ink-free tile has already become
  // 0xAA, which is not in the list. Fills are never merged.
  if (merged) *merged = stroke && invertingRop(p.requestedRop);
  return IMMD_OK;
}

ImmdStatus HookMergedSpan(int32_t x0, int32_t x1, int32_t y, ImmdPaintContext* pc) {
  return invertSpan(pc->engine, x0, x1, y);
}

ImmdStatus HookFinish(ImmdEngine* e, ImmdPaintContext*) { return flushPaint(e); }

void HookAbandon(ImmdEngine* e, ImmdPaintContext*) { dropPaint(e); }

}  // namespace

const immd::PaintHooks kMonoPaintHooks = {HookWhite, HookTouched, HookPrepare, HookMergedSpan, HookFinish,
                                          HookAbandon};

}  // namespace zvmono
