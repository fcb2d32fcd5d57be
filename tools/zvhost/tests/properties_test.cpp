// "zvhost properties" and "zvhost printer-properties" on the sample
// installation: the document sheet played to OK writes a valid DEVMODE
// equal to the printer's stored one but for the bits the sheet clears, one
// picture per page shown (read back by ImageMagick) and one more of a page
// typed on, as it was left; Cancel writes nothing;
// the path without a sheet gives the same DEVMODE; the printer's sheet
// leaves a 953-byte "ZVDeviceProperty".
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/spool/spool.h"
#include "tools/zvhost/tests/host_tool_util.h"
#include "ui/settings/driver_devmode.h"

namespace {

namespace fs = std::filesystem;
using zvhost_test::Bytes;
using zvhost_test::Shell;
using zvhost_test::ShellLine;

class HostProperties : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        install_ = Shell(Host() + " demo 2>&1; echo rc=$?");
        dir_ = zv::Root() / "properties-work";
        fs::create_directories(dir_);
    }
    static std::string Host() { return std::string(std::getenv("ZVHOST")) + " --root " + zv::Root().string(); }
    static std::string Run(const std::string& args) { return Shell(Host() + " " + args + " 2>&1; echo rc=$?"); }
    static std::string Script(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        zvhost_test::Write(p, Bytes(text.begin(), text.end()));
        return p.string();
    }
    static Bytes WithoutSheetBits(Bytes dm) {
        zv::le::put32(dm.data(), DriverDevmode::kJobFlags, zv::le::get32(dm.data(), DriverDevmode::kJobFlags) & ~0x180u);
        return dm;
    }
    void SetUp() override { ASSERT_NE(install_.find("rc=0"), std::string::npos) << install_; }
    static std::string install_;
    static fs::path dir_;
};
std::string HostProperties::install_;
fs::path HostProperties::dir_;

}  // namespace

TEST_F(HostProperties, TheDocumentSheetPlayedToOk) {
    const fs::path stored = dir_ / "stored.bin", dm = dir_ / "dm.bin", pages = dir_ / "pages";
    ASSERT_NE(Run("devmode ZV-P4500 " + stored.string()).find("rc=0"), std::string::npos);
    const std::string visitAll = Script("visit-all-ok.txt", "page 1\npage 2\npage 3\npage 4\npage 5\nclick 1\n");
    const std::string out = Run("properties ZV-P4500 --out " + dm.string() + " --png " + pages.string() +
                                " --script " + visitAll);
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("DEVMODE size 7000"), std::string::npos) << out;
    const Bytes written = zvhost_test::Read(dm);
    ASSERT_EQ(7000u, written.size());
    EXPECT_TRUE(IsValidDEVMODE(reinterpret_cast<const DEVMODEW*>(written.data())));
    EXPECT_EQ(0u, zv::le::get32(written.data(), DriverDevmode::kJobFlags) & 0x180u);
    // Nothing was changed on the pages: the stored DEVMODE, but for the bits
    // the sheet's result clears.
    EXPECT_EQ(WithoutSheetBits(zvhost_test::Read(stored)), written);
    // One picture per page, as ImageMagick reads them, all of the sheet's size.
    std::string sizes;
    for (int page = 1; page <= 5; ++page) {
        const fs::path png = pages / ("page-" + std::to_string(page) + ".png");
        ASSERT_TRUE(fs::exists(png)) << out;
        const std::string size = ShellLine("identify -format '%w x %h' " + png.string());
        EXPECT_NE(out.find("Page " + std::to_string(page) + " rendered " + size + " pixels"), std::string::npos) << out;
        if (sizes.empty()) sizes = size;
        EXPECT_EQ(sizes, size);
    }

    // Without a sheet: the same DEVMODE, but for the bits the sheet clears.
    const fs::path noUi = dir_ / "noui.bin";
    const std::string plain = Run("properties ZV-P4500 --no-ui --out " + noUi.string());
    ASSERT_NE(plain.find("rc=0"), std::string::npos) << plain;
    EXPECT_EQ(WithoutSheetBits(zvhost_test::Read(noUi)), written);
}

