/*
 * Assigns every page of a combined job, in print order, its place on a sheet. RecomputeSheetMarks
 * feeds the pages one by one to a single SheetWalk, whose state carries over from page to page, so
 * the outcome for a page depends on the pages before it. A second walk then copies the back-side
 * start mark along each side; it relies on the position and back-side flags that the first one has
 * stored.
 */
#include "arrange/engine/sheet_marks.h"

#include "arrange/engine/combined_job.h"

namespace zv::arr {

namespace {

struct SheetRef {
  uint32_t pagesPerSheet = 1, paper = 0, duplex = 0, color = 1, orientation = 1;
};

// atStart_ means the next page opens a side, back_ tells which side, r_ is the number of places
// still free on it and n_ the sheet number, counted from 0.
class SheetWalk {
 public:
  void Page(CPageData& p, bool prevNodeBack) {
    // Runs at most twice: a refusal sets the state to a new front side, which FrontStart accepts
    // from any page.
    for (;;) {
      if (atStart_ && !back_) {
        FrontStart(p);
        break;
      }
      if (atStart_ && back_) {
        r_ = p.GetPagesPerSheet();
        atStart_ = false;
      }
      if (Other(p, prevNodeBack)) break;
      // Does not fit: the page opens the next sheet.
      atStart_ = true;
      back_ = false;
      ++n_;
    }
    if (r_ != 0 || (atStart_ && back_)) {
      ref_.pagesPerSheet = p.GetPagesPerSheet();
      ref_.paper = p.GetPaperSize();
      ref_.duplex = p.GetDuplex();
      ref_.color = p.GetColorMode();
      ref_.orientation = p.GetOrientation();
    }
  }

 private:
  static uint32_t Natural(const CPageData& p) { return (p.GetPageFlags() & kPageOwnLandscape) ? 2 : 1; }

  void Store(CPageData& p, JobSettings& s, uint32_t flags) {
    p.SetPageFlags(flags);
    s.sheetNumber = n_;
    s.pageFlags = flags;
    s.nodeFlags = p.GetFlags();
    p.SetSettings(s);
  }

  void FrontStart(CPageData& p) {
    atStart_ = false;
    r_ = p.GetPagesPerSheet() - 1;
    uint32_t flags = p.GetPageFlags() & ~(kPagePositionMask | kPageSheetMark | kPageLinked);
    JobSettings s = p.GetSettings();
    const uint32_t natural = Natural(p);
    if (natural != p.GetOrientation()) {
      s.orientation = static_cast<int32_t>(natural);
      p.SetFlags(p.GetFlags() & ~kNodeTurned);
      s.modified = 1;
      if (p.GetPagesPerSheet() == 1 || p.GetPagesPerSheet() == 2) s.layoutOrder = natural == 1 ? 4 : 6;
    }
    Store(p, s, flags);
    // A one-up page fills its side: without duplex the next page gets a new sheet, with it the
    // back of this one.
    if (r_ == 0) {
      atStart_ = true;
      if (p.GetDuplex() == 0) {
        ++n_;
      } else {
        r_ = 1;
        back_ = true;
      }
    }
  }

  // Step for a page that does not start a front side; false when it does
  // not fit the sheet.
  bool Other(CPageData& p, bool prevNodeBack) {
    const uint32_t pps = p.GetPagesPerSheet();
    // A sheet-marked page with another page count closes a partly filled front early and goes to
    // the back, where all its places are free.
    if (!back_ && pps != ref_.pagesPerSheet && (p.GetPageFlags() & kPageSheetMark) && r_ != 0) {
      r_ = pps;
      back_ = true;
    }
    bool fits = false;
    // Another page count is accepted only for a marked page that is the first on a back side, and
    // then only if the previous top node did not end on a back side.
    const bool backException =
        pps != ref_.pagesPerSheet && back_ && (p.GetPageFlags() & kPageSheetMark) && !prevNodeBack && r_ == pps;
    if (pps == ref_.pagesPerSheet || backException)
      fits = p.GetPaperSize() == ref_.paper && p.GetDuplex() == ref_.duplex && p.GetColorMode() == ref_.color;
    JobSettings s = p.GetSettings();
    bool changed = false;
    if (fits && p.GetOrientation() != ref_.orientation) {
      s.orientation = static_cast<int32_t>(ref_.orientation);
      const uint32_t node = p.GetFlags();
      p.SetFlags(Natural(p) != ref_.orientation ? node | kNodeTurned : node & ~kNodeTurned);
      s.modified = 1;
      changed = true;
    }
    if (pps == 1 || pps == 2) {
      if (s.orientation == 1 && s.layoutOrder == 6) {
        s.layoutOrder = 4;
        changed = true;
      } else if (s.orientation == 2 && (s.layoutOrder == 4 || s.layoutOrder == 5)) {
        s.layoutOrder = 6;
        changed = true;
      }
    }
    if (changed) {
      s.nodeFlags = p.GetFlags();
      p.SetSettings(s);
    }
    if (!fits) return false;
    const uint32_t side = pps;
    if (r_ > 0) --r_;
    uint32_t flags = p.GetPageFlags() & ~kPagePositionMask;
    // With 4 pages a side, the second page leaves r_ at 2 and gets position 4 - 2 - 1 = 1.
    flags |= ((side - r_ - 1) << kPagePositionShift) & kPagePositionMask;
    if (back_)
      flags |= kPageLinked;
    else
      flags &= ~(kPageLinked | kPageSheetMark);
    s = p.GetSettings();
    Store(p, s, flags);
    if (r_ == 0) {
      atStart_ = true;
      if (ref_.duplex == 0) {
        ++n_;
        back_ = false;
      } else if (back_) {
        back_ = false;
        ++n_;
      } else {
        back_ = true;
        r_ = side;
      }
    }
    return true;
  }

  int32_t n_ = 0;
  uint32_t r_ = 0;
  bool back_ = false;
  bool atStart_ = true;
  SheetRef ref_;
};

}  // namespace

void RecomputeSheetMarks(CCombinedJob* combined) {
  if (!combined) return;
  SheetWalk walk;
  bool prevNodeBack = false;
  for (COrleskData* n = combined->GetFirstNode(); n; n = combined->GetNextTopNode(n)) {
    CPageData* last = nullptr;
    if (n->GetType() == kJobNode) {
      for (CPageData* p = static_cast<CJobData*>(n)->GetFirstPage(); p; p = CJobData::Next(p)) {
        walk.Page(*p, prevNodeBack);
        last = p;
      }
    } else {
      last = static_cast<CPageData*>(n);
      walk.Page(*last, prevNodeBack);
    }
    // Updated after the whole node, so the pages of a job all see the side on which the node
    // before it ended.
    if (last) prevNodeBack = (last->GetPageFlags() & kPageLinked) != 0;
  }
  PropagateSheetMarks(combined);
}

void PropagateSheetMarks(CCombinedJob* combined) {
  if (!combined) return;
  // A marked first page on a four-up back side passes its mark to the other three; the next page
  // at position 0 of a back side sets it anew.
  bool mark = false;
  for (CPageData* p = combined->GetFirstPage(); p; p = combined->GetNextPage(p)) {
    uint32_t f = p->GetPageFlags();
    if (!(f & kPageLinked)) {
      f &= ~kPageSheetMark;
    } else if (!(f & kPagePositionMask)) {
      mark = (f & kPageSheetMark) != 0;
    } else if (p->GetPagesPerSheet() != 1) {
      f = mark ? f | kPageSheetMark : f & ~kPageSheetMark;
    }
    p->SetPageFlags(f);
  }
}

}  // namespace zv::arr
