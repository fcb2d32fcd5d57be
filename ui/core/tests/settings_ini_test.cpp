// The UI library's driver INI readers: the 52 keys by index, file kinds to
// paths in the module and data folders, the printer's extended model folder.
#include <map>

#include "platform/base/strings.h"
#include "ui/core/inireader.h"
#include "ui/core/settingsvalues.h"
#include "ui/core/tests/settings_fixture.h"

using namespace settings_test;

namespace {

// The section's keys as written in an INI text, read independently of the
// profile functions: "key=value" lines of the section, first one wins.
std::map<std::string, std::string> SectionOf(const std::string& text) {
    std::map<std::string, std::string> keys;
    std::istringstream in(text);
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        // getline splits at the line feed, so the carriage return of a Windows line is still at
        // the end. Left there, it would spoil both the section comparison and the values.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // Any other section header switches collecting off again, so a key of the same name in
            // another section is not picked up.
            inSection = line == "[User Mode Printer Driver Information]";
            continue;
        }
        // Splits at the first equals sign, so a value may contain further ones. Lines without one
        // are skipped.
        size_t eq = line.find('=');
        if (!inSection || eq == std::string::npos) continue;
        keys.emplace(line.substr(0, eq), line.substr(eq + 1));
    }
    return keys;
}

std::u16string Path(CFilePagePath& fp, int kind, int withFolder = 1, int checkExists = 0) {
    WCHAR buf[MAX_PATH] = u"untouched";
    if (!fp.GetFilePath(kind, buf, MAX_PATH, withFolder, checkExists)) return u"<none>";
    return buf;
}

// Adds a hand-written INI to the fixture, so that folder and key rules can be checked against
// values the test chose, apart from the sample driver.
class IniReaders : public SettingsTest {
protected:
    // A driver INI of our own at C:\Drv\model.ini.
    static std::u16string WriteIni(const std::string& section) {
        // The section header is supplied here; callers pass just the key lines, each ending in CR
        // LF.
        WriteText(zv::MapPath(std::u16string_view(u"C:\\Drv\\model.ini")),
                  "[User Mode Printer Driver Information]\r\n" + section);
        return u"C:\\Drv\\model.ini";
    }
};

// Compares two ways of asking, ReadKey and GetAnswer, with SectionOf's own parse of the same file,
// index by index, so a key name at the wrong index shows up as a wrong value.
TEST_F(IniReaders, EveryKeyOfTheSampleIniByIndex) {
    InstallSample();
    auto expected = SectionOf(ReadText(IniHostPath()));
    CFilePagePath fp;
    fp.SetIniFile(IniPath().c_str());
    CNamePageAnswer answer;
    answer.Bind(&fp);
    int answered = 0;
    for (int i = 0; i < kIniKeyCount; ++i) {
        std::string key = zv::ToUtf8(IniKeyName(i));
        auto it = expected.find(key);
        // A key written with nothing after the equals sign counts as absent, so both calls must
        // return 0 for it.
        bool present = it != expected.end() && !it->second.empty();
        std::u16string value;
        ASSERT_EQ(present ? 1 : 0, answer.ReadKey(i, &value)) << key;
        WCHAR buf[MAX_PATH] = {};
        ASSERT_EQ(present ? 1 : 0, answer.GetAnswer(i, buf, MAX_PATH)) << key;
        if (present) {
            EXPECT_EQ(it->second, zv::ToUtf8(value)) << key;
            EXPECT_EQ(value, std::u16string(buf));
            ++answered;
        }
    }
    // Without this count a sample INI that lacked keys would still pass, because the loop accepts
    // 0 for a key that SectionOf did not find either.
    EXPECT_EQ(answered, kIniKeyCount) << "the sample INI names every key the UI library reads";
    // Indices that share a key answer alike.
    std::u16string a, b;
    // Two indices may stand for the same key name: 8 and 47 are one such pair, 22 and 50 another.
    ASSERT_TRUE(answer.ReadKey(8, &a) && answer.ReadKey(47, &b));
    EXPECT_EQ(a, b);
    ASSERT_TRUE(answer.ReadKey(22, &a) && answer.ReadKey(50, &b));
    EXPECT_EQ(a, b);

    // Valid indices run from 0 to 51. Just outside that range, at 52 and -1, the call returns 0
    // and must leave the caller's string alone.
    std::u16string v = u"kept";
    EXPECT_EQ(0, answer.ReadKey(52, &v));
    EXPECT_EQ(0, answer.ReadKey(-1, &v));
    EXPECT_EQ(u"kept", v);
    EXPECT_EQ(0, answer.GetAnswer(0, nullptr, 10));
    // Cut to the capacity with a terminator.
    WCHAR small[5] = {};
    // The capacity counts characters including the terminator: 5 leaves room for the four letters
    // "zvui". Cutting still counts as an answer, so the result is 1.
    ASSERT_EQ(1, answer.GetAnswer(kIniUserIFModule, small, 5));
    EXPECT_EQ(u"zvui", std::u16string(small));
    // Without a file-path object nothing is answered.
    CNamePageAnswer unbound;
    EXPECT_EQ(0, unbound.ReadKey(kIniUserIFModule, &v));
}

