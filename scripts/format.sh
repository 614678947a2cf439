#!/usr/bin/env bash
# The committed .clang-format applied to every C and C++ source the repository tracks.
#   scripts/format.sh          reformats the files in place
#   scripts/format.sh --check  changes nothing; lists what is not formatted and fails if any is
# The test command runs the check, so formatting cannot drift.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/ensure_packages.sh
ensure_packages clang-format-14

# The tracked sources; outside a git checkout, every source below the source folders.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files '*.c' '*.h' '*.cpp' | grep -v '^fuzz/corpus/')
else
    mapfile -t files < <(find include src tests tools bench fuzz -type f \
        \( -name '*.c' -o -name '*.h' -o -name '*.cpp' \) -not -path 'fuzz/corpus/*' | sort)
fi
if [ "${1:-}" = "--check" ]; then
    if ! clang-format-14 --dry-run --Werror "${files[@]}" 2>/tmp/qx-format-check.$$; then
        grep -E '^[^ ]+:[0-9]+:[0-9]+: error' /tmp/qx-format-check.$$ | cut -d: -f1 | sort -u |
            sed 's/^/not formatted: /'
        rm -f /tmp/qx-format-check.$$
        echo "run scripts/format.sh to format them" >&2
        exit 1
    fi
    rm -f /tmp/qx-format-check.$$
    echo "format check: ${#files[@]} files formatted"
else
    clang-format-14 -i "${files[@]}"
fi
