// The UI resources: strings from the module or from the string data, the
// display language, dynamic data, the string buffer, the control-table
// registry and the UI core's string source.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "ui/core/tests/testsupport.h"
#include "ui/core/uicore.h"
#include "ui/ddi/uipageresource.h"

using UIProc::CUIPageResource;

namespace {

std::u16string ResModulePath() { return zv::ToU16(ZV_UI_TEST_RESOURCES); }

std::u16string WriteStrings(const std::string& name, const std::string& body) {
    auto dir = uicore_test::ScratchDir("uires_" + name);
    uicore_test::WriteFile(dir / "strings.xml", "<y xmlns='urn:x'>" + body + "</y>");
    return zv::ToU16((dir / "strings.xml").string());
}

// Loads the module at path as a data file, its strings read from the
// module (no string data, no id offset).
int LoadModuleStrings(CUIPageResource& res, const std::u16string& path) {
    res.SetIdOffsetFlag(0);
    return res.Load(path.c_str(), 1);
}

// String 1200 (the test module's "Paper Size"), or "(none)".
std::u16string PaperSizeString(CUIPageResource& res) {
    std::u16string s;
    return res.GetString(1200, &s) ? s : u"(none)";
}

const std::string kLongText(600, 'W');

// English (the default), German and two languages the lookup cannot find.
std::string StringsBody() {
    return "<F a='0x409' A='l'>"
           "<E a='5' w='XML five'/>"
           "<E a='20' w='Line one\\r\\nLine two\\n'/>"
           "<E a='21' w='first'/><E a='21' w='second'/>"
           "<E a='30' w='" + kLongText + "'/>"
           "<E a='0x1F' w='hex id'/>"
           "<E w='no id'/><E a='40'/>"
           "<h a='20' w='Dyn\\r\\nkept'/><h a='21' w='dyn first'/><h a='21' w='dyn second'/>"
           "</F>"
           "<F a='0x407'><E a='5' w='XML f\u00fcnf'/></F>"
           "<F a='0x0411'><E a='5' w='zero-padded'/></F>"
           "<F a='0x41a'><E a='5' w='lower-case'/></F>";
}

}  // namespace

TEST(UIPageResource, StringsFromTheModule) {
    for (int dataFile : {1, 0}) {
        SCOPED_TRACE(dataFile);
        CUIPageResource res;
        res.SetIdOffsetFlag(0);
        std::u16string s = u"untouched";
        EXPECT_EQ(res.GetString(1200, &s), 0) << "nothing loaded";
        ASSERT_EQ(res.Load(ResModulePath().c_str(), dataFile), 1);
        EXPECT_EQ(zv::IsDataModule(res.Module()), dataFile != 0);
        ASSERT_NE(res.GetString(1200, &s), 0);
        EXPECT_EQ(s, u"Paper Size");
        ASSERT_NE(res.GetString(7002, &s), 0);
        EXPECT_EQ(s, u"Gr\u00fc\u00dfe");
        ASSERT_NE(res.GetString(9999, &s), 0);
        EXPECT_EQ(s, std::u16string(519, u'L')) << "the module's 519 characters fit the buffer";
        s = u"untouched";
        EXPECT_EQ(res.GetString(4242, &s), 0);
        EXPECT_EQ(s, u"untouched");
        EXPECT_EQ(res.GetString(1200, nullptr), 0);
        EXPECT_EQ(res.MapStringId(5), 5u);
    }
}

TEST(UIPageResource, MissingModuleAndReload) {
    CUIPageResource res;
    EXPECT_EQ(res.Load(u"C:\\nowhere\\NOSUCH.DLL", 1), 0);
    EXPECT_EQ(res.Load(nullptr, 1), 0);
    EXPECT_EQ(res.Module(), nullptr);
    ASSERT_EQ(res.Load(ResModulePath().c_str(), 1), 1);
    ASSERT_EQ(res.Load(ResModulePath().c_str(), 1), 1);
    EXPECT_EQ(res.Load(u"C:\\nowhere\\NOSUCH.DLL", 1), 0);
    std::u16string s;
    EXPECT_EQ(res.GetString(5, &s), 0);
    EXPECT_EQ(res.LoadBitmap(1), nullptr);
}

