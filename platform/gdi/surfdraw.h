// Lines and ellipses on window and memory surfaces (surfdraw.cpp); the
// caller holds the lock.
#pragma once

#include "platform/gdi/internal.h"

namespace zv::gdi {

// The DC when it draws on a surface of its own outside a path bracket.
Dc* SurfaceDrawDc(HDC hdc);
// A line in the DC's pen, centred on it.
BOOL SurfaceLine(Dc* d, POINT from, POINT to);
// An ellipse in the bounding box, filled with the DC's brush (none with the
// null brush) and outlined with its pen centred on the outline.
BOOL SurfaceEllipse(Dc* d, int left, int top, int right, int bottom);

}  // namespace zv::gdi
