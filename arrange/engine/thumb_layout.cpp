/*
 * Places and paints the sheet cells of the layout view. Paper size, orientation and pages per
 * sheet give a sheet rectangle inside the cell, and a position number gives each page's rectangle
 * on it. DrawSheetCell ties this together: it collects the pages of one side of a row, loads each
 * preview through CLayoutBitmap, stretches it into its rectangle, frames it and adds the binding
 * marks. Each page remembers whether it was last drawn selected, so a partial paint redraws just
 * the pages whose selection has changed. Hit tests use the same rectangle functions.
 */
#include "arrange/engine/thumb_layout.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "arrange/engine/combined_job.h"
#include "arrange/engine/drv_ui_dll.h"
#include "arrange/engine/job_data.h"
#include "arrange/engine/page_data.h"
#include "arrange/engine/page_walk.h"
#include "arrange/engine/preview_dib.h"
#include "arrange/engine/record_file.h"
#include "platform/base/endian.h"
#include "platform/gdi/dibits.h"
#include "platform/gdi/measure.h"
#include "platform/gdi/printblt.h"
#include "platform/gdi/regionops.h"
#include "platform/gdi/text.h"

namespace zv::arr {

namespace {

constexpr size_t kBmpFileHead = 14;
// The two texts for a back column that has no back pages and whose front is not two-sided.
constexpr uint32_t kTextLandscapeBack = 10038;
constexpr uint32_t kTextPortraitBack = 10039;
// A text list whose first entry is used as the font's face name and whose second as its size in
// points.
constexpr uint32_t kFontList = 1058;

bool IsBack(const CPageData& p) { return (p.GetPageFlags() & kPageLinked) != 0; }
bool IsTurnedSheet(uint32_t pageFlags) { return (pageFlags & kPageOwnLandscape) != 0; }

// Landscape for a front page's orientation and pages per sheet.
bool FrontLandscape(uint32_t orientation, uint32_t perSheet) {
  // Two pages on a sheet turn it against its pages: orientation 1 is landscape at two per sheet,
  // while orientation 2 is landscape at one or four. Other counts give portrait.
  return (orientation == 2 && (perSheet == 1 || perSheet == 4)) || (orientation == 1 && perSheet == 2);
}
// The same rule with the turned flag in place of orientation 2: a turned sheet is landscape at one
// or four pages, and an unturned one at two.
bool BackLandscape(bool turned, uint32_t perSheet) { return turned ? (perSheet == 1 || perSheet == 4) : perSheet == 2; }

struct Extent {
  int horizontal, vertical;
};
Extent SheetExtent(uint32_t paperSize, bool landscape) {
  const SheetExtents e = ThumbExtents(paperSize);
  return landscape ? Extent{e.longSide, e.shortSide} : Extent{e.shortSide, e.longSide};
}

// The bitmap file image's pixel offset, or 0 when it is not one read here.
size_t CheckBitmapFile(const std::vector<uint8_t>& f) {
  // The size stated at offset 2 may be smaller than the data but not larger, and the packed bitmap
  // is checked within that stated size. Its offset counts from behind the file header, so the
  // header's length is added, except to 0, which must stay the failure value.
  if (f.size() < kBmpFileHead || f[0] != 'B' || f[1] != 'M') return 0;
  const uint32_t stated = le::get32(f.data(), 2);
  if (stated < kBmpFileHead || stated > f.size()) return 0;
  const size_t at = CheckPackedBitmap(f.data() + kBmpFileHead, stated - kBmpFileHead);
  return at ? kBmpFileHead + at : 0;
}

// The page stores its rotation unsigned; the cast brings back negative values such as -90.
int32_t Rotation(const CPageData& p) { return static_cast<int32_t>(p.GetRotation()); }

}  // namespace

LayoutBrushes::LayoutBrushes()
    : background(CreateSolidBrush(kLayoutBackground)),
      selection(CreateSolidBrush(kLayoutSelection)),
      white(CreateSolidBrush(kLayoutWhite)),
      lightGrey(CreateSolidBrush(kLayoutLightGrey)) {}

// The brushes belong to this object, so it must outlive the drawing that uses them. One that could
// not be created is null and is skipped.
LayoutBrushes::~LayoutBrushes() {
  for (HBRUSH b : {background, selection, white, lightGrey})
    if (b) DeleteObject(b);
}

SheetExtents ThumbExtents(uint32_t paperSize) {
  switch (paperSize) {
    case 8: return {142, 98};
    case 9: return {106, 75};
    case 12: return {129, 92};
    case 13: return {91, 65};
    default: return {0, 106};
  }
}

// Steps back while the previous page is a back page. For front A and backs B and C, both B and C
// give B. The given page itself is not tested, so callers pass back pages. The result is null for
// null input only.
CPageData* FindBackRunStart(const CPageData* page, const CCombinedJob* combined) {
  if (!page || !combined) return nullptr;
  const CPageData* cur = page;
  for (CPageData* prev = combined->GetPrevPage(cur); prev && IsBack(*prev); prev = combined->GetPrevPage(cur))
    cur = prev;
  return const_cast<CPageData*>(cur);
}

bool IsLandscapeSheet(const CPageData& page, const CCombinedJob& combined) {
  if (!IsBack(page)) return FrontLandscape(page.GetOrientation(), page.GetPagesPerSheet());
  const CPageData* start = FindBackRunStart(&page, &combined);
  // The turned flag comes from the first page of the back run, so the pages of one back side agree
  // on the sheet's direction; the count per sheet is the page's own. The start cannot be null
  // here, as both arguments are real objects.
  return BackLandscape(IsTurnedSheet(start->GetPageFlags()), page.GetPagesPerSheet());
}

// The point is the cell's top left corner. The result is the rectangle's height, 0 for a position
// the sheet does not have, and -1 for null pointers.
int GetPageThumbRect(const POINT* at, RECT* out, const CPageData& page, const CCombinedJob& combined, int position) {
  if (!at || !out) return -1;
  const Extent e = SheetExtent(page.GetPaperSize(), IsLandscapeSheet(page, combined));
  const LONG x = at->x, y = at->y;
  // Centres the sheet on (105, 75) from the cell's corner. Paper size 9 in portrait is 75 by 106;
  // halving drops the odd unit, so a cell at (0, 0) gets {68, 22, 142, 128}.
  const RECT sheet{x - e.horizontal / 2 + 105, y - e.vertical / 2 + 75, x + e.horizontal / 2 + 105,
                   y + e.vertical / 2 + 75};
  const LONG width = sheet.right - sheet.left, height = sheet.bottom - sheet.top;
  RECT r{};
  switch (page.GetPagesPerSheet()) {
    case 2: {
      r = {sheet.left + 1, sheet.top + 1, sheet.right - 1, sheet.bottom - 1};
      // Positions 3 and 4 act as 1 and 2 here, so a four-page position still finds a half.
      const bool first = position == 1 || position == 3, second = position == 2 || position == 4;
      if (!first && !second) {
        r = {};
      } else if (width >= height) {
        if (first) r.right = sheet.left + width / 2 - 2;
        else r.left = sheet.left + width / 2 + 2;
      } else {
        if (first) r.bottom = sheet.top + height / 2 - 2;
        else r.top = sheet.top + height / 2 + 2;
      }
      break;
    }
    case 4: {
      const LONG cx = sheet.left + width / 2, cy = sheet.top + height / 2;
      switch (position) {
        case 1: r = {sheet.left + 1, sheet.top + 1, cx - 2, cy - 2}; break;
        case 2: r = {cx + 2, sheet.top + 1, sheet.right - 1, cy - 2}; break;
        case 3: r = {sheet.left + 1, cy + 2, cx - 2, sheet.bottom - 1}; break;
        case 4: r = {cx + 2, cy + 2, sheet.right - 1, sheet.bottom - 1}; break;
        default: r = {}; break;
      }
      break;
    }
    // A single page covers the sheet plus 2 units on each side, which is the rectangle
    // GetSheetRect gives for the same sheet.
    default: r = {sheet.left - 2, sheet.top - 2, sheet.right + 2, sheet.bottom + 2}; break;
  }
  *out = r;
  return r.bottom - r.top;
}

// Works from the settings alone: for a back page it takes the turned flag of these settings and
// does not search for the start of the back run as IsLandscapeSheet does. Paper size 9 in portrait
// with the cell at (0, 0) gives {66, 20, 144, 130} and returns 110.
int GetSheetRect(const POINT* at, RECT* out, const JobSettings& s) {
  if (!at || !out) return -1;
  const uint32_t perSheet = uint32_t(s.pagesPerSheet);
  const bool landscape = (s.pageFlags & kPageLinked) ? BackLandscape(IsTurnedSheet(s.pageFlags), perSheet)
                                                     : FrontLandscape(uint32_t(s.orientation), perSheet);
  const Extent e = SheetExtent(s.paperSize, landscape);
  const LONG x = at->x, y = at->y;
  *out = {x - e.horizontal / 2 + 103, y - e.vertical / 2 + 73, x + e.horizontal / 2 + 107, y + e.vertical / 2 + 77};
  return out->bottom - out->top;
}

// Gives the position at which the index-th page of a side is drawn, or 0 when the sheet has no
// such place. The settings of the side's first page decide for the whole side.
int PositionOfIndex(const CPageData& first, int index) {
  // Order 3 fills the right column downwards and then the left: 2, 4, 1, 3. HoldsPosition in
  // thumb_hits.cpp holds the inverse table.
  static constexpr int kFour[4][4] = {{1, 2, 3, 4}, {2, 1, 4, 3}, {1, 3, 2, 4}, {2, 4, 1, 3}};
  if (index < 0 || index > 3) return 0;
  switch (first.GetPagesPerSheet()) {
    case 2:
      if (index > 1) return 0;
      if (first.GetOrientation() == 1 && first.GetLayoutOrder() == 5) return index == 0 ? 2 : 1;
      return index + 1;
    case 4: {
      const uint32_t order = first.GetLayoutOrder();
      return order <= 3 ? kFour[order][index] : index + 1;
    }
    default: return index == 0 ? 1 : 0;
  }
}

// ---- CLayoutBitmap ----------------------------------------------------------

CLayoutBitmap::~CLayoutBitmap() {
  if (bitmap_) DeleteObject(bitmap_);
}

// Loads the page's preview, turned to suit its sheet, and gives false when there is no folder, no
// preview name or no readable bitmap. The object owns the bitmap until the next call or its
// destruction.
bool CLayoutBitmap::CreateForPage(HDC dc, const CPageData& page) {
  if (!folder_) return false;
  std::u16string path = page.GetPreviewName();
  if (path.empty()) return false;
  MakeWorkFilePath(*folder_, path);
  int angle = 0;
  if (!IsBack(page)) {
    angle = (page.GetFlags() & kNodeTurned) ? 90 : 0;
  } else if (combined_) {
    const CPageData* start = FindBackRunStart(&page, combined_);
    // A back page is turned when its landscape flag differs from that of the page starting its
    // back run, so that it fits the sheet direction taken from that page.
    if (start != &page && IsTurnedSheet(start->GetPageFlags()) != IsTurnedSheet(page.GetPageFlags())) angle = 90;
  }
  if (bitmap_) DeleteObject(bitmap_);
  // A failed load stores null over the deleted handle, so the destructor does not delete it a
  // second time.
  bitmap_ = LoadPageBitmap(dc, WorkPathAnsi(path), angle, page);
  return bitmap_ != nullptr;
}

HBITMAP CLayoutBitmap::LoadPageBitmap(HDC dc, const std::string& path, int angle, const CPageData& page) {
  if (angle != 0 && angle != 90 && angle != -90) return nullptr;
  SpoolRecordFile f;
  if (!f.Open(path)) return nullptr;
  std::vector<uint8_t> file(f.bytes().begin(), f.bytes().end());
  if (!CheckBitmapFile(file)) return nullptr;
  const int32_t rotation = Rotation(page);
  if (rotation == 90 || rotation == -90 || rotation == 270) {
    // A quarter rotation must not change the frame's shape. The image is first shrunk into a frame
    // with width and height exchanged, and the turn below exchanges them back: a 100 by 200 page
    // becomes a 200 by 100 frame, then 100 by 200 again with the page lying across it.
    file = FitIntoTurnedFrame(dc, file);
    if (file.empty()) return nullptr;
    angle += rotation == 90 ? -90 : 90;
  } else if (rotation == 180 || rotation == -180) {
    angle += 180;
  }
  // Brings the sum back to -90, 0, 90 or 180, the cases handled below: 90 + 180 = 270 becomes -90,
  // and -90 - 90 = -180 becomes 180.
  if (angle > 180) angle -= 360;
  if (angle < -90) angle += 360;
  // Checked again because the image may have been replaced by the fitted one, and the pixel offset
  // is needed now.
  const size_t at = CheckBitmapFile(file);
  if (!at) return nullptr;
  // The packed bitmap on its own block: the header after the 14-byte file
  // header is not aligned for the graphics interface's structures.
  const std::vector<uint8_t> packed(file.begin() + kBmpFileHead, file.end());
  const uint8_t* info = packed.data();
  if (angle == 0)
    return CreateDIBitmap(dc, reinterpret_cast<const BITMAPINFOHEADER*>(info), CBM_INIT, info + (at - kBmpFileHead),
                          reinterpret_cast<const BITMAPINFO*>(info), DIB_RGB_COLORS);
  // Turned rows: the header and table copied, width and height exchanged for
  // a quarter turn.
  const int W = le::geti32(info, 4), hs = le::geti32(info, 8), H = std::abs(hs);
  const int bpp = le::get16(info, 14), b = bpp / 8;
  const bool quarter = angle == 90 || angle == -90;
  const int nw = quarter ? H : W, nh = quarter ? W : H;
  // Bitmap rows are padded, so a quarter turn needs a new row length for the exchanged width.
  const size_t inStride = PackedStride(W, bpp), outStride = PackedStride(nw, bpp);
  const size_t head = at - kBmpFileHead;
  std::vector<uint8_t> turned(head + outStride * size_t(nh), 0);
  std::memcpy(turned.data(), info, head);
  le::put32(turned.data(), 4, uint32_t(nw));
  le::put32(turned.data(), 8, uint32_t(hs < 0 ? -nh : nh));
  le::put32(turned.data(), 20, uint32_t(outStride * size_t(nh)));
  const uint8_t* src = info + head;
  uint8_t* dst = turned.data() + head;
  for (int i = 0; i < H; ++i) {
    for (int j = 0; j < W; ++j) {
      // Rows are counted as stored. With W = 3, H = 2 and angle 90, the pixel at row 0, column 0
      // moves to row 0, column 1, and the one at row 1, column 2 to row 2, column 0. In a
      // bottom-up bitmap this appears as a counterclockwise turn, in a top-down one as a clockwise
      // turn.
      int row, col;
      if (angle == -90) {
        row = W - 1 - j;
        col = i;
      } else if (angle == 90) {
        row = j;
        col = H - 1 - i;
      } else {
        row = H - 1 - i;
        col = W - 1 - j;
      }
      std::memcpy(dst + outStride * size_t(row) + size_t(col) * size_t(b), src + inStride * size_t(i) + size_t(j) * size_t(b),
                  size_t(b));
    }
  }
  // CBM_INIT copies the pixels into the new bitmap, so the local buffer may go. The caller owns
  // the handle.
  return CreateDIBitmap(dc, reinterpret_cast<const BITMAPINFOHEADER*>(turned.data()), CBM_INIT, dst,
                        reinterpret_cast<const BITMAPINFO*>(turned.data()), DIB_RGB_COLORS);
}

// Builds a new bitmap file image whose frame is H wide and W high, with the unturned picture
// shrunk in proportion and centred on white. An empty result means failure.
std::vector<uint8_t> CLayoutBitmap::FitIntoTurnedFrame(HDC dc, const std::vector<uint8_t>& file) {
  const size_t at = CheckBitmapFile(file);
  if (!at) return {};
  // Header, table and rows on aligned blocks of their own (after the 14-byte
  // file header they are not aligned for the interface's structures).
  const std::vector<uint8_t> packed(file.begin() + kBmpFileHead, file.end());
  const uint8_t* info = packed.data();
  const size_t head = at - kBmpFileHead;
  const int W = le::geti32(info, 4), hs = le::geti32(info, 8), H = std::abs(hs);
  const int bpp = le::get16(info, 14);
  const size_t outStride = PackedStride(H, bpp);
  std::vector<uint8_t> out(at + outStride * size_t(W), 0);
  std::memcpy(out.data(), file.data(), at);
  // The stated file size must match the new buffer, because LoadPageBitmap passes the result
  // through CheckBitmapFile again.
  le::put32(out.data(), 2, uint32_t(out.size()));
  std::vector<uint8_t> oinfo(info, info + head);
  le::put32(oinfo.data(), 4, uint32_t(H));
  le::put32(oinfo.data(), 8, uint32_t(hs < 0 ? -W : W));
  le::put32(oinfo.data(), 20, uint32_t(outStride * size_t(W)));
  std::memcpy(out.data() + kBmpFileHead, oinfo.data(), head);
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) return {};
  void* bits = nullptr;
  // The section uses the same header as the output, so its rows have the same order and padding
  // and can be copied over as one block.
  HBITMAP section =
      CreateDIBSection(mem, reinterpret_cast<const BITMAPINFO*>(oinfo.data()), DIB_RGB_COLORS, &bits, nullptr, 0);
  bool ok = false;
  if (section && bits) {
    HGDIOBJ old = SelectObject(mem, section);
    ok = PatBlt(mem, 0, 0, H, W, WHITENESS) != 0;
    SetStretchBltMode(mem, HALFTONE);
    int x, y, w, h;
    // The picture's longer side sets the scale. 200 by 100 goes into a frame 100 wide and 200 high
    // as 100 by 50, at x = 0 and y = 100 - 25 = 75.
    if (H < W) {
      w = H;
      h = H * H / W;
      x = 0;
      y = W / 2 - h / 2;
    } else {
      w = W * W / H;
      h = W;
      x = H / 2 - w / 2;
      y = 0;
    }
    // A very thin picture can round to no height or width; the result is then the plain white
    // frame, not a failure.
    if (ok && w > 0 && h > 0)
      ok = StretchDIBits(mem, x, y, w, h, 0, 0, W, H, info + head, reinterpret_cast<const BITMAPINFO*>(info),
                         DIB_RGB_COLORS, SRCCOPY) != 0;
    // Drawing calls may still be batched; they must finish before the section's memory is read
    // directly.
    GdiFlush();
    if (ok) std::memcpy(out.data() + at, bits, outStride * size_t(W));
    // A bitmap must be out of the device context before it can be deleted.
    SelectObject(mem, old);
  }
  if (section) DeleteObject(section);
  DeleteDC(mem);
  if (!ok) return {};
  return out;
}

