// The UI core manager: which core it opens, and the model install on first
// use.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "ui/core/cfgxinstall.h"
#include "ui/manager/tests/install/install_fixture.h"
#include "ui/core/uicore.h"
#include "ui/core/uicore2.h"
#include "ui/manager/uicoremgr.h"

using namespace install_test;

namespace {

// Opens managers and creators on a machine with the sample package and checks which core they end
// up with and whether an install ran. LastInstall gives the outcome (1 installed, 0 not attempted,
// -1 refused or failed), while the stored FileTime and the modification times of the output files
// show what really reached the store and the disk. The first open with type 23 fills the cache, so
// tests that need a cache do that in a block of its own before the part they check.
class Manager : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        InstallPackage();
        // A fatal assertion inside InstallPackage only returns from that function, so the failure
        // has to be tested here.
        if (HasFatalFailure()) return;
        printer = OpenPrinterHandle();
    }
    void TearDown() override {
        // Null when SetUp stopped before it opened the printer.
        if (printer) ClosePrinter(printer);
    }
    // Modification times of every cache and table file (0 when missing).
    static std::map<std::string, long long> OutputTimes() {
        std::map<std::string, long long> t;
        for (const auto& n : TableNames()) t[n] = MTime(BinFolder() / n);
        for (const char* n : {"FuncInfo.bin", "AttrInfo.bin", "StrInfo.bin", "ModelInfo.bin"})
            t[n] = MTime(BinFolder() / n);
        return t;
    }
    // Opens a manager of the given type; its core kind: 2 UI core 2, 1 the XML
    // UI core, 0 failed.
    int OpenKind(int type, UserIF::CUICoreManager* m) {
        if (!m->Open(printer, nullptr, type, 0)) return 0;
        // Read after Open, because a cache that does not load switches the creator back to the XML
        // UI core.
        return m->Creator().Core2Mode() ? 2 : 1;
    }
    void DamageCfgx() {
        DamageModelNumber(DriverFile("ZVP4500C.XML"));
        // The key is verified only when the file's time differs from the stored one, so the damage
        // would go unnoticed under an unchanged time.
        SetMTime(DriverFile("ZVP4500C.XML"), std::chrono::seconds(10));
    }
    HANDLE printer = nullptr;
};

}  // namespace

TEST_F(Manager, FirstUseInstallsAndLaterUsesDoNot) {
    ASSERT_TRUE(StoredFileTime().empty());
    {
        UserIF::CUICoreManager m;
        // With no stored time, Prepare chooses the XML core and marks a rebuild. CreateUICores
        // loads that core, drops it, installs because the type is 23, and then loads UI core 2
        // from the new cache.
        ASSERT_EQ(OpenKind(23, &m), 2);
        EXPECT_EQ(m.Creator().LastInstall(), 1);
        EXPECT_EQ(m.Creator().FilePaths().ConfigType(), 23);
        std::vector<DWORD> ids;
        m.Core()->GetFunctionIds(ids);
        EXPECT_FALSE(ids.empty());
    }
    EXPECT_EQ(StoredFileTime(), FileTimeBytes(DriverFile("ZVP4500C.XML")));
    auto first = OutputTimes();
    for (const auto& [name, t] : first) EXPECT_NE(t, 0) << name << " written";
    // Later uses of every kind take the cache and write nothing.
    for (int type : {23, 21, 26, 20}) {
        UserIF::CUICoreManager m;
        ASSERT_EQ(OpenKind(type, &m), 2) << type;
        EXPECT_EQ(m.Creator().LastInstall(), 0) << type;
    }
    EXPECT_EQ(OutputTimes(), first);
    // A newer package installs again.
    SetMTime(DriverFile("ZVP4500C.XML"), std::chrono::seconds(30));
    {
        UserIF::CUICoreManager m;
        ASSERT_EQ(OpenKind(23, &m), 2);
        EXPECT_EQ(m.Creator().LastInstall(), 1);
    }
    EXPECT_EQ(StoredFileTime(), FileTimeBytes(DriverFile("ZVP4500C.XML")));
    for (const auto& [name, t] : OutputTimes()) EXPECT_GT(t, first[name]) << name << " rewritten";
}

