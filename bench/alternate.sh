#!/usr/bin/env bash
# Times two commands run by turns, so that a change in the machine's load
# falls on both alike:
#
#   bench/alternate.sh RUNS COMMAND_A COMMAND_B
#
# runs A, then B, RUNS times over (after one warm-up of each) and prints the
# median wall time of each in seconds, "MEDIAN_A MEDIAN_B", then on a second
# line the spread of the ratio B / A of each turn: "MIN MEDIAN MAX".
# PREPARE=COMMAND, when set, runs before each command and is not timed
# (the removal of the outputs of the run before, say).
set -euo pipefail
runs=$1
a=$2
b=$3
prepare=${PREPARE:-:}
bash -c "$prepare" && bash -c "$a" && bash -c "$prepare" && bash -c "$b"
ta=() tb=()
for ((k = 0; k < runs; k++)); do
  bash -c "$prepare"
  t0=$(date +%s%N)
  bash -c "$a"
  t1=$(date +%s%N)
  bash -c "$prepare"
  t2=$(date +%s%N)
  bash -c "$b"
  t3=$(date +%s%N)
  ta+=($((t1 - t0)))
  tb+=($((t3 - t2)))
done
median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.4f", m / 1e9 }'; }
echo "$(median "${ta[@]}") $(median "${tb[@]}")"
ratios=()
for ((k = 0; k < runs; k++)); do ratios+=("$(awk -v a="${ta[k]}" -v b="${tb[k]}" 'BEGIN { printf "%.4f", b / a }')"); done
printf '%s\n' "${ratios[@]}" | sort -n | awk '{ v[NR] = $1 } END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.3f %.3f %.3f\n", v[1], m, v[NR] }'

