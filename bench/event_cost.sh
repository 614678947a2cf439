#!/usr/bin/env bash
# Instructions per event of the engine, counted with callgrind on the deterministic driver:
# the difference between a run of 2N and a run of N events, divided by N, so set-up costs
# cancel. Usage: bench/event_cost.sh BUILD_DIR [N] [INSTRUMENTS]
set -euo pipefail
build=${1:?build directory}
n=${2:-20000}
instruments=${3:-1}
driver="$build/bench/qx_event_cost_driver"
total() {
    local out
    out=$(mktemp)
    valgrind --tool=callgrind --callgrind-out-file="$out" "$driver" "$1" "$2" "$instruments" \
        >/dev/null 2>&1
    callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}'
    rm -f "$out"
}
for mode in trade book; do
    a=$(total "$mode" "$n")
    b=$(total "$mode" $((2 * n)))
    echo "$mode: $(( (b - a) / n )) instructions per event ($instruments instrument(s))"
done
