/*
 * Tests the C exports of a journaled execution engine: argument checks at creation, the directory
 * lock, explicit sync and close, and the sync that destroy performs. Each test builds an engine
 * over a scratch directory, submits orders through it, then releases it with close or destroy.
 * After that, recovery_json reads the directory back through the recovery report export so the
 * test can check order and event counts. A SyncRecorder rooted at the scratch directory records
 * file syncs by path. Tests compare its counts before and after close or destroy to show which
 * call made the sync.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../helpers/scratch_dir.h"
#include "../helpers/sync_recorder.h"
#include "execution_c_records.h"
#include "qx/qx.h"
#include "support/fs.h"

namespace qx_test {
namespace {

// Asks for the recovery report over a log root with no checkpoint root and no checkpoint required.
// The text is built from the returned pointer and length, and the export's string is handed back
// to qx_string_free afterwards.
std::string recovery_json(const std::string& root) {
    const qx_recovery_request_t request{root.c_str(), nullptr, 0};
    char* json = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(qx_execution_recovery_report_json(&request, &json, &len), QX_STATUS_OK);
    std::string out = json != nullptr ? std::string(json, len) : std::string();
    qx_string_free(json);
    return out;
}

// The first segment of a log directory "log" below the recorder's root.
constexpr const char kFirstSegment[] = "log/wal-000000000001.qxwal";

// A started journaled engine over `root` that has filled one order (three records).
qx_execution_engine_t* engine_with_one_order(const std::string& root, uint8_t policy,
                                             uint32_t sync_every = 100) {
    // sync_every defaults to 100, so under the every-N policy the three records written here never
    // reach the threshold while the engine lives.
    const qx_route_config_t route = c_route();
    const qx_execution_journal_config_t config{root.c_str(), policy, sync_every, 0};
    qx_execution_engine_t* engine = nullptr;
    EXPECT_EQ(qx_execution_engine_create_journaled(&route, 1, &config, &engine), QX_STATUS_OK);
    // A failed creation returns null so the caller's ASSERT_NE stops the test before anything is
    // submitted.
    if (engine == nullptr) {
        return nullptr;
    }
    EXPECT_EQ(qx_execution_engine_start(engine), QX_STATUS_OK);
    // count goes in as the capacity of events and comes back as the number written, as the
    // closed-journal test shows when it reads back 0.
    std::vector<qx_execution_event_t> events(4);
    uint32_t count = static_cast<uint32_t>(events.size());
    const qx_order_request_t order = c_order("o-1");
    EXPECT_EQ(qx_execution_submit_order(engine, &order, events.data(), &count), QX_STATUS_OK);
    return engine;
}

// Converted to std::string so that EXPECT_EQ compares the message text and not pointers.
std::string last_error() {
    return qx_last_error_message();
}

// Each case breaks one argument. The out pointer must stay null and the log directory must never
// be created, whichever check fails.
TEST(ExecutionJournalExports, CreationChecksEveryArgumentAndCreatesNothingOnFailure) {
    qx_test::ScratchDir dir;
    const std::string root = dir / "log";
    const qx_route_config_t route = c_route();
    // A route built by c_route with a null argument, which creation must refuse as a bad route.
    const qx_route_config_t bad_route = c_route(nullptr);
    struct Case {
        const char* name;
        const qx_route_config_t* routes;
        uint32_t count;
        qx_execution_journal_config_t config;
        bool with_config;
        bool with_out;
        qx_status_t status;
    };
    // Policy 4 lies outside the accepted policies, and the every-N policy with a count of 0 is
    // refused. /dev/null exists but is not a directory, so it fails as UNDELIVERABLE rather than
    // INVALID_ARGUMENT.
    const Case cases[] = {
        {"no routes", nullptr, 1, {root.c_str(), 0, 0, 0}, true, true, QX_STATUS_INVALID_ARGUMENT},
        {"zero routes", &route, 0, {root.c_str(), 0, 0, 0}, true, true, QX_STATUS_INVALID_ARGUMENT},
        {"bad route",
         &bad_route,
         1,
         {root.c_str(), 0, 0, 0},
         true,
         true,
         QX_STATUS_INVALID_ARGUMENT},
        {"no config", &route, 1, {}, false, true, QX_STATUS_INVALID_ARGUMENT},
        {"no out", &route, 1, {root.c_str(), 0, 0, 0}, true, false, QX_STATUS_INVALID_ARGUMENT},
        {"no root", &route, 1, {nullptr, 0, 0, 0}, true, true, QX_STATUS_INVALID_ARGUMENT},
        {"blank root", &route, 1, {" \t", 0, 0, 0}, true, true, QX_STATUS_INVALID_ARGUMENT},
        {"unknown policy",
         &route,
         1,
         {root.c_str(), 4, 0, 0},
         true,
         true,
         QX_STATUS_INVALID_ARGUMENT},
        {"every 0 records",
         &route,
         1,
         {root.c_str(), QX_JOURNAL_SYNC_EVERY_N, 0, 0},
         true,
         true,
         QX_STATUS_INVALID_ARGUMENT},
        {"root is a file", &route, 1, {"/dev/null", 0, 0, 0}, true, true, QX_STATUS_UNDELIVERABLE},
    };
    for (const Case& c : cases) {
        qx_execution_engine_t* engine = nullptr;
        // with_config and with_out replace the config or the out pointer with null for the cases
        // that test them.
        EXPECT_EQ(qx_execution_engine_create_journaled(c.routes, c.count,
                                                       c.with_config ? &c.config : nullptr,
                                                       c.with_out ? &engine : nullptr),
                  c.status)
            << c.name;
        // Even the late failure, the root that is a file, must leave engine null.
        EXPECT_EQ(engine, nullptr) << c.name;
    }
    // Not even the file-root case creates root, since its root is /dev/null.
    EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(ExecutionJournalExports, AJournaledEngineIsRecoveredAfterItIsGone) {
    qx_test::ScratchDir dir;
    const std::string root = dir / "log";
    const qx_route_config_t route = c_route();
    // With a sync every 2 records and three orders, some records stay unsynced until the explicit
    // sync below.
    const qx_execution_journal_config_t config{root.c_str(), QX_JOURNAL_SYNC_EVERY_N, 2, 0};
    qx_execution_engine_t* engine = nullptr;
    ASSERT_EQ(qx_execution_engine_create_journaled(&route, 1, &config, &engine), QX_STATUS_OK);
    ASSERT_EQ(qx_execution_engine_start(engine), QX_STATUS_OK);
    std::vector<qx_execution_event_t> events(8);
    for (const char* id : {"o-1", "o-2", "o-3"}) {
        const qx_order_request_t order = c_order(id);
        uint32_t count = static_cast<uint32_t>(events.size());
        ASSERT_EQ(qx_execution_submit_order(engine, &order, events.data(), &count), QX_STATUS_OK);
    }
    EXPECT_EQ(qx_execution_engine_sync_journal(engine), QX_STATUS_OK);
    // A null engine is an argument error, distinct from the REFUSED status a journal-less engine
    // gets below.
    EXPECT_EQ(qx_execution_engine_sync_journal(nullptr), QX_STATUS_INVALID_ARGUMENT);
    // A second engine over the same directory is refused while the first holds it.
    qx_execution_engine_t* second = nullptr;
    // The first engine still holds the directory, so a second writer over the same config is
    // refused as UNDELIVERABLE.
    EXPECT_EQ(qx_execution_engine_create_journaled(&route, 1, &config, &second),
              QX_STATUS_UNDELIVERABLE);
    qx_execution_engine_destroy(engine);

    // Read back only after destroy, once the first engine no longer holds the directory.
    const std::string json = recovery_json(root);
    // All three orders recovered and none left open. Six applied events over three commands means
    // two events per order.
    EXPECT_NE(json.find("\"orders\":3,\"open_orders\":0"), std::string::npos) << json;
    EXPECT_NE(json.find("\"commands_seen\":3,\"events_applied\":6"), std::string::npos) << json;

    Engine plain({c_route()});
    // An engine created without a journal has nothing to sync, which is reported as REFUSED.
    EXPECT_EQ(qx_execution_engine_sync_journal(plain.h), QX_STATUS_REFUSED);
}

// Under every policy that syncs, records still unsynced when the engine goes are synced by its
// destroy (a session shorter than one segment would otherwise make no sync at all).
TEST(ExecutionJournalExports, DestroyClosesTheJournalWithItsPolicysFinalSync) {
    // syncs_before counts syncs of the first segment while the engine lives. syncs_at_destroy
    // counts the extra ones destroy adds.
    struct Case {
        const char* name;
        uint8_t policy;
        std::size_t syncs_before;  // of the first segment, while the engine lives
        std::size_t syncs_at_destroy;
    };
    // Every-record syncs each of the three records as written, so destroy has nothing left. With
    // every 100, the three records never reach 100, so the one sync comes at destroy. The never
    // policy syncs at no point.
    const Case cases[] = {
        {"every record", QX_JOURNAL_SYNC_EVERY_RECORD, 3, 0},
        {"every 100 records", QX_JOURNAL_SYNC_EVERY_N, 0, 1},
        {"on rotation", QX_JOURNAL_SYNC_ON_ROTATION, 0, 1},
        {"never", QX_JOURNAL_SYNC_NEVER, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qx_test::ScratchDir dir;
        const std::string root = dir / "log";
        SyncRecorder recorder(dir.path());
        qx_execution_engine_t* engine = engine_with_one_order(root, c.policy);
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(recorder.file_syncs(kFirstSegment).size(), c.syncs_before);
        qx_execution_engine_destroy(engine);
        EXPECT_EQ(recorder.file_syncs(kFirstSegment).size(), c.syncs_before + c.syncs_at_destroy);
        // Under the never policy nothing is synced, so there is no synced size to compare.
        if (c.policy != QX_JOURNAL_SYNC_NEVER) {
            // Every record the engine wrote is durable once it is gone.
            const std::uint64_t size = std::filesystem::file_size(dir / kFirstSegment);
            // The last recorded sync covered the segment's whole current length.
            EXPECT_EQ(recorder.synced_size(dir / kFirstSegment), std::optional(size));
        }
    }
}

TEST(ExecutionJournalExports, CloseJournalSyncsTheTailReleasesTheLockAndEndsJournaling) {
    qx_test::ScratchDir dir;
    const std::string root = dir / "log";
    SyncRecorder recorder(dir.path());
    qx_execution_engine_t* engine = engine_with_one_order(root, QX_JOURNAL_SYNC_EVERY_N);
    ASSERT_NE(engine, nullptr);
    // Three records under the default every-100 policy: nothing synced yet.
    EXPECT_TRUE(recorder.file_syncs(kFirstSegment).empty());

    EXPECT_EQ(qx_execution_engine_close_journal(engine), QX_STATUS_OK);
    const std::uint64_t size = std::filesystem::file_size(dir / kFirstSegment);
    // Close makes exactly one sync, and it covers the full segment.
    EXPECT_EQ(recorder.file_syncs(kFirstSegment), std::vector<std::uint64_t>{size});
    // The directory lock is free for another writer.
    const auto lock = qx::fs::FileLock::try_exclusive(root + "/writer.lock");
    ASSERT_TRUE(lock);
    EXPECT_TRUE(lock->has_value());

    // Closing again succeeds and does nothing.
    EXPECT_EQ(qx_execution_engine_close_journal(engine), QX_STATUS_OK);
    // Whatever would be journaled is refused; the orders stay readable.
    const std::string closed = "execution journal error: order-manager journal is closed";
    // After close, submit and cancel are refused with UNDELIVERABLE and the fixed closed message,
    // and the submit reports zero events written.
    const qx_order_request_t order = c_order("o-2");
    std::vector<qx_execution_event_t> events(4);
    uint32_t count = static_cast<uint32_t>(events.size());
    EXPECT_EQ(qx_execution_submit_order(engine, &order, events.data(), &count),
              QX_STATUS_UNDELIVERABLE);
    EXPECT_EQ(last_error(), closed);
    EXPECT_EQ(count, 0u);
    const qx_cancel_request_t cancel = c_cancel("o-1");
    count = static_cast<uint32_t>(events.size());
    EXPECT_EQ(qx_execution_cancel_order(engine, &cancel, events.data(), &count),
              QX_STATUS_UNDELIVERABLE);
    EXPECT_EQ(last_error(), closed);
    // An explicit sync after close fails the same way, not as REFUSED, because the engine did have
    // a journal.
    EXPECT_EQ(qx_execution_engine_sync_journal(engine), QX_STATUS_UNDELIVERABLE);
    EXPECT_EQ(last_error(), closed);
    qx_order_state_t state{};
    // Reads that journal nothing still work: the order filled before the close is still visible.
    EXPECT_EQ(qx_execution_get_order_state(engine, "o-1", &state), QX_STATUS_OK);
    EXPECT_EQ(state.status, QX_ORDER_STATUS_FILLED);

    qx_execution_engine_destroy(engine);
    // Still the single sync from close: destroy makes no further sync after the journal is closed.
    EXPECT_EQ(recorder.file_syncs(kFirstSegment).size(), 1u);  // no second final sync
    const std::string json = recovery_json(root);
    // Recovery sees the one order journaled before the close.
    EXPECT_NE(json.find("\"orders\":1,\"open_orders\":0"), std::string::npos) << json;

    EXPECT_EQ(qx_execution_engine_close_journal(nullptr), QX_STATUS_INVALID_ARGUMENT);
    // An engine created without a journal refuses close with its own message.
    Engine plain({c_route()});
    EXPECT_EQ(qx_execution_engine_close_journal(plain.h), QX_STATUS_REFUSED);
    EXPECT_EQ(last_error(), "the execution engine has no journal directory");
}

TEST(ExecutionJournalExports, AFailedFinalSyncIsReportedByCloseJournalOnce) {
    qx_test::ScratchDir dir;
    const std::string root = dir / "log";
    SyncRecorder recorder(dir.path());
    // Under the on-rotation policy a single open segment is never synced, so close makes the only
    // sync and its failure is the one reported.
    qx_execution_engine_t* engine = engine_with_one_order(root, QX_JOURNAL_SYNC_ON_ROTATION);
    ASSERT_NE(engine, nullptr);

    // Syncs of any path containing ".qxwal" now fail with EIO.
    recorder.fail_files_containing(".qxwal", EIO);
    EXPECT_EQ(qx_execution_engine_close_journal(engine), QX_STATUS_UNDELIVERABLE);
    // The message is the journal prefix followed by the errno text for EIO.
    const std::string failure = "execution journal error: " + qx::fs::errno_text(EIO);
    EXPECT_EQ(last_error(), failure);
    recorder.fail_files_containing("", 0);

    // The journal is closed all the same: the failure is not reported again, and neither the
    // second close nor destroy tries the sync again.
    EXPECT_EQ(qx_execution_engine_close_journal(engine), QX_STATUS_OK);
    // A snapshot of every sync so far. Destroy must add none, showing the failed sync is not
    // retried.
    const std::vector<qx_test::SyncRecorder::Sync> before_destroy = recorder.syncs();
    qx_execution_engine_destroy(engine);
    EXPECT_EQ(recorder.syncs().size(), before_destroy.size());
    // The records that reached the file are still whole.
    const std::string json = recovery_json(root);
    // The order written before the failed sync is still recovered whole from the file.
    EXPECT_NE(json.find("\"orders\":1,\"open_orders\":0"), std::string::npos) << json;
}

}  // namespace
}  // namespace qx_test
