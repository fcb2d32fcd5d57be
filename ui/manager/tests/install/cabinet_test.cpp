// Extraction of the configuration files from the model's cabinet.
#include <gtest/gtest.h>

#include <string>

#include "ui/core/cfgxinstall.h"
#include "ui/core/inireader.h"
#include "ui/manager/tests/install/install_fixture.h"

using namespace install_test;

namespace {

// Fixture that gives each test a freshly installed package and a path object set to that package's
// ini file. The tests change the driver folder's cabinet or XML files, run the extraction or
// verification on them, and then look at the returned folder, the last error and the files on
// disk.
class Cabinet : public InstallTest {
protected:
    void SetUp() override {
        InstallTest::SetUp();
        InstallPackage();
        paths.SetIniFile(IniPath().c_str());
        paths.SetConfigType(23);
    }
    static std::u16string Win(const fs::path& p) { return zv::ToWindowsPath(p); }
    // The extraction folders made so far below CFGXCAB.
    static std::vector<fs::path> Extractions() {
        std::vector<fs::path> out;
        // With the error code given, a cabinet folder that does not exist yet yields an empty list
        // instead of an exception, so a count taken before the first extraction is 0.
        std::error_code ec;
        for (auto& e : fs::directory_iterator(CabFolder(), ec))
            if (e.is_directory()) out.push_back(e.path());
        return out;
    }
    CFilePagePath paths;
};

}  // namespace

TEST_F(Cabinet, TheSampleCabinetPassesCabextract) {
    // The exit status is echoed into the same text as the tool's messages, so one captured string
    // serves both checks. The -t option tests the cabinet without writing its files out.
    std::string out = RunShell("cabextract -t " + Quote(DriverFile("ZVP4500.CAB")) + " 2>&1; echo rc=$?");
    EXPECT_NE(out.find("All done, no errors"), std::string::npos) << out;
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("ZVP4500S.XML"), std::string::npos) << out;
}

