// Hit tests on the layout view's sheet cells and the page commands that walk
// the combined job: the page a click on a cell selects, the page that holds
// a position of a sheet side, the position under a point, the insertion bar
// of a drag, clearing the modified marks and turning the selected pages.
#pragma once

#include <cstdint>

#include "arrange/engine/job_settings.h"
#include "arrange/engine/thumb_layout.h"

namespace zv::arr {

class CCombinedJob;
class COrleskData;
class CPageData;

// The layout view's hit record.
struct SheetHit {
  int row = 0;
  int column = 0;    // 2 front, 3 back
  int position = 0;  // 1 to 4, -1 any
  RECT sheet{};
  JobSettings settings;
  CPageData* page = nullptr;
};

// The key of the page that a click on the cell selects; 0 for none.
uint64_t FindPageKeyAtCell(const CCombinedJob* combined, int row, int column);
// True when a page of the row's side holds hit->position (any page for -1);
// the record then holds the page, its settings, the row and the column.
bool FindPageAtCellPosition(const CCombinedJob* combined, int row, int column, SheetHit* hit);
// True when the point lies on the sheet of the record's page; the record
// then holds the sheet rectangle and the position, *rect that position's
// page rectangle.
bool HitTestSheet(const CCombinedJob* combined, const RECT& cell, POINT point, RECT* rect, SheetHit* hit);
// The drop bar before or after the rectangle (vertical: beside it), outside
// the list's header.
void DrawInsertionBar(HDC dc, const ISheetList& list, const RECT& r, HBRUSH brush, bool after, bool vertical);
// Clears every page's modified mark.
void ClearPageModifiedMarks(CCombinedJob* combined);
// Turns every selected page (or every page of a selected job) by +90 or -90
// from `first` on.
void RotateSelectedPages(CCombinedJob* combined, const ITreeSelection& tree, COrleskData* first, int step);
// The rotation after a turn: -180 gives 180, above 180 gives -90.
int32_t TurnedRotation(int32_t rotation, int step);

}  // namespace zv::arr