// A module loaded as a data file is shared while its file stays as it was,
// and read again once the file changes in place (another size; the same size
// with another time), is replaced by a rename, or is removed; a binding that
// holds the earlier handle keeps reading it.
TEST(UIPageResource, DataFileSharedUntilItsFileChanges) {
    namespace fs = std::filesystem;
    const fs::path dir = uicore_test::ScratchDir("shared_module");
    const fs::path file = dir / "UIRES.DLL";
    const std::string resources = uicore_test::ReadFile(ZV_UI_TEST_RESOURCES);
    const std::string noResources = uicore_test::ReadFile(ZV_QK_TEST);
    ASSERT_FALSE(resources.empty());
    ASSERT_FALSE(noResources.empty());
    uicore_test::WriteFile(file, resources);
    const std::u16string path = zv::ToU16(file.string());
    auto load = [&](CUIPageResource& res) { return LoadModuleStrings(res, path); };
    auto text = PaperSizeString;

    CUIPageResource first, second;
    ASSERT_EQ(load(first), 1);
    ASSERT_EQ(load(second), 1);
    EXPECT_EQ(second.Module(), first.Module()) << "the unchanged file is not read again";
    EXPECT_EQ(text(second), u"Paper Size");

    // Rewritten in place with other bytes of another size.
    uicore_test::WriteFile(file, noResources);
    CUIPageResource third;
    ASSERT_EQ(load(third), 1);
    EXPECT_NE(third.Module(), first.Module());
    EXPECT_EQ(text(third), u"(none)");
    EXPECT_EQ(text(first), u"Paper Size") << "a handle held before the change stays valid";

    // Replaced by a rename.
    uicore_test::WriteFile(dir / "new.tmp", resources);
    fs::rename(dir / "new.tmp", file);
    CUIPageResource fourth;
    ASSERT_EQ(load(fourth), 1);
    EXPECT_EQ(text(fourth), u"Paper Size");

    // The same size, one string changed in place, with a later time.
    std::string patched = resources;
    const std::u16string from = u"Paper Size", to = u"Paper Sixe";
    const std::string fromBytes(reinterpret_cast<const char*>(from.data()), from.size() * 2);
    const size_t at = patched.find(fromBytes);
    ASSERT_NE(at, std::string::npos);
    patched.replace(at, fromBytes.size(), reinterpret_cast<const char*>(to.data()), to.size() * 2);
    const auto time = fs::last_write_time(file);
    {
        std::fstream f(file, std::ios::binary | std::ios::in | std::ios::out);
        f.write(patched.data(), static_cast<std::streamsize>(patched.size()));
    }
    fs::last_write_time(file, time + std::chrono::seconds(1));
    CUIPageResource fifth;
    ASSERT_EQ(load(fifth), 1);
    EXPECT_EQ(text(fifth), u"Paper Sixe");
    EXPECT_EQ(text(fourth), u"Paper Size");

    // Removed: the load fails as it did before anything was kept.
    fs::remove(file);
    CUIPageResource sixth;
    EXPECT_EQ(load(sixth), 0);
    EXPECT_EQ(sixth.Module(), nullptr);
    EXPECT_EQ(text(fifth), u"Paper Sixe");
}

