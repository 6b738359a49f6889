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
failed=()
for src in tests/fuzz/*.cpp; do
  name="$(basename "$src" .cpp)"
  target="build-fuzz/tests/fuzz/$name"
  seeds="tests/fuzz/corpus_${name#fuzz_}"
  [ -x "$target" ] || { echo "falta o alvo $target"; exit 1; }
  [ -d "$seeds" ] || { echo "falta o corpus $seeds"; exit 1; }
  # New inputs go to a scratch corpus; the seeds in the repository stay as they are.
  work="$(mktemp -d)"
  echo "== $name: ${seconds} s sobre $(find "$seeds" -type f | wc -l) sementes =="
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$findings/$name-" "$work" "$seeds" >"$findings/$name.log" 2>&1; then
    failed+=("$name")
    tail -n 60 "$findings/$name.log"
  else
    grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$findings/$name.log" || true
  fi
  rm -rf "$work"
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzzing achou falhas em: ${failed[*]} (entradas em $findings/)"
  exit 1
fi
echo "fuzzing: ${#failed[@]} falhas"
