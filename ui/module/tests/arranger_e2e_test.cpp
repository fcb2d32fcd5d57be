// The job arranger's entry points of the installed driver through
// `zvhost arrange ui`, which binds them by name from the module the printer's
// INI names, one resource handle per run, as the arranger does.
#include <gtest/gtest.h>

#include <cstdio>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/tests/shell_output.h"
#include "spool/tests/tool_run.h"
#include "ui/core/tests/settings_fixture.h"

namespace {

namespace fs = std::filesystem;
using zv::spl::test::Tool;
using zv::spl::test::ToolRun;

class ArrangerUiEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zv::spl::test::FreshInstalledRoot());
        out = fs::path(std::getenv("ZV_ROOT")) / "validated.devmode";
    }
    fs::path out;
};

}  // namespace

TEST_F(ArrangerUiEndToEnd, TextsListsTemplatesHelpAndValidation) {
    // The sample's own arranger files as installed (ZVMI4500S.XML and
    // ZVMI4500D.XML): "##" texts are the arranger's, "#" texts the driver's.
    const struct {
        std::string args, expected;
    } cases[] = {
        {"string 10000", "Job Arranger\n"},
        {"string 10110", "A4\n"},  // "#1209": the driver's string 1209
        {"string 10128", "Other Size\n"},
        {"string 10999", "\n"},
        {"dynamic 1034", "0 Auto,1 Colour,3 Black and white\n"},
        {"dynamic 1040", "0,10\n"},
        {"string 10142", "Version \n"},
        {"template 100", "Template 100: 4 control(s), caption \"About Job Arranger\"\n"},
        {"template 101", "Template 101: 22 control(s), caption \"Job List\"\n"},
        {"template 102", "Template 102: 12 control(s), caption \"Layout View\"\n"},
        {"template 156", "Template 156: 16 control(s), caption \"Print settings\"\n"},
        {"template 157", "Template 157: 17 control(s), caption \"Extended Settings\"\n"},
    };
    for (const auto& c : cases) {
        ToolRun r = Tool("arrange ui ZV-P4500 " + c.args);
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.out;
        EXPECT_EQ(r.out, c.expected) << c.args;
    }
    ToolRun help = Tool("arrange ui ZV-P4500 help");
    EXPECT_EQ(help.status, 0) << help.out;
    // From the arranger's help cabinet (HelpCabZVMI) in the display language,
    // extracted into the driver's help folder, which `chmls` reads back.
    ASSERT_NE(help.out.find("\\HELP\\ZVMIH0409.chm\n"), std::string::npos) << help.out;
    const fs::path chm = zv::MapPath(std::string_view(help.out.substr(0, help.out.size() - 1)));
    const std::string topics = zv_test::ShellOutput("chmls '" + chm.string() + "'");
    EXPECT_NE(topics.find("/html/41560.htm"), std::string::npos) << topics;  // the print dialog's topic

    ToolRun v = Tool("arrange ui ZV-P4500 validate --out '" + out.string() + "'");
    ASSERT_EQ(v.status, 0) << v.out;
    const std::string dm = settings_test::ReadText(out);
    ASSERT_EQ(dm.size(), 7000u);
    const auto* b = reinterpret_cast<const uint8_t*>(dm.data());
    EXPECT_EQ(zv::le::get16(b, 68) + zv::le::get16(b, 70), 7000u);  // dmSize + dmDriverExtra
    EXPECT_EQ(zv::le::get16(b, 78), 9u);                             // the sample model's A4
    // Through the print path's check, from the file just written.
    ToolRun again = Tool("arrange ui ZV-P4500 validate --devmode '" + out.string() + "' --call-type 21 --out '" +
                         out.string() + "'");
    EXPECT_EQ(again.status, 0) << again.out;
}

// A template's bytes and its picture, as the arranger's dialogs are made
// from them: the file holds the template the text line describes (its item
// count at offset 8), and the picture is the dialog drawn on the window
// system, read back by ImageMagick.
TEST_F(ArrangerUiEndToEnd, TemplateBytesAndPicture) {
    const fs::path root = std::getenv("ZV_ROOT");
    const fs::path bytes = root / "t157.bin", png = root / "t157.png";
    ToolRun r = Tool("arrange ui ZV-P4500 template 157 --out '" + bytes.string() + "' --png '" + png.string() + "'");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("Template 157: 17 control(s)"), std::string::npos) << r.out;
    const std::string t = settings_test::ReadText(bytes);
    ASSERT_GE(t.size(), 18u);
    EXPECT_EQ(zv::le::get16(reinterpret_cast<const uint8_t*>(t.data()), 8), 17u);
    EXPECT_NE(r.out.find("Wrote " + std::to_string(t.size()) + " bytes"), std::string::npos) << r.out;
    const std::string size = zv_test::ShellOutput("identify -format '%w %h' '" + png.string() + "' 2>&1");
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &w, &h), 2) << size;
    EXPECT_GT(w, 100);
    EXPECT_GT(h, 100);
    EXPECT_EQ(Tool("arrange ui ZV-P4500 string 10000 --png '" + png.string() + "'").status, 1);
}

