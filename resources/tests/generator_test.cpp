// The generator of the modules' content: two runs give the same files and the
// same containers as the build's, and a missing font names its package.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/tests/shell_output.h"

namespace {

namespace fs = std::filesystem;

// Runs the content generator and the resource compiler as shell commands and judges them by their
// output text and the files they leave. Each command merges stderr into stdout and echoes its exit
// code, so one string comparison covers both messages and status. The first test builds into two
// directories and compares the containers with each other and with the build's own; the second
// feeds the generator an altered font list.
std::string Shell(const std::string& cmd) { return zv_test::ShellOutput(cmd); }

// Binary mode keeps the bytes as they are, which the byte comparison needs.
std::string Read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(Generator, TwoRunsGiveTheBuildsContainersByteForByte) {
  const fs::path work = fs::current_path() / "generator_runs";
  // Clears what an earlier aborted run may have left, so old containers cannot stand in for new
  // ones.
  fs::remove_all(work);
  const std::string gen = ZV_RESGEN, rc = ZV_RESRC, fonts = std::string(ZV_SOURCE) + "/tools/zvresgen/fonts.txt";
  for (const char* run : {"a", "b"}) {
    // The exact match also demands that the generator prints nothing on success.
    ASSERT_EQ("rc=0\n", Shell(gen + " --fonts " + fonts + " --out " + (work / run).string() + " 2>&1; echo rc=$?"));
    for (const char* m : {"zvres", "zvbmp"})
      ASSERT_EQ("rc=0\n", Shell(rc + " -o " + (work / run / (std::string(m) + ".bin")).string() + " " +
                                (work / run / (std::string(m) + ".rc")).string() + " 2>&1; echo rc=$?"));
  }
  for (const char* m : {"zvres", "zvbmp"}) {
    SCOPED_TRACE(m);
    const std::string a = Read(work / "a" / (std::string(m) + ".bin"));
    // Read gives an empty string for a file it cannot open, and two empty strings would compare
    // equal; the size floor rules that out.
    ASSERT_GT(a.size(), 100000u);
    // A plain == inside EXPECT_TRUE keeps a mismatch from printing the whole container.
    EXPECT_TRUE(a == Read(work / "b" / (std::string(m) + ".bin")));
    EXPECT_TRUE(a == Read(fs::path(ZV_RESOURCES_BUILD) / (std::string(m) + ".zvres") / "resources.bin"));
  }
  fs::remove_all(work);
}

TEST(Generator, AMissingFontNamesItsPackage) {
  const fs::path work = fs::current_path() / "generator_missing";
  fs::create_directories(work);
  {
    // The inner scope closes both streams, so the new list is flushed to disk before the generator
    // reads it.
    std::ifstream in(std::string(ZV_SOURCE) + "/tools/zvresgen/fonts.txt");
    std::ofstream out(work / "fonts.txt");
    std::string line;
    // Only the line for id 45 is replaced, by a made-up package and a path that does not exist;
    // the other lines pass through unchanged.
    while (std::getline(in, line))
      out << (line.rfind("45 ", 0) == 0 ? "45 fonts-example-package /nonexistent/Example.ttf" : line) << "\n";
  }
  const std::string out = Shell(std::string(ZV_RESGEN) + " --fonts " + (work / "fonts.txt").string() + " --out " +
                                (work / "out").string() + " 2>&1; echo rc=$?");
  EXPECT_NE(std::string::npos, out.find("install the package fonts-example-package")) << out;
  EXPECT_NE(std::string::npos, out.find("rc=1")) << out;
  fs::remove_all(work);
}

}  // namespace
