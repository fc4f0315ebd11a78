#!/usr/bin/env bash
# A whole study on every core: tarvex --csv --svg --html over 20,000
# recordings of 4096 points (1,000 made by tokmake, each linked 19 times
# more under other names), at --jobs=1, 2 and 4 (where the machine has fewer
# CPUs, the larger counts still run, oversubscribed), the runs by turns
# (bench/alternate.sh); and the machine's limit: reading every file (cat)
# plus the twelve transforms per file at FFTW's speed, shared over the
# CPUs. Then the table of changes: the same run at --jobs=2 with and
# without --changes, by turns, its cost as a ratio, and the peak resident
# size of each (the recordings are of 250 patients, each at four dates).
#
#   bench/jobs.sh [BUILD_DIR]     (default build-bench; part of `make bench-batch`)
#
# FILES=N changes the 20,000, RUNS=N the turns (default 3).
set -euo pipefail
build=${1:-build-bench}
bin=$(cd "$build/bin" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/teoae-jobs-XXXXXX")
trap 'rm -rf "$work"' EXIT
files=${FILES:-20000}
runs=${RUNS:-3}
cpus=$(nproc)

mkdir -p "$work/in"
cd "$work/in"
for i in $(seq 1 1000); do
  "$bin/tokmake" --npts 4096 --seed "$i" --ear "$([ $((i % 2)) = 0 ] && echo R || echo L)" \
    --last "P$(( (i - 1) % 250 ))" --date "2026-0$(( (i - 1) / 250 % 4 + 1 ))-01" "$(printf 'S%05d.tok' "$i")"
done
for i in $(seq 1001 "$files"); do
  ln "$(printf 'S%05d.tok' $(( (i - 1) % 1000 + 1 )))" "$(printf 'S%05d.tok' "$i")"
done
printf 'S%05d.tok\n' $(seq 1 "$files") > list

# The figures and the page of the run before are removed untimed.
export PREPARE="rm -rf $work/out"
run() { # jobs [options]: the study's run
  echo "$bin/tarvex --jobs=$1 ${2:-} --csv --outdir=$work/out --html=$work/out/page.html --files-from=list > $work/table.csv"
}
echo "$files recordings of 4096 points, tarvex --csv --svg --html, $cpus CPUs:"
# The machine's limit: the files read, and the transforms at FFTW's speed,
# over the CPUs.
cat list | xargs cat > /dev/null
t0=$(date +%s%N)
cat list | xargs cat > /dev/null
t1=$(date +%s%N)
read_s=$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f", (b - a) / 1e9 }')
read -r fftw _ _ < <("$bin/transforms" 4096 "$files" fftw)
read -r ours _ _ < <("$bin/transforms" 4096 "$files")
limit=$(awk -v r="$read_s" -v f="$fftw" -v c="$cpus" 'BEGIN { printf "%.4f", (r + f) / c }')
printf '  read floor (cat)        %8.3f s\n  transforms, FFTW        %8.3f s   (ours %.3f s)\n' "$read_s" "$fftw" "$ours"
printf '  limit (read + FFTW) / %d CPUs = %.3f s\n' "$cpus" "$limit"

{ read -r t1 t2; read -r lo mid hi; } < <("$here/alternate.sh" "$runs" "$(run 1)" "$(run 2)")
printf '  --jobs=1  median %8.3f s   %.2f x the limit\n' "$t1" "$(awk -v a="$t1" -v l="$limit" 'BEGIN { print a / l }')"
printf '  --jobs=2  median %8.3f s   %.2f x the limit\n' "$t2" "$(awk -v a="$t2" -v l="$limit" 'BEGIN { print a / l }')"
printf '  --jobs=2 / --jobs=1 = %.3f (each turn: %.3f to %.3f)\n' "$mid" "$lo" "$hi"
{ read -r _ t4; read -r lo mid hi; } < <("$here/alternate.sh" "$runs" "$(run 1)" "$(run 4)")
printf '  --jobs=4  median %8.3f s   %.2f x the limit\n' "$t4" "$(awk -v a="$t4" -v l="$limit" 'BEGIN { print a / l }')"
printf '  --jobs=4 / --jobs=1 = %.3f (each turn: %.3f to %.3f)\n' "$mid" "$lo" "$hi"

{ read -r tp tc; read -r lo mid hi; } < <("$here/alternate.sh" "$runs" "$(run 2)" "$(run 2 --changes=$work/out/changes.csv)")
printf '  --jobs=2 --changes  median %8.3f s (without: %.3f s)\n' "$tc" "$tp"
printf '  --changes / without = %.3f (each turn: %.3f to %.3f)\n' "$mid" "$lo" "$hi"
rm -rf "$work/out"
rss_plain=$( { /usr/bin/time -f %M bash -c "$(run 2)"; } 2>&1 | tail -1)
rm -rf "$work/out"
rss_changes=$( { /usr/bin/time -f %M bash -c "$(run 2 --changes=$work/out/changes.csv)"; } 2>&1 | tail -1)
printf '  peak resident size (KiB): %s without, %s with --changes (%s rows)\n' "$rss_plain" "$rss_changes" \
  "$(($(wc -l < "$work/out/changes.csv") - 1))"
