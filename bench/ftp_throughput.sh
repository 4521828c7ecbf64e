#!/usr/bin/env bash
# Throughput of the FTP client against arkmfp on loopback, beside lftp on the
# same server: one 200 MB file and 2000 files of 50 KB, down and up, with the
# client's pauses at 0 and 10 ms. Prints MB/s and files/s and our/lftp ratios.
#
#   bench/ftp_throughput.sh [BUILD_DIR] [BIG_MB] [FILES] [FILE_KB]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

BUILD_DIR=$(readlink -f "${1:-build}")
BIG_MB=${2:-200}
FILES=${3:-2000}
FILE_KB=${4:-50}
ARKMFP="$BUILD_DIR/bin/arkmfp"
DRIVER="$BUILD_DIR/bench/ark_ftp_bench"
[ -x "$ARKMFP" ] && [ -x "$DRIVER" ] || {
    echo "build arkmfp and ark_ftp_bench first: cmake --build $BUILD_DIR --target arkmfp ark_ftp_bench" >&2
    exit 2
}
command -v lftp >/dev/null || { echo "lftp is missing (apt-get install lftp)" >&2; exit 2; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/arkbench.XXXXXX")
SERVER_PID=
cleanup() {
    [ -n "$SERVER_PID" ] && kill "$SERVER_PID" 2>/dev/null && wait "$SERVER_PID" 2>/dev/null
    rm -rf "$WORK"
}
trap cleanup EXIT

ROOT=$WORK/root
mkdir -p "$ROOT/BENCH" "$ROOT/UP" "$WORK/src" "$WORK/down"
echo "preparing ${BIG_MB} MB and ${FILES} x ${FILE_KB} KB in $WORK ..."
head -c $((BIG_MB * 1024 * 1024)) /dev/urandom > "$ROOT/BENCH/big.bin"
python3 - "$ROOT/BENCH" "$FILES" "$FILE_KB" <<'PY'
import os, sys
folder, count, kb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
block = os.urandom(kb * 1024)
for i in range(count):
    with open(os.path.join(folder, "f%04d.dat" % i), "wb") as f:
        f.write(block[i % 251:] + block[:i % 251])
PY
cp "$ROOT/BENCH/big.bin" "$WORK/src/big.bin"
mkdir -p "$WORK/src/many"
cp "$ROOT"/BENCH/f*.dat "$WORK/src/many/"
( cd "$ROOT/BENCH" && ls f*.dat ) > "$WORK/many.txt"

"$ARKMFP" --root "$ROOT" --listen 127.0.0.1:0 --port-file "$WORK/port" --max-seconds 3600 \
    --ini /dev/null >/dev/null &
SERVER_PID=$!
for _ in $(seq 100); do [ -s "$WORK/port" ] && break; sleep 0.05; done
PORT=$(cat "$WORK/port")
# lftp sends the password as typed, so it gets the encoded form.
ENCODED=$(python3 -c '
import sys
key, pw = sys.argv[1], sys.argv[2]
print("".join("%02X" % (ord(c) ^ ord(key[i % 8])) for i, c in enumerate(pw)))' \
    "$(grep -E '^CIFRA_KEY:' "$BUILD_DIR/CMakeCache.txt" | cut -d= -f2)" admin)

now() { date +%s.%N; }
RESULTS=$WORK/results.txt
: > "$RESULTS"
record() { # label bytes files seconds
    echo "$1 $2 $3 $4" >> "$RESULTS"
    python3 -c 'import sys; b,f,s=int(sys.argv[2]),int(sys.argv[3]),float(sys.argv[4]); print("%-26s %9.1f MB/s %9.1f files/s  (%.2f s)" % (sys.argv[1], b/1048576/s, f/s, s))' "$@"
}

ours() { # label mode pause local_dir names...
    local label=$1 mode=$2 pause=$3 dir=$4 box=BENCH
    shift 4
    [ "$mode" = put ] && box=UP
    local out
    out=$("$DRIVER" 127.0.0.1 "$PORT" ADMIN admin "$box" "$mode" "$pause" "$dir" "$@")
    record "$label" $out
}

lftp_run() { # label bytes files commands
    local label=$1 bytes=$2 files=$3 commands=$4 start end
    start=$(now)
    lftp -u "ADMIN,$ENCODED" -p "$PORT" 127.0.0.1 -e "set ftp:passive-mode on; \
set ftp:prefer-epsv no; set ftp:use-feat no; set ftp:ssl-allow no; set cmd:fail-exit yes; \
set xfer:clobber on; set net:max-retries 1; set net:timeout 30; set ftp:sync-mode off; \
$commands; quit" >/dev/null
    end=$(now)
    record "$label" "$bytes" "$files" "$(python3 -c "print($end - $start)")"
}

BIG_BYTES=$((BIG_MB * 1024 * 1024))
MANY_BYTES=$((FILES * FILE_KB * 1024))
echo
echo "== download =="
for pause in 0 10; do
    ours "ours get big pause=$pause" get $pause "$WORK/down" big.bin
    rm -f "$WORK/down/big.bin"
    ours "ours get many pause=$pause" get $pause "$WORK/down" "@$WORK/many.txt"
    rm -f "$WORK"/down/*
done
lftp_run "lftp get big" $BIG_BYTES 1 "cd BENCH; get big.bin -o $WORK/down/big.bin"
rm -f "$WORK/down/big.bin"
lftp_run "lftp get many" $MANY_BYTES "$FILES" "cd BENCH; mget -O $WORK/down f*.dat"
cmp -s "$WORK/down/f0007.dat" "$ROOT/BENCH/f0007.dat" || echo "warning: lftp copy differs"
rm -f "$WORK"/down/*

echo
echo "== upload =="
for pause in 0 10; do
    ours "ours put big pause=$pause" put $pause "$WORK/src" big.bin
    cmp -s "$ROOT/UP/big.bin" "$WORK/src/big.bin" || echo "warning: uploaded copy differs"
    rm -f "$ROOT"/UP/*
    ours "ours put many pause=$pause" put $pause "$WORK/src/many" "@$WORK/many.txt"
    rm -f "$ROOT"/UP/*
done
lftp_run "lftp put big" $BIG_BYTES 1 "cd UP; put $WORK/src/big.bin -o big.bin"
rm -f "$ROOT"/UP/*
lftp_run "lftp put many" $MANY_BYTES "$FILES" "cd UP; mput $WORK/src/many/f*.dat"
rm -f "$ROOT"/UP/*

echo
echo "== ours / lftp (above 1: ours is faster) =="
python3 - "$RESULTS" <<'PY'
import sys
rows = {}
for line in open(sys.argv[1]):
    parts = line.split()
    label = " ".join(parts[:-3])
    b, f, s = int(parts[-3]), int(parts[-2]), float(parts[-1])
    rows[label] = (b, f, s)
for op in ("get", "put"):
    for kind in ("big", "many"):
        peer = rows.get("lftp %s %s" % (op, kind))
        for pause in (0, 10):
            mine = rows.get("ours %s %s pause=%d" % (op, kind, pause))
            if peer and mine:
                print("%s %-4s pause=%-2d  %.2f" % (op, kind, pause, peer[2] / mine[2]))
PY
