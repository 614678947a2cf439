#!/usr/bin/env bash
# Builds qx-oms-sample and qx-oms-inspect, writes a small order-manager journal with the first
# (through the C interface, every record synced), inspects and recovers it with the second,
# then tears the journal's last record and inspects it again. Extra arguments go to both runs
# of qx-oms-inspect (for example: --json).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure_packages.sh
ensure_packages cmake make gcc g++ libtomlplusplus-dev nlohmann-json3-dev libcli11-dev

cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target qx-oms-sample qx-oms-inspect

dir=$(mktemp -d /tmp/qx-oms-demo-XXXXXX)
trap 'rm -rf "$dir"' EXIT
echo "== a session journaled to $dir/wal"
./build/tools/qx-oms-sample "$dir/wal"
echo
echo "== qx-oms-inspect $dir/wal $*"
./build/tools/qx-oms-inspect "$dir/wal" "$@" && status=0 || status=$?
echo "exit status $status"
echo
segment=$(ls "$dir"/wal/wal-*.qxwal | tail -n 1)
truncate -s -10 "$segment"
echo "== the same after tearing the last record of $(basename "$segment")"
./build/tools/qx-oms-inspect "$dir/wal" "$@" && status=0 || status=$?
echo "exit status $status"
