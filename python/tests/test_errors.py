"""Statuses as exceptions, and arguments refused in Python before any call."""

import pytest

import qx
from helpers import order
from qx.errors import error_for


@pytest.mark.parametrize("status,cls,text", [
    (1, qx.InvalidArgument, "invalid argument"),
    (2, qx.Refused, "refused"),
    (3, qx.IOFailure, "i/o failure"),
    (5, qx.CapacityExceeded, "capacity exceeded"),
    (7, qx.RiskRejected, "risk rejected"),
    (255, qx.Undeliverable, "undeliverable"),
    (4, qx.QxError, "unknown status"),
])
def test_status_mapping(status, cls, text):
    assert qx.status_string(status) == text
    error = error_for(status, "qx_some_call")
    assert type(error) is cls and isinstance(error, qx.QxError)
    assert (error.status, error.call) == (status, "qx_some_call")
    assert "qx_some_call failed with status %d (%s)" % (status, text) in str(error)


def _missing_config(tmp_path):
    qx.Engine(tmp_path / "missing.toml")


def _ingest_before_start(tmp_path):
    with qx.Engine() as engine:
        engine.ingest_trade("CME", "ESZ6", 1, 1, qx.Side.ASK)


def _bad_aggressor(tmp_path):
    with qx.Engine() as engine:
        engine.start()
        engine.ingest_trade("CME", "ESZ6", 1, 1, 7)


def _tickbar(tmp_path):
    with qx.Engine() as engine:
        engine.set_tickbar_interval(1000)


def _second_wal_writer(tmp_path):
    with qx.Engine() as first, qx.Engine() as second:
        first.configure_market_data_wal(tmp_path / "wal")
        second.configure_market_data_wal(tmp_path / "wal")


def _unknown_order(tmp_path):
    with qx.ExecutionEngine(qx.Route("r1", "acct", "CME", "ESZ6")) as engine:
        engine.order_state("nope")


def _missing_wal_file(tmp_path):
    qx.wal_integrity_report(tmp_path / "nothing.qxwal")


def _recovery_without_log(tmp_path):
    qx.recovery_report(tmp_path / "no-log")


def _invalid_twap(tmp_path):
    qx.Twap(qx.TwapParentOrder("p", "acct", "r1", "CME", "ESZ6", qx.OrderSide.BUY,
                               qx.OrderType.MARKET, qx.TimeInForce.DAY, quantity=10,
                               start_ns=100, end_ns=100, min_child_qty=1, max_child_qty=5,
                               slice_interval_ns=10))


# Each case fails inside the library: the exception names the call and carries its message.
@pytest.mark.parametrize("action,cls,call,message", [
    (_missing_config, qx.InvalidArgument, "qx_engine_create", "No such file"),
    (_ingest_before_start, qx.Refused, "qx_ingest_trade", "not started"),
    (_bad_aggressor, qx.InvalidArgument, "qx_ingest_trade", "trade.aggressor must be 0 or 1"),
    (_tickbar, qx.Refused, "qx_engine_set_tickbar_interval", ""),
    (_second_wal_writer, qx.IOFailure, "qx_configure_market_data_wal", ""),
    (_unknown_order, qx.Refused, "qx_execution_get_order_state", ""),
    (_missing_wal_file, qx.IOFailure, "qx_execution_wal_integrity_report", ""),
    (_recovery_without_log, qx.Undeliverable, "qx_execution_recovery_report_json", ""),
    (_invalid_twap, qx.InvalidArgument, "qx_execution_twap_algo_create", ""),
], ids=lambda value: getattr(value, "__name__", None))
def test_library_failures_raise_their_status(tmp_path, action, cls, call, message):
    with pytest.raises(cls) as caught:
        action(tmp_path)
    assert caught.value.call == call
    assert message in caught.value.message
    assert caught.value.message, "the library's text of the failure is kept"


