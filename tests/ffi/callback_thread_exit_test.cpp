// A host thread that ends inside one of its callbacks (pthread_exit, or acting on a
// cancellation, as an interpreter does to a daemon thread still in a callback when it shuts
// down) ends as asked: the unwind passes through the library instead of aborting the process,
// and the engine stays usable from the other threads.
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>

#include "engine_fixture.h"

namespace qx_test {
namespace {

enum class Ending { Exit, Cancel };

struct EndingCallback {
    Ending ending = Ending::Exit;
    std::atomic<bool> end_thread{true};
    std::atomic<int> calls{0};

    static void on_trade(const qx_callback_event_t*, void* user) {
        auto* self = static_cast<EndingCallback*>(user);
        self->calls.fetch_add(1);
        if (!self->end_thread.load()) {
            return;
        }
        if (self->ending == Ending::Exit) {
            pthread_exit(nullptr);
        }
        pthread_cancel(pthread_self());
        pthread_testcancel();
    }
};

struct Pusher {
    qx_engine_t* engine;
    bool returned = false;  // the ingest call came back instead of the thread ending in it
};

void* push_one_trade(void* arg) {
    auto* pusher = static_cast<Pusher*>(arg);
    const qx_trade_t t{{"CME", "ESZ6", 0}, 100, 1, QX_SIDE_ASK, 0, 1000, 1001};
    (void)qx_ingest_trade(pusher->engine, &t, 0);
    pusher->returned = true;
    return nullptr;
}

class CallbackThreadExit : public EngineFixture, public ::testing::WithParamInterface<Ending> {};

TEST_P(CallbackThreadExit, ThreadEndsAndEngineStaysUsable) {
    EndingCallback callback;
    callback.ending = GetParam();
    const qx_symbol_ref_t ref{"CME", "ESZ6", 0};
    qx_subscription_t* sub = nullptr;
    ASSERT_EQ(
        qx_subscribe(engine_, &ref, QX_CALLBACK_TRADE, EndingCallback::on_trade, &callback, &sub),
        QX_STATUS_OK);

    Pusher pusher{engine_};
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, nullptr, push_one_trade, &pusher), 0);
    void* result = nullptr;
    ASSERT_EQ(pthread_join(thread, &result), 0);
    EXPECT_FALSE(pusher.returned);
    EXPECT_EQ(result, GetParam() == Ending::Exit ? nullptr : PTHREAD_CANCELED);
    EXPECT_EQ(callback.calls.load(), 1);

    // The delivery that was cut short left the engine as a finished one does: this thread
    // may ingest (not refused as "delivering") and its callbacks are called again.
    callback.end_thread.store(false);
    EXPECT_EQ(trade("CME", "ESZ6", 101, 1, QX_SIDE_BID), QX_STATUS_OK);
    EXPECT_EQ(callback.calls.load(), 2);
    EXPECT_STREQ(qx_last_error_message(), "");
    qx_unsubscribe(sub);
}

INSTANTIATE_TEST_SUITE_P(Endings, CallbackThreadExit,
                         ::testing::Values(Ending::Exit, Ending::Cancel), [](const auto& info) {
                             return info.param == Ending::Exit ? "PthreadExit" : "Cancel";
                         });

}  // namespace
}  // namespace qx_test
