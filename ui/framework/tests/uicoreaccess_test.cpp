// UI-core access on the installed sample model: the free functions, the
// install-time default, the snapshot slot, the zoom rate with and without
// the rules, the per-user hide flags in the settings store and the two
// code-page converters.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/audf.h"
#include "platform/base/strings.h"
#include "platform/spool/spool.h"
#include "ui/core/uicore.h"
#include "ui/framework/uicoreaccess.h"
#include "ui/framework/uiprocmgr.h"
#include "ui/manager/tests/install/install_fixture.h"

namespace {

namespace fs = std::filesystem;
using settings_test::kDriver;
using settings_test::kPrinter;
using settings_test::ReadText;
using UIProc::CUIProcMgr;

// The sample model with an entry-attribute table (997), a text function with
// its own default text, and a zoom rate that, chosen by hand, prints at the
// document size (503 = 2).
constexpr char kExtraFunctions[] =
    "    <F a=\"997\" n=\"0\" h=\"m\"><E a=\"306\" t=\"7\"/><E a=\"650\" t=\"0x10\"/></F>\n"
    "    <F a=\"650\" n=\"4\" j=\"6000\"><E a=\"0\" A=\"l\"><y>Installed text</y><z>Own name</z></E></F>\n";
// The zoom item exactly as the sample model writes it. SetUp looks it up as literal text, so a
// change of attribute order or spacing in the sample stops the fixture at its ASSERT_NE.
constexpr char kZoomItem[] = "<E a=\"0\" A=\"l\" j=\"3060\"><x s=\"25\" ak=\"400\">100</x></E>";
// The same item with a rule added after its value: choosing it sets 503 to item 2. Up to the
// closing x tag it must stay equal to kZoomItem, so that the model gains the rule and nothing else
// changes.
constexpr char kZoomItemWithRule[] =
    "<E a=\"0\" A=\"l\" j=\"3060\"><x s=\"25\" ak=\"400\">100</x><R><E b=\"503\" a=\"2\"/></R></E>";

// Runs each test on its own edited copy of the model. SetUp changes the model file before the
// manager is built and initialized; the tests then work through manager_ or the core_ taken from
// it.
class CoreAccess : public install_test::InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        InstallPackage(/*withCabinet=*/false);
        // A fatal failure inside a called function ends only that function, so SetUp has to ask
        // for it and stop by itself.
        if (HasFatalFailure()) return;
        InstallDialogData();
        const fs::path model = DriverFile("ZVP4500C.XML");
        std::string text = ReadText(model);
        const size_t at = text.find("  <g>\n");
        ASSERT_NE(at, std::string::npos);
        // The 6 steps over the searched text: two spaces, the three characters of the tag and the
        // newline. The extra functions so become the first entries of the first group.
        text.insert(at + 6, kExtraFunctions);
        const size_t zoom = text.find(kZoomItem);
        ASSERT_NE(zoom, std::string::npos);
        text.replace(zoom, std::string(kZoomItem).size(), kZoomItemWithRule);
        settings_test::WriteText(model, text);
        install_test::StampKey(model);
        printer_ = OpenPrinterHandle();
        manager_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
        ASSERT_EQ(1, manager_->Initialize(nullptr, 1));
        core_ = manager_->Core();
        ASSERT_NE(nullptr, core_);
    }
    // Runs also when SetUp stopped half way, hence the test for a null printer. The manager goes
    // first because it was built on the printer handle. The user name and the ANSI code page
    // belong to the whole process and would reach later tests if left changed.
    void TearDown() override {
        manager_.reset();
        if (printer_) ClosePrinter(printer_);
        unsetenv("ZV_USER_NAME");
        zv::SetAnsiCodePage(1252);
    }
    // The number of the item of 306 that is current now, whereas GetNumericValue reads item 0
    // whatever is selected. It stays 0 if the core sets no value.
    LONG Zoom() {
        LONG x = 0;
        core_->GetCurrentItemXValue(306, &x, 0);
        return x;
    }

    HANDLE printer_ = nullptr;
    std::unique_ptr<CUIProcMgr> manager_;
    // Borrowed from manager_, so not to be used once TearDown has reset it.
    UICore::IUICore* core_ = nullptr;
};

