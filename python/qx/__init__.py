"""qx for Python: the market-microstructure engine's C interface (libqx.so) as Python classes.

The library is loaded on first use (see ``qx.load_library`` for where it is looked for).
Documents come back as Python values (dicts from the JSON documents, NaN and infinities as
floats), records as dataclasses, enumeration codes as ``enum.IntEnum``, and failing calls
raise a ``qx.QxError`` subclass carrying the status, the C call and the library's message.
"""

from ._native import EXPECTED_API_VERSION, LibraryNotFound, library_path
from ._native import load as load_library
from ._version import __version__
from .analytics_config import AnalyticsConfig
from .catalogue import (SignalReplayConfig, SignalReplayEvent, adapter_inventory, api_version,
                        build_info, execution_api_version, signal_descriptors,
                        validate_signal_config, validate_signal_replay)
from .engine import Engine
from .enums import (BookAction, CallbackKind, CommandKind, ExecKind, JournalSync, OrderSide,
                    OrderStatus, OrderType, Quality, RejectReason, Side, SignalParameterKind,
                    TimeInForce, WalFailure, WalSync)
from .errors import (CapacityExceeded, InvalidArgument, IOFailure, QxError, Refused,
                     RiskRejected, Undeliverable, last_error_message, status_string)
from .execution import ExecutionEngine
from .execution_records import (AmendRequest, CancelRequest, CommandReport, ExecutionEvent,
                                ExecutionHealth, ExecutionMetrics, JournalConfig, OrderRequest,
                                OrderState, Route)
from .reports import (checkpoint_store_integrity_report, recovery_report,
                      segmented_wal_integrity_report, wal_integrity_report, wal_root_in_use)
from .subscriptions import CallbackEvent, Subscription
from .twap import Twap, TwapChildPlan, TwapParentOrder, TwapProgress
from .worker import WorkerExecutionEngine



# The replay, plotting and distributed modules need pandas, matplotlib and dask: they are loaded
# on first use, so hosts that only drive the engine do not pay for them.
def __getattr__(name):
    if name == "replay_features":
        from .replay import replay_features
        return replay_features
    if name in ("replay", "plot", "distributed"):
        import importlib
        return importlib.import_module(f".{name}", __name__)
    raise AttributeError(f"module 'qx' has no attribute {name!r}")


__all__ = [
    "AmendRequest", "AnalyticsConfig", "BookAction", "CallbackEvent", "CallbackKind",
    "CancelRequest", "CapacityExceeded", "CommandKind", "CommandReport", "Engine",
    "EXPECTED_API_VERSION", "ExecKind", "ExecutionEngine", "ExecutionEvent", "ExecutionHealth",
    "ExecutionMetrics", "IOFailure", "InvalidArgument", "JournalConfig", "JournalSync",
    "LibraryNotFound", "OrderRequest", "OrderSide", "OrderState", "OrderStatus", "OrderType",
    "Quality", "QxError", "Refused", "RejectReason", "RiskRejected", "Route", "Side",
    "SignalParameterKind", "SignalReplayConfig", "SignalReplayEvent", "Subscription",
    "TimeInForce", "Twap", "TwapChildPlan", "TwapParentOrder", "TwapProgress", "Undeliverable",
    "WalFailure", "WalSync", "WorkerExecutionEngine", "adapter_inventory", "api_version",
    "build_info", "checkpoint_store_integrity_report", "distributed", "execution_api_version",
    "last_error_message", "library_path", "load_library", "plot", "recovery_report", "replay",
    "replay_features",
    "segmented_wal_integrity_report", "signal_descriptors", "status_string",
    "validate_signal_config", "validate_signal_replay", "wal_integrity_report", "wal_root_in_use",
]
