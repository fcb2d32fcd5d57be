#!/bin/sh
# Runs one test program (the arguments) and passes on its exit status. When it
# passes, its machine root ($ZV_ROOT, private to the test) is removed: a root
# with an installed printer weighs over a hundred megabytes, and a run of every
# flavour would otherwise leave gigabytes of them behind. A failed test's root
# is kept to look at.
"$@"
rc=$?
if [ "$rc" -eq 0 ] && [ -z "${ZV_KEEP_TEST_ROOTS:-}" ] && [ -n "${ZV_ROOT:-}" ] && [ -d "$ZV_ROOT" ]; then
  rm -rf -- "$ZV_ROOT"
fi
exit "$rc"
