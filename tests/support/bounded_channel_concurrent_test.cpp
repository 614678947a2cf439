// The bounded channel between threads: order (one sender, several senders, copies of a sender),
// capacity, waking, disconnection from either side, closing with the last value, and the
// storage limit.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/bounded_channel.h"

namespace {

using namespace std::chrono_literals;
using qx::BoundedChannel;
using qx::ChannelRecvError;
using qx::ChannelSender;
using qx::ChannelSendError;
using qx::make_bounded_channel;

// Capacity 3 over four rounds: each round fills the channel, is refused once, then drains. The
// slot indices wrap around three times, and FIFO order must hold after every wrap.
TEST(BoundedChannel, FifoWithinCapacityAndWrapsAround) {
    auto ends = make_bounded_channel<std::string>(3);
    ASSERT_TRUE(ends);
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 3; ++i) {
            std::string v = std::to_string(round) + ":" + std::to_string(i);
            ASSERT_TRUE(ends->sender.try_send(v));
        }
        std::string extra = "extra";
        auto full = ends->sender.try_send(extra);
        ASSERT_FALSE(full);
        EXPECT_EQ(full.error(), ChannelSendError::Full);
        EXPECT_EQ(extra, "extra");  // a refused value is left with the caller
        for (int i = 0; i < 3; ++i) {
            auto got = ends->receiver.try_recv();
            ASSERT_TRUE(got);
            EXPECT_EQ(*got, std::to_string(round) + ":" + std::to_string(i));
        }
        // An empty channel whose sender is still open reports Empty, not Disconnected.
        EXPECT_EQ(ends->receiver.try_recv().error(), ChannelRecvError::Empty);
    }
}

TEST(BoundedChannel, SenderCloseDrainsThenDisconnects) {
    auto ends = make_bounded_channel<int>(4);
    ASSERT_TRUE(ends);
    int one = 1, two = 2;
    ASSERT_TRUE(ends->sender.try_send(one));
    // send_last queues the value and gives up the sender in one step.
    ASSERT_TRUE(ends->sender.send_last(two));
    EXPECT_EQ(*ends->receiver.try_recv(), 1);
    EXPECT_EQ(*ends->receiver.recv(), 2);
    // Queued values are still delivered. Disconnected appears only once the queue is drained. Both
    // try_recv and recv report it, and the closed sender refuses further sends.
    EXPECT_EQ(ends->receiver.try_recv().error(), ChannelRecvError::Disconnected);
    EXPECT_EQ(ends->receiver.recv().error(), ChannelRecvError::Disconnected);
    int three = 3;
    EXPECT_EQ(ends->sender.try_send(three).error(), ChannelSendError::Disconnected);
}

// With capacity 1 and a value already queued, the waiter's send blocks. Closing the receiver must
// both wake that sender with Disconnected and destroy the queued copy.
TEST(BoundedChannel, ReceiverCloseDropsValuesAndWakesAWaitingSender) {
    auto tracked = std::make_shared<int>(7);
    auto ends = make_bounded_channel<std::shared_ptr<int>>(1);
    ASSERT_TRUE(ends);
    auto copy = tracked;
    ASSERT_TRUE(ends->sender.try_send(copy));
    // The count is 2, tracked plus the queued value. That shows copy was moved into the channel
    // rather than copied.
    EXPECT_EQ(tracked.use_count(), 2);
    std::thread waiter([&] {
        auto more = tracked;
        EXPECT_EQ(ends->sender.send(more).error(), ChannelSendError::Disconnected);
    });
    std::this_thread::sleep_for(20ms);  // let the sender wait on the full channel
    ends->receiver.close();
    waiter.join();
    // The count drops to 1: the waiter's local copy ended with its thread and the queued value was
    // destroyed by close.
    EXPECT_EQ(tracked.use_count(), 1);  // the queued value was destroyed
}

// recv blocks on the empty channel. Closing the only sender wakes it with Disconnected.
TEST(BoundedChannel, WaitingReceiverWakesOnSenderClose) {
    auto ends = make_bounded_channel<int>(1);
    ASSERT_TRUE(ends);
    std::thread waiter(
        [&] { EXPECT_EQ(ends->receiver.recv().error(), ChannelRecvError::Disconnected); });
    std::this_thread::sleep_for(20ms);
    ends->sender.close();
    waiter.join();
}