// The typing script beside the tests on the sheet's layout page: the page
// is rendered as it opens and as OK leaves it; in the after-picture the PIN
// box shows asterisks whose pixels are those of the user-name box showing
// "****"; the PIN is never printed.
TEST_F(HostProperties, TypingOnAPageRendersItBeforeAndAfter) {
    const std::string typing = (fs::path(std::getenv("ZV_SOURCE_DIR")) / "tools/zvhost/tests/typing_sheet.txt").string();
    const fs::path typed = dir_ / "typed", dm = dir_ / "typed.bin";
    const std::string out = Run("properties ZV-P4500 --metrics fixed --script " + typing + " --png " + typed.string() +
                                " --out " + dm.string());
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("OK"), std::string::npos) << out;
    EXPECT_EQ(out.find("1234"), std::string::npos) << "the PIN is never printed";
    const fs::path before = typed / "page-3.png", after = typed / "page-3-after.png";
    ASSERT_TRUE(fs::exists(before)) << out;
    ASSERT_TRUE(fs::exists(after)) << out;
    const std::string size = ShellLine("identify -format '%w x %h' " + after.string());
    EXPECT_EQ(ShellLine("identify -format '%w x %h' " + before.string()), size);
    EXPECT_NE(out.find("Page 3 after the script's steps rendered " + size + " pixels to " + after.string()),
              std::string::npos)
        << out;
    // Only the page the script acted on is rendered again.
    int afters = 0;
    for (const auto& e : fs::directory_iterator(typed)) afters += e.path().filename().string().ends_with("-after.png");
    EXPECT_EQ(1, afters);

    const std::string stars = Script("sheet-stars.txt", "page 3\nclick 12100\ntype 17410 ****\ntype 17412 Report\nclick 2\n");
    const fs::path starred = dir_ / "starred";
    const std::string starsOut =
        Run("properties ZV-P4500 --metrics fixed --script " + stars + " --png " + starred.string());
    ASSERT_NE(starsOut.find("cancelled"), std::string::npos) << starsOut;
    // Fixed metrics: 6 x 11 base units.  The page lies 11 pixels right of the
    // sheet's edge and 30 down (a margin of 7 units and the 14-unit tabs);
    // on it the PIN box at 70, 130 and the user-name box at 70, 98 (dialog
    // units), 50 units wide.
    auto crop = [](const fs::path& png, int y, const fs::path& to) {
        return ShellLine("convert " + png.string() + " -crop 74x17+116+" + std::to_string(y) + " +repage " +
                         to.string() + " && echo ok");
    };
    const fs::path pin = dir_ / "sheet-pin.png", name = dir_ / "sheet-name.png", alice = dir_ / "sheet-alice.png",
                   pinBefore = dir_ / "sheet-pin-before.png";
    ASSERT_EQ(crop(after, 209, pin), "ok");
    ASSERT_EQ(crop(starred / "page-3-after.png", 165, name), "ok");
    ASSERT_EQ(crop(after, 165, alice), "ok");
    ASSERT_EQ(crop(before, 209, pinBefore), "ok");
    auto differ = [](const fs::path& a, const fs::path& b) {
        return ShellLine("compare -metric AE " + a.string() + " " + b.string() + " null: 2>&1");
    };
    EXPECT_EQ(differ(pin, name), "0") << "the PIN shows as many asterisks as an edit showing \"****\"";
    EXPECT_NE(differ(pin, alice), "0");
    EXPECT_NE(differ(pin, pinBefore), "0") << "the after-picture shows what was typed";

    // The fixed measurer draws every character as a block; with the fonts a
    // PIN's digits never reach the picture: another PIN leaves every pixel
    // as it was, where one other character of the job name does not.
    const Bytes script = zvhost_test::Read(typing);
    const std::string text(script.begin(), script.end());
    auto fontsAfter = [&](const std::string& name, const std::string& from, const std::string& to) {
        std::string variant = text;
        variant.replace(variant.find(from), from.size(), to);
        const fs::path pngs = dir_ / name;
        const std::string said = Run("properties ZV-P4500 --script " + Script(name + ".txt", variant) + " --png " +
                                     pngs.string());
        EXPECT_NE(said.find("rc=0"), std::string::npos) << said;
        return pngs / "page-3-after.png";
    };
    const fs::path fonts = fontsAfter("fonts", "1234", "1234");
    EXPECT_EQ(differ(fonts, fontsAfter("fonts-pin", "1234", "5678")), "0");
    EXPECT_NE(differ(fonts, fontsAfter("fonts-job", "Report", "Rep0rt")), "0");
}

