"""The worker-thread execution engine and the TWAP algorithm."""

import threading

import pytest

import qx
from helpers import cancel, order


def test_worker_round_trip(route):
    with qx.WorkerExecutionEngine(route) as worker:
        submitted = worker.submit_order(order("o-1"))
        rejected = worker.cancel_order(cancel("o-1"))
        polled = worker.poll()
        assert submitted < rejected < polled

        report = worker.recv_report(timeout=5)
        assert (report.command_id, report.kind, report.status) == (submitted,
                                                                   qx.CommandKind.SUBMIT, 0)
        assert report.ok
        assert [e.kind for e in report.events] == [qx.ExecKind.NEW, qx.ExecKind.TRADE]
        report = worker.recv_report(timeout=5)
        assert (report.kind, report.status, report.events) == (qx.CommandKind.CANCEL, 1, [])
        assert worker.recv_report(timeout=5).kind is qx.CommandKind.POLL

        stopped = worker.stop()
        report = worker.recv_report(timeout=5)
        assert (report.command_id, report.kind, report.status) == (stopped,
                                                                   qx.CommandKind.STOP, 0)
        with pytest.raises(qx.Refused):
            worker.try_recv_report()  # the worker is gone and every report taken
        with pytest.raises(qx.Refused):
            worker.submit_order(order("o-2"))
    assert worker.closed


def test_worker_try_recv_without_a_report_and_timeout(route):
    with qx.WorkerExecutionEngine(route) as worker:
        assert worker.try_recv_report() is None
        with pytest.raises(TimeoutError):
            worker.recv_report(timeout=0.01)


def test_worker_command_failures_are_reported(route):
    route.max_order_qty = 5
    with qx.WorkerExecutionEngine(route, event_capacity=1) as worker:
        worker.submit_order(order("big", quantity=6))
        worker.submit_order(order("ok", quantity=1))  # two events, one allowed
        risk = worker.recv_report(timeout=5)
        assert risk.status == 7
        assert [e.reject_reason for e in risk.events] == [qx.RejectReason.MAX_ORDER_QTY]
        assert worker.recv_report(timeout=5).status == 5


def test_worker_queued_from_several_threads(route):
    ids = []
    lock = threading.Lock()
    with qx.WorkerExecutionEngine(route, command_capacity=4096, report_capacity=4096) as worker:
        def submit(prefix):
            for i in range(50):
                command_id = worker.submit_order(order("%s-%d" % (prefix, i)))
                with lock:
                    ids.append(command_id)

        threads = [threading.Thread(target=submit, args=("t%d" % k,)) for k in range(4)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        reports = [worker.recv_report(timeout=5) for _ in range(200)]
    assert len(set(ids)) == 200
    assert [r.command_id for r in reports] == sorted(ids)
    assert all(r.ok for r in reports)


def test_worker_creation_errors(route):
    with pytest.raises(qx.InvalidArgument):
        qx.WorkerExecutionEngine(route, command_capacity=2 ** 31)
    with pytest.raises(ValueError):
        qx.WorkerExecutionEngine(route, report_capacity=-1)


def parent(**change):
    values = dict(parent_order_id="p-1", account="acct", route="r1", venue="CME",
                  symbol="ESZ6", side=qx.OrderSide.BUY, order_type=qx.OrderType.LIMIT,
                  time_in_force=qx.TimeInForce.DAY, quantity=100, limit_price=100,
                  start_ns=1000, end_ns=2000, min_child_qty=1, max_child_qty=100,
                  slice_interval_ns=250)
    values.update(change)
    return qx.TwapParentOrder(**values)


def test_twap_slices_submitted_through_the_execution_engine(route):
    with qx.Twap(parent()) as twap, qx.ExecutionEngine(route) as execution:
        execution.start()
        assert twap.plan(999, "s-0", "c-0") is None  # before the window
        plan = twap.plan(1000, "s-1", "c-1", ts_ns=5)
        assert isinstance(plan, qx.TwapChildPlan)
        assert (plan.quantity, plan.side, plan.planned_at_ns) == (25, qx.OrderSide.BUY, 1000)
        assert twap.plan(1500, "s-1", "c-1") == plan  # pending: written again unchanged
        with pytest.raises(qx.Refused):
            twap.plan(1500, "s-2", "c-2")
        assert twap.progress().has_pending is True

        events = execution.submit_order(plan.to_order_request())
        twap.commit_pending()
        for event in events:
            twap.record_execution(event.last_qty, event.leaves_qty, event.status)
        progress = twap.progress()
        assert progress == qx.TwapProgress(total_qty=100, released_qty=25, filled_qty=25,
                                           outstanding_qty=0, rejected_children=0,
                                           terminal_children=1, has_pending=False)

        # Missed slices are caught up: at 1500 three of four slices are due (75 in all).
        assert twap.plan(1500, "s-2", "c-2").quantity == 50
        twap.discard_pending()
        with pytest.raises(qx.Refused):
            twap.discard_pending()
        with pytest.raises(qx.Refused):
            twap.commit_pending()


@pytest.mark.parametrize("change", [
    dict(end_ns=1000), dict(min_child_qty=0), dict(min_child_qty=5, max_child_qty=4),
    dict(quantity=0), dict(limit_price=0), dict(slice_interval_ns=0), dict(side=3),
])
def test_twap_parent_rules(change):
    with pytest.raises(qx.InvalidArgument):
        qx.Twap(parent(**change))


@pytest.mark.parametrize("args,error", [
    ((-1, 0, qx.OrderStatus.NEW), qx.InvalidArgument),
    ((1, 0, 13), qx.InvalidArgument),
    ((1, 0, -1), ValueError),
    ((1.0, 0, 2), TypeError),
])
def test_twap_record_execution_errors(args, error):
    with qx.Twap(parent()) as twap:
        with pytest.raises(error):
            twap.record_execution(*args)
        assert twap.progress().filled_qty == 0
