// The tracker getters through the C interface: the query frame's errors, the zero documents of
// instruments without trackers, and trackers created and fed by the event pipeline.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine_fixture.h"

namespace qx_test {
namespace {

using Getter =
    std::function<qx_status_t(const qx_engine_t*, const qx_symbol_ref_t*, void*, uint32_t*)>;

struct GetterCase {
    const char* name;
    Getter get;
    const char* zero_document;
};

// Every tracker getter with its document for an instrument that has no tracker.
const GetterCase kGetters[] = {
    {"effective spread", qx_get_effective_spread_bps, R"({"bps":0})"},
    {"realised spread",
     [](auto e, auto s, auto b, auto l) { return qx_get_realised_spread_bps(e, s, 1, b, l); },
     R"({"bps":0})"},
    {"half spread cost",
     [](auto e, auto s, auto b, auto l) { return qx_get_half_spread_cost_bps(e, s, 5, b, l); },
     R"({"bps":0})"},
    {"resiliency", qx_get_resiliency_snapshot,
     R"({"recovery_time_ms":0.0000,"depth_elasticity":0.0000})"},
    {"kyle lambda", qx_get_kyle_lambda_snapshot,
     R"({"lambda_bps":0.0000,"r_squared":0.0000,"average_lambda_bps":0.0000,"sample_count":0})"},
    {"amihud", qx_get_amihud_snapshot,
     R"({"amihud_ratio":0.0000000000,"average_illiquidity":0.0000000000,"bar_count":0})"},
    {"hasbrouck", qx_get_hasbrouck_snapshot,
     R"({"permanent_impact":0.000000,"temporary_impact":0.000000,"information_share":0.0000})"},
    {"almgren chriss", qx_get_almgren_chriss_snapshot,
     R"({"permanent_impact_coef":0.000000,"temporary_impact_coef":0.000000})"},
    {"spread decomposition", qx_get_spread_decomp_snapshot,
     R"({"adverse_selection":0.000000,"order_processing_cost":0.000000,)"
     R"("inventory_component":0.000000,"pin":0.0000})"},
    {"vpin", qx_get_vpin_snapshot,
     R"({"vpin":0.000000,"vpin_zscore":0.0000,"vpin_mean":0.000000,"vpin_std":0.000000,)"
     R"("is_toxic":false,"bucket_count":0})"},
    {"volatility", qx_get_volatility_snapshot,
     R"({"classic_rv":0.00000000,"parkinson":0.00000000,"garman_klass":0.00000000,)"
     R"("yang_zhang":0.00000000})"},
    {"volatility signature", qx_get_vol_signature_snapshot, R"({"points":[],"optimal_lag":0})"},
    {"noise", qx_get_noise_snapshot, R"({"noise_variance":0.00000000,"signal_to_noise":0.0000})"},
    {"acd", qx_get_acd_snapshot,
     R"({"mean_duration_ns":0,"intensity":0.000000,"alpha":0.0000,"beta":0.0000})"},
    {"cvd", qx_get_cvd_enhancement_snapshot,
     R"({"delta_ratio":0.0000,"delta_zscore":0.0000,"divergence_detected":false})"},
    {"regime", qx_get_regime_snapshot,
     R"({"regime":0,"spread_z":0.0000,"vol_z":0.0000,"vpin_z":0.0000})"},
    {"pattern", qx_get_pattern_snapshot,
     R"({"imbalance_detected":false,"stacked_imbalance_detected":false,)"
     R"("absorption_detected":false,"exhaustion_detected":false,"initiation_detected":false,)"
     R"("tailing_detected":false,"iceberg_detected":false,"spoofing_detected":false,)"
     R"("flip_detected":false,"liquidity_gap_detected":false,"stop_hunt_detected":false,)"
     R"("hidden_accumulation":false,"hidden_distribution":false,)"
     R"("trapped_traders_detected":false,"delta_clock_ns":0,"trend_day":false,)"
     R"("range_day":false,"reversal_day":false,"session_type_score":0.5000,)"
     R"("volume_entropy":0.000000,"volume_skew":0.000000,"initial_balance_high":0,)"
     R"("initial_balance_low":0,"hvn_count":0,"lvn_count":0,"composite_hvn":0,)"
     R"("composite_lvn":0,"vwap_per_bin_json":{}})"},
    {"book events",
     [](auto e, auto s, auto b, auto l) {
         return qx_get_book_event_analytics(e, s, 1000000000, b, l);
     },
     R"({"bid_arrival_rate":0.0000,"ask_arrival_rate":0.0000,"bid_cancel_rate":0.0000,)"
     R"("ask_cancel_rate":0.0000,"change_intensity":0.0000,"bid_event_volume":0,)"
     R"("ask_event_volume":0})"},
    {"agent type", qx_get_agent_type_snapshot,
     R"({"irp":0.0000,"ipin":0.000000,"ivpin":0.000000,"hft_reflexivity":0.0000})"},
    {"institutional flow", qx_get_institutional_flow_snapshot,
     R"({"institutional_buy_ratio":0.0000,"crowding_score":0.0000})"},
    {"kinetic energy", qx_get_kinetic_energy_snapshot,
     R"({"kinetic_energy":0.00000000,"order_flow_momentum":0.00000000,)"
     R"("energy_change":0.00000000})"},
    {"dark pool", qx_get_dark_pool_snapshot,
     R"({"dark_volume_pct":0.0000,"dark_zscore":0.0000,"dark_lit_divergence":false})"},
    {"dark lit correlation", qx_get_dark_lit_correlation_snapshot,
     R"({"correlation":0.0000,"siphon_active":false})"},
    {"options flow", qx_get_options_flow_snapshot,
     R"({"sweep_detected":false,"put_call_ratio":0.0000,"delta_notional":0,)"
     R"("gamma_positioning":0.000000})"},
    {"open interest", qx_get_oi_analysis_snapshot,
     R"({"oi_divergence":false,"oi_build_rate":0.000000,"max_pain_distance_bps":0.00})"},
    {"futures", qx_get_futures_snapshot,
     R"({"basis_bps":0.0000,"calendar_spread":0.0000,"settlement_pressure":0.0000,)"
     R"("roll_progress":0.0000})"},
};

class TrackerExports : public EngineFixture {
  protected:
    std::string get(const Getter& getter, const char* symbol = "Y") {
        const qx_symbol_ref_t ref{"X", symbol, 0};
        return query([&](void* buf, uint32_t* len) { return getter(engine_, &ref, buf, len); });
    }
    void set_analytics(const std::function<void(qx_analytics_config_t&)>& change) {
        qx_analytics_config_t c{5000, 1000000000, 5000, 50,  100,  50,  100, 100,   100, 100,
                                100,  200,        100,  100, 1024, 100, 100, 65536, 1024};
        change(c);
        ASSERT_EQ(qx_engine_set_analytics_config(engine_, &c), QX_STATUS_OK);
    }
    void two_sided_book(const char* symbol, int64_t bid, int64_t ask, int64_t size = 100) {
        ASSERT_EQ(book("X", symbol, QX_SIDE_BID, 0, bid, size), QX_STATUS_OK);
        ASSERT_EQ(book("X", symbol, QX_SIDE_ASK, 0, ask, size), QX_STATUS_OK);
    }
};

// The frame's errors, the size probe and the zero document, for every getter; an instrument
// that only traded without a book still has no trackers but the regime detector's.
TEST_F(TrackerExports, FrameErrorsAndZeroDocuments) {
    ASSERT_EQ(trade("X", "NOBOOK", 100, 5, QX_SIDE_ASK), QX_STATUS_OK);
    const qx_symbol_ref_t good{"X", "Y", 0};
    const qx_symbol_ref_t bad_utf8{"X", "Y\xc3", 0};
    const qx_symbol_ref_t null_text{nullptr, "Y", 0};
    for (const GetterCase& g : kGetters) {
        SCOPED_TRACE(g.name);
        char buf[1024];
        uint32_t len = sizeof buf;
        EXPECT_EQ(g.get(nullptr, &good, buf, &len), QX_STATUS_INVALID_ARGUMENT);
        EXPECT_EQ(g.get(engine_, nullptr, buf, &len), QX_STATUS_INVALID_ARGUMENT);
        EXPECT_EQ(g.get(engine_, &bad_utf8, buf, &len), QX_STATUS_INVALID_ARGUMENT);
        EXPECT_EQ(g.get(engine_, &null_text, buf, &len), QX_STATUS_INVALID_ARGUMENT);
        EXPECT_EQ(g.get(engine_, &good, nullptr, &len), QX_STATUS_INVALID_ARGUMENT);
        EXPECT_EQ(g.get(engine_, &good, buf, nullptr), QX_STATUS_INVALID_ARGUMENT);
        // Too small: status 1, the needed size reported, nothing written.
        std::string small(4, '#');
        uint32_t small_len = 3;
        EXPECT_EQ(g.get(engine_, &good, small.data(), &small_len), QX_STATUS_INVALID_ARGUMENT);
        EXPECT_EQ(small_len, std::string(g.zero_document).size());
        EXPECT_EQ(small, "####");

        EXPECT_EQ(get(g.get), g.zero_document);
        EXPECT_EQ(get(g.get, "NOBOOK"), g.zero_document);
    }
    EXPECT_EQ(engine().find(SymbolView{"X", "Y"}), nullptr) << "queries create no state";
}

// Without a book a trade reaches no tracker but the regime detector; the first trade with a
// book creates the trackers of the trade path.
TEST_F(TrackerExports, TradesWithABookFeedTheTrackers) {
    ASSERT_EQ(trade("X", "Y", 101, 5, QX_SIDE_ASK), QX_STATUS_OK);
    const InstrumentState* s = engine().find(SymbolView{"X", "Y"});
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->trackers, nullptr);
    EXPECT_TRUE(s->trackers->regime);
    EXPECT_FALSE(s->trackers->spread || s->trackers->vpin || s->trackers->kyle ||
                 s->trackers->pattern || s->trackers->resiliency || s->classifier);