// ---- Drawing ----------------------------------------------------------------

void DrawPageFrame(HDC dc, const RECT& r, HBRUSH brush) {
  // The black line lies on the rectangle's own edge and the two coloured ones outside it, so the
  // frame reaches 2 units beyond the page.
  HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
  FrameRect(dc, &r, black);
  DeleteObject(black);
  for (LONG k = 1; k <= 2; ++k) {
    const RECT o{r.left - k, r.top - k, r.right + k, r.bottom + k};
    FrameRect(dc, &o, brush);
  }
}

void DrawDottedBorder(HDC dc, const RECT& r, bool white) {
  HBRUSH pen = CreateSolidBrush(white ? kLayoutWhite : kLayoutDarkGrey);
  auto dot = [&](LONG x0, LONG y0, LONG x1, LONG y1) {
    // Both end points belong to the dash, while FillRect leaves out the right and bottom edges,
    // hence the added 1. Sorting the ends lets the edges drawn upwards and leftwards use the same
    // code.
    const RECT d{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1};
    FillRect(dc, &d, pen);
  };
  // Each edge in its own direction, a dash of 2 pixels every 4, a dash cut
  // at the edge's end.
  for (LONG y = r.top; y < r.bottom; y += 4) dot(r.left, y, r.left, std::min(y + 1, r.bottom - 1));
  for (LONG x = r.left; x < r.right; x += 4) dot(x, r.bottom - 1, std::min(x + 1, r.right - 1), r.bottom - 1);
  for (LONG y = r.bottom - 1; y >= r.top; y -= 4) dot(r.right - 1, y, r.right - 1, std::max(y - 1, r.top));
  for (LONG x = r.right - 1; x >= r.left; x -= 4) dot(x, r.top, std::max(x - 1, r.left), r.top);
  DeleteObject(pen);
}

