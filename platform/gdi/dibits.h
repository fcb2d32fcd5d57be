// Device-independent bitmaps drawn on a DC: StretchDIBits and
// SetDIBitsToDevice, and DIB sections. On a printer DC driven by a graphics
// module the bitmap reaches the module as a SURFOBJ of its depth with the
// XLATEOBJ of its colour table or masks, through DrvCopyBits (same size,
// SRCCOPY), DrvBitBlt (same size, another ROP), DrvStretchBlt (another size or
// an inverted destination, SRCCOPY) or DrvStretchBltROP (another size, another
// ROP). On memory and window DCs the interface draws it itself, in the DC's
// stretch mode (SetStretchBltMode) and through the raster operation.
#pragma once

#include "platform/base/types.h"
#include "platform/gdi/gdi.h"

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;  // negative: rows top-down
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
struct RGBQUAD {
  BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};
// The header, then the colour table (or, with BI_BITFIELDS, three DWORD masks
// red, green, blue).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_RLE8 = 1;
constexpr DWORD BI_RLE4 = 2;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

// The number of rows drawn (the source height), 0 on failure: a printer DC
// without a graphics module, or a DC without pixels: ERROR_NOT_SUPPORTED; a
// header of another depth or compression than those of the table above, a
// source rectangle outside the bitmap: ERROR_INVALID_PARAMETER. On memory
// and window DCs: uncompressed 1, 4, 8 (colour table of biClrUsed entries,
// else all of them; an index past it is black), 16 (5-5-5), 24 and 32 bits,
// and 16 and 32 bits with BI_BITFIELDS masks; rows top-down or bottom-up
// (ySrc counts from the bitmap's last row, as on Windows); a negative
// extent mirrors. Each destination pixel gets the source pixels of its box
// combined by the DC's stretch mode: for a reduction along an axis the box
// is the source pixels from floor(i sw / w) to floor((i + 1) sw / w) - 1
// (BLACKONWHITE: the AND of their colours, so a black pixel of a black and
// white bitmap is kept; WHITEONBLACK: the OR; HALFTONE: their average, on a
// monochrome surface black or white by the ordered dither of the printer
// path), while COLORONCOLOR, and every mode along an enlarged axis, takes
// the one source pixel under the destination pixel's centre (rows and
// columns are dropped, or replicated). The result goes through the ROP with
// the DC's brush as the pattern.
int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void* bits, const BITMAPINFO* bmi, UINT usage, DWORD rop);
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage);

// A bitmap compatible with the DC (CreateCompatibleBitmap) of the header's
// width and |height|; with CBM_INIT its pixels are the DIB's rows (bits,
// bmi, usage as for SetDIBitsToDevice), each colour as the DC's format
// takes it. NULL for a missing or bad header, a DIB that cannot be drawn,
// or a failed allocation.
constexpr DWORD CBM_INIT = 0x04;
HBITMAP CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* header, DWORD init, const void* bits, const BITMAPINFO* bmi,
                       UINT usage);

// The DC's stretch mode (BLACKONWHITE when made; gdi.h); the old mode, or 0
// for a bad handle or an unknown mode (ERROR_INVALID_PARAMETER).
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);

// A DIB section: a bitmap whose pixels live in the rows *bits points to, in
// the layout of the header (uncompressed 1, 4, 8, 16, 24 or 32 bits, 16 and
// 32 also BI_BITFIELDS; rows padded to 4 bytes, top-down for a negative
// height), zeroed. Select it into a memory DC to draw on it; the caller reads
// and writes the rows directly. As on Windows, drawing is written into the
// rows by the end of every blit, StretchDIBits, FillRect and SetPixel; after
// other drawing (text) call GdiFlush before reading them. Colours drawn on a
// section of 8 bits or less become the nearest colour of its table. Only
// DIB_RGB_COLORS and no file mapping (hSection null); at most
// kMaxSurfacePixels. NULL with ERROR_INVALID_PARAMETER or
// ERROR_NOT_ENOUGH_MEMORY.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section, DWORD offset);
// Writes what was drawn on DIB sections into their rows.
BOOL GdiFlush();

namespace zv {
// Hands the caller the rows of a DIB section, as they hold what was drawn on
// it: the block (from calloc; the caller frees it with std::free) and its
// size in bytes, rows in the section's own order and stride. The section
// keeps rows of its own, zeros as if it had just been made (a pointer to
// its old rows is the caller's block now), so the DCs it is selected in
// stay valid. A result that is the drawn page then needs no copy. Null
// (ERROR_INVALID_HANDLE) for a bitmap that is not a DIB section.
void* TakeDIBSectionRows(HBITMAP section, size_t* bytes);
// CreateDIBSection (DIB_RGB_COLORS, no file mapping) whose pixels are not
// zeroed: they hold whatever the memory held, for a caller that covers every
// row (a clearing fill) before anything reads them; the padding past each
// row's last pixel is zero, as in any section. A surface the size of a page
// is then written once instead of twice (zeroed, then cleared white).
HBITMAP CreateUnclearedDIBSection(HDC hdc, const BITMAPINFO* bmi, void** bits);
}  // namespace zv

// Rows of a bitmap (a DIB section, a compatible or a monochrome bitmap, also
// one selected in a DC) in the format of bmi's header: uncompressed 1, 4, 8,
// 16 (5-5-5), 24 or 32 bits, bottom-up, or top-down for a negative height;
// the header's width and height those of the bitmap. Scan lines are counted
// in the order of the rows in `bits`: rows [start, start + lines) of that
// order (cut at the last) are written from the start of `bits`, rows padded
// to 4 bytes, the padding zero. Drawing still held on a section is written
// into its rows first. For 8 bits or less the table of 2, 16 or 256 entries
// is written biSize bytes after the header's start (biClrUsed becomes 0): a section's own table
// (padded with black) when the depth is its own, otherwise the fixed table
// of the depth: black and white; the 16 colours black, dark red, dark green,
// dark yellow, dark blue, dark magenta, dark cyan, light grey (192), grey
// (128), red, green, yellow, blue, magenta, cyan, white; at 8 bits the 3-3-2
// cube, index r << 5 | g << 2 | b of r * 255 / 7, g * 255 / 7, b * 255 / 3.
// Each pixel takes the nearest table colour. biSizeImage becomes the size of
// the whole image. Answers the number of rows written.
// With `bits` null only the header is filled: for biBitCount 0 the bitmap's
// own format (its size, direction, depth, BI_RGB, no table), else biSizeImage
// of the asked depth; answers the bitmap's height.
// 0 with ERROR_INVALID_HANDLE for a DC or bitmap that is not one (also a null
// DC), ERROR_INVALID_PARAMETER for DIB_PAL_COLORS, a header shorter than
// BITMAPINFOHEADER or longer than 124 bytes, another depth, compression or size, a start past the
// last row, or a non-zero biSizeImage smaller than the rows asked.
int GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT lines, void* bits, BITMAPINFO* bmi, UINT usage);
