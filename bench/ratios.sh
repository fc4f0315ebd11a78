#!/usr/bin/env bash
# The three batch ratios of the programs against their floors, timed by
# turns in one run, so that a change in the machine's load falls on both
# sides of each ratio alike:
#
#   bench/ratios.sh [BUILD_DIR [PROGRAM_DIR]]   (`make bench`)
#
# over FILES recordings of 4096 points (default 400, made by tokmake; the
# page cache warm after the first turn):
#   tarvex --jobs=1 / (reading every file (cat) + the twelve transforms per
#     file at FFTW's speed: single-precision r2c, out of place, plans made
#     with FFTW_MEASURE before the clock starts); and the same with the
#     files read by read_floor instead of cat (cat maps and unmaps a buffer
#     for every file, which costs more than the reading on some machines);
#     and against read_floor + the six transforms per file tarvex makes
#     (five of n points, one of 2n: its four cross-powers share two
#     spectra), the floor of the work it does;
#   tarvex --jobs=1 --csv --svg / tarvex --jobs=1 --csv (the figures'
#     cost; the figures of the turn before are removed untimed); and
#     beside it its floor, (tarvex --csv + the figures' files alone) /
#     tarvex --csv: write_floor writes files of the figures' mean size
#     under their names as tarvex stages them, without forming their text;
#     and the two as one ratio, tarvex --csv --svg / (tarvex --csv + the
#     figures' files alone): what forming the figures' text costs on top
#     of the least that writing them can cost;
#   pellux / cp -r of the same folder (the MAT-files and the copy of the
#     turn before are removed untimed).
# Each turn times every command, one after the other; a ratio is
# formed per turn, and the median ratio is printed with the lowest and
# highest of the turns (RUNS turns, default 11), so that the spread shows
# how busy the machine was.
#
# PROGRAM_DIR (default BUILD_DIR/bin) is where tarvex and pellux are taken
# from, so that an earlier build can be measured against the same floors;
# tokmake and transforms come from BUILD_DIR.
set -euo pipefail
build=${1:-build-bench}
bin=$(cd "$build/bin" && pwd)
prog=$(cd "${2:-$build/bin}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/teoae-ratios-XXXXXX")
trap 'rm -rf "$work"' EXIT
files=${FILES:-400}
runs=${RUNS:-11}
n=4096

mkdir -p "$work/in"
for i in $(seq -w 1 "$files"); do
  "$bin/tokmake" --npts $n --seed "3$i" "$work/in/S$i.tok"
done
cd "$work/in"

# One run of a command, or N in a row (timed CMD N), its output thrown
# away: "WALL CPU" of one run in microseconds, CPU being the user and
# system time of the command and its children (less sensitive to other
# work on a busy machine than the wall time; both are reported). The
# shell's clock counts milliseconds, a seventh of the read floor here, so
# tarvex and its floors run REPEAT times in a row (default 5); the
# commands that write files run once, each after its outputs were removed.
repeat=${REPEAT:-5}
timed() {
  local TIMEFORMAT='%3R %3U %3S' t n=${2:-1}
  t=$({ time bash -c "for ((r = 0; r < $n; r++)); do $1; done" > /dev/null 2>&1; } 2>&1)
  awk -v t="$t" -v n="$n" 'BEGIN { split(t, f, " "); printf "%d %d", f[1] * 1e6 / n, (f[2] + f[3]) * 1e6 / n }'
}

