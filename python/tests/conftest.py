"""Runs the tests against the package in this checkout, without installing it.

QX_LIBRARY names the library under test (scripts/test.sh sets it to the fresh g++ build, so a
stale library is never picked up). It is made absolute and loaded once here, before any test
changes the working directory.
"""

import os
import sys
from pathlib import Path

import pytest

PYTHON_DIR = Path(__file__).resolve().parent.parent
REPO = PYTHON_DIR.parent
sys.path.insert(0, str(PYTHON_DIR))

# Both are made absolute here, before any test changes the working directory.
for _variable in ("QX_LIBRARY", "QX_REPLAY"):
    if os.environ.get(_variable):
        os.environ[_variable] = os.path.abspath(os.environ[_variable])

import qx  # noqa: E402
from helpers import write_config  # noqa: E402

qx.load_library()


@pytest.fixture(autouse=True)
def _in_tmp_path(tmp_path, monkeypatch):
    # Engines write an audit log and data relative to the working directory by default.
    monkeypatch.chdir(tmp_path)


@pytest.fixture
def config_path(tmp_path):
    return write_config(tmp_path)


@pytest.fixture
def engine(config_path):
    """A started engine with the built-in settings and the mock adapter."""
    with qx.Engine(config_path) as started:
        started.start()
        yield started


@pytest.fixture
def route():
    return qx.Route(route="r1", account="acct", venue="CME", symbol="ESZ6")
