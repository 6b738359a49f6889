#!/usr/bin/env bash
# Builds the whole test suite with AddressSanitizer and UndefinedBehaviorSanitizer (g++, the
# compiler of the normal build, so the numerics are the same; RelWithDebInfo in build-asan/) and
# runs it headless. Any memory fault, leak or undefined behaviour fails the test that meets it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
# Line tables (-g1) are all that the sanitizers' stack traces need, and build faster than full
# debug information.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_CXX_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="$san" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
  -DKOVRA_BUILD_TESTS=ON -DKOVRA_BUILD_BENCH=OFF -DKOVRA_BUILD_FUZZ=OFF "$@" >/dev/null
cmake --build build-asan --parallel "$(nproc)"

export QT_QPA_PLATFORM=offscreen
# Leak checking stays on: the suite shows no leak, in system libraries or ours.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
echo "== testes (AddressSanitizer + UndefinedBehaviorSanitizer) =="
ctest --test-dir build-asan --output-on-failure --no-tests=error --parallel "$(nproc)"
