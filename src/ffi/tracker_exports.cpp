// Per-instrument tracker queries into caller buffers: liquidity and price impact, flow toxicity
// and volatility, patterns, book events and participants, and the inert tracker families.
// An instrument without the tracker gets the tracker's zero document.
#include <string>
#include <vector>

#include "ffi/support/query_frame.h"
#include "qx/qx.h"
#include "runtime/engine/liquidity_json.h"
#include "runtime/engine/participant_json.h"
#include "runtime/engine/pattern_json.h"
#include "runtime/engine/toxicity_json.h"

namespace {

using qx::InstrumentState;
using qx::InstrumentTrackers;
using qx::tracker_or_null;
using qx::ffi::query;

// The instrument's tracker set, or nullptr when it has none.
const InstrumentTrackers* trackers(const InstrumentState* s) {
    // s is nullptr when the engine has never seen the symbol, and `trackers` may itself be empty.
    // Both cases reach the caller as nullptr, so the writers below need only one null test.
    return s == nullptr ? nullptr : s->trackers.get();
}

// A query of one tracker: `member` selects it from the set, `write(out, tracker_or_nullptr)`
// prints its document.
template <typename Member, typename Write>
qx_status_t tracker_query(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf,
                          uint32_t* len, Member member, Write&& write) {
    // query does every pointer check, the symbol lookup and the delivery. This only narrows the
    // instrument down to one tracker. An unknown symbol, an instrument with no tracker set, and a
    // set whose member gives nullptr through tracker_or_null all hand the writer nullptr. Each of
    // them succeeds with status 0.
    return query(engine, symbol, buf, len,
                 [&](const InstrumentState* s, qx::SymbolView, std::string& out) {
                     const InstrumentTrackers* t = trackers(s);
                     // `t->*member` applies the pointer-to-member to the set, so one template
                     // serves every tracker field. The field's type decides the pointer type
                     // `write` must accept. A writer lambda declared with another tracker type
                     // fails to compile.
                     write(out, t == nullptr ? nullptr : tracker_or_null(t->*member));
                 });
}

// A query of a tracker family the engine never populates: the constant document.
template <typename Write>
qx_status_t inert_query(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf,
                        uint32_t* len, Write&& write) {
    // The instrument and symbol are ignored. query still checks engine, symbol, buf and len and
    // resolves the symbol, so a bad argument fails here exactly as it does for a populated
    // tracker.
    return query(engine, symbol, buf, len,
                 [&](const InstrumentState*, qx::SymbolView, std::string& out) { write(out); });
}

}  // namespace

