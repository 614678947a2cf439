#!/usr/bin/env bash
# Throughput of qx.replay_features against qx-replay's own: generates a deterministic data set
# of EVENTS rows over INSTRUMENTS instruments (tools/sample/generate_sample.py) in a temporary
# directory, then in one Python process replays it alternately with
# `qx-replay --quiet --every EVERY --features FILE` and with `qx.replay_features(data, EVERY)`
# (REPEAT times each, wall time start to exit of the tool / call to return of the frame) and
# prints the events per second of the best run of each and their ratio (target: at least
# 80 %). Then the same replay on a dask LocalCluster of two worker processes split by
# instrument (cluster start-up not counted), and what one partition costs in memory: the peak
# resident size of qx-replay replaying one instrument and the frame's bytes per row.
# Usage: bench/python_replay.sh BUILD_DIR [EVENTS] [INSTRUMENTS] [EVERY] [REPEAT]
#   (defaults: 1000000 events over 20 instruments, rows every 1s, 3 runs each; TMPDIR
#   chooses where the data set goes)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: bench/python_replay.sh BUILD_DIR [EVENTS] [INSTRUMENTS] [EVERY] [REPEAT]}
events=${2:-1000000}
instruments=${3:-20}
every=${4:-1s}
repeat=${5:-3}
replay=$(cd "$build" && pwd)/tools/qx-replay
[ -x "$replay" ] || { echo "python_replay: no $replay (build the qx-replay target)" >&2; exit 1; }

. "$root/scripts/ensure_packages.sh"
ensure_packages time python3 python3-pandas python3-tqdm python3-dask python3-distributed

work=$(mktemp -d "${TMPDIR:-/tmp}/qx-python-replay-XXXXXX")
trap 'rm -rf "$work"' EXIT

# A generated row takes about 155 bytes; refuse early rather than fill the disk.
need_kib=$((events * 170 / 1024 + 1024))
free_kib=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt "$need_kib" ]; then
    echo "python_replay: $((need_kib / 1024)) MiB needed in $work, $((free_kib / 1024)) MiB free" >&2
    exit 1
fi

/usr/bin/python3 "$root/tools/sample/generate_sample.py" --events "$events" \
    --instruments "$instruments" --out "$work/data" >/dev/null
echo "data set: $events events over $instruments instruments," \
    "$(($(du -sb "$work/data" | cut -f1) / 1048576)) MiB; rows every $every; build $build"

# One partition's memory: qx-replay replaying the first instrument on its own.
first=$(find "$work/data" -mindepth 2 -maxdepth 2 -type d | sort | head -1)
/usr/bin/time -v -o "$work/time.txt" "$replay" --quiet --every "$every" \
    --features "$work/one.csv" "$first"
partition_rss_kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time.txt")

PYTHONPATH="$root/python" QX_REPLAY="$replay" /usr/bin/python3 "$root/bench/python_replay.py" \
    "$work" "$every" "$repeat" "$partition_rss_kib"
