#!/usr/bin/env bash
# Runs every test: the normal build, the sanitizer build (ASan + UBSan), the
# 32-bit build of the engines, and the fuzz targets (built with libFuzzer, each
# run briefly over its seed corpus). Installs what is missing first.
#   scripts/test.sh [normal|asan|m32|fuzz]...   (default: all four)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" --deps
flavours=("$@")
((${#flavours[@]})) || flavours=(normal asan m32 fuzz)
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for f in "${flavours[@]}"; do
  echo "=== $f build"
  if [ "$f" = fuzz ]; then
    # The fuzz targets only (the rest of the tree is tested by the other builds).
    ZV_BUILD_TARGET=zv_fuzzers "$here/scripts/build.sh" fuzz
    echo "=== fuzz runs"
    ctest --test-dir "$here/build/fuzz" -L fuzz --output-on-failure -j"$(nproc)" || status=1
    continue
  fi
  "$here/scripts/build.sh" "$f"
  echo "=== $f tests"
  ctest --test-dir "$here/build/$f" --output-on-failure -j"$(nproc)" || status=1
done
exit $status
