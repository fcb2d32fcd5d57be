// Test support: whether lines and ellipses can be drawn on memory surfaces
// (the 32-bit build has no rasteriser).
#pragma once

#include "platform/gdi/draw.h"
#include "platform/gdi/gdi.h"

namespace zvtest {

inline bool Rasterises() {
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bm = CreateBitmap(4, 4, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, bm);
    const bool ok = MoveToEx(dc, 0, 0, nullptr) && LineTo(dc, 3, 3);
    SelectObject(dc, old);
    DeleteObject(bm);
    DeleteDC(dc);
    return ok;
}

}  // namespace zvtest
