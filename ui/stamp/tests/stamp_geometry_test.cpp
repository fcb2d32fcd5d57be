// Stamp geometry: turned rectangles and quads, checked against values worked
// out by hand.
#include <gtest/gtest.h>

#include "ui/stamp/stampgeometry.h"

namespace {

using namespace Stamp;

bool Same(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(StampGeometry, TurnedRectangleBounds) {
    struct Case {
        RECT in;
        int tenths;
        RECT out;
    };
    // A 100 x 50 box turned by 90 degrees about (50, 25) is 50 x 100 about
    // the same centre; by 45 degrees each side reaches 150 / (2 sqrt 2) =
    // 53.03 from the centre.
    const Case cases[] = {
        {{0, 0, 100, 50}, 0, {0, 0, 100, 50}},       {{0, 0, 100, 50}, 900, {25, -25, 75, 75}},
        {{0, 0, 100, 50}, 3600, {0, 0, 100, 50}},    {{0, 0, 100, 50}, -900, {25, -25, 75, 75}},
        {{0, 0, 100, 50}, 1800, {0, 0, 100, 50}},    {{0, 0, 100, 50}, 450, {-3, -28, 103, 78}},
        {{-10, -10, 10, 10}, 450, {-14, -14, 14, 14}},
    };
    for (const Case& c : cases) {
        const RECT r = RotatedRectBounds(c.in, c.tenths);
        EXPECT_TRUE(Same(c.out, r)) << c.tenths << ": " << r.left << " " << r.top << " " << r.right << " " << r.bottom;
    }
    EXPECT_TRUE(Same(RotatedRectBounds({3, 7, 41, 19}, 3600), RotatedRectBounds({3, 7, 41, 19}, 0)));
}

TEST(StampGeometry, TurnedCornersReplaceTheQuad) {
    IntQuad q = {POINT{0, 0}, POINT{100, 0}, POINT{100, 50}, POINT{0, 50}};
    const RECT r = RotateCorners(q, 900);
    EXPECT_TRUE(Same(r, RECT{25, -25, 75, 75}));
    // (x, y) -> (cx - dy, cy + dx): the top-left corner goes to the top right.
    EXPECT_EQ(75, q[0].x);
    EXPECT_EQ(-25, q[0].y);
    EXPECT_EQ(75, q[1].x);
    EXPECT_EQ(75, q[1].y);
    EXPECT_EQ(25, q[2].x);
    EXPECT_EQ(75, q[2].y);
}

TEST(StampGeometry, RoundingBoxesAndScaling) {
    const RealQuad halves = {RealPoint{2.5, -2.5}, RealPoint{0.49, -0.5}, RealPoint{-0.51, 1.5}, RealPoint{3, 0}};
    const IntQuad q = QuadToInteger(halves);
    EXPECT_EQ(3, q[0].x);
    EXPECT_EQ(-2, q[0].y);
    EXPECT_EQ(0, q[1].x);
    EXPECT_EQ(0, q[1].y);
    EXPECT_EQ(-1, q[2].x);
    EXPECT_EQ(2, q[2].y);

    RealBox box;
    ASSERT_TRUE(box.Empty());
    GrowBox(box, {RealPoint{10, 20}, RealPoint{10, 20}, RealPoint{10, 20}, RealPoint{10, 20}});
    EXPECT_TRUE(Same(BoxToRect(box), RECT{10, 20, 10, 20}));
    GrowBox(box, {RealPoint{-1, 30}, RealPoint{12, 5}, RealPoint{10, 20}, RealPoint{10, 20}});
    EXPECT_TRUE(Same(BoxToRect(box), RECT{-1, 5, 12, 30}));

    const RealQuad scaled = ScaleQuad(QuadToReal({POINT{1, 2}, POINT{3, 4}, POINT{5, 6}, POINT{7, 8}}), 2.5);
    EXPECT_DOUBLE_EQ(17.5, scaled[3].x);
    EXPECT_DOUBLE_EQ(2.0, DivideQuad(scaled, 2.5)[0].y);
}

}  // namespace
