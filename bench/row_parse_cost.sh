#!/usr/bin/env bash
# Instructions per row of qx-replay's JSON-lines row reader, counted with callgrind on the
# deterministic driver (bench/drivers/row_parse_driver.cpp): the inclusive cost of the reader
# function over N store rows, divided by N, for book and trade rows, with the fixed-form fast
# path ("fast": parse_jsonl_row) and with the general JSON reader alone ("general":
# parse_jsonl_row_strict), and the whole reading stage of a streaming replay ("stream": the
# rows read back from a file with buffered reads, cut into lines, parsed, ordered in the
# reorder window and merged: EventMerge::start and EventMerge::next).
# Usage: bench/row_parse_cost.sh BUILD_DIR [N]
set -euo pipefail
build=${1:?build directory}
n=${2:-20000}
driver="$build/bench/qx_row_parse_driver"
for kind in book trade; do
    for path in fast general stream; do
        # The function names, followed by their ABI tags or parameters.
        case $path in
            fast) fn="replay::parse_jsonl_row" ;;
            general) fn="replay::parse_jsonl_row_strict" ;;
            stream) fn="replay::EventMerge::(start|next)" ;;
        esac
        out=$(mktemp)
        valgrind --tool=callgrind --callgrind-out-file="$out" "$driver" "$path" "$kind" "$n" \
            >/dev/null 2>&1
        # The largest inclusive count of each matching function, summed over the functions.
        cost=$(callgrind_annotate --inclusive=yes "$out" 2>/dev/null | awk -v fn="$fn" '
            match($0, ":" fn "[[(]") {
                name = substr($0, RSTART, RLENGTH); gsub(",", "", $1); v = $1 + 0
                if (v > c[name]) c[name] = v
            }
            END { t = 0; for (k in c) t += c[k]; print t }')
        rm -f "$out"
        echo "$kind rows, $path: $((cost / n)) instructions per row"
    done
done
