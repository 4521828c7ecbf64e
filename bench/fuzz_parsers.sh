#!/usr/bin/env bash
# Runs every libFuzzer target of bench/fuzz for SECONDS each (clang,
# AddressSanitizer, UndefinedBehaviorSanitizer), ARK_FUZZ_JOBS at once
# (default 1). Each starts from its seed corpus in bench/fuzz/corpus/NAME;
# what it adds is kept in BUILD_DIR/fuzz-corpus/NAME, and each crash, leak
# or hang in BUILD_DIR/fuzz-crashes/NAME (copy it into the seed corpus with
# its fix, so the test suite replays it). Exits 1 when any target failed.
#
#   bench/fuzz_parsers.sh [SECONDS] [BUILD_DIR] [NAME...]
#   ./ark fuzz SECONDS    (configures and builds the fuzz preset first)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
SECONDS_TO_RUN=${1:-60}
BUILD_DIR=${2:-build-fuzz}
shift $(($# < 2 ? $# : 2))
JOBS=${ARK_FUZZ_JOBS:-1}
command -v clang++ >/dev/null || { echo "clang++ is missing (apt-get install clang)" >&2; exit 2; }

if [ ! -f "$BUILD_DIR/build.ninja" ]; then
    cmake --preset fuzz -B "$BUILD_DIR" >/dev/null
fi
cmake --build "$BUILD_DIR" --target ark_fuzz_all -j "$(nproc)"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for dir in bench/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

run_one() {
    local name=$1 corpus=$BUILD_DIR/fuzz-corpus/$1 crashes=$BUILD_DIR/fuzz-crashes/$1
    mkdir -p "$corpus" "$crashes"
    if "$BUILD_DIR/bench/ark_fuzz_$name" -max_total_time="$SECONDS_TO_RUN" -timeout=10 \
        -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 -artifact_prefix="$crashes/" \
        "$corpus" "bench/fuzz/corpus/$name" >"$BUILD_DIR/fuzz-$name.log" 2>&1; then
        echo "fuzz $name: passed ($(grep -o 'stat::number_of_executed_units: *[0-9]*' \
            "$BUILD_DIR/fuzz-$name.log" | grep -o '[0-9]*$') runs)"
    else
        echo "fuzz $name: FAILED, see $BUILD_DIR/fuzz-$name.log and $crashes/" >&2
        return 1
    fi
}
export -f run_one
export BUILD_DIR SECONDS_TO_RUN
printf '%s\n' "${targets[@]}" | xargs -P "$JOBS" -I{} bash -c 'run_one "$1"' _ {}
