// End to end: jobs printed for the job arranger (zvarrange holding the store)
// are combined and printed again with `zvhost arrange print`, through the
// real spooler hook loaded into the tool's process and the job-control
// stand-in, to the printer's port. The port holds one job whose header has
// one PRINTSETTING line per run of equal jobs, the jobs' pages in order (a
// two-up job on half as many sheets, two page starts to a sheet) and the
// trailer; `zvhost dump-port` accepts its frame. A confidential stored job
// prints with its storage line again.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "platform/window/toplevel.h"
#include "spool/job_store.h"
#include "spool/tests/spool_fixture.h"
#include "spool/tests/tool_run.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WaitForLine(const fs::path& p, const std::string& text) {
  for (int i = 0; i < 3000; ++i) {
    if (ReadText(p).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

fs::path Port() { return zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn")); }

std::vector<std::string> LinesWith(const std::string& text, const std::string& start) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l.rfind(start, 0) == 0) out.push_back(l);
  return out;
}

// A transcript page line's field ("kinds", "digest", ...).
std::string FieldOf(const std::string& line, const std::string& name) {
  const size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return {};
  const size_t from = at + name.size() + 2;
  return line.substr(from, line.find(' ', from) - from);
}

class ArrangePrintEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FreshInstalledRoot());
    root = std::getenv("ZV_ROOT");
    log = root / "arranger.log";
    ::setenv("ZV_ARRANGE_TRACE", log.c_str(), 1);
  }
  void TearDown() override {
    JobStore s;
    if (SplStorePaths(s, "ZV-P4500", 8, StoreUserName().c_str())) {
      if (HWND w = FindStoreWindow(s); w && zv::RequestWindowClose(w)) {
        EXPECT_TRUE(WaitForLine(log, "exit"));
      }
    }
    std::error_code ec;
    if (!HasFailure()) fs::remove_all(root, ec);
  }
  void Spool(const std::string& options, int pool) {
    ToolRun p = Tool("print ZV-P4500 --document sample --arranger " + options);
    ASSERT_EQ(p.status, 0) << p.out;
    ASSERT_TRUE(WaitForLine(log, "pool " + std::to_string(pool))) << ReadText(log);
  }
  // The reprint's port data and its listing.
  std::string Reprint(const std::string& options, ToolRun* run = nullptr) {
    fs::remove(Port());
    ToolRun r = Tool("arrange print ZV-P4500 " + options);
    EXPECT_EQ(r.status, 0) << r.out;
    if (run) *run = r;
    return ReadText(Port());
  }
  fs::path root, log;
};

TEST_F(ArrangePrintEndToEnd, CombinedJobsReachThePort) {
  Spool("", 1);
  Spool("--pages-per-sheet 2 --duplex", 2);
  Spool("--confidential 1234 alice report", 3);

  // The first job twice (one run of equal jobs), then the two-up duplex job.
  const std::string port = Reprint("--jobs 1,1,2 --copies 2");
  ToolRun d = Tool("dump-port " + Port().string());
  EXPECT_EQ(d.status, 0) << d.out;
  EXPECT_NE(d.out.find(", 1 job\n"), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("header: @RKP SJ ID="), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("end: @RKP EJ"), std::string::npos) << d.out;
  // One line per run: ten one-up A4 pages; the two-up duplex job on three
  // landscape sheets (DU 3: duplex kind 1 in landscape).
  const auto settings = LinesWith(port, "@RKP CO PRINTSETTING");
  ASSERT_EQ(settings.size(), 2u) << port.substr(0, 1500);
  EXPECT_EQ(settings[0],
            "@RKP CO PRINTSETTING OR=1 PS=9 PL=2970 PW=2100 CP=2 CR=2 DU=1 CL=1 TF=0 TA=1 TP=0 RE=600 ZR=0 ZZ=100 "
            "ZP=9 ZF=3 MT=1 PG=10");
  EXPECT_EQ(settings[1],
            "@RKP CO PRINTSETTING OR=2 PS=9 PL=2970 PW=2100 CP=2 CR=2 DU=3 CL=1 TF=0 TA=1 TP=0 RE=600 ZR=0 ZZ=100 "
            "ZP=9 ZF=3 MT=1 PG=3");
  // The pages in order: the first job's five twice over (the same pages),
  // then three two-up sheets, the first two with two page starts each, and
  // the blank back side of the last sheet.
  const auto pages = LinesWith(port, "#JC PAGE ");
  ASSERT_EQ(pages.size(), 14u) << port.substr(0, 3000);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(FieldOf(pages[i], "digest"), FieldOf(pages[i + 5], "digest")) << i;
    EXPECT_EQ(FieldOf(pages[i], "kinds").substr(0, 5), "13:1,") << pages[i];
  }
  EXPECT_EQ(FieldOf(pages[10], "kinds").substr(0, 5), "13:2,") << pages[10];
  EXPECT_EQ(FieldOf(pages[11], "kinds").substr(0, 5), "13:2,") << pages[11];
  EXPECT_EQ(FieldOf(pages[12], "kinds").substr(0, 5), "13:1,") << pages[12];
  EXPECT_EQ(FieldOf(pages[13], "kinds"), "13:1,14:1") << pages[13];
  const auto sections = LinesWith(port, "#JC BEGIN ");
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_NE(sections[0].find("sides=1"), std::string::npos) << sections[0];
  EXPECT_NE(sections[1].find("orient=2"), std::string::npos) << sections[1];
  EXPECT_NE(sections[1].find("sides=2"), std::string::npos) << sections[1];
  EXPECT_EQ(LinesWith(port, "@RKP JI PAGES=").size(), 1u);

  // The confidential job prints with its storage line again; neither the
  // tool's output nor the port listing shows the password.
  ToolRun run;
  const std::string confidential = Reprint("--jobs 3", &run);
  EXPECT_NE(confidential.find("@RKP JI PENDING=\"1\" KEEPJOB=\"0\" PASSWORD=\"1234\" AUID=\"alice\" TITLE=\"report\"\n"),
            std::string::npos)
      << confidential.substr(0, 1000);
  EXPECT_EQ(run.out.find("1234"), std::string::npos) << run.out;
  ToolRun listing = Tool("dump-port " + Port().string());
  EXPECT_EQ(listing.out.find("\"1234\""), std::string::npos) << listing.out;

  // Jobs and pages the store does not hold are refused.
  ToolRun bad = Tool("arrange print ZV-P4500 --jobs 9");
  EXPECT_EQ(bad.status, 1) << bad.out;
  EXPECT_NE(bad.out.find("the store has no job 9"), std::string::npos) << bad.out;
  ToolRun badPage = Tool("arrange print ZV-P4500 --jobs 1 --pages 2:6");
  EXPECT_EQ(badPage.status, 1) << badPage.out;
}

}  // namespace
}  // namespace zv::spl::test
