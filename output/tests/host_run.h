// Running programs for the replay tests: the host tool (ZVHOST) with
// arguments, and a shell command whose standard output a test reads (the
// public image tools that read a page back).
#pragma once

#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/tests/shell_output.h"

extern char** environ;

namespace player_test {

// The host tool's exit status, or -1 when it cannot be started. The tool
// runs with the test's environment, the sanitizers' leak check included.
inline int RunHost(std::vector<std::string> args) {
  const char* exe = std::getenv("ZVHOST");
  if (!exe) return -1;
  args.insert(args.begin(), exe);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, exe, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The standard output of a shell command (empty when it cannot be started).
inline std::string Shell(const std::string& cmd) { return zv_test::ShellOutput(cmd); }

inline std::vector<uint8_t> ShellBytes(const std::string& cmd) {
  const std::string out = Shell(cmd);
  return std::vector<uint8_t>(out.begin(), out.end());
}

}  // namespace player_test
