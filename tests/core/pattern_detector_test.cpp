// The pattern detector: each pattern on small hand-made books, trades and upserts (including the
// boundary of every threshold), the 10-second memory of upserts, the day type, the profile
// statistics, cross-checks of the faster paths against plain formulas, and hostile values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <vector>

#include "core/pattern_detector.h"

namespace qx {
namespace {

// kT0 minus any window used below, up to 31 minutes, stays positive.
constexpr std::uint64_t kT0 = 1700000000000000000ULL;  // system time of the first book update
// Every timestamp here is in nanoseconds.
constexpr std::uint64_t kSecond = 1000000000ULL;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// A hand-made book; sides() packs both vectors into the BookSides that snapshot() reads.
struct Book {
    std::vector<BookLevel> bids;
    std::vector<BookLevel> asks;
    BookSides sides() const { return {bids, asks}; }
};

// Every trade goes in on the ask side, with the size passed again as the sixth argument and 0 as
// the seventh.
void trade(PatternDetector& d, std::int64_t price, std::int64_t size, std::uint64_t ts,
           std::int64_t cumulative_delta) {
    d.on_trade(price, size, Side::Ask, ts, cumulative_delta, size, 0);
}

// Defaults to an empty book and a clock at kT0, so tests of trade-driven patterns need no book.
PatternSnapshot snap(const PatternDetector& d, const Book& book = {}, std::uint64_t now = kT0) {
    return d.snapshot(book.sides(), now);
}

// ---- Book imbalance -------------------------------------------------------------------------

TEST(PatternImbalance, PairsLevelsByNumberAndCountsSameDirectionStreaks) {
    struct Case {
        const char* name;
        Book book;
        bool imbalance;
        bool stacked;
    };
    // Levels pair by level number, not by position in the vector. A pair is lopsided when the
    // larger size over the smaller, with integer division and a zero size taken as 1, exceeds 3:
    // 400 / 100 = 4 counts, while 300 / 100 and 399 / 100 both give 3 and do not. Stacked needs
    // three lopsided pairs in the same direction, and a balanced pair between them neither breaks
    // nor extends the run.
    const Case cases[] = {
        {"bid 400 ask 100: ratio 4", {{{0, 99, 400}}, {{0, 101, 100}}}, true, false},
        {"ratio exactly 3", {{{0, 99, 300}}, {{0, 101, 100}}}, false, false},
        {"399 / 100 divides to 3", {{{0, 99, 399}}, {{0, 101, 100}}}, false, false},
        {"three ask-heavy levels",
         {{{0, 99, 10}, {1, 98, 10}, {2, 97, 10}}, {{0, 101, 40}, {1, 102, 50}, {2, 103, 60}}},
         true,
         true},
        {"directions alternate",
         {{{0, 99, 10}, {1, 98, 50}, {2, 97, 10}}, {{0, 101, 40}, {1, 102, 10}, {2, 103, 60}}},
         true,
         false},
        {"a balanced pair keeps the streak",
         {{{0, 99, 1}, {1, 98, 10}, {2, 97, 1}, {3, 96, 1}},
          {{0, 101, 9}, {1, 102, 10}, {2, 103, 9}, {3, 104, 9}}},
         true,
         true},
        {"asks without a bid at the same level are skipped",
         {{{0, 99, 1}, {2, 97, 1}}, {{0, 101, 9}, {1, 102, 9}, {2, 103, 9}, {3, 104, 9}}},
         true,
         false},
        {"a zero size divides by 1", {{{0, 99, 0}}, {{0, 101, 4}}}, true, false},
        {"negative sizes", {{{0, 99, -50}}, {{0, 101, -1}}}, false, false},
        {"extreme sizes", {{{0, 99, kMin}}, {{0, 101, kMax}}}, true, false},
        {"empty bids", {{}, {{0, 101, 9}}}, false, false},
    };
    // One detector serves every case, which relies on imbalance coming only from the book given to
    // snapshot().
    PatternDetector d;
    for (const Case& c : cases) {
        const PatternSnapshot s = snap(d, c.book);
        EXPECT_EQ(s.imbalance_detected, c.imbalance) << c.name;
        EXPECT_EQ(s.stacked_imbalance_detected, c.stacked) << c.name;
    }
}

// ---- Absorption ---------------------------------------------------------------------------

TEST(PatternAbsorption, RepeatedPriceAtAHeavilyTradedRestingLevel) {
    PatternDetector d;
    trade(d, 100, 60000, 1, 0);  // the initial trade
    const Book bid_at_100{{{0, 100, 5}}, {{0, 101, 5}}};
    const Book ask_at_100{{{0, 99, 5}}, {{0, 100, 5}}};
    const Book elsewhere{{{0, 98, 5}}, {{0, 102, 5}}};
    trade(d, 100, 1, 2, 0);
    trade(d, 100, 1, 3, 0);
    // The first trade at 100 only sets the last price; each later trade at the same price adds one
    // repeat.
    EXPECT_EQ(d.repeat_count(), 2u);
    EXPECT_FALSE(snap(d, bid_at_100).absorption_detected);
    trade(d, 100, 1, 4, 0);
    EXPECT_EQ(d.repeat_count(), 3u);
    // Three repeats, more than 50000 traded at 100, and a resting level at 100 on either side are
    // all present here.
    EXPECT_TRUE(snap(d, bid_at_100).absorption_detected);
    EXPECT_TRUE(snap(d, ask_at_100).absorption_detected);
    // No resting level at 100: repeats and volume alone are not enough.
    EXPECT_FALSE(snap(d, elsewhere).absorption_detected);
    trade(d, 101, 1, 5, 0);  // the price moves: the count restarts
    EXPECT_EQ(d.repeat_count(), 0u);
    EXPECT_FALSE(snap(d, bid_at_100).absorption_detected);
}

// Four trades of 12500 give three repeats but only 50000 in volume, and the bound is strict; one
// more unit of size crosses it.
TEST(PatternAbsorption, VolumeMustExceed50000) {
    PatternDetector d;
    for (int i = 0; i < 4; ++i) {
        trade(d, 100, 12500, static_cast<std::uint64_t>(i + 1), 0);  // 50000 in all
    }
    EXPECT_FALSE(snap(d, {{{0, 100, 5}}, {}}).absorption_detected);
    trade(d, 100, 1, 9, 0);
    EXPECT_TRUE(snap(d, {{{0, 100, 5}}, {}}).absorption_detected);
}

// ---- Pivots: exhaustion, initiation, hidden accumulation and distribution -----------------

struct PivotTrade {
    std::int64_t price;
    std::int64_t size;
    std::int64_t cumulative_delta;
};

// Timestamps run 1, 2, 3 and so on, in the order given.
PatternDetector with_trades(const std::vector<PivotTrade>& trades) {
    PatternDetector d;
    std::uint64_t ts = 1;
    for (const PivotTrade& t : trades) {
        trade(d, t.price, t.size, ts++, t.cumulative_delta);
    }
    return d;
}

TEST(PatternPivots, EveryPriceChangeIsAPivot) {
    // The newest pivot is always the previous trade's price, so every change of price makes a
    // pivot and an unchanged price does not; a first trade at 0 equals the initial last price.
    const PatternDetector d = with_trades(
        {{0, 1, 0}, {10, 1, 0}, {12, 1, 0}, {11, 1, 0}, {9, 1, 0}, {9, 1, 0}, {13, 1, 0}});
    // Prices 0, 10, 12, 11, 9, 9, 13 change five times: the leading 0 equals the starting price
    // and 9 to 9 is no change.
    EXPECT_EQ(d.pivot_count(), 5u);
    PatternDetector many;
    // Each of the thirty rising prices changes the price, so the stored pivots stop growing at
    // kPivots.
    for (std::int64_t p = 1; p <= 30; ++p) {
        trade(many, p, 1, static_cast<std::uint64_t>(p), 0);
    }
    EXPECT_EQ(many.pivot_count(), PatternDetector::kPivots);
}

TEST(PatternPivots, Exhaustion) {
    struct Case {
        std::int64_t old_delta;
        std::int64_t new_delta;
        bool expected;
    };
    // Three trades carry the old delta and a fourth changes price with the new one. Exhaustion
    // needs |old| > 1000 and |new| < |old| / 2 with integer halving, as the rows show.
    const Case cases[] = {
        {2000, 999, true},                     // 999 < 1000
        {2000, 1000, false},                   // not below half
        {-2000, -999, true},                   // magnitudes
        {1000, 0, false},                      // old delta not above 1000
        {1001, 499, true},                     // integer halving: 1001 / 2 = 500
        {1001, 500, false},  {kMin, 0, true},  // |MIN| does not overflow
    };
    for (const Case& c : cases) {
        const PatternDetector d = with_trades(
            {{1, 1, c.old_delta}, {2, 1, c.old_delta}, {3, 1, c.old_delta}, {4, 1, c.new_delta}});
        // ASSERT ends the case early if the four trades did not make four pivots, since the check
        // reads them.
        ASSERT_EQ(d.pivot_count(), 4u);
        EXPECT_EQ(snap(d).exhaustion_detected, c.expected) << c.old_delta << " " << c.new_delta;
    }
    // Delta 5000 on the oldest of only three trades, then 0 twice, is not reported.
    EXPECT_FALSE(snap(with_trades({{1, 1, 5000}, {2, 1, 0}, {3, 1, 0}})).exhaustion_detected);
}

TEST(PatternPivots, Initiation) {
    struct Case {
        const char* name;
        std::int64_t last_size;
        std::int64_t delta_jump;
        bool expected;
    };
    // Pivot sizes 100 x 4 then last_size: m = (400 + last_size) / 5.
    const Case cases[] = {
        {"big print with a delta jump above m", 20000, 4081, true},  // m = 4080
        {"delta jump equal to m", 20000, 4080, false},
        {"not above 3 m", 1000, 100000, false},  // m = 280: 1000 > 840 but not > 10000
        {"size not above 10000", 10000, 100000, false},
        {"just above 10000", 10001, 100000, true},
        {"negative jump counts by magnitude", 20000, -4081, true},
    };
    // Initiation needs a last size above both 10000 and 3 m, and a delta jump whose magnitude
    // exceeds m.
    for (const Case& c : cases) {
        const PatternDetector d = with_trades(
            {{1, 100, 0}, {2, 100, 0}, {3, 100, 0}, {4, 100, 0}, {5, c.last_size, c.delta_jump}});
        EXPECT_EQ(snap(d).initiation_detected, c.expected) << c.name;
    }
    // Sizes near the limits: the sum of five and 3 x m do not overflow.
    const PatternDetector huge =
        with_trades({{1, kMax, 0}, {2, kMax, 0}, {3, kMax, 0}, {4, kMax, 0}, {5, kMax, kMax}});
    EXPECT_FALSE(snap(huge).initiation_detected);  // kMax is not above 3 x kMax
}

TEST(PatternPivots, HiddenAccumulationAndDistribution) {
    struct Case {
        const char* name;
        std::vector<PivotTrade> trades;
        bool accumulation;
        bool distribution;
    };
    const Case cases[] = {
        {"delta rising while price falls", {{110, 1, 0}, {105, 1, 5}, {100, 1, 9}}, true, false},
        {"delta falling while price rises", {{100, 1, 9}, {105, 1, 5}, {110, 1, 0}}, false, true},
        {"delta rising with price", {{100, 1, 0}, {105, 1, 5}, {110, 1, 9}}, false, false},
        {"two pivots are not enough", {{110, 1, 0}, {100, 1, 9}}, false, false},
    };
    // Over three pivots, delta rising while price falls is hidden accumulation and delta falling
    // while price rises is distribution; delta moving with price is neither.
    for (const Case& c : cases) {
        const PatternSnapshot s = snap(with_trades(c.trades));
        EXPECT_EQ(s.hidden_accumulation, c.accumulation) << c.name;
        EXPECT_EQ(s.hidden_distribution, c.distribution) << c.name;
    }
}

// ---- Patterns of the recent upserts --------------------------------------------------------

PatternDetector with_upserts(const std::vector<std::pair<std::int64_t, std::int64_t>>& upserts) {
    PatternDetector d;
    // Every upsert is on the bid side, 1000 ns apart from kT0, well inside the ten-second memory.
    std::uint64_t now = kT0;
    for (const auto& [price, size] : upserts) {
        d.on_book_update(Side::Bid, price, size, now);
        now += 1000;
    }
    return d;
}

// Two upserts above 10000 at the same price or one apart count as tailing. A gap of 2, a first
// size of exactly 10000, or a single upsert does not.
TEST(PatternUpserts, Tailing) {
    EXPECT_TRUE(snap(with_upserts({{100, 20000}, {101, 20000}})).tailing_detected);
    EXPECT_TRUE(snap(with_upserts({{101, 20000}, {101, 10001}})).tailing_detected);
    EXPECT_FALSE(snap(with_upserts({{100, 20000}, {102, 20000}})).tailing_detected);
    EXPECT_FALSE(snap(with_upserts({{100, 10000}, {101, 20000}})).tailing_detected);
    EXPECT_FALSE(snap(with_upserts({{100, 20000}})).tailing_detected);
    // kMin and kMax are as far apart as int64 allows; their distance must not wrap to a small
    // value.
    EXPECT_FALSE(snap(with_upserts({{kMin, 20000}, {kMax, 20000}})).tailing_detected);
}

TEST(PatternUpserts, StopHunt) {
    // A jump of 5 followed by two further upserts stepping back the other way is a stop hunt, in
    // either direction. A steady climb, a repeated last price, or only three upserts are not.
    EXPECT_TRUE(snap(with_upserts({{105, 1}, {100, 1}, {101, 1}, {102, 1}})).stop_hunt_detected);
    EXPECT_TRUE(snap(with_upserts({{100, 1}, {105, 1}, {104, 1}, {103, 1}})).stop_hunt_detected);
    EXPECT_FALSE(snap(with_upserts({{100, 1}, {101, 1}, {102, 1}, {103, 1}})).stop_hunt_detected);
    EXPECT_FALSE(snap(with_upserts({{105, 1}, {100, 1}, {101, 1}, {101, 1}})).stop_hunt_detected);
    EXPECT_FALSE(snap(with_upserts({{100, 1}, {101, 1}, {102, 1}})).stop_hunt_detected);
}

TEST(PatternUpserts, TrappedTraders) {
    // Oldest first: q5 .. q0.
    struct Case {
        const char* name;
        std::vector<std::int64_t> prices;
        bool expected;
    };
    // First row: range 120 - 100 = 20 is above 10, q1 = 101 is one from q0 = 100, q5 = 104 is near
    // q0, and q0 100, q2 105, q4 110 rise steadily. Each row below breaks one of these, except
    // "mirrored", which flips the direction.
    const Case cases[] = {
        {"swing up and back", {104, 110, 120, 105, 101, 100}, true},
        {"q1 three away from q0", {104, 110, 120, 105, 103, 100}, false},
        {"range 10", {104, 109, 110, 105, 101, 100}, false},
        {"range 11", {104, 109, 111, 105, 101, 100}, true},
        {"ends far from where it started", {110, 110, 120, 105, 101, 100}, false},
        {"q0 q2 q4 not monotonic", {104, 103, 120, 105, 101, 100}, false},
        {"mirrored", {116, 110, 100, 115, 119, 120}, true},
        {"only five upserts", {110, 120, 105, 101, 100}, false},
        {"extremes", {kMin, kMax, kMin, kMax, kMin, kMax}, false},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::int64_t, std::int64_t>> upserts;
        for (std::int64_t p : c.prices) {
            // Every upsert has size 1, so only the prices decide the pattern.
            upserts.emplace_back(p, 1);
        }
        EXPECT_EQ(snap(with_upserts(upserts)).trapped_traders_detected, c.expected) << c.name;
    }
}

TEST(PatternUpserts, RememberedForTenSecondsOfSystemTime) {
    PatternDetector d;
    d.on_book_update(Side::Bid, 100, 60000, kT0);
    // Two 60000 orders at one price, 5 s apart, are both recent, so they form a flip.
    d.on_book_update(Side::Ask, 100, 60000, kT0 + 5 * kSecond);
    EXPECT_EQ(d.recent_upserts(), 2u);
    EXPECT_TRUE(snap(d).flip_detected);
    // A removal also expires: at exactly 10 s the first upsert's time equals the cutoff.
    d.on_book_update(Side::Ask, 300, 0, kT0 + 10 * kSecond);
    // A removal of size 0 is not remembered itself: only the ask at kT0 + 5 s remains.
    EXPECT_EQ(d.recent_upserts(), 1u);
    // Expiry also takes the bid out of the large-order count.
    EXPECT_EQ(d.large_orders(Side::Bid), 0u);
    EXPECT_EQ(d.large_orders(Side::Ask), 1u);
    EXPECT_FALSE(snap(d).flip_detected);
    // Cutoff kT0 + 5 s - 1 is below the ask's time, so it stays.
    d.on_book_update(Side::Ask, 300, 0, kT0 + 15 * kSecond - 1);
    EXPECT_EQ(d.recent_upserts(), 1u);
    // Cutoff now equals the ask's time, and a time equal to the cutoff expires.
    d.on_book_update(Side::Ask, 300, 0, kT0 + 15 * kSecond);
    EXPECT_EQ(d.recent_upserts(), 0u);
}

TEST(PatternUpserts, ClockReadingZeroForgetsAtOnceAndEarlyTimesAreKept) {
    PatternDetector d;
    d.on_book_update(Side::Bid, 100, 60000, 0);  // the clock could not be read
    // An upsert at time 0 is dropped at once and never counts as a large order.
    EXPECT_EQ(d.recent_upserts(), 0u);
    EXPECT_EQ(d.large_orders(Side::Bid), 0u);
    d.on_book_update(Side::Bid, 100, 5, 3);  // cutoff max(3 - 10 s, 0) = 0 keeps time 3
    EXPECT_EQ(d.recent_upserts(), 1u);
}

// ---- Icebergs and spoofing ------------------------------------------------------------------

TEST(PatternLevelsFlags, IcebergWhileALevelShowsItsPreviousSize) {
    PatternDetector d;
    // The first sight of a level has no previous size to match.
    d.on_book_update(Side::Bid, 100, 500, kT0);
    EXPECT_FALSE(snap(d).iceberg_detected);
    // The level is shown again at its previous size of 500, which reads as an iceberg.
    d.on_book_update(Side::Bid, 100, 500, kT0 + 1);
    EXPECT_TRUE(snap(d).iceberg_detected);
    d.on_book_update(Side::Ask, 105, 7, kT0 + 2);  // other levels do not matter
    // An update to a different level leaves the flag as it was.
    EXPECT_TRUE(snap(d).iceberg_detected);
    // Removing the level clears the flag.
    d.on_book_update(Side::Bid, 100, 0, kT0 + 3);
    EXPECT_FALSE(snap(d).iceberg_detected);

    // The previous size outlives the level: a level returning at that size reads as refilled.
    PatternDetector back;
    back.on_book_update(Side::Ask, 100, 500, kT0);
    back.on_book_update(Side::Ask, 100, 300, kT0 + 1);  // previous 500
    EXPECT_FALSE(snap(back).iceberg_detected);
    // Size -1 takes the level out of the book, as removal does.
    back.on_book_update(Side::Ask, 100, -1, kT0 + 2);
    back.on_book_update(Side::Ask, 100, 500, kT0 + 3);  // level was absent: previous stays 500
    EXPECT_TRUE(snap(back).iceberg_detected);
}

TEST(PatternLevelsFlags, SpoofingByLifetimeAndLargestSize) {
    struct Case {
        std::uint64_t lifetime_ns;
        std::int64_t largest;
        bool expected;
    };
    // A level spoofs when more than 0.1 s and less than 2 s pass between its first sight and this
    // update, and its largest size exceeded 10000; all three bounds are strict. The second
    // update's size of 5 does not lower the largest size.
    const Case cases[] = {
        {100000000, 20000, false},  {100000001, 20000, true},  {1999999999, 20000, true},
        {2000000000, 20000, false}, {500000000, 10000, false}, {500000000, 10001, true},
    };
    for (const Case& c : cases) {
        PatternDetector d;
        d.on_book_update(Side::Ask, 100, c.largest, kT0);
        d.on_book_update(Side::Ask, 100, 5, kT0 + c.lifetime_ns);
        EXPECT_EQ(snap(d).spoofing_detected, c.expected) << c.lifetime_ns << " " << c.largest;
        // Removing the level clears the flag.
        d.on_book_update(Side::Ask, 100, 0, kT0 + c.lifetime_ns + 1);
        EXPECT_FALSE(snap(d).spoofing_detected);
    }
    // The system clock stepping back gives a lifetime of 0.
    PatternDetector back;
    back.on_book_update(Side::Bid, 100, 20000, kT0);
    back.on_book_update(Side::Bid, 100, 20000, kT0 - kSecond);
    EXPECT_FALSE(snap(back).spoofing_detected);
}

// ---- Flips ------------------------------------------------------------------------------------

TEST(PatternFlip, LargeOrdersOnBothSidesCloseInPriceAndSize) {
    struct Case {
        std::int64_t bid_price, bid_size, ask_price, ask_size;
        bool expected;
    };
    // Large means above 50000. A bid and an ask flip when their prices are at most 5 apart and the
    // larger size over the smaller, with integer division, is below 2: 120000 / 60000 = 2 fails,
    // while 120000 / 60001 = 1 passes.
    const Case cases[] = {
        {100, 60000, 105, 100000, true},
        {100, 60000, 106, 100000, false},
        {100, 60000, 95, 100000, true},
        {100, 60000, 100, 120000, false},
        {100, 60001, 100, 120000, true},
        {100, 120000, 100, 60000, false},
        {100, 120000, 100, 60001, true},
        {100, 50000, 100, 50001, false},  // 50000 is not large
        {kMax, 60000, kMax - 5, 60000, true},
        {kMin, 60000, kMax, 60000, false},
    };
    for (const Case& c : cases) {
        PatternDetector d;
        d.on_book_update(Side::Bid, c.bid_price, c.bid_size, kT0);
        d.on_book_update(Side::Ask, c.ask_price, c.ask_size, kT0);
        EXPECT_EQ(snap(d).flip_detected, c.expected)
            << c.bid_price << "/" << c.bid_size << " " << c.ask_price << "/" << c.ask_size;
    }
}

TEST(PatternFlip, MatchesEveryPairTestOnRandomOrders) {
    // A fixed seed makes every round repeatable. All sizes lie from 50001 to 350000, so every
    // order is large, and every update is at kT0, so none expire.
    std::mt19937_64 rng(5);
    for (int round = 0; round < 300; ++round) {
        PatternDetector d;
        std::vector<std::pair<std::int64_t, std::int64_t>> bids, asks;
        const int orders = 1 + static_cast<int>(rng() % 12);
        for (int i = 0; i < orders; ++i) {
            const auto price = static_cast<std::int64_t>(rng() % 40);
            const auto size = static_cast<std::int64_t>(50001 + rng() % 300000);
            const bool bid = rng() % 2 == 0;
            d.on_book_update(bid ? Side::Bid : Side::Ask, price, size, kT0);
            (bid ? bids : asks).emplace_back(price, size);
        }
        // The reference checks every bid against every ask with the same rule as the table above.
        bool expected = false;
        for (const auto& [bp, bs] : bids) {
            for (const auto& [ap, as] : asks) {
                const std::int64_t ratio = std::max(bs, as) / std::min(bs, as);
                expected = expected || (std::abs(bp - ap) <= 5 && ratio < 2);
            }
        }
        ASSERT_EQ(snap(d).flip_detected, expected) << "round " << round;
    }
}

// ---- Liquidity gaps -------------------------------------------------------------------------

TEST(PatternLiquidityGap, NeighbouringPricesMoreThanFiveApart) {
    struct Case {
        const char* name;
        Book book;
        bool expected;
    };
    // Prices from both sides are sorted together, and a gap is a difference above 5 between
    // neighbours. 100 and 106 across the spread differ by 6. The crossed book sorts to 100, 103,
    // 106, with gaps of 3. With one side empty nothing is reported, even with 50 points inside the
    // bids.
    const Case cases[] = {
        {"tight book", {{{0, 100, 1}, {1, 95, 1}}, {{0, 101, 1}, {1, 106, 1}}}, false},
        {"gap of 6 inside the bids", {{{0, 100, 1}, {1, 94, 1}}, {{0, 101, 1}}}, true},
        {"gap of 6 across the spread", {{{0, 100, 1}}, {{0, 106, 1}}}, true},
        {"crossed book sorts the prices", {{{0, 106, 1}}, {{0, 100, 1}, {1, 103, 1}}}, false},
        {"one side empty", {{{0, 100, 1}, {1, 50, 1}}, {}}, false},
        {"whole range", {{{0, kMin, 1}}, {{0, kMax, 1}}}, true},
    };
    // One detector is reused, relying on gaps coming only from the book passed in.
    PatternDetector d;
    for (const Case& c : cases) {
        EXPECT_EQ(snap(d, c.book).liquidity_gap_detected, c.expected) << c.name;
    }
}

// ---- Delta clock -----------------------------------------------------------------------------

TEST(PatternDeltaClock, MeasuresFromTheLastDeltaMoveOfMoreThan1000) {
    PatternDetector d;
    EXPECT_EQ(snap(d, {}, kT0).delta_clock_ns, 0u);  // no clock yet
    trade(d, 100, 1, kT0 - 5000, 1000);              // |1000 - 0| is not > 1000
    EXPECT_EQ(snap(d, {}, kT0).delta_clock_ns, 0u);
    // 1001 away from the starting delta 0, the clock starts at this trade: kT0 minus (kT0 - 4000)
    // is 4000.
    trade(d, 100, 1, kT0 - 4000, 1001);
    EXPECT_EQ(snap(d, {}, kT0).delta_clock_ns, 4000u);
    // The move is measured from the delta where the clock last started (1001), not from the
    // previous trade.
    trade(d, 100, 1, kT0 - 3000, 2001);  // 1000 from the clock's delta: unchanged
    EXPECT_EQ(snap(d, {}, kT0).delta_clock_ns, 4000u);
    trade(d, 100, 1, kT0 - 2000, -1);  // 1002 down
    EXPECT_EQ(snap(d, {}, kT0).delta_clock_ns, 2000u);
    EXPECT_EQ(snap(d, {}, 0).delta_clock_ns, 0u);           // clock unreadable
    EXPECT_EQ(snap(d, {}, kT0 - 2001).delta_clock_ns, 0u);  // now earlier
    // A now equal to the clock's start also reads 0.
    EXPECT_EQ(snap(d, {}, kT0 - 2000).delta_clock_ns, 0u);
    // kMin minus the clock's delta of -1 is far beyond 1000, and the magnitude must be taken
    // without overflow; the clock restarts at time 1.
    trade(d, 100, 1, 1, kMin);  // extreme delta move
    EXPECT_EQ(snap(d, {}, kT0).delta_clock_ns, kT0 - 1);
    // kMax minus kMin spans the whole range and still restarts the clock, now at time 2.
    trade(d, 100, 1, 2, kMax);
    EXPECT_EQ(snap(d, {}, kT0).delta_clock_ns, kT0 - 2);
}

// ---- Initial balance and day type -------------------------------------------------------------

constexpr std::uint64_t kMinute = 60 * kSecond;

TEST(PatternDayType, InitialBalanceHoldsTheFirstThirtyMinutes) {
    PatternDetector d;
    // With no trades both bounds of the initial balance read 0.
    EXPECT_EQ(snap(d).initial_balance_high, 0);
    trade(d, 105, 1, kT0, 0);
    trade(d, 110, 1, kT0 + 10 * kMinute, 0);
    // The window is inclusive: a trade exactly 30 minutes after the first one counts, while 150 at
    // 31 minutes does not.
    trade(d, 100, 1, kT0 + 30 * kMinute, 0);  // exactly 30 minutes still counts
    trade(d, 150, 1, kT0 + 31 * kMinute, 0);
    trade(d, 50, 1, kT0 - kMinute, 0);  // before the first trade counts as 0 later: inside
    PatternSnapshot s = snap(d);
    EXPECT_EQ(s.initial_balance_high, 110);
    EXPECT_EQ(s.initial_balance_low, 50);
    // Four trades fall inside: 105, 110, 100 and 50.
    EXPECT_EQ(d.initial_balance_trades(), 4u);
}

TEST(PatternDayType, OnlyTheNewest4096InitialBalanceTradesCount) {
    PatternDetector d;
    // 1000, 1 and then 4095 trades at 500 make 4097 inside the first 30 minutes, one more than the
    // 4096 kept, so 1000 goes first.
    trade(d, 1000, 1, kT0, 0);
    trade(d, 1, 1, kT0, 0);
    for (int i = 0; i < 4095; ++i) {
        trade(d, 500, 1, kT0, 0);
    }
    PatternSnapshot s = snap(d);
    EXPECT_EQ(s.initial_balance_high, 500);  // 1000 was dropped
    EXPECT_EQ(s.initial_balance_low, 1);
    // One more trade pushes out 1, leaving only trades at 500.
    trade(d, 500, 1, kT0, 0);
    EXPECT_EQ(snap(d).initial_balance_low, 500);
}

// IB 100 to 110 built in the first minutes, then `later` trades after 31 minutes, the last one
// at `last` with the given cumulative delta.
PatternSnapshot day(std::vector<std::int64_t> later, std::int64_t cumulative_delta) {
    PatternDetector d;
    trade(d, 100, 1, kT0, 0);
    trade(d, 110, 1, kT0 + kMinute, 0);
    // The later trades are 1 ns apart, all past 31 minutes, and each carries the same cumulative
    // delta.
    std::uint64_t ts = kT0 + 31 * kMinute;
    for (std::int64_t p : later) {
        trade(d, p, 1, ts++, cumulative_delta);
    }
    return snap(d);
}

TEST(PatternDayType, RangeTrendAndReversal) {
    struct Case {
        const char* name;
        std::vector<std::int64_t> later;
        std::int64_t delta;
        bool trend, range, reversal;
        double score;
    };
    const Case cases[] = {
        // Session range 10 = IB range: score 0.4 x min(D / 10, 1) + 0.6 x 1 / 5.
        {"last inside the IB", {105}, 0, false, true, false, 0.12},
        // Last 120: ext 1.0 > 0.5; D must exceed IB range / 2 = 5.
        {"beyond the IB without delta", {120}, 5, false, false, false, 0.4 * 0.25 + 0.6 * 2 / 5},
        {"beyond the IB with delta", {120}, 6, true, false, false, 0.4 * 0.3 + 0.6 * 2 / 5},
        // ext 0.1: a range day even though outside.
        {"just outside", {111}, 100, false, true, false, 0.4 * 1 + 0.6 * 1.1 / 5},
        // ext 0.3: neither.
        {"a little further", {113}, 0, false, false, false, 0.6 * 1.3 / 5},
        // Session 70..140 (range 70 > 3 x 10); pivot deltas all equal: reversal.
        {"wide session, flat pivot delta", {140, 70, 105}, 0, false, true, true, 0.6 * 5 / 5},
        // Range exactly 30 (= 3 x IB): not a reversal.
        {"range three times the IB", {130, 100}, 0, false, true, false, 0.6 * 3 / 5},
        // The pivots of the IB trades carry delta 0: a delta of 1000000 since is no reversal.
        {"score capped at 1", {140, 70, 105}, 1000000, false, true, false, 1.0},
    };
    for (const Case& c : cases) {
        const PatternSnapshot s = day(c.later, c.delta);
        EXPECT_EQ(s.trend_day, c.trend) << c.name;
        EXPECT_EQ(s.range_day, c.range) << c.name;
        EXPECT_EQ(s.reversal_day, c.reversal) << c.name;
        // The score is a sum of doubles, for example 0.4 x 0.25 + 0.6 x 2 / 5 = 0.34, hence the
        // tolerance.
        EXPECT_NEAR(s.session_type_score, c.score, 1e-12) << c.name;
    }
}

TEST(PatternDayType, ReversalNeedsFlatPivotDelta) {
    PatternDetector d;
    trade(d, 100, 1, kT0, 0);
    trade(d, 110, 1, kT0 + kMinute, 0);
    trade(d, 140, 1, kT0 + 31 * kMinute, 3);  // pivot delta 3 vs the first pivot's 0
    trade(d, 70, 1, kT0 + 32 * kMinute, 3);
    EXPECT_FALSE(snap(d).reversal_day);  // |3 - 0| is not < 10 / 4 = 2
    PatternDetector e;
    trade(e, 100, 1, kT0, 0);
    trade(e, 110, 1, kT0 + kMinute, 0);
    trade(e, 140, 1, kT0 + 31 * kMinute, 1);
    trade(e, 70, 1, kT0 + 32 * kMinute, 1);
    // A session of 70 to 140 spans 70, more than 3 x 10, and |1 - 0| is below 10 / 4 = 2, so e is
    // a reversal day.
    EXPECT_TRUE(snap(e).reversal_day);
}

TEST(PatternDayType, NoDayTypeWithoutTwoPricesInTheInitialBalance) {
    PatternDetector d;
    trade(d, 100, 1, kT0, 5000);
    trade(d, 100, 1, kT0 + kMinute, 5000);
    trade(d, 200, 1, kT0 + 40 * kMinute, 5000);  // session range, but a one-price IB
    const PatternSnapshot s = snap(d);
    // Both trades in the first 30 minutes are at 100, so the initial balance has range 0; no day
    // type is set and the score reads 0.5.
    EXPECT_FALSE(s.trend_day || s.range_day || s.reversal_day);
    EXPECT_EQ(s.session_type_score, 0.5);
}

// ---- Volume profile statistics ------------------------------------------------------------

TEST(PatternProfile, TwoPriceExample) {
    PatternDetector d;
    // Profile 100 -> 10 and 101 -> 30, total 40, mean 20: the high-volume bound is 1.2 x 20 = 24
    // and the low-volume bound is 0.5 x 20 = 10.
    trade(d, 100, 10, 1, 0);
    trade(d, 101, 30, 2, 0);
    const PatternSnapshot s = snap(d);
    EXPECT_EQ(s.hvn_count, 1u);  // 30 > 24
    EXPECT_EQ(s.lvn_count, 0u);  // 10 is not below 10
    EXPECT_EQ(s.composite_hvn, 1u);
    EXPECT_EQ(s.composite_lvn, 0u);
    // Shares 10 / 40 and 30 / 40 give the entropy in bits, divided by ln 2 because two prices are
    // present.
    EXPECT_NEAR(s.volume_entropy, -(0.25 * std::log(0.25) + 0.75 * std::log(0.75)) / std::log(2.0),
                1e-15);
    EXPECT_EQ(s.volume_skew, 0.0);  // two points symmetric about the mean
    // Entries list prices from highest to lowest with their traded volume.
    EXPECT_EQ(s.vwap_per_bin_json, "{\"101\":30,\"100\":10}");
}

TEST(PatternProfile, EmptyOneAndManyPrices) {
    PatternDetector empty;
    EXPECT_EQ(snap(empty).vwap_per_bin_json, "{}");
    EXPECT_EQ(snap(empty).volume_entropy, 0.0);

    PatternDetector one;
    trade(one, 100, 5, 1, 0);
    EXPECT_TRUE(std::isnan(snap(one).volume_entropy));  // divided by ln 1
    EXPECT_EQ(snap(one).vwap_per_bin_json, "{\"100\":5}");

    PatternDetector negative;  // a total below 1
    trade(negative, 100, 5, 1, 0);
    trade(negative, 101, -5, 2, 0);
    const PatternSnapshot n = snap(negative);
    // Volumes of 5 and -5 total 0, so the profile is treated as empty: no entries and no node
    // counts.
    EXPECT_EQ(n.vwap_per_bin_json, "{}");
    EXPECT_EQ(n.hvn_count + n.lvn_count + n.composite_hvn + n.composite_lvn, 0u);

    PatternDetector many;
    // Thirteen prices from -3 to 9 with volumes 1 to 13; only the ten highest prices are listed.
    for (std::int64_t p = -3; p <= 9; ++p) {
        trade(many, p, p + 4, 1, 0);
    }
    EXPECT_EQ(snap(many).vwap_per_bin_json,
              "{\"9\":13,\"8\":12,\"7\":11,\"6\":10,\"5\":9,\"4\":8,\"3\":7,\"2\":6,\"1\":5,"
              "\"0\":4}");

    PatternDetector extremes;  // the widest text still fits in 511 bytes
    for (int i = 0; i < 10; ++i) {
        trade(extremes, kMin + i, kMax, 1, 0);
        trade(extremes, kMin + i, kMax, 1, 0);  // saturates instead of wrapping
    }
    const std::string json = snap(extremes).vwap_per_bin_json;
    // The first entry is the highest price, kMin + 9, written out in full with the saturated
    // volume.
    EXPECT_EQ(json.substr(0, 44), "{\"-9223372036854775799\":9223372036854775807,");
    EXPECT_LE(json.size(), 511u);
}

// The statistics against the formulas evaluated over a sorted copy of the profile.
TEST(PatternProfile, MatchesFormulasOnRandomProfiles) {
    std::mt19937_64 rng(9);
    for (int round = 0; round < 200; ++round) {
        PatternDetector d;
        std::map<std::int64_t, std::int64_t> profile;
        const int trades = 1 + static_cast<int>(rng() % 200);
        for (int i = 0; i < trades; ++i) {
            const auto price = static_cast<std::int64_t>(rng() % 60) - 10;
            // Every fourth round lowers sizes by 100 so that some volumes, and sometimes the
            // total, turn negative.
            const auto size = static_cast<std::int64_t>(rng() % 1000) - (round % 4 == 0 ? 100 : 0);
            trade(d, price, size, 1, 0);
            profile[price] += size;
        }
        std::int64_t total = 0;
        for (const auto& [p, v] : profile) {
            total += v;
        }
        const PatternSnapshot s = snap(d);
        if (total < 1) {
            EXPECT_EQ(s.vwap_per_bin_json, "{}");
            continue;
        }
        const double n = static_cast<double>(profile.size());
        const double mean = static_cast<double>(total) / n;
        double plogp = 0, m2 = 0, m3 = 0;
        std::uint64_t hvn = 0, lvn = 0;
        for (const auto& [p, v] : profile) {
            if (v > 0) {
                const double q = static_cast<double>(v) / static_cast<double>(total);
                plogp += q * std::log(q);
            }
            // The counts use strict bounds: above 1.2 x mean and below 0.5 x mean.
            hvn += static_cast<double>(v) > 1.2 * mean;
            lvn += static_cast<double>(v) < 0.5 * mean;
            m2 += std::pow(static_cast<double>(v) - mean, 2);
            m3 += std::pow(static_cast<double>(v) - mean, 3);
        }
        EXPECT_EQ(s.hvn_count, hvn);
        EXPECT_EQ(s.lvn_count, lvn);
        // Entropy is compared only with more than one price, because ln 1 = 0 makes it NaN.
        if (profile.size() > 1) {
            EXPECT_NEAR(s.volume_entropy, -plogp / std::log(n), 1e-9);
        }
        // Skew is m3 / m2^1.5 with the denominator floored at double epsilon, and 0 when every
        // volume equals the mean.
        const double skew = m2 == 0 ? 0 : m3 / std::max(std::pow(m2, 1.5), 2.220446049250313e-16);
        EXPECT_NEAR(s.volume_skew, skew, 1e-9 * std::max(1.0, std::abs(skew)));
        std::string top = "{";
        int listed = 0;
        // The expected text is the ten highest prices in descending order, in the same format.
        for (auto it = profile.rbegin(); it != profile.rend() && listed < 10; ++it, ++listed) {
            top += (listed ? ",\"" : "\"") + std::to_string(it->first) +
                   "\":" + std::to_string(it->second);
        }
        EXPECT_EQ(s.vwap_per_bin_json, top + "}");
    }
}

// 9000 distinct prices pass the cap; after each trade the price just traded must be present, and
// the map ends full at kMaxPrices.
TEST(PatternProfile, BoundedAt8192Prices) {
    PatternDetector d;
    for (std::int64_t p = 0; p < 9000; ++p) {
        trade(d, p, 1, 1, 0);
        ASSERT_NE(d.session_profile().find(p), nullptr);  // the new price is never the one shed
    }
    EXPECT_EQ(d.session_profile().size(), TradedVolumeMap::kMaxPrices);
}

// ---- Memory and hostile input -----------------------------------------------------------------

TEST(PatternDetectorMemory, SmallForATypicalInstrument) {
    PatternDetector d;
    std::mt19937_64 rng(1);
    for (int i = 0; i < 50; ++i) {
        const auto price = 1000 + static_cast<std::int64_t>(rng() % 20);
        trade(d, price, 1 + static_cast<std::int64_t>(rng() % 100), kT0 + 1000 * i, i * 10);
        d.on_book_update(rng() % 2 ? Side::Bid : Side::Ask, price,
                         static_cast<std::int64_t>(rng() % 200), kT0 + 1000 * i);
    }
    // RecordProperty stores the measured size in the test report; 50 trades and 50 updates on 20
    // prices must fit in 8 KiB.
    const std::size_t bytes = d.storage_bytes();
    RecordProperty("storage_bytes", static_cast<int>(bytes));
    EXPECT_LE(bytes, 8u * 1024u);
}

TEST(PatternDetectorHostile, ExtremeValuesNeverMisbehave) {
    std::mt19937_64 rng(13);
    // Values cover both int64 ends, their neighbours, zero and the thresholds used above. Times
    // include 0 and the largest uint64, so both clock edges are hit.
    const std::int64_t values[] = {kMin, kMin + 1, -1000000, -1,       0,   1,
                                   5,    50001,    1000000,  kMax - 1, kMax};
    const std::uint64_t times[] = {
        0, 1, 10 * kSecond, kT0, kT0 + kSecond, std::numeric_limits<std::uint64_t>::max()};
    const auto pick = [&] { return values[rng() % std::size(values)]; };
    PatternDetector d;
    Book book;
    // 20000 random trades and book updates, with a snapshot every 97th step whose text must fit in
    // 511 bytes.
    for (int i = 0; i < 20000; ++i) {
        const std::uint64_t t = times[rng() % std::size(times)];
        if (rng() % 2 == 0) {
            d.on_trade(pick(), pick(), Side::Bid, t, pick(), pick(), pick());
        } else {
            const Side side = rng() % 2 ? Side::Bid : Side::Ask;
            const std::int64_t price = pick();
            const std::int64_t size = pick();
            d.on_book_update(side, price, size, t);
            auto& levels = side == Side::Bid ? book.bids : book.asks;
            // The test book keeps at most eight levels per side, numbered in the order they
            // arrive.
            if (levels.size() < 8) {
                levels.push_back(BookLevel{static_cast<std::uint16_t>(levels.size()), price, size});
            }
        }
        if (i % 97 == 0) {
            const PatternSnapshot s = d.snapshot(book.sides(), times[rng() % std::size(times)]);
            EXPECT_LE(s.vwap_per_bin_json.size(), 511u);
        }
    }
}

}  // namespace
}  // namespace qx
