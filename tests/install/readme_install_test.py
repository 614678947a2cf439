#!/usr/bin/python3
"""Follows the README's install section the way a newcomer does, on a machine without
GoogleTest and Google Benchmark, then runs the README's C and Python quick starts against what
it installed.

The commands are the README's own: its one ``sh install`` block, its first ``c run`` block and
its first ``python run`` block. They run on a copy of the source tree in a temporary directory,
with two changes that keep everything inside that directory and hide the test-only packages:

- ``cmake`` is a wrapper first on PATH: a configure is told the GoogleTest, GoogleMock and
  Google Benchmark packages do not exist (and its output is kept), an install goes into the
  temporary prefix instead of /usr/local;
- ``ldconfig`` is a wrapper that only records the call (the machine's loader cache is left alone);
- ``PKG_CONFIG_PATH`` names that prefix, standing in for the default one the Python package
  and a C build find by themselves.

Usage: readme_install_test.py SOURCE_DIR VERSION
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# The documents' Markdown reader, shared with their checks.
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "docs"))
from markdown_blocks import fenced_blocks  # noqa: E402

# The parts a configure leaves out on a machine without their packages, with those packages.
LEFT_OUT_PARTS = (
    ("tests", ("libgtest-dev", "libgmock-dev")),
    ("benchmarks", ("libbenchmark-dev",)),
)
# GoogleMock's targets come with the GTest package; GMock is hidden too, for a lookup of its own.
HIDDEN_PACKAGES = ("GTest", "GMock", "benchmark")
# Headers of the hidden packages: a build that includes one would fail where they are missing.
HIDDEN_HEADERS = re.compile(r"/include/(gtest|gmock|benchmark)/")

# The wrapper's configure/install branches; everything else goes to cmake untouched.
CMAKE_WRAPPER = """#!/bin/bash
# cmake for the README's commands: a configure runs as on a machine without the packages the
# tests and benchmarks need and keeps its output, an install goes into the test's prefix.
set -euo pipefail
real={real} prefix={prefix} log={log} calls={calls}
case "${{1-}}" in
--install)
    echo "install $*" >>"$calls"
    args=()
    while [ $# -gt 0 ]; do
        case "$1" in
        --prefix) shift; [ $# -gt 0 ] && shift ;;
        --prefix=*) shift ;;
        *) args+=("$1"); shift ;;
        esac
    done
    exec "$real" "${{args[@]}}" --prefix "$prefix" ;;
--build | --open | --find-package | --help* | --version | --system-information | --workflow \
    | -E | -P)
    exec "$real" "$@" ;;
