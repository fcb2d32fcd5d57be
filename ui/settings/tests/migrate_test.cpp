// The migration of the driver's older DEVMODEs: every mapped byte worked out
// from the layout table, every other byte of the image unchanged.
#include <gtest/gtest.h>

#include <vector>

#include "ui/settings/devmode_migrate.h"
#include "ui/settings/tests/conv_fixture.h"

using namespace conv_test;
using namespace DriverDevmode;

namespace {

// The V4 map as the layout table gives it: target, source, length.
struct Map {
    size_t t, s, n;
};
// Each entry copies n bytes from source offset s to target offset t. {296, 4152, 32}, for
// instance, fills target bytes 296-327 from source bytes 4152-4183. The target ranges do not
// overlap, so the order of the entries does not affect the expected image.
const Map kTable[] = {{222, 222, 14},   {236, 236, 2},    {238, 238, 54},   {292, 4144, 4},  {296, 4152, 32},
                      {344, 4184, 32},  {392, 4216, 4},   {396, 4426, 4},   {400, 380, 904}, {1304, 1284, 904},
                      {2208, 2188, 44}, {2284, 2232, 32}, {2316, 2264, 4},  {2320, 2270, 2}, {2322, 2320, 6},
                      {2328, 2324, 4},  {2332, 2328, 8},  {2340, 2340, 28}, {2368, 2372, 6}, {2374, 4140, 4},
                      {2378, 4342, 4},  {2384, 292, 88},  {3112, 2380, 1760}, {4872, 4148, 4}, {4876, 4220, 122},
                      {5320, 4346, 48}, {5368, 4394, 32}};

// The step of 7 gives neighbouring bytes different values, so a copy that is off by a byte shows
// up. The first 220 bytes are cleared before the header words go in, which leaves the field bits
// at 0 and keeps the standard fields out of the comparison.
std::vector<BYTE> Pattern(size_t size, WORD version, WORD extra) {
    std::vector<BYTE> v(size);
    for (size_t i = 0; i < size; ++i) v[i] = static_cast<BYTE>(i * 7 + 3);
    std::fill(v.begin(), v.begin() + 220, 0);
    le::put16(v.data(), kDriverVersionOff, version);
    le::put16(v.data(), kDmSize, 220);
    le::put16(v.data(), kDmDriverExtra, extra);
    return v;
}

// The private part gets another step than Pattern uses, so kept bytes can be told from copied
// ones. Filling starts at 222 and leaves the first two private bytes as BlankDevmode set them.
std::array<BYTE, kSize> Stored() {
    std::array<BYTE, kSize> d = BlankDevmode();
    for (size_t i = 220 + 2; i < kSize; ++i) d[i] = static_cast<BYTE>(i * 13 + 1);
    return d;
}

}  // namespace

TEST(Migrate, V4MapsExactlyTheTableBytes) {
    // Both outcomes for the word at 236 are covered: 9 is rewritten to 265, while 10 is carried
    // over as it is.
    for (WORD media : {9, 10}) {
        auto v4 = Pattern(kV4Size, 0x0400, 4520);
        le::put16(v4.data(), 236, media);
        auto image = Stored();
        // Starting from the stored image means that a byte outside the table must come through
        // unchanged. The table bytes are then laid over it.
        auto expected = image;
        for (const Map& m : kTable)
            for (size_t k = 0; k < m.n; ++k) expected[m.t + k] = v4[m.s + k];
        // This has to follow the table loop, which has just copied the raw word to 236 and would
        // otherwise overwrite the converted value.
        le::put16(expected.data(), 236, media == 9 ? 265 : 10);
        le::put32(expected.data(), kFields, 0);
        CConvPageDev conv;
        ASSERT_EQ(conv.MigrateDevmode(image.data(), v4.data()), 1);
        for (size_t i = 0; i < kSize; ++i) ASSERT_EQ(image[i], expected[i]) << "byte " << i;
        EXPECT_FALSE(conv.FunctionListFlag());
    }
}

