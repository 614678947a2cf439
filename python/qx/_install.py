"""Where an installed copy of qx lives: the prefixes given to ``cmake --install``.

Searched in order: the prefix pkg-config reports for ``qx`` (its own search path, extended by
``PKG_CONFIG_PATH``, as for a C program built against the library), then ``/usr/local``, the
default prefix of ``cmake --install``. Only prefixes that exist are returned, each once.
"""

import shutil
import subprocess
import sysconfig
from pathlib import Path

DEFAULT_PREFIX = Path("/usr/local")


def _pkg_config_prefix():
    tool = shutil.which("pkg-config")
    if tool is None:
        return None
    try:
        result = subprocess.run([tool, "--variable=prefix", "qx"], capture_output=True,
                                text=True, timeout=10, check=False)
    except (OSError, subprocess.SubprocessError):
        return None
    text = result.stdout.strip()
    return Path(text).resolve() if result.returncode == 0 and text else None


def prefixes():
    """(label, prefix) pairs of the installed copies to look in, in search order."""
    found = []
    from_pkg_config = _pkg_config_prefix()
    if from_pkg_config is not None:
        found.append(("pkg-config prefix of qx (%s)" % from_pkg_config, from_pkg_config))
    found.append(("install prefix %s" % DEFAULT_PREFIX, DEFAULT_PREFIX))
    seen, unique = set(), []
    for label, prefix in found:
        if prefix not in seen and prefix.is_dir():
            seen.add(prefix)
            unique.append((label, prefix))
    return unique


def library_dirs(prefix):
    """The library directories of `prefix`: ``lib``, and ``lib/<multiarch>`` where the
    platform has one (as with ``-DCMAKE_INSTALL_PREFIX=/usr``)."""
    dirs = [prefix / "lib"]
    multiarch = sysconfig.get_config_var("MULTIARCH")
    if multiarch:
        dirs.append(prefix / "lib" / multiarch)
    return dirs
