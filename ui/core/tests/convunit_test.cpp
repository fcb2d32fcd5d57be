// The unit converter against values worked out by hand at 600 dpi.
#include <gtest/gtest.h>

#include "ui/core/convunit.h"

namespace {

using UserIF::CConvUnit;

struct Row {
    DWORD tenths;      // 0.1 mm
    LONG dots;         // tenths * 600 / 254, rounded
    // Taken from the rounded dots column, so the first rounding carries into the second: 2100
    // gives 4961 / 6 = 826.83, not 4960.63 / 6 = 826.77.
    DWORD hundredths;  // dots / 6, rounded
};

TEST(ConvUnit, MillimetresToInchesThroughWholeDots) {
    const Row rows[] = {
        {2100, 4961, 827},   // 4960.63 -> 4961 -> 826.83
        {2970, 7016, 1169},  // 7015.75 -> 7016 -> 1169.33
        {1, 2, 0},           // 2.36 -> 2 -> 0.33
        {0, 0, 0},
        {65535, 154807, 25801},  // the largest 16-bit size: 154807.09 -> 25801.17
    };
    const CConvUnit unit(600);
    for (const Row& r : rows) {
        EXPECT_EQ(unit.TenthsMmToDots(LONG(r.tenths)), r.dots) << r.tenths;
        EXPECT_EQ(unit.TenthsMmToHundredthsInch(r.tenths), r.hundredths) << r.tenths;
    }
}

// One hundredth is exactly six dots at 600 dpi, so only the step to tenths can round. A size of
// 2100 tenths goes out as 4961 dots and 827 hundredths, but returns as 4962 dots and so 2101.
TEST(ConvUnit, InchesToMillimetresThroughWholeDots) {
    const struct {
        DWORD hundredths;
        LONG dots;
        DWORD tenths;
    } rows[] = {
        {850, 5100, 2159},   // 5100 * 254 / 600 = 2159 exactly
        {1100, 6600, 2794},  // 2794 exactly
        {827, 4962, 2101},   // 2100.58 -> 2101: the way back need not give 2100
        {1, 6, 3},           // 2.54 -> 3
    };
    // Built without a resolution: the rows hold only if the default is 600 dpi.
    const CConvUnit unit;
    for (const auto& r : rows) {
        EXPECT_EQ(unit.HundredthsInchToDots(LONG(r.hundredths)), r.dots) << r.hundredths;
        EXPECT_EQ(unit.HundredthsInchToTenthsMm(r.hundredths), r.tenths) << r.hundredths;
    }
}

TEST(ConvUnit, HalvesRoundAwayFromZeroOnBothSides) {
    const CConvUnit unit(600);
    EXPECT_EQ(unit.DotsToHundredthsInch(3), 1);     // 0.5
    // Tells rounding away from zero apart from floor(x + 0.5), which would give 0 here.
    EXPECT_EQ(unit.DotsToHundredthsInch(-3), -1);   // -0.5
    EXPECT_EQ(unit.DotsToHundredthsInch(9), 2);     // 1.5
    EXPECT_EQ(unit.TenthsMmToDots(-2100), -4961);
    EXPECT_EQ(unit.DotsToTenthsMm(4961), 2100);     // 2100.14
    EXPECT_EQ(unit.DotsToTenthsMm(-4961), -2100);
    EXPECT_EQ(CConvUnit::Nearest(-0.49), 0);
    // Another resolution scales every step.
    EXPECT_EQ(CConvUnit(300).TenthsMmToDots(2100), 2480);  // 2480.31
    // The resolution is the divisor from dots to tenths; zero must yield 0, not a division by
    // zero.
    EXPECT_EQ(CConvUnit(0).DotsToTenthsMm(100), 0);
}

}  // namespace
