// The engine's clock: on the event clock every "now" is the receive time of the newest event
// taken, whatever the wall clock does; on the system clock the wall clock is read at most
// once per pushed event.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine_fixture.h"
#include "runtime/engine/quality_flags.h"

namespace {

using namespace qx_test;

constexpr std::uint64_t kSecond = 1'000'000'000;
constexpr std::uint64_t kStart = 1'767'225'600 * kSecond;  // receive times start here

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// An engine on the mock adapter whose wall clock jumps an hour at every reading, counting
// the readings.
class EngineOnEitherClock : public EngineFixture {
  protected:
    void SetUp() override {
        auto adapter = std::make_unique<MockAdapter>();
        mock_ = adapter.get();
        auto built = Engine::build_with_adapter(EngineConfig{},
                                                AuditLog(dir_ + "/audit.log", {}, 1 << 20, 2),
                                                std::move(adapter), nullptr, [this] {
                                                    ++reads;
                                                    wall += 3600 * kSecond;
                                                    return wall;
                                                });
        ASSERT_TRUE(built);
        engine_ = new qx_engine;
        engine_->engine = std::move(*built);
        ASSERT_EQ(qx_engine_start(engine_), QX_STATUS_OK);
    }

    // A trade at 101 bought by the aggressor: with a book 99 / 101 it adds `size` to the delta.
    qx_status_t trade_at(const char* symbol, std::uint64_t recv, std::int64_t size = 1) {
        const qx_trade_t t{{"X", symbol, 0}, 101, size, QX_SIDE_ASK, 0, recv - 7, recv};
        return qx_ingest_trade(engine_, &t, 0);
    }
    qx_status_t level_at(const char* symbol, uint32_t side, std::uint64_t recv, std::int64_t price,
                         std::int64_t size) {
        const qx_book_update_t u{{"X", symbol, 0}, side, 0,        price, size,
                                 QX_BOOK_UPSERT,   0,    recv - 7, recv};
        return qx_ingest_book(engine_, &u, 0);
    }
    qx_status_t bid_at(const char* symbol, std::uint64_t recv, std::int64_t price,
                       std::int64_t size) {
        return level_at(symbol, QX_SIDE_BID, recv, price, size);
    }
    std::string patterns(const char* symbol) {
        const qx_symbol_ref_t ref{"X", symbol, 0};
        return query(
            [&](void* b, uint32_t* l) { return qx_get_pattern_snapshot(engine_, &ref, b, l); });
    }

