#!/usr/bin/env bash
# Searchable PDFs beside OCRmyPDF on the same Tesseract: 20 A4 scans at
# 300 dpi (10 JPEG, 5 G4 TIFF of 2 pages, 5 image-only PDFs; 25 pages of
# lines of words), made by ark_ocr_scans, go through "arkleto-cli ocr" and
# through Debian's ocrmypdf (its defaults, one file after the other as a
# watched folder gets them, --jobs equal) on all cores and on one (taskset).
# Prints seconds, pages per second, the peak memory of the largest process,
# the output size against the input and the words each found (pdftotext),
# also against the words the scans hold.
# Goals: at least 1.5x OCRmyPDF's pages per second on all cores and on one,
# output no larger than OCRmyPDF's, the same words found.
#
#   bench/ocr/ocr_bench.sh [BUILD_DIR] [JOBS]     (apt-get install ocrmypdf)
set -euo pipefail
cd "$(dirname "$(readlink -f "$0")")/../.."

BUILD_DIR=$(readlink -f "${1:-build}")
JOBS=${2:-$(nproc)}
CLI=$BUILD_DIR/bin/arkleto-cli
SCANS=$BUILD_DIR/bench/ark_ocr_scans
for program in "$CLI" "$SCANS"; do
    [ -x "$program" ] || { echo "build $(basename "$program") first (cmake --build $BUILD_DIR)" >&2; exit 2; }
done
for tool in ocrmypdf pdftotext taskset; do
    command -v "$tool" >/dev/null || { echo "$tool is missing (apt-get install ocrmypdf poppler-utils)" >&2; exit 2; }
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/arkocrbench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/in"
"$SCANS" "$WORK/in"
PAGES=25
INPUT_BYTES=$(cat "$WORK"/in/* | wc -c)

measure() { # label cpus jobs command... -> "label jobs seconds peakKiB outputBytes"
    local label=$1 cpus=$2 jobs=$3 out=$WORK/out-$1-$3
    shift 3
    rm -rf "$out" && mkdir "$out"
    sync
    OUT=$out JOBS_NOW=$jobs /usr/bin/time -f '%e %M' -o "$WORK/time.txt" \
        taskset -c "$cpus" "$@" >/dev/null
    echo "$label $jobs $(cat "$WORK/time.txt") $(cat "$out"/* | wc -c)"
}
ark() { "$CLI" --quiet ocr "$WORK"/in/* -o "$OUT" --jobs "$JOBS_NOW"; }
ocrmypdf_all() {
    local file name
    for file in "$WORK"/in/*; do
        name=$(basename "$file")
        ocrmypdf -q --jobs "$JOBS_NOW" "$file" "$OUT/${name%.*}.pdf" 2>/dev/null
    done
}
export -f ark ocrmypdf_all
export CLI WORK

ALL=0-$(($(nproc) - 1))
echo "25 pages; input $((INPUT_BYTES / 1024)) KiB; arkleto-cli and ocrmypdf $(ocrmypdf --version)"
{
    measure arkleto "$ALL" "$JOBS" bash -c ark
    measure ocrmypdf "$ALL" "$JOBS" bash -c ocrmypdf_all
    measure arkleto 0 1 bash -c ark
    measure ocrmypdf 0 1 bash -c ocrmypdf_all
} | tee "$WORK/results.txt" | awk -v pages=$PAGES -v input="$INPUT_BYTES" '
    { printf "%-9s jobs %2d: %6.1f s, %5.2f pages/s, peak %4d MiB, output %5d KiB (%.2fx the input)\n",
             $1, $2, $3, pages / $3, $4 / 1024, $5 / 1024, $5 / input }'
python3 - "$WORK" "$JOBS" <<'PY'
import collections, subprocess, sys, pathlib
work, jobs = pathlib.Path(sys.argv[1]), sys.argv[2]
rows = [line.split() for line in (work / "results.txt").read_text().splitlines()]
speed = {(r[0], r[1]): 25 / float(r[2]) for r in rows}
size = {(r[0], r[1]): int(r[4]) for r in rows}
for j in (jobs, "1"):
    ratio = speed[("arkleto", j)] / speed[("ocrmypdf", j)]
    print("jobs %s: %.2fx OCRmyPDF's pages per second (goal 1.5x): %s"
          % (j, ratio, "met" if ratio >= 1.5 else "MISSED"))
ours, theirs = size[("arkleto", jobs)], size[("ocrmypdf", jobs)]
print("output %.2fx OCRmyPDF's (goal at most 1x): %s" % (ours / theirs, "met" if ours <= theirs else "MISSED"))
vocabulary = set(("HARBOUR MEADOW CABLE FOLDER WALRUS DELTA MARBLE SPIRIT INVOICE ORDER PAPER LETTER "
                  "OFFICE PRINTER DRAWER COPPER SILVER GARDEN WINTER SUMMER MARKET BASKET POCKET LADDER "
                  "4711 2026 31415 ROCKET SADDLE THREAD HAMMER BOTTLE").split())
def words(pdf):
    text = subprocess.run(["pdftotext", str(pdf), "-"], capture_output=True, text=True).stdout
    return collections.Counter(text.split())
found = {"arkleto": 0, "ocrmypdf": 0}
right = {"arkleto": 0, "ocrmypdf": 0}
common = 0
for scan in sorted((work / "in").iterdir()):
    stem = scan.stem
    ours_pdf = work / ("out-arkleto-%s" % jobs) / (stem + (".ocr.pdf" if scan.suffix == ".pdf" else ".pdf"))
    theirs_pdf = work / ("out-ocrmypdf-%s" % jobs) / (stem + ".pdf")
    a, b = words(ours_pdf), words(theirs_pdf)
    common += sum((a & b).values())
    for tool, counter in (("arkleto", a), ("ocrmypdf", b)):
        found[tool] += sum(counter.values())
        right[tool] += sum(n for w, n in counter.items() if w in vocabulary)
print("words found: arkleto %d (%d of the scans' words), ocrmypdf %d (%d), %d the same"
      % (found["arkleto"], right["arkleto"], found["ocrmypdf"], right["ocrmypdf"], common))
PY
