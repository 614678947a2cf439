#!/usr/bin/env python3
"""Writes deterministic market data in the layout of the JSON-lines store.

Layout (the store's own): <out>/<venue>/<symbol>/book.jsonl and trades.jsonl, one row per line,
receive times non-decreasing within each file. Each instrument has a 10-level book per side
around a random-walk mid; every re-quote rewrites the levels that changed, and trades print at
the touch and consume size.

Without size options it writes the small sample shipped with qx (three instruments), byte for
byte:

    python3 tools/sample/generate_sample.py [OUT]            # OUT defaults to samples/market_data

With --events it writes a larger set of exactly that many rows (book updates and trades)
spread evenly over --instruments instruments, for benchmarks. The same options give the same
bytes; rows are streamed to the files as they are made, so the size is bounded by disk only:

    python3 tools/sample/generate_sample.py --events 10000000 --instruments 20 --out DIR
"""
import argparse
import os
import random
import re
import sys

SAMPLE_INSTRUMENTS = [
    # venue, symbol, starting mid in ticks, steps of the walk
    ("CME", "ESZ6", 600000, 3500),
    ("CME", "NQZ6", 2100000, 2500),
    ("XETR", "SAP", 23000, 2000),
]
SAMPLE_SEED = 20261211
SAMPLE_OUT = "samples/market_data"
# Venues the instruments of a sized set are spread over.
SIZED_VENUES = ("CME", "XETR", "XNAS", "XLON")
LEVELS = 10
START_NS = 1_767_225_600_000_000_000  # 2026-01-01T00:00:00Z
RECV_DELAY_NS = 15_000
WRITE_BUFFER = 1 << 20


class _Quota(Exception):
    """Raised inside the walk once an instrument has written all the rows it was given."""


def _book_row(seq, side, level, price, size, ts):
    # The rows are the compact JSON of the store (no spaces, this key order); all values are
    # integers or fixed texts, so formatting them directly gives the same bytes as a JSON
    # encoder, several times faster.
    return (f'{{"schema":1,"seq":{seq},"side":"{side}","level":{level},"price":{price},'
            f'"size":{size},"action":"Upsert","ts_exchange_ns":{ts},'
            f'"ts_recv_ns":{ts + RECV_DELAY_NS}}}\n')


def _trade_row(seq, price, size, aggressor, ts):
    return (f'{{"schema":1,"seq":{seq},"price":{price},"size":{size},'
            f'"aggressor":"{aggressor}","ts_exchange_ns":{ts},'
            f'"ts_recv_ns":{ts + RECV_DELAY_NS}}}\n')


