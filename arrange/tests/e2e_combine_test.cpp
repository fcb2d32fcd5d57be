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
#include "platform/base/files.h"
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

class CombineEndToEnd : public ArrangerEndToEnd {};

TEST_F(CombineEndToEnd, AddSeparateAndDelete) {
  int status = 0;
  zv_test::ShellOutput("identify -version", &status);
  if (status != 0) GTEST_SKIP() << "no ImageMagick";
  // Tree items are 18 pixels high: the root, job 1, job 2 (then job 2's
  // first page once it is separated).
  RunScript("# both jobs added\n"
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
            "answer box no\n",
            {"--document sample", "--document sample"});
  ASSERT_FALSE(HasFatalFailure());

  std::string text = ReadText(DumpFile());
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
  for (const auto& e : fs::directory_iterator(Pictures())) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 14u);
  for (const fs::path& f : files) {
    int s = 0;
    EXPECT_EQ(zv_test::ShellOutput("identify -format '%m' '" + f.string() + "' 2>&1", &s), "PNG") << f;
  }
}

// The quick archive from either view: a job added, the combined job kept
// (the layout view's quick save, or the job list view's 1025), File New
// (from the layout view it once reached the job list view the switch had
// destroyed and never ended), then the archive taken back (1026 of the
// view shown): the dump holds the job with its five pages again, every
// file it names in CMB_FOLDER. The frame's width leaves the middle of the
// buttons at its right edge beyond it: they are pressed near their left
// edge.
TEST_F(CombineEndToEnd, QuickArchiveKeptNewAndTakenBack) {
  struct Case {
    const char* view;
    const char* steps;
  } cases[] = {
      {"layout view", "click 1012\nclick 1025\n"},
      {"job list view", "drag 1025 3,8 1025 4,8\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    if (&c != &cases[0]) {
      TearDown();
      SetUp();
    }
    RunScript(std::string("choose 1000 #0\nclick 1014\n") + c.steps +
                  "answer box no\ncommand 57600\n"
                  "drag 1026 3,8 1026 4,8\n"
                  "answer box no\n",
              {"--document sample"});
    ASSERT_FALSE(HasFatalFailure());
    const std::string text = ReadText(DumpFile());
    EXPECT_NE(text.find("job row 0 name \"sample\" pages 5"), std::string::npos) << text;
    EXPECT_NE(text.find("combined \"New combined job\" nodes 1 pages 5"), std::string::npos) << text;
    EXPECT_EQ(text.find("(missing)"), std::string::npos) << text;
  }
}

