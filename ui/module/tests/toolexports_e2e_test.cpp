// The configuration-tool exports of the installed driver through the host
// tool, as a configuration tool and another program call them: a CFGX
// session that hides a control's function and saves the four files, and a
// customisation session that turns the colour off in the DEVMODE it fetches
// while the printer's stored DEVMODE stays as it was, and a configuration
// tool's defaults taken from the DEVMODE an application gets from the
// document property sheet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/base/endian.h"
#include "spool/tests/tool_run.h"
#include "ui/framework/tests/cfgx/cfgx_fixture.h"
#include "ui/settings/driver_devmode.h"

namespace {

namespace fs = std::filesystem;
using zv::spl::test::Tool;
using zv::spl::test::ToolRun;

std::string Quote(const fs::path& p) { return "'" + p.string() + "'"; }

// A CFGX session of the host tool over a fresh configuration fixture in
// base (the installed zvui and zvbmp): the defaults taken from a DEVMODE of
// the sample printer, then saved into base/out.
ToolRun CfgxDefaultsFrom(const fs::path& base, const fs::path& devmode) {
    const fs::path modules = fs::path(std::getenv("ZV_BINARY_DIR")) / "modules";
    cfgx_test::MakeFixture(base, {modules / "zvui.so", modules / "zvbmp.so"});
    fs::create_directories(base / "out");
    return Tool("cfgx " + Quote(base / "tool/fixture.ini") + " " + Quote(base / "config") + " default-from ZV-P4500 " +
                Quote(devmode) + " save " + Quote(base / "out"));
}

// One value out of an XML file by xmllint's --xpath (its string() form).
std::string XPath(const fs::path& file, const std::string& path) {
    int status = 0;
    std::string out =
        zv_test::ShellOutput("xmllint --xpath \"string(" + path + ")\" " + Quote(file) + " 2>&1", &status);
    while (!out.empty() && out.back() == '\n') out.pop_back();
    EXPECT_EQ(status, 0) << path << ": " << out;
    return out;
}

TEST(ToolExportsEndToEnd, CfgxSessionHidesAControlsFunctionInEverySavedFile) {
    const fs::path base = fs::path(std::getenv("ZV_ROOT")) / "cfgx-e2e";
    const fs::path modules = fs::path(std::getenv("ZV_BINARY_DIR")) / "modules";
    cfgx_test::MakeFixture(base, {modules / "zvui.so", modules / "zvbmp.so"});
    fs::create_directories(base / "out");
    ToolRun r = Tool("cfgx " + Quote(base / "tool/fixture.ini") + " " + Quote(base / "config") +
                     " state 1001 10201 3 save " + Quote(base / "out"));
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("state 1001 10201 3: 0 (success)"), std::string::npos) << r.out;
    for (const char* name : cfgx_test::kModelNames) {
        const fs::path file = base / "out" / name;
        const std::string cmd = "xmllint --xpath \"string(//*[local-name()='g']/*[local-name()='F'][@a='503']/@h)\" " +
                                Quote(file);
        int status = 0;
        std::string out = zv_test::ShellOutput(cmd + " 2>&1", &status);
        while (!out.empty() && out.back() == '\n') out.pop_back();
        EXPECT_EQ(status, 0) << name;
        EXPECT_EQ(out, "m") << name << ": the function of 10201 hidden";
    }
    // A step that fails ends the run with its name.
    ToolRun bad = Tool("cfgx " + Quote(base / "tool/fixture.ini") + " " + Quote(base / "config") +
                       " state-only 1201 0 2");
    EXPECT_NE(bad.status, 0);
    EXPECT_NE(bad.out.find("-5 (a dialog cannot be disabled)"), std::string::npos) << bad.out;
}

