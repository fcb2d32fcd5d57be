// The fuzz targets' invariant check: a broken invariant names itself and
// the program on standard error and aborts, which libFuzzer reports as a
// crash and keeps the input that caused it.
#pragma once

#include <errno.h>

#include <cstdio>
#include <cstdlib>

namespace fuzz_check {

inline void Require(bool ok, const char* what = "an invariant of the target") {
  if (ok) return;
  std::fprintf(stderr, "%s: broken: %s\n", program_invocation_short_name, what);
  std::abort();
}

}  // namespace fuzz_check
