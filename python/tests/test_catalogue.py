"""Calls that need no engine: adapter inventory and the signal catalogue and checks."""

import pytest

import qx


def test_adapter_inventory_and_signal_descriptors():
    inventory = qx.adapter_inventory()
    assert [a["provider"] for a in inventory["adapters"]] == ["mock", "rithmic", "cqg",
                                                              "binance"]
    descriptors = qx.signal_descriptors()
    assert len(descriptors["signals"]) == 7


@pytest.mark.parametrize("parameters,valid", [
    (None, True),
    ({"threshold": 120}, True),
    ([("threshold", 120)], True),
    ({"threshold": -1}, False),
    ({"threshold": 1.5}, False),   # a float where an integer is expected
    ({"threshold": True}, False),
    ({"threshold": "high"}, False),
])
def test_validate_signal_config(parameters, valid):
    result = qx.validate_signal_config("delta_momentum_v1", parameters)
    assert result["signal_id"] == "delta_momentum_v1"
    assert result["valid"] is valid
    assert (result["error"] is None) is valid


def test_unknown_signal_is_a_result_and_bad_values_are_errors():
    assert qx.validate_signal_config("unknown")["valid"] is False
    with pytest.raises(qx.InvalidArgument):
        qx.validate_signal_config("delta_momentum_v1", {"threshold": float("nan")})
    with pytest.raises(TypeError):
        qx.validate_signal_config("delta_momentum_v1", {"threshold": [1]})


def test_validate_signal_replay():
    def event(delta, last, ts):
        return qx.SignalReplayEvent(delta=delta, cumulative_delta=0, buy_volume=0,
                                    sell_volume=0, last_price=last, point_of_control=0,
                                    value_area_low=0, value_area_high=0, ts_exchange_ns=ts)

    config = qx.SignalReplayConfig(markout_horizon_events=1, flat_price_threshold=-3,
                                   min_confidence_bps=7, store_samples=True,
                                   check_monotonic_timestamps=True)
    report = qx.validate_signal_replay("delta_momentum_v1", {"threshold": 120},
                                       [event(150, 100, 10), event(0, 101, 5),
                                        event(0, 101, None)], config)
    assert report["valid"] is True
    assert report["config"] == {"markout_horizon_events": 1, "flat_price_threshold": -3,
                                "min_confidence_bps": 7, "store_samples": True,
                                "check_monotonic_timestamps": True}
    assert (report["evaluated_events"], report["labeled_events"]) == (3, 2)
    assert report["warning_count"] == 2  # the event without a time is not compared

    empty = qx.validate_signal_replay("delta_momentum_v1", None, [])
    assert empty["valid"] is True and empty["evaluated_events"] == 0
    assert qx.validate_signal_replay("nope", None, [])["valid"] is False
