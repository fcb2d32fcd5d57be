// The device-property record built from and applied to a UI core.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "platform/base/endian.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"
#include "ui/settings/convpageprop.h"

namespace {

namespace le = zv::le;
using namespace DeviceProperty;
using Record = std::array<BYTE, kDevicePropertySize>;

struct PropBench {
    explicit PropBench(const char* model = "devprop_model.xml") {
        path = std::make_unique<uicore_test::FixedFilePath>(uicore_test::SourceDir() / "ui/settings/tests" / model);
        ok = core.Initialize(path.get(), nullptr, nullptr, nullptr) != 0;
    }
    Record Build(int mode = 0) {
        Record r{};
        r.fill(0xCC);
        CConvPageProp conv;
        EXPECT_EQ(conv.GetDeviceProperty(r.data(), &core, mode), 1);
        return r;
    }
    int Apply(const Record& r) {
        CConvPageProp conv;
        return conv.SetDevicePropertyToUICore(r.data(), &core);
    }
    std::unique_ptr<uicore_test::FixedFilePath> path;
    UICore::CUICore core;
    bool ok = false;
};

}  // namespace

TEST(DeviceProperty, BuiltTwiceIdenticalWithEveryUnlistedByteZero) {
    PropBench b;
    ASSERT_TRUE(b.ok);
    Record first = b.Build(), second = b.Build();
    EXPECT_EQ(first, second);
    // By hand from the model: capacity 250 x 2; flags P bit 0x1 (534 on);
    // 252 = 42; field 0 of 885 = item 3 - 1; six source entries (the third
    // without "bm"), eight visible sources of which six were visited.
    EXPECT_EQ(le::get32(first.data(), kCapacity), 500u);
    EXPECT_EQ(le::get16(first.data(), 807), 0x1);
    EXPECT_EQ(le::geti16(first.data(), 851), 42);
    EXPECT_EQ(le::get32(first.data(), 885) & 0xF, 2u);
    EXPECT_EQ(le::get16(first.data(), kVisibleSources), 6);
    const WORD table[6][4] = {{7, 1, 2, 3}, {15, 4, 5, 6}, {258, 7, 0, 9}, {259, 10, 11, 12}, {260, 13, 14, 15},
                              {261, 16, 17, 18}};
    for (size_t e = 0; e < 6; ++e)
        for (size_t w = 0; w < 4; ++w)
            EXPECT_EQ(le::get16(first.data(), kSourceTable + 8 * e + 2 * w), table[e][w]) << e << "," << w;
    // Every byte no field of the model names is 0.
    std::set<size_t> named;
    for (size_t o : {size_t(kCapacity), size_t(885)})
        for (size_t k = 0; k < 4; ++k) named.insert(o + k);
    for (size_t o : {size_t(807), size_t(851), size_t(kVisibleSources)})
        for (size_t k = 0; k < 2; ++k) named.insert(o + k);
    for (size_t k = 0; k < 48; ++k) named.insert(kSourceTable + k);
    for (size_t i = 0; i < kDevicePropertySize; ++i)
        if (!named.count(i)) { ASSERT_EQ(first[i], 0) << "byte " << i; }
}

TEST(DeviceProperty, AppliedRecordDrivesTheCore) {
    PropBench b;
    ASSERT_TRUE(b.ok);
    Record r = b.Build();
    le::put32(r.data(), kCapacity, 1000);             // 1000 / "an" 2 = "af" 500: item 2 of 221
    le::put16(r.data(), 807, 0);                      // 534 off
    le::put16(r.data(), kSourceTable + 8 * 2, 0);     // entry 3 empty: item 258 keeps its attributes
    le::put16(r.data(), kSourceTable + 8 * 1 + 2, 99);  // bl of item 15
    ASSERT_EQ(b.Apply(r), 1);
    DWORD item = 0;
    ASSERT_TRUE(b.core.GetCurrentItemId(221, &item));
    EXPECT_EQ(item, 2u);
    ASSERT_TRUE(b.core.GetCurrentItemId(534, &item));
    EXPECT_EQ(item, 2u);
    LONG v = 0;
    ASSERT_TRUE(b.core.GetItemAttributeInt(201, 15, u"bl", &v));
    EXPECT_EQ(v, 99);
    ASSERT_TRUE(b.core.GetItemAttributeInt(201, 258, u"bl", &v));
    EXPECT_EQ(v, 7);
}

