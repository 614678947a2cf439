// The replay report document.
#include "signals/signal_json_style.h"
#include "signals/signal_replay.h"
#include "support/saturating.h"

namespace qx {
namespace {

// Every key is always written. predicted_direction and correct are null when the sample has no
// value for them, so readers can tell a missing prediction apart from a wrong one.
void write_sample_json(JsonWriter& w, const SignalValidationSample& s) {
    w.begin_object();
    w.key("event_index").u64(s.event_index);
    w.key("markout_event_index").u64(s.markout_event_index);
    w.key("snapshot").begin_object();
    w.key("module_id").string(s.snapshot.module);
    w.key("state").string(signal_state_text(s.snapshot.state));
    w.key("confidence_bps").u64(s.snapshot.confidence_bps);
    w.key("quality_flags").u64(s.snapshot.quality_flags);
    w.key("reason").string(s.snapshot.reason);
    w.end_object();
    w.key("entry_price").i64(s.entry_price);
    w.key("markout_price").i64(s.markout_price);
    w.key("price_change").i64(s.price_change);
    w.key("markout_direction").string(signal_direction_text(s.markout_direction));
    w.key("predicted_direction");
    if (s.predicted_direction) {
        w.string(signal_direction_text(*s.predicted_direction));
    } else {
        w.null();
    }
    w.key("correct");
    if (s.correct) {
        w.boolean(*s.correct);
    } else {
        w.null();
    }
    w.end_object();
}

// Every warning has a code; only missing_markout and non_monotonic_timestamp add their extra
// fields, so the set of keys depends on the kind.
void write_warning_json(JsonWriter& w, const SignalValidationWarning& warning) {
    using Kind = SignalValidationWarning::Kind;
    w.begin_object();
    w.key("code");
    switch (warning.kind) {
        case Kind::EmptyInput:
            w.string("empty_input");
            break;
        case Kind::ZeroMarkoutHorizon:
            w.string("zero_markout_horizon");
            break;
        case Kind::MissingMarkout:
            w.string("missing_markout");
            w.key("event_index").u64(warning.event_index);
            w.key("requested_horizon_events").u64(warning.requested_horizon_events);
            break;
        case Kind::NonMonotonicTimestamp:
            w.string("non_monotonic_timestamp");
            w.key("event_index").u64(warning.event_index);
            w.key("previous_ts_exchange_ns").u64(warning.previous_ts_exchange_ns);
            w.key("current_ts_exchange_ns").u64(warning.current_ts_exchange_ns);
            break;
    }
    w.end_object();
}

// numerator * 10000 / denominator, or null when the denominator is 0.
void write_ratio_bps_json(JsonWriter& w, std::uint64_t numerator, std::uint64_t denominator) {
    if (denominator == 0) {
        w.null();
    } else {
        // The multiply goes through sat_mul before the division, and integer division truncates.
        // Example: 37 correct of 50 gives 370000 / 50 = 7400 bps, and 2 of 3 gives 20000 / 3 =
        // 6666.
        w.u64(sat_mul(numerator, std::uint64_t{10000}) / denominator);
    }
}

}  // namespace

std::string SignalValidationReport::json_report() const {
    std::string out;
    // Reserves 512 bytes for the fixed part plus 320 per stored sample, so a typical report needs
    // few regrowths while it is written.
    out.reserve(512 + samples.size() * 320);
    JsonWriter w(out, kSignalJsonStyle);
    w.begin_object();
    w.key("schema_version").u64(1);
    // Written as true for every report; anything the replay ran into is listed under warnings
    // instead.
    w.key("valid").boolean(true);
    w.key("module_id");
    if (module_id) {
        w.string(*module_id);
    } else {
        w.null();
    }
    w.key("config").begin_object();
    w.key("markout_horizon_events").u64(config.markout_horizon_events);
    w.key("flat_price_threshold").i64(config.flat_price_threshold);
    w.key("min_confidence_bps").u64(config.min_confidence_bps);
    w.key("store_samples").boolean(config.store_samples);
    w.key("check_monotonic_timestamps").boolean(config.check_monotonic_timestamps);
    w.end_object();
    w.key("evaluated_events").u64(evaluated_events);
    w.key("labeled_events").u64(labeled_events);
    w.key("missing_markouts").u64(missing_markouts);
    w.key("directional_predictions").u64(directional_predictions);
    w.key("long_predictions").u64(long_predictions);
    w.key("short_predictions").u64(short_predictions);
    w.key("neutral_predictions").u64(neutral_predictions);
    w.key("blocked_predictions").u64(blocked_predictions);
    w.key("correct_directional").u64(correct_directional);
    w.key("incorrect_directional").u64(incorrect_directional);
    w.key("flat_markouts").u64(flat_markouts);
    w.key("average_confidence_bps").u64(average_confidence_bps);
    w.key("directional_accuracy_bps");
    // correct_directional over directional_predictions, in basis points; null when no directional
    // prediction was made.
    write_ratio_bps_json(w, correct_directional, directional_predictions);
    w.key("label_coverage_bps");
    // Labeled events over evaluated events; null when nothing was evaluated.
    write_ratio_bps_json(w, labeled_events, evaluated_events);
    // Repeats warnings.size(), so a reader gets the count without walking the array that follows.
    w.key("warning_count").u64(warnings.size());
    w.key("samples").begin_array();
    for (const SignalValidationSample& s : samples) {
        write_sample_json(w, s);
    }
    w.end_array();
    w.key("warnings").begin_array();
    for (const SignalValidationWarning& warning : warnings) {
        write_warning_json(w, warning);
    }
    w.end_array();
    w.end_object();
    return out;
}

}  // namespace qx