TEST_F(HostProperties, CancelWritesNothing) {
    const fs::path dm = dir_ / "cancelled.bin";
    const std::string out = Run("properties ZV-P4500 --out " + dm.string() + " --script " +
                                Script("cancel.txt", "page 3\nclick 2\n"));
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("cancelled"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dm));
    // Without a script the sheet is cancelled too.
    EXPECT_NE(Run("properties ZV-P4500 --out " + dm.string()).find("cancelled"), std::string::npos);
    EXPECT_FALSE(fs::exists(dm));
}

TEST_F(HostProperties, ThePrinterSheetStoresTheDeviceProperties) {
    const fs::path dp = dir_ / "dp.bin";
    const std::string out =
        Run("printer-properties ZV-P4500 --script " + Script("ok.txt", "click 1\n") + " --out " + dp.string());
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_EQ(953u, fs::file_size(dp));
    EXPECT_NE(out.find("Directory service told: action 2"), std::string::npos) << out;
}

// --dialogs: after each page, the sub-dialogs its controls open, each as
// ImageMagick reads it at the size the dialog has; a render step of the
// script beside them.
TEST_F(HostProperties, SubDialogsAndRenderSteps) {
    for (const char* command : {"properties", "printer-properties"}) {
        SCOPED_TRACE(command);
        const fs::path pngs = dir_ / (std::string(command) + "-dialogs");
        const std::string script =
            Script("render.txt", "page 1\nrender first-page\npage 2\nhold Ctrl+Alt+F11\nrender second\nclick 2\n");
        const std::string out =
            Run(std::string(command) + " ZV-P4500 --png " + pngs.string() + " --dialogs --script " + script);
        ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
        size_t dialogs = 0;
        for (const auto& entry : fs::directory_iterator(pngs)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("dialog-", 0) != 0) continue;
            ++dialogs;
            const std::string size = ShellLine("identify -format '%w x %h' " + entry.path().string());
            EXPECT_NE(out.find("Rendered '" + entry.path().stem().string() + "' " + size + " pixels"), std::string::npos)
                << name << "\n" << out;
        }
        if (std::string(command) == "properties") {
            // The paper size of the sheet's start page (its second) opens
            // the output-paper dialog 1206 in its first form and dialog
            // 1207 in its second.
            for (const char* id : {"1206", "1207"}) {
                EXPECT_TRUE(fs::exists(pngs / ("dialog-" + std::string(id) + ".png"))) << id << "\n" << out;
                EXPECT_NE(out.find("Dialog " + std::string(id) + " of control 10101 over page 2"), std::string::npos)
                    << out;
            }
            EXPECT_EQ(out.find("the dialog templates have no such dialog"), std::string::npos) << out;
            EXPECT_GE(dialogs, 1u);
        }
        for (const char* name : {"first-page", "second"}) {
            const fs::path png = pngs / (std::string(name) + ".png");
            ASSERT_TRUE(fs::exists(png)) << out;
            const std::string size = ShellLine("identify -format '%w x %h' " + png.string());
            EXPECT_NE(out.find("Rendered '" + std::string(name) + "' " + size + " pixels"), std::string::npos) << out;
        }
        EXPECT_NE(out.find(std::string(command) == "properties" ? "cancelled\n" : "done\n"), std::string::npos)
            << "the script's own Cancel ends the sheet\n" << out;
    }
}

// --dialogs without a script: every page, then every sub-dialog of the
// sample's pages, each read back at the size the tool names.
TEST_F(HostProperties, EveryPageAndSubDialogWithoutAScript) {
    const fs::path pngs = dir_ / "all-dialogs";
    const std::string out = Run("properties ZV-P4500 --png " + pngs.string() + " --dialogs");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("cancelled"), std::string::npos) << out;
    for (int page = 1; page <= 5; ++page) {
        const fs::path png = pngs / ("page-" + std::to_string(page) + ".png");
        ASSERT_TRUE(fs::exists(png)) << out;
        const std::string size = ShellLine("identify -format '%w x %h' " + png.string());
        EXPECT_NE(out.find("Page " + std::to_string(page) + " rendered " + size + " pixels"), std::string::npos) << out;
    }
    // The output-paper, paper-size, extended-settings and setting-information dialogs, the
    // watermark and security-text dialogs of the layout page's buttons, and the field dialog
    // those open.
    for (const char* id : {"1206", "1207", "1208", "1227", "1218", "1219", "1242"}) {
        const fs::path dialog = pngs / ("dialog-" + std::string(id) + ".png");
        ASSERT_TRUE(fs::exists(dialog)) << id << "\n" << out;
        const std::string size = ShellLine("identify -format '%w x %h' " + dialog.string());
        EXPECT_NE(out.find("Rendered 'dialog-" + std::string(id) + "' " + size + " pixels"), std::string::npos)
            << out;
    }
    EXPECT_NE(out.find("Dialog 1242 of control 16713 over page"), std::string::npos) << out;
}

