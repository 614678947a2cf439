#!/usr/bin/env bash
# Instructions per row of qx-replay's JSON-lines row reader, counted with callgrind on the
# deterministic driver (bench/drivers/row_parse_driver.cpp): the inclusive cost of the reader
# function over N store rows, divided by N, for book and trade rows, with the fixed-form fast
# path ("fast": parse_jsonl_row) and with the general JSON reader alone ("general":
# parse_jsonl_row_strict).
# Usage: bench/row_parse_cost.sh BUILD_DIR [N]
set -euo pipefail
build=${1:?build directory}
n=${2:-20000}
driver="$build/bench/qx_row_parse_driver"
for kind in book trade; do
    for path in fast general; do
        # The function name, followed by its ABI tag or its parameters.
        fn=$([ "$path" = fast ] && echo "replay::parse_jsonl_row" ||
            echo "replay::parse_jsonl_row_strict")
        out=$(mktemp)
        valgrind --tool=callgrind --callgrind-out-file="$out" "$driver" "$path" "$kind" "$n" \
            >/dev/null 2>&1
        cost=$(callgrind_annotate --inclusive=yes "$out" 2>/dev/null | awk -v fn="$fn" '
            $0 ~ (":" fn "[[(]") { gsub(",", "", $1); v = $1 + 0; if (v > c) c = v }
            END { print c + 0 }')
        rm -f "$out"
        echo "$kind rows, $path: $((cost / n)) instructions per row"
    done
done