esac
echo "configure $*" >>"$calls"
"$real" "$@" {hide} 2>&1 | tee -a "$log"
"""


class Failure(Exception):
    pass


def say(text):
    print(text, flush=True)


def readme_blocks(readme):
    """The install block and the first C and Python quick starts of the README."""
    blocks = fenced_blocks(readme.read_text(encoding="utf-8"))

    def tagged(language, tag):
        return [body for _, info, body in blocks
                if info and info[0] == language and tag in info[1:]]

    install = tagged("sh", "install")
    if len(install) != 1:
        raise Failure("%s has %d ```sh install blocks; the install section needs exactly one"
                      % (readme, len(install)))
    c_run, python_run = tagged("c", "run"), tagged("python", "run")
    if not c_run or not python_run:
        raise Failure("%s has no ```c run or no ```python run block (the quick starts)" % readme)
    # The install commands must reach the wrapped cmake, or an install could leave the prefix.
    if re.search(r"\bsudo\b|\S/(cmake|ldconfig)\b", install[0]):
        raise Failure("the install block runs cmake other than by its name:\n" + install[0])
    return install[0], c_run[0], python_run[0]


def source_files(source):
    """The source tree's files relative to it: git's list (tracked and new, not ignored) in a
    checkout, otherwise everything but build directories, virtual environments and caches."""
    try:
        top = subprocess.run(["git", "-C", str(source), "rev-parse", "--show-toplevel"],
                             capture_output=True, text=True, check=True).stdout.strip()
        if Path(top).resolve() == source:
            listed = subprocess.run(["git", "-C", str(source), "ls-files", "-z", "--cached",
                                     "--others", "--exclude-standard"],
                                    capture_output=True, check=True).stdout
            return [Path(name) for name in sorted(set(os.fsdecode(listed).split("\0"))) if name]
    except (OSError, subprocess.CalledProcessError):
        pass
    skipped = re.compile(r"^(build.*|\.git|\.venv|__pycache__|.*\.egg-info|libqx\.so.*)$")
    found = []
    for directory, dirs, files in os.walk(source):
        dirs[:] = [d for d in dirs if not skipped.match(d)]
        found += [Path(directory, f).relative_to(source) for f in files if not skipped.match(f)]
    return found


def copy_tree(source, target):
    for relative in source_files(source):
        origin, copy = source / relative, target / relative
        if not os.path.lexists(origin):
            continue  # deleted in the working tree but still tracked
        copy.parent.mkdir(parents=True, exist_ok=True)
        if origin.is_symlink():
            os.symlink(os.readlink(origin), copy)
        else:
            shutil.copy2(origin, copy)


def environment(tmp, wrappers, prefix):
    """A newcomer's environment: no qx variables, a home and TMPDIR of its own, the wrapped
    cmake first on PATH, pkg-config looking in the prefix; ccache when installed, with paths
    relative to the temporary directory so a second run hits the cache."""
    env = dict(os.environ)
    for name in ("QX_LIBRARY", "QX_REPLAY", "PYTHONPATH", "DESTDIR", "MAKEFLAGS", "MFLAGS",
                 "MAKELEVEL", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                 "VIRTUAL_ENV", "PYTHONHOME"):
        env.pop(name, None)
    ccache = shutil.which("ccache")
    if ccache is not None:
        if "CCACHE_DIR" not in env:
            cache = subprocess.run([ccache, "-k", "cache_dir"], capture_output=True, text=True)
            if cache.returncode == 0 and cache.stdout.strip():
                env["CCACHE_DIR"] = cache.stdout.strip()
        env.update(CMAKE_C_COMPILER_LAUNCHER="ccache", CMAKE_CXX_COMPILER_LAUNCHER="ccache",
                   CCACHE_BASEDIR=str(tmp), CCACHE_NOHASHDIR="1")
    home, scratch = tmp / "home", tmp / "tmp"
    home.mkdir()
    scratch.mkdir()
    env.update(HOME=str(home), TMPDIR=str(scratch),
               PATH=str(wrappers) + os.pathsep + env.get("PATH", ""),
               PKG_CONFIG_PATH=str(prefix / "lib" / "pkgconfig"), MPLBACKEND="Agg")
    return env


def write_cmake_wrapper(wrappers, prefix, log, calls):
    real = shutil.which("cmake")
    if real is None:
        raise Failure("cmake is not installed")
    hide = " ".join("-DCMAKE_DISABLE_FIND_PACKAGE_%s=ON" % name for name in HIDDEN_PACKAGES)
    wrapper = wrappers / "cmake"
    quoted = {name: shlex.quote(str(value))
              for name, value in (("real", real), ("prefix", prefix), ("log", log),
                                  ("calls", calls))}
    wrapper.write_text(CMAKE_WRAPPER.format(hide=hide, **quoted))
    wrapper.chmod(0o755)
    # The README refreshes the loader's cache after installing into /usr/local; the test's
    # prefix is not a system directory, so its C program is run with LD_LIBRARY_PATH instead
    # and the machine's cache is left alone.
    ldconfig = wrappers / "ldconfig"
    ldconfig.write_text("#!/bin/sh\necho ldconfig \"$@\" >>%s\n" % quoted["calls"])
    ldconfig.chmod(0o755)


def check_configure(log, calls):
    """The README's configure ran, succeeded, and said in one line what it left out."""
    made = calls.read_text().splitlines() if calls.exists() else []
    for kind in ("configure", "install"):
        if not any(call.startswith(kind + " ") for call in made):
            raise Failure("the install block never ran a cmake %s; cmake calls: %s" % (kind, made))
    output = log.read_text()
    if "-- Generating done" not in output:
        raise Failure("configuring did not finish:\n" + output)
    lines = output.splitlines()
    for part, packages in LEFT_OUT_PARTS:
        naming = [line for line in lines if any(p in line for p in packages)]
        if len(naming) != 1 or part not in naming[0] or not all(p in naming[0] for p in packages):
            raise Failure("configure output should name the left-out %s and %s in one line; "
                          "lines naming them: %s" % (part, " ".join(packages), naming))
        say("configure said: " + naming[0].strip())


