"""The Python half of bench/python_replay.sh (see there): qx-replay against qx.replay_features
and the dask replay, in one process.

Usage: python_replay.py WORK_DIR EVERY REPEAT PARTITION_RSS_KIB, with the data set in
WORK_DIR/data; run with qx on PYTHONPATH and QX_REPLAY set.
"""

import subprocess
import sys
import time

import qx


def main():
    sys.stdout.reconfigure(line_buffering=True)
    work, every, repeat, partition_rss_kib = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    data = work + "/data"
    tool = qx._tools.find_replay()

    tool_runs, py_runs = [], []
    for _ in range(repeat):
        started = time.monotonic()
        subprocess.run([tool, "--quiet", "--every", every, "--features", work + "/tool.csv", data], check=True)
        tool_runs.append(time.monotonic() - started)
        started = time.monotonic()
        frame = qx.replay_features(data, every=every, progress=False)
        py_runs.append(time.monotonic() - started)
    events = frame.attrs["events"]
    tool_rate, py_rate = events / min(tool_runs), events / min(py_runs)
    print("qx-replay --features FILE: %s events in %.2f s best of %d, %s events/s"
          % (f"{events:,}", min(tool_runs), repeat, f"{tool_rate:,.0f}"))
    print("qx.replay_features:        %s rows, %.2f s best of %d, %s events/s"
          % (f"{len(frame):,}", min(py_runs), repeat, f"{py_rate:,.0f}"))
    print("ratio: %.1f %% of qx-replay's events per second (target >= 80 %%)" % (100 * py_rate / tool_rate))

    from distributed import Client, LocalCluster

    with LocalCluster(n_workers=2, processes=True, threads_per_worker=1, dashboard_address=None) as cluster, \
            Client(cluster) as client:
        qx.distributed.replay_features(data, client, every=every, replay_tool=tool)  # warm the workers
        started = time.monotonic()
        spread = qx.distributed.replay_features(data, client, every=every, replay_tool=tool)
        seconds = time.monotonic() - started
    print("qx.distributed.replay_features, LocalCluster of 2 worker processes, %d partitions: %.2f s, %s events/s"
          % (spread.attrs["partitions"], seconds, f"{spread.attrs['events'] / seconds:,.0f}"))

    per_row = frame.memory_usage(deep=True).sum() / max(len(frame), 1)
    print("one partition (one instrument, %s events): qx-replay peak resident %.1f MiB; "
          "the frame %.0f bytes per row" % (f"{events // spread.attrs['partitions']:,}",
                                            partition_rss_kib / 1024, per_row))


if __name__ == "__main__":  # the dask workers are processes that import this file anew
    main()