TEST_F(Cabinet, AllSevenVariantsGoIntoOneFreshFolder) {
    std::u16string folder;
    ASSERT_EQ(ExtractModelCabinets(kDriver, &paths, &folder), 1) << GetLastError();
    fs::path host = HostFolder(folder);
    EXPECT_EQ(host.parent_path(), CabFolder());
    for (const char* name : {"ZVP45001.XML", "ZVP45002.XML", "ZVP45003.XML", "ZVP45004.XML", "ZVP45009.XML",
                             "ZVP4500C.XML", "ZVP4500S.XML"})
        EXPECT_TRUE(fs::is_regular_file(host / name)) << name;
    // The sample cabinet's variant 1 carries the same text as the driver folder's ZVP4500C.XML, so
    // this checks the content and not just the name.
    EXPECT_EQ(settings_test::ReadText(host / "ZVP45001.XML"), settings_test::ReadText(DriverFile("ZVP4500C.XML")));
    struct stat st{};
    ASSERT_EQ(stat(host.parent_path().c_str(), &st), 0);
    ASSERT_EQ(stat(host.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: 0700 lets only the owner list,
    // enter or change the folder.
    EXPECT_EQ(st.st_mode & 0777, 0700u) << "the extraction folder is private";
    // A second extraction never reuses the first one's files.
    std::u16string again;
    ASSERT_EQ(ExtractModelCabinets(kDriver, &paths, &again), 1);
    EXPECT_NE(again, folder);
}

TEST_F(Cabinet, FilesLyingInTheSharedFolderAreNeverTaken) {
    // Files planted where a reusing extraction would look for them.
    for (const char* name : {"ZVP45001.XML", "ZVP4500C.XML", "ZVP4500S.XML", "ZVP4500.CAB"})
        settings_test::WriteText(CabFolder() / name, "<planted/>");
    std::u16string folder;
    ASSERT_EQ(ExtractModelCabinets(kDriver, &paths, &folder), 1);
    fs::path host = HostFolder(folder);
    // The text must come from the driver folder's cabinet. A planted file taken over, or a planted
    // cabinet used, would not give this result together with the return value of 1.
    EXPECT_NE(settings_test::ReadText(host / "ZVP4500C.XML"), "<planted/>");
    EXPECT_EQ(settings_test::ReadText(CabFolder() / "ZVP4500C.XML"), "<planted/>") << "left alone";
}

TEST_F(Cabinet, AnEntryIsPickedByItsWholeName) {
    // The cabinet holds only names that end like the wanted ones.
    std::vector<std::pair<std::u16string, fs::path>> files = {{u"45001.XML", DriverFile("ZVP4500S.XML")},
                                                              {u"XZVP45001.XML", DriverFile("ZVP4500S.XML")},
                                                              {u"zvp45001.xml", DriverFile("ZVP4500C.XML")}};
    std::string message;
    // Create replaces the installed cabinet. The two entries with wrong names hold the text of
    // ZVP4500S.XML and the lower-case one that of ZVP4500C.XML, so the extracted text tells which
    // entry was picked.
    ASSERT_TRUE(zv::cab::Create(DriverFile("ZVP4500.CAB"), files, zv::cab::Compression::None, &message)) << message;
    std::u16string target = MakeExtractionFolder(kDriver, kCfgxCabFolderName);
    ASSERT_FALSE(target.empty());
    UserIF::CCab cab;
    std::u16string wanted = u"ZVP4500.CAB";
    // The argument wanted goes both ways: it enters as the cabinet's name and leaves as the full
    // path of the extracted file. That is why it is set again before the next call.
    ASSERT_EQ(ExtractCfgxCabinet(&cab, DriverFolderW().c_str(), kDriver, &wanted, u"ZVP45001.XML", target.c_str(), 1),
              1);
    // The path uses the letter case of the requested name, not that of the entry. The target
    // folder already ends with its separator, since the name is appended directly.
    EXPECT_EQ(wanted, target + u"ZVP45001.XML");
    EXPECT_EQ(cab.folder, target);
    EXPECT_EQ(settings_test::ReadText(zv::MapPath(std::u16string_view(wanted))),
              settings_test::ReadText(DriverFile("ZVP4500C.XML")))
        << "the entry of the same name (letter case aside), not one that merely ends like it";
    // No entry of the whole name: a clear error, no folder.
    wanted = u"ZVP4500.CAB";
    EXPECT_EQ(ExtractCfgxCabinet(&cab, DriverFolderW().c_str(), kDriver, &wanted, u"ZVP45002.XML", target.c_str(), 1),
              0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    // The same cab object held the target folder after the successful call, so an empty folder
    // here shows that the failed call cleared it.
    EXPECT_TRUE(cab.folder.empty());
}

TEST_F(Cabinet, TaggedCabinetsAreStrippedIntoTheExtractionFolder) {
    std::string cab = settings_test::ReadText(DriverFile("ZVP4500.CAB"));
    // The tag shifts the cabinet's data by five bytes. The extraction must drop exactly those, as
    // the copy is compared whole with the original bytes below.
    settings_test::WriteText(DriverFile("ZVP4500.CAB"), "ZAVRO" + cab);
    std::u16string folder;
    ASSERT_EQ(ExtractModelCabinets(kDriver, &paths, &folder), 1) << GetLastError();
    fs::path host = HostFolder(folder);
    EXPECT_EQ(settings_test::ReadText(host / "ZVP4500.CAB"), cab) << "the stripped copy";
    EXPECT_TRUE(fs::is_regular_file(host / "ZVP4500S.XML"));
    EXPECT_EQ(settings_test::ReadText(DriverFile("ZVP4500.CAB")), "ZAVRO" + cab) << "the source stays";
}

TEST_F(Cabinet, DamagedOrIncompleteCabinetsFail) {
    struct Case {
        const char* what;
        std::string bytes;  // empty: no cabinet at all
        // A value of 0 means that the code is not fixed: any nonzero last error will do.
        DWORD error;
    };
    // Read before MakeCabinet writes to the same path, because the cut-short case is made from the
    // complete cabinet.
    std::string cab = settings_test::ReadText(DriverFile("ZVP4500.CAB"));
    // A cabinet without the strings variant.
    MakeCabinet(DriverFile("ZVP4500.CAB"), {'1', '2', '3', '4', '9', 'C'}, false);
    std::string noStrings = settings_test::ReadText(DriverFile("ZVP4500.CAB"));
    const Case cases[] = {
        {"missing cabinet", "", ERROR_FILE_NOT_FOUND},
        {"cut short", cab.substr(0, cab.size() / 2), 0},
        {"garbage", std::string(300, 'x'), 0},
        {"tag only", "ZAVRO", 0},
        {"no strings variant", noStrings, ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        // Removes the previous case's cabinet, so that the case with empty bytes really runs
        // without one.
        fs::remove(DriverFile("ZVP4500.CAB"), ec);
        if (!c.bytes.empty()) settings_test::WriteText(DriverFile("ZVP4500.CAB"), c.bytes);
        const size_t before = Extractions().size();
        // A marker value: a failed extraction must leave the caller's string as it was.
        std::u16string folder = u"untouched";
        // Cleared for each case, or the error left by an earlier one could satisfy the check
        // below.
        SetLastError(0);
        EXPECT_EQ(ExtractModelCabinets(kDriver, &paths, &folder), 0) << c.what;
        EXPECT_NE(GetLastError(), 0u) << c.what;
        if (c.error) {
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
        EXPECT_EQ(folder, u"untouched") << c.what;
        // Compares counts rather than expecting zero, so the check does not depend on folders that
        // were there before the call.
        EXPECT_EQ(Extractions().size(), before) << c.what << ": the failed extraction folder is removed";
    }
}

TEST_F(Cabinet, VerificationPointsTheDataFolderAtExtractedFiles) {
    CfgxVerifyOutcome outcome;
    const std::u16string before = paths.DataFolder();
    EXPECT_EQ(VerifyCfgxOrReinstallCabinets(kDriver, &paths, &outcome), 1);
    EXPECT_EQ(outcome, CfgxVerifyOutcome::kPassed);
    EXPECT_EQ(paths.DataFolder(), before);
    // Damage a byte past the header: the key no longer matches.
    DamageModelNumber(DriverFile("ZVP4500C.XML"));
    // The result is 0 although replacement files were extracted: 1 is returned here only when the
    // installed file passes. Callers have to read the outcome to tell kReplaced from kUnusable.
    EXPECT_EQ(VerifyCfgxOrReinstallCabinets(kDriver, &paths, &outcome), 0);
    EXPECT_EQ(outcome, CfgxVerifyOutcome::kReplaced);
    EXPECT_NE(paths.DataFolder(), before);
    WCHAR path[MAX_PATH] = {};
    ASSERT_TRUE(paths.GetFilePath(1, path, MAX_PATH, 1, 1));
    EXPECT_EQ(std::u16string(path), paths.DataFolder() + u"ZVP4500C.XML") << "kind 1 is now found there";
    // Without a usable cabinet the data folder stays.
    CFilePagePath other;
    // A new object is needed because paths now points at the extraction folder, while this one
    // starts from the ini file again.
    other.SetIniFile(IniPath().c_str());
    other.SetConfigType(23);
    // The XML file is still the damaged one, so verification fails again, this time with no
    // cabinet to extract from.
    fs::remove(DriverFile("ZVP4500.CAB"));
    const std::u16string otherBefore = other.DataFolder();
    EXPECT_EQ(VerifyCfgxOrReinstallCabinets(kDriver, &other, &outcome), 0);
    EXPECT_EQ(outcome, CfgxVerifyOutcome::kUnusable);
    EXPECT_EQ(other.DataFolder(), otherBefore);
    // A missing CFGX file.
    fs::remove(DriverFile("ZVP4500C.XML"));
    // The cabinet is gone as well by now, yet the outcome is kMissing and not kUnusable: the
    // absent XML file decides it.
    EXPECT_EQ(VerifyCfgxOrReinstallCabinets(kDriver, &other, &outcome), 0);
    EXPECT_EQ(outcome, CfgxVerifyOutcome::kMissing);
}
