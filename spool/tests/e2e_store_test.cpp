// End to end through `zvhost print PRINTER --document sample --arranger` on a
// fresh root with the fake job arranger installed in the driver's folder:
// the renderer records the sample, the hook writes it into the job exchange
// store and starts the arranger; `zvhost dump-store` reads the store back as
// the arranger's side does, and reports a damaged file.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/base/files.h"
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

class StoreEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshRoot();
    ToolRun r = PrintTool("install");
    ASSERT_EQ(r.status, 0) << r.out;
    root = std::getenv("ZV_ROOT");
    for (auto& e : fs::recursive_directory_iterator(root))
      if (e.path().filename() == "ZVP4500.INI") fs::copy_file(ZV_FAKE_ARRANGER, e.path().parent_path() / "zvarrange");
    log = root / "arranger.log";
    ::setenv("ZV_FAKEARR_LOG", log.c_str(), 1);
    ::setenv("ZV_FAKEARR_LIFE_MS", "120000", 1);
  }
  void TearDown() override {
    std::ofstream(log.string() + ".stop") << "";
    for (int i = 0; i < 500 && ReadText(log).find("ready") != std::string::npos &&
                    ReadText(log).find("exit") == std::string::npos;
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  fs::path root, log;
};

TEST_F(StoreEndToEnd, ThePrintedSampleIsInTheStoreAsTheArrangerReadsIt) {
  ToolRun p = PrintTool("print ZV-P4500 --document sample --arranger --devmode " + Devmode());
  ASSERT_EQ(p.status, 0) << p.out;
  EXPECT_NE(p.out.find("5 page(s) handed to the job arranger of 'ZV-P4500'"), std::string::npos) << p.out;
  EXPECT_NE(ReadText(log).find("args ZAVRO ZV-P4500 VKX,ZV-P4500,"), std::string::npos) << ReadText(log);

  ToolRun d = Tool("dump-store ZV-P4500");
  ASSERT_EQ(d.status, 0) << d.out;
  EXPECT_NE(d.out.find("Index: handed over 1, writing 0, arranger 1"), std::string::npos) << d.out;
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
