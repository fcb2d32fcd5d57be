// End to end: jobs printed for the job arranger, then a pooled page's
// preview made with `zvhost arrange preview` (through the job-control
// stand-in, zvoutf and zvrastk) and the combined job's sheets drawn with
// `zvhost arrange sheets`; ImageMagick reads every file back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "arrange/tests/arranger_e2e.h"
#include "platform/base/files.h"
#include "platform/base/tests/shell_output.h"
#include "platform/window/dialog.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;

class ArrangeViewEndToEnd : public ArrangerEndToEnd {
 protected:
  static std::string Identify(const fs::path& file, const std::string& format) {
    int status = 0;
    return zv_test::ShellOutput("identify -format '" + format + "' '" + file.string() + "' 2>&1", &status);
  }
};

TEST_F(ArrangeViewEndToEnd, PreviewAndSheets) {
  int status = 0;
  zv_test::ShellOutput("identify -version", &status);
  if (status != 0) GTEST_SKIP() << "no ImageMagick";
  SpoolJob("--document sample", 1);
  SpoolJob("--document sample --pages-per-sheet 2 --duplex", 2);
  SpoolJob("--document sample --pages-per-sheet 4", 3);
  SpoolJob("--document pages", 4);

  // The sample's first page: a preview BMP of at most 216 a side, 8-bit grey
  // or 24-bit, and its PNG.
  const fs::path png = root / "preview" / "page.png";
  fs::create_directories(png.parent_path());
  ToolRun r = Tool("arrange preview ZV-P4500 --job 1 --page 1 " + png.string());
  ASSERT_EQ(r.status, 0) << r.out;
  int w = 0, h = 0, depth = 0;
  char kind[64] = {};
  const std::string bmp = Identify(fs::path(png).replace_extension(".bmp"), "%w %h %z %r");
  ASSERT_EQ(std::sscanf(bmp.c_str(), "%d %d %d %63[^\n]", &w, &h, &depth, kind), 4) << bmp;
  EXPECT_TRUE(std::max(w, h) == 216 && std::min(w, h) > 100) << bmp;
  EXPECT_EQ(depth, 8);
  EXPECT_TRUE(std::string(kind).find("PseudoClass Gray") == 0 || std::string(kind).find("DirectClass") == 0) << bmp;
  EXPECT_EQ(Identify(png, "%w %h"), std::to_string(w) + " " + std::to_string(h));
  // The page is not blank: its darkest pixel is well below white.
  const std::string minimum = Identify(png, "%[fx:minima.intensity]");
  EXPECT_LT(std::stod(minimum), 0.5) << minimum;

  EXPECT_NE(Tool("arrange preview ZV-P4500 --job 9 " + png.string()).status, 0);

  // The sheets of all four jobs: one PNG a row, 420 x 150, each showing the
  // list's background.
  const fs::path dir = root / "sheets";
  r = Tool("arrange sheets ZV-P4500 --jobs 1,2,3,4 " + dir.string());
  ASSERT_EQ(r.status, 0) << r.out;
  int files = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    ++files;
    EXPECT_EQ(Identify(e.path(), "%w %h"), "420 150") << e.path();
    EXPECT_EQ(Identify(e.path(), "%[pixel:p{1,1}]"), "srgb(187,187,179)") << e.path();
  }
  // Five one-up sheets, three two-up sheets, two four-up sheets and the
  // pages document's own.
  EXPECT_GE(files, 10) << r.out;
  // Every page's preview in CMB_FOLDER: at most 216 a side, 8-bit grey or
  // 24-bit, as ImageMagick reads them.
  JobStore store;
  ASSERT_TRUE(SplStorePaths(store, "ZV-P4500", 8, StoreUserName().c_str()));
  int previews = 0;
  for (const auto& e : fs::directory_iterator(zv::MapPath(std::string_view(store.jobCombine + "\\CMB_FOLDER")))) {
    if (e.path().extension() != ".bmp") continue;
    ++previews;
    int pw = 0, ph = 0, pd = 0;
    char pk[64] = {};
    const std::string id = Identify(e.path(), "%w %h %z %r");
    ASSERT_EQ(std::sscanf(id.c_str(), "%d %d %d %63[^\n]", &pw, &ph, &pd, pk), 4) << id;
    EXPECT_LE(std::max(pw, ph), 216) << e.path();
    EXPECT_EQ(pd, 8) << e.path();
    EXPECT_TRUE(std::string(pk).find("PseudoClass Gray") == 0 || std::string(pk).find("DirectClass") == 0) << id;
  }
  // The sample's five pages three times, the pages document's three and the
  // page of arrange preview.
  EXPECT_EQ(previews, 19);
}