// The setup page with its settings preview and quality pictures: a quality
// chosen by its picture and then greyscale bring the greyscale qualities
// with their pictures, the preview shows the paper, and the about box is
// drawn; every picture is read back by ImageMagick.
TEST_F(HostProperties, TheSetupPageShowsThePreviewAndTheQualityOfTheColourMode) {
    const fs::path pngs = dir_ / "setup-preview";
    const std::string script = Script(
        "setup-preview.txt", "page 2\nrender setup-before\nclick 10143\nclick 10131\nrender setup-after\nclick 2\n");
    const std::string out =
        Run("properties ZV-P4500 --metrics fixed --png " + pngs.string() + " --script " + script);
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    const fs::path before = pngs / "setup-before.png", after = pngs / "setup-after.png";
    ASSERT_TRUE(fs::exists(before)) << out;
    ASSERT_TRUE(fs::exists(after)) << out;
    const std::string size = ShellLine("identify -format '%w x %h' " + before.string());
    EXPECT_EQ(ShellLine("identify -format '%w x %h' " + after.string()), size);
    // Fixed metrics (6 x 11 base units): the page lies 11 pixels right of
    // the sheet's edge and 30 down; the preview at 252, 7 (dialog units),
    // 72 x 112 units; the greyscale pictures and radios at 185, 223, 100 x
    // 49 units.
    auto crop = [](const fs::path& png, const std::string& geometry, const fs::path& to) {
        return ShellLine("convert " + png.string() + " -crop " + geometry + " +repage " + to.string() + " && echo ok");
    };
    auto colours = [](const fs::path& png) { return std::stoi(ShellLine("identify -format '%k' " + png.string())); };
    const fs::path preview = dir_ / "setup-preview.png", greyBefore = dir_ / "grey-before.png",
                   greyAfter = dir_ / "grey-after.png";
    ASSERT_EQ(crop(before, "108x154+389+40", preview), "ok");
    EXPECT_GE(colours(preview), 2) << "the paper line on the window colour";
    // Below the three text lines (12 pixels each) the page picture of image
    // list 1, 88 pixels high: pixels that are neither the window colour nor
    // the text's black (its grey page edge and blue arrows), not a white
    // field.
    const fs::path picture = dir_ / "setup-preview-picture.png";
    ASSERT_EQ(crop(before, "108x88+389+76", picture), "ok");
    const std::string pictured = ShellLine("convert " + picture.string() +
                                           " -fill black -opaque white -fill white +opaque black"
                                           " -format '%[fx:round(mean*w*h)]' info:");
    EXPECT_GT(std::stoi(pictured), 1000) << "the page picture is drawn";
    ASSERT_EQ(crop(before, "150x67+288+337", greyBefore), "ok");
    ASSERT_EQ(crop(after, "150x67+288+337", greyAfter), "ok");
    EXPECT_EQ(colours(greyBefore), 1) << "nothing of the greyscale qualities in colour";
    EXPECT_GT(colours(greyAfter), 3) << "their pictures in greyscale";

    const fs::path about = dir_ / "about.png";
    const std::string aboutOut = Run("dialog ZV-P4500 1249 --metrics fixed --png " + about.string());
    ASSERT_NE(aboutOut.find("rc=0"), std::string::npos) << aboutOut;
    EXPECT_NE(ShellLine("identify -format '%w x %h' " + about.string()), "");
}

