#!/usr/bin/python3
"""Refuses includes by relative path in the library's sources.

Each subsystem under src/ compiles against a view that holds only the folders it may use, so an
include such as "../runtime/engine/engine.h" would be found next to the including file and slip
past that view. Includes name files from the top of src/ ("runtime/engine/engine.h") instead.

Usage: check_includes.py SOURCE_DIR   (prints each offending line; exit status 1 when any)
"""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])(\.[^>"]*)[>"]')
SUFFIXES = {".h", ".hpp", ".c", ".cc", ".cpp"}


def offences(root):
    for folder in ("src", "include"):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SUFFIXES or not path.is_file():
                continue
            text = path.read_text(encoding="utf-8", errors="replace")
            for number, line in enumerate(text.splitlines(), 1):
                match = INCLUDE.match(line)
                if match:
                    yield f"{path.relative_to(root)}:{number}: relative include {match.group(2)}"


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    found = list(offences(pathlib.Path(argv[1])))
    for line in found:
        print(line)
    if found:
        print(f"{len(found)} relative include(s): include from the top of src/ instead",
              file=sys.stderr)
        return 1
    print("include check: no relative includes")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
