// End to end: the print dialog and its extended settings on the installed
// sample printer. zvarrange, started by the first of two jobs printed for
// it, opens both dialogs from the job list view's Print button under a
// script and writes their pictures, which ImageMagick reads back. The two
// jobs combined with `zvhost arrange print --dialog` print with the values
// the scripted dialog returns: the port holds one job with both jobs' pages
// and two copies, and `zvhost dump-port` accepts it. The same print from
// zvarrange's own print dialog: a script adds both jobs, sets two copies and
// presses OK, and the port holds the same job.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "arrange/tests/arranger_e2e.h"
#include "platform/base/files.h"
#include "platform/base/tests/shell_output.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;

std::string Identify(const fs::path& file, const std::string& format) {
  int status = 0;
  return zv_test::ShellOutput("identify -format '" + format + "' '" + file.string() + "' 2>&1", &status);
}

// The pictures of a dialog in the folder, in order.
std::vector<fs::path> DialogPictures(const fs::path& dir, int id) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().ends_with("-dialog-" + std::to_string(id) + ".png")) out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

class PrintDialogEndToEnd : public ArrangerEndToEnd {
 protected:
  // The port holds one job that `zvhost dump-port` accepts: one run of ten
  // one-up A4 pages (the sample's five, twice), two copies.
  void ExpectBothJobsTwiceAtThePort(const fs::path& port) {
    ToolRun d = Tool("dump-port " + port.string());
    EXPECT_EQ(d.status, 0) << d.out;
    EXPECT_NE(d.out.find(", 1 job\n"), std::string::npos) << d.out;
    const std::string data = ReadText(port);
    const auto settings = LinesWith(data, "@RKP CO PRINTSETTING");
    ASSERT_EQ(settings.size(), 1u) << data.substr(0, 1500);
    EXPECT_NE(settings[0].find(" CP=2 "), std::string::npos) << settings[0];
    EXPECT_NE(settings[0].find(" PS=9 "), std::string::npos) << settings[0];
    EXPECT_TRUE(settings[0].ends_with(" PG=10")) << settings[0];
    EXPECT_EQ(LinesWith(data, "#JC PAGE ").size(), 10u);
  }
};

TEST_F(PrintDialogEndToEnd, DialogsFromTheJobListView) {
  int status = 0;
  zv_test::ShellOutput("identify -version", &status);
  const bool magick = status == 0;
  // The Print button (pressed at its left edge: the frame's width leaves
  // the rest of it beyond the right edge) opens dialog 156; its button 1023
  // the extended
  // settings, which are confirmed; two copies; OK. The combined job is
  // empty, so the print is refused with a message.
  RunScript("drag 1013 2,12 1013 3,12\n"
            "dialog 156\nsettext 1016 2\nclick 1023\nclick 1\n"
            "dialog 157\nclick 1035\nclick 1\n",
            {"--document sample", "--document sample"});
  ASSERT_FALSE(HasFatalFailure());
  const fs::path pictures = Pictures();
  // Dialog 156 when it opened and after each of its steps, 157 likewise.
  const std::vector<fs::path> print = DialogPictures(pictures, 156), extended = DialogPictures(pictures, 157);
  ASSERT_GE(print.size(), 3u);
  ASSERT_GE(extended.size(), 2u);
  if (magick) {
    for (const auto& list : {print, extended})
      for (const fs::path& f : list) {
        const std::string size = Identify(f, "%m %w %h");
        int w = 0, h = 0;
        char kind[8] = {};
        ASSERT_EQ(std::sscanf(size.c_str(), "%7s %d %d", kind, &w, &h), 3) << size;
        EXPECT_STREQ(kind, "PNG") << f;
        EXPECT_GT(w, 200) << f;
        EXPECT_GT(h, 150) << f;
      }
    // The copies box shows the 2 typed into it: the picture changed.
    int differ = 0;
    const std::string ae =
        zv_test::ShellOutput("compare -metric AE '" + print[0].string() + "' '" + print[1].string() + "' null: 2>&1",
                             &differ);
    EXPECT_GT(std::atof(ae.c_str()), 0.0) << ae;
  }

}

TEST_F(PrintDialogEndToEnd, DialogValuesAtThePort) {
  // zvarrange holds the store while the two jobs are combined and printed
  // with the dialog's values: two copies, OK.
  SpoolJob("--document sample", 1);
  SpoolJob("--document sample", 2);
  const fs::path port = zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn")), tool = root / "dialog.txt",
                 toolPictures = root / "tool-pictures";
  std::ofstream(tool) << "dialog 156\nsettext 1016 2\nclick 1\n";
  fs::remove(port);
  ToolRun r = Tool("arrange print ZV-P4500 --jobs 1,2 --dialog " + tool.string() + " --png " + toolPictures.string());
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(DialogPictures(toolPictures, 156).size(), 3u);
  ExpectBothJobsTwiceAtThePort(port);

  // A dialog that is cancelled prints nothing.
  std::ofstream(tool, std::ios::trunc) << "dialog 156\nclick 2\n";
  fs::remove(port);
  ToolRun cancelled = Tool("arrange print ZV-P4500 --jobs 1 --dialog " + tool.string());
  EXPECT_EQ(cancelled.status, 4) << cancelled.out;
  EXPECT_FALSE(fs::exists(port));
}

TEST_F(PrintDialogEndToEnd, PrintedFromZvarrangesDialog) {
  const fs::path port = zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn"));
  fs::remove(port);
  // Both jobs into the combined job; Print (pressed near its left edge);
  // two copies, OK; the printed job is not saved at the close.
  RunScript("choose 1000 #0\nclick 1014\nchoose 1000 #1\nclick 1014\n"
            "drag 1013 2,12 1013 3,12\n"
            "answer box no\n"
            "dialog 156\nsettext 1016 2\nclick 1\n",
            {"--document sample", "--document sample"});
  ASSERT_FALSE(HasFatalFailure());
  ExpectBothJobsTwiceAtThePort(port);
}

}  // namespace
}  // namespace zv::spl::test