// The printer's sheet with --dialogs: both pages, and the options, printer
// settings and toner display dialogs of the printer-settings page's buttons,
// each read back at the size the tool names.
TEST_F(HostProperties, ThePrinterSheetsPagesAndDialogs) {
    const fs::path pngs = dir_ / "printer-dialogs";
    const std::string out = Run("printer-properties ZV-P4500 --png " + pngs.string() + " --dialogs");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    for (const char* name : {"page-1", "page-2", "dialog-1204", "dialog-1210", "dialog-1234"}) {
        const fs::path png = pngs / (std::string(name) + ".png");
        ASSERT_TRUE(fs::exists(png)) << name << "\n" << out;
        const std::string size = ShellLine("identify -format '%w x %h' " + png.string());
        EXPECT_NE(out.find(" " + size + " pixels to " + png.string()), std::string::npos) << name << "\n" << out;
    }
    EXPECT_NE(out.find("Dialog 1234 of control 10415 over page 2"), std::string::npos) << out;
}

// The status-sheet buttons of the printer-settings page: each press prints
// one job named as its sheet, and the printer's port receives the job with
// the printer's command for that sheet (read back by the port-capture
// checker).
TEST_F(HostProperties, StatusSheetsReachThePrintersPort) {
    const fs::path capture = zv::Root() / "c" / "ZVOutput" / "ZV-P4500.prn";
    std::error_code ec;
    fs::remove(capture, ec);
    const std::string out = Run("printer-properties ZV-P4500 --script " +
                                Script("sheets.txt", "page 2\nclick 10419\nclick 10420\nclick 10421\nclick 2\n"));
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    const std::string frames = Run("dump-port " + capture.string());
    ASSERT_NE(frames.find("rc=0"), std::string::npos) << frames;
    EXPECT_NE(frames.find(": " + std::to_string(fs::file_size(capture)) + " bytes, 3 jobs"), std::string::npos) << frames;
    const struct {
        const char* document;
        const char* command;
    } sheets[] = {{"Configuration Status Sheet", "@RKP PRINT STATUSSHEET\n"},
                  {"Supplies Status Sheet", "@RKP PRINT SUPPLYSTATUSSHEET\n"},
                  {"Usage History Sheet", "@RKP PRINT COVERAGESHEET\n"}};
    size_t at = 0;
    for (const auto& sheet : sheets) {
        at = frames.find(std::string("DOCUMENT=\"") + sheet.document + "\"", at);
        ASSERT_NE(at, std::string::npos) << sheet.document << "\n" << frames;
        at = frames.find(std::string("status sheet: ") + sheet.command, at);
        ASSERT_NE(at, std::string::npos) << sheet.command << "\n" << frames;
    }
}

// The setup page's setting-information button: the dialog is drawn with
// the settings' text, and its print button sends a job named "SETTING_INFO"
// that reaches the printer's port (the job names no output file of its own,
// so the spooler gives it to the port), read back by the port-capture
// checker beside the dialog's picture.
TEST_F(HostProperties, TheSettingInformationIsDrawnAndPrinted) {
    const fs::path capture = zv::Root() / "c" / "ZVOutput" / "ZV-P4500.prn";
    std::error_code ec;
    fs::remove(capture, ec);
    const fs::path pngs = dir_ / "setting-info";
    const std::string script =
        Script("setinfo.txt", "page 2\nclick 10005\nclick 2\n\ndialog 1227\nrender setting-info\nclick 17701\nclick 1\n");
    const std::string out = Run("properties ZV-P4500 --png " + pngs.string() + " --script " + script);
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    const fs::path png = pngs / "setting-info.png";
    ASSERT_TRUE(fs::exists(png)) << out;
    const std::string size = ShellLine("identify -format '%w x %h' " + png.string());
    EXPECT_NE(out.find("Rendered 'setting-info' " + size + " pixels"), std::string::npos) << out;
    // The text area is not blank: the picture has more than the dialog's
    // face and the text's background.
    EXPECT_GT(std::stoi(ShellLine("convert " + png.string() + " -format %k info:")), 2);
    ASSERT_TRUE(fs::exists(capture)) << out;
    const std::string frames = Run("dump-port " + capture.string());
    ASSERT_NE(frames.find("rc=0"), std::string::npos) << frames;
    EXPECT_NE(frames.find(": " + std::to_string(fs::file_size(capture)) + " bytes, 1 job"), std::string::npos) << frames;
    EXPECT_NE(frames.find("DOCUMENT=\"SETTING_INFO\""), std::string::npos) << frames;
    // Nothing was written beside the port under a name of its own.
    for (const auto& entry : fs::directory_iterator(capture.parent_path()))
        EXPECT_EQ(entry.path().filename(), capture.filename());
}

