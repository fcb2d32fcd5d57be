// End to end: the sample printed twice for the job arranger on an installed
// root; a script given through the environment (as zvhost arrange run gives
// it) adds both pooled jobs to the combined job, moves the second first,
// separates it into its pages, puts a blank landscape page behind its first
// page and deletes its second. The dump written when the script ends
// holds the combined job as expected (file names made comparable), every
// file it names lies in CMB_FOLDER, and the pictures after each step are
// read back by ImageMagick.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "arrange/tests/arranger_e2e.h"
#include "platform/base/tests/shell_output.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;

// The combined job after the script: job 2 moved first and separated into
// page nodes (each with its own settings copy and its preview), a blank
// landscape page (flags 0x4 and 0x2) behind its first page, its second page
// deleted; then job 1 with its five pages. A4, one page a sheet.
const char kExpected[] = R"dump(combined "New combined job" nodes 6 pages 10 order 0
page key 1 name "Page 1 (sample)" flags 0x0 pageflags 0x80 sheet 0 position 0 perSheet 1 order 0 files "CMB####.tmp" "CMB####.tmp" "CMB####.bmp"
page key 2 name "Blank page (landscape)" flags 0x0 pageflags 0x86 sheet 1 position 0 perSheet 1 order 0 files "RSN####.tmp" "RSN####.tmp" "RSN####.bmp"
page key 3 name "Page 3 (sample)" flags 0x0 pageflags 0x80 sheet 2 position 0 perSheet 1 order 0 files "CMB####.tmp" "CMB####.tmp" "CMB####.bmp"
page key 4 name "Page 4 (sample)" flags 0x0 pageflags 0x80 sheet 3 position 0 perSheet 1 order 0 files "CMB####.tmp" "CMB####.tmp" "CMB####.bmp"
page key 5 name "Page 5 (sample)" flags 0x0 pageflags 0x80 sheet 4 position 0 perSheet 1 order 0 files "CMB####.tmp" "CMB####.tmp" "CMB####.bmp"
job key 6 name "sample" flags 0x0 pages 5 files "CMB####.tmp" "CMB####.tmp" "ZVMITagFile_#"
  page key 7 name "Page 1 (sample)" flags 0x0 pageflags 0x80 sheet 5 position 0 perSheet 1 order 0 files "CMB####.tmp" "CMB####.tmp" "CMB####.bmp"
  page key 8 name "Page 2 (sample)" flags 0x0 pageflags 0x80 sheet 6 position 0 perSheet 1 order 0 files "CMB####.tmp" "CMB####.tmp" "CMB####.bmp"
  page key 9 name "Page 3 (sample)" flags 0x0 pageflags 0x80 sheet 7 position 0 perSheet 1 order 0 files "CMB####.tmp" "CMB####.tmp" "CMB####.bmp"
  page key 10 name "Page 4 (sample)" flags 0x0 pageflags 0x80 sheet 8 position 0 perSheet 1 order 0 files "CMB####.tmp" "CMB####.tmp" "CMB####.bmp"
  page key 11 name "Page 5 (sample)" flags 0x0 pageflags 0x80 sheet 9 position 0 perSheet 1 order 0 files "CMB####.tmp" "CMB####.tmp" "CMB####.bmp"
)dump";

class CombineEndToEnd : public ArrangerEndToEnd {
 protected:
  // The sample printed once for the arranger, which plays the script on
  // the pooled job (pictures and dump in the root) and ends; its trace.
  std::string RunScript(const std::string& steps) {
    pictures = root / "pictures";
    script = root / "script.txt";
    dump = root / "dump.txt";
    std::ofstream(script) << steps;
    ::setenv("ZV_ARRANGE_SCRIPT", script.c_str(), 1);
    ::setenv("ZV_ARRANGE_PNG", pictures.c_str(), 1);
    ::setenv("ZV_ARRANGE_SCRIPT_JOBS", "1", 1);
    ::setenv("ZV_ARRANGE_DUMP", dump.c_str(), 1);
    fs::create_directories(pictures);
    SpoolJob("--document sample", 1);
    for (const char* v : {"ZV_ARRANGE_SCRIPT", "ZV_ARRANGE_PNG", "ZV_ARRANGE_SCRIPT_JOBS", "ZV_ARRANGE_DUMP"})
      ::unsetenv(v);
    EXPECT_TRUE(WaitForLine(log, "exit")) << ReadText(log);
    const std::string trace = ReadText(log);
    EXPECT_EQ(trace.find("not played"), std::string::npos) << trace;
    return trace;
  }
  fs::path pictures, script, dump;
};