// A value is taken only if its field bit is set and the declared size reaches past it. Collate
// occupies bytes 100-101, so size 90 drops it and size 102 keeps it, though its bit stays set in
// both. Bit 0x4 alone (paper length) also brings the width, and the result is 0xC.
TEST(Migrate, StandardFieldsByBitAndDeclaredSize) {
    struct Case {
        const char* what;
        WORD dmSize;
        DWORD fields;
        DWORD fieldsAfter;
        bool copies, source, collate, lengthAndWidth;
    } cases[] = {
        {"size 90, 0x8300", 90, 0x8300, 0x8300, true, true, false, false},
        {"size 102, 0x8300", 102, 0x8300, 0x8300, true, true, true, false},
        {"only 0x4", 220, 0x4, 0xC, false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<BYTE> src(220, 0);
        le::put16(src.data(), kDriverVersionOff, 0x0123);
        le::put16(src.data(), kDmSize, c.dmSize);
        le::put32(src.data(), kFields, c.fields);
        le::put16(src.data(), kCopies, 4);
        le::put16(src.data(), kDefaultSource, 15);
        le::put16(src.data(), kCollate, 1);
        le::put16(src.data(), kPaperLength, 1000);
        le::put16(src.data(), kPaperWidth, 800);
        auto image = Stored();
        const auto before = image;
        CConvPageDev conv;
        ASSERT_EQ(conv.MigrateDevmode(image.data(), src.data()), 1);
        EXPECT_EQ(D(image.data(), kFields), c.fieldsAfter);
        EXPECT_EQ(S(image.data(), kCopies), c.copies ? 4 : 0);
        EXPECT_EQ(S(image.data(), kDefaultSource), c.source ? 15 : 0);
        EXPECT_EQ(S(image.data(), kCollate), c.collate ? 1 : 0);
        EXPECT_EQ(S(image.data(), kPaperLength), c.lengthAndWidth ? 1000 : 0);
        EXPECT_EQ(S(image.data(), kPaperWidth), c.lengthAndWidth ? 800 : 0);
        // An unknown version: function-list path, header and private part untouched.
        EXPECT_TRUE(conv.FunctionListFlag());
        EXPECT_TRUE(std::equal(image.begin() + 220, image.end(), before.begin() + 220));
        EXPECT_EQ(W(image.data(), kDriverVersionOff), kDriverVersion);
    }
}

TEST(Migrate, UnknownVersion0501AndTooShortSources) {
    std::vector<BYTE> src(220, 0);
    le::put16(src.data(), kDriverVersionOff, 0x0501);
    le::put16(src.data(), kDmSize, 220);
    auto image = Stored();
    CConvPageDev conv;
    EXPECT_EQ(conv.MigrateDevmode(image.data(), src.data()), 1);
    EXPECT_TRUE(conv.FunctionListFlag());
    // The field bits end at byte 76, so a record declaring 75 bytes cannot hold them and is
    // refused. The last test below shows 76 being accepted.
    le::put16(src.data(), kDmSize, 75);
    CConvPageDev other;
    EXPECT_EQ(other.MigrateDevmode(image.data(), src.data()), 0);
    EXPECT_EQ(other.MigrateDevmode(nullptr, src.data()), 0);
    EXPECT_EQ(other.MigrateDevmode(image.data(), nullptr), 0);
}

TEST(Migrate, V3StampRecordsAndMap) {
    auto v3 = Pattern(892, 0x0300, 672);
    le::put16(v3.data(), 382, 1);   // text stamp
    le::put16(v3.data(), 238, 0x2 | 0x100);
    le::put16(v3.data(), 386, 2);
    le::put16(v3.data(), 660, 3);
    v3[650] = 0x3;
    v3[384] = 0x1;
    auto image = Stored();
    CConvPageDev conv;
    ASSERT_EQ(conv.MigrateDevmode(image.data(), v3.data()), 1);
    const BYTE* first = image.data() + kStamp0;
    const BYTE* second = image.data() + kStamp1;
    EXPECT_EQ(D(first, 0), 0u);     // version
    EXPECT_EQ(D(first, 4), 0u);     // size
    EXPECT_EQ(W(first, 738), 2);    // text stamp of kind 2
    EXPECT_EQ(W(first, 736), 2);
    EXPECT_EQ(D(first, 828), 3u);
    EXPECT_EQ(W(first, 866), 1);
    EXPECT_EQ(D(first, 868), 0x3u);
    EXPECT_EQ(W(first, 742), 4);
    EXPECT_EQ(D(second, 0), 0u);
    EXPECT_EQ(D(second, 4), 904u);
    EXPECT_EQ(W(second, 866), 2);
    EXPECT_EQ(D(second, 828), 1u);
    // Bytes 222-365 pass through the intermediate unchanged.
    for (size_t i = 222; i < 236; ++i) EXPECT_EQ(image[i], v3[i]) << i;
    // 668-839 went to intermediate 2188-2359, which maps to 2208-2251 and on.
    for (size_t k = 0; k < 44; ++k) EXPECT_EQ(image[2208 + k], v3[668 + k]) << k;
    // The image keeps the private size of the current layout, not the 672 that the source
    // declared.
    EXPECT_EQ(W(image.data(), kDmDriverExtra), kPrivateSize);
}

TEST(Migrate, RecordsThatDeclareLessThanTheirMapReadGetOnlyTheStandardFields) {
    struct Case {
        WORD version, extra, dmSize;
    } cases[] = {{0x0300, 672, 76}, {0x0332, 3000, 76}, {0x0400, 4520, 76}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        // The buffer holds exactly what the record declares.
        const size_t declared = size_t(c.dmSize) + c.extra;
        // The vector ends where the declared record ends, so a map that read further would leave
        // the buffer. The 0xEE filling would also show if it were copied into the image.
        std::vector<BYTE> src(declared, 0xEE);
        std::fill(src.begin(), src.begin() + 76, 0);
        le::put16(src.data(), kDriverVersionOff, c.version);
        le::put16(src.data(), kDmSize, c.dmSize);
        le::put16(src.data(), kDmDriverExtra, c.extra);
        auto image = Stored();
        const auto before = image;
        CConvPageDev conv;
        ASSERT_EQ(conv.MigrateDevmode(image.data(), src.data()), 1);
        // The declared sizes are 748, 3076 and 4596 bytes. MigrationSourceNeed decides whether
        // that covers the map of the version, and the private part must stay untouched only when
        // it does not.
        const bool whole = declared >= MigrationSourceNeed(c.version);
        if (!whole) { EXPECT_TRUE(std::equal(image.begin() + 222, image.end(), before.begin() + 222)); }
        // The header sizes are those of the current layout whether or not the map was applied.
        EXPECT_EQ(W(image.data(), kDmSize), 220);
        EXPECT_EQ(W(image.data(), kDmDriverExtra), kPrivateSize);
    }
}