// --dialogs also draws the sub-dialogs the script opens, as they open: the
// tool's own run of a template over its page is its first picture, the
// script's run of it the second, each read back at the size the tool names.
TEST_F(HostProperties, ScriptOpenedSubDialogsCountOnFromTheToolsOwnRun) {
    const fs::path pngs = dir_ / "script-dialogs";
    const std::string script = Script("opens.txt", "click 10003\nclick 2\n\ndialog 1229\nclick 2\n");
    const std::string out = Run("properties ZV-P4500 --png " + pngs.string() + " --dialogs --script " + script);
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("Dialog 1229 of control 10003 over page 2"), std::string::npos) << out;
    const fs::path first = pngs / "dialog-1229.png", second = pngs / "dialog-1229-2.png";
    ASSERT_TRUE(fs::exists(first)) << out;
    ASSERT_TRUE(fs::exists(second)) << out;
    EXPECT_NE(out.find("Rendered 'dialog-1229' " + ShellLine("identify -format '%w x %h' " + first.string()) + " pixels"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Dialog 1229 rendered " + ShellLine("identify -format '%w x %h' " + second.string()) + " pixels"),
              std::string::npos)
        << out;
    EXPECT_FALSE(fs::exists(pngs / "dialog-1229-3.png")) << out;
    EXPECT_NE(out.find("cancelled\n"), std::string::npos) << out;
}

// The favourites page: landscape chosen on the basic page shows the current
// settings on the favourites page; they are saved as "Office" with a
// comment and an icon in the save dialog and exported, and the page and the
// dialog are drawn (read back by ImageMagick at the sizes the tool names).
TEST_F(HostProperties, AFavouriteSavedAndExportedFromTheFavouritesPage) {
    const fs::path pngs = dir_ / "favourites";
    const std::string script = Script("favourites.txt",
                                      "page 2\nclick 10104\npage 1\nclick 10710\n"
                                      "answer file C:\\Users\\Public\\Office.zpc\nclick 10712\n"
                                      "render page-1008\nclick 2\n\n"
                                      "dialog 1247\nsettext 10802 Office\nsettext 10804 Letters\nchoose 10801 #2\n"
                                      "click 10803\nclick 2\n");
    const std::string out = Run("properties ZV-P4500 --png " + pngs.string() + " --dialogs --script " + script);
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    for (const char* name : {"page-1008", "dialog-1247"}) {
        const fs::path png = pngs / (std::string(name) + ".png");
        ASSERT_TRUE(fs::exists(png)) << name << "\n" << out;
        const std::string size = ShellLine("identify -format '%w x %h' " + png.string());
        EXPECT_NE(out.find(std::string(name) + "' " + size + " pixels"), std::string::npos) << name << "\n" << out;
    }
    EXPECT_NE(out.find("Save dialog \"Export\" (flags 0x2) answered \"C:\\Users\\Public\\Office.zpc\""),
              std::string::npos)
        << out;
    const fs::path exported = zv::Root() / "c" / "Users" / "Public" / "Office.zpc";
    ASSERT_TRUE(fs::exists(exported)) << out;
    EXPECT_EQ(ShellLine("stat -c %s " + exported.string()), "7584");
}