TEST(BoundedChannel, StorageBeyondTheLimitIsRefused) {
    // Capacity 0 is refused. A capacity whose byte size exceeds the limit is refused. So is a
    // capacity of 1 << 62 strings, whose byte size cannot fit in 64 bits.
    EXPECT_EQ(BoundedChannel<int>::create(0), nullptr);
    EXPECT_EQ(BoundedChannel<char>::create(BoundedChannel<char>::kMaxStorageBytes + 1), nullptr);
    EXPECT_EQ(BoundedChannel<std::string>::create(std::size_t{1} << 62), nullptr);
    // A slot holds its value and its sequence counter, so the limit allows fewer slots than
    // bytes; the last capacity within it is accepted, one more is not.
    constexpr std::size_t kMost = BoundedChannel<char>::max_capacity();
    // Each char slot costs at least two bytes, so max_capacity is at most half of
    // kMaxStorageBytes.
    EXPECT_LE(kMost * 2, BoundedChannel<char>::kMaxStorageBytes);
    EXPECT_EQ(BoundedChannel<char>::create(kMost + 1), nullptr);
    auto at_limit = BoundedChannel<char>::create(kMost);
    EXPECT_NE(at_limit, nullptr);  // reserved, never touched
    // make_bounded_channel applies the same limit and reports failure as a false result.
    EXPECT_FALSE(make_bounded_channel<char>(kMost + 1));
}

// Three producers share one sender object by reference through a channel of 8. The values
// interleave, but each producer's values must arrive in order. next[p] holds the index expected
// next from producer p.
TEST(BoundedChannel, ProducersAndAConsumerUnderContention) {
    auto ends = make_bounded_channel<std::pair<int, int>>(8);
    ASSERT_TRUE(ends);
    constexpr int kProducers = 3;
    constexpr int kEach = 2000;
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; ++i) {
                std::pair<int, int> v{p, i};
                ASSERT_TRUE(ends->sender.send(v));
            }
        });
    }
    std::vector<int> next(kProducers, 0);
    for (int n = 0; n < kProducers * kEach; ++n) {
        auto got = ends->receiver.recv();
        ASSERT_TRUE(got);
        EXPECT_EQ(got->second, next[got->first]++);  // each producer's values in order
    }
    for (auto& t : producers) {
        t.join();
    }
    EXPECT_EQ(ends->receiver.try_recv().error(), ChannelRecvError::Empty);
}

// Each thread captures its own copy of the sender. The original is closed at once, so the channel
// stays open only through those copies. Even-indexed values use a blocking send. Odd-indexed
// values retry try_send, yielding while Full; any other error fails the ASSERT.
TEST(BoundedChannel, KeepsEachSenderCopysOrderAcrossThreads) {
    constexpr int kSenders = 3;
    constexpr int kPerSender = 20000;
    auto ends = make_bounded_channel<std::pair<int, int>>(7);
    ASSERT_TRUE(ends);
    auto& [tx, rx] = *ends;
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
        senders.emplace_back([s, tx = tx]() mutable {
            for (int i = 0; i < kPerSender; ++i) {
                std::pair<int, int> v{s, i};
                if (i % 2 == 0) {
                    ASSERT_TRUE(tx.send(v));
                } else {
                    for (;;) {
                        auto sent = tx.try_send(v);
                        if (sent || sent.error() != ChannelSendError::Full) {
                            ASSERT_TRUE(sent);
                            break;
                        }
                        std::this_thread::yield();
                    }
                }
            }
        });
    }
    tx.close();
    std::vector<int> next(kSenders, 0);
    int received = 0;
    for (;;) {
        auto v = rx.recv(4);
        if (!v) {
            EXPECT_EQ(v.error(), ChannelRecvError::Disconnected);
            break;
        }
        ASSERT_EQ(v->second, next[v->first]) << "sender " << v->first;
        ++next[v->first];
        ++received;
    }
    for (std::thread& t : senders) {
        t.join();
    }
    // The count proves recv reported Disconnected only after the last copy closed and every value
    // had been received.
    EXPECT_EQ(received, kSenders * kPerSender) << "recv ends only after every value";
}

