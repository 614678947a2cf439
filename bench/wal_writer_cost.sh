#!/usr/bin/env bash
# Instructions per record of the market-data WAL writer, counted with callgrind on the
# deterministic driver (bench/drivers/wal_writer_driver.cpp), per thread: "producer" is the
# admitting thread, "worker" the writer's worker. The difference between a run of 2N and a run
# of N records, divided by N, so set-up costs cancel.
# Usage: bench/wal_writer_cost.sh BUILD_DIR [N]
set -euo pipefail
build=${1:?build directory}
n=${2:-100000}
driver="$build/bench/qx_wal_writer_driver"
# Prints "<producer thread total> <worker thread total>" for one run.
count() {
    local dir
    dir=$(mktemp -d)
    valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file="$dir/out" \
        "$driver" "$1" "$2" >/dev/null 2>&1
    for t in 01 02; do
        awk '/^(summary|totals):/ { print $2; exit }' "$dir/out-$t"
    done | paste -sd' '
    rm -rf "$dir"
}
for mode in never on_seal; do
    read -r pa wa < <(count "$mode" "$n")
    read -r pb wb < <(count "$mode" $((2 * n)))
    echo "$mode: producer $(( (pb - pa) / n )), worker $(( (wb - wa) / n )) instructions per record"
done
