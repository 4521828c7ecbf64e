#!/usr/bin/env bash
# Peak memory of viewlet showing one large JPEG (SIDE x SIDE pixels, about
# 1 MB) fitted in an 800 x 600 window on the offscreen platform, beside
# djpeg decoding the same file in full to a BMP (the whole frame in memory,
# as a viewer that decodes at full size holds it) and djpeg at 1/8 (the
# decoder's own scaling alone). With Xvfb and xdotool at hand viewlet is also
# zoomed in past 100 % on a virtual screen (the full resolution held for
# zoom) and its peak read from /proc. With BEFORE=path/to/an/older/viewlet
# that program is measured too, for a before/after figure.
#
# Goal: viewlet under a quarter of the full decode's peak at 8000 x 8000.
#
#   bench/viewlet_memory.sh [BUILD_DIR] [SIDE] [SECONDS]
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/.."

BUILD_DIR=$(readlink -f "${1:-build}")
SIDE=${2:-8000}
SECONDS_SHOWN=${3:-4}
VIEWLET=$BUILD_DIR/bin/viewlet
[ -x "$VIEWLET" ] || { echo "build viewlet first (cmake --build $BUILD_DIR)" >&2; exit 2; }
for tool in cjpeg djpeg /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
# Measured on the cores kept for benchmarks when the machine has them.
PIN=()
if command -v taskset >/dev/null && [ "$(nproc)" -ge 15 ]; then PIN=(taskset -c 12-14); fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/arkviewletbench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export HOME=$WORK/home XDG_CONFIG_HOME=$WORK/config XDG_CACHE_HOME=$WORK/cache \
    XDG_RUNTIME_DIR=$WORK/run QT_QPA_PLATFORM=offscreen ARKLETO_VIEWER_GEOMETRY=0,0,800,600
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# A photo-like picture: smooth gradients with a little grain, row by row.
python3 - "$SIDE" <<'PY' | cjpeg -quality 85 >"$WORK/large.jpg"
import random, sys
side = int(sys.argv[1])
out = sys.stdout.buffer
out.write(b"P6\n%d %d\n255\n" % (side, side))
rng = random.Random(3)
width = side * 3
base = bytearray()
for x in range(side):
    base += bytes((x * 255 // side, 0, 128))
noise = bytes(rng.randrange(3) for _ in range(width + 97))
for y in range(side):
    row = bytearray(base)
    row[1::3] = bytes([y * 255 // side]) * side
    off = (y * 13) % 97
    grain = int.from_bytes(noise[off:off + width], "little")
    out.write((int.from_bytes(row, "little") ^ grain).to_bytes(width, "little"))
PY
printf 'picture: %d x %d, %d KB\n' "$SIDE" "$SIDE" $(($(stat -c %s "$WORK/large.jpg") / 1024))

peak_kb() { # command...: the peak resident set of the command, in KB
    /usr/bin/time -f '%M' -o "$WORK/peak" "$@" >/dev/null 2>&1 || true
    tail -n 1 "$WORK/peak"
}
shown() { # viewlet: shows the picture for SECONDS_SHOWN, then is ended
    peak_kb "${PIN[@]}" timeout "$SECONDS_SHOWN" "$1" TESKARI-ARK-TOOLKIT large.jpg "$WORK/large.jpg"
}

zoomed() { # viewlet: the peak after zooming in step by step to past 100 %
    command -v Xvfb >/dev/null && command -v xdotool >/dev/null || { echo "-"; return; }
    local display=:$((200 + RANDOM % 300)) xvfb viewer window peak
    Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    sleep 1
    DISPLAY=$display QT_QPA_PLATFORM=xcb "${PIN[@]}" "$1" TESKARI-ARK-TOOLKIT large.jpg \
        "$WORK/large.jpg" >/dev/null 2>&1 &
    viewer=$!
    sleep 2
    window=$(DISPLAY=$display xdotool search --name large.jpg | head -n 1 || true)
    if [ -n "$window" ]; then
        DISPLAY=$display xdotool windowfocus --sync "$window"
        for _ in $(seq 14); do
            DISPLAY=$display xdotool key --clearmodifiers plus
            sleep 0.3
        done
        sleep 1
    fi
    peak=$(awk '/VmHWM/ { print $2 }' "/proc/$viewer/status" 2>/dev/null || echo "-")
    kill "$viewer" "$xvfb" 2>/dev/null || true
    wait "$viewer" "$xvfb" 2>/dev/null || true
    echo "${peak:--}"
}

full=$(peak_kb "${PIN[@]}" djpeg -bmp -outfile "$WORK/full.bmp" "$WORK/large.jpg")
eighth=$(peak_kb "${PIN[@]}" djpeg -bmp -scale 1/8 -outfile "$WORK/eighth.bmp" "$WORK/large.jpg")
ours=$(shown "$VIEWLET")
ourZoom=$(zoomed "$VIEWLET")
printf '%-48s %8s KB\n' "djpeg full decode (BMP)" "$full" "djpeg decode at 1/8 (BMP)" "$eighth" \
    "viewlet, fitted" "$ours" "viewlet, zoomed past 100 %" "$ourZoom"
if [ -n "${BEFORE:-}" ]; then
    before=$(shown "$BEFORE")
    beforeZoom=$(zoomed "$BEFORE")
    printf '%-48s %8s KB\n' "before: viewlet, fitted" "$before" \
        "before: viewlet, zoomed past 100 %" "$beforeZoom"
    awk -v b="$before" -v a="$ours" 'BEGIN { printf "fitted, after / before: %.3f\n", a / b }'
fi
awk -v f="$full" -v a="$ours" 'BEGIN { printf "viewlet / djpeg full decode: %.3f (goal under 0.25)\n", a / f }'
