// The one-shot reply: the value is handed over, never left queued; either side going away
// releases the other.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "support/one_shot_reply.h"

namespace qx {
namespace {

// In three cases: a send blocks until recv takes the value, a sender dropped without sending makes
// recv return nullopt, and a receiver dropped first makes send return false.
TEST(OneShotReply, SenderWaitsForTheReceiverAndSeesItsDeparture) {
    {
        auto [tx, rx] = make_one_shot_reply<int>();
        std::atomic<bool> returned{false};
        std::thread sender([&, tx = std::move(tx)]() mutable {
            EXPECT_TRUE(tx.send(7));
            returned = true;
        });
        // The pause gives send time to return if it did not wait, so returned still being false
        // shows the sender is blocked.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(returned.load()) << "no buffer: the sender waits for the hand-over";
        EXPECT_EQ(rx.recv(), 7);
        sender.join();
        EXPECT_TRUE(returned.load());
    }
    {
        auto [tx, rx] = make_one_shot_reply<int>();
        std::thread sender([tx = std::move(tx)]() mutable {});
        sender.join();
        EXPECT_EQ(rx.recv(), std::nullopt) << "sender gone without a value";
    }
    {
        auto pair = make_one_shot_reply<int>();
        ReplySender<int> tx = std::move(pair.first);
        std::thread receiver([rx = std::move(pair.second)]() mutable {});
        receiver.join();
        EXPECT_FALSE(tx.send(1)) << "receiver gone";
    }
}

}  // namespace
}  // namespace qx