    std::uint64_t wall = 2'000'000'000 * kSecond;
    std::uint64_t reads = 0;
};

TEST_F(EngineOnEitherClock, ChoosingTheClock) {
    EXPECT_EQ(qx_engine_set_clock(nullptr, QX_CLOCK_EVENT), QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(qx_engine_set_clock(engine_, 2), QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(engine().clock(), qx::EngineClock::System) << "the system clock by default";
    ASSERT_EQ(qx_engine_set_clock(engine_, QX_CLOCK_EVENT), QX_STATUS_OK);
    ASSERT_EQ(qx_engine_set_clock(engine_, QX_CLOCK_SYSTEM), QX_STATUS_OK) << "before events";
    ASSERT_EQ(qx_engine_set_clock(engine_, QX_CLOCK_EVENT), QX_STATUS_OK);
    ASSERT_EQ(trade_at("A", kStart), QX_STATUS_OK);
    EXPECT_EQ(qx_engine_set_clock(engine_, QX_CLOCK_SYSTEM), QX_STATUS_REFUSED);
    EXPECT_EQ(qx_engine_set_clock(engine_, QX_CLOCK_EVENT), QX_STATUS_OK) << "no change";
    EXPECT_EQ(engine().clock(), qx::EngineClock::Event);
}

TEST_F(EngineOnEitherClock, EventTimeIsTheNewestReceiveTimeAndNeverGoesBack) {
    ASSERT_EQ(qx_engine_set_clock(engine_, QX_CLOCK_EVENT), QX_STATUS_OK);
    EXPECT_EQ(engine().now_ns(), 0u) << "0 before the first event";
    // A book, then trades moving the delta clock (|delta| > 1000) at exchange time kStart - 7.
    ASSERT_EQ(bid_at("A", kStart, 99, 5), QX_STATUS_OK);
    ASSERT_EQ(level_at("A", QX_SIDE_ASK, kStart, 101, 5), QX_STATUS_OK);
    ASSERT_EQ(trade_at("A", kStart, 2000), QX_STATUS_OK);
    ASSERT_EQ(trade_at("A", kStart + 5 * kSecond), QX_STATUS_OK);
    // Received earlier than the newest event: "now" stays where it is.
    ASSERT_EQ(trade_at("A", kStart + 2 * kSecond), QX_STATUS_OK);
    EXPECT_EQ(engine().now_ns(), kStart + 5 * kSecond);
    EXPECT_TRUE(
        contains(patterns("A"), "\"delta_clock_ns\":" + std::to_string(5 * kSecond + 7) + ","))
        << patterns("A");
    EXPECT_TRUE(contains(
        metrics(), "\"external_last_ingest_ns\":" + std::to_string(kStart + 5 * kSecond) + ","));
    ASSERT_EQ(qx_external_health_tick(engine_), QX_STATUS_OK);
    EXPECT_EQ(reads, 0u) << "the event clock reads no wall clock";
}

TEST_F(EngineOnEitherClock, StalenessIsTheGapBetweenReceiveTimes) {
    ASSERT_EQ(qx_engine_set_clock(engine_, QX_CLOCK_EVENT), QX_STATUS_OK);
    struct Step {
        std::uint64_t recv;
        qx::QualityFlags flags;
    };
    const Step steps[] = {
        {kStart, 0},                 // the first pushed event is never stale
        {kStart + 15 * kSecond, 0},  // exactly the limit
        {kStart + 30 * kSecond + 1'000'000, qx::kStaleFeed},  // 15.001 s later
        {kStart + 31 * kSecond, 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.recv - kStart);
        ASSERT_EQ(trade_at("A", s.recv), QX_STATUS_OK);
        EXPECT_EQ(engine().current_flags(), s.flags);
    }
    // Between events time stands still: a tick finds the feed as fresh as the last event.
    ASSERT_EQ(qx_external_health_tick(engine_), QX_STATUS_OK);
    EXPECT_EQ(engine().current_flags(), 0u);
    EXPECT_EQ(reads, 0u);
}

TEST_F(EngineOnEitherClock, BookTimesExpireAfterTenSecondsOfReceiveTime) {
    // Two large upserts one tick apart make a tail, unless the older one is more than 10 s
    // older than the newer: on the event clock that is their receive times, on the system
    // clock the wall clock at processing (which jumps an hour here, so nothing lasts).
    struct Case {
        const char* what;
        std::uint32_t clock;
        std::uint64_t gap;
        bool tailing;
    };
    const Case cases[] = {
        {"event clock, 1 s apart", QX_CLOCK_EVENT, kSecond, true},
        {"event clock, 11 s apart", QX_CLOCK_EVENT, 11 * kSecond, false},
        {"system clock, 1 s apart", QX_CLOCK_SYSTEM, kSecond, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_EQ(qx_engine_set_clock(engine_, c.clock), QX_STATUS_OK);
        ASSERT_EQ(bid_at("A", kStart, 99, 5), QX_STATUS_OK);
        ASSERT_EQ(trade_at("A", kStart), QX_STATUS_OK);  // creates the pattern detector
        ASSERT_EQ(bid_at("A", kStart + kSecond, 100, 20000), QX_STATUS_OK);
        ASSERT_EQ(bid_at("A", kStart + kSecond + c.gap, 101, 20000), QX_STATUS_OK);
        EXPECT_TRUE(contains(patterns("A"),
                             std::string("\"tailing_detected\":") + (c.tailing ? "true" : "false")))
            << patterns("A");
    }
}

TEST_F(EngineOnEitherClock, PolledEventsMoveTheEventClock) {
    ASSERT_EQ(qx_engine_set_clock(engine_, QX_CLOCK_EVENT), QX_STATUS_OK);
    for (const std::uint64_t recv : {kStart + 3 * kSecond, kStart + kSecond}) {
        qx::TradePrint t;
        t.symbol = qx::SymbolId{"X", "P"};
        t.price = 100;
        t.size = 1;
        t.ts_exchange_ns = recv;
        t.ts_recv_ns = recv;
        mock().queue_event(qx::RawEvent::trade(t));
    }
    ASSERT_EQ(qx_engine_poll_once(engine_, 0), QX_STATUS_OK);
    EXPECT_EQ(engine().now_ns(), kStart + 3 * kSecond);
    EXPECT_EQ(reads, 0u);
}

TEST_F(EngineOnEitherClock, TheSystemClockIsReadAtMostOncePerPushedEvent) {
    // With the staleness check on (the default 15 s) every event after the first needs "now"
    // twice: for the gap since the previous event and as the time of this one.
    for (int i = 0; i < 10; ++i) {
        ASSERT_EQ(bid_at("A", kStart + static_cast<std::uint64_t>(i), 99, 5), QX_STATUS_OK);
        ASSERT_EQ(trade_at("A", kStart + static_cast<std::uint64_t>(i)), QX_STATUS_OK);
    }
    EXPECT_LE(reads, 20u);
    // The wall clock jumped an hour between all of them: every event after the first is stale.
    EXPECT_EQ(engine().current_flags(), qx::kStaleFeed);
}

}  // namespace
