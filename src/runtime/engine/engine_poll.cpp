// The poll loop step: the drain (breaker, adapter, cap), the pipeline and the backpressure
// report.
#include "runtime/engine/audit_events.h"
#include "runtime/engine/engine.h"

namespace qx {

RuntimeResult<> Engine::poll_once(QualityFlags flags) {
    if (!started_) {
        return Unexpected(RuntimeError::not_started());
    }
    // The kept events become the batch that callbacks read.
    auto drained = poll_.drain(*adapter_, now_ns(), batch_);
    if (!drained) {
        update_health_state(flags | kAdapterDegraded);
        return Unexpected(std::move(drained.error()));
    }
    const QualityFlags event_flags = drained->dropped != 0 ? flags | kAdapterDegraded : flags;
    for (const RawEvent& event : batch_) {
        InstrumentState& state = state_for(event.symbol());
        // On the event clock each event moves "now" to its receive time before it is
        // processed; on the system clock the trackers read the wall clock when they need it.
        if (config_.clock == EngineClock::Event) {
            const BookUpdate* book = event.as_book();
            event_clock_ns_ = now_at_event(book ? book->ts_recv_ns : event.as_trade()->ts_recv_ns);
        } else {
            took_event_ = true;
        }
        auto done = process_event(event, event_flags, state);
        event_clock_ns_.reset();
        if (!done) {
            return done;
        }
    }
    update_health_state(event_flags);

    if (drained->dropped == 0) {
        return {};
    }
    const std::uint64_t kept = batch_.size();
    if (auto logged = audit(kAuditBackpressure,
                            audit_backpressure_details(drained->drained, kept, drained->dropped,
                                                       *poll_.max_events_per_poll()));
        !logged) {
        return logged;
    }
    return Unexpected(poll_.backpressure_error(*drained, kept));
}

}  // namespace qx
