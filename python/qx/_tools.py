"""Finds the ``qx-replay`` executable that does the bulk work of :mod:`qx.replay`.

Looked for, in this order:

1. the file named by the environment variable ``QX_REPLAY``;
2. beside the package (``qx/bin/qx-replay``), for a copy shipped with it;
3. the repository's build tree, when the package runs from a checkout
   (``build/tools/qx-replay``, then the older ``build/release`` and ``build/gcc``);
4. an installed copy (``cmake --install``): ``bin/qx-replay`` under the prefix pkg-config
   reports for ``qx``, then under ``/usr/local`` (see :mod:`qx._install`);
5. ``qx-replay`` on ``PATH``.

The first executable file found is used. When ``QX_REPLAY`` is set but names no executable
file the search stops there: a named tool that is not there is an error, not a hint. When
nothing is found, :class:`ReplayToolNotFound` lists every place tried.
"""

import os
import shutil
from pathlib import Path

from . import _install

_PACKAGE_DIR = Path(__file__).resolve().parent
_BUILD_DIRS = ("build", "build/release", "build/gcc")
TOOL_NAME = "qx-replay"


class ReplayToolNotFound(FileNotFoundError):
    """No ``qx-replay`` executable was found; ``tried`` holds (place, reason) pairs."""

    def __init__(self, tried):
        self.tried = list(tried)
        lines = ["qx-replay was not found; tried:"]
        lines += ["  %s: %s" % (where, why) for where, why in self.tried]
        lines.append("Build it (cmake -S . -B build && cmake --build build), install it "
                     "(cmake --install build), or set QX_REPLAY to the path of qx-replay.")
        super().__init__("\n".join(lines))

    def __reduce__(self):
        return (type(self), (self.tried,))


def _why_not(path):
    """Why `path` is not a usable executable, or None when it is one."""
    if not path.exists():
        return "no such file"
    if not path.is_file():
        return "not a file"
    if not os.access(str(path), os.X_OK):
        return "not executable"
    return None


def candidates():
    """The (label, path) pairs searched before ``PATH``, in order; see the module text."""
    named = os.environ.get("QX_REPLAY", "").strip()
    if named:
        return [("QX_REPLAY=%s" % named, Path(named))]
    found = [(str(_PACKAGE_DIR / "bin" / TOOL_NAME), _PACKAGE_DIR / "bin" / TOOL_NAME)]
    repo = _PACKAGE_DIR.parent.parent
    for build in _BUILD_DIRS:
        path = repo / build / "tools" / TOOL_NAME
        found.append((str(path), path))
    for _, prefix in _install.prefixes():
        path = prefix / "bin" / TOOL_NAME
        found.append((str(path), path))
    return found


def checked(path):
    """`path` when it names an executable file; raises :class:`ReplayToolNotFound`."""
    why = _why_not(Path(path))
    if why is not None:
        raise ReplayToolNotFound([(str(path), why)])
    return str(path)


def find_replay():
    """The absolute path of the ``qx-replay`` to run; raises :class:`ReplayToolNotFound`."""
    tried = []
    for label, path in candidates():
        why = _why_not(path)
        if why is None:
            return str(path.resolve())
        tried.append((label, why))
    if os.environ.get("QX_REPLAY", "").strip():
        raise ReplayToolNotFound(tried)
    on_path = shutil.which(TOOL_NAME)
    if on_path:
        return str(Path(on_path).resolve())
    tried.append(("%s on PATH" % TOOL_NAME, "not found"))
    raise ReplayToolNotFound(tried)
