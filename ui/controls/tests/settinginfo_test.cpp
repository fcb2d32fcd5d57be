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
// 10109 (541), 10169 (807), 10122 (300) and 10123 (502) of the first
// section and 10201 (503), 10206 (306, unit " %", indented) and 10209 (802)
// of the second with the layout page's mark combos 15802 (211) and 10608
// (210), and 10401 (966, shown by its lock texts) and 15402 (221, unit " MB", under the
// label 60067) of the options, and 17802 (831) and 17805 (245) of the toner
// display; 807, 502 and 802 are not shown with the
// installed settings.  Every other section binds nothing: no heading, no
// blank line.
TEST_F(SettingInfo, TheSampleInBothModes) {
    const std::u16string shown =
        u"Basic Settings\r\n"
        u"Print Mode : Off\r\n"
        u"Colour Mode : Colour\r\n"
        u"Colour Mode : Colour\r\n"
        u"Paper Size : A4\r\n"
        u"Orientation : Portrait\r\n"
        u"Page Layout : 1 Page per Sheet\r\n"
        u"Paper Source : Auto Select\r\n"
        u"Paper Unit (Tray 2) : Not Installed\r\n"
        u"Copies : 1\r\n"
        u"\r\n"
        u"Layout\r\n"
        u"Print on Output Size : Off\r\n"
        u"  Zoom : 100 %\r\n"
        u"Security Text : None\r\n"
        u"Watermark : None\r\n"
        u"\r\n"
        u"Forms\r\n"
        u"Installed Options : Not locked\r\n"
        u"Options\r\n"
        u"  Printer Memory : 256 MB\r\n"
        u"\r\n"
        u"Toner Display\r\n"
        u"Status Page : Show the toner and drum levels\r\n"
        u"Update every : 12 hours\r\n"
        u"\r\n";
    EXPECT_EQ(Text(1), shown);
    // Mode 2: only what differs from the model's defaults (the locale's A4
    // for the model's Letter).
    EXPECT_EQ(Text(2), u"Basic Settings\r\nPaper Size : A4\r\n\r\n");
    Set(800, 2);
    EXPECT_EQ(Text(2), u"Basic Settings\r\nPaper Size : A4\r\nOrientation : Landscape\r\n\r\n");
    // Nothing changed in a section: neither its heading nor a blank line.
    DWORD paper = 0;
    ASSERT_EQ(Xml()->GetSelectedItemId(200, &paper), 1);
    Set(200, paper);
    Set(800, 1);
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
