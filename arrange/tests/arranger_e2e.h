// The end-to-end tests' machine with the job arranger: an installed root,
// zvarrange's trace, jobs spooled to its store and the arranger closed at
// the end.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/toplevel.h"
#include "spool/job_store.h"
#include "spool/tests/spool_fixture.h"
#include "spool/tests/tool_run.h"

namespace zv::spl::test {

inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The lines of the text that begin with `start`.
inline std::vector<std::string> LinesWith(const std::string& text, const std::string& start) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);)
    if (l.rfind(start, 0) == 0) out.push_back(l);
  return out;
}

// True once the file holds the text (about 30 s at most).
inline bool WaitForLine(const std::filesystem::path& p, const std::string& text) {
  for (int i = 0; i < 3000; ++i) {
    if (ReadText(p).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class ArrangerEndToEnd : public ::testing::Test {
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
    EndCopiesLeft();
    std::error_code ec;
    if (!HasFailure()) std::filesystem::remove_all(root, ec);
  }
  // A job printed for the arranger with the print options, taken into its
  // pool as job `pool`.
  void SpoolJob(const std::string& options, int pool) {
    ToolRun p = Tool("print ZV-P4500 --arranger " + options);
    ASSERT_EQ(p.status, 0) << p.out;
    ASSERT_TRUE(WaitForLine(log, "pool " + std::to_string(pool))) << ReadText(log);
  }
  // A script run by the zvarrange that the first of the jobs starts, given
  // through the environment as `zvhost arrange run` gives it: the steps wait
  // until every job is pooled, a picture goes into Pictures() after start-up
  // and after each step, the pool and the combined job into DumpFile() when
  // the script ends. The jobs are printed with their options, one after the
  // other; the call returns once the program has ended, with its trace.
  void RunScript(const std::string& steps, const std::vector<std::string>& jobs, std::string* trace = nullptr) {
    const std::filesystem::path script = root / "script.txt";
    std::ofstream(script) << steps;
    std::filesystem::create_directories(Pictures());
    struct Environment {
      Environment(const std::filesystem::path& script, const std::filesystem::path& pictures,
                  const std::filesystem::path& dump, size_t jobs) {
        ::setenv("ZV_ARRANGE_SCRIPT", script.c_str(), 1);
        ::setenv("ZV_ARRANGE_PNG", pictures.c_str(), 1);
        ::setenv("ZV_ARRANGE_SCRIPT_JOBS", std::to_string(jobs).c_str(), 1);
        ::setenv("ZV_ARRANGE_DUMP", dump.c_str(), 1);
      }
      ~Environment() {
        for (const char* v : {"ZV_ARRANGE_SCRIPT", "ZV_ARRANGE_PNG", "ZV_ARRANGE_SCRIPT_JOBS", "ZV_ARRANGE_DUMP"})
          ::unsetenv(v);
      }
    };
    {
      Environment env(script, Pictures(), DumpFile(), jobs.size());
      for (size_t i = 0; i < jobs.size(); ++i) {
        SpoolJob(jobs[i], int(i + 1));
        if (HasFatalFailure()) return;
      }
    }
    ASSERT_TRUE(WaitForLine(log, "exit")) << ReadText(log);
    const std::string text = ReadText(log);
    EXPECT_EQ(text.find("not played"), std::string::npos) << text;
    if (trace) *trace = text;
  }
  std::filesystem::path Pictures() const { return root / "pictures"; }
  std::filesystem::path DumpFile() const { return root / "dump.txt"; }
  // A copy that is still running on this root (the close asked it whether
  // to save a changed combined job, and nobody answers) is ended, so that no
  // program of the test outlives it.
  void EndCopiesLeft() const {
    const std::string mine = "ZV_ROOT=" + root.string();
    std::error_code ec;
    for (int round = 0; round < 2; ++round) {
      bool left = false;
      for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string pid = e.path().filename().string();
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || std::stoi(pid) == ::getpid())
          continue;
        std::istringstream env(ReadText(e.path() / "environ"));
        for (std::string var; std::getline(env, var, '\0');)
          if (var == mine) {
            left = true;
            ::kill(std::stoi(pid), round == 0 ? SIGTERM : SIGKILL);
            break;
          }
      }
      if (!left) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }
  std::filesystem::path root, log;
};

}  // namespace zv::spl::test