extern "C" {

// ---- liquidity, spread and price impact ----

QX_API qx_status_t qx_get_effective_spread_bps(const qx_engine_t* engine,
                                               const qx_symbol_ref_t* symbol, void* buf,
                                               uint32_t* len) {
    // The spread member is shared by three exports, each with a different writer. Only this one
    // takes no extra argument.
    return tracker_query(engine, symbol, buf, len, &InstrumentTrackers::spread,
                         [](std::string& out, const qx::SpreadTracker* t) {
                             qx::append_effective_spread_json(out, t);
                         });
}

QX_API qx_status_t qx_get_realised_spread_bps(const qx_engine_t* engine,
                                              const qx_symbol_ref_t* symbol, uint32_t lag,
                                              void* buf, uint32_t* len) {
    // build runs inside query, before this export returns, so capturing `lag` by reference reads
    // the caller's value. No range check of lag is made here; it goes straight to the writer.
    return tracker_query(engine, symbol, buf, len, &InstrumentTrackers::spread,
                         [&](std::string& out, const qx::SpreadTracker* t) {
                             qx::append_realised_spread_json(out, t, lag);
                         });
}

QX_API qx_status_t qx_get_half_spread_cost_bps(const qx_engine_t* engine,
                                               const qx_symbol_ref_t* symbol, uint32_t count,
                                               void* buf, uint32_t* len) {
    // As with lag above, `count` is captured by reference and passed to the writer unchecked. Its
    // meaning and any limits belong to append_half_spread_cost_json.
    return tracker_query(engine, symbol, buf, len, &InstrumentTrackers::spread,
                         [&](std::string& out, const qx::SpreadTracker* t) {
                             qx::append_half_spread_cost_json(out, t, count);
                         });
}

QX_API qx_status_t qx_get_resiliency_snapshot(const qx_engine_t* engine,
                                              const qx_symbol_ref_t* symbol, void* buf,
                                              uint32_t* len) {
    // The resiliency writer receives nullptr for an unknown symbol as well as for an instrument
    // without that tracker.
    return tracker_query(engine, symbol, buf, len, &InstrumentTrackers::resiliency,
                         [](std::string& out, const qx::ResiliencyTracker* t) {
                             qx::append_resiliency_json(out, t);
                         });
}

QX_API qx_status_t qx_get_kyle_lambda_snapshot(const qx_engine_t* engine,
                                               const qx_symbol_ref_t* symbol, void* buf,
                                               uint32_t* len) {
    // The writer's parameter type must match the type of the kyle field, or this lambda does not
    // compile.
    return tracker_query(engine, symbol, buf, len, &InstrumentTrackers::kyle,
                         [](std::string& out, const qx::KyleLambdaTracker* t) {
                             qx::append_kyle_lambda_json(out, t);
                         });
}

QX_API qx_status_t qx_get_amihud_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol,
                                          void* buf, uint32_t* len) {
    // Served by inert_query, so every instrument, known or not, gets the same constant document.
    // Only the argument checks and the delivery can fail.
    return inert_query(engine, symbol, buf, len,
                       [](std::string& out) { qx::append_amihud_json(out); });
}

QX_API qx_status_t qx_get_hasbrouck_snapshot(const qx_engine_t* engine,
                                             const qx_symbol_ref_t* symbol, void* buf,
                                             uint32_t* len) {
    // The hasbrouck member holds a HasbrouckVAR. Changing that field's type in InstrumentTrackers
    // breaks this lambda at compile time rather than at run time.
    return tracker_query(
        engine, symbol, buf, len, &InstrumentTrackers::hasbrouck,
        [](std::string& out, const qx::HasbrouckVAR* t) { qx::append_hasbrouck_json(out, t); });
}

QX_API qx_status_t qx_get_almgren_chriss_snapshot(const qx_engine_t* engine,
                                                  const qx_symbol_ref_t* symbol, void* buf,
                                                  uint32_t* len) {
    // The almgren_chriss writer receives the tracker or nullptr and prints from that alone; no
    // book or clock is passed.
    return tracker_query(engine, symbol, buf, len, &InstrumentTrackers::almgren_chriss,
                         [](std::string& out, const qx::AlmgrenChriss* t) {
                             qx::append_almgren_chriss_json(out, t);
                         });
}

QX_API qx_status_t qx_get_spread_decomp_snapshot(const qx_engine_t* engine,
                                                 const qx_symbol_ref_t* symbol, void* buf,
                                                 uint32_t* len) {
    // The spread decomposition is a separate member from `spread`, so an instrument may have one
    // of them and not the other.
    return tracker_query(engine, symbol, buf, len, &InstrumentTrackers::spread_decomposition,
                         [](std::string& out, const qx::SpreadDecomposition* t) {
                             qx::append_spread_decomposition_json(out, t);
                         });
}

// ---- flow toxicity, volatility and regime ----

QX_API qx_status_t qx_get_vpin_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol,
                                        void* buf, uint32_t* len) {
    // The VPIN writer is given nullptr for unknown symbols too, so it must print a document
    // without touching the tracker.
    return tracker_query(
        engine, symbol, buf, len, &InstrumentTrackers::vpin,
        [](std::string& out, const qx::VpinTracker* t) { qx::append_vpin_json(out, t); });
}

