#!/usr/bin/env bash
# backup-all over a fleet of simulated printers on loopback: PRINTERS
# printers of FILES files each (16 KiB), backed up with --jobs 1, 2 and 4 at
# the default FTP pauses. Prints total seconds, CPU seconds and the peak
# memory of the largest process per job count, and the time ratio against
# one job. Goal: 4 jobs take at most 0.4x the time of 1 job (the pauses
# dominate, so printers should overlap almost perfectly).
#
#   bench/fleet/fleet.sh [BUILD_DIR] [PRINTERS] [FILES]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."

BUILD_DIR=$(readlink -f "${1:-build}")
PRINTERS=${2:-20}
FILES=${3:-200}
BIN=$BUILD_DIR/bin
for program in arkmfp arkleto-cli mkcorpus; do
    [ -x "$BIN/$program" ] || { echo "build $program first (cmake --build $BUILD_DIR)" >&2; exit 2; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/arkfleetbench.XXXXXX")
PIDS=()
cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$WORK/config XDG_STATE_HOME=$WORK/state XDG_CACHE_HOME=$WORK/cache

echo "preparing $PRINTERS printers of $FILES files in $WORK ..."
"$BIN/mkcorpus" "$WORK/root" --no-samples --many "$FILES" --size 16 >/dev/null
BOOK=$WORK/book.ini
printf '[MFP]\nMFP.Count=%d\n' "$PRINTERS" >"$BOOK"
for i in $(seq 0 $((PRINTERS - 1))); do
    "$BIN/arkmfp" --root "$WORK/root" --listen 127.0.0.1:0 --port-file "$WORK/port.$i" \
        --max-seconds 7200 >/dev/null 2>&1 &
    PIDS+=($!)
    for _ in $(seq 200); do [ -s "$WORK/port.$i" ] && break; sleep 0.05; done
    printf 'MFP%d.Name=FLEET%02d\nMFP%d.IP=127.0.0.1:%s\n' "$i" "$i" "$i" "$(cat "$WORK/port.$i")" >>"$BOOK"
done

run() { # jobs -> "seconds cpu peakKiB"
    rm -rf "$WORK/sets" && mkdir -p "$WORK/sets"
    sync
    /usr/bin/time -f '%e %U %S %M' -o "$WORK/time.txt" env ARKLETO_PASSWORD=admin \
        "$BIN/arkleto-cli" --quiet backup-all --to "$WORK/sets" --book "$BOOK" --jobs "$1" \
        --log-dir "$WORK/logs" >/dev/null
    # %M is the largest single process (a backup child or backup-all itself).
    awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$WORK/time.txt"
}

printf '\n%-5s %9s %9s %12s %7s\n' jobs seconds "cpu s" "peak MiB" ratio
base=""
for jobs in 1 2 4; do
    read -r seconds cpu peak < <(run "$jobs")
    [ -z "$base" ] && base=$seconds
    python3 -c 'import sys; j, s, c, p, b = sys.argv[1:]
print("%-5s %9s %9s %12.1f %7.2f" % (j, s, c, float(p) / 1024, float(s) / float(b)))' \
        "$jobs" "$seconds" "$cpu" "$peak" "$base"
done
echo
echo "ratio = time / time with 1 job (goal for 4 jobs: at most 0.40)"
