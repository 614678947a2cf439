/*
 * Writes an instrument's pattern snapshot as one JSON object. A detector is evaluated against the
 * book and the time, and its snapshot, or a default snapshot when there is no detector, goes to a
 * single writer. That writer emits the detection flags as booleans, the counts and the delta clock
 * as unsigned integers, the initial-balance prices as signed integers, and the session and volume
 * statistics at fixed decimals.
 */
#include "runtime/engine/pattern_json.h"

#include "support/json_writer.h"

namespace qx {

void append_pattern_snapshot_json(std::string& out, const PatternSnapshot& s) {
    JsonWriter w(out);
    w.begin_object();
    w.key("imbalance_detected").boolean(s.imbalance_detected);
    w.key("stacked_imbalance_detected").boolean(s.stacked_imbalance_detected);
    w.key("absorption_detected").boolean(s.absorption_detected);
    w.key("exhaustion_detected").boolean(s.exhaustion_detected);
    w.key("initiation_detected").boolean(s.initiation_detected);
    w.key("tailing_detected").boolean(s.tailing_detected);
    w.key("iceberg_detected").boolean(s.iceberg_detected);
    w.key("spoofing_detected").boolean(s.spoofing_detected);
    w.key("flip_detected").boolean(s.flip_detected);
    w.key("liquidity_gap_detected").boolean(s.liquidity_gap_detected);
    w.key("stop_hunt_detected").boolean(s.stop_hunt_detected);
    w.key("hidden_accumulation").boolean(s.hidden_accumulation);
    w.key("hidden_distribution").boolean(s.hidden_distribution);
    w.key("trapped_traders_detected").boolean(s.trapped_traders_detected);
    w.key("delta_clock_ns").u64(s.delta_clock_ns);
    w.key("trend_day").boolean(s.trend_day);
    w.key("range_day").boolean(s.range_day);
    w.key("reversal_day").boolean(s.reversal_day);
    w.key("session_type_score").f64_fixed(s.session_type_score, 4);
    w.key("volume_entropy").f64_fixed(s.volume_entropy, 6);
    w.key("volume_skew").f64_fixed(s.volume_skew, 6);
    w.key("initial_balance_high").i64(s.initial_balance_high);
    w.key("initial_balance_low").i64(s.initial_balance_low);
    w.key("hvn_count").u64(s.hvn_count);
    w.key("lvn_count").u64(s.lvn_count);
    w.key("composite_hvn").u64(s.composite_hvn);
    w.key("composite_lvn").u64(s.composite_lvn);
    // vwap_per_bin_json is already JSON text and is inserted without escaping through raw, so it
    // must hold a well-formed JSON value or the whole document becomes invalid.
    w.key("vwap_per_bin_json").raw(s.vwap_per_bin_json);
    w.end_object();
}

void append_pattern_json(std::string& out, const PatternDetector* detector, BookSides book,
                         std::uint64_t now_ns) {
    // A null detector still yields the complete key set, so consumers never see a key go missing.
    if (detector == nullptr) {
        append_pattern_snapshot_json(out, PatternSnapshot{});
        return;
    }
    append_pattern_snapshot_json(out, detector->snapshot(book, now_ns));
}

}  // namespace qx
