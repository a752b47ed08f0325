#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (ASan + UBSan) and runs them.
#   scripts/fuzz.sh <target> [seconds]   fuzzes one target (default 300 s) from its committed
#                                        corpus; new inputs go to build-fuzz/corpus/<target>,
#                                        crashes to build-fuzz/findings/<target>
#   scripts/fuzz.sh --regression         runs every target once over its committed corpus
#   scripts/fuzz.sh --list               names the targets
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
targets=()
for dir in fuzz/corpus/*/; do
    targets+=("$(basename "$dir")")
done

if [[ ${1:-} == --list ]]; then
    printf '%s\n' "${targets[@]}"
    exit 0
fi
if [[ $# -lt 1 ]]; then
    echo "usage: $0 <target> [seconds] | --regression | --list" >&2
    exit 2
fi

CC=clang CXX=clang++ cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

if [[ $1 == --regression ]]; then
    passed=0 failed=0
    for target in "${targets[@]}"; do
        inputs=(fuzz/corpus/"$target"/*)
        if "$build/$target" "${inputs[@]}" >"$build/$target.log" 2>&1; then
            echo "fuzz corpus $target: ${#inputs[@]} inputs run clean"
            passed=$((passed + 1))
        else
            tail -n 40 "$build/$target.log"
            echo "fuzz corpus $target: FAILED (log: $build/$target.log)"
            failed=$((failed + 1))
        fi
    done
    echo "fuzz: $passed passed, $failed failed"
    exit $((failed > 0))
fi

target=$1
seconds=${2:-300}
mkdir -p "$build/corpus/$target" "$build/findings/$target"
"$build/$target" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/findings/$target/" "$build/corpus/$target" "fuzz/corpus/$target"