// A path is resolved to the same file while the folder it names is
// unchanged; another process making a file of the name as given in that
// folder (found before any other name the module may have) is seen at the
// next load, as is its removal.
TEST(UIPageResource, DataFilePathResolvedAgainWhenItsFolderChanges) {
    namespace fs = std::filesystem;
    const fs::path dir = uicore_test::ScratchDir("resolved_module");
    // Asked for as "uires.dll", found as the library name the loader also
    // takes.
    fs::copy_file(ZV_UI_TEST_RESOURCES, dir / "libuires.so");
    const std::u16string path = zv::ToU16((dir / "uires.dll").string());
    auto load = [&](CUIPageResource& res) { return LoadModuleStrings(res, path); };
    auto text = PaperSizeString;
    CUIPageResource first, second;
    ASSERT_EQ(load(first), 1);
    ASSERT_EQ(load(second), 1);
    EXPECT_EQ(second.Module(), first.Module());
    EXPECT_EQ(text(second), u"Paper Size");

    // Another process writes the name as given: it comes first.
    const std::string made = "cp '" + std::string(ZV_QK_TEST) + "' '" + (dir / "uires.dll").string() + "'";
    ASSERT_EQ(std::system(made.c_str()), 0);
    CUIPageResource third;
    ASSERT_EQ(load(third), 1);
    EXPECT_NE(third.Module(), first.Module());
    EXPECT_EQ(text(third), u"(none)") << "the module without resources is read";

    // And removes it again: the library name is found again.
    ASSERT_EQ(std::system(("rm '" + (dir / "uires.dll").string() + "'").c_str()), 0);
    CUIPageResource fourth;
    ASSERT_EQ(load(fourth), 1);
    EXPECT_EQ(text(fourth), u"Paper Size");
    EXPECT_EQ(text(third), u"(none)") << "a handle held before the change stays valid";
}

// The languages read from string data are shared by the objects reading the
// same unchanged file; a changed file (another size; the same size with a
// later time) is read again, and an object keeps what it read before.
TEST(UIPageResource, StringDataSharedUntilItsFileChanges) {
    namespace fs = std::filesystem;
    const std::u16string path = WriteStrings("shared_strings", "<F a='0x409' A='l'><E a='5' w='first text'/></F>");
    const fs::path file = zv::ToUtf8(path);
    auto read = [&](CUIPageResource& res) {
        res.SetStringData(path, 0x409);
        std::u16string s;
        return res.GetString(5, &s) ? s : u"(none)";
    };
    CUIPageResource first, second;
    EXPECT_EQ(read(first), u"first text");
    EXPECT_EQ(read(second), u"first text");

    uicore_test::WriteFile(file, "<y xmlns='urn:x'><F a='0x409' A='l'><E a='5' w='second, longer text'/></F></y>");
    CUIPageResource third;
    EXPECT_EQ(read(third), u"second, longer text");
    std::u16string s;
    ASSERT_EQ(first.GetString(5, &s), 1);
    EXPECT_EQ(s, u"first text") << "what an object read stays with it";

    const auto time = fs::last_write_time(file);
    uicore_test::WriteFile(file, "<y xmlns='urn:x'><F a='0x409' A='l'><E a='5' w='second, larger text'/></F></y>");
    fs::last_write_time(file, time + std::chrono::seconds(1));
    CUIPageResource fourth;
    EXPECT_EQ(read(fourth), u"second, larger text");

    fs::remove(file);
    CUIPageResource fifth;
    EXPECT_EQ(read(fifth), u"(none)") << "a file gone answers nothing";
}

