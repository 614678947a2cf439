// The recovery report export: request checks, the status of each kind of failure with the
// out-parameters left alone, and the report delivered as a returned string.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "execution_log/recovery_fixtures.h"
#include "execution_log/recovery_log_builder.h"
#include "helpers/scratch_dir.h"
#include "qx/qx.h"

namespace {

// The report for empty roots. checkpoint_id and both sequences are null, and reconciliation is
// still required with submissions disabled even though nothing was replayed.
constexpr const char* kEmptyReport =
    "{\"schema_version\":1,\"checkpoint_id\":null,\"route_config_hash\":0,\"kill_switch\":false,"
    "\"orders\":0,\"open_orders\":0,\"positions\":0,\"commands_seen\":0,\"events_applied\":0,"
    "\"replay\":{\"records\":0,\"bytes\":0,\"first_sequence\":null,\"last_sequence\":null},"
    "\"venue_reconciliation_required\":true,\"submissions_enabled\":false}";

// Sentinel pointer and length put in the out-parameters. Failing calls must leave both unchanged,
// and the pointer is compared by address.
char kPoison[] = "poison";
constexpr std::uint32_t kPoisonLen = 0xABCD;

// Members are initialized in declaration order, so dir exists before wal and ckpt are built from
// it. The constructor then creates both subdirectories.
struct Dirs {
    Dirs() {
        qx_test::make_dir(wal);
        qx_test::make_dir(ckpt);
    }
    qx_test::ScratchDir dir;
    std::string wal = dir / "wal";
    std::string ckpt = dir / "ckpt";
};

struct Call {
    qx_status_t status;
    char* json;
    std::uint32_t len;
};

// Starts from the sentinels, so a call that writes nothing returns them as they were.
Call call(const qx_recovery_request_t* request) {
    Call c{0, kPoison, kPoisonLen};
    c.status = qx_execution_recovery_report_json(request, &c.json, &c.len);
    return c;
}

TEST(RecoveryReportExport, RequestChecks) {
    const Dirs d;
    const char* wal = d.wal.c_str();
    const char* ckpt = d.ckpt.c_str();
    struct Row {
        const char* what;
        qx_recovery_request_t request;
        qx_status_t status;
    };
    // require_checkpoint accepts only 0 and 1. A null or blank checkpoint root means none when no
    // checkpoint is required, but is refused when one is. Malformed arguments give
    // INVALID_ARGUMENT; missing directories and a missing checkpoint give UNDELIVERABLE.
    const Row rows[] = {
        {"require_checkpoint 2", {wal, ckpt, 2}, QX_STATUS_INVALID_ARGUMENT},
        {"require_checkpoint 255", {wal, ckpt, 255}, QX_STATUS_INVALID_ARGUMENT},
        {"NULL wal_root", {nullptr, ckpt, 0}, QX_STATUS_INVALID_ARGUMENT},
        {"blank wal_root", {" \t", ckpt, 0}, QX_STATUS_INVALID_ARGUMENT},
        {"wal_root not UTF-8", {"\xff", ckpt, 0}, QX_STATUS_INVALID_ARGUMENT},
        {"required checkpoint, NULL root", {wal, nullptr, 1}, QX_STATUS_INVALID_ARGUMENT},
        {"required checkpoint, blank root", {wal, "  ", 1}, QX_STATUS_INVALID_ARGUMENT},
        {"required checkpoint, none in the root", {wal, ckpt, 1}, QX_STATUS_UNDELIVERABLE},
        {"missing log root", {"/nonexistent/qx-wal", ckpt, 0}, QX_STATUS_UNDELIVERABLE},
        {"missing checkpoint root", {wal, "/nonexistent/qx-ckpt", 0}, QX_STATUS_UNDELIVERABLE},
        {"empty roots", {wal, ckpt, 0}, QX_STATUS_OK},
        {"blank checkpoint root means none", {wal, " ", 0}, QX_STATUS_OK},
        {"NULL checkpoint root means none", {wal, nullptr, 0}, QX_STATUS_OK},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Call c = call(&row.request);
        EXPECT_EQ(c.status, row.status);
        // Every failure, whatever its status, must leave both out-parameters as the sentinels.
        if (row.status != QX_STATUS_OK) {
            EXPECT_EQ(c.json, kPoison);
            EXPECT_EQ(c.len, kPoisonLen);
            continue;
        }
        ASSERT_NE(c.json, kPoison);
        EXPECT_EQ(std::string(c.json, c.len), kEmptyReport);
        // The returned buffer is also nul-terminated just past len.
        EXPECT_EQ(c.json[c.len], '\0');
        qx_string_free(c.json);
    }
}

TEST(RecoveryReportExport, NullPointers) {
    const Dirs d;
    const qx_recovery_request_t request{d.wal.c_str(), nullptr, 0};
    char* json = kPoison;
    std::uint32_t len = kPoisonLen;
    // A null request, a null json pointer or a null length pointer is refused, and the other
    // out-parameter is not written.
    EXPECT_EQ(qx_execution_recovery_report_json(nullptr, &json, &len), QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(qx_execution_recovery_report_json(&request, nullptr, &len),
              QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(qx_execution_recovery_report_json(&request, &json, nullptr),
              QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(json, kPoison);
    EXPECT_EQ(len, kPoisonLen);
}

// A replayed invalid transition maps to INVALID_ARGUMENT, while a duplicate submit maps to
// UNDELIVERABLE.
TEST(RecoveryReportExport, ReplayFailuresMapToTheirStatus) {
    using qx_test::event;
    using qx_test::submit_request;
    struct Row {
        const char* what;
        int events_new;  // New events after one submit: the second is an invalid transition
        bool duplicate_submit;
        qx_status_t status;
    };
    const Row rows[] = {
        {"New on an order already New", 2, false, QX_STATUS_INVALID_ARGUMENT},
        {"duplicate submit", 0, true, QX_STATUS_UNDELIVERABLE},
        {"submit and New", 1, false, QX_STATUS_OK},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const Dirs d;
        {
            // The builder is scoped so it is gone before recovery reads the directory.
            qx_test::LogBuilder log(d.wal);
            log.submit(submit_request("o-1"));
            for (int i = 0; i < row.events_new; ++i) {
                log.event(event({.kind = 1, .status = 2, .id = "o-1", .leaves = 10}));
            }
            if (row.duplicate_submit) {
                log.submit(submit_request("o-1"));
            }
        }
        const qx_recovery_request_t request{d.wal.c_str(), d.ckpt.c_str(), 0};
        Call c = call(&request);
        EXPECT_EQ(c.status, row.status);
        if (row.status == QX_STATUS_OK) {
            const std::string json(c.json, c.len);
            // One submit and one New event replay as a single order, still open.
            EXPECT_NE(json.find("\"orders\":1,\"open_orders\":1,"), std::string::npos) << json;
            EXPECT_NE(json.find("\"commands_seen\":1,\"events_applied\":1,"), std::string::npos);
            qx_string_free(c.json);
        } else {
            EXPECT_EQ(c.json, kPoison);
            EXPECT_EQ(c.len, kPoisonLen);
        }
    }
}

TEST(RecoveryReportExport, CheckpointAndReplayRange) {
    const Dirs d;
    {
        qx_test::LogBuilder log(d.wal);
        // Ten records written with other(5).
        for (int i = 0; i < 10; ++i) {
            log.other(5);
        }
    }
    // Checkpoint 4, built with 6 as its second argument. Replay then starts after it, at sequence
    // 7, and runs to 10.
    qx_test::write_checkpoint(d.ckpt,
                              qx_test::make_checkpoint(4, 6, {qx_test::order_state("a", 2)}));
    // A checkpoint is required here, and one is present.
    const qx_recovery_request_t request{d.wal.c_str(), d.ckpt.c_str(), 1};
    Call c = call(&request);
    ASSERT_EQ(c.status, QX_STATUS_OK);
    // The report takes its checkpoint id, route hash and single open order from the checkpoint.
    // Replay covers sequences 7 to 10, with bytes 850 and a record count of 0.
    EXPECT_EQ(std::string(c.json, c.len),
              "{\"schema_version\":1,\"checkpoint_id\":4,\"route_config_hash\":12648430,"
              "\"kill_switch\":false,\"orders\":1,\"open_orders\":1,\"positions\":0,"
              "\"commands_seen\":0,\"events_applied\":0,\"replay\":{\"records\":0,\"bytes\":850,"
              "\"first_sequence\":7,\"last_sequence\":10},"
              "\"venue_reconciliation_required\":true,\"submissions_enabled\":false}");
    qx_string_free(c.json);
}

}  // namespace
