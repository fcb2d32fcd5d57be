// End to end: the sample printed for the job arranger starts zvarrange; a
// script given through the environment takes the job into the combined job,
// saves it with Save as into a folder chosen in the file dialog, starts a new
// combined job, opens the archive again and saves it under a second name.
// Both archives are read back by gcab and cabextract: the same files in the
// same order under bare names, the same records, the start key inside; and
// the combined job after the open dumps as it did after the first save
// (the previews made anew and the jobs' store-list entries aside).
#include <gtest/gtest.h>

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

std::string Shell(const std::string& command) {
  int status = 0;
  return zv_test::ShellOutput(command + " 2>/dev/null", &status);
}

class ArchiveEndToEnd : public ArrangerEndToEnd {};

TEST_F(ArchiveEndToEnd, SaveAsNewOpenAndSaveAgain) {
  if (Shell("gcab --version").empty() || Shell("cabextract --version").empty()) GTEST_SKIP() << "no gcab or cabextract";
  const fs::path folder = zv::MapPath(std::u16string_view(u"C:\\Saved Jobs"));
  fs::create_directories(folder);
  std::string trace;
  RunScript("# the job into the combined job\n"
            "choose 1000 #0\nclick 1014\n"
            "# Save as, New, Open, Save as again\n"
            "answer file C:\\Saved Jobs\\first.zcj\ncommand 57604\nrender dump-saved\n"
            "command 57600\nrender dump-new\n"
            "answer file C:\\Saved Jobs\\first.zcj\ncommand 57601\nrender dump-opened\n"
            "answer file C:\\Saved Jobs\\second.zcj\ncommand 57604\n",
            {"--document sample"}, &trace);
  ASSERT_FALSE(HasFatalFailure());

  const fs::path first = folder / "first.zcj", second = folder / "second.zcj";
  ASSERT_TRUE(fs::exists(first)) << trace;
  ASSERT_TRUE(fs::exists(second)) << trace;
  const std::string names = Shell("gcab -t '" + first.string() + "'");
  EXPECT_EQ(names, Shell("gcab -t '" + second.string() + "'"));
  EXPECT_EQ(names.rfind("attestation.tmp\n", 0), 0u) << names;
  EXPECT_NE(names.find("treeElement.tmp\n"), std::string::npos) << names;
  EXPECT_EQ(names.find('\\'), std::string::npos) << names;
  EXPECT_EQ(Shell("cabextract -l '" + first.string() + "' | grep -c ' | '"),
            Shell("cabextract -l '" + second.string() + "' | grep -c ' | '"));
  const fs::path a = root / "a", b = root / "b";
  Shell("cabextract -q -d '" + a.string() + "' '" + first.string() + "'");
  Shell("cabextract -q -d '" + b.string() + "' '" + second.string() + "'");
  const std::string tree = ReadText(a / "treeElement.tmp");
  EXPECT_EQ(tree.size() % 3184, 4u);
  EXPECT_EQ(tree, ReadText(b / "treeElement.tmp"));
  EXPECT_FALSE(ReadText(a / "attestation.tmp").empty());
  EXPECT_EQ(ReadText(a / "attestation.tmp"), ReadText(b / "attestation.tmp"));
  // The same files; the load checks every page's settings against the
  // printer (and may correct them), so the second archive's settings files
  // need not equal the first's byte for byte.
  for (const auto& e : fs::directory_iterator(a))
    EXPECT_EQ(ReadText(e.path()).size(), ReadText(b / e.path().filename()).size()) << e.path();

  // The dumps after the first Save as, New and Open.
  auto combined = [&](const std::string& name) {
    std::string text = ReadText(DumpFile().string() + "." + name);
    const size_t at = text.find("combined");
    text = at == std::string::npos ? std::string() : text.substr(at);
    text = std::regex_replace(text, std::regex("\"[A-Z]{3}[0-9A-F]{4}\\.bmp\""), "\"preview\"");
    // A job's store-list entry belongs to the pool, not to the archive.
    return std::regex_replace(text, std::regex("\"ZVMITagFile_[^\"]*\""), "\"\"");
  };
  const std::string saved = combined("dump-saved");
  EXPECT_NE(saved.find("nodes 1 pages 5"), std::string::npos) << saved;
  EXPECT_EQ(saved.find("(missing)"), std::string::npos) << saved;
  EXPECT_NE(combined("dump-new").find("nodes 0 pages 0"), std::string::npos) << combined("dump-new");
  EXPECT_EQ(combined("dump-opened"), saved);
}

}  // namespace
}  // namespace zv::spl::test