TEST_F(CoreAccess, FreeFunctionsReadAndSetTheCurrentItems) {
    CUIProcMgr* m = manager_.get();
    EXPECT_EQ(2u, UIProc::GetFunctionValue(core_, 400)) << "600 dpi is the model's default";
    // A function the model lacks reads as 0, not as an error.
    EXPECT_EQ(0u, UIProc::GetFunctionValue(core_, 4711));
    EXPECT_NE(0, UIProc::SetFunctionValue(m, 400, 3, 1));
    EXPECT_EQ(3u, UIProc::GetFunctionValue(core_, 400));
    std::vector<DWORD> changed;
    dynamic_cast<UICore::CUICore*>(core_)->CopyChangedIds(changed);
    EXPECT_NE(changed.end(), std::find(changed.begin(), changed.end(), 400u)) << "recorded as changed";
    // The refused item leaves the selection alone: item 3 is still current when the display text
    // below reads 1200 dpi.
    EXPECT_EQ(0, UIProc::SetFunctionValue(m, 400, 99, 0)) << "no such item";

    EXPECT_EQ(100, UIProc::GetNumericValue(m, 306));
    EXPECT_EQ(5, UIProc::GetNumericValue(m, 424));
    EXPECT_EQ(0, UIProc::GetNumericValue(m, 400)) << "no item 0";
    // The number is item 0's, also while another item is current.
    ASSERT_NE(0, core_->AddItemCopy(306, 7, 0, u"seven", 0, 0));
    ASSERT_NE(0, core_->SelectItemById(306, 7, 0, 0));
    // Item 7 gets 50 while item 0 keeps 100, so the two ways of reading 306 must now differ.
    ASSERT_NE(0, core_->SetCurrentItemXValue(306, 50));
    EXPECT_EQ(50, Zoom());
    EXPECT_EQ(100, UIProc::GetNumericValue(m, 306)) << "item 0, not the current item";
    ASSERT_NE(0, core_->SelectItemById(306, 0, 0, 0));

    std::u16string text;
    EXPECT_EQ(1, UIProc::GetFunctionString(m, 650, &text));
    EXPECT_EQ(u"Installed text", text);
    EXPECT_NE(0, UIProc::SetFunctionString(m, 650, u"Typed"));
    EXPECT_EQ(1, UIProc::GetFunctionString(m, 650, &text));
    EXPECT_EQ(u"Typed", text);
    EXPECT_NE(0, UIProc::SetFunctionString(m, 650, nullptr)) << "selected again, text kept";
    UIProc::GetFunctionString(m, 650, &text);
    EXPECT_EQ(u"Typed", text);

    // The display text: the UI string of "j", else the item's own text.
    EXPECT_EQ(1, UIProc::GetFunctionDisplayText(m, 400, &text));
    EXPECT_EQ(u"1200 dpi", text);
    UIProc::SetFunctionValue(m, 400, 2, 0);
    EXPECT_EQ(1, UIProc::GetFunctionDisplayText(m, 400, &text));
    EXPECT_EQ(u"600 dpi", text);
    // The j of 650 stands on the function, not on its item, so the item's z text is shown. The
    // text typed above plays no part in it.
    EXPECT_EQ(1, UIProc::GetFunctionDisplayText(m, 650, &text));
    EXPECT_EQ(u"Own name", text);

    // The page data's binding of a control and the entry attributes of 997.
    ASSERT_NE(0, m->PageData().AddControlData(1501, 1238, 306, 4));
    // Control 1501 is bound to item 4 of function 306. The control calls go through this binding:
    // the item value is the bound 4, and the entry attribute is that of 306 in table 997. The
    // unbound 1502 gives 0 for both.
    EXPECT_EQ(4u, UIProc::GetControlItemValue(m, 1501));
    EXPECT_EQ(0u, UIProc::GetControlItemValue(m, 1502));
    LONG attr = 0;
    EXPECT_EQ(1, UIProc::GetEntryAttrInt(m, 650, u"t", &attr));
    // The attribute is written as 0x10 in the table, so hexadecimal text is read as a number too.
    EXPECT_EQ(16, attr);
    EXPECT_EQ(1, UIProc::GetControlEntryAttrInt(m, 1501, u"t", &attr));
    EXPECT_EQ(7, attr);
    EXPECT_EQ(0, UIProc::GetEntryAttrInt(m, 400, u"t", &attr)) << "no entry for 400";
    EXPECT_EQ(0, UIProc::GetEntryAttrInt(m, 306, u"u", &attr)) << "no such attribute";
    EXPECT_EQ(0, UIProc::GetControlEntryAttrInt(m, 1502, u"t", &attr));

    EXPECT_EQ(1, UIProc::GetDriverNameForInstall(m, &text));
    EXPECT_EQ(u"ZAVRO ZV-P4500 VKX", text);
    EXPECT_EQ(1, UIProc::GetPrinterName(m, &text));
    EXPECT_EQ(kPrinter, text);

    // Without a manager everything answers 0.
    EXPECT_EQ(0u, UIProc::GetFunctionValue(nullptr, 400));
    EXPECT_EQ(0, UIProc::SetFunctionValue(nullptr, 400, 1, 0));
    EXPECT_EQ(0, UIProc::GetNumericValue(nullptr, 306));
    EXPECT_EQ(0, UIProc::GetFunctionString(nullptr, 650, &text));
    EXPECT_EQ(0, UIProc::SetFunctionString(nullptr, 650, u"x"));
    EXPECT_EQ(0, UIProc::GetFunctionDisplayText(nullptr, 400, &text));
    EXPECT_EQ(0u, UIProc::GetControlItemValue(nullptr, 1501));
    EXPECT_EQ(0, UIProc::GetEntryAttrInt(nullptr, 650, u"t", &attr));
    EXPECT_EQ(0, UIProc::GetDriverNameForInstall(nullptr, &text));
    EXPECT_EQ(0, UIProc::GetPrinterName(nullptr, &text));
    EXPECT_EQ(0, UIProc::ResetZoomRate(nullptr));
    EXPECT_EQ(0, UIProc::SetZoomRateToFit(nullptr));
}

