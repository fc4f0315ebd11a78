#!/usr/bin/env bash
# The review page's cost and size, and how fast a browser shows it.
#
#   bench/html.sh [BUILD_DIR]      (default build-bench; `make bench-html`)
#
# Makes 10,000 recordings of 4096 points (1,000 made by tokmake, each
# copied nine times more under other names); then for the first 1,000 and for
# all 10,000: tarvex --svg against tarvex --html (which writes the same
# figures and the page), each over RUNS runs (default 3), and the cost of
# --html as a multiple of --svg's; the page's size, and its size per
# recording beyond the summary. Then headless Chromium (bench/html_timing.py)
# on the pages of 1,000 and of 10,000: the time from the start of loading to
# the table shown with the script done, and from a click on a row to its
# figure shown.
set -euo pipefail
build=${1:-build-bench}
bin=$(cd "$build/bin" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/teoae-html-XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-3}

mkdir -p "$work/in"
cd "$work/in"
for i in $(seq 1 1000); do
  "$bin/tokmake" --npts 4096 --seed "$i" --ear "$([ $((i % 2)) = 0 ] && echo R || echo L)" \
    "$(printf 'S%05d.tok' "$i")"
done
for i in $(seq 1001 10000); do
  cp "$(printf 'S%05d.tok' $(( (i - 1) % 1000 + 1 )))" "$(printf 'S%05d.tok' "$i")"
done
printf 'S%05d.tok\n' $(seq 1 1000) > first1000
printf 'S%05d.tok\n' $(seq 1 10000) > all10000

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
  list=$([ $n = 1000 ] && echo first1000 || echo all10000)
  svg=$(best "$bin/tarvex" --svg --files-from="$list")
  html=$(best "$bin/tarvex" --html=page$n.html --files-from="$list")
  size=$(stat -c %s page$n.html)
  summary=$(python3 -c 'import sys; s = open(sys.argv[1], "rb").read(); a = s.index(b"<section id=\"summary\""); print(s.index(b"</section>", a) - a)' page$n.html)
  awk -v n=$n -v s="$svg" -v h="$html" -v size="$size" -v sum="$summary" 'BEGIN {
    printf "%d recordings of 4096 points:\n", n
    printf "  tarvex --svg   %8.2f s\n  tarvex --html  %8.2f s   (%.3f x --svg)\n", s, h, h / s
    printf "  page %d bytes, summary %d bytes, %.0f bytes per recording beyond the summary\n", size, sum, (size - sum) / n
  }'
done

for n in 1000 10000; do
  /usr/bin/python3 "$here/html_timing.py" "$work/in/page$n.html"
done