// The layout view end to end: both jobs added and the layout view shown; a
// click on the first thumbnail selects the first job's first page (its job
// expands in the tree), Shift and a click on the tree's fifth line take its
// second page too, and the pages-per-sheet choice makes them 2-up (the job
// is separated, its pages partly selected); the third page is clicked in
// the sheet list and turned right; the quick save; the root selects
// everything, which Delete removes; the quick load brings the combined job
// back as it was saved; the Print button's dialog prints it to the port.
// (A thumbnail drag before the first page of the first sheet is the script
// of ThumbnailDraggedBeforeTheFirstSheet.) Tree lines are 18 pixels high;
// the list's rows 150 below its header, the front cells from x 120 to 330.
TEST_F(CombineEndToEnd, LayoutViewEditsSavesLoadsAndPrints) {
  int status = 0;
  zv_test::ShellOutput("identify -version", &status);
  const bool magick = status == 0;
  const fs::path pictures = Pictures(), dump = DumpFile();
  const fs::path port = zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn"));
  const std::string steps = "choose 1000 #0\nclick 1014\nchoose 1000 #1\nclick 1014\n"
                            "click 1012\n"
                            "# two pages selected and made 2-up\n"
                            "drag 1004 225,100 1004 225,100\n"
                            "hold Shift\ndrag 1003 80,63 1003 80,63\n"
                            "choose 32783 #1\n"
                            "# the third page turned right\n"
                            "drag 1004 225,250 1004 225,250\ncommand 32781\n"
                            "click 1025\nrender dump-saved\n"
                            "# everything deleted, then loaded again\n"
                            "drag 1003 60,9 1003 60,9\ncommand 32773\nrender dump-deleted\n"
                            "drag 1026 3,8 1026 4,8\nrender dump-loaded\n"
                            "# printed from the Print button\n"
                            "drag 1013 2,12 1013 3,12\n"
                            "answer box no\n"
                            "dialog 156\nclick 1\n";
  std::error_code ec;
  fs::remove(port, ec);
  RunScript(steps, {"--document sample", "--document sample"});
  ASSERT_FALSE(HasFatalFailure());

  // The combined job's part of a dump, its work files' unique names made
  // comparable. A job's third name is the key of the store job it was
  // taken from, which the archive does not keep (a loaded job comes from no
  // store job): the one difference between the job saved and loaded.
  auto combined = [&](const std::string& name) {
    std::string text = ReadText(fs::path(dump.string() + "." + name));
    const size_t at = text.find("combined");
    if (at == std::string::npos) return text;
    text = text.substr(at);
    text = std::regex_replace(text, std::regex("(CMB|RSN)[0-9A-F]{4}"), "$1####");
    return std::regex_replace(text, std::regex("\"ZVMITagFile_[^\"]*\""), "\"\"");
  };
  const std::string saved = combined("dump-saved"), deleted = combined("dump-deleted"), loaded = combined("dump-loaded");
  // Saved: the first job separated, its first two pages on one 2-up sheet,
  // the third turned; then the second job: nine sheets.
  EXPECT_NE(saved.find("combined \"New combined job\" nodes 6 pages 10"), std::string::npos) << saved;
  EXPECT_NE(saved.find("sheet 0 position 1 perSheet 2"), std::string::npos) << saved;
  EXPECT_NE(saved.find("sheet 8 position 0 perSheet 1"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("(missing)"), std::string::npos) << saved;
  EXPECT_NE(deleted.find("nodes 0 pages 0"), std::string::npos) << deleted;
  EXPECT_EQ(loaded, saved);

  // One job at the port with the nine sheets the layout view showed: the
  // 2-up sheet (landscape, one composed page), then eight 1-up A4 pages.
  ToolRun d = Tool("dump-port " + port.string());
  EXPECT_EQ(d.status, 0) << d.out;
  EXPECT_NE(d.out.find(", 1 job\n"), std::string::npos) << d.out;
  const std::string data = ReadText(port);
  EXPECT_EQ(LinesWith(data, "#JC PAGE ").size(), 9u) << data.substr(0, 1500);
  const std::vector<std::string> settings = LinesWith(data, "@RKP CO PRINTSETTING");
  ASSERT_EQ(settings.size(), 2u) << data.substr(0, 1500);
  EXPECT_NE(settings[0].find(" OR=2 "), std::string::npos) << settings[0];
  EXPECT_TRUE(settings[0].ends_with(" PG=1")) << settings[0];
  EXPECT_NE(settings[1].find(" OR=1 "), std::string::npos) << settings[1];
  EXPECT_TRUE(settings[1].ends_with(" PG=8")) << settings[1];

  // A picture after start-up and after each of the main window's steps.
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(pictures))
    if (e.path().filename().string().find("-main") != std::string::npos) files.push_back(e.path());
  EXPECT_GE(files.size(), 18u);
  if (magick)
    for (const fs::path& f : files) {
      int s = 0;
      EXPECT_EQ(zv_test::ShellOutput("identify -format '%m' '" + f.string() + "' 2>&1", &s), "PNG") << f;
    }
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
  std::string trace;
  RunScript("choose 1000 #0\nclick 1014\n"
            "click 1012\n"
            "drag 1004 225,245 1004 220,240 1004 205,95\n"
            "answer box no\n",
            {"--document sample"}, &trace);
  ASSERT_FALSE(HasFatalFailure());
  const std::string text = ReadText(DumpFile());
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
  for (const auto& e : fs::directory_iterator(Pictures()))
    if (e.path().filename().string().find("-main.png") != std::string::npos) shots.push_back(e.path());
  std::sort(shots.begin(), shots.end());
  ASSERT_GE(shots.size(), 4u) << trace;
  const std::string last = zv_test::ShellOutput("identify -format '%w %h' '" + shots.back().string() + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << last;
  EXPECT_EQ(last, zv_test::ShellOutput("identify -format '%w %h' '" + shots[shots.size() - 2].string() + "' 2>&1", &status));
}

}  // namespace
}  // namespace zv::spl::test
