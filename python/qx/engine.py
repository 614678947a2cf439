"""The runtime engine: market-data ingest, subscriptions, queries, documents, feed health,
poll loop and the market-data write-ahead log."""

import contextlib
import dataclasses
import os
import threading
import warnings

from . import _native
from ._handle import ClosingHandle
from ._convert import (Keep, caller_buffer, checked, fill, parse_document, returned_string,
                       symbol_ref)
from .analytics_config import AnalyticsConfig
from .enums import BookAction, WalFailure, WalSync
from .errors import check, last_error_message
from .subscriptions import Subscription, trampoline

ffi = _native.ffi


def _add_note(error, text):
    # Exception notes exist from Python 3.11 on; earlier versions keep them in __notes__ too.
    if hasattr(error, "add_note"):
        error.add_note(text)
    else:
        error.__notes__ = getattr(error, "__notes__", []) + [text]


class Engine(ClosingHandle):
    """A runtime engine (``qx_engine_*``), created stopped.

    ``config_path`` names a TOML or JSON configuration file (None: the built-in settings).
    The keyword settings replace the configured values: ``instance_id`` when given,
    ``enable_persistence`` always, the numbers when non-zero, ``audit_redact_tokens`` (a text
    "a,b" or a list of texts) when it names at least one token.

    A context manager: leaving the ``with`` block closes the engine. Every method takes the
    engine's lock, so one engine may be shared between threads (calls run one at a time).
    A loaded configuration that only the permissive legacy reader accepted is reported in
    ``config_warning`` (and as a RuntimeWarning).
    """

    def __init__(self, config_path=None, *, instance_id=None, enable_persistence=False,
                 audit_max_bytes=0, audit_max_files=0, audit_redact_tokens=None,
                 data_retention_max_bytes=0, data_retention_max_age_secs=0):
        lib = _native.lib()
        keep = Keep()
        config = ffi.new("qx_engine_config_t*")
        config.instance_id = keep.text(instance_id, "instance_id", required=False)
        if config_path is not None:
            config_path = os.fspath(config_path)
        config.config_path = keep.text(config_path, "config_path", required=False)
        config.enable_persistence = 1 if enable_persistence else 0
        fill(config, "audit_max_bytes", audit_max_bytes)
        fill(config, "audit_max_files", audit_max_files)
        if audit_redact_tokens is not None and not isinstance(audit_redact_tokens, str):
            tokens = list(audit_redact_tokens)
            for token in tokens:
                if not isinstance(token, str) or "," in token:
                    raise ValueError("audit_redact_tokens items must be texts without a comma")
            audit_redact_tokens = ",".join(tokens)
        config.audit_redact_tokens = keep.text(audit_redact_tokens, "audit_redact_tokens",
                                               required=False)
        fill(config, "data_retention_max_bytes", data_retention_max_bytes)
        fill(config, "data_retention_max_age_secs", data_retention_max_age_secs)
        out = ffi.new("qx_engine_t**")
        check(lib.qx_engine_create(config, out), "qx_engine_create")
        self.config_warning = last_error_message() or None
        self._ptr = out[0]
        self._lock = threading.RLock()
        self._depth = 0              # nesting of calls into the library (callbacks re-enter)
        self._subscriptions = set()  # registered subscriptions
        self._released_later = []    # unsubscribed during a delivery: released when it ends
        self._errors = []            # exceptions raised by callbacks during a delivery
        if self.config_warning:
            warnings.warn(self.config_warning, RuntimeWarning, stacklevel=2)

    # ---- lifecycle ----

    def close(self):
        """Releases the engine and its subscriptions; a no-op when already closed. From one of
        the engine's own callbacks the release completes when the delivering call returns,
        and that delivery makes no further callback."""
        with self._lock:
            if self._ptr is None:
                return
            ptr, self._ptr = self._ptr, None
            _native.lib().qx_engine_destroy(ptr)
            for subscription in list(self._subscriptions):
                subscription.unsubscribe()

    def __del__(self):
        try:
            if getattr(self, "_ptr", None) is not None and self._depth == 0:
                self.close()
        except Exception:  # noqa: BLE001 - interpreter shutdown
            pass

    def start(self):
        """Connects the adapter and starts the engine."""
        self._call("qx_engine_start")

    def stop(self):
        """Stops the engine (draining the adapter without processing)."""
        self._call("qx_engine_stop")

    # ---- calls and deliveries ----

    @contextlib.contextmanager
    def _using(self):
        """Holds the lock around one call into the library and yields the handle. When the
        outermost call ends, the handles of subscriptions released during its delivery are
        dropped and the first exception a callback raised is raised."""
        with self._lock:
            if self._ptr is None:
                raise ValueError("the engine is closed")
            self._depth += 1
            try:
                yield self._ptr
            except BaseException as error:
                self._leave(error)
                raise
            self._leave(None)

    def _call(self, name, *args):
        """Calls ``name(engine, *args)`` and raises the error of a non-zero status."""
        with self._using() as ptr:
            check(getattr(_native.lib(), name)(ptr, *args), name)

    def _leave(self, failed):
        self._depth -= 1
        if self._depth:
            return
        released, self._released_later = self._released_later, []
        for subscription in released:
            subscription._handle = None
        errors, self._errors = self._errors, []
        if not errors:
            return
        first = errors[0]
        for later in errors[1:]:
            _add_note(first, "another callback of the same delivery raised %r" % (later,))
        if failed is not None:
            _add_note(failed, "a callback of this delivery raised %r" % (first,))
            return
        raise first

    def _callback_failed(self, error):
        self._errors.append(error)

    def _forget(self, subscription):
        self._subscriptions.discard(subscription)
        if self._depth:
            self._released_later.append(subscription)
        else:
            subscription._handle = None

    # ---- ingest ----

    def ingest_trade(self, venue, symbol, price, size, aggressor, *, sequence=0,
                     ts_exchange_ns=0, ts_recv_ns=0, flags=0):
        """Pushes one trade; ``aggressor`` is Side.BID (a sell) or Side.ASK (a buy). The
        callbacks for the event run before this returns."""
        keep = Keep()
        trade = ffi.new("qx_trade_t*")
        trade.symbol.venue = keep.text(venue, "venue")
        trade.symbol.symbol = keep.text(symbol, "symbol")
        for field, value in (("price", price), ("size", size), ("aggressor", aggressor),
                             ("sequence", sequence), ("ts_exchange_ns", ts_exchange_ns),
                             ("ts_recv_ns", ts_recv_ns)):
            fill(trade, field, value)
        self._call("qx_ingest_trade", trade, checked("uint32_t", flags, "flags"))

    def ingest_book(self, venue, symbol, side, level, price, size, action=BookAction.UPSERT, *,
                    sequence=0, ts_exchange_ns=0, ts_recv_ns=0, flags=0):
        """Pushes one book level change (``side`` a Side, ``action`` a BookAction)."""
        keep = Keep()
        update = ffi.new("qx_book_update_t*")
        update.symbol.venue = keep.text(venue, "venue")
        update.symbol.symbol = keep.text(symbol, "symbol")
        for field, value in (("side", side), ("level", level), ("price", price), ("size", size),
                             ("action", action), ("sequence", sequence),
                             ("ts_exchange_ns", ts_exchange_ns), ("ts_recv_ns", ts_recv_ns)):
            fill(update, field, value)
        self._call("qx_ingest_book", update, checked("uint32_t", flags, "flags"))

    def poll_once(self, flags=0):
        """Drains the adapter once and processes its events (CapacityExceeded: newer events
        were dropped after the kept ones were processed)."""
        self._call("qx_engine_poll_once", checked("uint32_t", flags, "flags"))

    # ---- subscriptions ----

    def subscribe(self, venue, symbol, kind, callback=None, *, depth_levels=0):
        """Subscribes the instrument and, with a callback, registers it for ``kind`` (a
        CallbackKind; other values receive "{}"). The callback receives a CallbackEvent.
        Returns the Subscription, also usable as a context manager."""
        if callback is not None and not callable(callback):
            raise TypeError("callback must be callable")
        kind = checked("int32_t", kind, "kind")
        keep = Keep()
        ref = symbol_ref(keep, venue, symbol, depth_levels)
        subscription = Subscription(self, kind, callback)
        out = ffi.new("qx_subscription_t**")
        function = trampoline if callback is not None else ffi.NULL
        # Under the lock until the handle is stored, so no delivery from another thread can
        # reach the subscription before it is registered here.
        with self._lock:
            self._call("qx_subscribe", ref, kind, function, subscription._user_data(), out)
            subscription._ptr = out[0]
            self._subscriptions.add(subscription)
        return subscription

    def unsubscribe_symbol(self, venue, symbol):
        """Unsubscribes the instrument at the adapter and deactivates its registrations."""
        keep = Keep()
        self._call("qx_unsubscribe_symbol", symbol_ref(keep, venue, symbol))
        # The registrations are inactive now; their handles are released with the engine or
        # their unsubscribe().

    def reset_symbol_session(self, venue, symbol):
        """Clears the instrument's trade-flow session."""
        keep = Keep()
        self._call("qx_reset_symbol_session", symbol_ref(keep, venue, symbol))

    # ---- host-push feed health ----

    def configure_external_feed(self, stale_after_ms=0, enforce_sequence=False):
        """Sets the host-push feed's staleness limit (0 disables it) and sequence checking."""
        config = ffi.new("qx_external_feed_config_t*")
        fill(config, "stale_after_ms", stale_after_ms)
        config.enforce_sequence = 1 if enforce_sequence else 0
        self._call("qx_configure_external_feed", config)

    def external_health_tick(self):
        """Re-evaluates staleness and delivers health callbacks."""
        self._call("qx_external_health_tick")

    def external_set_reconnecting(self, reconnecting):
        """Sets the feed's reconnecting state."""
        self._call("qx_external_set_reconnecting", 1 if reconnecting else 0)

    # ---- configuration ----

    def set_analytics_config(self, config=None):
        """Replaces the analytics configuration (an AnalyticsConfig; None: the defaults)."""
        record = ffi.NULL
        if config is not None:
            if not isinstance(config, AnalyticsConfig):
                raise TypeError("config must be an AnalyticsConfig or None")
            record = ffi.new("qx_analytics_config_t*")
            for field in dataclasses.fields(config):
                fill(record, field.name, getattr(config, field.name))
        self._call("qx_engine_set_analytics_config", record)

    def set_clock(self, clock):
        """Chooses the engine's clock before its first event: ``"system"`` (the default: the
        wall clock) or ``"event"`` (the receive time of the newest event taken, so results do
        not depend on how fast events were pushed). Refused once events were taken."""
        codes = {"system": 0, "event": 1}  # QX_CLOCK_SYSTEM, QX_CLOCK_EVENT
        if clock not in codes:
            raise ValueError("clock must be 'system' or 'event', not %r" % (clock,))
        self._call("qx_engine_set_clock", codes[clock])

    def set_tickbar_interval(self, interval_ns):
        """Not supported by the library (always Refused); kept for completeness."""
        self._call("qx_engine_set_tickbar_interval", checked("uint64_t", interval_ns,
                                                              "interval_ns"))

    def bar_series(self, venue, symbol):
        """Not supported by the library (always Refused); kept for completeness."""
        return self._query("qx_get_bar_series", venue, symbol)

    # ---- queries and documents ----

    def _query(self, name, venue, symbol, before=(), after=()):
        keep = Keep()
        ref = symbol_ref(keep, venue, symbol)
        with self._using() as ptr:
            text = caller_buffer(name, getattr(_native.lib(), name), (ptr, ref) + tuple(before),
                                 after)
        return parse_document(text)

    def _document(self, name, *args):
        with self._using() as ptr:
            text = returned_string(name, getattr(_native.lib(), name), ptr, *args)
        return parse_document(text)

    def compute_lob_features(self, venue, symbol, trade_flow_imbalance=0.0,
                             cancel_intensity=0.0, arrival_intensity=0.0):
        """Sixteen book features (4 decimals); the three intensities are the host's."""
        return self._query("qx_compute_lob_features", venue, symbol, after=(
            float(trade_flow_imbalance), float(cancel_intensity), float(arrival_intensity)))

    def compute_depth_slope(self, venue, symbol, levels):
        """{"slope": S} over the given number of levels."""
        return self._query("qx_compute_depth_slope", venue, symbol,
                           (checked("uint32_t", levels, "levels"),))

    def compute_weighted_average_price(self, venue, symbol, quantity):
        """{"price": P} for a quantity walked through the book (positive buys), or {}."""
        return self._query("qx_compute_weighted_average_price", venue, symbol,
                           (checked("int64_t", quantity, "quantity"),))

    def interval_candle_snapshot(self, venue, symbol, window_ns):
        """The candle of the trades in the last ``window_ns``, or {}."""
        return self._query("qx_get_interval_candle_snapshot", venue, symbol,
                           (checked("uint64_t", window_ns, "window_ns"),))

    def realised_spread_bps(self, venue, symbol, lag):
        """{"bps": N}: realised spread of the trade ``lag`` trades back."""
        return self._query("qx_get_realised_spread_bps", venue, symbol,
                           (checked("uint32_t", lag, "lag"),))

    def half_spread_cost_bps(self, venue, symbol, count):
        """{"bps": N}: average half effective spread over the newest ``count`` trades."""
        return self._query("qx_get_half_spread_cost_bps", venue, symbol,
                           (checked("uint32_t", count, "count"),))

    def book_event_analytics(self, venue, symbol, window_ns):
        """Arrival and cancel rates of the book updates within ``window_ns`` of the newest."""
        return self._query("qx_get_book_event_analytics", venue, symbol,
                           (checked("uint64_t", window_ns, "window_ns"),))

    def signal_explanation(self, venue, symbol):
        """The instrument's latest signal explanation, or {}."""
        keep = Keep()
        return self._document("qx_get_signal_explanation_json", symbol_ref(keep, venue, symbol))

    def signal_metrics(self):
        """Counts of signal states across instruments."""
        return self._document("qx_get_signal_metrics_json")

    def metrics(self):
        """The engine's metrics document."""
        return self._document("qx_get_metrics_json")

    def active_adapter_status(self):
        """The active adapter's status document."""
        return self._document("qx_get_active_adapter_status_json")

    # ---- market-data write-ahead log ----

    def configure_market_data_wal(self, root_dir, *, segment_target_bytes=0,
                                  max_payload_bytes=0, sync_mode=WalSync.ON_SEAL,
                                  sync_every_records=0, sync_manifest=False, queue_capacity=0,
                                  queued_payload_capacity=0,
                                  failure_action=WalFailure.MARK_DEGRADED, thread_name=None):
        """Starts journaling every processed event to segment files under ``root_dir`` (zero
        numbers select the library's defaults)."""
        keep = Keep()
        config = ffi.new("qx_market_data_wal_config_t*")
        config.root_dir = keep.text(os.fspath(root_dir), "root_dir")
        for field, value in (("segment_target_bytes", segment_target_bytes),
                             ("max_payload_bytes", max_payload_bytes), ("sync_mode", sync_mode),
                             ("sync_every_records", sync_every_records),
                             ("queue_capacity", queue_capacity),
                             ("queued_payload_capacity", queued_payload_capacity),
                             ("failure_action", failure_action)):
            fill(config, field, value)
        config.sync_manifest = 1 if sync_manifest else 0
        config.thread_name = keep.text(thread_name, "thread_name", required=False)
        self._call("qx_configure_market_data_wal", config)

    def flush_market_data_wal(self):
        """Waits until everything queued so far is written and synced."""
        self._call("qx_flush_market_data_wal")

    def market_data_persistence_health(self):
        """The persistence document."""
        return self._document("qx_get_market_data_persistence_health_json")

    def shutdown_market_data_wal(self):
        """Shuts the writer down and removes the persistence from the engine."""
        self._call("qx_shutdown_market_data_wal")

    def __repr__(self):
        return "<qx.Engine %s>" % ("closed" if self.closed else "open")


