// The brush origin of a DC: where the tiles of its hatch and pattern
// brushes start, in device pixels (0, 0 when the DC is made). Fills, strokes
// and pattern blits on printer DCs hand it to the module as the brush
// origin of their call, so a pattern lines up with what the application
// drew before.
#pragma once

#include "platform/gdi/gdi.h"

BOOL SetBrushOrgEx(HDC hdc, int x, int y, POINT* old);
BOOL GetBrushOrgEx(HDC hdc, POINT* org);
