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

}  // namespace
}  // namespace zv::spl::test