TEST_F(IniReaders, EmptyValuesAreMissingForBothClasses) {
    // Key indices and file kinds are separate numberings: WAT is key index 32 but file kind 4,
    // UCFX is index 30 but kind 2.
    std::u16string ini = WriteIni("UCFX=\r\nWAT=w.dat\r\nStringData=\r\n");
    CFilePagePath fp;
    fp.SetIniFile(ini.c_str());
    CNamePageAnswer answer(&fp);
    std::u16string v;
    EXPECT_EQ(0, answer.ReadKey(30, &v));  // UCFX
    EXPECT_EQ(1, answer.ReadKey(32, &v));  // WAT
    EXPECT_EQ(u"<none>", Path(fp, 2));
    EXPECT_EQ(u"<none>", Path(fp, 9));
    EXPECT_EQ(u"C:\\Drv\\w.dat", Path(fp, 4));
}

TEST_F(IniReaders, FileKindsMapToKeysAndFolders) {
    std::string section;
    const char* keys[] = {"CFGX", "CFGX_DC", "CFGX_DCPRE", "CFGX_GD", "CFGX_SDP", "CFGX_UPD", "CFGX_CVT",
                          "CFGX_CVTD", "UCFX", "UIResourceModule", "WAT", "UIData", "UIDepend", "TINT",
                          "DlgTmpl", "StringData", "DlgTmplZVMI", "StringDataZVMI", "HelpCabZVMI",
                          "PreviewJobEditHelp", "PreviewJobEditExe", "CfgxCab", "HelpFile", "HelpFileS",
                          "UserIFModule", "RVM7Module", "ResourceModule", "Pane5Module", "HelpCab", "QKAPIModule"};
    // Each value is its key's name plus ".v", so the file name in an answer tells which key was
    // read.
    for (const char* k : keys) section += std::string(k) + "=" + k + ".v\r\n";
    std::u16string ini = WriteIni(section);
    CFilePagePath fp;
    fp.SetIniFile(ini.c_str());
    // Given without a trailing backslash; DataFolder() returns it with one, ready for a file name.
    fp.SetDataFolder(u"C:\\Data");
    EXPECT_EQ(u"C:\\Drv\\", fp.ModuleFolder()) << "without ModuleFolder the INI's folder";
    EXPECT_EQ(u"C:\\Data\\", fp.DataFolder());

    struct Case {
        int kind;
        const char16_t* key;
        bool data;
    };
    // The last column says whether the file lies in the data folder. Kinds 107 and 108 read the
    // same CFGX key and differ just in the folder: the module folder for 107, the data folder for
    // 108.
    const Case cases[] = {
        {2, u"UCFX", false},          {3, u"UIResourceModule", false}, {4, u"WAT", false},
        {5, u"UIData", true},         {6, u"UIDepend", true},          {7, u"TINT", false},
        {8, u"DlgTmpl", true},        {9, u"StringData", true},        {10, u"DlgTmplZVMI", false},
        {11, u"StringDataZVMI", false}, {12, u"HelpCabZVMI", false},   {13, u"PreviewJobEditHelp", false},
        {14, u"PreviewJobEditExe", false}, {15, u"CfgxCab", false},    {100, u"HelpFile", false},
        {101, u"UserIFModule", false}, {102, u"RVM7Module", false},    {104, u"ResourceModule", false},
        {105, u"Pane5Module", false}, {106, u"HelpCab", false},        {107, u"CFGX", false},
        {108, u"CFGX", true},         {109, u"QKAPIModule", false},
    };
    for (const Case& c : cases) {
        std::u16string name = std::u16string(c.key) + u".v";
        // With withFolder 0 the bare file name comes back, so the key is checked apart from the
        // folder; the next check adds the folder.
        EXPECT_EQ(name, Path(fp, c.kind, 0)) << c.kind;
        EXPECT_EQ((c.data ? u"C:\\Data\\" : u"C:\\Drv\\") + name, Path(fp, c.kind)) << c.kind;
        WCHAR folder[MAX_PATH] = {};
        ASSERT_EQ(1, fp.GetFolder(c.kind, folder, MAX_PATH));
        EXPECT_EQ(c.data ? u"C:\\Data\\" : u"C:\\Drv\\", std::u16string(folder)) << c.kind;
    }
    // Kind 1 follows the configuration type.
    const std::pair<int, const char16_t*> types[] = {{20, u"CFGX_DC"},  {21, u"CFGX_DCPRE"}, {22, u"CFGX_GD"},
                                                     {23, u"CFGX_SDP"}, {24, u"CFGX_UPD"},   {25, u"CFGX_CVT"},
                                                     {26, u"CFGX_CVTD"}, {27, u"CFGX"},     {0, u"CFGX"}};
    // Type 20 gives C:\Data\CFGX_DC.v. Types 27 and 0 have no key of their own and end at plain
    // CFGX, so kind 1 still gives a path for them.
    for (auto [type, key] : types) {
        fp.SetConfigType(type);
        EXPECT_EQ(u"C:\\Data\\" + std::u16string(key) + u".v", Path(fp, 1)) << type;
    }
    // The help choice; the data-folder flags of kinds 3 and 106.
    fp.SetHelpChoice(0);
    // Until the choice was set, kind 100 read HelpFile in the table above; choice 0 moves it to
    // HelpFileS.
    EXPECT_EQ(u"HelpFileS.v", Path(fp, 100, 0));
    fp.SetDataFolderFlags(kDataFolderUIResource | kDataFolderHelpCab);
    EXPECT_EQ(u"C:\\Data\\UIResourceModule.v", Path(fp, 3));
    EXPECT_EQ(u"C:\\Data\\HelpCab.v", Path(fp, 106));
    // Kinds without a key; folders of kinds outside the table are the module folder.
    for (int kind : {-1, 16, 50, 99, 103, 110}) EXPECT_EQ(u"<none>", Path(fp, kind)) << kind;
    WCHAR folder[MAX_PATH] = {};
    // Kind 103 has no key and so no file path, yet asking for its folder still succeeds.
    ASSERT_EQ(1, fp.GetFolder(103, folder, MAX_PATH));
    EXPECT_EQ(u"C:\\Drv\\", std::u16string(folder));
    // Kind 0 is the INI itself; a null buffer fails; capacity 0 leaves the buffer; a small one cuts.
    EXPECT_EQ(ini, Path(fp, 0));
    EXPECT_EQ(0, fp.GetFilePath(2, nullptr, 10, 1, 0));
    EXPECT_EQ(0, fp.GetFolder(2, nullptr, 10));
    WCHAR keep[8] = u"keep";
    // Capacity 0 reports success without writing, not even a terminator, so a result of 1 alone
    // does not mean that the buffer holds a path.
    EXPECT_EQ(1, fp.GetFilePath(2, keep, 0, 1, 0));
    EXPECT_EQ(u"keep", std::u16string(keep));
    // The full path C:\Drv\UCFX.v has 13 characters; a capacity of 8 keeps the first 7 and the
    // terminator, which happens to be just the folder.
    EXPECT_EQ(1, fp.GetFilePath(2, keep, 8, 1, 0));
    EXPECT_EQ(u"C:\\Drv\\", std::u16string(keep));
}

