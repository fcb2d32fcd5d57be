// Regions combined with one another and with a DC's clip: CombineRgn,
// CreatePolyPolygonRgn, ExtSelectClipRgn, SelectClipPath, PathToRegion.
//
// Regions are banded rectangles in device pixels (draw.h). A combination is
// worked out band by band over the union of both regions' top and bottom
// edges, so its result is again banded (rows of equal spans merged) whatever
// its operands were. A DC without a clip counts as its whole drawing surface
// (a printer DC's page): or-ing a region into it leaves the page, and-ing
// gives the region, and the difference of the page and a region is the
// region's complement on the page.
#pragma once

#include "platform/gdi/draw.h"

constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

// dst becomes a op b (RGN_COPY: a; b may be null then). NULLREGION,
// SIMPLEREGION or COMPLEXREGION; RGN_ERROR for a bad handle or mode.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
// Several closed rings in one region, filled by the mode (ALTERNATE or
// WINDING), in device pixels.
HRGN CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int rings, int mode);
// The DC's clip combined with the region by the mode; RGN_COPY with a null
// region removes the clip.
int ExtSelectClipRgn(HDC hdc, HRGN rgn, int mode);
// The rectangle taken out of the DC's clip (RGN_DIFF of a rectangle).
int ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
// The DC's ended path, filled by the DC's fill mode, combined with its clip
// by the mode; the path is used up. Printer DCs driven by a module.
BOOL SelectClipPath(HDC hdc, int mode);
// The DC's ended path as a region (the path is used up).
HRGN PathToRegion(HDC hdc);
