// The settings customisation export as another program calls it, on the
// sample printer: handles from operation 0, the output-size convention, the
// value codes, the listing that changes no setting, and the availability
// rules of 994 and 993 on the small test model of tests/customize.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/spool/spool.h"
#include "ui/core/inireader.h"
#include "ui/core/uicore.h"
#include "ui/module/tests/module_fixture.h"
#include "ui/module/uicustomize.h"
#include "ui/settings/driver_devmode.h"

namespace {

namespace fs = std::filesystem;
using DDI::UICustomize;

constexpr char16_t kPrinterName[] = u"ZV-P4500";

// The helpers share one handle: Open lets the export fill it, and Call, List, Devmode and Core all
// work on it, so each needs an Open that succeeded first.
class UICustomizeTest : public module_test::ZvuiModuleTest {
protected:
    void TearDown() override {
        // Frees the handle of a test that left it open, also after a failed assertion. A test that
        // closes the handle itself must set it back to null, or this would pass a freed handle
        // again.
        if (handle != nullptr) UICustomize(handle, DDI::kCustomizeClose, 0, 0, 0, nullptr, nullptr, nullptr);
        ZvuiModuleTest::TearDown();
    }
    // The name goes in as a number in the pointer argument, with its length in bytes and without
    // the terminator: the 8 characters of "ZV-P4500" give 16. The output is the handle itself,
    // hence the size of a pointer.
    int Open(DWORD mode, const DEVMODEW* devmode = nullptr, const char16_t* name = kPrinterName) {
        DWORD size = sizeof(void*);
        const int length = int(std::char_traits<char16_t>::length(name) * 2);
        return UICustomize(nullptr, DDI::kCustomizeOpen, mode, INT_PTR(name), length, &handle, &size, devmode);
    }
    // The pointer argument carries plain values too: for a set operation it is the new code or
    // number, for a rebuild the address of a DEVMODE.
    int Call(int op, DWORD number, INT_PTR pointer = 0, void* out = nullptr, DWORD* size = nullptr) {
        return UICustomize(handle, op, number, pointer, 0, out, size, nullptr);
    }
    // Asks twice: a null buffer with size 0 must be answered with kCustomizeBufferSize and the
    // bytes needed, then the list is fetched. Any other first answer is left in result with an
    // empty list, so callers check result to tell a refusal from a list without values.
    std::vector<DWORD> List(int op, DWORD setting, int* result) {
        DWORD size = 0;
        *result = Call(op, setting, 0, nullptr, &size);
        if (*result != DDI::kCustomizeBufferSize) return {};
        // One element more than needed keeps data() non-null even for a size of 0. Its filler
        // would stand out in a comparison if the call reported more values than it wrote. For 8
        // bytes 3 elements are made, and the resize by the returned size leaves 2.
        std::vector<DWORD> values(size / 4 + 1, 0xEEEEEEEE);
        *result = Call(op, setting, 0, values.data(), &size);
        values.resize(size / 4);
        return values;
    }
    // A snapshot of the current settings as DEVMODE bytes; tests compare two of them to see
    // whether anything changed.
    std::vector<uint8_t> Devmode() {
        std::vector<uint8_t> d(DriverDevmode::kSize);
        DWORD size = DWORD(d.size());
        EXPECT_EQ(Call(DDI::kCustomizeGetDevmode, 0, 0, d.data(), &size), DDI::kCustomizeOk);
        return d;
    }
    // Looks behind the opaque handle at the object it points to, so that a test can select items
    // directly. Valid only between opening and closing.
    UICore::IUICore* Core() { return static_cast<DDI::CUICustomFunc*>(handle)->data->Core(); }

