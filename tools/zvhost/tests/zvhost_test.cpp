#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/base/files.h"
#include "platform/spool/spool.h"

#include <cstring>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Result {
  int code = -1;
  std::string out;
};

// Runs zvhost with an argument vector, stdout and stderr together.
Result Host(std::vector<std::string> args) {
  const char* exe = std::getenv("ZVHOST");
  args.insert(args.begin(), exe);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipefd[2];
  EXPECT_EQ(0, pipe(pipefd));
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 1);
  posix_spawn_file_actions_adddup2(&fa, pipefd[1], 2);
  posix_spawn_file_actions_addclose(&fa, pipefd[0]);
  pid_t pid = 0;
  Result r;
  int rc = posix_spawn(&pid, exe, &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(pipefd[1]);
  EXPECT_EQ(0, rc);
  char buf[4096];
  for (;;) {
    ssize_t n = read(pipefd[0], buf, sizeof(buf));
    if (n <= 0) break;
    r.out.append(buf, size_t(n));
  }
  close(pipefd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
  return r;
}

class ZvHost : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = zv::Root();
    std::error_code ec;
    fs::remove_all(root_, ec);
    samples_ = fs::path(std::getenv("ZV_SOURCE_DIR")) / "samples";
  }
  fs::path root_, samples_;
};

TEST_F(ZvHost, HelpAndUsageErrors) {
  Result r = Host({"--help"});
  EXPECT_EQ(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find("usage: zvhost"));
  r = Host({});
  EXPECT_NE(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find("no command given"));
  r = Host({"frobnicate"});
  EXPECT_NE(0, r.code);
  r = Host({"--root", (root_ / "nowhere").string(), "list"});
  EXPECT_NE(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find("no root at")) << r.out;
}

TEST_F(ZvHost, DemoInstallsTheSampleIntoAFreshRootAndShowsIt) {
  fs::create_directories(root_);
  std::ofstream(root_ / "unrelated.txt") << "stays";
  Result r = Host({"demo", "--samples", samples_.string(), "--modules", ""});
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Printer ZV-P4500")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("port       C:\\ZVOutput\\ZV-P4500.prn (file port")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("UserIFModule")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("CFGX                   ZVP4500C.XML         present")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("CfgxCab                ZVP4500.CAB          present")) << r.out;
  // The cabinet as a public tool reads it: the lettered configuration files.
  fs::path cab = zv::MapPath(std::string_view(
      "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 VKX\\ZVP4500.CAB"));
  fs::path listing = root_ / "cab-listing.txt";
  {
    std::vector<std::string> args = {"/usr/bin/cabextract", "-l", cab.string()};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, listing.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    ASSERT_EQ(0, posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&fa);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::string names = *zv::ReadWholeFile(listing);
  for (const char* n : {"ZVP45001.XML", "ZVP45002.XML", "ZVP45003.XML", "ZVP45004.XML", "ZVP45009.XML", "ZVP4500C.XML",
                        "ZVP4500S.XML"})
    EXPECT_NE(std::string::npos, names.find(n)) << names;
  // An earlier demo's printer output is gone after the next demo; the rest stays.
  fs::path out = zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn"));
  std::ofstream(out) << "old output";
  r = Host({"demo", "--samples", samples_.string(), "--modules", ""});
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_FALSE(fs::exists(out));
  EXPECT_TRUE(fs::exists(root_ / "unrelated.txt"));

  r = Host({"list"});
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("ZV-P4500                 driver ZAVRO ZV-P4500 VKX")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("C:\\ZVOutput\\ZV-P4500.prn")) << r.out;
}

TEST_F(ZvHost, PrintsAFileRawToThePrintersPort) {
  ASSERT_EQ(0, Host({"install", "--samples", samples_.string(), "--modules", ""}).code);
  fs::path data = root_ / "job.bin";
  std::string bytes;
  for (int i = 0; i < 100000; ++i) bytes += char(i * 13);
  { std::ofstream(data, std::ios::binary) << bytes; }
  Result r = Host({"print", "ZV-P4500", data.string()});
  ASSERT_EQ(0, r.code) << r.out;
  auto got = zv::ReadWholeFile(zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn")));
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(bytes, *got);
  r = Host({"print", "No Such Printer", data.string()});
  EXPECT_NE(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find("no such printer")) << r.out;
  r = Host({"print", "ZV-P4500", (root_ / "missing.bin").string()});
  EXPECT_NE(0, r.code);
}

TEST_F(ZvHost, InstallDeliversTheEventsAndStoresTheDefaultDevmode) {
  Result r = Host({"install", "--samples", samples_.string(), "--modules", std::getenv("ZVHOST_TEST_MODULES")});
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("default DEVMODE: 228 bytes stored")) << r.out;
  std::string events = *zv::ReadWholeFile(root_ / "events.txt");
  EXPECT_EQ(
      "DrvDriverEvent 1 3 ZAVRO ZV-P4500 VKX C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 "
      "VKX\\ZVP4500.INI\n"
      "DrvPrinterEvent ZV-P4500 3 0\n"
      "DrvConvertDevMode ZV-P4500 2\n"
      "DrvConvertDevMode ZV-P4500 2\n",
      events);
  // The printer's DEVMODE is the module's default.
  PRINTER_DEFAULTSW d{nullptr, nullptr, PRINTER_ACCESS_USE};
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinterW(const_cast<LPWSTR>(u"ZV-P4500"), &h, &d));
  DWORD need = 0;
  EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &need));
  std::vector<BYTE> buf(need);
  ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), need, &need));
  auto* dm = reinterpret_cast<PRINTER_INFO_2W*>(buf.data())->pDevMode;
  ASSERT_NE(nullptr, dm);
  EXPECT_EQ(9, dm->dmPaperSize);
  EXPECT_EQ(0, std::memcmp(reinterpret_cast<BYTE*>(dm) + 220, "ZVSTUB!!", 8));
  ClosePrinter(h);
}