TEST_F(Manager, CoreChoiceByConfigurationType) {
    {
        UserIF::CUICoreManager m;
        ASSERT_EQ(OpenKind(23, &m), 2);  // installs
    }
    // Type 28 asks for UI core 2 and is stored as 21. Types 27 and 29 do not ask for it and are
    // stored as 20, yet 20 itself does ask: the choice is made on the type as given, before it is
    // mapped.
    struct Case {
        int type;
        int kind;        // 2 UI core 2, 1 XML UI core
        int storedType;  // configuration type in the file paths
    } cases[] = {{20, 2, 20}, {21, 2, 21}, {23, 2, 23}, {25, 2, 25}, {26, 2, 26}, {28, 2, 21},
                 {22, 1, 22}, {24, 1, 24}, {27, 1, 20}, {29, 1, 20}, {0, 1, 0}};
    for (const Case& c : cases) {
        // A new manager for each case, because a creator that has once chosen UI core 2 would keep
        // it for the later types 22, 24, 27, 29 and 0.
        UserIF::CUICoreManager m;
        ASSERT_EQ(OpenKind(c.type, &m), c.kind) << c.type;
        EXPECT_EQ(m.Creator().FilePaths().ConfigType(), c.storedType) << c.type;
        if (c.kind == 2) {
            EXPECT_EQ(m.Core(), static_cast<UICore::IUICore*>(m.Creator().Core2())) << c.type;
            // The cache is loaded as type 21 for 25, 26 and 28. For 28 the file paths already say
            // 21, while 25 and 26 are changed only in the argument to LoadCache and stay as given
            // in the paths.
            EXPECT_EQ(m.Creator().Core2()->configType(), c.type == 25 || c.type == 26 || c.type == 28 ? 21u
                                                                                                        : DWORD(c.type))
                << c.type;
        } else {
            EXPECT_EQ(m.Core(), static_cast<UICore::IUICore*>(m.Creator().XmlCore())) << c.type;
        }
        // The UI resources are bound: with string data, strings come from it
        // alone (the module's table is not read).
        std::u16string text;
        EXPECT_EQ(m.Resources().resource.GetString(4242, &text), 0) << c.type;
        EXPECT_EQ(m.Resources().resource.GetString(1200, &text), 1) << c.type;
        EXPECT_EQ(text, u"Paper Size") << c.type;
        // The log printer data is loaded for every type but 23.
        EXPECT_EQ(m.Resources().logPrinter.loaded, c.storedType != 23 ? 1 : 0) << c.type;
    }
}

TEST_F(Manager, StaleConfigurationForType26UsesTheXmlCoreWithoutInstall) {
    UserIF::CUICoreManager m;
    // Type 26 compares times like 23, finds none stored and falls back to the XML core. The
    // rebuild mark is set as well, but CreateUICores installs only for type 23 and clears the mark
    // otherwise.
    ASSERT_EQ(OpenKind(26, &m), 1);
    EXPECT_EQ(m.Creator().LastInstall(), 0);
    EXPECT_TRUE(StoredFileTime().empty());
    EXPECT_FALSE(fs::exists(BinFolder() / "FuncInfo.bin"));
}

TEST_F(Manager, WithoutCacheTheXmlCoreTakesOver) {
    {
        UserIF::CUICoreManager m;
        ASSERT_EQ(OpenKind(23, &m), 2);
    }
    // Type 21 compares no times, so Prepare still chooses UI core 2. The missing file is noticed
    // only when LoadCache fails, and the XML core is then built within the same call.
    fs::remove(BinFolder() / "ModelInfo.bin");
    UserIF::CUICoreManager m;
    EXPECT_EQ(OpenKind(21, &m), 1);
    EXPECT_NE(m.Creator().XmlCore(), nullptr);
    EXPECT_EQ(m.Creator().Core2(), nullptr);
}

TEST_F(Manager, NoPrinterAndNoIniFails) {
    UserIF::CCreateUICoreMgr creator;
    // Type 20 asks for UI core 2, but without driver information the creator turns to the XML
    // core, which then needs an ini path.
    EXPECT_EQ(creator.Prepare(nullptr, 20, 0, nullptr, nullptr, 0), 0);
    UserIF::CCreateUICoreMgr byIni;
    ASSERT_EQ(byIni.Prepare(nullptr, 27, 0, IniPath().c_str(), nullptr, 0), 1);
    EXPECT_EQ(byIni.FilePaths().ConfigType(), 20);
    EXPECT_EQ(byIni.Core2Mode(), 0);
    ASSERT_EQ(byIni.CreateUICores(nullptr), 1);
    EXPECT_NE(byIni.XmlCore(), nullptr);
    UserIF::CUICoreManager m;
    // Open hands no ini path to the creator, so a printer is required here.
    EXPECT_EQ(m.Open(nullptr, nullptr, 20, 0), 0);
}

