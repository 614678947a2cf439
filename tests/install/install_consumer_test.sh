#!/usr/bin/env bash
# Installs a qx build into a temporary prefix and checks what lands there, then builds the C
# consumer in consumer/ against it twice, through the CMake package (find_package(qx CONFIG),
# qx::qx) and through pkg-config, and runs both builds.
# Usage: install_consumer_test.sh BUILD_DIR C_COMPILER VERSION
set -euo pipefail
build=$1 cc=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
major=${version%%.*}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qx-install-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || { cat "$tmp/install.log"; fail "cmake --install"; }

# Exactly the tools, the library, its links, the header and the two package descriptions.
expected="bin/qx-oms-inspect
bin/qx-replay
include/qx/qx.h
lib/cmake/qx/qxConfig.cmake
lib/cmake/qx/qxConfigVersion.cmake
lib/cmake/qx/qxTargets-*.cmake
lib/cmake/qx/qxTargets.cmake
lib/libqx.so
lib/libqx.so.$major
lib/libqx.so.$version
lib/pkgconfig/qx.pc"
actual=$(cd "$prefix" && find . -type f -o -type l | sed 's|^\./||' |
    sed 's|^lib/cmake/qx/qxTargets-.*\.cmake$|lib/cmake/qx/qxTargets-*.cmake|' | LC_ALL=C sort)
[ "$actual" = "$expected" ] || fail "installed files differ:
$(diff <(echo "$expected") <(echo "$actual") || true)"
[ "$(readlink "$prefix/lib/libqx.so")" = "libqx.so.$major" ] || fail "libqx.so link"
[ "$(readlink "$prefix/lib/libqx.so.$major")" = "libqx.so.$version" ] || fail "libqx.so.$major link"
[ -f "$prefix/lib/libqx.so.$version" ] && [ ! -L "$prefix/lib/libqx.so.$version" ] ||
    fail "libqx.so.$version is not the library file"
readelf -d "$prefix/lib/libqx.so.$version" | grep -q "Library soname: \[libqx.so.$major\]" ||
    fail "SONAME is not libqx.so.$major"

# The installed tools run from the prefix.
"$prefix/bin/qx-replay" --help >/dev/null || fail "installed qx-replay --help"
"$prefix/bin/qx-oms-inspect" --help >/dev/null || fail "installed qx-oms-inspect --help"

# Each consumer runs in its own scratch directory: the engine writes its audit log there.
run_consumer() {
    local what=$1 program=$2 out
    mkdir -p "$tmp/run-$what"
    out=$(cd "$tmp/run-$what" && "${@:3}" "$program") || fail "$what consumer exited $?"
    echo "$what consumer: ${out%%$'\n'*}"
    [ "${out%%$'\n'*}" = "qx_ffi_c/$version" ] || fail "$what consumer printed: $out"
}

# CMake package; the imported target's library directory goes into the build RPATH.
cmake -S "$here/consumer" -B "$tmp/cmake-build" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_PREFIX_PATH="$prefix" >"$tmp/cmake.log" 2>&1 || { cat "$tmp/cmake.log"; fail "consumer configure"; }
cmake --build "$tmp/cmake-build" >"$tmp/cmake.log" 2>&1 || { cat "$tmp/cmake.log"; fail "consumer build"; }
run_consumer cmake "$tmp/cmake-build/qx_consumer" env
# The version file accepts the same major version only.
if cmake -S "$here/consumer" -B "$tmp/cmake-next-major" -DCMAKE_C_COMPILER="$cc" \
    -DCMAKE_PREFIX_PATH="$prefix" -DQX_WANTED_VERSION=$((major + 1)).0 >"$tmp/cmake.log" 2>&1; then
    fail "find_package(qx $((major + 1)).0) accepted version $version"
fi

# pkg-config.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
[ "$(pkg-config --modversion qx)" = "$version" ] || fail "pkg-config --modversion qx"
mkdir -p "$tmp/pc-build"
# shellcheck disable=SC2046  # the flags are meant to be split
"$cc" -std=c99 -Wall -Wextra -pedantic -Werror -o "$tmp/pc-build/qx_consumer" \
    "$here/consumer/main.c" $(pkg-config --cflags --libs qx) || fail "pkg-config build"
run_consumer pkg-config "$tmp/pc-build/qx_consumer" env LD_LIBRARY_PATH="$prefix/lib"
echo "install test passed"
