#!/usr/bin/env bash
# What a run of tarvex holds at its peak over a whole archive (`make
# bench-memory`):
#
#   bench/memory.sh [BUILD_DIR] [PATIENTS]      (default build, 10000)
#
# Lays out a monitoring archive as clinics keep it: PATIENTS patients, five
# visits each, both ears (study/PNNNNN/vV/L.tok and R.tok: 100,000
# recordings for 10,000 patients), 4096 points. 1,000 recordings are made
# by tokmake (100 for each visit and ear, each visit its own date) and the
# archive's files are hard links of them (what a run keeps does not depend
# on the samples). Then the peak resident size (GNU time) of:
#   tarvex --csv --html --changes --outdir (the whole archive)
#   tarvex --csv --changes                 (the whole archive)
#   tarvex --svg                           (the first fifth: 20,000 recordings)
#   tarvex --csv                           (the whole archive)
# each with its bytes per recording beyond a run of the first 10,000 (by
# then the files in flight, up to 512 per job, have filled their room).
set -euo pipefail
build=${1:-build}
patients=${2:-10000}
bin=$(cd "$build/bin" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/teoae-memory-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir made
for v in 1 2 3 4 5; do
  for e in 0 1; do
    ear=$([ $e = 0 ] && echo L || echo R)
    for i in $(seq 0 99); do
      "$bin/tokmake" --npts 4096 --seed $((v * 1000 + i * 2 + e)) --ear $ear \
        --date "2026-0$v-1$v" --last "Patient" --first "P$i" "made/$v$ear$i.tok" > /dev/null
    done
  done
done
for p in $(seq 1 "$patients"); do
  for v in 1 2 3 4 5; do
    d=$(printf 'study/P%05d/v%d' "$p" "$v")
    mkdir -p "$d"
    ln "made/${v}L$((p % 100)).tok" "$d/L.tok"
    ln "made/${v}R$((p % 100)).tok" "$d/R.tok"
  done
done
find study -name '*.tok' | sort > all
n=$(wc -l < all)
head -10000 all > first10000
head -$((n / 5)) all > fifth

peak() { # the peak resident size, KiB, of a command (GNU time's last line)
  rm -rf out
  /usr/bin/time -f %M "$@" 2>&1 > /dev/null | tail -1
}
subject=--subject='^study/([^/]+)/'
echo "$n recordings of 4096 points ($patients patients, five visits, both ears); peak resident size:"
for what in "--csv --html=out/index.html --changes=out/changes.csv --outdir=out/figures $subject" \
            "--csv --changes=out/changes.csv $subject" "--svg --outdir=out/figures" "--csv"; do
  list=all
  [ "${what%% *}" = --svg ] && list=fifth
  m=$(wc -l < $list)
  a=$(peak "$bin/tarvex" $what --files-from=first10000)
  b=$(peak "$bin/tarvex" $what --files-from=$list)
  awk -v w="$what" -v m="$m" -v a="$a" -v b="$b" 'BEGIN {
    printf "  tarvex %s\n    %d recordings: %.1f MB (10,000: %.1f MB), %.0f bytes per recording\n", w, m, b / 1024, a / 1024, (b - a) * 1024 / (m - 10000)
  }'
done
