#!/usr/bin/env bash
# Builds and runs every benchmark program (Release).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
scripts/build.sh -DKOVRA_BUILD_BENCH=ON
export QT_QPA_PLATFORM=offscreen
for b in build/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b") =="
  "$b" "$@"
done