// The source table's words are unsigned text ids: words above 32767 reach
// the core as the same numbers and come back unchanged in the next record.
TEST(DeviceProperty, SourceTableWordsAboveSignedRangeRoundTrip) {
    PropBench b;
    ASSERT_TRUE(b.ok);
    Record r = b.Build();
    const WORD words[3] = {40000, 60087, 65535};
    for (size_t w = 0; w < 3; ++w) le::put16(r.data(), kSourceTable + 8 * 3 + 2 + 2 * w, words[w]);  // item 259
    ASSERT_EQ(b.Apply(r), 1);
    const char16_t* names[3] = {u"bl", u"bm", u"bn"};
    for (size_t w = 0; w < 3; ++w) {
        LONG v = 0;
        ASSERT_TRUE(b.core.GetItemAttributeInt(201, 259, names[w], &v));
        EXPECT_EQ(v, LONG(words[w])) << w;
    }
    const Record again = b.Build();
    EXPECT_EQ(again, r);
}

TEST(DeviceProperty, CapacityWithAnOfZeroDividesNothing) {
    PropBench b;
    ASSERT_TRUE(b.ok);
    ASSERT_TRUE(b.core.SelectItemById(221, 3, 1, 0));
    Record r = b.Build();
    EXPECT_EQ(le::get32(r.data(), kCapacity), 0u);
    le::put32(r.data(), kCapacity, 500);
    EXPECT_EQ(b.Apply(r), 1);
    DWORD item = 0;
    ASSERT_TRUE(b.core.GetCurrentItemId(221, &item));
    EXPECT_EQ(item, 3u);
}

TEST(DeviceProperty, ModelWithout221And307AndBadRecords) {
    PropBench b("convmodel.xml");
    ASSERT_TRUE(b.ok);
    Record r = b.Build();
    EXPECT_EQ(le::get32(r.data(), kCapacity), 0u);
    // Counts above 10 and ids the model lacks.
    Record bad{};
    bad.fill(0xFF);
    EXPECT_EQ(b.Apply(bad), 1);
    CConvPageProp conv;
    EXPECT_EQ(conv.SetDevicePropertyToUICore(nullptr, &b.core), 1);
    EXPECT_EQ(conv.SetDevicePropertyToUICore(r.data(), nullptr), 0);
    EXPECT_EQ(conv.GetDeviceProperty(r.data(), nullptr, 0), 0);
}

// The sample printer's stored record (written field by field from the
// record's layout by samples/printer/make_printer_data.py) applied to a fresh
// UI core of the sample model: the core takes the printer's equipment, and
// the record built from it, twice, is the stored one byte for byte.
TEST(DeviceProperty, SamplePrintersRecordRoundTripsThroughTheSampleModel) {
    const std::string bytes = uicore_test::ReadFile(uicore_test::SourceDir() / "samples/printer/ZVDeviceProperty.bin");
    ASSERT_EQ(bytes.size(), kDevicePropertySize);
    Record stored{};
    std::copy(bytes.begin(), bytes.end(), stored.begin());
    uicore_test::FixedFilePath path(uicore_test::SampleModel());
    UICore::CUICore core;
    ASSERT_TRUE(core.Initialize(&path, nullptr, nullptr, nullptr));
    CConvPageProp apply;
    ASSERT_EQ(apply.SetDevicePropertyToUICore(stored.data(), &core), 1);

    struct Expect {
        DWORD fid, item;
    } items[] = {{221, 3}, {534, 1}, {541, 1}, {519, 1}, {232, 1}, {233, 2}, {234, 4},
                 {252, 1}, {253, 2}, {567, 1}, {568, 2}, {569, 1}};
    for (const Expect& e : items) {
        DWORD current = 0;
        ASSERT_TRUE(core.GetCurrentItemId(e.fid, &current)) << e.fid;
        EXPECT_EQ(current, e.item) << e.fid;
    }
    LONG bl = 0, bm = 0;
    ASSERT_TRUE(core.GetItemAttributeInt(201, 259, u"bl", &bl));
    ASSERT_TRUE(core.GetItemAttributeInt(201, 259, u"bm", &bm));
    EXPECT_EQ(bl, 1205) << "the text id of Legal, the paper loaded in tray 2";
    // The feed text id 60087 (feed value 1): the record's word is unsigned
    // and reaches the core as the same number.
    EXPECT_EQ(bm, 60087);
    EXPECT_EQ(core.IsItemVisible(201, 259, 0, 0), 1) << "tray 2 with its paper unit installed";

    Record first{}, second{};
    first.fill(0xCC);
    second.fill(0x33);
    CConvPageProp build;
    ASSERT_EQ(build.GetDeviceProperty(first.data(), &core, 0), 1);
    ASSERT_EQ(build.GetDeviceProperty(second.data(), &core, 0), 1);
    EXPECT_EQ(first, second);
    for (size_t i = 0; i < kDevicePropertySize; ++i) EXPECT_EQ(first[i], stored[i]) << "byte " << i;
}
