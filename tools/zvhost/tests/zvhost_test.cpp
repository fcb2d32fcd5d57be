#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/base/files.h"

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
  Result r = Host({"demo", "--samples", samples_.string(), "--modules", (root_ / "no-build").string()});
  ASSERT_EQ(0, r.code) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("Printer ZV-P4500")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("port       C:\\ZVOutput\\ZV-P4500.prn (file port")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("UserIFModule")) << r.out;
  EXPECT_NE(std::string::npos, r.out.find("CFGX                   ZVP4500C.XML         present")) << r.out;
  // An earlier demo's printer output is gone after the next demo; the rest stays.
  fs::path out = zv::MapPath(std::string_view("C:\\ZVOutput\\ZV-P4500.prn"));
  std::ofstream(out) << "old output";
  r = Host({"demo", "--samples", samples_.string(), "--modules", (root_ / "no-build").string()});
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

TEST_F(ZvHost, ADriverIniThatNamesNoModulesIsAnError) {
  fs::path samples = root_ / "bare-sample";
  fs::create_directories(samples / "driver");
  fs::create_directories(samples / "model");
  fs::copy_file(samples_ / "sample.ini", samples / "sample.ini");
  std::ofstream(samples / "driver" / "ZVP4500.INI") << "[User Mode Printer Driver Information]\r\nModelName=ZV-P4500\r\n";
  ASSERT_EQ(0, Host({"install", "--samples", samples.string(), "--modules", ""}).code);
  Result r = Host({"modules", "ZV-P4500"});
  EXPECT_NE(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find("names no modules")) << r.out;
  r = Host({"modules", "ZAVRO ZV-P4500 VKX"});
  EXPECT_NE(0, r.code);
  r = Host({"modules", "Unknown"});
  EXPECT_NE(0, r.code);
  EXPECT_NE(std::string::npos, r.out.find("no printer or driver named")) << r.out;
}

}  // namespace
