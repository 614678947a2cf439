"""Finds and loads libqx.so through cffi's ABI mode (no compiler needed at import).

The library is looked for, in this order:

1. the file named by the environment variable ``QX_LIBRARY``;
2. beside the package (``qx/libqx.so``, then ``qx/libqx.so.0``), for a copy shipped with it;
3. the repository's build tree, when the package runs from a checkout
   (``build/libqx.so``, then the older ``build/release``, ``build/gcc`` and ``build/clang``);
4. an installed copy (``cmake --install``): ``libqx.so.0`` in the library directories of the
   prefix pkg-config reports for ``qx``, then of ``/usr/local`` (see :mod:`qx._install`);
5. the system's library path (``libqx.so.0``, then ``libqx.so``), as the dynamic loader
   searches it.

The first candidate that loads is used. When ``QX_LIBRARY`` is set but cannot be loaded the
search stops there: a named library that does not load is an error, not a hint. When nothing
loads, :class:`LibraryNotFound` lists every candidate tried and why it failed.
"""

import os
import threading
from pathlib import Path

import cffi

from . import _install

# The interface version the declarations were generated for: 1.0. The library must have the
# same major version and at least this minor version, or the declared records may not match.
EXPECTED_API_VERSION = 0x00010000

_PACKAGE_DIR = Path(__file__).resolve().parent
_BUILD_DIRS = ("build", "build/release", "build/gcc", "build/clang")
_SYSTEM_NAMES = ("libqx.so.0", "libqx.so")

ffi = cffi.FFI()
ffi.cdef((_PACKAGE_DIR / "_qx.cdef").read_text(encoding="utf-8"))

_lock = threading.Lock()
_lib = None
_path = None


class LibraryNotFound(OSError):
    """No candidate libqx.so could be loaded; ``tried`` holds (candidate, reason) pairs."""

    def __init__(self, tried):
        self.tried = list(tried)
        lines = ["libqx.so could not be loaded; tried:"]
        lines += ["  %s: %s" % (where, why) for where, why in self.tried]
        lines.append("Build it (cmake -S . -B build && cmake --build build), install it "
                     "(cmake --install build), or set QX_LIBRARY to the path of libqx.so.")
        super().__init__("\n".join(lines))


def candidates():
    """The (label, path or name) pairs searched, in order; see the module text."""
    named = os.environ.get("QX_LIBRARY", "").strip()
    if named:
        return [("QX_LIBRARY=%s" % named, named)]
    found = []
    for name in ("libqx.so", "libqx.so.0"):
        found.append((str(_PACKAGE_DIR / name), str(_PACKAGE_DIR / name)))
    repo = _PACKAGE_DIR.parent.parent
    if (repo / "include" / "qx" / "qx.h").is_file():
        for sub in _BUILD_DIRS:
            path = repo / sub / "libqx.so"
            found.append((str(path), str(path)))
    for _, prefix in _install.prefixes():
        for directory in _install.library_dirs(prefix):
            path = directory / "libqx.so.0"
            found.append((str(path), str(path)))
    for name in _SYSTEM_NAMES:
        found.append(("system library path: %s" % name, name))
    return found


def _open(target):
    # A path is only handed to the loader when it exists, so the report says "not found"
    # rather than the loader's longer text; bare names go to the loader's own search.
    if "/" in target and not os.path.exists(target):
        raise OSError("not found")
    lib = ffi.dlopen(target)
    version = lib.qx_api_version()
    if (version >> 16 != EXPECTED_API_VERSION >> 16
            or (version & 0xFFFF) < (EXPECTED_API_VERSION & 0xFFFF)):
        raise OSError("interface version 0x%08x, this package needs 0x%08x"
                      % (version, EXPECTED_API_VERSION))
    return lib


def load(path=None):
    """Loads the library once and returns it; ``path`` overrides the search (first load only)."""
    global _lib, _path
    with _lock:
        if _lib is not None:
            return _lib
        search = [(path, str(path))] if path is not None else candidates()
        tried = []
        for label, target in search:
            try:
                lib = _open(target)
            except OSError as error:
                tried.append((label, str(error) or type(error).__name__))
                continue
            _lib, _path = lib, target
            return lib
        raise LibraryNotFound(tried)


def lib():
    """The loaded library, loading it on first use."""
    return _lib if _lib is not None else load()


def library_path():
    """The path or name the library was loaded from (loading it if needed)."""
    lib()
    return _path
