"""Callback subscriptions of an engine.

The library calls back on the thread that made the delivering call (an ingest, a poll, a feed
health call), inside that call. One C trampoline serves every subscription; its user data is a
cffi handle to the :class:`Subscription`, which the subscription keeps alive while registered.
Unsubscribing inside a callback deactivates the registration at once, but the handle is only
released when the delivering call returns, so nothing the running callback uses goes away.

An exception raised by a Python callback never crosses into the library: it is kept and
raised again from the Python call that delivered the event, once that call has returned from
the library. The rest of the delivery still takes place; when several callbacks raise, the
first exception is raised and the later ones are named in its notes.
"""

import dataclasses
from typing import Any, Callable, Optional

from . import _native
from ._convert import parse_document
from .enums import CallbackKind, Quality, as_enum

ffi = _native.ffi


@dataclasses.dataclass
class CallbackEvent:
    """One delivered event: its kind, timestamps, quality bits and JSON document."""
    kind: Any  # CallbackKind, or the int given to subscribe for another kind
    ts_exchange_ns: int
    ts_recv_ns: int
    quality_flags: Quality
    json: str
    data: Any  # the document as Python values (NaN and inf as floats)
    subscription: "Subscription"


class Subscription:
    """A registration made by :meth:`qx.Engine.subscribe`; release it with
    :meth:`unsubscribe` (or by leaving its ``with`` block, or by closing the engine)."""

    def __init__(self, engine, kind, callback):
        self._engine = engine
        self.kind = kind
        self.callback = callback
        self._ptr = None  # qx_subscription_t*
        self._handle = ffi.new_handle(self) if callback is not None else None

    @property
    def active(self):
        """Whether the registration is still in place."""
        return self._ptr is not None

    def unsubscribe(self):
        """Deactivates the registration; a no-op when already released. Allowed inside any
        callback, this subscription's own included."""
        with self._engine._lock:
            if self._ptr is None:
                return
            ptr, self._ptr = self._ptr, None
            _native.lib().qx_unsubscribe(ptr)
            self._engine._forget(self)

    def _user_data(self):
        return self._handle if self._handle is not None else ffi.NULL

    def _deliver(self, event):
        if self._ptr is None or self.callback is None:
            return
        try:
            text = ffi.unpack(event.json, event.json_len).decode("utf-8")
            delivered = CallbackEvent(
                kind=as_enum(CallbackKind, event.kind),
                ts_exchange_ns=event.ts_exchange_ns,
                ts_recv_ns=event.ts_recv_ns,
                quality_flags=Quality(event.quality_flags),
                json=text,
                data=parse_document(text),
                subscription=self,
            )
            self.callback(delivered)
        except BaseException as error:  # noqa: B902 - nothing may propagate into C
            self._engine._callback_failed(error)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.unsubscribe()

    def __repr__(self):
        return "<qx.Subscription kind=%r %s>" % (self.kind, "active" if self.active else "released")


def _dispatch(event, user_data):
    # Runs inside the library's delivering call: never let anything escape.
    try:
        ffi.from_handle(user_data)._deliver(event)
    except BaseException:  # noqa: B902
        pass


trampoline = ffi.callback("qx_callback_fn", _dispatch)

CallbackType = Optional[Callable[[CallbackEvent], None]]
