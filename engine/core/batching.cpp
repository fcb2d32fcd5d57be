// Run batching: pending run, vertical-run and rectangle buffers per band, and
// their flushes into Rectangle, Lset, Vset, Rectset and CMPLset commands.
#include "engine/core/batching.h"

#include <algorithm>
#include <cstring>

#include "engine/core/band_commands.h"
#include "engine/core/scan.h"

namespace immd {
namespace {

inline Heap& HeapOf(ImmdPaintContext* pc) { return pc->engine->heap; }

inline void WidenRange(int16_t& first, int16_t& last, int32_t band) {
  if (band < first) first = static_cast<int16_t>(band);
  if (band > last) last = static_cast<int16_t>(band);
}

// The band's record with a list, or nullptr (and status 0) when the band has
// no list and the create-lists rule says not to make one.
CBandRecord* RecordFor(int32_t band, ImmdPaintContext* pc, bool create, ImmdStatus* st) {
  *st = IMMD_OK;
  if (band < 0 || band >= pc->bandCount || band >= pc->bands->recordCount) return nullptr;
  CBandRecord* r = pc->bands->GetRecord(band);
  if (!r->list) {
    if (!create) return nullptr;
    *st = r->CreateList(HeapOf(pc), static_cast<uint16_t>(band), pc);
    if (*st) return nullptr;
  }
  return r;
}

ImmdStatus EmitState(CBandRecord* r, ImmdPaintContext* pc) {
  const ImmdStatus st = r->EmitFillState(HeapOf(pc), pc);
  if (st == IMMD_OK) r->UpdateMonoFlag(pc);
  return st;
}

ImmdStatus MakeRectangleBuffer(CBandRecord* r, ImmdPaintContext* pc) {
  if (r->rects && r->rects->count >= 64) {
    if (ImmdStatus st = flushRectangleBuffer(r, pc)) return st;
  }
  if (!r->rects) {
    r->rects = static_cast<RectangleBuffer*>(HeapOf(pc).Alloc(sizeof(RectangleBuffer)));
    if (!r->rects) return IMMD_NO_MEMORY;
  }
  return IMMD_OK;
}

ImmdStatus BuildBandRectangle(CBandRecord* r, ImmdPaintContext* pc, int32_t row, int32_t x, int32_t w,
                              int32_t rows) {
  WidenRange(pc->mergeFirst, pc->mergeLast, static_cast<int32_t>(r - pc->bands->GetRecord(0)));
  return BuildRectangle(HeapOf(pc), r->list, static_cast<uint8_t>(row), static_cast<uint16_t>(x),
                        static_cast<uint16_t>(w), static_cast<uint16_t>(rows), pc->bandHeight, pc->optionFlags);
}

// Calls f(band, firstRowInBand, rows) for each band piece of page rows y0..y1.
template <class F>
ImmdStatus ForBandPieces(int32_t y0, int32_t y1, int32_t H, F&& f) {
  // Rows above the page are cut off, as the run sinks pass over them: a
  // negative first row would place the piece's bytes before its band.
  if (y0 < 0) y0 = 0;
  if (y1 < y0 || H <= 0) return IMMD_OK;
  int32_t band = y0 / H;
  int32_t first = y0 % H;
  int32_t left = y1 - y0 + 1;
  while (left > 0) {
    const int32_t rows = left < H - first ? left : H - first;
    if (ImmdStatus st = f(band, first, rows)) return st;
    left -= rows;
    ++band;
    first = 0;
  }
  return IMMD_OK;
}

// Appends one run of len pixels at band row y to the band's run buffer,
// flushing a full buffer first; the buffer stays short-coded while every run
// is shorter than 256 pixels in compact forms.
inline ImmdStatus AppendRun(CBandRecord* r, ImmdPaintContext* pc, bool compact, uint16_t y, int32_t x0, int32_t len) {
  if (r->hruns && r->hruns->count >= 64) {
    if (ImmdStatus st = flushHorizontalRuns(r, pc)) return st;
  }
  if (!r->hruns) {
    // Only the runs below the count are ever read: the buffer is not zeroed.
    r->hruns = static_cast<HorizontalRunBuffer*>(HeapOf(pc).AllocUninitialized(sizeof(HorizontalRunBuffer)));
    if (!r->hruns) return IMMD_NO_MEMORY;
    r->hruns->shortFlag = 0;
    r->hruns->count = 0;
  }
  HorizontalRunBuffer& b = *r->hruns;
  if (b.count == 0) {
    b.shortFlag = (compact && len < 256) ? -1 : 0;
  } else if (b.shortFlag == -1 && len >= 256) {
    b.shortFlag = 0;
  }
  b.runs[b.count++] = LsetRun{y, static_cast<uint16_t>(x0), static_cast<uint16_t>(len)};
  return IMMD_OK;
}

// Appends the non-empty spans [a, b) of one row, band row y of band `band`;
// the band's run range is widened once, at its first run.
inline ImmdStatus AppendRowSpans(CBandRecord* r, ImmdPaintContext* pc, bool compact, int32_t band, uint16_t y,
                                 const PixelSpan* spans, uint32_t a, uint32_t b) {
  bool added = false;
  for (uint32_t k = a; k < b; ++k) {
    const int32_t x0 = spans[k].x0, x1 = spans[k].x1;
    if (x1 < x0) continue;
    if (ImmdStatus st = AppendRun(r, pc, compact, y, x0, x1 - x0 + 1)) return st;
    if (!added) {
      WidenRange(pc->hrunFirst, pc->hrunLast, band);
      added = true;
    }
  }
  return IMMD_OK;
}

// The band of the rows handed over so far (its first and last page rows) and
// its record, nullptr when that band takes no runs; the record is looked up
// again only when a row lies outside the band.
struct BandCursor {
  int32_t band = -1, top = 0, bottom = -1;
  CBandRecord* r = nullptr;

