"""The package installs without any download, as the README shows."""

import importlib.util
import os
import shutil
import subprocess
import sys
import venv
from pathlib import Path

import pytest

import qx

PYTHON_DIR = Path(__file__).resolve().parent.parent


def test_pip_install_into_a_venv_without_an_index(tmp_path):
    if importlib.util.find_spec("pip") is None:
        pytest.skip("pip is not installed (python3-pip)")
    source = tmp_path / "src"
    shutil.copytree(PYTHON_DIR, source, ignore=shutil.ignore_patterns(
        "__pycache__", "build", "*.egg-info", "tests"))
    env_dir = tmp_path / "venv"
    venv.create(env_dir, system_site_packages=True, with_pip=False)
    python = env_dir / "bin" / "python"
    # Debian's pip from the system site packages installs into the venv it runs in.
    subprocess.run([str(python), "-m", "pip", "install", "-q", "--no-build-isolation",
                    "--no-index", str(source)], check=True, capture_output=True, text=True,
                   cwd=tmp_path)
    env = dict(os.environ, QX_LIBRARY=qx.library_path())
    result = subprocess.run([str(python), "-c", "import importlib.metadata, qx; "
                             "print(qx.__file__); print(qx.build_info()); "
                             "print(importlib.metadata.version('qx'))"], check=True,
                            capture_output=True, text=True, env=env, cwd=tmp_path)
    location, info, version = result.stdout.split()
    assert Path(location).is_relative_to(env_dir)
    assert info == qx.build_info()
    assert version == qx.__version__  # the installed metadata reads the one version source


def test_an_installed_copy_is_found_without_environment_variables(tmp_path):
    # cmake --install of the build tree under test into a private prefix, found through
    # pkg-config as a C program would find it: the library and qx-replay, with neither
    # QX_LIBRARY nor QX_REPLAY set and the package outside the checkout.
    build = Path(qx.library_path()).resolve().parent
    built = all((build / "tools" / tool).is_file() for tool in ("qx-replay", "qx-oms-inspect"))
    if not (build / "cmake_install.cmake").is_file() or not built:
        pytest.skip("needs the library's whole build tree (cmake --build, every target)")
    if shutil.which("pkg-config") is None:
        pytest.skip("needs pkg-config (pkgconf)")
    prefix = tmp_path / "prefix"
    subprocess.run(["cmake", "--install", str(build), "--prefix", str(prefix)], check=True,
                   capture_output=True)
    site = tmp_path / "site"
    shutil.copytree(PYTHON_DIR / "qx", site / "qx",
                    ignore=shutil.ignore_patterns("__pycache__", "*.so*"))
    env = {k: v for k, v in os.environ.items()
           if k not in ("QX_LIBRARY", "QX_REPLAY", "LD_LIBRARY_PATH")}
    env["PKG_CONFIG_PATH"] = str(prefix / "lib" / "pkgconfig")
    env["PYTHONPATH"] = str(site)
    result = subprocess.run([sys.executable, "-c",
                             "import qx; from qx import _tools; print(qx.library_path()); "
                             "print(_tools.find_replay())"],
                            check=True, capture_output=True, text=True, env=env, cwd=tmp_path)
    library, tool = result.stdout.split()
    assert library == str(prefix / "lib" / "libqx.so.0")
    assert tool == str(prefix / "bin" / "qx-replay")