TEST_F(ZvHost, ADriverIniThatNamesNoModulesIsAnError) {
  fs::path samples = root_ / "bare-sample";
  fs::create_directories(samples / "driver");
  fs::create_directories(samples / "model");
  std::ofstream(samples / "sample.ini") << "[Driver]\nName=ZAVRO ZV-P4500 VKX\nDataFile=ZVP4500.INI\n"
                                           "DriverFile=zvrender.dll\nConfigFile=zvui.dll\n"
                                           "[Printer]\nName=ZV-P4500\nPort=C:\\ZVOutput\\ZV-P4500.prn\n";
  std::ofstream(samples / "driver" / "ZVP4500.INI") << "[User Mode Printer Driver Information]\r\nModelName=ZV-P4500\r\n";
  ASSERT_EQ(0, Host({"install", "--samples", samples.string(), "--modules", ""}).code);
  Result r = Host({"modules", "ZV-P4500"});
  EXPECT_NE(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find("names no modules")) << r.out;
  r = Host({"modules", "ZAVRO ZV-P4500 VKX"});
  EXPECT_NE(0, r.code);
  // A damaged INI (bytes that are no text, a section header cut short) is
  // reported the same way and left as it is.
  fs::path installed = zv::MapPath(std::string_view(
      "C:\\Windows\\System32\\spool\\drivers\\x64\\3\\ZAVRO ZV-P4500 VKX\\ZVP4500.INI"));
  const char bytes[] = "[User Mode Printer Driver Inf\0\xff\xfe\x01UserIFModule=\x80\x81";
  std::string damaged(bytes, sizeof bytes - 1);
  { std::ofstream(installed, std::ios::binary | std::ios::trunc) << damaged; }
  r = Host({"modules", "ZV-P4500"});
  EXPECT_NE(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find("names no modules")) << r.out;
  EXPECT_EQ(damaged, *zv::ReadWholeFile(installed));
  r = Host({"modules", "Unknown"});
  EXPECT_NE(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find("no printer or driver named")) << r.out;
}

}  // namespace
