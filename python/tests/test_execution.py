"""The execution engine, its journal on disk and the reports over that journal."""

import dataclasses

import pytest

import qx
from helpers import cancel, order


@pytest.fixture
def execution(route):
    with qx.ExecutionEngine(route) as engine:
        engine.start()
        yield engine


def test_submit_fill_and_cancel_round_trip(execution):
    new, fill = execution.submit_order(order("o-1", quantity=10, price=101, tag="t1",
                                             origin_ts_ns=7, ts_ns=100))
    assert (new.kind, new.status) == (qx.ExecKind.NEW, qx.OrderStatus.NEW)
    assert isinstance(new.kind, qx.ExecKind) and isinstance(fill.status, qx.OrderStatus)
    assert new.venue_order_id == "SIM-1" and new.origin_ts_ns == 7
    assert (fill.kind, fill.status) == (qx.ExecKind.TRADE, qx.OrderStatus.FILLED)
    assert (fill.last_qty, fill.last_price, fill.cum_qty, fill.leaves_qty) == (10, 101, 10, 0)
    assert fill.execution_id == "SIMX-1" and fill.ts_ns == 101
    assert fill.reject_reason is qx.RejectReason.NONE

    state = execution.order_state("o-1")
    assert isinstance(state, qx.OrderState)
    assert (state.status, state.filled_qty, state.avg_price) == (qx.OrderStatus.FILLED, 10, 101)

    # The simulated venue fills at once, so the order is terminal: the cancel is refused as
    # an invalid transition, and a cancel of an unknown order as not found.
    with pytest.raises(qx.InvalidArgument) as caught:
        execution.cancel_order(cancel("o-1"))
    assert caught.value.events == []
    with pytest.raises(qx.Refused):
        execution.cancel_order(cancel("nope"))
    with pytest.raises(qx.InvalidArgument):
        execution.amend_order(qx.AmendRequest("o-2", "o-1", "acct", "r1", "CME", "ESZ6",
                                              new_quantity=5, new_price=100))
    assert execution.poll() == []

    assert execution.metrics() == qx.ExecutionMetrics(orders_submitted=1, cancels_sent=1,
                                                      amends_sent=1, events_applied=2,
                                                      risk_rejects=0)
    health = execution.health()
    assert health == qx.ExecutionHealth(connected=True, degraded=False, connect_count=1)


@pytest.mark.parametrize("change,cls,reason", [
    (dict(max_order_qty=5), qx.RiskRejected, qx.RejectReason.MAX_ORDER_QTY),
    (dict(max_order_notional=999), qx.RiskRejected, qx.RejectReason.MAX_ORDER_NOTIONAL),
    (dict(kill_switch=True), qx.RiskRejected, qx.RejectReason.KILL_SWITCH),
    (dict(enabled=False), qx.Refused, None),
])
def test_route_limits(route, change, cls, reason):
    with qx.ExecutionEngine(dataclasses.replace(route, **change)) as engine:
        engine.start()
        with pytest.raises(cls) as caught:
            engine.submit_order(order(quantity=10, price=100))
    if reason is None:
        assert caught.value.events == []
    else:
        assert [e.reject_reason for e in caught.value.events] == [reason]


def test_several_routes_and_the_engine_state(route):
    other = dataclasses.replace(route, route="r2", symbol="NQZ6")
    with qx.ExecutionEngine([route, other]) as engine:
        with pytest.raises(qx.Refused, match="not started|disconnected"):
            engine.submit_order(order())
        engine.start()
        engine.stop()  # changes nothing: still accepts orders
        engine.submit_order(order("a"))
        engine.submit_order(order("b", route="r2", symbol="NQZ6"))
        with pytest.raises(qx.Refused):
            engine.submit_order(order("c", route="r3"))
        with pytest.raises(qx.Refused):
            engine.sync_journal()  # kept in memory: no log directory
        with pytest.raises(qx.Refused):
            engine.close_journal()
        assert engine.metrics().orders_submitted == 2


def _journal_run(route, root, orders=3):
    journal = qx.JournalConfig(wal_root=str(root), sync_policy=qx.JournalSync.EVERY_N,
                               sync_every=2)
    with qx.ExecutionEngine([route], journal=journal) as engine:
        engine.start()
        for i in range(orders):
            engine.submit_order(order("o-%d" % i))
        with pytest.raises(qx.InvalidArgument):
            engine.cancel_order(cancel("o-0"))
        engine.sync_journal()
        engine.close_journal()
        engine.close_journal()  # already closed: nothing to do
        with pytest.raises(qx.Undeliverable, match="order-manager journal is closed"):
            engine.submit_order(order("late"))


