// The engine's health updates: the breaker's state now and the health sequence.
#include "runtime/engine/engine.h"

namespace qx {

bool Engine::circuit_breaker_open() const {
    // The clock is read only while the breaker is open.
    const CircuitBreakerState& breaker = poll_.circuit_breaker();
    return breaker.open && breaker.is_open_at(now_ns());
}

void Engine::update_health_state(QualityFlags flags) {
    health_.update(flags,
                   HealthInputs{started_, *adapter_, poll_.dropped_events(), circuit_breaker_open(),
                                poll_.circuit_breaker(), persistence_.get()});
}

}  // namespace qx