TEST_F(IniReaders, ModuleFolderKeyGivesTheModuleFolder) {
    std::u16string ini = WriteIni("ModuleFolder=C:\\Modules\r\nUserIFModule=zvui.dll\r\nCFGX=c.xml\r\n");
    CFilePagePath fp;
    fp.SetIniFile(ini.c_str());
    // The key replaces the INI's own folder, C:\Drv\, and the data folder follows it because no
    // SetDataFolder call was made.
    EXPECT_EQ(u"C:\\Modules\\", fp.ModuleFolder());
    EXPECT_EQ(u"C:\\Modules\\", fp.DataFolder());
    EXPECT_EQ(u"C:\\Modules\\zvui.dll", Path(fp, 101));
    EXPECT_EQ(u"C:\\Modules\\c.xml", Path(fp, 1));
}

TEST_F(IniReaders, ExtendedFolderOfThePrinterWithFallbackToTheModuleFolder) {
    InstallSample();
    const std::u16string ext = u"C:\\ProgramData\\ZAVRO\\Ext\\P4500";
    StoreSetText(std::u16string(kModelKey) + u"\\ZV-P4500", u"CONFIG_EXTFILE_PATH", ext);
    // The configuration file alone is put in the extended folder. ZVP4500S.XML stays out of it, so
    // one bound object shows both the hit and the fallback.
    WriteText(zv::MapPath(std::u16string_view(ext + u"\\ZVP4500C.XML")), "<n/>");

    CFilePagePath fp;
    ASSERT_EQ(1, fp.BindPrinter(kPrinter, IniPath().c_str()));
    EXPECT_EQ(std::u16string(kDriver), fp.DriverName());
    EXPECT_EQ(ext + u"\\", fp.DataFolder());
    // Type 20 makes kind 1 read the CFGX_DC key.
    fp.SetConfigType(20);
    EXPECT_EQ(ext + u"\\ZVP4500C.XML", Path(fp, 1, 1, 1)) << "present in the extended folder";
    EXPECT_EQ(DriverFolderW() + u"ZVP4500S.XML", Path(fp, 9, 1, 1)) << "missing there: from the module folder";
    EXPECT_EQ(ext + u"\\ZVP4500S.XML", Path(fp, 9, 1, 0)) << "without the check";

    // Without a printer the data folder is the module folder.
    CFilePagePath plain;
    plain.SetIniFile(IniPath().c_str());
    EXPECT_EQ(DriverFolderW(), plain.DataFolder());
}

