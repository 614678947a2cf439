#!/usr/bin/python3
"""Writes the seed programs of the C-interface fuzz target into fuzz/corpus/c_api/.

The byte layout is the one c_api_fuzzer.cpp reads: an opcode byte (top bit: second engine)
followed by its operands, little-endian. A callback that runs instructions reads its count and
then the instructions right after the operands of the call that delivered it.
"""
import os
import struct
import sys

TRADE, BOOK, QUERY, DOCUMENT, SUBSCRIBE, UNSUBSCRIBE, POLL = 0, 2, 4, 5, 6, 7, 8
RESET, FEED, ANALYTICS, START_STOP, MISC, DESTROY = 9, 10, 11, 12, 13, 14

# Callback behaviours (the subscription's behaviour byte modulo 8).
RUN_STEPS, RELEASE, RELEASE_THEN_SYMBOL, RESUBSCRIBE, DESTROY_ENGINE = 1, 3, 4, 5, 6
KIND_TRADE, KIND_BOOK = 2, 1

# Query numbers: the plain queries first, then those with extra arguments (see queries.h).
PLAIN_QUERIES = 29
LOB, SLOPE, WAP, INTERVAL, REALISED, HALF_SPREAD, BOOK_EVENTS, PATTERN = range(
    PLAIN_QUERIES, PLAIN_QUERIES + 8)
# Selectors of fuzzed_u32 / fuzzed_u64: zero, one, ceiling (or 1e9 ns), above it / huge.
ZERO, ONE, CEILING, ABOVE_CEILING, MAX = 0, 1, 2, 3, 4


def op(code, engine=0):
    return bytes([code | (0x80 if engine else 0)])


def trade(sym, price, size, aggressor, ts, engine=0):
    return (op(TRADE, engine) + bytes([sym]) + struct.pack("<qqBB", price, size, aggressor, 0)
            + struct.pack("<QQI", ts, ts + 1, 0))


def book(sym, side, level, price, size, ts, engine=0):
    return (op(BOOK, engine) + bytes([sym, side, level]) + struct.pack("<qqB", price, size, 0)
            + struct.pack("<QQI", ts, ts + 1, 0))


def subscribe(sym, kind, behaviour, engine=0):
    return op(SUBSCRIBE, engine) + bytes([sym, kind + 1, behaviour])


def query(which, sym, extra=b"", engine=0):
    return op(QUERY, engine) + bytes([which, sym]) + extra


def steps(*instructions):
    """The instructions one RUN_STEPS callback runs (at most four)."""
    return bytes([len(instructions) - 1]) + b"".join(instructions)


def two_sided_book(sym, engine=0):
    return (book(sym, 0, 0, 100, 50, 1, engine) + book(sym, 1, 0, 102, 40, 2, engine)
            + book(sym, 0, 1, 99, 70, 3, engine) + book(sym, 1, 1, 103, 60, 4, engine))


def every_query(sym):
    out = b"".join(query(i, sym) for i in range(PLAIN_QUERIES))
    out += query(LOB, sym, struct.pack("<iHB", -3, 5, 1))
    out += query(SLOPE, sym, bytes([MAX]))
    out += query(WAP, sym, bytes([2]))  # the most negative quantity
    out += query(INTERVAL, sym, bytes([MAX]))
    out += query(REALISED, sym, bytes([ZERO])) + query(REALISED, sym, bytes([MAX]))
    out += query(HALF_SPREAD, sym, bytes([ZERO])) + query(HALF_SPREAD, sym, bytes([ONE]))
    out += query(BOOK_EVENTS, sym, bytes([ZERO])) + query(BOOK_EVENTS, sym, bytes([MAX]))
    out += query(PATTERN, sym) + query(0xFF, sym)
    return out


def analytics(min_size_selector, window_ns_selector, window_selector):
    return (op(ANALYTICS) + bytes([0, min_size_selector, window_ns_selector])
            + bytes([window_selector]) * 17)


def seeds():
    trades = b"".join(trade(0, 101 + i % 3, 10 + i, i % 2, 10 + i) for i in range(12))
    yield "tracker_queries_default_config", two_sided_book(0) + trades + every_query(0)
    # Zero windows and a negative institutional threshold, then huge windows on a second
    # instrument: trackers are made with the configuration in force when first fed.
    yield "tracker_queries_zero_and_huge_windows", (
        analytics(1, ZERO, ZERO) + two_sided_book(0) + trades + every_query(0)
        + analytics(2, MAX, ABOVE_CEILING) + two_sided_book(1)
        + b"".join(trade(1, 101, 7, 1, 20 + i) for i in range(4)) + every_query(1))
    # A trade callback that pushes into its own engine (refused), polls (refused), drives the
    # feed health (refused), queries a tracker and pushes into the second engine, whose own
    # trade callback then tries to push back into the first (refused: it is delivering).
    yield "callback_nested_calls", (
        two_sided_book(0) + two_sided_book(0, engine=1)
        + subscribe(0, KIND_TRADE, RUN_STEPS, engine=1)
        + subscribe(0, KIND_TRADE, RUN_STEPS)
        + trade(0, 101, 5, 1, 50)
        + steps(trade(0, 101, 5, 1, 51), op(POLL) + bytes(4), query(14, 0),
                trade(0, 102, 3, 0, 52, engine=1))
        + steps(trade(0, 99, 1, 1, 53), op(FEED) + bytes([1]), query(LOB, 0, bytes(7)),
                op(DOCUMENT) + bytes([0]))
        + every_query(0))
    # Callbacks that change the registrations under the walk: one resubscribes on every trade,
    # one releases itself; then a book callback releases itself and unsubscribes the
    # instrument, after which no registration of it hears the last trade.
    resubscription = bytes([0, KIND_TRADE + 1, 0])
    yield "callback_subscription_changes", (
        two_sided_book(0)
        + subscribe(0, KIND_TRADE, RESUBSCRIBE) + subscribe(0, KIND_TRADE, RELEASE)
        + subscribe(0, 3, RUN_STEPS)
        + trade(0, 101, 5, 1, 60) + resubscription + steps(query(20, 0))
        + trade(0, 101, 5, 1, 61) + resubscription + steps(query(BOOK_EVENTS, 0, bytes([ONE])))
        + subscribe(0, KIND_BOOK, RELEASE_THEN_SYMBOL) + book(0, 0, 0, 100, 9, 62)
        + steps(query(9, 0))
        + trade(0, 101, 5, 1, 63) + every_query(0))
    # A book callback that destroys its engine in the middle of a delivery; the next
    # instruction on that engine gets a new one.
    yield "callback_destroys_engine", (
        subscribe(0, KIND_BOOK, DESTROY_ENGINE) + subscribe(0, KIND_BOOK, RUN_STEPS)
        + book(0, 0, 0, 100, 5, 1) + bytes([0])
        + two_sided_book(0) + every_query(0) + op(DESTROY) + bytes([0xD5]) + every_query(0))


def main():
    out_dir = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "corpus", "c_api")
    for name, data in seeds():
        with open(os.path.join(out_dir, name), "wb") as f:
            f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
