"""qx.replay_features against qx-replay's own feature file, its dtypes, its errors and its
progress bar."""

import csv
import math
import os
import subprocess
import warnings
from pathlib import Path

import pandas as pd
import pytest

import qx
from qx import _install, _tools
from qx.replay import PATTERN_FLAGS, ReplayError, read_features

REPO = Path(__file__).resolve().parents[2]
SAMPLE = REPO / "samples" / "market_data"
SAMPLE_EVENTS = 21803  # rows of the sample's files


@pytest.fixture(scope="session")
def tool():
    try:
        return _tools.find_replay()
    except _tools.ReplayToolNotFound:
        if os.environ.get("QX_REPLAY"):
            raise  # named but missing: a broken setup, not a reason to skip
        pytest.skip("qx-replay is not built (set QX_REPLAY)")


def tool_features(tool, tmp_path, every, fmt="csv"):
    out = tmp_path / ("features." + fmt)
    subprocess.run(
        [tool, "--quiet", "--every", every, "--features-format", fmt, "--features", str(out), str(SAMPLE)],
        check=True,
    )
    return out


def assert_row_matches_text(row, text):
    """One frame row against the tool's CSV fields, read without pandas."""
    for name, field in text.items():
        value = row[name]
        if name in ("venue", "symbol"):
            assert value == field
        elif name in PATTERN_FLAGS:
            assert bool(value) == (field == "1") and field in ("0", "1"), name
        elif name == "signal_state":
            assert (pd.isna(value) and field == "") or value == field, name
        elif name in ("ts_exchange_ns", "regime"):
            assert value == int(field), name
        elif field == "":
            assert math.isnan(value), name
        else:
            assert value == float(field) or (math.isnan(value) and field == "NaN"), (name, value, field)


@pytest.mark.parametrize("every", ["1s", "10ms", "event", pd.Timedelta("10ms")])
def test_replay_equals_the_tools_own_csv(tool, tmp_path, every):
    every_text = "10ms" if isinstance(every, pd.Timedelta) else every
    with open(tool_features(tool, tmp_path, every_text), newline="") as f:
        expected = list(csv.DictReader(f))
    frame = qx.replay_features(SAMPLE, every=every, progress=False)

    assert len(frame) == len(expected) > 0
    assert list(frame.columns[:2]) == ["ts_exchange_ns", "time"]
    assert list(frame.columns.drop("time")) == list(expected[0].keys())
    for i, text in enumerate(expected):
        assert_row_matches_text(frame.iloc[i], text)
    assert (frame["time"] == pd.to_datetime(frame["ts_exchange_ns"], unit="ns", utc=True)).all()
    assert frame.attrs["events"] == SAMPLE_EVENTS


def test_dtypes_are_the_documented_ones(tool):
    frame = qx.replay_features(SAMPLE, every="100ms", progress=False)
    dtypes = frame.dtypes.astype(str).to_dict()
    assert dtypes["ts_exchange_ns"] == "int64"
    assert dtypes["time"] == "datetime64[ns, UTC]"
    assert dtypes["venue"] == dtypes["symbol"] == "category"
    assert dtypes["regime"] == "int8"
    assert list(frame["signal_state"].cat.categories) == ["neutral", "long_bias", "short_bias", "blocked"]
    assert {dtypes[f] for f in PATTERN_FLAGS} == {"bool"}
    assert {dtypes[c] for c in ("best_bid", "mid", "cumulative_delta", "vwap", "vpin", "classic_rv")} == {
        "float64"
    }


def test_feature_files_read_alike_as_csv_and_json_lines(tool, tmp_path):
    from_csv = read_features(tool_features(tool, tmp_path, "10ms", "csv"))
    from_jsonl = read_features(tool_features(tool, tmp_path, "10ms", "jsonl"))
    pd.testing.assert_frame_equal(from_csv, from_jsonl, check_categorical=False)
    pd.testing.assert_frame_equal(from_csv, qx.replay_features(SAMPLE, "10ms", progress=False))


def store_trade(seq, ts):
    return (
        '{"schema":1,"seq":%d,"price":100,"size":2,"aggressor":"Ask","ts_exchange_ns":%d,'
        '"ts_recv_ns":%d}\n' % (seq, ts, ts)
    )