// The file's list of languages is shared the same way: a new object on the
// unchanged file resolves the same language and default; after a change
// (another size; the same size with a later time) the new list and default
// stand, and an object whose document is open keeps the list of what it read.
TEST(UIPageResource, LanguageListSharedUntilItsFileChanges) {
    namespace fs = std::filesystem;
    const std::u16string path = WriteStrings("shared_languages", "<F a='0x409'/><F a='0x407' A='l'/>");
    const fs::path file = zv::ToUtf8(path);
    struct Seen {
        int found;
        std::vector<DWORD> list;
        LANGID fallback;
        LANGID resolved;
    };
    auto look = [&](CUIPageResource& res) {
        res.SetStringData(path, 0x40C);
        Seen seen{0, {}, 0, res.GetLangID()};
        seen.found = res.GetLanguages(path.c_str(), seen.list, 0);
        seen.fallback = res.FallbackLanguage();
        return seen;
    };
    auto expect = [](const Seen& seen, std::vector<DWORD> list, LANGID fallback, LANGID resolved) {
        EXPECT_EQ(seen.found, list.empty() ? 0 : 1);
        EXPECT_EQ(seen.list, list);
        EXPECT_EQ(seen.fallback, fallback);
        EXPECT_EQ(seen.resolved, resolved);
    };
    CUIPageResource first, second;
    expect(look(first), {0x409, 0x407}, 0x407, 0x407);
    expect(look(second), {0x409, 0x407}, 0x407, 0x407);
    std::u16string s;
    EXPECT_EQ(second.GetString(5, &s), 0) << "an object that took the kept list still reads its strings";

    // Its document open, an object answers from what it read.
    CUIPageResource open;
    open.SetStringData(path, 0x409);
    EXPECT_EQ(open.GetString(5, &s, 0x409), 0);

    uicore_test::WriteFile(file, "<y xmlns='urn:x'><F a='0x40C'><E a='5' w='cinq'/></F><F a='0x411' A='l'/></y>");
    CUIPageResource third;
    expect(look(third), {0x40C, 0x411}, 0x411, 0x40C);
    ASSERT_EQ(third.GetString(5, &s), 1);
    EXPECT_EQ(s, u"cinq");
    std::vector<DWORD> list;
    EXPECT_EQ(open.GetLanguages(path.c_str(), list, 0), 1);
    EXPECT_EQ(list, (std::vector<DWORD>{0x409, 0x407})) << "the open document's list, not the kept one";

    const auto time = fs::last_write_time(file);
    uicore_test::WriteFile(file, "<y xmlns='urn:x'><F a='0x40C'><E a='5' w='cinq'/></F><F a='0x412' A='l'/></y>");
    fs::last_write_time(file, time + std::chrono::seconds(1));
    CUIPageResource fourth;
    expect(look(fourth), {0x40C, 0x412}, 0x412, 0x40C);

    uicore_test::WriteFile(file, "<y xmlns='urn:x'><F a='0x411'/></y>");
    CUIPageResource fifth;
    expect(look(fifth), {0x411}, 1033, 0);

    fs::remove(file);
    CUIPageResource sixth;
    expect(look(sixth), {}, 1033, 0);
}

// String 5: module string 10005 without string data (the id-offset flag set),
// XML string 5 with it; the module is then not asked.
TEST(UIPageResource, ModuleOrStringData) {
    CUIPageResource res;
    ASSERT_EQ(res.Load(ResModulePath().c_str(), 1), 1);
    EXPECT_EQ(res.MapStringId(5), 10005u);
    std::u16string s;
    ASSERT_EQ(res.GetString(5, &s), 1);
    EXPECT_EQ(s, u"Module string five");
    EXPECT_EQ(res.GetString(1200, &s), 0) << "1200 reads module string 11200";

    res.SetStringData(WriteStrings("modeordata", StringsBody()), 0x409);
    EXPECT_EQ(res.MapStringId(5), 5u);
    ASSERT_EQ(res.GetString(5, &s), 1);
    EXPECT_EQ(s, u"XML five");
    EXPECT_EQ(res.GetString(7001, &s), 0) << "with string data the module's table is not read";
}

