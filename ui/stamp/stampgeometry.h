// Geometry of turned stamps: quads (four corners in the order top-left,
// top-right, bottom-right, bottom-left of the unturned rectangle) in integer
// and real form, boxes, scaling and turning.  Angles are in tenths of a
// degree unless said otherwise; a real coordinate v rounds to floor(v + 0.5).
#pragma once

#include <array>

#include "platform/base/types.h"

namespace Stamp {

struct RealPoint {
    double x = 0;
    double y = 0;
};

using IntQuad = std::array<POINT, 4>;
using RealQuad = std::array<RealPoint, 4>;

// The minimum and the maximum corner; a minimum of (0, 0) with a maximum y
// of -1 is the empty box.
struct RealBox {
    RealPoint min{0, 0};
    RealPoint max{0, -1};
    bool Empty() const { return min.x == 0 && min.y == 0 && max.y == -1; }
};

inline constexpr double kTenthOfDegree = 6.283185307179586 / 3600;

// floor(v + 0.5), held to the 32-bit range (0 for a value that is not a
// number).
LONG RoundCoordinate(double v);
RealQuad QuadToReal(const IntQuad& quad);
IntQuad QuadToInteger(const RealQuad& quad);
RECT BoxToRect(const RealBox& box);
void GrowBox(RealBox& box, const RealQuad& quad);
RealQuad ScaleQuad(const RealQuad& quad, double factor);
RealQuad DivideQuad(const RealQuad& quad, double divisor);
// Turned by radians about the centre.
RealQuad RotateQuad(const RealQuad& quad, double radians, RealPoint centre);
// Turns the quad about the midpoint of its corners 0 and 2, replaces it by
// the turned, rounded corners and answers their bounding box.
RECT RotateCorners(IntQuad& quad, int tenths);
// The bounding box of the rectangle turned about its centre.
RECT RotatedRectBounds(const RECT& rect, int tenths);

}  // namespace Stamp
