// zvhost forms on the sample installation: the paper sources with a form
// file of the forms data folder, the sample-page job and the overlay list at
// the printer's port (the bytes written out by hand from the command table),
// and a form's settings put into the UI core.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/files.h"
#include "tools/zvhost/tests/host_tool_util.h"
#include "ui/forms/tests/formwriter.h"
#include "ui/forms/tests/sampleforms.h"
#include "ui/formdlg/tests/pngcolours.h"

namespace {

namespace fs = std::filesystem;

const std::string kPage =
    "@RKP EN LA=VKX/PAGE-COLOR\n"
    "\x1d" "5;0;1afo{MFORMA";
const std::string kTail = "\x1d" "16;0ssF\x1d" "0spF\x1d" "0tfF\x1d" "0stF\x1d" "0weF\x1d" "10wcF\x1d" "10hpF";
std::string Set(int dpi) {
    return "\x1b\x01@RKP SET RS=" + std::to_string(dpi) +
           " PU=AU MF=OFF DX=OFF ZO=OFF SZ=OFF RI=ON SN=OFF GAMMAMODE=NORMAL SL=YES CO=1 QT=1 PK=NM\n";
}
// The sample's resolutions 300, 600 and 1200 give pages at 600 (q = 2) and
// 300 (q = 1); 150 has none.
const std::string kGolden = Set(600) + kPage + "\x1d" "0;0.12muE\x1d" "120;120loE\x1d" "0sfo{M" + kTail +
                            "\x1d" "0X\x1d" "90Y\x1d" "0pfo{M\x0c" + Set(300) + kPage + "\x1d" "0;0.24muE\x1d" +
                            "60;60loE\x1d" "0sfo{M" + kTail + "\x1d" "0X\x1d" "45Y\x1d" "0pfo{M\x0c" + "\x1b\x01";

class FormsHostJobs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { install_ = Run("demo"); }
    static std::string Host() { return std::string(std::getenv("ZVHOST")) + " --root " + zv::Root().string(); }
    static std::string Run(const std::string& args) {
        return zvhost_test::Shell(Host() + " " + args + " 2>&1; echo rc=$?");
    }
    static std::string Port() {
        std::ifstream in(zv::MapPath(std::u16string(u"C:\\ZVOutput\\ZV-P4500.prn")), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    void SetUp() override { ASSERT_NE(install_.find("rc=0"), std::string::npos) << install_; }
    static std::string install_;
};
std::string FormsHostJobs::install_;

}  // namespace

TEST_F(FormsHostJobs, SampleFormsAreInstalledAndShownInTheViewDialog) {
    // The sample's form files are the tests' writer's, and the install put
    // them into the forms data folder; none is offered as a paper source.
    // ZV_UPDATE_SAMPLE_FORMS=1 writes them anew from the specs first.
    const fs::path source = fs::path(std::getenv("ZV_SOURCE_DIR")) / "samples" / "forms";
    for (const formtest::SampleForm& f : formtest::SampleForms()) {
        if (std::getenv("ZV_UPDATE_SAMPLE_FORMS")) {
            ASSERT_TRUE(formtest::WriteFormFile(source, f.file, f.spec));
        }
        std::ifstream in(source / f.file, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::vector<uint8_t> want = formtest::FormFileBytes(f.spec);
        EXPECT_EQ(bytes, std::string(want.begin(), want.end())) << f.file;
    }
    EXPECT_NE(install_.find("Form files Invoice.zfp, Letterhead.zfp, Memo.zfp into C:\\Users\\Public\\Documents\\ZAVRO"),
              std::string::npos) << install_;
    std::string out = Run("forms ZV-P4500 folder");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    for (const char* line : {"INVOICE\tInvoice.zfp\tflag 1\tid 1001\n", "LETTERHEAD\tLetterhead.zfp\tflag 1\tid 1002\n",
                             "MEMO\tMemo.zfp\tflag 1\tid 1003\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    out = Run("forms ZV-P4500 items");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    for (const char* id : {"\n1001\t", "\n1002\t", "\n1003\t"}) EXPECT_EQ(out.find(id), std::string::npos) << out;

    // The selection dialog lists the colour forms (LETTERHEAD, MEMO) of the
    // colour model; MEMO's front preview opens the view dialog, whose image
    // area shows MEMO's page image (light blue) as the preview does.
    const fs::path pngs = zv::Root() / "view-pngs";
    out = Run("dialog ZV-P4500 1250 --script " + std::string(ZV_FORM_SCRIPTS) + "/view_form.txt --png-each '" +
              pngs.string() + "'");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("Rendered 'view'"), std::string::npos) << out;
    const long shown = formdlg_test::PixelsNear(formdlg_test::PngColours(pngs / "view.png"), 0xB0D0F0, 0);
    EXPECT_GT(shown, 1000) << "the page image in the view";
    EXPECT_EQ(formdlg_test::PixelsNear(formdlg_test::PngColours(pngs / "chosen.png"), 0xB0D0F0, 0), shown)
        << "the same picture as the front preview";
}

TEST_F(FormsHostJobs, SamplePagesAndOverlayListAtThePort) {
    const std::string before = Port();
    std::string out = Run("forms ZV-P4500 sample FORMA --mode 1");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    std::string port = Port();
    ASSERT_GE(port.size(), before.size());
    EXPECT_EQ(port.substr(before.size()), kGolden);

    // A name outside the form-name rule: refused, nothing sent.
    out = Run("forms ZV-P4500 sample 'A B' --mode 1");
    EXPECT_NE(out.find("rc=1"), std::string::npos) << out;
    out = Run("forms ZV-P4500 sample FORMA --mode 3");
    EXPECT_NE(out.find("rc=1"), std::string::npos) << out;
    EXPECT_EQ(Port().size(), port.size());

    // The overlay list: nothing after No, 29 bytes after Yes.
    out = Run("forms ZV-P4500 overlay-list");
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("Print the list of the form overlays"), std::string::npos) << out;
    EXPECT_EQ(Port().size(), port.size());
    out = Run("forms ZV-P4500 overlay-list --yes");
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
    const std::string now = Port();
    ASSERT_EQ(now.size(), port.size() + 29);
    EXPECT_EQ(now.substr(port.size()), "\x1b\x01@RKP PRINT FORMOVERLAYLIST\n");
}

TEST_F(FormsHostJobs, FormFileAsPaperSourceAndItsSettings) {
    const fs::path folder = zv::MapPath(std::u16string(u"C:\\Users\\Public\\Documents\\ZAVRO\\ZAVRO Pane!5 Data"));
    formtest::FormFileSpec mono;
    mono.name = "LETTER", mono.number = 5, mono.value = 258, mono.colour = 2;
    mono.paperSizeId = 1000, mono.orientation = 2, mono.resolution = 1200;
    ASSERT_TRUE(formtest::WriteFormFile(folder, "L.zfp", mono));
    formtest::FormFileSpec colour = mono;
    colour.name = "COLOUR", colour.number = 6, colour.colour = 1;
    ASSERT_TRUE(formtest::WriteFormFile(folder, "C.zfp", colour));
    // The sample is a monochrome model: the colour form is not offered.
    std::string out = Run("forms ZV-P4500 items");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("\n1005\tLETTER\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("1006"), std::string::npos) << out;

    out = Run("forms ZV-P4500 apply '" + (folder / "L.zfp").string() + "'");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("800: item 1 -> item 2"), std::string::npos) << out;
    EXPECT_NE(out.find("200: item 9 -> item 256"), std::string::npos) << out;
    EXPECT_NE(out.find("200/256: c 2100 D 2970"), std::string::npos) << "the form's own paper as the custom size\n" << out;
    out = Run("forms ZV-P4500 apply /no/such.zfp");
    EXPECT_NE(out.find("rc=2"), std::string::npos) << out;
}

TEST_F(FormsHostJobs, LoginDeleteAndEditOfTheLocalPrinter) {
    const fs::path pw = zv::Root() / "admin-password";
    std::ofstream(pw) << "s3cret\n";
    // A printer on a local port gets no request: the login is refused.
    std::string out = Run("forms ZV-P4500 login --password-file '" + pw.string() + "'");
    EXPECT_NE(out.find("prompts: 0"), std::string::npos) << out;
    EXPECT_NE(out.find("rc=3"), std::string::npos) << out;
    // Names outside the form-name rule, or none, are refused before the login.
    for (const char* bad : {"delete 'A B'", "delete", "delete FORMA --all", "delete --colour 3 FORMA",
                            "login --password-file /no/such/file"}) {
        out = Run(std::string("forms ZV-P4500 ") + bad + " < /dev/null");
        EXPECT_NE(out.find("rc=1"), std::string::npos) << bad << "\n" << out;
    }

    // The edit dialog's OK on a form file of the forms data folder.
    const fs::path folder = zv::MapPath(std::u16string(u"C:\\Users\\Public\\Documents\\ZAVRO\\ZAVRO Pane!5 Data"));
    formtest::FormFileSpec form;
    form.name = "EDITME", form.number = 7, form.value = 258, form.listed = true, form.extended = true;
    for (uint8_t colour : {uint8_t(1), uint8_t(2)}) {
        form.colour = colour;
        ASSERT_TRUE(formtest::WriteFormFile(folder, colour == 1 ? "E1.zfp" : "E2.zfp", form));
    }
    // Whichever colour the printer's settings list.
    out = Run("forms ZV-P4500 edit '" + (folder / "E1.zfp").string() +
              "' --description 'Invoice overlay' --listed no --kind 2 --value 259");
    if (out.find("rc=2") != std::string::npos)
        out = Run("forms ZV-P4500 edit '" + (folder / "E2.zfp").string() +
                  "' --description 'Invoice overlay' --listed no --kind 2 --value 259");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("listed no, kind 2, value 259, description \"Invoice overlay\""), std::string::npos) << out;
    out = Run("forms ZV-P4500 edit /no/such.zfp");
    EXPECT_NE(out.find("rc=2"), std::string::npos) << out;
    out = Run("forms ZV-P4500 edit '" + (folder / "E1.zfp").string() + "' --value 7");
    EXPECT_NE(out.find("rc=1"), std::string::npos) << "no item 7 of 247\n" << out;
}

TEST_F(FormsHostJobs, ScriptedSelectionPresetAndDeletion) {
    const fs::path folder = zv::MapPath(std::u16string(u"C:\\Users\\Public\\Documents\\ZAVRO\\ZAVRO Pane!5 Data"));
    // The folder holds this form alone.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) fs::remove(e.path(), ec);
    formtest::FormFileSpec front;
    front.name = "FRONT", front.number = 9;
    // One of the two colours is listed, whichever the printer's settings take.
    for (uint8_t colour : {uint8_t(1), uint8_t(2)}) {
        front.colour = colour;
        ASSERT_TRUE(formtest::WriteFormFile(folder, colour == 1 ? "F1.zfp" : "F2.zfp", front));
    }
    const std::string scripts = ZV_FORM_SCRIPTS;
    const fs::path pngs = zv::Root() / "selection-pngs";
    std::string out = Run("dialog ZV-P4500 1250 --script " + scripts + "/select_and_save.txt --png-each '" +
                          pngs.string() + "'");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("Dialog ended with 1"), std::string::npos) << out;
    // Every step drawn: ImageMagick reads the pictures back.
    for (const char* name : {"opened", "chosen", "first-page", "saved", "named"}) {
        const std::string info = zvhost_test::Shell("identify -format '%m %w' '" + (pngs / name).string() + ".png' 2>&1");
        EXPECT_EQ(info.rfind("PNG ", 0), 0u) << name << ": " << info;
    }
    // The preset file holds MINE with the front form.
    out = Run("forms ZV-P4500 presets --kind 1 --folder '" + folder.string() + "'");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    EXPECT_NE(out.find("MINE"), std::string::npos) << out;
    EXPECT_NE(out.find("FRONT"), std::string::npos) << out;
    out = Run("dialog ZV-P4500 1250 --script " + scripts + "/choose_preset.txt --png-each '" + pngs.string() + "'");
    EXPECT_NE(out.find("Dialog ended with 1"), std::string::npos) << out;

    // The deletion dialog sends one job per name, in order, to the port.
    const std::string before = Port();
    out = Run("dialog ZV-P4500 1256 --script " + scripts + "/delete_forms.txt --png-each '" + pngs.string() + "'");
    ASSERT_NE(out.find("rc=0"), std::string::npos) << out;
    const std::string sent = Port().substr(before.size());
    const size_t a = sent.find(std::string("dfo{M\x01\x02\x03\x04", 9) + "FORMA");
    const size_t b = sent.find(std::string("dfo{M\x01\x02\x03\x04", 9) + "FORMB");
    ASSERT_NE(a, std::string::npos) << out;
    ASSERT_NE(b, std::string::npos) << out;
    EXPECT_LT(a, b);
}
