#!/usr/bin/env bash
# The review page's cost and size, and how fast a browser shows it.
#
#   bench/html.sh [BUILD_DIR]      (default build-bench; `make bench-html`)
#
# Makes 20,000 recordings of 4096 points (1,000 made by tokmake, each copied
# nineteen times more under other names, both ears by turns); then for the
# first 1,000 and for the first 10,000: tarvex --svg against tarvex --html
# (which writes the same figures and the page), each over RUNS runs (default
# 3), and the cost of --html as a multiple of --svg's. Then the pages of
# 1,000, 10,000 and 20,000 in headless Chromium (bench/html_timing.py, TURNS
# turns each, default 7): the time from navigation to the page loaded and
# painted against the same browser's parse floor for the page, the first
# paint, the time from a click on a row to its figure shown, and the page's
# bytes per recording. Last, the memory a run keeps per recording: the peak
# resident size of --svg and of --html over 5,000 and over 20,000 (octave
# and third-octave bands), and its growth per recording from the one to the
# other (the page's own share is the difference of the two growths).
set -euo pipefail
build=${1:-build-bench}
bin=$(cd "$build/bin" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/teoae-html-XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-3}
turns=${TURNS:-7}

mkdir -p "$work/in"
cd "$work/in"
for i in $(seq 1 1000); do
  "$bin/tokmake" --npts 4096 --seed "$i" --ear "$([ $((i % 2)) = 0 ] && echo R || echo L)" \
    "$(printf 'S%05d.tok' "$i")"
done
for i in $(seq 1001 20000); do
  cp "$(printf 'S%05d.tok' $(( (i - 1) % 1000 + 1 )))" "$(printf 'S%05d.tok' "$i")"
done
for n in 1000 5000 10000 20000; do
  printf 'S%05d.tok\n' $(seq 1 $n) > list$n
done

best() { # the least wall time, s, of runs of a command
  local b=""
  for _ in $(seq "$runs"); do
    rm -f ./*.svg
    local t0 t1
    t0=$(date +%s.%N)
    "$@" > /dev/null
    t1=$(date +%s.%N)
    b=$(echo "$t0 $t1 $b" | awk '{ d = $2 - $1; if ($3 == "" || d < $3) print d; else print $3 }')
  done
  echo "$b"
}

for n in 1000 10000; do
  svg=$(best "$bin/tarvex" --svg --files-from=list$n)
  html=$(best "$bin/tarvex" --html=page$n.html --files-from=list$n)
  awk -v n=$n -v s="$svg" -v h="$html" 'BEGIN {
    printf "%d recordings of 4096 points:\n", n
    printf "  tarvex --svg   %8.2f s\n  tarvex --html  %8.2f s   (%.3f x --svg)\n", s, h, h / s
  }'
done
"$bin/tarvex" --html=page20000.html --files-from=list20000 > /dev/null

for n in 1000 10000 20000; do
  /usr/bin/python3 "$here/html_timing.py" "$work/in/page$n.html" "$turns"
done

peak() { # the peak resident size, KiB, of a command (GNU time's last line)
  /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -1
}
echo "memory kept per recording (peak resident size, 5,000 and 20,000 recordings):"
for bands in "" -c; do
  for opt in --svg --html=mem.html; do
    a=$(peak "$bin/tarvex" $opt $bands --files-from=list5000)
    b=$(peak "$bin/tarvex" $opt $bands --files-from=list20000)
    awk -v o="${opt%%=*} $bands" -v a="$a" -v b="$b" 'BEGIN {
      printf "  tarvex %-10s %7d KiB, %7d KiB: %4.0f bytes per recording\n", o, a, b, (b - a) * 1024 / 15000
    }'
  done
done
