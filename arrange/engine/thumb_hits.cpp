/*
 * Turns places on the layout view's sheet cells into pages, and applies page commands to the
 * combined job. A hit takes two steps: FindPageAtCellPosition stores the matching page and its
 * settings in the SheetHit, then HitTestSheet works out the sheet rectangle and the position under
 * the point from them. The record is thus both input and output, and HitTestSheet refuses one
 * without a page. Its rectangles come from GetSheetRect and GetPageThumbRect, which also place the
 * pages when a cell is drawn, so a change there moves both.
 */
#include "arrange/engine/thumb_hits.h"

#include "arrange/engine/combined_job.h"
#include "arrange/engine/job_data.h"
#include "arrange/engine/page_data.h"
#include "arrange/engine/page_walk.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/regionops.h"

namespace zv::arr {

namespace {

bool OnBackSide(const CPageData& p) { return (p.GetPageFlags() & kPageLinked) != 0; }

// Whether the page (its place n on the sheet) holds the position.
bool HoldsPosition(const CPageData& p, int position) {
  // The inverse of the table in PositionOfIndex, so the two must change together. With order 3,
  // place 1 is drawn at position 4, and kFour[3][4] is 1. Column 0 is filler, since positions
  // start at 1.
  static constexpr int kFour[4][5] = {
      // position 1..4 -> n, by order 0..3; any other order {0, 0, 3, 3}
      {-1, 0, 1, 2, 3}, {-1, 1, 0, 3, 2}, {-1, 0, 2, 1, 3}, {-1, 2, 0, 3, 1}};
  const int n = int(p.GetSheetPosition());
  if (position < 1 || position > 4) return false;
  auto table = [&] {
    const uint32_t order = p.GetLayoutOrder();
    const int held = order <= 3 ? kFour[order][position] : (position <= 2 ? 0 : 3);
    return n == held;
  };
  switch (p.GetPagesPerSheet()) {
    case 2:
      if (position > 2) return false;
      // Order 5 exchanges the two places: place 0 matches position 2 and place 1 matches position
      // 1.
      if (p.GetLayoutOrder() == 5) return position == 1 ? n != 0 : n != 1;
      return n == position - 1;
    case 1:
      return position == 1 ? n == 0 : table();
    default:
      return table();
  }
}

}  // namespace

uint64_t FindPageKeyAtCell(const CCombinedJob* combined, int row, int column) {
  if (!combined) return 0;
  uint64_t key = 0;
  WalkPages(*combined, [&](CPageData* p) {
    if (p->GetSheetNumber() > row) return false;
    // Later pages overwrite the key. For a row with fronts A and B and then back C, column 2 gives
    // B, because the callback ends at C, and column 3 gives C. Without C, column 3 gives B as
    // well.
    if (column != 3) {
      if (p->GetSheetNumber() < row) return true;
      if (OnBackSide(*p)) return false;
      key = p->GetKey();
      return true;
    }
    if (p->GetSheetNumber() == row) key = p->GetKey();
    return true;
  });
  return key;
}

bool FindPageAtCellPosition(const CCombinedJob* combined, int row, int column, SheetHit* hit) {
  if (!combined || !hit) return false;
  CPageData* found = nullptr;
  WalkPages(
      *combined,
      [&](CPageData* p) {
        if (p->GetSheetNumber() < row) return true;
        // Giving up at the first higher number relies on sheet numbers not falling along the walk.
        if (p->GetSheetNumber() > row) return false;
        bool match;
        // The caller must set the position beforehand. With -1, column 3 takes the row's first
        // back page and another column the row's first page of either side. The record stays
        // untouched when nothing matches.
        if (hit->position == -1)
          match = column == 3 ? OnBackSide(*p) : true;
        else if (column == 2 || column == 3)
          match = OnBackSide(*p) == (column == 3) && HoldsPosition(*p, hit->position);
        else
          match = false;
        if (match) found = p;
        return !match;
      },
      [](CJobData*) { return false; });
  if (!found) return false;
  hit->settings = found->GetSettings();
  hit->row = row;
  hit->column = column;
  hit->page = found;
  return true;
}

bool HitTestSheet(const CCombinedJob* combined, const RECT& cell, POINT pt, RECT* rect, SheetHit* hit) {
  if (!combined || !rect || !hit || !hit->page) return false;
  const POINT at{cell.left, cell.top};
  RECT r{};
  GetSheetRect(&at, &r, hit->settings);
  if (pt.x < r.left || pt.x > r.right || pt.y < r.top || pt.y > r.bottom) return false;
  const LONG x = pt.x, y = pt.y;
  int position = 1;
  switch (hit->settings.pagesPerSheet) {
    case 4: {
      // The dividing lines lie 2 units before the centre: a sheet 78 wide is split at left + 37.
      // The comparisons are strict, so a point on a dividing line or an outer edge falls in no
      // quarter and gives position 1.
      const LONG cx = r.left + (r.right - r.left - 4) / 2, cy = r.top + (r.bottom - r.top - 4) / 2;
      const bool left = r.left < x && x < cx, right = cx < x && x < r.right;
      const bool top = r.top < y && y < cy, bottom = cy < y && y < r.bottom;
      position = left && top ? 1 : right && top ? 2 : left && bottom ? 3 : right && bottom ? 4 : 1;
      break;
    }
    case 2:
      if (r.bottom - r.top > r.right - r.left) {
        const LONG cy = r.top + (r.bottom - r.top - 4) / 2;
        position = r.left < x && x < r.right && cy < y && y < r.bottom ? 2 : 1;
      } else {
        const LONG cx = r.left + (r.right - r.left - 4) / 2;
        position = cx < x && x < r.right && r.top < y && y < r.bottom ? 2 : 1;
      }
      break;
    default: break;
  }
  hit->sheet = r;
  hit->position = position;
  GetPageThumbRect(&at, rect, *hit->page, *combined, position);
  return true;
}

void DrawInsertionBar(HDC dc, const ISheetList& list, const RECT& r, HBRUSH brush, bool after, bool vertical) {
  RECT header{};
  if (list.GetHeaderRect(&header)) ExcludeClipRect(dc, header.left, header.top, header.right, header.bottom);
  RECT bar;
  if (vertical)
    bar = after ? RECT{r.right + 1, r.top, r.right + 3, r.bottom} : RECT{r.left - 3, r.top, r.left - 1, r.bottom};
  else
    bar = after ? RECT{r.left, r.bottom + 1, r.right, r.bottom + 3} : RECT{r.left, r.top - 3, r.right, r.top - 1};
  // FrameRect draws a border one unit wide, so it fills this two-unit bar completely.
  FrameRect(dc, &bar, brush);
  // This removes the whole clip region, including one the caller had selected.
  SelectClipRgn(dc, nullptr);
}

void ClearPageModifiedMarks(CCombinedJob* combined) {
  if (!combined) return;
  WalkPages(*combined, [](CPageData* p) {
    if (p->IsModified()) p->SetModified(0);
    return true;
  });
}

int32_t TurnedRotation(int32_t rotation, int step) {
  int32_t r = rotation + step;
  // Keeps quarter turns within -90, 0, 90 and 180: 180 + 90 = 270 becomes -90, and -90 - 90 = -180
  // becomes 180.
  if (r == -180) r = 180;
  else if (r > 180) r = -90;
  return r;
}

void RotateSelectedPages(CCombinedJob* combined, const ITreeSelection& tree, COrleskData* first, int step) {
  if (!combined) return;
  auto turn = [&](CPageData* p) {
    p->SetRotation(uint32_t(TurnedRotation(int32_t(p->GetRotation()), step)));
    p->SetRotationFlag(p->GetRotationFlag() ? 0 : 1);
  };
  for (COrleskData* n = first; n; n = n->GetNext()) {
    if (n->GetType() == kJobNode) {
      auto* job = static_cast<CJobData*>(n);
      // A page selected along with its job is still turned once, because the two conditions are
      // joined by "or".
      const bool all = tree.IsSelected(job->GetKey());
      for (CPageData* p = job->GetFirstPage(); p; p = CJobData::Next(p))
        if (all || tree.IsSelected(p->GetKey())) turn(p);
    } else if (tree.IsSelected(n->GetKey())) {
      // The cast is unchecked: a node that is not a job must be a page.
      turn(static_cast<CPageData*>(n));
    }
  }
}

}  // namespace zv::arr
