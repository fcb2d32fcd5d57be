// Test support for every module's tests: the standard output of a shell
// command, for tests that run a program (the host tool, or a public tool
// reading back what the code wrote) and read what it prints.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace zv_test {

// The standard output of `cmd` run by the shell (empty when it cannot be
// started). With `status`, also the command's exit code (-1 when it cannot be
// started or did not exit normally).
inline std::string ShellOutput(const std::string& cmd, int* status = nullptr) {
  std::string out;
  if (status) *status = -1;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = rc != -1 && WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

}  // namespace zv_test