// A watermark and a security text added in their dialogs from the layout
// page, then OK in the sheet: the DEVMODE carries both 904-byte records
// (at 400 and 1304), read back by Python's struct module.  In a colour job
// the driver keeps only a watermark of colour item 0 and a security text of
// colour item 3, so the script picks those; the security text gets the user
// field from the field dialog at the end of its text.  Both are registered
// as entry 769 of the printer's user data.
TEST_F(HostProperties, StampsAddedInTheirDialogsReachTheDevmode) {
    const std::string script = Script("stamps.txt",
                                      "page 3\nclick 15824\nclick 15825\nclick 1\n\n"
                                      "dialog 1218\nsettext 16706 Draft\nsettext 16710 DRAFT\nchoose 16736 #0\nclick 1\n\n"
                                      "dialog 1219\nsettext 16783 Internal\nsettext 16787 INTERNAL\nclick 16788\n"
                                      "choose 16817 #2\nclick 1\n\n"
                                      "dialog 1242\nclick 16841\n");
    const fs::path dm = dir_ / "stamps.bin";
    const std::string out = Run("properties ZV-P4500 --out " + dm.string() + " --script " + script);
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    ASSERT_NE(out.find("OK\n"), std::string::npos) << out;
    const std::string decoder = Script("stamps.py",
                                       "import struct, sys\n"
                                       "b = open(sys.argv[1], 'rb').read()\n"
                                       "for at in (400, 1304):\n"
                                       "    r = b[at:at + 904]\n"
                                       "    version, size = struct.unpack_from('<II', r, 0)\n"
                                       "    name = r[8:72].decode('utf-16-le').split('\\0')[0]\n"
                                       "    text = r[72:200].decode('utf-16-le').split('\\0')[0]\n"
                                       "    ident, kind = struct.unpack_from('<hh', r, 736)\n"
                                       "    print('%x %d %s|%s %d %d' % (version, size, name, text.replace('\\r\\n', '/'), ident, kind))\n");
    const std::string records = Shell("python3 " + decoder + " " + dm.string() + " 2>&1");
    EXPECT_EQ(records,
              "20000 904 Draft|DRAFT 769 3\n"
              "20000 904 Internal|INTERNAL/'user' 769 2\n");
    // The registered entries are the printer's user data (printer data of
    // the driver INI's UCFX file), read back by xmllint.
    HANDLE printer = nullptr;
    ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"ZV-P4500"), &printer, nullptr));
    std::u16string value = u"ZVP4500X.DAT";
    DWORD type = 0, needed = 0;
    GetPrinterDataW(printer, value.data(), &type, nullptr, 0, &needed);
    Bytes user(needed);
    const DWORD rc = GetPrinterDataW(printer, value.data(), &type, user.data(), needed, &needed);
    ClosePrinter(printer);
    ASSERT_EQ(rc, DWORD(ERROR_SUCCESS));
    const fs::path xml = dir_ / "user-items.xml";
    zvhost_test::Write(xml, user);
    auto name = [&](const char* function) {
        return ShellLine("xmllint --xpath 'string(//*[local-name()=\"F\"][@a=\"" + std::string(function) +
                         "\"]/*[local-name()=\"E\"][@a=\"769\"]/*[local-name()=\"z\"])' " + xml.string());
    };
    EXPECT_EQ(name("249"), "Draft");
    EXPECT_EQ(name("250"), "Internal");
}

TEST_F(HostProperties, ClearErrors) {
    struct Case {
        std::string args, says;
        int rc;
    };
    const Case cases[] = {
        {"properties", "usage: zvhost properties PRINTER", 1},
        {"properties ZV-P4500 --bogus", "unknown argument '--bogus'", 1},
        {"properties ZV-P4500 --no-ui --png x", "--no-ui shows no sheet", 1},
        {"properties nobody", "printer 'nobody'", 3},
        {"properties ZV-P4500 --script /nonexistent/s.txt", "cannot read the script", 3},
        {"printer-properties", "usage: zvhost printer-properties PRINTER", 1},
        {"properties ZV-P4500 --dialogs", "--dialogs needs --png DIR", 1},
        {"printer-properties ZV-P4500 --dialogs", "--dialogs needs --png DIR", 1},
    };
    const std::string badScript = Script("bad.txt", "page 0\n");
    for (const Case& c : cases) {
        const std::string out = Run(c.args);
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << "\n" << out;
        EXPECT_NE(out.find("rc=" + std::to_string(c.rc)), std::string::npos) << c.args << "\n" << out;
    }
    const std::string out = Run("properties ZV-P4500 --script " + badScript);
    EXPECT_NE(out.find(badScript + ": line 1: 'page' needs the page's number"), std::string::npos) << out;
    EXPECT_NE(out.find("rc=1"), std::string::npos) << out;
    const std::string unknown = Script("unknown.txt", "page 1\n\nwiggle 10101\n");
    for (const char* command : {"properties", "printer-properties"}) {
        const std::string said = Run(std::string(command) + " ZV-P4500 --script " + unknown);
        EXPECT_NE(said.find(unknown + ": line 3: unknown step 'wiggle'"), std::string::npos) << said;
        EXPECT_NE(said.find("rc=1"), std::string::npos) << said;
    }
    const std::string renders = Run("properties ZV-P4500 --script " + Script("r.txt", "render x\nclick 2\n"));
    EXPECT_NE(renders.find("the script's render steps need --png DIR"), std::string::npos) << renders;
    EXPECT_NE(renders.find("rc=1"), std::string::npos) << renders;
}
