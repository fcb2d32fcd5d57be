// End to end through the installed sample printer: `zvhost install` on a
// fresh root, jobs driven through zvspool's entry points with canned streams
// made by the SpoolStream writer, the job-control stand-in found through the
// printer's INI (JobConModule), the port file checked by `zvhost dump-port`.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/base/files.h"
#include "platform/spool/spool.h"
#include "spool/entry_points.h"
#include "spool/notifier.h"
#include "spool/tests/spool_fixture.h"
#include "spool/tests/tool_run.h"

namespace zv::spl::test {
namespace {


struct Printed {
  std::string port;
  std::string pages;  // page numbers of the transcript, in order
  bool failed = true;
};

// Prints `pages` pages on the installed ZV-P4500 and returns its port file.
Printed PrintOnSample(const std::function<void(jsr::Editor&)>& edit, int pages, HWND owner = nullptr) {
  Printed out;
  HANDLE printer = nullptr;
  std::u16string name = u"ZV-P4500";
  EXPECT_TRUE(OpenPrinterW(name.data(), &printer, nullptr));
  if (!printer) return out;
  DOC_INFO_1W di{const_cast<LPWSTR>(u"sample document"), nullptr, nullptr};
  DWORD jobId = StartDocPrinterW(printer, 1, reinterpret_cast<LPBYTE>(&di));
  void* job = SplStartDoc(printer, jobId);
  EXPECT_NE(job, nullptr);
  if (owner) {
    EXPECT_TRUE(SplSetOwnerWindow(job, owner));
  }
  EXPECT_TRUE(Deliver(job, SettingsBlock(0x11, Settings(edit))));
  for (int p = 1; p <= pages; ++p) EXPECT_TRUE(PrintPage(job, p)) << p;
  SplEndDoc(job);
  out.failed = FindJob(job)->Failed();
  SplClose(job);
  EXPECT_TRUE(EndDocPrinter(printer));
  ClosePrinter(printer);
  std::ifstream in(zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn")), std::ios::binary);
  out.port.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  std::istringstream lines(out.port);
  for (std::string l; std::getline(lines, l);)
    if (l.rfind("#JC PAGE n=", 0) == 0) out.pages += (out.pages.empty() ? "" : " ") + l.substr(11, l.find(' ', 11) - 11);
  return out;
}

class SampleEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FreshInstalledRoot());  // a copy of one installation made once per program
    std::filesystem::remove(zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn")));
  }
};

TEST_F(SampleEndToEnd, PagesInOrderCopiesAndBookletThroughTheSamplePrinter) {
  struct Case {
    const char* what;
    std::function<void(jsr::Editor&)> edit;
    int pages;
    const char* order;
  };
  const Case cases[] = {
      {"plain", {}, 3, "1 2 3"},
      {"copies 2 collated",
       [](jsr::Editor& e) {
         e.U16(jsr::kCopies, 2);
         e.U16(jsr::kCollate, 1);
       },
       3, "1 2 3 1 2 3"},
      {"booklet",
       [](jsr::Editor& e) {
         e.U16(jsr::kLayoutFlags, jsr::kLayoutPageLayout);
         e.U16(jsr::kLayoutKind, 2);
       },
       4, "3 2 1 4"},  // the hook's booklet imposition (binding 0)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn")));
    Printed p = PrintOnSample(c.edit, c.pages);
    EXPECT_FALSE(p.failed);
    EXPECT_EQ(p.pages, c.order);
    ToolRun d = Tool("dump-port " + zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn")).string());
    EXPECT_EQ(d.status, 0) << d.out;
    EXPECT_NE(d.out.find("1 job\n"), std::string::npos) << d.out;
    EXPECT_NE(d.out.find("header: @RKP SJ ID="), std::string::npos) << d.out;
    EXPECT_NE(d.out.find(std::to_string(std::count(p.pages.begin(), p.pages.end(), ' ') + 1) + " page calls"),
              std::string::npos)
        << d.out;
    EXPECT_NE(d.out.find("end: @RKP EJ "), std::string::npos) << d.out;
  }
}

TEST_F(SampleEndToEnd, ManualDuplexMessageReachesTheNotifier) {
  // The message belongs to the window the job arranger set on the job.
  HWND const arranger = reinterpret_cast<HWND>(uintptr_t(0x5A10));
  std::vector<std::u16string> messages;
  std::vector<HWND> owners;
  SetSplNotifier([&](const std::u16string& text, const std::string& caption, HWND owner) {
    EXPECT_EQ(caption, "ZAVRO/PrinterDriver");
    messages.push_back(text);
    owners.push_back(owner);
  });
  Printed p = PrintOnSample(
      [](jsr::Editor& e) {
        e.U16(jsr::kLayoutFlags, jsr::kLayoutDuplex);
        e.U32(jsr::kJobOptions2760, 0x200);
      },
      2, arranger);
  SetSplNotifier({});
  EXPECT_FALSE(p.failed);
  EXPECT_EQ(p.pages, "2 1");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_FALSE(messages[0].empty());
  EXPECT_EQ(owners, std::vector<HWND>{arranger});
}

}  // namespace
}  // namespace zv::spl::test
