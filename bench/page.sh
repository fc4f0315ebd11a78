#!/usr/bin/env bash
# The review page of a whole archive, as a clinic makes and opens it.
#
#   bench/page.sh [BUILD_DIR]      (default build-bench; `make bench-page`)
#
# Makes an archive of 10,000 patients, five visits four weeks apart, both
# ears (100,000 recordings of 4096 points at 25 kHz: 130 made by tokmake,
# linked under the archive's names, archive/PNNNNN/vV/L.tok and R.tok), one
# patient's left ear in fifty losing emission from its third visit (the 200
# declining ears), and the first 2,000 patients of it (20,000 recordings).
# Runs, for each, tarvex --csv --html --changes --outdir (the subject taken
# from the folders), and the same without --changes (the page without its
# section of changes: the table's own cost), with its time, peak resident
# size and the page's bytes per recording; then opens the pages in headless Chromium at 1366 x 768
# (bench/page_timing.py, TURNS turns, default 3, the pages by turns): the
# time to the first rows painted and to every control working, the
# renderer's memory after the load and after six sorts, a sort, a filter,
# a row opened and an ear's trend opened, each the median over the turns.
# BASE_BIN=DIR runs DIR/tarvex the same way beside this build's (the page
# before a change), its pages by turns with this build's.
set -euo pipefail
build=${1:-build-bench}
bin=$(cd "$build/bin" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/teoae-page-XXXXXX")
trap 'rm -rf "$work"' EXIT
turns=${TURNS:-3}
echo "machine: $(nproc) CPUs, load average $(cut -d' ' -f1-3 /proc/loadavg)"

mkdir -p "$work/made"
cd "$work"
dates=(2026-01-05 2026-02-02 2026-03-02 2026-03-30 2026-04-27)
falling=(0.2 0.2 0.09 0.06 0.03)
for s in $(seq 0 9); do
  for v in 1 2 3 4 5; do
    "$bin/tokmake" --npts 4096 --seed $((2 * s + 1)) --ear L --date "${dates[v - 1]}" made/s${s}Lv$v.tok
    "$bin/tokmake" --npts 4096 --seed $((2 * s + 2)) --ear R --date "${dates[v - 1]}" made/s${s}Rv$v.tok
    "$bin/tokmake" --npts 4096 --seed $((2 * s + 1)) --ear L --date "${dates[v - 1]}" \
      --emission "${falling[v - 1]}" made/d${s}Lv$v.tok
  done
done
/usr/bin/python3 - <<'EOF'
import os
names = []
for p in range(10000):
    s = p % 10
    for v in range(1, 6):
        folder = 'archive/P%05d/v%d' % (p, v)
        os.makedirs(folder)
        for ear in 'LR':
            made = 'made/%s%d%sv%d.tok' % ('d' if ear == 'L' and p % 50 == 25 else 's', s, ear, v)
            os.link(made, '%s/%s.tok' % (folder, ear))
            names.append('%s/%s.tok\n' % (folder, ear))
with open('list100000', 'w') as f:
    f.writelines(names)
with open('list20000', 'w') as f:
    f.writelines(names[:20000])
EOF

# Each run: its label, its program, its folder, its page and whether it
# follows the ears (--changes); the page without the section beside it
# shares the figures of the run with it.
runs=("new|$bin/tarvex|new|index.html|yes" "new, no --changes|$bin/tarvex|new|table.html|no")
[ -n "${BASE_BIN:-}" ] && runs=("base|$(cd "$BASE_BIN" && pwd)/tarvex|base|index.html|yes" "${runs[@]}")
pages=()
for n in 20000 100000; do
  for r in "${runs[@]}"; do
    IFS='|' read -r label prog folder page changes <<< "$r"
    out=$work/$folder$n
    mkdir -p "$out"
    follow=()
    [ "$changes" = yes ] && follow=(--changes="$out/changes.csv" --subject='^archive/([^/]+)/')
    /usr/bin/time -f '%e %M' -o "$out/time" "$prog" --csv --html="$out/$page" --outdir="$out/figures" \
      "${follow[@]}" --files-from=list$n > "$out/$page.csv"
    read -r secs kib < "$out/time"
    awk -v l="$label" -v n=$n -v s="$secs" -v k="$kib" -v b="$(stat -c %s "$out/$page")" 'BEGIN {
      printf "%s, %d recordings: tarvex --csv --html --outdir%s %.2f s, peak %.0f MB; the page %.1f MB, %.0f bytes per recording\n",
        l, n, l ~ /no --changes/ ? "" : " --changes", s, k / 1024, b / 1e6, b / n }'
    pages+=("$label $n=$out/$page")
  done
done
echo "machine: load average $(cut -d' ' -f1-3 /proc/loadavg)"
/usr/bin/python3 "$here/page_timing.py" --turns "$turns" "${pages[@]}"
echo "machine: load average $(cut -d' ' -f1-3 /proc/loadavg)"
