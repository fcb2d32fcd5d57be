// The setting-information text of the sample printer in both modes, read
// against text written by hand from the layout and the sample's dialogs;
// the layout's tables; the value lines; the one-argument formatter of UI
// strings; the changed-settings box of the favourites page.
#include <gtest/gtest.h>

#include "ui/controls/settinginfo.h"
#include "ui/controls/settinginfoctrls.h"
#include "ui/controls/tests/controls_fixture.h"
#include "ui/controls/textformat.h"
#include "platform/window/commdlg.h"
#include "ui/core/settingsvalues.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>

#include "platform/base/tests/regex.h"
#include "platform/module/module.h"

namespace controls_test {
namespace {

class SettingInfo : public Controls {
public:
    std::u16string Text(int mode) {
        std::u16string t;
        EXPECT_EQ(UIProc::BuildSettingInfoText(manager_.get(), &t, mode), 1);
        return t;
    }
};

// The sample binds, on the listed dialogs, the rows 10127 (501), 10235
// (226), 10128 (801), 10101 (200), 10103 (800), 10167 (806), 10168 (201),
// 10109 (541), 10169 (807), 10122 (300), 10123 (502), 10129 (246), 10138
// (830; 10148, 824, is hidden in colour), 10118 (226) and 10171 (551) of the
// first section, 10201 (503), 10203 (203, indented), 10206 (306, unit " %",
// indented), 10209 (802), 15802 (211) and 10608 (210) of the second, 17101,
// 17107 (408) and 17163 (513) of the extended settings, 10401 (966, shown by its lock texts) and 15402 (221, unit " MB", under the
// label 60067) of the options, and 17802 (831) and 17805 (245) of the toner
// display; 807, 502 and 802 are not shown with the
// installed settings.  Every other section binds nothing: no heading, no
// blank line.
TEST_F(SettingInfo, TheSampleInBothModes) {
    const std::u16string shown =
        u"Basic Settings\r\n"
        u"Print Mode : Off\r\n"
        u"Manual Feed Paper : Not Chosen\r\n"
        u"Colour Quality : Chart\r\n"
        u"Colour Mode : Colour\r\n"
        u"Colour Mode : Colour\r\n"
        u"Paper Size : A4\r\n"
        u"Orientation : Portrait\r\n"
        u"Page Layout : 1 Page per Sheet\r\n"
        u"Paper Source : Auto Select\r\n"
        u"Paper Unit (Tray 2) : Not Installed\r\n"
        u"Copies : 1\r\n"
        u"Output Bin : Face-down Tray\r\n"
        u"Hold in Job Arranger : Off\r\n"
        u"\r\n"
        u"Layout\r\n"
        u"Print on Output Size : Off\r\n"
        u"  Output Size : A4\r\n"
        u"  Zoom : 100 %\r\n"
        u"Security Text : None\r\n"
        u"Watermark : None\r\n"
        u"\r\n"
        u"Forms\r\n"
        u"Installed Options : Not locked\r\n"
        u"Options\r\n"
        u"  Printer Memory : 256 MB\r\n"
        u"\r\n"
        // The extended settings' rows print with the manual-feed row; the
        // heading is string 1208 of the sample, the first row the layout
        // page's track bar 17101.
        u"Stamps\r\n"
        u" : 50\r\n"
        u"Correction Strength : 2\r\n"
        u"Smooth Fine Lines : Off\r\n"
        u"\r\n"
        u"Toner Display\r\n"
        u"Status Page : Show the toner and drum levels\r\n"
        u"Update every : 12 hours\r\n"
        u"\r\n";
    EXPECT_EQ(Text(1), shown);
    // Mode 2: only what differs from the model's defaults (the locale's A4
    // for the model's Letter, as document and as output size).
    const std::u16string layout = u"Layout\r\n  Output Size : A4\r\n\r\n";
    EXPECT_EQ(Text(2), u"Basic Settings\r\nPaper Size : A4\r\n\r\n" + layout);
    Set(800, 2);
    EXPECT_EQ(Text(2), u"Basic Settings\r\nPaper Size : A4\r\nOrientation : Landscape\r\n\r\n" + layout);
    // Nothing changed in a section: neither its heading nor a blank line.
    DWORD paper = 0, output = 0;
    ASSERT_EQ(Xml()->GetSelectedItemId(200, &paper), 1);
    ASSERT_EQ(Xml()->GetSelectedItemId(203, &output), 1);
    Set(200, paper);
    Set(800, 1);
    EXPECT_EQ(Text(2), layout);
    Set(203, output);
    EXPECT_EQ(Text(2), u"");
}

TEST_F(SettingInfo, TheLayoutAndItsRules) {
    const auto& rows = UIProc::SettingInfoLayout();
    EXPECT_EQ(rows.size(), 167u);
    EXPECT_EQ(rows.back().id, 0u);
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](auto& r) { return r.id == 65535; }), 14);
    EXPECT_EQ(UIProc::SettingInfoRules().size(), 87u);
    for (const auto& r : rows) {
        if (r.id == 0 || r.id == 65535) continue;
        EXPECT_EQ(r.print, r.id == 16715 ? 0 : 1) << r.id;
    }
    // Every rule's target is a row.
    for (const auto& rule : UIProc::SettingInfoRules())
        EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](auto& r) { return r.id == rule.target; })) << rule.target;
}

