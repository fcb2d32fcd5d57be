// The object table of the graphics interface, shared by its sources.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/zeroed.h"

struct LOGFONTW;
struct BITMAPINFO;

namespace zv::ddi {
class Path;
}

namespace zv::gdi {

struct DibBits;  // the caller-visible pixels of a DIB section (dibsection.cpp)


struct Surface {
  int width = 0;
  int height = 0;
  int bpp = 32;                 // 1 or 32
  PixelWords px;                // COLORREF per pixel, or 0/1 for monochrome
  uint32_t& at(int x, int y) { return px[static_cast<size_t>(y) * width + x]; }
  // A DIB section: its bits are the truth between calls; px holds them as
  // colours (bpp 32) from the first access of a call until they are written
  // back (pxAhead).
  std::shared_ptr<DibBits> dib;
  bool pxAhead = false;
};

// A DIB section's pixels read into px (unless px is ahead of them already);
// px is then ahead. SyncOut writes px back into the bits when it is ahead.
// The caller holds the lock.
void SyncIn(Surface& s);
void SyncOut(Surface& s);
// The same for one rectangle (in surface pixels, cut to the surface) of a DIB
// section whose bits are the truth (px not ahead): a call that draws only
// there reads and writes back only that much, and px stays behind the bits
// everywhere (the next call reads what it needs again). Both do nothing
// while px is ahead, when the whole surface is written back later.
void SyncInRect(Surface& s, LONG left, LONG top, LONG right, LONG bottom);
void SyncOutRect(Surface& s, LONG left, LONG top, LONG right, LONG bottom);
// n pixel words set to v: sixteen one by one, the rest repeated from those
// (RepeatStart).
void FillWords(uint32_t* at, size_t n, uint32_t v);
// A DIB section whose rows are up to date: the rectangle of its rows set to
// one colour, the surface left as it is (its rows stay ahead of it).
void FillRowsRect(Surface& s, LONG left, LONG top, LONG right, LONG bottom, COLORREF colour);
// Copies w x h pixels from (sl, st) of one DIB section's rows to (dl, dt) of
// another's, both up to date, when the two have one format and one colour
// table (the pixels' indices or words are copied as they are); false, having
// copied nothing, when they differ. The rectangles lie inside both.
bool CopyRowsRect(Surface& dst, LONG dl, LONG dt, LONG w, LONG h, const Surface& src, LONG sl, LONG st);
// Whether a call draws straight into the surface's DIB section rows: a
// section whose rows are up to date (its 32-bit surface is not ahead).
inline bool DrawsInRows(const Surface& s) { return s.dib && !s.pxAhead; }
// One colour written pixel by pixel into such rows, its table index (at 8
// bits or less) looked up once: the index writing the surface back would
// give it.
class RowColour {
 public:
  RowColour() = default;  // draws nothing
  RowColour(const Surface& s, COLORREF c);
  void Put(LONG x, LONG y) const;
  // The pixels x0 to x1 - 1 of row y whose bit is set in a 1-bit image row
  // (pixel x0 taking bit `bit0`, the leftmost pixel in a byte's top bit),
  // as Put sets them one by one.
  void PutBits(LONG y, LONG x0, LONG x1, const BYTE* bits, LONG bit0) const;

