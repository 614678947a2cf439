// The last-error text belongs to the calling thread: another thread neither sees nor changes it.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "qx/qx.h"

namespace {

TEST(LastErrorPerThread, AnotherThreadNeitherSeesNorChangesTheText) {
    // This sets the main thread's text before any other thread runs, so later checks can tell
    // whether another thread's calls reach it.
    ASSERT_EQ(qx_engine_start(nullptr), QX_STATUS_INVALID_ARGUMENT);
    ASSERT_STREQ(qx_last_error_message(), "engine is NULL");

    std::string seen_before;
    std::string seen_after;
    std::thread other([&] {
        seen_before = qx_last_error_message();  // a thread that never failed
        qx_execution_health_t health{};
        // The other thread fails with the same text on its own, so seen_after comes from its own
        // failure and not from the main thread's.
        EXPECT_EQ(qx_execution_health(nullptr, &health), QX_STATUS_INVALID_ARGUMENT);
        seen_after = qx_last_error_message();
    });
    other.join();
    EXPECT_EQ(seen_before, "");
    EXPECT_EQ(seen_after, "engine is NULL");
    EXPECT_STREQ(qx_last_error_message(), "engine is NULL");

    // This failure has a different text, so if the texts were shared, the main thread's check
    // after the join would show it.
    std::thread failing([] {
        char* json = nullptr;
        EXPECT_EQ(qx_get_adapter_inventory_json(&json, nullptr), QX_STATUS_INVALID_ARGUMENT);
        EXPECT_STREQ(qx_last_error_message(), "out_len is NULL");
    });
    failing.join();
    EXPECT_STREQ(qx_last_error_message(), "engine is NULL") << "untouched by the other thread";

    // Both threads failing and succeeding at once, each reading only its own text.
    auto worker = [] {
        // Two workers alternate a failure with a success. Each checks its text right after its own
        // call, so a text leaking between threads would break one of the checks. A success must
        // leave the text empty.
        for (int i = 0; i < 2000; ++i) {
            qx_execution_metrics_t m{};
            if (i % 2 == 0) {
                EXPECT_EQ(qx_execution_metrics(nullptr, &m), QX_STATUS_INVALID_ARGUMENT);
                EXPECT_STREQ(qx_last_error_message(), "engine is NULL");
            } else {
                char* json = nullptr;
                uint32_t len = 0;
                EXPECT_EQ(qx_get_signal_descriptors_json(&json, &len), QX_STATUS_OK);
                // The JSON the successful call returns is released with the library's own free
                // function.
                qx_string_free(json);
                EXPECT_STREQ(qx_last_error_message(), "");
            }
        }
    };
    std::thread a(worker);
    std::thread b(worker);
    a.join();
    b.join();
}

}  // namespace
