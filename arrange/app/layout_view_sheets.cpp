// The layout view's sheet assembly: which row (sheet), side and slot each
// page of the combined job takes, in print order.
#include "arrange/app/layout_view.h"

#include "arrange/engine/combined_job.h"
#include "arrange/engine/sheet_marks.h"

namespace zv::arr {

namespace {

// The orientation a page's turned-sheet bit gives.
int32_t TurnedSheetOrientation(uint32_t flags) { return (flags & kPageOwnLandscape) ? 2 : 1; }

// The walk's state between pages.
struct Assembly {
  bool start = true, prevBack = false;
  int32_t e = 0;  // free slots left on the current side
  int side = 0;   // 0 front, 1 back
  int row = 0;
  // The current sheet's attributes.
  int32_t nUp = 1, orientation = 1;
  uint32_t paper = 0, duplex = 0, colour = 1;
  SheetRowSink* rows = nullptr;

  void Close(uint32_t withPaper) {
    if (rows) rows->CloseRow(row, withPaper);
    ++row;
  }

  // The page's step; true when it was placed (consumed), false when it
  // closed the row and must start the next sheet.
  bool Place(CPageData& p) {
    const int32_t n = int32_t(p.GetPagesPerSheet());
    uint32_t flags = p.GetPageFlags();
    JobSettings f = p.GetSettings();
    if (start && side == 0) {
      // The first page of a sheet: front side, slot 0, the orientation of
      // its turned-sheet bit.
      start = false;
      e = n - 1;
      flags &= ~(kPageLinked | kPageSheetMark | kPagePositionMask);
      const int32_t o = TurnedSheetOrientation(flags);
      if (o != f.orientation) {
        f.orientation = o;
        p.SetFlags(p.GetFlags() & ~kNodeTurned);
        f.modified = 1;
        if (n == 1 || n == 2) f.layoutOrder = o == 1 ? 4 : 6;
      }
      p.SetPageFlags(flags);
      f.sheetNumber = row;
      p.SetSettings(f);
      if (e == 0) {
        start = true;
        if (p.GetDuplex() != 0) {
          e = 1;
          side = 1;
        } else {
          Close(p.GetPaperSize());
        }
      }
      return true;
    }
    if (start) {  // the first page of a back side
      e = n;
      start = false;
    } else if (side == 0 && n != nUp && (flags & kPageSheetMark) && e != 0) {
      // A page pinned to a back side leaves the rest of the front empty.
      e = n;
      side = 1;
    }
    bool fits = n == nUp || (side == 1 && (flags & kPageSheetMark) && !prevBack && e == n);
    fits = fits && p.GetPaperSize() == paper && p.GetDuplex() == duplex && p.GetColorMode() == colour;
    bool store = false;
    if (fits && f.orientation != orientation) {
      const uint32_t node = p.GetFlags();
      p.SetFlags(orientation != TurnedSheetOrientation(flags) ? node | kNodeTurned : node & ~kNodeTurned);
      f.modified = 1;
      f.orientation = orientation;
      store = true;
    }
    if (f.pagesPerSheet == 1 || f.pagesPerSheet == 2) {
      if (f.orientation == 1 && f.layoutOrder == 6) {
        f.layoutOrder = 4;
        store = true;
      } else if (f.orientation != 1 && (f.layoutOrder == 4 || f.layoutOrder == 5)) {
        f.layoutOrder = 6;
        store = true;
      }
    }
    if (store) p.SetSettings(f);
    if (!fits) {
      Close(paper);
      start = true;
      side = 0;
      return false;
    }
    --e;
    flags = (flags & ~kPagePositionMask) | ((uint32_t(n - e - 1) << kPagePositionShift) & kPagePositionMask);
    if (side == 1)
      flags |= kPageLinked;
    else
      flags &= ~(kPageLinked | kPageSheetMark);
    p.SetPageFlags(flags);
    f.sheetNumber = row;
    p.SetSettings(f);
    if (e == 0) {
      start = true;
      if (p.GetDuplex() == 0) {
        // A one-sided sheet ends here, on whichever side the page lay.
        Close(p.GetPaperSize());
        side = 0;
      } else if (side == 1) {
        Close(p.GetPaperSize());
        side = 0;
      } else {
        e = n;
        side = 1;
      }
    }
    return true;
  }

  // After each step: the sheet takes the attributes of a page that leaves
  // room on its side or opens a back side.
  void Follow(const CPageData& p) {
    if (e == 0 && side != 1) return;
    nUp = int32_t(p.GetPagesPerSheet());
    paper = p.GetPaperSize();
    duplex = p.GetDuplex();
    colour = p.GetColorMode();
    orientation = int32_t(p.GetOrientation());
  }
};

}  // namespace

int AssembleSheets(CCombinedJob* combined, SheetRowSink* rows) {
  if (!combined) return 0;
  Assembly a;
  a.rows = rows;
  CPageData* last = nullptr;
  for (COrleskData* node = combined->GetFirstNode(); node; node = combined->GetNextTopNode(node)) {
    CPageData* p = node->GetType() == kJobNode ? static_cast<CJobData*>(node)->GetFirstPage()
                                                 : static_cast<CPageData*>(node);
    if (!p) continue;  // a job without pages
    while (p) {
      // A page that does not fit is taken again as the start of the next
      // sheet, which always places it.
      const bool placed = a.Place(*p);
      a.Follow(*p);
      last = p;
      if (!placed) continue;
      if (node->GetType() != kJobNode) break;
      CPageData* next = CJobData::Next(p);
      if (!next) break;
      p = next;
    }
    a.prevBack = (last->GetPageFlags() & kPageLinked) != 0;
  }
  // The back-side pin carried over each back side.
  PropagateSheetMarks(combined);
  if (last) {
    const bool open = last->GetDuplex() != 0 ? (a.side == 1 || a.e != 0) : a.e != 0;
    if (open) a.Close(last->GetPaperSize());
  }
  return a.row;
}

}  // namespace zv::arr
