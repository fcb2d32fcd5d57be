// Form files and the forms data folder, over small files written here from
// the layout of the form file (offsets written out in the test, not taken
// from the code under test).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/memory.h"
#include "platform/base/strings.h"
#include "ui/forms/formfile.h"
#include "ui/forms/formfolder.h"
#include "ui/forms/formnames.h"
#include "ui/forms/residentlist.h"

namespace {

// Writes small form files byte by byte, runs the form file and form folder functions over them and
// compares results and file contents with the same written-out offsets. A case adjusts the
// defaults of Form, Bytes() turns it into the file's bytes, and the fixture's Write() puts it into
// a folder that SetUp() has just emptied. List() and ListedFiles() then read that folder back,
// while Read() fetches the raw bytes for the tests that write fields. The last test needs no form
// file and looks at the shared data folder itself.
struct Form {
    uint32_t headerLength = 960;
    std::string name = "FORM1";
    std::string description;
    std::u16string wideName;  // empty: the name
    std::u16string wideDescription;
    uint16_t number = 1;
    uint16_t flags = 0;
    uint16_t value = 0;
    uint8_t attrFlag = 1;
    uint16_t resolution = 600;
    uint8_t colour = 2;
    uint32_t pageImage = 0;
    size_t dataBytes = 16;  // after the header
};

// Stores the low byte first, one byte at a time, because fields of this layout start at odd
// offsets such as 279 and 373.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = v & 0xFF;
    b[at + 1] = v >> 8;
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xFF;
}
uint16_t Get16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
// The top byte is widened to uint32_t before its shift by 24: for 0xA1B2C3D4 the byte 0xA1 shifted
// as an int would run into the sign bit.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t(b[at + 3]) << 24);
}

// Lengths below 959 get the short layout without the extension block, yet the length field stores
// what the case asked for. A length of 318 thus gives 319 + 16 = 335 bytes with 318 written at
// offset 0, so a refusal comes from the length and not from a file too small for its fields.
std::vector<uint8_t> Bytes(const Form& f) {
    const size_t header = f.headerLength >= 959 ? f.headerLength : 319;
    std::vector<uint8_t> b(std::max<size_t>(header, f.headerLength) + f.dataBytes, 0xEE);
    // Unset header fields read as zero, while bytes from 959 on keep 0xEE. A write that strays
    // into the data then shows up when whole files are compared.
    std::fill(b.begin(), b.begin() + std::min<size_t>(b.size(), 959), 0);
    Put32(b, 0, f.headerLength);
    std::memcpy(&b[4], f.name.data(), std::min<size_t>(f.name.size(), 25));
    std::memcpy(&b[29], f.description.data(), std::min<size_t>(f.description.size(), 250));
    Put16(b, 279, f.number);
    Put16(b, 281, f.flags);
    Put16(b, 283, f.value);
    // Distinct values reveal a block copied from a wrong offset. The flag, resolution and colour
    // are written over them afterwards, at 287, 302 and 304, so this loop has to come first.
    for (int i = 0; i < 34; ++i) b[285 + i] = 0x40 + i;  // distinct further fields
    b[285 + 2] = f.attrFlag;
    Put16(b, 285 + 17, f.resolution);
    b[285 + 19] = f.colour;
    if (f.headerLength >= 959) {
        b[319] = 1;
        b[320] = 0;
        // Without a wide name the narrow one is widened character by character, which is enough
        // for the ASCII names used here.
        const std::u16string wn = f.wideName.empty() ? std::u16string(f.name.begin(), f.name.end()) : f.wideName;
        for (size_t i = 0; i < wn.size() && i < 25; ++i) Put16(b, 321 + 2 * i, wn[i]);
        // The field has 252 units, from 373 up to the page image offset at 877. Stopping at 251
        // leaves the zero unit at 875 as terminator.
        for (size_t i = 0; i < f.wideDescription.size() && i < 251; ++i) Put16(b, 373 + 2 * i, f.wideDescription[i]);
        Put32(b, 877, f.pageImage);
    }
    return b;
}

// Entries are packed (their texts may lie at odd addresses): copied out.
std::string Text(const Forms::FormFileEntry& e, bool file) {
    WCHAR copy[260];
    const size_t n = file ? 260 : 26;
    std::memcpy(copy, reinterpret_cast<const char*>(&e) + (file ? offsetof(Forms::FormFileEntry, fileName) : 0),
                n * sizeof(WCHAR));
    // The last unit is forced to zero so that ToUtf8 stops inside the copy even if the text fills
    // its field.
    copy[n - 1] = 0;
    return zv::ToUtf8(copy);
}

