// The layout view's sheet thumbnails: one list row per printed sheet, column
// 2 its front, column 3 its back. A cell shows the sheet as a white
// rectangle in proportion to its paper, the pages of that side as preview
// thumbnails in their N-up positions with frames that tell the selection,
// dotted grey boxes for empty positions, a placeholder text on the back of a
// one-sided sheet, and two circles at the binding edge of a two-sided sheet.
//
// DrawSheetCell and the hit tests see the view through two small
// interfaces: ISheetList (the report list: its cells' bounds, its header and
// its device context) and ITreeSelection (the selected state of the tree
// items that jobs and pages have as their keys).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "arrange/engine/job_settings.h"
#include "arrange/engine/work_files.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/draw.h"

namespace zv::arr {

class CCombinedJob;
class CDrvUIDll;
class CPageData;

// The layout view's list: the cell (list sub-item) rectangles of a row and
// column, the header's client rectangle in list-client coordinates, and a
// device context to draw on.
class ISheetList {
 public:
  virtual ~ISheetList() = default;
  virtual bool GetCellRect(int row, int column, RECT* out) const = 0;
  virtual bool GetHeaderRect(RECT* out) const = 0;
  virtual HDC GetDC() = 0;
  virtual void ReleaseDC(HDC dc) = 0;
};

// The tree's selected state of an item (a node's key).
class ITreeSelection {
 public:
  virtual ~ITreeSelection() = default;
  virtual bool IsSelected(uint64_t key) const = 0;
};

// The layout view's colours and brushes.
inline constexpr COLORREF kLayoutBackground = RGB(187, 187, 179);
inline constexpr COLORREF kLayoutSelection = RGB(96, 160, 240);
inline constexpr COLORREF kLayoutWhite = RGB(255, 255, 255);
inline constexpr COLORREF kLayoutLightGrey = RGB(229, 229, 229);
inline constexpr COLORREF kLayoutDarkGrey = RGB(80, 80, 80);
struct LayoutBrushes {
  HBRUSH background = nullptr, selection = nullptr, white = nullptr, lightGrey = nullptr;
  LayoutBrushes();
  ~LayoutBrushes();
  LayoutBrushes(const LayoutBrushes&) = delete;
  LayoutBrushes& operator=(const LayoutBrushes&) = delete;
};

// What the painter reads of the layout view.
struct LayoutView {
  CCombinedJob* combined = nullptr;
  const WorkFolder* folder = nullptr;  // CMB_FOLDER, where the previews lie
  const CDrvUIDll* ui = nullptr;       // texts 10038, 10039 and the font list 1058
  const LayoutBrushes* brushes = nullptr;
};

// The sheet's extents (long side, short side) in pixels by paper size code;
// {0, 106} for codes without extents.
struct SheetExtents {
  int longSide = 0, shortSide = 106;
};
SheetExtents ThumbExtents(uint32_t paperSize);
// Whether the page's sheet is drawn with its long side horizontal.
bool IsLandscapeSheet(const CPageData& page, const CCombinedJob& combined);

// The rectangle of position 1 to 4 on the page's sheet in the cell whose
// top-left corner is `at`; its height, -1 without a point or rectangle.
int GetPageThumbRect(const POINT* at, RECT* out, const CPageData& page, const CCombinedJob& combined, int position);
// The sheet rectangle enlarged by 2 pixels a side, from a page's settings.
int GetSheetRect(const POINT* at, RECT* out, const JobSettings& s);
// The first page of the back-side run that ends at this page.
CPageData* FindBackRunStart(const CPageData* page, const CCombinedJob* combined);
// The position (1 to 4) of the page at `index` among a side's pages, from
// the first page's pages per sheet, orientation and layout order.
int PositionOfIndex(const CPageData& first, int index);

// A page's thumbnail bitmap, made from its preview file for one paint.
class CLayoutBitmap {
 public:
  CLayoutBitmap(const CCombinedJob* combined, const WorkFolder* folder) : combined_(combined), folder_(folder) {}
  virtual ~CLayoutBitmap();
  CLayoutBitmap(const CLayoutBitmap&) = delete;
  CLayoutBitmap& operator=(const CLayoutBitmap&) = delete;

  bool CreateForPage(HDC dc, const CPageData& page);
  // The device bitmap of the file at `path` turned by angle (0, 90, -90) and
  // by the page's rotation; null on failure.
  HBITMAP LoadPageBitmap(HDC dc, const std::string& path, int angle, const CPageData& page);
  // A whole bitmap file image letterboxed into a frame of exchanged width and
  // height (white around it); empty on failure.
  static std::vector<uint8_t> FitIntoTurnedFrame(HDC dc, const std::vector<uint8_t>& file);
  HBITMAP Bitmap() const { return bitmap_; }

 private:
  const CCombinedJob* combined_;
  const WorkFolder* folder_;
  HBITMAP bitmap_ = nullptr;
};

// A one-pixel black frame, then the brush's frame one and two pixels out.
void DrawPageFrame(HDC dc, const RECT& r, HBRUSH brush);
// Dashes of 2 pixels every 4 around the rectangle, white or dark grey.
void DrawDottedBorder(HDC dc, const RECT& r, bool white);
// White text centred in the rectangle, "@" breaking lines.
void DrawCellText(HDC dc, const RECT& r, const std::u16string& text);
// The two circles at the binding edge of a two-sided sheet.
void DrawBindingMarks(HDC dc, const CPageData& page, const CCombinedJob& combined, const RECT& sheet, bool back);

// Paints one cell (column 2 front, 3 back) of the row: a full paint, or the
// highlight refresh that redraws only the pages whose selection changed.
void DrawSheetCell(const LayoutView& view, ISheetList& list, int row, int column, const ITreeSelection& tree,
                   bool fullPaint);

}  // namespace zv::arr
