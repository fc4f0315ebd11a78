#!/usr/bin/env bash
# Batch throughput of tarvex and pellux against the floor of the work itself.
#
#   bench/batch.sh [BUILD_DIR]     (default build-bench; `make bench-batch`)
#
# Makes 1,000 recordings of 4096 points and 1,000 of 512 points, then times,
# each over several runs (hyperfine; median, min and max):
#   tarvex over all of them in one invocation (--jobs=1: one core; see
#   jobs.sh for every core), and its floor: reading every
#   file (cat to /dev/null) plus the twelve transforms per file alone;
#   tarvex --csv over all of them, and tarvex --svg (a figure per file),
#   each against the text report;
#   pellux over all of them, and its floor: cp of the same files.
# Peak resident size of tarvex and pellux for 10 and for 1,000 files.
#
# With BASELINE=DIR (a bin folder holding an earlier build of tarvex; `make
# bench-batch BASE_REV=<rev>` builds one), it also times that tarvex's text
# report and CSV table into a file beside this build's, the two run by turns
# (bench/alternate.sh, 3 x RUNS times; this build with --jobs=1, one file
# at a time as the earlier), and prints this build's cost as a multiple of
# the earlier.
set -euo pipefail
build=${1:-build-bench}
bin=$(cd "$build/bin" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
base=""
if [ -n "${BASELINE:-}" ]; then base=$(cd "$BASELINE" && pwd); fi
work=$(mktemp -d "${TMPDIR:-/tmp}/teoae-batch-XXXXXX")
trap 'rm -rf "$work"' EXIT
runs=${RUNS:-7}

for n in 4096 512; do
  mkdir -p "$work/in$n" "$work/cp$n"
  for i in $(seq -w 1 1000); do
    "$bin/tokmake" --npts $n --seed "1$i" "$work/in$n/S$i.tok"
  done
done

median() { # hyperfine CSV: command,mean,stddev,median,user,system,min,max
  awk -F, 'NR==2 { printf "%.4f %.4f %.4f", $4, $7, $8 }' "$1"
}

report() { # label csv: prints the figures on stderr, the median on stdout
  read -r med lo hi < <(median "$2")
  printf '  %-28s median %8.4f s  (min %.4f, max %.4f)\n' "$1" "$med" "$lo" "$hi" >&2
  echo "$med"
}

for n in 4096 512; do
  cd "$work/in$n"
  echo "$n points, 1000 files:"
  hyperfine -w 1 -r "$runs" --export-csv "$work/tv.csv" "$bin/tarvex --jobs=1 S*.tok > /dev/null" >/dev/null
  hyperfine -w 1 -r "$runs" --export-csv "$work/tvcsv.csv" "$bin/tarvex --jobs=1 --csv S*.tok > /dev/null" >/dev/null
  hyperfine -w 1 -r "$runs" --export-csv "$work/tvsvg.csv" --prepare "rm -f *.svg" "$bin/tarvex --jobs=1 --svg S*.tok > /dev/null" >/dev/null
  hyperfine -w 1 -r "$runs" --export-csv "$work/cat.csv" "cat S*.tok > /dev/null" >/dev/null
  hyperfine -w 1 -r "$runs" --export-csv "$work/px.csv" --prepare "rm -f *.mat" "$bin/pellux S*.tok > /dev/null" >/dev/null
  hyperfine -w 1 -r "$runs" --export-csv "$work/cp.csv" --prepare "rm -f $work/cp$n/*" "cp S*.tok $work/cp$n/" >/dev/null
  tv=$(report "tarvex" "$work/tv.csv")
  tvcsv=$(report "tarvex --csv" "$work/tvcsv.csv")
  tvsvg=$(report "tarvex --svg" "$work/tvsvg.csv")
  rd=$(report "read floor (cat)" "$work/cat.csv")
  read -r fx fxlo fxhi < <("$bin/transforms" $n 1000)
  printf '  %-28s median %8.4f s  (min %.4f, max %.4f)\n' "transforms alone" "$fx" "$fxlo" "$fxhi"
  px=$(report "pellux" "$work/px.csv")
  cpt=$(report "cp" "$work/cp.csv")
  awk -v a="$tv" -v b="$rd" -v c="$fx" 'BEGIN { printf "  tarvex / (read + transforms) = %.2f\n", a / (b + c) }'
  awk -v a="$tvcsv" -v b="$tv" 'BEGIN { printf "  tarvex --csv / tarvex        = %.2f\n", a / b }'
  awk -v a="$tvsvg" -v b="$tv" 'BEGIN { printf "  tarvex --svg / tarvex        = %.2f\n", a / b }'
  awk -v a="$px" -v b="$cpt" 'BEGIN { printf "  pellux / cp                  = %.2f\n", a / b }'
  if [ -n "$base" ]; then
    for mode in text csv; do
      opt=""
      [ "$mode" = csv ] && opt="--csv"
      { read -r before after; read -r lo mid hi; } < <("$here/alternate.sh" "$((3 * runs))" \
        "$base/tarvex $opt S*.tok > $work/out.before" "$bin/tarvex --jobs=1 $opt S*.tok > $work/out.after")
      printf '  %-28s median %8.4f s before, %8.4f s now\n' "tarvex $mode into a file" "$before" "$after"
      printf '  tarvex %-4s now / before      = %.3f (each turn: %.3f to %.3f)\n' "$mode" "$mid" "$lo" "$hi"
    done
  fi
  cd - >/dev/null
done

echo "peak resident size (KiB), 4096 points:"
cd "$work/in4096"
# (Not `ls | head`: with pipefail, ls killed by SIGPIPE once head has its
# ten lines would end the script.)
all=(S*.tok)
few=("${all[@]:0:10}")
for prog in tarvex pellux; do
  r10=$( { /usr/bin/time -f %M "$bin/$prog" "${few[@]}" > /dev/null; } 2>&1 | tail -1)
  r1000=$( { /usr/bin/time -f %M "$bin/$prog" S*.tok > /dev/null; } 2>&1 | tail -1)
  echo "  $prog: 10 files $r10, 1000 files $r1000"
done
