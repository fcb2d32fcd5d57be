// Vector drawing calls: pens, hatch and pattern brushes, regions, the
// current position, lines, polygons, rectangles, ellipses, Beziers, the path
// bracket, raster mixes, fill modes and world transforms.
//
// They draw on printer DCs driven by a graphics module: every call becomes a
// path, clip, brush and transform object handed to the module's hooks
// (DrvLineTo, DrvStrokePath, DrvFillPath, DrvStrokeAndFillPath). A fill the
// module declines is rasterised by the interface (without antialiasing) into
// span rectangles sent as DrvBitBlt with a pattern ROP (0xF0F0 for R2_COPYPEN);
// a declined stroke the same way with the pen's colour. On window and memory
// surfaces LineTo and Ellipse are rasterised the same way into the surface
// (solid and null pens, solid and null brushes, R2_COPYPEN); other calls and
// DCs answer ERROR_NOT_SUPPORTED. Coordinates are logical units: device pixels in
// GM_COMPATIBLE, through the world transform in GM_ADVANCED.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gdi/gdi.h"

using HPEN = struct ZvPen*;
using HRGN = struct ZvRgn*;

// Pens.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;
constexpr int PS_USERSTYLE = 7;
constexpr int PS_ALTERNATE = 8;
constexpr DWORD PS_STYLE_MASK = 0x0000000F;
constexpr DWORD PS_ENDCAP_ROUND = 0x00000000;
constexpr DWORD PS_ENDCAP_SQUARE = 0x00000100;
constexpr DWORD PS_ENDCAP_FLAT = 0x00000200;
constexpr DWORD PS_ENDCAP_MASK = 0x00000F00;
constexpr DWORD PS_JOIN_ROUND = 0x00000000;
constexpr DWORD PS_JOIN_BEVEL = 0x00001000;
constexpr DWORD PS_JOIN_MITER = 0x00002000;
constexpr DWORD PS_JOIN_MASK = 0x0000F000;
constexpr DWORD PS_COSMETIC = 0x00000000;
constexpr DWORD PS_GEOMETRIC = 0x00010000;
constexpr DWORD PS_TYPE_MASK = 0x000F0000;

// Brushes.
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HATCHED = 2;
constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

// Raster mixes (SetROP2).
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

// Fill modes, graphics modes, regions.
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;
constexpr int GM_COMPATIBLE = 1;
constexpr int GM_ADVANCED = 2;
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

struct XFORM {
  float eM11, eM12, eM21, eM22, eDx, eDy;
};

HPEN CreatePen(int style, int width, COLORREF color);
namespace zv {
// The pens this process has made so far (CreatePen, ExtCreatePen), for tests.
uint64_t PensMade();
}  // namespace zv
// Cosmetic (width 1, PS_ALTERNATE allowed) or geometric pens with caps,
// joins and user styles (cStyle lengths in logical units).
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD cStyle, const DWORD* pStyle);
HBRUSH CreateHatchBrush(int hatch, COLORREF color);
// The bitmap's pixels are copied (1-bit bitmaps stay two-coloured: 0 bits
// take the DC's text colour, 1 bits its background colour).
HBRUSH CreatePatternBrush(HBITMAP bitmap);
constexpr int NULL_BRUSH = 5;
constexpr int NULL_PEN = 8;
constexpr int BLACK_PEN = 7;

int SetROP2(HDC hdc, int rop2);
int SetPolyFillMode(HDC hdc, int mode);
int SetGraphicsMode(HDC hdc, int mode);
// Only in GM_ADVANCED; a transform that cannot be inverted is refused.
BOOL SetWorldTransform(HDC hdc, const XFORM* xf);

BOOL MoveToEx(HDC hdc, int x, int y, POINT* old);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* pts, int count);
BOOL Polygon(HDC hdc, const POINT* pts, int count);
BOOL PolyPolygon(HDC hdc, const POINT* pts, const INT* counts, int polygons);
BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom);
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom);
// 1 + 3n points: the start and n cubic segments.
BOOL PolyBezier(HDC hdc, const POINT* pts, DWORD count);

BOOL BeginPath(HDC hdc);
BOOL EndPath(HDC hdc);
BOOL CloseFigure(HDC hdc);
BOOL AbortPath(HDC hdc);
BOOL StrokePath(HDC hdc);
BOOL FillPath(HDC hdc);
BOOL StrokeAndFillPath(HDC hdc);

// Regions in device pixels.
HRGN CreateRectRgn(int left, int top, int right, int bottom);
HRGN CreatePolygonRgn(const POINT* pts, int count, int mode);
// The DC's clip becomes a copy of the region (null: no clip).
int SelectClipRgn(HDC hdc, HRGN rgn);
int IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);

namespace zv {
// The rectangles of a region (banded), for tests; false for a bad handle.
bool RegionRects(HRGN rgn, std::vector<RECT>* out);
}  // namespace zv
