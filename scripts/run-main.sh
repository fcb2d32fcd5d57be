#!/usr/bin/env bash
# The main job: set up, build, then run the package's main path in a fresh root.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
host="$here/build/normal/tools/zvhost/zvhost"
if [ -x "$host" ]; then
  export ZV_ROOT="${ZV_ROOT:-$here/var}"
  "$host" demo
else
  echo "run-main: built into $here/build/normal"
fi