TEST_F(Manager, UserFilesAreMadeForTheXmlCore) {
    UserIF::CUICoreManager m;
    ASSERT_EQ(m.Open(printer, nullptr, 22, 1), 1);
    ASSERT_NE(m.Creator().XmlCore(), nullptr);
    // A user item stored through the user file reaches the next core.
    ASSERT_EQ(m.Core()->AddNewItem(200, 9000, u"My paper", 1, 1), 1);
    // Opened while the first manager is still alive, so the item must already be stored when
    // AddNewItem returns and not only when that manager is destroyed.
    UserIF::CUICoreManager next;
    ASSERT_EQ(next.Open(printer, nullptr, 22, 1), 1);
    std::u16string name;
    EXPECT_EQ(next.Core()->GetItemZText(200, 9000, &name), 1);
    EXPECT_EQ(name, u"My paper");
}

TEST_F(Manager, DamagedKeyInstallsFromTheCabinet) {
    DamageCfgx();
    UserIF::CUICoreManager m;
    ASSERT_EQ(OpenKind(23, &m), 2);
    EXPECT_EQ(m.Creator().LastInstall(), 1);
    const std::u16string data = m.Creator().FilePaths().DataFolder();
    EXPECT_EQ(HostFolder(data).parent_path(), CabFolder())
        << "the extracted configuration is used";
    // The stored time is that of the damaged file beside the driver, not of the extracted copy.
    // The next open compares against the driver's file and so finds the installation current.
    EXPECT_EQ(StoredFileTime(), FileTimeBytes(DriverFile("ZVP4500C.XML")));
}

TEST_F(Manager, DamagedKeyWithoutUsableCabinetKeepsTheEarlierInstallation) {
    {
        UserIF::CUICoreManager m;
        ASSERT_EQ(OpenKind(23, &m), 2);
    }
    const auto stamp = StoredFileTime();
    const auto times = OutputTimes();
    // Tracing is switched on because the reason for refusing an install is told only in the log;
    // LastInstall is -1 in both cases.
    StoreSetText(u"SOFTWARE\\ZAVRO\\PRINTER\\", u"TraceMode", u"1");
    const fs::path trace = AppData() / "ZAVRO" / "PRINTER" / "trace.log";
    struct Case {
        const char* what;
        bool withCabinet;
        const char* said;  // in the trace log
    } cases[] = {{"cabinet without the configuration", true, "the cabinet holds no ZVP45001.XML"},
                 {"no cabinet", false, "cabinet missing"}};
    for (const Case& c : cases) {
        DamageCfgx();
        std::error_code ec;
        fs::remove(DriverFile("ZVP4500.CAB"), ec);
        if (c.withCabinet) MakeCabinet(DriverFile("ZVP4500.CAB"), {}, true);  // the strings only
        UserIF::CUICoreManager m;
        // An unusable configuration skips the install but not the cache load that follows it, so
        // UI core 2 opens from the files of the first install.
        ASSERT_EQ(OpenKind(23, &m), 2) << c.what << ": the earlier cache still opens";
        EXPECT_EQ(m.Creator().LastInstall(), -1) << c.what;
        EXPECT_EQ(StoredFileTime(), stamp) << c.what;
        EXPECT_EQ(OutputTimes(), times) << c.what;
        std::vector<DWORD> ids;
        m.Core()->GetFunctionIds(ids);
        EXPECT_FALSE(ids.empty()) << c.what;
        const std::string log = settings_test::ReadText(trace);
        EXPECT_NE(log.find("check key of the CFGX file does not match"), std::string::npos) << c.what;
        EXPECT_NE(log.find(c.said), std::string::npos) << c.what << "\n" << log;
        // Removed so that the next case cannot find its messages in the log of this one.
        fs::remove(trace, ec);
    }
}

TEST_F(Manager, InstallAtTheDriverEvent) {
    ASSERT_EQ(UserIF::InstallModelAtDriverEvent(kDriver, IniPath().c_str()), 1);
    EXPECT_EQ(StoredFileTime(), FileTimeBytes(DriverFile("ZVP4500C.XML")));
    UserIF::CUICoreManager m;
    ASSERT_EQ(OpenKind(23, &m), 2);
    // The driver event stored the time of the same file, so this open has nothing to rebuild.
    EXPECT_EQ(m.Creator().LastInstall(), 0) << "already current";
    // The creator cannot build an XML core from this ini file, which gives -1; a configuration
    // refused by the key check would give 0.
    EXPECT_EQ(UserIF::InstallModelAtDriverEvent(kDriver, u"C:\\nowhere\\none.ini"), -1);
}

