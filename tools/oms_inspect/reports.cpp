#include "oms_inspect/reports.h"

#include <cstdint>
#include <string>

#include "support/json_writer.h"

namespace oms_inspect {
namespace {

using qx::exec::ExecutionError;

// A journal error's own text; any other error's full message.
std::string error_text(const ExecutionError& error) {
    return error.kind == ExecutionError::Kind::JournalError ? error.detail : error.message();
}

template <typename T>
Outcome<T> outcome_of(qx::exec::LogResult<T>&& result) {
    Outcome<T> out;
    if (result) {
        out.value = std::move(*result);
    } else {
        out.error = error_text(result.error());
    }
    return out;
}

std::string range_text(const std::optional<std::uint64_t>& first,
                       const std::optional<std::uint64_t>& last) {
    if (!first || !last) {
        return "none";
    }
    return std::to_string(*first) + ".." + std::to_string(*last);
}

const char* yes_no(bool value) {
    return value ? "yes" : "no";
}

void optional_u64(qx::JsonWriter& w, const std::optional<std::uint64_t>& value) {
    if (value) {
        w.u64(*value);
    } else {
        w.null();
    }
}

void wal_text(std::string& out, const qx::exec::SegmentedWalIntegrityReport& r) {
    out += "  segments " + std::to_string(r.segments) + ", records " + std::to_string(r.records) +
           ", bytes " + std::to_string(r.bytes) + ", sequences " +
           range_text(r.first_sequence, r.last_sequence) + "\n";
    if (r.in_use) {
        out +=
            "  in use by a running writer (its writer.lock is held): read as it stood when "
            "listed, a record being written left out\n";
    }
    if (r.clean) {
        out += "  clean\n";
    } else {
        out += "  DAMAGED: " + std::to_string(r.checksum_failures) + " checksum failure(s), " +
               std::to_string(r.sequence_failures) +
               " sequence failure(s); counts cover the segments before the damage\n";
    }
}

void checkpoints_text(std::string& out, const qx::exec::CheckpointStoreIntegrityReport& r) {
    out += "  files " + std::to_string(r.files) + ", valid " + std::to_string(r.valid) +
           ", invalid " + std::to_string(r.invalid) + ", bytes " + std::to_string(r.bytes) + "\n";
    if (r.latest) {
        out += "  latest: checkpoint " + std::to_string(r.latest->checkpoint_id) +
               ", wal sequence " + std::to_string(r.latest->wal_sequence) + ", generation " +
               std::to_string(r.latest->generation) + "\n";
    } else {
        out += "  latest: none\n";
    }
    out += r.clean ? "  clean\n" : "  DAMAGED: invalid checkpoint file(s)\n";
}

void recovery_text(std::string& out, const qx::exec::RecoveryResult& r) {
    const auto& s = r.state;
    if (s.checkpoint_id) {
        out += "  from checkpoint " + std::to_string(*s.checkpoint_id) + " (route config hash " +
               std::to_string(s.route_config_hash) + ", kill switch " +
               (s.kill_switch ? "on" : "off") + ")\n";
    } else {
        out += "  from the log alone (no checkpoint)\n";
    }
    out += "  orders " + std::to_string(s.orders.size()) + ", open " +
           std::to_string(s.orders.open_count()) + ", positions " +
           std::to_string(s.positions.size()) + "\n";
    out += "  replay from sequence " + std::to_string(r.replay_start) + ": sequences " +
           range_text(r.replay.first_sequence, r.replay.last_sequence) + ", " +
           std::to_string(r.replay.records) + " records replayed, " +
           std::to_string(r.replay.bytes) + " log bytes read\n";
    out += "  commands seen " + std::to_string(r.commands_seen) + ", events applied " +
           std::to_string(r.events_applied) + "\n";
    out += std::string("  venue reconciliation required: ") +
           yes_no(r.venue_reconciliation_required) +
           "; submissions enabled: " + yes_no(r.submissions_enabled) + "\n";
}

}  // namespace

Inspection inspect(const InspectOptions& options) {
    Inspection out;
    out.wal = outcome_of(qx::exec::inspect_segmented_wal_root(options.wal_root));
    if (options.checkpoint_root) {
        out.checkpoints =
            outcome_of(qx::exec::inspect_checkpoint_store_root(*options.checkpoint_root));
    }
    out.recovery = outcome_of(qx::exec::recover_execution_state(
        options.wal_root, options.checkpoint_root, options.require_checkpoint));
    return out;
}

int exit_code(const Inspection& inspection) {
    const bool checkpoints_failed = inspection.checkpoints && !inspection.checkpoints->value;
    if (!inspection.wal.value || checkpoints_failed) {
        return kExitUnreadable;
    }
    const bool checkpoints_damaged =
        inspection.checkpoints && !inspection.checkpoints->value->clean;
    if (!inspection.wal.value->clean || checkpoints_damaged) {
        return kExitDamage;
    }
    return inspection.recovery.value ? kExitClean : kExitRecoveryFailed;
}

std::string format_text(const InspectOptions& options, const Inspection& inspection) {
    std::string out;
    out += "order-manager log " + options.wal_root + "\n";
    if (inspection.wal.value) {
        wal_text(out, *inspection.wal.value);
    } else {
        out += "  UNREADABLE: " + inspection.wal.error + "\n";
    }
    if (inspection.checkpoints) {
        out += "checkpoints " + *options.checkpoint_root + "\n";
        if (inspection.checkpoints->value) {
            checkpoints_text(out, *inspection.checkpoints->value);
        } else {
            out += "  UNREADABLE: " + inspection.checkpoints->error + "\n";
        }
    }
    if (inspection.recovery.value) {
        out += "recovery succeeded\n";
        recovery_text(out, *inspection.recovery.value);
    } else {
        out += "recovery FAILED: " + inspection.recovery.error + "\n";
    }
    return out;
}

std::string inspection_json(const Inspection& inspection) {
    qx::JsonWriter w;
    w.begin_object();
    w.key("wal").begin_object();
    if (const auto& r = inspection.wal.value) {
        w.key("segments").u64(r->segments);
        w.key("records").u64(r->records);
        w.key("bytes").u64(r->bytes);
        w.key("first_sequence");
        optional_u64(w, r->first_sequence);
        w.key("last_sequence");
        optional_u64(w, r->last_sequence);
        w.key("checksum_failures").u64(r->checksum_failures);
        w.key("sequence_failures").u64(r->sequence_failures);
        w.key("clean").boolean(r->clean);
        w.key("in_use").boolean(r->in_use);
    } else {
        w.key("error").string(inspection.wal.error);
    }
    w.end_object();
    w.key("checkpoints");
    if (!inspection.checkpoints) {
        w.null();
    } else if (const auto& r = inspection.checkpoints->value) {
        w.begin_object();
        w.key("files").u64(r->files);
        w.key("valid").u64(r->valid);
        w.key("invalid").u64(r->invalid);
        w.key("bytes").u64(r->bytes);
        w.key("latest");
        if (r->latest) {
            w.begin_object();
            w.key("checkpoint_id").u64(r->latest->checkpoint_id);
            w.key("wal_sequence").u64(r->latest->wal_sequence);
            w.key("generation").u64(r->latest->generation);
            w.end_object();
        } else {
            w.null();
        }
        w.key("clean").boolean(r->clean);
        w.end_object();
    } else {
        w.begin_object().key("error").string(inspection.checkpoints->error).end_object();
    }
    w.key("recovery");
    if (inspection.recovery.value) {
        w.raw(inspection.recovery.value->json_report());
    } else {
        w.begin_object().key("error").string(inspection.recovery.error).end_object();
    }
    w.end_object();
    return std::move(w).take();
}

}  // namespace oms_inspect
