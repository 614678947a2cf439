#include "execution_log/recovery.h"

#include <cstdint>
#include <type_traits>
#include <utility>
#include <variant>

#include "execution_core/wal_file_cursor.h"
#include "execution_log/checkpoint_store.h"
#include "execution_log/recovered_oms_state.h"
#include "execution_log/recovery_replay.h"
#include "execution_log/segment_scan.h"
#include "execution_log/segmented_wal_report.h"
#include "execution_log/wal_segments.h"
#include "support/fs.h"
#include "support/saturating.h"

namespace qx::exec {
namespace {

RecoveredOmsState starting_state(const std::optional<ExecutionCheckpoint>& checkpoint) {
    return checkpoint ? RecoveredOmsState::from_checkpoint(*checkpoint) : RecoveredOmsState{};
}

std::optional<WalSequence> checkpoint_sequence(
    const std::optional<ExecutionCheckpoint>& checkpoint) {
    if (!checkpoint) {
        return std::nullopt;
    }
    return checkpoint->wal_sequence;
}

// Reads the log's records in order and replays those from the replay start on. A replay
// failure is held back while reading goes on, so that a reading error anywhere in the log
// still takes precedence over it.
class LogReader {
  public:
    LogReader(WalSequence replay_start, RecoveryReplay& replay)
        : replay_start_(replay_start), replay_(replay) {}

    // The records of one segment up to `extent` bytes.
    LogResult<void> read_segment(const fs::File& file, std::uint64_t extent) {
        WalFileCursor cursor(file, extent, false);
        WalRecordView record;
        for (;;) {
            bool found = false;
            fs::Result<std::optional<ExecutionWalError>> step = cursor.next_into(record, found);
            if (!step) {
                return log_failure(std::move(step.error()));
            }
            if (*step) {
                return Unexpected(wal_error(**step));
            }
            if (!found) {
                return {};
            }
            auto read = read_record(record);
            if (!read) {
                return read;
            }
        }
    }

    const ReplayStatistics& statistics() const noexcept { return statistics_; }
    // The first replay failure met, if any.
    std::optional<ExecutionError>& replay_failure() noexcept { return replay_failure_; }

  private:
    LogResult<void> read_record(const WalRecordView& record) {
        const WalRecordHeader& header = record.header;
        if (auto ok = validate_wal_sequence(header.sequence, expected_sequence_); !ok) {
            return ok;
        }
        if (auto ok = validate_wal_link(header, expected_link_); !ok) {
            return ok;
        }
        expected_sequence_ = sat_add(header.sequence, std::uint64_t{1});
        expected_link_ = header.header_checksum;
        statistics_.bytes =
            sat_add(statistics_.bytes, kWalHeaderLen + std::uint64_t{header.payload_len});
        if (header.sequence < replay_start_) {
            return {};
        }
        if (!statistics_.first_sequence) {
            statistics_.first_sequence = header.sequence;
        }
        auto payload = decode_recovery_wal_payload(record);
        if (!payload) {
            return Unexpected(std::move(payload).error());
        }
        if (const auto* command = std::get_if<WalCommand>(&*payload)) {
            keep(*command);
        } else if (const auto* event = std::get_if<ExecutionEvent>(&*payload)) {
            keep(*event);
        }
        statistics_.last_sequence = header.sequence;
        return {};
    }

    template <typename Record>
    void keep(const Record& record) {
        statistics_.records = sat_add(statistics_.records, std::uint64_t{1});
        if (replay_failure_) {
            return;  // the replay has failed; only reading goes on
        }
        LogResult<void> applied = [&] {
            if constexpr (std::is_same_v<Record, WalCommand>) {
                return replay_.apply_command(record);
            } else {
                return replay_.apply_event(record);
            }
        }();
        if (!applied) {
            replay_failure_ = std::move(applied).error();
        }
    }

