// What recovery reports: the rebuilt state, the replay's figures, and whether the host must
// still reconcile with the venues and may resume submissions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "execution_core/wal_record_header.h"
#include "execution_log/recovered_oms_state.h"

namespace qx::exec {

struct ReplayStatistics {
    std::uint64_t records = 0;  // decoded commands and events kept for replay
    std::uint64_t bytes = 0;    // every record read from sequence 1 on, headers included
    // The first and last sequence at or after the replay start, of any record kind.
    std::optional<WalSequence> first_sequence;
    std::optional<WalSequence> last_sequence;

    friend bool operator==(const ReplayStatistics&, const ReplayStatistics&) = default;
};

// What the caller knows at the end of recovery. The entry point has reconciled nothing and
// holds submissions.
struct RecoveryFlags {
    bool venue_reconciled = false;
    bool submissions_held = true;
};

struct RecoveryResult {
    std::optional<WalSequence> log_last_sequence;  // as the integrity inspection found it
    WalSequence replay_start = 1;
    RecoveredOmsState state;
    ReplayStatistics replay;
    std::uint64_t commands_seen = 0;
    std::uint64_t events_applied = 0;
    bool venue_reconciliation_required = true;
    bool submissions_enabled = false;

    // One line, keys in this order:
    // {"schema_version":1,"checkpoint_id":C|null,"route_config_hash":H,"kill_switch":K,
    //  "orders":O,"open_orders":P,"positions":Q,"commands_seen":M,"events_applied":E,
    //  "replay":{"records":R,"bytes":B,"first_sequence":F|null,"last_sequence":L|null},
    //  "venue_reconciliation_required":V,"submissions_enabled":S}
    std::string json_report() const;
};

inline constexpr std::uint64_t kRecoveryReportSchemaVersion = 1;

}  // namespace qx::exec
