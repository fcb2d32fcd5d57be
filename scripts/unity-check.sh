#!/usr/bin/env bash
# Shows the file-local names that collide when the product code is compiled
# as unity builds: every product target's sources in one translation unit
# (ZV_UNITY_BATCH_SIZE=0), so that each pair of sources of one target that
# shares a name shows, whatever batch the sources fall into with the usual
# batch size. Builds the product targets only (zv_product_code), going on
# after errors, in build/unity-check (or the folder given), and lists the
# errors by file.
#   scripts/unity-check.sh [build folder] [extra cmake args]
# ZV_JOBS=<n> caps the parallel compile jobs (default: every core).
set -uo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
dir="${1:-$here/build/unity-check}"; shift || true
launcher=()
if command -v ccache >/dev/null 2>&1 && [ -z "${ZV_NO_CCACHE:-}" ]; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}" CCACHE_NOHASHDIR=1
fi
cmake -G Ninja -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_UNITY=ON -DZV_UNITY_BATCH_SIZE=0 \
  "${launcher[@]}" "$@" >/dev/null || exit 2
log="$dir/unity-check.log"
cmake --build "$dir" -j"${ZV_JOBS:-$(nproc)}" --target zv_product_code -- -k 0 >"$log" 2>&1
rc=$?
# The errors of the unity translation units, by source line, without colour.
sed 's/\x1b\[[0-9;]*m//g' "$log" | grep -E '^[^ ]+:[0-9]+:[0-9]+: error:' | sort -u
if [ $rc -eq 0 ]; then
  echo "unity-check: no collisions (every product target compiled with its sources in one unit)"
else
  echo "unity-check: failed; the whole log is $log" >&2
fi
exit $rc