TEST_F(IniReaders, ExtendedFolderOutsideThePackageTreesIsNotTaken) {
    InstallSample();
    // One path lies elsewhere, one starts below ZAVRO but climbs out through its dot-dot parts to
    // C:\Elsewhere, and one is in ProgramData but not below ZAVRO. A plain prefix comparison would
    // let the second through.
    const char16_t* refused[] = {u"C:\\Elsewhere\\Model", u"C:\\ProgramData\\ZAVRO\\..\\..\\Elsewhere",
                                 u"C:\\ProgramData\\Other"};
    for (const char16_t* ext : refused) {
        StoreSetText(std::u16string(kModelKey) + u"\\ZV-P4500", u"CONFIG_EXTFILE_PATH", ext);
        // A new object for each path, so no folder from the round before can be carried over.
        CFilePagePath fp;
        fp.BindPrinter(kPrinter, IniPath().c_str());
        EXPECT_EQ(DriverFolderW(), fp.DataFolder()) << zv::ToUtf8(ext);
    }
    // A folder below the driver's own folder is taken.
    std::u16string inside = DriverFolderW() + u"Ext";
    StoreSetText(std::u16string(kModelKey) + u"\\ZV-P4500", u"CONFIG_EXTFILE_PATH", inside);
    CFilePagePath fp;
    fp.BindPrinter(kPrinter, IniPath().c_str());
    EXPECT_EQ(inside + u"\\", fp.DataFolder());
}

TEST_F(IniReaders, MissingIniAnswersNothing) {
    CFilePagePath fp;
    // Setting the path succeeds although the file is missing: the module folder comes from the
    // path text alone, and the absence shows first when a key is read.
    EXPECT_EQ(1, fp.SetIniFile(u"C:\\Nowhere\\none.ini"));
    EXPECT_EQ(u"C:\\Nowhere\\", fp.ModuleFolder());
    EXPECT_EQ(u"<none>", Path(fp, 101));
    CNamePageAnswer answer(&fp);
    std::u16string v;
    EXPECT_EQ(0, answer.ReadKey(0, &v));
}

}  // namespace