def test_names_are_text_as_they_stand_and_absent_values_nan(tool, tmp_path):
    # A venue "NA" (pandas would read it as missing) and a symbol with a comma and a quote
    # (quoted in the CSV); trades without a book: no book columns, no mid.
    sym = tmp_path / "store" / "NA" / "%A%2CB%22C"
    sym.mkdir(parents=True)
    (sym / "trades.jsonl").write_text("".join(store_trade(i, i * 1000) for i in range(1, 4)))
    frame = qx.replay_features(tmp_path / "store", every="event", progress=False)
    assert list(frame["venue"].astype(str)) == ["NA"] * 3
    assert list(frame["symbol"].astype(str)) == ['A,B"C'] * 3
    assert frame[["best_bid", "best_ask", "mid", "spread"]].isna().all().all()
    assert list(frame["cumulative_delta"]) == [2.0, 4.0, 6.0]


def test_an_empty_replay_is_an_empty_frame_with_the_columns(tool, tmp_path):
    (tmp_path / "empty").mkdir()
    frame = qx.replay_features(tmp_path / "empty", progress=False)
    assert frame.empty
    assert "vpin" in frame.columns and str(frame.dtypes["time"]) == "datetime64[ns, UTC]"


def bad_row_file(tmp_path):
    path = tmp_path / "bad.jsonl"
    path.write_text('{"venue":"V","symbol":"S","schema":1}\n')
    return path


ERROR_CASES = [
    # (name, call, exception, exit status or None, texts in the message)
    ("missing input", lambda p: qx.replay_features(p / "nowhere"), ReplayError, 1, ["nowhere"]),
    ("bad interval", lambda p: qx.replay_features(SAMPLE, every="0s"), ReplayError, 2, ["not an interval: 0s"]),
    ("bad row, strict", lambda p: qx.replay_features(bad_row_file(p), strict=True), ReplayError, 5, ["bad.jsonl:1"]),
    (
        "tool given but missing",
        lambda p: qx.replay_features(SAMPLE, replay_tool=str(p / "no-tool")),
        _tools.ReplayToolNotFound,
        None,
        ["no-tool: no such file"],
    ),
]


@pytest.mark.parametrize("name,call,exception,status,texts", ERROR_CASES, ids=[c[0] for c in ERROR_CASES])
def test_failures_raise_with_exit_status_and_message(tool, tmp_path, name, call, exception, status, texts):
    with pytest.raises(exception) as info:
        call(tmp_path)
    for text in texts:
        assert text in str(info.value)
    if status is not None:
        assert info.value.exit_status == status
        assert all(text in info.value.stderr for text in texts)
        assert info.value.command[0] == tool


def test_tool_not_found_names_every_place_tried(tmp_path, monkeypatch):
    monkeypatch.setenv("QX_REPLAY", str(tmp_path / "missing-qx-replay"))
    with pytest.raises(_tools.ReplayToolNotFound) as info:
        qx.replay_features(SAMPLE)
    assert str(tmp_path / "missing-qx-replay") in str(info.value)
    assert "no such file" in str(info.value)

    # Nothing named, nothing beside the package, no build tree, nothing on PATH.
    monkeypatch.delenv("QX_REPLAY")
    monkeypatch.setenv("PATH", str(tmp_path))
    monkeypatch.setattr(_tools, "_PACKAGE_DIR", tmp_path / "site" / "qx")
    monkeypatch.setattr(_install, "DEFAULT_PREFIX", tmp_path / "no-prefix")
    with pytest.raises(_tools.ReplayToolNotFound) as info:
        _tools.find_replay()
    places = [where for where, _ in info.value.tried]
    assert places == [
        str(tmp_path / "site" / "qx" / "bin" / "qx-replay"),
        str(tmp_path / "build" / "tools" / "qx-replay"),
        str(tmp_path / "build" / "release" / "tools" / "qx-replay"),
        str(tmp_path / "build" / "gcc" / "tools" / "qx-replay"),
        "qx-replay on PATH",
    ]
    for place in places:
        assert place in str(info.value)


def test_a_file_that_is_not_executable_is_passed_over(tmp_path, monkeypatch, tool):
    bin_dir = tmp_path / "site" / "qx" / "bin"
    bin_dir.mkdir(parents=True)
    (bin_dir / "qx-replay").write_text("not a program")
    monkeypatch.delenv("QX_REPLAY", raising=False)
    monkeypatch.setattr(_tools, "_PACKAGE_DIR", tmp_path / "site" / "qx")
    monkeypatch.setenv("PATH", os.path.dirname(tool))
    assert _tools.find_replay() == tool


@pytest.mark.parametrize(
    "progress,shown",
    [(True, True), (False, False), (None, False)],  # None: stderr here is not a terminal
)
def test_progress_bar_on_and_off(tool, capfd, progress, shown):
    frame = qx.replay_features(SAMPLE, every="1s", progress=progress)
    err = capfd.readouterr().err
    assert frame.attrs["events"] == SAMPLE_EVENTS  # counted either way
    if shown:
        assert "replaying" in err and "100%" in err and "%d events" % SAMPLE_EVENTS in err
    else:
        assert err == ""