TEST_F(Manager, FailedInstallsStoreNoFileTime) {
    struct Case {
        const char* what;
        const char* key;  // given a file that does not load
        int result;       // of the install
    } cases[] = {
        {"unreadable general data", "CFGX_GD", 1},
        {"unreadable strings", "StringData", 0},
        {"unreadable configuration", "CFGX_SDP", 0},
        {"unreadable full configuration", "CFGX_DCPRE", 0},
    };
    // The elements are never closed, so an XML parser has to reject the file.
    settings_test::WriteText(DriverFile("BROKEN.XML"), "<n><g><F a=\"200\">");
    for (const Case& c : cases) {
        std::string ini = settings_test::ReadText(IniHostPath());
        std::string changed = ini;
        // The leading line break ties the key to the start of a line, so the name inside a longer
        // key or a value is not taken for it.
        const std::string line = std::string("\n") + c.key + "=";
        size_t at = changed.find(line);
        ASSERT_NE(at, std::string::npos) << c.key;
        size_t end = changed.find('\n', at + 1);
        // On the last line end is npos, and replace then cuts the length to what is left of the
        // text.
        changed.replace(at, end - at, line + "BROKEN.XML");
        settings_test::WriteText(IniHostPath(), changed);
        CFilePagePath paths;
        paths.SetIniFile(IniPath().c_str());
        UICore::CUICore2 core;
        FILETIME t{123, 456};
        // Unreadable general data still gives 1, so the result alone does not tell that everything
        // was installed; the missing FileTime does.
        EXPECT_EQ(InstallModelConfiguration(kDriver, nullptr, IniPath().c_str(), &paths, t, &core), c.result)
            << c.what;
        // No type was set on these paths by the test, and a failed install must leave 23 in them
        // too.
        EXPECT_EQ(paths.ConfigType(), 23) << c.what;
        EXPECT_TRUE(StoredFileTime().empty()) << c.what;
        // The ini file is put back so that each case breaks one key only.
        settings_test::WriteText(IniHostPath(), ini);
    }
}

// Callers with a UI (the dialogs and their data manager) use the creator with
// the printer's user files.
TEST_F(Manager, CreatorForCallersWithAUi) {
    {
        UserIF::CUICoreManager m;
        ASSERT_EQ(OpenKind(23, &m), 2);  // installs
    }
    struct Case {
        int type;
        int core2;      // UI core 2 chosen
        int userFiles;  // user and favourites files made
    } cases[] = {{21, 1, 0}, {28, 1, 0}, {0, 0, 1}, {22, 0, 1}, {24, 0, 1}, {27, 0, 1}};
    // Prepare makes the user and favourites files only on its way to the XML core, so 21 and 28
    // have none although they are asked for.
    for (const Case& c : cases) {
        UserIF::CCreateUICoreMgr creator;
        ASSERT_EQ(creator.Prepare(printer, c.type, 1, nullptr, nullptr, 0), 1) << c.type;
        ASSERT_EQ(creator.CreateUICores(nullptr), 1) << c.type;
        EXPECT_EQ(creator.Core2Mode(), c.core2) << c.type;
        EXPECT_EQ(creator.UserFile() != nullptr, c.userFiles == 1) << c.type;
        EXPECT_EQ(creator.FavoritesFile() != nullptr, c.userFiles == 1) << c.type;
        ASSERT_NE(creator.Core(), nullptr) << c.type;
    }
    // A creator that chose UI core 2 keeps it for a later type 27, as type 20
    // and without a check.
    UserIF::CCreateUICoreMgr creator;
    ASSERT_EQ(creator.Prepare(printer, 23, 1, nullptr, nullptr, 0), 1);
    // For type 23 this newer time would mark a rebuild, so the 0 below shows that the second
    // Prepare compared nothing.
    SetMTime(DriverFile("ZVP4500C.XML"), std::chrono::seconds(5));
    ASSERT_EQ(creator.Prepare(printer, 27, 1, nullptr, nullptr, 0), 1);
    EXPECT_EQ(creator.Core2Mode(), 1);
    EXPECT_EQ(creator.FilePaths().ConfigType(), 20);
    EXPECT_EQ(creator.RebuildPending(), 0) << "nothing was checked";
    // A filter limits what the XML UI core loads.
    UserIF::CUICoreManager filtered;
    const std::vector<DWORD> only = {200, 201};
    ASSERT_EQ(filtered.Open(printer, &only, 22, 0), 1);
    std::vector<DWORD> ids;
    filtered.Core()->GetFunctionIds(ids);
    // Compares the order as well as the members.
    EXPECT_EQ(ids, only);
}

