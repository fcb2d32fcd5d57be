// Band window and clip state of a page.
#include <cstring>

#include "engine/core/immd.h"
#include "engine/core/internal.h"

namespace immd {

void SetBandWindow(ImmdEngine* e) {
  ImmdPaintContext& pc = e->page->ctx;
  if (!e->window) {
    e->window = static_cast<BandWindow*>(e->heap.Alloc(sizeof(BandWindow)));
    if (!e->window) return;
  }
  BandWindow& w = *e->window;
  const int32_t W = pc.pageWidth, H = pc.pageHeight, B = pc.bandHeight;
  int32_t top, bottom;
  if (WholePageWindowKind(pc.pageKind)) {
    top = 0;
    bottom = H - 1;
  } else if (pc.firstOfStep == 0x7FFF || pc.lastFinished < 0) {
    // Before the first band step the window lies below the page.
    top = H;
    bottom = H - 1;
  } else {
    top = pc.firstOfStep == 0 ? 0 : pc.firstOfStep * B;
    const bool atEnd = pc.lastFinished + 1 >= pc.bandCount;
    bottom = atEnd ? H - 1 : (pc.lastFinished + 1) * B;
    if (bottom > H - 1) bottom = H - 1;
    if (pc.orientation == 2 || pc.orientation == 3) {
      if (top > 0) top -= 1;
      if (!atEnd) bottom -= 1;
    }
  }
  w.top = top;
  w.bottom = bottom;
  const int32_t k = pc.pageKind == 3 ? 1 : 0;
  ClipRecord& c = w.clip;
  std::memset(&c, 0, sizeof c);
  c.box[0] = 0;
  c.box[1] = (W - k) * 16;
  c.box[2] = top * 16;
  c.box[3] = (bottom + 1 - k) * 16;
  for (int i = 0; i < 4; ++i) c.fbox[i] = static_cast<float>(c.box[i]) * 0.0625f;
  c.rectFlag = 1;
}

ImmdStatus ApplyBandWindowClip(ImmdEngine* e) {
  EmptyPath(e);
  ImmdGState& g = *Top(e);
  FreeClipRecord(e, g.clip);
  std::memset(&g.clip, 0, sizeof g.clip);
  if (!e->window) return IMMD_NO_MEMORY;
  g.clip = e->window->clip;
  return IMMD_OK;
}

void FreeClipRecord(ImmdEngine*, ClipRecord& clip) {
  clip.list = nullptr;
  clip.cursor = nullptr;
  clip.edgeBlock = nullptr;
}

void EmptyClipStack(ImmdEngine* e) {
  ClipStack* cs = e->page->clips;
  if (!cs) return;
  for (int16_t i = cs->count; i > 0; --i) FreeClipRecord(e, cs->entries[i - 1]);
  cs->count = 0;
  for (auto& b : cs->cache->buffers) b.state = 0;
}

void FreeClipState(ImmdEngine* e) {
  ImmdPage* page = e->page;
  if (!page->clips) return;
  EmptyClipStack(e);
  e->heap.Delete(page->clips->cache);
  e->heap.Free(page->clips);
  page->clips = nullptr;
}

}  // namespace immd
