#!/usr/bin/env bash
# The demo of Arkleto.
#
# On a desktop (DISPLAY or WAYLAND_DISPLAY set): a printer simulator on the
# sample documents, a demo address book naming it, and the desktop program
# Arkleto; closing its window ends the demo and stops the simulator.
#
# Without a display (or with ARK_DEMO=terminal): the command-line tour: the
# boxes and files listed, a backup, its check, a restore into a second empty
# simulator, and a comparison of the two printers.
#
# Both keep the user's own settings, logs and cache untouched: everything
# lives in a private folder that goes when the demo ends.
#
#   tools/demo.sh [BUILD_DIR]      (./ark demo runs it)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

BUILD_DIR=$(readlink -f "${1:-build}")
BIN=$BUILD_DIR/bin

has_display() {
    [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${ARK_DEMO:-}" != terminal ]
}

if has_display && [ -x "$BIN/arkleto" ]; then
    NEEDED="arkmfp arkleto mkcorpus"
else
    NEEDED="arkmfp arkleto-cli mkcorpus"
fi
for program in $NEEDED; do
    [ -x "$BIN/$program" ] || { echo "demo: $BIN/$program is missing; build first" >&2; exit 2; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/arkleto-demo.XXXXXX")
PIDS=()
cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null; done
    rm -rf "$WORK"
}
trap cleanup EXIT

# The tour keeps the user's own settings and logs untouched.
export XDG_CONFIG_HOME=$WORK/config XDG_STATE_HOME=$WORK/state XDG_CACHE_HOME=$WORK/cache

say() { printf '\n== %s\n' "$*"; }
run() { printf '$ %s' "${1##*/}"; printf ' %q' "${@:2}"; printf '\n'; "$@"; }
# Exit 3 is a job that completed with warnings: the sample printer holds a
# name over 30 characters, which a backup leaves out and names, so its set
# (and what verify and restore say of it) carries that warning.
run_allowing_warnings() {
    local rc=0
    run "$@" || rc=$?
    if [ "$rc" -eq 3 ]; then
        echo "(exit 3: completed with warnings, as expected for the sample printer)" >&2
    elif [ "$rc" -ne 0 ]; then
        exit "$rc"
    fi
}

# Starts a simulator and sets PORT. Not in a command substitution: the
# simulator's process id must reach PIDS so that the demo's end stops it.
start_printer() { # root portfile [max seconds]
    "$BIN/arkmfp" --root "$1" --listen 127.0.0.1:0 --port-file "$2" --max-seconds "${3:-900}" \
        >"$2.log" 2>&1 &
    PIDS+=($!)
    local _
    for _ in $(seq 200); do [ -s "$2" ] && break; sleep 0.05; done
    [ -s "$2" ] || { echo "demo: arkmfp did not start" >&2; cat "$2.log" >&2; exit 1; }
    PORT=$(cat "$2")
}

# The per-user settings file is named after the account, escaped as the
# program escapes it.
user_settings_name() {
    local name upper
    name=$(id -un 2>/dev/null || true)
    [ -n "$name" ] || name=${USER:-${LOGNAME:-}}
    [ -n "$name" ] || name=__Default
    upper=${name^^}
    case "$upper" in
    CON | PRN | AUX | NUL | 'CLOCK$' | COM[1-9] | LPT[1-9]) name="${name}__" ;;
    esac
    local out="" c i
    for ((i = 0; i < ${#name}; i++)); do
        c=${name:i:1}
        case "$c" in
        [\\/:\;,*?\<\>\"\|]) out+=$(printf '%%%02X' "'$c") ;;
        *) out+=$c ;;
        esac
    done
    printf '%s.ini' "$out"
}

gui_demo() {
    # A private runtime folder: a real Arkleto of this account must not be
    # the one that answers. The Wayland socket keeps its place.
    if [ -n "${WAYLAND_DISPLAY:-}" ] && [ "${WAYLAND_DISPLAY#/}" = "$WAYLAND_DISPLAY" ] &&
        [ -n "${XDG_RUNTIME_DIR:-}" ]; then
        export WAYLAND_DISPLAY=$XDG_RUNTIME_DIR/$WAYLAND_DISPLAY
    fi
    mkdir -m 700 "$WORK/run"
    export XDG_RUNTIME_DIR=$WORK/run HOME=$WORK/home
    mkdir -p "$HOME"

    say "Writing the sample documents and starting the printer simulator"
    "$BIN/mkcorpus" "$WORK/printer" >/dev/null
    start_printer "$WORK/printer" "$WORK/port" 86400
    local port=$PORT
    echo "the simulated printer listens on 127.0.0.1:$port"

    say "Writing a demo address book (only for this demo)"
    mkdir -p "$XDG_CONFIG_HOME/arkleto"
    cat >"$XDG_CONFIG_HOME/arkleto/$(user_settings_name)" <<INI
[MFP]
MFP.Count=1
MFP.Last.Connected=0
MFP0.Name=DemoMFP
MFP0.IP=127.0.0.1:$port
INI
    echo "printer DemoMFP at 127.0.0.1:$port (Tools > Printer Setup adds more)"
    echo "box passwords of the simulator: PUBLIC: public, every other box: box, ADMIN: admin"

    say "Opening Arkleto; close its window to end the demo"
    local status=0
    "$BIN/arkleto" || status=$?
    say "Arkleto ended (status $status); stopping the printer simulator"
    return "$status"
}

if has_display && [ -x "$BIN/arkleto" ]; then
    gui_demo
    exit $?
fi

say "Writing the sample documents and starting the printer simulator"
"$BIN/mkcorpus" "$WORK/printer1" >/dev/null
start_printer "$WORK/printer1" "$WORK/port1"
PORT1=$PORT
PRINTER1=127.0.0.1:$PORT1
echo "printer 1 (arkmfp) listens on $PRINTER1 over $WORK/printer1"

say "Boxes of printer 1 (logged in as BOXLIST)"
mapfile -t BOXES < <(run "$BIN/arkleto-cli" boxes "$PRINTER1" | tee /dev/stderr | grep -v '^\$')

for box in "${BOXES[@]}"; do
    say "Files of box $box (name, size, time)"
    # Every box but PUBLIC has the simulator's default box password.
    ARKLETO_PASSWORD=box run "$BIN/arkleto-cli" files "$PRINTER1" "$box"
done

say "Fetching one document"
mkdir -p "$WORK/fetched"
run "$BIN/arkleto-cli" get "$PRINTER1" PUBLIC "Meeting notes.pdf" -o "$WORK/fetched"
ls -l "$WORK/fetched"

say "Backing up printer 1 as ADMIN"
mkdir -p "$WORK/sets"
SET=$(ARKLETO_PASSWORD=admin run_allowing_warnings "$BIN/arkleto-cli" backup "$PRINTER1" --name DEMO \
    --to "$WORK/sets" --log "$WORK/Backup.log" | tail -n 1)
echo "backup set: $SET"
echo "its log:"
sed 's/^/    /' "$WORK/Backup.log"

say "Checking every data file of the set"
run_allowing_warnings "$BIN/arkleto-cli" verify "$SET"

say "Backing up printer 1 again, linking what did not change"
# Nothing changed on the printer, so every document is a hard link to the
# first set's data file and nothing is downloaded; the set stands alone.
SET2=$(ARKLETO_PASSWORD=admin run_allowing_warnings "$BIN/arkleto-cli" backup "$PRINTER1" --name DEMO \
    --to "$WORK/sets" --log "$WORK/Backup2.log" --link-dest auto | tail -n 1)
echo "incremental set: $SET2"
run_allowing_warnings "$BIN/arkleto-cli" verify "$SET2"

say "Restoring the set into a second, empty printer"
mkdir -p "$WORK/printer2"
start_printer "$WORK/printer2" "$WORK/port2"
PORT2=$PORT
PRINTER2=127.0.0.1:$PORT2
ARKLETO_PASSWORD=admin run_allowing_warnings "$BIN/arkleto-cli" restore "$PRINTER2" --name DEMO2 --from "$SET" \
    --log "$WORK/Restore.log"
echo "its log:"
sed 's/^/    /' "$WORK/Restore.log"

say "Boxes of printer 2 after the restore"
run "$BIN/arkleto-cli" boxes "$PRINTER2"

say "Comparing the two printers"
# A backup leaves out zero-byte files and names over 30 characters, as the
# printer's own tool does; everything else must be byte for byte the same.
SAME=0
DIFFER=0
SKIPPED=0
while IFS= read -r -d '' file; do
    rel=${file#"$WORK/printer1/"}
    name=$(basename "$rel")
    if [ ! -s "$file" ] || [ ${#name} -gt 30 ]; then
        SKIPPED=$((SKIPPED + 1))
    elif cmp -s "$file" "$WORK/printer2/$rel"; then
        SAME=$((SAME + 1))
    else
        DIFFER=$((DIFFER + 1))
        echo "differs: $rel"
    fi
done < <(find "$WORK/printer1" -type f -print0)

say "Keeping a folder in step with box PUBLIC while a new scan arrives"
mkdir -p "$WORK/inbox"
printf '$ arkleto-cli -q sync %q PUBLIC --to %q --watch --interval 1 &\n' "$PRINTER1" "$WORK/inbox"
"$BIN/arkleto-cli" -q sync "$PRINTER1" PUBLIC --to "$WORK/inbox" --watch --interval 1 &
SYNC_PID=$!
PIDS+=("$SYNC_PID")
sleep 2
# A scan appears in the box at once, as on a printer.
cp "$WORK/fetched/Meeting notes.pdf" "$WORK/New scan.pdf"
mv "$WORK/New scan.pdf" "$WORK/printer1/PUBLIC/New scan.pdf"
ADDED=$(date +%s%N)
for _ in $(seq 200); do [ -e "$WORK/inbox/New scan.pdf" ] && break; sleep 0.05; done
ARRIVED_MS=$((($(date +%s%N) - ADDED) / 1000000))
kill -TERM "$SYNC_PID"
wait "$SYNC_PID" || true
ls -l "$WORK/inbox"
[ -e "$WORK/inbox/New scan.pdf" ] || { echo "demo: the new scan did not reach the folder" >&2; exit 1; }

say "What the tour did"
cat <<TXT
- started arkmfp, the printer simulator, on the sample documents ($PRINTER1)
- listed ${#BOXES[@]} boxes and their files, fetched one document
- backed up every box into $(basename "$SET") and checked its data files
- backed up again into $(basename "$SET2"), linking every unchanged document
- restored the set into a second, empty simulator ($PRINTER2)
- kept a folder in step with box PUBLIC; a new scan reached it in $ARRIVED_MS ms
- $SAME files arrived identical, $DIFFER differ, $SKIPPED left out by the backup rules
  (zero-byte files and names over 30 characters)
TXT
[ "$DIFFER" -eq 0 ]
