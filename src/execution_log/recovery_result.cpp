/*
 * Writes a RecoveryResult as one JSON object through JsonWriter, in a fixed key order, with the
 * checkpoint id and the replay's sequences written as null when absent.
 */
#include "execution_log/recovery_result.h"

#include "support/json_writer.h"

namespace qx::exec {
namespace {

// Shared by every optional field so an absent value always appears as null rather than dropping
// its key.
void optional_u64(JsonWriter& w, const std::optional<std::uint64_t>& value) {
    if (value) {
        w.u64(*value);
    } else {
        w.null();
    }
}

}  // namespace

std::string RecoveryResult::json_report() const {
    JsonWriter w(384);
    w.begin_object();
    w.key("schema_version").u64(kRecoveryReportSchemaVersion);
    w.key("checkpoint_id");
    optional_u64(w, state.checkpoint_id);
    w.key("route_config_hash").u64(state.route_config_hash);
    w.key("kill_switch").boolean(state.kill_switch);
    // orders counts every order in the table, open_orders only those open_count reports.
    w.key("orders").u64(state.orders.size());
    w.key("open_orders").u64(state.orders.open_count());
    w.key("positions").u64(state.positions.size());
    w.key("commands_seen").u64(commands_seen);
    w.key("events_applied").u64(events_applied);
    // The nested replay object must be closed before the remaining top-level keys are written.
    w.key("replay").begin_object();
    w.key("records").u64(replay.records);
    w.key("bytes").u64(replay.bytes);
    w.key("first_sequence");
    optional_u64(w, replay.first_sequence);
    w.key("last_sequence");
    optional_u64(w, replay.last_sequence);
    w.end_object();
    w.key("venue_reconciliation_required").boolean(venue_reconciliation_required);
    w.key("submissions_enabled").boolean(submissions_enabled);
    w.end_object();
    // Called on an rvalue, so the built text is taken out of the writer.
    return std::move(w).take();
}

}  // namespace qx::exec