def test_journal_reports_and_recovery(route, tmp_path):
    root = tmp_path / "oms-wal"
    _journal_run(route, root)

    report = qx.segmented_wal_integrity_report(root)
    assert report["clean"] is True and report["segments"] == 1
    assert report["first_sequence"] == 1 and report["last_sequence"] == report["records"]
    assert report["checksum_failures"] == report["sequence_failures"] == 0

    (segment,) = root.glob("wal-*.qxwal")
    single = qx.wal_integrity_report(segment)
    assert single["clean"] is True and single["records"] == report["records"]
    assert single["valid_bytes"] == segment.stat().st_size

    recovered = qx.recovery_report(root)
    assert recovered["orders"] == 3 and recovered["open_orders"] == 0
    assert recovered["checkpoint_id"] is None
    assert recovered["submissions_enabled"] is False
    assert recovered["replay"]["first_sequence"] == 1

    checkpoints = tmp_path / "checkpoints"
    checkpoints.mkdir()
    store = qx.checkpoint_store_integrity_report(checkpoints)
    assert store["clean"] is True and store["files"] == 0
    assert store["latest_checkpoint_id"] is None and "has_latest" not in store
    with pytest.raises(qx.Undeliverable):
        qx.recovery_report(root, checkpoints, require_checkpoint=True)


def test_damaged_journal(route, tmp_path):
    root = tmp_path / "oms-wal"
    _journal_run(route, root)
    (segment,) = root.glob("wal-*.qxwal")
    data = bytearray(segment.read_bytes())
    data[-3] ^= 0xFF  # inside the last record's payload
    segment.write_bytes(bytes(data))

    single = qx.wal_integrity_report(segment)
    assert single["clean"] is False and single["checksum_mismatches"] == 1
    assert single["records"] >= 1 and single["valid_bytes"] < len(data)
    report = qx.segmented_wal_integrity_report(root)
    assert report["clean"] is False and report["checksum_failures"] == 1
    with pytest.raises(qx.Undeliverable):
        qx.recovery_report(root)


def test_one_file_report_also_speaks_the_directory_reports_names(route, tmp_path):
    root = tmp_path / "oms-wal"
    _journal_run(route, root)
    (segment,) = root.glob("wal-*.qxwal")
    clean = qx.wal_integrity_report(segment)
    assert clean["bytes"] == qx.segmented_wal_integrity_report(root)["bytes"] > 0
    data = bytearray(segment.read_bytes())
    data[-3] ^= 0xFF
    segment.write_bytes(bytes(data))
    single = qx.wal_integrity_report(segment)
    directory = qx.segmented_wal_integrity_report(root)
    for own, common in (("checksum_mismatches", "checksum_failures"),
                        ("sequence_errors", "sequence_failures"), ("valid_bytes", "bytes")):
        assert single[common] == single[own]
    assert single["checksum_failures"] == directory["checksum_failures"] == 1
    assert set(directory) - {"segments"} <= set(single)


def test_journal_directory_with_records_is_refused(route, tmp_path):
    root = tmp_path / "oms-wal"
    _journal_run(route, root, orders=1)
    with pytest.raises(qx.Undeliverable):
        qx.ExecutionEngine(route, journal=qx.JournalConfig(wal_root=root))


def test_a_journaling_engine_holds_its_directory_in_use(route, tmp_path):
    root = tmp_path / "oms-wal"
    with qx.ExecutionEngine(route, journal=qx.JournalConfig(wal_root=root)) as engine:
        engine.start()
        engine.submit_order(order("o-1"))
        assert qx.wal_root_in_use(root) is True
        # Read while the engine runs: its sound prefix, clean, not damage.
        assert qx.segmented_wal_integrity_report(root)["clean"] is True
        assert qx.recovery_report(root)["orders"] == 1
    assert qx.wal_root_in_use(root) is False
    with pytest.raises(qx.IOFailure):
        qx.wal_root_in_use(tmp_path / "missing")


def test_empty_report_has_no_sequences(tmp_path):
    empty = tmp_path / "empty"
    empty.mkdir()
    report = qx.segmented_wal_integrity_report(empty)
    assert report["clean"] is True and report["segments"] == 0
    assert report["first_sequence"] is None and report["last_sequence"] is None
    assert "has_first_sequence" not in report
