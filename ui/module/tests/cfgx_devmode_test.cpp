// A configuration tool's defaults taken over from a DEVMODE of the sample
// printer: every function whose default a tool may change ("bg" 0x1 or 0x8)
// ends with the value the printer's UI core reads from that DEVMODE.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "ui/core/uicore.h"
#include "ui/datamgr/datamgr.h"
#include "ui/framework/cfgxsdk.h"
#include "ui/framework/tests/cfgx/cfgx_fixture.h"
#include "ui/module/tests/module_fixture.h"

namespace {

namespace fs = std::filesystem;

// Builds a DEVMODE with one data manager, feeds it to a tool handle opened on a fixture folder,
// and loads the same bytes into a second data manager as the reference. The tool's core and the
// reference core are then walked function by function and must agree. The DEVMODE is made first
// and kept in a plain buffer, so the printer can be closed and reopened in between.
class CfgxFromDevmode : public module_test::ZvuiModuleTest {};

// A DEVMODE of the printer with a few settings away from their defaults.
std::vector<BYTE> ChangedDevmode(HANDLE printer) {
    UIProc::CDataMgr data;
    EXPECT_TRUE(data.Initialize(printer, nullptr, 0, 1));
    UICore::IUICore* core = data.Core();
    EXPECT_NE(core, nullptr);
    EXPECT_TRUE(core->SelectItemById(801, 1, 0, 0, 0));  // monochrome
    EXPECT_TRUE(core->SelectItemById(200, 5, 0, 0, 0));  // legal
    EXPECT_TRUE(core->SetCurrentItemXValue(300, 3));     // three copies
    // Room for the whole driver DEVMODE: 220 public bytes plus 6,780 of driver extra make 7,000.
    std::vector<BYTE> out(7000);
    EXPECT_TRUE(data.DevmodeConverter().GetDEVMODE(out.data(), core, 0));
    return out;
}

TEST_F(CfgxFromDevmode, EveryChangeableFunctionTakesTheDevmodesValue) {
    const fs::path base = zv::Root() / "c" / "cfgxdm";
    cfgx_test::MakeFixture(base, {ZV_UI_RESOURCES});
    HANDLE printer = nullptr;
    std::u16string name = u"ZV-P4500";
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    const std::vector<BYTE> devmode = ChangedDevmode(printer);
    ClosePrinter(printer);

    void* handle = nullptr;
    const std::u16string ini = zv::ToWindowsPath(base / "tool/fixture.ini");
    ASSERT_EQ(UIProc::CfgxInitSub(&handle, ini.c_str(), zv::ToWindowsPath(base / "config").c_str()), 0);
    const auto* dm = reinterpret_cast<const DEVMODEW*>(devmode.data());
    // An unknown printer name is refused, and the handle stays usable: the next call succeeds on
    // it.
    EXPECT_EQ(UIProc::CfgxSetDefaultByDevmodeSub(handle, u"No such printer", dm), UIProc::kCfgxNoPrinter);
    ASSERT_EQ(UIProc::CfgxSetDefaultByDevmodeSub(handle, name.c_str(), dm), UIProc::kCfgxOk);

    auto* tool = dynamic_cast<UICore::CUICore*>(UIProc::CfgxLiveHandle(handle)->manager->Core());
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
    {
        // The inner scope destroys this data manager before the printer handle it was opened on is
        // closed.
        UIProc::CDataMgr expected;
        ASSERT_TRUE(expected.Initialize(printer, dm, 0, 1));
        UICore::IUICore* from = expected.Core();
        std::vector<DWORD> ids;
        tool->GetFunctionIds(ids);
        int compared = 0;
        for (DWORD fid : ids) {
            LONG flags = 0;
            if (!UIProc::CfgxFunctionFlags(tool->FindFunction(fid), &flags) || !UIProc::CfgxDefaultChangeable(flags))
                continue;
            SCOPED_TRACE(fid);
            ++compared;
            switch (tool->GetFunctionKind(fid)) {
            case 0: {
                DWORD a = 0, b = 0;
                ASSERT_TRUE(tool->GetCurrentItemId(fid, &a));
                ASSERT_TRUE(from->GetCurrentItemId(fid, &b));
                EXPECT_EQ(a, b);
                break;
            }
            // Here the setting is a number held by item 0, so the X values are compared instead of
            // item ids; copies (300) should give 3 on both sides.
            case 2: {
                LONG a = 0, b = 0;
                tool->FindItem(fid, 0)->GetXValue(&a);
                from->GetCurrentItemXValue(fid, &b, 0);
                EXPECT_EQ(a, b);
                break;
            }
            default:
                break;
            }
        }
        // Keeps the loop from passing merely because the flag filter skipped nearly everything.
        EXPECT_GE(compared, 10);
        // Agreement alone would also hold if both cores ignored the DEVMODE, so two settings are
        // checked against the literal values ChangedDevmode chose.
        DWORD colour = 0;
        ASSERT_TRUE(tool->GetCurrentItemId(801, &colour));
        EXPECT_EQ(colour, 1u);
        LONG copies = 0;
        tool->FindItem(300, 0)->GetXValue(&copies);
        EXPECT_EQ(copies, 3);
    }
    ClosePrinter(printer);
    EXPECT_EQ(tool->RestoreSnapshot(UIProc::kCfgxBackupSlot), 0) << "no undo snapshot left";
    UIProc::CfgxExitSub(handle);
}

}  // namespace