TEST(BoundedChannel, FullChannelReturnsTheValueAndBlockingSendWaits) {
    auto ends = make_bounded_channel<std::unique_ptr<int>>(1);
    ASSERT_TRUE(ends);
    auto& [tx, rx] = *ends;
    auto one = std::make_unique<int>(1);
    ASSERT_TRUE(tx.try_send(one));
    // An accepted unique_ptr is moved out and left null. A refused one stays with the caller.
    EXPECT_EQ(one, nullptr);
    auto two = std::make_unique<int>(2);
    ASSERT_EQ(tx.try_send(two).error(), ChannelSendError::Full);
    ASSERT_NE(two, nullptr) << "a refused value stays with the sender";

    std::atomic<bool> sent{false};
    // The thread gets its own sender copy. Its send must wait, because the single slot is full.
    std::thread blocked([&, tx = tx]() mutable {
        ASSERT_TRUE(tx.send(two));
        sent = true;
    });
    std::this_thread::sleep_for(30ms);
    // After 30 ms the blocked send has still not returned. Freeing the slot with try_recv then
    // lets it finish, so recv gets 2.
    EXPECT_FALSE(sent.load());
    EXPECT_EQ(**rx.try_recv(), 1);
    EXPECT_EQ(**rx.recv(), 2);
    blocked.join();
    EXPECT_TRUE(sent.load());
    EXPECT_FALSE(rx.try_recv());
}

// Values made in their slot and visited where they lie: a refused make is never called, a
// visit can end the run, every visited value is destroyed and its slot freed (a throwing visit
// included), and the slots are reused lap after lap.
TEST(BoundedChannel, MadeInPlaceAndVisitedInPlace) {
    // witness.use_count() tracks how many values are alive. Three queued copies plus witness
    // itself give 4.
    auto ends = make_bounded_channel<std::shared_ptr<int>>(3);
    ASSERT_TRUE(ends);
    auto& [tx, rx] = *ends;
    auto witness = std::make_shared<int>(0);
    for (int lap = 0; lap < 3; ++lap) {
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(tx.try_send_with([&]() noexcept { return witness; }));
        }
        bool made = false;
        EXPECT_EQ(tx.try_send_with([&]() noexcept {
                        made = true;
                        return witness;
                    }).error(),
                  ChannelSendError::Full);
        EXPECT_FALSE(made);
        EXPECT_EQ(witness.use_count(), 4);

        int visits = 0;
        // The visit returns true for the first value and false for the second. Exactly two values
        // are taken, and the third stays queued.
        EXPECT_EQ(rx.try_recv_each(10, [&](std::shared_ptr<int>&) { return ++visits < 2; }), 2u)
            << "the visit returning false ends the run after its value";
        EXPECT_EQ(witness.use_count(), 2) << "visited values are destroyed";
        // The throwing visit still destroys its value and frees the slot, so the count falls to 1
        // and the next run finds nothing. Three laps reuse the same slots.
        EXPECT_THROW(rx.try_recv_each(10, [](std::shared_ptr<int>&) -> bool { throw 1; }), int);
        EXPECT_EQ(witness.use_count(), 1);
        EXPECT_EQ(rx.try_recv_each(10, [](std::shared_ptr<int>&) { return true; }), 0u);
    }
    for (int v = 1; v <= 3; ++v) {
        auto value = std::make_shared<int>(v);
        ASSERT_TRUE(tx.try_send_with([&]() noexcept { return std::move(value); }));
    }
    std::vector<int> seen;
    // With a maximum of 2, the run takes 1 and 2 and leaves 3 for try_recv.
    EXPECT_EQ(rx.try_recv_each(2,
                               [&](std::shared_ptr<int>& p) {
                                   seen.push_back(*p);
                                   return true;
                               }),
              2u);
    EXPECT_EQ(**rx.try_recv(), 3) << "a run stops at its maximum";
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

