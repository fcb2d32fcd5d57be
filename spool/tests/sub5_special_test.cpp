// The special paths of a job start: the status utility and the confidential
// check through the UI library's exports (a test module with scripted
// answers), and the cancel of a refused confidential job.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "platform/base/files.h"
#include "platform/base/strings.h"
#include "render/spoolstream/writer.h"
#include "spool/save_file.h"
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
  explicit UiMachine(zv::spool::PortKind kind = zv::spool::PortKind::File, const std::u16string& port = u"FILE1:",
                     const std::u16string& monitor = u"")
      : m(kind, port, monitor) {
    fs::copy_file(ZV_TEST_UI, m.driverFolder / "zvuistub.so");
    // The check needs a resource module that loads: any module file serves.
    std::ofstream(m.driverFolder / "zv.ini", std::ios::app) << "UserIFModule=zvuistub.so\r\nResourceModule=zvuistub.so\r\n";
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
  // A driver without a resource module that loads is not checked.
  {
    UiMachine u;
    std::ofstream(u.m.driverFolder / "zv.ini") << "[User Mode Printer Driver Information]\r\nModelName=ZV-TEST\r\n"
                                                  "UserIFModule=zvuistub.so\r\n";
    void* job = SplStartDoc(u.m.printer, u.m.jobId);
    EXPECT_TRUE(Deliver(job, ConfidentialRecord({.password = "123456"})));
    EXPECT_EQ(ReadLog(u.log), "");
    SplClose(job);
  }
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

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The job start of a job that asks for the check writes the 64 KiB comment
// filler on a WSD port, before the password dialog, and only there.
TEST(SplSpecial, AJobStartOnAWsdPortWritesTheFillerBeforeTheCheck) {
  struct Case {
    const char* name;
    zv::spool::PortKind kind;
    const char16_t* port;
    const char16_t* monitor;
    bool check;
    bool raw;  // the spooler's own job (datatype "RAW")
    bool filler;
  } cases[] = {
      {"wsd", zv::spool::PortKind::Monitor, u"WSD-0001", u"WSD Port", true, false, true},
      {"wsd, no check asked", zv::spool::PortKind::Monitor, u"WSD-0001", u"WSD Port", false, false, false},
      {"wsd, raw job", zv::spool::PortKind::Monitor, u"WSD-0001", u"WSD Port", true, true, false},
      {"other monitor", zv::spool::PortKind::Monitor, u"USB001", u"USB Monitor", true, false, false},
  };
  for (const Case& c : cases) {
    UiMachine u(c.kind, c.port, c.monitor);
    // A job id the spooler has no information for is not a RAW job.
    void* job = SplStartDoc(u.m.printer, c.raw ? u.m.jobId : 99999);
    ASSERT_NE(job, nullptr) << c.name;
    EXPECT_TRUE(Deliver(job, ConfidentialRecord({.check = c.check, .password = "123456"}))) << c.name;
    SplClose(job);
    EndDocPrinter(u.m.printer);
    const std::string port = ReadBytes(u.m.portFile);
    const std::string log = ReadLog(u.log);
    if (c.filler) {
      ASSERT_EQ(port.size(), 65536u) << c.name;
      EXPECT_EQ(port.substr(0, 15), "\x1b\x01@RKP COMMENT ") << c.name;
      EXPECT_EQ(port.find_first_not_of('\xff', 15), 65535u) << c.name;
      EXPECT_EQ(port.back(), '\n') << c.name;
      EXPECT_NE(log.find("dialog 123456|user|job"), std::string::npos) << c.name;
    } else {
      EXPECT_EQ(port.find("@RKP COMMENT"), std::string::npos) << c.name;
    }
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
    if (GetJobW(u.m.printer, u.m.jobId, 1, buf, sizeof buf, &need)) {
      EXPECT_TRUE(reinterpret_cast<JOB_INFO_1W*>(buf)->Status & JOB_STATUS_DELETING) << answer;
    }
  }
  // Without a UI library there is no one to ask: that is a refusal too.
  Machine m;
  fs::copy_file(ZV_TEST_UI, m.driverFolder / "res.so");
  std::ofstream(m.driverFolder / "zv.ini", std::ios::app) << "ResourceModule=res.so\r\n";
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

// Save to file: the test printer with the job-control stand-in, whose
// transcript lines are what the file receives.
struct SaveMachine {
  SaveMachine() {
    fs::copy_file(ZV_JOBCON_STANDIN, m.driverFolder / "zvjcmod.so", fs::copy_options::overwrite_existing);
    std::ofstream(m.driverFolder / "zv.ini", std::ios::app) << "JobConModule=zvjcmod.dll\r\n";
    out = zv::MapPath(std::string_view("C:\\out"));
  }
  static void Wide(jsr::Editor& e, size_t off, const std::u16string& t) {
    for (size_t i = 0; i < t.size(); ++i) e.U16(off + 2 * i, t[i]);
  }
  std::vector<uint8_t> Record(const std::u16string& folder, const std::u16string& name, int colour = 2,
                              int level = 100) {
    return SettingsBlock(0x11, Settings([&](jsr::Editor& e) {
                           e.U32(jsr::kSaveToFile, 1);
                           e.U32(jsr::kSaveToFileKind, 2);
                           Wide(e, jsr::kSaveToFileFolder, folder);
                           Wide(e, 4948, name);
                           e.U16(jsr::kColor, static_cast<uint16_t>(colour));
                           e.U16(jsr::kAnalyserLevel, static_cast<uint16_t>(level));
                         }));
  }
  // One page whose page end carries the flags.
  static std::vector<uint8_t> Page(int marker, uint8_t endFlags) {
    spoolstream::MemorySink sink;
    spoolstream::SpoolStreamWriter w(&sink);
    w.PageStart();
    const spoolstream::Rect r[1] = {{marker, 0, marker + 10, 10}};
    w.Rectangles(r, spoolstream::kDrawFill | 1);
    w.PageEnd(endFlags);
    return sink.bytes;
  }
  // Prints the pages; the job's failure state before the close.
  bool Print(const std::vector<uint8_t>& record, int pages, uint8_t endFlags = 0) {
    void* job = SplStartDoc(m.printer, m.jobId);
    bool ok = Deliver(job, record);
    for (int p = 0; ok && p < pages; ++p)
      ok = SplStartPage(job) && Deliver(job, Page(p + 1, endFlags)) && SplEndPage(job);
    SplEndDoc(job);
    const bool failed = FindJob(job)->Failed();
    SplClose(job);
    return ok && !failed;
  }
  Machine m;
  fs::path out;
};


TEST(SplSaveFile, EveryPageGoesIntoTheFileWithoutAJobFrame) {
  SaveMachine s;
  const size_t analysed = AnalysedFiles().size();
  ASSERT_TRUE(s.Print(s.Record(u"C:\\out\\", u"saved.prn"), 2));
  const std::string file = ReadBytes(s.out / "saved.prn");
  EXPECT_NE(file.find("#JC PAGE n=1 "), std::string::npos) << file;
  EXPECT_NE(file.find("#JC PAGE n=2 "), std::string::npos) << file;
  EXPECT_EQ(file.find("@RKP"), std::string::npos);  // no job frame in a save file
  struct stat st;
  ASSERT_EQ(::stat((s.out / "saved.prn").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The analyser ran over the file (level 100).
  auto files = AnalysedFiles();
  ASSERT_EQ(files.size(), analysed + 1);
  EXPECT_EQ(files.back(), "C:\\out\\saved.prn");
}

TEST(SplSaveFile, TheFormSideBitIsPatchedAtOffset285) {
  struct Case {
    int colour;
    int level;
    uint8_t endFlags;
    bool sideBit;  // bit 15 of the word at 285 afterwards
    bool analysed;
  } cases[] = {
      {2, 100, 0x2, true, true},    // monochrome page of a colour job: the side bit
      {2, 100, 0x6, false, true},   // bit 2 set: no side bit
      {2, 100, 0x0, false, true},
      {1, 100, 0x2, false, true},   // colour mode 1: no patch
      {2, 99, 0x2, false, false},   // below level 100: neither patch nor analyser
  };
  for (const Case& c : cases) {
    SaveMachine s;
    const size_t analysed = AnalysedFiles().size();
    ASSERT_TRUE(s.Print(s.Record(u"C:\\out", u"side.prn", c.colour, c.level), 2, c.endFlags));
    const std::string file = ReadBytes(s.out / "side.prn");
    ASSERT_GE(file.size(), 287u);
    EXPECT_EQ((static_cast<uint8_t>(file[286]) & 0x80) != 0, c.sideBit) << c.colour << " " << int(c.endFlags);
    EXPECT_EQ(file.find("#JC BEGIN"), 0u);
    EXPECT_EQ(AnalysedFiles().size(), analysed + (c.analysed ? 1 : 0));
  }
}

TEST(SplSaveFile, UnsafePathsAreRefused) {
  SaveMachine s;
  fs::create_directories(s.out / "sub");
  fs::path elsewhere = fs::path(std::getenv("ZV_ROOT")) / "elsewhere";
  fs::create_directories(elsewhere);
  std::ofstream(elsewhere / "victim") << "keep";
  fs::create_symlink(elsewhere / "victim", s.out / "link.prn");
  fs::create_directory_symlink(elsewhere, s.out / "linkdir");
  struct Case {
    std::u16string folder, name;
  } cases[] = {
      {u"C:\\out\\sub\\..", u"up.prn"},
      {u"C:\\out\\..\\out", u"up.prn"},
      {u"C:\\out", u".."},
      {u"C:\\out", u"link.prn"},        // the file is a link
      {u"C:\\out\\linkdir", u"x.prn"},  // the folder is a link
      {u"C:\\missing", u"x.prn"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(s.Print(s.Record(c.folder, c.name), 1)) << zv::U16ToMb(c.folder) << " " << zv::U16ToMb(c.name);
  }
  EXPECT_EQ(ReadBytes(elsewhere / "victim"), "keep");
  EXPECT_FALSE(fs::exists(elsewhere / "x.prn"));
  EXPECT_FALSE(fs::exists(s.out / "up.prn"));
}

}  // namespace
}  // namespace zv::spl::test