TEST_F(CoreAccess, ZoomRateResetRunsTheRulesFitDoesNot) {
    // A4 document on Letter output: min(2159 / 2100, 2794 / 2970) = 94 %.
    ASSERT_NE(0, core_->SelectItemById(203, 1, 1, 0));
    // 503 starts at 1 so that both outcomes show: it stays 1 if the rules are skipped and turns 2
    // if the rule of the zoom item runs.
    ASSERT_NE(0, core_->SelectItemById(503, 1, 1, 0));
    EXPECT_NE(0, UIProc::SetZoomRateToFit(core_));
    EXPECT_EQ(94, Zoom());
    EXPECT_EQ(1u, UIProc::GetFunctionValue(core_, 503)) << "the rules did not run";

    EXPECT_NE(0, UIProc::ResetZoomRate(core_));
    EXPECT_EQ(100, Zoom());
    EXPECT_EQ(2u, UIProc::GetFunctionValue(core_, 503)) << "the zoom's rule followed";

    // A legal document on A4 output: min(2100 / 2159, 2970 / 3556) = 83 %.
    ASSERT_NE(0, core_->SelectItemById(203, 9, 1, 0));
    ASSERT_NE(0, core_->SelectItemById(200, 5, 1, 0));
    UIProc::SetZoomRateToFit(core_);
    // The smaller ratio wins so that both directions fit. 2970 / 3556 is 0.8352, and the expected
    // 83 shows that the percentage is cut off, not rounded up to 84.
    EXPECT_EQ(83, Zoom());
}

