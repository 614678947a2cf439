// The error value of every runtime-engine and configuration operation.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "support/expected.h"
#include "support/status.h"

namespace qx {

enum class RuntimeErrorKind : std::uint8_t { Adapter, Config, Io, NotStarted };

struct RuntimeError {
    RuntimeErrorKind kind = RuntimeErrorKind::Config;
    std::string message;  // empty for NotStarted
    // Set only by backpressure(): an adapter-kind error of a poll that dropped events.
    bool dropped_events = false;

    static RuntimeError adapter(std::string m) { return {RuntimeErrorKind::Adapter, std::move(m)}; }
    static RuntimeError config(std::string m) { return {RuntimeErrorKind::Config, std::move(m)}; }
    static RuntimeError io(std::string m) { return {RuntimeErrorKind::Io, std::move(m)}; }
    static RuntimeError not_started() { return {RuntimeErrorKind::NotStarted, {}}; }
    // A poll that dropped events but processed and delivered the ones it kept; displayed as an
    // adapter error.
    static RuntimeError backpressure(std::string m) {
        return {RuntimeErrorKind::Adapter, std::move(m), true};
    }

    // "adapter error: {}", "config error: {}", "io error: {}" or "engine not started".
    std::string display() const;

    // True exactly for an error made by backpressure(), whatever its text.
    bool is_backpressure() const noexcept { return dropped_events; }

    friend bool operator==(const RuntimeError&, const RuntimeError&) = default;
};

// Refused with the display text; a poll that dropped events is a capacity failure.
Status to_status(const RuntimeError& error);

template <typename T = void>
using RuntimeResult = Expected<T, RuntimeError>;

}  // namespace qx