TEST(BoundedChannel, ReceiverLeavingDisconnectsEverySenderCopyAndDropsQueuedValues) {
    auto ends = make_bounded_channel<std::shared_ptr<int>>(2);
    ASSERT_TRUE(ends);
    auto& [tx, rx] = *ends;
    auto item = std::make_shared<int>(5);
    std::shared_ptr<int> copy = item;
    ASSERT_TRUE(tx.try_send(copy));
    // Assigning copy again refills the moved-from pointer before it is queued. Two queued values
    // plus item give a count of 3.
    ASSERT_TRUE(tx.try_send(copy = item));
    EXPECT_EQ(item.use_count(), 3);

    // A sender blocked on the full channel is released by the receiver's departure.
    std::thread blocked([&, tx = tx]() mutable {
        std::shared_ptr<int> v = item;
        EXPECT_EQ(tx.send(v).error(), ChannelSendError::Disconnected);
    });
    std::this_thread::sleep_for(20ms);
    rx.close();
    blocked.join();
    EXPECT_EQ(item.use_count(), 1) << "queued values are dropped with the receiver";
    std::shared_ptr<int> late = item;
    // After the receiver closes, every sender copy reports Disconnected, including tx.
    EXPECT_EQ(tx.try_send(late).error(), ChannelSendError::Disconnected);
}

TEST(BoundedChannel, SleepingReceiverWakesForValuesAndForTheLastSender) {
    auto ends = make_bounded_channel<int>(4);
    ASSERT_TRUE(ends);
    auto& [tx, rx] = *ends;
    ChannelSender<int> second = tx;
    // The receiver is moved into the thread. Each value is sent after a 20 ms sleep, so recv must
    // wake from waiting each time.
    std::thread receiver([rx = std::move(rx)]() mutable {
        EXPECT_EQ(*rx.recv(), 1);
        EXPECT_EQ(*rx.recv(), 2);
        EXPECT_EQ(rx.recv().error(), ChannelRecvError::Disconnected);
    });
    for (int v : {1, 2}) {
        std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(tx.try_send(v));
    }
    std::this_thread::sleep_for(20ms);
    tx.close();
    std::this_thread::sleep_for(20ms);  // one sender is left: the receiver keeps waiting
    second.close();
    receiver.join();
}

// send_last on tx closes only tx, which then converts to false. While other is open, the emptied
// channel reports Empty. Once other sends its last value, the channel reports Disconnected.
TEST(BoundedChannel, LastValueClosesOnlyItsOwnSender) {
    auto ends = make_bounded_channel<int>(4);
    ASSERT_TRUE(ends);
    auto& [tx, rx] = *ends;
    ChannelSender<int> other = tx;
    int last = 1;
    ASSERT_TRUE(tx.send_last(last));
    EXPECT_FALSE(tx) << "send_last gives the sender up";
    EXPECT_EQ(*rx.try_recv(), 1);
    EXPECT_EQ(rx.try_recv().error(), ChannelRecvError::Empty) << "another sender is open";
    int more = 2;
    ASSERT_TRUE(other.send_last(more));
    EXPECT_EQ(*rx.recv(), 2);
    EXPECT_EQ(rx.try_recv().error(), ChannelRecvError::Disconnected);
}

// Two threads share one receiver by reference and stop at the first recv error. The count of 20000
// and the sum 20000 * 20001 / 2 = 200010000 show each value was delivered exactly once.
TEST(BoundedChannel, SeveralThreadsShareTheReceivingSide) {
    auto ends = make_bounded_channel<int>(16);
    ASSERT_TRUE(ends);
    constexpr int kValues = 20000;
    std::atomic<long long> sum{0};
    std::atomic<int> count{0};
    std::vector<std::thread> takers;
    for (int t = 0; t < 2; ++t) {
        takers.emplace_back([&] {
            while (auto v = ends->receiver.recv()) {
                sum += *v;
                ++count;
            }
        });
    }
    for (int i = 1; i <= kValues; ++i) {
        int v = i;
        ASSERT_TRUE(ends->sender.send(v));
    }
    ends->sender.close();
    for (auto& t : takers) {
        t.join();
    }
    EXPECT_EQ(count.load(), kValues);
    EXPECT_EQ(sum.load(), static_cast<long long>(kValues) * (kValues + 1) / 2);
}

}  // namespace
