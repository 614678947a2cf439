"""The engine: creation settings, ingest, queries, documents, feed health and the
market-data write-ahead log."""

import math

import pytest

import qx
from helpers import add_book, write_config
from qx._convert import caller_buffer, parse_document
from qx.engine import _PLAIN_QUERIES


def test_queries_after_ingest(engine):
    add_book(engine)
    engine.ingest_trade("CME", "ESZ6", 600002, 5, qx.Side.ASK, sequence=1, ts_exchange_ns=10,
                        ts_recv_ns=11)
    engine.ingest_trade("CME", "ESZ6", 600000, 2, qx.Side.BID, sequence=2, ts_exchange_ns=20,
                        ts_recv_ns=21)
    assert engine.mid_price("CME", "ESZ6") == {"mid": 600001}
    flow = engine.analytics_snapshot("CME", "ESZ6")
    assert (flow["buy_volume"], flow["sell_volume"], flow["delta"]) == (5, 2, 3)
    derived = engine.derived_analytics_snapshot("CME", "ESZ6")
    assert (derived["total_volume"], derived["trade_count"]) == (7, 2)
    candle = engine.session_candle_snapshot("CME", "ESZ6")
    assert (candle["open"], candle["close"], candle["trade_count"]) == (600002, 600000, 2)
    assert engine.interval_candle_snapshot("CME", "ESZ6", 5)["trade_count"] == 1
    book = engine.book_analytics_snapshot("CME", "ESZ6")
    assert (book["best_bid"], book["best_ask"]) == (600000, 600002)
    assert engine.compute_weighted_average_price("CME", "ESZ6", 5) == {"price": 600002}
    assert engine.compute_weighted_average_price("CME", "ESZ6", 50) == {}
    assert set(engine.compute_depth_slope("CME", "ESZ6", 1)) == {"slope"}
    features = engine.compute_lob_features("CME", "ESZ6", 0.5, 1.0, 2.0)
    assert len(features) == 16 and all(isinstance(v, float) for v in features.values())
    assert engine.book_event_analytics("CME", "ESZ6", 10 ** 9)["bid_event_volume"] == 10
    assert set(engine.realised_spread_bps("CME", "ESZ6", 1)) == {"bps"}
    assert set(engine.half_spread_cost_bps("CME", "ESZ6", 2)) == {"bps"}
    metrics = engine.metrics()
    assert metrics["processed_events"] == 4 and metrics["started"] is True
    assert isinstance(engine.signal_metrics(), dict)
    assert isinstance(engine.active_adapter_status(), dict)
    assert isinstance(engine.signal_explanation("CME", "ESZ6"), dict)


@pytest.mark.parametrize("method", [name for name, _, _ in _PLAIN_QUERIES])
def test_every_instrument_query_returns_a_document(engine, method):
    # An instrument never seen gives {} or the query's zero document, never an error.
    assert isinstance(getattr(engine, method)("CME", "unknown"), dict)


def test_unsupported_placeholders_are_refused(engine):
    with pytest.raises(qx.Refused):
        engine.bar_series("CME", "ESZ6")


def test_large_documents_grow_the_buffer(engine):
    for level in range(300):
        engine.ingest_book("CME", "ESZ6", qx.Side.BID, level, 600000 - level, 1 + level)
    snapshot = engine.book_snapshot("CME", "ESZ6")
    assert len(str(snapshot)) > 4096
    # The same path with a tiny first buffer: the library says how much it needs.
    from qx import _native
    from qx._convert import Keep, symbol_ref
    keep = Keep()
    text = caller_buffer("qx_get_book_snapshot", _native.lib().qx_get_book_snapshot,
                         (engine._ptr, symbol_ref(keep, "CME", "ESZ6")), capacity=1)
    assert parse_document(text) == snapshot