// Builds a form from the defaults and lets the case change just the fields it is about, inside the
// expression that writes the file.
template <typename F>
Form Mk(F set) {
    Form f;
    set(f);
    return f;
}

const char16_t* kFolder = u"C:\\forms";

class FormFiles : public ::testing::Test {
protected:
    // Some tests call this again inside a loop so that the file of the previous case cannot add to
    // the next listing.
    void SetUp() override {
        dir_ = zv::MapPath(std::u16string_view(kFolder));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void Write(const std::string& file, const std::vector<uint8_t>& bytes) {
        std::ofstream(dir_ / file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::vector<uint8_t> Read(const std::string& file) {
        std::ifstream in(dir_ / file, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Counts with a null buffer first, then fills a vector of exactly that size; both passes must
    // report the same number, so the folder may not change in between. The one-pass vector starts
    // with three entries on purpose: if the listing appended to them instead of replacing them,
    // the size comparison would fail.
    std::vector<Forms::FormFileEntry> List(int colour = 0, int limit = 0, bool names = true) {
        const int n = Forms::EnumFormFiles(kFolder, nullptr, colour, limit, names);
        std::vector<Forms::FormFileEntry> e(n);
        EXPECT_EQ(Forms::EnumFormFiles(kFolder, e.data(), colour, limit, names), n);
        // The one-pass listing lists the same entries, byte for byte.
        std::vector<Forms::FormFileEntry> once(3);
        EXPECT_EQ(Forms::ListFormFiles(kFolder, &once, colour, limit, names), n);
        EXPECT_EQ(once.size(), e.size());
        EXPECT_TRUE(once.size() == e.size() &&
                    (e.empty() || std::memcmp(once.data(), e.data(), e.size() * sizeof e[0]) == 0));
        return e;
    }
    std::vector<std::string> ListedFiles(int colour = 0, int limit = 0, bool names = true) {
        std::vector<std::string> out;
        for (const auto& e : List(colour, limit, names)) out.push_back(Text(e, true));
        // The order in which a directory returns its files is not fixed, so the names are sorted
        // before they are compared with a literal list.
        std::sort(out.begin(), out.end());
        return out;
    }
    std::filesystem::path dir_;
};

// A header is either exactly 319 bytes, the short form, or at least 959, the one with the
// extension block. The cases sit on both sides of these bounds, and listing, reading and writing
// must agree on each.
TEST_F(FormFiles, HeaderLengthsDecideWhatIsAForm) {
    struct Case {
        uint32_t length;
        bool form;
    } cases[] = {{318, false}, {319, true}, {320, false}, {958, false}, {959, true}, {960, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        SetUp();
        Form f;
        f.headerLength = c.length;
        Write("A.zfp", Bytes(f));
        EXPECT_EQ(List().size(), c.form ? 1u : 0u);
        BYTE flag = 9;
        WORD value = 9;
        BYTE block[34];
        EXPECT_EQ(Forms::ReadFormFileHeader(kFolder, u"A.zfp", &flag, &value), c.form ? 1 : 0);
        EXPECT_EQ(Forms::ReadFormAttributeBlock(kFolder, u"A.zfp", block), c.form ? 1 : 0);
        // The contents are taken before the write attempt, so that a refused write can be shown to
        // have left the file as it was.
        const auto before = Read("A.zfp");
        EXPECT_EQ(Forms::WriteFormFileHeader(kFolder, u"A.zfp", 2, 7), c.form ? 1 : 0);
        if (!c.form) {
            EXPECT_EQ(Read("A.zfp"), before);
        }
    }
}

TEST_F(FormFiles, DataOffsetBeyondTheFileIsNoForm) {
    // The form is otherwise valid, so the patched length alone must cause the refusal, in the
    // listing as well as in the description calls.
    auto b = Bytes(Form{});
    Put32(b, 0, 5000);  // the file has 960 + 16 bytes
    Write("A.zfp", b);
    EXPECT_TRUE(List().empty());
    WCHAR text[300];
    EXPECT_EQ(Forms::ReadFormDescription(kFolder, u"A.zfp", text, 300), 0);
    EXPECT_EQ(Forms::WriteFormDescription(kFolder, u"A.zfp", u"x"), 0);
    EXPECT_EQ(Read("A.zfp"), b);
    // A file shorter than a header is skipped, the enumeration goes on.
    Write("B.zfp", std::vector<uint8_t>(100, 0));
    Write("C1.zfp", Bytes(Mk([](Form& f) { f.name = "C1"; })));
    EXPECT_EQ(ListedFiles(), std::vector<std::string>{"C1.zfp"});
}

// The resident list is the folder's listing, read once: forms and files
// that are no form (short, a "C" form in another file, a folder) alike.
TEST_F(FormFiles, TheResidentListIsTheFolderListing) {
    Write("A.zfp", Bytes(Mk([](Form& f) { f.name = "A"; })));
    Write("B.zfp", std::vector<uint8_t>(100, 0));
    Write("other.zfp", Bytes(Mk([](Form& f) { f.headerLength = 319; f.name = "C"; })));
    // Its narrow name is W and its wide name is Wide. The list below has to show Wide, so the
    // extension block's name wins when there is one.
    Write("W.zfp", Bytes(Mk([](Form& f) { f.headerLength = 959; f.name = "W"; f.wideName = u"Wide"; })));
    Write("Z.zfp", std::vector<uint8_t>(300, 0));  // a header, but no attribute block
    std::filesystem::create_directories(dir_ / "dir.zfp");
    const std::vector<Forms::FormFileEntry> listed = List();
    ASSERT_EQ(listed.size(), 2u);
    WCHAR folder[MAX_PATH] = {};
    // The builder is given a writable WCHAR buffer, not the constant; the + 1 copies the
    // terminator too.
    std::memcpy(folder, kFolder, (std::char_traits<char16_t>::length(kFolder) + 1) * sizeof(WCHAR));
    Forms::FormFileEntry* entries = nullptr;
    DWORD count = 0;
    ASSERT_EQ(Forms::BuildResidentFormList(folder, &entries, &count, nullptr, 0, true), 1);
    ASSERT_EQ(count, listed.size());
    // Both sides enumerate the same unchanged folder, so the order has to match as well and no
    // sorting is needed here.
    EXPECT_EQ(std::memcmp(entries, listed.data(), count * sizeof(Forms::FormFileEntry)), 0);
    std::vector<std::string> names;
    for (DWORD i = 0; i < count; ++i) names.push_back(Text(entries[i], false));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"A", "Wide"}));
    // The list arrives as a global memory block that belongs to the caller, so it is released
    // here, before the pointer is reused.
    GlobalFree(entries);
    // An empty folder: success and no list.
    for (const char* f : {"A.zfp", "W.zfp"}) std::filesystem::remove(dir_ / f);
    // The files that are no form are still in the folder, so success with a null list means that
    // nothing was listable. Both outputs still hold the first call's values, a released pointer
    // and 2, and must be overwritten even though there is nothing to return.
    ASSERT_EQ(Forms::BuildResidentFormList(folder, &entries, &count, nullptr, 0, true), 1);
    EXPECT_EQ(entries, nullptr);
    EXPECT_EQ(count, 0u);
}

// The file name is compared without regard to case: c.ZFP passes for the form C. The other two
// files carry the same name inside, one with the short header and one with the extension block,
// and are both left out.
TEST_F(FormFiles, FormNamedCListsOnlyFromItsOwnFile) {
    Write("c.ZFP", Bytes(Mk([](Form& f) { f.headerLength = 319; f.name = "C"; })));
    Write("other.zfp", Bytes(Mk([](Form& f) { f.headerLength = 319; f.name = "C"; })));
    Write("D.zfp", Bytes(Mk([](Form& f) { f.name = "C"; })));
    EXPECT_EQ(ListedFiles(), std::vector<std::string>{"c.ZFP"});
    EXPECT_TRUE(Forms::IsListableFormFile(kFolder, u"c.ZFP"));
    EXPECT_FALSE(Forms::IsListableFormFile(kFolder, u"other.zfp"));
    EXPECT_FALSE(Forms::IsListableFormFile(kFolder, u"missing.zfp"));
}

TEST_F(FormFiles, NameRuleWhenNamesAreRequired) {
    // The last two columns say whether the file is listed when valid names are required and when
    // they are not. The same names run through both header lengths because the name then comes
    // from a different field.
    struct Case {
        std::string name;
        uint32_t length;
        bool required, notRequired;
    } cases[] = {
        {"A B", 960, false, true},
        {"A B", 319, false, true},
        {"!%'()-_09azAZ", 960, true, true},
        {"!%'()-_09azAZ", 319, true, true},
        {std::string(24, 'x'), 960, true, true},
        {std::string(24, 'x'), 319, true, true},
        {std::string(25, 'x'), 960, false, true},  // the UTF-16 name of 25 characters
        {std::string(25, 'x'), 319, false, true},  // no terminator: 24 bytes when not required
        {"", 319, false, true},
        {"A.B", 960, false, true},
        {"A/B", 319, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.length));
        SetUp();
        Write("F.zfp", Bytes(Mk([&c](Form& f) { f.headerLength = c.length; f.name = c.name; })));
        EXPECT_EQ(List(0, 0, true).size(), c.required ? 1u : 0u);
        const auto all = List(0, 0, false);
        // An assertion rather than an expectation, since the next check reads all[0].
        ASSERT_EQ(all.size(), c.notRequired ? 1u : 0u);
        // The short header yields at most 24 characters and the wide field 25, so 25 letters x
        // come back one shorter from a file of length 319.
        const std::string expect = c.name.substr(0, c.length == 319 ? 24 : 25);
        EXPECT_EQ(Text(all[0], false), expect);
    }
    for (const char* good : {"a", "Z9", "(x)", "!%'", "-_-"}) EXPECT_TRUE(Forms::IsValidFormName(good)) << good;
    for (const char* bad : {"", "a b", "a.b", "\xE9", "a*", "a\\b", "aaaaaaaaaaaaaaaaaaaaaaaaa"})
        EXPECT_FALSE(Forms::IsValidFormName(bad)) << bad;
}

// Zero for colour or limit means no filter. With a limit of 600 the form of 1200 drops out, but
// the one of 40000 stays, as it would when taken as a signed 16-bit number: 40000 - 65536 =
// -25536.
TEST_F(FormFiles, ColourAndResolutionFiltersAndListId) {
    Write("mono600.zfp", Bytes(Mk([](Form& f) { f.name = "M6"; f.number = 1; f.attrFlag = 2; f.resolution = 600; f.colour = 2; })));
    Write("mono1200.zfp", Bytes(Mk([](Form& f) { f.name = "M12"; f.number = 2; f.resolution = 1200; f.colour = 2; })));
    Write("col600.zfp", Bytes(Mk([](Form& f) { f.name = "C6"; f.number = 65000; f.resolution = 600; f.colour = 1; })));
    Write("big.zfp", Bytes(Mk([](Form& f) { f.name = "B"; f.number = 3; f.resolution = 40000; f.colour = 1; })));
    EXPECT_EQ(ListedFiles(2), (std::vector<std::string>{"mono1200.zfp", "mono600.zfp"}));
    EXPECT_EQ(ListedFiles(0, 600), (std::vector<std::string>{"big.zfp", "col600.zfp", "mono600.zfp"}));
    EXPECT_EQ(ListedFiles(1, 600), (std::vector<std::string>{"big.zfp", "col600.zfp"}));
    for (const auto& e : List()) {
        const std::string file = Text(e, true);
        if (file == "col600.zfp") {
            // The list id is the form number plus 1000, kept in 16 bits: 65000 + 1000 = 66000, and
            // 66000 - 65536 = 464.
            EXPECT_EQ(e.listId, 464);
        }
        if (file == "mono600.zfp") {
            // Number 1 gives 1 + 1000 without wrapping.
            EXPECT_EQ(e.listId, 1001);
            EXPECT_EQ(e.attributeFlag, 2);
        }
    }
}

TEST_F(FormFiles, FolderPathLimit) {
    // 255 characters: the search pattern would not fit.
    std::u16string folder = u"C:\\";
    while (folder.size() < 255) folder += u'a';
    // The folder is never created, and a refusal is reported as a count of zero like an empty
    // folder.
    EXPECT_EQ(Forms::EnumFormFiles(folder.c_str(), nullptr, 0, 0, false), 0);
    WCHAR path[260] = u"C:\\x";
    std::u16string name(254, u'n');
    EXPECT_TRUE(Forms::AppendPathComponent(path, name.c_str()));  // 4 + 254 + 2 = 260
    EXPECT_EQ(path[4], u'\\');
    WCHAR path2[260] = u"C:\\x\\";
    name += u'n';
    // Five characters, 255 more and the terminator make 261, one over the buffer. The path must
    // then stay as it was, not be left half extended.
    EXPECT_FALSE(Forms::AppendPathComponent(path2, name.c_str()));
    EXPECT_EQ(std::u16string(path2), u"C:\\x\\");
    WCHAR empty[260] = {};
    // An empty path gets no backslash in front, so the component stands alone.
    EXPECT_TRUE(Forms::AppendPathComponent(empty, u"f"));
    EXPECT_EQ(std::u16string(empty), u"f");
}

// Keeps an expected copy of the whole file and patches it by hand after each write. Comparing all
// bytes shows both that the field changed and that its neighbours did not.
TEST_F(FormFiles, FieldWritesChangeOnlyTheirBytes) {
    Form f;
    f.flags = 0xFFF0;
    f.value = 5;
    f.pageImage = 0x12345678;
    Write("A.zfp", Bytes(f));
    auto expect = Read("A.zfp");
    // Bit 1 of the argument becomes bit 0 of the stored flags, and the upper bits survive: 0xFFF0
    // turns into 0xFFF1.
    ASSERT_EQ(Forms::WriteFormFileHeader(kFolder, u"A.zfp", 2, 0xBEEF), 1);
    Put16(expect, 281, 0xFFF1);
    Put16(expect, 283, 0xBEEF);
    EXPECT_EQ(Read("A.zfp"), expect);
    BYTE flag = 0;
    WORD value = 0;
    ASSERT_EQ(Forms::ReadFormFileHeader(kFolder, u"A.zfp", &flag, &value), 1);
    // Just bit 0 is handed back, not the stored 0xFFF1.
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(value, 0xBEEF);
    ASSERT_EQ(Forms::WriteFormFileHeader(kFolder, u"A.zfp", 1, 3), 1);  // bit 1 clear
    Put16(expect, 281, 0xFFF0);
    Put16(expect, 283, 3);
    EXPECT_EQ(Read("A.zfp"), expect);

    // Here bit 0 of the argument decides, and the file stores it as a byte of 2 for set and 1 for
    // clear. Argument 1 therefore writes 2, and argument 2 writes 1.
    ASSERT_EQ(Forms::WriteFormFileAttributes(kFolder, u"A.zfp", 1), 1);
    expect[287] = 2;
    EXPECT_EQ(Read("A.zfp"), expect);
    // The caller's other bits must be kept: 0xF0 becomes 0xF1 now and goes back to 0xF0 after the
    // second write.
    DWORD flags = 0xF0;
    ASSERT_EQ(Forms::ReadFormFileAttributes(kFolder, u"A.zfp", &flags), 1);
    EXPECT_EQ(flags, 0xF1u);
    ASSERT_EQ(Forms::WriteFormFileAttributes(kFolder, u"A.zfp", 2), 1);
    expect[287] = 1;
    EXPECT_EQ(Read("A.zfp"), expect);
    ASSERT_EQ(Forms::ReadFormFileAttributes(kFolder, u"A.zfp", &flags), 1);
    EXPECT_EQ(flags, 0xF0u);
    BYTE block[34];
    ASSERT_EQ(Forms::ReadFormAttributeBlock(kFolder, u"A.zfp", block), 1);
    EXPECT_EQ(0, std::memcmp(block, &expect[285], 34));

    // The text goes into both the narrow field at 29 and the wide one at 373. Both were zero, so
    // patching five characters in each is enough for the expected copy.
    ASSERT_EQ(Forms::WriteFormDescription(kFolder, u"A.zfp", u"Hello"), 1);
    std::memcpy(&expect[29], "Hello", 5);
    for (int i = 0; i < 5; ++i) Put16(expect, 373 + 2 * i, u"Hello"[i]);
    EXPECT_EQ(Read("A.zfp"), expect);
    WCHAR text[300];
    ASSERT_EQ(Forms::ReadFormDescription(kFolder, u"A.zfp", text, 300), 1);
    EXPECT_EQ(std::u16string(text), u"Hello");
    // A buffer of three units gets two characters and the terminator, and the call still succeeds.
    EXPECT_EQ(Forms::ReadFormDescription(kFolder, u"A.zfp", text, 3), 1);
    EXPECT_EQ(std::u16string(text), u"He");
    EXPECT_EQ(Forms::WriteFormFileHeader(kFolder, u"missing.zfp", 2, 1), 0);
}

TEST_F(FormFiles, DescriptionWithoutExtensionChangesOnlyTheAnsiField) {
    Form f;
    f.headerLength = 319;
    f.description = "old text";
    Write("A.zfp", Bytes(f));
    auto expect = Read("A.zfp");
    ASSERT_EQ(Forms::WriteFormDescription(kFolder, u"A.zfp", u"new"), 1);
    // The entire field of 250 bytes is cleared before the new text, otherwise the tail of the
    // longer old text would stay behind the terminator.
    std::fill(expect.begin() + 29, expect.begin() + 279, 0);
    std::memcpy(&expect[29], "new", 3);
    EXPECT_EQ(Read("A.zfp"), expect);
    WCHAR text[300];
    ASSERT_EQ(Forms::ReadFormDescription(kFolder, u"A.zfp", text, 300), 1);
    EXPECT_EQ(std::u16string(text), u"new");
    // An empty text is a valid write that clears the description.
    ASSERT_EQ(Forms::WriteFormDescription(kFolder, u"A.zfp", u""), 1);
    ASSERT_EQ(Forms::ReadFormDescription(kFolder, u"A.zfp", text, 300), 1);
    EXPECT_EQ(text[0], 0);
}

TEST_F(FormFiles, LongDescriptionIsCutBeforeThePageImageOffset) {
    Form f;
    f.pageImage = 0xA1B2C3D4;
    Write("A.zfp", Bytes(f));
    auto before = Read("A.zfp");
    std::u16string text;
    for (int i = 0; i < 300; ++i) text += static_cast<char16_t>(u'a' + i % 26);
    ASSERT_EQ(Forms::WriteFormDescription(kFolder, u"A.zfp", text.c_str()), 1);
    const auto after = Read("A.zfp");
    // The page image offset follows the wide description directly, so a single unit too many would
    // destroy it.
    EXPECT_EQ(Get32(after, 877), 0xA1B2C3D4u);
    EXPECT_TRUE(std::equal(after.begin() + 877, after.end(), before.begin() + 877));
    // ANSI: 249 bytes and the terminator.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&after[29])), zv::ToUtf8(text.substr(0, 249)));
    EXPECT_EQ(after[29 + 249], 0);
    // UTF-16: 251 characters and the terminator.
    for (int i = 0; i < 251; ++i) ASSERT_EQ(Get16(after, 373 + 2 * i), text[i]) << i;
    EXPECT_EQ(Get16(after, 373 + 502), 0);
    WCHAR back[400];
    // The result has 251 characters, more than the narrow field can hold, so it was read from the
    // wide one.
    ASSERT_EQ(Forms::ReadFormDescription(kFolder, u"A.zfp", back, 400), 1);
    EXPECT_EQ(std::u16string(back), text.substr(0, 251));
}

TEST(FormsFolder, DataFolderIsSharedUnderCommonDocuments) {
    WCHAR folder[260];
    ASSERT_EQ(Forms::GetFormDataFolder(folder), 1);
    WCHAR docs[260];
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, docs, CSIDL_COMMON_DOCUMENTS, FALSE));
    // The returned path ends in a backslash, so callers can append a file name directly.
    EXPECT_EQ(std::u16string(folder), std::u16string(docs) + u"\\ZAVRO\\ZAVRO Pane!5 Data\\");
    for (const auto& p : {zv::MapPath(std::u16string(docs) + u"\\ZAVRO"),
                          zv::MapPath(std::u16string(docs) + u"\\ZAVRO\\ZAVRO Pane!5 Data")}) {
        struct stat st{};
        ASSERT_EQ(::stat(p.c_str(), &st), 0) << p;
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mode is compared exactly: full access for owner and group, none for others, on the
        // parent folder as well as on the data folder.
        EXPECT_EQ(st.st_mode & 0777, 0770u) << p;
    }
    ASSERT_EQ(Forms::GetFormDataFolder(folder), 1);  // an existing folder is accepted
    // Missing parents are not created on the way; the call fails instead.
    EXPECT_EQ(Forms::CreateSharedFolder(u"C:\\no\\such\\parent"), 0);
    EXPECT_EQ(Forms::GetPlatformKind(), 4);
    int y = 0, m = 0, d = 0;
    EXPECT_EQ(Forms::GetFileDate(u"C:\\no-file", &y, &m, &d), 0);
}

}  // namespace
