#!/usr/bin/env bash
# Fuzzes the FTP reply, detail, PASV and listing parsers with libFuzzer
# (clang, AddressSanitizer, UndefinedBehaviorSanitizer). Not run in CI.
#
#   bench/fuzz_parsers.sh [SECONDS] [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
SECONDS_TO_RUN=${1:-60}
BUILD_DIR=${2:-build-fuzz}
command -v clang++ >/dev/null || { echo "clang++ is missing (apt-get install clang)" >&2; exit 2; }

FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g -O1"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DARK_FUZZ=ON \
    -DCMAKE_CXX_FLAGS="$FLAGS" -DCMAKE_C_FLAGS="$FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$BUILD_DIR" --target ark_fuzz_ftp_parsers -j 2

CORPUS=$(mktemp -d "${TMPDIR:-/tmp}/arkfuzz.XXXXXX")
trap 'rm -rf "$CORPUS"' EXIT
cp bench/fuzz/corpus/* "$CORPUS/"
"$BUILD_DIR/bench/ark_fuzz_ftp_parsers" -max_total_time="$SECONDS_TO_RUN" -max_len=2048 \
    -print_final_stats=1 "$CORPUS"