TEST_F(CoreAccess, InstallDefaultIsTheModelsItem) {
    UIProc::CInstallDefaultValue defaults;
    // The current text is changed first; otherwise the default and the current text would be equal
    // and the test could not tell which one was read.
    UIProc::SetFunctionString(manager_.get(), 650, u"Changed by the user");
    std::u16string text = u"old";
    EXPECT_TRUE(defaults.GetDefaultText(core_, 650, &text));
    EXPECT_EQ(u"Installed text", text);
    ASSERT_NE(nullptr, defaults.Item());
    EXPECT_TRUE(defaults.Load(core_, 306));
    LONG x = 0;
    // The object holds one item at a time: after this load it is item 0 of 306, no longer that of
    // 650. A failed load leaves it with none, as checked below.
    defaults.Item()->GetXValue(&x);
    EXPECT_EQ(100, x);
    // No item 0, function 0, no core: nothing (the text cleared).
    EXPECT_FALSE(defaults.GetDefaultText(core_, 400, &text));
    EXPECT_EQ(u"", text);
    EXPECT_EQ(nullptr, defaults.Item());
    EXPECT_FALSE(defaults.Load(core_, 0));
    EXPECT_FALSE(defaults.Load(nullptr, 650));
}

TEST_F(CoreAccess, BackupKeepsItsFirstSlotAndDropsIt) {
    auto* core = dynamic_cast<UICore::CUICore*>(core_);
    ASSERT_NE(nullptr, core);
    {
        // Lives in its own block so that its destructor has run before the slot is tried again
        // below.
        UIProc::CBackupUICore backup(core_);
        EXPECT_EQ(-1, backup.Slot());
        ASSERT_TRUE(backup.Backup(999));
        EXPECT_FALSE(backup.Backup(1000)) << "a second backup fails";
        EXPECT_EQ(999, backup.Slot());
        // Moves 400 from its default 2 to 3, so the restore has something to undo.
        core_->SelectItemById(400, 3, 1, 0);
        EXPECT_NE(0, core->RestoreSnapshot(999));
        EXPECT_EQ(2u, UIProc::GetFunctionValue(core_, 400));
        EXPECT_EQ(0, core->RestoreSnapshot(1000)) << "nothing in the second slot";
    }
    EXPECT_EQ(0, core->RestoreSnapshot(999)) << "dropped with the object";
    UIProc::CBackupUICore none(nullptr);
    EXPECT_FALSE(none.Backup(999));
    // -1 is what Slot() answers before any backup, so it cannot serve as a slot number.
    UIProc::CBackupUICore noSlot(core_);
    EXPECT_FALSE(noSlot.Backup(-1));
}

