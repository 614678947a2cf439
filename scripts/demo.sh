#!/usr/bin/env bash
# Builds the library and qx-replay in build/, then replays the shipped sample market data through the C
# interface and prints the per-instrument summary. Extra arguments go to qx-replay
# (for example: --json summary.json).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure_packages.sh
ensure_packages cmake make g++ libtomlplusplus-dev nlohmann-json3-dev libcli11-dev

# The one build directory of the checkout (shared with scripts/test.sh and the README's
# install section); only what the demo runs is built, and the library for the Python package.
cmake -S . -B build >/dev/null
cmake --build build -j"$(nproc)" --target qx qx-replay
./build/tools/qx-replay "$@" samples/market_data
