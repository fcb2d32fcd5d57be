// DrvDriverEvent of the zvui module for the sample driver, called as the
// spooler calls it when the driver is installed: the model configuration's
// cached tables are written (with the CFGX file's time in the settings store);
// other levels and events do nothing; a driver whose data file cannot be read
// fails the event.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/module/module.h"
#include "platform/spool/printerui.h"
#include "platform/spool/spool.h"
#include "ui/manager/tests/install/install_fixture.h"

namespace {

namespace fs = std::filesystem;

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
    BOOL Delete(const std::u16string& driverName, DWORD level = 3) {
        std::u16string name = driverName, data = IniPath();
        DRIVER_INFO_3W info{};
        info.cVersion = 3;
        info.pName = name.data();
        info.pDataFile = data.data();
        return event(2, level, reinterpret_cast<LPBYTE>(&info), 0);
    }
    static fs::path HelpFolder() { return AppData() / "ZAVRO" / zv::ToUtf8(settings_test::kDriver) / "HELP"; }
    // What the driver leaves in the store and below the common application
    // data once installed and used (no CFGXCAB folder).
    void MakeDriverData() {
        const std::u16string model = settings_test::kModelKey;
        const std::vector<uint8_t> one = {1, 0, 0, 0};
        for (const char16_t* key : {u"\\MultiLanguage", u"\\FavoriteData\\user\\ZV-P4500", u"\\CFGXBIN",
                                    u"\\TempSTS\\ZV-P4500", u"\\SerialID\\ZV-P4500"})
            StoreSet(model + key, u"x", REG_DWORD, one);
        StoreSetText(model + u"\\ZV-P4500", u"CONFIG_UPDATE_FLAG_PRNTPROP", u"0");
        StoreSetText(model + u"\\ZV-P4500", u"CONFIG_UPDATE_FLAG_DOCPROP", u"0");
        fs::create_directories(HelpFolder() / "0409");
        settings_test::WriteText(HelpFolder() / "0409" / "help.chm", "chm");
        fs::create_directories(BinFolder());
        settings_test::WriteText(BinFolder() / "FuncInfo.bin", "bin");
    }
    HMODULE module = nullptr;
    PFN_DrvDriverEvent event = nullptr;
};

TEST_F(DriverEvent, InitializeInstallsTheModelConfiguration) {
    ASSERT_FALSE(fs::exists(BinFolder() / "FuncInfo.bin"));
    // A printer whose settings were taken up already, with an extended
    // configuration folder that is no longer there.
    const std::u16string printerKey = std::u16string(settings_test::kModelKey) + u"\\ZV-P4500";
    StoreSetText(printerKey, u"CONFIG_UPDATE_FLAG_DOCPROP", u"1");
    StoreSetText(printerKey, u"CONFIG_UPDATE_FLAG_PRNTPROP", u"1");
    StoreSetText(printerKey, u"CONFIG_EXTFILE_PATH", u"C:\\Gone\\CFGX\\");
    EXPECT_EQ(Initialize(3, IniPath()), TRUE);
    // The printers are marked to take the new configuration up, and the stale
    // folder is forgotten.
    EXPECT_EQ(StoreText(printerKey, u"CONFIG_UPDATE_FLAG_DOCPROP"), u"0");
    EXPECT_EQ(StoreText(printerKey, u"CONFIG_UPDATE_FLAG_PRNTPROP"), u"0");
    EXPECT_EQ(StoreText(printerKey, u"CONFIG_EXTFILE_PATH"), u"<missing>");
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

TEST_F(DriverEvent, DeleteRemovesTheDriversKeysAndFolders) {
    MakeDriverData();
    if (HasFatalFailure()) return;
    ASSERT_FALSE(fs::exists(CabFolder()));  // never made: the event still answers TRUE
    EXPECT_EQ(Delete(settings_test::kDriver), TRUE);
    const std::u16string model = settings_test::kModelKey;
    for (const char16_t* key :
         {u"\\MultiLanguage", u"\\FavoriteData", u"\\CFGXBIN", u"\\TempSTS", u"\\SerialID"})
        EXPECT_FALSE(StoreKeyExists(model + key)) << zv::ToUtf8(key);
    EXPECT_EQ(StoreText(model + u"\\ZV-P4500", u"CONFIG_UPDATE_FLAG_PRNTPROP"), u"<missing>");
    EXPECT_EQ(StoreText(model + u"\\ZV-P4500", u"CONFIG_UPDATE_FLAG_DOCPROP"), u"<missing>");
    EXPECT_FALSE(fs::exists(HelpFolder()));
    EXPECT_FALSE(fs::exists(BinFolder()));
    EXPECT_FALSE(fs::exists(CabFolder()));
}

TEST_F(DriverEvent, DeleteRemovesALinkWithoutItsTargetAndRefusesClimbingNames) {
    // A link planted as HELP points at a folder outside the driver's.
    const fs::path outside = AppData() / "elsewhere";
    fs::create_directories(outside);
    settings_test::WriteText(outside / "keep.txt", "keep");
    fs::create_directories(HelpFolder().parent_path());
    fs::create_directory_symlink(outside, HelpFolder());
    EXPECT_EQ(Delete(settings_test::kDriver), TRUE);
    EXPECT_FALSE(fs::exists(fs::symlink_status(HelpFolder())));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    // A driver name that is not one plain folder name removes no folder.
    const fs::path victim = AppData() / "ZAVRO" / "HELP";
    fs::create_directories(victim);
    for (const char16_t* name : {u"..", u"x\\..", u"..\\ZAVRO", u"C:", u"a/b"}) {
        SCOPED_TRACE(zv::ToUtf8(name));
        fs::create_directories(AppData() / "HELP");
        EXPECT_EQ(Delete(name), TRUE);
        EXPECT_TRUE(fs::exists(victim));
        EXPECT_TRUE(fs::exists(AppData() / "HELP"));
    }
    // Another level removes nothing.
    MakeDriverData();
    EXPECT_EQ(Delete(settings_test::kDriver, 2), TRUE);
    EXPECT_TRUE(fs::exists(HelpFolder()));
    EXPECT_TRUE(StoreKeyExists(std::u16string(settings_test::kModelKey) + u"\\MultiLanguage"));
}

}  // namespace