TEST(SettingInfoLines, SplitAtLineEndsWithoutEmptyPieces) {
    struct Case {
        const char16_t* text;
        std::vector<std::u16string> lines;
    } cases[] = {{u"", {u""}},
                 {u"\r\n", {u""}},
                 {u"one", {u"one"}},
                 {u"one\r\n\r\ntwo", {u"one", u"two"}},
                 {u"one\r\ntwo\r\n", {u"one", u"two"}},
                 {u"a\nb", {u"a\nb"}}};
    for (const Case& c : cases) EXPECT_EQ(UIProc::SplitSettingInfoLines(c.text), c.lines) << zv::ToUtf8(c.text);
}

TEST(OneArgumentFormat, OnlyTheFirstConversionOfTheKindTakesTheArgument) {
    struct Case {
        const char16_t* pattern;
        char16_t kind;
        const char16_t* argument;
        const char16_t* out;
    } cases[] = {
        {u"%s%n%d", u's', u"X", u"X%n%d"},
        {u"%d copies", u'd', u"3", u"3 copies"},
        {u"%d of %d", u'd', u"3", u"3 of %d"},
        {u"100%% %d", u'd', u"3", u"100% 3"},
        {u"%s", u'd', u"3", u"%s"},
        {u"%", u'd', u"3", u"%"},
        {u"%x%p%08d", u'd', u"3", u"%x%p%08d"},
        {u"no place", u's', u"X", u"no place"},
        {u"%%s", u's', u"X", u"%s"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UIProc::FormatOneArgument(c.pattern, c.kind, c.argument), c.out) << zv::ToUtf8(c.pattern);
    EXPECT_EQ(UIProc::FormatOneNumber(u"(%d)", -12), u"(-12)");
}

}  // namespace
}  // namespace controls_test

namespace controls_test {
namespace {

// The sheet runs as a job on the sample printer; the settings the dialog
// shows are the same afterwards (the job's DEVMODE is made over a snapshot
// that is put back).
TEST_F(SettingInfo, TheSheetRunsOnThePrinterAndLeavesTheSettings) {
    UIProc::CNormalDlg owner(manager_.get(), kPage, -1);
    Set(800, 2);
    const std::u16string before = Text(1);
    EXPECT_EQ(UIProc::PrintSettingInfoSheet(&owner, before), 1);
    EXPECT_EQ(Value(800), 2u);
    EXPECT_EQ(Text(1), before);
}

}  // namespace
}  // namespace controls_test

