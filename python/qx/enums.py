"""The library's enumeration codes as Python enumerations (values as in qx.h)."""

import enum


class Side(enum.IntEnum):
    """Market-data side: of a book level, or of a trade's aggressor (BID a sell, ASK a buy)."""
    BID = 0
    ASK = 1


class BookAction(enum.IntEnum):
    UPSERT = 0
    DELETE = 1


class Quality(enum.IntFlag):
    """Data-quality bits attached to an event; the signal gate blocks on 0x33."""
    NONE = 0
    STALE_FEED = 1
    SEQUENCE_GAP = 2
    CLOCK_SKEW = 4
    DEPTH_TRUNCATED = 8
    OUT_OF_ORDER = 16
    ADAPTER_DEGRADED = 32


class CallbackKind(enum.IntEnum):
    BOOK_UPDATE = 1
    TRADE = 2
    ANALYTICS = 3
    SIGNAL = 4
    HEALTH = 5
    BOOK_SNAPSHOT = 6
    DERIVED_ANALYTICS = 7


class WalSync(enum.IntEnum):
    """When the market-data write-ahead log syncs its segment files."""
    ON_SEAL = 0
    NEVER = 1
    EVERY_RECORD = 2
    EVERY_N_RECORDS = 3


class WalFailure(enum.IntEnum):
    """What an event the market-data write-ahead log refuses means for the engine."""
    MARK_DEGRADED = 0
    STOP_MARKET_DATA = 1
    STOP_TRADING = 2
    FAIL_CLOSED = 3
    MEMORY_ONLY = 4


class SignalParameterKind(enum.IntEnum):
    INTEGER = 1
    FLOAT = 2
    BOOLEAN = 3
    TEXT = 4


class OrderSide(enum.IntEnum):
    BUY = 1
    SELL = 2


class OrderType(enum.IntEnum):
    MARKET = 1
    LIMIT = 2
    STOP = 3
    STOP_LIMIT = 4


class TimeInForce(enum.IntEnum):
    DAY = 1
    GTC = 2
    IOC = 3
    FOK = 4
    GTD = 5


class OrderStatus(enum.IntEnum):
    PENDING_NEW = 1
    NEW = 2
    PARTIALLY_FILLED = 3
    FILLED = 4
    PENDING_CANCEL = 5
    CANCELED = 6
    PENDING_REPLACE = 7
    REPLACED = 8
    REJECTED = 9
    EXPIRED = 10
    RESTATED = 11
    UNKNOWN = 12


class ExecKind(enum.IntEnum):
    """Kind of an execution event."""
    NEW = 1
    REJECTED = 2
    TRADE = 3
    PENDING_CANCEL = 4
    CANCELED = 5
    CANCEL_REJECTED = 6
    PENDING_REPLACE = 7
    REPLACED = 8
    REPLACE_REJECTED = 9
    EXPIRED = 10
    RESTATEMENT = 11
    STATUS_REPORT = 12
    INFORMATIONAL = 13


class RejectReason(enum.IntEnum):
    NONE = 0
    KILL_SWITCH = 1
    ACCOUNT_DISABLED = 2
    ROUTE_DISABLED = 3
    SYMBOL_DISABLED = 4
    MAX_ORDER_QTY = 5
    MAX_ORDER_NOTIONAL = 6
    MAX_OPEN_ORDERS = 7
    MAX_OPEN_NOTIONAL = 8
    PRICE_BAND = 9
    DUPLICATE_CLIENT_ORDER_ID = 10
    UNSUPPORTED_ORDER_TYPE = 11
    UNSUPPORTED_TIME_IN_FORCE = 12


class CommandKind(enum.IntEnum):
    """Kind of a command executed by the worker-thread execution engine."""
    SUBMIT = 1
    CANCEL = 2
    AMEND = 3
    POLL = 4
    STOP = 6


class JournalSync(enum.IntEnum):
    """When the execution engine's journal directory is synced."""
    EVERY_RECORD = 0
    EVERY_N = 1
    ON_ROTATION = 2
    NEVER = 3


def as_enum(cls, value):
    """``cls(value)`` for a known code, the plain int otherwise (a newer library may add one)."""
    try:
        return cls(value)
    except ValueError:
        return int(value)