TEST(ToolExportsEndToEnd, CustomizedColourReachesOnlyTheFetchedDevmode) {
    ASSERT_TRUE(zv::spl::test::FreshInstalledRoot());
    const fs::path root = std::getenv("ZV_ROOT");
    const fs::path dm = root / "dm.bin", before = root / "stored-before.bin", after = root / "stored-after.bin";
    ASSERT_EQ(Tool("properties ZV-P4500 --no-ui --out " + Quote(before)).status, 0);
    ToolRun r = Tool("customize ZV-P4500 set 2 0 devmode " + Quote(dm));
    ASSERT_EQ(r.status, 0) << r.out;
    ASSERT_EQ(Tool("properties ZV-P4500 --no-ui --out " + Quote(after)).status, 0);
    const std::string made = cfgx_test::Read(dm), stored = cfgx_test::Read(before);
    ASSERT_EQ(made.size(), DriverDevmode::kSize);
    ASSERT_GE(stored.size(), DriverDevmode::kSize);
    constexpr int kMonochrome = 1;
    EXPECT_EQ(zv::le::geti16(made.data(), DriverDevmode::kColor), kMonochrome);
    EXPECT_NE(zv::le::geti16(stored.data(), DriverDevmode::kColor), kMonochrome);
    EXPECT_EQ(cfgx_test::Read(after), stored) << "the printer's DEVMODE is unchanged";

    // The fetched DEVMODE as a configuration tool's defaults: the colour
    // function (801, "bg" 0x1) saved with its monochrome item as default.
    const fs::path base = root / "cfgx-from";
    ToolRun from = CfgxDefaultsFrom(base, dm);
    ASSERT_EQ(from.status, 0) << from.out;
    int status = 0;
    std::string colour = zv_test::ShellOutput(
        "xmllint --xpath \"string(//*[local-name()='g']/*[local-name()='F'][@a='801']/*[@A='l']/@a)\" " +
            Quote(base / "out" / cfgx_test::kModelNames[0]) + " 2>&1",
        &status);
    while (!colour.empty() && colour.back() == '\n') colour.pop_back();
    EXPECT_EQ(colour, "1") << "801 item 1 (monochrome) is the default";
    ToolRun missing = Tool("cfgx " + Quote(base / "tool/fixture.ini") + " " + Quote(base / "config") +
                           " default-from NO-SUCH-PRINTER " + Quote(dm));
    EXPECT_NE(missing.out.find("-8 (printer cannot be opened)"), std::string::npos) << missing.out;

    ToolRun unsupported = Tool("customize ZV-P4500 list 3");
    EXPECT_NE(unsupported.status, 0);
    EXPECT_NE(unsupported.out.find("(3 not supported)"), std::string::npos) << unsupported.out;
}

// The document property sheet played by the host tool (three copies in
// 10121, OK) gives the DEVMODE a tool's defaults come from: every function
// the model lets a tool set the default of ("bg" 0x1 or 0x8) is saved with
// the DEVMODE's setting, which is the model's default everywhere but the
// copies.
TEST(ToolExportsEndToEnd, DefaultsFromTheSheetsDevmodeAreItsSettings) {
    ASSERT_TRUE(zv::spl::test::FreshInstalledRoot());
    const fs::path root = std::getenv("ZV_ROOT");
    const fs::path dm = root / "sheet.bin", script = root / "sheet.txt";
    std::ofstream(script) << "settext 10121 3\nclick 1\n";
    ToolRun sheet = Tool("properties ZV-P4500 --script " + Quote(script) + " --out " + Quote(dm));
    ASSERT_EQ(sheet.status, 0) << sheet.out;

    const fs::path base = root / "cfgx-sheet";
    ToolRun from = CfgxDefaultsFrom(base, dm);
    ASSERT_EQ(from.status, 0) << from.out;

    const fs::path model = fs::path(std::getenv("ZV_SOURCE_DIR")) / "samples/model/ZVP4500C.XML";
    const fs::path saved = base / "out" / cfgx_test::kModelNames[0];
    const std::string functions = "//*[local-name()='g']/*[local-name()='F']";
    std::istringstream marked(
        zv_test::ShellOutput("xmllint --xpath \"" + functions + "[@bg]/@a\" " + Quote(model) + " 2>/dev/null"));
    int compared = 0;
    for (std::string attr; marked >> attr;) {
        const std::string fid = attr.substr(attr.find('"') + 1, attr.rfind('"') - attr.find('"') - 1);
        const std::string f = functions + "[@a='" + fid + "']";
        const long bg = std::strtol(XPath(model, f + "/@bg").c_str(), nullptr, 0);
        if ((bg & 0x9) == 0) continue;
        SCOPED_TRACE(fid);
        ++compared;
        const std::string item = XPath(saved, f + "/*[@A='l']/@a");
        if (fid == "300") {
            EXPECT_EQ(XPath(saved, f + "/*[@A='l']/*[local-name()='x']"), "3") << "three copies";
        } else {
            EXPECT_EQ(item, XPath(model, f + "/*[@A='l']/@a"));
            EXPECT_EQ(XPath(saved, f + "/*[@A='l']/*[local-name()='x']"),
                      XPath(model, f + "/*[@A='l']/*[local-name()='x']"));
        }
    }
    EXPECT_GE(compared, 14);
}

}  // namespace
