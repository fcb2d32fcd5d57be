// zvhost stamp-render: a text stamp drawn as a player prints it on a page of
// A4 at 600 dots per inch and as the stamp dialogs preview it, read back by
// ImageMagick; the placement and the expanded text it prints; bad
// arguments refused.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/files.h"
#include "tools/zvhost/tests/host_tool_util.h"
#include "ui/stamp/stampdata.h"

namespace {

namespace fs = std::filesystem;
using zvhost_test::Shell;
using zvhost_test::ShellLine;

class HostStampRender : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) / ("stamprender-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    static std::string Host() { return std::string(std::getenv("ZVHOST")) + " --root " + zv::Root().string(); }
    std::string Run(const std::string& args) { return Shell(Host() + " " + args + " 2>&1; echo rc=$?"); }
    // A red watermark "'user' DRAFT 'date'" at half the page's width, turned
    // by 30 degrees, with a box frame.
    std::string Record(int kind = 3) {
        Stamp::COwnedStamp r;
        r.SetValue(Stamp::CStampDataValue(7), 1);
        r.SetValue(Stamp::CStampDataValue(u"'user' DRAFT 'date'"), 5);
        r.SetValue(Stamp::CStampDataValue(kind), 9);
        r.SetValue(Stamp::CStampDataValue(1), 10);
        r.SetValue(Stamp::CStampDataValue::Pair(0, 0), 13);
        r.SetValue(Stamp::CStampDataValue(50), 17);
        r.SetValue(Stamp::CStampDataValue(50), 18);
        r.SetValue(Stamp::CStampDataValue(300), 20);
        r.SetValue(Stamp::CStampDataValue(u"Arial"), 21);
        r.SetValue(Stamp::CStampDataValue(int32_t(0x0000FF)), 22);
        r.SetValue(Stamp::CStampDataValue(1), 27);
        r.SetValue(Stamp::CStampDataValue(Stamp::kWatermark), 37);
        const fs::path file = dir_ / ("stamp" + std::to_string(kind) + ".rec");
        std::ofstream f(file, std::ios::binary);
        f.write(reinterpret_cast<const char*>(r.data()), 904);
        return file.string();
    }
    fs::path dir_;
};

TEST_F(HostStampRender, PrintAndPreviewRenders) {
    const std::string record = Record();
    const fs::path bmp = dir_ / "s.bmp", png = dir_ / "p.png";
    const std::string print = Run("stamp-render --record " + record + " --page 4960x7016 --bits 1 --field user=ann " +
                                  "--field time=2026-12-19T08:30 --out " + bmp.string());
    ASSERT_NE(print.find("rc=0"), std::string::npos) << print;
    EXPECT_NE(print.find("text: ann DRAFT "), std::string::npos) << print;
    EXPECT_NE(print.find("26"), print.rfind("text: ")) << "the date of the time stamp: " << print;
    EXPECT_NE(print.find("text quad: ("), std::string::npos) << print;
    EXPECT_NE(print.find("bounding box: ("), std::string::npos) << print;
    EXPECT_NE(print.find("wrote " + bmp.string() + ": 4960 x 7016, 1 bits"), std::string::npos) << print;
    EXPECT_EQ("4960 7016 1 BMP3", ShellLine("identify -format '%w %h %z %m' " + bmp.string()));
    // Two colours: the lightened red of the table and white.
    const std::string colours = Shell("convert " + bmp.string() + " -unique-colors txt:- 2>&1");
    EXPECT_NE(colours.find("#FF7F7F"), std::string::npos) << colours;
    EXPECT_NE(colours.find("#FFFFFF"), std::string::npos) << colours;

    const std::string preview = Run("stamp-render --record " + record +
                                    " --preview --page 2100x2970 --image 210x297 --out " + png.string());
    ASSERT_NE(preview.find("rc=0"), std::string::npos) << preview;
    EXPECT_EQ("210 297 PNG", ShellLine("identify -format '%w %h %m' " + png.string()));
    EXPECT_NE(Shell("convert " + png.string() + " -unique-colors txt:-").find("#FF7F7F"), std::string::npos);

    // Cut to the stamp's box: the box's size.
    const std::string cut = Run("stamp-render --record " + record + " --page 2100x2970 --bits 24 --cut --out " +
                                png.string());
    ASSERT_NE(cut.find("rc=0"), std::string::npos) << cut;
    int l = 0, t = 0, r = 0, b = 0;
    ASSERT_EQ(4, std::sscanf(cut.substr(cut.find("bounding box: ")).c_str(), "bounding box: (%d, %d)-(%d, %d)", &l, &t,
                             &r, &b))
        << cut;
    EXPECT_EQ(std::to_string(r - l) + " " + std::to_string(b - t),
              ShellLine("identify -format '%w %h' " + png.string()));
}

