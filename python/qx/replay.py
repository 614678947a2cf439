"""Replays recorded market data into a pandas DataFrame of feature rows.

The bulk work stays native: :func:`replay_features` runs ``qx-replay --features -`` (found as
:mod:`qx._tools` describes) and streams its CSV output straight into ``pandas.read_csv``, so
no event passes through Python. The tool's machine-readable progress lines drive a tqdm bar.
Nothing here needs ``libqx.so``.

The frame has the tool's columns in the tool's order (see the README's "Feature time series")
plus ``time``, the exchange time as ``datetime64[ns, UTC]``, right after ``ts_exchange_ns``:

- ``ts_exchange_ns``: ``int64`` nanoseconds since the Unix epoch;
- ``venue``, ``symbol``: categoricals (text exactly as written, never read as missing);
- ``signal_state``: categorical of ``neutral``, ``long_bias``, ``short_bias``, ``blocked``;
  NaN before the instrument's first signal;
- ``regime``: ``int8`` (0 to 3);
- the 14 pattern flags: ``bool``;
- every other column: ``float64``; an absent value (no book, no trade, no signal yet) is NaN,
  and a value the tool wrote as ``NaN``, ``inf`` or ``-inf`` keeps that value.

Rows are in replay order (instruments interleaved, as the tool writes them). ``frame.attrs``
holds ``events`` (events replayed), ``input_bytes`` and ``seconds`` (wall time of the replay).
"""

import collections.abc
import dataclasses
import datetime
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import warnings

import pandas as pd

from . import _tools

PATTERN_FLAGS = (
    "imbalance_detected",
    "stacked_imbalance_detected",
    "absorption_detected",
    "exhaustion_detected",
    "initiation_detected",
    "tailing_detected",
    "iceberg_detected",
    "spoofing_detected",
    "flip_detected",
    "liquidity_gap_detected",
    "stop_hunt_detected",
    "hidden_accumulation",
    "hidden_distribution",
    "trapped_traders_detected",
)

_FLOAT_COLUMNS = (
    "best_bid",
    "best_ask",
    "mid",
    "spread",
    "delta",
    "cumulative_delta",
    "vwap",
    "poc",
    "effective_spread_bps",
    "kyle_lambda_bps",
    "vpin",
    "vpin_zscore",
    "classic_rv",
)

# The columns qx-replay writes, in its order.
FEATURE_COLUMNS = (
    ("ts_exchange_ns", "venue", "symbol")
    + _FLOAT_COLUMNS
    + ("regime", "signal_state", "signal_confidence_bps")
    + PATTERN_FLAGS
)

SIGNAL_STATES = ("neutral", "long_bias", "short_bias", "blocked")
SIGNAL_STATE_DTYPE = pd.CategoricalDtype(SIGNAL_STATES)

# What each exit status of qx-replay means.
EXIT_STATUS_TEXT = {
    1: "an input is missing or unreadable, an output not written, or no engine",
    2: "bad command line",
    3: "the engine refused some events",
    4: "a damaged write-ahead log",
    5: "a bad row under strict reading",
    6: "a row too far out of receive-time order for the streaming reader",
}

# Read as the tool writes them; everything else in FEATURE_COLUMNS is float64.
_READ_DTYPES = dict(
    {name: "float64" for name in _FLOAT_COLUMNS + ("signal_confidence_bps",)},
    ts_exchange_ns="int64",
    venue="category",
    symbol="category",
    regime="int8",
    signal_state="category",
    **{name: "bool" for name in PATTERN_FLAGS}
)
# Only these may be empty; venue and symbol are text as it stands (a symbol "NA" stays "NA").
_NA_VALUES = dict(
    {name: ["", "NaN"] for name in _FLOAT_COLUMNS + ("signal_confidence_bps",)},
    signal_state=[""],
)


class ReplayError(Exception):
    """qx-replay failed: ``exit_status`` is its exit status (negative: killed by that
    signal), ``stderr`` what it printed on standard error and ``command`` what was run."""

    def __init__(self, exit_status, stderr, command=()):
        self.exit_status = exit_status
        self.stderr = stderr
        self.command = list(command)
        super().__init__(exit_status, stderr, self.command)

    def __str__(self):
        meaning = EXIT_STATUS_TEXT.get(self.exit_status)
        text = "qx-replay exited with status %d" % self.exit_status
        if meaning:
            text += " (%s)" % meaning
        detail = self.stderr.strip()
        return "%s: %s" % (text, detail) if detail else text