TEST_F(CoreAccess, HideFlagsPerPrinterAndUser) {
    const std::u16string base = u"SOFTWARE\\ZAVRO\\PRINTER\\ZAVRO ZV-P4500 VKX\\HideMessage";
    setenv("ZV_USER_NAME", "alice", 1);
    UIProc::CHideMessageAUDF network;
    ASSERT_TRUE(network.BuildKeyPath(kDriver, u"\\\\server\\printer"));
    // The path ends with the printer and the user. Backslashes separate keys, so those of the
    // printer's name become commas: two leading ones and one between server and printer.
    EXPECT_EQ(base + u"\\,,server,printer\\alice", network.KeyPath());
    EXPECT_EQ(0, network.GetHide(5020)) << "never hidden";
    ASSERT_TRUE(network.SetHide(5020, 1));
    EXPECT_EQ(1, network.GetHide(5020));
    EXPECT_EQ(0, network.GetHide(5021));

    // Stored as REG_SZ without a terminator: two bytes per character.
    HKEY key = nullptr;
    // Each message number has a key of its own below the user's, with the flag in its value Hide.
    ASSERT_EQ(0u, ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, (network.KeyPath() + u"\\5020").c_str(), KEY_READ, &key,
                                  nullptr));
    BYTE data[16] = {};
    DWORD type = 0, size = sizeof data;
    EXPECT_EQ(0u, ZVAUDFQueryValueEx(key, u"Hide", nullptr, &type, data, &size));
    ZVAUDFCloseKey(key);
    EXPECT_EQ(DWORD(REG_SZ), type);
    EXPECT_EQ(2u, size);
    EXPECT_EQ('1', data[0]);
    EXPECT_EQ(0, data[1]);
    ASSERT_TRUE(network.SetHide(5020, 12));
    // Two digits come back whole, so the stored text is read as a decimal number and not as a
    // single on or off character.
    EXPECT_EQ(12, network.GetHide(5020));

    // Another user of the same printer sees nothing hidden.
    setenv("ZV_USER_NAME", "bob", 1);
    UIProc::CHideMessageAUDF other;
    ASSERT_TRUE(other.BuildKeyPath(kDriver, u"\\\\server\\printer"));
    EXPECT_EQ(0, other.GetHide(5020));
    ASSERT_TRUE(other.SetHide(5020, 1));
    UIProc::CHideMessageAUDF local;
    ASSERT_TRUE(local.BuildKeyPath(kDriver, kPrinter));
    ASSERT_TRUE(local.SetHide(5030, 1));
    UIProc::CHideMessageAUDF otherDriver;
    // Same printer, user and message number as the local flag; only the driver differs, so the
    // check after the removal tests the driver part of the path alone.
    ASSERT_TRUE(otherDriver.BuildKeyPath(u"Other driver", kPrinter));
    ASSERT_TRUE(otherDriver.SetHide(5030, 1));

    // The driver's removal takes every printer's and user's flags.
    EXPECT_TRUE(UIProc::CHideMessageAUDF::DeleteAll(kDriver));
    EXPECT_EQ(0, other.GetHide(5020));
    EXPECT_EQ(0, local.GetHide(5030));
    EXPECT_EQ(0, network.GetHide(5020));
    // 2 is ERROR_FILE_NOT_FOUND: the HideMessage key itself is gone, not just the flags under it.
    EXPECT_EQ(2u, ZVAUDFOpenKeyEx(HKEY_LOCAL_MACHINE, base.c_str(), KEY_READ, &key, nullptr));
    EXPECT_EQ(1, otherDriver.GetHide(5030)) << "another driver keeps its flags";
    EXPECT_TRUE(UIProc::CHideMessageAUDF::DeleteAll(kDriver)) << "nothing left to delete";

    // Refused inputs.
    UIProc::CHideMessageAUDF unset;
    EXPECT_FALSE(unset.BuildKeyPath(kDriver, nullptr));
    EXPECT_FALSE(unset.BuildKeyPath(u"", kPrinter));
    // After the refused calls the object has no path, so setting fails and reading answers 0, the
    // same as for a message never hidden.
    EXPECT_FALSE(unset.SetHide(1, 1));
    EXPECT_EQ(0, unset.GetHide(1));
    EXPECT_FALSE(UIProc::CHideMessageAUDF::DeleteAll(u""));
    EXPECT_FALSE(UIProc::CHideMessageAUDF::DeleteAll(nullptr));
}

TEST(CodePageConverters, AnsiAndUtf16BothWays) {
    struct Case {
        UINT codePage;
        const char* ansi;
        const char16_t* wide;
    } cases[] = {
        {1252, "Caf\xE9 \x80", u"Caf\u00E9 \u20AC"},
        {1252, "", u""},
        {932, "\x93\xFA\x96\x7B\x8C\xEA", u"\u65E5\u672C\u8A9E"},
        {932, "A\xB1", u"A\uFF71"},  // a half-width katakana is one byte
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code page " << c.codePage << " " << zv::ToUtf8(c.wide));
        // Must come before both conversions, which take the code page from this process-wide
        // setting and not from an argument.
        zv::SetAnsiCodePage(c.codePage);
        UIProc::CUniCharFromMultiByte wide;
        // Holds for the empty string as well: it converts to an empty buffer, while null is kept
        // for input that is null.
        ASSERT_NE(nullptr, wide.Convert(c.ansi));
        EXPECT_EQ(std::u16string(c.wide), wide.Get());
        UIProc::CMultibyteCharFromUnicode ansi(c.wide);
        EXPECT_STREQ(c.ansi, ansi.Get());
    }
    zv::SetAnsiCodePage(1252);
    UIProc::CUniCharFromMultiByte wide;
    wide.Convert("first");
    EXPECT_EQ(nullptr, wide.Convert(nullptr)) << "the previous buffer freed";
    EXPECT_EQ(nullptr, wide.Get());
    // A constructor has no result to return, so null input is reported by throwing an HRESULT,
    // unlike Convert, which answers null.
    EXPECT_THROW(UIProc::CMultibyteCharFromUnicode(nullptr), HRESULT);
}

}  // namespace
