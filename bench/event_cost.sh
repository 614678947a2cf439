#!/usr/bin/env bash
# Instructions per event of the engine, counted with callgrind on the deterministic driver
# (bench/drivers/event_cost_driver.cpp): the difference between a run of 2N and a run of N
# events, divided by N, so set-up costs cancel. "library" counts the ingest call and everything
# under it; "total" adds the driver's own work of making the event.
# Usage: bench/event_cost.sh BUILD_DIR [N] [INSTRUMENTS]
set -euo pipefail
build=${1:?build directory}
n=${2:-20000}
instruments=${3:-1}
driver="$build/bench/qx_event_cost_driver"
# Prints "<program total> <inclusive cost of the ingest export>" for one run.
count() {
    local out fn
    out=$(mktemp)
    fn=$([ "$1" = trade ] && echo qx_ingest_trade || echo qx_ingest_book)
    valgrind --tool=callgrind --callgrind-out-file="$out" "$driver" "$1" "$2" "$instruments" \
        >/dev/null 2>&1
    callgrind_annotate --inclusive=yes "$out" 2>/dev/null | awk -v fn="$fn" '
        /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
        $0 ~ ":" fn " \\[" { gsub(",", "", $1); v = $1 + 0; if (v > lib) lib = v }
        END { print total, lib }'
    rm -f "$out"
}
for mode in trade book; do
    read -r ta la < <(count "$mode" "$n")
    read -r tb lb < <(count "$mode" $((2 * n)))
    echo "$mode: $(( (lb - la) / n )) instructions per event in the library," \
        "$(( (tb - ta) / n )) in all ($instruments instrument(s))"
done
