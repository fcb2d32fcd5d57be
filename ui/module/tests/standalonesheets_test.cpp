// The stand-alone sheet and the previews: the previews' driver INI (against
// a golden file), its folder gone after the preview, the pages of the
// sample's preview file set, the preview dialog's window style, and a
// resource module whose code must never run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/module/module.h"
#include "platform/window/input.h"
#include "platform/window/propsheet.h"
#include "ui/core/tests/testsupport.h"
#include "ui/module/standalonesheets.h"

namespace {

namespace fs = std::filesystem;

fs::path TempFolder() {
    WCHAR temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    return zv::MapPath(std::u16string_view(temp));
}

std::vector<fs::path> PreviewFolders() {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(TempFolder(), ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().rfind("zvpreview-", 0) == 0) out.push_back(it->path());
    return out;
}

zv::InputScript EndScript(UINT templateId, const std::u16string& caption, int control) {
    zv::InputScript s;
    s.templateId = templateId;
    s.caption = caption;
    zv::InputStep click;
    click.op = zv::InputStep::Click;
    click.control = control;
    s.steps.push_back(click);
    return s;
}

TEST(StandaloneSheets, PreviewIniText) {
    EXPECT_EQ(uicore_test::ReadFile(uicore_test::SourceDir() / "ui/module/tests/golden/ABCDE0CC.DAT"),
              DDI::PreviewIniText(u"ABCDEX4.E.CFX"));
}

TEST(StandaloneSheets, RefusedPaths) {
    zv::ClearInput();
    EXPECT_EQ(0, DDI::PreviewUI("ABCDEX4.E.CFX", 0x409));
    EXPECT_EQ(0, DDI::PreviewDialog("ABCDEX4.E.CFX", 0x409, 1000));
    EXPECT_EQ(0, DDI::PreviewUI(nullptr, 0x409));  // the open dialog cancelled
    EXPECT_TRUE(PreviewFolders().empty());
    EXPECT_EQ(-1, DDI::ShowUIfromCFGX(nullptr, u"No such printer"));
    EXPECT_EQ(-1, DDI::ShowUIfromCFGX(nullptr, nullptr));
}

#ifdef ZV_PREVIEW_SET

// A copy of the sample's preview set, with the export tests' module (whose
// initialiser leaves a marker) as its resource module when there is one.
fs::path PreviewSet(const std::string& name, bool markerModule) {
    const fs::path dir = uicore_test::ScratchDir(name);
    for (const auto& e : fs::directory_iterator(ZV_PREVIEW_SET)) fs::copy_file(e.path(), dir / e.path().filename());
#ifdef ZV_EXPORT_MODULE
    if (markerModule) fs::copy_file(ZV_EXPORT_MODULE, dir / "ZVP450bc.dll", fs::copy_options::overwrite_existing);
#else
    (void)markerModule;
#endif
    return dir;
}

TEST(StandaloneSheets, PreviewSheetOfTheSampleSet) {
    zv::ClearInput();
    const fs::path set = PreviewSet("preview_sheet", false);
    const std::string path = (set / "ZVP45X4.E.CFX").string();
    zv::SetDialogInput(EndScript(0, u"Preview", IDCANCEL));
    std::string iniSeen;
    int pagesShown = 0;
    zv::SetPropertySheetObserver([&](HWND, int) {
        ++pagesShown;
        const std::vector<fs::path> folders = PreviewFolders();
        if (folders.size() == 1) iniSeen = uicore_test::ReadFile(folders[0] / "ZVP450CC.DAT");
    });
    EXPECT_EQ(1, DDI::PreviewUI(path.c_str(), 0x409));
    zv::SetPropertySheetObserver(nullptr);
    EXPECT_EQ(1, pagesShown);
    EXPECT_EQ(DDI::PreviewIniText(u"ZVP45X4.E.CFX"), iniSeen);
    EXPECT_TRUE(PreviewFolders().empty()) << "the preview's folder is removed";
}

// The set carries the help cabinet its previews name, holding the driver's
// two help files, as the cabinet tool lists it.
TEST(StandaloneSheets, PreviewSetCarriesItsHelpCabinet) {
    const fs::path cab = fs::path(ZV_PREVIEW_SET) / "ZVP450HC.CAB";
    if (!fs::exists(fs::path(ZV_PREVIEW_SET).parent_path().parent_path() / "modules" / "help" / "ZVHLP0409.chm"))
        GTEST_SKIP() << "the build made no help files";
    ASSERT_TRUE(fs::exists(cab));
    FILE* p = popen(("gcab -t '" + cab.string() + "' 2>&1").c_str(), "r");
    ASSERT_NE(nullptr, p);
    std::string listed;
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) listed += buf;
    EXPECT_EQ(0, pclose(p)) << listed;
    EXPECT_EQ("ZVHLP0409.chm\nZVHLP0407.chm\n", listed);
    EXPECT_NE(std::string::npos, DDI::PreviewIniText(u"ZVP45X4.E.CFX").find("HelpCab=ZVP450HC.CAB"));
}

TEST(StandaloneSheets, PreviewDialog) {
    zv::ClearInput();
    const fs::path set = PreviewSet("preview_dialog", true);
    const std::string path = (set / "ZVP45X4.E.CFX").string();
    const fs::path marker = set / "marker";
    setenv("ZV_EXPORT_MARKER", marker.c_str(), 1);
    EXPECT_EQ(0, DDI::PreviewDialog(path.c_str(), 0x409, 1999));

    zv::SetDialogInput(EndScript(1000, u"", IDOK));
    LONG_PTR style = 0;
    zv::SetInputObserver([&](HWND dialog, const zv::InputStep&) { style = GetWindowLongPtrW(dialog, GWL_STYLE); });
    EXPECT_EQ(1, DDI::PreviewDialog(path.c_str(), 0x409, 0x10000 | 1000));  // the low 16 bits
    zv::SetInputObserver(nullptr);
    EXPECT_NE(0, style & LONG_PTR(WS_POPUP));
    EXPECT_EQ(0, style & LONG_PTR(WS_CHILD));
    EXPECT_FALSE(fs::exists(marker)) << "the resource module's code ran";
    EXPECT_TRUE(PreviewFolders().empty());
#ifdef ZV_EXPORT_MODULE
    // The module does leave its marker when its code runs.
    HMODULE code = LoadLibraryA((set / "ZVP450bc.dll").c_str());
    ASSERT_NE(nullptr, code);
    EXPECT_TRUE(fs::exists(marker));
    FreeLibrary(code);
#endif
    unsetenv("ZV_EXPORT_MARKER");
}

#endif  // ZV_PREVIEW_SET

}  // namespace