# Intervals the tool reads itself: a whole number and ns, us, ms, s, m (minutes) or h.
_TOOL_INTERVAL = re.compile(r"[0-9]+(ns|us|ms|s|m|h)")
# pandas.Timedelta texts of a fixed length, for what is not an offset alias ("1.5s", "1 min",
# "00:00:01.5"); "1M" stays refused (a month to offsets, a deprecated minute to Timedelta).
_TIMEDELTA_TEXT = re.compile(
    r"[0-9]*\.?[0-9]+ *(ns|us|ms|s|sec|min|m|h|hr|d|day|days)|[0-9]+:[0-9]{2}:[0-9]{2}(\.[0-9]+)?"
)


class NoRowsWarning(UserWarning):
    """A replay read events but produced no feature row."""


class SkippedRowsWarning(UserWarning):
    """A replay left bad input rows out (counted in the frame's attrs)."""


ERRORS = ("warn", "raise", "ignore")
INDEXES = (None, "time", "instrument")


def _indexed(frame, index):
    """`frame` with the index asked for: rows numbered (None), ``time``, or (``venue``,
    ``symbol``, ``time``) with each instrument's rows together in their replay order."""
    if index == "time":
        return frame.set_index("time")
    if index == "instrument":  # grouped by instrument, each in its replay order
        grouped = frame.sort_values(["venue", "symbol"], kind="stable")
        return grouped.set_index(["venue", "symbol", "time"])
    return frame


def every_text(every):
    """The ``--every`` argument for `every`: ``"event"``; an interval text, either the tool's
    own (``"1s"``, ``"250us"``, ``"1m"`` for a minute) or a pandas offset alias of a fixed
    length (``"1S"``, ``"1min"``, ``"1T"``, ``"100L"``, ``"2H"``, ``"0.5S"``) or a
    ``pandas.Timedelta`` text (``"1.5s"``, ``"1 min"``); or a ``datetime.timedelta`` /
    ``pandas.Timedelta`` (whole nanoseconds). Intervals without a fixed length (a month) are
    refused with ValueError."""
    if isinstance(every, pd.Timedelta):
        return "%dns" % every.value
    if isinstance(every, datetime.timedelta):
        return "%dns" % pd.Timedelta(every).value
    if not isinstance(every, str):
        raise TypeError("every must be 'event', an interval text such as '1s', or a timedelta")
    text = every.strip()
    if text == "event" or _TOOL_INTERVAL.fullmatch(text):
        return text
    try:
        interval = pd.Timedelta(pd.tseries.frequencies.to_offset(text))
    except (TypeError, ValueError):
        interval = None
    if interval is None and _TIMEDELTA_TEXT.fullmatch(text):
        try:
            interval = pd.Timedelta(text)
        except (TypeError, ValueError):
            interval = None
    if interval is None or pd.isna(interval):
        raise ValueError(
            "every=%r is neither 'event' nor an interval of fixed length ('1s', '100ms', "
            "'1min', '1S', a timedelta)" % (every,)
        ) from None
    if interval.value <= 0:
        raise ValueError("every=%r is not a positive interval" % (every,))
    return "%dns" % interval.value


def _input_list(inputs, required=True):
    if inputs is None:
        inputs = []
    if isinstance(inputs, (str, bytes, os.PathLike)):
        inputs = [inputs]
    paths = [os.fsdecode(p) for p in inputs]
    if not paths and required:
        raise ValueError("no input given")
    return paths


def _mapping_value(value):
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (list, tuple)):
        return ",".join(str(v) for v in value)
    return str(value)


def research_arguments(csv_trades=None, csv_book=None, csv_mapping=None, lobster=None,
                       lobster_options=None):
    """The qx-replay options for CSV and LOBSTER inputs (``--csv-trades``, ``--csv-book``,
    ``--csv-mapping`` or ``--csv KEY=VALUE``, ``--lobster``, ``--lobster-*``)."""
    args = []
    for option, paths in (("--csv-book", csv_book), ("--csv-trades", csv_trades),
                          ("--lobster", lobster)):
        for path in _input_list(paths, required=False):
            args += [option, path]
    if isinstance(csv_mapping, dict):
        for key, value in csv_mapping.items():
            if key in ("trades", "book") and isinstance(value, dict):
                for sub, v in value.items():
                    args += ["--csv", "%s.%s=%s" % (key, sub, _mapping_value(v))]
            else:
                args += ["--csv", "%s=%s" % (key, _mapping_value(value))]
    elif csv_mapping is not None:
        args += ["--csv-mapping", os.fsdecode(csv_mapping)]
    for key, value in (lobster_options or {}).items():
        args += ["--lobster-" + key.replace("_", "-"), str(value)]
    return args


