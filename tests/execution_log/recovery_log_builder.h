// Writes real order-manager log and checkpoint directories for the recovery tests, with the
// library's own log writer and checkpoint writer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "execution_log/checkpoint_writer.h"
#include "execution_log/execution_checkpoint.h"
#include "execution_log/wal_log_writer.h"
#include "execution_log/wal_payload.h"
#include "support/fs.h"

namespace qx_test {

// Record kinds as the order manager writes them: commands 1..3, events 4..6, others 7..9.
inline constexpr std::uint16_t kSubmitRecordKind = 1;
inline constexpr std::uint16_t kCancelRecordKind = 2;
inline constexpr std::uint16_t kAmendRecordKind = 3;
inline constexpr std::uint16_t kEventRecordKind = 4;
// Of the kinds named in the comment above, only 1, 2, 3, 4 and 7 are written by this builder.
inline constexpr std::uint16_t kOtherRecordKind = 7;

// Each call encodes one payload and appends it as a record of the matching kind; every call
// returns *this, so a test can chain a whole log in one expression, and close() reports a failed
// close while the destructor closes silently.
class LogBuilder {
  public:
    explicit LogBuilder(const std::string& root) {
        qx::exec::WalLogWriterOptions options;
        options.sync = qx::SyncMode::Never;
        auto writer = qx::exec::WalLogWriter::open(root, options);
        // An open failure is recorded as a non-fatal test failure and leaves writer_ empty, so
        // later calls still encode payloads but write nothing.
        EXPECT_TRUE(writer) << writer.error().message();
        if (writer) {
            writer_.emplace(std::move(*writer));
        }
    }
    // The close result is discarded here; call close() to have a failure reported.
    ~LogBuilder() {
        if (writer_) {
            (void)writer_->close();
        }
    }

    LogBuilder& submit(const qx::exec::OrderRequest& r) {
        return append(kSubmitRecordKind,
                      [&](auto& out) { qx::exec::encode_submit_payload(r, out); });
    }
    LogBuilder& cancel(const qx::exec::CancelRequest& r) {
        return append(kCancelRecordKind,
                      [&](auto& out) { qx::exec::encode_cancel_payload(r, out); });
    }
    LogBuilder& amend(const qx::exec::AmendRequest& r) {
        return append(kAmendRecordKind, [&](auto& out) { qx::exec::encode_amend_payload(r, out); });
    }
    // Legacy commands are written under the submit record kind 1, whatever command kind they
    // carry.
    LogBuilder& legacy(const qx::exec::LegacyWalCommand& c) {
        return append(kSubmitRecordKind,
                      [&](auto& out) { qx::exec::encode_legacy_command_payload(c, out); });
    }
    LogBuilder& event(const qx::exec::ExecutionEvent& e) {
        return append(kEventRecordKind, [&](auto& out) { qx::exec::encode_event_payload(e, out); });
    }
    // A record of kind 7 with a short payload that is never decoded.
    LogBuilder& other(std::size_t payload_len = 5) {
        // The payload is payload_len copies of one fixed byte; a length of zero gives an empty
        // payload.
        return append(kOtherRecordKind,
                      [&](auto& out) { out.assign(payload_len, std::uint8_t{0xAB}); });
    }

    // writer_ is reset after closing, so a second close() and the destructor do nothing.
    void close() {
        if (writer_) {
            auto closed = writer_->close();
            EXPECT_TRUE(closed) << closed.error().message();
            writer_.reset();
        }
    }

  private:
    template <typename Encode>
    LogBuilder& append(std::uint16_t kind, Encode&& encode) {
        std::vector<std::uint8_t> payload;
        encode(payload);
        if (writer_) {
            auto appended = writer_->append(kind, payload);
            EXPECT_TRUE(appended) << appended.error().message();
        }
        return *this;
    }

    // Empty when the open failed or after close().
    std::optional<qx::exec::WalLogWriter> writer_;
};

// Generation is always 1, and positions and kill_switch keep their defaults; callers choose the
// id, the log sequence and the orders.
inline qx::exec::ExecutionCheckpoint make_checkpoint(
    std::uint64_t id, std::uint64_t wal_sequence, std::vector<qx::exec::OrderState> orders = {}) {
    qx::exec::ExecutionCheckpoint cp;
    cp.checkpoint_id = id;
    cp.generation = 1;
    cp.wal_sequence = wal_sequence;
    cp.route_config_hash = 0xC0FFEE;
    cp.orders = std::move(orders);
    return cp;
}

// Returns the path of the written file, or an empty string after reporting the failure, so the
// test can go on.
inline std::string write_checkpoint(const std::string& root,
                                    const qx::exec::ExecutionCheckpoint& cp) {
    auto path = qx::exec::write_checkpoint_file(root, cp);
    EXPECT_TRUE(path) << path.error().message();
    return path ? *path : std::string();
}

inline void make_dir(const std::string& path) {
    auto made = qx::fs::create_dir_all(path);
    // The error value is streamed as it is, unlike the writer errors, which go through message().
    EXPECT_TRUE(made) << made.error();
}

}  // namespace qx_test
