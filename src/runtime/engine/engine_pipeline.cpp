// Host-push ingest and the event pipeline every market event goes through.
#include <algorithm>

#include "runtime/engine/audit_events.h"
#include "runtime/engine/engine.h"

namespace qx {

namespace {
// The reason written onto a snapshot that the quality gate has turned into Blocked.
constexpr std::string_view kBlockedReason = "blocked_by_quality_gate";
}  // namespace

// Lookup only: unlike state_for, an unknown symbol gives nullptr and the map is left unchanged.
const InstrumentState* Engine::find(SymbolView symbol) const {
    const auto it = instruments_.find(symbol);
    return it == instruments_.end() ? nullptr : &it->second;
}

InstrumentState* Engine::find_mutable(SymbolView symbol) {
    const auto it = instruments_.find(symbol);
    return it == instruments_.end() ? nullptr : &it->second;
}

// Used by the pipeline, which creates an empty state for a symbol on its first event.
InstrumentState& Engine::state_for(const SymbolId& symbol) {
    // Consecutive events mostly concern one instrument: remember the last one found. Entries
    // are never removed and keep their address when the map rehashes, so the pointers stay
    // valid for the engine's life.
    if (last_key_ != nullptr && last_key_->view() == symbol.view()) {
        return *last_state_;
    }
    auto it = instruments_.find(symbol.view());
    if (it == instruments_.end()) {
        // The key is built from the symbol only after the lookup by view has missed, so known
        // instruments cost no key construction.
        it = instruments_.try_emplace(symbol).first;
    }
    // The cached key pointer is what the fast path above compares against.
    last_key_ = &it->first;
    last_state_ = &it->second;
    return it->second;
}

// Counts an instrument as tracked only on the step that first makes tracked() true. For this,
// callers must read was_tracked before they create the part.
void Engine::note_created(InstrumentState& state, bool was_tracked) {
    if (!was_tracked && state.tracked()) {
        ++counts_.tracked;
    }
}

// Checks the sequence against the trade stream's or the book stream's stored sequence, depending
// on is_trade. The first sequenced event of a stream bumps that stream's per-instrument count.
QualityFlags Engine::external_sequence_flags(InstrumentState& state, std::uint64_t sequence,
                                             bool is_trade) {
    bool first = false;
    const QualityFlags result = feed_.sequence_flags(
        is_trade ? state.trade_sequence : state.book_sequence, sequence, first);
    if (first) {
        ++(is_trade ? counts_.trade_sequences : counts_.book_sequences);
    }
    return result;
}

// Callers use Kind 1 for trades and 0 for book updates, and the index must match the variant's
// alternative order.
template <std::size_t Kind, typename Event>
const RawEvent& Engine::single_event_batch(const Event& event) {
    // Assigning over an event of the same kind keeps its strings (and copies them only when they
    // changed); the other kind is parked in spare_event_, so alternating trades and book updates
    // allocate nothing either.
    batch_.resize(1);
    RawEvent& slot = batch_[0];
    // After this swap, the slot holds whatever the spare held: the wanted kind, the same wrong
    // kind, or an empty spare's kind.
    if (slot.event.index() != Kind) {
        std::swap(slot, spare_event_);
    }
    // If the swap brought the right kind, it is updated in place. Otherwise, for example on the
    // very first event, the alternative is constructed fresh.
    if (slot.event.index() == Kind) {
        std::get<Kind>(slot.event).assign(event);
    } else {
        slot.event.template emplace<Kind>(event);
    }
    return slot;
}

// A pushed trade is made the single event of batch_ before it runs through the same ingest path as
// a pushed book update.
RuntimeResult<> Engine::ingest_trade(const TradePrint& trade, QualityFlags host_flags) {
    if (!started_) {
        return Unexpected(RuntimeError::not_started());
    }
    const RawEvent& event = single_event_batch<1>(trade);
    return ingest(event, trade.symbol, trade.sequence, trade.ts_recv_ns, true, host_flags);
}

RuntimeResult<> Engine::ingest_book(const BookUpdate& update, QualityFlags host_flags) {
    if (!started_) {
        return Unexpected(RuntimeError::not_started());
    }
    const RawEvent& event = single_event_batch<0>(update);
    return ingest(event, update.symbol, update.sequence, update.ts_recv_ns, false, host_flags);
}

// Marks that an event was taken. On the event clock, time only moves forward: a push stamped 90
// after one stamped 100 leaves event time at 100.
std::uint64_t Engine::now_at_event(std::uint64_t ts_recv_ns) {
    took_event_ = true;
    if (config_.clock == EngineClock::Event) {
        event_time_ns_ = std::max(event_time_ns_, ts_recv_ns);
    }
    return now_ns();
}

RuntimeResult<> Engine::ingest(const RawEvent& event, const SymbolId& symbol,
                               std::uint64_t sequence, std::uint64_t ts_recv_ns, bool is_trade,
                               QualityFlags host_flags) {
    feed_.mark_used();
    // One reading of "now" serves the whole event: the staleness check against the previous
    // pushed event, the time recorded for the next one, and the trackers that keep book times.
    const std::uint64_t now = now_at_event(ts_recv_ns);
    // Staleness is judged before note_event records this event, so it measures the gap since the
    // previous push.
    QualityFlags flags = feed_.flags(now);
    InstrumentState& state = state_for(symbol);
    flags |= external_sequence_flags(state, sequence, is_trade);
    feed_.note_event(now);
    // Set only while this event is processed, so trackers reuse this reading. It is reset before
    // the result is checked, so a failure leaves it cleared too.
    event_clock_ns_ = now;
    const QualityFlags all = host_flags | flags;
    auto done = process_event(event, all, state);
    event_clock_ns_.reset();
    // On failure, health is not updated and the error goes back to the host.
    if (!done) {
        return done;
    }
    // Health sees the host's flags merged with the feed's staleness and sequence flags.
    update_health_state(all);
    return {};
}

RuntimeResult<> Engine::process_event(const RawEvent& event, QualityFlags flags,
                                      InstrumentState& state) {
    // While persistence policy blocks market data, no event is processed or counted, and the host
    // receives an I/O error.
    if (persistence_ && persistence_->blocks_market_data()) {
        return Unexpected(
            RuntimeError::io("market-data persistence safety policy blocks event processing"));
    }
    auto done = event.as_book() ? process_book(*event.as_book(), flags, state)
                                : process_trade(*event.as_trade(), flags, state);
    if (!done) {
        return done;
    }
    // An event is persisted only after processing succeeded, together with the flags it carried.
    return persist_normalized_event(event, flags);
}

RuntimeResult<> Engine::persist_normalized_event(const RawEvent& event, QualityFlags flags) {
    if (!persistence_) {
        return {};
    }
    return persistence_->persist_event(event, flags);
}

RuntimeResult<> Engine::process_book(const BookUpdate& update, QualityFlags /*flags*/,
                                     InstrumentState& state) {
    // The book is created on the instrument's first update, counted once, and may make the
    // instrument tracked.
    if (!state.book) {
        const bool was_tracked = state.tracked();
        state.book.emplace();
        ++counts_.books;
        note_created(state, was_tracked);
    }
    state.book->on_book(update);
    // Book trackers run after the book has applied the update, so they read the depth that
    // includes it.
    store_book(update);  // the JSON-lines copy never fails the pipeline
    feed_book_trackers(update, state);
    processed_events_ = processed_events_ + 1;
    return {};
}

RuntimeResult<> Engine::process_trade(const TradePrint& trade, QualityFlags flags,
                                      InstrumentState& state) {
    // Trade trackers need best bid and ask, so they run only once the instrument has a book. They
    // also run before the accumulator takes this trade.
    store_trade(trade);
    if (state.book) {
        feed_trade_trackers(trade, state);
    }

    if (!state.accumulator) {
        const bool was_tracked = state.tracked();
        state.accumulator = std::make_unique<AnalyticsAccumulator>();
        ++counts_.accumulators;
        note_created(state, was_tracked);
    }
    state.accumulator->on_trade(trade);

    // The single signal engine is fed this instrument's snapshot and copied into the reused
    // scratch snapshot. The stored signal is therefore this instrument's view as of this trade.
    signal_.on_analytics(state.accumulator->snapshot());
    signal_.snapshot_into(scratch_snapshot_);
    // Any flag in the blocking mask overrides the computed state, records the flags and sets the
    // blocked reason.
    const bool blocked = (flags & kSignalBlockingMask) != 0;
    if (blocked) {
        scratch_snapshot_.state = SignalState::Blocked;
        scratch_snapshot_.quality_flags = flags;
        scratch_snapshot_.reason.assign(kBlockedReason);
        // If the audit write fails, the event ends here. No explanation or signal is stored and
        // processed_events is not advanced.
        if (auto logged = audit(kAuditSignalBlocked,
                                audit_signal_blocked_details(trade.symbol.view(), flags));
            !logged) {
            return logged;
        }
    }
    // A blocked snapshot is explained from itself; otherwise the signal engine fills the
    // explanation.
    cache_signal_explanation(state, blocked ? &scratch_snapshot_ : nullptr);
    store_signal(state, scratch_snapshot_);
    feed_post_signal_trackers(state);

    processed_events_ = processed_events_ + 1;
    return {};
}

// The first store counts the instrument as a signal symbol; later stores overwrite the copy in
// place.
void Engine::store_signal(InstrumentState& state, const SignalSnapshot& snapshot) {
    if (!state.signal) {
        const bool was_tracked = state.tracked();
        state.signal.emplace(snapshot);
        ++counts_.signals;
        note_created(state, was_tracked);
    } else {
        *state.signal = snapshot;
    }
}

// The explanation record is created once per instrument and counted then.
void Engine::cache_signal_explanation(InstrumentState& state, const SignalSnapshot* blocked) {
    if (!state.explanation) {
        state.explanation.emplace();
        ++counts_.explanations;
    }
    // Filled in place: the record reuses its storage, and nothing is rendered until queried.
    if (blocked != nullptr && blocked->state == SignalState::Blocked) {
        state.explanation->assign_from_snapshot(*blocked, SignalReasonCode::QualityBlocked);
    } else {
        signal_.explain_into(*state.explanation);
    }
}

}  // namespace qx
