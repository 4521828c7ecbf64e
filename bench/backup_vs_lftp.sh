#!/usr/bin/env bash
# A whole backup with arkleto-cli beside a plain mirror of the same printer
# with lftp, on arkmfp over loopback: a 100 MB corpus (one file) and a
# 2000-file corpus, arkleto-cli once with FTP pauses 0 and once with the
# default of Arkleto.ini. Prints seconds and the time ratio ours / lftp
# (below 1.2 with pauses 0 is the goal: the backup also scrambles and writes
# headers).
#
#   bench/backup_vs_lftp.sh [BUILD_DIR] [BIG_MB] [FILES] [FILE_KB]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

BUILD_DIR=$(readlink -f "${1:-build}")
BIG_MB=${2:-100}
FILES=${3:-2000}
FILE_KB=${4:-16}
BIN=$BUILD_DIR/bin
for program in arkmfp arkleto-cli mkcorpus; do
    [ -x "$BIN/$program" ] || { echo "build $program first (cmake --build $BUILD_DIR)" >&2; exit 2; }
done
command -v lftp >/dev/null || { echo "lftp is missing (apt-get install lftp)" >&2; exit 2; }

WORK=$(mktemp -d "${TMPDIR:-/tmp}/arkbackupbench.XXXXXX")
PIDS=()
cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT
export XDG_CONFIG_HOME=$WORK/config XDG_STATE_HOME=$WORK/state XDG_CACHE_HOME=$WORK/cache

echo "preparing ${BIG_MB} MB and ${FILES} x ${FILE_KB} KiB in $WORK ..."
"$BIN/mkcorpus" "$WORK/big" --no-samples --big "$BIG_MB" >/dev/null
"$BIN/mkcorpus" "$WORK/many" --no-samples --many "$FILES" --size "$FILE_KB" >/dev/null

start_printer() { # root portfile
    "$BIN/arkmfp" --root "$1" --listen 127.0.0.1:0 --port-file "$2" --max-seconds 3600 \
        >/dev/null 2>&1 &
    PIDS+=($!)
    local _
    for _ in $(seq 200); do [ -s "$2" ] && break; sleep 0.05; done
}
# Called in this shell (not in $(...)) so that PIDS reaches the clean-up.
start_printer "$WORK/big" "$WORK/port.big"
start_printer "$WORK/many" "$WORK/port.many"
PORT_BIG=$(cat "$WORK/port.big")
PORT_MANY=$(cat "$WORK/port.many")

# lftp sends the password as typed, so it gets the encoded form.
KEY=$(grep -E '^CIFRA_KEY:' "$BUILD_DIR/CMakeCache.txt" | cut -d= -f2)
ENCODED=$(python3 -c '
import sys
key, pw = sys.argv[1], sys.argv[2]
print("".join("%02X" % (ord(c) ^ ord(key[i % 8])) for i, c in enumerate(pw)))' "${KEY:-PLUMBIRD}" admin)

now() { date +%s.%N; }
seconds() { python3 -c "print('%.3f' % ($2 - $1))"; }

ours() { # corpus port pause-args...
    local corpus=$1 port=$2 start end
    shift 2
    rm -rf "$WORK/sets" && mkdir -p "$WORK/sets"
    start=$(now)
    ARKLETO_PASSWORD=admin "$BIN/arkleto-cli" --quiet "$@" backup "127.0.0.1:$port" \
        --name BENCH --to "$WORK/sets" --no-log >/dev/null
    end=$(now)
    seconds "$start" "$end"
}

theirs() { # port
    local port=$1 start end
    rm -rf "$WORK/mirror" && mkdir -p "$WORK/mirror"
    start=$(now)
    lftp -u "ADMIN,$ENCODED" -p "$port" 127.0.0.1 -e "set ftp:passive-mode on; \
set ftp:prefer-epsv no; set ftp:use-feat no; set ftp:ssl-allow no; set cmd:fail-exit yes; \
set net:max-retries 1; set net:timeout 30; set ftp:sync-mode off; set mirror:parallel-transfer-count 1; \
mirror / $WORK/mirror; quit" >/dev/null 2>&1
    end=$(now)
    seconds "$start" "$end"
}

printf '\n%-16s %10s %12s %14s %10s %10s\n' corpus "lftp s" "ours p=0 s" "ours default s" "ratio p=0" "ratio def"
for corpus in big many; do
    port_var=PORT_${corpus^^}
    port=${!port_var}
    lftp_s=$(theirs "$port")
    zero_s=$(ours "$corpus" "$port" --pause-ms 0)
    default_s=$(ours "$corpus" "$port")
    python3 -c '
import sys
name, l, z, d = sys.argv[1], float(sys.argv[2]), float(sys.argv[3]), float(sys.argv[4])
print("%-16s %10.2f %12.2f %14.2f %10.2f %10.2f" % (name, l, z, d, z / l, d / l))' \
        "$corpus" "$lftp_s" "$zero_s" "$default_s"
done
echo
echo "ratio = arkleto-cli backup time / lftp mirror time (goal with pauses 0: at most 1.20)"
