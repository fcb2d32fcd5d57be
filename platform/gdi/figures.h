// Figures continued from the current position, and the miter limit of
// geometric pens (draw.h has the rest of the vector calls).
//
// PolylineTo and PolyBezierTo draw from the current position through the
// points and leave the position at the last one; inside a path bracket they
// add to the path's current figure (after a MoveToEx, to a new one), so one
// path holds figures of mixed lines and curves.
#pragma once

#include "platform/gdi/draw.h"

BOOL PolylineTo(HDC hdc, const POINT* pts, DWORD count);
// 3n points: n cubic segments, the first starting at the current position.
BOOL PolyBezierTo(HDC hdc, const POINT* pts, DWORD count);

// The ratio of a miter join's length to the pen's width past which the join
// is bevelled (10 when the DC is made); at least 1. The old limit in *old.
BOOL SetMiterLimit(HDC hdc, FLOAT limit, FLOAT* old);
BOOL GetMiterLimit(HDC hdc, FLOAT* limit);
