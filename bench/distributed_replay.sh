#!/usr/bin/env bash
# The dask replay against one local qx-replay over a store of many instruments: generates a
# deterministic store of EVENTS rows over INSTRUMENTS instruments (tools/sample/generate_sample.py)
# in a temporary directory, then replays it REPEAT times each with `qx-replay --quiet --every
# EVERY --features FILE` and with qx.distributed.replay_features at its default partitioning on
# a LocalCluster of one worker process and of two (one thread each; cluster start-up and a
# warm-up run not counted), and prints the best wall time of each and the ratios against the
# targets (one worker at most 1.3 times the local run; two workers at least 1.5 times faster
# than one); and, for comparison, one run with one task per instrument on one worker.
# Usage: bench/distributed_replay.sh BUILD_DIR [EVENTS] [INSTRUMENTS] [EVERY] [REPEAT]
#   (defaults: 1000000 events over 2000 instruments, rows every 10ms, 3 runs each)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: bench/distributed_replay.sh BUILD_DIR [EVENTS] [INSTRUMENTS] [EVERY] [REPEAT]}
events=${2:-1000000}
instruments=${3:-2000}
every=${4:-10ms}
repeat=${5:-3}
replay=$(cd "$build" && pwd)/tools/qx-replay
[ -x "$replay" ] || { echo "distributed_replay: no $replay (build the qx-replay target)" >&2; exit 1; }

. "$root/scripts/ensure_packages.sh"
ensure_packages python3 python3-pandas python3-tqdm python3-dask python3-distributed

work=$(mktemp -d "${TMPDIR:-/tmp}/qx-distributed-replay-XXXXXX")
trap 'rm -rf "$work"' EXIT
/usr/bin/python3 "$root/tools/sample/generate_sample.py" --events "$events" \
    --instruments "$instruments" --out "$work/data" >/dev/null
echo "store: $events events over $instruments instruments," \
    "$(($(du -sb "$work/data" | cut -f1) / 1048576)) MiB; rows every $every; build $build"

PYTHONPATH="$root/python" QX_REPLAY="$replay" /usr/bin/python3 \
    "$root/bench/distributed_replay.py" "$work" "$every" "$repeat"