def test_missing_configuration_file_is_named_as_given(tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(qx.InvalidArgument) as caught:
        qx.Engine("missing.toml")
    assert ("io error: cannot read configuration file missing.toml: No such file or directory"
            in str(caught.value))


def test_risk_rejection_carries_its_event(route):
    route.max_order_qty = 10
    with qx.ExecutionEngine(route) as engine:
        engine.start()
        with pytest.raises(qx.RiskRejected) as caught:
            engine.submit_order(order(quantity=11))
    (event,) = caught.value.events
    assert event.kind is qx.ExecKind.REJECTED
    assert event.status is qx.OrderStatus.REJECTED
    assert event.reject_reason is qx.RejectReason.MAX_ORDER_QTY
    assert "MaxOrderQty" in caught.value.message


def _ingest(**change):
    args = dict(venue="CME", symbol="ESZ6", price=1, size=1, aggressor=qx.Side.ASK)
    args.update(change)

    def run(engine):
        engine.ingest_trade(args.pop("venue"), args.pop("symbol"), args.pop("price"),
                            args.pop("size"), args.pop("aggressor"), **args)
    return run


# Arguments Python refuses before calling the library: wrong types are TypeError, values the
# C field cannot hold (or would silently cut) are ValueError.
@pytest.mark.parametrize("action,error", [
    (_ingest(venue=None), TypeError),
    (_ingest(symbol=42), TypeError),
    (_ingest(symbol="ES\0Z6"), ValueError),
    (_ingest(price=1.5), TypeError),
    (_ingest(price="1"), TypeError),
    (_ingest(price=2 ** 63), ValueError),
    (_ingest(size=-2 ** 63 - 1), ValueError),
    (_ingest(aggressor=-1), ValueError),
    (_ingest(flags=2 ** 32), ValueError),
    (lambda e: e.subscribe("CME", "ESZ6", qx.CallbackKind.TRADE, "not callable"), TypeError),
    (lambda e: e.subscribe("CME", "ESZ6", 2 ** 31, print), ValueError),
    (lambda e: e.compute_depth_slope("CME", "ESZ6", -1), ValueError),
    (lambda e: e.set_analytics_config({"vpin_window": 1}), TypeError),
    (lambda e: e.set_analytics_config(qx.AnalyticsConfig(vpin_window=-1)), ValueError),
])
def test_engine_arguments_refused_in_python(engine, action, error):
    with pytest.raises(error):
        action(engine)
    assert engine.metrics()["processed_events"] == 0


@pytest.mark.parametrize("make,error", [
    (lambda: qx.ExecutionEngine([]), ValueError),
    (lambda: qx.ExecutionEngine(["r1"]), TypeError),
    (lambda: qx.ExecutionEngine(qx.Route("r1", "acct", "CME", "ESZ6"), journal="dir"), TypeError),
    (lambda: qx.ExecutionEngine(qx.Route("r1", None, "CME", "ESZ6")), TypeError),
    (lambda: qx.Engine(audit_redact_tokens=["a,b"]), ValueError),
    (lambda: qx.Engine(audit_max_files=-1), ValueError),
])
def test_constructor_arguments_refused_in_python(make, error):
    with pytest.raises(error):
        make()


def test_execution_requests_of_the_wrong_record_are_refused(route):
    with qx.ExecutionEngine(route) as engine:
        engine.start()
        with pytest.raises(TypeError):
            engine.submit_order(qx.CancelRequest("c", "o", "acct", "r1", "CME", "ESZ6"))
        with pytest.raises(TypeError):
            engine.submit_order(order(client_order_id=None))
        assert engine.metrics().orders_submitted == 0


def test_closed_handles_refuse_calls(route):
    engine = qx.Engine()
    engine.close()
    engine.close()  # a second close is a no-op
    with pytest.raises(ValueError, match="closed"):
        engine.start()
    execution = qx.ExecutionEngine(route)
    execution.close()
    with pytest.raises(ValueError, match="closed"):
        execution.submit_order(order())