namespace controls_test {
namespace {

// The setting-information button with Ctrl+1 (the other variant, with the
// trace switches from "TraceMode") and Ctrl+2 (the capture of the next
// job, only into the capture folder).
TEST_F(SettingInfo, TheInfoButtonsCtrlSwitches) {
    Open();
    std::vector<WORD> opened;
    UIProc::RegisterModalDialogClass(1248, [&opened](UIProc::CUIProcMgr*, WORD t, LONG, LPARAM) -> UIProc::CPsDlgObj* {
        opened.push_back(t);
        return nullptr;
    });
    UIProc::CSetInfoButton button(dialog_.get(), 10005);
    button.BindItem();
    HKEY base = nullptr;
    ASSERT_EQ(ZVAUDFCreateKeyEx(HKEY_LOCAL_MACHINE, DDI::kSettingsBase, KEY_ALL_ACCESS, &base, nullptr), 0u);
    ZVAUDFCloseKey(base);
    ASSERT_TRUE(DDI::CIFAUDF().SetTraceMode(19));
    zv::SetKeyDown(VK_CONTROL, true);
    zv::SetKeyDown('1', true);
    button.OnClicked();
    zv::SetKeyDown('1', false);
    EXPECT_EQ(opened, (std::vector<WORD>{1248}));
    EXPECT_EQ(Value(555), 1u);
    EXPECT_EQ(Value(838), 1u);
    UIProc::RegisterModalDialogClass(1248, nullptr);

    WCHAR common[MAX_PATH] = {};
    ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, common, CSIDL_COMMON_APPDATA, FALSE));
    const std::u16string folder = std::u16string(common) + DDI::kCaptureFolderTail;
    auto capture = [&]() {
        std::vector<uint8_t> data;
        return settings_test::SettingsTest::StoreGet(DDI::kDebugCaptureKey, u"ZVCLUEFILE", &data)
                   ? std::u16string(reinterpret_cast<const char16_t*>(data.data()), data.size() / 2 - 1)
                   : std::u16string(u"<none>");
    };
    zv::SetKeyDown('2', true);
    struct Case {
        std::u16string answer;
        bool cancel;
        int result;
        std::u16string armed;
    } cases[] = {{u"C:\\Users\\Public\\job.rsn", false, 0, u"<none>"},
                 {folder + u"sub\\job.rsn", false, 0, u"<none>"},
                 {u"", true, 0, u"<none>"},
                 {folder + u"job.rsn", false, 1, folder + u"job.rsn"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(zv::ToUtf8(c.answer));
        zv::CreateDirectories(zv::MapPath(folder + u"sub"));
        zv::QueueFileAnswer(c.answer, c.cancel);
        EXPECT_EQ(button.OnClicked(), c.result);
        EXPECT_EQ(capture(), c.armed);
    }
    zv::SetKeyDown('2', false);
    zv::SetKeyDown(VK_CONTROL, false);
    zv::ClearFileAnswers();
}

}  // namespace
}  // namespace controls_test

// The sheet printed on the sample printer, its job recorded by the capture
// hook in place of the printer's spooler hook and read back with "zvhost
// dump-stream": where the header and the body's lines are and their heights
// (each text run's background cell), the scale by print quality, columns
// and a second page for a text longer than one, and the job's settings.
namespace controls_test {
namespace {

namespace fs = std::filesystem;

// One text run of the listing: its cell's top-left corner and height.
struct TextRun {
    int page, x, y, height;
    bool operator==(const TextRun&) const = default;
};
std::ostream& operator<<(std::ostream& o, const TextRun& r) {
    return o << "page " << r.page << " (" << r.x << "," << r.y << ") h " << r.height;
}

class SheetReadBack : public Controls {
public:
    SheetReadBack() { ownManager_ = true; }
    void SetUp() override {
        Controls::SetUp();
        if (HasFatalFailure()) return;
        // Print qualities of 150 and of a negative DMRES value for the
        // resolutions 1 and 3.
        std::string c = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
        Replace(c, "<E a=\"1\" j=\"4001\" H=\"300\" V=\"300\"/>", "<E a=\"1\" j=\"4001\" H=\"150\" V=\"300\"/>");
        Replace(c, "<E a=\"3\" j=\"4003\" H=\"1200\" V=\"1200\"/>", "<E a=\"3\" j=\"4003\" H=\"-3\" V=\"1200\"/>");
        settings_test::WriteText(DriverFile("ZVP4500C.XML"), c);
        install_test::StampKey(DriverFile("ZVP4500C.XML"));
        // The printer's graphics module, its resources and its configuration
        // module (the installation has stand-in files of those names); the
        // capture hook in place of its spooler hook.
        for (auto [from, to] : {std::pair{ZV_RENDER_MODULE, "zvrender.dll"}, std::pair{ZV_RESOURCE_MODULE, "zvres.so"},
                                std::pair{ZV_UI_MODULE_W, "zvui.dll"}}) {
            std::error_code ec;
            fs::copy_file(from, DriverFile(to), fs::copy_options::overwrite_existing, ec);
            ASSERT_FALSE(ec) << to << ": " << ec.message();
        }
        ui_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
        ASSERT_EQ(ui_->Initialize(nullptr, 1), 1);
        capture_ = LoadLibraryA(ZV_CAPTURE_MODULE);
        ASSERT_NE(capture_, nullptr);
        setFile_ = reinterpret_cast<SetFile>(GetProcAddress(capture_, "ZvCaptureSetFile"));
        ASSERT_NE(setFile_, nullptr);
        zv::SetModuleSubstitute("zvspool", ZV_CAPTURE_MODULE);
    }
    void TearDown() override {
        zv::SetModuleSubstitute("zvspool", {});
        if (setFile_ != nullptr) setFile_(nullptr);
        if (capture_ != nullptr) FreeLibrary(capture_);
        ui_.reset();
        Controls::TearDown();
    }
    UICore::CUICore* Core() { return ui_->Manager().Creator().XmlCore(); }
    // Prints the text and answers the text runs of the dump; the listing's
    // job settings line in *settings.
    std::vector<TextRun> Print(const std::u16string& text, std::string* settings = nullptr) {
        const char* root = std::getenv("ZV_ROOT");
        const fs::path file = fs::path(root != nullptr ? root : fs::temp_directory_path().c_str()) / "sheet.spl";
        if (!setFile_(file.c_str())) return {};
        UIProc::CNormalDlg owner(ui_.get(), kPage, -1);
        EXPECT_EQ(UIProc::PrintSettingInfoSheet(&owner, text), 1);
        setFile_(nullptr);
        const std::string out = install_test::RunShell(std::string(ZV_ZVHOST) + " dump-stream '" + file.string() + "' 2>&1");
        std::vector<TextRun> runs;
        int page = 0;
        std::istringstream lines(out);
        const zv_test::Regex cell(R"(RecPathPoints .* type=6 count=2 \((-?\d+),(-?\d+)\) \((-?\d+),(-?\d+)\))");
        for (std::string line; std::getline(lines, line);) {
            zv_test::RegexMatch m;
            if (line.find("RecPageStart") != std::string::npos) ++page;
            if (line.find("RecJobSettings") != std::string::npos && settings != nullptr) *settings = line;
            if (cell.Search(line, &m))
                runs.push_back({page, std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[4]) - std::stoi(m[2])});
        }
        return runs;
    }