def generate(out_dir, venue, symbol, mid, rng, steps=None, rows=None):
    """Walks one instrument, writing its two files under out_dir/venue/symbol.

    Stops after `steps` steps of the walk, or once `rows` rows are written (whichever is
    given). Returns (book updates, trades).
    """
    path = os.path.join(out_dir, venue, symbol)
    os.makedirs(path, exist_ok=True)
    limit = rows if rows is not None else float("inf")
    written = [0, 0]  # book updates, trades
    ts = START_NS + rng.randrange(1_000_000)
    spread = 1
    bids = {}
    asks = {}
    randint = rng.randint
    rand = rng.random

    with open(os.path.join(path, "book.jsonl"), "w", buffering=WRITE_BUFFER) as book_file, \
            open(os.path.join(path, "trades.jsonl"), "w", buffering=WRITE_BUFFER) as trade_file:
        write_book = book_file.write
        write_trade = trade_file.write

        def quote(side, level, price, size):
            if written[0] + written[1] >= limit:
                raise _Quota
            written[0] += 1
            write_book(_book_row(written[0], side, level, price, size, ts))

        def trade(price, size, aggressor):
            if written[0] + written[1] >= limit:
                raise _Quota
            written[1] += 1
            write_trade(_trade_row(written[1], price, size, aggressor, ts))

        def requote():
            best_bid = mid - spread // 2 - spread % 2 if spread > 1 else mid
            best_ask = best_bid + spread
            for i in range(LEVELS):
                b = (best_bid - i, randint(20, 90) * (1 + i // 3))
                a = (best_ask + i, randint(20, 90) * (1 + i // 3))
                if bids.get(i) != b:
                    bids[i] = b
                    quote("Bid", i, *b)
                if asks.get(i) != a:
                    asks[i] = a
                    quote("Ask", i, *a)

        try:
            requote()
            step = 0
            while steps is None or step < steps:
                step += 1
                ts += randint(20_000, 2_000_000)
                r = rand()
                if r < 0.30:
                    # A trade at the touch; buys lift the ask, sells hit the bid.
                    buy = rand() < 0.5 + 0.1 * ((mid // 7) % 3 - 1)
                    book = asks if buy else bids
                    price, avail = book[0]
                    size = max(1, min(avail, int(rng.expovariate(1 / 6)) + 1))
                    trade(price, size, "Ask" if buy else "Bid")
                    left = avail - size
                    if left > 0:
                        book[0] = (price, left)
                        quote("Ask" if buy else "Bid", 0, price, left)
                    else:
                        mid += 1 if buy else -1
                        requote()
                elif r < 0.36:
                    mid += rng.choice((-1, 1))
                    spread = rng.choice((1, 1, 1, 2))
                    requote()
                else:
                    # Size change somewhere in the book.
                    side = rng.choice(("Bid", "Ask"))
                    book = bids if side == "Bid" else asks
                    level = min(LEVELS - 1, int(rng.expovariate(1 / 3)))
                    price, _ = book[level]
                    size = randint(1, 80) * (1 + level // 3)
                    book[level] = (price, size)
                    quote(side, level, price, size)
        except _Quota:
            pass
    return written[0], written[1]


def sized_instruments(count, seed):
    """The instruments of a sized set: (venue, symbol, starting mid, own random source).

    Each instrument draws from its own source seeded from (seed, index), so its rows do not
    depend on how many instruments come before it.
    """
    for i in range(count):
        rng = random.Random(seed * 1_000_003 + i)
        # Mids well above the walk's reach keep every level's price positive.
        mid = rng.randrange(20_000, 2_500_000)
        yield SIZED_VENUES[i % len(SIZED_VENUES)], f"S{i:04d}", mid, rng


# The top-level CMakeLists.txt, whose project() version is the release of the library and of
# every tool built with it; the generator is run from the same source tree.
PROJECT_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                            "CMakeLists.txt")
PROG = "generate_sample.py"
USAGE = f"{PROG} [OPTIONS] [OUT]"

DESCRIPTION = """\
Writes deterministic market data in the JSON-lines store layout (<OUT>/<venue>/<symbol>/
book.jsonl and trades.jsonl). Without --events it writes the small sample shipped with qx,
byte for byte; with --events a larger set of exactly that many rows spread over
--instruments instruments, the same bytes for the same options."""

EXIT_STATUS = """\
exit status:
  0  the files were written
  1  a file could not be written, or (--version) the project version could not be read
  2  bad command line"""


def project_version():
    """The release version given to project() in the top-level CMakeLists.txt."""
    with open(PROJECT_FILE, encoding="utf-8") as f:
        match = re.search(r"^project\(qx VERSION ([0-9.]+)", f.read(), re.MULTILINE)
    if match is None:
        raise ValueError(f"no project(qx VERSION ...) in {PROJECT_FILE}")
    return match.group(1)


class _HelpLayout(argparse.RawDescriptionHelpFormatter):
    """The layout of the other qx tools' help: the usage line first, starting "Usage:"."""

    def add_usage(self, usage, actions, groups, prefix=None):
        super().add_usage(usage, actions, groups, "Usage: " if prefix is None else prefix)


class _Parser(argparse.ArgumentParser):
    def error(self, message):
        self.exit(2, f"{PROG}: {message}\nusage: {USAGE}  ({PROG} --help lists the options)\n")


class _Version(argparse.Action):
    """--version: prints "generate_sample.py <version>" and exits, reading nothing else."""

    def __init__(self, option_strings, dest, help=None):
        super().__init__(option_strings, dest=argparse.SUPPRESS, default=argparse.SUPPRESS,
                         nargs=0, help=help)

    def __call__(self, parser, namespace, values, option_string=None):
        try:
            version = project_version()
        except (OSError, ValueError) as e:
            parser.exit(1, f"{PROG}: cannot read the project version: {e}\n")
        print(f"{PROG} {version}")
        parser.exit(0)


def parse_args(argv):
    parser = _Parser(prog=PROG, usage=USAGE, description=DESCRIPTION, epilog=EXIT_STATUS,
                     formatter_class=_HelpLayout, add_help=False)
    positionals = parser.add_argument_group("Positionals")
    positionals.add_argument("out", nargs="?", metavar="OUT",
                             help=f"output directory (default {SAMPLE_OUT})")
    options = parser.add_argument_group("Options")
    options.add_argument("-h", "--help", action="help", help="print this help and exit")
    options.add_argument("--version", action=_Version, help="print the version and exit")
    options.add_argument("--out", dest="out_opt", metavar="DIR",
                         help="output directory (the same as OUT)")
    options.add_argument("--events", type=int, metavar="N",
                         help="total rows (book updates and trades) of a sized set")
    options.add_argument("--instruments", type=int, metavar="N",
                         help="instruments of a sized set (default 20)")
    options.add_argument("--seed", type=int, metavar="N",
                         help=f"seed of a sized set (default {SAMPLE_SEED})")
    args = parser.parse_args(argv)
    if args.out and args.out_opt and args.out != args.out_opt:
        parser.error("two different output directories given")
    if args.events is not None and not (args.out or args.out_opt):
        # Written into the shipped sample's directory, a sized set would mix its instruments
        # with the sample's.
        parser.error("a sized set needs its own output directory: give --out DIR")
    args.out = args.out_opt or args.out or SAMPLE_OUT
    if args.events is None:
        if args.instruments is not None or args.seed is not None:
            parser.error("--instruments and --seed size a set: give --events too")
    else:
        if args.instruments is None:
            args.instruments = 20
        if args.seed is None:
            args.seed = SAMPLE_SEED
        if args.events < 0:
            parser.error("--events must not be negative")
        if args.instruments < 1:
            parser.error("--instruments must be at least 1")
    return args


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    total_books = total_trades = 0
    if args.events is None:
        rng = random.Random(SAMPLE_SEED)
        for venue, symbol, mid, steps in SAMPLE_INSTRUMENTS:
            books, trades = generate(args.out, venue, symbol, mid, rng, steps=steps)
            print(f"{venue}/{symbol}: {books} book updates, {trades} trades")
        return 0
    share, extra = divmod(args.events, args.instruments)
    for i, (venue, symbol, mid, rng) in enumerate(sized_instruments(args.instruments,
                                                                    args.seed)):
        books, trades = generate(args.out, venue, symbol, mid, rng,
                                 rows=share + (1 if i < extra else 0))
        total_books += books
        total_trades += trades
    print(f"{args.out}: {args.instruments} instruments, {total_books + total_trades} events "
          f"({total_books} book updates, {total_trades} trades)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
