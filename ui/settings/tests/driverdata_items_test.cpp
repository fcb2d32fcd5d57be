// The overlay request the driver data overlay item hands to the overlay-form
// library, on the sample model, against 88 bytes worked out by hand; and the
// working DEVMODE of a caller's block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/base/endian.h"
#include "ui/settings/driverdata_items.h"
#include "ui/settings/tests/conv_fixture.h"

namespace {

namespace le = zv::le;


}  // namespace

TEST(DriverDataItems, OverlayRequestOfAPortraitA4Page) {
    uicore_test::FixedFilePath path(uicore_test::SampleModel());
    UICore::CUICore core;
    ASSERT_TRUE(core.Initialize(&path, nullptr, nullptr, nullptr));
    // A4 of the sample: 2100 x 2970, printable 4762 x 6817 dots = 2015 x 2885
    // tenths of a millimetre, item 9; zoom 100; no layout.  The model has no
    // function 220, so its value is not 0.
    const WORD paper[] = {2100, 2970, 2015, 2885, 9};
    auto expected = [&](WORD w76, WORD w78, WORD w80) {
        std::vector<std::pair<size_t, WORD>> words = {{0, 1}, {40, 100}, {72, 600}, {74, 2},
                                                       {76, w76}, {78, w78}, {80, w80}};
        for (size_t i = 0; i < 5; ++i) {
            words.push_back({8 + i * 2, paper[i]});
            words.push_back({48 + i * 2, paper[i]});
        }
        std::vector<BYTE> r(88, 0);
        for (auto [off, v] : words) le::put16(r.data(), off, v);
        return r;
    };
    std::vector<BYTE> r(88, 0xEE);
    ASSERT_EQ(1, ZVDI::BuildOverlayRequest(&core, r.data()));
    EXPECT_EQ(expected(1, 0x4001, 2), r);  // colour

    ASSERT_TRUE(ZVDI::SetFunctionValue(&core, 801, 1));
    ASSERT_EQ(1, ZVDI::BuildOverlayRequest(&core, r.data()));
    EXPECT_EQ(expected(2, 3, 0), r);  // monochrome

    // Landscape with several pages per sheet.
    ASSERT_TRUE(ZVDI::SetFunctionValue(&core, 800, 2));
    ASSERT_TRUE(ZVDI::SetFunctionValue(&core, 500, 1));
    ASSERT_TRUE(ZVDI::SetFunctionValue(&core, 806, 3));
    ASSERT_EQ(1, ZVDI::BuildOverlayRequest(&core, r.data()));
    EXPECT_EQ(2, le::get16(r.data(), 0));
    EXPECT_EQ(4, le::get16(r.data(), 32));
}

TEST(DriverDataItems, WorkingDevmodeOfABlock) {
    std::vector<BYTE> block(8300, 0);
    le::put16(block.data(), 130, 8000);
    le::put16(block.data(), 432, 1000);
    std::memcpy(block.data() + 646, "P", 2);
    le::put16(block.data(), 8000 + DriverDevmode::kCopies, 7);
    le::put16(block.data(), 8000 + DriverDevmode::kDriverVersionOff, 0x0300);
    block[1000 + 100] = 0x5A;
    std::vector<BYTE> dm(DriverDevmode::kSize, 0);
    ASSERT_EQ(0, ZVDI::BuildWorkingDevmode(block.data(), dm.data()));
    EXPECT_EQ(7, le::get16(dm.data(), DriverDevmode::kCopies));
    EXPECT_EQ(0x0401, le::get16(dm.data(), DriverDevmode::kSpecVersionOff));
    EXPECT_EQ(0x0500, le::get16(dm.data(), DriverDevmode::kDriverVersionOff));
    EXPECT_EQ(220, le::get16(dm.data(), DriverDevmode::kDmSize));
    EXPECT_EQ(6780, le::get16(dm.data(), DriverDevmode::kDmDriverExtra));
    EXPECT_EQ(6780, le::get16(dm.data(), DriverDevmode::kPrivateSizeWord));
    EXPECT_EQ(0x5A, dm[220 + 100]);

    EXPECT_EQ(-2, ZVDI::BuildWorkingDevmode(nullptr, dm.data()));
    le::put16(block.data(), 432, 0xFFFF);
    EXPECT_EQ(-2, ZVDI::BuildWorkingDevmode(block.data(), dm.data()));
    le::put16(block.data(), 432, 1000);
    std::memset(block.data() + 646, 'x', 260);
    EXPECT_EQ(-2, ZVDI::BuildWorkingDevmode(block.data(), dm.data()));
    block[646 + 259] = 0;
    EXPECT_EQ(0, ZVDI::BuildWorkingDevmode(block.data(), dm.data()));
}
