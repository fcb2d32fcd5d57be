// End to end: the sample printed twice for the job arranger on an installed
// root. The first print starts zvarrange (the second brings it forward; the
// copy it starts ends at once), its job list view takes both jobs, a script
// given through the environment selects job 1 and steps to its second page,
// and the pictures it writes are read back by ImageMagick; closing the
// program gives the store back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "arrange/tests/arranger_e2e.h"
#include "platform/base/endian.h"
#include "platform/base/files.h"
#include "platform/base/tests/regex.h"
#include "platform/base/tests/shell_output.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string Identify(const fs::path& file, const std::string& format) {
  int status = 0;
  return zv_test::ShellOutput("identify -format '" + format + "' '" + file.string() + "' 2>&1", &status);
}

class JobListEndToEnd : public ArrangerEndToEnd {};

TEST_F(JobListEndToEnd, TwoJobsListedSelectedAndPreviewed) {
  int status = 0;
  zv_test::ShellOutput("identify -version", &status);
  if (status != 0) GTEST_SKIP() << "no ImageMagick";
  // The script ends by closing the program.
  std::string trace;
  RunScript("# job 1, then its second page\nchoose 1000 #0\nclick 1007\n", {"--document sample", "--document sample"},
            &trace);
  ASSERT_FALSE(HasFatalFailure());
  const fs::path pictures = Pictures();
  EXPECT_EQ(Count(trace, "ready"), 1) << trace;
  EXPECT_GE(Count(trace, "second instance"), 1) << trace;
  EXPECT_NE(trace.find("forward"), std::string::npos) << trace;
  EXPECT_EQ(trace.find("not played"), std::string::npos) << trace;
  // Both jobs with the sample's pages, paper (A4), orientation and the date
  // they were taken.
  const zv_test::Regex job(R"(job (\d) "[^"]*" pages (\d+) paper (\d+) orientation (\d) date (\d\d:\d\d:\d\d \d\d/\d\d/\d\d))");
  int jobs = 0;
  for (const zv_test::RegexMatch& m : job.FindAll(trace)) {
    ++jobs;
    EXPECT_EQ(m[1], std::to_string(jobs));
    EXPECT_GE(std::stoi(m[2]), 2);
    EXPECT_EQ(m[3], "9");
    EXPECT_EQ(m[4], "1");
  }
  EXPECT_EQ(jobs, 2) << trace;

  // After start-up, after the row's click and after the next page.
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(pictures)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 3u);
  for (const fs::path& f : files) EXPECT_EQ(Identify(f, "%m"), "PNG") << f;
  int differ = 0;
  const std::string ae = zv_test::ShellOutput(
      "compare -metric AE '" + files[1].string() + "' '" + files[2].string() + "' null: 2>&1", &differ);
  EXPECT_GT(std::atof(ae.c_str()), 0.0) << ae;  // the second page's preview

  // The store given back: words 0 and 2 at 0, the per-user work folder
  // empty (ZVMI.INI lies in the common work folder and stays).
  JobStore store;
  ASSERT_TRUE(SplStorePaths(store, "ZV-P4500", 8, StoreUserName().c_str()));
  const std::string index = ReadText(zv::MapPath(std::string_view(store.indexFile)));
  ASSERT_EQ(index.size(), 12u);
  EXPECT_EQ(zv::le::get32(reinterpret_cast<const uint8_t*>(index.data()), 0), 0u);
  EXPECT_EQ(zv::le::get32(reinterpret_cast<const uint8_t*>(index.data()), 8), 0u);
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(zv::MapPath(std::string_view(store.jobCombine))))
    left.push_back(e.path().filename().string());
  EXPECT_TRUE(left.empty()) << left.front();
  EXPECT_TRUE(fs::exists(zv::MapPath(std::string_view(store.commonJobCombine + "\\ZVMI.INI"))));
}

}  // namespace
}  // namespace zv::spl::test