def test_research_inputs_pass_through_to_the_tool(tool, tmp_path):
    """CSV files with a mapping given as a dict, and a LOBSTER pair, replay as the same rows in
    the store's combined form."""
    t0 = 1767225600000000000
    combined = tmp_path / "combined.jsonl"
    rows = []
    csv_rows = ["time,px,qty,side"]
    for i in range(12):
        ts = t0 + i * 100000000
        rows.append('{"venue":"V","symbol":"S","seq":0,"price":%d,"size":%d,"aggressor":"%s",'
                    '"ts_exchange_ns":%d,"ts_recv_ns":%d}' % (100 + i % 3, 1 + i,
                       "Bid" if i % 2 == 0 else "Ask", ts, ts))
        csv_rows.append("%d,%.2f,%d,%s" % (ts // 1000000, (100 + i % 3) / 100, 1 + i,
                                            "sell" if i % 2 == 0 else "buy"))
    combined.write_text("\n".join(rows) + "\n")
    trades = tmp_path / "trades.csv"
    trades.write_text("\n".join(csv_rows) + "\n")
    mapping = {"time_column": "time", "time_unit": "ms", "venue": "V", "symbol": "S",
               "price_column": "px", "price_scale": 100, "size_column": "qty",
               "side_column": "side", "trades": {"bid": ["sell"], "ask": ["buy"]}}
    expected = qx.replay_features(combined, every="event", progress=False)
    got = qx.replay_features([], every="event", progress=False, csv_trades=trades,
                             csv_mapping=mapping)
    pd.testing.assert_frame_equal(got, expected)
    assert len(got) == 12

    messages = tmp_path / "AAPL_2012-06-21_34200000_57600000_message_1.csv"
    messages.write_text("34200,1,1,100,5855300,1\n34201,5,2,7,5855700,1\n")
    (tmp_path / "AAPL_2012-06-21_34200000_57600000_orderbook_1.csv").write_text(
        "9999999999,0,5855300,100\n9999999999,0,5855300,100\n")
    frame = qx.replay_features([], every="event", progress=False, lobster=messages,
                               lobster_options={"price_unit": 100, "venue": "NDQ"})
    assert list(frame.symbol) == ["AAPL"] and list(frame.venue) == ["NDQ"]
    # 9:30:01 New York summer time is 13:30:01 UTC.
    assert frame.time.iloc[0] == pd.Timestamp("2012-06-21T13:30:01Z")


def test_the_clock_is_the_event_clock_unless_asked(tool):
    cmd = qx.replay.command(SAMPLE)
    assert cmd[cmd.index("--clock") + 1] == "event"
    cmd = qx.replay.command(SAMPLE, clock="system")
    assert cmd[cmd.index("--clock") + 1] == "system"
    with pytest.raises(ValueError, match="clock"):
        qx.replay_features(SAMPLE, clock="wall")


def test_analytics_settings_change_what_the_trackers_compute(tool):
    default = qx.replay_features(SAMPLE, every="100ms", progress=False)
    small = qx.replay_features(SAMPLE, every="100ms", progress=False, analytics={"vpin_bucket_volume": 10})
    by_symbol = lambda f: f.groupby("symbol", observed=True)["vpin"].nunique()
    assert (by_symbol(default) <= 2).all(), "the sample fills at most one bucket of 5000"
    assert (by_symbol(small) > 10).all()
    same = qx.replay_features(
        SAMPLE, every="100ms", progress=False, analytics=qx.AnalyticsConfig(vpin_bucket_volume=10)
    )
    pd.testing.assert_frame_equal(same, small)
    cols = [c for c in small.columns if c not in ("vpin", "vpin_zscore", "regime")]
    pd.testing.assert_frame_equal(small[cols], default[cols])


REFUSED_ANALYTICS = [
    ({"vpin_bucket_volum": 10}, "vpin_bucket_volum: not an analytics setting"),
    ({"vpin_window": -1}, "vpin_window: -1 is out of range for an unsigned 32-bit integer"),
    ({"kyle_window": 2**32}, "kyle_window: 4294967296 is out of range"),
    ({"cvd_window": "50"}, "cvd_window: expected an integer, found a string"),
    ({"noise_window": 1.5}, "noise_window: expected an integer, found a floating-point number"),
    ({"acd_window": True}, "acd_window: expected an integer, found a boolean"),
]