 private:
  DibBits* dib_ = nullptr;
  COLORREF colour_ = 0;
  size_t index_ = 0;
};
// Writes the surfaces a call drew on or read back into their DIB sections
// when the call ends.
struct WriteBack {
  Surface* a = nullptr;
  Surface* b = nullptr;
  explicit WriteBack(Surface* first, Surface* second = nullptr) : a(first), b(second) {}
  WriteBack(const WriteBack&) = delete;
  WriteBack& operator=(const WriteBack&) = delete;
  ~WriteBack() {
    if (a) SyncOut(*a);
    if (b) SyncOut(*b);
  }
};
// Every surface of a bitmap or a DC (the caller holds the lock).
void ForEachSurface(void (*f)(Surface&));

// A pen: its style bits, width in logical units, colour and user dashes.
struct PenData {
  DWORD style = 0;
  DWORD width = 0;
  COLORREF color = 0;
  bool null = false;
  std::vector<float> dashes;
};

// A region: banded rectangles in device pixels and, when it was a polygon,
// its outline (28.4 device points).
struct RegionData {
  std::vector<RECT> rects;
  std::shared_ptr<zv::ddi::Path> outline;
};

struct ImageListData;

struct Object {
  enum Kind { Bitmap, Brush, Icon, Pen, Region, Font, ImageList } kind;
  int hatch = -1;                      // Brush: hatch style 0-5
  bool nullBrush = false;              // Brush: draws nothing
  std::shared_ptr<Surface> pattern;    // Brush: a copy of the pattern bitmap
  std::shared_ptr<PenData> pen;        // Pen
  std::shared_ptr<RegionData> region;  // Region
  std::shared_ptr<LOGFONTW> logFont;  // Font
  bool stock = false;
  std::shared_ptr<Surface> surface;  // Bitmap (an icon has none)
  COLORREF color = 0;                // Brush
  std::shared_ptr<Surface> iconColor;  // Icon: the colour image (32 bits)
  std::shared_ptr<Surface> iconMask;   // Icon: the AND mask (1 bit; 1 = transparent)
  HDC selectedIn = nullptr;          // Bitmap: the memory DC holding it
  std::shared_ptr<ImageListData> images;  // ImageList
};

// The images of an image list: each a colour surface of the list's size and,
// with ILC_MASK, a 1-bit mask (1 = transparent).
struct ImageListData {
  int cx = 0;
  int cy = 0;
  bool masked = false;
  COLORREF bk = 0xFFFFFFFFu;  // CLR_NONE
  std::vector<Surface> colour;
  std::vector<Surface> mask;
};

struct DriverDc;  // platform/gdi/ddi_internal.h

class DocumentEvents;

struct PrintJob {
  HANDLE printer = nullptr;
  std::shared_ptr<DocumentEvents> events;  // the driver's configuration module, when it hears events
  std::shared_ptr<DriverDc> driver;  // the printer's graphics module, when it has one
  std::vector<BYTE> devmode;
  DWORD job = 0;  // 0 outside a document
  bool inPage = false;
};

struct Dc {
  enum Kind { Memory, Surface, Printer } kind;
  HGDIOBJ bitmap = nullptr;          // Memory: the selected bitmap handle
  std::shared_ptr<gdi::Surface> surface;
  HGDIOBJ brush = nullptr;
  COLORREF bk = RGB(255, 255, 255);
  COLORREF text = RGB(0, 0, 0);
  std::unique_ptr<PrintJob> print;
  // Vector drawing state (platform/gdi/draw.h).
  HGDIOBJ pen = nullptr;
  int rop2 = 13;
  int fillMode = 1;
  int graphicsMode = 1;
  float xform[6] = {1, 0, 0, 1, 0, 0};
  POINT pos{0, 0};
  std::shared_ptr<RegionData> clip;
  ULONG clipUniq = 0;
  bool pathOpen = false;
  std::shared_ptr<zv::ddi::Path> path;
  float miterLimit = 10;  // SetMiterLimit (platform/gdi/figures.h)
  POINT brushOrg{0, 0};   // SetBrushOrgEx (platform/gdi/brushorg.h), device pixels
  // Text state (platform/gdi/text.h).
  HGDIOBJ font = nullptr;
  int bkMode = 2;  // OPAQUE
  UINT textAlign = 0;
  int stretchMode = 1;  // BLACKONWHITE
  // Window and memory DCs (dcstate.h): the logical point drawn at the
  // surface's top-left pixel (SetWindowOrgEx) and the layout bits.
  POINT windowOrg{0, 0};
  DWORD layout = 0;
  // The display's information context (CreateDCW "DISPLAY"): no surface.
  bool display = false;
};

// The one lock of the table; every call holds it throughout.
std::mutex& Lock();
Object* FindObject(HGDIOBJ h);
// Drops an object from the handle table (the caller holds the lock).
void RemoveObject(HGDIOBJ h);
HGDIOBJ AddObject(std::unique_ptr<Object> o);
// Stock pens and the null brush (draw.h); null for another index.
HGDIOBJ StockDrawObject(int i);
Dc* FindDc(HDC h);
// The nearer of black (0) and white (1) for a one-bit surface.
uint32_t NearestMono(COLORREF c);
COLORREF MonoColor(uint32_t bit);
// A brush handle or a system colour index + 1 into its colour.
bool BrushColor(HGDIOBJ h, COLORREF* color);
// The drawing surface of a DC; a failure sets the last error.
Surface* DrawSurface(HDC hdc, Dc** out = nullptr);
// The same without reading a DIB section's rows in (for a call that reads
// only the rectangles it touches).
Surface* SurfaceOf(HDC hdc, Dc** out = nullptr);
// Text on window and memory surfaces (surftext.cpp): whether the DC draws on
// a surface of its own, and ExtTextOutW there. Both take the lock.
bool IsSurfaceDc(HDC hdc);
BOOL SurfaceTextOut(HDC hdc, int x, int y, UINT options, const RECT* rect, LPCWSTR str, UINT count, const INT* dx);
// StretchBlt of another size between surfaces in the destination DC's
// stretch mode (the caller holds the lock).
BOOL SurfaceStretch(HDC hdc, int x, int y, int w, int h, HDC src, int xs, int ys, int ws, int hs, DWORD rop);
// StretchDIBits on a window or memory surface (the caller holds the lock).
int SurfaceDIBits(HDC hdc, int x, int y, int w, int h, int xs, int ys, int ws, int hs, const void* bits,
                  const BITMAPINFO* bmi, UINT usage, DWORD rop);
HDC AddDc(std::unique_ptr<Dc> dc);
void RemoveDc(HDC h);
BOOL Fail(DWORD error);
// A new bitmap handle of the size and depth (1 or 32); NULL with the error.
HBITMAP NewBitmap(int w, int h, int bpp);
// Ends the printer DC's job (aborted when a document is open) and closes the
// printer.
void ClosePrinterDc(PrintJob& job);

}  // namespace zv::gdi
