#!/usr/bin/env bash
# How tarvex scales with the cores: FILES distinct recordings of 4096 points
# (default 40,000: 1,000 made by tokmake, copied into 40 folders, so that
# every name is a file of its own; links of one file would contend on one
# inode), read from a list, at --jobs 1, 2, 4, 8, the machine's CPUs and the
# default (no --jobs), each as
#   tarvex --csv                   (the table alone, to a file)
#   tarvex --csv --svg --html      (the figures under --outdir, the page)
# every command once per turn, by turns, RUNS turns (default 3) after one
# that warms the page cache and is not kept; the outputs of the run before
# are removed untimed. For each it prints the median wall time, the ideal
# (the time of --jobs=1 divided by the jobs) and the median as a multiple of
# it, the median CPU time (user and system) as a multiple of one job's (what
# the run spends on running in parallel, which a busy machine's wall times
# hide), the default against the fastest of the table; then the figures' cost
# at --jobs=1 against its floor: --csv --svg / (--csv + write_floor, the
# figures' files of their mean size written as tarvex stages them, without
# their text), the ratio formed per turn.
#
#   bench/scaling.sh [BUILD_DIR [PROGRAM_DIR]]   (part of `make bench`)
#
# PROGRAM_DIR (default BUILD_DIR/bin) is where tarvex is taken from, so that
# an earlier build can be measured on the same files; BASELINE=DIR times the
# tarvex of DIR too, each of its commands right after the same one of
# PROGRAM_DIR in every turn, and prints its table after the first. The load
# average is printed before and after: on a busy machine the spread of the
# turns shows it too.
set -euo pipefail
build=${1:-build-bench}
bin=$(cd "$build/bin" && pwd)
prog=$(cd "${2:-$build/bin}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/teoae-scaling-XXXXXX")
trap 'rm -rf "$work"' EXIT
files=${FILES:-40000}
runs=${RUNS:-3}
cpus=$(nproc)

mkdir -p "$work/seed"
seeds=$((files < 1000 ? files : 1000))
for i in $(seq 1 "$seeds"); do
  "$bin/tokmake" --npts 4096 --seed "$i" --ear "$([ $((i % 2)) = 0 ] && echo R || echo L)" \
    "$work/seed/$(printf 'S%04d.tok' "$i")"
done
cd "$work"
folders=$(((files + seeds - 1) / seeds))
: > list
for c in $(seq -w 1 "$folders"); do
  cp -r seed "c$c"
done
for c in $(seq -w 1 "$folders"); do
  for i in $(seq 1 "$seeds"); do printf 'c%s/S%04d.tok\n' "$c" "$i"; done
done | head -n "$files" > list
sed 's/\.tok$/.svg/' list > figures
rm -rf seed

# The jobs of the table: 1, 2, 4, 8 and the CPUs, each once.
jobs=()
for j in 1 2 4 8 "$cpus"; do
  case " ${jobs[*]} " in *" $j "*) ;; *) jobs+=("$j") ;; esac
done

programs=("$prog")
[ -n "${BASELINE:-}" ] && programs+=("$(cd "$BASELINE" && pwd)")
labels=() commands=() prepares=()
add() { labels+=("$1") commands+=("$2") prepares+=("${3:-:}"); }
clean="rm -rf $work/out $work/out.csv"
# The figures beside the recordings, and their floor under the same names.
clean_figures="$clean; xargs rm -f < figures"
for j in "${jobs[@]}" default; do
  opt=$([ "$j" = default ] && echo "" || echo "--jobs=$j")
  for p in "${!programs[@]}"; do
    add "$p csv $j" "${programs[p]}/tarvex $opt --csv --files-from=list > out.csv" "$clean"
  done
  for p in "${!programs[@]}"; do
    add "$p html $j" \
      "${programs[p]}/tarvex $opt --csv --svg --html=out/page.html --outdir=out/figs --files-from=list > out.csv" "$clean"
  done
done
for p in "${!programs[@]}"; do
  add "$p svg 1" "${programs[p]}/tarvex --jobs=1 --csv --svg --files-from=list > out.csv" "$clean_figures"
done
add "floor" "$bin/write_floor FIGURE_SIZE - < figures" "$clean_figures"