def _plain_query(c_name, doc):
    def query(self, venue, symbol):
        return self._query(c_name, venue, symbol)
    query.__doc__ = doc
    return query


# Per-instrument queries that take only the instrument: method name, C function, what it
# returns. Every one returns a dict (an instrument never seen gives {} or a zero document).
_PLAIN_QUERIES = (
    ("mid_price", "qx_get_mid_price", '{"mid": M}, or {} without both sides.'),
    ("book_snapshot", "qx_get_book_snapshot", "The book snapshot, or {}."),
    ("book_analytics_snapshot", "qx_get_book_analytics_snapshot",
     "Best prices, spreads, microprice, depths and imbalance, or {}."),
    ("analytics_snapshot", "qx_get_analytics_snapshot", "Trade flow (delta, volumes, ...)."),
    ("derived_analytics_snapshot", "qx_get_derived_analytics_snapshot",
     "Volume, trade count, VWAP, average size, imbalance."),
    ("session_candle_snapshot", "qx_get_session_candle_snapshot", "The session candle."),
    ("signal_snapshot", "qx_get_signal_snapshot", "Module, state, confidence, flags, reason."),
    ("effective_spread_bps", "qx_get_effective_spread_bps",
     '{"bps": N}: effective spread of the newest trade.'),
    ("resiliency_snapshot", "qx_get_resiliency_snapshot", "Book depth recovery."),
    ("kyle_lambda_snapshot", "qx_get_kyle_lambda_snapshot", "Kyle's lambda regression."),
    ("amihud_snapshot", "qx_get_amihud_snapshot", "Amihud illiquidity (always zeros)."),
    ("hasbrouck_snapshot", "qx_get_hasbrouck_snapshot", "Lead-lag impact of signed size."),
    ("almgren_chriss_snapshot", "qx_get_almgren_chriss_snapshot", "Impact coefficients."),
    ("spread_decomp_snapshot", "qx_get_spread_decomp_snapshot", "Spread decomposition."),
    ("vpin_snapshot", "qx_get_vpin_snapshot", "VPIN and its z-score."),
    ("volatility_snapshot", "qx_get_volatility_snapshot", "Volatility estimators."),
    ("vol_signature_snapshot", "qx_get_vol_signature_snapshot", "Volatility signature."),
    ("noise_snapshot", "qx_get_noise_snapshot", "Noise variance, signal to noise."),
    ("acd_snapshot", "qx_get_acd_snapshot", "Duration model of trade arrivals."),
    ("cvd_enhancement_snapshot", "qx_get_cvd_enhancement_snapshot",
     "Cumulative-delta statistics."),
    ("regime_snapshot", "qx_get_regime_snapshot", "Regime and its z-scores."),
    ("pattern_snapshot", "qx_get_pattern_snapshot", "Pattern flags and session statistics."),
    ("agent_type_snapshot", "qx_get_agent_type_snapshot", "Agent-type measures."),
    ("institutional_flow_snapshot", "qx_get_institutional_flow_snapshot",
     "Institutional buy ratio and crowding."),
    ("kinetic_energy_snapshot", "qx_get_kinetic_energy_snapshot", "Always its zero document."),
    ("dark_pool_snapshot", "qx_get_dark_pool_snapshot", "Always its zero document."),
    ("dark_lit_correlation_snapshot", "qx_get_dark_lit_correlation_snapshot",
     "Always its zero document."),
    ("options_flow_snapshot", "qx_get_options_flow_snapshot", "Always its zero document."),
    ("oi_analysis_snapshot", "qx_get_oi_analysis_snapshot", "Always its zero document."),
    ("futures_snapshot", "qx_get_futures_snapshot", "Always its zero document."),
)

for _name, _c_name, _doc in _PLAIN_QUERIES:
    setattr(Engine, _name, _plain_query(_c_name, _doc))
del _name, _c_name, _doc
