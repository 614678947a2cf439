"""The Python half of bench/distributed_replay.sh (see there).

Usage: distributed_replay.py WORK_DIR EVERY REPEAT, with the store in WORK_DIR/data; run with
qx on PYTHONPATH and QX_REPLAY set.
"""

import subprocess
import sys
import time

import qx
import qx.distributed
from qx import _tools


def best_of(repeat, run):
    times = []
    for _ in range(repeat):
        started = time.monotonic()
        result = run()
        times.append(time.monotonic() - started)
    return min(times), result


def on_cluster(workers, data, every, repeat, tool, **options):
    from distributed import Client, LocalCluster

    with LocalCluster(
        n_workers=workers, processes=True, threads_per_worker=1, dashboard_address=None
    ) as cluster, Client(cluster) as client:

        def run():
            return qx.distributed.replay_features(
                data, client, every=every, replay_tool=tool, **options
            )

        run()  # warm the workers (imports, page cache)
        return best_of(repeat, run)


def main():
    sys.stdout.reconfigure(line_buffering=True)
    work, every, repeat = sys.argv[1], sys.argv[2], int(sys.argv[3])
    data = work + "/data"
    tool = _tools.find_replay()
    command = [tool, "--quiet", "--every", every, "--features", work + "/tool.csv", data]
    subprocess.run(command, check=True)  # warm the page cache
    local, _ = best_of(repeat, lambda: subprocess.run(command, check=True))
    one, frame = on_cluster(1, data, every, repeat, tool)
    two, frame2 = on_cluster(2, data, every, repeat, tool)
    instruments = len(qx.distributed.instrument_dirs(data))
    each, _ = on_cluster(1, data, every, 1, tool, partitions=instruments)
    print("local qx-replay --features FILE:      %.2f s (best of %d)" % (local, repeat))
    print("distributed, 1 worker, %3d partitions: %.2f s, %.2f x local (target <= 1.3)"
          % (frame.attrs["partitions"], one, one / local))
    print("distributed, 2 workers, %3d partitions: %.2f s, speed-up %.2f over 1 worker "
          "(target >= 1.5)" % (frame2.attrs["partitions"], two, one / two))
    print("for comparison, 1 worker, one task per instrument (%d): %.2f s, %.2f x local"
          % (instruments, each, each / local))
    print("rows %s, events %s" % (f"{len(frame):,}", f"{frame.attrs['events']:,}"))


if __name__ == "__main__":  # the dask workers are processes that import this file anew
    main()
