#!/usr/bin/env bash
# Every output byte of this build against an earlier revision's:
#
#   tests/tools/same_outputs.sh REV [BUILD_DIR]
#
# builds tarvex and pellux as they were at REV (in a worktree under
# build-same/), then runs both builds on the bundled examples and on a
# battery of recordings made by the TOKEN writer (lengths of 100 to 4096
# points, 8 to 50 kHz, several seeds and both ears): tarvex's text report and
# CSV table under several option sets, the figures, and pellux's MAT-files
# with and without -i. Prints each output that differs and ends with status
# 1 if any does. With BASE_BIN=DIR, the earlier build's tarvex and pellux
# are taken from DIR instead (REV is then only named).
set -euo pipefail
rev=${1:?usage: same_outputs.sh REV [BUILD_DIR]}
build=${2:-build}
root=$(cd "$(dirname "$0")/../.." && pwd)
now=$(cd "$root/$build/bin" && pwd)
base="$root/build-same"
if [ -n "${BASE_BIN:-}" ]; then
  then=$(cd "$BASE_BIN" && pwd)
else
  rm -rf "$base"
  git -C "$root" worktree prune
  git -C "$root" worktree add -q --detach "$base/src" "$rev"
  # Without the tests: older revisions know TEOAE_TESTS=OFF, newer ones
  # BUILD_TESTING=OFF; each ignores the other.
  cmake --no-warn-unused-cli -S "$base/src" -B "$base/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF -DTEOAE_TESTS=OFF >/dev/null
  cmake --build "$base/build" -j"$(nproc)" --target tarvex pellux >/dev/null
  then=$base/build/bin
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/teoae-same-XXXXXX")
trap 'rm -rf "$work"; git -C "$root" worktree remove --force "$base/src" 2>/dev/null || true' EXIT
mkdir -p "$work/in"
cp "$root"/examples/*.tok "$work/in/"
tokmake="$now/tokmake"
"$tokmake" --npts 3000 --seed 5 "$work/in/long3000.tok"
"$tokmake" --npts 512 --rate-mant 8 --seed 6 "$work/in/slow8k.tok"
"$tokmake" --npts 1024 --rate-mant 40 --ear R --seed 7 "$work/in/fast40k.tok"
seed=100
for npts in 100 256 512 1000 2048 3000 4096; do
  for rate in 8 12 16 25 32 40 50; do
    for ear in L R; do
      seed=$((seed + 1))
      "$tokmake" --npts $npts --rate-mant $rate --ear $ear --seed $seed "$work/in/g${npts}_${rate}k$ear.tok"
    done
  done
done

opts=("" "-c" "-k -r" "-a -s" "-c -r -s -i" "-i -s")
differ=0
same=0
check() { # label file-a file-b
  if cmp -s "$2" "$3"; then same=$((same + 1)); else echo "differs: $1"; differ=1; fi
}
for mode in text csv svg; do
  for o in "${opts[@]}"; do
    for side in then now; do
      bin=$then; [ $side = now ] && bin=$now
      d="$work/$side"
      rm -rf "$d" && cp -r "$work/in" "$d"
      flag=""
      [ $mode = csv ] && flag="--csv"
      [ $mode = svg ] && flag="--svg"
      # shellcheck disable=SC2086
      (cd "$d" && "$bin/tarvex" $flag $o *.tok > report.out 2> report.err || true)
    done
    check "tarvex $mode $o (standard output)" "$work/then/report.out" "$work/now/report.out"
    check "tarvex $mode $o (standard error)" "$work/then/report.err" "$work/now/report.err"
    if [ $mode = svg ]; then
      for f in "$work"/then/*.svg; do check "tarvex --svg $o $(basename "$f")" "$f" "$work/now/$(basename "$f")"; done
    fi
  done
done
for o in "" "-i"; do
  for side in then now; do
    bin=$then; [ $side = now ] && bin=$now
    d="$work/$side"
    rm -rf "$d" && cp -r "$work/in" "$d"
    # shellcheck disable=SC2086
    (cd "$d" && "$bin/pellux" $o *.tok > log.out 2>&1 || true)
  done
  check "pellux $o (log)" "$work/then/log.out" "$work/now/log.out"
  for f in "$work"/then/*.mat; do check "pellux $o $(basename "$f")" "$f" "$work/now/$(basename "$f")"; done
done
echo "$same outputs compared the same"
exit $differ