void DrawCellText(HDC dc, const RECT& r, const std::u16string& text) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kLayoutWhite);
  std::vector<std::u16string> lines(1);
  for (char16_t c : text) {
    // The character "@" breaks the line and is not drawn.
    if (c == u'@') lines.emplace_back();
    else lines.back() += c;
  }
  SIZE whole{};
  GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &whole);
  const int h = int(whole.cy), n = int(lines.size());
  const int midX = int((r.left + r.right) / 2), midY = int((r.top + r.bottom) / 2);
  // With two lines of height 16 the first starts 20 above the middle and the second 18 below that.
  // An empty line draws nothing but keeps its height.
  int top = midY - n * (h / 2 + 2);
  for (const std::u16string& line : lines) {
    SIZE s{};
    GetTextExtentPoint32W(dc, line.c_str(), int(line.size()), &s);
    if (!line.empty()) TextOutW(dc, midX - int(s.cx) / 2, top, line.c_str(), int(line.size()));
    top += h + 2;
  }
}

// Draws two punch-hole circles on the binding edge; a duplex value other than 1, 2 or 3 draws
// none. The current pen and brush of the device context are used.
void DrawBindingMarks(HDC dc, const CPageData& page, const CCombinedJob& combined, const RECT& sheet, bool back) {
  bool turned = false;
  if (back) {
    const CPageData* ref = combined.GetPrevPage(&page);
    while (ref && (ref->GetPageFlags() & (kPageLinked | kPagePositionMask))) ref = combined.GetPrevPage(ref);
    turned = ref && page.GetSheetOrientation() != ref->GetSheetOrientation();
  }
  enum Edge { None, Left, Top, Right, Bottom } edge = None;
  switch (page.GetDuplex()) {
    // The back shows the edge opposite to the front's, as the sheet is seen from behind. When the
    // two sides differ in direction, that edge moves to an adjacent side, such as from right to
    // bottom.
    case 1: edge = !back ? Left : turned ? Bottom : Right; break;
    case 2: edge = !back ? Top : turned ? Right : Bottom; break;
    case 3: edge = !back ? Right : turned ? Bottom : Left; break;
    default: return;
  }
  const LONG width = sheet.right - sheet.left, height = sheet.bottom - sheet.top;
  if (edge == Left || edge == Right) {
    const LONG x = edge == Left ? sheet.left + 2 : sheet.right - 9;
    // Splits the length left over by two 7-unit circles into three equal gaps. For a height of 110
    // the gap is 96 / 3 = 32, so the circles start at 32 and 71 and the last gap is 32 again.
    const LONG t1 = sheet.top + (height - 14) / 3, t2 = sheet.top + (height - 14) / 3 * 2 + 7;
    Ellipse(dc, x, t1, x + 7, t1 + 7);
    Ellipse(dc, x, t2, x + 7, t2 + 7);
  } else {
    const LONG y = edge == Top ? sheet.top + 2 : sheet.bottom - 9;
    const LONG l1 = sheet.left + (width - 14) / 3, l2 = sheet.left + (width - 14) / 3 * 2 + 7;
    Ellipse(dc, l1, y, l1 + 7, y + 7);
    Ellipse(dc, l2, y, l2 + 7, y + 7);
  }
}

