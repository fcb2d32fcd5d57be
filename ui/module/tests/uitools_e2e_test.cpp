// The tool exports through the host tool, as a person runs them: the export
// of a UI resource module (read back by xmllint), its CSV tables (read back
// by iconv), the preview of the sample's file set (one PNG per page, read
// back by identify), the text-fit check with this system's fonts, and the
// installed printer's sheet in inspection mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "spool/tests/tool_run.h"
#include "ui/core/tests/testsupport.h"

namespace {

namespace fs = std::filesystem;
using zv::spl::test::Tool;
using zv::spl::test::ToolRun;

std::string Shell(const std::string& cmd) { return uicore_test::RunCapture(cmd + " 2>&1; echo rc=$?"); }

TEST(UiToolsEndToEnd, ExportAndTables) {
    const fs::path dir = uicore_test::ScratchDir("uitools_export");
    fs::create_directories(dir / "fixtures" / "us");
    fs::copy_file(ZV_EXPORT_MODULE, dir / "fixtures" / "us" / "ZV0000bc.dll");
    const std::string us = (dir / "fixtures" / "us").string() + "/";
    ToolRun bad = Tool("export-resources " + (dir / "fixtures" / "us").string() + " ZV0000bc.dll");
    EXPECT_NE(bad.status, 0) << bad.out;
    ToolRun run = Tool("export-resources " + us + " ZV0000bc.dll");
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(Shell("xmllint --noout " + us + "ZV0000X4.E.CFX " + us + "ZV0000XS.CFX"), "rc=0\n");
    ToolRun csv = Tool("xml2csv " + us + "ZV0000X4.E.CFX");
    ASSERT_EQ(csv.status, 0) << csv.out;
    const std::string table = Shell("iconv -f UTF-16 -t UTF-8 " + us + "ZV0000X4.E.0x409.txt");
    EXPECT_EQ(0u, table.find(",0,Plain dialog,0,,1105,,,,100,200,20,10,0x80C800C0,0,0,9,Tahoma,,\r\n")) << table;
    EXPECT_NE(table.find("\nrc=0\n"), std::string::npos);

    // The folder browser answered: every language folder below the tree.
    ToolRun chosen = Tool("export-resources --choose " + (dir / "fixtures").string());
    EXPECT_EQ(chosen.status, 0) << chosen.out;
    EXPECT_NE(chosen.out.find("Folder browser \"Select Folder\""), std::string::npos) << chosen.out;
}

TEST(UiToolsEndToEnd, PreviewAndTextCheckOfTheSampleSet) {
    const fs::path dir = uicore_test::ScratchDir("uitools_preview");
    for (const auto& e : fs::directory_iterator(ZV_PREVIEW_SET)) fs::copy_file(e.path(), dir / e.path().filename());
    uicore_test::WriteFile(dir / "pages.txt", "dialog \"Preview\"\npage 2\npage 3\npage 4\npage 5\npage 6\npage 7\nclick 2\n");
    const std::string set = (dir / "ZVP45X4.E.CFX").string();
    ToolRun preview = Tool("preview " + set + " --script " + (dir / "pages.txt").string() + " --png " +
                           (dir / "out").string());
    ASSERT_EQ(preview.status, 0) << preview.out;
    const std::string pngs = Shell("identify -format '%m %w\\n' " + (dir / "out").string() + "/page-*.png");
    EXPECT_EQ(pngs, "PNG 602\nPNG 602\nPNG 602\nPNG 602\nPNG 602\nPNG 602\nPNG 602\nrc=0\n");

    ToolRun dialog = Tool("preview " + set + " --dialog 1254 --png " + (dir / "out").string());
    ASSERT_EQ(dialog.status, 0) << dialog.out;
    EXPECT_EQ(Shell("identify -format '%m\\n' " + (dir / "out" / "dialog-1254.png").string()), "PNG\nrc=0\n");
    EXPECT_NE(Tool("preview ZVP45X4.E.CFX").status, 0);

    ToolRun check = Tool("autocheck " + set + " --metrics fonts");
    ASSERT_EQ(check.status, 0) << check.out;
    EXPECT_TRUE(fs::exists(dir / "AutoCheck.txt"));
    EXPECT_NE(check.out.find("AutoCheck.txt:\n"), std::string::npos) << check.out;
}

TEST(UiToolsEndToEnd, InstalledPrinterSheet) {
    ASSERT_TRUE(zv::spl::test::FreshInstalledRoot());
    const fs::path out = uicore_test::ScratchDir("uitools_showui");
    ToolRun run = Tool("show-ui ZV-P4500 --png " + out.string());
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Result: 0"), std::string::npos) << run.out;
    EXPECT_EQ(Shell("identify -format '%m\\n' " + (out / "page-1.png").string()), "PNG\nrc=0\n");
    EXPECT_NE(Tool("show-ui NoSuchPrinter").status, 0);
}

}  // namespace
