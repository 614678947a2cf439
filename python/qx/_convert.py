"""Conversions between Python values and the C records: texts, integer fields, returned
strings, caller buffers and JSON documents."""

import json
import os
import re

from . import _native
from .enums import as_enum
from .errors import check

ffi = _native.ffi


class Keep:
    """Holds the C copies of texts while a record that points at them is in use."""

    def __init__(self):
        self._items = []

    def text(self, value, field, required=True):
        """A ``char*`` for ``value``: NULL for an optional None, else a NUL-terminated copy.

        Raises TypeError for a non-text value and ValueError for a text with a NUL character
        (the library would see only the part before it).
        """
        if value is None:
            if required:
                raise TypeError("%s is required (a str), got None" % field)
            return ffi.NULL
        if isinstance(value, os.PathLike):
            value = os.fspath(value)
        if isinstance(value, str):
            data = value.encode("utf-8", "surrogatepass")
        elif isinstance(value, (bytes, bytearray)):
            data = bytes(value)
        else:
            raise TypeError("%s must be a str, got %s" % (field, type(value).__name__))
        if b"\0" in data:
            raise ValueError("%s contains a NUL character" % field)
        item = ffi.new("char[]", data)
        self._items.append(item)
        return item

    def keep(self, item):
        self._items.append(item)
        return item


def fill(record, field, value):
    """Sets a numeric field; a value of the wrong type is a TypeError and one outside the
    field's range a ValueError, both naming the field."""
    try:
        setattr(record, field, value)
    except OverflowError:
        raise ValueError("%s is out of range: %r" % (field, value)) from None
    except TypeError:
        raise TypeError("%s must be a number of its C type, got %s %r"
                        % (field, type(value).__name__, value)) from None


def checked(ctype, value, name):
    """``value`` after checking that it fits the C type ``ctype`` (TypeError or ValueError
    naming ``name`` otherwise), for arguments passed directly rather than in a record."""
    try:
        ffi.new(ctype + "*", value)
    except OverflowError:
        raise ValueError("%s is out of range: %r" % (name, value)) from None
    except TypeError:
        raise TypeError("%s must be a number of its C type, got %s %r"
                        % (name, type(value).__name__, value)) from None
    return value


def symbol_ref(keep, venue, symbol, depth_levels=0):
    """A ``qx_symbol_ref_t`` record for the instrument (kept alive by ``keep``)."""
    ref = keep.keep(ffi.new("qx_symbol_ref_t*"))
    ref.venue = keep.text(venue, "venue")
    ref.symbol = keep.text(symbol, "symbol")
    fill(ref, "depth_levels", depth_levels)
    return ref


def char_array(array):
    """The text of a zero-filled output char array."""
    return ffi.string(array).decode("utf-8", "replace")


# Bare inf and -inf outside JSON strings become Infinity and -Infinity, which json reads as
# floats (it reads NaN as it stands).
_NON_FINITE = re.compile(r'"(?:[^"\\]|\\.)*"|(?<![\w.])-?inf(?![\w])')


def _non_finite(match):
    token = match.group(0)
    if token.startswith('"'):
        return token
    return "-Infinity" if token.startswith("-") else "Infinity"


def parse_document(text):
    """A JSON document of the library as Python values; NaN, inf and -inf become floats."""
    if "inf" in text:
        text = _NON_FINITE.sub(_non_finite, text)
    return json.loads(text)


def returned_string(call, function, *args):
    """Calls a function with ``char** out_json, uint32_t* out_len`` last and returns the text,
    always releasing the library's string."""
    out = ffi.new("char**")
    length = ffi.new("uint32_t*")
    status = function(*args, out, length)
    check(status, call)
    try:
        return ffi.unpack(out[0], length[0]).decode("utf-8")
    finally:
        _native.lib().qx_string_free(out[0])


def caller_buffer(call, function, before, after=(), capacity=4096):
    """Calls a function taking ``void* buf, uint32_t* len`` between ``before`` and ``after``
    arguments, growing the buffer to the size the library asks for, and returns the text."""
    length = ffi.new("uint32_t*")
    while True:
        buf = ffi.new("char[]", capacity)
        length[0] = capacity
        status = function(*before, buf, length, *after)
        if status == 1 and length[0] > capacity:
            capacity = length[0]
            continue
        check(status, call)
        return ffi.unpack(buf, length[0]).decode("utf-8")


def to_record(value, ctype, keep, optional=()):
    """A new C record of ``ctype`` filled from the dataclass ``value`` (fields named as the C
    fields). Text fields are required unless named in ``optional``; flags may be bools."""
    record = keep.keep(ffi.new(ctype + "*"))
    for name, field in ffi.typeof(ctype).fields:
        item = getattr(value, name)
        if field.type.kind == "pointer":
            setattr(record, name, keep.text(item, name, required=name not in optional))
        else:
            fill(record, name, item)
    return record


def from_record(cls, record, enums=None, flags=(), skip=()):
    """A dataclass ``cls`` from a C record: char arrays as texts, the fields in ``enums`` as
    their enumeration (``{field: EnumClass}``), those in ``flags`` as bools; the fields in
    ``skip`` are left out."""
    enums = enums or {}
    values = {}
    ctype = ffi.typeof(record)
    if ctype.kind == "pointer":
        ctype = ctype.item
    for name, field in ctype.fields:
        if name in skip:
            continue
        item = getattr(record, name)
        if field.type.kind == "array":
            item = char_array(item)
        elif name in enums:
            item = as_enum(enums[name], item)
        elif name in flags:
            item = bool(item)
        values[name] = item
    return cls(**values)