    std::unique_ptr<CUIProcMgr> ui_;
    HMODULE capture_ = nullptr;
    using SetFile = BOOL (*)(const char*);
    SetFile setFile_ = nullptr;
};

// The header at (100 s, 200 s) in a font of height 64 s, the body from
// (100 s, 425 s) in one of 34 s, a line after a line and a blank line after
// a block; s = 2 at 600 dpi and 1 at a quality of 150 or -3.
TEST_F(SheetReadBack, HeaderAndBodyByTheQuality) {
    const std::u16string text = u"Basic Settings\r\nCopies : 1\r\n\r\nLayout\r\n";
    struct Case {
        DWORD resolution;
        int s;
    } cases[] = {{2, 2}, {1, 1}, {3, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resolution);
        ASSERT_EQ(Core()->SelectItemById(400, c.resolution, 0, 0), 1);
        const std::vector<TextRun> runs = Print(text);
        const int s = c.s, h = 34 * s;
        EXPECT_EQ(runs, (std::vector<TextRun>{{1, 100 * s, 200 * s, 64 * s},
                                              {1, 100 * s, 425 * s, h},
                                              {1, 100 * s, 425 * s + h, h},
                                              {1, 100 * s, 425 * s + 3 * h, h}}));
    }
}

// A text longer than a column goes on in the next one, 780 s to the right
// (a block whole), and one longer than the page's columns on a second page
// in its first column (s = 2: three columns fit the width of A4).  The job
// carries the colour mode, a function restored to its installation default,
// at that default while the dialog keeps the user's value.
TEST_F(SheetReadBack, ColumnsPagesAndTheJobsSettings) {
    ASSERT_EQ(Core()->SelectItemById(400, 2, 0, 0), 1);
    ASSERT_EQ(Core()->SelectItemById(801, 1, 0, 0), 1);
    // Blocks of nine lines and a blank one.
    constexpr int kBlocks = 30;
    std::u16string text;
    for (int block = 0; block < kBlocks; ++block) {
        for (int line = 0; line < 9; ++line) text += u"x\r\n";
        text += u"\r\n";
    }
    std::string settings;
    const std::vector<TextRun> runs = Print(text, &settings);
    ASSERT_EQ(runs.size(), 1u + kBlocks * 9u);
    EXPECT_NE(settings.find("color=2 "), std::string::npos) << settings;
    EXPECT_NE(settings.find("doc=\"SETTING_INFO\""), std::string::npos) << settings;
    EXPECT_EQ(UIProc::GetFunctionValue(ui_->Core(), 801), 1u);
    std::set<int> columns;
    int pages = 0;
    for (size_t i = 1; i < runs.size(); i += 9) {
        SCOPED_TRACE(runs[i]);
        // A block stays in one column, its lines 68 apart.
        EXPECT_EQ(runs[i + 8].x, runs[i].x);
        EXPECT_EQ(runs[i + 8].page, runs[i].page);
        EXPECT_EQ(runs[i + 8].y, runs[i].y + 8 * 68);
        EXPECT_EQ((runs[i].x - 200) % 1560, 0);
        columns.insert(runs[i].x);
        pages = std::max(pages, runs[i].page);
        // A new column or page starts at the body's top.
        if (i > 1 && (runs[i].x != runs[i - 1].x || runs[i].page != runs[i - 1].page)) {
            EXPECT_EQ(runs[i].y, 850);
        }
    }
    EXPECT_EQ(columns, (std::set<int>{200, 1760, 3320}));
    EXPECT_EQ(pages, 2);
    const auto second = std::find_if(runs.begin(), runs.end(), [](const TextRun& r) { return r.page == 2; });
    ASSERT_NE(second, runs.end());
    EXPECT_EQ(second->x, 200);
    EXPECT_EQ(second->y, 850);
}

}  // namespace
}  // namespace controls_test

