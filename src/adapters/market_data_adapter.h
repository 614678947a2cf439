// The interface through which an engine pulls market data. The engine owns its adapter and
// calls it from the engine's thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/adapter_error.h"
#include "adapters/adapter_types.h"
#include "adapters/operational_status.h"
#include "adapters/raw_event.h"
#include "core/market_data.h"
#include "support/expected.h"

namespace qx {

class MarketDataAdapter {
  public:
    virtual ~MarketDataAdapter() = default;

    virtual Expected<void, AdapterError> connect() = 0;
    virtual Expected<void, AdapterError> subscribe(const SubscribeReq& req) = 0;
    virtual Expected<void, AdapterError> unsubscribe(const SymbolId& symbol) = 0;
    // Appends the events that arrived since the last poll to `out`, in arrival order, and
    // returns how many it appended.
    virtual Expected<std::size_t, AdapterError> poll(std::vector<RawEvent>& out) = 0;
    virtual MarketDataAdapterHealth health() const = 0;
    virtual AdapterOperationalStatus operational_status() const = 0;

    // Whether health() currently has these values, an absent text counting as empty. The engine
    // asks this after every event; adapters whose health is cheap to compare override it so
    // that no texts are built for the question.
    virtual bool health_equals(bool connected, bool degraded, std::string_view last_error,
                               std::string_view protocol_info) const {
        const MarketDataAdapterHealth h = health();
        const auto text = [](const std::optional<std::string>& t) {
            return t ? std::string_view(*t) : std::string_view();
        };
        return h.connected == connected && h.degraded == degraded &&
               text(h.last_error) == last_error && text(h.protocol_info) == protocol_info;
    }
};

}  // namespace qx