// ---- DrawSheetCell ----------------------------------------------------------

namespace {

// The pages of one side of a sheet row, and the front page the back column
// remembers.
struct CellPages {
  std::vector<CPageData*> pages;
  CPageData* front = nullptr;
};

// Gathers at most four pages of one side, the most a sheet cell can place. The front is filled in
// for column 3 alone: the row's first front page with duplex set, otherwise its last front page.
CellPages CollectCell(const CCombinedJob& combined, int row, int column) {
  CellPages c;
  CPageData* twoSided = nullptr;
  CPageData* lastFront = nullptr;
  WalkPages(combined, [&](CPageData* p) {
    if (p->GetSheetNumber() < row) return true;
    if (p->GetSheetNumber() > row) return false;
    if (column == 2) {
      if (IsBack(*p)) return false;
      if (c.pages.size() < 4) c.pages.push_back(p);
      return true;
    }
    if (IsBack(*p)) {
      if (c.pages.size() < 4) c.pages.push_back(p);
    } else {
      if (!twoSided && p->GetDuplex() != 0) twoSided = p;
      lastFront = p;
    }
    return true;
  });
  if (column == 3) c.front = twoSided ? twoSided : lastFront;
  return c;
}

// Selecting a job in the tree counts as selecting its pages.
bool SelectedInTree(const CCombinedJob& combined, const CPageData& page, const ITreeSelection& tree) {
  if (tree.IsSelected(page.GetKey())) return true;
  const CJobData* job = combined.FindOwnerJob(&page);
  return job && tree.IsSelected(job->GetKey());
}

// Leaves the outermost line free, so a dotted border drawn before it stays visible.
void FillInside(HDC dc, const RECT& r, HBRUSH brush) {
  const RECT in{r.left + 1, r.top + 1, r.right - 1, r.bottom - 1};
  FillRect(dc, &in, brush);
}

void StretchPage(HDC dc, HBITMAP bitmap, const RECT& r) {
  HDC mem = CreateCompatibleDC(dc);
  if (!mem) return;
  HGDIOBJ old = SelectObject(mem, bitmap);
  BITMAP info{};
  GetObjectW(bitmap, sizeof info, &info);
  const int oldMode = SetStretchBltMode(dc, HALFTONE);
  StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, mem, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  if (oldMode) SetStretchBltMode(dc, oldMode);
  SelectObject(mem, old);
  DeleteDC(mem);
}

}  // namespace

