#!/usr/bin/env bash
# The command-line tour of Arkleto: a printer simulator on the sample
# documents, the boxes and files listed, a backup, its check, a restore into a
# second empty simulator, and a comparison of the two printers.
#
#   tools/demo.sh [BUILD_DIR]      (./ark demo runs it)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

BUILD_DIR=$(readlink -f "${1:-build}")
BIN=$BUILD_DIR/bin
for program in arkmfp arkleto-cli mkcorpus; do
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

start_printer() { # root portfile
    "$BIN/arkmfp" --root "$1" --listen 127.0.0.1:0 --port-file "$2" --max-seconds 900 \
        >"$2.log" 2>&1 &
    PIDS+=($!)
    local _
    for _ in $(seq 200); do [ -s "$2" ] && break; sleep 0.05; done
    [ -s "$2" ] || { echo "demo: arkmfp did not start" >&2; cat "$2.log" >&2; exit 1; }
    cat "$2"
}

say "Writing the sample documents and starting the printer simulator"
"$BIN/mkcorpus" "$WORK/printer1" >/dev/null
PORT1=$(start_printer "$WORK/printer1" "$WORK/port1")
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
SET=$(ARKLETO_PASSWORD=admin run "$BIN/arkleto-cli" backup "$PRINTER1" --name DEMO \
    --to "$WORK/sets" --log "$WORK/Backup.log" | tail -n 1)
echo "backup set: $SET"
echo "its log:"
sed 's/^/    /' "$WORK/Backup.log"

say "Checking every data file of the set"
run "$BIN/arkleto-cli" verify "$SET"

say "Restoring the set into a second, empty printer"
mkdir -p "$WORK/printer2"
PORT2=$(start_printer "$WORK/printer2" "$WORK/port2")
PRINTER2=127.0.0.1:$PORT2
ARKLETO_PASSWORD=admin run "$BIN/arkleto-cli" restore "$PRINTER2" --name DEMO2 --from "$SET" \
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

say "What the tour did"
cat <<TXT
- started arkmfp, the printer simulator, on the sample documents ($PRINTER1)
- listed ${#BOXES[@]} boxes and their files, fetched one document
- backed up every box into $(basename "$SET") and checked its data files
- restored the set into a second, empty simulator ($PRINTER2)
- $SAME files arrived identical, $DIFFER differ, $SKIPPED left out by the backup rules
  (zero-byte files and names over 30 characters)
TXT
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "(a display is present; the desktop program joins this tour once it is built)"
fi
[ "$DIFFER" -eq 0 ]