QX_API qx_status_t qx_get_volatility_snapshot(const qx_engine_t* engine,
                                              const qx_symbol_ref_t* symbol, void* buf,
                                              uint32_t* len) {
    // Like the other single-tracker exports, this takes no window or count; everything printed
    // comes from the tracker's own state.
    return tracker_query(engine, symbol, buf, len, &InstrumentTrackers::volatility,
                         [](std::string& out, const qx::VolatilityEstimator* t) {
                             qx::append_volatility_json(out, t);
                         });
}

QX_API qx_status_t qx_get_vol_signature_snapshot(const qx_engine_t* engine,
                                                 const qx_symbol_ref_t* symbol, void* buf,
                                                 uint32_t* len) {
    // The vol_signature member has its own writer and its own null case, independent of the
    // `volatility` member used above.
    return tracker_query(engine, symbol, buf, len, &InstrumentTrackers::vol_signature,
                         [](std::string& out, const qx::VolatilitySignature* t) {
                             qx::append_vol_signature_json(out, t);
                         });
}

QX_API qx_status_t qx_get_noise_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol,
                                         void* buf, uint32_t* len) {
    // The noise writer is handed only the tracker pointer; a missing instrument and a missing
    // tracker print the same text.
    return tracker_query(
        engine, symbol, buf, len, &InstrumentTrackers::noise,
        [](std::string& out, const qx::MicrostructureNoise* t) { qx::append_noise_json(out, t); });
}

QX_API qx_status_t qx_get_acd_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol,
                                       void* buf, uint32_t* len) {
    // The writer receives the tracker found through the acd member, or nullptr.
    return tracker_query(
        engine, symbol, buf, len, &InstrumentTrackers::acd,
        [](std::string& out, const qx::ACDModel* t) { qx::append_acd_json(out, t); });
}

QX_API qx_status_t qx_get_cvd_enhancement_snapshot(const qx_engine_t* engine,
                                                   const qx_symbol_ref_t* symbol, void* buf,
                                                   uint32_t* len) {
    // The cvd member feeds append_cvd_enhancement_json; the writer alone decides the document's
    // fields.
    return tracker_query(engine, symbol, buf, len, &InstrumentTrackers::cvd,
                         [](std::string& out, const qx::CvdEnhancements* t) {
                             qx::append_cvd_enhancement_json(out, t);
                         });
}

QX_API qx_status_t qx_get_regime_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol,
                                          void* buf, uint32_t* len) {
    // The regime writer follows the same null rule: nullptr for an unknown instrument or an absent
    // tracker.
    return tracker_query(
        engine, symbol, buf, len, &InstrumentTrackers::regime,
        [](std::string& out, const qx::RegimeDetector* t) { qx::append_regime_json(out, t); });
}

// ---- patterns ----

QX_API qx_status_t qx_get_pattern_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol,
                                           void* buf, uint32_t* len) {
    // This is not a tracker_query, because the pattern writer also needs the book's sides and the
    // engine's clock.
    return query(
        engine, symbol, buf, len, [&](const InstrumentState* s, qx::SymbolView, std::string& out) {
            const InstrumentTrackers* t = trackers(s);
            // One empty vector, built once as a function-local static (its first initialisation is
            // thread-safe by the language rules), stands for both sides when there is no book. The
            // writer therefore always gets a BookSides.
            static const std::vector<qx::BookLevel> kEmpty;
            // An unknown instrument (s nullptr), or one whose book pointer tests false, gives two
            // empty sides. The book is reached only after both tests pass.
            const qx::BookSides book =
                (s != nullptr && s->book) ? s->book->sides() : qx::BookSides{kEmpty, kEmpty};
            // engine is not NULL here, because query checked it before calling build. The clock is
            // read during the build, so two calls on an unchanged book may print different
            // documents.
            qx::append_pattern_json(out, t == nullptr ? nullptr : t->pattern.get(), book,
                                    engine->engine->now_ns());
        });
}

// ---- book events and participants ----

