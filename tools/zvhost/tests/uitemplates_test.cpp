// The sample installation's UI strings and dialog templates through the host
// tool: "zvhost ui-string" against xmllint's reading of the string data, and
// "zvhost dialog-template" writing a block the template reader accepts and
// printing the control table and bindings.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/files.h"
#include "platform/window/dlgtemplate.h"
#include "tools/zvhost/tests/host_tool_util.h"

namespace {

namespace fs = std::filesystem;
using zvhost_test::Shell;
using zvhost_test::ShellLine;

class HostUiTemplates : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_ = Shell(Host() + " demo 2>&1; echo rc=$?");
        dir_ = zv::Root() / "work";
        fs::create_directories(dir_);
    }
    static std::string Host() { return std::string(std::getenv("ZVHOST")) + " --root " + zv::Root().string(); }
    static std::string Run(const std::string& args) { return Shell(Host() + " " + args + " 2>&1; echo rc=$?"); }
    static std::string install_;
    static fs::path dir_;
};
std::string HostUiTemplates::install_;
fs::path HostUiTemplates::dir_;

}  // namespace

TEST_F(HostUiTemplates, UiStringAgreesWithXmllint) {
    ASSERT_NE(install_.find("rc=0"), std::string::npos) << install_;
    const std::string sample = (fs::path(std::getenv("ZV_SOURCE_DIR")) / "samples/model/ZVP4500S.XML").string();
    for (const char* lang : {"0x409", "0x407"}) {
        SCOPED_TRACE(lang);
        const std::string want = ShellLine(
            "xmllint --xpath \"string(//*[local-name()='F'][@a='" + std::string(lang) +
            "']/*[local-name()='E'][@a='5020']/@w)\" " + sample);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(ShellLine(Host() + " ui-string ZV-P4500 5020 --lang " + lang), want);
    }
    EXPECT_NE(Run("ui-string ZV-P4500 424242").find("rc=3"), std::string::npos);
    EXPECT_NE(Run("ui-string ZV-P4500 x").find("rc=1"), std::string::npos);
    EXPECT_NE(Run("ui-string NOSUCH 5020").find("rc=3"), std::string::npos);
}

TEST_F(HostUiTemplates, DialogTemplateWritesABlockAndItsTable) {
    ASSERT_NE(install_.find("rc=0"), std::string::npos) << install_;
    const fs::path file = dir_ / "p.bin";
    const std::string out = Run("dialog-template ZV-P4500 1000 --lang 0x409 --out " + file.string() + " --table");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    const zvhost_test::Bytes block = zvhost_test::Read(file);
    const zv::dlg::Template t = zv::dlg::Walk(block.data(), block.size());
    EXPECT_EQ(t.error, "");
    EXPECT_EQ(t.caption, u"Basic");
    EXPECT_NE(out.find("Control table:"), std::string::npos) << out;
    EXPECT_NE(out.find("  1000     1000     "), std::string::npos) << out;
    EXPECT_NE(out.find("  10101    function 200, item -1"), std::string::npos) << out;
    EXPECT_NE(out.find("  10104    function 800, item 2"), std::string::npos) << out;

    const fs::path german = dir_ / "de.bin";
    ASSERT_NE(Run("dialog-template ZV-P4500 1000 --lang 0x407 --out " + german.string()).find("rc=0"), std::string::npos);
    const zvhost_test::Bytes de = zvhost_test::Read(german);
    const zv::dlg::Template g = zv::dlg::Walk(de.data(), de.size());
    EXPECT_EQ(g.error, "");
    EXPECT_EQ(g.caption, u"Basis");
    EXPECT_EQ(g.items[0].text, u"Papierformat");

    EXPECT_NE(Run("dialog-template ZV-P4500 4242").find("rc=3"), std::string::npos);
    EXPECT_NE(Run("dialog-template ZV-P4500 0").find("rc=1"), std::string::npos);
    EXPECT_NE(Run("dialog-template ZV-P4500 1000 --bogus").find("rc=1"), std::string::npos);
}

// The template made on the headless window system and rendered: identify
// reads the PNG at the size the template gives, worked out from its bytes
// with the fixed measurer's rules (a cell as high as the point size at 96
// dpi, half as wide rounded up; x units a quarter of the width, y units an
// eighth of the height).
TEST_F(HostUiTemplates, DialogTemplateRendersOnTheWindowSystem) {
    ASSERT_NE(install_.find("rc=0"), std::string::npos) << install_;
    const fs::path block = dir_ / "r.bin", png = dir_ / "r.png", script = dir_ / "r.txt";
    const std::string out =
        Run("dialog-template ZV-P4500 1000 --lang 0x409 --out " + block.string() + " --png " + png.string() +
            " --metrics fixed");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    const zvhost_test::Bytes b = zvhost_test::Read(block);
    const zv::dlg::Template t = zv::dlg::Walk(b.data(), b.size());
    ASSERT_EQ(t.error, "");
    auto mulDiv = [](int a, int m, int d) { return (a * m + d / 2) / d; };
    const int cell = mulDiv(t.pointSize, 96, 72), width = (cell + 1) / 2;
    const std::string size = std::to_string(mulDiv(t.cx, width, 4)) + " " + std::to_string(mulDiv(t.cy, cell, 8));
    EXPECT_EQ(ShellLine("identify -format '%w %h' " + png.string()), size);
    EXPECT_NE(out.find("Rendered"), std::string::npos) << out;

    // A script's steps run before the render; a step for a control the
    // dialog lacks fails naming its line, a line the format lacks too.
    ASSERT_FALSE(t.items.empty());
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        std::fprintf(f, "# first control\nclick %u\nanswer box yes\n", t.items[0].id);
        std::fclose(f);
    }
    const std::string played = Run("dialog-template ZV-P4500 1000 --png " + png.string() + " --script " + script.string());
    EXPECT_NE(played.find("rc=0"), std::string::npos) << played;
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        std::fprintf(f, "click %u\nclick 65000\n", t.items[0].id);
        std::fclose(f);
    }
    const std::string missing = Run("dialog-template ZV-P4500 1000 --png " + png.string() + " --script " + script.string());
    EXPECT_NE(missing.find("line 2: the dialog has no control"), std::string::npos) << missing;
    EXPECT_NE(missing.find("rc=3"), std::string::npos) << missing;
    {
        std::FILE* f = std::fopen(script.c_str(), "w");
        std::fprintf(f, "\nclack 1\n");
        std::fclose(f);
    }
    const std::string bad = Run("dialog-template ZV-P4500 1000 --png " + png.string() + " --script " + script.string());
    EXPECT_NE(bad.find("line 2: unknown step 'clack'"), std::string::npos) << bad;
    EXPECT_NE(bad.find("rc=1"), std::string::npos) << bad;
    EXPECT_NE(Run("dialog-template ZV-P4500 1000 --script " + script.string()).find("rc=1"), std::string::npos);
    EXPECT_NE(Run("dialog-template ZV-P4500 1000 --png " + png.string() + " --metrics wide").find("rc=1"),
              std::string::npos);
    EXPECT_NE(Run("dialog-template ZV-P4500 1000 --png /nonexistent/dir/x.png").find("rc=3"), std::string::npos);
}
