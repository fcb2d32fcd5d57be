#!/usr/bin/env bash
# Runs every test: the normal build, the sanitizer build (ASan + UBSan) and the
# 32-bit build of the engines. Installs what is missing first.
#   scripts/test.sh [normal|asan|m32]...   (default: all three)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" --deps
flavours=("$@")
((${#flavours[@]})) || flavours=(normal asan m32)
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for f in "${flavours[@]}"; do
  echo "=== $f build"
  "$here/scripts/build.sh" "$f"
  echo "=== $f tests"
  ctest --test-dir "$here/build/$f" --output-on-failure -j"$(nproc)" || status=1
done
exit $status