// The driver's own dialog 1246 (the output settings) on the printer's
// settings, as the arranger's print dialog opens it, and the three values the
// print dialog takes from the DEVMODE it gives back: print value A (the bin,
// word 240), the source mode (2374, function 834) and print value B (the top
// bits of 280, from the bin's "dk"/"dl" marks). Confirmed with the second bin
// of the sample model (item 301, "dl" only), the DEVMODE carries 301, 0x4000
// and the validation bits 0x180 of 2348 clear; the source-mode radios show
// 834's item, and the script clicks none of them, so the source mode a
// DEVMODE brings comes back as it was (a click on one sets it: the controls'
// Equipment tests). A cancelled dialog writes nothing, and without a script
// none can be shown.
TEST_F(ArrangerUiEndToEnd, DriverDialogOnTheSettings) {
    const fs::path root = std::getenv("ZV_ROOT");
    auto run = [&](const std::string& steps, const std::string& options = "") {
        std::string args = "arrange ui ZV-P4500 dialog 1246 --out '" + out.string() + "'" + options;
        if (!steps.empty()) {
            settings_test::WriteText(root / "dialog.txt", "dialog 1246\n" + steps);
            args += " --script '" + (root / "dialog.txt").string() + "'";
        }
        fs::remove(out);
        return Tool(args);
    };
    const struct {
        const char* what;
        std::string steps;
        uint16_t sourceMode;  // 0: the printer's DEVMODE as it is
        unsigned bin, valueB, mode;
    } cases[] = {
        {"the printer's settings", "end 1\n", 0, 300, 0, 1},
        {"the second bin", "choose 10235 #1\nend 1\n", 0, 301, 0x4000, 1},
        {"a DEVMODE of source mode 2", "end 1\n", 2, 300, 0, 2},
    };
    const fs::path in = root / "in.devmode";
    ASSERT_EQ(Tool("arrange ui ZV-P4500 validate --out '" + in.string() + "'").status, 0);
    std::string start = settings_test::ReadText(in);
    ASSERT_EQ(start.size(), 7000u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string options;
        if (c.sourceMode != 0) {
            std::string dm = start;
            zv::le::put16(reinterpret_cast<uint8_t*>(dm.data()), 2374, c.sourceMode);
            settings_test::WriteText(in, dm);
            options = " --devmode '" + in.string() + "'";
        }
        ToolRun ok = run(c.steps, options);
        ASSERT_EQ(ok.status, 0) << ok.out;
        const std::string dm = settings_test::ReadText(out);
        ASSERT_EQ(dm.size(), 7000u);
        const auto* b = reinterpret_cast<const uint8_t*>(dm.data());
        EXPECT_EQ(zv::le::get16(b, 68) + zv::le::get16(b, 70), 7000u);
        EXPECT_EQ(zv::le::get16(b, 240), c.bin);
        EXPECT_EQ(zv::le::get16(b, 280) & 0xC000u, c.valueB);
        EXPECT_EQ(zv::le::get16(b, 2374), c.mode);
        EXPECT_EQ(zv::le::get32(b, 2348) & 0x180u, 0u);
        char taken[96];
        std::snprintf(taken, sizeof taken, "Print value A %u, source mode %u, print value B 0x%04X\n", c.bin, c.mode,
                      c.valueB);
        EXPECT_NE(ok.out.find(taken), std::string::npos) << ok.out;
    }
    ToolRun cancelled = run("choose 10235 #1\nend 2\n");
    EXPECT_EQ(cancelled.status, 0) << cancelled.out;
    EXPECT_NE(cancelled.out.find("not confirmed"), std::string::npos) << cancelled.out;
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(run("").status, 3);
}

TEST_F(ArrangerUiEndToEnd, BadArgumentsAreRefused) {
    const struct {
        std::string args;
        int status;
    } cases[] = {
        {"arrange ui ZV-P4500 string ten", 1},
        {"arrange ui ZV-P4500 colour 1", 1},
        {"arrange ui ZV-P4500 validate", 1},
        {"arrange ui ZV-P4500 dialog 1246", 1},
        {"arrange ui ZV-P4500 string 10000 --inspect", 1},
        {"arrange ui ZV-P4500 template 999", 4},
        {"arrange ui NO-SUCH-PRINTER help", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(Tool(c.args).status, c.status) << c.args;
    settings_test::WriteText(out, std::string(100, 'x'));
    EXPECT_EQ(Tool("arrange ui ZV-P4500 validate --devmode '" + out.string() + "' --out '" + out.string() + "'").status,
              1);
}
