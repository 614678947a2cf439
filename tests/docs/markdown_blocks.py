"""The fenced code blocks of a Markdown text, read as CommonMark reads them: an opening fence
of three or more backticks or tildes indented at most three spaces, closed by a line of at
least as many of the same character (a block left open runs to the end of the text).

Used by the documents' checks: the runnable examples, the README's install section and the
links outside code.
"""

import re

_OPENING = re.compile(r"^( {0,3})(`{3,}|~{3,})(.*)$")


def _blocks(lines):
    """(opening line index, closing line index or len(lines), indent, info words) per block."""
    i = 0
    while i < len(lines):
        match = _OPENING.match(lines[i].rstrip("\n"))
        if not match or (match.group(2)[0] == "`" and "`" in match.group(3)):
            i += 1
            continue
        fence = match.group(2)
        closing = re.compile(r"^ {0,3}%s{%d,}\s*$" % (re.escape(fence[0]), len(fence)))
        end = i + 1
        while end < len(lines) and not closing.match(lines[end]):
            end += 1
        yield i, end, len(match.group(1)), match.group(3).split()
        i = end + 1


def fenced_blocks(text):
    """(line, info words, body) of every fenced code block of `text`, in order; `line` is the
    opening fence's, counted from 1, and the body loses the fence's indentation."""
    lines = text.splitlines(keepends=True)
    found = []
    for start, end, indent, info in _blocks(lines):
        body = [line[min(indent, len(line) - len(line.lstrip(" "))):]
                for line in lines[start + 1:end]]
        found.append((start + 1, info, "".join(body)))
    return found


def prose_lines(text):
    """(line, text) of every line of `text` outside fenced code blocks, counted from 1."""
    lines = text.splitlines()
    inside = set()
    for start, end, _, _ in _blocks(lines):
        inside.update(range(start, min(end, len(lines) - 1) + 1))
    return [(n + 1, line) for n, line in enumerate(lines) if n not in inside]