// The string table of one language: line ends, the first text of an id, ids
// in any base, entries without id or text skipped, the whole text of a long
// string and the 520-character buffer.
TEST(UIPageResource, StringDataLookups) {
    CUIPageResource res;
    res.SetStringData(WriteStrings("lookups", StringsBody()), 0x409);
    struct Case {
        DWORD id;
        const char16_t* text;  // null: not found
    };
    const Case cases[] = {
        {5, u"XML five"},
        {20, u"Line one\r\nLine two\n"},
        {21, u"first"},
        {31, u"hex id"},
        {40, nullptr},
        {0, nullptr},
        {6, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::u16string s = u"untouched";
        EXPECT_EQ(res.GetString(c.id, &s), c.text ? 1 : 0);
        EXPECT_EQ(s, c.text ? c.text : u"untouched");
    }
    std::u16string s;
    ASSERT_EQ(res.GetString(30, &s), 1);
    EXPECT_EQ(s, zv::ToU16(kLongText)) << "GetString returns the whole text";
    WCHAR buffer[CUIPageResource::kStringBufferChars];
    EXPECT_EQ(res.LoadStringToBuffer(30, buffer), 0) << "600 characters do not fit 520";
    ASSERT_EQ(res.LoadStringToBuffer(20, buffer), 1);
    EXPECT_EQ(std::u16string(buffer), u"Line one\r\nLine two\n");

    // Dynamic data: the backslash sequences stay, the first entry of an id wins.
    ASSERT_EQ(res.GetDynamicData(20, &s, 0x409), 1);
    EXPECT_EQ(s, u"Dyn\\r\\nkept");
    ASSERT_EQ(res.GetDynamicData(21, &s, 0x409), 1);
    EXPECT_EQ(s, u"dyn first");
    EXPECT_EQ(res.GetDynamicData(5, &s, 0x409), 0) << "strings are not dynamic data";
    EXPECT_EQ(res.GetDynamicData(20, &s, 0x407), 0);

    // Languages written 0x0411 or 0x41a are never found by the lookup.
    EXPECT_EQ(res.GetString(5, &s, 0x411), 0);
    EXPECT_EQ(res.GetString(5, &s, 0x41A), 0);
    ASSERT_EQ(res.GetString(5, &s, 0x407), 1);
    EXPECT_EQ(s, u"XML f\u00fcnf");
}

// A language is read once: after the file is gone, the language read before
// still answers, from its kept table (also a table without the id).
TEST(UIPageResource, LanguageReadOnce) {
    const std::u16string path = WriteStrings("readonce", StringsBody());
    CUIPageResource res;
    res.SetStringData(path, 0x409);
    std::u16string s;
    ASSERT_EQ(res.GetString(5, &s), 1);
    std::filesystem::remove(zv::MapPath(path));
    ASSERT_EQ(res.GetString(21, &s), 1);
    EXPECT_EQ(s, u"first");
    EXPECT_EQ(res.GetString(77, &s), 0);

    // A missing file answers nothing, each time.
    CUIPageResource missing;
    missing.SetStringData(path, 0x409);
    EXPECT_EQ(missing.GetLangID(), 0);
    EXPECT_EQ(missing.GetString(5, &s), 0);
    EXPECT_EQ(missing.GetString(5, &s, 0x409), 0);
}

// The display language in its three passes: exact, the same primary
// language (the first such entry), then the same for the default language.
TEST(UIPageResource, LanguageResolution) {
    struct Case {
        const char* name;
        std::string languages;
        LANGID requested;
        LANGID resolved;
    };
    const Case cases[] = {
        {"primary", "<F a='0x40A'/><F a='0x80A'/>", 0xC0A, 0x40A},
        {"exactlast", "<F a='0x40A'/><F a='0x80A'/><F a='0xC0A'/>", 0xC0A, 0xC0A},
        {"exactfirst", "<F a='0xC0A'/><F a='0x40A'/>", 0xC0A, 0xC0A},
        {"marked", "<F a='0x411' A='l'/><F a='0x409'/>", 0x407, 0x411},
        {"unmarked", "<F a='0x409'/><F a='0x40C'/>", 0x407, 0x409},
        {"nomatch", "<F a='0x407'/>", 0x411, 0},
        {"padded", "<F a='0x0411'/>", 0x411, 0x411},
        {"empty", "", 0x409, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUIPageResource res;
        res.SetStringData(WriteStrings(c.name, c.languages), c.requested);
        EXPECT_EQ(res.GetLangID(), c.resolved);
        EXPECT_EQ(res.GetLangID(), c.resolved);
    }
    CUIPageResource res;
    const std::u16string path = WriteStrings("list", "<F a='0x409'/><F a='0x407' A='l'/><F/><F a='0x0411'/>");
    std::vector<DWORD> list{99};
    ASSERT_EQ(res.GetLanguages(path.c_str(), list, 1), 1);
    EXPECT_EQ(list, (std::vector<DWORD>{0x409, 0x407, 0x411}));
    EXPECT_EQ(res.FallbackLanguage(), 0x407);
    EXPECT_EQ(res.GetLanguages(nullptr, list, 0), 0);
}

// Against xmllint's reading of the sample's string data.
TEST(UIPageResource, SampleStringsAgreeWithXmllint) {
    const auto sample = uicore_test::SourceDir() / "samples/model/ZVP4500S.XML";
    CUIPageResource res;
    res.SetStringData(zv::ToU16(sample.string()), 0x409);
    for (DWORD id : {5020u, 1200u, 1300u}) {
        SCOPED_TRACE(id);
        const std::string want = uicore_test::RunCapture(
            "xmllint --xpath \"string(//*[local-name()='F'][@a='0x409']/*[local-name()='E'][@a='" +
            std::to_string(id) + "']/@w)\" " + sample.string());
        std::u16string s;
        ASSERT_EQ(res.GetString(id, &s), 1);
        EXPECT_EQ(zv::ToUtf8(s), want.substr(0, want.find_last_not_of('\n') + 1));
    }
}

TEST(UIPageResource, ControlTableRegistry) {
    CUIPageResource res;
    EXPECT_EQ(res.FindControlTable(1000), nullptr);
    ASSERT_EQ(res.RegisterControlTable(1000, {{1000, 1000, 7, 7, 0, 0, 0}, {10, 0, 0, 0, 0, 1, 3}}), 1);
    EXPECT_EQ(res.RegisterControlTable(1000, {{1, 2, 3, 4, 5, 6, 7}}), 0) << "the first registration stays";
    const ControlTableEntry* t = res.FindControlTable(1000);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0].helpId, 7u);
    EXPECT_EQ(t[1].controlId, 10u);
    EXPECT_EQ(t[2].controlId, 0u) << "a registered table is ended";
}

