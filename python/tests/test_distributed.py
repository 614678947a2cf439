"""qx.distributed.replay_features on a LocalCluster of two worker processes equals the
single-process replay, instrument by instrument."""

import os
from pathlib import Path

import pandas as pd
import pytest

import qx
from qx import _tools
from qx.distributed import combine, instrument_dirs, partition, partition_by_bytes
from qx.replay import ReplayError

REPO = Path(__file__).resolve().parents[2]
SAMPLE = REPO / "samples" / "market_data"

# distributed on this Debian release: its tornado warns about its own event-loop set-up.
pytestmark = pytest.mark.filterwarnings("ignore:make_current is deprecated:DeprecationWarning")


@pytest.fixture(scope="module")
def tool():
    try:
        return _tools.find_replay()
    except _tools.ReplayToolNotFound:
        if os.environ.get("QX_REPLAY"):
            raise
        pytest.skip("qx-replay is not built (set QX_REPLAY)")


@pytest.fixture(scope="module")
def client():
    distributed = pytest.importorskip("distributed")
    with distributed.LocalCluster(
        n_workers=2, processes=True, threads_per_worker=1, dashboard_address=None
    ) as cluster, distributed.Client(cluster) as c:
        yield c


def per_instrument(frame):
    """Each instrument's rows in order, without the instrument columns."""
    out = {}
    for (venue, symbol), rows in frame.groupby(
        [frame["venue"].astype(str), frame["symbol"].astype(str)], sort=True
    ):
        out[(venue, symbol)] = rows.drop(columns=["venue", "symbol"]).reset_index(drop=True)
    return out


@pytest.mark.parametrize("every,partitions", [("10ms", None), ("event", None), ("event", 2)])
def test_distributed_replay_equals_the_local_one(tool, client, every, partitions):
    local = qx.replay_features(SAMPLE, every=every, progress=False)
    spread = qx.distributed.replay_features(
        SAMPLE, client, every=every, partitions=partitions, replay_tool=tool
    )
    assert spread.attrs["partitions"] == (partitions or 3)
    assert spread.attrs["events"] == local.attrs["events"]
    assert list(spread.columns) == list(local.columns)
    assert (spread.dtypes.drop(["venue", "symbol"]) == local.dtypes.drop(["venue", "symbol"])).all()
    mine, theirs = per_instrument(spread), per_instrument(local)
    assert list(mine) == [("CME", "ESZ6"), ("CME", "NQZ6"), ("XETR", "SAP")]
    assert list(mine) == list(theirs)
    for key in mine:  # rows in order, every column
        pd.testing.assert_frame_equal(mine[key], theirs[key], obj=str(key))
    # The combined frame runs in exchange time.
    assert spread["ts_exchange_ns"].is_monotonic_increasing


def test_analytics_settings_reach_every_partition(tool, client):
    settings = {"vpin_bucket_volume": 10, "vpin_window": 5}
    local = qx.replay_features(SAMPLE, every="100ms", progress=False, analytics=settings)
    spread = qx.distributed.replay_features(
        SAMPLE, client, every="100ms", replay_tool=tool, analytics=settings
    )
    assert local["vpin"].nunique() > 10
    mine, theirs = per_instrument(spread), per_instrument(local)
    for key in mine:
        pd.testing.assert_frame_equal(mine[key], theirs[key], obj=str(key))
    with pytest.raises(ValueError, match="vpin_window: -1"):
        qx.distributed.replay_features(SAMPLE, client, replay_tool=tool, analytics={"vpin_window": -1})


def test_a_failing_partition_raises_its_replay_error(tool, client, tmp_path):
    good = tmp_path / "store" / "CME" / "ESZ6"
    bad = tmp_path / "store" / "CME" / "NQZ6"
    for d in (good, bad):
        d.mkdir(parents=True)
    (good / "trades.jsonl").write_text(
        '{"schema":1,"seq":1,"price":100,"size":2,"aggressor":"Ask","ts_exchange_ns":1,"ts_recv_ns":1}\n'
    )
    (bad / "trades.jsonl").write_text("not json\n")
    with pytest.raises(ReplayError) as info:
        qx.distributed.replay_features(tmp_path / "store", client, strict=True, replay_tool=tool)
    assert info.value.exit_status == 5
    assert "NQZ6/trades.jsonl:1" in info.value.stderr


def test_instrument_directories_and_partitions(tmp_path):
    for d in ("XNAS/B", "CME/Z", "CME/A", "CME/empty", "XNAS/A"):
        (tmp_path / d).mkdir(parents=True)
    for d in ("XNAS/B", "CME/Z", "CME/A", "XNAS/A"):
        (tmp_path / d / ("book.jsonl" if d != "CME/Z" else "trades.jsonl")).write_text("")
    (tmp_path / "README").write_text("not a venue")
    dirs = instrument_dirs(tmp_path)
    assert [os.path.relpath(d, tmp_path) for d in dirs] == ["CME/A", "CME/Z", "XNAS/A", "XNAS/B"]
    assert partition(dirs) == [[d] for d in dirs]
    assert partition(dirs, 3) == [dirs[:2], dirs[2:3], dirs[3:]]
    assert partition(dirs, 9) == [[d] for d in dirs]
    with pytest.raises(FileNotFoundError):
        instrument_dirs(tmp_path / "nowhere")


def test_combine_keeps_each_instruments_rows_in_order():
    # With rows after every trade an exchange time may step back within an instrument.
    a = pd.DataFrame({"ts_exchange_ns": [10, 30, 20, 40], "venue": "V", "symbol": "A", "n": [0, 1, 2, 3]})
    b = pd.DataFrame({"ts_exchange_ns": [15, 30, 35], "venue": "V", "symbol": "B", "n": [0, 1, 2]})
    both = combine([a, b])
    assert list(zip(both["symbol"].astype(str), both["n"])) == [
        ("A", 0), ("B", 0), ("A", 1), ("A", 2), ("B", 1), ("B", 2), ("A", 3)
    ]


def test_partitions_hold_about_equal_bytes_in_store_order(tmp_path):
    dirs = ["d%d" % i for i in range(8)]
    cases = [  # (sizes, partitions, expected run lengths)
        ([10] * 8, 4, [2, 2, 2, 2]),
        ([70, 10, 10, 10, 0, 0, 0, 0], 2, [1, 7]),  # one big instrument is a run of its own
        ([1, 1, 1, 1, 1, 1, 1, 93], 2, [7, 1]),
        ([5, 5, 5, 5, 5, 5, 5, 5], 3, [3, 2, 3]),
        ([0] * 8, 3, [3, 3, 2]),  # no bytes: by count
        ([1] * 8, 20, [1] * 8),  # never more runs than instruments
    ]
    for sizes, n, lengths in cases:
        runs = partition_by_bytes(dirs, n, sizes)
        assert [len(r) for r in runs] == lengths, (sizes, n)
        assert [d for r in runs for d in r] == dirs
    with pytest.raises(ValueError):
        partition_by_bytes(dirs, 0, [1] * 8)
    # Sizes read from the files when not given.
    for name, size in (("A", 300), ("B", 100), ("C", 100), ("D", 100)):
        d = tmp_path / "V" / name
        d.mkdir(parents=True)
        (d / "trades.jsonl").write_bytes(b"x" * size)
    found = instrument_dirs(tmp_path)
    assert [len(r) for r in partition_by_bytes(found, 2)] == [1, 3]