// The sample's arranger templates hold every control the views and dialogs
// bind (through zvui's export, made into dialogs by the window system).
TEST_F(ArrangeViewEndToEnd, TemplatesHoldTheBoundControls) {
  struct Form {
    int id;
    std::vector<int> controls;
  } forms[] = {
      {100, {1050, 1051}},
      {101, {1000, 1001, 1002, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014, 1024, 1025, 1026, 1027, 1028, 1047,
             1048}},
      {102, {1003, 1004, 1011, 1012, 1013, 1025, 1026, 1029, 1030, 1047, 1048}},
      {156, {1005, 1016, 1017, 1018, 1019, 1020, 1022, 1023, 1031, 1032, 1043}},
      {157, {1033, 1034, 1035, 1036, 1038, 1039, 1040, 1041, 1042, 1043, 1044, 1070}},
  };
  for (const Form& f : forms) {
    const fs::path file = root / ("t" + std::to_string(f.id) + ".bin");
    ToolRun r = Tool("arrange ui ZV-P4500 template " + std::to_string(f.id) + " --out " + file.string());
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string bytes = ReadText(file);
    // The views' forms are child windows: under a window of their own.
    HWND parent = CreateTestWindow(nullptr, 1000, 800, 0);
    HWND d = CreateDialogFromBytes(nullptr, bytes.data(), bytes.size(), parent, nullptr, 0);
    ASSERT_NE(d, nullptr) << f.id << " error " << GetLastError();
    for (int c : f.controls) EXPECT_NE(GetDlgItem(d, c), nullptr) << "template " << f.id << " control " << c;
    DestroyWindow(parent);
  }
}

// zvhost arrange run: 1012 of the job list view switches to the layout
// view, whose sheet list fills much of the frame with its background colour
// RGB(187, 187, 179), read back by ImageMagick; 1011 switches back.
TEST_F(ArrangeViewEndToEnd, RunSwitchesToTheLayoutView) {
  int status = 0;
  zv_test::ShellOutput("identify -version", &status);
  if (status != 0) GTEST_SKIP() << "no ImageMagick";
  const fs::path script = root / "switch.txt", dir = root / "switch";
  std::ofstream(script) << "click 1012\n"
                           "click 1011\n";
  ToolRun r = Tool("arrange run ZV-P4500 --screen 1024x768 --script " + script.string() + " --png " + dir.string());
  ASSERT_EQ(r.status, 0) << r.out;
  auto listShare = [&](const char* file) {
    const fs::path f = dir / file;
    EXPECT_TRUE(fs::exists(f)) << file << "\n" << r.out;
    const std::string mean = zv_test::ShellOutput("convert '" + f.string() +
                                                      "' -alpha off -fill '#000000' +opaque '#BBBBB3' -fill '#FFFFFF'"
                                                      " -opaque '#BBBBB3' -format '%[fx:mean]' info: 2>&1",
                                                  &status);
    return std::stod(mean);
  };
  EXPECT_LT(listShare("000-main.png"), 0.01);  // the job list view
  EXPECT_GT(listShare("001-main.png"), 0.2);   // the layout view's sheet list
  EXPECT_LT(listShare("002-main.png"), 0.01);  // back
  EXPECT_EQ(Identify(dir / "001-main.png", "%w %h"), Identify(dir / "000-main.png", "%w %h"));
}

