#!/usr/bin/env bash
# clang-tidy with the project's .clang-tidy over the C++ sources of src, lib
# and tools: those changed since the merge base with main, or all of them.
#
#   tools/tidy.sh BUILD_DIR [all]
#
# BUILD_DIR holds compile_commands.json. Exits 1 when clang-tidy warns.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."
BUILD_DIR=$1
SCOPE=${2:-changed}

# lib/slimdoc includes qpdf's JSON.hh, which clang 14 cannot read together
# with GCC 12's standard library (an incomplete type in std::vector): the
# file never gets as far as the checks.
EXCLUDE='^lib/slimdoc/'

changed_files() {
    local base
    if base=$(git merge-base HEAD main 2>/dev/null) ||
        base=$(git merge-base HEAD origin/main 2>/dev/null); then
        git diff --name-only --diff-filter=d "$base" -- src lib tools
        git ls-files --others --exclude-standard -- src lib tools
    else
        git ls-files -- src lib tools
    fi
}

if [ "$SCOPE" = all ]; then
    mapfile -t files < <(git ls-files -- src lib tools)
else
    mapfile -t files < <(changed_files | sort -u)
fi
# Only sources the build compiles; a header is checked through them.
mapfile -t files < <(printf '%s\n' "${files[@]}" | grep -E '\.cpp$' | grep -Ev "$EXCLUDE" |
    while read -r f; do grep -q "\"file\": \"$PWD/$f\"" "$BUILD_DIR/compile_commands.json" &&
        echo "$f"; done || true)
if [ ${#files[@]} -eq 0 ]; then
    echo "ark check: clang-tidy: no changed sources to check"
    exit 0
fi
echo "ark check: clang-tidy over ${#files[@]} source(s)"
printf '%s\n' "${files[@]}" |
    xargs -P "$(nproc)" -n 4 clang-tidy -p "$BUILD_DIR" --quiet 2> >(grep -v 'warnings generated' >&2)
