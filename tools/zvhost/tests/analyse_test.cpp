// zvhost analyse: the items of a form file of 600 dpi with its prologue, the
// form file left alone unless --in-place, and the refusals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/tests/shell_output.h"

namespace {

namespace fs = std::filesystem;

// Folds stderr into the returned text, so a test can search for a message on either stream, and
// leaves the exit code in status. The arguments reach the shell as written, so callers put their
// own quotes round paths. ZVHOST must be set, since a string cannot be built from a null pointer.
std::string Analyse(const std::string& args, int* status) {
  return zv_test::ShellOutput(std::string(std::getenv("ZVHOST")) + " analyse " + args + " 2>&1", status);
}

// Binary mode keeps the bytes exact for the before and after comparison; a file that cannot be
// opened reads as empty.
std::string Bytes(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

fs::path WorkDir() {
  const char* root = std::getenv("ZV_ROOT");
  const fs::path dir = fs::path(root ? root : "/tmp") / "analyse";
  fs::create_directories(dir);
  return dir;
}

TEST(ZvhostAnalyse, ListsTheFormPrologueAndItsCommands) {
  ASSERT_NE(std::getenv("ZVHOST"), nullptr);
  const fs::path form = WorkDir() / "form600.zfp";
  // Working on a copy keeps the fixture intact when --in-place runs later, and overwriting lets
  // the test start afresh in a directory left by an earlier run.
  fs::copy_file(ZV_ANALYSER_FIXTURE, form, fs::copy_options::overwrite_existing);
  const std::string before = Bytes(form);
  int status = -1;
  const std::string out = Analyse("--items '" + form.string() + "'", &status);
  EXPECT_EQ(status, 0) << out;
  const char* expected[] = {
      "<GS>0;0.12muE  mnemonic=Eum  params=0,0  row=33\n",
      "<GS>-1;4992;6784psE  mnemonic=Esp  params=-1,4992,6784  row=34\n",
      "<GS>0poE  mnemonic=Eop  params=0  row=35\n",
      "<GS>120;120loE  mnemonic=Eol  params=120,120  row=27\n",
      "<GS>2pcsO  mnemonic=Oscp  params=2  row=24\n",
      "<GS>100X  mnemonic=X  params=100  row=41\n",
      "<GS>0;3mcF  mnemonic=Fcm  params=0,3  row=61\n",
      "--- FF ---  row=2\n",
  };
  // Each search starts at the previous hit, so the lines must appear in this order, though other
  // items may stand between them.
  size_t at = 0;
  for (const char* line : expected) {
    const size_t found = out.find(line, at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << out;
    at = found;
  }
  EXPECT_NE(out.find(": form file, 17 items, 2 pages ended"), std::string::npos) << out;
  EXPECT_EQ(Bytes(form), before);  // analysed as a copy

  // Without --items only the result; --in-place runs on the file itself.
  const std::string quiet = Analyse("--in-place '" + form.string() + "'", &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(quiet.find("<GS>"), std::string::npos);
  EXPECT_NE(quiet.find("form file, 17 items"), std::string::npos) << quiet;
}

TEST(ZvhostAnalyse, Refusals) {
  const fs::path dir = WorkDir();
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // tool reads it.
  std::ofstream(dir / "plain.txt") << "nothing the analyser knows";
  int status = -1;
  std::string out = Analyse("'" + (dir / "plain.txt").string() + "'", &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("not analysed"), std::string::npos) << out;
  out = Analyse("'" + (dir / "missing.zfp").string() + "'", &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("no such file"), std::string::npos) << out;
  out = Analyse("--bogus x", &status);
  // Wrong or missing arguments exit with 1, while a file that is missing or not recognised exits
  // with 2.
  EXPECT_EQ(status, 1);
  out = Analyse("", &status);
  EXPECT_EQ(status, 1);
  out = Analyse("--help", &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("analyse FILE [--items] [--in-place]"), std::string::npos) << out;
}

}  // namespace