    void* handle = nullptr;
};

TEST_F(UICustomizeTest, OpeningChecksItsArgumentsBeforeAnything) {
    // Counts are compared with this starting value, not with 0, so printer handles opened
    // elsewhere in the process do not matter.
    const size_t open = zv::spool::OpenPrinterHandleCount();
    struct Case {
        const char* what;
        DWORD mode;
        int length;
        DWORD size;
    };
    const int whole = int(std::char_traits<char16_t>::length(kPrinterName) * 2);
    // Each row spoils one argument and keeps the others valid, so a refusal can only come from
    // that one. The length 522 is even, so it fails for its size and not for being odd.
    const Case cases[] = {
        {"output size 4", 0, whole, 4},  {"negative length", 0, -2, 8},  {"odd length", 0, whole - 1, 8},
        {"length above 520", 0, 522, 8}, {"unknown mode", 3, whole, 8}, {"mode 2 without DEVMODE", 2, whole, 8},
    };
    // 300 characters are 600 bytes, so even the length 522 stays inside the buffer. No terminator
    // follows the name here; the length alone ends it.
    std::vector<char16_t> name(300, u'Z');
    std::memcpy(name.data(), kPrinterName, size_t(whole));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* out = nullptr;
        DWORD size = c.size;
        EXPECT_EQ(UICustomize(nullptr, 0, c.mode, INT_PTR(name.data()), c.length, &out, &size, nullptr),
                  DDI::kCustomizeFailed);
        EXPECT_EQ(out, nullptr);
        // A refused opening must leave neither a handle in out nor an open printer behind.
        EXPECT_EQ(zv::spool::OpenPrinterHandleCount(), open);
    }
    EXPECT_EQ(Open(0, nullptr, u"No such printer"), DDI::kCustomizeFailed);
    EXPECT_EQ(zv::spool::OpenPrinterHandleCount(), open);
    for (DWORD mode : {0u, 1u}) {
        ASSERT_EQ(Open(mode), DDI::kCustomizeOk) << mode;
        // An open session holds exactly one printer handle, and closing gives it back.
        EXPECT_EQ(zv::spool::OpenPrinterHandleCount(), open + 1);
        EXPECT_EQ(Call(DDI::kCustomizeClose, 0), DDI::kCustomizeOk);
        EXPECT_EQ(zv::spool::OpenPrinterHandleCount(), open);
    }
    // The freed handle is refused from then on.
    EXPECT_EQ(Call(DDI::kCustomizeGetValue, 1), DDI::kCustomizeFailed);
    EXPECT_EQ(Call(DDI::kCustomizeClose, 0), DDI::kCustomizeFailed);
    // Already freed above, so TearDown must not see it.
    handle = nullptr;
    // An address that no opening returned is refused as well, even for closing.
    int foreign = 0;
    EXPECT_EQ(UICustomize(&foreign, DDI::kCustomizeClose, 0, 0, 0, nullptr, nullptr, nullptr), DDI::kCustomizeFailed);
}

TEST_F(UICustomizeTest, OperationsAndTheOutputSizeConvention) {
    ASSERT_EQ(Open(0), DDI::kCustomizeOk);
    DWORD size = 0;
    // With a null buffer the call reports the size needed; this is the query that List relies on.
    EXPECT_EQ(Call(DDI::kCustomizeGetDevmode, 0, 0, nullptr, &size), DDI::kCustomizeBufferSize);
    EXPECT_EQ(size, 7000u);
    std::vector<uint8_t> d(7000);
    // One byte too few: the answer is the same code, but the size comes back as it was passed in,
    // so only the null-buffer query tells the size needed.
    size = 6999;
    EXPECT_EQ(Call(DDI::kCustomizeGetDevmode, 0, 0, d.data(), &size), DDI::kCustomizeBufferSize);
    EXPECT_EQ(size, 6999u);
    EXPECT_EQ(Call(DDI::kCustomizeGetDevmode, 0, 0, d.data(), nullptr), DDI::kCustomizeFailed);
    const std::vector<uint8_t> made = Devmode();
    EXPECT_EQ(zv::le::get32(made.data(), DriverDevmode::kJobFlags) & 0x180u, 0u);
    for (int op : {7, 9, -1}) EXPECT_EQ(Call(op, 1), DDI::kCustomizeUnsupported) << op;

    int r = 0;
    for (int op : {DDI::kCustomizeListAvailable, DDI::kCustomizeListAll}) {
        const std::vector<DWORD> duplex = List(op, 1, &r);
        EXPECT_EQ(r, DDI::kCustomizeOk);
        EXPECT_FALSE(duplex.empty());
        // The codes listed are those of the setting's items, so a code without an item must not
        // appear, and setting it is refused below.
        for (DWORD v : duplex) EXPECT_NE(v, 1u) << "501 has no item for code 1";
    }
    EXPECT_EQ(Call(DDI::kCustomizeSetValue, 1, 1), DDI::kCustomizeFailed);
    size = 4;
    EXPECT_EQ(Call(DDI::kCustomizeListAll, 77, 0, nullptr, &size), DDI::kCustomizeFailed) << "not a setting";

    // Copies: the range of the current item, one above it refused.
    const std::vector<DWORD> range = List(DDI::kCustomizeListAvailable, 0, &r);
    // For a number the list is not one entry per value but two values, the second being the
    // highest allowed.
    ASSERT_EQ(range.size(), 2u);
    DWORD copies = 0;
    size = 4;
    ASSERT_EQ(Call(DDI::kCustomizeGetValue, 0, 0, &copies, &size), DDI::kCustomizeOk);
    // The refused number must not be stored or cut down to the limit, so the value is read again
    // and compared with the one from before.
    EXPECT_EQ(Call(DDI::kCustomizeSetValue, 0, INT_PTR(range[1]) + 1), DDI::kCustomizeFailed);
    DWORD now = 0;
    Call(DDI::kCustomizeGetValue, 0, 0, &now, &size);
    EXPECT_EQ(now, copies);
    EXPECT_EQ(Call(DDI::kCustomizeSetValue, 0, INT_PTR(range[1])), DDI::kCustomizeOk);
    Call(DDI::kCustomizeGetValue, 0, 0, &now, &size);
    EXPECT_EQ(now, range[1]);

    // The version, also without a data manager.
    EXPECT_EQ(Call(DDI::kCustomizeRebuild, 0, 0), DDI::kCustomizeFailed);
    // The rebuild without a DEVMODE fails and leaves the session without its data: the version
    // under 100 can still be read, setting 1 cannot, until a rebuild with DEVMODE bytes succeeds.
    DWORD version = 0;
    size = 4;
    EXPECT_EQ(Call(DDI::kCustomizeGetValue, 100, 0, &version, &size), DDI::kCustomizeOk);
    EXPECT_EQ(version, 0x20000u);
    size = 4;
    EXPECT_EQ(Call(DDI::kCustomizeGetValue, 1, 0, &version, &size), DDI::kCustomizeFailed);
    EXPECT_EQ(Call(DDI::kCustomizeRebuild, 0, INT_PTR(made.data())), DDI::kCustomizeOk);
    EXPECT_EQ(Call(DDI::kCustomizeGetValue, 1, 0, &version, &size), DDI::kCustomizeOk);
}

