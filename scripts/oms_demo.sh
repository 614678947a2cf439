#!/usr/bin/env bash
# Builds qx-oms-sample and qx-oms-inspect, writes a small order-manager journal with the first
# (through the C interface, every record synced), inspects and recovers it with the second and
# lists its orders, then tears the last record of a copy, inspects that, and recovers the
# records before the damage. Both journals are kept; the last lines say where. Extra arguments
# go to every run of qx-oms-inspect (for example: --json).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure_packages.sh
ensure_packages cmake make gcc g++ libtomlplusplus-dev nlohmann-json3-dev libcli11-dev

cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target qx-oms-sample qx-oms-inspect

dir=$(mktemp -d /tmp/qx-oms-demo-XXXXXX)
inspect() {
    echo "== qx-oms-inspect $*"
    ./build/tools/qx-oms-inspect "$@" && status=0 || status=$?
    echo "exit status $status"
    echo
}

echo "== a session journaled to $dir/wal"
./build/tools/qx-oms-sample "$dir/wal"
echo
inspect "$dir/wal" --orders "$@"

cp -r "$dir/wal" "$dir/wal-torn"
segment=$(ls "$dir"/wal-torn/wal-*.qxwal | tail -n 1)
truncate -s -10 "$segment"
echo "== the last record of $segment torn (10 bytes cut)"
inspect "$dir/wal-torn" "$@"
inspect "$dir/wal-torn" --allow-damaged --orders "$@"

echo "the journal is kept in $dir/wal, the torn copy in $dir/wal-torn"
echo "(remove them with: rm -r $dir)"