// The printer's current stamps as its settings hold them: the sample's
// watermark is none, drawn as an empty image; its security text is a tiled
// text, drawn as its tile stretched over the image.
TEST_F(HostStampRender, PrinterCurrentStamp) {
    const std::string install = Run("install");
    ASSERT_NE(install.find("rc=0"), std::string::npos) << install;
    const fs::path png = dir_ / "none.png";
    const std::string got = Run("stamp-render --printer ZV-P4500 --page 300x200 --out " + png.string());
    ASSERT_NE(got.find("rc=0"), std::string::npos) << got;
    EXPECT_NE(got.find("bounding box: (0, 0)-(0, 0)"), std::string::npos) << got;
    EXPECT_EQ("300 200 1", ShellLine("identify -format '%w %h %k' " + png.string()));
    const std::string tiled =
        Run("stamp-render --printer ZV-P4500 --security-text --page 300x200 --out " + png.string());
    EXPECT_NE(tiled.find("placement: none (a repeated or tiled text)"), std::string::npos) << tiled;
    EXPECT_NE(tiled.find("rc=0"), std::string::npos) << tiled;
    EXPECT_EQ("300 200", ShellLine("identify -format '%w %h' " + png.string()));
    EXPECT_NE(Run("stamp-render --printer NoSuchPrinter --page 30x20 --out " + png.string()).find("rc="),
              std::string::npos);
    EXPECT_EQ(Run("stamp-render --printer NoSuchPrinter --page 30x20 --out " + png.string()).find("rc=0"),
              std::string::npos);
}

// Through the export as a player calls it: the sample's UI module (zvui)
// from its driver INI, the players' request (negative page height, image
// 0 x 0) giving the top row first; the bitmap file read back by ImageMagick
// with its size and depth, the PNG beside it.
TEST_F(HostStampRender, ThroughTheExport) {
    const std::string install = Run("install");
    ASSERT_NE(install.find("rc=0"), std::string::npos) << install;
    const fs::path png = dir_ / "s.png", bmp = dir_ / "s.bmp";
    const std::string got = Run("stamp-render --export --printer ZV-P4500 --security-text --page 600x-400 --bits 8 "
                                "--out " + png.string());
    ASSERT_NE(got.find("rc=0"), std::string::npos) << got;
    EXPECT_NE(got.find("left 0, top 0"), std::string::npos) << got;
    EXPECT_NE(got.find("600 x 400 (top row first), 8 bits"), std::string::npos) << got;
    EXPECT_EQ("600 400 8 BMP3", ShellLine("identify -format '%w %h %z %m' " + bmp.string()));
    EXPECT_EQ("600 400 PNG", ShellLine("identify -format '%w %h %m' " + png.string()));
    // A record of the test: a cut watermark (mode 1), its box's left and top.
    const std::string cut = Run("stamp-render --export --printer ZV-P4500 --record " + Record() +
                                " --page 400x300 --bits 1 --mode 1 --out " + bmp.string());
    ASSERT_NE(cut.find("rc=0"), std::string::npos) << cut;
    EXPECT_EQ(cut.find("left 0, top 0"), std::string::npos) << cut;
    // Refused by the export: bit count 2 cannot be asked (rc 1), an image
    // 0 x 100 is refused by the call (rc 4); --export needs the printer.
    EXPECT_NE(Run("stamp-render --export --printer ZV-P4500 --page 10x10 --bits 2 --out " + png.string()).find("rc=1"),
              std::string::npos);
    EXPECT_NE(Run("stamp-render --export --printer ZV-P4500 --page 10x10 --image 0x100 --out " + png.string())
                  .find("rc=4"),
              std::string::npos);
    EXPECT_NE(Run("stamp-render --export --record " + Record() + " --page 10x10 --out " + png.string()).find("rc=1"),
              std::string::npos);
}

TEST_F(HostStampRender, BadRequestsRefused) {
    const std::string record = Record(), out = (dir_ / "x.png").string();
    const fs::path shortFile = dir_ / "short.rec";
    std::ofstream(shortFile) << "short";
    struct Case {
        std::string args;
        const char* rc;
    } cases[] = {
        {"--record " + record + " --page 0x10 --out " + out, "rc=1"},
        {"--record " + record + " --page 100x100", "rc=1"},
        {"--record " + record + " --page 100x100 --out x.gif", "rc=1"},
        {"--page 100x100 --out " + out, "rc=1"},
        {"--record " + record + " --printer P --page 100x100 --out " + out, "rc=1"},
        {"--record " + record + " --page 100x100 --bits 3 --out " + out, "rc=1"},
        {"--record " + record + " --page 100x100 --field who=me --out " + out, "rc=1"},
        {"--record " + record + " --page 100x100 --field time=yesterday --out " + out, "rc=1"},
        {"--record " + shortFile.string() + " --page 100x100 --out " + out, "rc=3"},
        {"--record " + Record(4) + " --page 100x100 --out " + out, "rc=4"},  // a picture not there
        {"--record " + record + " --page 100x100 --out " + (dir_ / "no" / "x.png").string(), "rc=4"},
    };
    for (const Case& c : cases) {
        const std::string got = Run("stamp-render " + c.args);
        EXPECT_NE(got.find(c.rc), std::string::npos) << c.args << "\n" << got;
    }
}

}  // namespace