// The text of a test model with a row of every kind and flag, against text
// written by hand (tests/golden, one line a line of the text): a sub-heading
// bound to nothing with indented members (one with a unit), a row without a
// label, a two-state row, labels from strings, a value of two lines, an
// empty value, a row hidden by its own rule, and mode 2 leaving out what
// did not change and the rows marked for mode 1 only.
namespace controls_test {
namespace {

class SettingInfoModel : public Controls {
public:
    SettingInfoModel() { ownManager_ = true; }
    void SetUp() override {
        Controls::SetUp();
        if (HasFatalFailure()) return;
        std::string c = settings_test::ReadText(DriverFile("ZVP4500C.XML"));
        Replace(c, "    <F a=\"232\" n=\"0\" h=\"m\">",
                "    <F a=\"721\" n=\"0\" j=\"7210\"><E a=\"1\" j=\"7241\"/><E a=\"2\" A=\"l\" j=\"7242\"/></F>\n"
                "    <F a=\"722\" n=\"0\" j=\"7220\"><E a=\"1\" A=\"l\" j=\"7221\"/><E a=\"2\" j=\"7222\"/></F>\n"
                "    <F a=\"723\" n=\"2\" j=\"7230\"><E a=\"0\" A=\"l\"><x s=\"0\" ak=\"50\">12</x></E></F>\n"
                "    <F a=\"724\" n=\"0\" j=\"7240\"><E a=\"1\" A=\"l\" j=\"7241\"/><E a=\"2\" j=\"7242\"/></F>\n"
                "    <F a=\"725\" n=\"0\" j=\"7250\"><E a=\"1\" A=\"l\" j=\"7251\"/></F>\n"
                "    <F a=\"726\" n=\"0\" j=\"7260\"><E a=\"1\" A=\"l\"/></F>\n"
                "    <F a=\"727\" n=\"0\" j=\"7270\"><E a=\"1\" A=\"l\"/><E a=\"2\"/></F>\n"
                "    <F a=\"730\" n=\"0\" j=\"7240\"><E a=\"1\" A=\"l\" j=\"7241\"/></F>\n"
                "    <F a=\"735\" n=\"0\" j=\"7230\"><E a=\"11\" A=\"l\" j=\"7241\"/></F>\n"
                "    <F a=\"736\" n=\"0\" j=\"7220\"><E a=\"1\" A=\"l\" j=\"7221\"/></F>\n"
                "    <F a=\"737\" n=\"0\" j=\"7280\"><E a=\"1\" A=\"l\" j=\"7221\"/></F>\n"
                "    <F a=\"728\" n=\"0\" j=\"7290\"><E a=\"1\" A=\"l\" j=\"7241\"/><E a=\"2\" j=\"7242\"/></F>\n"
                "    <F a=\"232\" n=\"0\" h=\"m\">");
        if (rules_) {
            // The password (509) hidden by the model, and its lock (518).
            Replace(c, "<F a=\"509\" n=\"0\" j=\"5090\">", "<F a=\"509\" n=\"0\" j=\"5090\" h=\"m\">");
            Replace(c, "    <F a=\"232\" n=\"0\" h=\"m\">",
                    "    <F a=\"518\" n=\"0\" j=\"7240\"><E a=\"1\" j=\"7241\"/><E a=\"2\" A=\"l\" j=\"7242\"/></F>\n"
                    "    <F a=\"232\" n=\"0\" h=\"m\">");
        }
        settings_test::WriteText(DriverFile("ZVP4500C.XML"), c);
        install_test::StampKey(DriverFile("ZVP4500C.XML"));
        std::string s = settings_test::ReadText(DriverFile("ZVP4500S.XML"));
        Replace(s, "    <E a=\"1205\" w=\"Legal\"/>",
                "    <E a=\"1205\" w=\"Paper Options\"/><E a=\"15506\" w=\"Offsets\"/>"
                "<E a=\"7210\" w=\"Accounting\"/><E a=\"7220\" w=\"Edge Mode\"/><E a=\"7221\" w=\"Soft\"/>"
                "<E a=\"7222\" w=\"Sharp\"/><E a=\"7230\" w=\"Shift\"/><E a=\"7240\" w=\"Guide Marks\"/>"
                "<E a=\"7241\" w=\"Shown\"/><E a=\"7242\" w=\"Hidden\"/><E a=\"7250\" w=\"Account Note\"/>"
                "<E a=\"7251\" w=\"Line one&#13;&#10;&#13;&#10;Line two\"/><E a=\"7260\" w=\"Account Code\"/>"
                "<E a=\"7270\" w=\"Toner Saving Lock\"/><E a=\"7280\" w=\"Line Edges\"/>"
                "<E a=\"7290\" w=\"Cover Sheet\"/><E a=\"7291\" w=\"&amp;Fine\"/>");
        settings_test::WriteText(DriverFile("ZVP4500S.XML"), s);
        auto control = [](int id, int function) {
            return "    <E a=\"" + std::to_string(id) + "\" n=\"133\" O=\"0x50210003\" b=\"" + std::to_string(function) +
                   "\" bk=\"l\">" + Placement(7, 7, 100, 60, "") + "</E>\n";
        };
        auto dialog = [](int id, const std::string& controls) {
            return "  <F a=\"" + std::to_string(id) + "\" O=\"0x80C800C4\" ad=\"Sans Serif\">\n    " +
                   Placement(0, 0, 200, 100, " B=\"8\"") + "\n" + controls + "  </F>\n";
        };
        std::string d = settings_test::ReadText(DriverFile("ZVP4500D.XML"));
        // The sample's own 10129 (the manual feed) and 10608 (the stamp
        // mark) leave the model: its dialogs bind those ids themselves, and
        // a control id has one binding over every dialog. So do the output
        // size (10203) and the toner display (17802, 17805), whose rows the
        // golden texts were written without.
        for (const char* id : {"10129", "10608", "10203", "17802", "17805"}) {
            const std::string start = std::string("<E a=\"") + id + "\" ";
            for (size_t at = d.find(start); at != std::string::npos; at = d.find(start)) {
                const size_t from = d.rfind('\n', at) + 1, to = d.find('\n', at);
                d.erase(from, to - from + 1);
            }
        }
        Replace(d, "</T>",
                dialog(1205, control(15530, 722) + control(15510, 723) + control(15519, 724) + control(15419, 727)) +
                    dialog(1222, control(17400, 721) + control(17405, 725) + control(17413, 726) +
                                     control(16608, 728)) +
                    (rules_ ? dialog(1228, control(10608, 730) + control(16720, 735) + control(17137, 736) +
                                            control(10129, 1000) + control(15501, 551) + control(15503, 509) +
                                            control(17167, 737))
                            : "") +
                    "</T>");
        settings_test::WriteText(DriverFile("ZVP4500D.XML"), d);
        ui_ = std::make_unique<CUIProcMgr>(kPrinter, printer_, 0, 0);
        ASSERT_EQ(ui_->Initialize(nullptr, 1), 1);
    }
    void TearDown() override {
        ui_.reset();
        Controls::TearDown();
    }
    UICore::CUICore* Core() { return ui_->Manager().Creator().XmlCore(); }
    std::u16string T(DWORD id) {
        std::u16string t;
        ui_->Resources().GetString(id, &t);
        return t;
    }
    // The text from the options' heading on (the sample's own sections
    // before it are read by the test above).
    std::u16string Text(int mode) {
        std::u16string t;
        EXPECT_EQ(UIProc::BuildSettingInfoText(ui_.get(), &t, mode), 1);
        const size_t at = t.find(u"Forms\r\n");
        return at == std::u16string::npos ? t : t.substr(at);
    }
    // A golden file, its lines ended by CR LF as the text's are.
    static std::u16string Golden(const char* name) {
        std::string text = settings_test::ReadText(settings_test::SourceDir() / "ui/controls/tests/golden" / name);
        std::string out;
        for (char ch : text) {
            if (ch == '\n') out += '\r';
            out += ch;
        }
        return zv::ToU16(out);
    }
    std::unique_ptr<CUIProcMgr> ui_;
    // With the bindings of the rule cases: the switch of the watermark's
    // rows (10608), the watermark's second text's switch (16720), a row of
    // the extended settings (17137), the user settings' control (10129), the
    // printer-name switch (551) and the password (509), in dialog 1228.
    bool rules_ = false;
};
class SettingInfoRules : public SettingInfoModel {
public:
    void SetUp() override {
        rules_ = true;
        SettingInfoModel::SetUp();
    }
};

TEST_F(SettingInfoModel, EveryKindOfRowAgainstTheGoldenText) {
    EXPECT_EQ(zv::ToUtf8(Text(1)), zv::ToUtf8(Golden("settinginfo_model_mode1.txt")));
    // A changed row without a label and a changed two-state row of the
    // options, which mode 2 leaves out; the own rule hides 17400 on item 1.
    ASSERT_EQ(Core()->SelectItemById(722, 2, 0, 0), 1);
    ASSERT_EQ(Core()->SelectItemById(727, 2, 0, 0), 1);
    ASSERT_EQ(Core()->SelectItemById(721, 1, 0, 0), 1);
    // The heading-less section from 16608 is changed too: mode 2 leaves it
    // out all the same.
    ASSERT_EQ(Core()->SelectItemById(728, 2, 0, 0), 1);
    std::u16string all;
    ASSERT_EQ(UIProc::BuildSettingInfoText(ui_.get(), &all, 2), 1);
    EXPECT_EQ(zv::ToUtf8(all), zv::ToUtf8(Golden("settinginfo_model_mode2.txt")));
    EXPECT_EQ(zv::ToUtf8(Text(1)), zv::ToUtf8(Golden("settinginfo_model_mode1_changed.txt")));
}

}  // namespace
}  // namespace controls_test

