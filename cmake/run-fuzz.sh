#!/bin/sh
# Runs a libFuzzer target briefly over its seeds (the test <name>_run):
#   run-fuzz.sh <program> <found> <seeds> <seconds>
# New inputs go to <found>, whatever the run finds (a crash, a leak, a time-
# out, an allocation past the limit) to <found>.artifacts. libFuzzer's own
# output goes to <found>.log; the test's output is its last lines, and for a
# failed run every artifact it wrote, in base64: a run of thousands of new
# inputs writes more than ctest keeps of a failed test's output, from the
# head, so the report at the end and the input that caused it would be lost
# (and CI removes the build tree once its tests have run).
prog=$1 found=$2 seeds=$3 seconds=$4
art="$found.artifacts"
log="$found.log"
mkdir -p -- "$found" "$art" || exit 1
rm -f -- "$art"/* "$log"
"$prog" -seed=1 -max_total_time="$seconds" -entropic_feature_frequency_threshold=8 \
  -print_final_stats=1 -artifact_prefix="$art/" "$found" "$seeds" >"$log" 2>&1
rc=$?
if [ "$rc" -eq 0 ]; then
  tail -n 20 -- "$log"
  exit 0
fi
echo "fuzz run failed (exit status $rc); the last lines of libFuzzer's output ($log):"
tail -n 200 -- "$log"
for f in "$art"/*; do
  [ -f "$f" ] || continue
  size=$(wc -c <"$f")
  echo "artifact $(basename "$f") ($size bytes), base64:"
  if [ "$size" -le 65536 ]; then
    base64 -- "$f"
  else
    echo "(larger than 64 KB: its first 64 KB)"
    head -c 65536 -- "$f" | base64
  fi
done
exit "$rc"