CLOCKS = ("event", "system")


def analytics_json(analytics):
    """The text of an ``--analytics`` file for `analytics`: a mapping of analytics settings
    (the fields of :class:`qx.AnalyticsConfig`; the tool checks names and values) or an
    :class:`qx.AnalyticsConfig`."""
    if dataclasses.is_dataclass(analytics) and not isinstance(analytics, type):
        analytics = dataclasses.asdict(analytics)
    if not isinstance(analytics, collections.abc.Mapping):
        raise TypeError("analytics must be a mapping of analytics settings or an AnalyticsConfig")
    for key in analytics:
        if not isinstance(key, str):
            raise ValueError("analytics setting names are texts, not %r" % (key,))
    return json.dumps(dict(analytics))


def command(
    inputs,
    every="1s",
    *,
    config=None,
    strict=False,
    in_memory=False,
    replay_tool=None,
    clock="event",
    analytics_file=None,
    research=(),
    summary_file=None,
):
    """The qx-replay command line :func:`replay_features` runs (`analytics_file`: the path of
    an ``--analytics`` file; `research`: the options of :func:`research_arguments`)."""
    if clock not in CLOCKS:
        raise ValueError("clock must be 'event' or 'system', not %r" % (clock,))
    tool = _tools.checked(replay_tool) if replay_tool else _tools.find_replay()
    cmd = [tool, "--quiet", "--progress", "--features", "-", "--every", every_text(every)]
    cmd += ["--clock", clock]
    if analytics_file is not None:
        cmd += ["--analytics", os.fsdecode(analytics_file)]
    if summary_file is not None:
        cmd += ["--json", os.fsdecode(summary_file)]
    if config is not None:
        cmd += ["--config", os.fsdecode(config)]
    if strict:
        cmd.append("--strict")
    if in_memory:
        cmd.append("--in-memory")
    cmd += list(research)
    # "--" ends the options, so an input named like an option is still an input.
    return cmd + ["--"] + _input_list(inputs, required=not research)


def _typed(frame):
    """Sets the documented dtypes on a frame read as text or JSON, and adds ``time``."""
    unknown = set(frame["signal_state"].dropna().unique()) - set(SIGNAL_STATES)
    if unknown:
        raise ValueError("unknown signal_state values: %s" % sorted(map(str, unknown)))
    frame["signal_state"] = frame["signal_state"].astype(SIGNAL_STATE_DTYPE)
    for name, dtype in _READ_DTYPES.items():
        if name != "signal_state" and name in frame and frame[name].dtype != dtype:
            frame[name] = frame[name].astype(dtype)
    frame.insert(1, "time", pd.to_datetime(frame["ts_exchange_ns"], unit="ns", utc=True))
    return frame


def _read_csv(source):
    return pd.read_csv(
        source,
        dtype=_READ_DTYPES,
        keep_default_na=False,
        na_values=_NA_VALUES,
        float_precision="round_trip",
    )


def read_features(path):
    """Reads a feature file written by ``qx-replay --features FILE`` (CSV, or JSON lines when
    the name ends in ``.jsonl`` or the first character is ``{``) with the dtypes of
    :func:`replay_features`."""
    path = os.fspath(path)
    with open(path, "rb") as f:
        first = f.read(1)
    if str(path).endswith(".jsonl") or first == b"{":
        # JSON lines: flags are true/false, absent and non-finite values null.
        frame = pd.read_json(path, lines=True, dtype=False, convert_dates=False)
        if frame.empty:
            frame = pd.DataFrame({name: pd.Series(dtype="object") for name in FEATURE_COLUMNS})
        for name in ("venue", "symbol"):
            frame[name] = frame[name].astype(str)
        for name in _FLOAT_COLUMNS + ("signal_confidence_bps",):
            frame[name] = pd.to_numeric(frame[name], errors="raise").astype("float64")
        return _typed(frame)
    return _typed(_read_csv(path))


