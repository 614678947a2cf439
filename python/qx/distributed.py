"""Replays a store on a dask.distributed cluster, one partition of instruments per task.

A store holds one directory per venue and symbol (``<root>/<venue>/<symbol>/book.jsonl``,
``trades.jsonl``), and an instrument's analytics depend only on its own events, so the
replay splits by instrument: each task runs ``qx-replay`` on the directories of its
instruments (read from storage every worker sees at the same path) and returns a DataFrame;
the client combines them. Partitions are runs of neighbouring instruments holding about the
same number of bytes, a few per worker thread: a task costs a process start and a frame's
conversion whatever its size, so thousands of one-instrument tasks would spend more time on
that than on replaying. Per instrument the rows equal those of a single-process replay of
the whole store (:func:`qx.replay_features`), in the same order.

Nothing here needs ``libqx.so``; ``dask.distributed`` is imported by the caller's client.
"""

import os

import pandas as pd

from . import replay as _replay


def instrument_dirs(store_root):
    """The instrument directories of a store, in the order a replay of the whole store reads
    them (venue directories, then symbol directories, in name order); a directory counts
    when it holds ``book.jsonl`` or ``trades.jsonl``."""
    root = os.path.abspath(os.fsdecode(store_root))
    if not os.path.isdir(root):
        raise FileNotFoundError("no store directory at %s" % root)
    found = []
    # Byte order, as the tool sorts its directory listings.
    for venue in sorted(os.listdir(root), key=os.fsencode):
        venue_dir = os.path.join(root, venue)
        if not os.path.isdir(venue_dir):
            continue
        for symbol in sorted(os.listdir(venue_dir), key=os.fsencode):
            symbol_dir = os.path.join(venue_dir, symbol)
            if os.path.isfile(os.path.join(symbol_dir, "book.jsonl")) or os.path.isfile(
                os.path.join(symbol_dir, "trades.jsonl")
            ):
                found.append(symbol_dir)
    return found


def partition(dirs, partitions=None):
    """Splits instrument directories into at most `partitions` runs of neighbours (one
    instrument per partition when `partitions` is None), keeping their order."""
    if partitions is None or partitions >= len(dirs):
        return [[d] for d in dirs]
    if partitions < 1:
        raise ValueError("partitions must be at least 1")
    size, extra = divmod(len(dirs), partitions)
    out, start = [], 0
    for i in range(partitions):
        end = start + size + (1 if i < extra else 0)
        out.append(list(dirs[start:end]))
        start = end
    return out


def instrument_bytes(dir_):
    """The bytes of an instrument directory's ``book.jsonl`` and ``trades.jsonl``."""
    total = 0
    for name in ("book.jsonl", "trades.jsonl"):
        try:
            total += os.path.getsize(os.path.join(dir_, name))
        except OSError:
            pass
    return total


def partition_by_bytes(dirs, partitions, sizes=None):
    """Splits instrument directories into at most `partitions` runs of neighbours holding about
    the same number of bytes, keeping their order: each run ends where the bytes so far come
    nearest the next equal share of the total. `sizes` (bytes per directory) defaults to
    :func:`instrument_bytes` of each."""
    if partitions < 1:
        raise ValueError("partitions must be at least 1")
    if sizes is None:
        sizes = [instrument_bytes(d) for d in dirs]
    total = sum(sizes)
    if partitions >= len(dirs) or total == 0:
        return partition(dirs, partitions)
    out, run, so_far = [], [], 0
    for dir_, size in zip(dirs, sizes):
        # Scaled by `partitions` so that the shares stay integers.
        share = total * (len(out) + 1)
        before, after = so_far * partitions, (so_far + size) * partitions
        if run and len(out) < partitions - 1 and after > share and share - before < after - share:
            out.append(run)  # this run ends nearer its share without the next instrument
            run = []
        run.append(dir_)
        so_far += size
        if len(out) < partitions - 1 and so_far * partitions >= total * (len(out) + 1):
            out.append(run)
            run = []
    if run:
        out.append(run)
    return out


def default_partitions(client, per_thread):
    """`per_thread` partitions for every worker thread of the cluster (at least one)."""
    threads = sum(client.nthreads().values())
    return max(1, per_thread * max(threads, 1))


def replay_partition(dirs, every, options):
    """One task: replays the instruments in `dirs` in this process (no progress bar)."""
    return _replay.replay_features(dirs, every, progress=False, **options)


def combine(frames):
    """Concatenates partition frames into one, ordered by exchange time; rows of one instrument
    keep their replay order, and rows at one time follow the instruments' store order.

    A row is placed by the newest exchange time of its instrument's rows up to it (with
    ``every="event"`` a trade's exchange time may step back); that key never decreases
    within an instrument, so a stable sort keeps each instrument's rows in order."""
    frames = [f for f in frames if f is not None]
    if not frames:
        raise ValueError("no partition frames to combine")
    attrs = {
        "events": sum(f.attrs.get("events", 0) for f in frames),
        "input_bytes": sum(f.attrs.get("input_bytes", 0) for f in frames),
        "skipped_rows": sum(f.attrs.get("skipped_rows", 0) for f in frames),
        "incomplete_rows": sum(f.attrs.get("incomplete_rows", 0) for f in frames),
        "partitions": len(frames),
    }
    frame = pd.concat(frames, ignore_index=True)
    for name in ("venue", "symbol"):  # categories of the partitions differ: unite them
        frame[name] = frame[name].astype(str).astype("category")
    instrument = frame["venue"].astype(str) + "\0" + frame["symbol"].astype(str)
    key = frame.groupby(instrument.values, sort=False)["ts_exchange_ns"].cummax()
    frame = frame.iloc[key.argsort(kind="stable")].reset_index(drop=True)
    frame.attrs.update(attrs)
    return frame


def replay_features(
    store_root, client, every="1s", *, partitions=None, partitions_per_thread=4, **options
):
    """Replays the store at `store_root` on the dask cluster of `client` and returns the
    combined feature frame (the columns and dtypes of :func:`qx.replay_features`).

    The work is split into runs of neighbouring instruments of about equal bytes:
    `partitions` tasks, by default `partitions_per_thread` (4) for every worker thread the
    cluster has now, and never more than one per instrument. Every worker runs ``qx-replay``
    itself, found as :mod:`qx._tools` describes on the worker (``QX_REPLAY`` in the worker's
    environment, or pass ``replay_tool=``), and reads the store at the same absolute path as
    the client: use storage every machine mounts at the same place. `options` go to
    :func:`qx.replay_features` in each task (``config``, ``strict``, ``in_memory``,
    ``replay_tool``, ``clock``, ``analytics``). On the default event clock every instrument's
    rows equal those of the whole replay, whatever the split. A failing task raises its
    :class:`qx.replay.ReplayError` here (a refused analytics setting its ``ValueError``).
    """
    index = options.pop("index", None)  # set on the combined frame, not on each part
    dirs = instrument_dirs(store_root)
    if not dirs:
        raise FileNotFoundError("no <venue>/<symbol> directories in %s" % store_root)
    if partitions is None:
        partitions = default_partitions(client, partitions_per_thread)
    parts = partition_by_bytes(dirs, partitions)
    every = _replay.every_text(every)
    # pure=False: the files may have changed since a previous run, so nothing is reused.
    futures = [client.submit(replay_partition, part, every, options, pure=False) for part in parts]
    return _replay._indexed(combine(client.gather(futures)), index)
