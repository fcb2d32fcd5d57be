// The graphics interface: device contexts, bitmaps and brushes with the Win32
// calls, headless. Pixels live in device-independent surfaces of our own:
// colour surfaces hold one COLORREF (0x00BBGGRR) per pixel, monochrome ones
// one bit per pixel (0 black, 1 white).
//
// Handles are numbers checked against one table per process: a null, foreign
// or deleted handle fails (FALSE, NULL, CLR_INVALID or GDI_ERROR as Windows
// answers) with ERROR_INVALID_HANDLE and is never followed.
//
// Device contexts:
//   - memory DCs (CreateCompatibleDC) start with a 1x1 monochrome bitmap
//     selected; SelectObject puts a bitmap in. A bitmap is selected into one
//     memory DC at a time; a selected bitmap cannot be deleted.
//   - window DCs (GetDC of platform/window) draw on the window's surface.
//   - printer DCs (CreateDCW) run a spooler job: StartDocW, StartPage,
//     EndPage, EndDoc, AbortDoc. No surface: drawing on them fails with
//     ERROR_NOT_SUPPORTED until a graphics module renders for the printer.
//
// Raster operations: every ternary ROP of BitBlt is evaluated (pattern = the
// DC's brush). Colour conversion as Windows does it: a monochrome source on a
// colour destination maps 0 bits to the destination DC's text colour and 1
// bits to its background colour; a colour source on a monochrome destination
// gives 1 where the pixel equals the source DC's background colour, else 0.
#pragma once

#include <cstddef>
#include <filesystem>

#include "platform/base/types.h"

using HGDIOBJ = void*;
using HBITMAP = struct ZvBitmap*;
using HBRUSH = struct ZvBrush*;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
inline const HGDIOBJ HGDI_ERROR = reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(-1));
constexpr int GDI_ERROR = -1;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// ---- Raster operations ----------------------------------------------------------
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

// ---- Stretch modes (SetStretchBltMode, dibits.h; EngStretchBlt) -------------
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
constexpr int STRETCH_ORSCANS = WHITEONBLACK;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
constexpr int STRETCH_HALFTONE = HALFTONE;

// ---- Objects ----------------------------------------------------------------------
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};
constexpr UINT BS_SOLID = 0;
struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  uintptr_t lbHatch;
};

// The largest surface made: width * height at most this many pixels.
constexpr uint64_t kMaxSurfacePixels = uint64_t{1} << 28;

HDC CreateCompatibleDC(HDC hdc);
// A bitmap of the format of the DC: the format of the bitmap selected in a
// memory DC (monochrome for a fresh one, as on Windows), 32 bits per pixel
// for window and printer DCs. A zero width or height gives a 1x1 monochrome
// bitmap. Contents start black.
HBITMAP CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// Planes 1; 1 or 32 bits per pixel. lpBits (may be null: all 0) holds rows
// padded to 2 bytes, top row first; 32-bit pixels are B, G, R, unused.
HBITMAP CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
HBRUSH CreateSolidBrush(COLORREF color);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
// FALSE for an object selected into a DC; stock objects are kept (TRUE).
BOOL DeleteObject(HGDIOBJ ho);
// A printer DC in the middle of a document aborts the job.
BOOL DeleteDC(HDC hdc);
// Bitmaps (BITMAP) and brushes (LOGBRUSH). A null buffer gives the size.
int GetObjectW(HANDLE h, int c, LPVOID pv);
inline int GetObject(HANDLE h, int c, LPVOID pv) { return GetObjectW(h, c, pv); }

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
HGDIOBJ GetStockObject(int i);

// ---- Colours and system colours -------------------------------------------------
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF GetBkColor(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF color);
COLORREF GetTextColor(HDC hdc);

constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
// A fixed table (the default scheme); 0 for an unknown index.
DWORD GetSysColor(int nIndex);

// ---- Drawing -----------------------------------------------------------------------
// The brush may also be a system colour index + 1, as on Windows.
int FillRect(HDC hDC, const RECT* lprc, HBRUSH hbr);
COLORREF GetPixel(HDC hdc, int x, int y);
// Returns the colour actually set (black or white on a monochrome surface).
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color);
// Clipped to the destination and the source. ROPs that use no source take a
// null hdcSrc.
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);

// ---- Bitmaps from resources --------------------------------------------------------
// An RT_BITMAP resource of the module (a DIB: BITMAPINFOHEADER, colour table,
// bits). 1-bit DIBs give monochrome bitmaps, every other depth (4, 8, 24 and
// 32 bits, uncompressed, and 4- and 8-bit run-length encoded bottom-up DIBs)
// a 32-bit colour bitmap. Pixels that run-length data skip take colour 0;
// a run-length encoded DIB of more than 2^24 pixels is refused.
// Damaged data (also a run or delta that leaves the bitmap, or data that end
// before the end-of-bitmap escape): NULL with ERROR_INVALID_DATA.
HBITMAP LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);

// ---- Printer device contexts -----------------------------------------------------
struct DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;
  LPCWSTR lpszDatatype;
  DWORD fwType;
};
static_assert(sizeof(void*) != 8 || sizeof(DOCINFOW) == 40, "DOCINFOW has the Windows x64 layout");
constexpr int SP_ERROR = -1;

// pwszDevice names a printer of the spooler; pwszDriver and pwszPort are not
// needed. The driver or device name "DISPLAY" gives the display's
// information context instead (platform/gdi/dcstate.h). The DEVMODE, when given, is kept with the DC (dmSize + dmDriverExtra
// bytes).
HDC CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
// A printer DC takes a new DEVMODE (between pages, also inside a document):
// its graphics module makes a second PDEV and hands the old one's state over
// (DrvResetPDEV). The DC on success, else null (the DC keeps its old DEVMODE).
HDC ResetDCW(HDC hdc, const DEVMODEW* pdm);
// The job id (> 0), or SP_ERROR: cbSize below sizeof(DOCINFOW), a DC that is
// not a printer DC or already in a document, or the spooler's failure (its
// error stays as the last error).
int StartDocW(HDC hdc, const DOCINFOW* lpdi);
int StartPage(HDC hdc);
int EndPage(HDC hdc);
// SP_ERROR when the driver's end, or the spooler's, failed, or when the driver
// left ERROR_PRINT_CANCELLED (its job could not be printed); the job is ended
// either way and the reason stays as the last error.
int EndDoc(HDC hdc);
int AbortDoc(HDC hdc);

namespace zv {

// A DC drawing on the bitmap's surface, for the window area: it is not a
// memory DC (SelectObject of a bitmap fails) and keeps the surface alive
// until DeleteDC.
HDC CreateSurfaceDC(HBITMAP bitmap);

// A bitmap from DIB bytes (the RT_BITMAP resource format); NULL with
// ERROR_INVALID_DATA when they are damaged.
HBITMAP BitmapFromDib(const void* data, size_t size);

// The bitmap, or the bitmap selected into a DC, as an RGB PNG file. FALSE with
// the last error set when the handle is bad or the file cannot be written.
BOOL WriteBitmapPng(HBITMAP bitmap, const std::filesystem::path& file);
BOOL WriteDcPng(HDC hdc, const std::filesystem::path& file);

}  // namespace zv
