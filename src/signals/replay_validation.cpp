/*
 * Checks a signal configuration against the built-in registry. If the configuration is accepted,
 * the events are replayed through a newly created module and the replay's JSON report is returned;
 * otherwise a small rejection object carrying the registry's error message is returned.
 */
#include "signals/replay_validation.h"

#include "support/json_writer.h"

namespace qx {
namespace {

// The C interface's escaping rule, unlike the report itself.
std::string rejected_json(const SignalConfig& config, const SignalRegistryError& error) {
    JsonWriter w;
    w.begin_object();
    w.key("schema_version").u64(1);
    w.key("signal_id").string(config.signal_id);
    w.key("valid").boolean(false);
    w.key("error").string(error.message());
    w.end_object();
    // take moves the finished text out of the writer without copying it.
    return std::move(w).take();
}

}  // namespace

std::string validate_signal_replay_json(const SignalConfig& config,
                                        std::span<const SignalReplayEvent> events,
                                        const SignalValidationConfig& validation) {
    // A fresh registry holding the built-in signals is built on every call.
    const SignalRegistry registry = SignalRegistry::with_built_ins();
    if (auto valid = registry.validate_config(config); !valid) {
        return rejected_json(config, valid.error());
    }
    // Creating the module can still fail after validation passes; that failure is reported through
    // the same rejection document.
    auto module = registry.create_signal(config);
    if (!module) {
        return rejected_json(config, module.error());
    }
    return replay_signal(**module, events, validation).json_report();
}

}  // namespace qx
