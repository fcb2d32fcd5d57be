// Lines and ellipses on window and memory surfaces: the figure is rasterised
// without antialiasing (raster.h), filled with the DC's brush and stroked
// with its pen centred on the outline, in the surface's own pixels.
#include "platform/gdi/surfdraw.h"

#include <algorithm>
#include <cmath>

#include "platform/gdi/dcstate.h"
#include "platform/gdi/draw.h"
#include "platform/gdi/raster.h"
#include "platform/gdi/surfclip.h"

namespace zv::gdi {
namespace {

// Turns a line or an ellipse into a path in sixteenths of a pixel and paints the pixels it covers.
// SurfaceLine and SurfaceEllipse take off the window origin and build the path; DrawPath resolves
// brush and pen and has each set of covered rectangles painted by Paint, cut to the DC's clip.
// Paint uses d->surface unchecked, so the DC should be one that SurfaceDrawDc returned.
// Coordinates are clamped before rounding so that they fit a FIX.
FIX Fix(double v) { return FIX(std::lround(std::clamp(v * 16.0, -2147483000.0, 2147483000.0))); }
POINTFIX P(double x, double y) { return POINTFIX{Fix(x), Fix(y)}; }

void Paint(Dc* d, const std::vector<RECT>& spans, COLORREF color) {
    Surface& s = *d->surface;
    // A DIB section whose rows are up to date is drawn in its rows.
    if (DrawsInRows(s)) {
        for (const RECT& span : spans)
            ForEachClipPart(*d, s, span, [&](const RECT& r) {
                FillRowsRect(s, r.left, r.top, r.right, r.bottom, color & 0xFFFFFF);
            });
        return;
    }
    // A surface of one bit per pixel takes the value NearestMono picks; others take the colour
    // without its top byte.
    const uint32_t value = s.bpp == 1 ? NearestMono(color) : (color & 0xFFFFFF);
    for (const RECT& span : spans)
        ForEachClipPart(*d, s, span, [&](const RECT& r) {
            // ForEachClipPart has already cut r to the surface, so the row and the run stay within
            // its bounds.
            for (LONG y = r.top; y < r.bottom; ++y)
                std::fill_n(&s.at(int(r.left), int(y)), size_t(r.right - r.left), value);
        });
}

// Fills (closed figures) and strokes the path with the DC's brush and pen.
BOOL DrawPath(Dc* d, const zv::ddi::Path& path, bool closed) {
    COLORREF fill = 0;
    bool filling = false;
    if (closed) {
        const Object* b = FindObject(d->brush);
        // Only a null brush skips the fill. A brush that BrushColor cannot give as one colour
        // fails the call before anything is drawn.
        if (!b || !b->nullBrush) {
            if (!BrushColor(d->brush, &fill)) return Fail(ERROR_NOT_SUPPORTED);
            filling = true;
        }
    }
    const Object* o = FindObject(d->pen ? d->pen : StockDrawObject(BLACK_PEN));
    if (!o || o->kind != Object::Pen || !o->pen) return Fail(ERROR_INVALID_HANDLE);
    const PenData& pen = *o->pen;
    const int style = int(pen.style & PS_STYLE_MASK);
    const bool stroking = !pen.null && style != PS_NULL;
    // Refused ahead of the fill, so an unsupported pen style leaves the surface untouched.
    if (stroking && style != PS_SOLID && style != PS_INSIDEFRAME) return Fail(ERROR_NOT_SUPPORTED);
    // The fill goes first so that the pen, centred on the outline, covers the fill's edge.
    if (filling) {
        std::vector<RECT> spans;
        if (!RasterizePath(path, d->fillMode == WINDING, nullptr, &spans)) return Fail(ERROR_NOT_SUPPORTED);
        Paint(d, spans, fill);
    }
    if (stroking) {
        StrokeStyle stroke;
        // A pen of width 0 still draws one pixel wide.
        stroke.width = std::max<DWORD>(pen.width, 1);
        const DWORD cap = pen.style & PS_ENDCAP_MASK, join = pen.style & PS_JOIN_MASK;
        stroke.cap = int(cap == PS_ENDCAP_SQUARE ? ENDCAP_SQUARE : cap == PS_ENDCAP_FLAT ? ENDCAP_BUTT : ENDCAP_ROUND);
        stroke.join = int(join == PS_JOIN_BEVEL ? JOIN_BEVEL : join == PS_JOIN_MITER ? JOIN_MITER : JOIN_ROUND);
        std::vector<RECT> spans;
        if (!RasterizePath(path, false, &stroke, &spans)) return Fail(ERROR_NOT_SUPPORTED);
        Paint(d, spans, pen.color);
    }
    return TRUE;
}

}  // namespace

// An open path also gives null, so these calls do not draw while a path is being recorded.
Dc* SurfaceDrawDc(HDC hdc) {
    Dc* d = FindDc(hdc);
    return d && d->kind != Dc::Printer && d->surface && !d->pathOpen ? d : nullptr;
}

BOOL SurfaceLine(Dc* d, POINT from, POINT to) {
    const POINT o = d->windowOrg;
    from = {LessOrigin(from.x, o.x), LessOrigin(from.y, o.y)};
    to = {LessOrigin(to.x, o.x), LessOrigin(to.y, o.y)};
    zv::ddi::Path path;
    path.MoveTo(P(from.x, from.y));
    path.LineTo(P(to.x, to.y));
    // Passed as not closed, so the brush is never looked up.
    return DrawPath(d, path, false);
}

BOOL SurfaceEllipse(Dc* d, int left, int top, int right, int bottom) {
    left = LessOrigin(left, d->windowOrg.x), right = LessOrigin(right, d->windowOrg.x);
    top = LessOrigin(top, d->windowOrg.y), bottom = LessOrigin(bottom, d->windowOrg.y);
    const double cx = (left + right) / 2.0, cy = (top + bottom) / 2.0;
    // The absolute values let the corners come in either order. Left 0 and right 5 give centre 2.5
    // and radius 2.5.
    const double rx = std::abs(right - left) / 2.0, ry = std::abs(bottom - top) / 2.0;
    // The usual factor for drawing a quarter circle as one cubic curve: with radius 10 the control
    // points lie about 5.52 from the quarter's ends.
    const double k = 0.5522847498;
    zv::ddi::Path path;
    path.MoveTo(P(cx + rx, cy));
    path.BezierTo(P(cx + rx, cy + k * ry), P(cx + k * rx, cy + ry), P(cx, cy + ry));
    path.BezierTo(P(cx - k * rx, cy + ry), P(cx - rx, cy + k * ry), P(cx - rx, cy));
    path.BezierTo(P(cx - rx, cy - k * ry), P(cx - k * rx, cy - ry), P(cx, cy - ry));
    path.BezierTo(P(cx + k * rx, cy - ry), P(cx + rx, cy - k * ry), P(cx + rx, cy));
    path.Close();
    return DrawPath(d, path, true);
}

}  // namespace zv::gdi
