/*
 * Renders the liquidity and price-impact trackers as small JSON objects appended to a caller's
 * string. Each function takes its tracker by pointer, reads one value or snapshot from it, and
 * writes fixed keys in a fixed order with a fixed number of decimals. A null pointer is replaced
 * by 0 or a default-constructed snapshot, so the document's shape never depends on whether the
 * tracker exists.
 */
#include "runtime/engine/liquidity_json.h"

#include "support/json_writer.h"

namespace qx {
namespace {

// Shared by the three spread documents: it appends an object whose only key is bps, carrying the
// integer as given.
void append_bps(std::string& out, std::int64_t bps) {
    JsonWriter w(out);
    w.begin_object();
    w.key("bps").i64(bps);
    w.end_object();
}

}  // namespace

void append_effective_spread_json(std::string& out, const SpreadTracker* tracker) {
    append_bps(out, tracker ? tracker->last_effective_spread_bps() : 0);
}

// The lag is passed to the tracker unchanged; a null tracker ignores it and prints 0.
void append_realised_spread_json(std::string& out, const SpreadTracker* tracker,
                                 std::uint32_t lag) {
    append_bps(out, tracker ? tracker->realised_spread_bps(lag) : 0);
}

void append_half_spread_cost_json(std::string& out, const SpreadTracker* tracker,
                                  std::uint32_t count) {
    append_bps(out, tracker ? tracker->average_half_spread_cost_bps(count) : 0);
}

void append_resiliency_json(std::string& out, const ResiliencyTracker* tracker) {
    // A missing tracker is read as a default-constructed snapshot, so the object still carries
    // both keys, each with four decimals.
    const ResiliencySnapshot s = tracker ? tracker->snapshot() : ResiliencySnapshot{};
    JsonWriter w(out);
    w.begin_object();
    w.key("recovery_time_ms").f64_fixed(s.recovery_time_ms, 4);
    w.key("depth_elasticity").f64_fixed(s.depth_elasticity, 4);
    w.end_object();
}

void append_kyle_lambda_json(std::string& out, const KyleLambdaTracker* tracker) {
    const KyleLambdaSnapshot s = tracker ? tracker->snapshot() : KyleLambdaSnapshot{};
    JsonWriter w(out);
    w.begin_object();
    w.key("lambda_bps").f64_fixed(s.lambda_bps, 4);
    w.key("r_squared").f64_fixed(s.r_squared, 4);
    w.key("average_lambda_bps").f64_fixed(s.average_lambda_bps, 4);
    w.key("sample_count").u64(s.sample_count);
    w.end_object();
}

// Takes no tracker: the values are written as literal zeros, with the ratio and the illiquidity at
// ten decimals.
void append_amihud_json(std::string& out) {
    JsonWriter w(out);
    w.begin_object();
    w.key("amihud_ratio").f64_fixed(0.0, 10);
    w.key("average_illiquidity").f64_fixed(0.0, 10);
    w.key("bar_count").u64(0);
    w.end_object();
}

// The two impacts get six decimals and the information share gets four, always in this key order.
void append_hasbrouck_json(std::string& out, const HasbrouckVAR* tracker) {
    const HasbrouckSnapshot s = tracker ? tracker->snapshot() : HasbrouckSnapshot{};
    JsonWriter w(out);
    w.begin_object();
    w.key("permanent_impact").f64_fixed(s.permanent_impact, 6);
    w.key("temporary_impact").f64_fixed(s.temporary_impact, 6);
    w.key("information_share").f64_fixed(s.information_share, 4);
    w.end_object();
}

void append_almgren_chriss_json(std::string& out, const AlmgrenChriss* tracker) {
    const AlmgrenChrissSnapshot s = tracker ? tracker->snapshot() : AlmgrenChrissSnapshot{};
    JsonWriter w(out);
    w.begin_object();
    w.key("permanent_impact_coef").f64_fixed(s.permanent_impact_coef, 6);
    w.key("temporary_impact_coef").f64_fixed(s.temporary_impact_coef, 6);
    w.end_object();
}

// The three cost components print with six decimals and pin with four.
void append_spread_decomposition_json(std::string& out, const SpreadDecomposition* tracker) {
    const SpreadDecompositionSnapshot s =
        tracker ? tracker->snapshot() : SpreadDecompositionSnapshot{};
    JsonWriter w(out);
    w.begin_object();
    w.key("adverse_selection").f64_fixed(s.adverse_selection, 6);
    w.key("order_processing_cost").f64_fixed(s.order_processing_cost, 6);
    w.key("inventory_component").f64_fixed(s.inventory_component, 6);
    w.key("pin").f64_fixed(s.pin, 4);
    w.end_object();
}

}  // namespace qx