echo "$files distinct recordings of 4096 points, $cpus CPUs; load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
# One run of a command: its wall time in nanoseconds and its CPU time
# (user and system, of it and its children) in microseconds, in wall and
# cpu.
timed() {
  local TIMEFORMAT='%3U %3S' t0 t1 c
  t0=$(date +%s%N)
  c=$({ time bash -c "$1" 2> "$work/err"; } 2>&1) || { cat "$work/err" >&2; exit 1; }
  t1=$(date +%s%N)
  wall=$((t1 - t0))
  cpu=$(awk -v c="$c" 'BEGIN { split(c, f, " "); printf "%.0f", (f[1] + f[2]) * 1e6 }')
}
declare -A times cputimes
figure_size=0
for ((k = -1; k < runs; k++)); do # turn -1 warms the cache and is not kept
  for ((c = 0; c < ${#labels[@]}; c++)); do
    bash -c "${prepares[c]}"
    timed "${commands[c]//FIGURE_SIZE/$figure_size}"
    if [ "${labels[c]}" = "0 svg 1" ] && ((figure_size == 0)); then
      figure_size=$(xargs cat < figures | wc -c | awk -v n="$files" '{ printf "%d", $1 / n }')
    fi
    if ((k >= 0)); then
      times[${labels[c]}]+="$wall "
      cputimes[${labels[c]}]+="$cpu "
    fi
  done
done
bash -c "$clean_figures"

# median of the arguments (nanoseconds), in seconds
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.4f", m / 1e9 }'; }
# "median (lowest .. highest)" of the arguments
spread() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f (turns %.3f .. %.3f)", m, v[1], v[NR] }'; }

# The table of the program numbered p.
table() {
  local p=$1 mode name one t n j fastest
  echo "$runs turns by turns, median wall times in s; ${programs[p]}"
  printf '  %-22s' "--jobs"
  for j in "${jobs[@]}"; do printf '%9s' "$j"; done
  printf '%12s\n' "default"
  for mode in csv html; do
    # shellcheck disable=SC2086
    one=$(median ${times[$p $mode 1]})
    name=$([ $mode = csv ] && echo "--csv" || echo "--csv --svg --html")
    printf '  %-22s' "$name"
    for j in "${jobs[@]}" default; do
      # shellcheck disable=SC2086
      t=$(median ${times[$p $mode $j]})
      printf "%$([ $j = default ] && echo 12 || echo 9).3f" "$t"
    done
    printf '\n  %-22s' "  ideal (1 job / jobs)"
    for j in "${jobs[@]}" default; do
      n=$([ $j = default ] && echo "$cpus" || echo "$j")
      printf "%$([ $j = default ] && echo 12 || echo 9).3f" "$(awk -v a="$one" -v n="$n" 'BEGIN { print a / n }')"
    done
    printf '\n  %-22s' "  x the ideal"
    fastest=
    for j in "${jobs[@]}" default; do
      n=$([ $j = default ] && echo "$cpus" || echo "$j")
      # shellcheck disable=SC2086
      t=$(median ${times[$p $mode $j]})
      printf "%$([ $j = default ] && echo 12 || echo 9).2f" "$(awk -v a="$one" -v n="$n" -v t="$t" 'BEGIN { print t / (a / n) }')"
      if [ $j != default ]; then
        fastest=$(awk -v f="${fastest:-$t}" -v t="$t" 'BEGIN { print t < f ? t : f }')
      fi
    done
    printf '\n  %-22s' "  CPU x 1 job's"
    for j in "${jobs[@]}" default; do
      # shellcheck disable=SC2086
      printf "%$([ $j = default ] && echo 12 || echo 9).2f" \
        "$(awk -v a="$(median ${cputimes[$p $mode 1]})" -v t="$(median ${cputimes[$p $mode $j]})" 'BEGIN { print t / a }')"
    done
    # shellcheck disable=SC2086
    printf '\n  %-22s%.3f (the fastest %.3f s)\n' "  default / fastest" \
      "$(awk -v d="$(median ${times[$p $mode default]})" -v f="$fastest" 'BEGIN { print d / f }')" "$fastest"
  done
  local sv cs fl ratio=() k
  read -ra sv <<< "${times[$p svg 1]}"
  read -ra cs <<< "${times[$p csv 1]}"
  read -ra fl <<< "${times[floor]}"
  for ((k = 0; k < runs; k++)); do
    ratio+=("$(awk -v s="${sv[k]}" -v c="${cs[k]}" -v f="${fl[k]}" 'BEGIN { printf "%.4f", s / (c + f) }')")
  done
  # shellcheck disable=SC2086
  printf '  --jobs=1 --csv --svg %.3f s, write_floor %.3f s (%d bytes a figure)\n' "$(median ${times[$p svg 1]})" \
    "$(median ${times[floor]})" "$figure_size"
  echo "  --csv --svg / (--csv + write_floor)  $(spread "${ratio[@]}")"
}
for p in "${!programs[@]}"; do table "$p"; done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
