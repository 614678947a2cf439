// The log's readers running again and again while a writer appends to the log and moves to new
// segments: every integrity report is clean, every recovery succeeds, and what they count never
// goes backwards. A read that raced the writer used to see a later segment start past what it
// had read of an earlier one and call a sound log damaged.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>

#include "execution_log/log_test_support.h"
#include "execution_log/recovery.h"
#include "execution_log/recovery_fixtures.h"
#include "execution_log/segmented_wal_report.h"
#include "qx/qx.h"

namespace qx::exec {
namespace {

// Each order is two records, a submit of kind 1 and an event of kind 4, so the finished log must
// hold 4000 records.
constexpr int kOrders = 2000;

// Counts seen by one reader round, compared with the previous round to check that none goes
// backwards.
struct Round {
    std::uint64_t records = 0;
    std::uint64_t recovered_to = 0;
    std::size_t orders = 0;
};

TEST(LiveLogReaders, ReportAndRecoverASoundPrefixWhileTheWriterAppends) {
    qx_test::ScratchDir dir;
    const std::string root = dir.path();
    // writer_open tells readers the writer holds the log, writer_done ends the reading loop, and
    // writer_error is written only by the writer thread and read after the join.
    std::atomic<bool> writer_open{false};
    std::atomic<bool> writer_done{false};
    std::string writer_error;

    std::thread writer([&] {
        WalLogWriterOptions options;
        options.sync = SyncMode::OnSegmentEnd;
        options.segment_target_bytes = 8 * 1024;
        auto log = WalLogWriter::open(root, options);
        if (!log) {
            writer_error = log_message(log.error());
            writer_done = true;
            return;
        }
        writer_open = true;
        std::vector<std::uint8_t> payload;
        for (int i = 0; i < kOrders && writer_error.empty(); ++i) {
            const std::string id = "o-" + std::to_string(i);
            payload.clear();
            encode_submit_payload(qx_test::submit_request(id), payload);
            auto submitted = log->append(1, payload);
            payload.clear();
            encode_event_payload(qx_test::event({.kind = 1, .status = 2, .id = id, .leaves = 10}),
                                 payload);
            // The event is appended only after its submit succeeded; a failed submit is carried
            // forward as the error.
            auto acknowledged = submitted ? log->append(4, payload) : submitted;
            if (!acknowledged) {
                writer_error = log_message(acknowledged.error());
            }
            // Paced, so that the readers' rounds overlap many appends and rotations.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        // Cleared before close, so a round that begins during or after closing does not require
        // the report to say in use.
        writer_open = false;
        if (auto closed = log->close(); !closed && writer_error.empty()) {
            writer_error = log_message(closed.error());
        }
        writer_done = true;
    });

    Round last;
    int rounds = 0;
    int bad_rounds = 0;
    std::string first_bad;
    auto bad = [&](const std::string& what) {
        if (bad_rounds++ == 0) {
            first_bad = what;
        }
    };
    // Reads go on until the writer is done and at least three rounds have run, so a fast writer
    // still leaves rounds that read the finished log.
    while (!writer_done || rounds < 3) {
        ++rounds;
        // Sampled before the report, so in_use is only demanded of a round that began while the
        // writer was open.
        const bool open_before = writer_open;
        Round now;
        // Even rounds use the C++ report and recovery; odd rounds use the C exports.
        if (rounds % 2 == 0) {
            auto report = inspect_segmented_wal_root(root);
            if (!report) {
                bad("report failed: " + log_message(report.error()));
                // A failed round skips the counts update, so the next round is still compared with
                // the last good one.
                continue;
            }
            if (!report->clean) {
                bad("report not clean after " + std::to_string(report->records) + " records");
            }
            if (open_before && !report->in_use) {
                bad("a log with its writer open not reported in use");
            }
            now.records = report->records;
            auto recovered = recover_execution_state(root, std::nullopt, false);
            if (!recovered) {
                bad("recovery failed: " + log_message(recovered.error()));
                continue;
            }
            now.recovered_to = recovered->replay.last_sequence.value_or(0);
            now.orders = recovered->state.orders.size();
        } else {
            // The same through the C interface.
            qx_segmented_wal_integrity_report_t report{};
            if (qx_execution_segmented_wal_integrity_report(root.c_str(), &report) !=
                QX_STATUS_OK) {
                bad(std::string("report export failed: ") + qx_last_error_message());
                continue;
            }
            if (report.clean != 1) {
                bad("exported report not clean after " + std::to_string(report.records) +
                    " records");
            }
            now.records = report.records;
            const qx_recovery_request_t request{root.c_str(), nullptr, 0};
            char* json = nullptr;
            std::uint32_t len = 0;
            if (qx_execution_recovery_report_json(&request, &json, &len) != QX_STATUS_OK) {
                bad(std::string("recovery export failed: ") + qx_last_error_message());
                continue;
            }
            qx_string_free(json);
            // The JSON export gives no counts here, so the recovered sequence and order count are
            // carried over and only records is checked in these rounds.
            now.recovered_to = last.recovered_to;
            now.orders = last.orders;
        }
        // Any count below the previous round's is flagged; a report of 1180 records after one of
        // 1200 would fail.
        if (now.records < last.records || now.recovered_to < last.recovered_to ||
            now.orders < last.orders) {
            bad("counts went backwards at round " + std::to_string(rounds));
        }
        last = now;
    }
    writer.join();
    EXPECT_EQ(writer_error, "");
    EXPECT_EQ(bad_rounds, 0) << "first: " << first_bad << " (of " << rounds << " rounds)";
    EXPECT_GE(rounds, 3);

    // Once the writer is gone the whole log is there and sound.
    auto final_report = inspect_segmented_wal_root(root);
    ASSERT_TRUE(final_report);
    EXPECT_TRUE(final_report->clean);
    EXPECT_FALSE(final_report->in_use);
    // 2 * kOrders: one submit and one event per order.
    EXPECT_EQ(final_report->records, 2u * kOrders);
    auto recovered = recover_execution_state(root, std::nullopt, false);
    ASSERT_TRUE(recovered) << log_message(recovered.error());
    // One recovered order per submitted id.
    EXPECT_EQ(recovered->state.orders.size(), static_cast<std::size_t>(kOrders));
}

}  // namespace
}  // namespace qx::exec
