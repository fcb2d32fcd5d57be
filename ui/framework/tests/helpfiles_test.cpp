// The driver's help files from a tagged help cabinet: the name by language,
// the HELP folder of the common application data, reuse of a file already
// there, and links planted on the way that are never followed.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/files.h"
#include "platform/cab/cab.h"
#include "ui/framework/helpfiles.h"

namespace {

namespace fs = std::filesystem;

std::string Slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void Put(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

class HelpFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        fs::remove_all(zv::MapPathUtf8("C:\\ProgramData\\ZAVRO"), ec);
        fs::remove_all(zv::MapPathUtf8("C:\\Cabs"), ec);
        // A cabinet with the help file of two languages, tagged as the
        // driver's cabinets are.
        const fs::path work = zv::MapPathUtf8("C:\\Cabs\\work");
        Put(work / "en.chm", "english help");
        Put(work / "de.chm", "deutsche Hilfe");
        std::string message;
        ASSERT_TRUE(zv::cab::Create(work / "plain.cab", {{u"ABCDE0409.chm", work / "en.chm"}, {u"ABCDE0407.chm", work / "de.chm"}},
                                    zv::cab::Compression::MSZIP, &message))
            << message;
        Put(zv::MapPathUtf8("C:\\Cabs\\ABCDEFGH.CAB"), "ZAVRO" + Slurp(work / "plain.cab"));
    }
    static fs::path Help() { return zv::MapPathUtf8("C:\\ProgramData\\ZAVRO\\Drv\\HELP"); }
    static int Extract(LANGID language, int reuse, std::u16string* path) {
        return UIProc::ExtractHelpFile(u"Drv", u"C:\\Cabs\\", u"ABCDEFGH.CAB", language, reuse, path);
    }
};

}  // namespace

TEST_F(HelpFiles, OneFilePerLanguageIntoTheDriversHelpFolder) {
    std::u16string path;
    ASSERT_EQ(Extract(0x409, 1, &path), 1);
    EXPECT_EQ(path, u"C:\\ProgramData\\ZAVRO\\Drv\\HELP\\ABCDE0409.chm");
    EXPECT_EQ(Slurp(Help() / "ABCDE0409.chm"), "english help");
    struct stat st {};
    ASSERT_EQ(::lstat(Help().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 022, 0u) << "no other account may write the HELP folder";
    // A file already there is reused, or extracted again when asked.
    Put(Help() / "ABCDE0409.chm", "kept");
    ASSERT_EQ(Extract(0x409, 1, &path), 1);
    EXPECT_EQ(Slurp(Help() / "ABCDE0409.chm"), "kept");
    ASSERT_EQ(Extract(0x409, 0, &path), 1);
    EXPECT_EQ(Slurp(Help() / "ABCDE0409.chm"), "english help");
    // The installation's list of languages; a language the cabinet lacks
    // extracts nothing.
    EXPECT_EQ(UIProc::ExtractHelpFiles(u"Drv", u"C:\\Cabs\\", u"ABCDEFGH.CAB", {0x409, 0x407, 0x411}), 2);
    EXPECT_EQ(Slurp(Help() / "ABCDE0407.chm"), "deutsche Hilfe");
    EXPECT_FALSE(fs::exists(Help() / "ABCDE0411.chm"));
    // Names that are not one folder level are refused.
    std::u16string untouched = u"x";
    EXPECT_EQ(UIProc::ExtractHelpFile(u"..", u"C:\\Cabs\\", u"ABCDEFGH.CAB", 0x409, 1, &untouched), 0);
    EXPECT_EQ(UIProc::ExtractHelpFile(u"Drv", u"C:\\Cabs\\", u"..\\ABCDEFGH.CAB", 0x409, 1, &untouched), 0);
    EXPECT_EQ(untouched, u"x");
}

TEST_F(HelpFiles, PlantedLinksAreNotFollowed) {
    std::u16string path;
    ASSERT_EQ(Extract(0x409, 1, &path), 1);
    // A link in place of the help file, to a file of another owner's.
    const fs::path outside = zv::MapPathUtf8("C:\\Outside\\victim.txt");
    Put(outside, "not to be touched");
    fs::remove(Help() / "ABCDE0409.chm");
    fs::create_symlink(outside, Help() / "ABCDE0409.chm");
    ASSERT_EQ(Extract(0x409, 1, &path), 1) << "a link is no file to reuse";
    EXPECT_EQ(Slurp(outside), "not to be touched");
    EXPECT_FALSE(fs::is_symlink(Help() / "ABCDE0409.chm")) << "the link was replaced, not written through";
    EXPECT_EQ(Slurp(Help() / "ABCDE0409.chm"), "english help");
    // The HELP folder itself a link: not used at all.
    fs::remove_all(Help());
    fs::create_directories(zv::MapPathUtf8("C:\\Outside\\help"));
    fs::create_directory_symlink(zv::MapPathUtf8("C:\\Outside\\help"), Help());
    std::u16string untouched = u"x";
    EXPECT_EQ(Extract(0x409, 0, &untouched), 0);
    EXPECT_EQ(untouched, u"x");
    EXPECT_TRUE(fs::is_empty(zv::MapPathUtf8("C:\\Outside\\help")));
}
