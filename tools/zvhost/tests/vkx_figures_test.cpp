// zvhost vkx-figures and zvhost analyse end to end: the figure table as
// print data, analysed into PNG pages that ImageMagick reads and finds equal
// to zvrastk's pictures of the same list; and the command's refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/base/tests/shell_output.h"

namespace {

namespace fs = std::filesystem;

// Folds stderr into stdout, so a refusal and a normal report are searched in one string. The
// arguments are pasted into the command as they stand, so callers quote their paths themselves.
std::string Zvhost(const std::string& args, int* status) {
  return zv_test::ShellOutput(std::string(std::getenv("ZVHOST")) + " " + args + " 2>&1", status);
}
std::string Shell(const std::string& command, int* status) { return zv_test::ShellOutput(command + " 2>&1", status); }

// Empties the folder on each call, so pages of an earlier run are not compared by mistake. Both
// tests use this one path, so they must not run at the same time under one root.
fs::path WorkDir() {
  const char* root = std::getenv("ZV_ROOT");
  const fs::path dir = fs::path(root ? root : "/tmp") / "vkx-figures";
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

TEST(ZvhostVkxFigures, AnalysedPagesEqualTheEnginePages) {
  ASSERT_NE(std::getenv("ZVHOST"), nullptr);
  int status = -1;
  Shell("identify -version", &status);
  if (status != 0) GTEST_SKIP() << "ImageMagick is not available";
  const fs::path dir = WorkDir();
  const std::string list = ZV_FIGURE_TABLE;
  const std::string out = Zvhost("vkx-figures '" + list + "' '" + (dir / "figures.prn").string() + "' --immd '" +
                                     (dir / "immd").string() + "'",
                                 &status);
  ASSERT_EQ(status, 0) << out;
  const size_t at = out.find(" pages of 200x200 dots");
  ASSERT_NE(at, std::string::npos) << out;
  // Steps back from the blank before "pages" to the blank before the number: in "wrote 12 pages of
  // 200x200 dots" atoi starts at the 1 and stops after the 2.
  const int pages = std::atoi(out.c_str() + out.rfind(' ', at - 1) + 1);
  ASSERT_GE(pages, 10) << out;
  const std::string analysed = Zvhost("analyse '" + (dir / "figures.prn").string() + "' --png '" + (dir / "png").string() + "'", &status);
  ASSERT_EQ(status, 0) << analysed;
  EXPECT_NE(analysed.find(std::to_string(pages) + " pages ended"), std::string::npos) << analysed;
  for (int i = 1; i <= pages; ++i) {
    SCOPED_TRACE("page " + std::to_string(i));
    const fs::path mine = dir / "png" / ("page" + std::to_string(i) + ".png");
    // The two folders number their pages differently: page 7 is page7.png from analyse but
    // page-007.png under --immd.
    char name[32];
    std::snprintf(name, sizeof name, "page-%03d.png", i);
    const fs::path theirs = dir / "immd" / name;
    EXPECT_NE(Shell("identify '" + mine.string() + "'", &status).find(" PNG "), std::string::npos);
    ASSERT_EQ(status, 0);
    // The page's device window in the analysed picture starts at the page
    // offsets (20, 20) and is as large as the engine's page.
    const std::string metric = Shell("compare -metric AE '(' '" + mine.string() +
                                         "' -crop 201x201+20+20 +repage ')' '" + theirs.string() + "' null:",
                                     &status);
    // AE counts the pixels that differ, so "0" means the whole window is equal. ImageMagick prints
    // the count on stderr, which Shell merges in.
    EXPECT_EQ(metric, "0") << metric;
    // Outside the window the analysed page stays white.
    const std::string outside = Shell("convert '" + mine.string() +
                                          "' -fill white -draw 'rectangle 20,20 220,220' -format '%[fx:minima]' info:",
                                      &status);
    // The rectangle includes both corners, so it covers the same 201x201 pixels as the crop; a
    // minimum of 1 then means that each pixel left is white.
    EXPECT_EQ(outside, "1") << outside;
  }
  fs::remove_all(dir);
}

TEST(ZvhostVkxFigures, Refusals) {
  ASSERT_NE(std::getenv("ZVHOST"), nullptr);
  const fs::path dir = WorkDir();
  {
    std::ofstream(dir / "bad.txt") << "page 200 200\ncircle 1 2 3\n";
  }
  // The status tells the refusals apart: 1 for a wrong command line, 2 for a missing list, 3 for a
  // list with an unknown statement.
  struct Case {
    std::string args;
    int status;
    const char* text;
  } cases[] = {
      {"vkx-figures", 1, "give LIST and OUT.prn"},
      {"vkx-figures a b --frob", 1, "unknown option"},
      {"vkx-figures a b --immd", 1, "--immd needs a folder"},
      {"vkx-figures '" + (dir / "none.txt").string() + "' x.prn", 2, "none.txt: no such file"},
      {"vkx-figures '" + (dir / "bad.txt").string() + "' '" + (dir / "o.prn").string() + "'", 3,
       "unknown statement: circle 1 2 3"},
  };
  for (const Case& c : cases) {
    int status = -1;
    const std::string out = Zvhost(c.args, &status);
    EXPECT_EQ(status, c.status) << c.args << "\n" << out;
    EXPECT_NE(out.find(c.text), std::string::npos) << c.args << "\n" << out;
  }
  fs::remove_all(dir);
}

}  // namespace
