#!/usr/bin/python3
"""Checks the relative links of Markdown documents: every `[text](target)` that is not a URL
must name an existing file or directory, and a `#fragment` must name a heading of its target
(GitHub's anchors: lower case, punctuation dropped, spaces as hyphens).

Usage: check_links.py FILE.md...   (exit 1 listing every broken link)
"""

import re
import sys
from pathlib import Path

from markdown_blocks import prose_lines

LINK = re.compile(r"\[[^\]]*\]\(([^)\s]+)\)")
HEADING = re.compile(r"^#{1,6}\s+(.*?)\s*#*\s*$")


def anchor(heading):
    text = re.sub(r"[`*_]", "", heading).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    for _, line in prose_lines(path.read_text(encoding="utf-8")):
        match = HEADING.match(line)
        if match:
            found.add(anchor(match.group(1)))
    return found


def broken_links(path):
    problems = []
    for _, line in prose_lines(path.read_text(encoding="utf-8")):
        for target in LINK.findall(line):
            if re.match(r"^[a-z]+:", target):
                continue
            file_part, _, fragment = target.partition("#")
            resolved = (path.parent / file_part).resolve() if file_part else path.resolve()
            if not resolved.exists():
                problems.append("%s: link to %s: no such file" % (path, target))
            elif fragment and resolved.suffix == ".md" and fragment not in anchors(resolved):
                problems.append("%s: link to %s: no heading #%s" % (path, target, fragment))
    return problems


def main():
    problems = [p for name in sys.argv[1:] for p in broken_links(Path(name))]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