    // Best bid 100 and best ask 101: mid 100, so a trade at 101 costs 200 bps, and the
    // decomposition is handed the quoted spread (1 x 10000 x 2) / 100 = 200.
    two_sided_book("Y", 100, 101);
    ASSERT_EQ(trade("X", "Y", 101, 5, QX_SIDE_ASK), QX_STATUS_OK);
    EXPECT_EQ(get(qx_get_effective_spread_bps), R"({"bps":200})");
    EXPECT_EQ(get(qx_get_spread_decomp_snapshot),
              R"({"adverse_selection":100.000000,"order_processing_cost":0.000000,)"
              R"("inventory_component":0.000000,"pin":1.0000})");
    EXPECT_TRUE(s->trackers->vpin && s->trackers->kyle && s->trackers->pattern &&
                s->trackers->resiliency && s->trackers->agent_type);
    EXPECT_FALSE(s->trackers->institutional) << "size 5 is below institutional_min_size";

    // With the best bid at 0 the spread tracker is not fed.
    ASSERT_EQ(book("X", "Y", QX_SIDE_BID, 0, 0, 100), QX_STATUS_OK);
    ASSERT_EQ(trade("X", "Y", 150, 5, QX_SIDE_ASK), QX_STATUS_OK);
    EXPECT_EQ(get(qx_get_effective_spread_bps), R"({"bps":200})");
}

// VPIN and the cumulative-delta statistics see the classifier's split: a first trade inside the
// spread is undetermined (half buy, half sell), a trade at the ask is a buy.
TEST_F(TrackerExports, ToxicityFollowsTheClassifier) {
    set_analytics([](qx_analytics_config_t& c) { c.vpin_bucket_volume = 10; });
    two_sided_book("Y", 100, 102);
    ASSERT_EQ(trade("X", "Y", 101, 10, QX_SIDE_ASK), QX_STATUS_OK);
    ASSERT_EQ(trade("X", "Y", 102, 10, QX_SIDE_BID), QX_STATUS_OK);
    EXPECT_EQ(get(qx_get_vpin_snapshot),
              R"({"vpin":1.000000,"vpin_zscore":1.0000,"vpin_mean":0.500000,)"
              R"("vpin_std":0.500000,"is_toxic":false,"bucket_count":2})");
    EXPECT_EQ(get(qx_get_cvd_enhancement_snapshot),
              R"({"delta_ratio":0.5000,"delta_zscore":1.0000,"divergence_detected":false})");
}

// Windows reach a tracker when it is created; the thresholds apply to the next event.
TEST_F(TrackerExports, AnalyticsConfigurationAppliesAtCreation) {
    two_sided_book("OLD", 100, 101);
    ASSERT_EQ(trade("X", "OLD", 101, 5, QX_SIDE_ASK),
              QX_STATUS_OK);  // spread tracker with window 1024
    set_analytics([](qx_analytics_config_t& c) {
        c.spread_window = 1;
        c.kyle_window = 0;
        c.institutional_min_size = 100;
    });
    two_sided_book("NEW", 100, 101);
    for (const char* symbol : {"OLD", "NEW"}) {
        ASSERT_EQ(trade("X", symbol, 101, 5, QX_SIDE_ASK), QX_STATUS_OK);
        ASSERT_EQ(book("X", symbol, QX_SIDE_ASK, 0, 111, 100), QX_STATUS_OK);  // mid moves to 105
        ASSERT_EQ(trade("X", symbol, 111, 7, QX_SIDE_ASK), QX_STATUS_OK);
        ASSERT_EQ(trade("X", symbol, 111, 9, QX_SIDE_ASK), QX_STATUS_OK);
    }
    auto realised = [&](const char* symbol) {
        return get([](auto e, auto s, auto b,
                      auto l) { return qx_get_realised_spread_bps(e, s, 1, b, l); },
                   symbol);
    };
    // OLD keeps every sample: one trade back is 111 against mid 105, 2 x 6 x 10000 / 105.
    EXPECT_EQ(realised("OLD"), R"({"bps":1142})");
    // NEW holds one sample only, so nothing lies one trade back.
    EXPECT_EQ(realised("NEW"), R"({"bps":0})");
    const std::string no_kyle =
        R"({"lambda_bps":0.0000,"r_squared":0.0000,"average_lambda_bps":0.0000,"sample_count":0})";
    EXPECT_EQ(get(qx_get_kyle_lambda_snapshot, "NEW"), no_kyle);
    EXPECT_NE(get(qx_get_kyle_lambda_snapshot, "OLD"), no_kyle);

    // A size of 101 now reaches the institutional tracker of any instrument with a book.
    ASSERT_EQ(trade("X", "OLD", 111, 101, QX_SIDE_ASK), QX_STATUS_OK);
    EXPECT_EQ(get(qx_get_institutional_flow_snapshot, "OLD"),
              R"({"institutional_buy_ratio":1.0000,"crowding_score":1.0000})");
}

// With the default threshold a trade of 5000 is not institutional and one of 5001 is.
TEST_F(TrackerExports, InstitutionalThresholdIsStrict) {
    two_sided_book("Y", 100, 101);
    ASSERT_EQ(trade("X", "Y", 101, 5000, QX_SIDE_ASK), QX_STATUS_OK);
    EXPECT_EQ(get(qx_get_institutional_flow_snapshot),
              R"({"institutional_buy_ratio":0.0000,"crowding_score":0.0000})");
    ASSERT_EQ(trade("X", "Y", 101, 5001, QX_SIDE_ASK), QX_STATUS_OK);
    EXPECT_EQ(get(qx_get_institutional_flow_snapshot),
              R"({"institutional_buy_ratio":1.0000,"crowding_score":1.0000})");
}

// Book updates feed the book-event tracker and, after a trade, the resiliency sample: depth 200
// before the trade, 150 at the first update after it, recovery projected from the next update.
TEST_F(TrackerExports, BookUpdatesFeedBookEventsAndResiliency) {
    const std::uint64_t t0 = 10'000'000'000;
    ASSERT_EQ(book("X", "Y", QX_SIDE_BID, 0, 100, 100, QX_BOOK_UPSERT, 0, 0, t0), QX_STATUS_OK);
    ASSERT_EQ(book("X", "Y", QX_SIDE_ASK, 0, 101, 100, QX_BOOK_UPSERT, 0, 0, t0), QX_STATUS_OK);
    ASSERT_EQ(trade("X", "Y", 101, 5, QX_SIDE_ASK), QX_STATUS_OK);
    ASSERT_EQ(book("X", "Y", QX_SIDE_BID, 0, 100, 50, QX_BOOK_UPSERT, 0, 0, t0 + 1'000'000),
              QX_STATUS_OK);
    ASSERT_EQ(book("X", "Y", QX_SIDE_ASK, 0, 101, 100, QX_BOOK_UPSERT, 0, 0, t0 + 3'000'000),
              QX_STATUS_OK);
    // elapsed 2 ms, rate 50 / 2 per ms, recovery 2 + (190 - 150) / 25 = 3.6 ms.
    EXPECT_EQ(get(qx_get_resiliency_snapshot),
              R"({"recovery_time_ms":3.6000,"depth_elasticity":55.5556})");
    EXPECT_EQ(get([](auto e, auto s, auto b, auto l) {
                  return qx_get_book_event_analytics(e, s, 1000000000, b, l);
              }),
              R"({"bid_arrival_rate":2.0000,"ask_arrival_rate":2.0000,"bid_cancel_rate":0.0000,)"
              R"("ask_cancel_rate":0.0000,"change_intensity":4.0000,"bid_event_volume":150,)"
              R"("ask_event_volume":200})");
}

// The pattern detector is created by the first trade with a book; until then its getter
// prints the zero document even over an imbalanced book.
TEST_F(TrackerExports, PatternDetectorStartsWithTheFirstTradeWithABook) {
    two_sided_book("Y", 100, 101, 100);
    ASSERT_EQ(book("X", "Y", QX_SIDE_BID, 0, 100, 400), QX_STATUS_OK);  // 400 against 100
    const std::string zero = get(qx_get_pattern_snapshot);
    EXPECT_NE(zero.find(R"("imbalance_detected":false)"), std::string::npos);
    ASSERT_EQ(trade("X", "Y", 101, 5, QX_SIDE_ASK), QX_STATUS_OK);
    EXPECT_NE(get(qx_get_pattern_snapshot).find(R"("imbalance_detected":true)"), std::string::npos);
}

// A session reset clears the accumulator only.
TEST_F(TrackerExports, SessionResetLeavesTrackersAlone) {
    two_sided_book("Y", 100, 101);
    for (int64_t p : {101, 102, 104, 101}) {
        ASSERT_EQ(trade("X", "Y", p, 5, QX_SIDE_ASK), QX_STATUS_OK);
    }
    const std::string kyle = get(qx_get_kyle_lambda_snapshot);
    const std::string vol = get(qx_get_volatility_snapshot);
    const qx_symbol_ref_t ref{"X", "Y", 0};
    ASSERT_EQ(qx_reset_symbol_session(engine_, &ref), QX_STATUS_OK);
    EXPECT_EQ(get(qx_get_kyle_lambda_snapshot), kyle);
    EXPECT_EQ(get(qx_get_volatility_snapshot), vol);
}

// When the audit write of a blocked signal fails, the trackers before the signal step have
// taken the trade, but the decomposition, the regime and the event count have not.
TEST_F(TrackerExports, AuditFailureStopsAfterTheSignalStep) {
    two_sided_book("Y", 100, 101);
    ASSERT_EQ(trade("X", "Y", 101, 5, QX_SIDE_ASK), QX_STATUS_OK);
    const std::string decomposition = get(qx_get_spread_decomp_snapshot);
    const std::string count_before = metrics();
    std::filesystem::remove(audit_path());
    std::filesystem::create_directory(audit_path());  // appends now fail

    ASSERT_EQ(trade("X", "Y", 102, 5, QX_SIDE_ASK, 0, /*STALE_FEED*/ 1), QX_STATUS_REFUSED);
    EXPECT_EQ(get(qx_get_effective_spread_bps), R"({"bps":400})");
    EXPECT_EQ(get(qx_get_spread_decomp_snapshot), decomposition);
    const InstrumentState* s = engine().find(SymbolView{"X", "Y"});
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(engine().processed_events(), 3u);  // two book updates and the first trade
}

}  // namespace
}  // namespace qx_test
