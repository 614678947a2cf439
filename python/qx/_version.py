"""The package's version: the one place it is written.

pyproject.toml reads it from here, and qx.__version__ is this value. It is the version of the C
library the package wraps (CMake's project version, which qx.build_info() reports), and the
tests check that the two agree.
"""

__version__ = "0.5.0"
