#!/usr/bin/env bash
# Runs every test: the normal build, the sanitizer build (ASan + UBSan), the
# 32-bit build of the engines, and the fuzz targets (built with libFuzzer, each
# run briefly over its seed corpus). Installs what is missing first.
#   scripts/test.sh [normal|asan|m32|fuzz]...   (default: all four)
# Ends with a summary: each phase's wall and CPU time and the slowest tests.
# ZV_JOBS=<n> caps the parallel compile jobs, the sanitizer tests and the fuzz
# runs (default: every core); ZV_TEST_JOBS=<n> the normal and 32-bit tests run
# at once (default: twice ZV_JOBS).
# ZV_PRUNE=1 (CI) removes each flavour's build tree once its tests have run,
# keeping its ctest log: the disk then holds one flavour at a time.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
flavours=("$@")
((${#flavours[@]})) || flavours=(normal asan m32 fuzz)
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
# ImageMagick, which many tests use to read pictures back, otherwise starts a
# thread per core for every picture while ctest already runs a test per core.
export MAGICK_THREAD_LIMIT="${MAGICK_THREAD_LIMIT:-1}"

# Where the time went. Each phase's wall seconds and the CPU seconds (user +
# system) of the processes it waited for, read from the shell's own `times`
# (run in this shell: a subshell would not see them); ctest's log of each test
# phase gives the slowest tests.
phases=() tests_logs=()
times_file="$(mktemp)"
child_cpu() {  # of the times written to $times_file by `times` in this shell
  # Second line: the children's user and system time, as 1m2.345s 0m0.678s.
  sed -n 2p "$times_file" | awk '{
    t = 0
    for (i = 1; i <= 2; i++) { split($i, p, "m"); sub("s", "", p[2]); sub(",", ".", p[2]); t += p[1] * 60 + p[2] }
    printf "%d", t }'
}
phase_wall0=0 phase_cpu0=0 phase_name=
phase() {  # phase <name>: ends the running phase, starts the next
  local now cpu
  times >"$times_file"
  now=$SECONDS cpu=$(child_cpu)
  if [ -n "$phase_name" ]; then
    phases+=("$(printf '%-16s %6d s wall %7d s CPU' "$phase_name" $((now - phase_wall0)) $((cpu - phase_cpu0)))")
  fi
  phase_name=$1 phase_wall0=$now phase_cpu0=$cpu
  [ -z "$1" ] || echo "=== $1"
}
summary() {
  local rc=$?
  phase ""
  echo
  echo "=== summary (exit status $rc; $(nproc) cores)"
  printf '%s\n' "${phases[@]}"
  if ((${#tests_logs[@]})); then
    echo "--- slowest tests (seconds, flavour)"
    # ctest's lines: "  3/195 Test  #12: name ......   Passed   12.34 sec". sed, not
    # head: head may leave before sort has written, and sort's SIGPIPE under
    # pipefail would become the run's exit status.
    for log in "${tests_logs[@]}"; do
      awk -v f="$(basename "$log" .log | sed 's/^ctest-//')" \
        '/ Test +#[0-9]+: / && / sec$/ { n = $4; printf "%9.2f  %-6s %s %s\n", $(NF-1), f, n, ($0 ~ /Passed/ ? "" : "(not passed)") }' "$log"
    done | sort -rn | sed -n 1,10p
  fi
  rm -f "$times_file"
  exit $rc
}
trap summary EXIT

phase setup
"$here/scripts/setup.sh" --deps
status=0
jobs="${ZV_JOBS:-$(nproc)}"
# The normal and 32-bit tests run two to a core: many of them spend much of
# their time waiting for the programs they start (the host tool's prints,
# ImageMagick reading the pictures back) and for their files, and a phase's
# last long tests would otherwise leave cores idle. The sanitizer tests run
# one to a core: two to a core, the form dialogs' cases with the web peer
# missed their answers (docs/design/build.md). The fuzz runs, which compute
# for a set time each, run one to a core.
test_jobs="${ZV_TEST_JOBS:-$((jobs * 2))}"
run_tests() {  # run_tests <tree> <flavour> <jobs> [ctest args]: ctest's output kept for the summary
  local f=$1 log="$here/build/$1/ctest-$2.log" j=$3; shift 3
  tests_logs+=("$log")
  ctest --test-dir "$here/build/$f" --output-on-failure -j"$j" "$@" 2>&1 | tee "$log" || status=1
}
prune() {  # prune <flavour>: with ZV_PRUNE=1, all of build/<flavour> but the ctest logs
  [ -n "${ZV_PRUNE:-}" ] || return 0
  [ -d "$here/build/$1" ] || return 0
  # A program a test started may still be writing there: try again once, and
  # never fail the run for what could not be removed.
  local i
  for i in 1 2; do
    find "$here/build/$1" -mindepth 1 -maxdepth 1 ! -name 'ctest-*.log' -exec rm -rf {} + 2>/dev/null && return 0
    sleep 2
  done
  echo "warning: parts of build/$1 could not be removed" >&2
}
# The fuzz targets are libFuzzer programs of the sanitizer build (its
# product code carries the fuzzer's coverage instrumentation): their runs
# follow the sanitizer tests in the same tree. Alone, "fuzz" builds only
# them there.
fuzz_wanted=0 fuzz_done=0
for f in "${flavours[@]}"; do [ "$f" != fuzz ] || fuzz_wanted=1; done
# Each fuzz target's brief run: 10 seconds with 8 or more jobs, shorter with
# fewer (at least 4), so that the phase takes about the same wall time on any
# machine (some 130 targets run a job each). ZV_FUZZ_SECONDS sets it.
fuzz_seconds="${ZV_FUZZ_SECONDS:-$(( jobs >= 8 ? 10 : (jobs * 10 + 7) / 8 < 4 ? 4 : (jobs * 10 + 7) / 8 ))}"
fuzz_runs() {
  phase "fuzz runs"
  run_tests asan fuzz "$jobs" -L '^fuzz$'
  fuzz_done=1
}
for f in "${flavours[@]}"; do
  if [ "$f" = fuzz ]; then
    [ "$fuzz_done" = 0 ] || continue
    phase "fuzz build"
    ZV_BUILD_TARGET=zv_fuzzers "$here/scripts/build.sh" asan -DZV_FUZZ_SECONDS="$fuzz_seconds"
    fuzz_runs
    prune asan
    continue
  fi
  phase "$f build"
  if [ "$f" = asan ]; then
    "$here/scripts/build.sh" asan -DZV_FUZZ_SECONDS="$fuzz_seconds"
  else
    "$here/scripts/build.sh" "$f"
  fi
  phase "$f tests"
  if [ "$f" = asan ] && [ "$fuzz_wanted" = 1 ]; then
    # The fuzz runs replay every seed before they fuzz: the replays alone
    # would run them twice.
    run_tests asan asan "$jobs" -LE '^(fuzz|seeds)$'
    fuzz_runs
  elif [ "$f" = asan ]; then
    run_tests asan asan "$jobs" -LE '^fuzz$'
  else
    run_tests "$f" "$f" "$test_jobs"
  fi
  prune "$f"
done
exit $status