// A printer with model files of its own installs into its own sub-folder.
TEST_F(Manager, PrinterWithItsOwnModelFolder) {
    const std::u16string ext = u"C:\\ProgramData\\ZAVRO\\Ext\\ZV-P4500";
    for (const char* f : {"ZVP4500C.XML", "ZVP4500S.XML"})
        settings_test::WriteText(zv::MapPath(std::u16string_view(ext)) / f, settings_test::ReadText(DriverFile(f)));
    // The folder is stored without a closing backslash; CheckCfgxFileTime adds one before it
    // appends the file name.
    StoreSetText(std::u16string(settings_test::kModelKey) + u"\\ZV-P4500", u"CONFIG_EXTFILE_PATH", ext);
    {
        UserIF::CUICoreManager m;
        ASSERT_EQ(OpenKind(23, &m), 2);
        EXPECT_EQ(m.Creator().LastInstall(), 1);
        EXPECT_EQ(m.Creator().PrinterKeyName(), u"ZV-P4500");
    }
    EXPECT_TRUE(fs::exists(BinFolder() / "ZV-P4500" / "FuncInfo.bin"));
    EXPECT_FALSE(fs::exists(BinFolder() / "FuncInfo.bin")) << "nothing in the model's own folder";
    std::vector<uint8_t> stamp;
    ASSERT_TRUE(StoreGet(std::u16string(settings_test::kModelKey) + u"\\CFGXBIN\\ZV-P4500", u"FileTime", &stamp));
    // The time comes from the printer's own copy of the file, because that copy is the one
    // compared at the next open.
    EXPECT_EQ(stamp, FileTimeBytes(zv::MapPath(std::u16string_view(ext)) / "ZVP4500C.XML"));
    EXPECT_TRUE(StoredFileTime().empty());
    UserIF::CUICoreManager again;
    ASSERT_EQ(OpenKind(23, &again), 2);
    // The second open finds the time under the printer's own key, although the model's key still
    // has none.
    EXPECT_EQ(again.Creator().LastInstall(), 0);
}

// A full disk while the install writes: "FileTime" is stored only when every
// file was written, so the next open tries again.
TEST_F(Manager, FullDiskDuringTheInstall) {
    struct Case {
        const char* file;  // the write that fails
        int result;        // of the install
    } cases[] = {{"FuncInfo.bin", 0}, {"StrInfo.bin", 0}, {"PAPERSOURCE.bin", 1}, {"FREEPAPERSIZE.bin", 1}};
    for (const Case& c : cases) {
        // A file still there from an earlier case would hold the same bytes.
        std::error_code ec;
        fs::remove_all(BinFolder(), ec);
        const std::string name = c.file;
        // A value other than 0 is the error given to the write; paths without the name are written
        // as usual, so exactly one output file is hit.
        zv::SetWriteFaultHook([name](const fs::path& p, size_t) {
            return p.string().find(name) != std::string::npos ? ENOSPC : 0;
        });
        CFilePagePath paths;
        paths.SetIniFile(IniPath().c_str());
        UICore::CUICore2 core;
        FILETIME t{123, 456};
        const int result = InstallModelConfiguration(kDriver, nullptr, IniPath().c_str(), &paths, t, &core);
        // Taken out before the checks, since the hook would otherwise stay in force for the next
        // case and the final open.
        zv::SetWriteFaultHook(nullptr);
        // A failed write of FuncInfo.bin or StrInfo.bin fails the install, a failed table file
        // does not; in both cases no time may be stored.
        EXPECT_EQ(result, c.result) << c.file;
        EXPECT_TRUE(StoredFileTime().empty()) << c.file;
    }
    // With the disk back, the next open installs and stores the time.
    UserIF::CUICoreManager m;
    // The folder still holds the incomplete output of the last case, and the missing time alone
    // makes this open install again.
    ASSERT_EQ(OpenKind(23, &m), 2);
    EXPECT_EQ(m.Creator().LastInstall(), 1);
    EXPECT_EQ(StoredFileTime(), FileTimeBytes(DriverFile("ZVP4500C.XML")));
}
