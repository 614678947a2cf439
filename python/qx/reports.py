"""Integrity and recovery reports of the order manager's log and checkpoints, as dicts.

They read files only and need no engine. A sequence the report does not have (the has_*
flag of the C record is 0) is None; the 0/1 flags are bools."""

import os

from . import _native
from ._convert import Keep, parse_document, returned_string
from .errors import check

ffi = _native.ffi


def _as_dict(record, optional):
    """The record's fields as a dict: each ``has_<name>`` flag named in ``optional`` turns
    ``<name>`` into None when 0 and is itself left out; uint8_t flags become bools."""
    result = {}
    for name, field in ffi.typeof(record).item.fields:
        result[name] = getattr(record, name)
        if field.type.cname == "uint8_t":
            result[name] = bool(result[name])
    for name in optional:
        if not result.pop("has_" + name):
            result[name] = None
    return result


def _path_report(function_name, ctype, path, optional):
    keep = Keep()
    out = ffi.new(ctype + "*")
    check(getattr(_native.lib(), function_name)(keep.text(path, "path"), out), function_name)
    return _as_dict(out, optional)


# The one-file report's C record names three counters differently from the directory report's
# record; both sets of names are fixed by the C interface. The one-file report also carries the
# directory report's names, so code can read either report with one vocabulary.
WAL_REPORT_COMMON_NAMES = {
    "checksum_mismatches": "checksum_failures",
    "sequence_errors": "sequence_failures",
    "valid_bytes": "bytes",
}


def wal_integrity_report(path):
    """Integrity of one file of order-manager log records: records, valid_bytes,
    first_sequence, last_sequence, checksum_mismatches, sequence_errors, truncated, clean.
    The same counters are also given under the names segmented_wal_integrity_report uses:
    checksum_failures (= checksum_mismatches), sequence_failures (= sequence_errors) and
    bytes (= valid_bytes). IOFailure when the file is missing or unreadable."""
    report = _path_report("qx_execution_wal_integrity_report", "qx_wal_integrity_report_t",
                          path, ("first_sequence", "last_sequence"))
    for name, common in WAL_REPORT_COMMON_NAMES.items():
        report[common] = report[name]
    return report


def segmented_wal_integrity_report(root):
    """Integrity of a log directory ("wal-<id>.qxwal" segments): segments, records, bytes,
    first_sequence, last_sequence, checksum_failures, sequence_failures, clean."""
    return _path_report("qx_execution_segmented_wal_integrity_report",
                        "qx_segmented_wal_integrity_report_t", root,
                        ("first_sequence", "last_sequence"))


def wal_root_in_use(root):
    """Whether a running writer holds the log directory's lock ("writer.lock"): True while
    an engine journals there. The reports read such a live log as its sound prefix. Only
    looks; IOFailure when the directory does not exist."""
    keep = Keep()
    out = ffi.new("uint8_t*")
    check(_native.lib().qx_execution_wal_root_in_use(keep.text(os.fspath(root), "root"), out),
          "qx_execution_wal_root_in_use")
    return bool(out[0])


def checkpoint_store_integrity_report(root):
    """Integrity of a checkpoint directory (".qxchk" files): files, valid, invalid, bytes,
    clean and the latest valid checkpoint's id, log sequence and generation (None without
    one)."""
    report = _path_report("qx_execution_checkpoint_store_integrity_report",
                          "qx_checkpoint_store_integrity_report_t", root, ())
    if not report.pop("has_latest"):
        for name in ("latest_checkpoint_id", "latest_wal_sequence", "latest_generation"):
            report[name] = None
    return report


def recovery_report(wal_root, checkpoint_root=None, require_checkpoint=False):
    """Rebuilds the order manager's state from the newest checkpoint and the log records
    after it (reading files only) and returns the report document as a dict. Recovery is all
    or nothing: a damaged log, an invalid checkpoint or a record that cannot be replayed
    raises Undeliverable, an invalid order state transition InvalidArgument."""
    keep = Keep()
    request = ffi.new("qx_recovery_request_t*")
    request.wal_root = keep.text(os.fspath(wal_root), "wal_root")
    request.checkpoint_root = keep.text(
        None if checkpoint_root is None else os.fspath(checkpoint_root), "checkpoint_root",
        required=False)
    request.require_checkpoint = 1 if require_checkpoint else 0
    lib = _native.lib()
    return parse_document(returned_string("qx_execution_recovery_report_json",
                                          lib.qx_execution_recovery_report_json, request))
