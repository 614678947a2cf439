"""The package installs without any download, as the README shows."""

import importlib.util
import os
import shutil
import subprocess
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
    result = subprocess.run([str(python), "-c", "import qx; print(qx.__file__); "
                             "print(qx.build_info())"], check=True, capture_output=True,
                            text=True, env=env, cwd=tmp_path)
    location, info = result.stdout.split()
    assert Path(location).is_relative_to(env_dir)
    assert info == qx.build_info()
