// Every function that creates a handle leaves *out as the host had it when it fails, so a host
// can keep a sentinel there (or its previous handle) and never sees a half-made value. The one
// exception, the TWAP algorithm, clears *out to NULL before it checks the parent order.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "helpers/scratch_dir.h"
#include "qx/qx.h"

namespace {

// A pointer value no create call would ever return.
template <typename T>
T* sentinel() {
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(0x5a5a5a5a));
}

TEST(CreateFunctions, LeaveOutUntouchedOnFailure) {
    qx_test::ScratchDir dir;
    const std::string missing = dir / "missing.toml";
    const qx_route_config_t bad_route{};  // no route id, venue or account
    qx_execution_journal_config_t journal{};
    journal.wal_root = missing.c_str();
    const qx_concurrent_engine_config_t queues{};

    struct Case {
        const char* what;
        std::function<qx_status_t(void**)> call;
    };
    const Case cases[] = {
        {"qx_engine_create with a missing configuration file",
         [&](void** out) {
             qx_engine_config_t c{};
             c.config_path = missing.c_str();
             return qx_engine_create(&c, reinterpret_cast<qx_engine_t**>(out));
         }},
        {"qx_execution_engine_create with an invalid route",
         [&](void** out) {
             return qx_execution_engine_create(&bad_route,
                                               reinterpret_cast<qx_execution_engine_t**>(out));
         }},
        {"qx_execution_engine_create_multi with an invalid route",
         [&](void** out) {
             return qx_execution_engine_create_multi(
                 &bad_route, 1, reinterpret_cast<qx_execution_engine_t**>(out));
         }},
        {"qx_execution_engine_create_journaled with an invalid route",
         [&](void** out) {
             return qx_execution_engine_create_journaled(
                 &bad_route, 1, &journal, reinterpret_cast<qx_execution_engine_t**>(out));
         }},
        {"qx_execution_concurrent_engine_create_multi with an invalid route",
         [&](void** out) {
             return qx_execution_concurrent_engine_create_multi(
                 &bad_route, 1, &queues, reinterpret_cast<qx_concurrent_execution_engine_t**>(out));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* out = sentinel<void>();
        EXPECT_NE(c.call(&out), QX_STATUS_OK);
        EXPECT_EQ(out, sentinel<void>());
    }

    // A subscription that cannot be made: an invalid symbol.
    qx_engine_config_t config{};
    qx_engine_t* engine = nullptr;
    ASSERT_EQ(qx_engine_create(&config, &engine), QX_STATUS_OK);
    const qx_symbol_ref_t symbol{"", "ESZ6", 0};
    qx_subscription_t* sub = sentinel<qx_subscription_t>();
    EXPECT_NE(qx_subscribe(
                  engine, &symbol, QX_CALLBACK_TRADE, [](const qx_callback_event_t*, void*) {},
                  nullptr, &sub),
              QX_STATUS_OK);
    EXPECT_EQ(sub, sentinel<qx_subscription_t>());
    qx_engine_destroy(engine);
}

TEST(CreateFunctions, TwapCreateLeavesNullOnFailure) {
    const qx_twap_parent_order_t bad_parent{};
    qx_twap_algo_t* out = sentinel<qx_twap_algo_t>();
    EXPECT_EQ(qx_execution_twap_algo_create(&bad_parent, &out), QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(out, nullptr);
}

}  // namespace
