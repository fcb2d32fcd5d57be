// "zvhost dialog" on the sample installation: a modal dialog object of the
// printer's UI process manager run on the headless window system, its
// render read back by ImageMagick at the size its template gives, help for
// a control (its topic found in the sample's help file), the inspection
// menu's information box, and script errors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/base/files.h"
#include "platform/window/dlgtemplate.h"
#include "tools/zvhost/tests/host_tool_util.h"

namespace {

namespace fs = std::filesystem;
using zvhost_test::Shell;
using zvhost_test::ShellLine;

class HostDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_ = Shell(Host() + " demo 2>&1; echo rc=$?");
        dir_ = zv::Root() / "dialog-work";
        fs::create_directories(dir_);
    }
    static std::string Host() { return std::string(std::getenv("ZVHOST")) + " --root " + zv::Root().string(); }
    static std::string Run(const std::string& args) { return Shell(Host() + " " + args + " 2>&1; echo rc=$?"); }
    static std::string Script(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        zvhost_test::Write(p, zvhost_test::Bytes(text.begin(), text.end()));
        return p.string();
    }
    void SetUp() override { ASSERT_NE(install_.find("rc=0"), std::string::npos) << install_; }
    static std::string install_;
    static fs::path dir_;
};
std::string HostDialog::install_;
fs::path HostDialog::dir_;

}  // namespace

TEST_F(HostDialog, RendersAtTheTemplatesSize) {
    // The template as the pages get it, read by the test's own walker.
    const fs::path block = dir_ / "1238.bin";
    ASSERT_NE(Run("dialog-template ZV-P4500 1238 --out " + block.string()).find("rc=0"), std::string::npos);
    const zvhost_test::Bytes bytes = zvhost_test::Read(block);
    const zv::dlg::Template t = zv::dlg::Walk(bytes.data(), bytes.size());
    ASSERT_EQ(t.error, "");
    ASSERT_EQ(t.pointSize, 8);
    // The fixed metrics' base units of an 8-point font are 6 x 11 pixels:
    // x = cx * 6 / 4, y = cy * 11 / 8, each rounded.
    const long w = std::lround(t.cx * 6 / 4.0), h = std::lround(t.cy * 11 / 8.0);
    const fs::path png = dir_ / "d.png";
    const std::string out = Run("dialog ZV-P4500 1238 --metrics fixed --png " + png.string());
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("WM_INITDIALOG -> OnInitDialog"), std::string::npos) << out;
    EXPECT_NE(out.find("Dialog ended with 2"), std::string::npos) << "the tool's own input cancels\n" << out;
    EXPECT_EQ(ShellLine("identify -format '%w %h' " + png.string()), std::to_string(w) + " " + std::to_string(h));

    // With the installed fonts the picture has the size the tool reports.
    const fs::path fonts = dir_ / "f.png";
    const std::string f = Run("dialog ZV-P4500 1238 --png " + fonts.string());
    ASSERT_NE(f.find("rc=0"), std::string::npos) << f;
    const std::string size = ShellLine("identify -format '%w x %h' " + fonts.string());
    EXPECT_NE(f.find("Rendered " + size + " pixels"), std::string::npos) << f;
}

