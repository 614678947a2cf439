"""qx.plot.features and `python3 -m qx plot`, rendered to PNG with the Agg backend."""

import io
import os
import subprocess
import sys
from pathlib import Path

import matplotlib

matplotlib.use("Agg")

import pandas as pd  # noqa: E402
import pytest  # noqa: E402

from qx import plot  # noqa: E402
from qx.replay import read_features  # noqa: E402

REPO = Path(__file__).resolve().parents[2]
PNG_MAGIC = b"\x89PNG\r\n\x1a\n"


@pytest.fixture(scope="module")
def feature_csv(tmp_path_factory):
    """The sample's features every 10 ms, written by qx-replay itself."""
    from qx import _tools

    try:
        tool = _tools.find_replay()
    except _tools.ReplayToolNotFound:
        if os.environ.get("QX_REPLAY"):
            raise
        pytest.skip("qx-replay is not built (set QX_REPLAY)")
    out = tmp_path_factory.mktemp("plot") / "features.csv"
    subprocess.run(
        [tool, "--quiet", "--every", "10ms", "--features", str(out), str(REPO / "samples" / "market_data")],
        check=True,
    )
    return out


def test_figure_has_the_panels_on_one_time_axis_and_renders_to_png(feature_csv):
    frame = read_features(feature_csv)
    fig = plot.features(frame, "ESZ6")
    main_axes = [ax for ax in fig.axes if ax.get_ylabel() != "" and "z (toxic" not in ax.get_ylabel()]
    assert [ax.get_ylabel() for ax in main_axes] == ["price (ticks)", "cum. delta", "VPIN", "realised vol."]
    bottom = fig.axes[4]
    assert all(ax.get_shared_x_axes().joined(ax, bottom) for ax in fig.axes[:5])
    assert "CME/ESZ6" in fig._suptitle.get_text()
    # The mid line holds the instrument's rows only.
    rows = frame[frame["symbol"] == "ESZ6"]
    assert len(fig.axes[0].get_lines()[0].get_xdata()) == len(rows)
    buf = io.BytesIO()
    fig.savefig(buf, format="png")
    assert buf.getvalue().startswith(PNG_MAGIC) and len(buf.getvalue()) > 10000


def test_an_instrument_must_be_in_the_frame_and_named_unambiguously(feature_csv):
    frame = read_features(feature_csv)
    with pytest.raises(ValueError, match="no rows for XNAS/ESZ6; the frame has CME/ESZ6, CME/NQZ6, XETR/SAP"):
        plot.features(frame, "ESZ6", "XNAS")
    twice = pd.concat([frame, frame.assign(venue="XNAS")], ignore_index=True)
    with pytest.raises(ValueError, match="ESZ6 trades on CME, XNAS: name the venue"):
        plot.features(twice, "ESZ6")
    assert "XNAS/ESZ6" in plot.features(twice, "ESZ6", "XNAS")._suptitle.get_text()


def run_cli(*args):
    env = dict(os.environ, PYTHONPATH=str(REPO / "python"))
    return subprocess.run(
        [sys.executable, "-m", "qx", *map(str, args)], capture_output=True, text=True, env=env
    )


def test_cli_plot_writes_a_png_from_csv_and_json_lines(feature_csv, tmp_path):
    jsonl = tmp_path / "features.jsonl"
    frame = read_features(feature_csv)
    # JSON lines as qx-replay writes them: the same keys, null for absent values.
    frame.drop(columns="time").to_json(jsonl, orient="records", lines=True)
    for source in (feature_csv, jsonl):
        out = tmp_path / (source.suffix[1:] + ".png")
        r = run_cli("plot", source, "--symbol", "SAP", "-o", out)
        assert r.returncode == 0, r.stderr
        assert out.read_bytes().startswith(PNG_MAGIC)


@pytest.mark.parametrize(
    "args,status,text",
    [
        (["plot", "{csv}", "--symbol", "NOPE", "-o", "{out}"], 1, "no rows for NOPE"),
        (["plot", "{missing}", "--symbol", "SAP", "-o", "{out}"], 1, "No such file"),
        (["plot", "{csv}", "-o", "{out}"], 2, "--symbol"),
        ([], 2, "COMMAND"),
    ],
)
def test_cli_plot_errors(feature_csv, tmp_path, args, status, text):
    names = {"csv": feature_csv, "out": tmp_path / "out.png", "missing": tmp_path / "missing.csv"}
    r = run_cli(*[a.format(**names) for a in args])
    assert r.returncode == status
    assert text in r.stderr
    assert not (tmp_path / "out.png").exists()
