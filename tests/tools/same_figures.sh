#!/usr/bin/env bash
# Every figure of this build against an earlier build's, over a broad
# battery of recordings:
#
#   tests/tools/same_figures.sh BASE_BIN [BUILD_DIR]
#
# BASE_BIN is the folder of the earlier build's tarvex (a build of main, or
# of the revision before a change to the figure); BUILD_DIR (default build)
# gives this build's tarvex and the TOKEN writer, tokmake. The recordings:
# 34 lengths from 2 to 4096 points (around every power of two, and around
# the 340 pixel columns of a plot) at 20 rates from 8 to 1000 kHz, two
# seeds; recordings without noise (A-B without power), without anything
# (no power at all), with an emission far above the level axis and a noise
# floor far below it, at several lengths; and names with blanks, markup
# characters, UTF-8, a Latin-1 byte and long folders. Each is drawn with
# every band table, -r and -s alone and together. Prints each figure that
# differs (or that one build drew and the other did not) and the count of
# those compared, and ends with status 1 if any differs.
set -euo pipefail
base=$(cd "${1:?usage: same_figures.sh BASE_BIN [BUILD_DIR]}" && pwd)
root=$(cd "$(dirname "$0")/../.." && pwd)
now=$(cd "$root/${2:-build}/bin" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/teoae-figures-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/in"
rec() { "$now/tokmake" "$@"; }

seed=1000
for npts in 2 3 5 7 16 31 64 100 127 128 129 200 255 256 257 339 340 341 342 500 511 512 513 700 1000 1023 \
  1024 1025 1500 2047 2048 2049 3000 4096; do
  # rate: mantissa and exponent (mant * 10^exp Hz)
  for rate in "8 3" "10 3" "11 3" "12 3" "16 3" "20 3" "22 3" "25 3" "32 3" "40 3" "44 3" "48 3" "50 3" \
    "64 3" "96 3" "100 3" "192 3" "250 3" "500 3" "1 6"; do
    set -- $rate
    seed=$((seed + 1))
    ear=L; ((seed % 2)) && ear=R
    rec --npts "$npts" --rate-mant "$1" --rate-exp "$2" --ear "$ear" --seed "$seed" \
      "$work/in/r${npts}_${1}e${2}.tok"
  done
done
for npts in 64 512 4096; do
  rec --npts $npts --noise 0 --seed 7 "$work/in/quiet$npts.tok"
  rec --npts $npts --noise 0 --emission 0 --seed 8 "$work/in/silent$npts.tok"
  rec --npts $npts --emission 200 --seed 9 "$work/in/loud$npts.tok"
  rec --npts $npts --emission 0.0001 --noise 0.00001 --seed 10 "$work/in/faint$npts.tok"
  rec --npts $npts --emission 5 --noise 3 --seed 11 "$work/in/noisy$npts.tok"
done
mkdir -p "$work/in/a folder with blanks/and a very long name of a folder that goes on and on and on for a while"
rec --npts 1000 --seed 12 "$work/in/a folder with blanks/and a very long name of a folder that goes on and on and on for a while/R & L <1> \"q\" 'a'.tok"
rec --npts 2048 --seed 13 --last "Ölçü" --first "Zoë" "$work/in/$(printf 'caf\xc3\xa9 na\xefve').tok"
rec --npts 777 --seed 14 "$work/in/$(printf 'latin\xe9').tok"

differ=0
same=0
for o in "" "-c" "-k" "-a" "-r" "-s" "-c -r -s" "-k -s" "-a -r"; do
  for side in base now; do
    bin=$base; [ $side = now ] && bin=$now
    rm -rf "${work:?}/$side" && cp -r "$work/in" "$work/$side"
    # shellcheck disable=SC2086
    (cd "$work/$side" && find . -name '*.tok' -print0 | sort -z |
      "$bin/tarvex" --svg $o --files0-from=- > /dev/null 2> stderr.txt || true)
  done
  cmp -s "$work/base/stderr.txt" "$work/now/stderr.txt" || { echo "differs: standard error with '$o'"; differ=1; }
  while IFS= read -r -d '' f; do
    if cmp -s "$work/base/$f" "$work/now/$f"; then
      same=$((same + 1))
    else
      echo "differs: $f with '$o'"
      differ=1
    fi
  done < <(cd "$work/base" && find . -name '*.svg' -print0)
  # A figure that only this build drew.
  while IFS= read -r -d '' f; do
    [ -e "$work/base/$f" ] || { echo "only this build drew: $f with '$o'"; differ=1; }
  done < <(cd "$work/now" && find . -name '*.svg' -print0)
done
echo "$same figures compared the same"
exit $differ
