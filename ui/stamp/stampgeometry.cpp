// Geometry of turned stamps.
#include "ui/stamp/stampgeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Stamp {

LONG RoundCoordinate(double v) {
    // Saturates, so that a stamp scaled far beyond the page still gives
    // coordinates (off the page) instead of an undefined conversion.
    const double r = std::floor(v + 0.5);
    // This test has to come before the range tests: both comparisons are false for a value that is
    // not a number, which would then reach the conversion. Halves round upwards, so 2.5 gives 3
    // and -2.5 gives -2.
    if (std::isnan(r)) return 0;
    if (r <= double(INT32_MIN)) return INT32_MIN;
    if (r >= double(INT32_MAX)) return INT32_MAX;
    return LONG(r);
}

RealQuad QuadToReal(const IntQuad& quad) {
    RealQuad out;
    for (size_t i = 0; i < 4; ++i) out[i] = {double(quad[i].x), double(quad[i].y)};
    return out;
}

IntQuad QuadToInteger(const RealQuad& quad) {
    IntQuad out;
    for (size_t i = 0; i < 4; ++i) out[i] = {RoundCoordinate(quad[i].x), RoundCoordinate(quad[i].y)};
    return out;
}

RECT BoxToRect(const RealBox& box) {
    return {RoundCoordinate(box.min.x), RoundCoordinate(box.min.y), RoundCoordinate(box.max.x),
            RoundCoordinate(box.max.y)};
}

void GrowBox(RealBox& box, const RealQuad& quad) {
    for (const RealPoint& p : quad) {
        // The first point replaces the empty box instead of being merged with its (0, 0) corner. A
        // filled box cannot look empty, because its maximum y is at least its minimum y.
        if (box.Empty()) {
            box.min = p;
            box.max = p;
        } else {
            box.min = {std::min(box.min.x, p.x), std::min(box.min.y, p.y)};
            box.max = {std::max(box.max.x, p.x), std::max(box.max.y, p.y)};
        }
    }
}

RealQuad ScaleQuad(const RealQuad& quad, double factor) {
    RealQuad out;
    for (size_t i = 0; i < 4; ++i) out[i] = {quad[i].x * factor, quad[i].y * factor};
    return out;
}

RealQuad DivideQuad(const RealQuad& quad, double divisor) {
    RealQuad out;
    for (size_t i = 0; i < 4; ++i) out[i] = {quad[i].x / divisor, quad[i].y / divisor};
    return out;
}

RealQuad RotateQuad(const RealQuad& quad, double radians, RealPoint centre) {
    const double c = std::cos(radians), s = std::sin(radians);
    RealQuad out;
    for (size_t i = 0; i < 4; ++i) {
        const double dx = quad[i].x - centre.x, dy = quad[i].y - centre.y;
        // With y running downwards a positive angle turns clockwise: at 90 degrees the offset (1,
        // 0) becomes (0, 1).
        out[i] = {c * dx - s * dy + centre.x, s * dx + c * dy + centre.y};
    }
    return out;
}

RECT RotateCorners(IntQuad& quad, int tenths) {
    const RealQuad real = QuadToReal(quad);
    const RealPoint centre{(real[0].x + real[2].x) / 2, (real[0].y + real[2].y) / 2};
    const RealQuad turned = RotateQuad(real, tenths * kTenthOfDegree, centre);
    RealBox box;
    // The box is taken from the unrounded corners and rounded at the end. A 100 by 50 rectangle at
    // (0, 0) turned by 900 tenths about (50, 25) gives left 25, top -25, right 75, bottom 75.
    GrowBox(box, turned);
    quad = QuadToInteger(turned);
    return BoxToRect(box);
}

RECT RotatedRectBounds(const RECT& rect, int tenths) {
    IntQuad quad = {POINT{rect.left, rect.top}, POINT{rect.right, rect.top}, POINT{rect.right, rect.bottom},
                    POINT{rect.left, rect.bottom}};
    return RotateCorners(quad, tenths);
}

}  // namespace Stamp
