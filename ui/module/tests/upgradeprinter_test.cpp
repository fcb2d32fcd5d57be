// DrvUpgradePrinter of the zvui module, bound by name: the levels and records
// it refuses, and a printer moved to the driver getting its device
// properties again (also when the spooler names it "printer,suffix").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/spool/printerui.h"
#include "ui/module/tests/module_fixture.h"

namespace {

using UpgradeFn = PFN_DrvUpgradePrinter;

class UpgradePrinter : public module_test::ZvuiModuleTest {
protected:
    void SetUp() override {
        ZvuiModuleTest::SetUp();
        if (HasFatalFailure()) return;
        upgrade = reinterpret_cast<UpgradeFn>(GetProcAddress(module, "DrvUpgradePrinter"));
        ASSERT_NE(upgrade, nullptr);
    }
    // The size of the printer's "ZVDeviceProperty" (0 when missing).
    static DWORD PropertySize() {
        HANDLE h = OpenPrinterHandle();
        DWORD type = 0, need = 0;
        std::u16string name = u"ZVDeviceProperty";
        BYTE probe[4];
        GetPrinterDataW(h, name.data(), &type, probe, sizeof probe, &need);
        ClosePrinter(h);
        return need;
    }
    static void Spoil() {
        HANDLE h = OpenPrinterHandle(settings_test::kPrinter, PRINTER_ALL_ACCESS);
        std::u16string name = u"ZVDeviceProperty";
        BYTE four[4] = {1, 2, 3, 4};
        ASSERT_EQ(DWORD(ERROR_SUCCESS), SetPrinterDataW(h, name.data(), REG_BINARY, four, sizeof four));
        ClosePrinter(h);
        ASSERT_EQ(PropertySize(), 4u);
    }
    BOOL Call(DWORD level, const std::u16string& printer) {
        std::u16string name = printer;
        LPWSTR record[2] = {name.data(), nullptr};  // printer name, old driver folder
        return upgrade(level, reinterpret_cast<LPBYTE>(record));
    }
    UpgradeFn upgrade = nullptr;
};

}  // namespace

TEST_F(UpgradePrinter, RefusedLevelsAndRecords) {
    Spoil();
    EXPECT_FALSE(Call(2, settings_test::kPrinter));
    EXPECT_FALSE(upgrade(1, nullptr));
    // An unknown printer: nothing done, TRUE.
    EXPECT_TRUE(Call(1, u"NO-SUCH-PRINTER"));
    EXPECT_TRUE(Call(1, u"NO-SUCH,PRINTER"));
    EXPECT_EQ(PropertySize(), 4u);
}

TEST_F(UpgradePrinter, ThePrinterGetsItsDeviceProperties) {
    for (const std::u16string& name : {std::u16string(settings_test::kPrinter),
                                      std::u16string(settings_test::kPrinter) + u",LocalsplOnly"}) {
        Spoil();
        EXPECT_TRUE(Call(1, name));
        EXPECT_EQ(PropertySize(), 953u);
    }
}