# Each series holds "WALL CPU" per turn.
tv=() rd=() rf=() fx=() f6=() csv=() svg=() wf=() px=() cp=()
figures=(); for f in S*.tok; do figures+=("${f%.tok}.svg"); done
figure_size=0
for ((k = -1; k < runs; k++)); do # turn -1 warms the cache and is not kept
  t_tv=$(timed "$prog/tarvex --jobs=1 S*.tok" "$repeat")
  t_rd=$(timed "cat S*.tok" "$repeat")
  t_rf=$(timed "$bin/read_floor S*.tok" "$repeat")
  # transforms prints the medians of its own runs, wall and CPU, in
  # seconds (its plans made before its clocks start).
  t_fx=$(TRANSFORMS_CPU=1 "$bin/transforms" $n "$files" fftw | awk '{ printf "%d %d", $1 * 1e6, $2 * 1e6 }')
  t_f6=$(TRANSFORMS_CPU=1 "$bin/transforms" $n "$files" fftw 5 | awk '{ printf "%d %d", $1 * 1e6, $2 * 1e6 }')
  t_csv=$(timed "$prog/tarvex --jobs=1 --csv S*.tok")
  rm -f ./*.svg
  t_svg=$(timed "$prog/tarvex --jobs=1 --csv --svg S*.tok")
  if ((figure_size == 0)); then
    figure_size=$(cat ./*.svg | wc -c | awk -v n="$files" '{ printf "%d", $1 / n }')
  fi
  rm -f ./*.svg
  t_wf=$(timed "$bin/write_floor $figure_size ${figures[*]}")
  rm -f ./*.svg ./*.mat
  t_px=$(timed "$prog/pellux S*.tok")
  rm -f ./*.mat
  rm -rf "$work/copy"
  t_cp=$(timed "cp -r $work/in $work/copy")
  rm -rf "$work/copy"
  if ((k >= 0)); then
    tv+=("$t_tv") rd+=("$t_rd") rf+=("$t_rf") fx+=("$t_fx") f6+=("$t_f6") csv+=("$t_csv") svg+=("$t_svg") wf+=("$t_wf")
    px+=("$t_px") cp+=("$t_cp")
  fi
done

# median of the arguments
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# "median (min .. max)" of the arguments
spread() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f (turns %.3f .. %.3f)", m, v[1], v[NR] }'; }
# field f (1 wall, 2 CPU) of each "WALL CPU" argument
field() { local f=$1; shift; for v in "$@"; do echo "$v" | awk -v f="$f" '{ print $f }'; done; }
ms() { awk -v w="$(median $(field 1 "$@"))" -v c="$(median $(field 2 "$@"))" 'BEGIN { printf "%8.1f ms wall, %8.1f ms CPU", w / 1000, c / 1000 }'; }

for f in 1 2; do
  r_tv=() r_tvf=() r_tv6=() r_svg=() r_wf=() r_fig=() r_px=()
  for ((k = 0; k < runs; k++)); do
    a=$(echo "${tv[k]}" | awk -v f=$f '{ print $f }') b=$(echo "${rd[k]}" | awk -v f=$f '{ print $f }')
    bf=$(echo "${rf[k]}" | awk -v f=$f '{ print $f }') c=$(echo "${fx[k]}" | awk -v f=$f '{ print $f }')
    c6=$(echo "${f6[k]}" | awk -v f=$f '{ print $f }')
    sv=$(echo "${svg[k]}" | awk -v f=$f '{ print $f }') cs=$(echo "${csv[k]}" | awk -v f=$f '{ print $f }')
    w=$(echo "${wf[k]}" | awk -v f=$f '{ print $f }')
    p=$(echo "${px[k]}" | awk -v f=$f '{ print $f }') q=$(echo "${cp[k]}" | awk -v f=$f '{ print $f }')
    r_tv+=("$(awk -v a="$a" -v b="$b" -v c="$c" 'BEGIN { printf "%.4f", a / (b + c) }')")
    r_tvf+=("$(awk -v a="$a" -v b="$bf" -v c="$c" 'BEGIN { printf "%.4f", a / (b + c) }')")
    r_tv6+=("$(awk -v a="$a" -v b="$bf" -v c="$c6" 'BEGIN { printf "%.4f", a / (b + c) }')")
    r_svg+=("$(awk -v a="$sv" -v b="$cs" 'BEGIN { printf "%.4f", a / b }')")
    r_wf+=("$(awk -v a="$w" -v b="$cs" 'BEGIN { printf "%.4f", (a + b) / b }')")
    r_fig+=("$(awk -v a="$sv" -v b="$cs" -v c="$w" 'BEGIN { printf "%.4f", a / (b + c) }')")
    r_px+=("$(awk -v a="$p" -v b="$q" 'BEGIN { printf "%.4f", a / b }')")
  done
  if [ $f = 1 ]; then
    echo "$files recordings of $n points, $runs turns, medians; $prog"
    echo "  tarvex --jobs=1              $(ms "${tv[@]}")"
    echo "  read floor (cat)             $(ms "${rd[@]}")"
    echo "  read floor (read_floor)      $(ms "${rf[@]}")"
    echo "  transforms at FFTW's speed   $(ms "${fx[@]}")"
    echo "  the six tarvex makes         $(ms "${f6[@]}")"
    echo "  tarvex --csv                 $(ms "${csv[@]}")"
    echo "  tarvex --csv --svg           $(ms "${svg[@]}")"
    echo "  the figures' files alone     $(ms "${wf[@]}") ($figure_size bytes each)"
    echo "  pellux                       $(ms "${px[@]}")"
    echo "  cp -r                        $(ms "${cp[@]}")"
    echo " ratios of wall times, median (lowest .. highest turn):"
  else
    echo " ratios of CPU times, median (lowest .. highest turn):"
  fi
  echo "  tarvex / (cat + FFTW)        $(spread "${r_tv[@]}")"
  echo "  tarvex / (read_floor + FFTW) $(spread "${r_tvf[@]}")"
  echo "    ... + the six it makes     $(spread "${r_tv6[@]}")"
  echo "  --csv --svg / --csv          $(spread "${r_svg[@]}")"
  echo "    its floor, files alone     $(spread "${r_wf[@]}")"
  echo "    --csv --svg / its floor    $(spread "${r_fig[@]}")"
  echo "  pellux / cp -r               $(spread "${r_px[@]}")"
done
