// Placement of a stamp on the page, checked against values worked out by
// hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ui/stamp/stampcalc.h"

namespace stamp_calc_test {

using namespace Stamp;

struct Spec {
    int id = 5;
    int kind = 3;  // text
    int sizeReference = 1;
    int percent = 100;
    int angle = 0;
    bool circle = false;
    int x = 0, y = 0;
};

COwnedStamp Record(const Spec& s) {
    COwnedStamp r;
    r.SetValue(CStampDataValue(s.id), 1);
    r.SetValue(CStampDataValue(s.kind), 9);
    r.SetValue(CStampDataValue(1), 10);
    r.SetValue(CStampDataValue::Pair(s.x, s.y), 13);
    r.SetValue(CStampDataValue(s.sizeReference), 16);
    r.SetValue(CStampDataValue(s.percent), 17);
    r.SetValue(CStampDataValue(s.angle), 20);
    r.SetValue(CStampDataValue(s.circle ? 1 : 0), 26);
    return r;
}

std::string Text(const IntQuad& q) {
    std::string s;
    for (const POINT& p : q) s += "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    return s;
}
std::string Text(const RECT& r) {
    return "{" + std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + "}";
}
IntQuad Q(LONG x0, LONG y0, LONG x1, LONG y1, LONG x2, LONG y2, LONG x3, LONG y3) {
    return {POINT{x0, y0}, POINT{x1, y1}, POINT{x2, y2}, POINT{x3, y3}};
}

TEST(StampCalc, PlacedStamps) {
    struct Case {
        const char* what;
        Spec stamp;
        int pageW, pageH;
        SIZE frame, text;
        IntQuad frameQuad, textQuad;
        RECT box;
    };
    const Case cases[] = {
        // W x bh = H x bw is not greater: fitted by width, k = 5.
        {"same aspect", {}, 1000, 500, {200, 100}, {200, 100}, Q(0, 0, 1000, 0, 1000, 500, 0, 500),
         Q(0, 0, 1000, 0, 1000, 500, 0, 500), {0, 0, 1000, 500}},
        // Tall on wide: by height, k = 500 x 0.5 / 200 = 1.25 (125 x 250),
        // the halves 437.5 and 562.5 rounding up.
        {"tall on wide", {.percent = 50}, 1000, 500, {100, 200}, {100, 200},
         Q(438, 125, 563, 125, 563, 375, 438, 375), Q(438, 125, 563, 125, 563, 375, 438, 375), {438, 125, 563, 375}},
        // Wide on tall: by width, k = 2.5.
        {"wide on tall", {}, 500, 1000, {200, 100}, {200, 100}, Q(0, 375, 500, 375, 500, 625, 0, 625),
         Q(0, 375, 500, 375, 500, 625, 0, 625), {0, 375, 500, 625}},
        // Turned by 90 degrees: the turned box is 100 x 200, fitted by height
        // (k = 5); corner 0 stays the unturned top-left corner.
        {"turned", {.angle = 900}, 1000, 1000, {200, 100}, {200, 100}, Q(750, 0, 750, 1000, 250, 1000, 250, 0),
         Q(750, 0, 750, 1000, 250, 1000, 250, 0), {250, 0, 750, 1000}},
        // Angles fold into -1800..1800 for text: 3600 + 900 is 900.
        {"folded angle", {.angle = 4500}, 1000, 1000, {200, 100}, {200, 100}, Q(750, 0, 750, 1000, 250, 1000, 250, 0),
         Q(750, 0, 750, 1000, 250, 1000, 250, 0), {250, 0, 750, 1000}},
        // A picture is never turned.
        {"picture", {.kind = 4, .angle = 900}, 1000, 500, {200, 100}, {200, 100}, Q(0, 0, 1000, 0, 1000, 500, 0, 500),
         Q(0, 0, 1000, 0, 1000, 500, 0, 500), {0, 0, 1000, 500}},
        // Stored position (10, -20) on 1000 x 500: centre (600, 150).
        {"stored position", {.percent = 20, .x = 10, .y = -20}, 1000, 500, {200, 100}, {200, 100},
         Q(500, 100, 700, 100, 700, 200, 500, 200), Q(500, 100, 700, 100, 700, 200, 500, 200), {500, 100, 700, 200}},
        // Circle, fitted into the page: the 100 x 100 square by height to
        // 200 x 200 (40 %); the 30 x 40 text scaled by 200 / 50 = 4 so that
        // its diagonal is the circle's side.
        {"circle in page", {.percent = 40, .circle = true}, 1000, 500, {100, 100}, {30, 40},
         Q(400, 150, 600, 150, 600, 350, 400, 350), Q(440, 170, 560, 170, 560, 330, 440, 330), {400, 150, 600, 350}},
        // Circle by the page diagonal (300 x 400: 500): the text is 50 % of
        // it wide (250 x 50), the circle's side its diagonal sqrt(65000) =
        // 254.95, rounded to 255; the frame centre 127.5 moves to 150.
        {"circle by diagonal", {.sizeReference = 2, .percent = 50, .circle = true}, 300, 400, {50, 50}, {100, 20},
         Q(23, 73, 278, 73, 278, 328, 23, 328), Q(25, 175, 275, 175, 275, 225, 25, 225), {23, 73, 278, 328}},
        // By the diagonal without a circle: the width is 50 % of 500.
        {"by diagonal", {.sizeReference = 2, .percent = 50}, 300, 400, {100, 20}, {100, 20},
         Q(25, 175, 275, 175, 275, 225, 25, 225), Q(25, 175, 275, 175, 275, 225, 25, 225), {25, 175, 275, 225}},
    };
    for (const Case& c : cases) {
        COwnedStamp r = Record(c.stamp);
        CStampCalc calc(r.data(), c.pageW, c.pageH);
        StampPlacement p;
        ASSERT_EQ(1, calc.CalcLayout(p, c.frame, c.text)) << c.what;
        EXPECT_EQ(1u, p.valid) << c.what;
        EXPECT_EQ(Text(c.frameQuad), Text(p.frame)) << c.what;
        EXPECT_EQ(Text(c.textQuad), Text(p.text)) << c.what;
        EXPECT_EQ(Text(c.box), Text(p.box)) << c.what;
    }
}

TEST(StampCalc, ValidPlacementsAndFailures) {
    COwnedStamp r = Record({});
    // A valid placement is not computed again.
    CStampCalc calc(r.data(), 1000, 500);
    StampPlacement p;
    ASSERT_EQ(1, calc.CalcLayout(p, {200, 100}, {200, 100}));
    const StampPlacement first = p;
    ASSERT_EQ(1, calc.CalcLayout(p, {10, 300}, {10, 300}));
    EXPECT_EQ(0, std::memcmp(&first, &p, sizeof p));

    // No stamp: everything zero and valid.
    COwnedStamp none = Record({.id = 0});
    StampPlacement q;
    q.frame[1] = {7, 7};
    q.box = {1, 2, 3, 4};
    ASSERT_EQ(1, CStampCalc(none.data(), 1000, 500).CalcLayout(q, {200, 100}, {200, 100}));
    StampPlacement zero;
    zero.valid = 1;
    EXPECT_EQ(0, std::memcmp(&zero, &q, sizeof q));

    // Page sizes that are not positive, and a size that rounds to 0.
    for (const auto& [w, h] : {std::pair{0, 500}, {1000, 0}, {-5, 500}}) {
        StampPlacement f;
        EXPECT_EQ(0, CStampCalc(r.data(), w, h).CalcLayout(f, {200, 100}, {200, 100})) << w << "x" << h;
        EXPECT_EQ(0u, f.valid);
    }
    StampPlacement f;
    EXPECT_EQ(0, CStampCalc(r.data(), 1000, 500).CalcLayout(f, {0, 0}, {0, 0}));
    EXPECT_EQ(0u, f.valid);
    // Far beyond the page: coordinates held to 32 bits, no failure.
    COwnedStamp huge = Record({.percent = 32767});
    StampPlacement h;
    EXPECT_EQ(1, CStampCalc(huge.data(), 2000000000, 1).CalcLayout(h, {1, 2000000}, {1, 2000000}));
}

TEST(StampCalc, AnchorPoints) {
    // An odd page: the integer halves 500 and 350.
    COwnedStamp r = Record({.x = 10, .y = -20});
    CStampCalc calc(r.data(), 1001, 701);
    struct Case {
        int preset;
        RealPoint centre, reference;
    };
    const Case cases[] = {
        {2, {500, 350}, {500, 350}},   {3, {50, 25}, {0, 0}},         {4, {50, 676}, {0, 701}},
        {5, {951, 25}, {1001, 0}},     {6, {951, 676}, {1001, 701}},  {7, {500, 25}, {500, 0}},
        {8, {50, 350}, {0, 350}},      {9, {951, 350}, {1001, 350}},  {10, {500, 676}, {500, 701}},
        {1, {600.6, 210.3}, {600.6, 210.3}}, {-1, {600.6, 210.3}, {600.6, 210.3}},
        {11, {600.6, 210.3}, {600.6, 210.3}},
    };
    for (const Case& c : cases) {
        RealPoint centre, reference;
        ASSERT_EQ(1, calc.AnchorPoint(&reference, &centre, 100, 50, c.preset));
        EXPECT_NEAR(c.centre.x, centre.x, 1e-9) << c.preset;
        EXPECT_NEAR(c.centre.y, centre.y, 1e-9) << c.preset;
        EXPECT_NEAR(c.reference.x, reference.x, 1e-9) << c.preset;
        EXPECT_NEAR(c.reference.y, reference.y, 1e-9) << c.preset;
    }
}

TEST(StampCalc, PercentAndPresetPositions) {
    COwnedStamp r = Record({});
    CStampCalc calc(r.data(), 1000, 1000);
    EXPECT_DOUBLE_EQ(750, calc.PercentCoordinate(25, 0, 1));
    EXPECT_DOUBLE_EQ(-40, calc.PercentCoordinate(100, 1, 0));
    EXPECT_DOUBLE_EQ(0, CStampCalc(r.data(), 0, 1000).PercentCoordinate(25, 0, 1));
    EXPECT_DOUBLE_EQ(0, CStampCalc(r.data(), 1000, -1).PercentCoordinate(25, 1, 0));

    struct Case {
        int preset;
        RECT box;
        int x, y;
    };
    const Case cases[] = {
        // Centre (100.5, 50.5) rounds to (101, 51): -39.9 and -44.9 round to
        // -40 and -45.
        {3, {0, 0, 201, 101}, -40, -45},
        {6, {0, 0, 201, 101}, 40, 45},
        {2, {0, 0, 201, 101}, 0, 0},
        {10, {300, 300, 500, 400}, 0, 45},
    };
    for (const Case& c : cases) {
        StampPlacement p;
        p.box = c.box;
        int64_t position = 0;
        ASSERT_EQ(1, calc.PositionFromPreset(p, c.preset, &position)) << c.preset;
        EXPECT_EQ(c.x, int32_t(uint32_t(position))) << c.preset;
        EXPECT_EQ(c.y, int32_t(uint64_t(position) >> 32)) << c.preset;
    }
    int64_t position = 0;
    EXPECT_EQ(0, CStampCalc(r.data(), 0, 0).PositionFromPreset(StampPlacement{}, 2, &position));
}

TEST(StampCalc, FitAndRotateFlags) {
    COwnedStamp r = Record({});
    // Page 1000 x 500, diagonal sqrt(1250000) = 1118.03, rounded 1118.
    CStampCalc calc(r.data(), 1000, 500);
    const double right = 3.141592653589793 / 2;
    struct Case {
        const char* what;
        double radians, w, h;
        int flags;
        double target;
        RealBox box;
        RealPoint corner1;
    };
    const Case cases[] = {
        // Turned box 100 x 200, by height: k = 2.5.
        {"fit, turned", right, 200, 100, 0, -1, {{-250, 0}, {0, 500}}, {0, 500}},
        // Circle: the unturned box measures (by width, k = 5) and bounds.
        {"circle", right, 200, 100, 2, -1, {{0, 0}, {1000, 500}}, {0, 1000}},
        // Diagonal, picture: the larger side; not a picture: the width.
        {"diagonal picture", 0, 100, 200, 4, -1, {{0, 0}, {559, 1118}}, {559, 0}},
        {"diagonal text", 0, 100, 200, 5, -1, {{0, 0}, {1118, 2236}}, {1118, 0}},
        // Diagonal, turned: measured unturned, bounded turned.
        {"diagonal turned", right, 200, 100, 5, -1, {{-559, 0}, {0, 1118}}, {0, 1118}},
        // A target: to the larger side; with bit 3 the target is the factor.
        {"target", 0, 200, 100, 1, 50, {{0, 0}, {50, 25}}, {50, 0}},
        {"factor", 0, 200, 100, 9, 3, {{0, 0}, {600, 300}}, {600, 0}},
        // The smallest measure that does not round to 0.
        {"half pixel", 0, 0.5, 0.5, 1, -1, {{0, 0}, {500, 500}}, {500, 0}},
    };
    for (const Case& c : cases) {
        RealQuad quad;
        RealBox box;
        ASSERT_EQ(1, calc.FitAndRotate(&quad, &box, c.radians, 1.0, c.w, c.h, c.flags, c.target)) << c.what;
        EXPECT_NEAR(c.box.min.x, box.min.x, 1e-6) << c.what;
        EXPECT_NEAR(c.box.min.y, box.min.y, 1e-6) << c.what;
        EXPECT_NEAR(c.box.max.x, box.max.x, 1e-6) << c.what;
        EXPECT_NEAR(c.box.max.y, box.max.y, 1e-6) << c.what;
        EXPECT_NEAR(c.corner1.x, quad[1].x, 1e-6) << c.what;
        EXPECT_NEAR(c.corner1.y, quad[1].y, 1e-6) << c.what;
    }
    RealQuad quad;
    RealBox box;
    EXPECT_EQ(0, calc.FitAndRotate(&quad, &box, 0, 1.0, 0, 0, 1, -1));
    EXPECT_EQ(0, calc.FitAndRotate(&quad, &box, 0, 1.0, 0.4, 0.4, 1, -1));
}

}  // namespace stamp_calc_test
