// DrvDriverEvent of the zvui module for the sample driver, called as the
// spooler calls it when the driver is installed: the model configuration's
// cached tables are written (with the CFGX file's time in the settings store);
// other levels and events do nothing; a driver whose data file cannot be read
// fails the event.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/module/module.h"
#include "platform/spool/spool.h"
#include "ui/manager/tests/install/install_fixture.h"

namespace {

namespace fs = std::filesystem;
using PFN_DrvDriverEvent = BOOL (*)(DWORD, DWORD, LPBYTE, LPARAM);

class DriverEvent : public install_test::InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        InstallSample();
        if (HasFatalFailure()) return;
        install_test::StampKey(DriverFile("ZVP4500C.XML"));
        module = LoadLibraryW(u"" ZV_UI_MODULE_W);
        ASSERT_NE(module, nullptr);
        event = reinterpret_cast<PFN_DrvDriverEvent>(GetProcAddress(module, "DrvDriverEvent"));
        ASSERT_NE(event, nullptr);
    }
    void TearDown() override {
        if (module) FreeLibrary(module);
    }
    BOOL Initialize(DWORD level, const std::u16string& dataFile) {
        std::u16string name = settings_test::kDriver, data = dataFile;
        DRIVER_INFO_3W info{};
        info.cVersion = 3;
        info.pName = name.data();
        info.pDataFile = data.data();
        return event(1, level, reinterpret_cast<LPBYTE>(&info), 0);
    }
    HMODULE module = nullptr;
    PFN_DrvDriverEvent event = nullptr;
};

TEST_F(DriverEvent, InitializeInstallsTheModelConfiguration) {
    ASSERT_FALSE(fs::exists(BinFolder() / "FuncInfo.bin"));
    EXPECT_EQ(Initialize(3, IniPath()), TRUE);
    for (const char* table : {"FuncInfo.bin", "AttrInfo2.bin", "PAPERKIND.bin", "PRTMEMORY.bin"})
        EXPECT_TRUE(fs::exists(BinFolder() / table)) << table;
    EXPECT_EQ(StoredFileTime(), FileTimeBytes(DriverFile("ZVP4500C.XML")));
}

TEST_F(DriverEvent, OtherLevelsAndEventsDoNothing) {
    EXPECT_EQ(Initialize(2, IniPath()), TRUE);
    EXPECT_EQ(event(2, 3, nullptr, 0), TRUE);  // the delete event
    EXPECT_FALSE(fs::exists(BinFolder() / "FuncInfo.bin"));
    EXPECT_TRUE(StoredFileTime().empty());
}

TEST_F(DriverEvent, ADriverWithoutItsDataFileFails) {
    EXPECT_EQ(Initialize(3, u"C:\\nowhere\\none.ini"), FALSE);
    EXPECT_EQ(event(1, 3, nullptr, 0), FALSE);
    EXPECT_FALSE(fs::exists(BinFolder() / "FuncInfo.bin"));
}

}  // namespace
