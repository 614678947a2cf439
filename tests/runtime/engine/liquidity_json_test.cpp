/*
 * Checks the text each liquidity append function writes. It covers null trackers, which give fixed
 * zero documents, and trackers fed small hand-made sequences. It also covers a NaN that prints as
 * a bare word, and output that lands after existing text. Each case is compared as a whole string,
 * so key order and the number of decimals per field are pinned exactly, and a format change shows
 * up here.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "runtime/engine/liquidity_json.h"

namespace qx {
namespace {

// Runs one append call on a fresh empty string and returns it, so each case sees only that call's
// output.
template <typename F>
std::string doc(F&& append) {
    std::string out;
    append(out);
    return out;
}

// With a null tracker each function still prints every key. Fields keep their own fixed decimal
// counts, for example four for resiliency, six for Hasbrouck and ten for Amihud, while counts and
// bps print as bare integers.
TEST(LiquidityJson, ZeroDocumentsWithoutATracker) {
    struct Case {
        std::string got, want;
    };
    // The Amihud function takes no tracker at all, so its document is the same constant here and
    // below.
    const Case cases[] = {
        {doc([](std::string& o) { append_effective_spread_json(o, nullptr); }), R"({"bps":0})"},
        {doc([](std::string& o) { append_realised_spread_json(o, nullptr, 10); }), R"({"bps":0})"},
        {doc([](std::string& o) { append_half_spread_cost_json(o, nullptr, 10); }), R"({"bps":0})"},
        {doc([](std::string& o) { append_resiliency_json(o, nullptr); }),
         R"({"recovery_time_ms":0.0000,"depth_elasticity":0.0000})"},
        {doc([](std::string& o) { append_kyle_lambda_json(o, nullptr); }),
         R"({"lambda_bps":0.0000,"r_squared":0.0000,"average_lambda_bps":0.0000,"sample_count":0})"},
        {doc([](std::string& o) { append_amihud_json(o); }),
         R"({"amihud_ratio":0.0000000000,"average_illiquidity":0.0000000000,"bar_count":0})"},
        {doc([](std::string& o) { append_hasbrouck_json(o, nullptr); }),
         R"({"permanent_impact":0.000000,"temporary_impact":0.000000,"information_share":0.0000})"},
        {doc([](std::string& o) { append_almgren_chriss_json(o, nullptr); }),
         R"({"permanent_impact_coef":0.000000,"temporary_impact_coef":0.000000})"},
        {doc([](std::string& o) { append_spread_decomposition_json(o, nullptr); }),
         R"({"adverse_selection":0.000000,"order_processing_cost":0.000000,)"
         R"("inventory_component":0.000000,"pin":0.0000})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want);
    }
}

// Each tracker gets a window of 16, which is larger than the number of events fed to it, so no
// event is dropped before the documents are built.
TEST(LiquidityJson, DocumentsOfFedTrackers) {
    SpreadTracker spread(16);
    spread.on_trade(102, 100, 1);  // 400 bps
    spread.on_trade(101, 101, 2);  // 0 bps; the first trade's mid moved 200 bps
    ResiliencyTracker resiliency(16);
    resiliency.on_trade_pre(100, 100);
    resiliency.on_book_after_trade(50, 50, 1000000);
    resiliency.on_book_after_trade(50, 50, 3000000);
    KyleLambdaTracker kyle(16);
    kyle.on_trade(1, 2);
    kyle.on_trade(2, 4);
    kyle.on_trade(3, 6);
    HasbrouckVAR hasbrouck(16);
    AlmgrenChriss almgren(16);
    // Hasbrouck sees 0.5 and then 0.01 through 0.09, while Almgren-Chriss sees -1, -3, ..., -19,
    // each at time i.
    for (int i = 1; i <= 10; ++i) {
        hasbrouck.on_trade(i == 1 ? 0.5 : 0.01 * (i - 1), i);
        almgren.on_trade(-2.0 * i + 1.0, i);
    }
    SpreadDecomposition decomposition(16);
    decomposition.on_spread(200, 50, 500);

    struct Case {
        std::string got, want;
    };
    // Realised spread at horizon 1 expects 200 and at horizon 2 expects 0, while half-spread cost
    // shows the opposite pattern (100 at 2, 0 at 1). The horizon argument therefore changes the
    // result for the same fed trades.
    const Case cases[] = {
        {doc([&](std::string& o) { append_effective_spread_json(o, &spread); }), R"({"bps":0})"},
        {doc([&](std::string& o) { append_realised_spread_json(o, &spread, 1); }),
         R"({"bps":200})"},
        {doc([&](std::string& o) { append_realised_spread_json(o, &spread, 2); }), R"({"bps":0})"},
        {doc([&](std::string& o) { append_half_spread_cost_json(o, &spread, 2); }),
         R"({"bps":100})"},
        {doc([&](std::string& o) { append_half_spread_cost_json(o, &spread, 1); }), R"({"bps":0})"},
        {doc([&](std::string& o) { append_resiliency_json(o, &resiliency); }),
         R"({"recovery_time_ms":3.8000,"depth_elasticity":52.6316})"},
        {doc([&](std::string& o) { append_kyle_lambda_json(o, &kyle); }),
         R"({"lambda_bps":20000.0000,"r_squared":1.0000,"average_lambda_bps":20000.0000,)"
         R"("sample_count":3})"},
        {doc([&](std::string& o) { append_hasbrouck_json(o, &hasbrouck); }),
         R"({"permanent_impact":0.010000,"temporary_impact":1.000000,"information_share":0.0099})"},
        {doc([&](std::string& o) { append_almgren_chriss_json(o, &almgren); }),
         R"({"permanent_impact_coef":0.600000,"temporary_impact_coef":1.400000})"},
        {doc([&](std::string& o) { append_spread_decomposition_json(o, &decomposition); }),
         R"({"adverse_selection":75.000000,"order_processing_cost":25.000000,)"
         R"("inventory_component":50.000000,"pin":0.7500})"},
    };
    // The Kyle points (1,2), (2,4), (3,6) lie on one line, so r_squared is exactly 1. The
    // information share 0.0099 matches 0.01 / (0.01 + 1.0), and the pin 0.75 matches 75 / (75 +
    // 25).
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.want);
    }
}

// The NaN reaches only the permanent impact. Temporary impact still prints 1.000000 and
// information share prints 0.0000 instead of NaN.
TEST(LiquidityJson, NonFiniteValuesPrintAsText) {
    // A non-positive trade price makes the log return NaN, which prints as NaN.
    HasbrouckVAR hasbrouck(16);
    for (int i = 1; i <= 10; ++i) {
        hasbrouck.on_trade(i == 5 ? std::numeric_limits<double>::quiet_NaN() : 0.01 * i, i);
    }
    EXPECT_EQ(doc([&](std::string& o) { append_hasbrouck_json(o, &hasbrouck); }),
              R"({"permanent_impact":NaN,"temporary_impact":1.000000,"information_share":0.0000})");
}

// The appended text follows the existing "[" and comma untouched, so callers can build a JSON
// array by appending one document after another.
TEST(LiquidityJson, AppendsToWhatIsThere) {
    std::string out = "[";
    append_effective_spread_json(out, nullptr);
    out += ',';
    append_amihud_json(out);
    EXPECT_EQ(
        out,
        R"([{"bps":0},{"amihud_ratio":0.0000000000,"average_illiquidity":0.0000000000,"bar_count":0})");
}

}  // namespace
}  // namespace qx