TEST_F(HostDialog, HelpTooltipsAndTheInformationBox) {
    // The control's help id and function, as the template's table gives them.
    const std::string table = Run("dialog-template ZV-P4500 1238 --table");
    ASSERT_NE(table.find("  17002    0         37002    37002"), std::string::npos) << table;
    ASSERT_NE(table.find("  17002    function 602"), std::string::npos) << table;

    const std::string help =
        Script("help.txt", "dialog 1238\nhover 17002\nkey F1 17002\nhover 1\nrender after-hover\nend 1\n");
    const fs::path each = dir_ / "each";
    std::string out = Run("dialog ZV-P4500 1238 --metrics fixed --script " + help + " --png-each " + each.string());
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("WM_HELP -> OnHelp\nHelp "), std::string::npos) << out;
    EXPECT_NE(out.find("\"/html/37002.htm\" window type \"ZVHelpType2\""), std::string::npos) << out;
    // The topic the help request names is one of the sample's help file.
    const size_t at = out.find("\"/html/");
    ASSERT_NE(at, std::string::npos) << out;
    const std::string topic = std::to_string(std::stoul(out.substr(at + 7, 5)));
    EXPECT_EQ(topic, "37002");
    const fs::path html = dir_ / "t.html";
    const std::string found = Run("help-topic ZV-P4500 " + topic + " --out " + html.string());
    ASSERT_NE(found.find("rc=0"), std::string::npos) << found;
    const zvhost_test::Bytes page = zvhost_test::Read(html);
    EXPECT_NE(std::string(page.begin(), page.end()).find("<html"), std::string::npos);
    EXPECT_NE(out.find("Tooltip of control 1: \"OK\""), std::string::npos) << out;
    EXPECT_NE(out.find("Dialog ended with 1"), std::string::npos) << out;
    for (int i = 1; i <= 4; ++i)
        EXPECT_TRUE(fs::exists(each / ("step-0" + std::to_string(i) + ".png"))) << i;
    // The render step writes its picture under its name and is no step of
    // its own.
    EXPECT_FALSE(fs::exists(each / "step-05.png"));
    const fs::path named = each / "after-hover.png";
    ASSERT_TRUE(fs::exists(named)) << out;
    const std::string size = zvhost_test::ShellLine("identify -format '%w x %h' " + named.string());
    EXPECT_NE(out.find("Rendered 'after-hover' " + size + " pixels to " + named.string()), std::string::npos) << out;

    const std::string inspect = Script("inspect.txt", "dialog 1238\nanswer menu 1\nrightclick 17002\nend 2\n");
    out = Run("dialog ZV-P4500 1238 --inspect --metrics fixed --script " + inspect);
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("UI mode 2"), std::string::npos) << out;
    EXPECT_NE(out.find("Menu [2 Information, -, 1 what's this] answered 2"), std::string::npos) << out;
    EXPECT_NE(out.find("Message box \"Information\": \"Dialog ID = 1238\nControl ID = 17002\nFunction ID = 602\n"
                       "Function Type = STRING\" (style 0x0)"),
              std::string::npos)
        << out;
}

TEST_F(HostDialog, ClearErrors) {
    struct Case {
        std::string args;
        const char* rc;
        const char* text;
    };
    const Case cases[] = {
        {"dialog ZV-P4500 4242", "rc=3", "no dialog 4242"},
        {"dialog NOSUCH 1238", "rc=3", "NOSUCH"},
        {"dialog ZV-P4500 0", "rc=1", "must not be 0"},
        {"dialog ZV-P4500 1238 --bogus", "rc=1", "usage: zvhost dialog"},
        {"dialog ZV-P4500 1238 --metrics pango", "rc=1", "--metrics"},
        {"dialog ZV-P4500 1238 --script " + (dir_ / "none.txt").string(), "rc=3", "cannot read the script"},
        {"dialog ZV-P4500 1238 --script " + Script("bad.txt", "dialog 1238\nfrobnicate 1\n"), "rc=1", "line 2"},
        {"dialog ZV-P4500 1238 --script " + Script("gone.txt", "dialog 1238\n\nclick 999\n"), "rc=3",
         "line 3: the dialog has no control for this step"},
        {"dialog ZV-P4500 1238 --script " + Script("render.txt", "dialog 1238\nrender x\n"), "rc=1",
         "line 2: a render step needs --png or --png-each"},
    };
    for (const Case& c : cases) {
        const std::string out = Run(c.args);
        EXPECT_NE(out.find(c.rc), std::string::npos) << c.args << "\n" << out;
        EXPECT_NE(out.find(c.text), std::string::npos) << c.args << "\n" << out;
    }
}