class _Progress:
    """Reads qx-replay's standard error on a thread: ``progress EVENTS READ TOTAL`` lines move
    the bar (when there is one), every other line is kept for the error message."""

    def __init__(self, stream, show):
        # show: True (a bar at once), "auto" (a bar once the replay lasts), False (none).
        self.events = 0
        self.bytes_read = 0
        self.bytes_total = 0
        self.other = []
        self._stream = stream
        self._show = show
        self._bar = None
        self._thread = threading.Thread(target=self._run, name="qx-replay-progress", daemon=True)
        self._thread.start()

    def _bar_for(self, total):
        if self._bar is None and self._show:
            from tqdm.auto import tqdm  # a notebook widget in a notebook, text elsewhere

            # Shown at once when asked for; otherwise only when the replay lasts (a terminal,
            # a replay of more than half a second), so short replays print nothing.
            self._bar = tqdm(
                total=total,
                unit="B",
                unit_scale=True,
                unit_divisor=1024,
                desc="replaying",
                delay=0 if self._show is True else 0.5,
                file=sys.stderr,
                leave=self._show is True,
            )
        return self._bar

    def _run(self):
        for raw in self._stream:
            line = raw.decode("utf-8", "replace")
            parts = line.split()
            if len(parts) == 4 and parts[0] == "progress" and all(p.isdigit() for p in parts[1:]):
                self.events, self.bytes_read, self.bytes_total = map(int, parts[1:])
                bar = self._bar_for(self.bytes_total)
                if bar is not None:
                    bar.n = min(self.bytes_read, self.bytes_total)
                    bar.set_postfix_str("%d events" % self.events, refresh=False)
                    bar.refresh()
            else:
                self.other.append(line)

    def finish(self):
        self._thread.join()
        if self._bar is not None:
            self._bar.close()
        return "".join(self.other)


def replay_features(
    inputs,
    every="1s",
    *,
    progress=None,
    config=None,
    strict=False,
    in_memory=False,
    replay_tool=None,
    clock="event",
    analytics=None,
    csv_trades=None,
    csv_book=None,
    csv_mapping=None,
    lobster=None,
    lobster_options=None,
    errors="warn",
    index=None,
):
    """Replays `inputs` through the engine and returns the feature time series as a DataFrame.

    `inputs`: a path or a list of paths, as ``qx-replay`` takes them: store roots
    (``<root>/<venue>/<symbol>/book.jsonl``, ``trades.jsonl``), one instrument's directory
    of a store (``<root>/<venue>/<symbol>``), combined ``.jsonl`` files, write-ahead-log
    roots. `every`: ``"1s"``, ``"100ms"``, ``"250us"`` ... (units ns, us, ms, s, m, h), a
    timedelta, or ``"event"`` for a row after every trade. `progress`: ``True`` shows a bar
    on standard error, ``False`` none; ``None`` (the default) shows one when standard error
    is a terminal and the replay lasts more than half a second. `config`, `strict`,
    `in_memory`: the tool's ``--config``, ``--strict`` and ``--in-memory``. `replay_tool`:
    the qx-replay to run instead of the one found. `clock`: ``"event"`` (the default: the
    engine's time is the receive time of the newest event, so the frame depends on the input
    alone) or ``"system"`` (the wall clock, as a live host has it), the tool's ``--clock``.
    `analytics`: analytics settings for the replay's engine, a mapping such as
    ``{"vpin_bucket_volume": 100}`` (the names and limits of :class:`qx.AnalyticsConfig`;
    settings not given keep their defaults) or an :class:`qx.AnalyticsConfig`.

    `errors`: what bad input rows do. ``"warn"`` (the default) leaves them out and warns
    (:class:`SkippedRowsWarning`, with the counts and the first reasons); ``"ignore"`` leaves
    them out silently; ``"raise"`` stops at the first (as ``strict=True``: a
    :class:`ReplayError` with exit status 5). The counts are in ``frame.attrs``
    (``skipped_rows``, ``incomplete_rows``, and ``bad_rows``: the first 20 with file, line and
    reason).

    `index`: ``None`` (rows numbered), ``"time"`` (the ``time`` column as the index) or
    ``"instrument"`` (a (``venue``, ``symbol``, ``time``) MultiIndex, each instrument's rows
    together in their replay order).

    Research data: `csv_trades`, `csv_book` (paths or lists of paths) are CSV files read with
    `csv_mapping` - the path of a mapping file, or a dict of its keys (a ``"trades"`` or
    ``"book"`` dict holds one kind's keys) - and `lobster` LOBSTER files, with
    `lobster_options` such as ``{"price_unit": 100, "utc_offset": "-05:00"}``; `inputs` may
    then be empty (``[]``). See ``docs/replay.md``.

    Raises :class:`ReplayError` when qx-replay fails (the exit status and its message),
    :class:`ValueError` naming the setting when qx-replay refuses an analytics setting or
    `clock` is unknown, :class:`qx._tools.ReplayToolNotFound` when there is no qx-replay.
    """
    research = research_arguments(csv_trades, csv_book, csv_mapping, lobster, lobster_options)
    if index not in INDEXES:
        raise ValueError("index must be None, 'time' or 'instrument', not %r" % (index,))
    if errors not in ERRORS:
        raise ValueError("errors must be 'warn', 'raise' or 'ignore', not %r" % (errors,))
    strict = strict or errors == "raise"
    with tempfile.TemporaryDirectory(prefix="qx-replay-") as work:
        analytics_file = None
        if analytics is not None:
            analytics_file = os.path.join(work, "analytics.json")
            with open(analytics_file, "w", encoding="utf-8") as f:
                f.write(analytics_json(analytics))
        summary_file = os.path.join(work, "summary.json")
        try:
            frame = _run_replay(inputs, every, progress, config, strict, in_memory, replay_tool,
                                clock, analytics_file, research, summary_file)
        except ReplayError as e:
            # The tool names the refused setting: "qx-replay: --analytics FILE: KEY: why".
            if analytics_file and e.exit_status == 2 and "--analytics" in e.stderr:
                reason = e.stderr.strip().split(analytics_file + ": ", 1)[-1]
                raise ValueError("analytics setting refused: " + reason) from None
            raise
        _note_skipped_rows(frame, summary_file, errors)
    return _indexed(frame, index)


