#!/usr/bin/env python3
"""The market-data generator: the shipped sample byte for byte, sized sets that are
deterministic, exactly sized, well formed (receive times in order, trades at the touch) and
replayed by qx-replay without a bad row.

Usage: sample_generator_test.py QX_REPLAY   (run from CTest)
"""
import json
import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
GENERATOR = os.path.join(ROOT, "tools", "sample", "generate_sample.py")
SAMPLE = os.path.join(ROOT, "samples", "market_data")
REPLAY = None  # set from the command line


def run_generator(*args):
    return subprocess.run([sys.executable, GENERATOR, *args], capture_output=True, text=True)


def generate(out, *args):
    done = run_generator(*args, "--out", out)
    if done.returncode != 0:
        raise AssertionError(f"generator failed: {done.stderr}")
    return out


def tree(root):
    """{relative path: bytes} of every file under root."""
    files = {}
    for dirpath, _, names in os.walk(root):
        for name in names:
            full = os.path.join(dirpath, name)
            with open(full, "rb") as f:
                files[os.path.relpath(full, root)] = f.read()
    return files


def rows(path):
    with open(path) as f:
        return [json.loads(line) for line in f]


class ShippedSample(unittest.TestCase):
    def test_without_options_the_shipped_sample_is_rewritten_byte_for_byte(self):
        with tempfile.TemporaryDirectory() as tmp:
            # The historical form: the output directory as the only argument.
            done = run_generator(tmp)
            self.assertEqual(done.returncode, 0, done.stderr)
            got, want = tree(tmp), tree(SAMPLE)
            self.assertEqual(sorted(got), sorted(want))
            for name in want:
                self.assertTrue(got[name] == want[name], f"{name} differs from the shipped file")


class SizedSet(unittest.TestCase):
    def test_same_options_give_the_same_bytes_and_another_seed_other_bytes(self):
        with tempfile.TemporaryDirectory() as tmp:
            a = generate(os.path.join(tmp, "a"), "--events", "2000", "--instruments", "3")
            b = generate(os.path.join(tmp, "b"), "--events", "2000", "--instruments", "3")
            c = generate(os.path.join(tmp, "c"), "--events", "2000", "--instruments", "3",
                         "--seed", "7")
            first, second, other = tree(a), tree(b), tree(c)
            self.assertEqual(len(first), 6)
            self.assertTrue(first == second, "two runs with the same options differ")
            self.assertEqual(sorted(first), sorted(other))
            self.assertFalse(any(first[n] == other[n] for n in first),
                             "the seed does not change the rows")

    def test_rows_are_split_exactly_over_the_instruments(self):
        cases = [
            # events, instruments, rows per instrument
            (2000, 3, [667, 667, 666]),
            (5, 3, [2, 2, 1]),  # less than one initial quote per instrument
            (0, 2, [0, 0]),
            (900, 1, [900]),
        ]
        for events, instruments, want in cases:
            with self.subTest(events=events, instruments=instruments), \
                    tempfile.TemporaryDirectory() as tmp:
                generate(tmp, "--events", str(events), "--instruments", str(instruments))
                got = []
                for venue in sorted(os.listdir(tmp)):
                    for symbol in sorted(os.listdir(os.path.join(tmp, venue))):
                        d = os.path.join(tmp, venue, symbol)
                        got.append((symbol, len(rows(os.path.join(d, "book.jsonl"))) +
                                    len(rows(os.path.join(d, "trades.jsonl")))))
                self.assertEqual([n for _, n in sorted(got)], want)

    def test_files_are_in_receive_order_and_trades_print_at_the_touch(self):
        with tempfile.TemporaryDirectory() as tmp:
            generate(tmp, "--events", "6000", "--instruments", "2")
            for venue in os.listdir(tmp):
                for symbol in os.listdir(os.path.join(tmp, venue)):
                    d = os.path.join(tmp, venue, symbol)
                    with self.subTest(instrument=f"{venue}/{symbol}"):
                        self.check_instrument(rows(os.path.join(d, "book.jsonl")),
                                              rows(os.path.join(d, "trades.jsonl")))

    def check_instrument(self, book, trades):
        self.assertGreater(len(trades), 0)
        for name, file_rows in (("book", book), ("trades", trades)):
            self.assertEqual([r["seq"] for r in file_rows], list(range(1, len(file_rows) + 1)),
                             f"{name} sequence numbers")
            recv = [r["ts_recv_ns"] for r in file_rows]
            self.assertEqual(recv, sorted(recv), f"{name} receive times go back")
            for r in file_rows:
                self.assertGreater(r["price"], 0)
                self.assertGreater(r["size"], 0)
                self.assertGreater(r["ts_recv_ns"], r["ts_exchange_ns"])
        # Rebuild the book from the updates strictly before each trade's time (a trade and the
        # re-quote it causes share one time, the trade first) and hold the trade to the touch.
        levels = {"Bid": {}, "Ask": {}}
        i = 0
        for t in trades:
            while i < len(book) and book[i]["ts_exchange_ns"] < t["ts_exchange_ns"]:
                u = book[i]
                levels[u["side"]][u["level"]] = (u["price"], u["size"])
                i += 1
            bid, ask = levels["Bid"][0], levels["Ask"][0]
            self.assertLess(bid[0], ask[0], f"crossed book before trade {t['seq']}")
            touch = ask if t["aggressor"] == "Ask" else bid
            self.assertEqual(t["price"], touch[0], f"trade {t['seq']} away from the touch")
            self.assertLessEqual(t["size"], touch[1], f"trade {t['seq']} larger than the touch")

    def test_qx_replay_replays_every_row(self):
        with tempfile.TemporaryDirectory() as tmp:
            data = generate(os.path.join(tmp, "data"), "--events", "2000", "--instruments", "3")
            summary_path = os.path.join(tmp, "summary.json")
            done = subprocess.run([REPLAY, "--quiet", "--json", summary_path, data],
                                  capture_output=True, text=True)
            self.assertEqual(done.returncode, 0, done.stderr)
            with open(summary_path) as f:
                s = json.load(f)
            self.assertEqual(s["events"], 2000)
            self.assertEqual(s["skipped_rows"], 0)
            self.assertEqual(s["refused_events"], 0)
            replayed = {(i["venue"], i["symbol"]): i["book_updates"] + i["trades"]
                        for i in s["instruments"]}
            self.assertEqual(replayed, {("CME", "S0000"): 667, ("XETR", "S0001"): 667,
                                        ("XNAS", "S0002"): 666})


class Options(unittest.TestCase):
    def test_bad_options_are_refused_and_write_nothing(self):
        cases = [
            (["--events", "-1"], "must not be negative"),
            (["--events", "10", "--instruments", "0"], "at least 1"),
            (["--instruments", "3"], "give --events too"),
            (["--seed", "3"], "give --events too"),
            (["--events", "ten"], "invalid int"),
        ]
        for args, message in cases:
            with self.subTest(args=args), tempfile.TemporaryDirectory() as tmp:
                out = os.path.join(tmp, "out")
                done = run_generator(*args, "--out", out)
                self.assertEqual(done.returncode, 2)
                self.assertIn(message, done.stderr)
                self.assertFalse(os.path.exists(out))

    def test_a_sized_set_needs_an_output_directory(self):
        # Without one it would be written among the shipped sample's instruments.
        done = run_generator("--events", "10")
        self.assertEqual(done.returncode, 2)
        self.assertIn("give --out DIR", done.stderr)


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    REPLAY = sys.argv[1]
    unittest.main(argv=sys.argv[:1])
