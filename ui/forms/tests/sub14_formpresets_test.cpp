// Preset files over small files, checked against the record layout written
// out here.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "ui/forms/formfolder.h"
#include "ui/forms/formpresets.h"

namespace {

// Adds, updates, deletes and reads form presets and compares the resulting files with bytes put
// together here. Preset() supplies the input, Header() and U16() build the expected bytes, and the
// fixture gives each test an empty folder. A file is a header of 20 bytes whose count says how
// many records of 400 bytes follow. Presets for files live in the given folder, those of the
// printer kind in the shared data folder, which SetUp() does not empty. The last test forks a
// child to make a write fail halfway.
const char16_t kPresetFolder[] = u"C:\\presets";

// Fills the field without a terminator if the text is as long as the field or longer. Tests rely
// on this to pass unterminated names on.
template <size_t N>
void Set(WCHAR (&field)[N], std::u16string_view text) {
    std::memset(field, 0, sizeof field);
    for (size_t i = 0; i < text.size() && i < N; ++i) field[i] = text[i];
}

// The names and files are the same in each preset, so tests tell records apart by name and by
// v827.
Forms::FormPreset Preset(std::u16string_view name, int kind = Forms::kPresetFiles, WORD v827 = 7) {
    Forms::FormPreset p;
    p.kind = kind;
    Set(p.presetName, name);
    Set(p.firstName, u"FIRST");
    Set(p.firstFile, u"first.zfp");
    Set(p.secondName, u"SECOND");
    Set(p.secondFile, u"second.zfp");
    p.value827 = v827;
    p.value828 = 3;
    p.value829 = 4;
    return p;
}

// Writes each unit low byte first, as the records store their texts, independent of the host's own
// byte order.
std::string U16(std::u16string_view s) {
    std::string out;
    for (char16_t c : s) out += static_cast<char>(c & 0xFF), out += static_cast<char>(c >> 8);
    return out;
}

class Presets : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = zv::MapPath(std::u16string_view(kPresetFolder));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        file_ = dir_ / "ZVFPRE01.DAT";
    }
    std::string Bytes() {
        std::ifstream in(file_, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    void Put(const std::filesystem::path& p, const std::string& b) {
        std::ofstream(p, std::ios::binary | std::ios::trunc) << b;
    }
    // Sixteen bytes of magic, then version and count with the low byte first: 16 + 2 + 2 = 20.
    static std::string Header(uint16_t count, uint16_t version = 256) {
        std::string h = "ZAVROFORM PRESET";
        h += static_cast<char>(version & 0xFF), h += static_cast<char>(version >> 8);
        h += static_cast<char>(count & 0xFF), h += static_cast<char>(count >> 8);
        return h;
    }
    // Name and value827 together identify a record even where two presets share a name.
    static std::string Names(const Forms::FormPresetRecord& r) {
        return zv::ToUtf8(r.presetName) + "/" + std::to_string(r.value827);
    }
    std::filesystem::path dir_, file_;
};

TEST_F(Presets, FirstAddCreatesTheFileWithOneRecord) {
    ASSERT_EQ(Forms::AddFormPreset(kPresetFolder, Preset(u"Office")), 1);
    const std::string b = Bytes();
    ASSERT_EQ(b.size(), 420u);
    EXPECT_EQ(b.substr(0, 20), Header(1));
    const std::string r = b.substr(20);
    // Starts from zeros, so unused text units and gaps must be zero in the file too. The texts
    // begin at 2, 88, 140, 200 and 252, two bytes per character: Office takes 12 bytes.
    std::string expect(400, '\0');
    expect[0] = 1;
    expect.replace(2, 12, U16(u"Office"));
    expect[86] = 1;
    expect.replace(88, 10, U16(u"FIRST"));
    expect.replace(140, 18, U16(u"first.zfp"));
    expect.replace(200, 12, U16(u"SECOND"));
    expect.replace(252, 20, U16(u"second.zfp"));
    expect[312] = 7;
    expect[318] = 1;
    expect[320] = 3;
    expect[321] = 4;
    EXPECT_EQ(r, expect);
    struct stat st{};
    ASSERT_EQ(::stat(file_.c_str(), &st), 0);
    // Owner and group may read and write, others get nothing, as the file is shared.
    EXPECT_EQ(st.st_mode & 0777, 0660u);

    const auto read = Forms::ReadFormPresets(kPresetFolder, Forms::kPresetFiles);
    ASSERT_EQ(read.size(), 1u);
    // The reader hands the record back exactly as it lies in the file.
    EXPECT_EQ(std::memcmp(&read[0], r.data(), 400), 0);
}

TEST_F(Presets, LongTextsAreCutToTheirFields) {
    auto p = Preset(std::u16string(60, u'n'));
    Set(p.firstName, std::u16string(26, u'f'));  // no terminator in the preset
    ASSERT_EQ(Forms::AddFormPreset(kPresetFolder, p), 1);
    const auto read = Forms::ReadFormPresets(kPresetFolder, Forms::kPresetFiles);
    ASSERT_EQ(read.size(), 1u);
    // The record keeps 41 characters and a terminator, 84 bytes from offset 2 to 86. The first
    // name likewise keeps 25 of its 26.
    EXPECT_EQ(std::u16string(read[0].presetName), std::u16string(41, u'n'));
    EXPECT_EQ(std::u16string(read[0].firstName), std::u16string(25, u'f'));
    // The preset is found again by its long name.
    p.value827 = 99;
    // The search has to cut the given name the same way as the add did. Otherwise 60 letters n
    // would never equal the stored 41; the delete below does the same with 50.
    ASSERT_EQ(Forms::UpdateFormPreset(kPresetFolder, p), 1);
    EXPECT_EQ(Forms::ReadFormPresets(kPresetFolder, 1)[0].value827, 99);
    ASSERT_EQ(Forms::DeleteFormPreset(kPresetFolder, 1, std::u16string(50, u'n').c_str()), 1);
    EXPECT_EQ(Bytes().size(), 20u);
}

TEST_F(Presets, KindsAreKeptApart) {
    // A printer preset file in the forms data folder holding only records of
    // kind 1: none of kind 5.
    WCHAR data[260];
    ASSERT_EQ(Forms::GetFormDataFolder(data), 1);
    // The data folder path ends in a backslash, so the file name is appended directly.
    const auto printerFile = zv::MapPath(std::u16string(data) + u"ZVFPRE02.DAT");
    auto r = Forms::MakeFormPresetRecord(Preset(u"A"));
    // Overwrites whatever an earlier run left there, which the fixture does not remove, so the
    // counts and sizes below start from a known file.
    Put(printerFile, Header(1) + std::string(reinterpret_cast<const char*>(&r), 400));
    EXPECT_TRUE(Forms::ReadFormPresets(nullptr, Forms::kPresetPrinter).empty());
    // The printer kind finds its own folder, hence the null. The foreign record stays in the file
    // and the new one goes behind it: 20 + 2 * 400 = 820 bytes.
    ASSERT_EQ(Forms::AddFormPreset(nullptr, Preset(u"P", Forms::kPresetPrinter)), 1);
    const auto printer = Forms::ReadFormPresets(nullptr, Forms::kPresetPrinter);
    ASSERT_EQ(printer.size(), 1u);
    EXPECT_EQ(Names(printer[0]), "P/7");
    EXPECT_EQ(std::filesystem::file_size(printerFile), 820u);
    // Deleting a name of the other kind changes nothing.
    ASSERT_EQ(Forms::DeleteFormPreset(nullptr, Forms::kPresetPrinter, u"A"), 1);
    EXPECT_EQ(std::filesystem::file_size(printerFile), 820u);
    EXPECT_FALSE(std::filesystem::exists(file_));
    EXPECT_EQ(Forms::AddFormPreset(u"", Preset(u"X")), 0);  // kind 1 needs its folder
}

TEST_F(Presets, EqualNamesUpdateAndDeleteTheFirst) {
    ASSERT_EQ(Forms::AddFormPreset(kPresetFolder, Preset(u"Same", 1, 1)), 1);
    ASSERT_EQ(Forms::AddFormPreset(kPresetFolder, Preset(u"Other", 1, 2)), 1);
    ASSERT_EQ(Forms::AddFormPreset(kPresetFolder, Preset(u"Same", 1, 3)), 1);
    // Just the first match changes, so the values go from 1, 2, 3 to 9, 2, 3.
    ASSERT_EQ(Forms::UpdateFormPreset(kPresetFolder, Preset(u"Same", 1, 9)), 1);
    auto read = Forms::ReadFormPresets(kPresetFolder, 1);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(Names(read[0]) + " " + Names(read[1]) + " " + Names(read[2]), "Same/9 Other/2 Same/3");
    // An exact comparison: another case is another name.
    const std::string before = Bytes();
    // An update that finds no such name still reports success, so the return value does not tell
    // whether a record was changed.
    ASSERT_EQ(Forms::UpdateFormPreset(kPresetFolder, Preset(u"same", 1, 5)), 1);
    EXPECT_EQ(Bytes(), before);
    ASSERT_EQ(Forms::DeleteFormPreset(kPresetFolder, 1, u"Same"), 1);
    read = Forms::ReadFormPresets(kPresetFolder, 1);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(Names(read[0]) + " " + Names(read[1]), "Other/2 Same/3");
    // The count in the header must go down together with the removed record, or the file would
    // announce more records than it holds.
    EXPECT_EQ(Bytes().substr(0, 20), Header(2));
    EXPECT_EQ(Bytes().size(), 820u);
}

TEST_F(Presets, DeletingTheOnlyRecordLeavesTheHeader) {
    ASSERT_EQ(Forms::AddFormPreset(kPresetFolder, Preset(u"Only")), 1);
    ASSERT_EQ(Forms::DeleteFormPreset(kPresetFolder, 1, u"Only"), 1);
    EXPECT_EQ(Bytes(), Header(0));
    EXPECT_TRUE(Forms::ReadFormPresets(kPresetFolder, 1).empty());
    // Deleting a name that is not there is a success, as with the update.
    EXPECT_EQ(Forms::DeleteFormPreset(kPresetFolder, 1, u"Only"), 1);  // none: nothing to do
}

TEST_F(Presets, DamagedFilesAreNeitherReadNorChanged) {
    auto r = Forms::MakeFormPresetRecord(Preset(u"A"));
    const std::string record(reinterpret_cast<const char*>(&r), 400);
    // The columns read and change are independent: a file of another version yields no records but
    // can still be changed, and bytes behind the counted records hinder neither.
    struct Case {
        const char* what;
        std::string bytes;
        bool read, change;
    } cases[] = {
        {"count above records", Header(2) + record, false, false},
        {"other magic", "ZAVROFORM PRESEX" + Header(1).substr(16) + record, false, false},
        {"short header", Header(1).substr(0, 19), false, false},
        {"other version", Header(1, 255) + record, false, true},
        {"bytes after the records", Header(1) + record + "tail", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(file_, c.bytes);
        EXPECT_EQ(Forms::ReadFormPresets(kPresetFolder, 1).size(), c.read ? 1u : 0u);
        // The update runs before the add, so a changeable file ends with A at 42 in front and B
        // behind it.
        EXPECT_EQ(Forms::UpdateFormPreset(kPresetFolder, Preset(u"A", 1, 42)), c.change ? 1 : 0);
        EXPECT_EQ(Forms::AddFormPreset(kPresetFolder, Preset(u"B")), c.change ? 1 : 0);
        if (!c.change) {
            EXPECT_EQ(Forms::DeleteFormPreset(kPresetFolder, 1, u"A"), 0);
            EXPECT_EQ(Bytes(), c.bytes);
        } else {
            const std::string b = Bytes();
            // The update replaces a record in place and the add brings 400 bytes more.
            ASSERT_EQ(b.size(), c.bytes.size() + 400);
            EXPECT_EQ(b[18], 2);
            EXPECT_EQ(static_cast<uint8_t>(b[20 + 312]), 42);
            // Record two starts at 420 and ends at 820, so the old bytes from 420 on must have
            // moved there. For the case without a tail both sides are empty.
            EXPECT_EQ(b.substr(820), c.bytes.substr(420));  // what followed the records stays after them
        }
    }
}

TEST_F(Presets, InterruptedChangeLeavesTheOldFileWhole) {
    ASSERT_EQ(Forms::AddFormPreset(kPresetFolder, Preset(u"Keep")), 1);
    const std::string before = Bytes();
    // The new file cannot be written past 500 bytes: the change stops before
    // its rename.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // Lies between the old size of 420 bytes and the new one of 820, so the write starts and
        // then fails. With the signal ignored it fails with an error instead of ending the child.
        struct rlimit lim{500, 500};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        // The child leaves through _exit, so it does not run the test program's exit handlers a
        // second time. Status 0 means that the add reported its failure.
        _exit(Forms::AddFormPreset(kPresetFolder, Preset(u"New")) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to judge, so this is checked first.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the add reported success";
    // The old bytes must still be there in full, which holds if the existing file is not written
    // to directly.
    EXPECT_EQ(Bytes(), before);
    int files = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) files += e.is_regular_file();
    EXPECT_EQ(files, 1) << "a temporary file was left";
}

}  // namespace