def _note_skipped_rows(frame, summary_file, errors):
    """Puts the summary's counts of rows left out in `frame.attrs` and, unless `errors` is
    "ignore", warns when there were any."""
    try:
        with open(summary_file, encoding="utf-8") as f:
            summary = json.load(f)
    except (OSError, ValueError):
        return
    skipped = int(summary.get("skipped_rows", 0))
    incomplete = int(summary.get("incomplete_rows", 0))
    bad = summary.get("bad_rows", [])
    frame.attrs.update(skipped_rows=skipped, incomplete_rows=incomplete, bad_rows=bad[:20])
    if errors == "ignore" or skipped + incomplete == 0:
        return
    first = "; ".join("%s:%s: %s" % (b.get("file"), b.get("line"), b.get("reason")) for b in bad[:3])
    warnings.warn(
        "%d rows were left out (%d skipped, %d incomplete)%s; errors='raise' stops at the "
        "first, frame.attrs['bad_rows'] lists them" % (skipped + incomplete, skipped, incomplete,
                                                       ": " + first if first else ""),
        SkippedRowsWarning,
        stacklevel=3,
    )


def _run_replay(inputs, every, progress, config, strict, in_memory, replay_tool, clock,
                analytics_file, research, summary_file):
    cmd = command(
        inputs,
        every,
        config=config,
        strict=strict,
        in_memory=in_memory,
        replay_tool=replay_tool,
        clock=clock,
        analytics_file=analytics_file,
        research=research,
        summary_file=summary_file,
    )
    if progress is None:
        show = "auto" if sys.stderr.isatty() else False
    else:
        show = bool(progress)
    started = time.monotonic()
    proc = subprocess.Popen(
        cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE
    )
    watcher = _Progress(proc.stderr, show)
    frame = None
    failure = None
    try:
        try:
            frame = _read_csv(proc.stdout)
        except pd.errors.EmptyDataError:
            pass  # no header: the tool stopped before writing; its exit status tells why
        except Exception as e:  # a malformed stream: the tool's own failure explains more
            failure = e
            proc.kill()
    except BaseException:
        proc.kill()  # interrupted: do not leave the tool running
        proc.wait()
        watcher.finish()
        raise
    finally:
        proc.stdout.close()
    status = proc.wait()
    stderr = watcher.finish()
    if status != 0 and not (failure is not None and status == -9):
        raise ReplayError(status, stderr, cmd)
    if failure is not None:
        raise failure
    if frame is None:
        raise ReplayError(status, stderr or "no feature rows were written", cmd)
    frame = _typed(frame)
    frame.attrs.update(
        events=watcher.events,
        input_bytes=watcher.bytes_total,
        seconds=time.monotonic() - started,
    )
    if frame.empty and watcher.events > 0:
        warnings.warn(
            "no feature row was produced from %d events with every=%r: the interval may be "
            "longer than the data's time span (rows are written when an interval ends)"
            % (watcher.events, every),
            NoRowsWarning,
            stacklevel=3,
        )
    return frame
