/*
 * Checks the participant analytics append functions. A null tracker, or an institutional tracker
 * with no entries, gives an all-zero document. Book-event rates are computed over a nanosecond
 * window, and agent-type and institutional-flow values are checked after small inputs. Six
 * functions take no tracker and always print the same fixed document, and every function appends
 * after existing text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/engine/participant_json.h"

namespace qx {
namespace {

// Gives each append call an empty string of its own, so the expected text is the whole output of
// that one call.
template <typename F>
std::string doc(F&& append) {
    std::string out;
    append(out);
    return out;
}

// The book-event function still takes a window argument when the tracker is null, and the window
// does not change the zero document.
TEST(ParticipantJson, MissingTrackersPrintZeroDocuments) {
    EXPECT_EQ(doc([](std::string& o) { append_book_event_analytics_json(o, nullptr, 1000); }),
              R"({"bid_arrival_rate":0.0000,"ask_arrival_rate":0.0000,"bid_cancel_rate":0.0000,)"
              R"("ask_cancel_rate":0.0000,"change_intensity":0.0000,"bid_event_volume":0,)"
              R"("ask_event_volume":0})");
    EXPECT_EQ(doc([](std::string& o) { append_agent_type_json(o, nullptr); }),
              R"({"irp":0.0000,"ipin":0.000000,"ivpin":0.000000,"hft_reflexivity":0.0000})");
    EXPECT_EQ(doc([](std::string& o) { append_institutional_flow_json(o, nullptr); }),
              R"({"institutional_buy_ratio":0.0000,"crowding_score":0.0000})");
    // An institutional tracker without entries also prints zeros, not the even ratio.
    const InstitutionalFlowTracker empty(100);
    EXPECT_EQ(doc([&](std::string& o) { append_institutional_flow_json(o, &empty); }),
              R"({"institutional_buy_ratio":0.0000,"crowding_score":0.0000})");
}

// Updates are stamped at 0.2 s, 0.5 s and 1.1 s (twice) in nanoseconds, and the window passed is
// 1e9 ns, that is one second.
TEST(ParticipantJson, BookEventAnalytics) {
    BookEventTracker t(64);
    t.on_book_update(Side::Bid, BookAction::Upsert, 5, 200'000'000);
    t.on_book_update(Side::Bid, BookAction::Upsert, 7, 500'000'000);
    t.on_book_update(Side::Ask, BookAction::Delete, -3, 1'100'000'000);
    t.on_book_update(Side::Bid, BookAction::Upsert, 9, 1'100'000'000);
    // All four updates fall in the window, giving three bid upserts, so 3.0 per second. The one
    // ask delete gives a cancel rate of 1.0, and there are 4 changes in all. Bid volume is 5 + 7 +
    // 9 = 21, and the ask delete's -3 is kept signed.
    EXPECT_EQ(doc([&](std::string& o) { append_book_event_analytics_json(o, &t, 1'000'000'000); }),
              R"({"bid_arrival_rate":3.0000,"ask_arrival_rate":0.0000,"bid_cancel_rate":0.0000,)"
              R"("ask_cancel_rate":1.0000,"change_intensity":4.0000,"bid_event_volume":21,)"
              R"("ask_event_volume":-3})");
    // Window 0: only records stamped like the newest, and no rates.
    EXPECT_EQ(doc([&](std::string& o) { append_book_event_analytics_json(o, &t, 0); }),
              R"({"bid_arrival_rate":0.0000,"ask_arrival_rate":0.0000,"bid_cancel_rate":0.0000,)"
              R"("ask_cancel_rate":0.0000,"change_intensity":0.0000,"bid_event_volume":9,)"
              R"("ask_event_volume":-3})");
}

// Five identical events fill the agent detector. The flow tracker gets one buy of 6000 and one
// sell of 9000, so the buy ratio is 6000 / 15000 = 0.4.
TEST(ParticipantJson, AgentTypeAndInstitutionalFlow) {
    AgentTypeDetector agents(100);
    for (int i = 0; i < 5; ++i) {
        agents.on_event(50, 2.0, 0.0);
    }
    EXPECT_EQ(doc([&](std::string& o) { append_agent_type_json(o, &agents); }),
              R"({"irp":1.0000,"ipin":0.666667,"ivpin":0.952381,"hft_reflexivity":10.0000})");

    InstitutionalFlowTracker flow(100);
    flow.on_trade(6000, true);
    flow.on_trade(9000, false);
    EXPECT_EQ(doc([&](std::string& o) { append_institutional_flow_json(o, &flow); }),
              R"({"institutional_buy_ratio":0.4000,"crowding_score":0.2000})");
}

// Each function here is stored as a plain pointer taking only the output string, because these
// functions have no tracker argument. Passing one to doc calls it on an empty string.
TEST(ParticipantJson, InertTrackerDocuments) {
    struct Case {
        void (*append)(std::string&);
        const char* expected;
    };
    const std::vector<Case> cases = {
        {append_kinetic_energy_json,
         R"({"kinetic_energy":0.00000000,"order_flow_momentum":0.00000000,)"
         R"("energy_change":0.00000000})"},
        {append_dark_pool_json,
         R"({"dark_volume_pct":0.0000,"dark_zscore":0.0000,"dark_lit_divergence":false})"},
        {append_dark_lit_correlation_json, R"({"correlation":0.0000,"siphon_active":false})"},
        {append_options_flow_json,
         R"({"sweep_detected":false,"put_call_ratio":0.0000,"delta_notional":0,)"
         R"("gamma_positioning":0.000000})"},
        {append_oi_analysis_json,
         R"({"oi_divergence":false,"oi_build_rate":0.000000,"max_pain_distance_bps":0.00})"},
        {append_futures_json,
         R"({"basis_bps":0.0000,"calendar_spread":0.0000,"settlement_pressure":0.0000,)"
         R"("roll_progress":0.0000})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(doc(c.append), c.expected);
    }
}

// The leading "x" survives, which shows that the function appends instead of replacing the string.
TEST(ParticipantJson, AppendsAfterExistingText) {
    std::string out = "x";
    append_dark_lit_correlation_json(out);
    EXPECT_EQ(out, R"(x{"correlation":0.0000,"siphon_active":false})");
}

}  // namespace
}  // namespace qx
