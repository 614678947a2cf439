// The pattern snapshot document: the no-detector document, a detector's document with its
// fixed decimals and inserted profile object, and non-finite entropy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/engine/pattern_json.h"

namespace qx {
namespace {

// A nanosecond base time, so stamps such as kT0 - 3000 and kT0 + 7000 stay positive and their
// differences are exact.
constexpr std::uint64_t kT0 = 1700000000000000000ULL;

// Writes after a "prefix:" marker to confirm that appending leaves earlier text in place, then
// returns only the pattern document. By default the book is empty and the time is kT0.
std::string document(const PatternDetector* d, const std::vector<BookLevel>& bids = {},
                     const std::vector<BookLevel>& asks = {}, std::uint64_t now = kT0) {
    std::string out = "prefix:";
    append_pattern_json(out, d, BookSides{bids, asks}, now);
    // A failure here is reported but the helper still returns, so the caller's own comparison also
    // runs and shows the document.
    EXPECT_EQ(out.substr(0, 7), "prefix:");  // appends
    return out.substr(7);
}

// With no detector all flags are false and counts and prices are zero. The session score still
// prints 0.5000 and the per-bin object is empty.
TEST(PatternJson, WithoutADetector) {
    EXPECT_EQ(document(nullptr),
              "{\"imbalance_detected\":false,\"stacked_imbalance_detected\":false,"
              "\"absorption_detected\":false,\"exhaustion_detected\":false,"
              "\"initiation_detected\":false,\"tailing_detected\":false,"
              "\"iceberg_detected\":false,\"spoofing_detected\":false,\"flip_detected\":false,"
              "\"liquidity_gap_detected\":false,\"stop_hunt_detected\":false,"
              "\"hidden_accumulation\":false,\"hidden_distribution\":false,"
              "\"trapped_traders_detected\":false,\"delta_clock_ns\":0,\"trend_day\":false,"
              "\"range_day\":false,\"reversal_day\":false,\"session_type_score\":0.5000,"
              "\"volume_entropy\":0.000000,\"volume_skew\":0.000000,"
              "\"initial_balance_high\":0,\"initial_balance_low\":0,\"hvn_count\":0,"
              "\"lvn_count\":0,\"composite_hvn\":0,\"composite_lvn\":0,"
              "\"vwap_per_bin_json\":{}}");
}

TEST(PatternJson, ADetectorWithTradesAndABook) {
    PatternDetector d;
    d.on_trade(100, 10, Side::Ask, kT0 - 3000, 1500, 10, 0);  // moves the delta clock
    d.on_trade(110, 30, Side::Bid, kT0 - 2000, 1500, 0, 30);
    d.on_trade(105, 0, Side::Bid, kT0 - 1000, 1500, 0, 0);
    // The same bid level at the same size is stamped twice, one nanosecond apart; the expected
    // document then reports iceberg_detected as true.
    d.on_book_update(Side::Bid, 100, 400, kT0);
    d.on_book_update(Side::Bid, 100, 400, kT0 + 1);  // iceberg
    // The time passed is kT0 + 7000, which is 10000 ns after the first trade at kT0 - 3000. That
    // matches the expected delta_clock_ns of 10000.
    const std::string json = document(&d, {{0, 100, 400}}, {{0, 101, 100}}, kT0 + 7000);
    // Profile 10 at 100, 30 at 110, 0 at 105: mean 40 / 3; entropy over the two traded prices
    // divided by ln 3; range day (last 105 inside the IB 100..110); score
    // 0.4 x min(1500 / 10, 1) + 0.6 x 1 / 5 = 0.52.
    EXPECT_EQ(json,
              "{\"imbalance_detected\":true,\"stacked_imbalance_detected\":false,"
              "\"absorption_detected\":false,\"exhaustion_detected\":false,"
              "\"initiation_detected\":false,\"tailing_detected\":false,"
              "\"iceberg_detected\":true,\"spoofing_detected\":false,\"flip_detected\":false,"
              "\"liquidity_gap_detected\":false,\"stop_hunt_detected\":false,"
              "\"hidden_accumulation\":false,\"hidden_distribution\":false,"
              "\"trapped_traders_detected\":false,\"delta_clock_ns\":10000,\"trend_day\":false,"
              "\"range_day\":true,\"reversal_day\":false,\"session_type_score\":0.5200,"
              "\"volume_entropy\":0.511860,\"volume_skew\":0.220433,"
              "\"initial_balance_high\":110,\"initial_balance_low\":100,\"hvn_count\":1,"
              "\"lvn_count\":1,\"composite_hvn\":1,\"composite_lvn\":1,"
              "\"vwap_per_bin_json\":{\"110\":30,\"105\":0,\"100\":10}}");
}

// With a single traded price, the ln-of-count divisor described above is ln 1 = 0, and the entropy
// prints as the word NaN.
TEST(PatternJson, SinglePriceEntropyPrintsNaN) {
    PatternDetector d;
    d.on_trade(100, 5, Side::Ask, 1, 0, 5, 0);
    const std::string json = document(&d);
    // Only substrings are searched for, so the other fields of this document are left free.
    EXPECT_NE(json.find("\"volume_entropy\":NaN,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"vwap_per_bin_json\":{\"100\":5}}"), std::string::npos) << json;
}

}  // namespace
}  // namespace qx
