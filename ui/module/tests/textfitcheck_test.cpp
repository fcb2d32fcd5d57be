// The text-fit check with the fixed test metrics: an 8-point face is 6
// pixels a character and a dialog unit 6/4 pixel across, so a button 7 units
// wide maps to 11 pixels (one less than "AB") and one 8 units wide to 12
// (exactly "AB"). The log is compared with a golden file (ANSI, CR LF).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/gdi/measure.h"
#include "platform/window/commdlg.h"
#include "platform/window/input.h"
#include "platform/window/window.h"
#include "ui/core/tests/testsupport.h"
#include "ui/framework/autocheck.h"
#include "ui/module/textfitcheck.h"

namespace {

namespace fs = std::filesystem;

constexpr char kStrings[] =
    "<y><F a='0x409'><E a='1' w='Long text'/></F><F a='0x411'><E a='1' w='Long text'/></F></y>";

// A file set: dialog 1300 (buttons one pixel too narrow and exactly wide
// enough, an empty static, an edit, a static from a string), and dialog
// 1400 that cannot be made (a control of no registered class).
constexpr char kTemplates[] =
    "<T><F a='1300' O='0x80C800C0'>"
    "<h a='0x409' T='Check' ad='MS Shell Dlg' B='8' H='0' V='0' U='100' f='50'/>"
    "<h a='0x411' T='Check' ad='MS Shell Dlg' B='8' H='0' V='0' U='100' f='50'/>"
    "<E a='10' n='128' O='0x50010000'><h a='0x409' T='AB' H='0' V='0' U='7' f='14'/>"
    "<h a='0x411' T='JA' H='0' V='0' U='7' f='14'/></E>"
    "<E a='11' n='128' O='0x50010000'><h a='0x409' T='AB' H='0' V='20' U='8' f='14'/></E>"
    "<E a='12' n='130' O='0x50000000'><h a='0x409' T='' H='0' V='40' U='1' f='8'/></E>"
    "<E a='13' n='129' O='0x50810080'><h a='0x409' T='ABCDEFGH' H='20' V='0' U='1' f='8'/></E>"
    "<E a='14' n='130' O='0x50000000'><h a='0x409' T='#1' H='40' V='0' U='1' f='8'/></E>"
    "</F></T>";
constexpr char kUnmade[] =
    "<T><F a='1400' O='0x80C800C0'><h a='0x409' T='x' ad='MS Shell Dlg' B='8' H='0' V='0' U='10' f='10'/>"
    "<E a='10' n='128' O='0x50010000'><h a='0x409' T='Far too long' H='0' V='0' U='1' f='1'/></E>"
    "<E a='11' n='250' O='0x50000000'><h a='0x409' T='' H='0' V='0' U='1' f='1'/></E></F></T>";

class TextFitCheck : public ::testing::Test {
protected:
    void SetUp() override {
        zv::ClearInput();
        zv::TakeWindowEvents();
        zv::SetTextMetricsKind(zv::TextMetricsKind::Fixed);
    }
    fs::path FileSet(const std::string& name, const char* templates) {
        const fs::path dir = uicore_test::ScratchDir(name);
        uicore_test::WriteFile(dir / "ABCDEX4.E.CFX", templates);
        uicore_test::WriteFile(dir / "ABCDE0XS.CFX", kStrings);
        return dir;
    }
    static std::string Template(const fs::path& dir) { return (dir / "ABCDEX4.E.CFX").string(); }
    static std::vector<zv::WindowEvent> SaveDialogs() {
        std::vector<zv::WindowEvent> out;
        for (auto& e : zv::TakeWindowEvents())
            if (e.kind == zv::WindowEvent::SaveFile) out.push_back(e);
        return out;
    }
};

TEST_F(TextFitCheck, EveryLanguageAgainstTheGoldenLog) {
    const fs::path dir = FileSet("textfit_all", kTemplates);
    ASSERT_EQ(1, DDI::AutoCheckString(Template(dir).c_str(), 0, 0));
    EXPECT_EQ(uicore_test::ReadFile(uicore_test::SourceDir() / "ui/module/tests/golden/AutoCheck.txt"),
              uicore_test::ReadFile(dir / "AutoCheck.txt"));
    EXPECT_TRUE(SaveDialogs().empty());
}

TEST_F(TextFitCheck, OneLanguage) {
    const fs::path dir = FileSet("textfit_ja", kTemplates);
    ASSERT_EQ(1, DDI::AutoCheckString(Template(dir).c_str(), 0, 0x411));
    const std::string log = uicore_test::ReadFile(dir / "AutoCheck.txt");
    EXPECT_EQ("LangID:0x0411 DialogID:1300 ControlID:00010 String:JA\r\n"
              "LangID:0x0411 DialogID:1300 ControlID:00014 String:Long text\r\n",
              log);
}

TEST_F(TextFitCheck, NoCheckBegunAsksForTheLogName) {
    const fs::path dir = FileSet("textfit_none", kTemplates);
    const fs::path asked = dir / "asked.txt";
    zv::QueueFileAnswer(zv::ToU16(asked.string()));
    ASSERT_EQ(1, DDI::AutoCheckString(Template(dir).c_str(), 0, 0x407));  // not in the string data
    EXPECT_FALSE(fs::exists(dir / "AutoCheck.txt"));
    EXPECT_TRUE(fs::exists(asked));
    EXPECT_EQ(0u, fs::file_size(asked));
    const auto dialogs = SaveDialogs();
    ASSERT_EQ(1u, dialogs.size());
    EXPECT_EQ(u"Save", dialogs[0].caption);
    EXPECT_EQ(u"txt", dialogs[0].extension);
    EXPECT_EQ(OFN_OVERWRITEPROMPT, dialogs[0].style);
    EXPECT_EQ((std::vector<std::u16string>{u"txt files(*.txt)", u"*.txt", u"all files(*.*)", u"*.*"}),
              dialogs[0].items);
    EXPECT_EQ(260u, dialogs[0].size);
}

TEST_F(TextFitCheck, DialogsThatCannotBeMadeGiveAnEmptyLog) {
    const fs::path dir = FileSet("textfit_unmade", kUnmade);
    ASSERT_EQ(1, DDI::AutoCheckString(Template(dir).c_str(), 0, 0));
    ASSERT_TRUE(fs::exists(dir / "AutoCheck.txt"));
    EXPECT_EQ(0u, fs::file_size(dir / "AutoCheck.txt"));
    EXPECT_TRUE(SaveDialogs().empty());
}

TEST_F(TextFitCheck, RefusedInput) {
    EXPECT_EQ(0, DDI::AutoCheckString("ABCDEX4.E.CFX", 0, 0));
    EXPECT_EQ(0, DDI::AutoCheckString(nullptr, 0, 0));  // the open dialog cancelled
    const fs::path dir = uicore_test::ScratchDir("textfit_nostrings");
    EXPECT_EQ(0, DDI::AutoCheckString((dir / "ABCDEX4.E.CFX").string().c_str(), 0, 0));
}

// The check list's own buttons: Clean empties the list, Log asks where to
// save it; the holder saves what is left when it ends.
TEST_F(TextFitCheck, CheckListButtons) {
    const fs::path dir = uicore_test::ScratchDir("textfit_list");
    {
        UIProc::CAutoCheckString holder;
        ASSERT_EQ(1, holder.Create(nullptr));
        holder.AddLine(u"first");
        holder.AddLine(u"second");
        zv::QueueFileAnswer(zv::ToU16((dir / "log.txt").string()));
        SendMessageW(holder.Window(), WM_COMMAND, UIProc::kCheckListLog, 0);
        SendMessageW(holder.Window(), WM_COMMAND, UIProc::kCheckListClean, 0);
        holder.AddLine(u"third");
        holder.SetLogPath(zv::ToU16((dir / "end.txt").string()));
    }
    EXPECT_EQ("first\r\nsecond\r\n", uicore_test::ReadFile(dir / "log.txt"));
    EXPECT_EQ("third\r\n", uicore_test::ReadFile(dir / "end.txt"));
}

}  // namespace
