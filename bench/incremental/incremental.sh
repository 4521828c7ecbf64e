#!/usr/bin/env bash
# Incremental backups against a simulated printer on loopback: one printer of
# FILES documents of SIZE KiB in 10 boxes; CHANGED percent of them rewritten
# between runs (new bytes, new minute). For FTP pauses 0 and the default
# (FTP.Pause.Ms of the settings) it prints the time and the downloaded bytes
# of a second backup with --link-dest auto against the first, full one; then
# the disk space of 7 nightly incremental sets against 7 full ones (du counts
# a hard-linked data file once). Goal at default pauses: the second backup
# downloads under 5 % of the bytes in under 10 % of the time.
#
#   bench/incremental/incremental.sh [BUILD_DIR] [FILES] [SIZE_KIB] [CHANGED_PERCENT] [PAUSE_FILES]
#
# PAUSE_FILES (default FILES) is the number of documents for the run at the
# default pauses, which take FTP.Pause.Ms around every command and so may be
# long; a smaller printer gives the same ratio sooner.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."

BUILD_DIR=$(readlink -f "${1:-build}")
FILES=${2:-2000}
SIZE_KIB=${3:-100}
CHANGED=${4:-1}
PAUSE_FILES=${5:-$FILES}
BIN=$BUILD_DIR/bin
for program in arkmfp arkleto-cli; do
    [ -x "$BIN/$program" ] || { echo "build $program first (cmake --build $BUILD_DIR)" >&2; exit 2; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/arkincbench.XXXXXX")
MFP_PID=""
cleanup() {
    [ -n "$MFP_PID" ] && kill "$MFP_PID" 2>/dev/null && wait "$MFP_PID" 2>/dev/null
    chmod -R u+w "$WORK" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$WORK/config XDG_STATE_HOME=$WORK/state XDG_CACHE_HOME=$WORK/cache
export ARKLETO_PASSWORD=admin

# make_printer ROOT FILES: FILES documents of SIZE_KIB KiB in 10 boxes, all
# stamped with one minute in the past.
make_printer() {
    python3 - "$1" "$2" "$SIZE_KIB" <<'PY'
import os, sys
root, files, kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
stamp = (int(__import__("time").time()) // 60 - 60) * 60
for i in range(files):
    box = os.path.join(root, "BOX%02d" % (i % 10))
    os.makedirs(box, exist_ok=True)
    path = os.path.join(box, "D%05d.pdf" % i)
    with open(path, "wb") as f:
        f.write(os.urandom(kib * 1024))
    os.utime(path, (stamp, stamp))
PY
}

# change_printer ROOT PERCENT NIGHT: rewrites PERCENT % of the documents with
# new bytes and a time stamp NIGHT days later.
change_printer() {
    python3 - "$1" "$2" "$3" <<'PY'
import os, random, sys
root, percent, night = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
paths = sorted(os.path.join(d, f) for d, _, fs in os.walk(root) for f in fs)
random.seed(night)
for path in random.sample(paths, max(1, int(len(paths) * percent / 100))):
    size = os.path.getsize(path)
    stamp = int(os.path.getmtime(path)) + 86400 * night
    with open(path, "wb") as f:
        f.write(os.urandom(size))
    os.utime(path, (stamp, stamp))
PY
}

start_printer() { # ROOT
    rm -f "$WORK/port"
    "$BIN/arkmfp" --root "$1" --listen 127.0.0.1:0 --port-file "$WORK/port" --max-seconds 7200 \
        >/dev/null 2>&1 &
    MFP_PID=$!
    for _ in $(seq 200); do [ -s "$WORK/port" ] && break; sleep 0.05; done
}

stop_printer() {
    kill "$MFP_PID" 2>/dev/null && wait "$MFP_PID" 2>/dev/null || true
    MFP_PID=""
}

# backup SETS PAUSE [options...] -> "seconds downloaded-bytes" (the set's
# completion record; a full backup downloads all it holds)
backup() {
    local sets=$1 pause=$2
    shift 2
    local pauseArgs=()
    [ "$pause" != default ] && pauseArgs=(--pause-ms "$pause")
    local began ended set
    began=$(date +%s.%N)
    set=$("$BIN/arkleto-cli" --quiet "${pauseArgs[@]}" backup "127.0.0.1:$(cat "$WORK/port")" \
        --name BENCH --to "$sets" --no-log "$@" 2>"$WORK/err.txt" | tail -n 1)
    ended=$(date +%s.%N)
    local bytes
    bytes=$(sed -n 's/^Backup.Complete.DownloadedBytes=//p' "$set/Backup.inf")
    [ -z "$bytes" ] && bytes=$(sed -n 's/^Backup.Complete.Bytes=//p' "$set/Backup.inf")
    python3 -c 'import sys; print("%.2f %s" % (float(sys.argv[2]) - float(sys.argv[1]), sys.argv[3]))' \
        "$began" "$ended" "$bytes"
}

printf '%-8s %6s %9s %11s %9s %11s %7s %7s\n' pauses files "full s" "full MB" "incr s" \
    "incr MB" "time %" "bytes %"
for pause in 0 default; do
    files=$FILES
    [ "$pause" = default ] && files=$PAUSE_FILES
    root=$WORK/root-$pause
    sets=$WORK/sets-$pause
    mkdir -p "$sets"
    make_printer "$root" "$files"
    start_printer "$root"
    sync
    read -r fullSeconds fullBytes < <(backup "$sets" "$pause")
    change_printer "$root" "$CHANGED" 1
    sync
    read -r incrSeconds incrBytes < <(backup "$sets" "$pause" --link-dest auto)
    stop_printer
    python3 -c 'import sys
p, n, fs, fb, i_s, ib = sys.argv[1:]
fs, fb, i_s, ib = float(fs), float(fb), float(i_s), float(ib)
print("%-8s %6s %9.2f %11.1f %9.2f %11.1f %7.1f %7.2f" % (p, n, fs, fb / 1e6, i_s, ib / 1e6,
      100 * i_s / fs, 100 * ib / fb))' "$pause" "$files" "$fullSeconds" "$fullBytes" \
        "$incrSeconds" "$incrBytes"
done

# Seven nights at pauses 0: incremental sets (one full, six linked) against
# seven full sets.
root=$WORK/root-0
start_printer "$root"
for mode in incremental full; do
    sets=$WORK/nights-$mode
    mkdir -p "$sets"
    for night in $(seq 1 7); do
        if [ "$mode" = incremental ]; then
            backup "$sets" 0 --link-dest auto >/dev/null
        else
            backup "$sets" 0 >/dev/null
        fi
        change_printer "$root" "$CHANGED" "$((night + 1))"
    done
done
stop_printer
incremental=$(du -sk "$WORK/nights-incremental" | cut -f1)
full=$(du -sk "$WORK/nights-full" | cut -f1)
python3 -c 'import sys; i, f = int(sys.argv[1]), int(sys.argv[2])
print("\n7 nightly sets: incremental %.1f MB, full %.1f MB (%.1f %%)" % (i / 1024, f / 1024, 100 * i / f))' \
    "$incremental" "$full"
