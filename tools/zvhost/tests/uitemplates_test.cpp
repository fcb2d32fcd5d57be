// The sample installation's UI strings and dialog templates through the host
// tool: "zvhost ui-string" against xmllint's reading of the string data, and
// "zvhost dialog-template" writing a block the template reader accepts and
// printing the control table and bindings.
#include <gtest/gtest.h>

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
