"""Turns the C header into the declarations cffi reads (``_qx.cdef``).

cffi's ABI mode needs the header's types and functions as plain C declarations without the
preprocessor. The package keeps the result as ``_qx.cdef`` beside this file, so importing qx
does not depend on where (or whether) the header is installed; the test suite regenerates it
from ``include/qx/qx.h`` and fails when the two differ.

Regenerate after changing the header (from the repository root)::

    PYTHONPATH=python /usr/bin/python3 -m qx._cdef_gen include/qx/qx.h python/qx/_qx.cdef

(The file is not named .h so that the C/C++ formatter leaves the generated text alone.)
"""

import re
import sys

_COMMENT = re.compile(r"/\*.*?\*/|//[^\n]*", re.S)
# Integer constants as the header writes them: 5, 1u, ((qx_status_t)0), ((uint8_t)2).
_DEFINE = re.compile(
    r"#define\s+(QX_[A-Z0-9_]+)\s+(?:\(\(\w+\)\s*(\d+)u?\)|(\d+)u?)\s*$")

HEADER_NOTE = ("/* Generated from include/qx/qx.h by qx._cdef_gen: do not edit. */\n")


def generate(header_text):
    """Returns the cdef text for the header's contents."""
    text = _COMMENT.sub(" ", header_text)
    out = []
    skipping = 0  # depth inside "#ifdef __cplusplus" blocks
    depth = 0
    skip_at = []
    for raw in text.splitlines():
        line = raw.strip()
        if line.startswith("#"):
            directive = line[1:].strip()
            if directive.startswith(("if", "ifdef", "ifndef")):
                depth += 1
                if "__cplusplus" in directive:
                    skip_at.append(depth)
                    skipping += 1
            elif directive.startswith("endif"):
                if skip_at and skip_at[-1] == depth:
                    skip_at.pop()
                    skipping -= 1
                depth -= 1
            elif directive.startswith("define") and not skipping:
                match = _DEFINE.match(line)
                if match:
                    value = match.group(2) or match.group(3)
                    out.append("#define %s %s" % (match.group(1), value))
            continue
        if skipping or not line:
            continue
        line = re.sub(r"\s+", " ", re.sub(r"\bQX_API\s+", "", line))
        indent = "    " if raw[:1].isspace() and not line.startswith(")") else ""
        out.append(indent + line)
    # One declaration per line keeps the file readable and its diffs small: a line ending in
    # "(" or "," continues a parameter list (struct fields end in ";").
    joined = "\n".join(out)
    joined = re.sub(r"\(\n\s*", "(", joined)
    joined = re.sub(r",\n\s*", ", ", joined)
    return HEADER_NOTE + joined + "\n"


def main(argv):
    if len(argv) != 3:
        sys.stderr.write("usage: python3 -m qx._cdef_gen HEADER OUTPUT\n")
        return 2
    with open(argv[1], encoding="utf-8") as f:
        result = generate(f.read())
    with open(argv[2], "w", encoding="utf-8") as f:
        f.write(result)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