TEST_F(UICustomizeTest, ListingChangesNoSetting) {
    ASSERT_EQ(Open(0), DDI::kCustomizeOk);
    const std::vector<uint8_t> before = Devmode();
    int r = 0;
    for (DWORD setting : {0u, 1u, 2u, 5u, 6u, 7u, 10000u}) {
        List(DDI::kCustomizeListAvailable, setting, &r);
        // Only an outright failure counts here; a setting may be unavailable in the current state.
        // What matters is the byte comparison after the loop.
        EXPECT_NE(r, DDI::kCustomizeFailed) << setting;
    }
    EXPECT_EQ(Devmode(), before);
}

TEST_F(UICustomizeTest, ADisabledListReportsItsCurrentValueAlone) {
    ASSERT_EQ(Open(0), DDI::kCustomizeOk);
    // Without the duplex unit (534 = 2) duplex (501) is disabled.
    ASSERT_TRUE(Core()->SelectItemById(534, 2, 0, 0, 0));
    DWORD current = 0, size = 4;
    // Reading still works while the function is disabled; only changing it is refused.
    ASSERT_EQ(Call(DDI::kCustomizeGetValue, 1, 0, &current, &size), DDI::kCustomizeOk);
    int r = 0;
    EXPECT_EQ(List(DDI::kCustomizeListAvailable, 1, &r), std::vector<DWORD>{current});
    // Picks a code that differs from the current one but has an item: 0 gives 2, anything else
    // gives 0. Code 1 has no item and would fail for that reason instead of being unavailable.
    const DWORD other = current == 0 ? 2 : 0;
    EXPECT_EQ(Call(DDI::kCustomizeSetValue, 1, other), DDI::kCustomizeUnavailable);
}

TEST_F(UICustomizeTest, SettingAValueReachesTheDevmodeOnly) {
    ASSERT_EQ(Open(1), DDI::kCustomizeOk);
    const std::vector<uint8_t> before = Devmode();
    ASSERT_EQ(Call(DDI::kCustomizeSetValue, 2, 0), DDI::kCustomizeOk);
    // Starts at 9 so that the 0 expected below must have been written by the call.
    DWORD value = 9, size = 4;
    ASSERT_EQ(Call(DDI::kCustomizeGetValue, 2, 0, &value, &size), DDI::kCustomizeOk);
    EXPECT_EQ(value, 0u);
    EXPECT_NE(Devmode(), before);
}

// The availability rules on the test model: 500, 806, 807 and 820 as the
// rows ask, then the rule's answer.
class CustomizeRules : public ::testing::Test {
protected:
    // Loads the model from the folder beside this source file, so the rules run on a bare core
    // without a printer or a customisation handle.
    void SetUp() override {
        const fs::path here = fs::path(__FILE__).parent_path() / "customize";
        paths.SetIniFile(zv::ToWindowsPath(here / "customize.ini").c_str());
        paths.SetDataFolder(zv::ToWindowsPath(here).c_str());
        paths.SetConfigType(0);
        ASSERT_TRUE(core.Initialize(&paths, nullptr, nullptr, nullptr));
    }
    // 0 available, 1 disabled, 2 hidden by the static attributes.
    void SetItem(DWORD fid, DWORD iid, int availability) {
        UICore::CCoreBaseInfo* item = core.FindItem(fid, iid);
        ASSERT_NE(item, nullptr);
        // Both attributes are written each time, so a new state fully replaces the last one: going
        // from 2 to 1 also takes the hiding back.
        item->SetAttribute(nullptr, u"h", availability == 2 ? u"m" : u"l");
        item->SetAttribute(nullptr, u"i", availability == 1 ? u"m" : u"l");
    }
    void SetFunction(DWORD fid, int availability) {
        UICore::CCoreBaseInfo* fn = core.FindFunction(fid);
        fn->SetAttribute(nullptr, u"h", availability == 2 ? u"m" : u"l");
        fn->SetAttribute(nullptr, u"i", availability == 1 ? u"m" : u"l");
    }