namespace controls_test {
namespace {

// The section of the text that starts with the heading, up to its blank
// line; "<none>" when the heading is not there.
std::u16string Section(const std::u16string& text, const std::u16string& heading) {
    const size_t at = text.find(heading + u"\r\n");
    if (at == std::u16string::npos) return u"<none>";
    const size_t end = text.find(u"\r\n\r\n", at);
    return text.substr(at, end == std::u16string::npos ? std::u16string::npos : end + 4 - at);
}

// The watermark's rows follow the switch behind 16715, which never prints
// itself (1 hides the note, 2 the text and the second text, of which only
// the first line is listed); the extended settings are listed only while the
// user-settings control 10129 is.
TEST_F(SettingInfoRules, RulesOfTheWatermarkAndTheExtendedSettings) {
    ASSERT_EQ(Core()->SetCurrentItemText(603, u"Mark\r\nSecond line"), 1);
    ASSERT_EQ(Core()->SetCurrentItemText(620, u"Top"), 1);
    ASSERT_EQ(Core()->SetCurrentItemText(607, u"Note"), 1);
    auto line = [this](DWORD caption, const std::u16string& value) { return T(caption) + u" : " + value + u"\r\n"; };
    const std::u16string status = T(16704) + u" : " + T(2101) + u"\r\n";
    struct Case {
        DWORD kind;
        std::u16string section;
    } cases[] = {
        {1, T(60117) + u"\r\n" + status + line(6030, u"Mark") + line(6200, u"Top") + line(7230, u"Shown") + u"\r\n"},
        {2, T(60117) + u"\r\n" + status + line(6070, u"Note") + line(7230, u"Shown") + u"\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ASSERT_EQ(Core()->SelectItemById(813, c.kind, 0, 0), 1);
        std::u16string text;
        ASSERT_EQ(UIProc::BuildSettingInfoText(ui_.get(), &text, 1), 1);
        EXPECT_EQ(zv::ToUtf8(Section(text, T(60117))), zv::ToUtf8(c.section));
        EXPECT_EQ(text.find(T(8130)), std::u16string::npos) << "16715's own row";
    }
    // 10129 stands for the user settings (1000), hidden in the model: no
    // section 1208 although its row 17137 has a value; shown, both print.
    std::u16string text;
    ASSERT_EQ(UIProc::BuildSettingInfoText(ui_.get(), &text, 1), 1);
    EXPECT_EQ(Section(text, T(1208)), u"<none>");
    ASSERT_NE(Core()->FindFunction(1000), nullptr);
    Core()->FindFunction(1000)->SetAttribute(nullptr, u"h", u"l");
    ASSERT_EQ(UIProc::BuildSettingInfoText(ui_.get(), &text, 1), 1);
    // (The test page's own controls add rows of their own to the section.)
    EXPECT_EQ(Section(text, T(1208)).rfind(T(1208) + u"\r\n" + line(7220, u"Soft"), 0), 0u) << zv::ToUtf8(text);
    EXPECT_NE(text.find(line(10000, T(10001))), std::u16string::npos) << zv::ToUtf8(text);
}

// Row 17167 of the extended settings carries the detail of function 408's
// current item after its value: the string of its "j" when its number is 1,
// of its "aq" when it is 3 (the mnemonic removed), none otherwise.
TEST_F(SettingInfoRules, TheRowWithThePaperDetailOfFunction408) {
    ASSERT_NE(Core()->FindFunction(1000), nullptr);
    Core()->FindFunction(1000)->SetAttribute(nullptr, u"h", u"l");
    UICore::CCoreBaseInfo* item = Core()->GetCurrentItem(408);
    ASSERT_NE(item, nullptr);
    item->SetAttribute(nullptr, u"aq", u"7291");
    const std::u16string head = T(7280) + u" : " + T(7221);
    const struct {
        LONG number;
        std::u16string line;
    } cases[] = {
        {1, head + u"(" + T(4080) + u")\r\n"},
        {2, head + u"\r\n"},
        {3, head + u"(Fine)\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        ASSERT_EQ(Core()->SetCurrentItemXValue(408, c.number), 1);
        std::u16string text;
        ASSERT_EQ(UIProc::BuildSettingInfoText(ui_.get(), &text, 1), 1);
        const std::u16string section = Section(text, T(1208));
        EXPECT_NE(section.find(u"\r\n" + c.line), std::u16string::npos) << zv::ToUtf8(section);
    }
    // Without 10129 the whole section goes, this row with it.
    Core()->FindFunction(1000)->SetAttribute(nullptr, u"h", u"m");
    std::u16string text;
    ASSERT_EQ(UIProc::BuildSettingInfoText(ui_.get(), &text, 1), 1);
    EXPECT_EQ(text.find(head), std::u16string::npos);
}

}  // namespace
}  // namespace controls_test

namespace controls_test {
namespace {

// The password (hidden by the model) is listed while its lock 518 is on;
// the printer-name switch 551 only for a printer whose name takes at most
// 100 ANSI bytes.
TEST_F(SettingInfoRules, ThePasswordByItsLockAndThePrinterNameByItsLength) {
    auto text = [](CUIProcMgr* manager) {
        std::u16string t;
        EXPECT_EQ(UIProc::BuildSettingInfoText(manager, &t, 1), 1);
        return t;
    };
    const std::u16string password = T(5090) + u" : " + T(5092) + u"\r\n", name = T(5510) + u" : " + T(5512) + u"\r\n";
    EXPECT_EQ(text(ui_.get()).find(password), std::u16string::npos);
    EXPECT_NE(text(ui_.get()).find(name), std::u16string::npos);
    ASSERT_EQ(Core()->SelectItemById(518, 1, 0, 0), 1);
    EXPECT_NE(text(ui_.get()).find(password), std::u16string::npos);

    struct Case {
        size_t length;
        bool listed;
    } cases[] = {{100, true}, {101, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::u16string printer(c.length, u'P');
        zv::spool::PrinterSpec p;
        p.name = printer;
        p.driver = settings_test::kDriver;
        p.port = u"NulPort";
        ASSERT_EQ(DWORD(ERROR_SUCCESS), zv::spool::AddPrinter(p));
        HANDLE handle = nullptr;
        PRINTER_DEFAULTSW defaults{nullptr, nullptr, PRINTER_ACCESS_USE};
        std::u16string opened = printer;
        ASSERT_TRUE(OpenPrinterW(opened.data(), &handle, &defaults));
        {
            CUIProcMgr other(printer.c_str(), handle, 0, 0);
            ASSERT_EQ(other.Initialize(nullptr, 1), 1);
            EXPECT_EQ(text(&other).find(name) != std::u16string::npos, c.listed);
        }
        ClosePrinter(handle);
    }
}

}  // namespace
}  // namespace controls_test