  ImmdStatus Seek(int32_t row, int32_t H, ImmdPaintContext* pc, bool create) {
    if (row >= top && row <= bottom) return IMMD_OK;
    band = row / H;
    top = band * H;
    bottom = top + H - 1;
    ImmdStatus st;
    r = RecordFor(band, pc, create, &st);
    return st;
  }
};

}  // namespace

// -------------------------------------------------------------- horizontal runs

ImmdStatus addHorizontalRun(int32_t x0, int32_t x1, int32_t row, ImmdPaintContext* pc) {
  if (x1 < x0 || row < 0 || pc->bandHeight <= 0) return IMMD_OK;
  const int32_t band = row / pc->bandHeight;
  ImmdStatus st;
  CBandRecord* r = RecordFor(band, pc, pc->createLists != 0, &st);
  if (!r) return st;
  if ((st = AppendRun(r, pc, (pc->optionFlags & IMMD_OPT_COMPACT_FORMS) != 0, static_cast<uint16_t>(row - r->topRow),
                      x0, x1 - x0 + 1)))
    return st;
  WidenRange(pc->hrunFirst, pc->hrunLast, band);
  return IMMD_OK;
}

ImmdStatus addHorizontalRunsOfRow(const PixelSpan* spans, uint32_t n, int32_t row, ImmdPaintContext* pc) {
  if (n == 0 || row < 0 || pc->bandHeight <= 0) return IMMD_OK;
  const int32_t band = row / pc->bandHeight;
  ImmdStatus st;
  CBandRecord* r = RecordFor(band, pc, pc->createLists != 0, &st);
  if (!r) return st;
  return AppendRowSpans(r, pc, (pc->optionFlags & IMMD_OPT_COMPACT_FORMS) != 0, band,
                        static_cast<uint16_t>(row - r->topRow), spans, 0, n);
}

ImmdStatus addHorizontalRunsOfRowRange(const PixelSpan* spans, const uint32_t* offsets, int32_t row0, int32_t row1,
                                       ImmdPaintContext* pc) {
  const int32_t H = pc->bandHeight;
  if (H <= 0) return IMMD_OK;
  const bool compact = (pc->optionFlags & IMMD_OPT_COMPACT_FORMS) != 0;
  const bool create = pc->createLists != 0;
  BandCursor c;
  for (int32_t row = row0 < 0 ? 0 : row0; row <= row1; ++row) {
    const size_t i = static_cast<size_t>(static_cast<int64_t>(row) - row0);
    const uint32_t a = offsets[i], b = offsets[i + 1];
    if (a == b) continue;
    if (ImmdStatus st = c.Seek(row, H, pc, create)) return st;
    if (!c.r) continue;
    if (ImmdStatus st = AppendRowSpans(c.r, pc, compact, c.band, static_cast<uint16_t>(row - c.r->topRow), spans, a, b))
      return st;
  }
  return IMMD_OK;
}

ImmdStatus addHorizontalRunsOfRows(const RowRun* runs, uint32_t n, ImmdPaintContext* pc) {
  const int32_t H = pc->bandHeight;
  if (n == 0 || H <= 0) return IMMD_OK;
  const bool compact = (pc->optionFlags & IMMD_OPT_COMPACT_FORMS) != 0;
  const bool create = pc->createLists != 0;
  BandCursor c;
  uint32_t i = 0;
  while (i < n) {
    const int32_t row0 = runs[i].row;
    if (runs[i].x1 < runs[i].x0 || row0 < 0) {
      ++i;
      continue;
    }
    if (ImmdStatus st = c.Seek(row0, H, pc, create)) return st;
    if (!c.r) {
      ++i;
      continue;
    }
    // The runs that follow in this band go into its buffer with the buffer,
    // its count and its short flag held here (the stores of the runs would
    // otherwise make each of them be read again from the record), exactly as
    // one AppendRun each. No buffer counts as a full one: one test a run
    // covers both. A buffer begun takes the short flag of compact forms and
    // loses it at the first run of 256 pixels or more. The stretch's first
    // run is this band's and valid, so runs went in when the stretch moved
    // past it: the band's run range is widened then, once.
    CBandRecord* r = c.r;
    const int32_t top = c.top, topRow = r->topRow;
    const uint32_t height = static_cast<uint32_t>(c.bottom - c.top);
    const int8_t begun = compact ? -1 : 0;
    const uint32_t first = i;
    HorizontalRunBuffer* b = r->hruns;
    int32_t count = b ? b->count : 64;
    int8_t flag = !b ? 0 : count == 0 ? begun : b->shortFlag;
    ImmdStatus st = IMMD_OK;
    for (; i < n; ++i) {
      const int32_t x0 = runs[i].x0, x1 = runs[i].x1, row = runs[i].row;
      // Another band, or a row above the page.
      if (static_cast<uint32_t>(row) - static_cast<uint32_t>(top) > height) break;
      if (x1 < x0) continue;
      if (count >= 64) {
        if (b) {
          b->count = static_cast<int16_t>(count);
          b->shortFlag = flag;
          if ((st = flushHorizontalRuns(r, pc))) {
            // The buffer stays as the flush left it.
            if (i != first) WidenRange(pc->hrunFirst, pc->hrunLast, c.band);
            return st;
          }
          b = r->hruns;
        }
        if (b) {
          count = b->count;
          flag = count == 0 ? begun : b->shortFlag;
        } else {
          // Only the runs below the count are ever read: the buffer is not zeroed.
          b = static_cast<HorizontalRunBuffer*>(HeapOf(pc).AllocUninitialized(sizeof(HorizontalRunBuffer)));
          if (!b) {
            st = IMMD_NO_MEMORY;
            break;
          }
          r->hruns = b;
          count = 0;
          flag = begun;
        }
      }
      const int32_t len = x1 - x0 + 1;
      if (len >= 256) flag = 0;
      b->runs[count++] =
          LsetRun{static_cast<uint16_t>(row - topRow), static_cast<uint16_t>(x0), static_cast<uint16_t>(len)};
    }
    if (b) {
      b->count = static_cast<int16_t>(count);
      b->shortFlag = flag;
    }
    if (i != first) WidenRange(pc->hrunFirst, pc->hrunLast, c.band);
    if (st) return st;
  }
  return IMMD_OK;
}

ImmdStatus flushHorizontalRuns(CBandRecord* r, ImmdPaintContext* pc) {
  if (!r->hruns || r->hruns->count == 0 || !r->list) return IMMD_OK;
  if (ImmdStatus st = EmitState(r, pc)) return st;
  HorizontalRunBuffer* b = r->hruns;
  if (b->count == 1) {
    const LsetRun run = b->runs[0];
    if (ImmdStatus st = BuildBandRectangle(r, pc, run.row, run.x, run.length, 1)) return st;
    b->count = 0;
    return IMMD_OK;
  }
  if (ImmdStatus st = BuildLset(HeapOf(pc), r->list, b)) return st;
  r->hruns = nullptr;
  return IMMD_OK;
}

ImmdStatus flushBandRuns(ImmdPaintContext* pc) {
  for (int32_t band = pc->hrunFirst; band <= pc->hrunLast; ++band)
    if (ImmdStatus st = flushHorizontalRuns(pc->bands->GetRecord(band), pc)) return st;
  pc->hrunFirst = 0x7FFF;
  pc->hrunLast = -1;
  return IMMD_OK;
}

// ------------------------------------------------------------------ rectangles

ImmdStatus addRowRectangle(int32_t x0, int32_t x1, int32_t row, ImmdPaintContext* pc) {
  if (x1 < x0 || row < 0 || pc->bandHeight <= 0) return IMMD_OK;
  const int32_t band = row / pc->bandHeight;
  ImmdStatus st;
  CBandRecord* r = RecordFor(band, pc, pc->createLists != 0, &st);
  if (!r) return st;
  if ((st = MakeRectangleBuffer(r, pc))) return st;
  RectangleBuffer& b = *r->rects;
  const int32_t y = row - r->topRow;
  RectsetEntry* last = b.count ? &b.rects[b.count - 1] : nullptr;
  if (!last || last->x0 != x0 || last->x1 != x1 || y < last->y0 || y > last->y1 + 1) {
    b.rects[b.count++] = RectsetEntry{static_cast<uint16_t>(x0), static_cast<uint16_t>(x1), static_cast<uint8_t>(y),
                                      static_cast<uint8_t>(y)};
  } else if (y == last->y1 + 1) {
    last->y1 = static_cast<uint8_t>(y);
  }
  WidenRange(pc->rectFirst, pc->rectLast, band);
  return IMMD_OK;
}

ImmdStatus addBandRun(int32_t x0, int32_t x1, int32_t r0, int32_t r1, int32_t band, ImmdPaintContext* pc) {
  if (x1 < x0 || r1 < r0) return IMMD_OK;
  ImmdStatus st;
  CBandRecord* r = RecordFor(band, pc, pc->createLists != 0, &st);
  if (!r) return st;
  if ((st = MakeRectangleBuffer(r, pc))) return st;
  RectangleBuffer& b = *r->rects;
  RectsetEntry* last = b.count ? &b.rects[b.count - 1] : nullptr;
  if (last && last->x0 == x0 && last->x1 == x1 && r1 >= last->y0 && r0 <= last->y1 + 1) {
    if (r0 < last->y0) last->y0 = static_cast<uint8_t>(r0);
    if (r1 > last->y1) last->y1 = static_cast<uint8_t>(r1);
  } else {
    b.rects[b.count++] = RectsetEntry{static_cast<uint16_t>(x0), static_cast<uint16_t>(x1),
                                      static_cast<uint8_t>(r0), static_cast<uint8_t>(r1)};
  }
  WidenRange(pc->rectFirst, pc->rectLast, band);
  return IMMD_OK;
}

ImmdStatus PackRuns(CBandRecord* r, ImmdPaintContext* pc) {
  RectangleBuffer& b = *r->rects;
  const bool compact = (pc->optionFlags & IMMD_OPT_COMPACT_FORMS) != 0;
  int32_t kept = 0;
  int32_t i = 0;
  while (i < b.count) {
    // The chain of one-row entries on consecutive rows that starts at i.
    int32_t j = i;
    bool shortChain = true;
    while (j < b.count && b.rects[j].y0 == b.rects[j].y1 &&
           (j == i || b.rects[j].y0 == b.rects[j - 1].y0 + 1)) {
      if (b.rects[j].x1 - b.rects[j].x0 >= 255) shortChain = false;
      ++j;
    }
    const int32_t n = j - i;
    if (n >= 3) {
      CmplsetEntry* e = static_cast<CmplsetEntry*>(HeapOf(pc).Alloc(sizeof(CmplsetEntry) * static_cast<size_t>(n)));
      if (!e) return IMMD_NO_MEMORY;
      for (int32_t k = 0; k < n; ++k)
        e[k] = CmplsetEntry{b.rects[i + k].x0, static_cast<uint16_t>(b.rects[i + k].x1 - b.rects[i + k].x0 + 1)};
      const int32_t count = (shortChain && compact && n > 3) ? -n : n;
      if (ImmdStatus st = BuildCMPLset(HeapOf(pc), r->list, b.rects[i].y0, count, e)) {
        HeapOf(pc).Free(e);
        // The entries not yet packed stay, after the ones already kept.
        std::memmove(&b.rects[kept], &b.rects[i], sizeof(RectsetEntry) * static_cast<size_t>(b.count - i));
        b.count = static_cast<int16_t>(kept + b.count - i);
        return st;
      }
      i = j;
      continue;
    }
    const int32_t stay = n > 0 ? n : 1;
    for (int32_t k = 0; k < stay; ++k) b.rects[kept++] = b.rects[i + k];
    i += stay;
  }
  b.count = static_cast<int16_t>(kept);
  return IMMD_OK;
}

ImmdStatus flushRectangleBuffer(CBandRecord* r, ImmdPaintContext* pc) {
  if (!r->rects || r->rects->count == 0 || !r->list) return IMMD_OK;
  if (ImmdStatus st = EmitState(r, pc)) return st;
  if (ImmdStatus st = PackRuns(r, pc)) return st;
  RectangleBuffer* b = r->rects;
  if (b->count == 0) {
    HeapOf(pc).Free(b);
    r->rects = nullptr;
    return IMMD_OK;
  }
  if (b->count == 1) {
    const RectsetEntry e = b->rects[0];
    if (ImmdStatus st = BuildBandRectangle(r, pc, e.y0, e.x0, e.x1 - e.x0 + 1, e.y1 - e.y0 + 1)) return st;
    HeapOf(pc).Free(b);
    r->rects = nullptr;
    return IMMD_OK;
  }
  if (ImmdStatus st = BuildRectset(HeapOf(pc), r->list, b)) return st;
  r->rects = nullptr;
  return IMMD_OK;
}

ImmdStatus flushBandRectangles(ImmdPaintContext* pc) {
  for (int32_t band = pc->rectFirst; band <= pc->rectLast; ++band)
    if (ImmdStatus st = flushRectangleBuffer(pc->bands->GetRecord(band), pc)) return st;
  pc->rectFirst = 0x7FFF;
  pc->rectLast = -1;
  return IMMD_OK;
}

ImmdStatus appendBandSpanList(int32_t band, int32_t firstRow, CmplsetEntry* runs, int32_t count,
                              ImmdPaintContext* pc) {
  ImmdStatus st;
  CBandRecord* r = RecordFor(band, pc, true, &st);
  if (!r || count <= 0) {
    HeapOf(pc).Free(runs);
    return st;
  }
  if ((st = EmitState(r, pc))) {
    HeapOf(pc).Free(runs);
    return st;
  }
  bool shortRuns = (pc->optionFlags & IMMD_OPT_COMPACT_FORMS) && count > 3;
  for (int32_t i = 0; shortRuns && i < count; ++i) shortRuns = runs[i].length < 256;
  st = BuildCMPLset(HeapOf(pc), r->list, static_cast<uint8_t>(firstRow), shortRuns ? -count : count, runs);
  if (st) HeapOf(pc).Free(runs);
  return st;
}

// ---------------------------------------------------------------- vertical runs

ImmdStatus addVerticalRun(int32_t x, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  return ForBandPieces(y0, y1, pc->bandHeight, [&](int32_t band, int32_t first, int32_t rows) -> ImmdStatus {
    ImmdStatus st;
    CBandRecord* r = RecordFor(band, pc, pc->createLists == 1, &st);
    if (!r) return st;
    if (r->vruns && r->vruns->count >= 128) {
      if ((st = flushVerticalRunBuffer(r, pc))) return st;
    }
    if (!r->vruns) {
      r->vruns = static_cast<VerticalRunBuffer*>(HeapOf(pc).Alloc(sizeof(VerticalRunBuffer)));
      if (!r->vruns) return IMMD_NO_MEMORY;
    }
    VerticalRunBuffer& b = *r->vruns;
    b.runs[b.count++] = VsetRun{static_cast<uint8_t>(first), static_cast<uint8_t>(rows), static_cast<uint16_t>(x)};
    WidenRange(pc->vrunFirst, pc->vrunLast, band);
    return IMMD_OK;
  });
}

void mergeVerticalRuns(CBandRecord* r, ImmdPaintContext* pc, ImmdStatus* status) {
  VerticalRunBuffer& b = *r->vruns;
  *status = IMMD_OK;
  int32_t kept = 0;
  int32_t i = 0;
  while (i < b.count) {
    int32_t a = b.runs[i].x, z = b.runs[i].x;
    int32_t j = i + 1;
    while (j < b.count && b.runs[j].firstRow == b.runs[i].firstRow && b.runs[j].rows == b.runs[i].rows &&
           b.runs[j].x >= a - 1 && b.runs[j].x <= z + 1) {
      if (b.runs[j].x == z + 1) z = b.runs[j].x;
      if (b.runs[j].x == a - 1) a = b.runs[j].x;
      ++j;
    }
    if (z > a) {
      const ImmdStatus st = BuildBandRectangle(r, pc, b.runs[i].firstRow, a, z - a + 1, b.runs[i].rows);
      if (st) {
        // Keep this group and everything after it for a later flush.
        std::memmove(&b.runs[kept], &b.runs[i], sizeof(VsetRun) * static_cast<size_t>(b.count - i));
        b.count = static_cast<int16_t>(kept + b.count - i);
        *status = st;
        return;
      }
    } else {
      for (int32_t k = i; k < j; ++k) b.runs[kept++] = b.runs[k];
    }
    i = j;
  }
  b.count = static_cast<int16_t>(kept);
}

ImmdStatus flushVerticalRunBuffer(CBandRecord* r, ImmdPaintContext* pc) {
  if (!r->vruns || r->vruns->count == 0 || !r->list) return IMMD_OK;
  if (ImmdStatus st = EmitState(r, pc)) return st;
  VerticalRunBuffer* b = r->vruns;
  if (b->count == 1) {
    const VsetRun v = b->runs[0];
    if (ImmdStatus st = BuildBandRectangle(r, pc, v.firstRow, v.x, 1, v.rows)) return st;
    b->count = 0;
    return IMMD_OK;
  }
  if (b->count > 2) {
    ImmdStatus st;
    mergeVerticalRuns(r, pc, &st);
    if (st) return st;
    if (b->count == 0) return IMMD_OK;
  }
  if (ImmdStatus st = BuildVset(HeapOf(pc), r->list, b)) return st;
  r->vruns = nullptr;
  return IMMD_OK;
}

ImmdStatus flushVerticalRuns(ImmdPaintContext* pc) {
  for (int32_t band = pc->vrunFirst; band <= pc->vrunLast; ++band)
    if (ImmdStatus st = flushVerticalRunBuffer(pc->bands->GetRecord(band), pc)) return st;
  pc->vrunFirst = 0x7FFF;
  pc->vrunLast = -1;
  return IMMD_OK;
}

// -------------------------------------------------------------- paint rectangles

ImmdStatus addPaintRectangle(int32_t x0, int32_t x1, int32_t y0, int32_t y1, ImmdPaintContext* pc) {
  if (x1 < x0 || y1 < y0) return IMMD_OK;
  if ((pc->optionFlags & IMMD_OPT_SELECT_SPACE) && x0 == x1) return addVerticalRun(x0, y0, y1, pc);
  const int32_t H = pc->bandHeight;
  if (H > 0 && y0 >= 0) {
    // Rows within one band (a stroke's stack of equal spans mostly): its
    // record, fill state and rectangle at once, as the piece loop does them,
    // the band known (not worked out again from the record's place) and no
    // second division for the first row.
    const int32_t band = y0 / H, first = y0 - band * H;
    if (y1 - y0 < H - first) {
      ImmdStatus st;
      CBandRecord* r = RecordFor(band, pc, pc->createLists == 1, &st);
      if (!r) return st;
      if ((st = EmitState(r, pc))) return st;
      WidenRange(pc->mergeFirst, pc->mergeLast, band);
      return BuildRectangle(HeapOf(pc), r->list, static_cast<uint8_t>(first), static_cast<uint16_t>(x0),
                            static_cast<uint16_t>(x1 - x0 + 1), static_cast<uint16_t>(y1 - y0 + 1), H,
                            pc->optionFlags);
    }
  }
  return ForBandPieces(y0, y1, pc->bandHeight, [&](int32_t band, int32_t first, int32_t rows) -> ImmdStatus {
    ImmdStatus st;
    CBandRecord* r = RecordFor(band, pc, pc->createLists == 1, &st);
    if (!r) return st;
    if ((st = EmitState(r, pc))) return st;
    return BuildBandRectangle(r, pc, first, x0, x1 - x0 + 1, rows);
  });
}

namespace {

// The *n waiting runs handed on, and none left waiting.
ImmdStatus DrainRuns(const RowRun* runs, uint32_t* n, ImmdPaintContext* pc) {
  const uint32_t count = *n;
  *n = 0;
  return addHorizontalRunsOfRows(runs, count, pc);
}

// The rectangle of rows y0..y1 within band `band` (first row `first`),
// whose record r has its list, after the *n waiting runs.
ImmdStatus StackInBand(CBandRecord* r, int32_t band, int32_t first, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                       const RowRun* runs, uint32_t* n, ImmdPaintContext* pc) {
  const uint32_t held = r->hruns ? static_cast<uint32_t>(r->hruns->count) : 0;
  if (held + *n > 64) {
    if (ImmdStatus st = DrainRuns(runs, n, pc)) return st;
  }
  WidenRange(pc->mergeFirst, pc->mergeLast, band);
  return BuildRectangle(HeapOf(pc), r->list, static_cast<uint8_t>(first), static_cast<uint16_t>(x0),
                        static_cast<uint16_t>(x1 - x0 + 1), static_cast<uint16_t>(y1 - y0 + 1), pc->bandHeight,
                        pc->optionFlags);
}

}  // namespace

ImmdStatus addStackRectangle(int32_t x0, int32_t x1, int32_t y0, int32_t y1, const RowRun* runs, uint32_t* n,
                             StackBand* known, ImmdPaintContext* pc) {
  const bool plain = x1 >= x0 && y1 >= y0 && !((pc->optionFlags & IMMD_OPT_SELECT_SPACE) && x0 == x1);
  // Rows within the band brought up to date last (the stacks of a pass
  // mostly): its record and state as they are.
  if (plain && y0 >= known->top && y1 <= known->bottom) {
    return StackInBand(known->record, known->band, y0 - known->top, x0, x1, y0, y1, runs, n, pc);
  }
  const int32_t H = pc->bandHeight;
  if (plain && H > 0 && y0 >= 0) {
    const int32_t band = y0 / H, first = y0 - band * H;
    if (y1 - y0 < H - first && band < pc->bandCount && band < pc->bands->recordCount) {
      CBandRecord* r = pc->bands->GetRecord(band);
      if (r->list) {
        // The state before the waiting runs: where they flush this band's
        // buffer, the flush finds the state sent already and the list gets
        // the state, the runs and the rectangle as with the runs first.
        if (ImmdStatus st = EmitState(r, pc)) return st;
        known->record = r;
        known->band = band;
        known->top = band * H;
        known->bottom = known->top + H - 1;
        return StackInBand(r, band, first, x0, x1, y0, y1, runs, n, pc);
      }
    }
  }
  if (*n) {
    if (ImmdStatus st = DrainRuns(runs, n, pc)) return st;
  }
  return addPaintRectangle(x0, x1, y0, y1, pc);
}

// The touched bands' open rectangles are closed. Only bands where a rectangle
// was built can have one (lists start without one), so the loop covers those
// of the touched range; bands built outside it keep theirs, and stay in the
// merge range for a later reset.
void resetBandMergeState(ImmdPaintContext* pc) {
  const int32_t mf = pc->mergeFirst, ml = pc->mergeLast;
  const int32_t tf = pc->touchedFirst, tl = pc->touchedLast;
  const int32_t first = std::max(tf, mf);
  const int32_t last = std::min(tl, ml);
  for (int32_t band = first; band <= last && band < pc->bands->recordCount; ++band) {
    CBandRecord* r = pc->bands->GetRecord(band);
    if (r->list) r->list->lastRectangle = nullptr;
  }
  // What is left of the merge range outside the touched range (its hull).
  int32_t keepFirst = 0x7FFF, keepLast = -1;
  if (mf <= ml) {
    if (tf > tl || ml < tf || mf > tl) {
      keepFirst = mf;
      keepLast = ml;
    } else {
      if (mf < tf) {
        keepFirst = mf;
        keepLast = tf - 1;
      }
      if (ml > tl) {
        if (keepFirst > keepLast) keepFirst = tl + 1;
        keepLast = ml;
      }
    }
  }
  pc->mergeFirst = static_cast<int16_t>(keepFirst);
  pc->mergeLast = static_cast<int16_t>(keepLast);
}

ImmdStatus finishPaint(ImmdPaintContext* pc) {
  ImmdStatus st = flushBandRuns(pc);
  if (!st) st = flushVerticalRuns(pc);
  if (!st) st = flushBandRectangles(pc);
  resetBandMergeState(pc);
  return st;
}

// ------------------------------------------------------------ paint preparation

void setPaintColor(const ImmdGState& g, ImmdPaintContext* pc) {
  pc->patternMode = g.patternMode;
  const uint8_t format = g.tile.data ? g.tile.format : 0;
  auto plain = [](uint32_t c, uint8_t* v) {
    const uint8_t r = c & 0xFF, gg = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
    if (r != gg || gg != b || (r != 0 && r != 255)) return false;
    *v = r;
    return true;
  };
  if (format == 1) {
    pc->firstColor = g.color1;
    pc->secondColor = g.color2;
    pc->colorClass = 2;
    uint8_t v1 = 0, v2 = 0;
    if (pc->alphaMode == 0 && plain(g.color1, &v1)) {
      const bool ok = g.patternMode == 0 || (plain(g.color2, &v2) && v1 == v2);
      if (ok) pc->colorClass = v1 == 0 ? 0 : 1;
    }
  } else if (format == 8 || format == 24 || format == 254) {
    pc->colorClass = g.tileColorClass;
  } else {
    pc->firstColor = g.color1;
    pc->colorClass = 2;
  }
  pc->tileHeight = g.tile.height;
}

void setPaintRop(uint32_t rop, ImmdPaintContext* pc, int16_t hasSource) {
  pc->requestedRop = rop;
  uint32_t r = rop & 0xFF;
  if (!hasSource) r = (r & 0x33) * 5;
  if (pc->colorClass == 0) r = (r & 0x0F) * 17;
  else if (pc->colorClass == 1) r = (r >> 4) * 17;
  pc->rop = r & 0xFF;
}

namespace {
const SpanSinks kRunSinks = {addHorizontalRun, addPaintRectangle};
const SpanSinks kRowRectSinks = {addRowRectangle, addPaintRectangle};
}  // namespace

void setPaintForFill(const ImmdGState& g, ImmdPaintContext* pc, uint32_t rop) {
  setPaintColor(g, pc);
  setPaintRop(rop, pc, 0);
  pc->sinks = (pc->optionFlags & IMMD_OPT_RECTSET_SPANS) ? &kRowRectSinks : &kRunSinks;
}

}  // namespace immd
