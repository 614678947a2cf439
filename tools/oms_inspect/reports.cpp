/*
 * Gathers and reports what is known about an order-manager log and its checkpoints. inspect runs
 * the log integrity check, the optional checkpoint check and one recovery, and records each as an
 * Outcome that holds either a value or a message. exit_code and print only read that Inspection;
 * they must be given the same options that produced it. print sends results to standard output as
 * text or JSON, and sends every failure or damage finding to standard error through problems. The
 * recovered orders come from listing_order in both output forms.
 */
#include "oms_inspect/reports.h"

#include <cstdint>
#include <string>
#include <vector>

#include "oms_inspect/order_listing.h"
#include "support/json_writer.h"

namespace oms_inspect {
namespace {

using qx::exec::ExecutionError;

// Every standard-error line starts with this prefix, so the tool's findings stand apart from other
// output.
const std::string kTool = "qx-oms-inspect: ";

// A journal error's own text; any other error's full message.
std::string error_text(const ExecutionError& error) {
    return error.kind == ExecutionError::Kind::JournalError ? error.detail : error.message();
}

// Exactly one side of the Outcome is filled: the moved-out value on success, otherwise the error
// text.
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

// Gives "none" unless both bounds exist; a first sequence of 3 and a last of 17 gives "3..17".
std::string range_text(const std::optional<std::uint64_t>& first,
                       const std::optional<std::uint64_t>& last) {
    if (!first || !last) {
        return "none";
    }
    return std::to_string(*first) + ".." + std::to_string(*last);
}

// For example, 1 gives "1 segment", while 0 or 2 give "0 segments" or "2 segments".
std::string count_of(std::uint64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

const char* yes_no(bool value) {
    return value ? "yes" : "no";
}

// Writes null for a missing value, so every key stays present in the JSON.
void optional_u64(qx::JsonWriter& w, const std::optional<std::uint64_t>& value) {
    if (value) {
        w.u64(*value);
    } else {
        w.null();
    }
}

// An unreadable checkpoint store is not counted as damaged here; exit_code and problems treat it
// as unreadable instead.
bool checkpoints_damaged(const Inspection& inspection) {
    return inspection.checkpoints && inspection.checkpoints->value &&
           !inspection.checkpoints->value->clean;
}

// As with checkpoints, an unreadable log has no report, so it is never counted as damaged.
bool wal_damaged(const Inspection& inspection) {
    return inspection.wal.value && !inspection.wal.value->clean;
}

// A sound log's verdict says what it covers: the segments present. Records lost from the end
// of the newest segment, or a newest segment lost whole, leave a shorter log that is just as
// sound, so no claim is made about the history before it was listed.
void wal_text(std::string& out, const qx::exec::SegmentedWalIntegrityReport& r) {
    out += "  segments " + std::to_string(r.segments) + ", records " + std::to_string(r.records) +
           ", bytes " + std::to_string(r.bytes) + ", sequences " +
           range_text(r.first_sequence, r.last_sequence) + "\n";
    // This note comes after the counts because it qualifies them: the figures describe the log as
    // it stood when it was listed.
    if (r.in_use) {
        out +=
            "  in use by a running writer (its writer.lock is held): read as it stood when "
            "listed, a record being written left out\n";
    }
    // A damaged log gets no verdict line on standard output; its findings go to standard error
    // through problems.
    if (r.clean) {
        out += "  no damage found in the " + count_of(r.segments, "segment", "segments") +
               " present; records lost from the end of the newest would not show\n";
    }
}

void checkpoints_text(std::string& out, const qx::exec::CheckpointStoreIntegrityReport& r) {
    out += "  files " + std::to_string(r.files) + ", valid " + std::to_string(r.valid) +
           ", invalid " + std::to_string(r.invalid) + ", bytes " + std::to_string(r.bytes) + "\n";
    // If no checkpoint loads, this prints "latest: none" rather than leaving the line out.
    if (r.latest) {
        out += "  latest: checkpoint " + std::to_string(r.latest->checkpoint_id) +
               ", wal sequence " + std::to_string(r.latest->wal_sequence) + ", generation " +
               std::to_string(r.latest->generation) + "\n";
    } else {
        out += "  latest: none\n";
    }
    if (r.clean) {
        out += "  every checkpoint file present loads\n";
    }
}

void recovery_text(std::string& out, const qx::exec::RecoveryResult& r) {
    const auto& s = r.state;
    // A checkpoint id is present only when recovery started from a checkpoint; the route hash and
    // kill switch shown are that checkpoint's.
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
    // replay_start is where the replay was asked to begin; the range after it is what was actually
    // replayed, and it is "none" if no record was replayed.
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

std::string text_out(const InspectOptions& options, const Inspection& inspection) {
    std::string out = "order-manager log " + options.wal_root + "\n";
    if (inspection.wal.value) {
        wal_text(out, *inspection.wal.value);
    }
    if (inspection.checkpoints && inspection.checkpoints->value) {
        out += "checkpoints " + *options.checkpoint_root + "\n";
        checkpoints_text(out, *inspection.checkpoints->value);
    }
    // The recovery and order sections appear only when recovery produced a result.
    if (const auto& recovered = inspection.recovery.value) {
        // recovered_before can be set only by the --allow-damaged path in inspect.
        if (inspection.recovered_before) {
            out += "recovered the records before the first damage (--allow-damaged)\n";
            out += "  stopped at " + qx::exec::describe_log_damage(*inspection.recovered_before) +
                   "\n";
        } else {
            out += "recovery succeeded\n";
        }
        recovery_text(out, *recovered);
        if (options.orders) {
            out += "orders, open ones first\n";
            out += orders_table(listing_order(recovered->state.orders));
        }
    }
    return out;
}

// The damaged segment is written both as its file name and as its numeric id.
void damage_json(qx::JsonWriter& w, const std::optional<qx::exec::LogDamage>& damage) {
    if (!damage) {
        w.null();
        return;
    }
    w.begin_object();
    w.key("segment").string(qx::exec::segment_file_name(damage->segment));
    w.key("segment_id").u64(damage->segment);
    w.key("sequence").u64(damage->sequence);
    w.key("offset").u64(damage->offset);
    w.key("message").string(damage->message);
    w.end_object();
}

// Always one object on one line. "wal" is always an object, holding either the report fields or an
// error. "checkpoints" is null when no checkpoint directory was given.
std::string json_out(const InspectOptions& options, const Inspection& inspection) {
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
        w.key("first_damage");
        damage_json(w, r->first_damage);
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
        // A checkpoint store that could not be read becomes {"error":...}, the same shape that a
        // failed wal part has.
        w.begin_object().key("error").string(inspection.checkpoints->error).end_object();
    }
    w.key("recovery");
    if (inspection.recovery.value) {
        // The recovery report is inserted exactly as json_report() returns it, without being
        // encoded again.
        w.raw(inspection.recovery.value->json_report());
    } else {
        w.begin_object().key("error").string(inspection.recovery.error).end_object();
    }
    // This key appears only with --allow-damaged. It is true only when recovery succeeded and
    // stopped at damage, and false on a clean log.
    if (options.allow_damaged) {
        w.key("recovered_before_damage")
            .boolean(inspection.recovery.value && inspection.recovered_before);
    }
    // The "orders" key is present whenever --orders is given, and it is null if recovery failed.
    if (options.orders) {
        w.key("orders");
        if (inspection.recovery.value) {
            write_orders_json(w, listing_order(inspection.recovery.value->state.orders));
        } else {
            w.null();
        }
    }
    w.end_object();
    return std::move(w).take() + "\n";
}

// Errors and damage, one finding a line.
std::string problems(const InspectOptions& options, const Inspection& inspection) {
    std::string err;
    const std::string log = "order-manager log " + options.wal_root;
    if (!inspection.wal.value) {
        err += kTool + log + " UNREADABLE: " + inspection.wal.error + "\n";
    } else if (const auto& r = *inspection.wal.value; !r.clean) {
        err += kTool + log + " DAMAGED: " + std::to_string(r.checksum_failures) +
               " checksum failure(s), " + std::to_string(r.sequence_failures) +
               " sequence failure(s); the counts cover the segments before the damage\n";
        if (r.first_damage) {
            err += kTool + "first damage: " + qx::exec::describe_log_damage(*r.first_damage) + "\n";
        }
    }
    if (inspection.checkpoints) {
        const std::string where = "checkpoints " + *options.checkpoint_root;
        if (!inspection.checkpoints->value) {
            err += kTool + where + " UNREADABLE: " + inspection.checkpoints->error + "\n";
        } else if (checkpoints_damaged(inspection)) {
            err += kTool + where +
                   " DAMAGED: " + std::to_string(inspection.checkpoints->value->invalid) +
                   " invalid checkpoint file(s)\n";
        }
    }
    // The --allow-damaged hint is given only when the log itself is damaged and the option was not
    // already used.
    if (!inspection.recovery.value) {
        err += kTool + "recovery FAILED: " + inspection.recovery.error + "\n";
        if (wal_damaged(inspection) && !options.allow_damaged) {
            err += kTool + "--allow-damaged recovers the records before the first damage\n";
        }
    }
    return err;
}

}  // namespace

// All three steps run even if an earlier one failed, so a damaged or unreadable log still gets a
// recovery attempt and its own message.
Inspection inspect(const InspectOptions& options) {
    Inspection out;
    out.wal = outcome_of(qx::exec::inspect_segmented_wal_root(options.wal_root));
    if (options.checkpoint_root) {
        out.checkpoints =
            outcome_of(qx::exec::inspect_checkpoint_store_root(*options.checkpoint_root));
    }
    if (options.allow_damaged) {
        auto salvaged = qx::exec::recover_sound_prefix(options.wal_root, options.checkpoint_root,
                                                       options.require_checkpoint);
        if (salvaged) {
            // The stopping point is copied as the salvage reports it, so on an undamaged log it
            // can be left empty.
            out.recovered_before = std::move(salvaged->stopped_at);
            out.recovery.value = std::move(salvaged->result);
        } else {
            out.recovery.error = error_text(salvaged.error());
        }
    } else {
        out.recovery = outcome_of(qx::exec::recover_execution_state(
            options.wal_root, options.checkpoint_root, options.require_checkpoint));
    }
    return out;
}

// Checks run in order of precedence. An unreadable log or checkpoint store gives 4. Damage in
// either gives 7 if --allow-damaged recovered something, otherwise 1. Without damage, a successful
// recovery gives 0 and a failed one gives 3.
int exit_code(const InspectOptions& options, const Inspection& inspection) {
    const bool checkpoints_failed = inspection.checkpoints && !inspection.checkpoints->value;
    if (!inspection.wal.value || checkpoints_failed) {
        return kExitUnreadable;
    }
    if (wal_damaged(inspection) || checkpoints_damaged(inspection)) {
        return options.allow_damaged && inspection.recovery.value ? kExitRecoveredBeforeDamage
                                                                  : kExitDamage;
    }
    return inspection.recovery.value ? kExitClean : kExitRecoveryFailed;
}

// Standard error gets the same problems text whether output is JSON or text.
Printout print(const InspectOptions& options, const Inspection& inspection) {
    return {options.json ? json_out(options, inspection) : text_out(options, inspection),
            problems(options, inspection)};
}

}  // namespace oms_inspect
