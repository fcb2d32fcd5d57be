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
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/files.h"
#include "platform/base/tests/shell_output.h"
#include "platform/spool/spool.h"
#include "platform/window/toplevel.h"
#include "spool/job_store.h"
#include "spool/tests/spool_fixture.h"
#include "spool/tests/tool_run.h"
#include "arrange/tests/arranger_e2e.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;

fs::path Port() { return zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn")); }

// A transcript page line's field ("kinds", "digest", ...).
std::string FieldOf(const std::string& line, const std::string& name) {
  const size_t at = line.find(" " + name + "=");
  if (at == std::string::npos) return {};
  const size_t from = at + name.size() + 2;
  return line.substr(from, line.find(' ', from) - from);
}

class ArrangePrintEndToEnd : public ArrangerEndToEnd {
 protected:
  void Spool(const std::string& options, int pool) { SpoolJob("--document sample " + options, pool); }
  // The reprint's port data and its listing.
  std::string Reprint(const std::string& options, ToolRun* run = nullptr) {
    fs::remove(Port());
    ToolRun r = Tool("arrange print ZV-P4500 " + options);
    EXPECT_EQ(r.status, 0) << r.out;
    if (run) *run = r;
    return ReadText(Port());
  }
  // The two-up sheets of CMB_FOLDER replayed with the section's settings
  // (the landscape settings file of CMB_FOLDER) under the name each sheet's
  // head keeps: ImageMagick finds landscape sheets, two with ink in both
  // halves and the last one (the fifth page alone) in its left half only,
  // the first page of each within the left half.
  void SheetDrawsTwoPages() {
    int status = 0;
    zv_test::ShellOutput("identify -version", &status);
    if (status != 0) return;  // no ImageMagick here
    JobStore s;
    ASSERT_TRUE(SplStorePaths(s, "ZV-P4500", 8, StoreUserName().c_str()));
    const fs::path cmb = zv::MapPath(std::string_view(s.jobCombine + "\\CMB_FOLDER"));
    std::vector<fs::path> sheets;
    fs::path settings;
    for (const auto& e : fs::directory_iterator(cmb)) {
      const std::string name = e.path().filename().string();
      if (name.rfind("CMB", 0) == 0) sheets.push_back(e.path());
      const std::string b = ReadText(e.path());
      if (name.rfind("RSN", 0) == 0 && b.size() == 7440 && b.compare(0, 16, "ZAVROPrintDriver") == 0 &&
          uint8_t(b[20 + 36]) == 2)
        settings = e.path();
    }
    ASSERT_EQ(sheets.size(), 3u);
    ASSERT_FALSE(settings.empty());
    int both = 0, leftOnly = 0;
    for (size_t i = 0; i < sheets.size(); ++i) {
      const fs::path dir = root / ("sheet" + std::to_string(i)), out = dir / "preview";
      fs::create_directories(out);
      const std::string head = ReadText(sheets[i]);
      ASSERT_GT(head.size(), 968u);
      fs::copy_file(sheets[i], dir / "sheet.tmp");
      fs::copy_file(settings, dir / std::string(head.c_str() + 924));
      ToolRun r = Tool("replay ZV-P4500 " + (dir / "sheet.tmp").string() + " --preview " + out.string());
      ASSERT_EQ(r.status, 0) << r.out;
      fs::path png;
      for (const auto& e : fs::directory_iterator(out))
        if (e.path().extension() == ".png") png = e.path();
      ASSERT_FALSE(png.empty());
      int w = 0, h = 0;
      const std::string size = zv_test::ShellOutput("identify -format '%w %h' " + png.string(), &status);
      ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &w, &h), 2) << size;
      EXPECT_GT(w, h);
      // The two halves as tiles, each trimmed to its ink (a blank one to a pixel).
      const std::string o = zv_test::ShellOutput(
          "convert " + png.string() + " -crop 50%x100% +repage -fuzz 5% -trim -format '%w %h %X\\n' info: 2>/dev/null",
          &status);
      int lw = 0, lh = 0, lx = 0, rw = 0, rh = 0, rx = 0;
      ASSERT_EQ(std::sscanf(o.c_str(), "%d %d %d\n%d %d %d", &lw, &lh, &lx, &rw, &rh, &rx), 6) << o;
      EXPECT_GT(lw, 100) << sheets[i];
      EXPECT_LE(lx + lw, w / 2) << sheets[i];
      EXPECT_LT(lh, h) << sheets[i];
      if (rw > 10 && rh > 10) ++both;
      if (rw <= 1 && rh <= 1) ++leftOnly;
    }
    EXPECT_EQ(both, 2);
    EXPECT_EQ(leftOnly, 1);
  }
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
  // then three two-up sheets, each one page (one page start, one page end),
  // the first two holding the records of two pages (the sample's first
  // page's and second page's records together, its third and fourth), and
  // the blank back side of the last sheet.
  const auto pages = LinesWith(port, "#JC PAGE ");
  ASSERT_EQ(pages.size(), 14u) << port.substr(0, 3000);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(FieldOf(pages[i], "kinds").substr(0, 10), "13:1,14:1,") << pages[i];
  for (int i = 0; i < 5; ++i) EXPECT_EQ(FieldOf(pages[i], "digest"), FieldOf(pages[i + 5], "digest")) << i;
  auto records = [&](size_t i) { return std::stoi(FieldOf(pages[i], "records")); };
  EXPECT_EQ(records(10), records(0) + records(1) - 2) << pages[10];
  EXPECT_EQ(records(11), records(2) + records(3) - 2) << pages[11];
  EXPECT_EQ(records(12), records(4)) << pages[12];
  EXPECT_EQ(FieldOf(pages[13], "kinds"), "13:1,14:1") << pages[13];
  const auto sections = LinesWith(port, "#JC BEGIN ");
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_NE(sections[0].find("sides=1"), std::string::npos) << sections[0];
  EXPECT_NE(sections[1].find("orient=2"), std::string::npos) << sections[1];
  EXPECT_NE(sections[1].find("sides=2"), std::string::npos) << sections[1];
  EXPECT_EQ(LinesWith(port, "@RKP JI PAGES=").size(), 1u);
  SheetDrawsTwoPages();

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

  // A whole job and a single page of another: the page makes a run of its own.
  const std::string mixed = Reprint("--jobs 2 --pages 1:3");
  const auto mixedSettings = LinesWith(mixed, "@RKP CO PRINTSETTING");
  ASSERT_EQ(mixedSettings.size(), 2u) << mixed.substr(0, 1500);
  EXPECT_NE(mixedSettings[0].find(" OR=2 "), std::string::npos) << mixedSettings[0];
  EXPECT_NE(mixedSettings[0].find(" PG=3"), std::string::npos) << mixedSettings[0];
  EXPECT_NE(mixedSettings[1].find(" OR=1 "), std::string::npos) << mixedSettings[1];
  EXPECT_NE(mixedSettings[1].find(" CP=1 "), std::string::npos) << mixedSettings[1];
  EXPECT_NE(mixedSettings[1].find(" PG=1"), std::string::npos) << mixedSettings[1];
  const auto mixedPages = LinesWith(mixed, "#JC PAGE ");
  ASSERT_EQ(mixedPages.size(), 5u);  // three sheets, the blank back, the page
  EXPECT_EQ(FieldOf(mixedPages[4], "digest"), FieldOf(pages[2], "digest"));  // the sample's third page

  // Jobs and pages the store does not hold are refused.
  ToolRun bad = Tool("arrange print ZV-P4500 --jobs 9");
  EXPECT_EQ(bad.status, 1) << bad.out;
  EXPECT_NE(bad.out.find("the store has no job 9"), std::string::npos) << bad.out;
  ToolRun badPage = Tool("arrange print ZV-P4500 --jobs 1 --pages 2:6");
  EXPECT_EQ(badPage.status, 1) << badPage.out;

  // A printer whose device property reads 0: the print fails with 32 and
  // its spooler job is cancelled, so nothing reaches the port.
  std::u16string name = u"ZV-P4500", value = u"ZVDeviceProperty";
  HANDLE admin = nullptr;
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  ASSERT_TRUE(OpenPrinterW(name.data(), &admin, &all));
  std::vector<uint8_t> prop(953, 0);
  EXPECT_EQ(SetPrinterDataW(admin, value.data(), REG_BINARY, prop.data(), DWORD(prop.size())), 0u);
  ClosePrinter(admin);
  fs::remove(Port());
  ToolRun failed = Tool("arrange print ZV-P4500 --jobs 1");
  EXPECT_EQ(failed.status, 4) << failed.out;
  EXPECT_NE(failed.out.find("result 32"), std::string::npos) << failed.out;
  EXPECT_EQ(ReadText(Port()), "");
}

}  // namespace
}  // namespace zv::spl::test
