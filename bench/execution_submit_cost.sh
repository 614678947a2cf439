#!/usr/bin/env bash
# Instructions per order submit of the execution engine, counted with callgrind on the
# deterministic driver (bench/drivers/execution_submit_driver.cpp): the difference between a run
# of 2N and a run of N submits, divided by N, so set-up costs cancel. "library" counts the submit
# export and everything under it; "total" adds the driver's own work.
# Usage: bench/execution_submit_cost.sh BUILD_DIR [N]
set -euo pipefail
build=${1:?build directory}
n=${2:-20000}
driver="$build/bench/qx_execution_submit_driver"
# Prints "<program total> <inclusive cost of the submit export>" for one run.
count() {
    local out
    out=$(mktemp)
    valgrind --tool=callgrind --callgrind-out-file="$out" "$driver" "$1" >/dev/null 2>&1
    callgrind_annotate --inclusive=yes "$out" 2>/dev/null | awk '
        /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1 }
        $0 ~ ":qx_execution_submit_order \\[" { gsub(",", "", $1); v = $1 + 0; if (v > lib) lib = v }
        END { print total, lib }'
    rm -f "$out"
}
read -r ta la < <(count "$n")
read -r tb lb < <(count $((2 * n)))
echo "submit: $(( (lb - la) / n )) instructions per submit in the library," \
    "$(( (tb - ta) / n )) in all"
