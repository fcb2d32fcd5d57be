// Device-independent bitmaps drawn on a DC: StretchDIBits and
// SetDIBitsToDevice. On a printer DC driven by a graphics module the bitmap
// reaches the module as a SURFOBJ of its depth with the XLATEOBJ of its colour
// table or masks, through DrvCopyBits (same size, SRCCOPY), DrvBitBlt (same
// size, another ROP), DrvStretchBlt (another size or an inverted destination,
// SRCCOPY) or DrvStretchBltROP (another size, another ROP).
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

// The number of rows drawn, 0 on failure (a DC that is no printer DC with a
// graphics module: ERROR_NOT_SUPPORTED; a header of another depth or
// compression than those of the table above, or a source rectangle outside
// the bitmap's rows: ERROR_INVALID_PARAMETER).
int StretchDIBits(HDC hdc, int xDest, int yDest, int wDest, int hDest, int xSrc, int ySrc, int wSrc, int hSrc,
                  const void* bits, const BITMAPINFO* bmi, UINT usage, DWORD rop);
int SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc, UINT startScan,
                      UINT lines, const void* bits, const BITMAPINFO* bmi, UINT usage);