    WalSequence replay_start_;
    RecoveryReplay& replay_;
    WalSequence expected_sequence_ = 1;
    std::uint64_t expected_link_ = 0;
    ReplayStatistics statistics_;
    std::optional<ExecutionError> replay_failure_;
};

// The newest checkpoint of `root`, none when it holds no checkpoint, or the error.
LogResult<std::optional<ExecutionCheckpoint>> latest_checkpoint(const std::string& root) {
    if (!fs::metadata(root)) {
        return log_failure("checkpoint root does not exist: " + root);
    }
    auto manifests = list_checkpoint_manifests(root);
    if (!manifests) {
        return Unexpected(std::move(manifests).error());
    }
    if (manifests->empty()) {
        return std::optional<ExecutionCheckpoint>{};
    }
    auto loaded = load_checkpoint_file(manifests->back().path);
    if (!loaded) {
        return Unexpected(std::move(loaded).error());
    }
    return std::optional<ExecutionCheckpoint>(std::move(*loaded));
}

// Steps 2 to 6 of recovery over the segments `inspection` found, each read up to its extent;
// the log's last sequence is `log_last_sequence`.
LogResult<RecoveryResult> recover_listed(const std::string& wal_root,
                                         const SegmentedWalInspection& inspection,
                                         std::optional<WalSequence> log_last_sequence,
                                         const std::optional<std::string>& checkpoint_root,
                                         bool require_checkpoint, RecoveryFlags flags) {
    std::optional<ExecutionCheckpoint> checkpoint;
    if (checkpoint_root) {
        auto latest = latest_checkpoint(*checkpoint_root);
        if (!latest) {
            return Unexpected(std::move(latest).error());
        }
        checkpoint = std::move(*latest);
    }
    if (require_checkpoint && !checkpoint) {
        return log_failure("recovery requires a valid checkpoint");
    }
    const WalSequence replay_start =
        checkpoint ? sat_add(checkpoint->wal_sequence, std::uint64_t{1}) : WalSequence{1};
    const std::optional<WalSequence> checkpoint_wal_sequence = checkpoint_sequence(checkpoint);
    RecoveryReplay replay(starting_state(checkpoint));
    checkpoint.reset();  // its orders now live in the replay

    if (!fs::metadata(wal_root)) {
        return log_failure("segmented WAL root does not exist: " + wal_root);
    }
    // The segments as the inspection listed them, each read only as far as the inspection found
    // sound records: a writer appending meanwhile changes nothing this replay sees, and the
    // replay ends where the inspection's last sequence is.
    LogReader reader(replay_start, replay);
    for (std::size_t i = 0; i < inspection.extents.size(); ++i) {
        // One window of one segment in memory at a time; records are decoded in place.
        auto file = open_segment_file(segment_path(wal_root, inspection.ids[i]));
        if (!file) {
            return Unexpected(std::move(file).error());
        }
        auto read = reader.read_segment(*file, inspection.extents[i]);
        if (!read) {
            return Unexpected(std::move(read).error());
        }
    }
    if (reader.replay_failure()) {
        return Unexpected(std::move(*reader.replay_failure()));
    }
    return std::move(replay).finish(log_last_sequence, replay_start, flags, checkpoint_wal_sequence,
                                    reader.statistics());
}

}  // namespace

LogResult<RecoveryResult> recover_execution_state(const std::string& wal_root,
                                                  const std::optional<std::string>& checkpoint_root,
                                                  bool require_checkpoint, RecoveryFlags flags) {
    auto inspection = inspect_segmented_wal(wal_root);
    if (!inspection) {
        return Unexpected(std::move(inspection).error());
    }
    const SegmentedWalIntegrityReport& integrity = inspection->report;
    if (!integrity.clean || integrity.checksum_failures != 0 || integrity.sequence_failures != 0) {
        return log_failure("segmented WAL integrity validation failed");
    }
    return recover_listed(wal_root, *inspection, integrity.last_sequence, checkpoint_root,
                          require_checkpoint, flags);
}

LogResult<SoundPrefixRecovery> recover_sound_prefix(
    const std::string& wal_root, const std::optional<std::string>& checkpoint_root,
    bool require_checkpoint, RecoveryFlags flags) {
    auto inspection = inspect_segmented_wal(wal_root);
    if (!inspection) {
        return Unexpected(std::move(inspection).error());
    }
    SoundPrefixRecovery out;
    std::optional<WalSequence> last_sequence = inspection->report.last_sequence;
    if (inspection->report.first_damage) {
        // The failing segment joins the sound ones, read up to its first bad record; the
        // segments after it are left out.
        const LogDamage& damage = *inspection->report.first_damage;
        inspection->ids.resize(inspection->extents.size());
        inspection->ids.push_back(damage.segment);
        inspection->extents.push_back(damage.offset);
        if (damage.sound_part.last_sequence) {
            last_sequence = damage.sound_part.last_sequence;
        }
        out.stopped_at = damage;
    } else if (!inspection->report.clean) {
        return log_failure("segmented WAL integrity validation failed");
    }
    auto result = recover_listed(wal_root, *inspection, last_sequence, checkpoint_root,
                                 require_checkpoint, flags);
    if (!result) {
        return Unexpected(std::move(result).error());
    }
    out.result = std::move(*result);
    return out;
}

}  // namespace qx::exec
