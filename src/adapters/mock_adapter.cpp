/*
 * Implements the in-memory adapter over three pieces of state: a connected flag that connect sets,
 * a list of subscription requests, and a queue of pending events that poll drains. Every call
 * except connect fails with the disconnected error until connect has run. No member of the class
 * clears the flag, so calling connect first is the only order the code needs.
 */
#include "adapters/mock_adapter.h"

#include <algorithm>
#include <iterator>

namespace qx {

Expected<void, AdapterError> MockAdapter::connect() {
    connected_ = true;
    return {};
}

Expected<void, AdapterError> MockAdapter::subscribe(const SubscribeReq& req) {
    if (!connected_) {
        return Unexpected(AdapterError::disconnected());
    }
    subscriptions_.push_back(req);
    return {};
}

Expected<void, AdapterError> MockAdapter::unsubscribe(const SymbolId& symbol) {
    if (!connected_) {
        return Unexpected(AdapterError::disconnected());
    }
    // Matching on the symbol alone removes every duplicate that subscribe appended, whatever else
    // each request holds.
    std::erase_if(subscriptions_, [&](const SubscribeReq& s) { return s.symbol == symbol; });
    return {};
}

Expected<std::size_t, AdapterError> MockAdapter::poll(std::vector<RawEvent>& out) {
    if (!connected_) {
        return Unexpected(AdapterError::disconnected());
    }
    // The count is taken before the move so that the return value is the number appended, not the
    // size of `out`, which may already hold events.
    const std::size_t n = pending_.size();
    out.insert(out.end(), std::make_move_iterator(pending_.begin()),
               std::make_move_iterator(pending_.end()));
    // Clearing after the move leaves the queue empty, so a later poll does not hand out the
    // moved-from events again.
    pending_.clear();
    return n;
}

MarketDataAdapterHealth MockAdapter::health() const {
    MarketDataAdapterHealth h;
    h.connected = connected_;
    h.protocol_info = std::string(kProtocolInfo);
    return h;
}

bool MockAdapter::health_equals(bool connected, bool degraded, std::string_view last_error,
                                std::string_view protocol_info) const {
    // Never degraded and never an error: only the connection state moves.
    return connected == connected_ && !degraded && last_error.empty() &&
           protocol_info == kProtocolInfo;
}

AdapterOperationalStatus MockAdapter::operational_status() const {
    AdapterOperationalStatus s;
    s.mode = AdapterMode::Mock;
    s.connection_state =
        connected_ ? AdapterConnectionState::Streaming : AdapterConnectionState::Disconnected;
    // Symbols are listed in subscription order, and a symbol subscribed twice is listed twice.
    std::vector<SymbolId> symbols;
    symbols.reserve(subscriptions_.size());
    for (const SubscribeReq& req : subscriptions_) {
        symbols.push_back(req.symbol);
    }
    s.with_subscribed_symbols(std::move(symbols));
    // The queue depth counts the events queued by queue_event and not yet polled.
    s.queue_depth = pending_.size();
    return s;
}

}  // namespace qx
