"""The declarations, the library search and the named constants."""

import json
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

import qx
from qx import _cdef_gen, _native

PYTHON_DIR = Path(__file__).resolve().parent.parent
HEADER = PYTHON_DIR.parent / "include" / "qx" / "qx.h"
PACKAGE = PYTHON_DIR / "qx"


def test_declarations_match_the_header():
    # _qx.cdef is generated from the header; a header change without regenerating it would
    # let Python read records with a stale layout.
    expected = _cdef_gen.generate(HEADER.read_text(encoding="utf-8"))
    assert (PACKAGE / "_qx.cdef").read_text(encoding="utf-8") == expected, (
        "regenerate: PYTHONPATH=python /usr/bin/python3 -m qx._cdef_gen include/qx/qx.h "
        "python/qx/_qx.cdef")


def test_every_export_is_wrapped():
    exports = re.findall(r"^QX_API\b[^(]*?\b(qx_\w+)\s*\(", HEADER.read_text(), re.M)
    assert len(exports) > 100
    sources = "\n".join(p.read_text() for p in PACKAGE.glob("*.py"))
    missing = [name for name in exports if not re.search(r"\b%s\b" % name, sources)]
    assert missing == []


# Record sizes the header states; a mismatch means cffi lays the record out differently.
@pytest.mark.parametrize("ctype,size", [
    ("qx_symbol_ref_t", 24), ("qx_route_config_t", 80), ("qx_order_request_t", 104),
    ("qx_amend_request_t", 80), ("qx_cancel_request_t", 64), ("qx_execution_event_t", 496),
    ("qx_order_state_t", 256), ("qx_execution_health_t", 16), ("qx_execution_metrics_t", 40),
    ("qx_execution_journal_config_t", 24), ("qx_wal_integrity_report_t", 56),
    ("qx_segmented_wal_integrity_report_t", 64), ("qx_checkpoint_store_integrity_report_t", 64),
    ("qx_recovery_request_t", 24), ("qx_concurrent_engine_config_t", 12),
    ("qx_execution_command_report_t", 24), ("qx_twap_parent_order_t", 128),
    ("qx_twap_child_plan_t", 336), ("qx_twap_progress_t", 56),
    ("qx_signal_config_parameter_t", 48), ("qx_signal_replay_event_t", 80),
    ("qx_signal_replay_config_t", 24),
])
def test_record_sizes(ctype, size):
    assert _native.ffi.sizeof(ctype) == size


def _defines(prefix):
    text = (PACKAGE / "_qx.cdef").read_text()
    return {name[len(prefix):]: int(value)
            for name, value in re.findall(r"^#define (%s\w+) (\d+)$" % prefix, text, re.M)}


@pytest.mark.parametrize("enum,prefix", [
    (qx.Side, "QX_SIDE_"), (qx.BookAction, "QX_BOOK_"), (qx.CallbackKind, "QX_CALLBACK_"),
    (qx.WalSync, "QX_WAL_SYNC_"), (qx.WalFailure, "QX_WAL_FAILURE_"),
    (qx.SignalParameterKind, "QX_SIGNAL_PARAMETER_"), (qx.OrderSide, "QX_ORDER_SIDE_"),
    (qx.OrderType, "QX_ORDER_TYPE_"), (qx.TimeInForce, "QX_TIF_"),
    (qx.OrderStatus, "QX_ORDER_STATUS_"), (qx.ExecKind, "QX_EXEC_"),
    (qx.RejectReason, "QX_REJECT_"), (qx.CommandKind, "QX_COMMAND_"),
    (qx.JournalSync, "QX_JOURNAL_SYNC_"),
])
def test_enumerations_match_the_header_constants(enum, prefix):
    assert {m.name: m.value for m in enum} == _defines(prefix)


def test_quality_bits_match_the_header():
    members = {m.name: m.value for m in qx.Quality if m.value}
    assert members == _defines("QX_QUALITY_")


def test_versions_and_build_info():
    assert qx.api_version() == qx.execution_api_version() == qx.EXPECTED_API_VERSION
    assert qx.build_info().startswith("qx_ffi_c/")
    assert os.path.samefile(qx.library_path(), os.environ.get("QX_LIBRARY") or qx.library_path())


