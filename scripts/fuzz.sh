#!/usr/bin/env bash
# Builds every fuzz target of tests/fuzz/ (one per source file) with clang's libFuzzer,
# AddressSanitizer and UndefinedBehaviorSanitizer in build-fuzz/, and runs each for FUZZ_SECONDS
# (60) seconds on its seed corpus tests/fuzz/corpus_<name without "fuzz_">/. A crash, a leak,
# undefined behaviour, a hang (over 10 s for one input) or memory beyond 2 GB fails the run; the
# input that did it is kept in build-fuzz/fuzz-findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${FUZZ_SECONDS:-60}"
scripts/deps.sh sanitizers
targets=()
for src in tests/fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DKOVRA_BUILD_FUZZ=ON -DKOVRA_BUILD_TESTS=OFF \
  -DKOVRA_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz --parallel "$(nproc)" --target "${targets[@]}"
findings="build-fuzz/fuzz-findings"
mkdir -p "$findings"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# One target per core at a time: each still gets its full time on a core of its own.
jobs="${FUZZ_JOBS:-$(nproc)}"
run_target() {
  local name="$1" target="build-fuzz/tests/fuzz/$1" seeds="tests/fuzz/corpus_${1#fuzz_}" work
  # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
  local rc=0
  work="$(mktemp -d)"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$findings/$name-" "$work" "$seeds" >"$findings/$name.log" 2>&1 || rc=$?
  rm -rf "$work"
  return $rc
}
names=()
for src in tests/fuzz/*.cpp; do
  name="$(basename "$src" .cpp)"
  seeds="tests/fuzz/corpus_${name#fuzz_}"
  [ -x "build-fuzz/tests/fuzz/$name" ] || { echo "falta o alvo build-fuzz/tests/fuzz/$name"; exit 1; }
  [ -d "$seeds" ] || { echo "falta o corpus $seeds"; exit 1; }
  echo "== $name: ${seconds} s sobre $(find "$seeds" -type f | wc -l) sementes =="
  names+=("$name")
done
declare -A pids=()
for name in "${names[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$name" &
  pids[$name]=$!
done
failed=()
for name in "${names[@]}"; do
  if wait "${pids[$name]}"; then
    echo "-- $name"
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$findings/$name.log" || true
  else
    failed+=("$name")
    echo "-- $name: falhou"
    tail -n 60 "$findings/$name.log"
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing achou falhas em: ${failed[*]} (entradas em $findings/)"
  exit 1
fi
echo "fuzzing: ${#failed[@]} falhas"
