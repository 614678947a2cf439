"""Subscriptions: delivery, unsubscribing and closing inside a callback, exceptions raised by
callbacks, calls made from callbacks, and one engine shared by threads."""

import os
import subprocess
import sys
import threading
from pathlib import Path

import pytest

import qx
from helpers import add_book


def trade(engine, price=600002, size=1, ts=10, **kw):
    engine.ingest_trade("CME", "ESZ6", price, size, qx.Side.ASK, ts_exchange_ns=ts,
                        ts_recv_ns=ts + 1, **kw)


def test_events_are_delivered_as_python_values(engine):
    got = []
    with engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE, got.append) as subscription:
        trade(engine, flags=qx.Quality.SEQUENCE_GAP)
    assert not subscription.active
    trade(engine)  # after the with block nothing more arrives
    (event,) = got
    assert event.kind is qx.CallbackKind.TRADE
    assert (event.ts_exchange_ns, event.ts_recv_ns) == (10, 11)
    assert qx.Quality.SEQUENCE_GAP in event.quality_flags
    assert event.data["price"] == 600002 and event.data["aggressor"] == "Ask"
    assert event.subscription is subscription


def test_unsubscribe_inside_its_own_callback(engine):
    seen = {"once": 0, "always": 0}

    def once(event):
        seen["once"] += 1
        event.subscription.unsubscribe()
        event.subscription.unsubscribe()  # a second unsubscribe is a no-op
        # The registration is gone, but what the running callback uses is still held.
        assert event.subscription._handle is not None

    first = engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE, once)
    engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE,
                     lambda event: seen.__setitem__("always", seen["always"] + 1))
    trade(engine)
    assert first._handle is None, "released once the delivering call returned"
    trade(engine)
    assert seen == {"once": 1, "always": 2}


def test_unsubscribing_another_subscription_inside_a_callback(engine):
    seen = []
    later = None

    def first(event):
        seen.append("first")
        later.unsubscribe()

    engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE, first)
    later = engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE,
                             lambda event: seen.append("later"))
    trade(engine)
    trade(engine)
    assert seen == ["first", "first"]


@pytest.mark.parametrize("error", [ValueError("boom"), KeyboardInterrupt()])
def test_callback_exception_is_raised_by_the_delivering_call(engine, error):
    seen = []

    def failing(event):
        seen.append("failing")
        raise error

    engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE, failing)
    engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE, lambda event: seen.append("next"))
    with pytest.raises(type(error)) as caught:
        trade(engine)
    assert caught.value is error
    # The delivery went on, and the event was applied: do not push it again.
    assert seen == ["failing", "next"]
    assert engine.analytics_snapshot("CME", "ESZ6")["buy_volume"] == 1


def test_several_failing_callbacks_raise_the_first(engine):
    engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE, lambda e: 1 / 0)
    engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE, lambda e: {}["missing"])
    with pytest.raises(ZeroDivisionError) as caught:
        trade(engine)
    assert "KeyError" in " ".join(caught.value.__notes__)


def test_calls_from_a_callback(engine):
    add_book(engine)
    observed = []

    def callback(event):
        observed.append(engine.analytics_snapshot("CME", "ESZ6")["buy_volume"])
        with pytest.raises(qx.Refused):  # pushing into the delivering engine is refused
            trade(engine, ts=99)
        observed.append(engine.subscribe("CME", "ESZ6", qx.CallbackKind.ANALYTICS))

    engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE, callback)
    trade(engine, size=3)
    assert observed[0] == 3
    assert observed[1].active
    assert engine.metrics()["processed_events"] == 3


def test_an_uncaught_refusal_inside_a_callback_reaches_the_caller(engine):
    engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE, lambda event: trade(engine, ts=99))
    with pytest.raises(qx.Refused) as caught:
        trade(engine)
    assert caught.value.call == "qx_ingest_trade"


def test_close_inside_a_callback(config_path):
    engine = qx.Engine(config_path)
    engine.start()
    seen = []

    def closing(event):
        seen.append("closing")
        engine.close()

    first = engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE, closing)
    second = engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE, lambda e: seen.append("x"))
    trade(engine)
    assert seen == ["closing"], "the delivery makes no further callback"
    assert engine.closed and not first.active and not second.active
    assert first._handle is None and second._handle is None
    with pytest.raises(ValueError):
        trade(engine)


def test_closing_the_engine_releases_its_subscriptions(config_path):
    engine = qx.Engine(config_path)
    engine.start()
    subscription = engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE, print)
    plain = engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE)  # no callback
    engine.close()
    assert not subscription.active and not plain.active
    subscription.unsubscribe()  # still allowed


def test_unsubscribe_symbol_stops_its_callbacks(engine):
    got = []
    engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE, got.append)
    engine.unsubscribe_symbol("CME", "ESZ6")
    trade(engine)
    assert got == []


def test_one_engine_shared_by_threads(engine):
    # The engine itself has no lock; the package serialises calls so threads may share it.
    counts = {"events": 0}
    engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE,
                     lambda event: counts.__setitem__("events", counts["events"] + 1))
    errors = []

    def push(offset):
        try:
            for i in range(300):
                trade(engine, ts=offset + i)
                engine.analytics_snapshot("CME", "ESZ6")
        except BaseException as error:  # noqa: B902
            errors.append(error)

    threads = [threading.Thread(target=push, args=(k * 1000,)) for k in range(3)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert errors == []
    assert counts["events"] == 900
    assert engine.metrics()["processed_events"] == 900


DAEMON_IN_CALLBACK_AT_EXIT = """
import sys, threading, time
import qx
from helpers import write_config

engine = qx.Engine(write_config(sys.argv[1]))
engine.start()
inside = threading.Event()

def slow(event):
    inside.set()
    time.sleep(0.001)  # gives the interpreter up, and wants it back, inside the callback

engine.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE, slow)

def push():
    for i in range(10 ** 9):
        engine.ingest_trade("CME", "ESZ6", 600002, 1, qx.Side.ASK, ts_exchange_ns=i,
                            ts_recv_ns=i)

threading.Thread(target=push, daemon=True).start()
inside.wait()
print("main thread done", flush=True)
"""


def test_interpreter_exit_with_a_daemon_thread_inside_a_callback(tmp_path):
    # At shutdown the interpreter ends a daemon thread that wants to run Python again by
    # unwinding its stack, through the library's frames here: the process must end normally.
    tests = Path(__file__).resolve().parent
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(tests.parent), str(tests)]))
    result = subprocess.run([sys.executable, "-c", DAEMON_IN_CALLBACK_AT_EXIT, str(tmp_path)],
                            env=env, capture_output=True, text=True, timeout=60)
    assert result.returncode == 0, result.stderr
    assert "main thread done" in result.stdout
    assert "exception not rethrown" not in result.stderr
