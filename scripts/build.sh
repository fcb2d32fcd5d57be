#!/usr/bin/env bash
# Configures and builds one flavour of the tree.
#   scripts/build.sh normal|asan|m32|fuzz|bench|tsan [extra cmake args]
# ZV_BUILD_TARGET=<target> builds that target only (CI: zv_fuzzers).
# ZV_JOBS=<n> caps the parallel compile jobs (default: every core).
# tsan builds only the spooler hook's tests (and what they run) with
# ThreadSanitizer: ctest --test-dir build/tsan -R '^(spool_(tests|tool_tests|e2e_tests|intake_fuzz|control_fuzz|frame_fuzz)|jobcon_tests)$'.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
flavour="${1:-normal}"; shift || true
dir="$here/build/$flavour"
args=(-G Ninja -S "$here" -B "$dir")
case "$flavour" in
  normal) args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  # clang compiles the sanitizer build in about half GCC's time (the normal
  # and 32-bit builds stay with GCC).
  asan)   args+=(-DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  # 32-bit tests run through user-mode emulation: kernels without the 32-bit
  # execution layer cannot run them directly, and where they can it costs little.
  m32)    args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_M32=ON -DCMAKE_CROSSCOMPILING_EMULATOR=qemu-i386) ;;
  fuzz)   args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_FUZZ=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  bench)  args+=(-DCMAKE_BUILD_TYPE=Release -DZV_BENCH=ON) ;;
  tsan)   args+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DZV_TSAN=ON) ;;
  *) echo "build.sh: unknown flavour '$flavour' (normal, asan, m32, fuzz, bench, tsan)" >&2; exit 2 ;;
esac
# A compiler cache, where the machine has one, makes rebuilds in several work
# trees cheap; the build does not need it.
if command -v ccache >/dev/null 2>&1 && [ -z "${ZV_NO_CCACHE:-}" ]; then
  args+=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$here}" CCACHE_NOHASHDIR=1
  # Precompiled headers are cached too when ccache may ignore their time stamps.
  export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
fi
cmake "${args[@]}" "$@" >/dev/null
if [ "$flavour" = tsan ]; then
  cmake --build "$dir" -j"${ZV_JOBS:-$(nproc)}" --target spool_tests spool_tool_tests spool_e2e_tests spool_frame_fuzz \
    spool_intake_fuzz spool_control_fuzz jobcon_tests zvspool zvjcmod zvhost
else
  cmake --build "$dir" -j"${ZV_JOBS:-$(nproc)}" ${ZV_BUILD_TARGET:+--target "$ZV_BUILD_TARGET"}
fi