TEST_F(CombineEndToEnd, AddSeparateAndDelete) {
  int status = 0;
  zv_test::ShellOutput("identify -version", &status);
  if (status != 0) GTEST_SKIP() << "no ImageMagick";
  const fs::path pictures = root / "pictures", script = root / "script.txt", dump = root / "dump.txt";
  // Tree items are 18 pixels high: the root, job 1, job 2 (then job 2's
  // first page once it is separated).
  std::ofstream(script) << "# both jobs added\n"
                           "choose 1000 #0\nclick 1014\nchoose 1000 #1\nclick 1014\n"
                           "# the second job moved first\n"
                           "drag 1001 60,45 1001 60,45\ncommand 32775\n"
                           "# and separated into its five pages\n"
                           "drag 1001 60,27 1001 60,27\ncommand 32794\n"
                           "# a blank landscape page behind its first page\n"
                           "drag 1001 60,27 1001 60,27\ncommand 32797\n"
                           "# its second page deleted\n"
                           "drag 1001 60,63 1001 60,63\ncommand 32773\n"
                           "# the question at the close: the changed job is not saved\n"
                           "answer box no\n";
  ::setenv("ZV_ARRANGE_SCRIPT", script.c_str(), 1);
  ::setenv("ZV_ARRANGE_PNG", pictures.c_str(), 1);
  ::setenv("ZV_ARRANGE_SCRIPT_JOBS", "2", 1);
  ::setenv("ZV_ARRANGE_DUMP", dump.c_str(), 1);
  fs::create_directories(pictures);
  SpoolJob("--document sample", 1);
  SpoolJob("--document sample", 2);
  for (const char* v : {"ZV_ARRANGE_SCRIPT", "ZV_ARRANGE_PNG", "ZV_ARRANGE_SCRIPT_JOBS", "ZV_ARRANGE_DUMP"}) ::unsetenv(v);
  ASSERT_TRUE(WaitForLine(log, "exit")) << ReadText(log);
  const std::string trace = ReadText(log);
  EXPECT_EQ(trace.find("not played"), std::string::npos) << trace;

  std::string text = ReadText(dump);
  ASSERT_NE(text.find("combined"), std::string::npos) << text;
  EXPECT_EQ(text.find("(missing)"), std::string::npos) << text;
  EXPECT_EQ(text.find("key dead"), std::string::npos) << text;
  // The combined job's part, its work files' unique names made comparable.
  text = text.substr(text.find("combined"));
  text = std::regex_replace(text, std::regex("CMB[0-9A-F]{4}"), "CMB####");
  text = std::regex_replace(text, std::regex("RSN[0-9A-F]{4}"), "RSN####");
  text = std::regex_replace(text, std::regex("\"ZVMITagFile_[^\"]*\""), "\"ZVMITagFile_#\"");
  EXPECT_EQ(text, kExpected) << text;

  // After start-up and after each of the thirteen steps.
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(pictures)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 14u);
  for (const fs::path& f : files) {
    int s = 0;
    EXPECT_EQ(zv_test::ShellOutput("identify -format '%m' '" + f.string() + "' 2>&1", &s), "PNG") << f;
  }
}

// The layout view's quick archive: a job added, the layout view shown, the
// combined job quick-saved, File New from the layout view (which once
// reached the job list view the switch had destroyed and never ended), then
// the quick archive loaded again: the dump holds the job with its five pages
// again, every file it names in CMB_FOLDER. The frame's width leaves the
// quick-load button's middle beyond its edge: it is pressed near its left
// edge.
TEST_F(CombineEndToEnd, QuickSaveNewAndQuickLoadInTheLayoutView) {
  RunScript("choose 1000 #0\nclick 1014\n"
            "click 1012\n"
            "click 1025\n"
            "answer box no\ncommand 57600\n"
            "drag 1026 3,8 1026 4,8\n"
            "answer box no\n");
  const std::string text = ReadText(dump);
  EXPECT_NE(text.find("job row 0 name \"sample\" pages 5"), std::string::npos) << text;
  EXPECT_NE(text.find("combined \"New combined job\" nodes 1 pages 5"), std::string::npos) << text;
  EXPECT_EQ(text.find("(missing)"), std::string::npos) << text;
}

// The layout view: the pooled job's page 2 dragged by its thumbnail (in the
// sheet list's second row) before the first page of the first sheet, with
// the script's drag step (press, a move beyond the drag distance, the move
// over the target, the release). The job's pages are then 2, 1, 3, 4, 5,
// on sheets 0 to 4, and the pictures after the switch and after the drag
// are read back by ImageMagick.
TEST_F(CombineEndToEnd, ThumbnailDraggedBeforeTheFirstSheet) {
  int status = 0;
  zv_test::ShellOutput("identify -version", &status);
  if (status != 0) GTEST_SKIP() << "no ImageMagick";
  // The sheet list's columns are 40, 80, 210 and 210 pixels wide, its rows
  // 150 high under a header: an A4 page's thumbnail is centred at x 225 of
  // its front cell, 75 below the row's top.
  const std::string trace = RunScript("choose 1000 #0\nclick 1014\n"
                                      "click 1012\n"
                                      "drag 1004 225,245 1004 220,240 1004 205,95\n"
                                      "answer box no\n");
  const std::string text = ReadText(dump);
  std::vector<std::string> pages;
  for (const std::string& l : LinesWith(text, "  page key ")) {
    const size_t name = l.find("name \"") + 6;
    pages.push_back(l.substr(name, l.find('"', name) - name) + " " + l.substr(l.find("sheet "), 7));
  }
  EXPECT_EQ(pages, (std::vector<std::string>{"Page 2 (sample) sheet 0", "Page 1 (sample) sheet 1",
                                             "Page 3 (sample) sheet 2", "Page 4 (sample) sheet 3",
                                             "Page 5 (sample) sheet 4"}))
      << text;
  std::vector<fs::path> shots;
  for (const auto& e : fs::directory_iterator(pictures))
    if (e.path().filename().string().find("-main.png") != std::string::npos) shots.push_back(e.path());
  std::sort(shots.begin(), shots.end());
  ASSERT_GE(shots.size(), 4u) << trace;
  const std::string last = zv_test::ShellOutput("identify -format '%w %h' '" + shots.back().string() + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << last;
  EXPECT_EQ(last, zv_test::ShellOutput("identify -format '%w %h' '" + shots[shots.size() - 2].string() + "' 2>&1", &status));
}

}  // namespace
}  // namespace zv::spl::test
