// The special paths of a job start: the status utility and the confidential
// check through the UI library's exports (a test module with scripted
// answers), and the cancel of a refused confidential job.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/base/files.h"
#include "spool/entry_points.h"
#include "spool/special_jobs.h"
#include "spool/tests/spool_fixture.h"

namespace zv::spl::test {
namespace {

namespace fs = std::filesystem;

std::string ReadLog(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A machine whose driver INI names the test UI library.
struct UiMachine {
  UiMachine() {
    fs::copy_file(ZV_TEST_UI, m.driverFolder / "zvuistub.so");
    std::ofstream(m.driverFolder / "zv.ini", std::ios::app) << "UserIFModule=zvuistub.so\r\n";
    log = (fs::path(std::getenv("ZV_ROOT")) / "ui.log").string();
    ::setenv("ZV_UI_STUB_LOG", log.c_str(), 1);
    ::setenv("ZV_UI_STUB_ANSWER", "1", 1);
    ::unsetenv("ZV_UI_STUB_TEXTS");
    // Job id 1 is never checked: the job of these tests is the second.
    EndDocPrinter(m.printer);
    DOC_INFO_1W di{const_cast<LPWSTR>(u"test document"), nullptr, nullptr};
    m.jobId = StartDocPrinterW(m.printer, 1, reinterpret_cast<LPBYTE>(&di));
    SetSplPause([this](DWORD ms) {
      pauses.push_back(ms);
      std::ofstream(log, std::ios::app) << "pause " << ms << "\n";
    });
  }
  ~UiMachine() { SetSplPause({}); }
  Machine m;
  std::string log;
  std::vector<DWORD> pauses;
};

struct Confidential {
  uint32_t mode = 3;
  bool storageLine = true;
  bool check = true;
  const char* password = "1234";
  const char* user = "user";
  const char* job = "job";
};

std::vector<uint8_t> ConfidentialRecord(const Confidential& c, uint32_t jobFlags = 0) {
  return SettingsBlock(0x11, Settings([&](jsr::Editor& e) {
                         e.U32(jsr::kStorageMode, c.mode);
                         e.U32(jsr::kJobOptions2736, c.storageLine ? 0x800 : 0);
                         e.U8(jsr::kDeviceOptionsByte, c.check ? 0x10 : 0);
                         e.Text(jsr::kConfidentialPassword, 8, c.password);
                         e.Text(jsr::kConfidentialUserId, 16, c.user);
                         e.Text(jsr::kConfidentialJobName, 16, c.job);
                         e.U32(jsr::kJobFlags, jobFlags);
                       }));
}

TEST(SplSpecial, ConfidentialJobsAskForWhatIsMissing) {
  struct Case {
    const char* name;
    Confidential c;
    const char* log;  // what the UI library saw
  } cases[] = {
      {"complete", {}, ""},
      {"six characters", {.password = "123456"}, "pause 1000\ndialog 123456|user|job printer\n"},
      {"no user", {.user = ""}, "pause 1000\ndialog 1234||job printer\n"},
      {"no job name", {.job = ""}, "pause 1000\ndialog 1234|user| printer\n"},
      {"not stored", {.mode = 2, .password = ""}, ""},
      {"no storage line", {.storageLine = false, .password = ""}, ""},
      {"no check asked", {.check = false, .password = ""}, ""},
  };
  for (const Case& c : cases) {
    UiMachine u;
    void* job = SplStartDoc(u.m.printer, u.m.jobId);
    ASSERT_NE(job, nullptr);
    EXPECT_TRUE(Deliver(job, ConfidentialRecord(c.c))) << c.name;
    EXPECT_EQ(ReadLog(u.log), c.log) << c.name;
    EXPECT_FALSE(FindJob(job)->Failed()) << c.name;
    SplClose(job);
  }
}

TEST(SplSpecial, ConfirmedTextsReplaceTheFrameValues) {
  UiMachine u;
  ::setenv("ZV_UI_STUB_TEXTS", "9876,alice,", 1);
  void* job = SplStartDoc(u.m.printer, u.m.jobId);
  ASSERT_TRUE(Deliver(job, ConfidentialRecord({.password = "12", .user = ""})));
  const SplJob& j = *FindJob(job);
  EXPECT_STREQ(j.frame.password, "9876");
  EXPECT_STREQ(j.frame.userId, "alice");
  EXPECT_STREQ(j.frame.jobName, "job");  // left as it was
  SplClose(job);
}

TEST(SplSpecial, ARefusedDialogCancelsTheJobAndPrintsNothing) {
  for (const char* answer : {"2", "0"}) {
    UiMachine u;
    ::setenv("ZV_UI_STUB_ANSWER", answer, 1);
    void* job = SplStartDoc(u.m.printer, u.m.jobId);
    ASSERT_TRUE(Deliver(job, ConfidentialRecord({.password = "123456"})));
    EXPECT_TRUE(FindJob(job)->Failed());
    EXPECT_TRUE(PrintPage(job, 1));  // taken and dropped
    SplEndDoc(job);
    // Nothing was played to the printer, no page was kept.
    EXPECT_FALSE(FindJob(job)->worker.Started());
    EXPECT_FALSE(FindJob(job)->control.open());
    SplClose(job);
    // The spooler job is cancelled: gone, or being deleted.
    BYTE buf[4096];
    DWORD need = 0;
    if (GetJobW(u.m.printer, u.m.jobId, 1, buf, sizeof buf, &need))
      EXPECT_TRUE(reinterpret_cast<JOB_INFO_1W*>(buf)->Status & JOB_STATUS_DELETING) << answer;
  }
  // Without a UI library there is no one to ask: that is a refusal too.
  Machine m;
  EndDocPrinter(m.printer);
  DOC_INFO_1W di{const_cast<LPWSTR>(u"test document"), nullptr, nullptr};
  m.jobId = StartDocPrinterW(m.printer, 1, reinterpret_cast<LPBYTE>(&di));
  SetSplPause([](DWORD) {});
  void* job = SplStartDoc(m.printer, m.jobId);
  ASSERT_TRUE(Deliver(job, ConfidentialRecord({.password = "123456"})));
  EXPECT_TRUE(FindJob(job)->Failed());
  SplClose(job);
  SetSplPause({});
}

TEST(SplSpecial, TheStatusUtilityStartsOncePerJob) {
  UiMachine u;
  void* job = SplStartDoc(u.m.printer, u.m.jobId);
  ASSERT_TRUE(Deliver(job, SettingsBlock(0x11, Settings([](jsr::Editor& e) { e.U32(jsr::kJobFlags, 0x800); }))));
  PrintPage(job, 1);
  Deliver(job, SettingsBlock(0x12, Settings([](jsr::Editor& e) {
            e.U32(jsr::kJobFlags, 0x800);
            e.U16(jsr::kOrientation, 2);
          })));
  PrintPage(job, 2);
  SplEndDoc(job);
  SplClose(job);
  EXPECT_EQ(ReadLog(u.log), "ostrel " + std::to_string(u.m.jobId) + " printer\n");
}

}  // namespace
}  // namespace zv::spl::test
