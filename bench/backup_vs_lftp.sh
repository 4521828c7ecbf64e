#!/usr/bin/env bash
# Backup and restore with arkleto-cli beside a plain mirror of the same
# printer with lftp, on arkmfp over loopback, FTP pauses 0:
#   big     one file of BIG_MB
#   office  200 scans of 0.1-3 MB in 8 boxes
#   many    FILES files of FILE_KB
# Each figure is the median of RUNS alternating runs. Then ten backups from
# ten printers at once against the same ten one after another, and the peak
# memory of arkleto-cli. Prints seconds and ratios ours / lftp. A backup is
# also set beside "lftp mirror followed by sync" (syncfs of the mirror's file
# system), the durable copy a backup has to make.
#
# Goals: backup at or below 1.0x lftp + sync for all three shapes and at or
# below 1.2x plain lftp for big (ours syncs the set, plain lftp does not);
# restore at or below 1.0x `mirror -R` for big and office and 1.2x for many
# (a temporary name and a rename per file); ten in parallel no slower than
# ten in a row; peak memory under 8 MiB. On two cores each ratio goal may be
# 1.1x as large.
#
#   bench/backup_vs_lftp.sh [--two-cores | --cores LIST] [--no-ten]
#                           [BUILD_DIR] [BIG_MB] [FILES] [FILE_KB] [RUNS]
#
# --cores LIST   runs everything (arkleto-cli, arkmfp, lftp, sync) on those
#                CPUs only (taskset -c LIST)
# --two-cores    the same on CPUs 0,1 (TWO_CORES=LIST picks others): the
#                machines these backups run on may have no more
# --no-ten       leaves out the ten-printer comparison
# CORPORA="big many" measures only those; TIME_WAIT_LIMIT (3000) is the
# number of connections in TIME_WAIT a run waits for to drain first.
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

CORES=
TEN=1
while [ $# -gt 0 ]; do
    case "$1" in
    --cores) CORES=$2; shift 2 ;;
    --two-cores) CORES=${TWO_CORES:-0,1}; shift ;;
    --no-ten) TEN=0; shift ;;
    *) break ;;
    esac
done
if [ -n "$CORES" ] && [ "${BENCH_PINNED:-}" != "$CORES" ]; then
    # Every child inherits the mask: the printer and lftp share the cores.
    BENCH_PINNED=$CORES exec taskset -c "$CORES" "$0" --cores "$CORES" \
        $([ "$TEN" = 1 ] || echo --no-ten) "$@"
fi

BUILD_DIR=$(readlink -f "${1:-build}")
BIG_MB=${2:-100}
FILES=${3:-2000}
FILE_KB=${4:-16}
RUNS=${5:-3}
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

echo "preparing ${BIG_MB} MB, an office box set and ${FILES} x ${FILE_KB} KiB in $WORK ..."
"$BIN/mkcorpus" "$WORK/big" --no-samples --big "$BIG_MB" >/dev/null
"$BIN/mkcorpus" "$WORK/many" --no-samples --many "$FILES" --size "$FILE_KB" >/dev/null
python3 - "$WORK/office" <<'PY'
import os, random, sys
root = sys.argv[1]
rng = random.Random(7)
for i in range(200):
    box = os.path.join(root, "SCAN%02d" % (i % 8))
    os.makedirs(box, exist_ok=True)
    size = rng.randint(100_000, 3_000_000)
    ext = ("jpg", "tif", "pdf")[i % 3]
    with open(os.path.join(box, "DOC%05d.%s" % (i, ext)), "wb") as f:
        f.write(rng.randbytes(size))
PY

start_printer() { # root portfile
    mkdir -p "$1"
    "$BIN/arkmfp" --root "$1" --listen 127.0.0.1:0 --port-file "$2" --max-seconds 7200 \
        >/dev/null 2>&1 &
    PIDS+=($!)
    local _
    for _ in $(seq 200); do [ -s "$2" ] && break; sleep 0.05; done
}

# Above ~12,000 connections in TIME_WAIT every PASV bind of arkmfp slows
# down and the many-file figures swing: wait for them to drain (to below
# TIME_WAIT_LIMIT; each many-file run leaves FILES of them for a minute).
TIME_WAIT_LIMIT=${TIME_WAIT_LIMIT:-3000}
# Every run also starts with nothing waiting to be written: the backup's
# final sync flushes the whole file system, which would otherwise pay for
# the 100 MB lftp wrote just before.
settle() {
    sync
    local _
    for _ in $(seq 240); do
        [ "$(ss -Htan state time-wait | wc -l)" -lt "$TIME_WAIT_LIMIT" ] && return
        sleep 1
    done
}

