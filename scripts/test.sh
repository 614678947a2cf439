#!/usr/bin/env bash
# Builds and runs every test: the format check (scripts/format.sh --check), a g++ build, the
# Python package's tests against that build, a clang++ build under AddressSanitizer and
# UndefinedBehaviorSanitizer, the concurrent tests under ThreadSanitizer, then a bounded run of
# every fuzz target.
# Installs the Debian packages it needs when they are missing (run as root on a fresh machine).
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/ensure_packages.sh
ensure_packages cmake make g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev pkgconf \
    libbenchmark-dev libtomlplusplus-dev nlohmann-json3-dev libcli11-dev python3 binutils \
    python3-cffi python3-pytest python3-pandas python3-numpy python3-matplotlib python3-tqdm \
    python3-dask python3-distributed python3-setuptools python3-venv python3-pip

echo "=== format ==="
scripts/format.sh --check

jobs=$(nproc)
run() {
    local dir=$1 label=$2
    shift 2
    echo "=== $dir ==="
    cmake -S . -B "$dir" -DQX_WERROR=ON -DQX_BUILD_TESTS=ON "$@" >/dev/null
    cmake --build "$dir" -j"$jobs"
    if [ -n "$label" ]; then
        ctest --test-dir "$dir" --output-on-failure -j"$jobs" -L "$label"
    else
        ctest --test-dir "$dir" --output-on-failure -j"$jobs"
    fi
}

# The g++ build goes into build/, the checkout's one build directory, which the demo scripts
# and the README's install section use too (CC/CXX only choose the compiler of a new one).
CC=gcc CXX=g++ run build "" -DQX_BUILD_BENCH=ON

# The Python package against the library and tool just built (named explicitly, so a stale
# library elsewhere is never picked up), on the system interpreter that has the Debian
# packages.
echo "=== python ==="
QX_LIBRARY=build/libqx.so QX_REPLAY=build/tools/qx-replay MPLBACKEND=Agg \
    /usr/bin/python3 -m pytest -q -p no:cacheprovider python/tests

run build/asan "" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQX_SANITIZER=address \
    -DQX_BUILD_BENCH=OFF
TSAN_OPTIONS="halt_on_error=1" \
    run build/tsan concurrent -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQX_SANITIZER=thread -DQX_BUILD_BENCH=OFF

# Fuzzing: every libFuzzer target under fuzz/ runs from its seed corpus for a bounded time
# (QX_FUZZ_SECONDS each, default 30). A crash, a sanitizer report or a failed check stops the
# script; the input that caused it is saved as build/fuzz/findings/<target>/crash-*.
echo "=== build/fuzz ==="
cmake -S . -B build/fuzz -DQX_WERROR=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DQX_FUZZ=ON -DQX_BUILD_TESTS=OFF -DQX_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz -j"$jobs" --target qx_fuzz_all
fuzz_seconds=${QX_FUZZ_SECONDS:-30}
for seeds in fuzz/corpus/*/; do
    name=$(basename "$seeds")
    work=build/fuzz/findings/$name
    rm -rf "$work" && mkdir -p "$work/corpus"
    echo "--- fuzz $name (${fuzz_seconds}s) ---"
    # New inputs go to a scratch corpus; the committed seeds are only read.
    "build/fuzz/fuzz/qx_fuzz_$name" -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$work/" -print_final_stats=1 "$work/corpus" "$seeds" \
        >"$work/log" 2>&1 || { tail -n 60 "$work/log"; echo "fuzz target $name failed"; exit 1; }
    grep -E "^stat::number_of_executed_units" "$work/log" || true
done
echo "all tests passed"
