// Runs the host tool named by $ZVHOST (else "zvhost" on the path) with the
// given arguments, for the spooler hook's tests: its exit status and what it
// wrote to standard output and standard error.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/base/tests/shell_output.h"

namespace zv::spl::test {

struct ToolRun {
  int status = -1;
  std::string out;
};

// env, when given, is put in front of the command ("NAME=value ").
inline ToolRun Tool(const std::string& args, const std::string& env = {}) {
  const char* tool = std::getenv("ZVHOST");
  std::string cmd = env + std::string(tool ? tool : "zvhost") + " " + args + " 2>&1";
  ToolRun r;
  r.out = zv_test::ShellOutput(cmd, &r.status);
  return r;
}

}  // namespace zv::spl::test
