// Per-instrument documents shared by the callbacks and the queries, and the signal metrics.
#include "runtime/engine/engine_documents.h"
#include "runtime/engine/trade_flow_json.h"
#include "support/json_writer.h"
#include "support/saturating.h"

namespace qx {

// The four per-instrument appenders only look the symbol up and never create it, so a query for an
// unknown symbol adds no state. Each appends "{}" when the instrument or the part it renders is
// missing. The accumulator exists only once the pipeline has taken a trade for the instrument.
void append_analytics_json(const Engine& e, SymbolView symbol, std::string& out) {
    const InstrumentState* state = e.find(symbol);
    if (state == nullptr || !state->accumulator) {
        out += "{}";
        return;
    }
    append_analytics_snapshot_json(out, state->accumulator->snapshot());
}

void append_derived_analytics_json(const Engine& e, SymbolView symbol, std::string& out) {
    const InstrumentState* state = e.find(symbol);
    if (state == nullptr || !state->accumulator) {
        out += "{}";
        return;
    }
    append_derived_analytics_json_doc(out, state->accumulator->derived_analytics());
}

void append_signal_json(const Engine& e, SymbolView symbol, std::string& out) {
    const InstrumentState* state = e.find(symbol);
    if (state == nullptr || !state->signal) {
        out += "{}";
        return;
    }
    append_signal_snapshot_json(out, *state->signal);
}

// The symbol is passed on as well as the book, so the book document can name its instrument.
void append_book_snapshot_json(const Engine& e, SymbolView symbol, std::string& out) {
    const InstrumentState* state = e.find(symbol);
    if (state == nullptr || !state->book) {
        out += "{}";
        return;
    }
    append_book_snapshot_json(out, symbol, *state->book);
}

// Tallies the stored signals by state, flag and confidence in one pass over the instruments, then
// adds the engine's own counters.
std::string signal_metrics_json(const Engine& engine) {
    std::uint64_t by_state[4] = {0, 0, 0, 0};
    std::uint64_t flagged = 0;
    std::uint64_t confidence_sum = 0;
    for (const auto& [id, state] : engine.instruments()) {
        if (!state.signal) {
            continue;
        }
        const SignalSnapshot& s = *state.signal;
        // The enum's underlying value is the bucket index, in the order neutral, long_bias,
        // short_bias, blocked. A value outside 0..3 is left out of every bucket, but its flags and
        // confidence still count.
        const auto index = static_cast<std::size_t>(s.state);
        if (index < 4) {
            ++by_state[index];
        }
        if (s.quality_flags != 0) {
            ++flagged;
        }
        // Saturating, so a huge sum sticks at the maximum instead of wrapping.
        confidence_sum = sat_add(confidence_sum, std::uint64_t{s.confidence_bps});
    }
    const std::uint64_t n = engine.counts().signals;
    const std::uint64_t e = engine.counts().explanations;
    JsonWriter w;
    w.begin_object();
    w.key("schema_version").u64(1);
    w.key("signal_symbols").u64(n);
    w.key("explanation_symbols").u64(e);
    w.key("neutral").u64(by_state[0]);
    w.key("long_bias").u64(by_state[1]);
    w.key("short_bias").u64(by_state[2]);
    w.key("blocked").u64(by_state[3]);
    w.key("directional").u64(by_state[1] + by_state[2]);
    w.key("quality_flagged").u64(flagged);
    // Integer average over the signal count, e.g. confidences 6000 and 3000 over n = 2 give 4500.
    // Zero when no signal exists, which avoids dividing by zero.
    w.key("average_confidence_bps").u64(n == 0 ? 0 : confidence_sum / n);
    w.key("last_quality_flags").u64(engine.current_flags());
    // Explanations per signal in basis points, e.g. e = 3 over n = 4 gives 30000 / 4 = 7500. The
    // multiply saturates rather than wrapping.
    w.key("latest_explanation_coverage_bps").u64(n == 0 ? 0 : sat_mul(e, std::uint64_t{10000}) / n);
    w.end_object();
    return std::move(w).take();
}

}  // namespace qx