QX_API qx_status_t qx_get_book_event_analytics(const qx_engine_t* engine,
                                               const qx_symbol_ref_t* symbol, uint64_t window_ns,
                                               void* buf, uint32_t* len) {
    // `window_ns` is captured by reference for the same reason as lag, and is passed to the writer
    // unchecked. A window of 0 is left to the writer.
    return tracker_query(engine, symbol, buf, len, &InstrumentTrackers::book_events,
                         [&](std::string& out, const qx::BookEventTracker* t) {
                             qx::append_book_event_analytics_json(out, t, window_ns);
                         });
}

QX_API qx_status_t qx_get_agent_type_snapshot(const qx_engine_t* engine,
                                              const qx_symbol_ref_t* symbol, void* buf,
                                              uint32_t* len) {
    // The agent-type detector is reached through the same tracker set, with the usual nullptr for
    // an absent instrument or tracker.
    return tracker_query(engine, symbol, buf, len, &InstrumentTrackers::agent_type,
                         [](std::string& out, const qx::AgentTypeDetector* t) {
                             qx::append_agent_type_json(out, t);
                         });
}

QX_API qx_status_t qx_get_institutional_flow_snapshot(const qx_engine_t* engine,
                                                      const qx_symbol_ref_t* symbol, void* buf,
                                                      uint32_t* len) {
    // The institutional member feeds its own writer; this export has no extra parameter.
    return tracker_query(engine, symbol, buf, len, &InstrumentTrackers::institutional,
                         [](std::string& out, const qx::InstitutionalFlowTracker* t) {
                             qx::append_institutional_flow_json(out, t);
                         });
}

// ---- tracker families the engine never populates ----

QX_API qx_status_t qx_get_kinetic_energy_snapshot(const qx_engine_t* engine,
                                                  const qx_symbol_ref_t* symbol, void* buf,
                                                  uint32_t* len) {
    // The engine never fills this family, so inert_query ignores the instrument. A successful call
    // returns the same text for every symbol.
    return inert_query(engine, symbol, buf, len,
                       [](std::string& out) { qx::append_kinetic_energy_json(out); });
}

QX_API qx_status_t qx_get_dark_pool_snapshot(const qx_engine_t* engine,
                                             const qx_symbol_ref_t* symbol, void* buf,
                                             uint32_t* len) {
    // Like the exports around it, this is an inert query: only the argument checks and the
    // delivery into buf can fail.
    return inert_query(engine, symbol, buf, len,
                       [](std::string& out) { qx::append_dark_pool_json(out); });
}

QX_API qx_status_t qx_get_dark_lit_correlation_snapshot(const qx_engine_t* engine,
                                                        const qx_symbol_ref_t* symbol, void* buf,
                                                        uint32_t* len) {
    // This is an inert query too, so its constant document does not depend on the dark-pool export
    // above.
    return inert_query(engine, symbol, buf, len,
                       [](std::string& out) { qx::append_dark_lit_correlation_json(out); });
}

QX_API qx_status_t qx_get_options_flow_snapshot(const qx_engine_t* engine,
                                                const qx_symbol_ref_t* symbol, void* buf,
                                                uint32_t* len) {
    // This is an inert query: the symbol is resolved and checked, then dropped.
    return inert_query(engine, symbol, buf, len,
                       [](std::string& out) { qx::append_options_flow_json(out); });
}

QX_API qx_status_t qx_get_oi_analysis_snapshot(const qx_engine_t* engine,
                                               const qx_symbol_ref_t* symbol, void* buf,
                                               uint32_t* len) {
    // This is an inert query; the writer takes only the output string.
    return inert_query(engine, symbol, buf, len,
                       [](std::string& out) { qx::append_oi_analysis_json(out); });
}

QX_API qx_status_t qx_get_futures_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol,
                                           void* buf, uint32_t* len) {
    // This is the last inert query: a constant document, delivered after the same pointer checks.
    return inert_query(engine, symbol, buf, len,
                       [](std::string& out) { qx::append_futures_json(out); });
}

}  // extern "C"