@pytest.mark.parametrize("settings,text", REFUSED_ANALYTICS, ids=[t for _, t in REFUSED_ANALYTICS])
def test_refused_analytics_settings_raise_value_error_naming_the_key(tool, settings, text):
    with pytest.raises(ValueError) as info:
        qx.replay_features(SAMPLE, progress=False, analytics=settings)
    assert text in str(info.value)
    with pytest.raises(TypeError):
        qx.replay_features(SAMPLE, progress=False, analytics=[("vpin_window", 1)])


EVERY_TEXTS = [  # (every, the tool's --every)
    ("event", "event"),
    ("1s", "1s"),
    ("250us", "250us"),
    ("1m", "1m"),  # the tool's minute
    (" 100ms ", "100ms"),
    ("1S", "1000000000ns"),
    ("1min", "60000000000ns"),
    ("1T", "60000000000ns"),
    ("100L", "100000000ns"),
    ("2H", "7200000000000ns"),
    ("0.5S", "500000000ns"),
    ("1.5s", "1500000000ns"),
    ("1 min", "60000000000ns"),
    ("00:00:01.5", "1500000000ns"),
    (pd.Timedelta("10ms"), "10000000ns"),
]


@pytest.mark.parametrize("every,text", EVERY_TEXTS, ids=[str(e) for e, _ in EVERY_TEXTS])
def test_every_takes_pandas_offset_aliases(every, text):
    assert qx.replay.every_text(every) == text


@pytest.mark.parametrize("every", ["1M", "soon", "-1S", "1Q", "0S"])
def test_every_refuses_intervals_without_a_fixed_length(every):
    with pytest.raises(ValueError, match="every"):
        qx.replay.every_text(every)


def test_a_replay_without_rows_warns_and_aliases_match_the_tools_units(tool):
    with pytest.warns(qx.replay.NoRowsWarning, match="no feature row was produced from 21803"):
        empty = qx.replay_features(SAMPLE, every="1h", progress=False)
    assert empty.empty
    pd.testing.assert_frame_equal(
        qx.replay_features(SAMPLE, every="1S", progress=False),
        qx.replay_features(SAMPLE, every="1s", progress=False),
    )


@pytest.mark.parametrize("errors", ["warn", "ignore", "raise"])
def test_bad_rows_warn_with_their_reasons_unless_ignored_or_raised(tool, tmp_path, errors):
    store = tmp_path / "store" / "V" / "S"
    store.mkdir(parents=True)
    good = '{"schema":1,"seq":%d,"price":100,"size":2,"aggressor":"Ask","ts_exchange_ns":%d,"ts_recv_ns":%d}\n'
    (store / "trades.jsonl").write_text(good % (1, 1, 1) + "not json\n" + good % (2, 2, 2) + "{}\n")
    if errors == "raise":
        with pytest.raises(ReplayError) as info:
            qx.replay_features(tmp_path / "store", every="event", progress=False, errors=errors)
        assert info.value.exit_status == 5
        return
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        frame = qx.replay_features(tmp_path / "store", every="event", progress=False, errors=errors)
    skipped = [w for w in caught if issubclass(w.category, qx.replay.SkippedRowsWarning)]
    assert len(skipped) == (1 if errors == "warn" else 0)
    if skipped:
        assert "2 rows were left out" in str(skipped[0].message)
        assert "trades.jsonl:2: not valid JSON" in str(skipped[0].message)
        assert skipped[0].filename == __file__, "the warning points at the caller"
    assert frame.attrs["skipped_rows"] == 2
    assert [b["line"] for b in frame.attrs["bad_rows"]] == [2, 4]
    assert len(frame) == 2
    with pytest.raises(ValueError, match="errors"):
        qx.replay_features(tmp_path / "store", errors="skip")


def test_index_time_or_instrument(tool):
    plain = qx.replay_features(SAMPLE, every="100ms", progress=False)
    by_time = qx.replay_features(SAMPLE, every="100ms", progress=False, index="time")
    assert by_time.index.name == "time" and by_time.index.is_monotonic_increasing
    pd.testing.assert_frame_equal(by_time.reset_index(), plain[by_time.reset_index().columns])
    by_instrument = qx.replay_features(SAMPLE, every="100ms", progress=False, index="instrument")
    assert list(by_instrument.index.names) == ["venue", "symbol", "time"]
    assert len(by_instrument.loc[("CME", "ESZ6")]) == (plain["symbol"] == "ESZ6").sum()
    with pytest.raises(ValueError, match="index"):
        qx.replay_features(SAMPLE, index="symbol")
