// End to end through `zvhost print PRINTER --document sample --arranger` on a
// fresh installation (zvhost install puts the job arranger zvarrange into the
// driver's folder): the renderer records the sample, the hook writes it into
// the job exchange store and starts the arranger, which reads it into its
// pool; `zvhost dump-store` reads the store back as the writer sees it,
// `zvhost arrange pool` as the arranger takes it, and a damaged file is
// reported.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "platform/window/toplevel.h"
#include "spool/job_store.h"
#include "spool/tests/spool_fixture.h"
#include "spool/tests/tool_run.h"
#include "platform/base/tests/regex.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;

ToolRun PrintTool(const std::string& args) { return Tool(args); }

std::string Devmode() {
  const char* src = std::getenv("ZV_SOURCE_DIR");
  return (fs::path(src ? src : ".") / "samples/printer/ZV-P4500.devmode").string();
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WaitForText(const fs::path& p, const std::string& text) {
  for (int i = 0; i < 1000; ++i) {
    if (ReadText(p).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class StoreEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FreshInstalledRoot());  // a copy of one installation made once per program
    root = std::getenv("ZV_ROOT");
    log = root / "arranger.log";
    ::setenv("ZV_ARRANGE_TRACE", log.c_str(), 1);
  }
  void TearDown() override {
    // The arranger's window asked to close; it gives the store back.
    JobStore s;
    if (!SplStorePaths(s, "ZV-P4500", 8, StoreUserName().c_str())) return;
    if (HWND w = FindStoreWindow(s); w && zv::RequestWindowClose(w)) {
      EXPECT_TRUE(WaitForText(log, "exit"));
    }
  }
  fs::path root, log;
};

TEST_F(StoreEndToEnd, ThePrintedSampleIsInTheStoreAsTheArrangerReadsIt) {
  ToolRun p = PrintTool("print ZV-P4500 --document sample --arranger --devmode " + Devmode());
  ASSERT_EQ(p.status, 0) << p.out;
  EXPECT_NE(p.out.find("5 page(s) handed to the job arranger of 'ZV-P4500'"), std::string::npos) << p.out;
  EXPECT_NE(ReadText(log).find("args ZAVRO ZV-P4500 VKX,ZV-P4500,"), std::string::npos) << ReadText(log);
  EXPECT_NE(ReadText(log).find("ready"), std::string::npos) << ReadText(log);

  // The arranger's intake takes the job and hands word 0 back.
  ASSERT_TRUE(WaitForText(log, "pool 1")) << ReadText(log);
  ToolRun d = Tool("dump-store ZV-P4500");
  ASSERT_EQ(d.status, 0) << d.out;
  EXPECT_NE(d.out.find("Index: handed over 0, writing 0, arranger 1"), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("Jobs: 1\n"), std::string::npos) << d.out;
  EXPECT_NE(d.out.find("  document \"sample\""), std::string::npos) << d.out;
  // Five pages, each ending with a clip reset before its page end, each
  // naming a job file the arranger's side reads (job flag 0x400 cleared).
  zv_test::Regex page(R"(    page (\d): RSN[0-9A-F]{4}\.tmp, \d+ bytes, \d+ records, ending 0x52 0x14\n)"
                  R"(      job file RSN[0-9A-F]{4}\.tmp: orientation 1, paper \d+, colour \d, job flags 0x0\n)");
  std::string pages;
  for (const zv_test::RegexMatch& m : page.FindAll(d.out)) pages += m[1];
  EXPECT_EQ(pages, "12345") << d.out;
  EXPECT_NE(d.out.find("Records: 1\n  ZVMITagFile_"), std::string::npos) << d.out;

  // A damaged tag file is reported.
  fs::path tag;
  for (auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename() == "ZVMITagFile.TMP") tag = e.path();
  ASSERT_FALSE(tag.empty());
  std::ofstream(tag, std::ios::app | std::ios::binary) << '\x01' << "RSN";
  ToolRun bad = Tool("dump-store ZV-P4500");
  EXPECT_EQ(bad.status, 3) << bad.out;
  EXPECT_NE(bad.out.find("damaged"), std::string::npos) << bad.out;
}

// zvhost print --save-to: every page of the sample in the file, no job frame,
// and nothing at the port.
TEST_F(StoreEndToEnd, SaveToFileTakesTheWholeDocument) {
  ToolRun p = PrintTool("print ZV-P4500 --document sample --save-to 'C:\\ZVOutput\\saved.prn' --devmode " + Devmode());
  ASSERT_EQ(p.status, 0) << p.out;
  const std::string file = ReadText(zv::MapPath(std::string_view("C:\\ZVOutput\\saved.prn")));
  std::string pages;
  zv_test::Regex line(R"(#JC PAGE n=(\d) )");
  for (const zv_test::RegexMatch& m : line.FindAll(file)) pages += m[1];
  EXPECT_EQ(pages, "12345") << file;
  EXPECT_EQ(file.find("@RKP"), std::string::npos);
  std::error_code ec;
  EXPECT_EQ(fs::file_size(zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn")), ec), 0u);
}

}  // namespace
}  // namespace zv::spl::test

namespace zv::spl::test {
namespace {

// Two documents: zvarrange starts once (the second job's copy ends at once
// and the first is brought forward), the hook keeps both jobs, and the
// arranger's view lists them with the sample's pages and files.
TEST_F(StoreEndToEnd, TwoJobsReachTheArrangersPool) {
  for (int i = 0; i < 2; ++i) {
    ToolRun p = PrintTool("print ZV-P4500 --document sample --arranger --devmode " + Devmode());
    ASSERT_EQ(p.status, 0) << p.out;
  }
  const std::string trace = ReadText(log);
  size_t readies = 0;
  for (size_t at = trace.find("ready"); at != std::string::npos; at = trace.find("ready", at + 1)) ++readies;
  EXPECT_EQ(readies, 1u) << trace;
  EXPECT_NE(trace.find("second instance"), std::string::npos) << trace;
  EXPECT_TRUE(WaitForText(log, "forward"));
  EXPECT_TRUE(WaitForText(log, "pool 2")) << ReadText(log);

  ToolRun a = Tool("arrange pool ZV-P4500");
  ASSERT_EQ(a.status, 0) << a.out;
  EXPECT_NE(a.out.find("Store jobs: 2\n"), std::string::npos) << a.out;
  EXPECT_NE(a.out.find("Store job 1 (pool 1): \"sample\", 5 page(s)"), std::string::npos) << a.out;
  EXPECT_NE(a.out.find("Store job 2 (pool 2): \"sample\", 5 page(s)"), std::string::npos) << a.out;
  // Every page's files exist in the work folder.
  JobStore s;
  ASSERT_TRUE(SplStorePaths(s, "ZV-P4500", 8, StoreUserName().c_str()));
  zv_test::Regex page(R"(  page \d: paper (\d+), orientation (\d), layout 0x[0-9A-F]+, pages-per-sheet kind \d+, )"
                      R"(order \d+, resolution (\d+), colour (\d), duplex kind \d+\n)"
                      R"(    files: settings (RSN[0-9A-F]{4}\.tmp), page (RSN[0-9A-F]{4}\.tmp)\n)");
  size_t pages = 0;
  for (const zv_test::RegexMatch& m : page.FindAll(a.out)) {
    ++pages;
    EXPECT_EQ(m[1], "9") << a.out;
    EXPECT_EQ(m[2], "1") << a.out;
    EXPECT_NE(m[3], "0");
    for (const std::string& f : {std::string(m[5]), std::string(m[6])})
      EXPECT_TRUE(fs::is_regular_file(zv::MapPath(std::string_view(s.jobCombine + "\\" + f)))) << f;
  }
  EXPECT_EQ(pages, 10u) << a.out;
  EXPECT_NE(a.out.find("Pool: 2 job(s)"), std::string::npos);

  // A damaged settings file: the file named, exit 3.
  std::string settings = a.out.substr(a.out.find("settings RSN") + 9, 11);
  fs::remove(zv::MapPath(std::string_view(s.jobCombine + "\\" + settings)));
  ToolRun bad = Tool("arrange pool ZV-P4500");
  EXPECT_EQ(bad.status, 3) << bad.out;
  EXPECT_NE(bad.out.find(settings), std::string::npos) << bad.out;
  EXPECT_EQ(Tool("arrange pool NoSuchPrinter").status, 3);
  EXPECT_EQ(Tool("arrange pool").status, 1);
}

}  // namespace
}  // namespace zv::spl::test