@pytest.mark.parametrize("text,expected", [
    ('{"a":NaN}', {"a": math.nan}),
    ('{"a":inf,"b":-inf}', {"a": math.inf, "b": -math.inf}),
    ('{"a":[1.5,-inf,inf]}', {"a": [1.5, -math.inf, math.inf]}),
    ('{"inf":"inf","s":"x\\"inf"}', {"inf": "inf", "s": 'x"inf'}),  # texts are left alone
    ('{"info":1}', {"info": 1}),
])
def test_non_finite_numbers_read_as_floats(text, expected):
    got = parse_document(text)
    assert repr(got) == repr(expected)


def test_non_finite_values_from_the_library(engine):
    # Logarithms of non-positive prices make the volatility estimators print NaN.
    add_book(engine, bid=0, ask=0)
    for i, price in enumerate([0, 5, 0, 7, 0, 0]):
        engine.ingest_trade("CME", "ESZ6", price, 1, qx.Side.ASK, ts_exchange_ns=10 + i,
                            ts_recv_ns=10 + i)
    values = engine.volatility_snapshot("CME", "ESZ6").values()
    assert values and all(isinstance(v, float) and not math.isfinite(v) for v in values)


def test_keyword_settings_replace_the_configured_ones(tmp_path):
    path = write_config(tmp_path, 'instance_id = "from-file"\n')
    with qx.Engine(path) as engine:
        assert engine.metrics()["instance_id"] == "from-file"
        assert engine.config_warning is None
    with qx.Engine(path, instance_id="desk-9", audit_redact_tokens=["alpha", "beta"]) as engine:
        assert engine.metrics()["instance_id"] == "desk-9"


def test_legacy_configuration_is_reported(tmp_path):
    path = write_config(tmp_path, 'instance_id = "a"\ninstance_id = "b"\n')
    with pytest.warns(RuntimeWarning, match="legacy toml fallback"):
        engine = qx.Engine(path)
    with engine:
        assert "legacy toml fallback" in engine.config_warning
        assert engine.metrics()["instance_id"] == "b"


def test_lifecycle_and_feed_health(config_path):
    with qx.Engine(config_path) as engine:
        with pytest.raises(qx.Refused):
            engine.configure_external_feed(stale_after_ms=100)
        engine.start()
        engine.configure_external_feed(stale_after_ms=0, enforce_sequence=True)
        engine.external_health_tick()
        engine.external_set_reconnecting(True)
        engine.external_set_reconnecting(False)
        engine.poll_once()
        engine.set_analytics_config(qx.AnalyticsConfig(vpin_bucket_volume=10))
        engine.set_analytics_config(None)
        engine.reset_symbol_session("CME", "ESZ6")
        engine.stop()
        with pytest.raises(qx.Refused):
            engine.poll_once()
    assert engine.closed


def test_the_event_clock_is_chosen_before_the_first_event(engine):
    engine.set_clock("event")
    add_book(engine)
    engine.ingest_trade("CME", "ESZ6", 600002, 5, qx.Side.ASK, ts_exchange_ns=10, ts_recv_ns=7_000)
    engine.ingest_trade("CME", "ESZ6", 600002, 5, qx.Side.ASK, ts_exchange_ns=20, ts_recv_ns=5_000)
    assert engine.metrics()["external_last_ingest_ns"] == 7_000
    with pytest.raises(qx.Refused):
        engine.set_clock("system")
    with pytest.raises(ValueError):
        engine.set_clock("wall")


def test_market_data_wal(engine, tmp_path):
    root = tmp_path / "md-wal"
    engine.configure_market_data_wal(root, sync_mode=qx.WalSync.EVERY_RECORD,
                                     failure_action=qx.WalFailure.STOP_MARKET_DATA,
                                     thread_name="py-wal")
    with pytest.raises(qx.Refused):
        engine.configure_market_data_wal(tmp_path / "other")  # already has persistence
    add_book(engine)
    engine.flush_market_data_wal()
    health = engine.market_data_persistence_health()
    assert isinstance(health, dict) and health
    assert (root / "writer.lock").exists()
    engine.shutdown_market_data_wal()
    with pytest.raises(qx.Refused):
        engine.flush_market_data_wal()
    with pytest.raises(qx.InvalidArgument):
        engine.configure_market_data_wal(root, queue_capacity=1048577)