// Paints one side of a sheet row. A full paint draws everything; otherwise pages are redrawn only
// where the selection differs from what was last drawn. Columns other than 2 and 3 are ignored.
void DrawSheetCell(const LayoutView& view, ISheetList& list, int row, int column, const ITreeSelection& tree,
                   bool fullPaint) {
  if (!view.combined || !view.brushes || (column != 2 && column != 3)) return;
  const CCombinedJob& combined = *view.combined;
  const LayoutBrushes& brushes = *view.brushes;
  const CellPages cell = CollectCell(combined, row, column);
  RECT bounds{};
  if (!list.GetCellRect(row, column, &bounds)) return;
  HDC dc = list.GetDC();
  if (!dc) return;
  HRGN clip = CreateRectRgn(bounds.left, bounds.top, bounds.right, bounds.bottom);
  SelectClipRgn(dc, clip);
  HFONT font = nullptr;
  HGDIOBJ oldFont = nullptr;
  if (view.ui) {
    std::vector<std::u16string> items;
    view.ui->GetDynamicTextList(kFontList, &items);
    if (items.size() >= 2) {
      const double points = std::strtod(std::string(items[1].begin(), items[1].end()).c_str(), nullptr);
      // A negative height asks for the character height without internal leading. At 96 dots per
      // inch, 9 points give -12.
      const int height = -int(std::lround(points * GetDeviceCaps(dc, LOGPIXELSY) / 72.0));
      font = CreateFontW(height, 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, items[0].c_str());
      if (font) oldFont = SelectObject(dc, font);
    }
  }
  const POINT at{bounds.left, bounds.top};
  // Must run on every return from here on. The old font goes back before the new one is deleted,
  // and the clip region is removed before the context is released.
  auto done = [&] {
    if (oldFont) SelectObject(dc, oldFont);
    if (font) DeleteObject(font);
    SelectClipRgn(dc, nullptr);
    if (clip) DeleteObject(clip);
    list.ReleaseDC(dc);
  };
  if (fullPaint) {
    const RECT fill{bounds.left + 1, bounds.top, bounds.right, bounds.bottom - 1};
    FillRect(dc, &fill, brushes.background);
  }
  const bool twoSidedFront = cell.front && cell.front->GetDuplex() != 0;
  // The first page of the side decides the sheet. An empty back borrows its two-sided front page
  // instead; with neither, there is no sheet to draw.
  const CPageData* sheetPage = !cell.pages.empty() ? cell.pages[0] : twoSidedFront ? cell.front : nullptr;
  if (!sheetPage) {
    if (fullPaint && column == 3 && cell.front) {
      RECT sheet{};
      GetSheetRect(&at, &sheet, cell.front->GetSettings());
      const uint32_t o = cell.front->GetOrientation(), n = cell.front->GetPagesPerSheet();
      const bool landscape = o == 1 ? n == 2 : (n == 1 || n == 4);
      const std::u16string text =
          view.ui ? view.ui->GetString(landscape ? kTextLandscapeBack : kTextPortraitBack) : std::u16string();
      DrawCellText(dc, sheet, text);
      DrawDottedBorder(dc, sheet, true);
    }
    done();
    return;
  }
  RECT sheet{};
  GetSheetRect(&at, &sheet, sheetPage->GetSettings());
  // A sheet page without pages on this side can only be the two-sided front, so the front is not
  // null below.
  if (cell.pages.empty()) {  // the empty back of a two-sided sheet
    if (fullPaint) {
      FillRect(dc, &sheet, brushes.white);
      DrawDottedBorder(dc, sheet, false);
      FillInside(dc, sheet, brushes.lightGrey);
    }
    DrawBindingMarks(dc, *cell.front, combined, sheet, true);
    done();
    return;
  }
  if (fullPaint) FillRect(dc, &sheet, brushes.white);
  const CPageData& first = *cell.pages[0];
  const bool nUp = first.GetPagesPerSheet() > 1;
  // An unselected frame must match what surrounds the page, so that it wipes out an earlier
  // selection frame: the white sheet when several pages share it, the cell's background when one
  // page covers it.
  HBRUSH normal = nUp ? brushes.white : brushes.background;
  for (size_t i = 0; i < cell.pages.size(); ++i) {
    CPageData* page = cell.pages[i];
    CLayoutBitmap bitmap(&combined, view.folder);
    // A preview that cannot be loaded ends the cell here: the later pages, the empty places and
    // the binding marks are not drawn.
    if (!bitmap.CreateForPage(dc, *page)) {
      done();
      return;
    }
    RECT r{};
    GetPageThumbRect(&at, &r, *page, combined, PositionOfIndex(first, int(i)));
    const bool selected = SelectedInTree(combined, *page, tree);
    if (fullPaint) {
      StretchPage(dc, bitmap.Bitmap(), r);
      DrawPageFrame(dc, r, selected ? brushes.selection : normal);
      if (page->IsDrawnSelected() != selected) page->SetDrawnSelected(selected);
    } else if (selected && !page->IsDrawnSelected()) {
      page->SetDrawnSelected(true);
      StretchPage(dc, bitmap.Bitmap(), r);
      DrawPageFrame(dc, r, brushes.selection);
    } else if (!selected && page->IsDrawnSelected()) {
      StretchPage(dc, bitmap.Bitmap(), r);
      DrawPageFrame(dc, r, normal);
      page->SetDrawnSelected(false);
    }
  }
  if (fullPaint && int(cell.pages.size()) < int(first.GetPagesPerSheet())) {
    // Greys out the places without a page: a four-page sheet holding three pages gets index 3. The
    // limit of 4 matches the indexes PositionOfIndex knows.
    for (int i = int(cell.pages.size()); i < int(first.GetPagesPerSheet()) && i < 4; ++i) {
      RECT r{};
      GetPageThumbRect(&at, &r, first, combined, PositionOfIndex(first, i));
      DrawDottedBorder(dc, r, false);
      FillInside(dc, r, brushes.lightGrey);
    }
  }
  // Drawn last, because the page pictures would otherwise cover the circles.
  DrawBindingMarks(dc, first, combined, sheet, column == 3);
  done();
}

}  // namespace zv::arr
