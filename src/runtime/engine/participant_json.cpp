/*
 * Turns the book-event, participant-type and institutional-flow tracker snapshots into JSON
 * objects, and writes fixed zero-valued objects for six other tracker families. Each function
 * builds a JsonWriter over `out`, opens one object, writes its keys in a fixed order with a fixed
 * decimal count per field, and closes it, so a caller can place the result inside a larger
 * document. A null tracker is replaced by a default-constructed snapshot rather than skipped, so
 * the set of keys never depends on whether the instrument has that tracker.
 */
#include "runtime/engine/participant_json.h"

#include "support/json_writer.h"

namespace qx {

void append_book_event_analytics_json(std::string& out, const BookEventTracker* tracker,
                                      std::uint64_t window_ns) {
    // The window is passed straight to the tracker's analytics query; with no tracker it has no
    // effect.
    const BookEventAnalytics a =
        tracker != nullptr ? tracker->analytics(window_ns) : BookEventAnalytics{};
    JsonWriter w(out);
    w.begin_object();
    w.key("bid_arrival_rate").f64_fixed(a.bid_arrival_rate, 4);
    w.key("ask_arrival_rate").f64_fixed(a.ask_arrival_rate, 4);
    w.key("bid_cancel_rate").f64_fixed(a.bid_cancel_rate, 4);
    w.key("ask_cancel_rate").f64_fixed(a.ask_cancel_rate, 4);
    w.key("change_intensity").f64_fixed(a.change_intensity, 4);
    // The two volumes are written as signed integers rather than fixed decimals, so they print
    // without a fractional part.
    w.key("bid_event_volume").i64(a.bid_event_volume);
    w.key("ask_event_volume").i64(a.ask_event_volume);
    w.end_object();
}

void append_agent_type_json(std::string& out, const AgentTypeDetector* detector) {
    const AgentTypeSnapshot s = detector != nullptr ? detector->snapshot() : AgentTypeSnapshot{};
    JsonWriter w(out);
    w.begin_object();
    w.key("irp").f64_fixed(s.irp, 4);
    // ipin and ivpin get six decimals rather than four, so small probabilities keep their
    // resolution: 0.000123 would print as 0.0001 at four decimals.
    w.key("ipin").f64_fixed(s.ipin, 6);
    w.key("ivpin").f64_fixed(s.ivpin, 6);
    w.key("hft_reflexivity").f64_fixed(s.hft_reflexivity, 4);
    w.end_object();
}

void append_institutional_flow_json(std::string& out, const InstitutionalFlowTracker* tracker) {
    const InstitutionalFlowSnapshot s =
        tracker != nullptr ? tracker->snapshot() : InstitutionalFlowSnapshot{};
    JsonWriter w(out);
    w.begin_object();
    w.key("institutional_buy_ratio").f64_fixed(s.institutional_buy_ratio, 4);
    w.key("crowding_score").f64_fixed(s.crowding_score, 4);
    w.end_object();
}

// No tracker is read and every value is the literal 0.0, so each call writes identical text.
void append_kinetic_energy_json(std::string& out) {
    JsonWriter w(out);
    w.begin_object();
    w.key("kinetic_energy").f64_fixed(0.0, 8);
    w.key("order_flow_momentum").f64_fixed(0.0, 8);
    w.key("energy_change").f64_fixed(0.0, 8);
    w.end_object();
}

void append_dark_pool_json(std::string& out) {
    JsonWriter w(out);
    w.begin_object();
    w.key("dark_volume_pct").f64_fixed(0.0, 4);
    w.key("dark_zscore").f64_fixed(0.0, 4);
    // The divergence flag is always false, and it is written as a JSON boolean rather than as 0.
    w.key("dark_lit_divergence").boolean(false);
    w.end_object();
}

void append_dark_lit_correlation_json(std::string& out) {
    JsonWriter w(out);
    w.begin_object();
    w.key("correlation").f64_fixed(0.0, 4);
    w.key("siphon_active").boolean(false);
    w.end_object();
}

void append_options_flow_json(std::string& out) {
    JsonWriter w(out);
    w.begin_object();
    w.key("sweep_detected").boolean(false);
    w.key("put_call_ratio").f64_fixed(0.0, 4);
    // delta_notional goes through the plain f64 writer, unlike its neighbours' fixed decimal
    // counts.
    w.key("delta_notional").f64(0.0);
    w.key("gamma_positioning").f64_fixed(0.0, 6);
    w.end_object();
}

void append_oi_analysis_json(std::string& out) {
    JsonWriter w(out);
    w.begin_object();
    w.key("oi_divergence").boolean(false);
    w.key("oi_build_rate").f64_fixed(0.0, 6);
    // max_pain_distance_bps is the only field in these documents written with two decimals.
    w.key("max_pain_distance_bps").f64_fixed(0.0, 2);
    w.end_object();
}

void append_futures_json(std::string& out) {
    JsonWriter w(out);
    w.begin_object();
    w.key("basis_bps").f64_fixed(0.0, 4);
    w.key("calendar_spread").f64_fixed(0.0, 4);
    w.key("settlement_pressure").f64_fixed(0.0, 4);
    w.key("roll_progress").f64_fixed(0.0, 4);
    w.end_object();
}

}  // namespace qx
