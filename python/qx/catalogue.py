"""Calls that need no engine: versions, build identification, the adapter inventory and the
signal catalogue and checks. Any thread may call them."""

import dataclasses
from typing import Optional

from . import _native
from ._convert import Keep, fill, parse_document, returned_string, to_record
from .enums import SignalParameterKind

ffi = _native.ffi


def api_version():
    """The C interface version (0x00010000)."""
    return _native.lib().qx_api_version()


def execution_api_version():
    """The execution interface version (the same value as api_version())."""
    return _native.lib().qx_execution_api_version()


def build_info():
    """The library's build identification text, e.g. "qx_ffi_c/0.5.0"."""
    return ffi.string(_native.lib().qx_build_info()).decode("utf-8", "replace")


def adapter_inventory():
    """Every market-data provider the library knows, with its capabilities."""
    lib = _native.lib()
    return parse_document(returned_string("qx_get_adapter_inventory_json",
                                          lib.qx_get_adapter_inventory_json))


def signal_descriptors():
    """The descriptors of the built-in signal types."""
    lib = _native.lib()
    return parse_document(returned_string("qx_get_signal_descriptors_json",
                                          lib.qx_get_signal_descriptors_json))


@dataclasses.dataclass
class SignalReplayEvent:
    """One recorded analytics event for replay validation; last_price is also the entry and
    markout price. ts_exchange_ns None means the event has no exchange time."""
    delta: int
    cumulative_delta: int
    buy_volume: int
    sell_volume: int
    last_price: int
    point_of_control: int
    value_area_low: int
    value_area_high: int
    ts_exchange_ns: Optional[int] = None


@dataclasses.dataclass
class SignalReplayConfig:
    """How replay predictions are scored."""
    markout_horizon_events: int = 1
    flat_price_threshold: int = 0
    min_confidence_bps: int = 0
    store_samples: bool = False
    check_monotonic_timestamps: bool = False


def _parameters(parameters, keep):
    """A C array of signal parameters from a mapping (or pairs) of name to value; the kind
    follows the Python type: bool, int, float or str."""
    items = list(parameters.items() if hasattr(parameters, "items") else parameters or ())
    if not items:
        return ffi.NULL, 0
    array = keep.keep(ffi.new("qx_signal_config_parameter_t[]", len(items)))
    for record, (name, value) in zip(array, items):
        record.name = keep.text(name, "parameter name")
        if isinstance(value, bool):
            record.kind = SignalParameterKind.BOOLEAN
            record.boolean_value = 1 if value else 0
        elif isinstance(value, int):
            record.kind = SignalParameterKind.INTEGER
            fill(record, "integer_value", value)
        elif isinstance(value, float):
            record.kind = SignalParameterKind.FLOAT
            record.float_value = value
        elif isinstance(value, str):
            record.kind = SignalParameterKind.TEXT
            record.text_value = keep.text(value, "parameter %s" % name)
        else:
            raise TypeError("parameter %s must be a bool, int, float or str, got %s"
                            % (name, type(value).__name__))
    return array, len(items)


def validate_signal_config(signal_id, parameters=None):
    """Checks a signal configuration against the catalogue; an invalid configuration is a
    result ({"valid": false, "error": ...}), not an exception."""
    keep = Keep()
    array, count = _parameters(parameters, keep)
    lib = _native.lib()
    return parse_document(returned_string(
        "qx_validate_signal_config_json", lib.qx_validate_signal_config_json,
        keep.text(signal_id, "signal_id"), array, count))


def validate_signal_replay(signal_id, parameters, events, config=None):
    """Feeds the configured signal module the SignalReplayEvents and scores its predictions;
    returns the report (or {"valid": false, ...} for a rejected configuration)."""
    keep = Keep()
    array, count = _parameters(parameters, keep)
    events = list(events)
    records = ffi.new("qx_signal_replay_event_t[]", len(events)) if events else ffi.NULL
    for i, event in enumerate(events):
        if not isinstance(event, SignalReplayEvent):
            raise TypeError("events must be SignalReplayEvent records")
        for field in dataclasses.fields(SignalReplayEvent)[:-1]:
            fill(records[i], field.name, getattr(event, field.name))
        if event.ts_exchange_ns is not None:
            fill(records[i], "ts_exchange_ns", event.ts_exchange_ns)
            records[i].has_ts_exchange_ns = 1
    config = config if config is not None else SignalReplayConfig()
    record = to_record(config, "qx_signal_replay_config_t", keep)
    lib = _native.lib()
    return parse_document(returned_string(
        "qx_validate_signal_replay_json", lib.qx_validate_signal_replay_json,
        keep.text(signal_id, "signal_id"), array, count, records, len(events), record))