// The typing script beside the tests on the layout page: every step's
// render reads back at the dialog's size; the PIN box shows asterisks whose
// pixels are those of the user-name box showing "****"; the job texts are
// disabled until confidential printing is on.
TEST_F(HostDialog, TypingIntoTheLayoutPageRendersAsterisksForThePin) {
    const std::string typing = (fs::path(std::getenv("ZV_SOURCE_DIR")) / "tools/zvhost/tests/typing.txt").string();
    const fs::path each = dir_ / "typing";
    const std::string out = Run("dialog ZV-P4500 1001 --metrics fixed --script " + typing + " --png-each " + each.string());
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("Dialog ended with 1"), std::string::npos) << out;
    EXPECT_EQ(out.find("1234"), std::string::npos) << "the PIN is never printed";
    std::string size;
    for (int i = 1; i <= 10; ++i) {
        const fs::path png = each / ((i < 10 ? "step-0" : "step-") + std::to_string(i) + ".png");
        ASSERT_TRUE(fs::exists(png)) << out;
        const std::string s = ShellLine("identify -format '%w x %h' " + png.string());
        if (size.empty()) size = s;
        EXPECT_EQ(s, size) << i;
    }
    EXPECT_NE(out.find("Rendered " + size + " pixels"), std::string::npos) << out;

    const std::string stars = Script("stars.txt", "click 12100\ntype 17410 ****\nend 1\n");
    const fs::path starsEach = dir_ / "stars";
    ASSERT_NE(Run("dialog ZV-P4500 1001 --metrics fixed --script " + stars + " --png-each " + starsEach.string())
                  .find("rc=0"),
              std::string::npos);
    // Fixed metrics: 6 x 11 base units.  The PIN box at 70, 130 and the
    // user-name box at 70, 98 (dialog units); the PIN box is 50 wide.
    auto crop = [](const fs::path& png, int y, const fs::path& to) {
        return ShellLine("convert " + png.string() + " -crop 74x17+105+" + std::to_string(y) + " +repage " +
                         to.string() + " && echo ok");
    };
    const fs::path pin = dir_ / "pin.png", name = dir_ / "name.png", alice = dir_ / "alice.png";
    ASSERT_EQ(crop(each / "step-04.png", 179, pin), "ok");
    ASSERT_EQ(crop(starsEach / "step-02.png", 135, name), "ok");
    ASSERT_EQ(crop(each / "step-04.png", 135, alice), "ok");
    auto differ = [](const fs::path& a, const fs::path& b) {
        return ShellLine("compare -metric AE " + a.string() + " " + b.string() + " null: 2>&1");
    };
    EXPECT_EQ(differ(pin, name), "0") << "the PIN shows as many asterisks as an edit showing \"****\"";
    EXPECT_NE(differ(pin, alice), "0");
    // Before the check box the PIN box is disabled: its field in the face
    // colour, not the window colour it has afterwards.
    auto field = [](const fs::path& png) {
        return ShellLine("convert " + png.string() + " -format '%[pixel:p{165,187}]' info:");
    };
    EXPECT_NE(field(each / "step-01.png"), "srgb(255,255,255)");
    EXPECT_EQ(field(each / "step-02.png"), "srgb(255,255,255)");
}

// The user paper-size dialog as the paper-size control opens it (over the
// document paper sizes): a picture after every step, in millimetres and in
// inches, each read back by ImageMagick.
TEST_F(HostDialog, TheUserPaperSizeDialogInBothUnits) {
    const fs::path pngs = dir_ / "free-size";
    const std::string script = Script("free-size.txt",
                                      "hover 15704\n"
                                      "click 15702\n"
                                      "hover 15704\n"
                                      "click 15701\n"
                                      "end 2\n");
    const std::string out = Run("dialog ZV-P4500 1207 --metrics fixed --script " + script + " --png-each " + pngs.string());
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("Control objects: 12"), std::string::npos) << out;
    EXPECT_NE(out.find("Dialog ended with 2"), std::string::npos) << out;
    for (const char* step : {"step-01", "step-03"}) {
        const fs::path png = pngs / (std::string(step) + ".png");
        ASSERT_TRUE(fs::exists(png)) << out;
        EXPECT_NE(ShellLine("identify -format '%w x %h' " + png.string()), "") << step;
    }
    // The pictures in millimetres and in inches differ (the range labels and
    // the sizes).
    EXPECT_NE(zvhost_test::Read(pngs / "step-01.png"), zvhost_test::Read(pngs / "step-03.png"));
}

// The output-paper dialog as the paper-size control opens it, in both
// languages: at its template's size (200 x 80 dialog units, 300 x 110
// pixels with the fixed metrics), its prompt and title in the language's
// words, and OK after choosing a paper ends it with 1.
TEST_F(HostDialog, TheOutputPaperDialogInBothLanguages) {
    const std::string script = Script("out-paper.txt", "choose 15602 #1\nrender chosen\nclick 1\n");
    std::string pictures[2];
    int k = 0;
    for (const char* lang : {"0x409", "0x407"}) {
        const fs::path pngs = dir_ / (std::string("out-paper-") + lang);
        const std::string out = Run("dialog ZV-P4500 1206 --lang " + std::string(lang) + " --metrics fixed --script " +
                                    script + " --png-each " + pngs.string());
        ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
        EXPECT_NE(out.find("Dialog ended with 1"), std::string::npos) << lang << "\n" << out;
        const fs::path png = pngs / "chosen.png";
        ASSERT_TRUE(fs::exists(png)) << out;
        EXPECT_EQ(ShellLine("identify -format '%w x %h' " + png.string()), "300 x 110") << lang;
        pictures[k++] = png.string();
    }
    EXPECT_NE(ShellLine("compare -metric AE " + pictures[0] + " " + pictures[1] + " null: 2>&1"), "0")
        << "the German words differ from the English ones";
}
