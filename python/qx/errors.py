"""Exceptions for failing library calls: one class per status code."""

from . import _native


class QxError(Exception):
    """A library call returned a non-zero status.

    ``status`` is the status code, ``call`` the C function that failed and ``message`` the
    library's text of the failure (``qx_last_error_message()`` read right after the call, on
    the same thread). Execution calls that deliver events with their failure (a risk
    rejection's Rejected event, for instance) keep them in ``events``.
    """

    def __init__(self, status, call, message="", events=()):
        self.status = status
        self.call = call
        self.message = message
        self.events = list(events)
        super().__init__(status, call, message)

    def __str__(self):
        text = "%s failed with status %d (%s)" % (self.call, self.status,
                                                  status_string(self.status))
        return "%s: %s" % (text, self.message) if self.message else text


class InvalidArgument(QxError):
    """Status 1: an argument or record the library refuses, or a caller buffer too small."""


class Refused(QxError):
    """Status 2: refused in the current state (not started, not found, unsupported, ...)."""


class IOFailure(QxError):
    """Status 3: an input/output failure (persistence, integrity reports)."""


class CapacityExceeded(QxError):
    """Status 5: a buffer or queue is full (backpressure)."""


class RiskRejected(QxError):
    """Status 7: the execution risk checks rejected the order."""


class Undeliverable(QxError):
    """Status 255: undeliverable text, an execution adapter or journal error, or an internal
    failure."""


_BY_STATUS = {
    1: InvalidArgument,
    2: Refused,
    3: IOFailure,
    5: CapacityExceeded,
    7: RiskRejected,
    255: Undeliverable,
}


def status_string(status):
    """The library's fixed text of a status ("ok", "refused", ..., "unknown status")."""
    return _native.ffi.string(_native.lib().qx_status_string(status)).decode("utf-8", "replace")


def last_error_message():
    """The calling thread's text of its last failing library call ("" after a success)."""
    return _native.ffi.string(_native.lib().qx_last_error_message()).decode("utf-8", "replace")


def error_for(status, call, events=()):
    """The exception for a failed call; reads the thread's error text, so call it at once."""
    cls = _BY_STATUS.get(status, QxError)
    return cls(status, call, last_error_message(), events)


def check(status, call, events=()):
    """Raises the exception for ``status`` unless it is 0."""
    if status != 0:
        raise error_for(status, call, events)
