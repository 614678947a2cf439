#!/usr/bin/env bash
# End-to-end throughput and peak resident size of qx-replay at scale: generates a deterministic
# data set of EVENTS rows over INSTRUMENTS instruments (tools/sample/generate_sample.py) in a
# temporary directory, replays it with `qx-replay --quiet` under `/usr/bin/time -v` three ways
# (streaming with features every second, streaming without features, in memory), and prints
# for each the events per second over the whole run (reading, ordering and ingesting, start to
# exit) and the "Maximum resident set size". The data set is removed at exit.
# Usage: bench/replay_scale.sh BUILD_DIR [EVENTS] [INSTRUMENTS]
#   (defaults: 1000000 events over 20 instruments; TMPDIR chooses where the data set goes)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: bench/replay_scale.sh BUILD_DIR [EVENTS] [INSTRUMENTS]}
events=${2:-1000000}
instruments=${3:-20}
replay="$build/tools/qx-replay"
[ -x "$replay" ] || { echo "replay_scale: no $replay (build the qx-replay target)" >&2; exit 1; }

. "$root/scripts/ensure_packages.sh"
ensure_packages time python3

work=$(mktemp -d "${TMPDIR:-/tmp}/qx-replay-scale-XXXXXX")
trap 'rm -rf "$work"' EXIT

# A generated row takes about 155 bytes; refuse early rather than fill the disk.
need_kib=$(( events * 170 / 1024 + 1024 ))
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt "$need_kib" ]; then
    echo "replay_scale: $((need_kib / 1024)) MiB needed in $work, $((free_kib / 1024)) MiB free" >&2
    exit 1
fi

now() { date +%s.%N; }
seconds_since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }

started=$(now)
/usr/bin/python3 "$root/tools/sample/generate_sample.py" --events "$events" \
    --instruments "$instruments" --out "$work/data" >/dev/null
bytes=$(du -sb "$work/data" | cut -f1)
echo "data set: $events events over $instruments instruments, $((bytes / 1048576)) MiB," \
    "generated in $(seconds_since "$started") s"

# One replay of the data set, reported on one line under LABEL; further arguments go to
# qx-replay before the input.
measure() {
    local label=$1 status=0
    shift
    started=$(now)
    # On the system clock, the summary gives the ingest loop's own timing.
    /usr/bin/time -v -o "$work/time.txt" "$replay" --quiet --clock system \
        --json "$work/summary.json" "$@" "$work/data" || status=$?
    local wall
    wall=$(seconds_since "$started")
    if [ "$status" -ne 0 ]; then
        echo "replay_scale: $label: qx-replay exited with status $status" >&2
        cat "$work/time.txt" >&2
        exit 1
    fi
    local rss_kib
    rss_kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")
    /usr/bin/python3 - "$work/summary.json" "$label" "$wall" "$rss_kib" <<'PY'
import json, sys
path, label, wall, rss_kib = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
s = json.load(open(path))
print(f"{label}: {s['events']} events in {wall:.2f} s, {s['events'] / wall:,.0f} events/s end to "
      f"end ({s['events_per_second']:,.0f} events/s ingest loop alone), peak resident "
      f"{rss_kib / 1024:.0f} MiB, {s['skipped_rows']} skipped rows, "
      f"{s['refused_events']} refused")
PY
}

# The three runs side by side: the streaming reader with the feature time series written
# every second, the same without features, and the in-memory path (every event read, sorted,
# then replayed).
measure "streaming, features every 1s" --features "$work/features.csv" --every 1s
echo "  feature rows: $(($(wc -l <"$work/features.csv") - 1))"
measure "streaming, no features"
measure "in-memory (--in-memory)" --in-memory