def test_package_version_is_the_library_version_and_written_once():
    # build_info carries the C library's release version (CMake's project version).
    assert qx.build_info() == "qx_ffi_c/" + qx.__version__
    tomllib = pytest.importorskip("tomllib")
    pyproject = tomllib.loads((PYTHON_DIR / "pyproject.toml").read_text())
    assert "version" not in pyproject["project"]
    assert pyproject["project"]["dynamic"] == ["version"]
    assert pyproject["tool"]["setuptools"]["dynamic"]["version"] == {
        "attr": "qx._version.__version__"}


SEARCH_SCRIPT = """
import json, sys
sys.path.insert(0, sys.argv[1])
import qx
try:
    qx.load_library()
    print(json.dumps({"path": qx.library_path()}))
except qx.LibraryNotFound as error:
    print(json.dumps({"tried": error.tried, "text": str(error)}))
"""


def _search(package_root, env_library=None):
    """Runs the library search in a fresh interpreter over a copy of the package."""
    env = {k: v for k, v in os.environ.items() if k not in ("QX_LIBRARY", "LD_LIBRARY_PATH")}
    if env_library is not None:
        env["QX_LIBRARY"] = env_library
    result = subprocess.run([sys.executable, "-c", SEARCH_SCRIPT, str(package_root)], env=env,
                            capture_output=True, text=True, check=True)
    return json.loads(result.stdout)


@pytest.fixture
def package_copy(tmp_path):
    """The package copied outside the checkout (so no build tree is beside it)."""
    root = tmp_path / "site"
    shutil.copytree(PACKAGE, root / "qx", ignore=shutil.ignore_patterns("__pycache__", "*.so*"))
    return root


def test_search_order_and_report_when_nothing_loads(package_copy):
    if shutil.which("ldconfig") and b"libqx.so" in subprocess.run(
            ["ldconfig", "-p"], capture_output=True).stdout:
        pytest.skip("a libqx is installed on the system library path")
    found = _search(package_copy)
    labels = [label for label, _ in found["tried"]]
    assert labels[:2] == [str(package_copy / "qx" / "libqx.so"),
                          str(package_copy / "qx" / "libqx.so.0")]
    assert labels[-2:] == ["system library path: libqx.so.0", "system library path: libqx.so"]
    # Between them, the installed copies: libqx.so.0 under the library directories of the
    # install prefixes (/usr/local here, which every machine has).
    assert labels[2] == "/usr/local/lib/libqx.so.0"
    assert all(label.endswith("/libqx.so.0") for label in labels[2:-2])
    assert found["tried"][0][1] == "not found"
    assert "QX_LIBRARY" in found["text"]


def test_library_beside_the_package_is_found(package_copy):
    shutil.copy(qx.library_path(), package_copy / "qx" / "libqx.so")
    assert _search(package_copy) == {"path": str(package_copy / "qx" / "libqx.so")}


@pytest.mark.parametrize("named,reason", [
    ("{tmp}/missing/libqx.so", "not found"),
    ("{tmp}/not-a-library.so", "not-a-library.so"),  # the loader's text names the file
])
def test_a_named_library_that_does_not_load_stops_the_search(package_copy, tmp_path, named,
                                                             reason):
    (tmp_path / "not-a-library.so").write_text("text")
    shutil.copy(qx.library_path(), package_copy / "qx" / "libqx.so")
    named = named.format(tmp=tmp_path)
    found = _search(package_copy, env_library=named)
    # The copy beside the package is not used: QX_LIBRARY was named and failed.
    assert [label for label, _ in found["tried"]] == ["QX_LIBRARY=%s" % named]
    assert reason in found["tried"][0][1]


def test_build_tree_is_searched_from_a_checkout(monkeypatch):
    monkeypatch.delenv("QX_LIBRARY", raising=False)
    labels = [label for label, _ in _native.candidates()]
    repo = PYTHON_DIR.parent
    assert labels[2:6] == [str(repo / d / "libqx.so")
                           for d in ("build", "build/release", "build/gcc", "build/clang")]
