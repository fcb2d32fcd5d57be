#!/bin/sh
# Runs one test program (the arguments) and passes on its exit status.
# Afterwards, programs the test started and left running (an application a
# print launched, which would wait for its user for ever) are ended: those
# whose machine root ($ZV_ROOT, private to the test) is the test's. When the
# test passed, its machine root is removed: a root with an installed printer
# weighs over a hundred megabytes, and a run of every flavour would otherwise
# leave gigabytes of them behind. A failed test's root is kept to look at.
# A test program's temporary folder ($TEST_TMPDIR, GoogleTest's TempDir()) is
# its own too, made here, and removed with its root.
if [ -n "${TEST_TMPDIR:-}" ]; then
  mkdir -p -- "$TEST_TMPDIR" || exit 1
fi
"$@"
rc=$?
if [ -n "${ZV_ROOT:-}" ]; then
  left=$(grep -lxzsF -- "ZV_ROOT=$ZV_ROOT" /proc/[0-9]*/environ | sed 's#^/proc/\([0-9]*\)/environ$#\1#' | grep -vx "$$")
  if [ -n "$left" ]; then
    kill $left 2>/dev/null
    sleep 0.2
    kill -9 $left 2>/dev/null
  fi
  if [ "$rc" -eq 0 ] && [ -z "${ZV_KEEP_TEST_ROOTS:-}" ] && [ -d "$ZV_ROOT" ]; then
    rm -rf -- "$ZV_ROOT"
  fi
fi
if [ -n "${TEST_TMPDIR:-}" ] && [ "$rc" -eq 0 ] && [ -z "${ZV_KEEP_TEST_ROOTS:-}" ]; then
  rm -rf -- "$TEST_TMPDIR"
fi
exit "$rc"
