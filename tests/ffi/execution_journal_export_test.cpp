#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../helpers/scratch_dir.h"
#include "execution_c_records.h"
#include "qx/qx.h"

namespace qx_test {
namespace {

std::string recovery_json(const std::string& root) {
    const qx_recovery_request_t request{root.c_str(), nullptr, 0};
    char* json = nullptr;
    uint32_t len = 0;
    EXPECT_EQ(qx_execution_recovery_report_json(&request, &json, &len), QX_STATUS_OK);
    std::string out = json != nullptr ? std::string(json, len) : std::string();
    qx_string_free(json);
    return out;
}

TEST(ExecutionJournalExports, CreationChecksEveryArgumentAndCreatesNothingOnFailure) {
    qx_test::ScratchDir dir;
    const std::string root = dir / "log";
    const qx_route_config_t route = c_route();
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
        EXPECT_EQ(qx_execution_engine_create_journaled(c.routes, c.count,
                                                       c.with_config ? &c.config : nullptr,
                                                       c.with_out ? &engine : nullptr),
                  c.status)
            << c.name;
        EXPECT_EQ(engine, nullptr) << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(ExecutionJournalExports, AJournaledEngineIsRecoveredAfterItIsGone) {
    qx_test::ScratchDir dir;
    const std::string root = dir / "log";
    const qx_route_config_t route = c_route();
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
    EXPECT_EQ(qx_execution_engine_sync_journal(nullptr), QX_STATUS_INVALID_ARGUMENT);
    // A second engine over the same directory is refused while the first holds it.
    qx_execution_engine_t* second = nullptr;
    EXPECT_EQ(qx_execution_engine_create_journaled(&route, 1, &config, &second),
              QX_STATUS_UNDELIVERABLE);
    qx_execution_engine_destroy(engine);

    const std::string json = recovery_json(root);
    EXPECT_NE(json.find("\"orders\":3,\"open_orders\":0"), std::string::npos) << json;
    EXPECT_NE(json.find("\"commands_seen\":3,\"events_applied\":6"), std::string::npos) << json;

    Engine plain({c_route()});
    EXPECT_EQ(qx_execution_engine_sync_journal(plain.h), QX_STATUS_REFUSED);
}

}  // namespace
}  // namespace qx_test
