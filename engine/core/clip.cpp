// Clipping: the band window, the clip of the graphics state as per-row pixel
// spans, the clip stack and its fifteen region buffers.
#include <algorithm>
#include <cstring>
#include <new>

#include "engine/core/immd.h"
#include "engine/core/internal.h"
#include "engine/core/path.h"
#include "engine/core/scan.h"

namespace immd {

namespace {

// Derives the clip's bounds from its region, in 1/16 pixel and again in whole pixels. The maxima
// are exclusive, hence the + 1: columns 10 to 19 give box 160 and 320, fbox 10.0 and 20.0. A null
// or empty region gives all-zero boxes and counts as a rectangle.
void SetBoxes(ClipRecord& c, const SpanRegion* r) {
  if (!r || r->Empty()) {
    std::memset(c.box, 0, sizeof c.box);
    std::memset(c.fbox, 0, sizeof c.fbox);
    c.rectFlag = 1;
    return;
  }
  c.box[0] = r->minX * 16;
  c.box[1] = (r->maxX + 1) * 16;
  c.box[2] = r->top * 16;
  c.box[3] = (r->bottom + 1) * 16;
  for (int i = 0; i < 4; ++i) c.fbox[i] = static_cast<float>(c.box[i]) * 0.0625f;
  c.rectFlag = r->rect ? 1 : 0;
}

void DeleteRegion(Heap& h, SpanRegion* r) { h.Delete(r); }

// Takes the region out of buffer i and frees the buffer.
void ResetBuffer(ImmdEngine* e, int16_t i) {
  ImmdClipCache* cache = e->page->clips->cache;
  // Callers may pass a record's buffer unchecked: -1, the mark of the band window or of an empty
  // clip, ends here.
  if (i < 0 || i >= cache->count) return;
  ImmdClipCache::Buffer& b = cache->buffers[i];
  if (b.region) {
    try {
      cache->retired.push_back(b.region);
    } catch (const std::bad_alloc&) {
      // Without room to keep it, the region stays with the buffer's history:
      // leak it rather than free memory a graphics state may point at.
    }
  }
  b.region = nullptr;
  b.state = 0;
}

// Only for when no stack entry or graphics state refers to a retired region any more;
// EmptyClipStack calls it last for that reason.
void FreeRetired(ImmdEngine* e) {
  ImmdClipCache* cache = e->page->clips->cache;
  for (SpanRegion* r : cache->retired) DeleteRegion(e->heap, r);
  cache->retired.clear();
}

}  // namespace

// --------------------------------------------------------------- band window

void SetBandWindow(ImmdEngine* e) {
  // An allocation failure is not reported here: it leaves the window or its region null, which the
  // clip entries test and answer with IMMD_NO_MEMORY.
  ImmdPaintContext& pc = e->page->ctx;
  if (!e->window) {
    e->window = static_cast<BandWindow*>(e->heap.Alloc(sizeof(BandWindow)));
    if (!e->window) return;
  }
  BandWindow& w = *e->window;
  if (!w.region) {
    w.region = e->heap.New<SpanRegion>();
    if (!w.region) return;
  }
  const int32_t W = pc.pageWidth, H = pc.pageHeight, B = pc.bandHeight;
  int32_t top, bottom;
  if (WholePageWindowKind(pc.pageKind)) {
    top = 0;
    bottom = H - 1;
  } else if (pc.firstOfStep == 0x7FFF || pc.lastFinished < 0) {
    // Before the first band step the window lies below the page.
    top = H;
    // With top one more than bottom the window holds no rows.
    bottom = H - 1;
  } else {
    top = pc.firstOfStep == 0 ? 0 : pc.firstOfStep * B;
    const bool atEnd = pc.lastFinished + 1 >= pc.bandCount;
    // The bottom row is inclusive, so this takes in one row past the last finished band. With B =
    // 100, firstOfStep 2 and lastFinished 2 of ten bands, the window is rows 200 to 300.
    bottom = atEnd ? H - 1 : (pc.lastFinished + 1) * B;
    if (bottom > H - 1) bottom = H - 1;
    // These orientations have the extra row above the bands instead of below: the 200 to 300 of
    // the example becomes 199 to 299. The page's first and last rows are not moved.
    if (pc.orientation == 2 || pc.orientation == 3) {
      if (top > 0) top -= 1;
      if (!atEnd) bottom -= 1;
    }
  }
  w.top = top;
  w.bottom = bottom;
  // Pages whose band bitmaps are one pixel narrower than the page cannot take
  // paint in the last column: the window stops before it, so that no run or
  // rectangle ever reaches past the end of a bitmap row.
  const int32_t columns = FullWidthKind(pc.pageKind) ? W : W - 1;
  try {
    RectRegion(0, columns - 1, top, bottom, w.region);
  } catch (const std::bad_alloc&) {
    // If the spans can't be stored, the window becomes an empty rectangle, so the rows of its
    // previous position don't stay paintable.
    RectRegion(0, -1, 0, -1, w.region);
  }
  ClipRecord& c = w.clip;
  std::memset(&c, 0, sizeof c);
  // For page kind 3 the box ends one pixel earlier in both directions: a width of 800 gives 799 *
  // 16 = 12784 instead of 12800.
  const int32_t k = pc.pageKind == 3 ? 1 : 0;
  c.region = w.region;
  c.buffer = -1;
  c.box[0] = 0;
  c.box[1] = (W - k) * 16;
  c.box[2] = top * 16;
  c.box[3] = (bottom + 1 - k) * 16;
  for (int i = 0; i < 4; ++i) c.fbox[i] = static_cast<float>(c.box[i]) * 0.0625f;
  c.rectFlag = 1;
}

// Makes the band window the clip of the top graphics state and drops the current path. Only a
// buffer in state 2 is released; one in state 3 is still held by the clip stack.
ImmdStatus ApplyBandWindowClip(ImmdEngine* e) {
  EmptyPath(e);
  ImmdGState& g = *Top(e);
  ImmdClipCache* cache = e->page->clips->cache;
  if (g.clip.buffer >= 0 && cache->buffers[g.clip.buffer].state == 2) ResetBuffer(e, g.clip.buffer);
  if (!e->window || !e->window->region) {
    std::memset(&g.clip, 0, sizeof g.clip);
    g.clip.buffer = -1;
    return IMMD_NO_MEMORY;
  }
  g.clip = e->window->clip;
  return IMMD_OK;
}

// Only detaches the record. The region belongs to its clip-cache buffer, the retired list or the
// band window, and is freed there.
void FreeClipRecord(ImmdEngine*, ClipRecord& clip) {
  clip.region = nullptr;
  clip.buffer = -1;
}

// The order matters: stack entries are detached, all buffers give up their regions, every graphics
// state is moved to the window's clip, and only then are the retired regions freed.
void EmptyClipStack(ImmdEngine* e) {
  ClipStack* cs = e->page->clips;
  if (!cs) return;
  for (int16_t i = cs->count; i > 0; --i) FreeClipRecord(e, cs->entries[i - 1]);
  cs->count = 0;
  for (int16_t i = 0; i < cs->cache->count; ++i) ResetBuffer(e, i);
  // No state may keep a clip of the old window.
  for (ImmdGState* g = e->page->top; g; g = g->next) {
    if (e->window && e->window->region) {
      g->clip = e->window->clip;
    } else {
      FreeClipRecord(e, g->clip);
    }
  }
  FreeRetired(e);
}

// The stack must be emptied while the cache still exists, since that walks its buffers and retired
// list. The window structure itself stays; its null region makes the next SetBandWindow build a
// new one.
void FreeClipState(ImmdEngine* e) {
  ImmdPage* page = e->page;
  if (!page->clips) return;
  EmptyClipStack(e);
  e->heap.Delete(page->clips->cache);
  e->heap.Free(page->clips);
  page->clips = nullptr;
  if (e->window) {
    DeleteRegion(e->heap, e->window->region);
    e->window->region = nullptr;
  }
}

bool ClipEmpty(const ClipRecord& c) { return !c.region || c.region->Empty(); }

// ------------------------------------------------------------------ entries

ImmdStatus IMMDClip(uint16_t rule, uint16_t mode, ImmdEngine* e) {
  if (!e || !e->page) return IMMD_BAD_ARGUMENT;
  ImmdGState& g = *Top(e);
  if (PathEmpty(e)) {
    g.sealed = 0;
    return IMMD_OK;
  }
  if (rule > 1 || mode > 1) return IMMD_BAD_ARGUMENT;
  // A sealed path survives one clip: the flag is cleared and the path kept. An unsealed path is
  // emptied. The failure exits below that empty the path do so whether or not it is sealed.
  auto consume = [&]() {
    if (g.sealed) {
      g.sealed = 0;
    } else {
      EmptyPath(e);
    }
  };
  ImmdPaintContext& pc = e->page->ctx;
  // Intersecting with an empty clip can only stay empty, so the path is consumed without scanning
  // it.
  if (pc.orientation == -1 || (mode == 1 && ClipEmpty(g.clip))) {
    consume();
    return IMMD_OK;
  }
  if (mode == 0 && (!e->window || !e->window->region)) {
    // The band window could not be made: there is nothing to clip against.
    EmptyPath(e);
    return IMMD_NO_MEMORY;
  }
  ImmdClipCache* cache = e->page->clips->cache;
  int16_t slot = -1;
  for (int16_t i = 0; i < cache->count; ++i)
    if (cache->buffers[i].state == 0) {
      slot = i;
      break;
    }
  if (slot < 0) return IMMD_BAD_ARGUMENT;
  cache->buffers[slot].state = 1;
  const ClipRecord& against = mode == 0 ? e->window->clip : g.clip;
  float box[4];
  if (mode == 0) {
    box[0] = 0;
    box[1] = static_cast<float>(g.pageWidth);
    box[2] = 0;
    box[3] = static_cast<float>(g.pageHeight);
  } else {
    std::memcpy(box, g.clip.fbox, sizeof box);
  }
  SpanRegion* result = nullptr;
  ImmdStatus st = IMMD_OK;
  try {
    ScanConverter sc(pc.orientation);
    st = fillPath(e, box, sc);
    // This starting range is empty, so a path without edges or an empty clip skips rasterising and
    // yields the empty clip.
    int32_t first = 0, last = -1;
    if (st == IMMD_OK && !sc.Empty() && against.region && !against.region->Empty()) {
      // Only the rows that both the edges and the clip cover.
      sc.RowRange(&first, &last);
      first = std::max(first, against.region->top);
      last = std::min(last, against.region->bottom);
    }
    if (first <= last) {
      SpanRegion shape;
      sc.Rasterize(rule, first, last, &shape);
      result = e->heap.New<SpanRegion>();
      if (!result) {
        st = IMMD_NO_MEMORY;
      } else {
        IntersectRegions(shape, *against.region, pc.pageWidth, result);
      }
    }
  } catch (const std::bad_alloc&) {
    st = IMMD_NO_MEMORY;
  }
  if (st != IMMD_OK) {
    // The region may already exist when the intersection runs out of memory, which is why result
    // is declared outside the try block.
    DeleteRegion(e->heap, result);
    cache->buffers[slot].state = 0;
    EmptyPath(e);
    return st;
  }
  // The old clip's buffer is released unless the stack still holds it.
  if (g.clip.buffer >= 0 && cache->buffers[g.clip.buffer].state == 2) ResetBuffer(e, g.clip.buffer);
  ClipRecord c{};
  c.buffer = -1;
  if (result && !result->Empty()) {
    cache->buffers[slot].state = 2;
    cache->buffers[slot].region = result;
    c.region = result;
    c.buffer = slot;
  } else {
    // An empty result occupies no buffer: the record keeps a null region and buffer -1, and the
    // slot is free again.
    DeleteRegion(e->heap, result);
    cache->buffers[slot].state = 0;
  }
  SetBoxes(c, c.region);
  g.clip = c;
  consume();
  return IMMD_OK;
}

ImmdStatus IMMDClearClip(ImmdEngine* e) {
  if (!e || !e->page) return IMMD_BAD_ARGUMENT;
  if (e->page->ctx.orientation == -1) return IMMD_OK;
  return ApplyBandWindowClip(e);
}

// Saves the current clip. Pushing the clip that is already on top only raises its repeat count, so
// three pushes in a row make one entry with repeat 2. The limit of ten entries is tested first, so
// a full stack refuses repeats too.
ImmdStatus IMMDPushClip(ImmdEngine* e) {
  if (!e || !e->page || !e->page->clips) return IMMD_BAD_ARGUMENT;
  ClipStack& cs = *e->page->clips;
  if (cs.count >= 10) return IMMD_BAD_ARGUMENT;
  const ClipRecord& cur = Top(e)->clip;
  if (cs.count > 0) {
    ClipRecord& top = cs.entries[cs.count - 1];
    if (top.region == cur.region && top.buffer == cur.buffer) {
      ++top.repeat;
      return IMMD_OK;
    }
  }
  cs.entries[cs.count] = cur;
  cs.entries[cs.count].repeat = 0;
  ++cs.count;
  // State 3 keeps the buffer from being released when the current clip is replaced, as that
  // happens only in state 2.
  for (auto& b : cs.cache->buffers)
    if (b.state == 2) b.state = 3;
  return IMMD_OK;
}

// Restores the saved clip if the current one has another region, then takes one push off the top
// entry: repeat 2 goes to 1, then 0, and the third pop removes the entry. An empty stack is not an
// error.
ImmdStatus IMMDPopClip(ImmdEngine* e) {
  if (!e || !e->page || !e->page->clips) return IMMD_BAD_ARGUMENT;
  ClipStack& cs = *e->page->clips;
  if (cs.count == 0) return IMMD_OK;
  ClipRecord& top = cs.entries[cs.count - 1];
  ImmdGState& g = *Top(e);
  if (g.clip.region != top.region) {
    if (g.clip.buffer >= 0 && cs.cache->buffers[g.clip.buffer].state == 2) ResetBuffer(e, g.clip.buffer);
    g.clip = top;
    g.clip.repeat = 0;
    if (top.buffer >= 0) cs.cache->buffers[top.buffer].state = 2;
  }
  if (top.repeat > 0) {
    --top.repeat;
  } else {
    std::memset(&top, 0, sizeof top);
    --cs.count;
  }
  return IMMD_OK;
}

}  // namespace immd
