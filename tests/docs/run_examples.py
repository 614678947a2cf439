#!/usr/bin/python3
"""Runs the runnable examples of Markdown documents, so the documents cannot drift from the code.

A fenced block whose info string is ``c run``, ``python run`` or ``sh run`` is a runnable
example. Each one runs twice in the same scratch directory (an example a reader cannot run a
second time fails), and the scratch directory looks like the checkout: ``build`` (the build
under test), ``samples``, ``python``, ``include``, ``tools`` and ``scripts`` are links into it.

- ``c``: compiled with ``cc -std=c99 -Wall -Wextra -Werror`` against ``include/`` and the
  build's ``libqx.so``, then run;
- ``python``: run on ``/usr/bin/python3`` with the package from ``python/`` and the build's
  library and ``qx-replay`` (``QX_LIBRARY``, ``QX_REPLAY``), matplotlib without a display;
- ``sh``: run with ``bash -euo pipefail``.

Usage: run_examples.py --source DIR --build DIR FILE.md...
       run_examples.py --self-test --source DIR --build DIR
An example fails when it exits non-zero (or does not compile); its output is then shown.
"""

import argparse
import os
import subprocess
import sys
import tempfile
from dataclasses import dataclass
from pathlib import Path

from markdown_blocks import fenced_blocks

LANGUAGES = ("c", "python", "sh")
LINKED = ("samples", "python", "include", "tools", "scripts")
TIMEOUT_SECONDS = 600


@dataclass
class Example:
    path: Path
    line: int  # of the opening fence, 1-based
    language: str
    code: str

    def name(self):
        return "%s:%d (%s)" % (self.path.name, self.line, self.language)


def extract(path):
    """The runnable examples of one Markdown file, in order."""
    examples = []
    for line, info, body in fenced_blocks(Path(path).read_text(encoding="utf-8")):
        if len(info) >= 2 and info[1] == "run":
            if info[0] not in LANGUAGES:
                raise SystemExit("%s:%d: runnable block in unknown language %r"
                                 % (path, line, info[0]))
            examples.append(Example(Path(path), line, info[0], body))
    return examples


def scratch_directory(source, build, parent):
    work = Path(tempfile.mkdtemp(prefix="example-", dir=parent))
    (work / "build").symlink_to(build)
    for name in LINKED:
        if (source / name).exists():
            (work / name).symlink_to(source / name)
    return work


def environment(source, build):
    env = dict(os.environ)
    env.update(PYTHONPATH=str(source / "python"), QX_LIBRARY=str(build / "libqx.so"),
               QX_REPLAY=str(build / "tools" / "qx-replay"), MPLBACKEND="Agg")
    return env


def command_for(example, work, source, build):
    """The command running `example` in `work`, or an error text when it cannot be built."""
    if example.language == "c":
        (work / "example.c").write_text(example.code)
        compiler = os.environ.get("CC", "cc")
        built = subprocess.run(
            [compiler, "-std=c99", "-Wall", "-Wextra", "-Werror", "-I", str(source / "include"),
             "example.c", "-L", str(build), "-lqx", "-Wl,-rpath," + str(build), "-o", "example"],
            cwd=work, capture_output=True, text=True)
        if built.returncode != 0:
            return None, "does not compile:\n" + built.stdout + built.stderr
        return ["./example"], None
    if example.language == "python":
        (work / "example.py").write_text(example.code)
        return ["/usr/bin/python3", "example.py"], None
    (work / "example.sh").write_text(example.code)
    return ["bash", "-euo", "pipefail", "example.sh"], None


def run(example, source, build, parent):
    """None when the example ran twice without failing, else why it failed."""
    work = scratch_directory(source, build, parent)
    command, error = command_for(example, work, source, build)
    if error:
        return error
    for attempt in ("first", "second"):
        try:
            done = subprocess.run(command, cwd=work, env=environment(source, build),
                                  capture_output=True, text=True, timeout=TIMEOUT_SECONDS)
        except subprocess.TimeoutExpired:
            return "%s run did not end within %d s" % (attempt, TIMEOUT_SECONDS)
        if done.returncode != 0:
            return "%s run exited with %d:\n--- stdout\n%s--- stderr\n%s" % (
                attempt, done.returncode, done.stdout, done.stderr)
    return None


def run_files(paths, source, build):
    failures = 0
    with tempfile.TemporaryDirectory(prefix="qx-doc-examples-") as parent:
        for path in paths:
            examples = extract(path)
            if not examples:
                print("%s: no runnable examples" % path)
            for example in examples:
                reason = run(example, source, build, parent)
                print("%s %s" % ("ok  " if reason is None else "FAIL", example.name()))
                if reason is not None:
                    failures += 1
                    print(reason.rstrip())
    return failures


def self_test(source, build):
    """The runner itself: a failing example, one that fails only when run again, a compile
    error and an unknown language are caught; a sound example of each language passes."""
    cases = [
        ("sound", "```sh run\ntest -d samples && test -f build/libqx.so\n```\n"
         "```python run\nimport qx\nprint(qx.build_info())\n```\n"
         "```c run\n#include <qx/qx.h>\nint main(void) { return qx_api_version() ? 0 : 1; }\n```\n"
         "```c\nnot run: no marker\n```\n", 0),
        ("fails", "```sh run\nexit 3\n```\n", 1),
        ("second run", "```sh run\nmkdir only-once\n```\n", 1),
        ("compile", "```c run\nint main(void) { return undeclared; }\n```\n", 1),
    ]
    problems = []
    with tempfile.TemporaryDirectory(prefix="qx-doc-selftest-") as parent:
        for label, text, want in cases:
            doc = Path(parent) / (label.replace(" ", "_") + ".md")
            doc.write_text(text)
            with open(os.devnull, "w") as quiet:
                saved, sys.stdout = sys.stdout, quiet
                try:
                    got = run_files([doc], source, build)
                finally:
                    sys.stdout = saved
            if got != want:
                problems.append("%s: %d failure(s), expected %d" % (label, got, want))
        unknown = Path(parent) / "unknown.md"
        unknown.write_text("```ruby run\nputs 1\n```\n")
        try:
            extract(unknown)
            problems.append("unknown language: accepted")
        except SystemExit:
            pass
    for problem in problems:
        print("self-test FAIL " + problem)
    return len(problems)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--source", required=True, type=Path)
    parser.add_argument("--build", required=True, type=Path)
    parser.add_argument("--self-test", action="store_true")
    parser.add_argument("files", nargs="*", type=Path)
    args = parser.parse_args()
    source, build = args.source.resolve(), args.build.resolve()
    failures = self_test(source, build) if args.self_test else run_files(args.files, source, build)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
