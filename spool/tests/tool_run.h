// Runs the host tool named by $ZVHOST (else "zvhost" on the path) with the
// given arguments, for the spooler hook's tests: its exit status and what it
// wrote to standard output and standard error.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/base/tests/shell_output.h"
#include "spool/tests/spool_fixture.h"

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

// A fresh root with the sample printer installed (`install`): a copy of one
// installation made once per program, for cases that print on it and change
// it (FreshRootFrom). False, with the tool's output reported, when the
// installation failed.
inline bool FreshInstalledRoot() {
  return FreshRootFrom("installed", [] {
    ToolRun r = Tool("install");
    EXPECT_EQ(r.status, 0) << r.out;
    return r.status == 0;
  });
}

}  // namespace zv::spl::test