    CFilePagePath paths;
    UICore::CUICore core;
};

TEST_F(CustomizeRules, Function994) {
    // Indexed by the availability of 500, its selected item less one, and the availability of the
    // 806 items. With item 2 selected the stricter of the two wins: 1 and 0 give 1. With item 1
    // selected the 806 item decides, so 1 and 0 give 0, but a hidden 500 turns a disabled item
    // into a hidden one: 2 and 1 give 2.
    const int expected[3][2][3] = {
        {{0, 1, 2}, {0, 1, 2}},
        {{0, 1, 2}, {1, 1, 2}},
        {{0, 2, 2}, {2, 2, 2}},
    };
    for (int s = 0; s < 3; ++s) {
        for (DWORD c = 1; c <= 2; ++c) {
            for (int b = 0; b < 3; ++b) {
                SCOPED_TRACE(testing::Message() << "s " << s << " c " << c << " b " << b);
                SetFunction(500, s);
                ASSERT_TRUE(core.SelectItemById(500, c, nullptr, 0, 0, 0, 0));
                SetItem(806, 1, b);
                SetItem(806, 3, b);
                EXPECT_EQ(DDI::CustomizeRuleAvailability(&core, 994, 2), expected[s][c - 1][b]);
                EXPECT_EQ(DDI::CustomizeRuleAvailability(&core, 994, 3), expected[s][c - 1][b]);
                // Value 1 follows 500 alone, whatever is selected or set in 806, and a value
                // without a rule, such as 7, counts as available.
                EXPECT_EQ(DDI::CustomizeRuleAvailability(&core, 994, 1), s);
                EXPECT_EQ(DDI::CustomizeRuleAvailability(&core, 994, 7), 0);
            }
        }
    }
    // Item 2 reads item 1 of 806, item 3 reads item 3.
    SetFunction(500, 0);
    // The loops gave both items the same state; different states show which item each value reads.
    SetItem(806, 1, 2);
    SetItem(806, 3, 0);
    EXPECT_EQ(DDI::CustomizeRuleAvailability(&core, 994, 2), 2);
    EXPECT_EQ(DDI::CustomizeRuleAvailability(&core, 994, 3), 0);
}

TEST_F(CustomizeRules, Function993) {
    struct Row {
        DWORD v, c, function, item;
    };
    // For value v, with item c of 806 selected, the rule reads the given item of the given
    // function. Item 1 leads to item v + 3 of 820 and item 3 to item v - 1 of 807, so value 2
    // reads item 5 or item 1.
    const Row rows[] = {{1, 1, 820, 4}, {1, 3, 807, 0}, {2, 1, 820, 5}, {2, 3, 807, 1},
                        {3, 1, 820, 6}, {3, 3, 807, 2}, {4, 3, 807, 3}};
    for (const Row& row : rows) {
        for (int a : {1, 2}) {
            SCOPED_TRACE(testing::Message() << "v " << row.v << " c " << row.c << " availability " << a);
            ASSERT_TRUE(core.SelectItemById(806, row.c, nullptr, 0, 0, 0, 0));
            SetItem(row.function, row.item, a);
            EXPECT_EQ(DDI::CustomizeRuleAvailability(&core, 993, row.v), a);
            SetItem(row.function, row.item, 0);
            EXPECT_EQ(DDI::CustomizeRuleAvailability(&core, 993, row.v), 0);
            // Made unavailable again, so that the 0 expected with layout 2 cannot come from the
            // item itself being available.
            SetItem(row.function, row.item, a);
            // With layout 2 no row applies.
            ASSERT_TRUE(core.SelectItemById(806, 2, nullptr, 0, 0, 0, 0));
            EXPECT_EQ(DDI::CustomizeRuleAvailability(&core, 993, row.v), 0);
            // The items keep their state between rows, so each row leaves its own available.
            SetItem(row.function, row.item, 0);
        }
    }
    EXPECT_EQ(DDI::CustomizeRuleAvailability(&core, 993, 4), 0) << "(4, 1) has no row";
}

}  // namespace
