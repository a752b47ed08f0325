#!/usr/bin/env bash
# Installs what is missing, builds and runs every test: once plainly (the kernel tests among them,
# in a qemu guest; see tests/kernel/guest_runner.sh), once under
# AddressSanitizer + UndefinedBehaviorSanitizer, the threaded tests under ThreadSanitizer, and
# every fuzz target over its committed corpus.
# Any failing test or sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"

run_suite() {
    local dir=$1
    shift
    echo "=== $dir ==="
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" ${CTEST_LABEL:+-L "$CTEST_LABEL"}
}

# scripts/run.sh may have configured build/ without the tests.
run_suite build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUNEWELL_CORE_ONLY=OFF -DTUNEWELL_BUILD_TESTS=ON \
    -DTUNEWELL_BUILD_BENCHMARKS=ON
run_suite build-asan -DCMAKE_BUILD_TYPE=Debug -DTUNEWELL_CORE_ONLY=OFF -DTUNEWELL_SANITIZE=address,undefined -DTUNEWELL_BUILD_BENCHMARKS=OFF
CTEST_LABEL=threaded run_suite build-tsan -DCMAKE_BUILD_TYPE=Debug -DTUNEWELL_SANITIZE=thread \
    -DTUNEWELL_CORE_ONLY=ON -DTUNEWELL_BUILD_BENCHMARKS=OFF
echo "=== fuzz corpora ==="
scripts/fuzz.sh --regression