// As the UI core's string source: a relation's "y" entry that names string
// 7001 puts that string into the target function's text.
TEST(UIPageResource, StringSourceOfTheUICore) {
    CUIPageResource res;
    res.SetIdOffsetFlag(0);
    ASSERT_EQ(res.Load(ResModulePath().c_str(), 1), 1);
    auto dir = uicore_test::ScratchDir("uipageresource");
    auto model = dir / "model.xml";
    uicore_test::WriteFile(model,
                           "<n xmlns='urn:x'><g>"
                           "<F a='600' n='4'><E a='0' A='l'><y/></E></F>"
                           "<F a='1' n='0'><E a='1' A='l'/>"
                           "<E a='2'><R><E b='600' a='0'><y j='7001'>fallback</y></E></R></E></F>"
                           "</g></n>");
    uicore_test::FixedFilePath fp(model);
    UICore::CUICore core;
    ASSERT_TRUE(core.Initialize(&fp, nullptr, nullptr, nullptr));
    ASSERT_TRUE(core.SetStringSource(&res));
    ASSERT_TRUE(core.SelectItemById(1, 2, 1, 0));
    std::u16string text;
    ASSERT_TRUE(core.GetCurrentItemYString(600, &text, 0));
    EXPECT_EQ(text, u"Envelopes cannot be printed on both sides.");
}
