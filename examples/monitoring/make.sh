#!/bin/sh
# Makes the monitoring example with the test suite's TOKEN writer: two
# patients, both ears, three visits a month apart, a folder per patient and
# visit. Each ear keeps its noise from visit to visit, and its emission
# varies by half a dB, but Brook's left ear loses emission (0.2, 0.08,
# then 0.012 mPa peak per component: 8 dB down, then gone). Run from the repository: examples/monitoring/make.sh
set -eu
tokmake=${TOKMAKE:-build/bin/tokmake}
here=examples/monitoring
visit() { # patient-folder last first ear seed emission visit date
    mkdir -p "$here/$1/$7"
    "$tokmake" --last "$2" --first "$3" --ear "$4" --seed "$5" --emission "$6" --date "$8" "$here/$1/$7/$4.tok"
}
for v in "visit1 2026-01-12 0.2 0.2 0.2" "visit2 2026-02-09 0.19 0.08 0.21" "visit3 2026-03-09 0.21 0.012 0.2"; do
    set -- $v
    visit P01 Avery Ann L 101 "$3" "$1" "$2"
    visit P01 Avery Ann R 102 "$5" "$1" "$2"
    visit P02 Brook Ben R 202 "$3" "$1" "$2"
    visit P02 Brook Ben L 201 "$4" "$1" "$2"
done