def check_nothing_hidden_was_used(build):
    """No source compiled by the README's build includes a header of a hidden package (which
    a machine without them would not have), and no test or benchmark program was built."""
    for path in build.rglob("*"):
        if path.name.endswith(".d") or path.name == "compiler_depend.make":
            text = path.read_text(errors="replace")
            match = HIDDEN_HEADERS.search(text)
            if match:
                raise Failure("%s: the build used %s" % (path, match.group(0)))
        if re.match(r"^qx_.*_(tests|bench)$", path.name):
            raise Failure("the build made %s without GoogleTest and Google Benchmark" % path)


def check_installed(prefix, major):
    for name in ("bin/qx-replay", "bin/qx-oms-inspect", "lib/libqx.so.%s" % major,
                 "include/qx/qx.h", "lib/pkgconfig/qx.pc"):
        path = prefix / name
        if not path.is_file():
            raise Failure("cmake --install did not install %s" % name)
        if name.startswith("bin/") and not os.access(path, os.X_OK):
            raise Failure("%s is not executable" % name)


def run(command, what, **kwargs):
    """Runs `command`; its output is shown, and a failure names `what`."""
    result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                            text=True, **kwargs)
    say(result.stdout.rstrip())
    if result.returncode != 0:
        raise Failure("%s exited %d" % (what, result.returncode))
    return result.stdout


def python_quick_start(tmp, copy, prefix, env, program):
    """The Python quick start from a directory that has the sample but neither the checkout's
    python/ nor its build/: the package comes from the venv, the library and qx-replay from
    the prefix."""
    scratch = tmp / "python-run"
    scratch.mkdir()
    (scratch / "samples").symlink_to(copy / "samples")
    (scratch / "quickstart.py").write_text(program)
    python = str(copy / ".venv" / "bin" / "python")
    run([python, "quickstart.py"], "the Python quick start", cwd=scratch, env=env)
    found = run([python, "-c", "import qx, qx._tools; print(qx.__file__); "
                 "print(qx.library_path()); print(qx._tools.find_replay())"],
                "the Python package's search", cwd=scratch, env=env).splitlines()
    package, library, replay = (Path(line).resolve() for line in found[-3:])
    for path, home, what in ((package, copy / ".venv", "package"),
                             (library, prefix, "library"), (replay, prefix, "qx-replay")):
        if not path.is_relative_to(home.resolve()):
            raise Failure("the Python package's %s is %s, not under %s" % (what, path, home))


def c_quick_start(tmp, prefix, env, program):
    """The C quick start built through pkg-config and run against the prefix."""
    scratch = tmp / "c-run"
    scratch.mkdir()
    (scratch / "app.c").write_text(program)
    run(["bash", "-euo", "pipefail", "-c",
         "cc -std=c99 app.c $(pkg-config --cflags --libs qx) -o app"],
        "building the C quick start", cwd=scratch, env=env)
    output = run(["./app"], "the C quick start", cwd=scratch,
                 env=dict(env, LD_LIBRARY_PATH=str(prefix / "lib")))
    documents = []
    for line in output.splitlines():
        try:
            documents.append(json.loads(line))
        except ValueError:
            pass
    if not any(isinstance(document, dict) for document in documents):
        raise Failure("the C quick start printed no JSON object")


def main(source, version):
    source = Path(source).resolve()
    install_block, c_program, python_program = readme_blocks(source / "README.md")
    started = time.monotonic()
    with tempfile.TemporaryDirectory(prefix="qx-readme-install.") as name:
        tmp = Path(name).resolve()
        copy, prefix, wrappers = tmp / "src", tmp / "prefix", tmp / "bin"
        wrappers.mkdir()
        copy_tree(source, copy)
        log, calls = tmp / "configure.log", tmp / "cmake-calls"
        write_cmake_wrapper(wrappers, prefix, log, calls)
        env = environment(tmp, wrappers, prefix)
        (tmp / "install.sh").write_text(install_block)

        say("=== README install block, in %s ===\n%s" % (copy, install_block))
        run(["bash", "-euo", "pipefail", str(tmp / "install.sh")], "the install block",
            cwd=copy, env=env)
        check_configure(log, calls)
        check_nothing_hidden_was_used(copy / "build")
        check_installed(prefix, version.split(".")[0])
        say("=== install block done in %.0f s ===" % (time.monotonic() - started))

        say("=== Python quick start ===")
        python_quick_start(tmp, copy, prefix, env, python_program)
        say("=== C quick start ===")
        c_quick_start(tmp, prefix, env, c_program)
    say("README install test passed in %.0f s" % (time.monotonic() - started))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: readme_install_test.py SOURCE_DIR VERSION")
    try:
        main(sys.argv[1], sys.argv[2])
    except Failure as failure:
        sys.exit("FAIL: %s" % failure)