# lftp sends the password as typed, so it gets the encoded form.
KEY=$(grep -E '^CIFRA_KEY:' "$BUILD_DIR/CMakeCache.txt" | cut -d= -f2)
ENCODED=$(python3 -c '
import sys
key, pw = sys.argv[1], sys.argv[2]
print("".join("%02X" % (ord(c) ^ ord(key[i % 8])) for i, c in enumerate(pw)))' "${KEY:-PLUMBIRD}" admin)

now() { date +%s.%N; }
seconds() { python3 -c "print('%.3f' % ($2 - $1))"; }
median() { python3 -c 'import statistics,sys; print("%.3f" % statistics.median(map(float, sys.argv[1:])))' "$@"; }

LFTP_SETTINGS="set ftp:passive-mode on; set ftp:prefer-epsv no; set ftp:use-feat no; \
set ftp:ssl-allow no; set cmd:fail-exit yes; set net:max-retries 1; set net:timeout 30; \
set net:reconnect-interval-base 0; set net:reconnect-interval-multiplier 1; \
set ftp:sync-mode off; set mirror:parallel-transfer-count 1"

our_backup() { # port -> seconds; the set is left in $WORK/sets/
    local start end
    rm -rf "$WORK/sets" && mkdir -p "$WORK/sets"
    start=$(now)
    ARKLETO_PASSWORD=admin "$BIN/arkleto-cli" --quiet --pause-ms 0 backup "127.0.0.1:$1" \
        --name BENCH --to "$WORK/sets" --no-log >/dev/null
    end=$(now)
    seconds "$start" "$end"
}

their_backup() { # port [sync] -> seconds; with sync the mirror is made durable
    local start end
    rm -rf "$WORK/mirror" && mkdir -p "$WORK/mirror"
    start=$(now)
    lftp -u "ADMIN,$ENCODED" -p "$1" 127.0.0.1 -e "$LFTP_SETTINGS; mirror / $WORK/mirror; quit" \
        >/dev/null 2>&1
    if [ "${2:-}" = sync ]; then
        sync -f "$WORK/mirror"
    fi
    end=$(now)
    seconds "$start" "$end"
}

empty_target() { # name [corpus] -> a fresh printer without files; with a
    # corpus its boxes exist already (lftp cannot make boxes: MKBOX is ours)
    rm -rf "$WORK/target.$1" "$WORK/port.target.$1"
    mkdir -p "$WORK/target.$1"
    if [ $# -gt 1 ]; then
        (cd "$WORK/$2" && find . -mindepth 1 -maxdepth 1 -type d -exec mkdir -p "$WORK/target.$1/{}" \;)
    fi
    start_printer "$WORK/target.$1" "$WORK/port.target.$1"
}

our_restore() { # port set
    local start end
    start=$(now)
    ARKLETO_PASSWORD=admin "$BIN/arkleto-cli" --quiet --pause-ms 0 restore "127.0.0.1:$1" \
        --name BENCH --from "$2" --no-log >/dev/null
    end=$(now)
    seconds "$start" "$end"
}

their_restore() { # port folder
    local start end
    start=$(now)
    lftp -u "ADMIN,$ENCODED" -p "$1" 127.0.0.1 -e "$LFTP_SETTINGS; mirror -R $2 /; quit" \
        >/dev/null 2>&1
    end=$(now)
    seconds "$start" "$end"
}

ratio() { python3 -c 'import sys; print("%.2f" % (float(sys.argv[1]) / float(sys.argv[2])))' "$1" "$2"; }

# The goal of each row, as "plain/with sync" ratios; two cores get 1.1x.
SLACK=1.0
[ -n "$CORES" ] && [ "$(nproc)" -le 2 ] && SLACK=1.1
goal() { # corpus job
    python3 - "$1" "$2" "$SLACK" <<'PY'
import sys
corpus, job, slack = sys.argv[1], sys.argv[2], float(sys.argv[3])
plain, synced = {("big", "backup"): (1.2, 1.0), ("office", "backup"): (None, 1.0),
                 ("many", "backup"): (None, 1.0), ("big", "restore"): (1.0, None),
                 ("office", "restore"): (1.0, None), ("many", "restore"): (1.2, None)}[(corpus, job)]
show = lambda g: "-" if g is None else "%.2f" % (g * slack)
print("%s/%s" % (show(plain), show(synced)))
PY
}
printf '\n%-8s %-8s %9s %11s %9s %7s %11s %10s\n' corpus job "lftp s" "lftp+sync s" "ours s" ratio \
    "ratio+sync" "goal"
for corpus in ${CORPORA:-big office many}; do
    start_printer "$WORK/$corpus" "$WORK/port.$corpus"
    port=$(cat "$WORK/port.$corpus")
    ours_b=() theirs_b=() synced_b=() ours_r=() theirs_r=()
    for _ in $(seq "$RUNS"); do
        settle
        theirs_b+=("$(their_backup "$port")")
        settle
        synced_b+=("$(their_backup "$port" sync)")
        settle
        ours_b+=("$(our_backup "$port")")
        set_folder=$(ls -d "$WORK"/sets/BENCH_* | head -1)
        settle
        empty_target ours
        ours_r+=("$(our_restore "$(cat "$WORK/port.target.ours")" "$set_folder")")
        settle
        empty_target theirs "$corpus"
        theirs_r+=("$(their_restore "$(cat "$WORK/port.target.theirs")" "$WORK/mirror")")
    done
    lb=$(median "${theirs_b[@]}") sb=$(median "${synced_b[@]}") ob=$(median "${ours_b[@]}")
    lr=$(median "${theirs_r[@]}") or=$(median "${ours_r[@]}")
    printf '%-8s %-8s %9s %11s %9s %7s %11s %10s\n' "$corpus" backup "$lb" "$sb" "$ob" \
        "$(ratio "$ob" "$lb")" "$(ratio "$ob" "$sb")" "$(goal "$corpus" backup)"
    printf '%-8s %-8s %9s %11s %9s %7s %11s %10s\n' "$corpus" restore "$lr" - "$or" \
        "$(ratio "$or" "$lr")" - "$(goal "$corpus" restore)"
done

echo
echo "cores: ${CORES:-all} ($(nproc) usable)"
peak_kib() { # job args... -> maximum resident set of arkleto-cli in KiB
    { ARKLETO_PASSWORD=admin /usr/bin/time -v "$BIN/arkleto-cli" --quiet --pause-ms 0 "$@" \
        >/dev/null; } 2>&1 | sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p'
}
mib() { python3 -c "print('%.1f' % ($1 / 1024))"; }
if [ -s "$WORK/port.big" ]; then
    settle
    rm -rf "$WORK/sets" && mkdir -p "$WORK/sets"
    peak_b=$(peak_kib backup "127.0.0.1:$(cat "$WORK/port.big")" --name BENCH --to "$WORK/sets" \
        --no-log)
    set_folder=$(ls -d "$WORK"/sets/BENCH_* | head -1)
    settle
    empty_target peak
    peak_r=$(peak_kib restore "127.0.0.1:$(cat "$WORK/port.target.peak")" --name BENCH \
        --from "$set_folder" --no-log)
    # What the program takes before it does anything: its shared libraries.
    idle=$(peak_kib --version)
    printf 'arkleto-cli peak memory, big: backup %s MiB, restore %s MiB (goal < 8)\n' \
        "$(mib "$peak_b")" "$(mib "$peak_r")"
    printf '  of which the program alone (--version) %s MiB\n' "$(mib "$idle")"
fi

if [ "$TEN" = 1 ]; then
    # Ten printers with the office corpus: all at once, then one after another.
    for i in $(seq 0 9); do
        start_printer "$WORK/office" "$WORK/port.ten.$i"
    done
    ten() { # parallel|serial
        local start end i
        rm -rf "$WORK/ten" && mkdir -p "$WORK/ten"
        start=$(now)
        for i in $(seq 0 9); do
            if [ "$1" = parallel ]; then
                ARKLETO_PASSWORD=admin "$BIN/arkleto-cli" --quiet --pause-ms 0 backup \
                    "127.0.0.1:$(cat "$WORK/port.ten.$i")" --name "P$i" --to "$WORK/ten" --no-log \
                    >/dev/null &
            else
                ARKLETO_PASSWORD=admin "$BIN/arkleto-cli" --quiet --pause-ms 0 backup \
                    "127.0.0.1:$(cat "$WORK/port.ten.$i")" --name "P$i" --to "$WORK/ten" --no-log \
                    >/dev/null
            fi
        done
        wait # in the $(...) subshell: only the backups are its children
        end=$(now)
        seconds "$start" "$end"
    }
    settle
    serial=$(ten serial)
    settle
    parallel=$(ten parallel)
    printf '\nten office backups: one after another %ss, all at once %ss, ratio %s (goal <= 1.00)\n' \
        "$serial" "$parallel" "$(ratio "$parallel" "$serial")"

fi
echo
echo "ratio = arkleto-cli time / lftp mirror time; ratio+sync = arkleto-cli time / (lftp mirror + sync)"