// zvhost arrange run: the program as the hook starts it, its frame drawn
// after start-up and after each step of a script that opens the About box;
// a second run while a copy serves the printer ends at once.
TEST_F(ArrangeViewEndToEnd, RunDrawsTheFrameAndItsDialogs) {
  int status = 0;
  zv_test::ShellOutput("identify -version", &status);
  if (status != 0) GTEST_SKIP() << "no ImageMagick";
  const fs::path script = root / "about.txt", dir = root / "run";
  std::ofstream(script) << "# the About box from the Help menu, then closed\n"
                           "command 57664\n"
                           "choose 32783 #1\n"
                           "dialog 100\n"
                           "end 1\n";
  const fs::path dump = root / "dump.txt";
  ToolRun r = Tool("arrange run ZV-P4500 --screen 1024x768 --script " + script.string() + " --dump " + dump.string() +
                   " --png " + dir.string());
  ASSERT_EQ(r.status, 0) << r.out;
  // No job printed: an empty pool and combined job.
  EXPECT_EQ(ReadText(dump), "pool 0\ncombined \"New combined job\" nodes 0 pages 0 order 0\n");
  // Start-up, the box as it opens and after its step, then the frame after
  // each of the two steps.
  const char* files[] = {"000-main.png", "001-dialog-100.png", "002-dialog-100.png", "003-main.png", "004-main.png"};
  for (const char* f : files) ASSERT_TRUE(fs::exists(dir / f)) << f << "\n" << r.out;
  // The frame holds the form whole on a desktop of 1024 x 768.
  int w = 0, h = 0;
  ASSERT_EQ(std::sscanf(Identify(dir / "000-main.png", "%w %h").c_str(), "%d %d", &w, &h), 2);
  EXPECT_TRUE(w > 600 && w <= 1024 && h > 400 && h <= 768) << w << " " << h;
  EXPECT_EQ(Identify(dir / "004-main.png", "%w %h"), std::to_string(w) + " " + std::to_string(h));
  // The frame is not blank: the menu bar's and the status bar's texts.
  EXPECT_LT(std::stod(Identify(dir / "000-main.png", "%[fx:minima.intensity]")), 0.3);
  const std::string box = Identify(dir / "001-dialog-100.png", "%m");
  EXPECT_EQ(box, "PNG");
  // The trace: the hook's argument, ready, the end.
  const std::string trace = ReadText(log);
  EXPECT_NE(trace.find("args ZAVRO ZV-P4500 VKX,ZV-P4500,"), std::string::npos) << trace;
  EXPECT_NE(trace.find("ready\n"), std::string::npos) << trace;
  EXPECT_TRUE(trace.ends_with("exit\n")) << trace;
  // Closed by the script's end, it gave the store back: word 2 is 0.
  JobStore store;
  ASSERT_TRUE(SplStorePaths(store, "ZV-P4500", 8, StoreUserName().c_str()));
  EXPECT_EQ(SplGetStoreArrangerWord(store), 0u);

  // A copy started by the hook serves the printer: the run ends at once.
  SpoolJob("--document sample", 1);
  EXPECT_EQ(SplGetStoreArrangerWord(store), 1u);
  ToolRun second = Tool("arrange run ZV-P4500 --png " + (root / "second").string());
  EXPECT_EQ(second.status, 5) << second.out;
  EXPECT_NE(second.out.find("another copy"), std::string::npos) << second.out;
  EXPECT_TRUE(fs::is_empty(root / "second"));
  EXPECT_NE(Tool("arrange run ZV-P4500").status, 0);
  // A script that cannot be played is told with its line, nothing started.
  std::ofstream(root / "bad.txt") << "click 1\nbogus 7\n";
  ToolRun bad = Tool("arrange run ZV-P4500 --script " + (root / "bad.txt").string() + " --png " + (root / "bad").string());
  EXPECT_EQ(bad.status, 2) << bad.out;
  EXPECT_NE(bad.out.find("line 2"), std::string::npos) << bad.out;
  EXPECT_NE(Tool("arrange run ZV-P4500 --png " + dir.string() + " --screen 10x10").status, 0);
}

}  // namespace
}  // namespace zv::spl::test
