// The UI resource export tools: the language folders, the folder walk, the
// two XML files of a module (read back by xmllint) and the CSV tables of a
// dialog-template file (read back by iconv).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/window/commdlg.h"
#include "platform/window/input.h"
#include "ui/core/tests/testsupport.h"
#include "ui/module/resourceexports.h"

namespace {

namespace fs = std::filesystem;

#ifdef ZV_EXPORT_MODULE
// A folder of the tree holding a copy of the fixture module.
void PlaceModule(const fs::path& folder, const char* name = "ZV0000bc.dll") {
    // The folder may exist already and may hold the module already: create_directories accepts the
    // first and overwrite_existing the second, so a test can fill the same folder again.
    fs::create_directories(folder);
    fs::copy_file(ZV_EXPORT_MODULE, folder / name, fs::copy_options::overwrite_existing);
}

// With --noout a well-formed file prints nothing, so the captured text is the exit code alone. A
// parser message lands in the same text through 2>&1 and makes the comparison fail, even with exit
// code 0.
bool WellFormed(const fs::path& file) {
    return uicore_test::RunCapture("xmllint --noout '" + file.string() + "' 2>&1; echo rc=$?") == "rc=0\n";
}

// The export of one named module refuses a folder without a trailing separator, so its callers
// here build the folder argument with this.
std::string Slash(const fs::path& p) { return p.string() + "/"; }
#endif

TEST(ResourceExports, LanguageFolders) {
    // The last folder of the path decides, with either separator or none at the end and in either
    // case of letters. The codes are decimal: 1041 is 0x411 and 11274 is 0x2C0A. A folder that is
    // no language gives 0; "jap" shows that a known code at the start of a longer name does not
    // match.
    const struct {
        const char16_t* folder;
        LANGID language;
    } cases[] = {{u"C:\\tree\\ja\\", 1041}, {u"C:\\tree\\JA\\", 1041}, {u"C:\\tree\\us", 1033},
                 {u"/tree/as/", 11274},     {u"C:\\tree\\hi\\", 1081}, {u"C:\\tree\\xx\\", 0},
                 {u"C:\\tree\\jap\\", 0},   {u"", 0},                  {u"tc", 3076}};
    for (const auto& c : cases) EXPECT_EQ(c.language, DDI::LanguageOfFolder(c.folder)) << zv::ToUtf8(c.folder);
}

#ifdef ZV_EXPORT_MODULE

TEST(ResourceExports, ChosenFolderExportsOnlyLanguageFolders) {
    // Answers left in the queue would be taken by the folder browser, and the call further down
    // that counts on an empty queue would not be cancelled.
    zv::ClearInput();
    const fs::path tree = uicore_test::ScratchDir("resexport_tree");
    // One folder with a language, one without, one below a hidden folder and one a level deeper,
    // each with the same module.
    for (const char* f : {"ja", "xx", ".hidden/us", "deep/us"}) PlaceModule(tree / f);
    PlaceModule(tree / "ja", "OTHERBC.DLL");  // any *bc.dll, case ignored
    fs::create_directories(tree / "elsewhere" / "us");
    PlaceModule(tree / "elsewhere" / "us");
    const fs::path outside = uicore_test::ScratchDir("resexport_outside");
    PlaceModule(outside / "us");
    // The target has a us folder with a module, so a walk that followed the link would list it and
    // later write files into it.
    fs::create_directory_symlink(outside, tree / "link");  // never followed

    const auto found = DDI::FindResourceModules(zv::ToU16(tree.string()));
    std::vector<std::string> names;
    // The tree's own path is cut off to leave names like "\ja\ZV0000bc.dll". The length is counted
    // in UTF-8 bytes but applied to UTF-16 text, which agrees for an ASCII scratch path.
    for (const auto& [folder, file] : found) names.push_back(zv::ToUtf8(folder.substr(tree.string().size())) + zv::ToUtf8(file));
    // The walk does not judge languages, so xx is listed here and dropped later by the export. The
    // hidden folder and the link are missing, and the order is part of the check.
    EXPECT_EQ((std::vector<std::string>{"\\deep\\us\\ZV0000bc.dll", "\\elsewhere\\us\\ZV0000bc.dll",
                                        "\\ja\\OTHERBC.DLL", "\\ja\\ZV0000bc.dll", "\\xx\\ZV0000bc.dll"}),
              names);

    fs::remove_all(tree / "deep");
    fs::remove_all(tree / "elsewhere");
    // With both arguments null the export asks the folder browser, which takes this queued answer,
    // so it has to be queued before the call.
    zv::QueueFolderAnswer(zv::ToU16(tree.string()));
    EXPECT_EQ(1, DDI::CreateXMLFromUIResourceModule(nullptr, nullptr));
    EXPECT_TRUE(fs::exists(tree / "ja" / "ZV0000X4.E.CFX"));
    EXPECT_TRUE(fs::exists(tree / "ja" / "ZV0000XS.CFX"));
    // The walk found this module, but the folder xx has language 0, so no file is written for it.
    EXPECT_FALSE(fs::exists(tree / "xx" / "ZV0000X4.E.CFX"));
    EXPECT_FALSE(fs::exists(tree / ".hidden" / "us" / "ZV0000X4.E.CFX"));
    EXPECT_FALSE(fs::exists(outside / "us" / "ZV0000X4.E.CFX"));
    const std::string dialogs = uicore_test::ReadFile(tree / "ja" / "ZV0000X4.E.CFX");
    // 0x411 is 1041, the language of the folder ja.
    EXPECT_NE(dialogs.find("<h a='0x411' ad='Tahoma' T='Plain dialog'"), std::string::npos);
    EXPECT_TRUE(WellFormed(tree / "ja" / "ZV0000X4.E.CFX"));
    EXPECT_TRUE(WellFormed(tree / "ja" / "ZV0000XS.CFX"));

    // A second tree with the folder JA; a cancelled browser; a tree without
    // any language folder.
    const fs::path second = uicore_test::ScratchDir("resexport_tree2");
    PlaceModule(second / "JA");
    zv::QueueFolderAnswer(zv::ToU16(second.string()));
    EXPECT_EQ(1, DDI::CreateXMLFromUIResourceModule(nullptr, nullptr));
    // The folder in capitals gives the same language, 0x411, as ja did.
    EXPECT_NE(uicore_test::ReadFile(second / "JA" / "ZV0000XS.CFX").find("<F a='0x411' >"), std::string::npos);
    zv::QueueFolderAnswer(u"", true);
    EXPECT_EQ(0, DDI::CreateXMLFromUIResourceModule(nullptr, nullptr));
    EXPECT_EQ(0, DDI::CreateXMLFromUIResourceModule(nullptr, "C:\\"));  // no answer: cancelled
    // The chosen root itself holds a module, yet xx is no language, so nothing is exported and the
    // answer is 0.
    zv::QueueFolderAnswer(zv::ToU16((tree / "xx").string()));
    EXPECT_EQ(0, DDI::CreateXMLFromUIResourceModule(nullptr, nullptr));
}

TEST(ResourceExports, OneModuleAgainstGoldenFiles) {
    const fs::path dir = uicore_test::ScratchDir("resexport_one");
    PlaceModule(dir / "us");
    const std::string us = (dir / "us").string();
    EXPECT_EQ(0, DDI::CreateXMLFromUIResourceModule("ZV0000bc.dll", us.c_str()));  // no trailing separator
    // The module name ".." is refused too. The two checks below look in the folder and in its
    // parent, where a file could land by joining the path wrongly.
    EXPECT_EQ(0, DDI::CreateXMLFromUIResourceModule("..", Slash(dir / "us").c_str()));
    EXPECT_FALSE(fs::exists(dir / "us" / "ZV0000X4.E.CFX"));
    EXPECT_FALSE(fs::exists(dir / "ZV0000X4.E.CFX"));

    ASSERT_EQ(1, DDI::CreateXMLFromUIResourceModule("ZV0000bc.dll", Slash(dir / "us").c_str()));
    const fs::path golden = uicore_test::SourceDir() / "ui/module/tests/golden";
    // The whole files are compared as text, so a change of spacing, attribute order or line ends
    // in the writer needs new golden files.
    EXPECT_EQ(uicore_test::ReadFile(golden / "ZV0000X4.E.CFX"), uicore_test::ReadFile(dir / "us" / "ZV0000X4.E.CFX"));
    EXPECT_EQ(uicore_test::ReadFile(golden / "ZV0000XS.CFX"), uicore_test::ReadFile(dir / "us" / "ZV0000XS.CFX"));

    // A module that is no module still gives both files, without dialogs
    // and strings.
    fs::create_directories(dir / "de");
    // The text file has no resources to read, so the 0x407 expected below (1031) can come from
    // nothing but the folder name de.
    uicore_test::WriteFile(dir / "de" / "ZV0000bc.dll", "not a module");
    ASSERT_EQ(1, DDI::CreateXMLFromUIResourceModule("ZV0000bc.dll", Slash(dir / "de").c_str()));
    // The byte order mark, the CRLF line ends and the single space after the last one belong to
    // the format. The language element is written even when it has no strings.
    EXPECT_EQ("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<y>\r\n"
              "\t<F a='0x407' >\r\n\t</F>\r\n</y>\r\n ",
              uicore_test::ReadFile(dir / "de" / "ZV0000XS.CFX"));
    // Unlike the string file, the dialog file has no element for the language when there are no
    // dialogs.
    EXPECT_EQ("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<T>\r\n</T>\r\n ",
              uicore_test::ReadFile(dir / "de" / "ZV0000X4.E.CFX"));
}

#endif  // ZV_EXPORT_MODULE

TEST(ResourceExports, CsvTablesPerLanguage) {
    zv::ClearInput();
    const fs::path dir = uicore_test::ScratchDir("resexport_csv");
    // This file lists 0x409 before 0x411 and the dialog file below lists them the other way round.
    // The tables are expected in the order given here, which is also ascending.
    uicore_test::WriteFile(dir / "ZV0000XS.CFX",
                           "<y><F a='0x409'><E a='1' w='One'/></F><F a='0x411'><E a='1' w='Ichi'/></F></y>");
    uicore_test::WriteFile(dir / "ZV0000X4.E.CFX",
                           "<T><F a='1000' O='0x80C800C0'>"
                           "<h a='0x411' T='Nihongo' ad='MS UI Gothic' B='9' H='0' V='0' U='20' f='10'/>"
                           "<h a='0x409' T='English' ad='Tahoma' B='8' H='0' V='0' U='30' f='10'/>"
                           "<E a='5' n='128' O='0x50010000'><h a='0x409' T='#1' H='1' V='2' U='3' f='4'/>"
                           "<h a='0x411' T='Hai' H='5' V='6' U='7' f='8' bj='Y'/></E></F></T>");
    std::vector<std::string> written;
    // The tables are written through temporary files (".NAME....tmp").
    zv::SetWriteFaultHook([&](const fs::path& p, size_t) {
        const std::string f = p.filename().string();
        // For ".ZV0000X4.E.0x409.txt.tmp" from is 1 and at is 17, so 17 + 4 - 1 = 20 characters
        // remain: "ZV0000X4.E.0x409.txt".
        const size_t from = f[0] == '.' ? 1 : 0, at = f.find(".txt");
        // Repeated calls for the same table are recorded once, by comparing with the last name
        // kept.
        if (at != std::string::npos && (written.empty() || written.back() != f.substr(from, at + 4 - from)))
            written.push_back(f.substr(from, at + 4 - from));
        // Zero injects no fault: the hook watches and the writes go through.
        return 0;
    });
    const std::string input = (dir / "ZV0000X4.E.CFX").string();
    const int result = DDI::ConvertXML2CSV(input.c_str());
    // The hook refers to the local vector, so it is removed before the ASSERT, which may leave the
    // test early.
    zv::SetWriteFaultHook(nullptr);
    ASSERT_EQ(1, result);
    EXPECT_EQ((std::vector<std::string>{"ZV0000X4.E.0x409.txt", "ZV0000X4.E.0x411.txt"}), written);
    auto table = [&](const char* name) {
        return uicore_test::RunCapture("iconv -f UTF-16 -t UTF-8 '" + (dir / name).string() + "'");
    };
    // The position columns run backwards: f, U, V, H, so the control's H=1 V=2 U=3 f=4 becomes
    // 4,3,2,1. The text "#1" leaves the text column empty and puts 1 in the next one.
    EXPECT_EQ(",0,English,0,,1000,,,,10,30,0,0,0x80C800C0,0,0,8,Tahoma,,\r\n"
              ",128,\"\",1,,5,0,0,-1,4,3,2,1,0x50010000,0,0,,,0,0\r\n",
              table("ZV0000X4.E.0x409.txt"));
    // A literal text fills the text column and leaves 0 in the next, and the bj attribute gives
    // the Y.
    EXPECT_EQ(",0,Nihongo,0,,1000,,,,10,20,0,0,0x80C800C0,0,0,9,MS UI Gothic,,\r\n"
              ",128,\"Hai\",0,Y,5,0,0,-1,8,7,6,5,0x50010000,0,0,,,0,0\r\n",
              table("ZV0000X4.E.0x411.txt"));

    // The open dialog answers the path; refused paths write nothing.
    zv::TakeWindowEvents();
    zv::QueueFileAnswer(zv::ToU16(input));
    EXPECT_EQ(1, DDI::ConvertXML2CSV(nullptr));
    const std::vector<zv::WindowEvent> events = zv::TakeWindowEvents();
    ASSERT_EQ(1u, events.size());
    EXPECT_EQ(zv::WindowEvent::OpenFile, events[0].kind);
    EXPECT_EQ(u"Select CFX File", events[0].caption);
    EXPECT_EQ(u"xml", events[0].extension);
    EXPECT_EQ(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, events[0].style);
    EXPECT_EQ(260u, events[0].size);
    EXPECT_EQ((std::vector<std::u16string>{u"cfx file(*x4.cfx)", u"*x4.cfx", u"xml file(*.xml)", u"*.xml",
                                           u"all file(*.*)", u"*.*"}),
              events[0].items);
    EXPECT_EQ(0, DDI::ConvertXML2CSV(nullptr));  // cancelled
    EXPECT_EQ(0, DDI::ConvertXML2CSV("ZV0000X4.E.CFX"));
    const std::string noDot = (dir / "ZV0000X4").string();
    // A path needs a folder and a file name with a dot. The next case has its dot in the folder
    // a.b, which must not count as the file's extension.
    EXPECT_EQ(0, DDI::ConvertXML2CSV(noDot.c_str()));
    fs::create_directories(dir / "a.b");
    EXPECT_EQ(0, DDI::ConvertXML2CSV((dir / "a.b" / "ZV0000X4").string().c_str()));
    EXPECT_EQ(0, DDI::ConvertXML2CSV((dir / "missing" / "ZV0000X4.E.CFX").string().c_str()));
}

}  // namespace
